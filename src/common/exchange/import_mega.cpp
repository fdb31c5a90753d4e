// MEGA sequence files: a "#MEGA" line, a title and, in the newer style,
// commands beginning with '!' (among them Format, whose options set the data
// type, the declared counts and the symbols), then rows that each begin with
// '#' and a name, sequential or in interleaved blocks.  Quoted remarks and
// commands become NEXUS comments at the same places.

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "src/common/data/option_list_ids.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

constexpr const char* kMegaName = "MEGA";
constexpr int kTitleSize = 256; // title: at most 255 characters
constexpr int kNameSize = 50;   // row names: at most 49 characters
constexpr int kNexusNameSize = 200;

// Results of the row pass.
enum { kRowsOK = 0, kRowsMismatch = 1, kRowsReported = 2 };

// Taken before reading on, so that setInputPos can return to this place later. Needs an active
// input.
InputPos currentPos() {
    InputInfo* in = getActiveInput();
    return {in->offset, in->line};
}

// The header: 0, or 1 when it does not fit (the caller reports 902).
int doMegaHeader(bool write, ResizText* text) {
    // Both passes walk through the same header. With write false nothing is written, so text may
    // be null, and the Format command's options are set.
    char token[kTitleSize];
    if (readSpecialToken(token, sizeof token, nullptr, "", nullptr, 1) != kTokenUnquoted) return 1;
    if (strcasecmp(token, "#MEGA") != 0) return 1;
    int c;
    do {
        c = readNextChar();
    } while (c >= 0 && c != '\n');
    if (c < 0) return 1;

    if (readSpecialToken(token, sizeof token, nullptr, ":;", nullptr, 1) != kTokenUnquoted) return 1;
    // The '!' decides how the rest is read: the newer style goes on with commands, the older one
    // takes all lines up to the first '#' as part of the title comment.
    const bool newer = strcasecmp(token, "!TITLE") == 0;
    if (!newer && strcasecmp(token, "TITLE") != 0 && strcasecmp(token, "#TITLE") != 0) return 1;
    // The colon after the title word is optional and may have blanks on either side.
    c = readNextChar();
    while (c == ' ' || c == '\t')
        c = readNextChar();
    if (c == ':') {
        c = readNextChar();
        while (c == ' ' || c == '\t')
            c = readNextChar();
    }
    if (c < 0) return 1;
    if (c == '\n' || c == '\r') return 0; // an empty title ends the header
    std::string title;
    while (c >= 0 && c != '\n') {
        // Characters past the 255th are read but dropped, so the title still ends at the end of
        // its line.
        if (title.size() < kTitleSize - 1) title.push_back(char(c));
        c = readNextChar();
    }
    if (c < 0) return 1;
    // A ']' in the title would end the comment early.
    std::replace(title.begin(), title.end(), ']', ')');
    if (write) eprintf(text, "[!Title:%s", title.c_str());

    if (!newer) {
        // The title keeps a line of its own above the header lines.
        if (write) eputc('\n', text);
        // Every line up to the first one beginning with '#'.
        std::string line;
        for (;;) {
            c = readNextChar();
            if (c < 0) return 1;
            // Each turn of the loop begins at the start of a line, so a '#' further inside a line
            // is ordinary text. It is put back because the row reader needs it to recognise the
            // row.
            if (c == '#') {
                putCharBack(c);
                break;
            }
            line.clear();
            while (c >= 0 && c != '\n') {
                line.push_back(c == ']' ? ')' : char(c));
                c = readNextChar();
            }
            if (c < 0) return 1;
            if (write) {
                eputs(line.c_str(), text);
                eputc('\n', text);
            }
        }
        if (write) eputs("]\n", text);
        return 0;
    }

    // The title's comment is closed before the commands, as a Description writes a comment of its
    // own.
    if (write) eputs("\n]\n", text);
    for (;;) {
        // Taken before the '!' is read, so that a command not handled here can be given back
        // whole.
        const InputPos before = currentPos();
        c = readNextChar();
        if (c < 0) return 1;
        if (c == '#') {
            putCharBack(c);
            return 0;
        }
        // Line ends and other text between commands are passed over one character at a time and
        // not written.
        if (c != '!') continue;
        char word[64];
        if (readSpecialToken(word, sizeof word, nullptr, nullptr, nullptr, 1) != kTokenUnquoted) return 1;
        if (strcasecmp(word, "Format") == 0) {
            // The check pass has set the options; the writing pass passes over them.
            if (!write) {
                if (getCmdParams(kListMegaFormat, nullptr, "in MEGA Format command") <= 0) return 1;
            } else {
                for (c = readNextChar(); c >= 0 && c != ';'; c = readNextChar()) {
                }
                if (c < 0) return 1;
            }
        } else if (strcasecmp(word, "Description") == 0) {
            if (write) eputs("\n[!Description:", text);
            for (c = readNextChar(); c >= 0 && c != ';'; c = readNextChar())
                if (write) eputc(c == ']' ? ')' : c, text);
            if (c < 0) return 1;
            if (write) eputs("\n]\n", text);
        } else {
            // Left for the row reader, which keeps it as a comment.
            setInputPos(getActiveInput(), before);
            return 0;
        }
    }
}

// One object serves both passes. The check pass finds the name width and the counts, which the
// writing pass needs before its first row. run has to start where doMegaHeader left the input.
struct MegaRows {
    bool write;
    ResizText* text;
    int maxLabel = 0; // check pass result, read back by the writing pass
    int ntax = 0;
    long nchar = 0;

    // Raises the flag when '?' occurs although another missing symbol is set. It is never lowered
    // here; importMega resets it once per file.
    void noteQuestion() {
        if (imprt.missSymbol != '?') imprt.equateQuestion = true;
    }

    // A quoted remark after its opening quote: 0, or kRowsReported after 111.
    int remark() {
        if (write) eputc('[', text);
        for (;;) {
            int c = readNextChar();
            if (c < 0) {
                errorMsg(111, kMsg111);
                return kRowsReported;
            }
            if (c == '"' || c == ']') break;
            // An inner '[' would open a nested comment and is written as '('; a ']' cannot get
            // here because it ends the remark.
            if (write) eputc(c == '[' ? '(' : c, text);
        }
        if (write) eputc(']', text);
        return 0;
    }

    // Reads rows up to the end of the input. The first row of a block fixes the length that the
    // block's other rows must have. A sequential file is a single block; in an interleaved one an
    // empty line ends the block and the rows are counted from the start again.
    int run() {
        const bool interleaved = imprt.interleaved;
        int rowInBlock = 0;
        long blockCount = 0;
        long total = 0;
        int rows = 0;
        for (;;) {
            if (gAborted_.load() != 0) return kRowsReported;
            // Between rows.
            int c = readNextChar();
            if (c < 0) break;
            if (c == '"') {
                if (int r = remark(); r != 0) return r;
                continue;
            }
            // Commands among the rows are kept as comments through their ';', with both kinds of
            // bracket replaced so that the comment stays whole.
            if (c == '!') {
                if (write) eputc('[', text);
                for (c = readNextChar(); c >= 0 && c != ';'; c = readNextChar())
                    if (write) eputc(c == ']' ? ')' : c == '[' ? '(' : c, text);
                if (c < 0) return kRowsMismatch;
                if (write) eputc(']', text);
                continue;
            }
            if (c == '?') noteQuestion();
            if (c != '#') {
                if (write) eputc(c, text);
                continue;
            }

            // A row.
            const InputPos rowStart = currentPos();
            char raw[kNameSize];
            int r = readImportWord(raw, sizeof raw);
            if (r < 0) return kRowsReported;
            if (r == 0) return kRowsMismatch;
            char name[kNexusNameSize];
            importLabel(raw, name, sizeof name);
            if (!write)
                maxLabel = std::max(maxLabel, int(std::strlen(name)));
            else
                eprintf(text, "%-*s  ", maxLabel, name);
            rowInBlock++;
            long count = 0;
            // True until the first state or the end of the name's line. Meanwhile blanks are not
            // copied and that line end is dropped, so a sequence starting below its name is
            // written beside it.
            bool onNameLine = true;
            int last = 0;
            for (;;) {
                c = readNextChar();
                if (c < 0) break;
                // An interleaved row ends with its line, a sequential one at the next '#', which
                // is put back so that the outer loop sees the new row.
                if (interleaved && c == '\n') break;
                if (!interleaved && c == '#') {
                    putCharBack(c);
                    break;
                }
                if (c == '"') {
                    if (int q = remark(); q != 0) return q;
                    continue;
                }
                const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
                if (!blank) {
                    if (c == '?') noteQuestion();
                    count++;
                    onNameLine = false;
                }
                if (c == '\n') {
                    if (onNameLine) {
                        onNameLine = false;
                        continue;
                    }
                }
                // Later line ends of a sequential row are copied, so a long sequence keeps its
                // division into lines.
                if (write && !(onNameLine && blank)) {
                    eputc(c, text);
                    last = c;
                }
            }
            // The line end that closes an interleaved row was read but not copied, so it is always
            // added here; a sequential row gets one only if its copied text does not already end
            // with it.
            if (write && (interleaved || last != '\n')) eputc('\n', text);
            if (rowInBlock == 1) {
                // A row without any state cannot set the length of a block, so the file is taken
                // as not fitting the format.
                if (count == 0) return kRowsMismatch;
                blockCount = count;
                // Blocks of 60, 60 and 20 characters add up to 140 sites, while in a sequential
                // file the first row alone gives the number.
                if (interleaved)
                    total += count;
                else
                    total = count;
            } else if (count != blockCount) {
                // Sets the input back to just after the row's '#' before the error is reported, as
                // reading has already gone past the row.
                setInputPos(getActiveInput(), rowStart);
                importRowLengthError(rowInBlock, name, int(count), interleaved, int(blockCount));
                return kRowsReported;
            }
            // Kept apart from rowInBlock, which returns to 0 when a block ends and would lose the
            // number of taxa.
            rows = rowInBlock;
            if (interleaved) {
                // Looks at the start of the next line: if it holds only blanks the block is over,
                // otherwise its first other character is put back for the outer loop.
                c = readNextChar();
                while (c == ' ' || c == '\t' || c == '\r')
                    c = readNextChar();
                if (c < 0) break;
                if (c == '\n') {
                    if (write) eputc('\n', text);
                    rowInBlock = 0;
                } else {
                    putCharBack(c);
                }
            }
        }
        if (rows == 0) {
            importEofError();
            return kRowsReported;
        }
        ntax = rows;
        nchar = total;
        if (!write) {
            // A declared count that differs only gives a warning, and the counted value is used.
            // Testing in the check pass alone keeps the warning from appearing twice.
            if (imprt.nseqs != 0 && imprt.nseqs != ntax)
                myprintf("\nWarning: Number of taxa specified in MEGA format statement does not match file "
                         "contents.\n");
            if (imprt.nsites != 0 && imprt.nsites != nchar)
                myprintf("\nWarning: Number of sites specified in MEGA format statement does not match file "
                         "contents.\n");
        }
        return kRowsOK;
    }
};

} // namespace

// Runs header and rows once to check and count, then rewinds and runs both again to write, because
// the dimensions and the width of the name column have to be known before the first row is
// written.
int importMega(ResizText* text) {
    ImportTokenizerScope scope;
    // Cleared so that nothing declared in an earlier file carries over; the other settings keep
    // their values unless this file's Format command changes them.
    imprt.nseqs = 0;
    imprt.nsites = 0;
    imprt.equateQuestion = false;
    imprt.megaDataType = -1;
    if (doMegaHeader(false, nullptr) != 0) return importMismatchError(kMegaName);
    MegaRows rows;
    rows.write = false;
    rows.text = text;
    int r = rows.run();
    if (r == kRowsMismatch) return importMismatchError(kMegaName);
    if (r != kRowsOK) return 1;

    rewindActiveInput();
    eputs("\nBegin data;\n", text);
    // The title and descriptions land as comments inside the DATA block, ahead of its Dimensions
    // line.
    if (doMegaHeader(true, text) != 0) return importMismatchError(kMegaName);
    eprintf(text, "\tDimensions ntax=%d nchar=%ld;\n", rows.ntax, rows.nchar);
    // Comes after the check pass, which may have changed the symbols and equateQuestion in imprt.
    appendImportFormatLine(text, nullptr, true);
    // The same object is run again because it still holds maxLabel; the row and site counters of
    // run are local and start afresh.
    rows.write = true;
    r = rows.run();
    if (r == kRowsMismatch) return importMismatchError(kMegaName);
    if (r != kRowsOK) return 1;
    eputs("\t;\nEnd;\n", text);
    return 0;
}
