#include "src/common/simulation/descriptive_output.h"

#include "zek/cmd/cmd_options.h"

int doMissDataCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doDescribeTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}

int showDataMatrix(int, bool) { // STAND-IN
    return reportCommandNotAvailable();
}
int charPlot(int, const char*) { // STAND-IN
    return reportCommandNotAvailable();
}
