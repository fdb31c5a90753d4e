// Plain text matrices, one taxon per line: a label and the states.  In
// tab-delimited text (as spreadsheets save) the label and every cell end at
// a TAB; in simple text every non-blank character is a cell, with
// bracketed polymorphisms and uncertainties.  A check pass counts the taxa
// and characters and collects the symbols of standard data; the writing pass
// copies the cells.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

constexpr size_t kMaxLabel = 253;   // label characters
constexpr size_t kMaxCell = 255;    // a bracketed cell of simple text, brackets included
constexpr size_t kMaxSymbols = 127; // symbols collected for standard data
constexpr int kNexusLabelSize = 600;

struct TextPass {
    bool write;
    bool tabbed;
    bool interleaved;
    const char* formatName;
    ResizText* text;
    int maxLabel = 0;    // check pass result, read back by the writing pass
    std::string symbols; // check pass result
    int ntax = 0;
    long nchar = 0;

    // Collects the symbols of a cell (check pass).
    void collect(const std::string& cell) {
        for (char ch : cell) {
            if (std::strchr("?{}(), \t", ch) != nullptr) continue;
            bool known = false;
            for (char s : symbols)
                if (std::tolower(static_cast<unsigned char>(s)) ==
                    std::tolower(static_cast<unsigned char>(ch)))
                    known = true;
            if (!known && symbols.size() < kMaxSymbols) symbols.push_back(ch);
        }
    }

    static int unbalanced(int bracket, int row) {
        return errorMsg(903, "Unbalanced '%c' for taxon %d.", bracket, row);
    }

    // Reads a label: 1 read, 0 at the end of the matrix, -1 after an error.
    int readLabel(std::string* label) {
        label->clear();
        int c = readNextChar();
        if (!tabbed)
            while (c == ' ' || c == '\t')
                c = readNextChar();
        if (c < 0) return 0;
        if (c == '\n') return 2; // an empty line
        if (c == '\'') {
            putCharBack(c);
            char token[kMaxLabel + 1];
            int r = readSpecialToken(token, sizeof token, " \t\n\r", "", nullptr, 1);
            if (r == kTokenOpenQuote) return -1;
            if (r < 0) return 0;
            *label = token;
            // Blanks up to the first cell (tab-delimited: the TAB stays).
            for (;;) {
                c = readNextChar();
                if (c != ' ' || tabbed) break;
            }
            if (c >= 0) putCharBack(c);
            return 1;
        }
        if (tabbed) {
            while (c >= 0 && c != '\t' && c != '\n') {
                if (label->size() < kMaxLabel) label->push_back(char(c));
                c = readNextChar();
            }
        } else {
            while (c >= 0 && c != '\n' && c != ' ' && c != '\t' && std::strchr("(){}", c) == nullptr) {
                if (label->size() < kMaxLabel) label->push_back(char(c));
                c = readNextChar();
            }
        }
        if (c >= 0) putCharBack(c);
        return 1;
    }

    // Reads the cells of row (from 1) into cells: 0, or 1 after an error.
    int readCells(int row, std::vector<std::string>* cells) {
        cells->clear();
        if (tabbed) {
            for (;;) {
                int c = readNextChar();
                if (c < 0 || c == '\n') break;
                // c is the TAB separator.
                std::string cell;
                for (c = readNextChar(); c >= 0 && c != '\t' && c != '\n'; c = readNextChar())
                    cell.push_back(char(c));
                if (c >= 0) putCharBack(c);
                // Blanks around a cell are not part of it.
                size_t a = cell.find_first_not_of(" \r");
                size_t b = cell.find_last_not_of(" \r");
                cell = a == std::string::npos ? std::string() : cell.substr(a, b - a + 1);
                if (cell.empty()) {
                    // A TAB right before the line's end adds no cell; an
                    // empty cell inside the row is missing data.
                    if (c < 0 || c == '\n') break;
                    cell.push_back(char(imprt.missSymbol != 0 ? imprt.missSymbol : '?'));
                } else if (cell.size() > 1) {
                    char open = cell.front();
                    char close = cell.back();
                    if (open == '{' || open == '(') {
                        if (close != (open == '{' ? '}' : ')')) return unbalanced(open, row);
                    } else {
                        cell = "{" + cell + "}";
                    }
                }
                cells->push_back(cell);
            }
            return 0;
        }
        for (;;) {
            int c = readNextChar();
            if (c < 0 || c == '\n') break;
            if (c == ' ' || c == '\t' || c == '\r') continue;
            if (c == '(' || c == '{') {
                const int close = c == '(' ? ')' : '}';
                std::string cell(1, char(c));
                int d;
                for (d = readNextChar(); d >= 0 && d != close && d != '\n'; d = readNextChar()) {
                    if (d == ' ' || d == '\t' || d == ',' || d == '\r') continue;
                    if (d == '(' || d == '{' || d == ')' || d == '}') break;
                    if (cell.size() < kMaxCell - 1) cell.push_back(char(d));
                }
                if (d != close) return unbalanced(c, row);
                cell.push_back(char(close));
                cells->push_back(cell);
                continue;
            }
            cells->push_back(std::string(1, char(c)));
        }
        return 0;
    }

    int run() {
        int rowInBlock = 0;
        long blockCount = 0;
        long total = 0;
        int rows = 0;
        std::string label;
        std::vector<std::string> cells;
        for (;;) {
            if (gAborted_.load() != 0) return 1;
            InputInfo* in = getActiveInput();
            const InputPos rowStart = {in->offset, in->line};
            int got = readLabel(&label);
            if (got < 0) return 1;
            if (got == 0) break;
            if (got == 2) {
                // An empty line ends sequential data; empty lines before the
                // first row, and between interleaved blocks, are passed over.
                if (interleaved || rows == 0) continue;
                break;
            }
            rowInBlock++;
            char nexus[kNexusLabelSize];
            importLabel(label.c_str(), nexus, sizeof nexus);
            if (!write)
                maxLabel = std::max(maxLabel, int(std::strlen(nexus)));
            else
                eprintf(text, "%-*s ", maxLabel, nexus);
            if (readCells(rowInBlock, &cells) != 0) return 1;
            long count = long(cells.size());
            if (rowInBlock == 1) {
                if (count == 0) return importMismatchError(formatName);
                blockCount = count;
                if (interleaved)
                    total += count;
                else
                    total = count;
            } else if (count != blockCount) {
                setInputPos(getActiveInput(), rowStart);
                return importRowLengthError(rowInBlock, label.c_str(), int(count), interleaved,
                                            int(blockCount));
            }
            if (!write) {
                for (const std::string& cell : cells)
                    collect(cell);
            } else {
                std::string row;
                for (const std::string& cell : cells)
                    row += cell;
                row.push_back('\n');
                appendResizText(text, row.data(), uint32_t(row.size()));
            }
            rows = rowInBlock;
            if (interleaved) {
                // An empty line ends the block.
                int c = readNextChar();
                while (c == ' ' || c == '\t' || c == '\r')
                    c = readNextChar();
                if (c < 0) break;
                if (c == '\n') {
                    int d = readNextChar();
                    while (d == '\n' || d == ' ' || d == '\t' || d == '\r')
                        d = readNextChar();
                    if (d < 0) break;
                    putCharBack(d);
                    if (write) eputc('\n', text);
                    rowInBlock = 0;
                } else {
                    putCharBack(c);
                }
            }
        }
        if (rows == 0) return importEofError();
        ntax = rows;
        nchar = total;
        return 0;
    }
};

} // namespace

int importText(ResizText* text) {
    ImportTokenizerScope scope;
    TextPass pass;
    pass.write = false;
    pass.tabbed = imprt.format == kImportTabText;
    pass.interleaved = imprt.interleaved;
    pass.formatName = pass.tabbed ? "Tab-delimited text" : "Simple text";
    pass.text = text;
    if (pass.run() != 0) return 1;
    std::sort(pass.symbols.begin(), pass.symbols.end());
    eprintf(text, "Begin data;\n\tDimensions ntax=%d nchar=%ld;\n", pass.ntax, pass.nchar);
    appendImportFormatLine(text, pass.symbols.c_str(), true);
    rewindActiveInput();
    pass.write = true;
    if (pass.run() != 0) return 1;
    eputs("\t;\nEnd;\n", text);
    return 0;
}
