// Hennig86 command files: every xread command (a matrix of the digit states
// 0 to 9) becomes a DATA block declaring the range of digits used, every
// tread command (trees on taxon numbers from 0) a TREES block; other commands
// are skipped.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "src/common/exchange/import_readers.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

#include "src/common/exchange/import_export_settings.h"

namespace {

constexpr const char* kHennigName = "Hennig86";
constexpr const char* kWhite = " \t\n\r";
constexpr int kCommandSize = 9; // command words: at most 8 characters
constexpr int kNameSize = 256;  // taxon names: at most 255 characters
constexpr int kNexusNameSize = 600;

// Whether token abbreviates word to at least two letters (ignoring case).
bool abbreviates(const char* token, const char* word) {
    // Comparing over the token's own length makes this a prefix test: "xr" and "XREAD" fit
    // "xread", but "x" and "xreads" do not.
    size_t n = std::strlen(token);
    return n >= 2 && n <= std::strlen(word) && strncasecmp(token, word, n) == 0;
}

// Reads a whole number token: the value, or -1.
long readCount(const char* token) {
    // The digit test turns away signs, so "-5" and "+5" give -1, as do "12a" and values above
    // 100000000.
    if (token[0] == '\0' || !std::isdigit(static_cast<unsigned char>(token[0]))) return -1;
    char* end = nullptr;
    long v = std::strtol(token, &end, 10);
    return *end == '\0' && v <= 100000000 ? v : -1;
}

// Skips through the next ';' outside quotes: 0, or -1 at the end of input.
int skipThroughSemicolon() {
    // A ';' between single quotes does not end the command. A doubled quote inside quoted text
    // turns the flag off and on again, which leaves it as it was.
    bool quoted = false;
    for (;;) {
        int c = readNextChar();
        if (c < 0) return -1;
        if (c == '\'') quoted = !quoted;
        if (c == ';' && !quoted) return 0;
    }
}

// Converts one xread: an optional quoted title, then the number of characters, the number of taxa,
// and for each taxon a name followed by its states. The range of digits is known only after the
// last state, so the Format line is written with a placeholder that is patched at the end.
int doXRead(ResizText* text) {
    setStatusText("Processing XREAD command...");
    char token[kNameSize];
    int r = readSpecialToken(token, sizeof token, kWhite, ";", nullptr, 1);
    if (r == kTokenOpenQuote) return 1;
    if (r < 0) return importEofError();
    // A quoted first token is the title; it becomes a comment, and the number of characters is the
    // token after it.
    if (r == kTokenQuoted) {
        eprintf(text, "\n[!%s]\n", token);
        r = readSpecialToken(token, sizeof token, kWhite, ";", nullptr, 1);
        if (r < 0) return r == kTokenOpenQuote ? 1 : importEofError();
    }
    long nchar = readCount(token);
    r = readSpecialToken(token, sizeof token, kWhite, ";", nullptr, 1);
    long ntax = r == kTokenUnquoted ? readCount(token) : -1;
    if (nchar < 0 || ntax < 0) return importMismatchError(kHennigName);

    eprintf(text, "\nBegin data;\n\tDimensions ntax=%ld nchar=%ld;\n", ntax, nchar);
    eputs("\tFormat symbols=\"", text);
    // Kept as an offset, which stays valid even if the buffer moves while the text grows. The
    // lowest digit later replaces the Y here and the highest the Z two places on.
    const uint32_t placeholder = getResizTextLength(text);
    eputs("Y~Z\";", text);
    eputs("\n\tMatrix\n", text);

    // Starting with the bounds crossed lets the first digit set both: the states 0, 2 and 1 end as
    // '0' and '2', which gives the symbols "0~2".
    int lowest = '9';
    int highest = '0';
    for (long t = 0; t < ntax; t++) {
        if (gAborted_.load() != 0) return 1;
        r = readSpecialToken(token, kNameSize, kWhite, ";", nullptr, 1);
        if (r == kTokenOpenQuote) return 1;
        if (r < 0) return importEofError();
        char name[kNexusNameSize];
        importLabel(token, name, sizeof name);
        eprintf(text, "%s\n", name);
        for (long c = 0; c < nchar; c++) {
            int ch;
            // States may be spread over several lines, so blanks and line ends between them are
            // not counted.
            do {
                ch = readNextChar();
            } while (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r');
            if (ch < 0) return importEofError();
            // The Format line written above declares no gap symbol, so a gap is turned into
            // missing data.
            if (ch == '-') {
                ch = '?';
            } else if (ch >= '0' && ch <= '9') {
                if (ch < lowest) lowest = ch;
                if (ch > highest) highest = ch;
            } else if (ch != '?') {
                return importStateError(ch, int(t + 1), int(c + 1));
            }
            eputc(ch, text);
        }
        eputc('\n', text);
    }
    if (skipThroughSemicolon() != 0) return importEofError();
    eputs("\t;\nEnd;\n", text);
    // Patches only when the text was built without error and all three placeholder characters lie
    // inside it.
    if (text->error == 0 && placeholder + 3 <= text->length) {
        text->buffer[placeholder] = char(lowest);
        text->buffer[placeholder + 2] = char(highest);
    }
    return 0;
}

// Copies the trees token by token, adding 1 to each taxon number and putting in the commas NEXUS
// needs: "(0 (1 2));" becomes "(1,(2,3));". A '*' ends one tree, a ';' ends the last tree and the
// list.
int doTRead(ResizText* text) {
    setStatusText("Processing TREAD command...");
    constexpr const char* kPunct = "()*;";
    char token[kNameSize];
    int r = readSpecialToken(token, sizeof token, kWhite, kPunct, nullptr, 1);
    if (r == kTokenOpenQuote) return 1;
    if (r < 0) return importEofError();
    if (r == kTokenQuoted) {
        eprintf(text, "\n[!%s]\n", token);
        r = readSpecialToken(token, sizeof token, kWhite, kPunct, nullptr, 1);
        if (r == kTokenOpenQuote) return 1;
        if (r < 0) return importEofError();
    }
    eputs("\nBegin trees;\n", text);
    int tree = 1;
    bool treeStarted = false;
    for (;;) {
        // The tree's head is written before its first token is handled, and again after each '*'
        // that has another tree behind it.
        if (!treeStarted) {
            eprintf(text, "\ttree hennig%d = [&U] ", tree);
            treeStarted = true;
        }
        const char first = token[0];
        if (first == '*' || first == ';') {
            eputs(";\n", text);
            treeStarted = false;
            tree++;
            if (first == ';') break;
            // A '*' right before the ';' ends the list without another tree.
            int next = peekNextChar(kWhite);
            if (next < 0) return importEofError();
            if (next == ';') {
                readNextChar();
                break;
            }
        } else {
            if (std::isdigit(static_cast<unsigned char>(first))) {
                eprintf(text, "%ld", std::strtol(token, nullptr, 10) + 1);
            } else if (std::strchr(kPunct, first) != nullptr) {
                eputs(token, text);
            } else {
                char name[kNexusNameSize];
                eputs(importLabel(token, name, sizeof name), text);
            }
            // A comma belongs after a taxon or a closed group when a sibling follows, so none is
            // written before ')', '*' or ';'. Peeking leaves the next character in the input for
            // the token reader below.
            if (first != '(') {
                int next = peekNextChar(kWhite);
                if (next < 0) return importEofError();
                if (next != ')' && next != '*' && next != ';') eputc(',', text);
            }
        }
        r = readSpecialToken(token, sizeof token, kWhite, kPunct, nullptr, 1);
        if (r == kTokenOpenQuote) return 1;
        if (r < 0) return importEofError();
    }
    eputs("End;\n", text);
    return 0;
}

} // namespace

// Converts the xread and tread commands in the order of the file. The end of the input between
// commands, or inside a skipped one, is a normal end; inside a converted command it is an error. A
// file with neither command is reported with message 905.
int importHennig(ResizText* text) {
    ImportTokenizerScope scope;
    bool found = false;
    int result = 0;
    for (;;) {
        char token[kCommandSize];
        int r = readSpecialToken(token, sizeof token, kWhite, ";", nullptr, 1);
        if (r == kTokenOpenQuote) {
            result = 1;
            break;
        }
        if (r < 0) break;
        if (r == kTokenUnquoted && abbreviates(token, "xread")) {
            found = true;
            if (doXRead(text) != 0) {
                result = 1;
                break;
            }
        } else if (r == kTokenUnquoted && abbreviates(token, "tread")) {
            found = true;
            if (doTRead(text) != 0) {
                result = 1;
                break;
            }
        } else if (!(token[0] == ';' && token[1] == '\0') && skipThroughSemicolon() != 0) {
            // A skipped command without its ';' simply ends the file. A lone ';' is not skipped
            // from, since that would swallow the command after it.
            break;
        }
    }
    // Every way out of the loop passes here, so the text set by doXRead or doTRead does not stay
    // on the status line.
    clearStatusText();
    if (result == 0 && !found)
        result = errorMsg(905, "No 'xread' or 'tread' command found in file \"%s\".", imprt.fromFile);
    return result;
}
