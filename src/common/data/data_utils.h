// Small services on data sets that many subsystems share: the derived
// per-character flags and observed states, invalidation of everything
// derived when taxa or characters change, weight summaries, state symbols
// and state strings for output, taxon lookup, included-character lists,
// number formatting, the default tree-file name and nucleotide checks.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

struct DataInfo;
struct HashTable;
struct StringList;

// ---------------------------------------------------------------------------
// Derived flags (constant, uninformative, missing/ambiguous, binary; observed
// states and symbols; the summary bytes), valid while flagsValid is set.

int initDataInfo(DataInfo* data);       // derives the flags; 0, or 1 on memory failure
int checkInitDataInfo(DataInfo* data);  // 0 when valid, else initDataInfo
int setObservedSymbols(DataInfo* data); // rebuilds obsSymbols; 0 or 1
// Everything derived from the characters becomes stale.
void forceCharInitialization(DataInfo* data);
// ... and everything derived from the taxa.
void forceTaxaInitialization(DataInfo* data);

// ---------------------------------------------------------------------------
// Weights

// The weight summary (`charWts`).
struct CharWtsSummary {
    int32_t maxDecimals;         // most decimals of a non-integer weight, all characters
    int32_t maxDecimalsIncluded; // ... of included characters
    uint8_t nonIntegerWts;       // some weight is not an integer
    uint8_t nonIntegerIncluded;
    uint8_t nonUnitWts; // some weight is not 1
    uint8_t nonUnitIncluded;
};
extern CharWtsSummary charWts;

void computeWtSummary(const DataInfo* data); // fills charWts
int setWtFlags(DataInfo* data, int x);
int resetWts(DataInfo* data, int x, bool reinit);
double calcTotalWt(const DataInfo* data); // sum of the weights of included characters

// ---------------------------------------------------------------------------
// Symbols and states

const char* symbolsLoc(const DataInfo* data, int c);
// "?" when all 64 bits of (hi:lo) are set, else the symbols of the set bits
// in increasing order.  out must hold 65 bytes.  Returns out.
char* stateString(uint32_t lo, uint32_t hi, const char* symbols, char* out);
// A cell for display: gap symbol, "?", one symbol, or "(..)" / "{..}";
// with withEquate a matching equate symbol after "=".  out: 80 bytes.
char* tipStateString(uint32_t lo, uint32_t hi, const char* symbols, const DataInfo* data, int activeTaxon,
                     int c, bool withEquate, char* out);
// The equate symbol whose expansion is this state set, or 0.
int statesToEquate(uint32_t lo, uint32_t hi, const char* symbols, int polyMark, const DataInfo* data);
bool sameStateSymbol(int a, int b, bool caseSensitive);

// ---------------------------------------------------------------------------
// Taxa

using TaxLabelFxn = const char* (*)(const DataInfo* data, int activeTaxon);
TaxLabelFxn setTaxLabelFxn(TaxLabelFxn fn); // returns the previous one
TaxLabelFxn getTaxLabelFxn();               // null: the default (getTaxLabel)
// The stored index of the taxon token names ("." the last, a name, or a
// number when the taxa are ordered), or -1.  labels null: data's labels and
// ntax; count is the number of labels.
int findTaxNumFromString(const char* token, const HashTable* hashTable, const StringList* labels,
                         const DataInfo* data, int count);
char* truncTaxLabel(const DataInfo* data, int activeTaxon, int len, char* out); // out: len+1 bytes
int checkMinTaxa(uint32_t n, const char* what, const char* suffix);
inline uint32_t maxNumNodes(uint32_t n) {
    return 2 * n + 1;
}

// ---------------------------------------------------------------------------
// Characters

const char* makeOutputCharLabel(const DataInfo* data, int c, int width); // static buffer
uint32_t countIncludedChars(const DataInfo* data, uint32_t mask);
bool haveIncludedChars(const DataInfo* data);
// A new array (deallocArray) of the included characters (with a bit of mask
// when mask is not 0); null when none or on memory failure (count 0).
int32_t* loadIncludedChars(const DataInfo* data, uint32_t mask, uint32_t* countOut);

// ---------------------------------------------------------------------------
// Trees

bool branchLengthsAvailable(const DataInfo* data);
bool mustUseUserBranchLens();
// values[k] = ln(number of trees of k taxa) for k = 1 .. n (values has n+1 entries).
void enumTrees(double* values, int n, bool rooted);
bool isContreeWithEdgeVals(int source);
bool treeIsBootJackContree();

// ---------------------------------------------------------------------------
// Formatting

char* fltToStr(double x, int width, int prec, char* out); // out: 64 bytes
char* convertDouble(double x, const char* format, const char* smallFormat, double threshold, char* out,
                    size_t size);
// A name as a NEXUS file writes it (nexusizeString's form), whole however long.
std::string nexusizedName(const char* name);

// ---------------------------------------------------------------------------
// Tree-file name

// The default tree-file name: a pathname buffer of 1024 bytes (empty at first).
extern char* gTreefileName;
char* makeDefaultTreefileName(char* out); // out: 1024 bytes
void setDefaultTreefileName();
void initTreefileName(char* out); // out may be null
// Empties the default tree-file name, so that the next commands derive names
// from the new data file.  Called when the data set is purged and after a
// data file was read.
void forgetDefaultFilenames();

// ---------------------------------------------------------------------------
// Nucleotides

bool isRYCoding(DataInfo* data);
// classes: the six substitution classes AC, AG, AT, CG, CT, GT (0 = "a").
void showSubstClass(const int* classes, int (*printer)(const char* format, ...));
int checkNStatesValidDna(int modelNStates, DataInfo* data);
