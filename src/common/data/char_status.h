// Character status: the per-character status word (`charFlags`: type,
// exclusion and the facts derived from the matrix), the summary of the
// included characters that analyses consult before they run, the excluded
// set and the built-in character sets derived from the matrix, the Exclude
// and Include commands with their report, the temporary inclusion changes
// other commands make, and what must be recomputed after a change.
//
// The meaning of the bits of the status word is given by the kChar*
// constants of data_info.h.  The summary lives in the DataInfo (bytes
// constIncluded, nonUnordIncluded, all01, charStatusValid, the bits of
// inclSummary below and maxStatesIncluded) and is valid while
// charStatusValid is 1; deriving the data flags (data_utils.h) marks it
// stale and checkCharStatusUpdate brings it up to date.
#pragma once

#include <cstdint>

struct DataInfo;
struct RBSet;
struct SetPtn;

// Bits of DataInfo::inclSummary: true when some included character ...
constexpr uint32_t kInclAll = 0x1;           // (no character is excluded; also with no characters)
constexpr uint32_t kInclOrdered = 0x2;       // has packed type 1
constexpr uint32_t kInclUnordered = 0x4;     // has packed type 2
constexpr uint32_t kInclSymStepmat = 0x8;    // is a symmetric stepmatrix (or a binary one counted as ordered)
constexpr uint32_t kInclCSTree = 0x10;       // is a character-state tree
constexpr uint32_t kInclAsymStepmat = 0x20;  // is an asymmetric stepmatrix
constexpr uint32_t kInclIrrev = 0x40;        // is irreversible
constexpr uint32_t kInclDollo = 0x80;        // is Dollo
constexpr uint32_t kInclFreeRev = 0x100;     // ordered, unordered or symmetric stepmatrix
constexpr uint32_t kInclRev = 0x200;         // freely reversible or Dollo
constexpr uint32_t kInclNonRev = 0x400;      // irreversible or asymmetric stepmatrix
constexpr uint32_t kInclNonWagUno = 0x800;   // symmetric stepmatrix, Dollo or non-reversible
constexpr uint32_t kInclConstant = 0x1000;   // is constant
constexpr uint32_t kInclMissing = 0x2000;    // has missing or ambiguous entries (0x4000)
constexpr uint32_t kInclNucleotide = 0x4000; // has only nucleotide symbols
constexpr uint32_t kInclNonNucleotide = 0x8000;
constexpr uint32_t kInclAminoAcid = 0x10000; // has only amino-acid symbols
constexpr uint32_t kInclNonAminoAcid = 0x20000;
constexpr uint32_t kInclAll01 = 0x40000; // every included character looks like a 0/1 character

// ---------------------------------------------------------------------------
// Status word and summary

void setOrClearStatusFlag(DataInfo* data, uint32_t c, uint32_t bits, bool set);
// The type analyses use: the low five bits of the type, except that a
// character with at most two observed states whose type is unordered or a
// symmetric stepmatrix counts as ordered (1).
uint32_t packedCharType(const DataInfo* data, uint32_t c);
// Recomputes the symbol bits (0x200, 0x8000) of the included characters and
// the whole summary; 1 when the data flags cannot be derived, else 0.
int updateCharStatusFlags(DataInfo* data);
// 0 at once when the data set has no characters or the summary is valid;
// otherwise updateCharStatusFlags.
int checkCharStatusUpdate(DataInfo* data);
// Brings the character status up to date before weights are reset; 0, or 1
// on failure.
int updateCharStatus(DataInfo* data);
// Derives the data flags when stale (1 on failure), then recomputes only
// all-included, constant, missing and the nucleotide and amino-acid bits of
// the summary from the included characters.  The summary stays marked stale
// for the full update.  Returns 0.
int initCharInclusionFlags(DataInfo* data);

// Predicates on the summary of the active data set (false without one).
bool allCharsIncluded();
bool revCharsIncluded();
bool freeRevCharsIncluded();
bool nonFreeRevCharsIncluded(); // Dollo or non-reversible
bool nonRevCharsIncluded();
bool unordCharsIncluded();
bool wagCharsIncluded();
bool dolloCharsIncluded();
bool irrevCharsIncluded();
bool stepmatCharsIncluded(); // symmetric or asymmetric
bool asymStepmatCharsIncluded();
bool nonWagUnoCharsIncluded();
bool missingDataIncluded();
bool msTaxaIncluded();
bool polyMsTaxaIncluded();

// 0 when data has characters and at least one is included; otherwise error
// 435 (all excluded) or error 0 (no characters) and 1.
int requireCharData(const DataInfo* data);
const char* charsIsAre(int64_t count); // "character is" for 1, else "characters are"

// ---------------------------------------------------------------------------
// Derived sets

void updateExcludedCharSet(DataInfo* data); // from bits 0x400 and 0x2000
// Rebuilds Gapped, MissAmbig and bit 0x80 over the non-deleted taxa and drops
// the cached Constant and Binary sets of the registry.  Nothing without a
// character matrix.
void updateStdCharsets(DataInfo* data);
// New sets of the active data set's characters with bit 0x800, respectively
// 0x20000 (the builders of the built-in sets Constant and Binary); null on
// memory failure.
RBSet* makeConstantCharSet();
RBSet* makeBinaryCharSet();
// Clears set and adds every character whose status word has any of bits.
void initializeCharSetFromFlags(RBSet* set, const DataInfo* data, uint32_t bits);
// A new set of the excluded and the eliminated characters; null on failure.
RBSet* createExcludedCharsetCopy(const DataInfo* data);
// A new set of the characters with 0x400; null on failure.
RBSet* saveExclusionStatus(const DataInfo* data);
// Sets 0x400 on exactly the members of saved (nothing for null) and marks the
// summary stale; the caller invalidates the rest.
void restoreExclusionStatus(const RBSet* saved, DataInfo* data);

// ---------------------------------------------------------------------------
// Exclusion

// Exclude (exclude true) and Include (false): list, options, report.  0, or
// 1 on failure (nothing changed).
int doExcludeIncludeCmd(bool exclude);
// Sets 0x400 on the members of set (eliminated characters untouched) and
// rebuilds the excluded set.  With report, prints the exclusion report
// against previous and re-derives as finishCharMove does (its result);
// without, returns 0 at once.
int excludeCharacters(const RBSet* set, const RBSet* previous, DataInfo* data, bool report);
// Prints the exclusion report of the change from previous (excluded plus
// eliminated characters before the change) to the current excluded set and,
// when anything changed, applies afterCharInclusionChange (its result).
// The excluded line is printed when characters were excluded or
// forceExcludedLine; the re-included line when some were re-included or
// forceReincludedLine and not suppressReincludedLine.
int finishCharMove(const RBSet* previous, DataInfo* data, bool forceExcludedLine, bool forceReincludedLine,
                   bool suppressReincludedLine);
// Everything derived from the included characters becomes stale, the
// current exset is forgotten, the data flags are derived again and the
// partial summary recomputed.  1 when the data flags cannot be derived.
int afterCharInclusionChange(DataInfo* data);
// Sets 0x400 on characters first .. last (last -1: the last character).
void excludeCharactersInRange(DataInfo* data, int32_t first, int32_t last);

// Partition subsets (eliminated characters are never re-included).
// Clears 0x400 on the members of the subset not in skip (null: none);
// returns how many.
uint32_t includeCharsInPtnSubset(const SetPtn* partition, DataInfo* data, const RBSet* skip, uint32_t subset);
// Excludes every character; then with subset -1 and a set, includes exactly
// the characters outside the set (summary marked stale) and returns the
// number included; with another subset re-includes its members that are not
// in set (null: none) and returns their number.
uint32_t includeCharSubsetOnly(const SetPtn* partition, DataInfo* data, int32_t subset, const RBSet* set);
uint32_t countIncludedCharsInPtnSubset(const SetPtn* partition, const DataInfo* data, uint32_t subset);
// The included members over all subsets; nonEmpty (may be null) receives the
// number of subsets with at least one included member.
uint32_t countIncludedCharsInPtn(const SetPtn* partition, const DataInfo* data, uint32_t* nonEmpty);
// Included members of the subset whose cell for the active taxon is missing
// (or a gap while gaps count as missing).
uint32_t countMissingStatesPtnSubset(const DataInfo* data, int taxon, const SetPtn* partition,
                                     uint32_t subset);

// The first included character with 0x200, the next one after `after`;
// nchar when there is none.
uint32_t firstAllNucChar(const DataInfo* data);
uint32_t nextAllNucChar(uint32_t after, const DataInfo* data);
