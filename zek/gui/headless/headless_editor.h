// The editor of document windows on the headless platform: the text of a
// window is a string (with LF line breaks, whatever the file holds), a
// selection and an undo history; files are read and written with the
// document's line-break kind, and a save goes to a temporary file in the
// same folder that then replaces the old one, so a failed save leaves the
// old file whole.  A test plays the user through the functions below.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct DocInfo;

// What the window shows.
std::string hlEditorText(const DocInfo* doc);
std::pair<int64_t, int64_t> hlEditorSelection(const DocInfo* doc);
bool hlEditorReadOnly(const DocInfo* doc);
// The user's actions: select a byte range; type text over the selection
// (typing joins one undo step until the selection is moved); refused while
// the document is executed.
void hlEditorSelect(DocInfo* doc, int64_t start, int64_t end);
bool hlEditorType(DocInfo* doc, const std::string& text);

// The line-break kind of a text by its first line end (1 CR, 2 CR LF, 3 LF;
// a text without one is LF).
int hlLineBreakKindOf(const std::string& bytes);
