/*
 * Answers the Permute command by passing back reportCommandNotAvailable's result as its own.
 */
#include "src/common/consensus/consensus_commands.h"

#include "zek/cmd/cmd_options.h"

int doPermuteCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
