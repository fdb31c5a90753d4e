#include "src/common/search/search_commands.h"

#include "src/common/search/bandb.h"
#include "src/common/search/hsearch.h"
#include "zek/cmd/cmd_options.h"

int doHSearchCmd() {
    return hsearchCommand(gStarterOptionText.text, sizeof gStarterOptionText.text);
}
int doBandbCmd() {
    return exactTreeSearch(false, 0);
}

KeptOptionText gStarterOptionText; // the `start` text, read by hsearchCommand

int getStarterOptions(int message, CmdParam* param, void* arg) {
    return keepOptionTextWithFactory(message, param, arg, "Stepwise");
}
