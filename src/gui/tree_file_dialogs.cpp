// The dialogs of the commands that change the trees in memory as a whole:
// rooting or derooting every tree from the Trees menu.
#include <cstdint>

#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/io/user_activity.h"

namespace {

// ---- Root/Deroot -------------------------------------------------------------------------------

enum RootingQueryItem : int { kRqQuestion = 4, kRqOptions = 3, kRqHelp = 5 };

// Midpoint rooting of parsimony trees without user branch lengths needs
// MINF optimisation: the user is asked to switch to it, and keeping the
// dialog open is the answer to a refusal.
int rootingQueryHandler(DlgInfo*, int message, intptr_t) {
    if (message != kDlgMsgValidate) return 0;
    if (gCriterion == kCriterionParsimony && rooting.rootMethod == kRootMidpoint && !rooting.userBrLens)
        return ensureMINFForMidpoint() != 0 ? 1 : 0;
    return 0;
}

int handleRootingQueryOptions(DlgInfo*, int, intptr_t) {
    rootingDlg(true);
    return 0;
}

const DlgItemCmd kRqCommands[] = {{kRqOptions, handleRootingQueryOptions, 0}};

} // namespace

int rootingQueryDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("RootingConfirmation", kRqHelp);
    return myModalDialog("RootingQuery", "RootTrees", rootingQueryHandler, kRqCommands,
                         sizeof kRqCommands / sizeof kRqCommands[0], kListRootTrees, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

int doRootDerootMenuCmd() {
    if (noTreesAvailable(true, 0, nullptr) != 0) return 1;
    DataInfo* data = activeDataInfo();
    // Shift roots or deroots at once, with the current rooting options.
    if (!checkKeyDown(kKeyShift)) {
        if (!areTreesRooted(nullptr)) {
            // Rooting depends on the options; with directed characters the
            // trees carry their own root and the conversion simply runs.
            const bool chars = (activeDataBlockFlags() & kDataHasChars) != 0;
            if (chars && checkCharStatusUpdate(data) != 0) return 1;
            if (chars && !nonRevCharsIncluded()) {
                rooting.userBrLens = false;
                if (rootingQueryDlg() != 0) return -1;
            }
        } else if (!userQuery(true, "Convert all trees in memory from rooted to unrooted?")) {
            return -1;
        }
    }
    return rootDeroot(getPrimaryTree(), data);
}

void defineTreeFileDialogs() {
    using K = HlKind;
    hlDefineDialog(
        "RootingQuery",
        {{kRqOptions, K::PushButton, "Rooting Options..."},
         {kRqQuestion, K::StaticText,
          "Convert all trees in memory from unrooted to rooted using the current rooting options?"},
         {kRqHelp, K::PushButton, "Help"}},
        kRqHelp);
}
