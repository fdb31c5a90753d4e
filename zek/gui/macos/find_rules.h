// The editor's find-and-replace record and the rules that decide which of
// its commands can run: the strings and options outlive the Find dialog and
// are shared by the Edit menu's Find and Replace items.
#pragma once

#include <cstddef>
#include <cstdint>

struct FindInfo {
    char findString[256];
    char replaceString[256];
    int32_t lastMatch; // start of the last match found (characters)
    uint8_t backward;  // direction of the last search: 1 backward, 0 forward
    uint8_t wholeWord;
    uint8_t stayInFront; // off: a successful search brings the document's window to the front
    uint8_t ignoreCase;
    uint8_t wrap;
    uint8_t replaceAllRunning; // set while Replace All works
    void* findText;            // the two strings as text-system strings, made again
    void* replaceText;         // at every search and replacement (owned by the editor)
};

extern FindInfo gFindInfo;

namespace mac {

// Availability bits of the find commands.
enum : int {
    kCanFind = 1,          // the find string is not empty
    kCanReplaceAll = 2,    // the find or the replace string is not empty
    kSelectionMatches = 4, // the selection (cut to its first 255 characters) is the find string
};

// The bits for the find and replace strings and the selected text (UTF-8).
// The selection matches without regard to ASCII case when `ignoreCase` is
// set, else exactly.
int findAvailabilityBits(const char* find, const char* replace, const char* selection, bool ignoreCase);

// Which buttons of the Find dialog are enabled: Find Next, Find Previous and
// Replace All (items 1, 2, 5) need the dialog in front with a document and a
// find string; Replace and Replace-then-Find (items 3, 4) need the selection
// to be a match.
struct FindButtonStates {
    bool findButtons;
    bool replaceButtons;
};
FindButtonStates findButtonStates(bool dialogInFrontWithDoc, int bits);

} // namespace mac
