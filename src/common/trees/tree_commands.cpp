#include "src/common/trees/tree_commands.h"

#include "zek/cmd/cmd_options.h"

int doGetTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doLoadConstrCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doRootTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doDerootTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doSortTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doRandTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doAllTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doUserTreeCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doTreeWtsCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doTreeInfoCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doMatrixRepCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doGenerateTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doFilterCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doReverseFilterCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doSaveTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doMRCALabelsCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int makeYuleTrees() { // STAND-IN
    return reportCommandNotAvailable();
}
int makeYangRannalaTrees() { // STAND-IN
    return reportCommandNotAvailable();
}
