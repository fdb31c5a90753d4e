#include "src/common/simulation/descriptive_output.h"

#include "zek/cmd/cmd_options.h"

int doCStatusCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doTStatusCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doMissDataCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doDescribeTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doShowTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}

void showCStatusSummary(int, DataInfo*, int (*)(const char*, ...)) { // STAND-IN: prints nothing.
}
int showDataMatrix(int, bool) { // STAND-IN
    return reportCommandNotAvailable();
}
int charPlot(int, const char*) { // STAND-IN
    return reportCommandNotAvailable();
}
