// The tree buffer: trees stored as compact records in canonical preorder, so
// that equal topologies give equal bytes and duplicates are found by hashing
// and comparing bytes, with optional per-tree branch lengths, weights,
// scores and names, and one set of support values.
//
// A record (`CompactTree`) is a run of entries of `entryWidth` bytes (1 for
// buffers of fewer than 64 taxa, else 2, in the machine's byte order):
//   entry 0        P: pairs before the trailer (1 + nodes below the root)
//   entry 1        the root's number; F alone for the special root (rooted)
//   entries 2..2P-1 one pair per node below the root, in preorder: the node's
//                  number (+F for a tip), then its next sibling's number, or
//                  for a last child F plus (tips only) its closing count
//   entries 2P, 2P+1 trailer: 1 and the number of the tree's lastRearrNode,
//                  or 0 and 0
// with F = `tipFlag` (0x80 or 0x8000).  The closing count of a tip that is a
// last but not a first child is its parent's closing count plus 1, else 0:
// the groups that close right after it.
//
// Each data set owns one main buffer (the trees "in memory", bounded by
// Maxtrees); commands make private buffers with createTreeBuffer.  One
// buffer is active: operations passed a null buffer use it.  Per-tree values
// are addressed by slot (tree number - 1).
#pragma once

#include <cstdint>

struct BranchLengthStore;
struct DataInfo;
struct HashTable;
struct RBSet;
struct SegArray;
struct StringList;
struct Tree;

struct TreeBuf {
    char namePrefix[128];             // tree-name prefix, "" when none
    uint8_t* records;                 // numSegments * recordsPerSegment records in one growable block
    uint32_t numSegments;             // segments' worth of records mapped (doubles as the store grows)
    uint32_t segmentShift;            // log2(recordsPerSegment)
    BranchLengthStore* branchLengths; // per slot the lengths in preorder from the root, or null
    SegArray* weights;                // per slot one double, or null
    SegArray* scores;                 // per slot one double (1e37: none), or null
    SegArray* names;                  // per slot an owned string or null; or null
    SegArray* nameNumbers;            // per slot the name's number, -1 for none; or null
    float* supportValues;             // maxNodes floats applied to every tree taken out, or null
    HashTable* dupTable;              // duplicate table over trees 1..count
    StringList* taxonLabels;          // the buffer's own taxon labels (species trees), or null
    RBSet* outgroup;                  // outgroup that belongs with taxonLabels, or null
    int32_t entryWidth;               // 1 or 2 bytes per entry
    uint32_t count;                   // trees stored, numbered 1..count
    uint32_t capacity;                // slots
    int32_t matchingTree;             // tree found equal by the last duplicate test, 0 for none
    uint32_t maxTips;                 // taxa the records are read with
    uint32_t origMaxTips;             // taxa the buffer was created for
    uint32_t maxNodes;                // 2*origMaxTips+1
    uint32_t recordSize;              // bytes per record: (4n+2) entries
    uint32_t recordsPerSegment;       // power of two; the capacity is a multiple of it
    int32_t tipFlag;                  // 0x80 or 0x8000
    int32_t maxBrlenDecimals;         // most decimal places among stored branch lengths
    int32_t nameNumberOffset;         // number of the first tree's name (prefix+number names)
    uint8_t rooted;                   // the trees are rooted
    uint8_t nonUnitWeights;           // some stored weight differs from 1
    uint8_t haveStringNames;          // some name is stored as text
    uint8_t nameNumbersDiffer;        // some name number differs from offset + slot
    uint8_t haveNames;                // the trees have names
    uint8_t tableStale;               // trees were stored without entering them in dupTable
};

constexpr double kNoTreeScore = 1e37;
constexpr uint32_t kMaxtreesLimit = 2147483646u;

// Number of the tree's lastRearrNode recorded by the last encoding, -1 for none.
extern int32_t gSpecialNodeDex;

// Creation and sizing.  Results 0 success, 1 failure unless said.
TreeBuf* createTreeBuffer(uint32_t nTips, uint32_t capacity, int withWeights, int withScores = 0,
                          int withNames = 0);
int allocMainTreeBuffer(uint32_t nTips, uint32_t capacity, int withWeights);
TreeBuf* destroyTreeBuffer(TreeBuf* tb); // null allowed; returns null
uint32_t getTreeBufferCapacity(const TreeBuf* tb);
int setTreeBufferCapacity(TreeBuf* tb, uint32_t n);
TreeBuf* getMainTreeBuffer(const DataInfo* data); // null: the active data set
void setMainTreeBuffer(TreeBuf* tb);
void setActiveTreeBuffer(TreeBuf* tb);
TreeBuf* getActiveTreeBuffer();
// Record geometry for n taxa: entry width, record bytes, records per segment
// and segment bytes.
struct TreeRecordGeometry {
    int32_t entryWidth;
    uint32_t recordSize;
    uint32_t recordsPerSegment;
    uint32_t segmentBytes;
};
TreeRecordGeometry treeRecordGeometry(uint32_t nTips);

// Counting and flags.
uint32_t numTreesInBuffer(const TreeBuf* tb);
uint32_t numTreesInMainBuffer(const DataInfo* data);
bool isTreeBufferEmpty(const TreeBuf* tb);
bool isTreeBufferFull(const TreeBuf* tb);
uint32_t incrementNumTrees(TreeBuf* tb);
void decrementNumTrees(TreeBuf* tb);
uint32_t setNumTreesInBuffer(TreeBuf* tb, uint32_t n);
void setNumTreesToZero(TreeBuf* tb);
bool areTreesRooted(const TreeBuf* tb);
void setRootededness(TreeBuf* tb, bool rooted);
int32_t getMatchingTree(const TreeBuf* tb);
uint32_t getTreeBufMaxTips(const TreeBuf* tb);
uint32_t numNodesInTree(const TreeBuf* tb, uint32_t slot);
StringList* getTreeBufNameList(const TreeBuf* tb);
StringList* setTreebufNameList(TreeBuf* tb, StringList* list, bool freeOld);
RBSet* getTreebufOutgroupSet(const TreeBuf* tb);
RBSet* setTreebufOutgroupSet(TreeBuf* tb, RBSet* set, bool freeOld);
const char* taxLabelForMainTreeBuf(const DataInfo* data, int i);

// Storing and taking out.  putTree: the new tree's number; 0 duplicate (with
// testDuplicate; matchingTree names the stored one); -1 main buffer full with
// Maxtrees fixed (tree untouched); -2 full and Maxtrees not increased; -3
// memory ran out.  The tree is put in canonical form in place.
int putTree(Tree* tree, TreeBuf* tb, int testDuplicate);
int getTree(TreeBuf* tb, uint32_t n, Tree* tree);
uint32_t compactRepToTree(TreeBuf* tb, uint32_t slot, Tree* tree);
uint32_t treeInBuffer(TreeBuf* src, uint32_t n, TreeBuf* other);
uint32_t markMatchingTrees(TreeBuf* tb, Tree* tree, RBSet* set);
int insertTreeIntoHashTable(TreeBuf* tb, uint32_t n);
// The record of a slot (null beyond the store); its length in bytes up to
// the trailer.
const uint8_t* treeRecord(const TreeBuf* tb, uint32_t slot);
uint32_t treeRecordBytes(const TreeBuf* tb, uint32_t slot);

// Copying.
int appendTreeToBuffer(TreeBuf* src, uint32_t n, TreeBuf* dst);
int copyTreeBuffer(TreeBuf* src, TreeBuf* dst);
TreeBuf* cloneTreeBuffer(TreeBuf* src, bool withBranchLengths);
int moveTrees(TreeBuf* tb, uint32_t from, uint32_t to, uint32_t n, bool withExtra, bool rehash);
int copyExtraTreeData(TreeBuf* src, uint32_t i, TreeBuf* dst, uint32_t j);
void emptyTreeBuffer(TreeBuf* tb, bool keepLabels);
int rehashTreeBuffer(TreeBuf* tb, bool recreate);

// Branch lengths.
int allocBranchLens(TreeBuf* tb);
// Stores the lengths of the tree (put in canonical form by putTree) in slot.
// Each tree's lengths are kept at the narrowest width that gives every one
// of them back bit for bit: whole multiples of 10^-d for the d decimals
// given (the most the lengths were written with) in 2 or 4 bytes, else as
// doubles.
int storeBranchLengths(TreeBuf* tb, Tree* tree, uint32_t slot, bool create, int decimals);
// Writes the maxNodes lengths of a slot to out (zero where none were
// stored); false without a store (out untouched).
bool storedBranchLengths(const TreeBuf* tb, uint32_t slot, double* out);
// Bytes the stored lengths take (without the per-slot index).
uint64_t branchLengthBytes(const TreeBuf* tb);
void disposeBranchLens(TreeBuf* tb);
bool treeBufHasBranchLengths(const TreeBuf* tb);
void setHaveUserBranchLengths(bool flag);
bool haveUserBranchLengths();
int getMaxBranchLenDecimals(const TreeBuf* tb);
void setMaxBranchLenDecimals(TreeBuf* tb, int n);
// Megabytes the branch-length store needs (64-bit arithmetic), 0 without a
// store; prints the storage note when at least thresholdMB.
uint64_t checkMemForBrlenStorage(const TreeBuf* tb, uint32_t thresholdMB);

// Weights.
int storeTreeWt(TreeBuf* tb, double weight, uint32_t slot);
void incrementTreeWt(TreeBuf* tb, uint32_t slot, double amount);
double getTreeWeight(const TreeBuf* tb, uint32_t slot);
bool treeBufHasWeights(const TreeBuf* tb);
bool haveNonunitTreeWeights(const TreeBuf* tb);
void disposeTreeWeights(TreeBuf* tb);

// Scores.
double getTreeBufScore(const TreeBuf* tb, uint32_t slot);
int setTreeBufScore(TreeBuf* tb, uint32_t slot, double score);
SegArray* setTreeBufScoreArray(TreeBuf* tb, SegArray* store);
bool treeBufHasScores(const TreeBuf* tb);
void disposeTreeScores(TreeBuf* tb);

// Support values.
int storeSupportValues(TreeBuf* tb, Tree* tree);
bool treeBufHasSupportValues(const TreeBuf* tb);
void disposeSupportValues(TreeBuf* tb);

// Compatibility names the data set uses.
inline uint32_t treeBufferCapacity(const TreeBuf* tb) {
    return getTreeBufferCapacity(tb);
}
inline bool treeBufferHasWeights(const TreeBuf* tb) {
    return treeBufHasWeights(tb);
}

// Pruning deleted taxa from the trees of one buffer into another (the main
// buffer when taxa are deleted): every tree of from is loaded, dropped when
// fewer tips than a tree needs (2 rooted, 3 unrooted) would remain, else
// pruned of the taxa in deleted (stored taxon numbers), renumbered for the
// `remaining` taxa and stored in to; with condense a tree equal to one
// stored already is not stored again and adds its weight to it.  counts
// receives the trees loaded, dropped as too small and stored.  0, or 1 on
// memory failure (to then holds an unknown part of the trees; from is
// intact).
struct PrunedTreeCounts {
    uint32_t loaded;
    uint32_t tooSmall;
    uint32_t stored;
};
int pruneTreesIntoBuffer(TreeBuf* from, TreeBuf* to, const RBSet* deleted, uint32_t remaining, bool condense,
                         PrunedTreeCounts* counts);

// Closes the output tree file when it is open; 0.
int closeTreefile();
// Apply functions of `storeBrLens` and `storeTreeWts` (Set).
struct CmdParam;
int storeBrlensParm(CmdParam* param);
int storeTreeWtsParm(CmdParam* param);
