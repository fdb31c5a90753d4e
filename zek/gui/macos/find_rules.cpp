/*
 * Turns the find strings and the selection into availability bits, which findButtonStates then
 * combines with the dialog's position to enable buttons.
 */
#include "zek/gui/macos/find_rules.h"

#include <strings.h>

#include <cstring>

FindInfo gFindInfo;

namespace mac {

int findAvailabilityBits(const char* find, const char* replace, const char* selection, bool ignoreCase) {
    bool haveFind = find != nullptr && find[0] != '\0';
    bool haveReplace = replace != nullptr && replace[0] != '\0';
    int bits = 0;
    if (haveFind) bits |= kCanFind;
    if (haveFind || haveReplace) bits |= kCanReplaceAll;
    if (haveFind && selection != nullptr) {
        // The selection is compared as its first 255 bytes, as the document
        // hands it over.
        char cut[256];
        // strncpy writes no terminator when the selection fills the 255 bytes, so the last byte is
        // set by hand. A longer selection therefore matches a 255-byte find string equal to its
        // start.
        std::strncpy(cut, selection, sizeof cut - 1);
        cut[sizeof cut - 1] = '\0';
        bool same = ignoreCase ? strcasecmp(cut, find) == 0 : std::strcmp(cut, find) == 0;
        if (same) bits |= kSelectionMatches;
    }
    return bits;
}

FindButtonStates findButtonStates(bool dialogInFrontWithDoc, int bits) {
    return {dialogInFrontWithDoc && (bits & kCanFind) != 0,
            dialogInFrontWithDoc && (bits & kSelectionMatches) != 0};
}

} // namespace mac
