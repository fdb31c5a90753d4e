// Find and replace in the front editor document with the strings and
// options of gFindInfo: the Edit menu's Find Next, Find Previous, Replace,
// Replace All and Use Selection for Find / for Replace.
#pragma once

// Searches the front document from the selection: forward from its end,
// backward from its start, and with the wrap option on through the rest of
// the text.  A match is selected and scrolled into view; no match sounds the
// error sound.  False without a document or a match.
bool findString(bool backward);
int doFindNext();
int doFindPrevious();
// Replaces the selection when it is a match: 0; 1 when it is not (or there
// is no document).
int doReplace();
// Replaces every occurrence (stoppable with a cancel key) and reports the
// count; the count.
long doReplaceAll();
// The availability bits of find_rules.h for the front document.
int canFindReplace();
// The front document's selected text (its first 255 bytes) becomes the find
// (replace) string.  0.
int doEnterFindStr();
int doEnterReplaceStr();
// Shows that a search went past the end of the text to its start.
void indicateWrap();
