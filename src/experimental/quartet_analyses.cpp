#include "src/experimental/quartet_analyses.h"

#include "zek/cmd/cmd_options.h"

int doQAgeCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doPastralCmd() { // STAND-IN
    return reportCommandNotAvailable();
}

int readThetaValue(int message, CmdParam* param, void* arg) { // STAND-IN
    return keepOptionTextWithFactory(message, param, arg, "estimate");
}
