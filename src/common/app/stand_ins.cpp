#include "src/common/app/stand_ins.h"

int clearTrees(int, int, int) { return 0; }
int closeTreefile() { return 0; }
int initAAmodelNames() { return 0; }
int initDefaultModelGroup() { return 0; }
int initLinearAlgebra() { return 0; }
int allocEmptyActiveDataSet() { return 0; }
void purgeActiveDataSetFinal() {}
void endSimulationBlockIfRunning() {}
void closeFreqDistFile() {}
void closeScoreFile() {}
int zek_initializeCmdOptions() { return 0; }
void zek_finalizeCmdOptions() {}
void factorySettings(int) {}

#include "zek/cmd/tokenizer.h"
#include "zek/io/output.h"

WarningSettings wrng{true, true};
NexusOptions nexOpt{false};

namespace {

int skipBlockNotYetRead(const char* name) {
    myprintf("\nNote: %s blocks cannot be read by this version yet; the block is skipped.\n", name);
    return skipThruEndOfBlock() == 1 ? 1 : 0;
}

} // namespace

int readData(int kind, void*, void*) {
    static const char* const names[] = {"DATA", "TAXA", "CHARACTERS", "DISTANCES"};
    return skipBlockNotYetRead(names[kind & 3]);
}
int processTreesBlock() { return skipBlockNotYetRead("TREES"); }
int processAssumptionsBlock() { return skipBlockNotYetRead("ASSUMPTIONS"); }
int processSetsBlock() { return skipBlockNotYetRead("SETS"); }
int processCodonsBlock() { return skipBlockNotYetRead("CODONS"); }
int processQuartetsBlock() { return skipBlockNotYetRead("QUARTETS"); }
int beginSimulation(int kind) { return skipBlockNotYetRead(kind == 0 ? "DNASIM" : "TWOSTATESIM"); }
bool inSimulationBlock() { return false; }
int endSimulation() { return 0; }
bool activeDataHoldsData() { return false; }
