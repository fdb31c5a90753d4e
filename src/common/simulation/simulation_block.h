// Simulation blocks (DNASIM, TWOSTATESIM), their commands and their data.
// What the data set calls here is declared in src/common/data/engine_calls.h.
#pragma once

#include "src/common/data/engine_calls.h"

struct CmdParam;
struct InputInfo;
struct ProgData;
struct Tree;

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
// Trees in memory replaced by Yule or birth-death clock trees.
int makeYuleTrees();
int makeYangRannalaTrees();

// Handlers of the function options `nchar`, `nloci` and `nsitesPerLocus`
// (variable: a SimCountList), `treeNum` and `resultsFile`; their value shows
// as "-".
int readNSimChar(int message, CmdParam* param, void* arg);
int readTrueTreeNum(int message, CmdParam* param, void* arg);
int readResultFileOpts(int message, CmdParam* param, void* arg);

// Opens a block (kind 0 DNASIM, 1 TWOSTATESIM); 0, or 1 after an error (a
// block already open).
int beginSimulation(int kind);
// From the first BeginSim of the block on.
bool inSimulationLoop();
// inSimulationBlock, getCurrentSimRep and getSimTrueTree are declared in
// src/common/data/engine_calls.h: the engines below ask them.
// The open block's "Simulation progress" record (one step per replicate of
// the loop), or null.
const ProgData* getSimulationProgress();
// Closes the open block (without the accuracy table); always 0.
int endSimulation();
// Ends a running simulation block.
void endSimulationBlockIfRunning();
// Closes the open block when its loop reads from input (that input ends).
void endSimulationForInput(const InputInfo* input);
