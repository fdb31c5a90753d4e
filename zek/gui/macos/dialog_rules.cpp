/*
 * Computes dialog geometry, menu values, field text and list order from plain values. The
 * functions keep no state between calls; the two sorting functions are linked, since the choice of
 * the first selected row by name rests on the label comparison.
 */
#include "zek/gui/macos/dialog_rules.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace mac {

bool commandGoesToDialog(uint32_t commandId) {
    if (commandId == 0) return false;
    // The range is compared as one number, not byte by byte.
    return !(commandId >= 0x61202020u && commandId <= 0x7A7A7A7Au); // 'a   ' .. 'zzzz'
}

RadioGroupLayout radioGroupLayout(const std::vector<MacRect>& buttons) {
    RadioGroupLayout layout{{0, 0, 0, 0}, {}};
    if (buttons.empty()) return layout;
    // Starting from the first button, not from zeros, keeps the origin out of the union.
    MacRect u = buttons[0];
    for (const MacRect& b : buttons) {
        u.top = std::min(u.top, b.top);
        u.left = std::min(u.left, b.left);
        u.bottom = std::max(u.bottom, b.bottom);
        u.right = std::max(u.right, b.right);
    }
    layout.group = u;
    // Needs the finished union: with a group at top 10, left 20, a button at top 40, left 20 is
    // stored at 30, 0.
    for (const MacRect& b : buttons)
        layout.buttons.push_back({b.top - u.top, b.left - u.left, b.bottom - u.top, b.right - u.left});
    return layout;
}

SideBindings sideBindingsFor(int flags) {
    SideBindings s{(flags & 1) != 0, SideBinding::kNone};
    // Bit 1 is independent of this choice, so flags 7 sets the right side and also binds left to
    // left.
    if ((flags & 4) != 0)
        s.left = SideBinding::kLeftToLeft;
    else if ((flags & 2) != 0)
        s.left = SideBinding::kLeftToRight;
    return s;
}

int dropdownMenuValue(int row, int menuId) {
    // Row 3 of menu 300 is 76803, which wraps to 11267; from menu 384 it reads as -32765.
    if (menuId >= 256) return static_cast<int16_t>(static_cast<uint16_t>((row + 256 * menuId) & 0xFFFF));
    return static_cast<int16_t>(static_cast<uint16_t>(row & 0xFFFF));
}

char* copyEditText(std::string_view text, char* buffer, std::size_t size, bool stripBlanks) {
    if (buffer == nullptr || size == 0) return buffer;
    // Cut to the buffer first, then strip, as the field's bytes are read.
    text = text.substr(0, std::min(text.size(), size - 1));
    // With size 4, "  ab" is cut to "  a" and ends as "a". Only spaces are stripped, not tabs.
    if (stripBlanks) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
    }
    // memmove lets the text lie in the same buffer it is copied to.
    std::memmove(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return buffer;
}

bool labelSortsBefore(const char* a, const char* b) {
    return strcasecmp(a != nullptr ? a : "", b != nullptr ? b : "") < 0;
}

int firstSelectedInSortOrder(const std::vector<int>& selectedItems, const std::vector<const char*>& labels,
                             bool byName) {
    int best = 0;
    auto label = [&labels](int item) -> const char* {
        // An item without a label reads as empty and so sorts ahead of named ones.
        return item >= 1 && static_cast<std::size_t>(item) <= labels.size() ? labels[item - 1] : "";
    };
    for (int item : selectedItems) {
        // Zero means nothing chosen yet. The strict comparison keeps the earlier entry of
        // selectedItems when names tie.
        if (best == 0)
            best = item;
        else if (byName ? labelSortsBefore(label(item), label(best)) : item < best)
            best = item;
    }
    return best;
}

} // namespace mac
