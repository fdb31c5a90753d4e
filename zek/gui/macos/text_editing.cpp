/*
 * Holds the editor's small decisions on indentation, change counting and undo titles, each worked
 * out from the arguments alone.
 */
#include "zek/gui/macos/text_editing.h"

#include <cstdio>

namespace mac {

std::size_t autoIndentLength(std::u16string_view line, std::size_t caretInLine) {
    if (caretInLine == 0 || line.empty()) return 0;
    std::size_t n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t'))
        ++n;
    return n;
}

int nextChangeCount(int count, bool coalescingNow, bool wasCoalescing, bool undoing, bool redoing) {
    // Undo is tested first, so it lowers the count whatever the coalescing flags say.
    if (undoing) return count - 1;
    if (!coalescingNow) return count + 1;
    if (!wasCoalescing) return count + 1;
    // A redo counts up even while coalescing goes on, balancing the undo that took one away.
    if (redoing) return count + 1;
    return count;
}

bool undoMenuItemText(bool can, const char* verb, const char* actionName, char* out, std::size_t size) {
    // With no room even for a terminator, out is left untouched; longer titles are truncated by
    // snprintf.
    if (size == 0) return can;
    if (can)
        std::snprintf(out, size, "%s %s", verb, actionName != nullptr ? actionName : "");
    else
        std::snprintf(out, size, "Can't %s", verb);
    return can;
}

} // namespace mac
