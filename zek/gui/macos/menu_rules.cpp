/*
 * Derives what a menu row shows and its key equivalent from an item's text and flags.
 */
#include "zek/gui/macos/menu_rules.h"

namespace mac {

const char* const kStartDictationMessage = "The \"Start Dictation\" item is added automatically by the macOS "
                                           "operating system, but it is apparently not "
                                           "supported for Carbon-based applications.\tYou can still use the "
                                           "keyboard-shortcut (two presses of \"fn\" key) "
                                           "to enable Start Dictation, for what it's worth.";

std::string menuRowText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the following character counts, so "Cut && Paste" loses its first ampersand and
        // shows "Cut & Paste", and one at the very end is dropped.
        if (text[i] == '&' && !(i + 1 < text.size() && text[i + 1] == ' ')) continue;
        out += text[i];
    }
    return out;
}

KeyEquivalent keyEquivalentFor(int flags) {
    KeyEquivalent k{static_cast<char>(flags & 0xFF), false, false};
    if (k.key != 0) {
        // Shift wins when both bits are set: flags 0x353 give S with Shift and no Control.
        if ((flags & 0x100) != 0)
            k.shift = true;
        else if ((flags & 0x200) != 0)
            k.control = true;
    }
    return k;
}

} // namespace mac
