// The Options menu's "Reset All Options...": every option back to its
// factory value, or to the start-up defaults the settings store keeps.
#include <cstdint>

#include "src/common/app/factory_settings.h"
#include "src/gui/program_dialogs.h"
#include "zek/cmd/settings_store.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/output.h"

namespace {

enum ResetItem : int { kResetStartup = 4, kResetFactory = 5, kResetGroup = 6 };
enum ResetChoice : int { kToStartupDefaults = 0, kToFactory = 1 };

// Chosen again each time the dialog opens.
int sResetChoice = kToStartupDefaults;

int resetHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        sResetChoice = kToStartupDefaults;
        initDlgRadioButtonGroup(ref, false, kResetGroup, kResetStartup, kResetFactory, 0);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kResetGroup, sResetChoice);
        return 0;
    case kDlgMsgControlChanged:
        sResetChoice = getDlgRadioGroupValue(ref, kResetGroup);
        return 0;
    default:
        return 0;
    }
}

const DlgItemCmd kResetItems[] = {{kResetGroup, nullptr, 0}};

} // namespace

int resetOptionsDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("ResetOptions", 7);
    const int result = myModalDialog("ResetOptions", "Factory", resetHandler, kResetItems,
                                     sizeof kResetItems / sizeof kResetItems[0], -1, 0, kDlgItemOK,
                                     kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
    if (result != 0) return result;
    // After the echo, as the command it echoes: every option to its factory
    // value (the criterion set up again when it changed), then the start-up
    // defaults over them when those were chosen.
    factorySettings(0);
    if (sResetChoice == kToStartupDefaults)
        applyUserPreferences();
    else
        myprintf("%s", kFactorySettingsMsg);
    return 0;
}

void defineResetOptionsDialog() {
    using K = HlKind;
    hlDefineDialog("ResetOptions", {{3, K::StaticText, "Reset all options to:"},
                                    {4, K::RadioButton, "Current startup defaults"},
                                    {5, K::RadioButton, "\"Factory settings\""},
                                    {6, K::RadioGroup, nullptr}});
}
