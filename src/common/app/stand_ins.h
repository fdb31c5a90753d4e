// Every stand-in for a part of the program that is not built yet, in one
// place.  Each does the least its callers need and is replaced, and removed
// from here, when the real code lands.
#pragma once

// Tree buffer: empties the tree buffer of the active data set.
int clearTrees(int a, int b, int c);
// Tree buffer: closes the output tree file when it is open.
int closeTreefile();
// Likelihood engine: builds the table of amino-acid model names; non-zero on
// memory failure.
int initAAmodelNames();
// Likelihood models: the default model group and the model list "default".
int initDefaultModelGroup();
// Numerical library: prepares linear algebra.
int initLinearAlgebra();
// Data set: the empty active data set, and its purge at exit.
int allocEmptyActiveDataSet();
void purgeActiveDataSetFinal();
// Simulation: ends a running simulation block.
void endSimulationBlockIfRunning();
// Output files owned by later commands: frequency distributions, scores.
void closeFreqDistFile();
void closeScoreFile();
// Command options: set-up and release of the option records, and factory
// values of every option.
int zek_initializeCmdOptions();
void zek_finalizeCmdOptions();
void factorySettings(int atStartup);

// Settings records whose full form comes with the option declarations of
// every command; only the fields the command loop reads so far, at their
// factory values.
struct WarningSettings {
    bool warnReset;    // ask before a data block replaces the active data set
    bool warnBlkName;  // note on skipped blocks
};
extern WarningSettings wrng;
struct NexusOptions {
    bool hashComments; // '#' comments allowed
};
extern NexusOptions nexOpt;

// Block readers not built yet: each skips its block through its END with a
// note and returns a loop result.
int readData(int kind, void* target, void* previous);
int processTreesBlock();
int processAssumptionsBlock();
int processSetsBlock();
int processCodonsBlock();
int processQuartetsBlock();
int beginSimulation(int kind);
bool inSimulationBlock();
int endSimulation();
// Whether the active data set holds data (any block-presence flag).
bool activeDataHoldsData();
