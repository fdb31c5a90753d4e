// Genetic codes and codon usage: the table of genetic codes shared by every
// codon-level operation, the codon numbering, the test that the data allow
// codon operations, the CodonUsage command and its report, and the lookup
// used to write amino-acid data back as DNA.
//
// Codon numbering: a codon's index is 16*b1 + 4*b2 + b3 with the nucleotide
// cell codes A = 0, C = 1, G = 2, T = 3 of its three positions; bases are
// written with the letters "ACGT".  A code's table holds the one-letter
// amino-acid code of each codon in that order ('*' a stop codon).
#pragma once

#include <cstdint>

struct DataInfo;
struct CmdParam;

constexpr int kNumGeneticCodes = 13;
constexpr int kNumCodons = 64;

// Name of genetic code `index` (0 .. kNumGeneticCodes-1), or null.
const char* genCodeName(int index);

// Finds the code named name (ignoring case, in full): writes its 64 letters
// in codon-index order to table (65 bytes with the NUL) and, when letters is
// not null, its distinct letters sorted in amino-acid order (65 bytes) with
// their number in *count.  Returns the code's index, or -1 after the
// not-defined error.
int getGenCode(const char* name, char* table, char* letters, int* count);
// Apply function of the genCode option: 0, or 1 after the not-defined error
// for a changed value.
int checkGenCodeName(CmdParam* param);
// Amino-acid order: letters first, ignoring case, upper case before lower
// case of the same letter; other characters by byte value after them.
int compareAACodesAscending(const void* a, const void* b);
// The IUPAC letter of a set of bases (A 1, C 2, G 4, T 8); "?" for none.
char dnaBitsToCode(uint32_t bits);

// True when the data are nucleotide data and the included nucleotide
// characters are a multiple of 3 in number (*count then receives the number
// of codons, else -1).  The multiple-of-3 error is always reported, the
// nucleotide-data error only with report.
bool canDoCodonModels(DataInfo* data, bool report, int32_t* count);

// Prints a genetic code: the title when given, then one row per amino acid
// with its codons and the IUPAC summary of their three positions.
void showGeneticCode(const char* title, const char* table, const char* letters, int count);
// Warning about codons with a gap at one or two of their positions (the
// taxon is an active index, firstChar 0-based).
void showIncompleteGapMsg(const DataInfo* data, int count, int taxon, uint32_t firstChar);

// Reverse translation: for each position of a codon, indexed by the position
// of an amino-acid letter in the data set's symbols, the set of bases (A 1,
// C 2, G 4, T 8) that the codons of that amino acid have there.
struct RevTranLookup {
    uint8_t bases[3][64];
    int32_t nAminoAcids; // distinct letters of the code
};
// Fills the lookup for the code named by the genCode option; 0, or 1 when
// that code is not defined.
int initRevTranLookup(RevTranLookup* lookup, const DataInfo* data);

// The work record of a codon-usage count (one per command).
struct CodonUsageWork {
    uint32_t* counts; // per active taxon a row of 64 codon counts
    DataInfo* data;
    double nucFreqs[4][4];
    double posFreqs[3][4];
    double empirFreqs[kNumCodons];
    double f1x4[kNumCodons];
    double f3x4[kNumCodons];
    double cf3x4[kNumCodons];
    double aaFreqs[kNumCodons];
    double aaFreqsAlt[kNumCodons];
    char code[kNumCodons + 1];       // the genetic code in codon-index order
    char aaLetters[kNumCodons + 1];  // its distinct letters in amino-acid order
    int32_t aaIndex[kNumCodons];     // per codon: the position of its letter in aaLetters
    int32_t nCodonsOfAA[kNumCodons]; // per amino acid: its number of codons
    uint8_t observed[kNumCodons];    // per codon: seen in some taxon
    int32_t nAminoAcids;
};
// A work record for data's active taxa with the code set; null on memory failure.
CodonUsageWork* allocCodonUsageWork(DataInfo* data);
CodonUsageWork* deallocCodonUsageWork(CodonUsageWork* work); // null allowed; returns null

// Counts the codons of every active taxon along the included nucleotide
// characters; codons with gaps, missing or ambiguous bases are left out and
// reported.
void getCodonCounts(CodonUsageWork* work);
// Counts, then prints the table of codon frequencies of the amino acids with
// more than one codon.
void showCodonUsage(CodonUsageWork* work);
// The CodonUsage command: 0 or 1.
int doCodonUsageCmd();
