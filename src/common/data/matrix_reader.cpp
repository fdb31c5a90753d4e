/*
 * Reads the cells of a character matrix into coded storage, and distance or weight matrices into
 * lower triangles. doMatrixCmd prints the settings in effect and calls readCharMatrix, which
 * prepares the storage and a CellReader and then picks the transposed or the by-taxon layout. Both
 * layouts pass cells to storeXij; the by-taxon one also copies runs of symbols that storeXij has
 * decoded before. A distance matrix goes into a pending record, its weights join that same record,
 * and commitPendingDistances turns it into the held one, so the matrix must come before its
 * weights and both before the commit.
 */
#include "src/common/data/matrix_reader.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/common/data/data_block.h"
#include "src/common/data/taxon_status.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/raw_patterns.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/string_list.h"
#include "zek/base/strings.h"
#include "zek/base/vector.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// Results of stateSymbolToCode that name no state: a symbol that could not be decoded, whose error
// has been reported by then, and a gap.
constexpr int kCodeError = kCellError;
constexpr int kCodeGap = kCellGap;

constexpr const char* kExplain121 = "This often occurs because the number of characters or taxa has been "
                                    "incorrectly specified.";
constexpr const char* kMsg312 =
    "Number of characters in this row (%u) differs from that of preceding rows (%d).\tThe most likely cause "
    "of "
    "this error is a problem earlier in the data matrix, such as a missing row in the previous block.";

// White-space sets of the cell reader, as strings (for the tokenizer) and as
// tables (for the byte loop).
constexpr const char* kStdWs = " \n\t\r";
// The line end is left out on purpose: in an interleaved matrix it closes a row, so the cell loop
// has to see it as a character.
constexpr const char* kLineWs = " \t";
// The comma counts as white space here, so the states of a set may be written as (A,G) as well as
// (AG).
constexpr const char* kSetWs = " ,\n\t";

// Membership table filled at compile time, so that the byte loop tests a character with one lookup
// instead of a string search. The index must lie in 0..255, which is why nextDark deals with the
// negative end-of-input value first.
struct CharTable {
    bool in[256];
    constexpr explicit CharTable(const char* set) : in() {
        for (const char* p = set; *p != '\0'; ++p)
            in[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr CharTable kStdWsTable(kStdWs);
constexpr CharTable kLineWsTable(kLineWs);
constexpr CharTable kSetWsTable(kSetWs);

// These three tests cover the ASCII ranges alone and do not depend on the locale, unlike their
// cctype counterparts.
bool isUpper(int c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(int c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
// Accepts A~F, a~f or 0~9, and refuses mixed kinds such as A~f and falling ranges such as 9~0.
// Equal ends pass.
bool sameKindRange(int a, int b) {
    return b >= a && ((isUpper(a) && isUpper(b)) || (isLower(a) && isLower(b)) || (isDigit(a) && isDigit(b)));
}

// Per-MATRIX-command reading context.
struct CellReader {
    DataInfo* d = nullptr;
    ReadDataInfo* rdi = nullptr;
    InputInfo* in = nullptr;
    // Indexed by character; null for a character that is no equate symbol. Filled once by
    // buildEquateTable before the first cell is read.
    const Equate* equateOf[256] = {};
    // The shift by 2 keeps 0 free as the mark for a symbol not met yet: a symbol with code 0 is
    // held as 2, one with code 3 as 5.
    uint8_t symbolCache[256] = {}; // cell code + 2 of a plain symbol; 0 = not decoded yet
    // The code of each plain symbol decoded so far, kRunStop for every other
    // character: the map of the runs read in one go (readMappedRun).
    uint8_t runMap[256];
    // Used when the pattern store offers no place of its own for a run. It holds nchar codes, the
    // longest run a row can have.
    uint8_t* runBuf = nullptr; // compact storage: a row's run of codes
    // Decoded equates: code + 1 (0 = not decoded yet), and whether the cell
    // is polymorphic and a gap was met with other states.
    uint8_t equateCode[256] = {};
    // Kept beside the code because a polymorphic equate must mark each cell it appears in, while
    // its expansion is decoded just once.
    bool equatePoly[256] = {};
    bool equateGapMix[256] = {};
    uint32_t rows = 0; // matrix rows read
    uint32_t nchar = 0;
    bool compact = false;
    bool transposed = false;
    bool comments = true;    // '[' opens a comment
    bool directRows = false; // full storage and no eliminated character: a plain
                             // symbol's code goes straight into the taxon's row
    bool directRuns = false; // compact storage and no eliminated character: runs
                             // of plain symbols go to the store a row at a time
};

// The next character that is not white space (by `table`) and not inside a
// comment; -1 at the end of input or after a comment that is not closed
// (error 110 reported).  Comments and '#' lines are handed to the tokenizer so
// that their rules (nesting, shown "[!" comments, error positions) are its own.
inline int nextDark(CellReader& r, const CharTable& table, const char* set) {
    for (;;) {
        int c = readNextChar();
        if (c < 0) return -1;
        if (table.in[c]) continue;
        if ((c == '[' && r.comments) || (c == '#' && r.in->hashComments && r.in->atLineStart)) {
            // The tokenizer has to meet the opening character itself to recognise the comment, so
            // it is put back first. What comes back is the first character after the comment that
            // is not in the set.
            putCharBack(c);
            c = readNextDarkChar(set);
            if (c < 0) return -1;
        }
        r.in->atLineStart = false;
        return c;
    }
}

// Reports the end of input inside the matrix unless a comment that is not
// closed was reported already.
int reportEndOfMatrix() {
    if (getActiveCommentLevel() > 0) return 1;
    return errorMsg(114, kMsg114);
}

// ---- decoding ---------------------------------------------------------------

void convertSymbolsCase(DataInfo* d, bool lower) {
    // Rewrites the symbol list in place. The positions stay as they are, so codes handed out
    // before and after the change mean the same states.
    for (char* p = d->symbols; *p != '\0'; ++p)
        *p = static_cast<char>(lower ? tolower(static_cast<unsigned char>(*p))
                                     : toupper(static_cast<unsigned char>(*p)));
}

// Decodes the states of an equate's expansion into mask and gap mark.
int decodeEquate(CellReader& r, const Equate* e, int t, int c, uint64_t* mask, bool* gap) {
    // Adds to mask and gap without clearing them, so a set can collect several equates. With the
    // symbols ACGT, the expansion AG gives codes 0 and 2 and thus mask 5. A missing symbol has
    // code nsym, passes neither test and adds nothing. Expansions are not expanded again: an
    // equate symbol inside one is looked up as a plain symbol.
    DataInfo* d = r.d;
    for (const char* p = e->expansion; *p != '\0'; ++p) {
        int code = stateSymbolToCode(d, static_cast<unsigned char>(*p), t, c);
        if (code == kCodeError) return 1;
        if (code == kCodeGap)
            *gap = true;
        else if (static_cast<uint32_t>(code) < d->nsym)
            *mask |= uint64_t(1) << code;
    }
    return 0;
}

// Reads a set up to `close` ("(" or "{" already read), adding its states to
// mask; marks gap and polymorphism.
int readMultistateEntry(CellReader& r, int t, int c, int close, uint64_t* mask, bool* gap, bool* poly) {
    DataInfo* d = r.d;
    // The states of this nesting level are gathered apart from the caller's mask, because the
    // polymorphism test at the end must count this set alone.
    uint64_t own = 0;
    bool ownGap = false;
    int prev = -1; // previous plain symbol, for ranges
    for (;;) {
        int ch = nextDark(r, kSetWsTable, kSetWs);
        if (ch < 0) return reportEndOfMatrix();
        if (ch == close) break;
        // A nested set is read by recursion and its states join this set. The poly flag is shared
        // by the levels, so an inner polymorphic set marks the whole cell.
        if (ch == '(' || ch == '{') {
            uint64_t inner = 0;
            bool innerGap = false;
            if (readMultistateEntry(r, t, c, ch == '(' ? ')' : '}', &inner, &innerGap, poly) != 0) return 1;
            own |= inner;
            ownGap |= innerGap;
            prev = -1;
            continue;
        }
        // The lower end was added as a plain symbol in the turn before, so the loop starts one
        // above it. With digit symbols from 0, 2~5 has already added 2 and now adds 3, 4 and 5,
        // giving mask 60. Each character in between must itself decode, or the read fails.
        if (ch == '~') {
            int to = nextDark(r, kSetWsTable, kSetWs);
            if (to < 0) return reportEndOfMatrix();
            if (prev < 0 || !sameKindRange(prev, to)) return errorMsg(410, kMsg410);
            for (int s = prev + 1; s <= to; ++s) {
                int code = stateSymbolToCode(d, s, t, c);
                if (code == kCodeError) return 1;
                if (code == kCodeGap)
                    ownGap = true;
                else if (static_cast<uint32_t>(code) < d->nsym)
                    own |= uint64_t(1) << code;
            }
            // With the start of the range forgotten, a chain such as 1~3~5 ends in error 410 at
            // the second tilde. Sets and equates reset it too, as neither can begin a range.
            prev = -1;
            continue;
        }
        // Equates are looked up before plain symbols, so a character that is both stands for its
        // expansion.
        if (const Equate* e = r.equateOf[ch]) {
            if (decodeEquate(r, e, t, c, &own, &ownGap) != 0) return 1;
            if (e->polymorphic) *poly = true;
            prev = -1;
            continue;
        }
        int code = stateSymbolToCode(d, ch, t, c);
        if (code == kCodeError) return 1;
        if (code == kCodeGap)
            ownGap = true;
        else if (static_cast<uint32_t>(code) < d->nsym)
            own |= uint64_t(1) << code;
        prev = ch;
    }
    if (close == ')') {
        // Distinct states are counted, not characters: (A) and (AA) have one state and stay plain,
        // while (AG) has two and is polymorphic. Braces do not set the mark themselves.
        int n = __builtin_popcountll(own);
        if (n != 1) *poly = true;
    }
    *mask |= own;
    *gap |= ownGap;
    return 0;
}

// The cell code of a state set with its gap mark.
int codeOfSet(CellReader& r, uint64_t mask, bool gap) {
    // A gap outweighs the states: the cell becomes a simple gap, and the flag makes readCharMatrix
    // print one warning after the matrix rather than one per cell.
    if (gap) {
        if (mask != 0) r.rdi->gapInAmbiguity = true;
        return kCodeGap;
    }
    // An empty set counts as missing data, whose code is nsym, one past the last state.
    if (mask == 0) return static_cast<int>(r.d->nsym);
    // Clearing the lowest set bit leaves nothing when there is a single state; its bit number is
    // then its code, so mask 4 gives code 2.
    if ((mask & (mask - 1)) == 0) return __builtin_ctzll(mask);
    // Two or more states get a code from the data set's table of state sets. This can fail, so
    // callers compare the result with kCodeError before they store it.
    return statesetToCode(mask, r.d);
}

int markPolymorphic(CellReader& r, int t, int c) {
    return markPolyCell(r.d, t, c);
}

// Writes one decoded cell into the matrix storage.
int putCell(CellReader& r, int t, int c, uint8_t code) {
    DataInfo* d = r.d;
    if (!r.compact) {
        d->rows[t][c] = code;
        return 0;
    }
    return storeCellCode(d, t, c, code);
}

// Reads the rest of one cell whose first character is ch and stores it.
int storeXij(CellReader& r, int t, int c, int ch) {
    DataInfo* d = r.d;
    // The cells of an eliminated character are passed over without decoding, so an unknown symbol
    // there raises no error. A set still has to be skipped up to its closing bracket, or its
    // states would be taken as the next cells.
    if (d->charFlags[c] & kCharEliminated) {
        if (ch == '(' || ch == '{') {
            const int close = ch == '(' ? ')' : '}';
            if (skipThru(close) < 0) {
                const char text[2] = {static_cast<char>(close), '\0'};
                return errorMsg(113, kMsg113, text);
            }
        }
        return 0;
    }
    int code;
    // Tested before equates and symbols, so the match symbol wins over either. It copies the code
    // stored for taxon 0 at the same character, which both layouts have read by the time a later
    // taxon reaches it.
    if (ch == d->matchSym && d->matchSym != 0) {
        if (t == 0) return errorMsg(311, "Match character not allowed in data for first taxon.");
        code = d->firstRow[c];
    } else if (const Equate* e = r.equateOf[ch]) {
        // The first use decodes the expansion and keeps the result as code + 1. It can be reused
        // for the whole matrix, because taxon and character serve stateSymbolToCode for its error
        // message alone.
        if (r.equateCode[ch] == 0) {
            uint64_t mask = 0;
            bool gap = false;
            if (decodeEquate(r, e, t, c, &mask, &gap) != 0) return 1;
            code = codeOfSet(r, mask, gap);
            if (code == kCodeError) return 1;
            r.equateCode[ch] = static_cast<uint8_t>(code + 1);
            r.equatePoly[ch] = e->polymorphic;
            r.equateGapMix[ch] = gap && mask != 0;
        } else {
            code = r.equateCode[ch] - 1;
            if (r.equateGapMix[ch]) r.rdi->gapInAmbiguity = true;
        }
        if (r.equatePoly[ch] && markPolymorphic(r, t, c) != 0) return 1;
    } else if (ch == '(' || ch == '{') {
        uint64_t mask = 0;
        bool gap = false, poly = false;
        if (readMultistateEntry(r, t, c, ch == '(' ? ')' : '}', &mask, &gap, &poly) != 0) return 1;
        code = codeOfSet(r, mask, gap);
        if (code == kCodeError) return 1;
        if (poly && markPolymorphic(r, t, c) != 0) return 1;
    } else if (r.symbolCache[ch] != 0) {
        code = r.symbolCache[ch] - 2;
    } else {
        // First meeting of a plain symbol, gap and missing symbols included. Entering it in both
        // tables lets later cells skip the decoding and lets runs pass over it. Sets, equates and
        // the match symbol are not entered in runMap, so a run stops at them.
        code = stateSymbolToCode(d, ch, t, c);
        if (code == kCodeError) return 1;
        r.symbolCache[ch] = static_cast<uint8_t>(code + 2);
        r.runMap[ch] = static_cast<uint8_t>(code);
    }
    if (t == 0 && d->firstRow != nullptr) d->firstRow[c] = static_cast<uint8_t>(code);
    return putCell(r, t, c, static_cast<uint8_t>(code));
}

// ---- labels -------------------------------------------------------------------

const char* labelPunct() {
    // With allowPunct the semicolon is the one punctuation mark handed to the tokenizer, so names
    // may contain other special characters while the end of the matrix is still noticed.
    return nexOpt.allowPunct ? ";" : nullptr;
}

// Returns the 0-based index of the first taxon whose label matches, or -1. Taxa without a label
// are skipped.
int findTaxonByName(const DataInfo* d, const char* name) {
    for (uint32_t i = 0; i < d->ntax; ++i) {
        const char* label = getStringFromList(d->taxLabels, i);
        if (label != nullptr && stringCompare(label, name, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

// Matrix layout: transposed (each row one character).
int readTransposed(CellReader& r) {
    DataInfo* d = r.d;
    r.rdi->readingTaxonNames = false;
    // Names given before the matrix are kept; the labels in the rows are then read just to get
    // past them.
    const bool labelsKnown = d->charLabelsRead != 0;
    if (!labelsKnown) {
        d->charLabels = destroyStringList(d->charLabels);
        d->charLabels = createStringList(d->nchar);
        if (d->charLabels == nullptr) return 1;
    }
    std::string text; // character names are kept whole, however long
    for (uint32_t i = 0; i < r.nchar; ++i) {
        if (d->labelPos == 1) {
            if (readLongToken(text, nullptr, labelPunct(), validLabel, 0) < 0) return 1;
            const char* label = text.c_str();
            if (!labelsKnown && label[0] != '\0') {
                // A number that merely repeats the character's own position is not stored as a
                // name: in the third row (i = 2) the label 3 is dropped, while 7 is stored. Digits
                // that do not fit an integer are stored too.
                if (isAllDigit(label)) {
                    if (nexOpt.allDigLab == 0) return errorMsg(333, kMsg333);
                    d->digitCharNames = 1;
                    int32_t number = 0;
                    if (stringToInt(label, &number) != 0 || number != static_cast<int32_t>(i + 1))
                        if (storeStringToList(d->charLabels, label, i) != 0) return 1;
                } else if (storeStringToList(d->charLabels, label, i) != 0) {
                    return 1;
                }
            }
        }
        // The value 2 means that the user broke off, as distinct from 1 for an error.
        if (getAbortedStatus()) return 2;
        for (uint32_t t = 0; t < r.rows; ++t) {
            int ch = nextDark(r, kStdWsTable, kStdWs);
            if (ch < 0) return reportEndOfMatrix();
            if (storeXij(r, static_cast<int>(t), static_cast<int>(i), ch) != 0) return 1;
        }
        // White space must follow the last cell of a row, which catches rows with more cells than
        // taxa. The last row is exempt because the closing semicolon may follow it directly.
        if (i + 1 < r.nchar && !verifyNextVisibleCharWhite()) return 1;
        if (d->labelPos == 2 && readLongToken(text, nullptr, labelPunct(), validLabel, 0) < 0) return 1;
    }
    d->charLabelsRead = 1;
    return 0;
}

// Matrix layout: one row per taxon, sequential or interleaved.
int readByTaxa(CellReader& r) {
    DataInfo* d = r.d;
    ReadDataInfo* rdi = r.rdi;
    rdi->readingTaxonNames = true;
    const bool interleaved = d->interleave != 0;
    // When this is off, labels after the names are known are read and ignored, and a row belongs
    // to the taxon at its position.
    const bool strictSetting = nexOpt.taxlabMatch == 1;
    const CharTable& ws = interleaved ? kLineWsTable : kStdWsTable;
    const char* wsSet = interleaved ? kLineWs : kStdWs;
    bool namesKnown = d->taxaDefined != 0;
    uint32_t first = 0;
    int pass = 0;
    // One turn per interleaved block; a sequential matrix takes a single turn. With 100 characters
    // and blocks of 60 and 40 columns, first goes from 0 to 60 to 100 and the loop ends.
    do {
        // Cleared for each pass, since a taxon may appear once in every interleaved block but not
        // twice in the same one.
        clearSet(d->taxWork1);
        int passWidth = -1;
        uint32_t passEnd = r.nchar;
        for (uint32_t n = 0; n < r.rows; ++n) {
            if (getAbortedStatus()) return 2;
            int t = static_cast<int>(n);
            if (d->labelPos == 1) {
                // Names are stored in the first pass alone, and not even then if the taxa were
                // defined earlier. In other cases they are compared, if strict matching is on, or
                // passed over.
                const bool store = !namesKnown && pass == 0;
                const bool strict = (namesKnown || pass > 0) && strictSetting;
                t = readTaxLabel(d, static_cast<int>(n), store, strict, true, d->taxWork1);
                if (t < 0) return 1;
            } else if (interleaved) {
                // Without a leading label nothing else consumes the previous line end or blank
                // lines, and the cell loop would take such a line end as an empty row. The set
                // used here therefore includes line ends.
                peekNextChar(kStdWs);
            }
            uint32_t c = first;
            bool lineEnded = false;
            // Row of direct stores; taxon 0 also fills firstRow, so it takes
            // the general path.
            uint8_t* row = r.directRows && (t != 0 || d->firstRow == nullptr) ? d->rows[t] : nullptr;
            const bool runs = r.directRuns && (t != 0 || d->firstRow == nullptr);
            while (c < r.nchar) {
                int ch = nextDark(r, ws, wsSet);
                if (interleaved && n > 0 && c == passEnd && ch >= 0 && ch != '\n') {
                    // The row is wider than the pass: its further cells belong to
                    // characters that earlier rows have not reached.  Count the
                    // rest of the line and report it.
                    uint32_t width = c - first;
                    // For plain symbols this yields the row's full width: with a pass of 60
                    // columns and a row of 62, c stops at 60, two more characters are counted, and
                    // the message says 62 against 60.
                    while (ch >= 0 && ch != '\n' && ch != ';') {
                        ++width;
                        ch = nextDark(r, kLineWsTable, kLineWs);
                    }
                    if (ch >= 0) putCharBack(ch); // the message names the row's line
                    return errorMsg(312, kMsg312, width, passWidth);
                }
                if (ch < 0) return reportEndOfMatrix();
                if (interleaved && ch == '\n') {
                    lineEnded = true;
                    break;
                }
                // The common cell, a symbol decoded before, is stored here; the
                // rest (sets, equates, the match symbol, new symbols) by storeXij.
                const uint8_t cached = r.symbolCache[ch];
                if (cached == 0 || (row == nullptr && !runs)) {
                    if (storeXij(r, t, static_cast<int>(c), ch) != 0) return 1;
                    ++c;
                    continue;
                }
                // The symbols that follow without a break (the bulk of a
                // matrix) are read as one run, up to the row's or pass's end.
                // A compact store takes the run with its first cell in one
                // call, so that a row read in order stays one stream of runs.
                const uint32_t end = interleaved && n > 0 ? passEnd : r.nchar;
                uint8_t* out = row != nullptr ? row + c : rawPatRunPlace(d->patData, t, c);
                if (out == nullptr) out = r.runBuf;
                out[0] = static_cast<uint8_t>(cached - 2);
                int32_t got = 1;
                // The first cell is already in out[0], so at most end - c - 1 codes follow. With c
                // = 10 and end = 15 that is four, and with c = 14 no read is made.
                if (c + 1 < end) got += readMappedRun(r.runMap, out + 1, static_cast<int32_t>(end - c - 1));
                // Full storage needs no further step, since the codes were written straight into
                // the taxon's row.
                if (row == nullptr && rawPatRefineRun(d->patData, t, c, out, static_cast<uint32_t>(got)) != 0)
                    return 1;
                c += static_cast<uint32_t>(got);
            }
            if (interleaved) {
                const int width = static_cast<int>(c - first);
                if (!lineEnded) {
                    // The row reached the last character: the rest of the line must be empty.
                    int ch = nextDark(r, kLineWsTable, kLineWs);
                    if (ch != '\n' && ch != ';') {
                        if (ch < 0) return reportEndOfMatrix();
                        return errorMsg(313,
                                        "Expecting end-of-line.\tCheck 'NChar' specification, or if taxon "
                                        "names contain special characters, do \"Set AllowPunct=Yes\" "
                                        "before the DATA or CHARACTERS block is processed.");
                    }
                    // A line end is left for the next row's reader, and a semicolon for
                    // readCharMatrix, which expects it after the matrix.
                    putCharBack(ch);
                }
                // The first row fixes how many characters this pass covers, and the other rows are
                // held to it.
                if (n == 0) {
                    passWidth = width;
                    passEnd = c;
                } else if (width != passWidth) {
                    if (lineEnded) putCharBack('\n'); // the message names the row's line
                    return errorMsg(312, kMsg312, static_cast<unsigned>(width), passWidth);
                }
            } else if (n + 1 < r.rows && !verifyNextVisibleCharWhite()) {
                return 1;
            }
            // A trailing label arrives after the cells have been stored under row n, so it is not
            // searched for among the other taxa. A different name merely sets the note about taxon
            // order.
            if (d->labelPos == 2) {
                const bool store = !namesKnown && pass == 0;
                const bool strict = (namesKnown || pass > 0) && strictSetting;
                if (readTaxLabel(d, static_cast<int>(n), store, strict, false, nullptr) < 0) return 1;
            }
        }
        if (interleaved && passWidth <= 0) {
            // A pass without cells would never end.
            return errorMsg(312, kMsg312, 0u, passWidth < 0 ? 0 : passWidth);
        }
        first = interleaved ? passEnd : r.nchar;
        // From the second pass on the names are known, whether they were given earlier or stored
        // in the first pass.
        namesKnown = true;
        ++pass;
    } while (interleaved && first < r.nchar);
    return 0;
}

// Control characters and blanks are ignored as equate symbols. If two equates share a symbol, the
// later one in the list wins.
void buildEquateTable(CellReader& r) {
    for (const Equate* e = r.d->equates; e != nullptr; e = e->next)
        for (const char* s = e->symbols; *s != '\0'; ++s) {
            const unsigned char ch = static_cast<unsigned char>(*s);
            if (ch > 32) r.equateOf[ch] = e;
        }
}

// Removes a predefined equate of the missing symbol so that it means missing data.
void dropMissingFromPredefinedEquate(DataInfo* d, int sym) {
    // Changes one equate at most, and leaves a user's own definition in place. If N is the missing
    // symbol, an equate for NX keeps X alone. An equate left without symbols stays in the list,
    // which is why doMatrixCmd skips empty ones when it prints them.
    if (sym == 0 || d->equateSymbols == nullptr || std::strchr(d->equateSymbols, sym) == nullptr) return;
    for (Equate* e = d->equates; e != nullptr; e = e->next) {
        char* at = std::strchr(e->symbols, sym);
        if (at == nullptr) continue;
        if (e->userDefined) return;
        // The count includes the terminating NUL, so the shortened list stays a proper string.
        std::memmove(at, at + 1, std::strlen(at + 1) + 1);
        e->nSymbols--;
        char* inList = std::strchr(d->equateSymbols, sym);
        std::memmove(inList, inList + 1, std::strlen(inList + 1) + 1);
        d->nEquateSymbols--;
        return;
    }
}

} // namespace

// ---- public: cells --------------------------------------------------------------

int stateSymbolToCode(DataInfo* d, int ch, int t, int c) {
    // Missing and gap symbols are compared exactly as written, before any change of case, so a
    // letter used for either does not settle the case of the symbols.
    if (ch == d->missingSym || (ch == d->missingSymAlt && d->missingSymAlt != 0))
        return static_cast<int>(d->nsym);
    if (ch == d->gapSym && d->gapSym != 0) return kCodeGap;
    const bool letter = isUpper(ch) || isLower(ch);
    // The first letter met as a state decides the case: the symbol list is turned to it once, and
    // each later letter is turned to match. After a first a, the list ACGT becomes acgt, and a G
    // in the matrix is looked up as g.
    if (!d->respectCase && letter) {
        if (d->symbolCase < 0) {
            d->symbolCase = isLower(ch) ? 1 : 0;
            convertSymbolsCase(d, d->symbolCase == 1);
        }
        ch = d->symbolCase == 1 ? tolower(ch) : toupper(ch);
    }
    // For this data type U is read as T, in the case the symbol list has at that point.
    if (d->dataType == 3 && (ch == 'U' || ch == 'u')) ch = d->symbolCase == 1 ? 't' : 'T';
    // Searching for NUL would find the end of the string and return a position past the last
    // symbol, so it is kept out.
    if (ch != 0) {
        const char* at = std::strchr(d->symbols, ch);
        if (at != nullptr) return static_cast<int>(at - d->symbols);
    }
    // A semicolon here means that the matrix ended before its cells were complete, which has a
    // message of its own.
    if (ch == ';')
        errorMsg(118, kMsg118);
    else
        errorMsg(308, kMsg308, ch, t + 1, c + 1);
    return kCodeError;
}

// Reads one label and returns the row its cells belong to, or -1 on failure. With storeNames the
// label becomes the name of taxon expected; with strict it is compared with the known name; with
// neither it is ignored and expected is returned. If seen is given, a strict read also refuses a
// taxon met before in the same pass.
int readTaxLabel(DataInfo* d, int expected, bool storeNames, bool strict, bool searchAll, RBSet* seen) {
    // Taxon names are kept whole, however long.
    std::string text;
    grdi.readingTaxonNames = true;
    if (readLongToken(text, nullptr, labelPunct(), validLabel, 0) < 0) return -1;
    // The lookup may hand back the very text it was given, in which case there is nothing to
    // assign.
    const char* mapped = mapStringUsingTransTable(getGlobalTaxLabelMap(), text.c_str());
    if (mapped != nullptr && mapped != text.c_str()) text = mapped;
    const char* label = text.c_str();
    int t = expected;
    if (storeNames) {
        if (isAllDigit(label) && label[0] != '\0') {
            if (nexOpt.allDigLab == 0) {
                errorMsg(333, kMsg333);
                return -1;
            }
            d->digitTaxNames = 1;
        }
        // A row without a name is named after its 1-based position, so expected 3 gives the name
        // 4.
        if (text.empty()) {
            text = std::to_string(expected + 1);
            label = text.c_str();
        }
        if (storeStringToList(d->taxLabels, label, static_cast<uint32_t>(expected)) != 0) return -1;
    } else if (strict) {
        const char* known = getStringFromList(d->taxLabels, static_cast<uint32_t>(expected));
        if (known == nullptr || stringCompare(known, label, 0) != 0) {
            // A leading label that differs may name another known taxon, and t then steers the
            // cells into that taxon's row. Otherwise the mismatch is just noted.
            if (searchAll) {
                t = findTaxonByName(d, label);
                if (t < 0) {
                    errorMsg(306,
                             "Unrecognized taxon identifier: \"%s\"\tYou can use the command \"Set "
                             "TaxlabMatch=Relaxed;\" (in a preceding VORN block or from the command-line) to "
                             "ignore taxon names in interleaved blocks following the first block, or after a "
                             "TaxLabels command has been issued.  Also check for a missing semicolon.",
                             label);
                    return -1;
                }
                if (t != expected) grdi.taxaOrderChanged = true;
            } else {
                grdi.taxaOrderChanged = true;
            }
        }
        if (seen != nullptr) {
            if (isItemInSet(seen, static_cast<uint32_t>(t))) {
                errorMsg(
                    307,
                    "Taxon \"%s\" has already been encountered in the current block.\tThis usually indicates "
                    "a problem earlier in the file, such as a missing row in a previous interleaved block.",
                    label);
                return -1;
            }
            addItemToSet(seen, static_cast<uint32_t>(t));
        }
    }
    // Relevant after a name search moved t: compact storage accepts a row at its own place only,
    // whereas full storage can take rows in a different order.
    if (d->compact && t != expected) {
        errorMsg(
            0, "Taxa must be input in a consistent order across blocks when using compact data storage.\t"
               "Either rearrange the input matrix rows or do \"set datastorage=full;\" from a VORN block or "
               "the command line before reading in the data.");
        return -1;
    }
    return t;
}

// The data set whose state-set table a CHARACTERS block continues: one that
// keeps the active data set's taxa and has its symbols reads its cells with a
// copy of the active table, so that the merge at END keeps every code of
// both blocks as it is.  Null otherwise (the block gets a table of its own,
// and the merge maps the codes).
static DataInfo* continuedTable(const DataInfo* d, const ReadDataInfo* rdi) {
    if (rdi->previous != nullptr) return rdi->previous;
    DataInfo* active = activeDataInfo();
    if (rdi->kind != kCharactersBlock || !rdi->sharesActiveTaxa || active == nullptr || active == d ||
        !d->mergeTaxa || (active->blockFlags & kDataHasChars) == 0 || active->stateMasks == nullptr)
        return nullptr;
    // Codes are positions in the symbol list, so the lists must agree in order as well as in
    // content before a table can be shared.
    if (std::strcmp(active->symbols, d->symbols) != 0 || active->respectCase != d->respectCase)
        return nullptr;
    return active;
}

// ---- public: MATRIX of character blocks ---------------------------------------------

int readCharMatrix(DataInfo* d, ReadDataInfo* rdi) {
    CellReader r;
    r.d = d;
    r.rdi = rdi;
    r.in = getActiveInput();
    r.nchar = d->nchar;
    // A block merged into existing taxa may hold fewer or more rows than the data set's taxon
    // count, and mergeNtax then gives the number to read.
    r.rows = d->mergeNtax > 0 ? static_cast<uint32_t>(d->mergeNtax) : d->ntax;
    r.compact = d->compact != 0;
    r.transposed = d->transpose != 0;
    r.comments = gSettings.recognizeNexusComments != 0;
    if (r.in == nullptr) return 1;

    if (r.compact) {
        d->patData = destroyRawPatData(d->patData);
        d->patData = createRawPatData(r.rows, d->nchar, d->nchar);
        if (d->patData == nullptr) return 1;
    }
    // Set after the early returns above and cleared near the end, so every path that sets the
    // explanation also removes it.
    setErrorExplanation(121, kExplain121);
    setStatusText("Reading data matrix...");
    rdi->matrixFound = true;
    int result = 1;
    if (initRawData(d, continuedTable(d, rdi), false) == 0) {
        rdi->taxaOrderChanged = false;
        rdi->gapInAmbiguity = false;
        buildEquateTable(r);
        // The first letter of this matrix decides the case anew, whatever an earlier matrix used.
        d->symbolCase = -1;
        r.directRows = !r.compact && d->rows != nullptr;
        r.directRuns = r.compact && !r.transposed && d->patData != nullptr;
        // Direct stores would also write the cells of eliminated characters, which storeXij leaves
        // out. One such character therefore sends the whole matrix through the general path.
        for (uint32_t c = 0; c < d->nchar && (r.directRows || r.directRuns); ++c)
            if (d->charFlags[c] & kCharEliminated) r.directRows = r.directRuns = false;
        // Until storeXij has decoded a symbol it stops a run, so the map never yields a code for a
        // character that has not been checked.
        std::memset(r.runMap, kRunStop, sizeof r.runMap);
        if (r.directRuns) {
            r.runBuf = static_cast<uint8_t*>(allocArray(1, d->nchar));
            // Lack of memory for the buffer is no error: the cells are then stored one at a time.
            if (r.runBuf == nullptr) r.directRuns = false;
        }
        result = r.transposed ? readTransposed(r) : readByTaxa(r);
        r.runBuf = static_cast<uint8_t*>(deallocArray(r.runBuf));
    }
    if (result == 0) {
        char token[16];
        if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 1) < 0 ||
            !isTokenSemicolon(token)) {
            errorMsg(314,
                     "Expecting semicolon (;) at end of data matrix found \"%s\".\tA common cause of this "
                     "error is "
                     "that 'NTax' or 'NChar' was specified incorrectly.",
                     getActiveCommentLevel() > 0 || token[0] == '\0' ? "end-of-file" : token);
            result = 1;
        }
    }
    if (result == 0) {
        if (rdi->taxaOrderChanged)
            myprintf("\nNote: Inclusion and/or order of taxa were not consistent across all blocks!\n");
        if (rdi->gapInAmbiguity)
            myprintf("\nWarning: One or more \"gap\" symbols were found in ambiguity combinations with other "
                     "states.  These have been reset to simple gaps.\n");
        forceBlankLine();
        trimStateSetTable(d);
    }
    clearErrorExplanation(121);
    // Helpers may report a user break as a plain failure, so the result is corrected here for the
    // caller.
    if (result != 0 && getAbortedStatus()) result = 2;
    return result;
}

int doMatrixCmd(DataInfo* d) {
    setStatusText("Processing 'Matrix' command...");
    if (d->nchar != 0) {
        myprintf("Valid character-state symbols: %s\n", d->symbols);
        myprintf("Missing data identified by '%c'\n", d->missingSym);
        if (d->gapSym != 0) myprintf("Gaps identified by '%c'\n", d->gapSym);
    }
    if (d->equates != nullptr) {
        // Must happen before readCharMatrix builds its equate table, or the missing symbol would
        // still be read as an equate there.
        dropMissingFromPredefinedEquate(d, d->missingSym);
        dropMissingFromPredefinedEquate(d, d->missingSymAlt);
        myprintf("\"Equate\" macros in effect:\n");
        for (const Equate* e = d->equates; e != nullptr; e = e->next) {
            if (e->symbols[0] == '\0') continue;
            char list[64];
            int n = 0;
            // Each symbol after the first takes two places, so n runs 1, 3, 5 up to 61 at most,
            // and the NUL still fits in the 64 bytes. Symbols beyond the 31st are not shown.
            for (const char* s = e->symbols; *s != '\0' && n < 60; ++s) {
                if (n > 0) list[n++] = ',';
                list[n++] = *s;
            }
            list[n] = '\0';
            myprintf("   %s ==> ", list);
            // The brackets match the way sets are written in a matrix: parentheses for
            // polymorphic, braces for uncertain, none for a single state.
            if (e->polymorphic)
                myprintf("(%s)\n", e->expansion);
            else if (std::strlen(e->expansion) == 1)
                myprintf("%s\n", e->expansion);
            else
                myprintf("{%s}\n", e->expansion);
        }
    }
    if (d->matchSym != 0) myprintf("Character-state symbol '%c' matches state in first taxon\n", d->matchSym);
    if (d->respectCase) myprintf("Case significant for alphabetic character-state symbols\n");
    return readCharMatrix(d, &grdi);
}

// ---- DISTANCES ------------------------------------------------------------------------

namespace {

UserDistances* gHeldDistances = nullptr;    // of the active data set
UserDistances* gPendingDistances = nullptr; // read by the DISTANCES block being read

// Frees the record with its arrays and returns null, so that a caller can release and clear a
// pointer in one statement. Null is allowed.
UserDistances* destroyUserDistances(UserDistances* u) {
    if (u != nullptr) {
        deallocArray(u->values);
        deallocArray(u->scaled);
        deallocArray(u->weights);
        deallocBlock(u);
    }
    return nullptr;
}

// Number of pairs of n taxa, the length of each triangle stored here: 10 for 5 taxa, and 0 for
// fewer than 2.
uint32_t halfSize(int32_t n) {
    return n < 2 ? 0 : static_cast<uint32_t>(n) * static_cast<uint32_t>(n - 1) / 2;
}

// Index of entry [i][j], i > j, of a lower triangle without diagonal.
inline size_t lowerIndex(int i, int j) {
    // Rows follow one another without gaps: [1][0] is 0, [2][0] is 1, [2][1] is 2 and [3][0] is 3.
    return static_cast<size_t>(i) * static_cast<size_t>(i - 1) / 2 + static_cast<size_t>(j);
}

constexpr int kDistanceTokenSize = 64;

// Reads a distance or weight matrix laid out by the DISTANCES FORMAT into
// values (lower triangle).  Returns 0 or 1.
int readDistanceMatrix(DataInfo* d, double* values, bool weights, UserDistances* u) {
    const int n = static_cast<int>(d->nActive);
    const int triangle = dataParam.triangle;
    const bool diagonal = dataParam.diagonal != 0;
    const int labels = d->labelPos;
    const char* punct = gSettings.numericPunct;
    char token[kDistanceTokenSize];
    uint32_t negatives = 0;
    int asymmetries = 0;
    double maxValue = 0.0;
    int maxDecimals = 0;
    for (int i = 0; i < n; ++i) {
        if (getAbortedStatus()) return 2;
        if (labels == 1 && readTaxLabel(d, i, !d->taxaDefined, d->taxaDefined != 0, false, nullptr) < 0)
            return 1;
        // Triangle 0 is lower, 1 is upper and 2 is full. For n = 4 and row i = 1 the columns run
        // 0..1, 1..3 and 0..3 in that order.
        const int from = triangle == 1 ? i : 0;
        const int to = triangle == 0 ? i : n - 1;
        for (int j = from; j <= to; ++j) {
            int decimals = 0;
            double v;
            if (j == i) {
                // A full matrix must have diagonal entries, a triangle only if the format says so.
                // They are read to get past them and not kept.
                if ((triangle == 2 || diagonal) && readBufferedDecimal(punct, &v, &decimals) == 0) {
                    if (readDistanceValue(punct, true, token, sizeof token, &decimals) == kDistanceReadFailed)
                        return 1;
                }
                continue;
            }
            // Tries the quick number reader first; a result of 0 sends the entry to the token
            // reader, which also reports errors.
            if (readBufferedDecimal(punct, &v, &decimals) == 0) {
                v = readDistanceValue(punct, false, token, sizeof token, &decimals);
                if (v == kDistanceReadFailed) return 1;
            }
            if (v < 0.0) {
                v = 0.0;
                ++negatives;
            }
            if (v > maxValue) maxValue = v;
            if (decimals > maxDecimals) maxDecimals = decimals;
            if (triangle == 0) {
                values[lowerIndex(i, j)] = v;
            } else if (triangle == 1 || j > i) {
                values[lowerIndex(j, i)] = v;
            } else {
                // In a full matrix the pair was stored when row j was read, so this is its second
                // value. Two different values are replaced by their mean, 0.2 and 0.4 by 0.3, and
                // the first five such pairs are listed.
                double& earlier = values[lowerIndex(i, j)];
                if (earlier != v) {
                    if (asymmetries == 0) warningMsg(343, "Distance matrix is not symmetric:");
                    if (asymmetries < 5)
                        myprintf("   d(%d,%d)=%.9f, d(%d,%d)=%.9f\n", i + 1, j + 1, v, j + 1, i + 1, earlier);
                    else if (asymmetries == 5)
                        myprintf("   (additional warnings suppressed)\n");
                    ++asymmetries;
                    earlier = (earlier + v) / 2.0;
                }
            }
        }
        if (labels == 2 && readTaxLabel(d, i, !d->taxaDefined, d->taxaDefined != 0, false, nullptr) < 0)
            return 1;
    }
    if (readNextDarkChar(nullptr) != ';')
        return errorMsg(
            344, "Expecting semicolon at end of distance matrix. Make sure 'NTax' is specified correctly.");
    if (asymmetries > 0) forceBlankLine();
    // A weight matrix leaves maxValue and maxDecimals alone, as they describe the distances in the
    // same record.
    if (!weights) {
        if (negatives > 0) warningMsg(342, "%u negative distances were reset to zero.", negatives);
        u->maxValue = maxValue;
        u->maxDecimals = maxDecimals;
    }
    return 0;
}

// m with m / scale == v bit for bit, when there is one of 32 bits.
bool scaledExactly(double v, double scale, int32_t* m) {
    const double x = v * scale;
    // The range is checked before the conversion, because converting a double that does not fit an
    // int32_t is undefined.
    if (!(x >= -2147483648.0 && x <= 2147483647.0)) return false; // NaN too
    const auto r = static_cast<int32_t>(std::nearbyint(x));
    const double back = double(r) / scale;
    // Bits are compared, not values. With scale 1000, 0.125 gives 125 and comes back exactly; with
    // scale 10, 0.15 gives 2, comes back as 0.2 and is refused.
    if (std::memcmp(&back, &v, sizeof v) != 0) return false; // also -0 against 0
    *m = r;
    return true;
}

// Holds the distances of u as integers scaled by 10^maxDecimals when every
// one of them comes back exactly (see UserDistances); else leaves them as
// doubles.  The integers take the first half of the doubles' block, entry k
// written over bytes no later entry is read from, and the block is then
// shrunk: the matrix never takes more memory than as read.
void holdScaledWhenExact(UserDistances* u, uint32_t size) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // More than nine decimals have no entry in the table and stay doubles, and a record without
    // pairs has no values to convert.
    if (u->values == nullptr || u->maxDecimals < 0 || u->maxDecimals > 9) return;
    const double scale = kPowersOfTen[u->maxDecimals];
    int32_t m;
    // Every entry is tested before the first is overwritten, since a conversion in place could not
    // be undone halfway.
    for (uint32_t k = 0; k < size; ++k)
        if (!scaledExactly(u->values[k], scale, &m)) return;
    auto* bytes = reinterpret_cast<unsigned char*>(u->values);
    // Entry k is read from byte 8k and written at byte 4k: for k = 3 it is read from 24..31 and
    // written to 12..15, while the next read starts at 32.
    for (uint32_t k = 0; k < size; ++k) {
        double v;
        std::memcpy(&v, bytes + size_t(k) * sizeof(double), sizeof v);
        scaledExactly(v, scale, &m);
        std::memcpy(bytes + size_t(k) * sizeof(int32_t), &m, sizeof m);
    }
    void* block = u->values;
    reallocArray(&block, size, sizeof(int32_t), size); // on failure the block stays whole: still right
    // From here on scaled owns the block. copyUserDistances picks the form by whether values is
    // null, so the two must not both be set.
    u->values = nullptr;
    u->scaled = static_cast<int32_t*>(block);
    u->scale = scale;
}

} // namespace

// Writes the lower triangle in lowerIndex order; out must have room for n(n-1)/2 doubles.
void copyUserDistances(const UserDistances* u, double* out) {
    const size_t size = halfSize(u->n);
    if (u->values != nullptr) {
        if (size > 0) std::memcpy(out, u->values, size * sizeof(double));
        return;
    }
    const int32_t* m = u->scaled;
    // The division is the same one scaledExactly tested. Multiplying by the reciprocal could give
    // different last bits.
    const double scale = u->scale;
    for (size_t k = 0; k < size; ++k)
        out[k] = double(m[k]) / scale;
}

double readDistanceValue(const char* punct, bool isDiagonal, char* buffer, int bufferSize, int* decimals) {
    *decimals = 0;
    if (readSpecialToken(buffer, bufferSize, nullptr, punct, nullptr, 0) < 0) return kDistanceReadFailed;
    if (isTokenSemicolon(buffer)) {
        errorMsg(118, kMsg118);
        return kDistanceReadFailed;
    }
    // The token has been consumed but is not parsed, so a diagonal may hold a placeholder that is
    // no number.
    if (isDiagonal) return 0.0;
    double v = 0.0;
    if (stringToDouble(buffer, &v) != 0) {
        errorMsg(
            341,
            "Invalid distance value: %s\tThis error often arises because the matrix format has been "
            "specified "
            "incorrectly (e.g., lower triangular, lower triangular with diagonal, or full).  Also make sure "
            "that the number of taxa was specified correctly for Phylip and relaxed Phylip formats.",
            buffer);
        return kDistanceReadFailed;
    }
    *decimals = countDecimalPlaces(buffer);
    return v;
}

int readAndStoreDistanceMatrix(DataInfo* d) {
    // An earlier pending matrix is dropped first, so a failed read leaves no pending distances at
    // all.
    gPendingDistances = destroyUserDistances(gPendingDistances);
    UserDistances* u = static_cast<UserDistances*>(allocBlock(sizeof(UserDistances)));
    if (u == nullptr) return 1;
    u->n = static_cast<int32_t>(d->nActive);
    const uint32_t size = halfSize(u->n);
    if (size > 0) {
        u->values = static_cast<double*>(allocArray(sizeof(double), size));
        if (u->values == nullptr) {
            destroyUserDistances(u);
            return 1;
        }
    }
    grdi.matrixFound = true;
    setStatusText("Reading distance matrix...");
    const int result = readDistanceMatrix(d, u->values, false, u);
    clearStatusText();
    if (result != 0) {
        destroyUserDistances(u);
        return result;
    }
    // Needs maxDecimals, which is known once the whole matrix has been read.
    holdScaledWhenExact(u, size);
    gPendingDistances = u;
    myprintf("Distance matrix read and stored\n");
    // The data set is marked as having taxa and distances only after the read has succeeded.
    d->blockFlags |= kDataHasTaxa | kDataHasDistances;
    d->taxaDefined = 1;
    d->taxaStale = 1;
    d->taxaOrdered = 1;
    return 0;
}

int readAndStoreDistanceWts(DataInfo* d) {
    UserDistances* u = gPendingDistances;
    // Weights are accepted once, after a matrix. On any failure in this function the whole pending
    // record goes, the distances included, so a commit cannot pick up half of the block.
    if (u == nullptr || u->weights != nullptr) {
        if (u == nullptr)
            errorMsg(0,
                     "User-supplied weights must follow a distance matrix.\tDefine a distance matrix via a "
                     "'Matrix' command in the Distances block.");
        else
            errorMsg(0, "Only one weight matrix is allowed per distances block.");
        gPendingDistances = destroyUserDistances(gPendingDistances);
        return 1;
    }
    const uint32_t size = halfSize(u->n);
    if (size > 0) {
        // The array belongs to the record before reading starts, so destroying the record after a
        // failed read frees it as well.
        u->weights = static_cast<double*>(allocArray(sizeof(double), size));
        if (u->weights == nullptr) {
            gPendingDistances = destroyUserDistances(gPendingDistances);
            return 1;
        }
    }
    setStatusText("Reading distance weights...");
    const int result = readDistanceMatrix(d, u->weights, true, u);
    clearStatusText();
    if (result != 0) {
        gPendingDistances = destroyUserDistances(gPendingDistances);
        return result;
    }
    myprintf("User-supplied distance weights stored\n");
    return 0;
}

// The record stays the property of this module; the pointer is valid until the next release or
// commit, and null when no distances are held.
const UserDistances* getUserDistances() {
    return gHeldDistances;
}

void releaseUserDistances() {
    gHeldDistances = destroyUserDistances(gHeldDistances);
}

void commitPendingDistances() {
    // With nothing pending, the distances held so far stay in force.
    if (gPendingDistances == nullptr) return;
    destroyUserDistances(gHeldDistances);
    gHeldDistances = gPendingDistances;
    // Ownership has moved to the held record. Clearing this pointer keeps a later drop from
    // freeing the same memory.
    gPendingDistances = nullptr;
}

void dropPendingDistances() {
    gPendingDistances = destroyUserDistances(gPendingDistances);
}
