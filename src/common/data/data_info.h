// The data set record (`DataInfo`): taxa, characters, the FORMAT settings a
// block was read with, the matrix of one-byte cells with its table of state
// sets, and the summaries derived from them.  Exactly one record is the
// active data set (`activeDataInfo`); start-up makes an empty one, so the
// active record is never null while the program runs.
//
// Cell code (one unsigned byte; nsym = number of state symbols, at most 63):
//   0 .. nsym-1    the single state whose symbol is symbols[code]
//   nsym           missing data
//   nsym+1 .. 253  a set of states: an index into the state-set table
//   254            never stored (the "error" result of symbol decoding)
//   255            gap
// Whether a multistate cell is polymorphic or uncertain is kept apart, in the
// set `polyCells` (cell index = character + nchar * stored taxon).
//
// Every reader of cells goes through getXijRaw / getXijGeneral /
// getXijStored / loadCharColumn, which serve both storage modes: full (one
// byte row per stored taxon in `rows`) and compact (one byte row per distinct
// column in `patData`, see raw_patterns.h).
//
// Blocks are read into a record of their own (allocDataInfo, or startNewData
// for a block that keeps the active taxa) and only a block that ends without
// error is installed (installDataInfo); a failed block is thrown away
// (discardDataInfo) and the active data set stays as it was.
#pragma once

#include <cstdint>

#include "src/common/data/raw_patterns.h"

struct RBSet;
struct StringList;
struct Vector;
struct TreeBuf;
struct TreeNode;
struct NexObj;
struct ParsData;
struct QuartetData;
struct UserType;
struct ResampledWts;
struct ParsFxns;

// ---------------------------------------------------------------------------
// Codes and flags

// Data types (`dataType`).
constexpr int32_t kDataTypeStandard = 0;
constexpr int32_t kDataTypeDNA = 1;
constexpr int32_t kDataTypeRNA = 2;
constexpr int32_t kDataTypeNucleotide = 3;
constexpr int32_t kDataTypeProtein = 4;
constexpr int32_t kDataTypeDistance = 5;
constexpr int32_t kDataTypeContinuous = 6;
bool isDataTypeNucleotide(int32_t code); // DNA, RNA or nucleotide

// Block-presence flags (`blockFlags`); a record whose flags are 0 holds no data.
constexpr uint32_t kDataHasTaxa = 0x01;
constexpr uint32_t kDataHasChars = 0x02;
constexpr uint32_t kDataHasDistances = 0x04;
constexpr uint32_t kDataIsDNA = 0x08;
constexpr uint32_t kDataIsRNA = 0x10;
constexpr uint32_t kDataIsNucleotide = 0x20;
constexpr uint32_t kDataIsProtein = 0x40;
constexpr uint32_t kDataUserSymbolsFirst = 0x80; // user SYMBOLS precede the predefined ones

// Per-character word (`charFlags`).
constexpr uint32_t kCharTypeMask = 0x7F;      // the character type
constexpr uint32_t kCharBasicTypeMask = 0x1F; // the basic type
constexpr uint32_t kCharOrdered = 0x01;
constexpr uint32_t kCharUnordered = 0x02;
constexpr uint32_t kCharIrreversible = 0x04;
constexpr uint32_t kCharDollo = 0x08;
constexpr uint32_t kCharStepMatrix = 0x10;
constexpr uint32_t kCharDown = 0x20;      // the "down" direction of irrev. and Dollo
constexpr uint32_t kCharStateTree = 0x40; // with 0x01: a character-state tree user type
constexpr uint32_t kCharHasMultistateTaxon = 0x80;
constexpr uint32_t kCharPackMark = 0x100;
constexpr uint32_t kCharNucleotide = 0x200;
constexpr uint32_t kCharExcluded = 0x400;
constexpr uint32_t kCharConstant = 0x800;
constexpr uint32_t kCharUninformative = 0x1000;
constexpr uint32_t kCharEliminated = 0x2000;
constexpr uint32_t kCharMissingOrAmbig = 0x4000;
constexpr uint32_t kCharAminoAcid = 0x8000;
constexpr uint32_t kCharPackMark2 = 0x10000;
constexpr uint32_t kCharBinary = 0x20000;
constexpr uint32_t kCharDerivedFlags = kCharConstant | kCharUninformative | kCharMissingOrAmbig | kCharBinary;

// Cell codes and limits.
constexpr int kMaxSymbols = 63;     // state symbols a matrix can hold
constexpr int kMaxStateCodes = 254; // codes 0 .. 253 (states, missing and state sets)
constexpr int kCellError = 254;     // never stored
constexpr int kCellGap = 255;
constexpr int kMaxNTax = 16384; // taxa a data set may hold

// `PSet gapMode` and `PSet msTaxa` values.
constexpr int kGapModeMissing = 0;
constexpr int kGapModeNewState = 1;
constexpr int kGapModeIndel = 2;
constexpr int kMsTaxaUncertain = 0;
constexpr int kMsTaxaPolymorph = 1;
constexpr int kMsTaxaVariable = 2;

// Character weight record: the weight and the number of decimals it was
// written with (0 for the default 1.0; 255 for a computed fraction shown with
// 8 decimals).
struct CharWeight {
    float wt;
    uint8_t decimals;
};

// One EQUATE expansion shared by the symbols listed in `symbols`.
constexpr int kMaxEquateSymbols = 19;
constexpr int kMaxEquateExpansion = 64;
struct Equate {
    char symbols[kMaxEquateSymbols + 1];     // the symbols with this expansion, NUL-terminated
    char expansion[kMaxEquateExpansion + 1]; // the expansion, NUL-terminated
    Equate* next;
    uint16_t nSymbols;
    uint8_t userDefined; // from the EQUATE option, not a predefined table
    uint8_t polymorphic; // the expansion was written in parentheses
};

// A colour of the colouring commands (red, green and blue from 0 to 1).
struct ColorRecord {
    float red, green, blue, unused;
};
// A subtree colour: the colour of the subtree that a set of taxa induces.
struct SubtreeColorEntry {
    ColorRecord color;
    RBSet* taxa; // stored taxon numbers; made and freed with the entry
};
// 16-byte, 16-byte aligned work entries of tree searches.
struct alignas(16) SearchWorkEntry {
    uint8_t bytes[16];
};

// ---------------------------------------------------------------------------
// The record

struct DataInfo {
    // Taxon part: shared with a record made by startNewData (sharesTaxa).
    RBSet* outgroup;              // outgroup taxa (stored indices)
    RBSet* deletedTaxa;           // deleted taxa (stored indices)
    RBSet* taxWork1;              // taxa met in the current matrix block
    RBSet* taxWork2;              // taxa whose name repeats an earlier name
    RBSet* taxWork3;              // reading taxon partitions
    int32_t* activeToStored;      // 2*ntax entries; 0 .. nActive-1 used
    int32_t* storedToActive;      // 2*ntax entries: non-deleted taxa before each stored taxon
    StringList* taxLabels;        // ntax names by stored index
    SearchWorkEntry* searchWork1; // 2*ntax entries
    SearchWorkEntry* searchWork2; // 2*ntax entries
    int32_t searchTaxCount;       // tips of search trees
    int32_t nTaxPairs;            // nActive*(nActive-1)/2
    int32_t maxLabelLen;          // longest active taxon label; 0 until computed
    uint8_t taxaDefined;          // taxon names are known
    uint8_t taxaStale;            // taxon-dependent status must be rebuilt
    uint8_t taxaOrdered;          // taxon numbers may identify taxa
    ColorRecord* taxColors;       // ntax records, made on demand, or null
    Vector* subtreeColors;        // of SubtreeColorEntry (at most 64), or null
    TreeBuf* mainTreeBuf;         // the main tree buffer; lives and dies with the taxa

    // Matrix store.
    RawPatData* patData;      // compact store (compact storage), or null
    RawPatData* altPatData;   // reduced store of the current taxa and included characters, or null
    char symbols[256];        // state symbols; index = state
    char workSymbols[256];    // symbols, plus the gap symbol when gaps count as a state
    char userSymbols[256];    // the SYMBOLS option's symbols, in the order given
    char title[128];          // the block's TITLE, empty when none
    uint8_t** rows;           // full storage: ntax rows of nchar cells in one block; else null
    uint8_t* ancStates;       // nchar cells of the standard ancestor (all missing at first)
    uint8_t* firstRow;        // the first taxon's row while a match symbol is defined, or null
    uint8_t* columnBuf;       // one column being assembled (compact storage, TRANSPOSE), or null
    Vector* stateLists;       // uint8: [count, states...] per code
    Vector* stateListOffsets; // int32: offset of each code's list
    Vector* stateMasks;       // uint64: mask of each code (bit i = state i)
    RBSet* polyCells;         // cells read as polymorphic, index c + nchar*storedTaxon
    RBSet* gappedChars;       // characters with a gap
    RBSet* missAmbigChars;    // characters with missing or ambiguous cells
    NexObj* blocksPartition;  // the "Blocks" character partition of merged blocks, or null (not owned)

    // Characters.
    StringList* charLabels; // nchar names, or null
    uint32_t* charFlags;    // per-character word
    UserType** userTypes;   // the user type of each character, or null
    char* obsSymbolsBlock;  // one block holding every observed-symbol string
    char** obsSymbols;      // per character: its observed symbols, into obsSymbolsBlock
    uint8_t* nObsStates;    // per character
    uint64_t* obsStates;    // per character: mask of observed states
    CharWeight* weights;    // per character
    ResampledWts* resampledWts;
    ParsData* parsData;
    QuartetData* quartetData;
    RBSet* excludedChars;   // excluded characters (eliminated ones included)
    RBSet* eliminatedChars; // eliminated at reading time, or null
    RBSet* charWork1;
    RBSet* charWork2;
    RBSet* charWork3;
    const ParsFxns* parsFxns;
    Equate* equates;     // the EQUATE macros in force
    char* equateSymbols; // every symbol that has an equate, NUL-terminated
    UserType* userTypeList;
    uint32_t* savedTypes; // copies kept while types are temporarily replaced, or null
    UserType** savedUserTypes;
    CharWeight* savedWts;
    NexObj* savedTypeSet;

    int32_t dataType;
    // Character-status summary (kept by the character-status module).
    uint8_t constIncluded;      // constant characters are included
    uint8_t nonUnordIncluded;   // included characters of a type other than unordered
    uint8_t all01;              // every included character holds only states 0 and 1
    uint8_t charStatusValid;    // the summary is current
    uint32_t inclSummary;       // further summary bits of the included characters (char_status.h)
    uint32_t maxStatesIncluded; // largest observed-state count of an included character
    uint8_t missingIncluded;    // an included character has a missing (or gap-as-missing) cell
    uint8_t parsMarks[4];       // parsimony marks
    uint8_t hasMsTaxa;          // an included character has a multistate cell
    uint8_t hasPolyMsTaxa;      // ... a cell that counts as polymorphic
    uint8_t hasMultiMsTaxa;     // ... with more than two observed states, a multistate cell
    uint8_t searchVars[4];      // tree-search marks

    uint32_t nActive;  // non-deleted taxa
    uint32_t ntax;     // stored taxa
    int32_t mergeNtax; // matrix rows of the block being read (DIMENSIONS); 0 until set
    uint32_t nchar;
    uint32_t blockFlags;
    uint32_t nsym;    // state symbols; also the missing code
    int32_t labelPos; // 0 none, 1 left, 2 right
    int32_t nEliminated;
    int32_t nEquateSymbols;
    int32_t equateSymbolsCap; // starts at 32, grows by 32
    int32_t nBlocks;          // character blocks merged into the data set
    int32_t missingSym;
    int32_t missingSymAlt;   // the missing symbol in the other letter case, 0 when none
    int32_t gapSym;          // 0 when none
    int32_t matchSym;        // 0 when none
    int32_t symbolCase;      // -1 unknown, 0 upper, 1 lower
    int32_t ryCoding;        // cached isRYCoding: -1 undetermined, 0 no, 1 yes
    int32_t maxCharLabelLen; // longest output label of an included character; 0 until computed
    uint8_t flagsValid;      // the derived per-character flags are current
    uint8_t interleave;
    uint8_t transpose;
    uint8_t respectCase;
    uint8_t newTaxa;   // the current block defines its own taxa
    uint8_t mergeTaxa; // the current CHARACTERS block is merged into the active data set
    uint8_t charLabelsRead;
    uint8_t digitCharNames;
    uint8_t digitTaxNames;
    uint8_t hasPolyCells;
    uint8_t compact;    // compact storage: the matrix is in patData, rows is null
    uint8_t sharesTaxa; // the taxon part belongs to another record (startNewData)
};

// ---------------------------------------------------------------------------
// The active data set

DataInfo* activeDataInfo();                  // null only after the final purge
uint32_t activeDataBlockFlags();             // blockFlags of the active data set, 0 without one
DataInfo* setActiveDataInfo(DataInfo* data); // returns the previous one
// Start-up: an empty record becomes the active data set; 1 on memory failure.
int allocEmptyActiveDataSet();
// Shut-down: purges the active data set with release (activeDataInfo is null afterwards).
void purgeActiveDataSetFinal();
bool dataHoldsData(const DataInfo* data); // non-null with any block-presence flag
bool activeDataHoldsData();
uint32_t numStatesForActiveData(const DataInfo* data); // nsym of data (null: the active one), 0 without
bool isDataMatrixAllocated(const DataInfo* data);
bool haveDeletedTaxa(const DataInfo* data);

// ---------------------------------------------------------------------------
// Reading a block into a record of its own

// A new zero-filled record (ryCoding and symbolCase -1); null on memory failure.
DataInfo* allocDataInfo();
// A new zero-filled record that shares data's taxon part (sharesTaxa set) and
// copies nActive, ntax, blockFlags and compact; null on memory failure.
DataInfo* startNewData(DataInfo* data);
// Makes built (a record read by a block that ended without error) the active
// data set.  The record it replaces is purged and freed, with everything
// that hangs on the active data set (trees, models, NEXUS objects, ...);
// when built shares that record's taxon part, the taxon part passes to built
// instead of being freed.  Returns 0; built must not be null.
int installDataInfo(DataInfo* built);
// Frees a record that never became active (a block that failed), leaving
// alone the taxon part it shares and everything global; the active data set
// is not touched.  Null allowed; returns null.
DataInfo* discardDataInfo(DataInfo* built);
// Merging a CHARACTERS block: a new record holding r's m characters followed
// by q's k characters (taxa shared with r, to be passed on by
// installDataInfo), built without changing r or q.  Equates, observed symbols
// and charWork2 are copied from r.  In compact storage q's store must still
// be building (not yet completed); it is completed into the new record's
// store, so q keeps no store afterwards.  Null on memory failure, after
// which r is intact (q should be discarded).
DataInfo* mergeCharacterData(DataInfo* r, DataInfo* q);

// Checks the reader makes.  Each returns 0 when the value is acceptable,
// else reports the error and returns 1.
// NTAX: 0 is error 301, above kMaxNTax error 302.
int checkNTaxValue(int64_t count);
// The number of state symbols (symbols given plus the type's predefined
// ones, not counting the gap symbol): more than kMaxSymbols is error 319.
int checkSymbolCount(uint32_t nSymbols, bool gapDefined);

// ---------------------------------------------------------------------------
// Cells

// The cell code of an active taxon (activeToStored) and character, in either
// storage mode; the missing code when the data set has no matrix.
// getXijGeneral also takes -1: the current ancestor.
int getXijRaw(const DataInfo* data, int activeTaxon, int c);
int getXijGeneral(const DataInfo* data, int activeTaxon, int c);
// The same by stored taxon index.
int getXijStored(const DataInfo* data, int storedTaxon, int c);
// Writes the cells of character c for every active taxon into out (nActive
// bytes), then, with withAncestor, the ancestor's cell; returns the count.
uint32_t loadCharColumn(const DataInfo* data, int c, bool withAncestor, uint8_t* out);
bool isMissing(const DataInfo* data, int activeTaxon, int c);
bool isGap(const DataInfo* data, int activeTaxon, int c);
// The missing code; under gapMode "missing" also a gap and a set of all nsym states.
bool isMissingOrGapMiss(const DataInfo* data, int activeTaxon, int c);
// A multistate cell counts as polymorphic (msTaxa); false for the ancestor (taxon < 0).
bool isPolymorphicMST(const DataInfo* data, int activeTaxon, int c);
// Whether the cell of a stored taxon was read as polymorphic.
bool isPolyCell(const DataInfo* data, int storedTaxon, int c);
// Enters the cell in polyCells and sets hasPolyCells; 0, or 1 on memory failure.
int markPolyCell(DataInfo* data, int storedTaxon, int c);

// Stores one cell code read from a matrix, in the storage the record uses:
// full storage writes rows; compact storage refines character c's pattern
// (rows must arrive in order for each character) or, for a transposed
// matrix, collects the column in columnBuf and enters it when the last row
// (mergeNtax, else ntax) arrives.  Eliminated characters are ignored.  For
// stored taxon 0 the code also goes to firstRow when it exists.  0, or 1 on
// memory failure.
int storeCellCode(DataInfo* data, int storedTaxon, int c, int code);

// 64-bit state set of a cell: all 64 bits for missing and gap (a gap under
// parsimony with gapMode other than "missing" is bit nsym); else its mask.
// With symbols (not null) and a result that is not all ones, each state i is
// moved to the position of workSymbols[i] in symbols; absent ones are dropped.
uint64_t getXijAsBits(const DataInfo* data, int activeTaxon, int c, const char* symbols);
// Re-maps mask from one symbol string to another (see getXijAsBits); with
// outIndex, the position in indexSymbols of each state kept is written in turn.
uint64_t mapStateBits(const DataInfo* data, uint64_t mask, const char* fromSymbols, const char* toSymbols,
                      uint8_t* outIndex, const char* indexSymbols);
// The code of a state set: the state for one bit; else the table entry with
// this mask, appended when new; kCellError when the table is full (reported)
// or memory ran out.
int statesetToCode(uint64_t mask, DataInfo* data);
// Position of symbol ch in symbols (respectCase decides case), -1 when absent.
int stateDex(const DataInfo* data, int ch);
// The state set of a tree node for a character (likelihood reconstruction or
// parsimony MPR set).
uint64_t getStateBits(const DataInfo* data, const TreeNode* node, int c);

// State-set table.  Code must be below the table size (nsym+1 at least).
uint64_t getCodeMask(const DataInfo* data, int code);
const uint8_t* getCodeStateList(const DataInfo* data, int code); // [count, states...]
uint32_t numStateCodes(const DataInfo* data);
// Creates the three vectors for nsym states (room for nsym+11 codes); 0 or 1.
int initStateSetTable(DataInfo* data, uint32_t nsym);
// data's table becomes a copy of source's (and nsym source's); 0 or 1.
int copyStateSetTable(DataInfo* data, const DataInfo* source);
void trimStateSetTable(DataInfo* data);
void deallocStateSetTable(DataInfo* data);

// ---------------------------------------------------------------------------
// Taxa and labels

int getTaxNum(const DataInfo* data, int activeTaxon); // 1-based stored number
const char* taxLabelString(const DataInfo* data, int storedTaxon);
const char* getTaxLabel(const DataInfo* data, int activeTaxon);
const char* getTaxLabelCallback(int storedTaxon);      // the active data set
const char* getCharLabel(const DataInfo* data, int c); // "-" when unnamed
const char* getCharLabelCallback(int c);
void initTaxLoc(DataInfo* data); // activeToStored[i] = i, storedToActive[i] = i

// Checks used by commands: 0 when the data pass, else the error result.
int verifyNucleotideData(const DataInfo* data, const char* command);
int verifyNucOrAAData(const DataInfo* data, const char* command);
int verifyNoDeletedTaxa(const DataInfo* data, const char* request);

// ---------------------------------------------------------------------------
// Life cycle (0 success, non-zero failure)

int allocTaxaMemory(DataInfo* data, uint32_t ntax);
void deallocTaxaMemory(DataInfo* data);
int allocCharInfo(DataInfo* data);
int initCharInfo(DataInfo* data);
void deallocCharInfo(DataInfo* data);
// Sets up the matrix storage; with previous, its nsym and a copy of its
// state-set table are taken (previous is not changed).
int initRawData(DataInfo* data, DataInfo* previous, bool withCharInfo);
// Releases the matrix storage; with all also the character information and
// the record itself (returns null).  Returns data otherwise.
DataInfo* deallocRawData(DataInfo* data, bool all);
void initFlagsForNewData(DataInfo* data, bool withChars, bool withDistances);
// Empties a data set.  What hangs on the active data set (trees, models,
// NEXUS objects, constraints, ...) is released only when data is the active
// one.  With release the record is freed (and, when it was active, the
// active data set becomes null).
void purgeData(DataInfo* data, bool keepTaxa, bool keepModels, bool release);

// The ClearData command (synonym DiscardData).  The command table still
// routes ClearData to its own placeholder; this is the handler to install.
int clearDataCommand();
