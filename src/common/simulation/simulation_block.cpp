#include "src/common/simulation/simulation_block.h"

#include "zek/cmd/cmd_options.h"

int beginSimLoop() { // STAND-IN
    return reportCommandNotAvailable();
}
int endSimLoop() { // STAND-IN
    return reportCommandNotAvailable();
}
int doTrueTreeCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doSiteModelsCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doLocalModelCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doLocalRateCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doLocalPopsizeCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doMigProbCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doMigRateCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doSimDataCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int tallySimResults() { // STAND-IN
    return reportCommandNotAvailable();
}
int setSimTimer() { // STAND-IN
    return reportCommandNotAvailable();
}
int doSimTitleCmd() { // STAND-IN
    return reportCommandNotAvailable();
}

void deallocAllSimulationData() { // STAND-IN
}
int beginSimulation(int kind) { // STAND-IN
    return skipBlockNotYetRead(kind == 0 ? "DNASIM" : "TWOSTATESIM");
}
bool inSimulationBlock() { // STAND-IN
    return false;
}
int endSimulation() { // STAND-IN
    return 0;
}
void endSimulationBlockIfRunning() { // STAND-IN
}
