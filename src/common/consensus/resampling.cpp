#include "src/common/consensus/resampling.h"

#include "zek/cmd/cmd_options.h"

int doBootstrapCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doJackknifeCmd() { // STAND-IN
    return reportCommandNotAvailable();
}

void resetResampleReplicateCount() { // STAND-IN
}
int checkBtjkWtsOption(CmdParam*) { // STAND-IN: accepts every value.
    return 0;
}
int checkJackFrac(CmdParam*) { // STAND-IN: accepts every value.
    return 0;
}
