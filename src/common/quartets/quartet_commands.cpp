/*
 * Answers the puzzle command by reporting that it is not available.
 */
#include "src/common/quartets/quartet_commands.h"

#include "zek/cmd/cmd_options.h"

int doPuzzleCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
