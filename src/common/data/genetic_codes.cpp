/*
 * Translates codons under a named genetic code and reports how often each taxon uses the codons of
 * an amino acid. Codes are stored in the published T, C, A, G order, but getGenCode reorders them
 * so that a codon index is 16 * first + 4 * second + third base, with A, C, G, T as 0 to 3; the
 * other functions expect that order. The codon usage command allocates a work record, fills its
 * table with getGenCode, then counts and prints from it. The reverse lookup uses the same table to
 * give the possible bases behind each amino-acid symbol.
 */
#include "src/common/data/genetic_codes.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/taxon_status.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"

namespace {

// In the table each letter is an amino acid and '*' marks a stop codon, which the rest of the code
// treats like one more amino acid.
struct GeneticCode {
    const char* name;
    // The translation table in the order TTT, TTC, TTA, TTG, TCT, ... GGG
    // (bases T, C, A, G, first position slowest).
    const char* tcagTable;
};

// Index = the code number stored by other modules.
constexpr GeneticCode gCodes[kNumGeneticCodes] = {
    {"standard", "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},   // table 1
    {"vertMito", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG"},   // table 2
    {"yeastMito", "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},  // table 3
    {"invertMito", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG"}, // table 5
    {"altYeast", "FFLLSSSSYY**CC*WLLLSPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},   // table 12
    {"ncbi4", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},      // table 4
    {"ncbi6", "FFLLSSSSYYQQCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},      // table 6
    {"ncbi9", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG"},      // table 9
    {"ncbi10", "FFLLSSSSYY**CCCWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},     // table 10
    {"ncbi13", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSGGVVVVAAAADDEEGGGG"},     // table 13
    {"ncbi14", "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG"},     // table 14
    {"ncbi16", "FFLLSSSSYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},     // table 16
    {"ncbi21", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNNKSSSSVVVVAAAADDEEGGGG"},     // table 21
};

// Indexed by cell code, so this order must agree with kTcagToCell and with the bit order of
// kIupacCodes.
constexpr char kBaseLetters[] = "ACGT";
// The cell code of T, C, A and G (the order of the published tables).
constexpr int kTcagToCell[4] = {3, 1, 0, 2};
// Indexed by a set of bases with A = 1, C = 2, G = 4, T = 8: A or G is 5, which is 'R'. The empty
// set gives '?'.
constexpr char kIupacCodes[] = "?ACMGRSVTWYHKDBN";

// Position 35 is ATG in the published order: its digits 2, 0, 3 become cells 0, 3, 2, so the index
// is 0 + 12 + 2 = 14.
int codonIndexFromTcag(int position) {
    return 16 * kTcagToCell[position / 16] + 4 * kTcagToCell[(position / 4) % 4] + kTcagToCell[position % 4];
}

// Takes the codon index apart again: 14 gives 0, 3, 2 for positions 0, 1, 2, which is A, T, G.
int baseOf(int codon, int position) {
    return position == 0 ? codon / 16 : position == 1 ? (codon / 4) % 4 : codon % 4;
}

// The whole name must match, in upper or lower case; -1 when no code has it.
int findGenCode(const char* name) {
    for (int i = 0; i < kNumGeneticCodes; i++)
        if (strcasecmp(gCodes[i].name, name) == 0) return i;
    return -1;
}

int reportUndefinedCode(const char* name) {
    return errorMsg(0,
                    "Genetic code '%s' is not defined.\tMake sure you have spelled the code name correctly "
                    "(abbreviation is not allowed).",
                    name);
}

// The distinct letters of a 64-letter table, sorted in amino-acid order.
int sortedLetters(const char* table, char* letters) {
    // The letters found so far serve as the set to test against, so the buffer needs up to 65
    // bytes. The standard code gives 21 letters, with '*' sorted last.
    int n = 0;
    for (int c = 0; c < kNumCodons; c++)
        if (std::memchr(letters, table[c], size_t(n)) == nullptr) letters[n++] = table[c];
    letters[n] = '\0';
    std::qsort(letters, size_t(n), 1, compareAACodesAscending);
    return n;
}

void codonText(int codon, char* out) {
    out[0] = kBaseLetters[baseOf(codon, 0)];
    out[1] = kBaseLetters[baseOf(codon, 1)];
    out[2] = kBaseLetters[baseOf(codon, 2)];
    out[3] = '\0';
}

int countDigits(uint32_t n) {
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        digits++;
    }
    return digits;
}

} // namespace

const char* genCodeName(int index) {
    return index >= 0 && index < kNumGeneticCodes ? gCodes[index].name : nullptr;
}

// The table needs 65 bytes, and so does letters when given. An unknown name is reported and leaves
// the outputs untouched; count is set only when letters is given too.
int getGenCode(const char* name, char* table, char* letters, int* count) {
    const int index = findGenCode(name);
    if (index < 0) {
        reportUndefinedCode(name);
        return -1;
    }
    for (int p = 0; p < kNumCodons; p++)
        table[codonIndexFromTcag(p)] = gCodes[index].tcagTable[p];
    table[kNumCodons] = '\0';
    if (letters != nullptr) {
        const int n = sortedLetters(table, letters);
        if (count != nullptr) *count = n;
    }
    return index;
}

int checkGenCodeName(CmdParam* param) {
    // Only a new value needs checking: every value the option took was checked.
    const char* name = static_cast<const char*>(param->variable);
    // An unchanged value passes without a lookup.
    if (!cmdParamChanged(param) || findGenCode(name) >= 0) return 0;
    return reportUndefinedCode(name);
}

int compareAACodesAscending(const void* a, const void* b) {
    // Read as unsigned char because isalpha and toupper are undefined for negative values other
    // than EOF.
    const int x = *static_cast<const unsigned char*>(a), y = *static_cast<const unsigned char*>(b);
    const bool xLetter = std::isalpha(x) != 0, yLetter = std::isalpha(y) != 0;
    // Letters come before other characters, which puts the stop symbol after the amino acids.
    if (xLetter != yLetter) return xLetter ? -1 : 1;
    if (!xLetter) return x - y;
    const int byLetter = std::toupper(x) - std::toupper(y);
    if (byLetter != 0) return byLetter;
    // The same letter in both cases: the capital sorts first, since 'A' against 'a' gives 0 - 1
    // when isupper is counted as 0 or 1.
    return (std::isupper(y) != 0) - (std::isupper(x) != 0);
}

char dnaBitsToCode(uint32_t bits) {
    return kIupacCodes[bits & 0xF];
}

// On success count receives the number of codons; on failure it stays -1. With report false only
// the data-type message is suppressed: a wrong number of characters is still reported.
bool canDoCodonModels(DataInfo* data, bool report, int32_t* count) {
    if (count != nullptr) *count = -1;
    if (data == nullptr || !(data->blockFlags & kDataIsNucleotide)) {
        if (report)
            errorMsg(0,
                     "Codon-based models and operations are only allowed for nucleotide data.\tThe requested "
                     "operation is not allowed for standard or amino-acid data.");
        return false;
    }
    if (checkCharStatusUpdate(data) != 0) return false;
    const uint32_t n = countIncludedChars(data, kCharNucleotide);
    // Zero characters pass this test, so a true result can come with a count of 0.
    if (n % 3 != 0) {
        errorMsg(
            0, "The number of included nucleotide characters must be a multiple of 3 for codon-based models "
               "and operations.\tYou must exclude (or re-include) characters such that the first and last "
               "included characters begin and end, respectively, a valid reading frame.");
        return false;
    }
    if (count != nullptr) *count = int32_t(n / 3);
    return true;
}

void showGeneticCode(const char* title, const char* table, const char* letters, int count) {
    if (title != nullptr) myprintf("%s\n", title);
    indentOutput(4);
    myprintf("\nAA code    Codons%40s\n", "");
    putRepeatedChar('-', 40);
    myprintf("\n");
    char codon[4];
    for (int k = 0; k < count; k++) {
        // Collects the bases seen at each position over all codons of the letter. The printed
        // summary can cover more than those codons: leucine in the standard code gives YTN, which
        // also matches the phenylalanine codons TTC and TTT.
        uint32_t bases[3] = {0, 0, 0};
        myprintf("%7c   ", letters[k]);
        for (int c = 0; c < kNumCodons; c++) {
            if (table[c] != letters[k]) continue;
            codonText(c, codon);
            myprintf(" %s", codon);
            for (int p = 0; p < 3; p++)
                bases[p] |= 1u << baseOf(c, p);
        }
        myprintf(" (%c%c%c)\n", dnaBitsToCode(bases[0]), dnaBitsToCode(bases[1]), dnaBitsToCode(bases[2]));
    }
    indentOutput(-4);
}

void showIncompleteGapMsg(const DataInfo* data, int count, int taxon, uint32_t firstChar) {
    warningMsg(
        0,
        "A gap symbol was encountered at one or two but not all three codon positions in %d location%s "
        "(e.g., taxon %s, characters %u-%u).  These are treated as complete gaps in codon-level analyses.",
        count, count == 1 ? "" : "s", getTaxLabel(data, taxon), firstChar + 1, firstChar + 3);
}

// For each data symbol, bases[p] becomes the set of bases found at codon position p in the codons
// of that amino acid. M in the standard code has only ATG, so its sets are 1, 8 and 4. Returns 1
// when the current code's name is unknown.
int initRevTranLookup(RevTranLookup* lookup, const DataInfo* data) {
    char table[kNumCodons + 1], letters[kNumCodons + 1];
    int count = 0;
    if (getGenCode(genCodeOpt.genCode, table, letters, &count) < 0) return 1;
    std::memset(lookup, 0, sizeof *lookup);
    lookup->nAminoAcids = count;
    const size_t nSymbols = std::strlen(data->symbols);
    for (int c = 0; c < kNumCodons; c++) {
        const char* at = static_cast<const char*>(std::memchr(data->symbols, table[c], nSymbols));
        // Table letters that are not data symbols are skipped, as are symbols past the 64th.
        if (at == nullptr || at - data->symbols >= 64) continue;
        for (int p = 0; p < 3; p++)
            lookup->bases[p][at - data->symbols] |= uint8_t(1u << baseOf(c, p));
    }
    return 0;
}

// The counts hold one row of 64 codons per active taxon. The code table, letters and amino-acid
// count are not set here; the caller must fill them with getGenCode before counting.
CodonUsageWork* allocCodonUsageWork(DataInfo* data) {
    auto* work = static_cast<CodonUsageWork*>(allocBlock(sizeof(CodonUsageWork)));
    if (work == nullptr) return nullptr;
    work->data = data;
    if (data->nActive != 0) {
        work->counts = allocArrayOf<uint32_t>(data->nActive * kNumCodons);
        if (work->counts == nullptr) return deallocCodonUsageWork(work);
    }
    return work;
}

CodonUsageWork* deallocCodonUsageWork(CodonUsageWork* work) {
    // The counts belong to the record and must go first, while the pointer to them can still be
    // read.
    if (work != nullptr) deallocArray(work->counts);
    return static_cast<CodonUsageWork*>(deallocBlock(work));
}

// Fills the per-taxon counts, the codons observed in any taxon and the codon-to-amino-acid index,
// then prints notes on what was left out. Everything is cleared first, so a repeated call does not
// add to earlier counts.
void getCodonCounts(CodonUsageWork* work) {
    const DataInfo* data = work->data;
    std::memset(work->observed, 0, sizeof work->observed);
    std::memset(work->nCodonsOfAA, 0, sizeof work->nCodonsOfAA);
    if (work->counts != nullptr) std::memset(work->counts, 0, sizeof(uint32_t) * kNumCodons * data->nActive);
    for (int c = 0; c < kNumCodons; c++) {
        // The letter is found whenever code and letters come from the same getGenCode call.
        const char* at = std::strchr(work->aaLetters, work->code[c]);
        work->aaIndex[c] = at != nullptr ? int32_t(at - work->aaLetters) : 0;
        work->nCodonsOfAA[work->aaIndex[c]]++;
    }
    int allGaps = 0, partialGaps = 0, ambiguous = 0, gapTaxon = 0;
    uint32_t gapChar = 0;
    for (uint32_t t = 0; t < data->nActive; t++) {
        uint32_t* row = work->counts + size_t(t) * kNumCodons;
        // Walks the nucleotide characters three at a time. The three need not be adjacent columns,
        // since each step goes through nextAllNucChar.
        for (uint32_t c1 = firstAllNucChar(data); c1 < data->nchar;) {
            const uint32_t c2 = nextAllNucChar(c1, data);
            const uint32_t c3 = c2 < data->nchar ? nextAllNucChar(c2, data) : data->nchar;
            // One or two characters left at the end form no codon and are dropped.
            if (c3 >= data->nchar) break;
            const int x[3] = {getXijRaw(data, int(t), int(c1)), getXijRaw(data, int(t), int(c2)),
                              getXijRaw(data, int(t), int(c3))};
            // Triplets with any gap are kept out of the counts and split into full and partial
            // gaps. Of the rest, only those whose cells are all below 4, a single base each, are
            // counted; others are ambiguous. The totals run over taxa, so one codon gapped in five
            // taxa counts five times.
            const int gaps = (x[0] == kCellGap) + (x[1] == kCellGap) + (x[2] == kCellGap);
            if (gaps == 3) {
                allGaps++;
            } else if (gaps > 0) {
                // Only the first partial gap is remembered, as the example in the warning.
                if (partialGaps++ == 0) {
                    gapTaxon = int(t);
                    gapChar = c1;
                }
            } else if (x[0] < 4 && x[1] < 4 && x[2] < 4) {
                const int codon = 16 * x[0] + 4 * x[1] + x[2];
                row[codon]++;
                work->observed[codon] = 1;
            } else {
                ambiguous++;
            }
            c1 = nextAllNucChar(c3, data);
        }
    }
    forceBlankLine();
    if (partialGaps > 0) showIncompleteGapMsg(data, partialGaps, gapTaxon, gapChar);
    if (allGaps > 0)
        myprintf("%d codon%s containing gap(s) are ignored in codon-level analyses.\n", allGaps,
                 allGaps == 1 ? "" : "s");
    if (ambiguous > 0)
        myprintf("%d codon(s) containing missing data and/or partial ambiguities are ignored in codon-level "
                 "analyses.\n",
                 ambiguous);
    forceBlankLine();
}

// Prints one block per amino acid, with a row for each active taxon. The record must already hold
// the code table and letters; the counting is done here.
void showCodonUsage(CodonUsageWork* work) {
    getCodonCounts(work);
    DataInfo* data = work->data;
    int mostCodons = 1;
    for (int k = 0; k < work->nAminoAcids; k++)
        if (work->nCodonsOfAA[k] > mostCodons) mostCodons = work->nCodonsOfAA[k];
    int labelWidth = int(longestTaxonLabel(data, 0));
    if (labelWidth < 8) labelWidth = 8;
    // Each codon uses up three characters, so a row's total cannot have more digits than nchar,
    // and at least three blanks stay in front of it.
    const int countWidth = countDigits(data->nchar) + 3;
    myprintf("\nCodon usage for each amino acid (degenerate codons only):\n\n");
    myprintf("%-2s  %-*s  %-*s%*s\n", "AA", labelWidth, "Taxon", 52, "Codon frequencies", countWidth, "n");
    tableLine(INT_MAX, 0);
    int codons[kNumCodons];
    char text[4];
    for (int k = 0; k < work->nAminoAcids; k++) {
        int n = 0;
        bool seen = false;
        for (int c = 0; c < kNumCodons; c++) {
            if (work->aaIndex[c] != k) continue;
            codons[n++] = c;
            seen = seen || work->observed[c];
        }
        // An amino acid with a single codon would always show a frequency of 1, and one that no
        // taxon uses has nothing to show.
        if (n < 2 || !seen) continue;
        // Each codon takes nine columns in both heading and rows, so shorter blocks are filled up
        // to keep the totals aligned: with a widest amino acid of six codons, one with two gets 36
        // blanks.
        const int padding = 9 * (mostCodons - n);
        myprintf(" %c  %*s", work->aaLetters[k], labelWidth, "");
        for (int i = 0; i < n; i++) {
            codonText(codons[i], text);
            myprintf("  --%3s--", text);
        }
        myprintf("%-*s\n", padding, "");
        for (uint32_t t = 0; t < data->nActive; t++) {
            const uint32_t* row = work->counts + size_t(t) * kNumCodons;
            // Frequencies are relative to this taxon's codons for this amino acid: counts of 3 and
            // 1 print as 0.75000 and 0.25000. A total of 0 prints dashes instead of dividing by
            // zero.
            uint32_t total = 0;
            for (int i = 0; i < n; i++)
                total += row[codons[i]];
            myprintf("    %-*s", labelWidth, getTaxLabel(data, int(t)));
            for (int i = 0; i < n; i++) {
                if (total > 0)
                    myprintf("%9.5f", double(row[codons[i]]) / total);
                else
                    myprintf("%9c", '-');
            }
            myprintf("%*s%*u\n", padding, "", countWidth, total);
        }
    }
}

int doCodonUsageCmd() {
    DataInfo* data = activeDataInfo();
    CodonUsageWork* work = allocCodonUsageWork(data);
    if (work == nullptr) return 1;
    // Stays 1 unless every step of the condition succeeds. The data check runs before the options
    // are read, and the code is looked up after them; the work record is freed either way.
    int result = 1;
    if (canDoCodonModels(data, true, nullptr) && getCmdParams(kListCodonUsage, nullptr, nullptr) > 0 &&
        getGenCode(genCodeOpt.genCode, work->code, work->aaLetters, &work->nAminoAcids) >= 0) {
        myprintf("\nCodon usage summary:\n\n");
        // The lookup cannot fail here because getGenCode has just accepted the name; it prints the
        // name as spelled in the table, whatever case the user typed.
        myprintf("\n    Genetic code in effect = %s\n", genCodeName(findGenCode(genCodeOpt.genCode)));
        if (genCodeOpt.showGenCode) showGeneticCode(nullptr, work->code, work->aaLetters, work->nAminoAcids);
        showCodonUsage(work);
        result = 0;
    }
    deallocCodonUsageWork(work);
    return result;
}
