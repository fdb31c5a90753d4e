// The Windows layer: files and folders, and the Open and Save As dialogs of
// the common dialogs with the record's accessory panel run beside them.
#include <windows.h>

#include <cderr.h>
#include <commdlg.h>
#include <shlobj.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zek/cmd/settings_store.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"

using win::state;

namespace {

constexpr size_t kMaxSavePath = 1022;

struct FileDlgPart {
    std::string fileName;
    std::string okTitle;
    int typeIndex = 0; // the filter chosen in the Open dialog
    HWND dialog = nullptr;
};

FileDlgPart* partOf(FileDlgData* data) {
    return static_cast<FileDlgPart*>(data->platformData);
}

// Runs the panel's set-up and finish around the system dialog: the panel's
// values are set from the option values, and read back after OK.
void openPanel(FileDlgData* data) {
    if (data->initFxn != nullptr) data->initFxn(data);
}

void closePanel(FileDlgData* data, bool cancelled) {
    if (data->finishFxn != nullptr) data->finishFxn(data, cancelled);
}

// The filter string of the dialog, ended by a double NUL: the metafile
// kinds for a metafile save, else all files and the program's own kinds.
std::string filterOf(int kind) {
    std::string f;
    auto add = [&f](const char* name, const char* pattern) {
        f += name;
        f.push_back('\0');
        f += pattern;
        f.push_back('\0');
    };
    if (kind == kSaveDlgMetafile) {
        add("Enhanced metafile (*.emf)", "*.emf");
        add("Windows metafile (*.wmf)", "*.wmf");
    } else {
        add("All files (*.*)", "*.*");
        add("Text files (*.txt)", "*.txt");
        add("NEXUS files (*.nex;*.nxs)", "*.nex;*.nxs");
        add("Tree files (*.tre;*.tree)", "*.tre;*.tree");
    }
    f.push_back('\0');
    return f;
}

int runFileDialog(FileDlgData* data, const char* prompt, const char* defaultName, bool noReplacePrompt,
                  int kind = kSaveDlgText) {
    FileDlgPart* part = partOf(data);
    char path[MAX_PATH * 4] = "";
    if (defaultName != nullptr) std::snprintf(path, sizeof path, "%s", defaultName);
    const std::string filter = filterOf(kind);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = state().frame;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrTitle = prompt != nullptr && prompt[0] != '\0' ? prompt : data->prompt;
    // A name typed without extension gets the chosen kind's.
    ofn.lpstrDefExt = kind == kSaveDlgMetafile ? "emf" : data->defaultExtension;
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    openPanel(data);
    BOOL ok;
    if (data->save) {
        if (!noReplacePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
        ofn.Flags |= OFN_PATHMUSTEXIST;
        ok = GetSaveFileNameA(&ofn);
    } else {
        ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        ok = GetOpenFileNameA(&ofn);
    }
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
    char path[kPathnameBufferSize];
    makePathnameFromFilenameAndDirectory(name, folder != nullptr ? folder->path : nullptr, path);
    if (replace) DeleteFileA(path);
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (!quiet) errorMsg(164, "Unable to create file \"%s\"", name);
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

bool fileTimeIsValid(int64_t time) {
    return time / 1000000000 != 0;
}

bool fileTimesDiffer(int64_t a, int64_t b) {
    return a / 1000000000 != b / 1000000000;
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
    if (data != nullptr && partOf(data) != nullptr) partOf(data)->okTitle = title != nullptr ? title : "";
}

void setFileDlgFiltering(FileDlgData* data, FileDlgFilterFxn filter, const char* typeNames) {
    if (data == nullptr) return;
    data->filter = filter;
    data->typeNames = typeNames;
}

void setFileDlgFileName(FileDlgData* data, const char* name) {
    if (data != nullptr && partOf(data) != nullptr) partOf(data)->fileName = name != nullptr ? name : "";
}

char* getFileDlgFileName(FileDlgData* data, char* buffer) {
    if (data == nullptr || partOf(data) == nullptr || buffer == nullptr) return nullptr;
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
