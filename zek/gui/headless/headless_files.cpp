// The headless platform: files and folders, the Open and Save dialogs driven
// by a test script, and menus.  (Print jobs and the editor of document
// windows come with the documents and printing of the graphical layer.)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zek/cmd/settings_store.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/headless/headless.h"
#include "zek/gui/headless/headless_state.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

using hl::state;

namespace {

// The longest path a Save dialog accepts.
constexpr size_t kMaxSavePath = 1022;

// The platform's part of a file dialog: the name it shows, and whether its
// panel was set up.
struct FileDlgPart {
    // The name proposed or typed in the dialog. An accepted save overwrites it with the chosen
    // file's own name.
    std::string fileName;
    std::string okTitle = "Open";
    // Set when openPanel has built the panel window; closePanel sends its closing messages and
    // disposes the window only then.
    bool panelOpen = false;
};

// data must not be null. The result is null until nativeInitFileDlgData has attached a record, so
// callers that may come earlier test it.
FileDlgPart* partOf(FileDlgData* data) {
    return static_cast<FileDlgPart*>(data->platformData);
}

// The folder of path, or "." for a bare name.
std::string folderOf(const std::string& path) {
    // "/a/b.txt" gives "/a", "b.txt" gives ".", and "/b.txt" gives "/", because cutting at a slash
    // in position 0 would leave an empty string.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// is not a folder.
bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens the accessory panel: its controls exist, the init function and the
// handler's set-up messages run.
void openPanel(FileDlgData* data) {
    // The panel record must exist even when it names no window, since its fields are read without
    // a test.
    DlgInfo* panel = data->panel;
    if (panel->windowName != nullptr && hlHaveDialogDefinition(panel->windowName) &&
        createDlgNative(panel, panel->windowName) == 0) {
        sendDlgMessage(panel, kDlgMsgInit, 0);
        sendDlgMessage(panel, kDlgMsgSetControls, 0);
        // Set after both set-up messages, so a handler can tell set-up from later changes by this
        // flag.
        panel->ready = true;
        partOf(data)->panelOpen = true;
    }
    // Runs whether or not a panel window was created, so a dialog without a panel still gets its
    // init call.
    if (data->initFxn != nullptr) data->initFxn(data);
}

// Undoes openPanel in a fixed order: the finish function runs first, while the panel's controls
// can still be read, then the closing messages, then the window goes.
void closePanel(FileDlgData* data, bool cancelled) {
    if (data->finishFxn != nullptr) data->finishFxn(data, cancelled);
    DlgInfo* panel = data->panel;
    if (partOf(data)->panelOpen) {
        // An accepted dialog reports a last control change before the OK message; a cancelled one
        // goes straight to Cancel.
        if (!cancelled) sendDlgMessage(panel, kDlgMsgControlChanged, 1);
        sendDlgMessage(panel, cancelled ? kDlgMsgCancel : kDlgMsgOK, 0);
        sendDlgMessage(panel, kDlgMsgCleanUp, 0);
        disposeDlgWindow(panel);
        partOf(data)->panelOpen = false;
    }
}

// The result of a file dialog whose script gave a path (set by the driver).
struct Outcome {
    // Stays false when the script returns without an accepted choice or a cancel. runFileDialog
    // then reports -1, the same as a cancel.
    bool decided = false;
    // 0 is an accepted path, -1 a cancel, 1 a path refused for its length.
    int result = -1;
};
// Points at the local Outcome of the running runFileDialog and is null otherwise, so a driver used
// outside a dialog changes nothing.
Outcome* gOutcome = nullptr;

// Runs a whole dialog synchronously: opens the panel, lets the next queued script act through a
// driver, closes the panel and records the result. The script's calls to choose or cancel reach
// this function through gOutcome.
int runFileDialog(FileDlgData* data) {
    if (data->platformData == nullptr) nativeInitFileDlgData(data, nullptr, data->save, data->options);
    Outcome outcome;
    gOutcome = &outcome;
    openPanel(data);
    auto& scripts = state().fileScripts;
    if (!scripts.empty()) {
        // The script is moved out and removed from the queue before it runs, so it serves one
        // dialog and may itself queue scripts for later ones.
        HlFileDialogScript script = std::move(scripts.front());
        scripts.pop_front();
        HlFileDialogDriver driver(data);
        script(driver);
    } else {
        // A dialog nobody scripted is counted and ends as cancelled, so the program does not wait
        // for an answer.
        state().unscripted++;
    }
    // Cleared before closePanel, so nothing the finish function or the panel's handlers do can
    // alter the decision.
    gOutcome = nullptr;
    const int result = outcome.decided ? outcome.result : -1;
    // Any result but 0 closes the panel as cancelled, including the 1 of a refused path.
    closePanel(data, result != 0);
    state().fileResults.push_back(result);
    return result;
}

} // namespace

// ---- files and folders -------------------------------------------------------------------------

bool sameFileSpec(const FileSpec* a, const FileSpec* b) {
    if (a == nullptr || b == nullptr) return false;
    struct stat sa;
    struct stat sb;
    // Two existing files are compared by device and inode, so different spellings, links and hard
    // links to one file count as the same. If either cannot be examined, the path texts decide.
    if (stat(a->path, &sa) == 0 && stat(b->path, &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return std::strcmp(a->path, b->path) == 0;
}

// With isFolderSpec the spec already names the folder and is copied as it is; otherwise the
// two-argument overload derives the folder from the file's spec.
FileSpec* getDirSpecFromFileSpec(const FileSpec* spec, bool isFolderSpec, FileSpec* out) {
    if (spec == nullptr || out == nullptr) return nullptr;
    if (isFolderSpec) {
        *out = *spec;
        return out;
    }
    return getDirSpecFromFileSpec(spec, out);
}

// Returns null for an unknown kind or when the lookup finds no folder. create matters for the
// preferences folder alone.
FileSpec* findFolder(int, int folderKind, bool create, FileSpec* out) {
    char path[kPathnameBufferSize];
    // May point into path, so path has to live until initFileSpecFromPathname has read it.
    const char* found = nullptr;
    switch (folderKind) {
    case kPreferencesFolder:
        found = getPreferencesFolder(path, create);
        break;
    case kTemporaryFolder:
        found = "/tmp";
        break;
    case kDocumentsFolder:
        found = getHomeDirectoryName();
        break;
    default:
        break;
    }
    if (found == nullptr) return nullptr;
    return initFileSpecFromPathname(found, out);
}

// Returns 1 when no folder can be derived from spec, otherwise the result of changing the
// directory.
int setCurrentDirFromFileSpec(const FileSpec* spec, bool isFolderSpec) {
    if (spec == nullptr) return 1;
    FileSpec folder;
    if (getDirSpecFromFileSpec(spec, isFolderSpec, &folder) == nullptr) return 1;
    return setCurrentDirFromString(folder.path);
}

// Creates an empty file and returns 0, or 164 on failure. quiet suppresses the message but not the
// code; out is filled in on success only.
int createTextFile(const char* name, const FileSpec* folder, bool replace, bool quiet, FileSpec* out) {
    char path[kPathnameBufferSize];
    makePathnameFromFilenameAndDirectory(name, folder != nullptr ? folder->path : nullptr, path);
    if (replace) unlink(path);
    // O_EXCL makes an existing file a failure, so without replace its contents are never touched.
    // With replace the old entry has been unlinked just before.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        if (!quiet) errorMsg(164, "Unable to create file \"%s\"", name);
        return 164;
    }
    close(fd);
    if (out != nullptr) initFileSpecFromPathname(path, out);
    return 0;
}

// Locked means present but not writable by this process. A missing file is not locked, so a save
// may still create it.
bool isFileLocked(const FileSpec* spec) {
    return spec != nullptr && access(spec->path, F_OK) == 0 && access(spec->path, W_OK) != 0;
}

// Nanoseconds since the epoch, or 0 when the file cannot be examined; fileTimeIsValid treats that
// 0 as no time.
int64_t getFileModTime(const FileSpec* spec) {
    struct stat st;
    if (spec == nullptr || stat(spec->path, &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool fileTimeIsValid(int64_t time) {
    // Looks at whole seconds: 999999999 divides to 0 and is invalid, 1000000000 divides to 1 and
    // is valid.
    return time / 1000000000 != 0;
}

bool fileTimesDiffer(int64_t a, int64_t b) {
    // Fractions of a second are ignored. Times of 5.1 s and 5.9 s both divide to 5 and count as
    // equal, while 5.9 s and 6.0 s differ although they are closer together.
    return a / 1000000000 != b / 1000000000;
}

// ---- file dialogs ------------------------------------------------------------------------------

void nativeInitFileDlgData(FileDlgData* data, const char*, bool, uint32_t) {
    // An existing record is kept, so repeated calls neither leak it nor lose a file name or button
    // title already set. nativeDisposeFileDlgData frees it.
    if (data != nullptr && data->platformData == nullptr) data->platformData = new FileDlgPart;
}

int nativeGetFileDlg(FileDlgData* data) {
    return runFileDialog(data);
}

int nativePutFileDlg(FileDlgData* data, const char* prompt, const char* defaultName, int kind,
                     uint32_t options, bool noReplacePrompt) {
    (void)prompt;
    (void)kind;
    (void)options;
    // The record must exist before the next line writes the default name into it.
    nativeInitFileDlgData(data, nullptr, true, 0);
    partOf(data)->fileName = defaultName != nullptr ? defaultName : "Untitled";
    data->save = true;
    // The top bit of options tells choose to skip its replace question. It is set or cleared on
    // each call, so the setting of an earlier save with the same record does not linger.
    data->options = noReplacePrompt ? data->options | 0x80000000u : data->options & ~0x80000000u;
    return runFileDialog(data);
}

void nativeDisposeFileDlgData(FileDlgData* data) {
    if (data == nullptr) return;
    delete partOf(data);
    // Cleared so that a second dispose deletes null, which does nothing, and a later init can
    // attach a new record.
    data->platformData = nullptr;
}

void setFileDlgOKButtonTitle(FileDlgData* data, const char* title) {
    if (data != nullptr && partOf(data) != nullptr) partOf(data)->okTitle = title != nullptr ? title : "";
}

void setFileDlgFiltering(FileDlgData* data, FileDlgFilterFxn filter, const char* typeNames) {
    if (data == nullptr) return;
    // The driver applies the filter when it lists a folder; choose does not consult it.
    data->filter = filter;
    data->typeNames = typeNames;
}

void setFileDlgFileName(FileDlgData* data, const char* name) {
    if (data != nullptr && partOf(data) != nullptr) partOf(data)->fileName = name != nullptr ? name : "";
}

char* getFileDlgFileName(FileDlgData* data, char* buffer) {
    if (data == nullptr || partOf(data) == nullptr || buffer == nullptr) return nullptr;
    // buffer must hold 256 bytes; a longer name is cut to 255 characters and the terminating null.
    std::snprintf(buffer, 256, "%s", partOf(data)->fileName.c_str());
    return buffer;
}

int getMacFileDlgListTypes() {
    return state().fileListType;
}

// A file-dialog record asking for a folder (the folder chooser).
constexpr uint32_t kFolderChooser = 0x40000000u;

// Returns 0 with the folder in path, -1 on cancel and 1 on failure. path is written only on
// success.
int chooseFolderDlg(const char* message, const char* initial, char* path) {
    FileDlgData* data =
        createFileDlgData(false, message, nullptr, kFolderChooser, -1, nullptr, nullptr, nullptr);
    if (data == nullptr) return 1;
    nativeInitFileDlgData(data, nullptr, false, kFolderChooser);
    partOf(data)->fileName = initial != nullptr ? initial : "";
    const int result = runFileDialog(data);
    // Copied before the record that holds chosenPath is destroyed.
    if (result == 0) copyPathname(data->chosenPath, path);
    destroyFileDlgData(data);
    return result;
}

// ---- the driver of a file dialog ------------------------------------------------------------------

bool HlFileDialogDriver::isSave() const {
    return data_->save;
}

// Returns 0 when the path is accepted and the dialog is decided. Apart from an overlong path, a
// refusal returns 1 and leaves the dialog undecided, so the script can try another path or cancel.
// Once decided, further calls return 1 and change nothing.
int HlFileDialogDriver::choose(const std::string& given) {
    if (gOutcome == nullptr || gOutcome->decided) return 1;
    char path[kPathnameBufferSize];
    if (given.size() <= kMaxSavePath) expandPathname(given.c_str(), nullptr, path);
    // Both lengths count, since expansion can change the length. The first test must come first:
    // for an overlong name path was never filled in, and strlen must not read it.
    if (given.size() > kMaxSavePath || std::strlen(path) > kMaxSavePath) {
        // Refused by the platform: the dialog ends with the error.
        errorMsg(104,
                 "Pathname length exceeds internal limit.\tEither use shorter file/directory names or reduce "
                 "depth of directory hierarchy.");
        gOutcome->decided = true;
        gOutcome->result = 1;
        return 1;
    }
    // Tested ahead of the save flag, because a folder chooser is otherwise an open dialog and
    // would refuse folders.
    if ((data_->options & kFolderChooser) != 0) {
        if (!isFolder(path)) {
            showFileError(-43, path);
            return 1;
        }
        initFileSpecFromPathname(path, &data_->chosen);
        copyPathname(path, data_->chosenPath);
        gOutcome->decided = true;
        gOutcome->result = 0;
        return 0;
    }
    if (!data_->save) {
        // Opening needs an existing readable file; a folder passes the access test and is
        // therefore excluded separately.
        if (access(path, R_OK) != 0 || isFolder(path)) {
            showFileError(-43, path);
            return 1;
        }
        initFileSpecFromPathname(path, &data_->chosen);
        copyPathname(path, data_->chosenPath);
        // An accepted file moves the current directory to its folder, so later relative names
        // start there.
        setCurrentDirFromFileSpec(&data_->chosen, false);
        gOutcome->decided = true;
        gOutcome->result = 0;
        return 0;
    }
    // A Save dialog only accepts a place where the file can be written.
    const std::string folder = folderOf(path);
    if (!isFolder(folder)) {
        showFileError(-120, path);
        return 1;
    }
    // The folder must be writable even when the file exists. An existing file must be writable
    // too, and a path that is itself a folder is refused.
    if (access(folder.c_str(), W_OK) != 0 || (access(path, F_OK) == 0 && access(path, W_OK) != 0) ||
        isFolder(path)) {
        showFileError(-5000, path);
        return 1;
    }
    if (access(path, F_OK) == 0 && (data_->options & 0x80000000u) == 0) {
        // The 64 extra bytes leave room for the fixed words around the name.
        char question[kPathnameBufferSize + 64];
        std::snprintf(question, sizeof question, "\"%s\" already exists.  Do you want to replace it?",
                      filenameInPathname(path));
        if (!userQueryAlert(false, question)) return 1; // the dialog stays open
    }
    initFileSpecFromPathname(path, &data_->chosen);
    copyPathname(path, data_->chosenPath);
    // Kept so that getFileDlgFileName and the driver's fileName report the name really chosen.
    partOf(data_)->fileName = filenameInPathname(path);
    setCurrentDirFromFileSpec(&data_->chosen, false);
    gOutcome->decided = true;
    gOutcome->result = 0;
    return 0;
}

void HlFileDialogDriver::cancel() {
    // The first decision stands: cancelling after an accepted choice does not undo it.
    if (gOutcome != nullptr && !gOutcome->decided) {
        gOutcome->decided = true;
        gOutcome->result = -1;
    }
}

void HlFileDialogDriver::chooseType(int kind) {
    // Kept in the shared state, not in the dialog, so getMacFileDlgListTypes still sees it after
    // the dialog closes.
    state().fileListType = kind;
}

// The names an open dialog would show in folder, hidden ones included. A folder that cannot be
// opened gives an empty list.
std::vector<std::string> HlFileDialogDriver::listed(const std::string& folder) const {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        // The filter gets the full path and whether it is a folder; without a filter each entry is
        // listed.
        if (data_->filter == nullptr || data_->filter(path.c_str(), isFolder(path))) names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order, so sorting makes the list the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string HlFileDialogDriver::fileName() const {
    return partOf(data_) != nullptr ? partOf(data_)->fileName : "";
}

void HlFileDialogDriver::panelClick(int item) {
    DlgInfo* panel = data_->panel;
    if (panel->dialogRef != nullptr) {
        // A check box is toggled before the handler is called, so the handler reads the new state,
        // as after a real click.
        if (ControlRef c = getDlgControl(panel->dialogRef, item); c != nullptr && c->kind == HlKind::CheckBox)
            checkDlgItem(panel->dialogRef, item, !isDlgItemChecked(panel->dialogRef, item));
        handleUserDialogCmd(item, panel);
    }
    // The dialog's own callbacks run even if no panel window exists.
    if (data_->eventFxn != nullptr) data_->eventFxn(data_, item);
    if (data_->actionFxn != nullptr) data_->actionFxn(data_);
}

void HlFileDialogDriver::panelSetText(int item, const std::string& text) {
    DlgInfo* panel = data_->panel;
    if (panel->dialogRef == nullptr) return;
    setDlgEditText(panel->dialogRef, item, text.c_str());
    handleUserDialogCmd(item, panel);
    // Sent after the item's command, so the handler sees the new text in both calls. The value 0
    // differs from the 1 that closePanel sends on acceptance.
    sendDlgMessage(panel, kDlgMsgControlChanged, 0);
}

// Without a panel window nothing happens at all, unlike panelClick, which still runs the dialog's
// callbacks.
void HlFileDialogDriver::panelPick(int item, int value) {
    DlgInfo* panel = data_->panel;
    if (panel->dialogRef == nullptr) return;
    setDlgPopupMenuValue(panel->dialogRef, item, value);
    handleUserDialogCmd(item, panel);
    if (data_->eventFxn != nullptr) data_->eventFxn(data_, item);
    if (data_->actionFxn != nullptr) data_->actionFxn(data_);
}

int HlFileDialogDriver::panelValue(int item) const {
    return data_->panel->dialogRef != nullptr ? getDlgPopupMenuValue(data_->panel->dialogRef, item) : 0;
}

std::string HlFileDialogDriver::panelText(int item) const {
    char text[256] = "";
    if (data_->panel->dialogRef != nullptr)
        getDlgEditText(data_->panel->dialogRef, item, text, sizeof text, false);
    return text;
}

bool HlFileDialogDriver::panelChecked(int item) const {
    return data_->panel->dialogRef != nullptr && isDlgItemChecked(data_->panel->dialogRef, item);
}

bool HlFileDialogDriver::isFolderChooser() const {
    return (data_->options & kFolderChooser) != 0;
}

bool HlFileDialogDriver::panelEnabled(int item) const {
    return data_->panel->dialogRef != nullptr && isDlgItemEnabled(data_->panel->dialogRef, item);
}

bool HlFileDialogDriver::panelRowEnabled(int item, int row) const {
    if (data_->panel->dialogRef == nullptr) return false;
    const PlatformMenu* menu = getDlgPopupMenuRef(data_->panel->dialogRef, item);
    // Rows count from 1 and items from 0, so row 1 is items[0]; row 0 and rows past the end are
    // reported as disabled.
    return menu != nullptr && row >= 1 && size_t(row) <= menu->items.size() &&
           menu->items[size_t(row) - 1].enabled;
}

void hlExpectFileDialog(HlFileDialogScript script) {
    // Scripts are used in the order they were queued, one for each dialog, so queue them before
    // the action that opens the dialog.
    state().fileScripts.push_back(std::move(script));
}

const std::vector<int>& hlFileDialogResults() {
    return state().fileResults;
}

// ---- menus --------------------------------------------------------------------------------------

MenuRef createMenuNative(int menuId, const char* title) {
    auto menu = std::make_unique<PlatformMenu>();
    menu->id = menuId;
    if (title != nullptr) menu->title = title;
    MenuRef handle = menu.get();
    // The shared state owns the menu; the returned handle is a plain pointer that stays valid
    // until destroyMenu.
    state().menus.push_back(std::move(menu));
    return handle;
}

void insertMenuIntoMainMenuBar(MenuRef menu) {
    if (menu != nullptr) menu->inMenuBar = true;
}

void destroyMenu(MenuRef* menu) {
    if (menu == nullptr || *menu == nullptr) return;
    auto& all = state().menus;
    MenuRef target = *menu;
    // Erasing the owning pointer frees the menu. Only the caller's handle is then cleared, so
    // copies of it, such as a submenu link in another menu, must not be used afterwards.
    all.erase(std::remove_if(all.begin(), all.end(), [target](const auto& m) { return m.get() == target; }),
              all.end());
    *menu = nullptr;
}

int countMenuItems(MenuRef menu) {
    return menu != nullptr ? int(menu->items.size()) : 0;
}

int appendItemToMenu(MenuRef menu, const char* text, uint32_t keyFlags) {
    // A menu takes at most 255 items through this function; beyond that it returns 1 and adds
    // nothing.
    if (menu == nullptr || menu->items.size() >= 255) return 1;
    PlatformMenu::Item item;
    std::string t = text != nullptr ? text : "";
    // Decided on the text as given, before the ampersands go: "-" is a separator, but "&-" becomes
    // an ordinary item showing "-". Likewise "&Open" is stored as "Open".
    item.separator = t == "-";
    t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
    item.text = t;
    item.keyFlags = keyFlags;
    menu->items.push_back(item);
    return 0;
}

void insertItemIntoMenu(MenuRef menu, int afterRow, const char* text) {
    if (menu == nullptr || afterRow < 0 || size_t(afterRow) > menu->items.size()) return;
    PlatformMenu::Item item;
    item.text = text != nullptr ? text : "";
    item.separator = item.text == "-";
    // afterRow 0 inserts at the top and afterRow equal to the item count at the end. With three
    // items, afterRow 2 makes the new item row 3 and moves the old row 3 to row 4.
    menu->items.insert(menu->items.begin() + afterRow, item);
}

void appendMenuSeparator(MenuRef menu) {
    appendItemToMenu(menu, "-", 0);
}

// Rows below the deleted one move up by one, so delete from the bottom when removing several.
void deleteMenuItem(MenuRef menu, int row) {
    if (menu != nullptr && row >= 1 && size_t(row) <= menu->items.size())
        menu->items.erase(menu->items.begin() + row - 1);
}

void addSubmenuToMenu(MenuRef menu, MenuRef submenu, const char* text) {
    // The new item is the last one, but only if the append succeeded; otherwise back() would be
    // some other item or none.
    if (appendItemToMenu(menu, text, 0) == 0) menu->items.back().submenu = submenu;
}

bool menuItemIsSeparator(MenuRef menu, int row) {
    return menu != nullptr && row >= 1 && size_t(row) <= menu->items.size() &&
           menu->items[size_t(row - 1)].separator;
}

char* getMenuItemText(MenuRef menu, int row, char* buffer) {
    if (buffer == nullptr) return nullptr;
    // Emptied first, so a null menu or a bad row gives an empty string. buffer must hold 256
    // bytes.
    buffer[0] = '\0';
    if (menu != nullptr && row >= 1 && size_t(row) <= menu->items.size())
        std::snprintf(buffer, 256, "%s", menu->items[size_t(row - 1)].text.c_str());
    return buffer;
}

void setMenuItemText(MenuRef menu, int row, const char* text) {
    // Menus are changed on the main thread. A secondary thread packs the request, with a copy of
    // the text, into a record and forwards it.
    if (inSecondaryThread()) {
        MenuTextRecord r{};
        r.menu = menu;
        r.row = int16_t(row);
        std::snprintf(r.text, sizeof r.text, "%s", text != nullptr ? text : "");
        forwardToMainThread(kEvMenuItemText, &r, sizeof r, false);
        return;
    }
    // Cut to 255 characters, which fits the 256-byte buffer of getMenuItemText.
    if (menu != nullptr && row >= 1 && size_t(row) <= menu->items.size())
        menu->items[size_t(row - 1)].text = std::string(text != nullptr ? text : "").substr(0, 255);
}

void checkMenuItem(MenuRef menu, int row, bool on) {
    if (menu != nullptr && row >= 1 && size_t(row) <= menu->items.size())
        menu->items[size_t(row - 1)].checked = on;
}

void enableMenuRow(MenuRef menu, int row, bool enable) {
    // Row 0 stands for the menu as a whole, so a caller whose row lookup gave 0 for "not found"
    // must not pass it on.
    if (menu != nullptr && row == 0) menu->enabled = enable;
    if (menu != nullptr && row >= 1 && size_t(row) <= menu->items.size())
        menu->items[size_t(row - 1)].enabled = enable;
}

void unhighlightCurrentMenu() {}

void setQuitMenuCommandEnabled(bool enable) {
    state().quitEnabled = enable;
}
