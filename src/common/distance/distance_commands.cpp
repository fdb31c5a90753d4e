/*
 * Command entry points that each just return the result of reportCommandNotAvailable(); the
 * integer passed to doClustering is ignored.
 */
#include "src/common/distance/distance_commands.h"

#include "zek/cmd/cmd_options.h"

int doDScoresCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doNJCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doStarDecompCmd() { // STAND-IN
    return reportCommandNotAvailable();
}

int doClustering(int) { // STAND-IN
    return reportCommandNotAvailable();
}
