/*
 * Turns a file's bytes into the editor's text and back, and packs font and tab settings into small
 * byte records. The line-break kind found on reading drives both conversions, so a caller must
 * keep it until writing if the file is to keep its line ends. Each record has an encoder and a
 * decoder that must agree on the byte layout.
 */
#include "zek/gui/macos/editor_files.h"

#include <algorithm>
#include <cstring>

namespace mac {

bool LineBreakDetector::feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !known_; ++i) {
        char c = bytes[i];
        // sawCR_ outlives the call, so a CR ending one piece and an LF starting the next still
        // count as CR LF.
        if (sawCR_) {
            kind_ = c == '\n' ? kLineBreakCRLF : kLineBreakCR;
            known_ = true;
        } else if (c == '\n') {
            kind_ = kLineBreakLF;
            known_ = true;
        } else if (c == '\r') {
            sawCR_ = true;
        }
    }
    return known_;
}

int detectLineBreakKind(std::string_view text) {
    // Answered here because the detector would report CR for a text without line ends.
    if (text.empty()) return kLineBreakLF;
    LineBreakDetector detector;
    for (std::size_t at = 0; at < text.size() && !detector.known(); at += 256)
        detector.feed(text.data() + at, std::min<std::size_t>(256, text.size() - at));
    return detector.kind();
}

std::size_t convertLineBreaksInPlace(char* text, std::size_t length, int kind) {
    if (kind == kLineBreakLF) return length;
    std::size_t out = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (kind == kLineBreakCRLF && c == '\n') continue;
        // out never passes i, so no unread byte is overwritten. As CR LF, the 4 bytes "a\r\nb"
        // become the 3 bytes "a\nb"; no terminator is added, so the returned length must be used.
        text[out++] = c == '\r' ? '\n' : c;
    }
    return out;
}

std::string textWithLineBreaks(std::string_view text, int kind) {
    if (kind == kLineBreakLF || text.empty()) return std::string(text);
    std::string_view end = kind == kLineBreakCRLF ? "\r\n" : "\r";
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
        out.append(text.substr(start, stop - start));
        out.append(end);
        // Steps over the LF. "a\n" then ends the loop with no extra empty line, while an
        // unterminated last line has already been given its line end.
        start = stop + 1;
    }
    return out;
}

std::vector<uint8_t> encodeEditorFontRecord(int fontSize, std::string_view fontName) {
    std::size_t n = std::min<std::size_t>(fontName.size(), 255);
    // Size 12 with name "Abc" gives the bytes 0, 12, 3 and then the three letters; only the low 16
    // bits of the size are kept.
    std::vector<uint8_t> record(n + 3);
    record[0] = static_cast<uint8_t>((fontSize >> 8) & 0xFF);
    record[1] = static_cast<uint8_t>(fontSize & 0xFF);
    record[2] = static_cast<uint8_t>(n);
    std::memcpy(record.data() + 3, fontName.data(), n);
    return record;
}

bool decodeEditorFontRecord(const uint8_t* data, std::size_t size, int* fontSize, char fontName[256]) {
    if (data == nullptr || size < 4) return false;
    std::size_t n = data[2];
    // Both checks come before the first write, so a refused record leaves the outputs untouched.
    // Bytes after the name are ignored.
    if (n + 3 > size) return false;
    *fontSize = (data[0] << 8) | data[1];
    std::memcpy(fontName, data + 3, n);
    // The length byte is at most 255, so the terminator still fits in the 256 bytes.
    fontName[n] = '\0';
    return true;
}

std::vector<uint8_t> encodeEditorTabRecord(int tabWidth) {
    return {0, 6, static_cast<uint8_t>((tabWidth >> 8) & 0xFF), static_cast<uint8_t>(tabWidth & 0xFF)};
}

bool decodeEditorTabRecord(const uint8_t* data, std::size_t size, int* tabWidth) {
    // Only the length is checked; the leading constant is not compared. The width is read as
    // signed, so FF FF gives -1.
    if (data == nullptr || size != 4) return false;
    *tabWidth = static_cast<int16_t>(static_cast<uint16_t>((data[2] << 8) | data[3]));
    return true;
}

bool editorLocationUsable(int top, int left, int bottom, int right, int flags) {
    // An inverted rectangle has a negative difference and is refused too.
    return (flags & 0x40) != 0 && right - left >= 50 && bottom - top >= 50;
}

int editWindowZoomedWidth(int currentWidth) {
    return std::max(currentWidth, kDefaultMaxDocWindowWidth);
}

} // namespace mac
