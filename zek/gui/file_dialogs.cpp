/*
 * Builds, runs and disposes of the Open and Save panels on top of the platform's native file
 * dialogs. A FileDlgData holds the callbacks, the prompt and a DlgInfo panel, which lets the file
 * dialog take its place on the dialog stack like other dialogs. Callers create the record, set
 * handlers or a filter, run it with myGetFileDlg or mySaveFileDlg, read chosenPath after a result
 * of 0, and then destroy it. The rest filters files by extension, swaps extensions when the format
 * changes, and keeps the name of the Save As panel in a buffer shared by the whole program.
 */
#include "zek/gui/file_dialogs.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/base/vector.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/cursors.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"

namespace {

char gSaveAsDlgID[64] = "";

// The type menu of the standard filter.
constexpr const char kStdTypeNames[] = "All files\0All plain-text files\0Nexus data files\0Tree files\0";

// Extensions that a format switch in a Save panel replaces.
constexpr const char* kDataExtensions[] = {".nex", ".nxs", ".nxd", ".nexus", ".txt", ".meg", ".hng", ".ss",
                                           ".phy", ".fas", ".fsa", ".fa",    ".msf", ".pir", ".dat"};
constexpr const char* kNexusExtensions[] = {".nex", ".nxs", ".nxd", ".nexus"};
constexpr const char* kTreeExtensions[] = {".tre", ".tree", ".trees", ".tr"};
constexpr const char* kTextExtensions[] = {".txt",  ".log",   ".nex", ".nxs", ".nxd", ".nexus", ".tre",
                                           ".tree", ".trees", ".phy", ".fas", ".fsa", ".fa",    ".meg",
                                           ".hng",  ".ss",    ".msf", ".pir", ".dat", ".csv",   ".cmd"};

// N is deduced from the array, so a list can grow without a separate count. Case is ignored, and a
// name without an extension matches no list.
template <size_t N> bool extensionIn(const char* path, const char* const (&list)[N]) {
    const char* ext = getFileExtension(filenameInPathname(path));
    if (ext == nullptr) return false;
    for (const char* e : list)
        if (strcasecmp(ext, e) == 0) return true;
    return false;
}

// Runs a native dialog with the panel pushed on the dialog stack; anything
// but a choice writes the saved option values back.
template <class Run> int runWithPanel(FileDlgData* data, Run run) {
    showWaitingCursor();
    pushDialog(data->panel);
    const int result = run();
    // A result of 0 means a file was chosen and the options edited in the panel stand. savedParams
    // is null for a panel made without an option list.
    if (result != 0 && data->panel->savedParams != nullptr) restoreCmdParamVals(data->panel->savedParams);
    popDialog(data->panel);
    forceCursorUpdate();
    return result;
}

} // namespace

// Each failure after the first allocation goes through destroyFileDlgData, which therefore has to
// cope with a partly built record. Fields left unset here, such as prompt when none is given, are
// later read as null, so the block must come cleared.
FileDlgData* createFileDlgData(bool save, const char* prompt, const char* accessoryName, uint32_t options,
                               int32_t optionListId, FileDlgInitFxn init, FileDlgEventFxn event,
                               FileDlgFinishFxn finish) {
    auto* data = static_cast<FileDlgData*>(allocBlock(sizeof(FileDlgData)));
    if (data == nullptr) return nullptr;
    data->save = save;
    data->initFxn = init;
    data->eventFxn = event;
    data->finishFxn = finish;
    data->options = options;
    data->panel = static_cast<DlgInfo*>(allocBlock(sizeof(DlgInfo)));
    if (prompt != nullptr) data->prompt = cloneString(prompt);
    if (data->panel == nullptr || (prompt != nullptr && data->prompt == nullptr)) {
        destroyFileDlgData(data);
        return nullptr;
    }
    // The panel's pop-ups record their menus as any dialog's do.
    data->panel->menus = createVector(4, 0, sizeof(MenuRef), 0, nullptr);
    if (data->panel->menus == nullptr) {
        destroyFileDlgData(data);
        return nullptr;
    }
    data->panel->optionListId = optionListId;
    data->panel->clientData = data;
    if (accessoryName != nullptr) {
        std::snprintf(data->accessoryName, sizeof data->accessoryName, "%s", accessoryName);
        // windowName points into the record itself, so it stays valid just as long as data does.
        data->panel->windowName = data->accessoryName;
    }
    // An optionListId of -1 means the panel edits no command options, so there is nothing to save
    // or to put back on cancel.
    if (optionListId != -1) {
        data->panel->savedParams = allocAndSaveParamVals(optionListId);
        if (data->panel->savedParams == nullptr) {
            destroyFileDlgData(data);
            return nullptr;
        }
    }
    nativeInitFileDlgData(data, accessoryName, save, options);
    return data;
}

// The native part goes first, while the record and its panel still exist, and the panel's menus go
// before the panel that holds them. This also runs for records that never reached
// nativeInitFileDlgData.
int destroyFileDlgData(FileDlgData* data) {
    if (data == nullptr) return 0;
    nativeDisposeFileDlgData(data);
    if (data->panel != nullptr) {
        data->panel->savedParams = destroyCmdParamList(data->panel->savedParams);
        destroyDlgMenus(data->panel);
        deallocBlock(data->panel);
    }
    deallocBlock(data->prompt);
    deallocBlock(data);
    return 0;
}

void setFileDlgHandlerFxn(FileDlgData* data, DlgHandlerFxn handler) {
    if (data != nullptr && data->panel != nullptr) data->panel->handler = handler;
}

void setFileDlgActionButtonFxn(FileDlgData* data, FileDlgActionButtonFxn fxn) {
    if (data != nullptr) data->actionFxn = fxn;
}

int myGetFileDlg(FileDlgData* data) {
    if (data == nullptr) return 1;
    return runWithPanel(data, [data] { return nativeGetFileDlg(data); });
}

// Just the file name of proposedPath is offered, not its folder. The prompt given here takes
// precedence over the one stored at creation, and a null record returns 1, like a dialog without a
// choice.
int mySaveFileDlg(FileDlgData* data, const char* prompt, const char* proposedPath, int kind, uint32_t options,
                  bool noReplaceQuery) {
    if (data == nullptr) return 1;
    const char* name =
        proposedPath != nullptr && proposedPath[0] != '\0' ? filenameInPathname(proposedPath) : "";
    // Covers a missing path as well as one whose file name part is empty.
    if (name[0] == '\0') name = "Untitled";
    return runWithPanel(data, [&] {
        return nativePutFileDlg(data, prompt != nullptr ? prompt : data->prompt, name, kind, options,
                                noReplaceQuery);
    });
}

int dlgSpecifyOutputFile(const char* proposedPath, int kind, const char* prompt, char* pathBuffer) {
    FileDlgData* data = createFileDlgData(true, prompt, nullptr, 0, -1, nullptr, nullptr, nullptr);
    if (data == nullptr) return 1;
    const int result = mySaveFileDlg(data, prompt, proposedPath, kind, 0, false);
    // The path has to be copied out before the record that holds it is destroyed. Without a choice
    // pathBuffer keeps its former content.
    if (result == 0 && pathBuffer != nullptr) copyPathname(data->chosenPath, pathBuffer);
    destroyFileDlgData(data);
    return result;
}

// Values count from 0: with firstItem 5 and count 3, value 1 checks item 6 and clears 5 and 7. A
// value outside the group clears all its items.
void setFileDlgRadioGrpValue(DialogRef dialog, int firstItem, int count, int value) {
    for (int i = 0; i < count; ++i)
        checkDlgItem(dialog, firstItem + i, i == value);
}

int getFileDlgRadioGrpValue(DialogRef dialog, int firstItem, int count) {
    for (int i = 0; i < count; ++i)
        if (isDlgItemChecked(dialog, firstItem + i)) return i;
    // No item is checked; count lies just past the last valid value, and setting it again clears
    // the group.
    return count;
}

void useStdVornFileFilter(FileDlgData* data) {
    if (data == nullptr) return;
    data->defaultExtension = "nex";
    setFileDlgFiltering(data, vornFileFilter, kStdTypeNames);
}

// The case numbers are the positions in kStdTypeNames, counted from 0, so the two must change
// together. Folders pass under every type so that the user can still move through them.
bool vornFileFilter(const char* path, bool isFolder) {
    if (isFolder || path == nullptr) return true;
    switch (getMacFileDlgListTypes()) {
    case 1:
        return extensionIn(path, kTextExtensions);
    case 2:
        return extensionIn(path, kNexusExtensions) && !extensionIn(path, kTreeExtensions);
    case 3:
        return extensionIn(path, kTreeExtensions);
    default:
        return true;
    }
}

// An extension outside kDataExtensions is taken as part of the user's own name and kept: "run.v2"
// stays as it is and gives false. A name with no extension does go on to the replacement. True
// means that the text really changed.
bool replaceDataFileExtension(char* name, const char* newExtension) {
    const char* ext = getFileExtension(filenameInPathname(name));
    if (ext != nullptr && !extensionIn(name, kDataExtensions)) return false;
    char before[kPathnameBufferSize];
    copyPathname(name, before);
    replaceFileExtension(newExtension, name);
    return std::strcmp(before, name) != 0;
}

// Does nothing for an Open panel, and writes the name field only when the name differs.
void changeFileDlgExtension(FileDlgData* data, const char* newExtension) {
    if (data == nullptr || !data->save) return;
    char name[kPathnameBufferSize];
    if (getFileDlgFileName(data, name) == nullptr) return;
    if (replaceDataFileExtension(name, newExtension)) setFileDlgFileName(data, name);
}

// Null clears the name, and text beyond 63 characters is cut. getSaveAsDlgID hands out this same
// buffer, so a pointer obtained earlier shows the new name after the next call.
void setSaveAsDlgID(const char* name) {
    std::snprintf(gSaveAsDlgID, sizeof gSaveAsDlgID, "%s", name != nullptr ? name : "");
}

const char* getSaveAsDlgID() {
    return gSaveAsDlgID;
}
