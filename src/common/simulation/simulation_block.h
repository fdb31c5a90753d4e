// Simulation blocks (DNASIM, TWOSTATESIM), their commands and their data.
// What the data set calls here is declared in src/common/data/engine_calls.h.
#pragma once

#include "src/common/data/engine_calls.h"

// Command handlers.
int beginSimLoop();
int endSimLoop();
int doTrueTreeCmd();
int doSiteModelsCmd();
int doLocalModelCmd();
int doLocalRateCmd();
int doLocalPopsizeCmd();
int doMigProbCmd();
int doMigRateCmd();
int doSimDataCmd();
int tallySimResults();
int setSimTimer();
int doSimTitleCmd();

// The simulation block reader: until simulations are built, skips the block
// (kind 0 DNASIM, else TWOSTATESIM) through its END with a note; returns a
// loop result.
int beginSimulation(int kind);
bool inSimulationBlock();
int endSimulation();
// Ends a running simulation block.
void endSimulationBlockIfRunning();
