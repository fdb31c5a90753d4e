// The file side of the Mac editor windows that needs no system call: how the
// line breaks of a file are found and converted when it is read and written,
// the document's font and tab-width records, and the rules for the place an
// editor window opens at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mac {

// Line-break kinds of a document (its first line end decides).
enum LineBreakKind : int { kLineBreakCR = 1, kLineBreakCRLF = 2, kLineBreakLF = 3 };

// Finds a file's line-break kind from its first line end, reading it in
// pieces (the reader takes 256 bytes at a time and stops as soon as the kind
// is known).  LF first: LF.  CR followed by LF: CR LF.  Anything else (CR
// followed by another byte, CR as the last byte, no line end at all): CR.
class LineBreakDetector {
  public:
    // Looks at the next piece of the file; returns true once the kind is known.
    bool feed(const char* bytes, std::size_t count);
    bool known() const { return known_; }
    // The kind; at the end of the file (whether or not it is known yet).
    int kind() const { return known_ ? kind_ : kLineBreakCR; }

  private:
    bool known_ = false;
    bool sawCR_ = false;
    int kind_ = kLineBreakCR;
};

// The kind of a whole text (an empty text is LF, as a new document is).
int detectLineBreakKind(std::string_view text);

// Converts text read from a file of that kind into the editor's form, in
// place: LF keeps every byte; CR LF drops every LF and turns every CR into
// LF; CR turns every CR into LF.  Returns the new length.
std::size_t convertLineBreaksInPlace(char* text, std::size_t length, int kind);

// The bytes to write for the editor's text: LF unchanged; CR and CR LF write
// every line followed by its line end, the last line too (a text that ends
// with LF gets no empty line after it); an empty text writes nothing.
std::string textWithLineBreaks(std::string_view text, int kind);

// The editor font record of a document (big-endian): size (2 bytes), the
// name's length n (1 byte), the name (n bytes, at most 255).
std::vector<uint8_t> encodeEditorFontRecord(int fontSize, std::string_view fontName);
// Reads the record: false (nothing changed) when it is shorter than 4 bytes
// or its name runs past its end.
bool decodeEditorFontRecord(const uint8_t* data, std::size_t size, int* fontSize, char fontName[256]);

// The tab-width record: the constant 6 and the width, each 2 bytes
// big-endian; read only when it has exactly 4 bytes.
std::vector<uint8_t> encodeEditorTabRecord(int tabWidth);
bool decodeEditorTabRecord(const uint8_t* data, std::size_t size, int* tabWidth);

// A stored editor window location is used only when it was valid (flag
// 0x40) and at least 50 pixels wide and high.
bool editorLocationUsable(int top, int left, int bottom, int right, int flags);

// The widest document windows are by default.
constexpr int kDefaultMaxDocWindowWidth = 750;
// The width an editor window zooms to: its current width, or the default
// maximum when that is wider.
int editWindowZoomedWidth(int currentWidth);

} // namespace mac
