// The recent-files list over the platform's store, and its menu.
#include "zek/gui/recent_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "zek/gui/document.h"
#include "zek/gui/menus.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_files.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

const char* const kTemporaryFolderPrefix = "/tmp/";

namespace {

uint32_t systemNow() {
    return uint32_t(std::time(nullptr));
}

uint32_t (*gNow)() = systemNow;

// The rows' entry ids: row r (1-based) shows the entry of gRowIds[r - 1].
std::vector<int> gRowIds;

std::string displayPath(const std::string& path, int size) {
    char buffer[kDisplayPathBufferSize];
    makePathnameForDisplayFromString(path.c_str(), buffer, std::min(size, kDisplayPathBufferSize));
    return buffer;
}

// Opens the store unless it is open; says whether this call opened it.
bool openStoreIfNeeded(bool* opened) {
    *opened = false;
    // Already open means an outer caller holds the store: opened stays false and the closing is
    // left to that caller. getFileSpecForRecentMenuItem relies on this when it rebuilds the menu
    // before it closes.
    if (recentStoreIsOpen()) return true;
    if (openRecentStore() != 0) return false;
    *opened = true;
    return true;
}

// The file of an entry while the list is walked, or false when the entry
// goes: elsewhere an entry whose file cannot be found is dropped on the
// spot; the Windows list keeps the path it holds until the entry is chosen,
// which then reports the file missing and drops it.
bool walkedEntry(int index, FileSpec* out) {
#ifdef _WIN32
    RecentStoreEntry entry;
    return recentStoreEntry(index, &entry) && initFileSpecFromPathname(entry.path.c_str(), out) != nullptr;
#else
    return resolveRecentStoreEntry(index, out);
#endif
}

} // namespace

bool isTemporaryRecentPath(const char* displayPath) {
#ifdef _WIN32
    // The external programs run in folders "<name>.tmp" made in the
    // system's temporary folder.
    return std::strstr(displayPath, "\\Temp\\") != nullptr && std::strstr(displayPath, ".tmp\\") != nullptr;
#else
    // The prefix ends in a slash, so /tmp/run1/out.txt is temporary while /tmpfiles/out.txt is
    // not.
    return std::strncmp(displayPath, kTemporaryFolderPrefix, std::strlen(kTemporaryFolderPrefix)) == 0;
#endif
}

void setRecentFilesClock(uint32_t (*now)()) {
    gNow = now != nullptr ? now : systemNow;
}

// Outside Windows the rows are built in three passes: insertion in sorted order, collection of the
// paths in that order, then retitling of neighbours with equal texts. Each row carries its store
// id, since sorting breaks the link between row number and store index.
std::vector<RecentRow> recentMenuRows(const std::vector<RecentListing>& entries) {
    std::vector<RecentRow> rows;
#ifdef _WIN32
    // Windows lists the full paths, most recent first: the store's order.
    for (const RecentListing& e : entries)
        rows.push_back(RecentRow{e.path, e.id});
    return rows;
#endif
    for (const RecentListing& e : entries) {
        std::string shown = displayPath(e.path, kDisplayPathBufferSize);
        std::string text = isTemporaryRecentPath(shown.c_str()) ? shown : filenameInPathname(e.path.c_str());
        // Before the first row that compares greater: equal texts keep store
        // order.
        auto at = std::find_if(rows.begin(), rows.end(), [&](const RecentRow& r) {
            // Names b, A, a arriving in that order end as A, a, b: the second a finds only b
            // greater and goes in before it.
            return strcasecmp(r.text.c_str(), text.c_str()) > 0;
        });
        rows.insert(at, RecentRow{text, e.id});
    }
    // Runs of equal texts name their folders.
    std::vector<std::string> paths;
    // paths[i] must belong to rows[i]; this holds as long as the ids are unique, so that each row
    // picks up exactly one path.
    for (const RecentRow& r : rows)
        for (const RecentListing& e : entries)
            if (e.id == r.id) paths.push_back(e.path);
    // Titles are changed in a copy. Comparing against rows already retitled would make the last
    // row of a run look different from its predecessor and leave it bare.
    std::vector<RecentRow> retitled = rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        bool sameAsPrevious = i > 0 && strcasecmp(rows[i].text.c_str(), rows[i - 1].text.c_str()) == 0;
        bool sameAsNext =
            i + 1 < rows.size() && strcasecmp(rows[i].text.c_str(), rows[i + 1].text.c_str()) == 0;
        if (!sameAsPrevious && !sameAsNext) continue;
        char text[512];
        std::snprintf(text, sizeof text, "%s (%s))", rows[i].text.c_str(),
                      displayPath(paths[i], 128).c_str());
        retitled[i].text = text;
    }
    return retitled;
}

// One walk over the store does three jobs: it drops entries that walkedEntry rejects, looks for
// the same file, and tracks the oldest stamp. A file already listed only gets a new stamp; a new
// one may first push out the oldest.
void addToRecentList(const FileSpec* file) {
    if (file == nullptr || file->path[0] == '\0') return;
    bool opened;
    if (!openStoreIfNeeded(&opened)) return;
    bool listed = false;
    int valid = 0;
    int oldest = -1;
    uint32_t oldestStamp = 0;
    for (int i = 0; i < recentStoreCount();) {
        FileSpec stored;
        if (!walkedEntry(i, &stored)) {
            recentStoreRemove(i); // the walk goes on at the same index
            continue;
        }
        if (sameFileSpec(&stored, file)) {
            recentStoreSetStamp(i, gNow());
            listed = true;
            break;
        }
        RecentStoreEntry entry;
        recentStoreEntry(i, &entry);
        // Strictly less, so among equal stamps the earliest index is kept. The index stays right
        // through later removals of this walk, which happen only at positions after it.
        if (oldest < 0 || entry.stamp < oldestStamp) {
            oldest = i;
            oldestStamp = entry.stamp;
        }
        ++valid;
        ++i;
    }
    if (!listed) {
        if (valid >= kMaxRecentFiles && oldest >= 0) recentStoreRemove(oldest);
        recentStoreAdd(file->path, gNow());
    }
    // Closing writes the changes back; the menu update then opens the store again for itself, or
    // goes on using it if an outer caller holds it open.
    if (opened) closeRecentStore();
    updateOpenRecentMenu(false);
}

int updateOpenRecentMenu(bool pruneTemporary) {
    MenuRef menu = findMenuRef(kRecentMenuID);
    if (menu == nullptr) return 1;
    bool opened;
    if (!openStoreIfNeeded(&opened)) {
        clearMenu(menu);
        gRowIds.clear();
        return -1;
    }
    clearMenu(menu);
    gRowIds.clear();
    if (pruneTemporary) {
        for (int i = 0; i < recentStoreCount();) {
            FileSpec stored;
            if (walkedEntry(i, &stored) && isTemporaryRecentPath(displayPath(stored.path, 256).c_str()))
                recentStoreRemove(i);
            else
                ++i;
        }
    }
    // More than the list holds: the first entry that cannot be found goes,
    // else the oldest.
    while (recentStoreCount() > kMaxRecentFiles) {
        // One entry goes per pass, followed by a fresh scan. Index 0 already sets a victim, since
        // the first entry either cannot be found or becomes the oldest so far.
        int victim = -1;
        uint32_t oldestStamp = 0;
        for (int i = 0; i < recentStoreCount(); ++i) {
            FileSpec stored;
            if (!walkedEntry(i, &stored)) {
                victim = i;
                break;
            }
            RecentStoreEntry entry;
            recentStoreEntry(i, &entry);
            if (i == 0 || entry.stamp < oldestStamp) {
                oldestStamp = entry.stamp;
                victim = i;
            }
        }
        recentStoreRemove(victim);
    }
    std::vector<RecentListing> listed;
    for (int i = 0; i < recentStoreCount(); ++i) {
        FileSpec stored;
        RecentStoreEntry entry;
        if (!walkedEntry(i, &stored) || !recentStoreEntry(i, &entry)) continue;
        listed.push_back(RecentListing{entry.id, stored.path});
    }
    std::vector<RecentRow> rows = recentMenuRows(listed);
    for (const RecentRow& row : rows) {
        appendItemToMenu(menu, row.text.c_str(), 0);
        // Pushed in step with the menu items, so menu row 3 is gRowIds[2].
        gRowIds.push_back(row.id);
    }
    // Three files give five items: rows 1 to 3, the separator at 4 and Clear at 5. An empty list
    // gets neither of the last two.
    if (!rows.empty()) {
        appendMenuSeparator(menu);
        appendItemToMenu(menu, "Clear", 0);
    }
    if (opened) closeRecentStore();
    return 0;
}

void removeTempFilesFromRecentList() {
    bool opened;
    if (!openStoreIfNeeded(&opened)) return;
    for (int i = 0; i < recentStoreCount();) {
        RecentStoreEntry entry;
        FileSpec stored;
        // The stored path stands in when the file is already gone, so entries of deleted temporary
        // files are recognised as well. The menu is not rebuilt here; a row whose id has vanished
        // is dealt with when it is chosen.
        bool temporary =
            recentStoreEntry(i, &entry) &&
            isTemporaryRecentPath(
                displayPath(resolveRecentStoreEntry(i, &stored) ? stored.path : entry.path, 256).c_str());
        if (temporary)
            recentStoreRemove(i);
        else
            ++i;
    }
    if (opened) closeRecentStore();
}

int recentDocListSize() {
    MenuRef menu = findMenuRef(kRecentMenuID);
    if (menu == nullptr) return 0;
    int rows = countMenuItems(menu);
    return rows >= 2 ? rows - 2 : 0;
}

FileSpec* getFileSpecForRecentMenuItem(int row, bool remove, FileSpec* out) {
    MenuRef menu = findMenuRef(kRecentMenuID);
    if (menu == nullptr || countMenuItems(menu) == 2) return nullptr;
    bool opened;
    if (!openStoreIfNeeded(&opened)) return nullptr;
    FileSpec* result = nullptr;
    // gRowIds holds file rows only, so with three files the separator at 4 and Clear at 5 both
    // land here, as does a row below 1.
    if (row < 1 || size_t(row) > gRowIds.size()) {
        recentStoreRemoveAll();
    } else {
        // The id is looked up afresh because removals since the menu was built may have shifted
        // the indices; -1 leads straight to the rebuild.
        int index = recentStoreIndexOfId(gRowIds[size_t(row - 1)]);
        if (index >= 0 && remove) {
            recentStoreRemove(index);
        } else if (index >= 0) {
            if (resolveRecentStoreEntry(index, out)) {
                if (opened) closeRecentStore();
                return out;
            }
            recentStoreRemove(index);
            errorMsg(148, "The original file corresponding to this entry could not be located.\tIt will be "
                          "removed from the Recent Files list.");
        }
    }
    // The store is still open here, so the rebuild shares it, and the close below comes after all
    // changes.
    updateOpenRecentMenu(false);
    if (opened) closeRecentStore();
    return result;
}

int openRecentFile(int row) {
    bool command = checkKeyDown(kKeyCommand);
    bool shift = checkKeyDown(kKeyShift);
    bool remove = command && shift;
    // Shift alone executes when the program is not busy; no keys, Command alone, or busy mode open
    // the editor. With both keys no file comes back, so edit is not used.
    bool edit = command || !shift || inBusyMode();
    FileSpec chosen;
    if (getFileSpecForRecentMenuItem(row, remove, &chosen) == nullptr) return 0;
    setCurrentDirFromFileSpec(&chosen, false);
    return editOrExecuteFile(&chosen, edit);
}
