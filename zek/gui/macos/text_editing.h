// Rules of the Mac editor's text view that need no window: the indentation
// a new line copies, the change count behind the modified mark, and the
// titles of the Undo and Redo menu items.
#pragma once

#include <cstddef>
#include <string_view>

namespace mac {

// The indentation that Return copies into the new line: the run of blanks
// and tabs at the start of `line` (the whole run, even when the caret stands
// inside it), or 0 when the caret is at the line's first character or the
// line is empty.  `caretInLine` is the caret's offset from the line's start.
std::size_t autoIndentLength(std::u16string_view line, std::size_t caretInLine);

// The change count after one change of the text.  `coalescingNow` says
// whether the undo manager is coalescing typing after this change,
// `wasCoalescing` whether it was after the previous one; an undo takes one
// from the count, a change that starts a new undo step adds one, and typing
// that continues one coalesced step leaves it alone.  So the count follows
// the undo steps and returns to its saved value when undo gets back there.
int nextChangeCount(int count, bool coalescingNow, bool wasCoalescing, bool undoing, bool redoing);

// The text of the Undo (or Redo) menu item, into `out` of `size` bytes:
// "<verb> <action>" when the step can be undone (redone), else "Can't <verb>".
// Returns `can`.
bool undoMenuItemText(bool can, const char* verb, const char* actionName, char* out, std::size_t size);

} // namespace mac
