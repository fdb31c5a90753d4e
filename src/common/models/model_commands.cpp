/*
 * Gives the likelihood commands their handlers, each of which only passes on the result of
 * reportCommandNotAvailable. The handlers themselves neither read nor write the settings record
 * and the model list, so no command has to be given before another, and the caller sees just that
 * one return value.
 */
#include "src/common/models/model_commands.h"

#include "zek/cmd/cmd_options.h"

int doLsetCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doLScoresCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doGammaPlotCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doSurfCheckCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doAutoModelCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doAutoPartCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doClockCheckerCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doPatternFreqCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doPatFitTest() { // STAND-IN
    return reportCommandNotAvailable();
}
int doOrthoFilterCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doShowModelCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doModPartitionCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doShowModPtnsCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
