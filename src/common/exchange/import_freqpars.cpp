// FREQPARS files: allele frequencies per taxon and locus, laid out by a
// FORTRAN FORMAT given in the file.  Each locus becomes one standard
// character whose states are the distinct frequency profiles found there;
// a locus with real frequencies also gets a step matrix whose costs are half
// the summed absolute frequency differences between its profiles.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "src/common/exchange/fortran_format.h"
#include "src/common/exchange/import_readers.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kLineSize = 1024; // title and FORMAT lines
constexpr int kTokenSize = 256;
constexpr size_t kFieldBufferSize = 255; // the FORMAT reader's output buffer
constexpr int kMaxCodes = 64;            // state codes one locus may have
constexpr int kNoMemory = 24;            // refill: the line buffer could not grow
constexpr size_t kLocusNameMax = 127;

// Holds the current record for the FORMAT reader. loadNewInputLine hands out a pointer into it, so
// a later call that enlarges the buffer can leave an older record pointer stale.
std::vector<char> gFortranInputBuf;

// Codes run through a-z, 0-9, A-Z, '-' and '+', 64 symbols in all: code 27 gives '1', code 36
// gives 'A'. A negative code means no data and gives '?'. Codes above 63 would repeat '+', so
// kMaxCodes has to be enforced before symbols are written.
char stateSymbol(int code) {
    if (code < 0) return '?';
    if (code < 26) return char('a' + code);
    if (code < 36) return char('0' + (code - 26));
    if (code < 62) return char('A' + (code - 36));
    return code == 62 ? '-' : '+';
}

// Reports through message 917 with the FORMAT reader's own text; running out of memory returns 1
// with no message from here.
int formatError(int code) {
    if (code == kNoMemory) return 1;
    char buffer[64];
    return errorMsg(917, "%s", fortranFmtErrStr(code, buffer));
}

// Reads a whole-number token: 1 and *value, 0 at the end of the input.
int readNumberToken(char* token, long* value) {
    if (readSpecialToken(token, kTokenSize, nullptr, "", nullptr, 1) < 0) return 0;
    char* end = nullptr;
    *value = std::strtol(token, &end, 10);
    // A token that is not wholly a number, such as "12x", becomes 0, so the callers' tests for
    // values below 1 reject it and can quote the token.
    if (*end != '\0' || token[0] == '\0') *value = 0;
    return 1;
}

int skipRestOfLine() {
    int c;
    do {
        c = readNextChar();
    } while (c >= 0 && c != '\n');
    return c < 0 ? -1 : 0;
}

// One object reads the file in both passes. Calls must follow the file's order: readHead, then for
// each locus readLocusHead and one readAllele per allele. readAllele relies on the ntax and format
// that readHead stored.
struct FreqparsFile {
    std::string title;
    std::string format; // the FORMAT string
    long ntax = 0;
    long nloci = 0;
    std::vector<std::string> names; // NEXUS form
    // Receives each field the FORMAT reader delivers, so its content has to be copied or converted
    // before the next field is read. The extra byte leaves room for a terminator.
    char field[kFieldBufferSize + 1] = {};

    // The result points into format and field of this object, so neither may be moved or changed
    // while the parser is in use.
    FormatParserInfo parserInfo() {
        return FormatParserInfo{format.data(), format.size(), field, kFieldBufferSize, loadNewInputLine};
    }

    // The head of the file through the FORMAT line: 0, or 1 after an error.
    int readHead(bool check) {
        char line[kLineSize];
        if (readNextLine(kLineSize, line) < 0) return importEofError();
        title = line;
        char token[kTokenSize];
        if (!readNumberToken(token, &ntax)) return importEofError();
        if (ntax < 1) return errorMsg(914, "Expecting number of taxa found \"%s\"", token);
        if (!readNumberToken(token, &nloci)) return importEofError();
        if (nloci < 1) return errorMsg(915, "Expecting number of loci found \"%s\"", token);
        // Both passes come through here on the same object; without clearing, the second would
        // append every name again.
        names.clear();
        for (long t = 0; t < ntax; t++) {
            int r = readSpecialToken(token, kTokenSize, nullptr, "", nullptr, 1);
            if (r == kTokenOpenQuote) return 1;
            if (r < 0) return importEofError();
            char label[600];
            names.push_back(importLabel(token, label, sizeof label));
        }
        // The line after the names is read whole, so whatever still follows the last name on its
        // line is dropped first.
        if (skipRestOfLine() != 0) return importEofError();
        if (readNextLine(kLineSize, line) < 0) return importEofError();
        // A line beginning with OPTIONS, in any case, is passed over unread, and the line after it
        // is taken as the FORMAT.
        if (strncasecmp(line, "OPTIONS", 7) == 0 && readNextLine(kLineSize, line) < 0)
            return importEofError();
        format = line;
        // Testing the FORMAT here reports a bad one before any locus is read. The writing pass
        // reads the same line again and need not repeat the test.
        if (check) {
            FormatParserInfo info = parserInfo();
            if (int code = initFormatParser(&info); code != 0) return formatError(code);
        }
        return 0;
    }

    // A locus line: its name and number of alleles.  0, or 1 after an error.
    int readLocusHead(std::string* name, long* alleles) {
        char token[kTokenSize];
        int r = readSpecialToken(token, kTokenSize, nullptr, "", nullptr, 1);
        if (r == kTokenOpenQuote) return 1;
        if (r < 0) return importEofError();
        *name = token;
        if (name->size() > kLocusNameMax) name->resize(kLocusNameMax);
        if (!readNumberToken(token, alleles)) return importEofError();
        if (*alleles < 1) return errorMsg(916, "Expecting number of alleles found \"%s\"", token);
        // Allele records are read as whole lines, so the input has to stand at the start of a line
        // when readAllele begins.
        if (skipRestOfLine() != 0) return importEofError();
        return 0;
    }

    // One allele record: its name and ntax frequencies.  0, or 1 after an error.
    int readAllele(std::string* name, std::vector<float>* freqs) {
        // The parser is set up afresh for every allele record. The first field is the allele's
        // name, the next ntax fields are the frequencies in taxon order.
        FormatParserInfo info = parserInfo();
        if (int code = initFormatParser(&info); code != 0) return formatError(code);
        // Code 10 is what loadNewInputLine returns when no line is left, so it is reported as the
        // end of the file and not as a FORMAT error.
        if (int code = formatGetText(); code != 0) return code == 10 ? importEofError() : formatError(code);
        *name = field;
        freqs->assign(size_t(ntax), 0.0f);
        for (long t = 0; t < ntax; t++) {
            if (int code = formatGetRealText(); code != 0)
                return code == 10 ? importEofError() : formatError(code);
            (*freqs)[size_t(t)] = std::strtof(field, nullptr);
        }
        return 0;
    }
};

// A locus with at least two profiles, kept for the assumptions block. Since other loci are not
// stored, index holds its place among all loci, counted from 0.
struct Locus {
    std::string name;
    int states = 0;
    long index = 0;
    std::vector<double> costs; // states x states, or empty without a step matrix
};

} // namespace

// Called by the FORMAT reader for its next record: reads one input line and returns it as exactly
// width characters. With width 5, "ab" becomes "ab" and three blanks, while "abcdefg" becomes
// "abcde". Returns 0, 10 when no input is left, or kNoMemory.
int loadNewInputLine(char** record, unsigned* length, unsigned width) {
    if (gFortranInputBuf.size() < size_t(width) + 1) {
        try {
            gFortranInputBuf.resize(size_t(width) + 1);
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
    }
    InputInfo* in = getActiveInput();
    if (in != nullptr) in->charPos = {in->offset, in->line};
    unsigned n = 0;
    int c = readNextChar();
    // Only an end of input before the first character counts as the end; a last line without a
    // line end is still delivered.
    if (c < 0) return 10;
    while (c >= 0 && c != '\n') {
        // Characters beyond width are read but not stored, so the next call starts on the next
        // line.
        if (n < width) {
            gFortranInputBuf[n++] = char(c);
        }
        c = readNextChar();
    }
    // Short records are padded, so blank trailing fields read as blank fields.
    for (unsigned i = n; i < width; i++)
        gFortranInputBuf[i] = ' ';
    gFortranInputBuf[width] = '\0';
    *record = gFortranInputBuf.data();
    *length = width;
    return 0;
}

// Works in two passes over the input. Even in the second, the codes of all loci are collected
// before the Format line is written, because its symbol list depends on the locus with the most
// profiles and its missing symbol on whether any taxon lacks data.
int importFreqpars(ResizText* text) {
    ImportTokenizerScope scope;
    gFortranInputBuf.assign(256, ' ');
    FreqparsFile file;

    // Check pass: structure, counts and the FORMAT, before anything is written.
    if (file.readHead(true) != 0) return 1;
    for (long l = 0; l < file.nloci; l++) {
        if (gAborted_.load() != 0) return 1;
        std::string name;
        long alleles = 0;
        if (file.readLocusHead(&name, &alleles) != 0) return 1;
        std::string allele;
        std::vector<float> freqs;
        for (long a = 0; a < alleles; a++)
            if (file.readAllele(&allele, &freqs) != 0) return 1;
    }

    // Writing pass.
    rewindActiveInput();
    if (file.readHead(false) != 0) return 1;
    eprintf(text, "[!Title=%s]\n\nBegin data;\n\tDimensions ntax=%ld nchar=%ld;\n", file.title.c_str(),
            file.ntax, file.nloci);
    // Rows are taxa and columns are loci; -1 stays where a taxon has no data and is written as
    // '?'.
    std::vector<std::vector<int>> codes(size_t(file.ntax), std::vector<int>(size_t(file.nloci), -1));
    std::vector<Locus> loci;
    int mostCodes = 0;
    bool anyMissing = false;
    for (long l = 0; l < file.nloci; l++) {
        Locus locus;
        long alleles = 0;
        if (file.readLocusHead(&locus.name, &alleles) != 0) return 1;
        locus.index = l;
        std::vector<std::vector<float>> freqs(static_cast<size_t>(alleles));
        std::string allele;
        // Stays false when every frequency is 0 or 1. Such a locus gets no step matrix and is left
        // to the unordered type.
        bool real = false;
        for (long a = 0; a < alleles; a++) {
            if (file.readAllele(&allele, &freqs[size_t(a)]) != 0) return 1;
            for (float f : freqs[size_t(a)])
                if (f != 0.0f && f != 1.0f) real = true;
        }
        // Each taxon's profile: the first taxon with an equal one stands for its code.
        std::vector<long> representatives;
        for (long t = 0; t < file.ntax; t++) {
            double sum = 0.0;
            for (long a = 0; a < alleles; a++)
                sum += freqs[size_t(a)][size_t(t)];
            // Frequencies that sum to zero mean the taxon was not scored at this locus: it keeps
            // code -1 and founds no profile.
            if (sum == 0.0) {
                anyMissing = true;
                continue;
            }
            int code = -1;
            // Profiles must match exactly, and codes follow the order of first appearance: taxa
            // with (1, 0), (0.5, 0.5) and (1, 0) get codes 0, 1 and 0.
            for (size_t k = 0; k < representatives.size() && code < 0; k++) {
                bool same = true;
                for (long a = 0; a < alleles && same; a++)
                    same = freqs[size_t(a)][size_t(t)] == freqs[size_t(a)][size_t(representatives[k])];
                if (same) code = int(k);
            }
            if (code < 0) {
                code = int(representatives.size());
                representatives.push_back(t);
            }
            codes[size_t(t)][size_t(l)] = code;
        }
        const int n = int(representatives.size());
        mostCodes = std::max(mostCodes, n);
        // A locus with one profile or none still has its column in the matrix but needs no entry
        // for the assumptions block.
        if (n > 1) {
            locus.states = n;
            // Above kMaxCodes profiles the import is refused after the loop, so the n x n costs
            // are not worked out.
            if (real && n <= kMaxCodes) {
                locus.costs.assign(size_t(n) * size_t(n), 0.0);
                for (int i = 0; i < n; i++)
                    for (int j = i + 1; j < n; j++) {
                        // For the profiles (0.5, 0.5) and (1, 0) the differences add up to 1 and
                        // the cost is 0.5. Two profiles that each sum to 1 and share no allele
                        // cost 1, the largest value for such profiles.
                        double cost = 0.0;
                        for (long a = 0; a < alleles; a++)
                            cost += std::fabs(freqs[size_t(a)][size_t(representatives[size_t(i)])] -
                                              freqs[size_t(a)][size_t(representatives[size_t(j)])]);
                        cost *= 0.5;
                        // The cost is the same in both directions, so both halves are filled; the
                        // diagonal keeps its 0.
                        locus.costs[size_t(i * n + j)] = cost;
                        locus.costs[size_t(j * n + i)] = cost;
                    }
            }
            loci.push_back(std::move(locus));
        }
    }
    if (mostCodes > kMaxCodes)
        return errorMsg(
            918, "Cannot convert FREQPARS matrices having more than 64 allelic frequency combinations at "
                 "any locus.");

    // From code 36 on, the symbols are capitals of letters already used for codes 0 to 25, so with
    // 37 codes 'a' and 'A' are different states and case has to count.
    eprintf(text, "\tFormat %ssymbols=\"", mostCodes > 36 ? "respectCase " : "");
    for (int k = 0; k < mostCodes; k++)
        eputc(stateSymbol(k), text);
    eputc('"', text);
    if (anyMissing) eputs(" missing=?", text);
    eputs(";\n\tMatrix\n", text);
    size_t longest = 0;
    for (const std::string& name : file.names)
        longest = std::max(longest, name.size());
    for (long t = 0; t < file.ntax; t++) {
        eprintf(text, "%-*s ", int(longest), file.names[size_t(t)].c_str());
        for (long l = 0; l < file.nloci; l++)
            eputc(stateSymbol(codes[size_t(t)][size_t(l)]), text);
        eputc('\n', text);
    }
    eputs("\t;\nEnd;\n", text);

    eputs("\nBegin assumptions;\n", text);
    for (const Locus& locus : loci) {
        if (locus.costs.empty()) continue;
        char name[300];
        // The name passes through importLabel here and again in the typeset, so both places spell
        // the type alike.
        importLabel(locus.name.c_str(), name, sizeof name);
        eprintf(text, "\tUsertype %s = %u ", name, unsigned(locus.states));
        for (int k = 0; k < locus.states; k++)
            eputc(stateSymbol(k), text);
        eputc('\n', text);
        for (int i = 0; i < locus.states; i++) {
            eprintf(text, "\t\t[%c]", stateSymbol(i));
            for (int j = 0; j < locus.states; j++)
                eprintf(text, "%8.5f", locus.costs[size_t(i * locus.states + j)]);
            eputc('\n', text);
        }
        eputs("\t\t;\n", text);
    }
    // Assigns each step matrix to its character, counted from 1, and the unordered type to all
    // remaining characters.
    eputs("\ttypeset *manob =\n", text);
    for (const Locus& locus : loci) {
        if (locus.costs.empty()) continue;
        char name[300];
        eprintf(text, "\t\t%s:%ld,\n", importLabel(locus.name.c_str(), name, sizeof name), locus.index + 1);
    }
    eputs("\t\tunord:remainder\n\t\t;\nEnd;\n", text);
    // The buffer is global, so its memory is given up here and does not wait for the end of a
    // scope.
    gFortranInputBuf.clear();
    gFortranInputBuf.shrink_to_fit();
    return 0;
}
