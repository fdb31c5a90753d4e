#include "src/common/search/search_commands.h"

#include "zek/cmd/cmd_options.h"

int doHSearchCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doBandbCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doCountSwapsCmd() { // STAND-IN
    return reportCommandNotAvailable();
}

KeptOptionText gStarterOptionText; // STAND-IN: kept as text until starting trees are built.

int getStarterOptions(int message, CmdParam* param, void* arg) { // STAND-IN
    return keepOptionTextWithFactory(message, param, arg, "Stepwise");
}
