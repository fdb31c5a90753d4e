// Splits: the set of taxa on one side of an edge, held as a bit vector over
// the tree's tip numbers (bit k = tip numbered k) in w = (ntax+63)/64 words.
//
// A SplitsList is a plain growable list of splits (the groups of one tree,
// the groups chosen for a consensus).  A SplitsTable holds the distinct
// splits met over many trees, found by hashing, with per-split counts,
// weighted frequencies and caller data.  Whether a split is a cluster below a
// root or an unrooted bipartition is the caller's reading: the containers
// store and compare bits only.  Tables and lists belong to the command that
// builds them and are used on one thread.
#pragma once

#include <cstdint>

struct DataInfo;
struct HashTable;
struct Tree;
struct TreeNode;
struct Vector;

// A list of splits: a Vector of pointers to records of w*8 bytes that the
// vector keeps (appending copies the split in).
using SplitsList = Vector;

// Creation flags of a SplitsTable.
constexpr uint32_t kSplitsFreqs = 0x1;        // keep `freqs`
constexpr uint32_t kSplitsCounts = 0x2;       // keep `counts`
constexpr uint32_t kSplitsValues = 0x4;       // keep `splitValues`
constexpr uint32_t kSplitsFreqs2 = 0x8;       // with kSplitsFreqs, keep `freqs2`
constexpr uint32_t kSplitsContiguous = 0x40;  // `splits` storage in one block
constexpr uint32_t kSplitsOccurrences = 0x80; // occurrence mode: `firstOcc`, `lastOcc`

struct SplitsTable {
    Vector* splits;      // distinct splits in order of first appearance; index = position
    Vector* counts;      // uint32 per split: times added (kSplitsCounts), or null
    Vector* freqs;       // double per split: sum of the weights added (kSplitsFreqs), or null
    Vector* freqs2;      // double per split written by the caller (kSplitsFreqs2), or null
    Vector* splitValues; // 32-bit per split written by the caller (kSplitsValues), or null
    Vector* firstOcc;    // occurrence mode: index of each split's first occurrence, or null
    Vector* lastOcc;     // occurrence mode: index of each split's last occurrence, or null
    int32_t* sortOrder;  // split indices in display order set by the caller (owned), or null
    int32_t* occNext;    // occurrence mode: next occurrence of the same split (owned; caller allocates)
    uint32_t* occValue;  // occurrence mode: the value passed with each occurrence (owned; caller allocates)
    HashTable* hash;     // 2048 buckets keyed by a split's w*8 bytes; entries are split index + 1
    uint64_t* scratchSplit; // w words of scratch for callers (owned)
    uint32_t flags;         // creation flags
    int32_t occCount;       // occurrences recorded; callers reset it when they reuse the table
    uint32_t ntax;          // taxa
    int32_t words;          // w
};

// A new table for ntax taxa with room for expected splits; null when memory
// runs out (everything freed).
SplitsTable* createSplitsTable(uint32_t ntax, uint32_t expected, uint32_t flags);
// Frees the table with every vector and owned array; null allowed; returns null.
SplitsTable* destroySplitsTable(SplitsTable* table);
// Empties the splits, every per-split vector and the hash table; occCount is
// the caller's.
void resetSplitsTable(SplitsTable* table);
// Finds split (or adds it when add is set) and records the occurrence: weight
// (freqs), one more count, or in occurrence mode the value.  Returns the
// stored split, or null when it is absent and add is not set or storage
// cannot grow (the table is then unchanged).  edgeLength is not used.
uint64_t* updateTableWithSplit(SplitsTable* table, const uint64_t* split, double weight, double edgeLength,
                               uint32_t value, bool add);
// Records every nontrivial split of tree with weight: 0, or 1 when a split
// cannot be added.  A tree held rooted at a tip gives the groups below the
// basal node; a tree with the special root gives both children of the root.
int updateSplitsTableFromTree(SplitsTable* table, Tree* tree, double weight, bool add);
// Replaces the list's contents by the groups of tree (the basal node below a
// tip root left out).
void makeSplitsListFromTree(Tree* tree, SplitsList* list);
// A new array (allocArray) of split indices in decreasing freqs order, or
// decreasing counts order without freqs; ties keep index order; null on
// memory failure.
int32_t* sortSplitsTableByFreq(const SplitsTable* table);
// True when a and b share no taxon or one contains the other.
bool areSplitsCompatible(const uint64_t* a, const uint64_t* b, uint32_t words);

uint32_t numSplitsInTable(const SplitsTable* table);
uint64_t* getSplitFromTable(const SplitsTable* table, uint32_t i);
uint64_t** getSplitsTableSets(const SplitsTable* table);
SplitsList* getSplitsListForSplitsTable(const SplitsTable* table);

SplitsList* createSplitsList(uint32_t expected, uint32_t ntax, bool contiguous);
SplitsList* destroySplitsList(SplitsList* list); // null allowed; returns null
uint32_t numSplitsInList(const SplitsList* list);
uint64_t* getSplitFromList(const SplitsList* list, uint32_t i);
uint64_t** getSplitsListSets(const SplitsList* list);
int setSplitsListSize(SplitsList* list, uint32_t n);
void clearSplitsList(SplitsList* list);
// Copies split into the list; the stored copy, or null on memory failure.
uint64_t* appendSplitToList(SplitsList* list, const uint64_t* split);

// Builds in tree, for n tips, the tree of the pairwise compatible splits of
// list (none may hold the root tip): a star tree for an empty list.  root is
// the special root record for a rooted result or the first tip record for an
// unrooted one.  support (one value per split in list order, or null) is
// stored with the tree in the main tree buffer.  0, or 1 on memory failure.
int makeTreeFromSplitsList(Tree* tree, uint32_t n, const SplitsList* list, const float* support,
                           TreeNode* root);

// Prints the table as a dot plot of groups and their frequencies (see the
// source for the layout).  minPct 0 shows every split; total is the number
// (or weight) of trees, 100 for percentages already.
void showSplitsDotPlot(const SplitsTable* table, const DataInfo* data, int minPct, bool groups, double total,
                       const char* suffix);
// The vertical taxon-number header of dot-plot columns first..end-1 of ncol.
void taxaDotPlotHeader(const DataInfo* data, int first, int end, int ncol, const char* prefix,
                       const char* suffix);
