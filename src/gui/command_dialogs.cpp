// The dialogs that commands chosen from a menu show in place of reading
// their options: the front end asks for one by the command's option list.
#include "src/common/app/command_table.h"
#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/io/front_end.h"
#include "zek/thread/command_thread.h"

namespace {

int sRequestedList = -1;

int32_t showRequestedDialog() {
    return programCommandDialog(sRequestedList);
}

} // namespace

int programCommandDialog(int optionListId) {
    if (inSecondaryThread()) {
        sRequestedList = optionListId;
        return runFunctionFromMainThread(showRequestedDialog);
    }
    if (checkKeyDown(kKeyShift)) return kNoCommandDialog;
    // The searches need characters or distances, as their typed commands do.
    const char* command = optionListId == kListHSearch    ? "HSearch"
                          : optionListId == kListBandB    ? "BandB"
                          : optionListId == kListAllTrees ? "AllTrees"
                                                          : nullptr;
    if (command == nullptr) return kNoCommandDialog;
    constexpr uint32_t kNeeds = kCmdNeedsCharacters | kCmdNeedsDistances;
    if (!cmdDataAvailable(kNeeds, activeDataBlockFlags())) {
        reportMissingDataBlocks(command, kNeeds);
        return 1;
    }
    const int shown = optionListId == kListHSearch ? swapDlg(false)
                      : optionListId == kListBandB ? bandbDlg()
                                                   : allTreesDlg();
    return shown == 0 ? 0 : 1;
}
