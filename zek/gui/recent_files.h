// The Open Recent submenu (menu 200 of the File menu): up to 20 files the
// user opened or saved, listed by name in alphabetical order, so that one
// can be opened in an editor, executed, or dropped from the list with one
// choice.  The list lives in a store of the platform that survives restarts
// (the headless platform: a text file in the preferences folder); each entry
// is a file with a time stamp of its last addition, and the oldest gives way
// when a 21st file comes.  Entries whose file is gone disappear when the list
// is read (on Windows they stay listed until chosen, which reports the file
// missing and drops the entry); entries of temporary files the program wrote
// for external programs are dropped at start-up and after such runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileSpec;

constexpr int kMaxRecentFiles = 20;
constexpr int kRecentMenuID = 200;
constexpr int kFirstRecentId = 128; // store ids are 128 or more

// Adds a file or refreshes its time stamp, then rebuilds the menu.  Failures
// are silent.
void addToRecentList(const FileSpec* file);
// Rebuilds the menu from the store, first removing the entries of temporary
// files when asked: 0; 1 when the menu does not exist; -1 when the store
// cannot be opened.
int updateOpenRecentMenu(bool pruneTemporary);
// Removes the entries of temporary files (the menu is rebuilt at the next
// addition, choice or start-up).
void removeTempFilesFromRecentList();
// Rows of the menu less the separator and "Clear"; 0 without the menu.
int recentDocListSize();
// The file of a row into out (and out), or null: with remove the entry goes
// instead; a row past the entries ("Clear") empties the list; a file that
// cannot be found is removed with error 148.
FileSpec* getFileSpecForRecentMenuItem(int row, bool remove, FileSpec* out);
// The menu's callback: a plain choice opens the file in an editor, Shift
// executes it (when idle), Command with Shift drops it from the list.
int openRecentFile(int row);

// ---- what the menu shows (shared arithmetic) -------------------------------------------

// A file whose display path begins with this is temporary (the external
// programs' runs are made in folders under it); on Windows, a path holding
// both "\\Temp\\" and ".tmp\\".
extern const char* const kTemporaryFolderPrefix;
bool isTemporaryRecentPath(const char* displayPath);

struct RecentListing {
    int id;
    std::string path; // absolute
};
struct RecentRow {
    std::string text;
    int id;
};
// The rows of the menu for entries in store order: each file's name (a
// temporary file's display path), sorted ignoring case with equal texts in
// store order; runs of equal texts retitled "name (display path))".  On
// Windows the rows are the full paths in store order.
std::vector<RecentRow> recentMenuRows(const std::vector<RecentListing>& entries);

// The clock of the time stamps, in whole seconds (tests replace it; null
// restores the system clock).
void setRecentFilesClock(uint32_t (*now)());

// ---- the store (platform) ---------------------------------------------------------------

struct RecentStoreEntry {
    int id;
    uint32_t stamp;   // seconds of the last addition or reopening
    std::string path; // where the file was
};

// Opens the store (with the preferences it lives in): 0, or non-zero when it
// cannot be opened.  closeRecentStore writes back what changed.
int openRecentStore();
void closeRecentStore();
bool recentStoreIsOpen();
int recentStoreCount();
// The entry at index (store order), or false past the end.
bool recentStoreEntry(int index, RecentStoreEntry* out);
// The file an entry stands for, found quietly, into out; false when it
// cannot be found.
bool resolveRecentStoreEntry(int index, FileSpec* out);
void recentStoreRemove(int index);
void recentStoreRemoveAll();
void recentStoreSetStamp(int index, uint32_t stamp);
// Adds an entry under a new id of 128 or more: the id, or 0 on failure.
int recentStoreAdd(const char* path, uint32_t stamp);
// The index of the entry with that id, or -1.
int recentStoreIndexOfId(int id);
