// Find and Replace of the Windows editor windows: one find string, one
// replace string and one case setting shared by every editor window, the
// Find dialog and the Edit menu.
#pragma once

#include "zek/gui/document.h"
#include "zek/gui/platform_find.h"

constexpr int kMaxFindLength = 100;

const char* editorFindString();
const char* editorReplaceString();
bool editorFindCaseSensitive();
void setEditorFindStrings(const char* find, const char* replace, bool caseSensitive);

// The selection of doc into buffer (at least kMaxFindLength + 1 bytes):
// 0, or 1 with the user told when it spans lines (and singleLine is asked)
// or is longer than kMaxFindLength.
int copySelectionToFindBuffer(DocInfo* doc, char* buffer, bool singleLine);
// Bits of canFindReplace for doc (1 find string set, 2 find or replace
// string set, 4 doc's selection is the find string).
int findReplaceState(DocInfo* doc);
// Selects the next (or previous) occurrence of the find string in doc,
// going round the text once: 0, or 1 when there is none.
int findInDoc(DocInfo* doc, bool forward);
// Replaces doc's selection with the replace string when the selection is
// the find string: 0, or 1 (nothing done).
int replaceInDoc(DocInfo* doc);
// Replaces every occurrence of the find string in doc: 0, or 1 when there
// was none.
int replaceAllInDoc(DocInfo* doc);
