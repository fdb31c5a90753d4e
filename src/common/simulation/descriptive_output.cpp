/*
 * Ignores charPlot's arguments and passes on the result of reportCommandNotAvailable.
 */
#include "src/common/simulation/descriptive_output.h"

#include "zek/cmd/cmd_options.h"

int charPlot(int, const char*) { // STAND-IN
    return reportCommandNotAvailable();
}
