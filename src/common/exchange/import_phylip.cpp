// PHYLIP and relaxed PHYLIP files: character matrices (sequential or
// interleaved) become a DATA block, distance matrices a DISTANCES block, and
// trees that follow the matrix a TREES block.  Strict PHYLIP labels are the
// first ten characters of a row; relaxed PHYLIP labels are the row's first
// blank-delimited token.  A check pass measures the labels and values, the
// input is rewound, and a writing pass produces the text.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/matrix_reader.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "zek/base/strings.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kFirstLineSize = 257;    // the first line: at most 256 characters
constexpr int kStrictLabelLength = 10; // characters of a strict PHYLIP label
constexpr int kRelaxedLabelSize = 101; // a relaxed label: at most 100 characters
constexpr int kLabelBufferSize = 512;  // a label in NEXUS form

struct PhylipSymbols {
    const char* allowed; // upper case; null for distances
    const char* format;  // the FORMAT text
};

// By ImportDataType.
constexpr PhylipSymbols kSymbols[] = {
    {"ABCDGHKMNORSTUVWXY?-.", "datatype=nucleotide gap=- missing=? matchchar=."},
    {"ABCDEFGHIKLMNPQRSTVWXYZ*?-.", "datatype=protein gap=- missing=? matchchar=."},
    {"-+01?.", "symbols=\"-+\" missing=? matchchar=."},
    {"01PB?", "symbols=\"01\" missing=? equate=\"p=(01)\""},
    {nullptr, nullptr},
};

// Results the check pass hands to the writing pass.
struct PhylipMeasures {
    int maxLabel = 0;       // longest label in NEXUS form
    double maxValue = 0.0;  // largest distance
    int maxDecimals = 0;    // most decimals of a distance
    int firstBadSymbol = 0; // first non-alphanumeric symbol outside the set; 0 none
};

struct PhylipReader {
    ResizText* text;
    bool write; // writing pass (else the check pass)
    bool relaxed;
    bool interleaved;
    bool distances;
    int dataType;
    const char* formatName;
    PhylipMeasures* m;
    int ntax = 0;
    int nchar = 0;
    std::vector<std::string> labels; // writing pass: each row's label, for continuation blocks

    // The first line: the counts.  0, or 1 after an error.
    int readCounts() {
        char line[kFirstLineSize];
        if (readNextLine(kFirstLineSize, line) < 0) return importMismatchError(formatName);
        char* tokens[3] = {};
        int n = 0;
        for (char* p = std::strtok(line, " \t"); p != nullptr; p = std::strtok(nullptr, " \t"))
            if (n < 3) tokens[n++] = p;
        auto count = [](const char* token) -> long {
            if (token == nullptr || *token == '\0') return 0;
            char* end = nullptr;
            long v = std::strtol(token, &end, 10);
            return *end == '\0' && v > 0 && v <= 100000000 ? v : 0;
        };
        ntax = int(count(tokens[0]));
        nchar = distances ? 0 : int(count(tokens[1]));
        if (ntax == 0 || (!distances && nchar == 0)) return importMismatchError(formatName);
        if (!write && n > (distances ? 1 : 2)) {
            auto report = inMenuMode() ? errorMsg : warningMsg;
            report(904,
                   "VORN does not understand PHYLIP options on the first line. You may need to delete extra "
                   "lines associated with these options before the file can be imported successfully.\tTwo "
                   "integers are expected for character data, and one integer for distance data.  Any "
                   "additional tokens will be ignored.");
        }
        return 0;
    }

    void writeHeader() {
        if (distances) {
            static constexpr const char* kTriangle[] = {"lower", "lower", "both"};
            static constexpr const char* kDiagonal[] = {" diagonal=no", " diagonal=yes", ""};
            int shape = imprt.dmatrix >= 0 && imprt.dmatrix <= 2 ? imprt.dmatrix : 0;
            eprintf(text, "Begin distances;\n\tDimensions newtaxa=y ntax=%d;\n", ntax);
            eprintf(text, "\tFormat triangle=%s%s;\n", kTriangle[shape], kDiagonal[shape]);
        } else {
            eprintf(text, "Begin data;\n\tDimensions ntax=%d nchar=%d;\n", ntax, nchar);
            eprintf(text, "\tFormat %s%s;\n", kSymbols[dataType].format, interleaved ? " interleave" : "");
        }
        eputs("\tMatrix\n", text);
    }

    // Reads the label of row (from 0); writes it in the writing pass.  0, or
    // 1 after an error.
    int readLabel(int row) {
        char raw[kRelaxedLabelSize];
        if (relaxed) {
            int r = readImportWord(raw, sizeof raw);
            if (r < 0) return 1;
            if (r == 0) return importEofError();
        } else {
            int c = readNextChar();
            // Blank lines between rows carry no label.
            while (c == '\n')
                c = readNextChar();
            if (c < 0) return importEofError();
            int n = 0;
            while (c >= 0 && c != '\n') {
                raw[n++] = char(c);
                if (n == kStrictLabelLength) break;
                c = readNextChar();
            }
            raw[n] = '\0';
            // Blanks and tabs at both ends do not belong to the label.
            while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\t'))
                raw[--n] = '\0';
            size_t lead = std::strspn(raw, " \t");
            std::memmove(raw, raw + lead, std::strlen(raw + lead) + 1);
        }
        char label[kLabelBufferSize];
        importLabel(raw, label, sizeof label);
        int length = int(std::strlen(label));
        if (!write) {
            if (length > m->maxLabel) m->maxLabel = length;
        } else {
            eprintf(text, "%-*s", m->maxLabel + 2, label);
            labels[size_t(row)] = label;
        }
        return 0;
    }

    // Maps a state as read; -1 when it is skipped (not a state).
    int mapState(int c) const {
        if (c == 0) return -1;
        switch (dataType) {
        case kImportStandard:
            if (c == 'P' || c == 'p' || c == 'B' || c == 'b') return 'p';
            break;
        case kImportRestSite:
            if (c == '0') return '-';
            if (c == '1') return '+';
            break;
        case kImportNucleotide:
            if (c >= '0' && c <= '9') return -1;
            if (c == 'o' || c == 'O') return '-';
            break;
        case kImportProtein:
            if (c >= '0' && c <= '9') return -1;
            break;
        default:
            break;
        }
        return c;
    }

    // One state of taxon row (from 0) at position count (from 0): checked,
    // or written.  0, or 1 after error 308.
    int takeState(int c, int row, int count) {
        if (!write) {
            int upper = std::toupper(c);
            if (std::strchr(kSymbols[dataType].allowed, upper) == nullptr || upper == 0) {
                if (std::isalnum(c)) return importStateError(c, row + 1, count + 1);
                if (m->firstBadSymbol == 0) m->firstBadSymbol = c;
            }
        } else {
            eputc(c, text);
        }
        return 0;
    }

    // A sequential row: exactly nchar states, then the rest of the line.
    int readSequentialRow(int row) {
        int count = 0;
        while (count < nchar) {
            int c = readNextChar();
            if (c < 0) return importEofError();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            c = mapState(c);
            if (c < 0) continue;
            if (takeState(c, row, count) != 0) return 1;
            count++;
        }
        int c;
        do {
            c = readNextChar();
        } while (c >= 0 && c != '\n');
        if (c < 0) return importEofError();
        if (write) eputc('\n', text);
        return 0;
    }

    // An interleaved row segment: states up to the line feed; the count
    // continues from *count.
    int readInterleavedRow(int row, int* count) {
        for (;;) {
            int c = readNextChar();
            if (c < 0 || c == '\n') break;
            if (c == ' ' || c == '\t' || c == '\r') continue;
            c = mapState(c);
            if (c < 0) continue;
            if (takeState(c, row, *count) != 0) return 1;
            ++*count;
        }
        if (write) eputc('\n', text);
        return 0;
    }

    int readDistanceRow(int row) {
        int values = imprt.dmatrix == kDMatrixLower       ? row
                     : imprt.dmatrix == kDMatrixDiagLower ? row + 1
                                                          : ntax;
        char token[256];
        for (int j = 0; j < values; j++) {
            int decimals = 0;
            double v = readDistanceValue("", j == row, token, sizeof token, &decimals);
            if (v == kDistanceReadFailed) return 1;
            if (!write) {
                if (v > m->maxValue) m->maxValue = v;
                if (decimals > m->maxDecimals) m->maxDecimals = decimals;
            } else {
                char largest[64];
                int width = std::snprintf(largest, sizeof largest, "%.*f", m->maxDecimals, m->maxValue) + 2;
                eprintf(text, "%*.*f", width, m->maxDecimals, v);
            }
        }
        int c;
        do {
            c = readNextChar();
        } while (c >= 0 && c != '\n');
        if (c < 0 && row < ntax - 1) return importEofError();
        if (write) eputc('\n', text);
        return 0;
    }

    // The matrix, from after the first line through its last row.
    int readMatrix() {
        if (write) labels.assign(size_t(ntax), std::string());
        int reached = 0; // states reached by the last row of the previous block
        for (int block = 0;; block++) {
            int count = reached;
            for (int row = 0; row < ntax; row++) {
                if (userCancelled()) return 1;
                if (block == 0) {
                    if (readLabel(row) != 0) return 1;
                } else if (write) {
                    eprintf(text, "%-*s", m->maxLabel + 2, labels[size_t(row)].c_str());
                }
                if (distances) {
                    if (readDistanceRow(row) != 0) return 1;
                } else if (!interleaved) {
                    if (readSequentialRow(row) != 0) return 1;
                } else {
                    count = reached;
                    if (readInterleavedRow(row, &count) != 0) return 1;
                }
            }
            if (distances || !interleaved || count >= nchar) break;
            if (count == reached) return importMismatchError(formatName); // a block without states
            reached = count;
            // Blank lines separate the blocks.
            int c = readNextChar();
            while (c == '\n' || c == ' ' || c == '\t' || c == '\r')
                c = readNextChar();
            if (c < 0) return importEofError();
            putCharBack(c);
            if (write) eputc('\n', text);
        }
        if (write) eputs("\t;\nEnd;\n", text);
        return 0;
    }

    // Trees after the matrix (writing pass).  0, or 1 after an error.
    int readTrees() {
        char token[64];
        if (readSpecialToken(token, sizeof token, nullptr, ";", nullptr, 1) < 0) return 0;
        char* end = nullptr;
        long ntrees = std::strtol(token, &end, 10);
        if (*end != '\0' || ntrees <= 0 || token[0] == '-' || token[0] == '+') return 0;
        int comments = setRecognizeNexusComments(1);
        eputs("\nBegin trees;\n", text);
        int result = 0;
        for (long i = 1; i <= ntrees && result == 0; i++) {
            eprintf(text, "\ttree PHYLIP%ld = ", i);
            int c;
            for (;;) {
                c = readNextChar();
                if (c < 0) break;
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
                eputc(c, text);
                if (c == ';') break;
            }
            if (c < 0) {
                result = importEofError();
                break;
            }
            eputc('\n', text);
            do {
                c = readNextChar();
            } while (c >= 0 && c != '\n');
            if (c < 0 && i < ntrees) result = importEofError();
        }
        if (result == 0) eputs("End;\n", text);
        setRecognizeNexusComments(comments);
        return result;
    }

    static bool userCancelled() { return gAborted_.load() != 0; }
};

int readPhylipFile(int dataType, bool write, bool distances, PhylipMeasures* measures, ResizText* text) {
    PhylipReader r{};
    r.text = text;
    r.write = write;
    r.relaxed = imprt.format == kImportRelPhylip;
    r.distances = distances;
    r.interleaved = imprt.interleaved && !distances;
    r.dataType = dataType;
    r.formatName = r.relaxed ? "relaxed PHYLIP" : "PHYLIP";
    r.m = measures;
    if (r.readCounts() != 0) return 1;
    if (write) r.writeHeader();
    if (r.readMatrix() != 0) return 1;
    if (write) return r.readTrees();
    if (measures->firstBadSymbol != 0) {
        auto report = inMenuMode() ? errorMsg : warningMsg;
        report(908, "Invalid symbol(s) encountered in PHYLIP data matrix (first is '%c').",
               measures->firstBadSymbol);
    }
    return 0;
}

} // namespace

int importPhylip(ResizText* text) {
    ImportTokenizerScope scope;
    const int dataType = imprt.dataType >= kImportNucleotide && imprt.dataType <= kImportDistance
                             ? imprt.dataType
                             : int(kImportNucleotide);
    const bool distances = dataType == kImportDistance;
    PhylipMeasures measures;
    if (readPhylipFile(dataType, false, distances, &measures, text) != 0) return 1;
    rewindActiveInput();
    return readPhylipFile(dataType, true, distances, &measures, text);
}
