// The settings store and the stored command history of the graphical builds,
// in their text-file form.
//
// The Windows program keeps the store, the history and its other per-user
// records in the registry instead, under the program key kPrefsRegistryKey
// of the current user (subkeys "Settings" and "History").
//
// The store holds one line "group.keyword=value" for every stored option
// whose value differs from its factory value (the options of list 0 that
// have a factory value and are not excluded from the store).  It is applied
// to the option variables at start-up and rewritten when the user confirms
// the Change Defaults dialog or the start-up preferences dialog, and at
// shut-down.  The history is the command line's history ring, one command a
// line, oldest first.  Both files live in the user's preferences folder:
// "VORN Preferences" and "VORN CommandHistory".
//
// A store that cannot be read counts as empty (the factory values stay); one
// that cannot be written is not written (the stream layer reports the file
// error).  Lines that do not parse, name no option or hold an invalid value
// are ignored, so a damaged store never stops the program; reading reports
// how many lines it ignored, and the caller tells the user.  The console has
// no store.
#pragma once

#include <cstdint>

struct CmdParamList;
struct Stream;

constexpr int kSettingsLineSize = 256;  // "%s.%s=%s" is formatted into this
constexpr int kSettingsReadChars = 127; // longer lines are cut and the rest read as a line of its own
#ifdef _WIN32
constexpr const char* kPrefsRegistryKey = "Software\\Quillon\\VORN\\Preferences";
#endif

// The preferences folder: set by the program (or a test); otherwise
// $XDG_CONFIG_HOME/vorn, else $HOME/.config/vorn, made when first needed.
void setPreferencesFolder(const char* path);
// The folder's path into buffer (1024 bytes), made when create is set; null
// when it cannot be found or made.
char* getPreferencesFolder(char* buffer, bool create);
// "VORN Preferences" and "VORN CommandHistory".
const char* getPrefsFileName();
const char* getHistoryFileName();
// The full path of a file in the preferences folder into buffer (1024
// bytes); null when the folder cannot be found.
char* makePrefsPathname(const char* name, char* buffer);

// Opens the store for reading, or for writing (replacing it without asking):
// 0 on success.
int openSettingsFile(bool forWriting);
Stream* getSettingsFile();
void closeSettingsFile();

// The per-user preferences record (the folder here; on Windows the program
// key, where a missing key without create is 0 with the record closed, and a
// key that cannot be made is 1): 0 when it exists or was
// made (with create), -1 when it does not exist and create is not set, 181
// when it exists but cannot be used (reported), 182 when it cannot be made
// because its parent refuses (reported).
int openPreferences(bool create);
void closePreferences();
bool isPrefsFileOpen();

// What the last read of the store found.
struct SettingsReadReport {
    int linesRead;    // lines of the store
    int linesApplied; // lines that set a value
    int linesIgnored; // lines that did not parse, named no option or held an invalid value
    bool opened;      // the store could be opened
};
const SettingsReadReport& lastSettingsReadReport();

// Sets the option variables from the store (start-up, and Reset with the
// start-up choice).  The apply functions are not called.
void applyUserPreferences();
// Reads the open store into list: into the option variables, or into the
// records' saved values.
void setValuesFromSettingsFile(CmdParamList* list, bool toVariables);
// Rewrites the store: the factory values (unless keepValues), overlaid by
// what the store held (with readStore), overlaid by the current values of
// the options of listId, written as the differences from the factory values.
// 0, or 1 when the store list could not be built or the store not written.
int updateSettingsFile(int listId, bool keepValues, bool readStore);
// The list of listId (settings-only when asked) whose saved values are the
// factory values (unless keepValues), overlaid by the store (with
// readStore); the caller destroys it.  Null when it cannot be built.
CmdParamList* initSettingsList(int listId, bool keepValues, bool readStore, bool settingsOnly);

// Writes the history ring to the file name in the preferences folder,
// replacing it: 0, or 1 when it cannot be written.
int saveCmdStrings(const char* fileName);
// Reads the stored history into the ring (a missing file leaves it empty)
// and sets the command line's fresh flag: 0, or 1 when the file exists but
// cannot be read.
int loadCmdStrings(const char* fileName);

// Forgets the folder and the open handles (tests).
void resetSettingsStore();
