// The store of the recent-files list in the registry: the subkey "Recent" of
// the program's preferences key, one string value per entry, named by the
// entry's id, holding the time stamp and the path separated by a tab.
// Opening reads every value (values that do not parse are dropped); closing
// rewrites the subkey when anything changed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zek/gui/recent_files.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/file_names.h"

namespace {

struct Store {
    bool open = false;
    bool changed = false;
    std::vector<RecentStoreEntry> entries;
};

Store& store() {
    static Store s;
    return s;
}

bool isAbsoluteWindowsPath(const char* path) {
    return path != nullptr &&
           ((std::isalpha(uint8_t(path[0])) && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
            (path[0] == '\\' && path[1] == '\\'));
}

} // namespace

int openRecentStore() {
    Store& s = store();
    if (s.open) return 0;
    HKEY key = win::openPreferencesKey("Recent");
    if (key == nullptr) return -1;
    s = Store();
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD nameSize = sizeof name;
        char value[kPathnameBufferSize + 32];
        DWORD valueSize = sizeof value - 1, type = 0;
        const LSTATUS r = RegEnumValueA(key, i, name, &nameSize, nullptr, &type,
                                        reinterpret_cast<BYTE*>(value), &valueSize);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) {
            s.changed = true;
            continue;
        }
        value[valueSize] = '\0';
        char* end = nullptr;
        const long id = std::strtol(name, &end, 10);
        const char* tab = std::strchr(value, '\t');
        if (*end != '\0' || id < kFirstRecentId || id > 32767 || tab == nullptr ||
            !isAbsoluteWindowsPath(tab + 1) || recentStoreIndexOfId(int(id)) >= 0) {
            s.changed = true;
            continue;
        }
        s.entries.push_back(RecentStoreEntry{int(id), uint32_t(std::strtoul(value, nullptr, 10)), tab + 1});
    }
    RegCloseKey(key);
    s.open = true;
    return 0;
}

void closeRecentStore() {
    Store& s = store();
    if (!s.open) return;
    if (s.changed) {
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quillon\\VORN\\Preferences\\Recent");
        if (HKEY key = win::openPreferencesKey("Recent")) {
            for (const RecentStoreEntry& e : s.entries) {
                const std::string value = std::to_string(e.stamp) + "\t" + e.path;
                RegSetValueExA(key, std::to_string(e.id).c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
            }
            RegCloseKey(key);
        }
    }
    s = Store();
}

bool recentStoreIsOpen() {
    return store().open;
}

int recentStoreCount() {
    return int(store().entries.size());
}

bool recentStoreEntry(int index, RecentStoreEntry* out) {
    Store& s = store();
    if (index < 0 || size_t(index) >= s.entries.size()) return false;
    *out = s.entries[size_t(index)];
    return true;
}

bool resolveRecentStoreEntry(int index, FileSpec* out) {
    Store& s = store();
    if (index < 0 || size_t(index) >= s.entries.size()) return false;
    const std::string& path = s.entries[size_t(index)].path;
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return initFileSpecFromPathname(path.c_str(), out) != nullptr;
}

void recentStoreRemove(int index) {
    Store& s = store();
    if (index < 0 || size_t(index) >= s.entries.size()) return;
    s.entries.erase(s.entries.begin() + index);
    s.changed = true;
}

void recentStoreRemoveAll() {
    store().entries.clear();
    store().changed = true;
}

void recentStoreSetStamp(int index, uint32_t stamp) {
    Store& s = store();
    if (index < 0 || size_t(index) >= s.entries.size()) return;
    s.entries[size_t(index)].stamp = stamp;
    s.changed = true;
}

int recentStoreAdd(const char* path, uint32_t stamp) {
    Store& s = store();
    if (!s.open || !isAbsoluteWindowsPath(path) || std::strpbrk(path, "\r\n") != nullptr) return 0;
    int id = kFirstRecentId;
    while (recentStoreIndexOfId(id) >= 0)
        ++id;
    s.entries.push_back(RecentStoreEntry{id, stamp, path});
    s.changed = true;
    return id;
}

int recentStoreIndexOfId(int id) {
    Store& s = store();
    for (size_t i = 0; i < s.entries.size(); ++i)
        if (s.entries[i].id == id) return int(i);
    return -1;
}
