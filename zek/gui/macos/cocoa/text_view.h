// The editor's Cocoa text view: one per editor window, showing a document's
// text with automatic indentation, tab stops set from a tab width in
// characters, a change count behind the window's modified mark, undo, font
// choice through the font panel, searching and replacing, and printing.
// Callable from C++: `view` is the text object that the document keeps (the
// scroll view around the text view).
#pragma once

#include <cstddef>

struct DocInfo;
struct FindInfo;

// Text encodings of the document's bytes.
enum : unsigned { kEncodingUTF8 = 4, kEncodingMacRoman = 30 };

// Makes the scroll view and text view filling the window's content (an
// NSWindow), applies the document's font and tab width, and returns the
// scroll view, which the document keeps as its text object.
void* createNSTextScrollView(DocInfo* doc, void* window);

// The bytes become the text, decoded with the view's encoding or, when they
// are not valid in it, as Mac Roman (which then becomes the view's
// encoding); the caret goes to the start.  1 when neither decoding works.
int setCocoaEditText(const char* bytes, long length, DocInfo* doc);
// The text snapshot: the document's contents and contentsLength become the
// text's bytes in the view's encoding, valid until the current autorelease
// pool is drained.  1 when the text cannot be converted.
int setEditorContentsString(DocInfo* doc);
void unsetEditorContentsString(DocInfo* doc);
// Characters [start, end) in the view's encoding, cut to size - 1 bytes and
// terminated (empty when they cannot be converted).  0.
int copyDocSubstringNative(DocInfo* doc, long start, long end, char* buffer, std::size_t size);

void getEditorSelection(void* view, long* start, long* end);
void setEditorSelection(void* view, long start, long end, bool scroll);
void showEditorSelection(void* view, bool endOnly);
long editTextLength(void* view);
void selectEntireDoc(DocInfo* doc);
bool canCopyFromDoc(DocInfo* doc);
bool canPasteToDoc();
void emptyTextForRevert(DocInfo* doc);

// Undo and the modified state.
void initUndoStack(DocInfo* doc);
void breakTypingSequence(DocInfo* doc);
int getDocChangeCount(DocInfo* doc);
void setDocBaseChangeCount(DocInfo* doc, int count);
bool isDocModified(DocInfo* doc);
void undoNSView(DocInfo* doc);
void redoNSView(DocInfo* doc);
// The title of the Undo (redo false) or Redo item into `out` (256 bytes);
// true when the step can be made.
bool undoItemTitle(DocInfo* doc, bool redo, char* out, std::size_t size);
void setAutoIndenting(DocInfo* doc, bool on);
unsigned docTextEncoding(DocInfo* doc);

// Fonts and tab stops.
void showFontPanel(DocInfo* doc);
int runSetFontAndTabsDlg(DocInfo* doc);
bool isFontPanelVisible();
void activateEditWindowNative(DocInfo* doc, bool active);
void destroyTextObject();
// The tab interval of the view in points.
double editorTabInterval(DocInfo* doc);
// Sets the document's tab width and the view's tab stops.
void setDocTabWidth(DocInfo* doc, int tabWidth);

// Printing of the front document; 0 when printing ran, 1 when it was
// cancelled or failed.
int printEditDoc();
int pageSetupEditDoc();

// Searching in [from, to) of the view's text (to 2147483647: the end), as
// the find information's options say.  True with the match's range.
bool stringFoundNative(FindInfo* info, void* view, long from, long to, long* matchStart, long* matchEnd);
bool stringFoundBackwardNative(FindInfo* info, void* view, long from, long to, long* matchStart,
                               long* matchEnd);
// Replaces the selection by the replace string as one undo step "Replace".
int replaceTextNative(FindInfo* info, DocInfo* doc);
// Replaces every occurrence as one undo step "Replace All"; the count.
long replaceAllNative(FindInfo* info, DocInfo* doc);

// The document of the front editor window, or null.
DocInfo* frontEditorDocNative();
