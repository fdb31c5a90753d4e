// The reader of the NEXUS blocks that carry data: DATA, TAXA, CHARACTERS and
// DISTANCES.
//
// readData reads one block, from the statement after its BEGIN line through
// its END, with one table of block commands (DIMENSIONS, FORMAT, OPTIONS,
// ELIMINATE, TAXLABELS, CHARLABELS, CHARSTATELABELS, STATELABELS, MATRIX, ...).
// The block is always built into a record of its own; only when END is reached
// without an error does that record become the active data set.  A block that
// fails leaves the data set that was active before untouched and active.
#pragma once

#include <cstdint>

struct DataInfo;
struct CmdParam;
struct RBSet;

// Block kinds (also the kind argument of readData).
enum DataBlockKind : int { kDataBlock = 0, kTaxaBlock = 1, kCharactersBlock = 2, kDistancesBlock = 3 };

// Settings of the block being read: the values of the DIMENSIONS and FORMAT
// options (option lists 25 to 31) and the `Set` option `dataStorage`.  The
// reader fills the fields before it parses a command; for FORMAT it loads them
// from the data set being built.
struct DataParam {
    int32_t ntax;        // NTAX, -1 when not given
    int32_t nchar;       // NCHAR, -1 when not given
    int32_t missing;     // missing-data symbol (character code)
    int32_t matchChar;   // match symbol, 0 for none
    int32_t gap;         // gap symbol, 0 for none
    int32_t distMissing; // MISSING of a DISTANCES FORMAT; ' ' when not given
    int32_t dataType;    // 0 standard, 1 DNA, 2 RNA, 3 nucleotide, 4 protein, 5 distance, 6 continuous
    int32_t labels;      // 0 none, 1 left, 2 right
    int32_t triangle;    // 0 lower, 1 upper, 2 both
    int32_t newTaxa;     // CHARACTERS: 0 no, 1 replace, 2 merge
    int32_t dataStorage; // 0 full, 1 compact (`Set dataStorage`; factory compact)
    uint8_t distNewTaxa; // DISTANCES: NEWTAXA given
    uint8_t interleave;
    uint8_t transpose;
    uint8_t respectCase;
    uint8_t diagonal;   // DISTANCES: the diagonal is written
    uint8_t ntaxGiven;  // the current block's DIMENSIONS gave NTAX
    uint8_t ncharGiven; // the current block's DIMENSIONS gave NCHAR
};
extern DataParam dataParam;

// State of the block being read, reachable from the block-command handlers.
struct ReadDataInfo {
    DataInfo* data;         // the record being built
    DataInfo* previous;     // the data set the block continues (its state-set table is taken over), or null
    DataInfo* active;       // the data set that was active when the block began (may be null)
    int kind;               // DataBlockKind
    bool readingTaxonNames; // names being read are taxon names (else character names); for validLabel
    bool skipBlock;         // FORMAT asked to skip the block (continuous data)
    bool userSymbols;       // a SYMBOLS list was given
    bool matrixFound;       // MATRIX was read
    bool taxaOrderChanged;  // a label named another taxon than the row's
    bool gapInAmbiguity;    // a gap symbol was met inside a state set
    bool charsSetUp;        // the character set-up of the block has been done
    bool sharesActiveTaxa;  // the record uses the active data set's taxa (the block defines none)
};
extern ReadDataInfo grdi;

// Reads one data block of the given kind from the active input.  target may
// be null: the record to read into is then chosen here (a fresh record; for a
// CHARACTERS or DISTANCES block that keeps the taxa, the taxa are those of the
// active data set).  previous is accepted for the caller's convenience and
// ignored: the continuation of a data set is decided here.  Returns 0 on
// success, 1 after an error, 2 when the user interrupted.
int readData(int kind, DataInfo* target, DataInfo* previous);

// Handlers of the function options `symbols`, `equate` and `zap` (lists 26
// and 27): message 1 reads the value from the input (0 or 1); message 2 gives
// "-" as the value to display; other messages do nothing.
int readSymbols(int message, CmdParam* param, void* value);
int readEquates(int message, CmdParam* param, void* value);
int readZappedChars(int message, CmdParam* param, void* value);

// Defines one equate of data.  With a null expansion the definition
// "=expansion" is read from the input (a user definition); otherwise it is a
// predefined one.  0 or 1 after an error.
int makeNewEquate(int symbol, const char* expansion, DataInfo* data);

// Check function for names read where a taxon or character name is expected:
// a lone punctuation character, or a name longer than its buffer holds, is
// reported (errors 607, 608, 420, 421) and refused (0); anything else is
// accepted (1).
int validLabel(const char* token, int quoted);

// Finishes a block at END; 0, or 1 on failure.
int doEndBlock(int kind, DataInfo* data, bool taxaRedefined, bool matrixFound);

// Completes the character matrix of a block and makes data the active data
// set; returns it, or null on failure.  With merge (a CHARACTERS block read
// for the active data set's taxa) the block's characters are appended to the
// active data set instead: a new record holding both becomes active, with a
// character partition "Blocks" of one subset per block, and data is freed;
// that record is returned.  A failure leaves the active data set as it was.
DataInfo* finishCharMatrix(DataInfo* data, bool merge);

// Internal switch for tests and benchmarks: the storage the next blocks use
// (0 full, 1 compact); the same as `Set dataStorage`.
void setDataStorageMode(int compact);
