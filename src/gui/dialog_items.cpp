#include "src/gui/dialog_items.h"

#include <cstdio>

#include "zek/cmd/cmd_options.h"
#include "zek/cmd/settings_store.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/file_names.h"

namespace {

// The items of the Change Defaults dialog.
enum ChangeDefaultsItem : int {
    kCdTitle = 3,
    kCdSave = 4,
    kCdRestoreStartup = 5,
    kCdRestoreFactory = 6,
    kCdActions = 7,
    kCdResetStartup = 8,
};
enum ChangeDefaultsAction : int { kActionSave = 0, kActionRestoreStartup = 1, kActionRestoreFactory = 2 };

// The dialog's two values, set again whenever it opens.
int saveRestore = kActionSave;
bool resetStartupToFactory = false;

// What the open Change Defaults dialog works on.
struct ChangeDefaultsContext {
    DlgInfo* parent;
    const char* commandName;
    bool replaced;
};

// Copies every saved value of list into its option's variable.
void copySavedToVariables(CmdParamList* list) {
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        if (p->variable == nullptr || (p->typeFlags & kParamTypeMask) == kParamFxn) continue;
        if (isStringParam(p)) {
            char* buffer = static_cast<char*>(p->variable);
            if (p->savedValue.text != nullptr) copy1ParamVal(p, p->savedValue.text, &buffer);
        } else if (p->valueSize > 0) {
            copy1ParamVal(p, &p->savedValue, p->variable);
        }
    }
}

const DlgItemCmd kChangeDefaultsItems[] = {{kCdActions, nullptr, 0}, {kCdResetStartup, nullptr, 0}};

} // namespace

int dlgSpecifyOptionalFile(DlgInfo* dialog, int checkItem, const char* prompt, const char* defaultName,
                           bool* flag, char* pathBuffer) {
    toggleDlgItem(dialog, checkItem, flag);
    if (!*flag) return 0;
    if (dlgSpecifyOutputFile(defaultName, kSaveDlgText, prompt, pathBuffer) != 0) {
        *flag = false;
        checkDlgItem(getDlgRef(dialog), checkItem, false);
    }
    if (WindowRef window = getDlgInfoWindowRef(dialog)) selectWindow(window);
    return 0;
}

int initDlgOptionalFile(bool* flag, char** pathBuffer) {
    if (checkPathnameBuffer(pathBuffer, nullptr) != 0) return 1;
    *flag = false;
    return 0;
}

int chgDefltsDlgHandler(DlgInfo* dialog, int message, intptr_t) {
    auto* context = static_cast<ChangeDefaultsContext*>(dialog->clientData);
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit: {
        char title[256];
        std::snprintf(title, sizeof title,
                      "%s options:", context->commandName != nullptr ? context->commandName : "");
        setDlgStaticText(ref, kCdTitle, title);
        saveRestore = kActionSave;
        resetStartupToFactory = false;
        initDlgRadioButtonGroup(ref, true, kCdActions, kCdSave, kCdRestoreStartup, kCdRestoreFactory, 0);
        return 0;
    }
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kCdActions, saveRestore);
        checkDlgItem(ref, kCdResetStartup, resetStartupToFactory);
        enableDlgItem(ref, kCdResetStartup, saveRestore == kActionRestoreFactory);
        return 0;
    case kDlgMsgControlChanged:
        saveRestore = getDlgRadioGroupValue(ref, kCdActions);
        resetStartupToFactory = isDlgItemChecked(ref, kCdResetStartup);
        enableDlgItem(ref, kCdResetStartup, saveRestore == kActionRestoreFactory);
        return 0;
    case kDlgMsgOK: {
        const int listId = context->parent->optionListId;
        int action = saveRestore;
        if (action == kActionSave) {
            sendDlgMessage(context->parent, kDlgMsgValidate, 0);
            updateSettingsFile(listId, false, true);
            return 0;
        }
        if (action == kActionRestoreStartup) {
            if (CmdParamList* stored = initSettingsList(listId, false, true, false)) {
                copySavedToVariables(stored);
                destroyCmdParamList(stored);
            } else {
                action = kActionRestoreFactory;
            }
        }
        if (action == kActionRestoreFactory) {
            setCmdParamValsToFactorySettings(listId, 1);
            if (resetStartupToFactory) updateSettingsFile(listId, false, true);
        }
        sendDlgMessage(context->parent, kDlgMsgValuesReplaced, 0);
        context->replaced = true;
        return 1;
    }
    default:
        return 0;
    }
}

bool changeDefaultsDlg(DlgInfo* parent, const char* commandName, const char* windowName) {
    if (parent == nullptr || parent->optionListId < 0) return false;
    sendDlgMessage(parent, kDlgMsgControlChanged, 1);
    ChangeDefaultsContext context{parent, commandName, false};
    const DlgHelpInfo help = setDlgHelpInfo("ChangeDefaults", 0);
    const int result = myModalDialog(windowName, nullptr, chgDefltsDlgHandler, kChangeDefaultsItems,
                                     sizeof kChangeDefaultsItems / sizeof kChangeDefaultsItems[0], -1, 0,
                                     kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, &context);
    return result == 1 && context.replaced;
}

int handleChangeDefaults(DlgInfo* dialog, int, intptr_t title) {
    if (!changeDefaultsDlg(dialog, reinterpret_cast<const char*>(title), "ChangeDefaults")) return 0;
    dialog->ready = false;
    const int result = sendDlgMessage(dialog, kDlgMsgSetControls, 0);
    dialog->ready = true;
    return result;
}
