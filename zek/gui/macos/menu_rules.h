// The Mac menu rules that need no menu: the text a row shows, its key
// equivalent, the alternate of a joined pair of rows, and the row capacity.
#pragma once

#include <string>
#include <string_view>

namespace mac {

// A platform menu holds at most this many rows; appending to a full menu adds
// nothing.
constexpr int kMaxMenuRows = 255;

// A text beginning with "-" is a separator.
inline bool menuTextIsSeparator(std::string_view text) {
    return !text.empty() && text[0] == '-';
}
// The text a row shows: every "&" is dropped unless a blank follows it.
std::string menuRowText(std::string_view text);

// The key equivalent of an item's flags: the Command-key character in the
// low byte (0 for none), with Shift (0x100) or else Control (0x200).
struct KeyEquivalent {
    char key;
    bool shift;
    bool control;
};
KeyEquivalent keyEquivalentFor(int flags);

// The second of two joined rows replaces the first while its modifier is
// held: Shift when its item has the Shift flag, else Option.
enum class JoinModifier { kShift, kOption };
inline JoinModifier joinedRowModifier(int secondItemFlags) {
    return (secondItemFlags & 0x100) != 0 ? JoinModifier::kShift : JoinModifier::kOption;
}

// The message for a row past a menu's own items in the Edit menu (the system
// adds "Start Dictation" there), shown without an error number.
extern const char* const kStartDictationMessage;
// The item index of a row (1-based) of a menu with `itemCount` items of its
// own, or -1 for a row the system added.
inline int itemIndexForMenuRow(int row, int itemCount) {
    return row >= 1 && row <= itemCount ? row - 1 : -1;
}

} // namespace mac
