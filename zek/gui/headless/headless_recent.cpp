// The store of the recent-files list on the headless platform, in its text
// form: the file "VORN Recent Files" in the preferences folder, one entry a
// line: id, time stamp and path separated by tabs.  Opening the store reads
// the file (a missing file is an empty list; lines that do not parse are
// dropped); closing writes it back through a temporary file renamed over it
// when anything changed.  An entry stands for the file at its path.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "zek/cmd/settings_store.h"
#include "zek/gui/recent_files.h"
#include "zek/io/file_names.h"

namespace {

constexpr const char* kRecentFileName = "VORN Recent Files";

struct Store {
    bool open = false;
    bool changed = false;
    std::string path;
    std::vector<RecentStoreEntry> entries;
};

Store& store() {
    static Store s;
    return s;
}

// Succeeds only if the id ends exactly at the first tab and the stamp exactly at the second, so
// "12x" or an empty number fails. Tabs after the second belong to the path. The entry may already
// be filled when the path check at the end fails, so callers must ignore it on false.
bool parseLine(const std::string& line, RecentStoreEntry* entry) {
    size_t tab1 = line.find('\t');
    size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    // A missing first tab leaves both positions at npos, so this one test covers either tab
    // missing. It also refuses an empty path, which keeps the look at path[0] below on a real
    // character.
    if (tab2 == std::string::npos || tab2 + 1 >= line.size()) return false;
    char* end = nullptr;
    long id = std::strtol(line.c_str(), &end, 10);
    if (end != line.c_str() + tab1 || id < kFirstRecentId || id > 32767) return false;
    unsigned long stamp = std::strtoul(line.c_str() + tab1 + 1, &end, 10);
    if (end != line.c_str() + tab2) return false;
    entry->id = int(id);
    entry->stamp = uint32_t(stamp);
    entry->path = line.substr(tab2 + 1);
    return entry->path[0] == '/' && entry->path.size() < size_t(kPathnameBufferSize);
}

} // namespace

int openRecentStore() {
    Store& s = store();
    if (s.open) return 0;
    if (openPreferences(true) != 0) return -1;
    char path[kPathnameBufferSize];
    if (makePrefsPathname(kRecentFileName, path) == nullptr) return -1;
    // Nothing is touched until the folder and the path name are known, so a failed open leaves the
    // store closed and a later call can try again.
    s = Store();
    s.path = path;
    std::ifstream in(s.path);
    std::string line;
    while (std::getline(in, line)) {
        RecentStoreEntry entry;
        // The lookup searches the entries read so far, so of two lines with the same id the first
        // one stays. Dropping a line marks the store changed, and closing then rewrites the file
        // without it.
        if (!parseLine(line, &entry) || recentStoreIndexOfId(entry.id) >= 0) {
            s.changed = true;
            continue;
        }
        s.entries.push_back(entry);
    }
    s.open = true;
    return 0;
}

void closeRecentStore() {
    Store& s = store();
    if (!s.open) return;
    if (s.changed) {
        std::string temporary = s.path + ".new";
        FILE* f = std::fopen(temporary.c_str(), "w");
        bool written = f != nullptr;
        for (const RecentStoreEntry& e : s.entries)
            if (written) written = std::fprintf(f, "%d\t%u\t%s\n", e.id, e.stamp, e.path.c_str()) > 0;
        // Buffered output may fail only when it is flushed, so the result of fclose counts as part
        // of the write. On a failure the temporary file is removed and the old list stays in
        // place.
        if (f != nullptr && std::fclose(f) != 0) written = false;
        if (written)
            std::rename(temporary.c_str(), s.path.c_str());
        else
            std::remove(temporary.c_str());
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
    struct stat info;
    const std::string& path = s.entries[size_t(index)].path;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return initFileSpecFromPathname(path.c_str(), out) != nullptr;
}

void recentStoreRemove(int index) {
    Store& s = store();
    if (index < 0 || size_t(index) >= s.entries.size()) return;
    // Later entries move down by one index, while their ids stay the same.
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
    // An entry is one line of the file, so a line break inside the path would split it on the next
    // read. Refused input returns 0.
    if (!s.open || path == nullptr || path[0] != '/' || std::strpbrk(path, "\r\n") != nullptr) return 0;
    // Takes the lowest free id, counting from kFirstRecentId: with offsets 0, 1 and 3 in use, the
    // new entry gets offset 2. Ids of removed entries are therefore used again.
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
