#include "zek/cmd/settings_store.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zek/base/memory.h"
#include "zek/base/string_list.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/command_line.h"
#include "zek/io/file_names.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"

namespace {

constexpr const char* kPrefsFileName = "VORN Preferences";
constexpr const char* kHistoryFileName = "VORN CommandHistory";
// The copy of a store kept before a rewrite drops lines it could not use.
constexpr const char* kKeptStoreSuffix = ".old";

char gPrefsFolder[kPathnameBufferSize] = "";
Stream* gSettingsStream = nullptr;
bool gPrefsOpen = false;
SettingsReadReport gReport{};

#ifdef _WIN32
// The Windows program keeps its records in the registry, under the program
// key of the current user: the store in the subkey "Settings" (the lines as
// the string values "s0", "s1", ... and their count as the number value
// "Number"), the history in "History" ("h0", "h1", ... and "Number").
constexpr const char* kSettingsSubkey = "Settings";
constexpr const char* kHistorySubkey = "History";
HKEY gSettingsKey = nullptr;
HKEY gPrefsKey = nullptr;

// Opens the program key, made first when create is set: null when it cannot
// be opened.
HKEY openProgramKey(bool create) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPrefsRegistryKey, 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS)
        return key;
    if (!create || RegCreateKeyExA(HKEY_CURRENT_USER, kPrefsRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// The number value "Number" of key, or false when there is none.
bool readNumberValue(HKEY key, DWORD* number) {
    DWORD type = 0, size = sizeof *number;
    return RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(number), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD;
}

// The string value name of key into text, cut to chars characters: false
// when it is missing or no string.
bool readStringValue(HKEY key, const char* name, std::string* text, size_t chars) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    std::string value(size_t(size) + 1, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    value.resize(std::strlen(value.c_str()));
    if (value.size() > chars) value.resize(chars);
    *text = value;
    return true;
}

bool writeStringValue(HKEY key, const char* name, const char* text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          DWORD(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

bool writeNumberValue(HKEY key, DWORD number) {
    return RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number) == ERROR_SUCCESS;
}
#endif

// The store's path into buffer, or null.
char* storePath(char* buffer) {
    return makePrefsPathname(kPrefsFileName, buffer);
}

bool pathExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// Makes path and its missing parents: 0, or the errno of the failure.
int makeFolders(const char* path) {
    char partial[kPathnameBufferSize];
    copyPathname(path, partial);
    for (char* p = partial + 1; *p != '\0'; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        if (mkdir(partial, 0755) != 0 && errno != EEXIST) return errno;
        *p = '/';
    }
    if (mkdir(partial, 0755) != 0 && errno != EEXIST) return errno;
    return 0;
}

// Splits "group.keyword=value" (leading dots skipped) in place; false when the
// line does not have that shape or its value is empty.
bool splitSettingsLine(char* line, char** group, char** keyword, char** value) {
    line[std::strcspn(line, "\r\n")] = '\0';
    while (*line == '.')
        line++;
    char* dot = std::strchr(line, '.');
    if (dot == nullptr || dot == line) return false;
    *dot = '\0';
    char* eq = std::strchr(dot + 1, '=');
    if (eq == nullptr || eq == dot + 1) return false;
    *eq = '\0';
    *group = line;
    *keyword = dot + 1;
    *value = eq + 1;
    return **value != '\0';
}

// The target of a stored value: the option's variable, or its saved value
// (for a text option, its saved-value buffer).
void* targetOf(CmdParam* param, bool toVariables) {
    if (toVariables) return param->variable;
    if (isStringParam(param)) return param->savedValue.text;
    return &param->savedValue;
}

// Applies one line of the store to list; counts it in the report.
void applyStoreLine(char* line, CmdParamList* list, bool toVariables) {
    gReport.linesRead++;
    char* group;
    char* keyword;
    char* value;
    CmdParam* param = nullptr;
    if (splitSettingsLine(line, &group, &keyword, &value)) param = findMatchingCmdParam(group, keyword, list);
    if (param != nullptr && (param->typeFlags & kParamTypeMask) != kParamFxn &&
        set1CmdParamValue(param, value, 0, targetOf(param, toVariables)) == 0)
        gReport.linesApplied++;
    else
        gReport.linesIgnored++;
}

// Reads the open store into list; fills the report.
void readStore(CmdParamList* list, bool toVariables) {
    gReport.linesRead = gReport.linesApplied = gReport.linesIgnored = 0;
#ifdef _WIN32
    // "Number" bounds the values read: those left beyond it by a longer
    // store of before are never read.  A missing value is skipped.
    DWORD number = 0;
    if (gSettingsKey == nullptr || !readNumberValue(gSettingsKey, &number)) return;
    for (DWORD i = 0; i < number; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%lu", static_cast<unsigned long>(i));
        std::string text;
        if (!readStringValue(gSettingsKey, name, &text, kSettingsReadChars)) continue;
        char line[kSettingsReadChars + 1];
        std::snprintf(line, sizeof line, "%s", text.c_str());
        applyStoreLine(line, list, toVariables);
    }
#else
    if (gSettingsStream == nullptr || gSettingsStream->file == nullptr) return;
    char line[kSettingsReadChars + 1];
    // A line longer than 127 characters is cut: its rest is read as a line
    // of its own, which is ignored unless it happens to match.
    while (std::fgets(line, sizeof line, gSettingsStream->file) != nullptr)
        applyStoreLine(line, list, toVariables);
#endif
}

// Writes the line of the given index to the store open for writing: false
// when it cannot be written.
bool writeStoreLine(int index, const char* line) {
#ifdef _WIN32
    char name[16];
    std::snprintf(name, sizeof name, "s%d", index);
    return writeStringValue(gSettingsKey, name, line);
#else
    (void)index;
    return std::fprintf(gSettingsStream->file, "%s\n", line) >= 0;
#endif
}

bool valueDiffersFromFactory(const CmdParam* param) {
    if (isStringParam(param)) {
        const char* saved = param->savedValue.text != nullptr ? param->savedValue.text : "";
        const char* factory = param->factoryValue.text != nullptr ? param->factoryValue.text : "";
        return std::strcmp(saved, factory) != 0;
    }
    if (param->valueSize <= 0) return false;
    return std::memcmp(&param->savedValue, &param->factoryValue, size_t(param->valueSize)) != 0;
}

// Sets every option's saved value of list to its factory value.
void savedToFactory(CmdParamList* list) {
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        if ((p->typeFlags & kParamFactory) == 0) continue;
        if (isStringParam(p)) {
            if (p->savedValue.text != nullptr && p->factoryValue.text != nullptr)
                copy1ParamVal(p, p->factoryValue.text, &p->savedValue.text);
        } else if (p->valueSize > 0) {
            std::memcpy(&p->savedValue, &p->factoryValue, size_t(p->valueSize));
        }
    }
}

#ifndef _WIN32
// Keeps a copy of the store before a rewrite drops lines that could not be
// used, so that a damaged store loses nothing the user could still recover
// (the text file's form; the registry's values are rewritten one by one).
void keepDamagedStore() {
    char path[kPathnameBufferSize];
    char kept[kPathnameBufferSize + 8];
    if (storePath(path) == nullptr) return;
    std::snprintf(kept, sizeof kept, "%s%s", path, kKeptStoreSuffix);
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return;
    FILE* out = std::fopen(kept, "wb");
    if (out != nullptr) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            std::fwrite(buffer, 1, n, out);
        std::fclose(out);
    }
    std::fclose(in);
}
#endif

// Reports a store that exists but cannot be read (error 181).
void reportUnreadableStore(int err) {
    char folder[kPathnameBufferSize];
    getPreferencesFolder(folder, false);
    errorMsg(
        181,
        "%s's \"Preferences\" file is either damaged or inaccessible (error %d). Please remove the file '%s' "
        "from the '%s' folder and start the program again.",
        zek_getAppName(), err, kPrefsFileName, folder);
}

} // namespace

// ---- the folder ---------------------------------------------------------------------------

void setPreferencesFolder(const char* path) {
    copyPathname(path != nullptr ? path : "", gPrefsFolder);
}

char* getPreferencesFolder(char* buffer, bool create) {
    char folder[kPathnameBufferSize];
    if (gPrefsFolder[0] != '\0') {
        copyPathname(gPrefsFolder, folder);
    } else {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = getHomeDirectoryName();
        if (config != nullptr && config[0] == '/')
            std::snprintf(folder, sizeof folder, "%s/vorn", config);
        else if (home != nullptr)
            std::snprintf(folder, sizeof folder, "%s/.config/vorn", home);
        else
            return nullptr;
    }
    if (create && makeFolders(folder) != 0) return nullptr;
    if (!create && !pathExists(folder)) return nullptr;
    copyPathname(folder, buffer);
    return buffer;
}

const char* getPrefsFileName() {
    return kPrefsFileName;
}

const char* getHistoryFileName() {
    return kHistoryFileName;
}

char* makePrefsPathname(const char* name, char* buffer) {
    char folder[kPathnameBufferSize];
    if (getPreferencesFolder(folder, false) == nullptr) return nullptr;
    if (std::snprintf(buffer, kPathnameBufferSize, "%s/%s", folder, name) >= kPathnameBufferSize)
        return nullptr;
    return buffer;
}

// ---- the store --------------------------------------------------------------------------------

int openSettingsFile(bool forWriting) {
    closeSettingsFile();
#ifdef _WIN32
    // The subkey is made when missing, also for reading.
    HKEY program = openProgramKey(forWriting);
    if (program == nullptr) return 1;
    const REGSAM access = forWriting ? KEY_READ | KEY_WRITE : KEY_READ;
    const LSTATUS opened =
        RegCreateKeyExA(program, kSettingsSubkey, 0, nullptr, 0, access, nullptr, &gSettingsKey, nullptr);
    RegCloseKey(program);
    if (opened != ERROR_SUCCESS) {
        gSettingsKey = nullptr;
        return 1;
    }
    return 0;
#endif
    char folder[kPathnameBufferSize];
    if (getPreferencesFolder(folder, forWriting) == nullptr) return 1;
    char path[kPathnameBufferSize];
    if (storePath(path) == nullptr) return 1;
    const uint32_t flags = forWriting ? kStreamWrite | kStreamReplace | kStreamSafeReplace | kStreamNoRecent
                                      : kStreamRead | kStreamQuiet | kStreamNoRecent;
    if (openStream(path, flags, nullptr, &gSettingsStream) != kStreamOpened) {
        gSettingsStream = nullptr;
        return 1;
    }
    return 0;
}

Stream* getSettingsFile() {
    return gSettingsStream;
}

void closeSettingsFile() {
#ifdef _WIN32
    if (gSettingsKey != nullptr) RegCloseKey(gSettingsKey);
    gSettingsKey = nullptr;
#endif
    if (gSettingsStream != nullptr) closeStream(&gSettingsStream);
}

int openPreferences(bool create) {
#ifdef _WIN32
    // Without create a missing key is no failure: isPrefsFileOpen tells.
    if (gPrefsKey != nullptr) return 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPrefsRegistryKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        gPrefsKey = key;
        return 0;
    }
    if (!create) return 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kPrefsRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    gPrefsKey = key;
    return 0;
#endif
    char folder[kPathnameBufferSize];
    if (getPreferencesFolder(folder, false) == nullptr) {
        if (!create) return -1;
        if (getPreferencesFolder(folder, true) == nullptr) {
            errorMsg(
                182,
                "Preferences folder (in System folder) is locked.\tA new preferences file can be created "
                "only if this folder is unlocked.");
            return 182;
        }
    }
    if (access(folder, R_OK | X_OK) != 0) {
        reportUnreadableStore(errno);
        return 181;
    }
    gPrefsOpen = true;
    return 0;
}

void closePreferences() {
#ifdef _WIN32
    if (gPrefsKey != nullptr) RegCloseKey(gPrefsKey);
    gPrefsKey = nullptr;
#endif
    gPrefsOpen = false;
}

bool isPrefsFileOpen() {
#ifdef _WIN32
    return gPrefsKey != nullptr;
#endif
    return gPrefsOpen;
}

const SettingsReadReport& lastSettingsReadReport() {
    return gReport;
}

void applyUserPreferences() {
    gReport = SettingsReadReport{};
    CmdParamList* list = createCmdParamList(0, 1);
    if (list == nullptr) return;
#ifdef _WIN32
    // A store that cannot be opened is empty: the factory values stay.
    if (openSettingsFile(false) == 0) {
        gReport.opened = true;
        readStore(list, true);
        closeSettingsFile();
    }
    destroyCmdParamList(list);
    return;
#endif
    char path[kPathnameBufferSize];
    const bool exists = storePath(path) != nullptr && pathExists(path);
    if (openSettingsFile(false) == 0) {
        gReport.opened = true;
        readStore(list, true);
        closeSettingsFile();
        if (gReport.linesIgnored > 0)
            warningMsg(0, "%d line%s of the settings store \"%s\" could not be used and %s ignored.",
                       gReport.linesIgnored, gReport.linesIgnored == 1 ? "" : "s", path,
                       gReport.linesIgnored == 1 ? "was" : "were");
    } else if (exists) {
        reportUnreadableStore(access(path, R_OK) != 0 ? errno : EIO);
    }
    destroyCmdParamList(list);
}

void setValuesFromSettingsFile(CmdParamList* list, bool toVariables) {
    readStore(list, toVariables);
}

CmdParamList* initSettingsList(int listId, bool keepValues, bool readStoreFlag, bool settingsOnly) {
    CmdParamList* list = createCmdParamList(listId, settingsOnly ? 1 : 0);
    if (list == nullptr) return nullptr;
    saveOriginalCmdParamVals(list);
    if (!keepValues) savedToFactory(list);
    if (readStoreFlag && openSettingsFile(false) == 0) {
        readStore(list, false);
        closeSettingsFile();
    }
    return list;
}

int updateSettingsFile(int listId, bool keepValues, bool readStoreFlag) {
    CmdParamList* store = createCmdParamList(0, 1);
    if (store == nullptr) return 1;
    saveOriginalCmdParamVals(store);
    if (!keepValues) savedToFactory(store);
#ifdef _WIN32
    if (readStoreFlag && openSettingsFile(false) == 0) {
        readStore(store, false);
        closeSettingsFile();
    }
#else
    if (readStoreFlag) {
        char path[kPathnameBufferSize];
        const bool exists = storePath(path) != nullptr && pathExists(path);
        if (openSettingsFile(false) == 0) {
            readStore(store, false);
            closeSettingsFile();
            if (gReport.linesIgnored > 0) keepDamagedStore();
        } else if (exists) {
            // What the store holds cannot be read: rewriting it would lose it.
            destroyCmdParamList(store);
            return 1;
        }
    }
#endif
    if (CmdParamList* current = createCmdParamList(listId, 1)) {
        for (uint32_t i = 0; i < current->count; ++i) {
            CmdParam* p = &current->items[i];
            CmdParam* target = findMatchingCmdParam(p->group, p->keyword, store);
            if (target == nullptr || p->variable == nullptr) continue;
            copy1ParamVal(target, p->variable,
                          isStringParam(target) ? static_cast<void*>(&target->savedValue.text)
                                                : static_cast<void*>(&target->savedValue));
        }
        destroyCmdParamList(current);
    }
    int result = 1;
    if (openSettingsFile(true) == 0) {
        char line[kSettingsLineSize];
        char value[kParamDisplaySize];
        bool failed = false;
        int written = 0;
        for (uint32_t i = 0; i < store->count; ++i) {
            CmdParam* p = &store->items[i];
            if (p->group == nullptr || p->keyword == nullptr ||
                (p->typeFlags & kParamTypeMask) == kParamFxn || !valueDiffersFromFactory(p))
                continue;
            std::snprintf(line, sizeof line, "%s.%s=%s", p->group, p->keyword, curDefltString(p, 1, value));
            if (writeStoreLine(written, line))
                written++;
            else
                failed = true;
        }
#ifdef _WIN32
        // Values left beyond "Number" by a longer store of before stay
        // unread.
        if (!writeNumberValue(gSettingsKey, DWORD(written))) failed = true;
        closeSettingsFile();
        result = failed ? 1 : 0;
#else
        if (failed)
            abandonStream(&gSettingsStream, errno != 0 ? errno : EIO);
        else
            result = closeStream(&gSettingsStream) == 0 ? 0 : 1;
#endif
    }
    destroyCmdParamList(store);
    return result;
}

// ---- the command history ------------------------------------------------------------------------

int saveCmdStrings(const char* fileName) {
#ifdef _WIN32
    // The subkey is made anew, so that no entry of a longer history stays.
    (void)fileName;
    HKEY program = openProgramKey(true);
    if (program == nullptr) return 1;
    RegDeleteKeyA(program, kHistorySubkey);
    HKEY history = nullptr;
    const LSTATUS made =
        RegCreateKeyExA(program, kHistorySubkey, 0, nullptr, 0, KEY_WRITE, nullptr, &history, nullptr);
    RegCloseKey(program);
    if (made != ERROR_SUCCESS) return 1;
    const int count = cmdHistoryCount();
    bool failed = !writeNumberValue(history, DWORD(count));
    for (int i = 0; i < count; ++i) {
        const char* text = cmdHistoryString(i);
        char name[16];
        std::snprintf(name, sizeof name, "h%d", i);
        if (!writeStringValue(history, name, text != nullptr ? text : "")) failed = true;
    }
    RegCloseKey(history);
    return failed ? 1 : 0;
#else
    char path[kPathnameBufferSize];
    char folder[kPathnameBufferSize];
    if (getPreferencesFolder(folder, true) == nullptr ||
        makePrefsPathname(fileName != nullptr ? fileName : kHistoryFileName, path) == nullptr)
        return 1;
    Stream* stream = nullptr;
    if (openStream(path, kStreamWrite | kStreamReplace | kStreamSafeReplace | kStreamNoRecent, nullptr,
                   &stream) != kStreamOpened)
        return 1;
    bool failed = false;
    const int count = cmdHistoryCount();
    for (int i = 0; i < count; ++i) {
        const char* text = cmdHistoryString(i);
        if (text != nullptr && std::fprintf(stream->file, "%s\n", text) < 0) failed = true;
    }
    if (failed) {
        abandonStream(&stream, errno != 0 ? errno : EIO);
        return 1;
    }
    return closeStream(&stream) == 0 ? 0 : 1;
#endif
}

int loadCmdStrings(const char* fileName) {
#ifdef _WIN32
    (void)fileName;
    HKEY history = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kPrefsRegistryKey) + "\\" + kHistorySubkey).c_str(), 0,
                      KEY_READ, &history) == ERROR_SUCCESS) {
        DWORD number = 0;
        if (readNumberValue(history, &number)) {
            for (DWORD i = 0; i < number; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "h%lu", static_cast<unsigned long>(i));
                std::string text;
                // Each command at its stored length: the command line
                // records none longer than it holds, and no limit of its
                // own here may cut one.
                if (readStringValue(history, name, &text, std::string::npos) && !text.empty())
                    storeCmdString(text.c_str());
            }
        }
        RegCloseKey(history);
    }
    cmdLine.fresh = true;
    return 0;
#else
    char path[kPathnameBufferSize];
    if (makePrefsPathname(fileName != nullptr ? fileName : kHistoryFileName, path) == nullptr ||
        !pathExists(path)) {
        cmdLine.fresh = true;
        return 0;
    }
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 1;
    const int size = getMaxCmdLineChars() + 2;
    char* line = static_cast<char*>(allocBlock(size_t(size)));
    if (line == nullptr) {
        std::fclose(file);
        return 1;
    }
    while (std::fgets(line, size, file) != nullptr) {
        const bool whole = std::strchr(line, '\n') != nullptr;
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0] != '\0') storeCmdString(line);
        if (!whole) { // a line longer than the command line: the rest is dropped
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
    }
    deallocBlock(line);
    std::fclose(file);
    cmdLine.fresh = true;
    return 0;
#endif
}

void resetSettingsStore() {
    closeSettingsFile();
    closePreferences();
    gPrefsFolder[0] = '\0';
    gPrefsOpen = false;
    gReport = SettingsReadReport{};
}
