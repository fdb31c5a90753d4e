/*
 * Answers the pASTRAL command by reporting that it is unavailable.
 */
#include "src/experimental/quartet_analyses.h"

#include "zek/cmd/cmd_options.h"

int doPastralCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
