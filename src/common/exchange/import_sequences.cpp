// Sequence files: FASTA, NBRF/PIR and GCG MSF.  Each gives one DATA block
// whose rows are the sequences in file order.  FASTA and PIR hold one
// sequence per record, of equal lengths; MSF holds an interleaved alignment
// of declared length, whose letters are checked against the data type.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "zek/base/strings.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kFastaLabelSize = 1024; // a FASTA label: at most 1023 characters
constexpr int kPirNameSize = 128;     // a PIR name: at most 127 characters
constexpr int kNexusLabelSize = 2100; // a label in NEXUS form (quotes may double)
constexpr uint32_t kChunk = 8192;     // states gathered before they are appended

inline bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next character that is not a blank, tab or line end; -1 at the end.
int nextDarkChar() {
    int c;
    do {
        c = readNextChar();
    } while (isBlank(c));
    return c;
}

// Skips to the end of the line: 0 after the line feed, -1 at the end of input.
int skipLine() {
    int c;
    do {
        c = readNextChar();
    } while (c >= 0 && c != '\n');
    return c < 0 ? -1 : 0;
}

// ---- FASTA ------------------------------------------------------------------------

constexpr const char* kFastaName = "FASTA";

int sequenceLengthError(const char* label, bool shorter) {
    return errorMsg(910, "Sequence \"%s\" is %s than previous sequence(s).", label,
                    shorter ? "shorter" : "longer");
}

struct FastaMeasures {
    int ntax = 0;
    long nchar = -1; // -1 until the first record
    int maxLabel = 0;
};

// The map of readMappedRun for the states of a FASTA record: a character
// stands for itself, and those the record loop must see stop the run.
struct FastaStateMap {
    uint8_t map[256];
    FastaStateMap() {
        for (int c = 0; c < 256; ++c)
            map[c] = (c < 32 || c == 127 || c == ' ' || c == '>' || c == ';' || c == kRunStop) ? kRunStop
                                                                                               : uint8_t(c);
    }
};

const FastaStateMap& fastaStates() {
    static const FastaStateMap states;
    return states;
}

// Room for kChunk states: at the end of *states when writing (grown by
// kChunk; the caller trims it to what was read), else in *scratch.
uint8_t* stateRoom(bool write, std::string* states, std::vector<uint8_t>* scratch) {
    if (!write) {
        scratch->resize(kChunk);
        return scratch->data();
    }
    const size_t at = states->size();
    states->resize(at + kChunk);
    return reinterpret_cast<uint8_t*>(states->data() + at);
}

// One pass over a FASTA file.  The first pass measures and ends by writing
// the block header; the second writes the rows and the block end.
int readFastaFile(bool write, FastaMeasures* m, ResizText* text) {
    std::string states;
    states.reserve(2 * kChunk);
    std::vector<uint8_t> scratch;
    int taxa = 0;
    for (;;) {
        int c = nextDarkChar();
        if (c < 0) break;
        if (c == ';') {
            skipLine();
            continue;
        }
        if (c != '>') return importMismatchError(kFastaName);
        if (gAborted_.load() != 0) return 1;

        char raw[kFastaLabelSize];
        int r = readImportWord(raw, sizeof raw);
        if (r < 0) return 1;
        if (r == 0) break;
        // The rest of the header line is a description.
        if (skipLine() != 0) return importEofError();
        char label[kNexusLabelSize];
        importLabel(raw, label, sizeof label);
        const int labelLength = int(std::strlen(label));
        if (write)
            eprintf(text, "%-*s ", m->maxLabel, label);
        else if (labelLength > m->maxLabel)
            m->maxLabel = labelLength;

        long count = 0;
        for (;;) {
            // The states of a line are taken a run at a time; what ends a
            // run (a line end, a blank, '>', ';', a control character) is
            // read below.
            for (;;) {
                uint8_t* room = stateRoom(write, &states, &scratch);
                const int32_t got = readMappedRun(fastaStates().map, room, int32_t(kChunk));
                if (write) states.resize(states.size() - kChunk + size_t(got));
                if (got == 0) break;
                count += got;
                if (write) {
                    if (states.size() >= kChunk) {
                        appendResizText(text, states.data(), uint32_t(states.size()));
                        states.clear();
                    }
                }
            }
            c = readNextChar();
            if (c < 0) break;
            if (c == '>') {
                putCharBack(c);
                break;
            }
            if (isBlank(c)) continue;
            if (c == ';') {
                if (skipLine() != 0) break;
                continue;
            }
            count++;
            if (write) {
                states.push_back(char(c));
                if (states.size() >= kChunk) {
                    appendResizText(text, states.data(), uint32_t(states.size()));
                    states.clear();
                }
            }
        }
        if (write) {
            states.push_back('\n');
            appendResizText(text, states.data(), uint32_t(states.size()));
            states.clear();
        }
        taxa++;
        if (m->nchar < 0) {
            m->nchar = count;
        } else if (count != m->nchar) {
            return sequenceLengthError(label, count < m->nchar);
        }
    }
    if (!write) {
        // An interrupt ends the input early: the file may hold more.
        if (gAborted_.load() != 0) return 1;
        // A file without a single record (empty, blank or comments only) is
        // not a FASTA file.
        if (taxa == 0) return importMismatchError(kFastaName);
        m->ntax = taxa;
        eprintf(text, "Begin data;\n\tDimensions ntax=%d nchar=%ld;\n", taxa, m->nchar < 0 ? 0 : m->nchar);
        appendImportFormatLine(text, nullptr, false);
    } else {
        eputs("\t;\nEnd;\n", text);
    }
    return 0;
}

// ---- NBRF/PIR -------------------------------------------------------------------

constexpr const char* kPirName = "NBRF/PIR";
enum PirKind { kPirNone = 0, kPirDNA = 1, kPirRNA = 2, kPirNucleotide = 3, kPirProtein = 4 };

int pirUnsupported(int kind) {
    return errorMsg(909, "Unsupported NBRF/PIR format: %c", kind);
}

// The kind after a record of kind letter c; -1 after an error.
int nextPirKind(int current, int c) {
    const bool dna = c == 'D';
    const bool rna = c == 'R';
    const bool protein = c == 'F' || c == 'P';
    if (!dna && !rna && !protein) return pirUnsupported(c), -1;
    if (current == kPirNone) return dna ? kPirDNA : rna ? kPirRNA : kPirProtein;
    if ((protein && current != kPirProtein) || (!protein && current == kPirProtein)) {
        errorMsg(911, "You cannot mix different sequence types in the same NBRF/PIR file.");
        return -1;
    }
    if ((dna && current == kPirRNA) || (rna && current == kPirDNA)) return kPirNucleotide;
    return current;
}

// Skips through the next ';' of a record's first line: 0, or 1 after error 119.
int skipToSemicolon() {
    int c;
    do {
        c = readNextChar();
    } while (c >= 0 && c != ';');
    if (c < 0) return errorMsg(119, kMsg119, "end-of-file");
    return 0;
}

// Reads a record's name into label (NEXUS form): 1 read, 0 at the end of the
// input, -1 after an error.
int readPirName(char* label, size_t size) {
    char raw[kPirNameSize];
    int r = readImportWord(raw, sizeof raw);
    if (r <= 0) return r;
    importLabel(raw, label, size);
    return 1;
}

int importPirFile(ResizText* text) {
    int kind = kPirNone;
    int ntax = 0;
    long nchar = -1;
    int maxLabel = 0;
    char label[kNexusLabelSize];
    for (;;) {
        int c = nextDarkChar();
        if (c < 0) break;
        if (c != '>') return importMismatchError(kPirName);
        c = nextDarkChar();
        if (c < 0) return importMismatchError(kPirName);
        kind = nextPirKind(kind, c);
        if (kind < 0) return 1;
        if (nextDarkChar() < 0) return importMismatchError(kPirName);
        if (skipToSemicolon() != 0) return 1;
        int named = readPirName(label, sizeof label);
        if (named < 0) return 1;
        if (named == 0) break;
        maxLabel = std::max(maxLabel, int(std::strlen(label)));
        // The rest of the name line and the description line.
        if (skipLine() != 0 || skipLine() != 0) return importEofError();
        long count = 0;
        for (;;) {
            c = readNextChar();
            if (c < 0) return importEofError();
            if (c == '*') break;
            if (!isBlank(c)) count++;
        }
        ntax++;
        if (nchar < 0)
            nchar = count;
        else if (count != nchar)
            return sequenceLengthError(label, count < nchar);
    }
    if (ntax == 0) return importMismatchError(kPirName);

    static constexpr const char* kKindNames[] = {"", "dna", "rna", "nucleotide", "protein"};
    eprintf(text, "Begin data;\n\tDimensions ntax=%d nchar=%ld;\n", ntax, nchar);
    eprintf(text, "\tFormat datatype=%s gap=-;\n\tMatrix\n", kKindNames[kind]);

    rewindActiveInput();
    std::string states;
    for (int t = 0; t < ntax; t++) {
        if (skipToSemicolon() != 0) return 1;
        if (readPirName(label, sizeof label) <= 0) return 1;
        eprintf(text, "%-*s ", maxLabel, label);
        if (skipLine() != 0 || skipLine() != 0) return importEofError();
        states.clear();
        while (long(states.size()) < nchar) {
            int c = readNextChar();
            if (c < 0) return importEofError();
            if (!isBlank(c)) states.push_back(char(c));
        }
        states.push_back('\n');
        appendResizText(text, states.data(), uint32_t(states.size()));
    }
    eputs("\t;\nEnd;\n", text);
    return 0;
}

// ---- GCG MSF --------------------------------------------------------------------

constexpr const char* kMsfName = "GCG/MSF";

// Searches for a token equal to word (ignoring case): 1 found, 0 not.
int findToken(const char* word) {
    char token[256];
    for (;;) {
        int r = readSpecialToken(token, sizeof token, nullptr, "", nullptr, 1);
        if (r == kTokenOpenQuote) {
            // An apostrophe inside a header line: skip the rest of it.
            continue;
        }
        if (r < 0) return 0;
        if (strcasecmp(token, word) == 0) return 1;
    }
}

// Reads one line into line (without the line feed): 0, or -1 at the end of
// the input with nothing read.
int readRawLine(std::string* line) {
    line->clear();
    int c = readNextChar();
    if (c < 0) return -1;
    while (c >= 0 && c != '\n') {
        line->push_back(char(c));
        c = readNextChar();
    }
    return 0;
}

int importMsfFile(ResizText* text) {
    char token[256];
    if (!findToken("MSF:")) return importMismatchError(kMsfName);
    if (readSpecialToken(token, sizeof token, nullptr, "", nullptr, 1) < 0)
        return importMismatchError(kMsfName);
    char* end = nullptr;
    long nchar = std::strtol(token, &end, 10);
    if (*end != '\0' || nchar < 0) return importMismatchError(kMsfName);
    if (!findToken("Type:")) return importMismatchError(kMsfName);
    int kindLetter = nextDarkChar();
    if (kindLetter < 0) return importMismatchError(kMsfName);
    const bool nucleotide = kindLetter == 'N' || kindLetter == 'n';
    // The ".." that ends the header; its line is remembered.
    int dotsLine = -1;
    for (;;) {
        int r = readSpecialToken(token, sizeof token, nullptr, "", nullptr, 1);
        if (r == kTokenOpenQuote) continue;
        if (r < 0) return importMismatchError(kMsfName);
        if (std::strcmp(token, "..") == 0) {
            dotsLine = getActiveInput()->line;
            break;
        }
    }

    // The header becomes a NEXUS comment: every line through the one after "..".
    rewindActiveInput();
    std::string line;
    eputs("\n[", text);
    for (int i = 0; i <= dotsLine + 1; i++) {
        if (readRawLine(&line) < 0) break;
        // A ']' would end the comment early.
        for (char& ch : line)
            if (ch == ']' || ch == '[') ch = ch == '[' ? '(' : ')';
        appendResizText(text, line.data(), uint32_t(line.size()));
        eputc('\n', text);
    }
    eputs("]\n\n", text);

    // Name lines up to "//".
    std::vector<std::string> names;
    for (;;) {
        if (readRawLine(&line) < 0) return importMismatchError(kMsfName);
        if (line.compare(0, 2, "//") == 0) break;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        size_t colon = line.find(':');
        std::string name;
        if (colon != std::string::npos && colon + 2 <= line.size()) {
            size_t start = colon + 2;
            while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
                start++;
            size_t stop = line.find_first_of(" \t\r", start);
            name = line.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        }
        names.push_back(name);
    }
    if (names.empty()) return importMismatchError(kMsfName);
    size_t width = 0;
    for (const std::string& n : names)
        width = std::max(width, n.size());
    width += 2;

    const int ntax = int(names.size());
    eprintf(text, "Begin data;\n\tDimensions ntax=%d nchar=%ld;\n", ntax, nchar);
    eprintf(text, "\tFormat datatype=%s interleave gap=. missing=~ equate=\"-=.\";\n\tMatrix\n",
            nucleotide ? "nucleotide" : "protein");
    const char* letters = nucleotide ? "ABCDGHKMNRSTUVWXY" : "ABCDEFGHIKLMNPQRSTVWXYZ*";
    long reached = 0;
    while (reached < nchar) {
        long count = reached;
        for (int row = 0; row < ntax; row++) {
            if (gAborted_.load() != 0) return 1;
            if (readImportWord(token, sizeof token, false) <= 0) return importMismatchError(kMsfName);
            if (strcasecmp(token, names[size_t(row)].c_str()) != 0) {
                // Ruler lines and other text between the blocks.
                skipLine();
                row--;
                continue;
            }
            char label[kNexusLabelSize];
            importLabel(token, label, sizeof label);
            eprintf(text, "%*s  ", int(width), label);
            count = reached;
            for (;;) {
                int c = readNextChar();
                if (c < 0) return importMismatchError(kMsfName);
                if (c == '\n') break;
                if (c == ' ' || c == '\t' || c == '\r') continue;
                if (count >= nchar) continue;
                if (c != '.' && c != '~' && c != '-' && std::strchr(letters, std::toupper(c)) == nullptr)
                    return importStateError(c, row + 1, int(count + 1));
                eputc(c, text);
                count++;
                if (count % 10 == 0 && count < nchar) eputc(' ', text);
            }
            eputc('\n', text);
        }
        if (count == reached) return importMismatchError(kMsfName); // no progress: a cut file
        reached = count;
        if (reached >= nchar) break;
        eputc('\n', text);
    }
    eputs("\t;\nEnd;\n", text);
    return 0;
}

} // namespace

int importFasta(ResizText* text) {
    ImportTokenizerScope scope;
    FastaMeasures measures;
    if (readFastaFile(false, &measures, text) != 0) return 1;
    rewindActiveInput();
    return readFastaFile(true, &measures, text);
}

int importPIR(ResizText* text) {
    ImportTokenizerScope scope;
    return importPirFile(text);
}

int importGCG(ResizText* text) {
    ImportTokenizerScope scope;
    return importMsfFile(text);
}
