#include "zek/cmd/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Reads the open store into list; fills the report.
void readStore(CmdParamList* list, bool toVariables) {
    gReport.linesRead = gReport.linesApplied = gReport.linesIgnored = 0;
    if (gSettingsStream == nullptr || gSettingsStream->file == nullptr) return;
    char line[kSettingsReadChars + 1];
    while (std::fgets(line, sizeof line, gSettingsStream->file) != nullptr) {
        // A line longer than 127 characters is cut: its rest is read as a
        // line of its own, which is ignored unless it happens to match.
        gReport.linesRead++;
        char* group;
        char* keyword;
        char* value;
        CmdParam* param = nullptr;
        if (splitSettingsLine(line, &group, &keyword, &value))
            param = findMatchingCmdParam(group, keyword, list);
        if (param != nullptr && (param->typeFlags & kParamTypeMask) != kParamFxn &&
            set1CmdParamValue(param, value, 0, targetOf(param, toVariables)) == 0)
            gReport.linesApplied++;
        else
            gReport.linesIgnored++;
    }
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

// Keeps a copy of the store before a rewrite drops lines that could not be
// used, so that a damaged store loses nothing the user could still recover.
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
    if (gSettingsStream != nullptr) closeStream(&gSettingsStream);
}

int openPreferences(bool create) {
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
    gPrefsOpen = false;
}

bool isPrefsFileOpen() {
    return gPrefsOpen;
}

const SettingsReadReport& lastSettingsReadReport() {
    return gReport;
}

void applyUserPreferences() {
    gReport = SettingsReadReport{};
    CmdParamList* list = createCmdParamList(0, 1);
    if (list == nullptr) return;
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
        for (uint32_t i = 0; i < store->count; ++i) {
            CmdParam* p = &store->items[i];
            if (p->group == nullptr || p->keyword == nullptr ||
                (p->typeFlags & kParamTypeMask) == kParamFxn || !valueDiffersFromFactory(p))
                continue;
            std::snprintf(line, sizeof line, "%s.%s=%s", p->group, p->keyword, curDefltString(p, 1, value));
            if (std::fprintf(gSettingsStream->file, "%s\n", line) < 0) failed = true;
        }
        if (failed)
            abandonStream(&gSettingsStream, errno != 0 ? errno : EIO);
        else
            result = closeStream(&gSettingsStream) == 0 ? 0 : 1;
    }
    destroyCmdParamList(store);
    return result;
}

// ---- the command history ------------------------------------------------------------------------

int saveCmdStrings(const char* fileName) {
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
}

int loadCmdStrings(const char* fileName) {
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
}

void resetSettingsStore() {
    closeSettingsFile();
    gPrefsFolder[0] = '\0';
    gPrefsOpen = false;
    gReport = SettingsReadReport{};
}
