// The Windows layer: files and folders, and the Open and Save As dialogs of
// the common dialogs with the program's hook, the record's accessory panel
// shown inside them as a child dialog of the panel's items.
#include <windows.h>

#include <cderr.h>
#include <commdlg.h>
#include <shlobj.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zek/cmd/settings_store.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/document.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/windows/win_popup_button.h"
#include "zek/gui/windows/win_program.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"

using win::state;

namespace {

constexpr size_t kMaxSavePath = 1022;
// The file-name field of the common dialog: a combo box in the system's
// explorer-style dialog, an edit field in older forms.
constexpr int kFileNameCombo = 0x47c, kFileNameEdit = 0x480;

struct FileDlgPart {
    std::string fileName;
    std::string okTitle;
    int typeIndex = 0;   // the filter chosen in the Open dialog
    HWND hook = nullptr; // the hook's child dialog (holding the panel) while the dialog runs
    bool folderSelected = false;
    std::vector<uint8_t> panelTemplate; // empty: no panel
    std::map<int, HlKind> panelKinds;
    bool panelOpen = false; // the panel's controls were made and set from the options
    bool finished = false;  // the panel was read back when the choice was accepted
};

FileDlgPart* partOf(FileDlgData* data) {
    return static_cast<FileDlgPart*>(data->platformData);
}

// The record of the file dialog that runs: one common dialog at a time.
FileDlgData* gRunning = nullptr;

// The common dialog itself: the parent of the hook's child dialog.
HWND commonDialogOf(FileDlgData* data) {
    return partOf(data)->hook != nullptr ? GetParent(partOf(data)->hook) : nullptr;
}

void showOKTitle(FileDlgData* data) {
    FileDlgPart* part = partOf(data);
    HWND common = commonDialogOf(data);
    if (common == nullptr || part->okTitle.empty()) return;
    const char* title = part->folderSelected ? "Open" : part->okTitle.c_str();
    SendMessageA(common, CDM_SETCONTROLTEXT, IDOK, LPARAM(title));
}

// The window procedure a panel's push button had, while the one below runs.
constexpr const char* kButtonProcProperty = "ZekPanelButtonProc";

// A panel's push button takes Return itself, as a click.  Left to the
// dialog manager, Return on a focused push button goes to the common dialog
// under the button's item number, where 1 and 2 are its own OK and Cancel.
LRESULT CALLBACK panelButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    auto original = reinterpret_cast<WNDPROC>(GetPropA(button, kButtonProcProperty));
    if (original == nullptr) return DefWindowProcA(button, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE: {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        const LRESULT code = CallWindowProcA(original, button, message, wParam, lParam);
        if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
            msg->wParam == VK_RETURN)
            return code | DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (wParam != VK_RETURN) break;
        SendMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     LPARAM(button));
        return 0;
    case WM_CHAR:
        if (wParam == VK_RETURN) return 0;
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrA(button, GWLP_WNDPROC, LONG_PTR(original));
        RemovePropA(button, kButtonProcProperty);
        break;
    default:
        break;
    }
    return CallWindowProcA(original, button, message, wParam, lParam);
}

// The panel's controls come from its template, a child of the common dialog
// made with the hook's window; its record is then set up as any dialog's,
// the values shown are the options', and the caller's set-up runs.
void openPanel(FileDlgData* data) {
    FileDlgPart* part = partOf(data);
    DlgInfo* panel = data->panel;
    if (!part->panelTemplate.empty()) {
        auto* pd = new PlatformDialog;
        pd->hwnd = part->hook;
        pd->dialog = panel;
        pd->name = panel->windowName != nullptr ? panel->windowName : "";
        pd->kinds = part->panelKinds;
        panel->dialogRef = pd;
        for (const auto& [item, kind] : part->panelKinds) {
            HWND button = kind == HlKind::PushButton ? GetDlgItem(part->hook, item) : nullptr;
            if (button == nullptr) continue;
            SetPropA(button, kButtonProcProperty,
                     reinterpret_cast<HANDLE>(GetWindowLongPtrA(button, GWLP_WNDPROC)));
            SetWindowLongPtrA(button, GWLP_WNDPROC, LONG_PTR(panelButtonProc));
        }
        sendDlgMessage(panel, kDlgMsgInit, 0);
        panel->ready = false;
        sendDlgMessage(panel, kDlgMsgSetControls, 0);
        panel->ready = true;
        part->panelOpen = true;
    }
    if (data->initFxn != nullptr) data->initFxn(data);
}

// The values of the panel go to the program while its controls still exist:
// once the choice is accepted, before the dialog ends.
void finishPanel(FileDlgData* data) {
    if (data->finishFxn != nullptr) data->finishFxn(data, false);
    if (partOf(data)->panelOpen) {
        sendDlgMessage(data->panel, kDlgMsgControlChanged, 1);
        sendDlgMessage(data->panel, kDlgMsgOK, 0);
    }
    partOf(data)->finished = true;
}

void closePanel(FileDlgData* data, bool cancelled) {
    FileDlgPart* part = partOf(data);
    if (!part->finished) {
        if (data->finishFxn != nullptr) data->finishFxn(data, cancelled);
        if (part->panelOpen) sendDlgMessage(data->panel, cancelled ? kDlgMsgCancel : kDlgMsgOK, 0);
    }
    if (part->panelOpen) {
        sendDlgMessage(data->panel, kDlgMsgCleanUp, 0);
        disposeDlgWindow(data->panel);
        data->panel->ready = false;
        part->panelOpen = false;
    }
}

// A panel control's notification, by the framework's event rules: the
// panel's item command, then the file dialog's own event function.
void panelCommand(FileDlgData* data, int item, int code) {
    DlgInfo* panel = data->panel;
    PlatformDialog* pd = panel->dialogRef;
    if (pd == nullptr || !panel->ready || dlgEventsSuppressed()) return;
    auto kind = pd->kinds.find(item);
    if (kind == pd->kinds.end()) return;
    switch (kind->second) {
    case HlKind::EditText:
    case HlKind::ComboBox:
        if (code != EN_CHANGE && code != CBN_EDITCHANGE && code != CBN_SELCHANGE) return;
        handleUserDialogCmd(item, panel);
        sendDlgMessage(panel, kDlgMsgControlChanged, 0);
        return;
    case HlKind::Popup:
        if (code != CBN_SELCHANGE) return;
        break;
    case HlKind::List:
    case HlKind::StaticText:
        return;
    default:
        if (code != BN_CLICKED) return;
        break;
    }
    // A button of a radio group checks it alone and is the group's command.
    for (auto& [group, members] : pd->radioGroups) {
        if (std::find(members.begin(), members.end(), item) == members.end()) continue;
        for (int m : members)
            checkDlgItem(pd, m, m == item);
        item = group;
        break;
    }
    handleUserDialogCmd(item, panel);
    if (data->eventFxn != nullptr) data->eventFxn(data, item);
    if (data->actionFxn != nullptr) data->actionFxn(data);
}

bool isFolder(const char* path) {
    const DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The dialog procedure of the hook's child dialog, which holds the panel.
UINT_PTR CALLBACK fileDlgHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* data = reinterpret_cast<FileDlgData*>(reinterpret_cast<OPENFILENAMEA*>(lParam)->lCustData);
        gRunning = data;
        partOf(data)->hook = hook;
        openPanel(data);
        return TRUE;
    }
    case WM_COMMAND:
        if (gRunning != nullptr && lParam != 0) panelCommand(gRunning, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_DRAWITEM: {
        // The panel's owner-drawn buttons are its popup buttons.
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (draw->CtlType != ODT_BUTTON) return FALSE;
        if (!drawOwnerDrawnButton(draw)) drawPopupButtonWithoutMenu(draw);
        return TRUE;
    }
    case WM_DESTROY:
        // The controls end with the window; the record stays until the
        // dialog's result has been handled.
        if (gRunning != nullptr) {
            if (gRunning->panel->dialogRef != nullptr) gRunning->panel->dialogRef->hwnd = nullptr;
            partOf(gRunning)->hook = nullptr;
        }
        return FALSE;
    case WM_NOTIFY: {
        FileDlgData* data = gRunning;
        const auto* note = reinterpret_cast<const OFNOTIFYA*>(lParam);
        if (data == nullptr) return FALSE;
        switch (note->hdr.code) {
        case CDN_INITDONE: {
            // Centred over the frame, halfway down.
            HWND common = commonDialogOf(data);
            RECT r, f;
            if (common != nullptr && state().frame != nullptr && GetWindowRect(common, &r) &&
                GetWindowRect(state().frame, &f)) {
                const int x = f.left + ((f.right - f.left) - (r.right - r.left)) / 2;
                const int y = f.top + ((f.bottom - f.top) - (r.bottom - r.top)) / 2;
                SetWindowPos(common, nullptr, std::max(0, x), std::max(0, y), 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            showOKTitle(data);
            return FALSE;
        }
        case CDN_SELCHANGE: {
            // A folder chosen in the list is opened by the button; a name
            // that is no file yet (a new file of a Save dialog) or no choice
            // at all leaves it the caller's.
            char path[MAX_PATH + 1] = "", spec[MAX_PATH + 1] = "";
            HWND common = commonDialogOf(data);
            const bool named = SendMessageA(common, CDM_GETSPEC, sizeof spec, LPARAM(spec)) > 1;
            partOf(data)->folderSelected =
                named && SendMessageA(common, CDM_GETFILEPATH, sizeof path, LPARAM(path)) > 0 &&
                isFolder(path);
            showOKTitle(data);
            return FALSE;
        }
        case CDN_FILEOK:
            // Nothing refuses the choice: the panel is read back now.
            finishPanel(data);
            SetWindowLongPtrA(hook, DWLP_MSGRESULT, 0);
            return FALSE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// The filter string of a dialog, ended by a double NUL, the entry chosen at
// first (1-based) and the extension a name typed without one gets: the
// metafile kinds for a metafile save; the program's standard filter for a
// dialog given it; else plain text and all files, all files chosen.
struct DialogFilter {
    std::string pairs;
    DWORD index;
    const char* extension;
};

DialogFilter filterOf(const FileDlgData* data, int kind) {
    DialogFilter f;
    auto add = [&f](const char* name, const char* pattern) {
        f.pairs += name;
        f.pairs.push_back('\0');
        f.pairs += pattern;
        f.pairs.push_back('\0');
    };
    if (kind == kSaveDlgMetafile) {
        add("Enhanced metafile (*.emf)", "*.emf");
        add("Windows metafile (*.wmf)", "*.wmf");
        f.index = 1;
        f.extension = "emf";
    } else if (data->typeNames != nullptr) {
        add("Nexus files (*.nex, *.nxs)", "*.nex;*.nxs");
        add("Tree files (*.tre)", "*.tre");
        add("All files (*.*)", "*.*");
        f.index = 3;
        f.extension = data->defaultExtension != nullptr ? data->defaultExtension : "nex";
    } else {
        add("Plain text (*.txt)", "*.txt");
        add("All files (*.*)", "*.*");
        f.index = 2;
        f.extension = data->defaultExtension != nullptr ? data->defaultExtension : "txt";
    }
    f.pairs.push_back('\0');
    return f;
}

int runFileDialog(FileDlgData* data, const char* prompt, const char* defaultName, bool noReplacePrompt,
                  int kind = kSaveDlgText) {
    FileDlgPart* part = partOf(data);
    char path[MAX_PATH * 4] = "";
    if (defaultName != nullptr) std::snprintf(path, sizeof path, "%s", defaultName);
    const DialogFilter filter = filterOf(data, kind);
    // The panel's controls are a child dialog of the common dialog, made
    // from a template in memory (which must be DWORD-aligned).
    part->panelTemplate.clear();
    part->panelKinds.clear();
    part->finished = false;
    if (data->panel != nullptr && data->panel->windowName != nullptr)
        part->panelTemplate = buildFilePanelTemplate(data->panel->windowName, &part->panelKinds);
    std::vector<DWORD> panelTemplate((part->panelTemplate.size() + 3) / 4);
    if (!part->panelTemplate.empty())
        std::memcpy(panelTemplate.data(), part->panelTemplate.data(), part->panelTemplate.size());
    char folder[kPathnameBufferSize] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn; // the 64-bit structure, in full
    ofn.hwndOwner = state().frame;
    ofn.lpstrFilter = filter.pairs.c_str();
    ofn.nFilterIndex = filter.index;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrTitle = prompt != nullptr && prompt[0] != '\0' ? prompt : data->prompt;
    // Until the program has a current directory the system chooses.
    if (isCurDirInited() && getCurrentDirString(folder) != nullptr) ofn.lpstrInitialDir = folder;
    // A name typed without extension gets one; for the metafile kinds the
    // chosen kind's.
    ofn.lpstrDefExt = filter.extension;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLEHOOK;
    ofn.lpfnHook = fileDlgHookProc;
    ofn.lCustData = LPARAM(data);
    if (!panelTemplate.empty()) {
        ofn.Flags |= OFN_ENABLETEMPLATEHANDLE;
        ofn.hInstance = reinterpret_cast<HINSTANCE>(panelTemplate.data());
    }
    BOOL ok;
    FileDlgData* outer = gRunning;
    if (data->save) {
        if (!noReplacePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
        ofn.Flags |= OFN_PATHMUSTEXIST;
        ok = GetSaveFileNameA(&ofn);
    } else {
        ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        ok = GetOpenFileNameA(&ofn);
    }
    gRunning = outer;
    part->hook = nullptr;
    if (!ok) {
        const DWORD error = CommDlgExtendedError();
        closePanel(data, true);
        if (error == FNERR_BUFFERTOOSMALL) {
            errorMsg(104,
                     "Pathname length exceeds internal limit.\tEither use shorter file/directory names or "
                     "reduce depth of directory hierarchy.");
            return 1;
        }
        return -1;
    }
    if (std::strlen(path) > kMaxSavePath) {
        closePanel(data, true);
        errorMsg(104,
                 "Pathname length exceeds internal limit.\tEither use shorter file/directory names or reduce "
                 "depth of directory hierarchy.");
        return 1;
    }
    part->typeIndex = int(ofn.nFilterIndex) - 1;
    initFileSpecFromPathname(path, &data->chosen);
    copyPathname(path, data->chosenPath);
    part->fileName = filenameInPathname(path);
    setCurrentDirFromFileSpec(&data->chosen, false);
    closePanel(data, false);
    return 0;
}

} // namespace

// ---- files and folders -------------------------------------------------------------------------

bool sameFileSpec(const FileSpec* a, const FileSpec* b) {
    if (a == nullptr || b == nullptr) return false;
    char fa[MAX_PATH], fb[MAX_PATH];
    if (GetFullPathNameA(a->path, MAX_PATH, fa, nullptr) && GetFullPathNameA(b->path, MAX_PATH, fb, nullptr))
        return _stricmp(fa, fb) == 0;
    return _stricmp(a->path, b->path) == 0;
}

FileSpec* getDirSpecFromFileSpec(const FileSpec* spec, bool isFolderSpec, FileSpec* out) {
    if (spec == nullptr || out == nullptr) return nullptr;
    if (isFolderSpec) {
        *out = *spec;
        return out;
    }
    return getDirSpecFromFileSpec(spec, out);
}

FileSpec* findFolder(int, int folderKind, bool create, FileSpec* out) {
    char path[MAX_PATH] = "";
    switch (folderKind) {
    case kPreferencesFolder: {
        char prefs[kPathnameBufferSize];
        const char* found = getPreferencesFolder(prefs, create);
        if (found == nullptr) return nullptr;
        return initFileSpecFromPathname(found, out);
    }
    case kTemporaryFolder:
        if (GetTempPathA(MAX_PATH, path) == 0) return nullptr;
        break;
    case kDocumentsFolder:
        if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, path) !=
            S_OK)
            return nullptr;
        break;
    default:
        return nullptr;
    }
    return initFileSpecFromPathname(path, out);
}

int setCurrentDirFromFileSpec(const FileSpec* spec, bool isFolderSpec) {
    if (spec == nullptr) return 1;
    FileSpec folder;
    if (getDirSpecFromFileSpec(spec, isFolderSpec, &folder) == nullptr) return 1;
    return setCurrentDirFromString(folder.path);
}

int createTextFile(const char* name, const FileSpec* folder, bool replace, bool quiet, FileSpec* out) {
    // The name in the folder, joined with the system's separator.
    char path[kPathnameBufferSize];
    const bool absolute =
        name[0] == '\\' || name[0] == '/' || (std::isalpha(uint8_t(name[0])) && name[1] == ':');
    if (folder != nullptr && folder->path[0] != '\0' && !absolute) {
        const size_t n = std::strlen(folder->path);
        const bool separated = folder->path[n - 1] == '\\' || folder->path[n - 1] == '/';
        std::snprintf(path, sizeof path, "%s%s%s", folder->path, separated ? "" : "\\", name);
    } else {
        std::snprintf(path, sizeof path, "%s", name);
    }
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, replace ? CREATE_ALWAYS : CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (!quiet) errorMsg(164, "Unable to create file \"%s\"", path);
        return 164;
    }
    CloseHandle(h);
    if (out != nullptr) initFileSpecFromPathname(path, out);
    return 0;
}

bool isFileLocked(const FileSpec* spec) {
    if (spec == nullptr) return false;
    const DWORD a = GetFileAttributesA(spec->path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}

int64_t getFileModTime(const FileSpec* spec) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (spec == nullptr || !GetFileAttributesExA(spec->path, GetFileExInfoStandard, &d)) return 0;
    // 100-ns units since 1601, as nanoseconds since 1970.
    const uint64_t t = uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32 | d.ftLastWriteTime.dwLowDateTime;
    return (int64_t(t) - 116444736000000000LL) * 100;
}

// 0 is no time (a file that could not be looked at).
bool fileTimeIsValid(int64_t time) {
    return time != 0;
}

// To the system's own unit (100 ns): a change within the second of the last
// one is a change.
bool fileTimesDiffer(int64_t a, int64_t b) {
    return a != b;
}

// The documents folder as the file layer finds it ("C:/" when there is none),
// in a buffer of MAX_PATH bytes.
char* getDocumentsFolder(char* buffer) {
    std::snprintf(buffer, MAX_PATH, "%s", getDocumentsFolderName());
    return buffer;
}

void openFilesFromCommandLine(int count, char** paths) {
    if (count <= 0 || paths == nullptr) return;
    const bool edit = getIndirectLaunchMode(count) != 0;
    if (edit && state().mdiClient != nullptr) UpdateWindow(state().mdiClient);
    for (int i = 0; i < count; ++i) {
        FileSpec document{};
        if (paths[i] == nullptr || initFileSpecFromPathname(paths[i], &document) == nullptr) continue;
        setCurrentDirFromFileSpec(&document, false);
        editOrExecuteFile(&document, edit);
    }
}

// ---- file dialogs ------------------------------------------------------------------------------

void nativeInitFileDlgData(FileDlgData* data, const char*, bool, uint32_t) {
    if (data != nullptr && data->platformData == nullptr) data->platformData = new FileDlgPart;
}

int nativeGetFileDlg(FileDlgData* data) {
    nativeInitFileDlgData(data, nullptr, false, 0);
    return runFileDialog(data, nullptr, nullptr, true);
}

int nativePutFileDlg(FileDlgData* data, const char* prompt, const char* defaultName, int kind, uint32_t,
                     bool noReplacePrompt) {
    nativeInitFileDlgData(data, nullptr, true, 0);
    data->save = true;
    partOf(data)->fileName = defaultName != nullptr ? defaultName : "Untitled";
    return runFileDialog(data, prompt, partOf(data)->fileName.c_str(), noReplacePrompt, kind);
}

void nativeDisposeFileDlgData(FileDlgData* data) {
    if (data == nullptr) return;
    delete partOf(data);
    data->platformData = nullptr;
}

void setFileDlgOKButtonTitle(FileDlgData* data, const char* title) {
    if (data == nullptr || partOf(data) == nullptr) return;
    partOf(data)->okTitle = title != nullptr ? title : "";
    showOKTitle(data);
}

void setFileDlgFiltering(FileDlgData* data, FileDlgFilterFxn filter, const char* typeNames) {
    if (data == nullptr) return;
    data->filter = filter;
    data->typeNames = typeNames;
}

// While the dialog runs, the name is the one in its file-name field.
void setFileDlgFileName(FileDlgData* data, const char* name) {
    if (data == nullptr || partOf(data) == nullptr) return;
    partOf(data)->fileName = name != nullptr ? name : "";
    if (HWND common = commonDialogOf(data)) {
        for (int field : {kFileNameCombo, kFileNameEdit})
            SendMessageA(common, CDM_SETCONTROLTEXT, WPARAM(field), LPARAM(partOf(data)->fileName.c_str()));
    }
}

char* getFileDlgFileName(FileDlgData* data, char* buffer) {
    if (data == nullptr || partOf(data) == nullptr || buffer == nullptr) return nullptr;
    if (HWND common = commonDialogOf(data)) {
        char shown[MAX_PATH * 4] = "";
        if (SendMessageA(common, CDM_GETSPEC, sizeof shown, LPARAM(shown)) >= 0)
            partOf(data)->fileName = shown;
    }
    std::snprintf(buffer, 256, "%s", partOf(data)->fileName.c_str());
    return buffer;
}

int getMacFileDlgListTypes() {
    return 0;
}

namespace {

// Selects the folder the browser starts at once it is shown.
int CALLBACK browseFolderCallback(HWND window, UINT message, LPARAM, LPARAM initial) {
    if (message == BFFM_INITIALIZED && initial != 0) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, initial);
    return 0;
}

} // namespace

int chooseFolderDlg(const char* message, const char* initial, char* path) {
    BROWSEINFOA info{};
    info.hwndOwner = state().frame;
    info.lpszTitle = message;
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    info.lpfn = browseFolderCallback;
    info.lParam = reinterpret_cast<LPARAM>(initial);
    PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
    if (list == nullptr) return -1;
    char chosen[MAX_PATH] = "";
    const BOOL found = SHGetPathFromIDListA(list, chosen);
    CoTaskMemFree(list);
    // A virtual folder (no file-system path) is no directory to change to.
    if (!found) return 1;
    std::snprintf(path, kPathnameBufferSize, "%s", chosen);
    return 0;
}
