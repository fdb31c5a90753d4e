// The Options menu's "Startup Preferences...": the settings read only when
// the program starts (the display buffer's size, the output line width, what
// a dropped or externally opened file does, whether window locations are
// remembered), kept in the settings store, and the choice of what the store
// keeps as the start-up defaults of every other option.
#include <algorithm>
#include <cstdio>

#include "src/common/app/option_decls.h"
#include "src/gui/program_dialogs.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/settings_store.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/document.h"
#include "zek/gui/main_window.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/window_records.h"
#include "zek/io/display_buffer.h"
#include "zek/io/output.h"

namespace {

enum StartupItem : int {
    kSpBufferSlider = 4,
    kSpBufferLabel = 5,
    kSpWidthSlider = 7,
    kSpWidthLabel = 8,
    kSpAlwaysEdit = 9,
    kSpConditional = 10,
    kSpAlwaysExecute = 11,
    kSpDropGroup = 12,
    kSpRememberLocs = 14,
    kSpCurrentSettings = 15,
    kSpFactorySettings = 16,
    kSpStartupDefaults = 17,
    kSpDefaultsGroup = 18,
    kSpHelp = 20,
};

// What the store keeps for the options the dialog does not show: their
// current values, their factory values, or the start-up defaults it holds.
enum DefaultsChoice : int { kKeepCurrent = 0, kKeepFactory = 1, kKeepStartupDefaults = 2 };

// The display buffer's slider counts steps of 16 KB.
constexpr int kBufferStepKB = 16;
constexpr int kBufferMinSteps = 2;
constexpr int kBufferMaxSteps = 64;

// Chosen again each time the dialog opens.
int sDefaultsChoice = kKeepStartupDefaults;
// The line width the slider showed at opening: changing it forgets the main
// window's saved location, whose width followed the old one.
int sWidthAtOpening = 0;

void showBufferSize(DlgSlider* slider, ControlRef control) {
    char text[16];
    std::snprintf(text, sizeof text, "%dK", getSliderPosition(control) * kBufferStepKB);
    setDlgStaticText(getDlgRef(slider->dialog), kSpBufferLabel, text);
}

void showLineWidth(DlgSlider* slider, ControlRef control) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", getSliderPosition(control));
    setDlgStaticText(getDlgRef(slider->dialog), kSpWidthLabel, text);
}

int sliderPosition(DlgInfo* dialog, int item) {
    return getSliderPosition(getDlgControl(getDlgRef(dialog), item));
}

// Stores the sliders' values and rewrites the settings store: 0, or 1 when
// the preferences could not be opened (reported; nothing is written) or the
// store not written.
int saveStartupPrefs(DlgInfo* dialog) {
    outInfo.dBufSize = sliderPosition(dialog, kSpBufferSlider) * kBufferStepKB;
    const int width = sliderPosition(dialog, kSpWidthSlider);
    outInfo.outWidth = width;
    if (openPreferences(true) != 0) return 1;
    if (width != sWidthAtOpening) forgetWindowLoc(mainWnData.window, kWindowMain);
    const int result = updateSettingsFile(kListStartupPrefs, sDefaultsChoice == kKeepCurrent,
                                          sDefaultsChoice == kKeepStartupDefaults);
    closePreferences();
    return result;
}

int startupPrefsHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit: {
        sDefaultsChoice = kKeepStartupDefaults;
        initDlgRadioButtonGroup(ref, false, kSpDropGroup, kSpAlwaysEdit, kSpConditional, kSpAlwaysExecute, 0);
        initDlgRadioButtonGroup(ref, false, kSpDefaultsGroup, kSpCurrentSettings, kSpFactorySettings,
                                kSpStartupDefaults, 0);
        const int steps = std::clamp(outInfo.dBufSize / kBufferStepKB, kBufferMinSteps, kBufferMaxSteps);
        // A width of 0 stands for the line length in use.
        const int width = std::clamp(outInfo.outWidth > 0 ? outInfo.outWidth : getOutputLineLength(),
                                     kMinOutputLineLength, kMaxOutputLineLength);
        sWidthAtOpening = width;
        if (setupDlgSliderCtl(dialog, kSpBufferSlider, showBufferSize, kBufferMinSteps, kBufferMaxSteps,
                              steps) != 0 ||
            setupDlgSliderCtl(dialog, kSpWidthSlider, showLineWidth, kMinOutputLineLength,
                              kMaxOutputLineLength, width) != 0)
            return 1;
        return 0;
    }
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kSpDropGroup, gDropExecMode);
        checkDlgItem(ref, kSpRememberLocs, gRememberWindowLocs);
        setDlgRadioGroupValue(ref, kSpDefaultsGroup, sDefaultsChoice);
        return 0;
    case kDlgMsgControlChanged:
        gDropExecMode = getDlgRadioGroupValue(ref, kSpDropGroup);
        gRememberWindowLocs = isDlgItemChecked(ref, kSpRememberLocs);
        sDefaultsChoice = getDlgRadioGroupValue(ref, kSpDefaultsGroup);
        return 0;
    case kDlgMsgOK:
        return saveStartupPrefs(dialog);
    case kDlgMsgCleanUp:
        disposeDlgSliderOrScrollbar(dialog, kSpBufferSlider);
        disposeDlgSliderOrScrollbar(dialog, kSpWidthSlider);
        return 0;
    default:
        return 0;
    }
}

const DlgItemCmd kStartupItems[] = {{kSpDropGroup, nullptr, 0}, {kSpDefaultsGroup, nullptr, 0}};

} // namespace

void declareStartupOptions(int listId, CmdParamList* list) {
    if (listId != kOptListAll && listId != kListStartupPrefs) return;
    const int32_t flags = decl::P | decl::S | decl::H;
    const char* g = "Startup";
    do_Int_Parm(g, "maxLineLen", kParamInt, flags, &outInfo.outWidth, kDefaultOutputLineLength, nullptr,
                nullptr, nullptr, list);
    do_Int_Parm(g, "dBufSize", kParamInt, flags, &outInfo.dBufSize, kDisplayBufFactoryKB, nullptr, nullptr,
                nullptr, list);
    do_Int_Parm(g, "dropExecMode", kParamEnum, flags, &gDropExecMode, kDropEdit, nullptr,
                "edit\0conditional\0execute\0", nullptr, list);
    do_Bool_Parm(g, "rmbrWinLocs", kParamYesNo, flags, &gRememberWindowLocs, 1, nullptr, nullptr, nullptr,
                 list);
}

void declareEditorFontOptions(int listId, CmdParamList* list) {
    if (listId != kOptListAll && listId != kListEditorFont) return;
    const int32_t flags = decl::P | decl::S | decl::H;
    const char* g = "EditorFontTabs";
    do_String_Parm("fontName", g, kParamText, flags, gEditFont.fontName, kEditorFactoryFontName, nullptr,
                   "<fontname>", nullptr, list);
    do_Int_Parm(g, "fontSize", kParamInt, flags, &gEditFont.fontSize, kEditorFactoryFontSize, nullptr,
                nullptr, nullptr, list);
    do_Int_Parm(g, "tabSpaces", kParamInt, flags, &gEditFont.tabSpaces, kEditorFactoryTabSpaces, nullptr,
                nullptr, nullptr, list);
}

int startupPrefsDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("StartupPrefs", kSpHelp);
    return myModalDialog("StartupPrefs", nullptr, startupPrefsHandler, kStartupItems,
                         sizeof kStartupItems / sizeof kStartupItems[0], kListStartupPrefs, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

void defineStartupPrefsDialog() {
    using K = HlKind;
    hlDefineDialog("StartupPrefs",
                   {{1, K::PushButton, "Save"},
                    {3, K::StaticText, "Display buffer memory (KBytes):"},
                    {4, K::Slider, nullptr},
                    {5, K::StaticText, nullptr},
                    {6, K::StaticText, "Output line width (columns):"},
                    {7, K::Slider, nullptr},
                    {8, K::StaticText, nullptr},
                    {13, K::StaticText, "Starting mode for indirect launches and drag-and-drop"},
                    {9, K::RadioButton, "Always edit"},
                    {10, K::RadioButton, "Execute unless data file active"},
                    {11, K::RadioButton, "Always execute"},
                    {12, K::RadioGroup, nullptr},
                    {14, K::CheckBox, "Remember window locations"},
                    {19, K::StaticText, "Set startup defaults for other options"},
                    {15, K::RadioButton, "Current settings"},
                    {16, K::RadioButton, "\"Factory\" settings"},
                    {17, K::RadioButton, "Current startup defaults"},
                    {18, K::RadioGroup, nullptr},
                    {20, K::PushButton, "Help"}},
                   kSpHelp);
}
