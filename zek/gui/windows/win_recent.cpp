// The store of the recent-files list in the registry: the subkey "Recent" of
// the program's preferences key, with the full paths as the string values
// "r0" to "r19", most recent first, and their count as the number value
// "Number".  Opening reads them (a blank or missing value is skipped);
// closing rewrites the subkey densely from "r0" when anything changed, and
// an empty list leaves no subkey at all.
//
// The list's order is its recency: an entry stamped anew or added moves to
// the front, and the entries read are stamped in falling order, so that the
// oldest by time stamp is the last one.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zek/cmd/settings_store.h"
#include "zek/gui/recent_files.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/file_names.h"

namespace {

constexpr const char* kRecentSubkey = "Recent";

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

int freeId() {
    int id = kFirstRecentId;
    while (recentStoreIndexOfId(id) >= 0)
        ++id;
    return id;
}

} // namespace

int openRecentStore() {
    Store& s = store();
    if (s.open) return 0;
    HKEY program = win::openPreferencesKey(nullptr);
    if (program == nullptr) return -1;
    s = Store();
    HKEY key = nullptr;
    if (RegOpenKeyExA(program, kRecentSubkey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD number = 0, type = 0, size = sizeof number;
        if (RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
            number = 0;
        for (DWORD i = 0; i < number && i < DWORD(kMaxRecentFiles); ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "r%lu", static_cast<unsigned long>(i));
            char path[kPathnameBufferSize] = "";
            DWORD pathSize = sizeof path - 1;
            if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(path), &pathSize) !=
                    ERROR_SUCCESS ||
                type != REG_SZ || path[0] == '\0') {
                // Blank (or gone): the next rewrite closes the gap.
                s.changed = true;
                continue;
            }
            path[std::min<DWORD>(pathSize, sizeof path - 1)] = '\0';
            s.entries.push_back(RecentStoreEntry{freeId(), uint32_t(number - i), path});
        }
        if (number > DWORD(kMaxRecentFiles)) s.changed = true;
        RegCloseKey(key);
    }
    RegCloseKey(program);
    s.open = true;
    return 0;
}

void closeRecentStore() {
    Store& s = store();
    if (!s.open) return;
    if (s.changed) {
        if (HKEY program = win::openPreferencesKey(nullptr)) {
            RegDeleteKeyA(program, kRecentSubkey);
            HKEY key = nullptr;
            if (!s.entries.empty() && RegCreateKeyExA(program, kRecentSubkey, 0, nullptr, 0, KEY_WRITE,
                                                      nullptr, &key, nullptr) == ERROR_SUCCESS) {
                DWORD written = 0;
                for (const RecentStoreEntry& e : s.entries) {
                    if (written == DWORD(kMaxRecentFiles)) break;
                    char name[16];
                    std::snprintf(name, sizeof name, "r%lu", static_cast<unsigned long>(written));
                    if (RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(e.path.c_str()),
                                       DWORD(e.path.size() + 1)) == ERROR_SUCCESS)
                        written++;
                }
                RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&written),
                               sizeof written);
                RegCloseKey(key);
            }
            RegCloseKey(program);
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

// Stamped anew, an entry is the most recent: it moves to the front.
void recentStoreSetStamp(int index, uint32_t stamp) {
    Store& s = store();
    if (index < 0 || size_t(index) >= s.entries.size()) return;
    RecentStoreEntry entry = s.entries[size_t(index)];
    entry.stamp = stamp;
    s.entries.erase(s.entries.begin() + index);
    s.entries.insert(s.entries.begin(), entry);
    s.changed = true;
}

int recentStoreAdd(const char* path, uint32_t stamp) {
    Store& s = store();
    if (!s.open || !isAbsoluteWindowsPath(path) || std::strpbrk(path, "\r\n") != nullptr) return 0;
    const int id = freeId();
    s.entries.insert(s.entries.begin(), RecentStoreEntry{id, stamp, path});
    s.changed = true;
    return id;
}

int recentStoreIndexOfId(int id) {
    Store& s = store();
    for (size_t i = 0; i < s.entries.size(); ++i)
        if (s.entries[i].id == id) return int(i);
    return -1;
}
