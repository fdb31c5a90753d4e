// The working tree: a fixed pool of node records linked into a rooted tree,
// with derived data (preorder traversal sequence, leaf sets, the set of tips
// present) rebuilt on demand after changes.
//
// A tree created for n tips owns 2n+1 records in one array: record 0 is the
// special root node (number -1), records 1..n the tips (numbers 0..n-1, the
// tip's index among the nondeleted taxa), records n+1..2n the internal nodes
// (numbers n..2n-1).  `tips` addresses record 1, so tips[k] is the tip
// numbered k, and right after initialisation tips[m] is internal node m.
// Every tree is held rooted: a rooted tree hangs from the special root node,
// an unrooted one from one of its tips (the root tip has exactly one child).
// A record with no ancestor that is not the root is free.
//
// Node pointers always address records of the same pool; operations relink
// records and never allocate.  One thread uses a tree at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zek/base/bit_vector.h"

struct DataInfo;
struct RBSet;
struct NodeSets;
struct TreeNode;
struct Tree;

// Tree flags (`Tree::flags`).
constexpr uint32_t TREE_NEEDS_INIT = 0x01;     // nodes must be re-initialised before data preparation
constexpr uint32_t TREE_ROOTED = 0x02;         // the root is the special root node
constexpr uint32_t TREE_BINARY = 0x04;         // every fork has exactly two children
constexpr uint32_t TREE_SWAPSTATE = 0x08;      // work flag of branch swapping
constexpr uint32_t TREE_SEQ_VALID = 0x10;      // traversal sequence valid
constexpr uint32_t TREE_LEAFSETS_VALID = 0x20; // leaf sets valid
constexpr uint32_t TREE_TIPSET_VALID = 0x40;   // tipSet valid
constexpr uint32_t TREE_DECOMP_VALID = 0x80;   // the consensus decomposition of the tree is current

// Set roles of a node's three set records.
constexpr int kSetsU = 0; // preliminary (from below)
constexpr int kSetsD = 1; // from above
constexpr int kSetsM = 2; // final

// How a node reaches its sets in one role.  A node that borrows another
// node's record borrows all four slots.
struct NodeSetRefs {
    NodeSets* sets; // the node's packed state sets for the role in the parsimony data
    void* likeWork; // work data of approximate likelihood parameter estimation
    void* conSets;  // topological-constraint sets of the search
    void* qSets;    // quartet sets
};

// The parsimony data's per-node set rows as the tree code re-points to them:
// node i's sets for role k are at rows[k] + i*stride bytes (i = record index,
// 0 for the special root).  Installed by the parsimony packing with
// setActiveNodeSetRows; the root-changing operations use the installed rows.
struct NodeSetRows {
    unsigned char* rows[3];
    uint32_t stride; // bytes between consecutive nodes' records
    uint32_t count;  // records per row (node records covered)
};
void setActiveNodeSetRows(const NodeSetRows* rows); // null: no parsimony data
const NodeSetRows* getActiveNodeSetRows();

// A per-edge work slot of the distance, likelihood, simulation and
// tree-comparison code.
union EdgeWorkSlot {
    double real;
    void* ptr;
    int64_t word;
};

// One node record.  The topology links and set records come first so that a
// traversal touches one cache line per node; the edge record (key through
// support) is one contiguous run, which moves with its edge when rerooting
// reverses a path (moveEdgeRecord).
struct alignas(64) TreeNode {
    // Node links: they stay with the node.
    TreeNode* firstChild; // null for a tip
    TreeNode* nextSib;    // next sibling in the parent's child list
    TreeNode* anc;        // ancestor; null for the root and for free records
    TreeNode* next;       // next node of the traversal sequence (preorder)
    TreeNode* prev;       // previous node of the traversal sequence
    NodeSetRefs* uSets;   // preliminary (U) set record
    NodeSetRefs* dSets;   // from-above (D) set record
    NodeSetRefs* mSets;   // final (M) set record

    BitVec leafSet;       // tips below the node (bit k: tip numbered k); only with set data
    TreeNode* link;       // work link (free lists, cut sequences, update orders)
    int32_t number;       // node number (see the pool layout above)
    int32_t work1;        // per-node counters of the distance, comparison, quartet,
    int32_t work2;        // plotting and simulation code
    uint8_t workFlags[4]; // per-node flags of the least-squares distance code

    // Edge record: the values of the edge between the node and its ancestor.
    int32_t key;  // work key: orderTree sort key, centroid counts, scratch
    int32_t aux1; // per-edge work words (search, consensus decomposition)
    int32_t aux2;
    int32_t aux3;
    uint32_t flags;  // per-node work flags of parsimony updates and swapping
    double brlen;    // branch length
    double minBrlen; // minimum possible branch length under parsimony
    double maxBrlen; // maximum possible branch length under parsimony
    EdgeWorkSlot edgeData[4];
    double savedBrlen; // kept by saveAllBranchLengths
    double edgeValue;  // further per-edge work value
    float support;     // support value of the edge (frequency or read from a file)

    // Node work areas.
    float plotX, plotY; // plot coordinates of tree diagrams
    void* nodeWork[2];  // per-node work of swapping, distance and likelihood optimisation
    double nodeWorkVal[2];
    void* downCLA; // conditional-likelihood arrays below and above the node
    void* upCLA;
    void* likeData; // per-node data of the likelihood engine
    void* stmData;  // per-node data of step-matrix parsimony
    double age;     // node age
    double pathLen; // clock optimisation, path-length distances, unrooted plots
};

// The edge record is the run of fields from `key` through `support`.
constexpr size_t kEdgeRecordOffset = offsetof(TreeNode, key);
constexpr size_t kEdgeRecordSize = offsetof(TreeNode, support) + sizeof(float) - kEdgeRecordOffset;

struct Tree {
    TreeNode* nodes;              // the 2n+1 records (owned)
    TreeNode* root;               // the root
    TreeNode* seqTail;            // last node of the traversal sequence
    TreeNode* tips;               // first tip record (nodes + 1)
    TreeNode* lastRearrNode;      // node at which branch swapping last rearranged the tree, or null
    TreeNode* rootEdgeChild;      // outgroup-rooted unrooted tree: ingroup end of the root edge, or null
    TreeNode* rootEdgeParent;     // the other end of that edge
    TreeNode* lastNode;           // the last record of the pool in use
    BitVec* leafSets;             // 2n+1 leaf sets of n bits (owned; set data only)
    NodeSetRefs* savedBasalDSets; // the basal node's own D record while it borrows the root's U record
    NodeSetRefs* setBlock;        // 3(2n+1) records, three per node (owned; set data only)
    void* conData;                // topological-constraint work data of the search (owned)
    RBSet* tipSet;                // tips present; valid while TREE_TIPSET_VALID (set data only)
    BitVec scratchBits;           // n bits of scratch (set data only)
    void* work[4];                // per-tree work of searching, distances, likelihood and diagrams
    double searchLen;             // reversible parsimony length when last prepared for swapping
    double rootEdgeParentLen;     // length of the outgroup root edge's part next to rootEdgeParent
    double rootEdgeChildLen;      // length of the part next to rootEdgeChild
    uint32_t maxTips;             // tip capacity n of the pool (the buffer's tip count after loading)
    uint32_t ntaxTotal;           // all taxa of the data set, deleted ones included (display numbers)
    uint32_t numNodes;            // records in use, 2*nTips+1
    uint32_t nTips;               // tips the nodes were last initialised for
    uint32_t numEdges;            // stored by countEdges
    uint32_t tipsOnTree;          // tips actually on the tree (makeAllLeafSets, loading)
    uint32_t bitVecWords;         // 64-bit words per leaf set
    uint32_t conBitCount;         // count kept by the constraint code
    int32_t treeNum;              // number (from 1) of the stored tree last loaded
    uint32_t flags;               // TREE_... flags
    uint32_t capacityNodes;       // records allocated, 2*maxTips+1
};

// Creation and copying.  Creation failures return null with everything freed
// (the memory-error flag stays set).
Tree* createTree(int withSets); // n = nondeleted taxa of the active data set; null without one
Tree* createTreeN(uint32_t n, uint32_t ntaxTotal, int withSets);
Tree** createTreeArray(uint32_t count, uint32_t n, uint32_t ntaxTotal); // object array; null on failure
Tree** destroyTreeArray(Tree** trees);                                  // returns null
Tree* destroyTree(Tree* tree, int freeSets);                            // null allowed; returns null
void initNodes(Tree* tree, uint32_t n);                                 // n within the pool's capacity
void copyTree(const Tree* source, Tree* destination);
// A byte snapshot of tree and pool (links still address the source's pool,
// set data shared); destination created without set data when null.
Tree* shallowCopyTree(const Tree* source, Tree* destination);
TreeNode* copyRootedTreeToUnrooted(const Tree* source, Tree* destination, int tipNumber);
void setPrimaryTree(Tree* tree);
Tree* getPrimaryTree();
// Compatibility name of the data set's request that the primary tree be
// re-initialised before the next data preparation.
void markPrimaryTreeForNodeInit();

// State-set records.
void initABMSetPtrs(Tree* tree, const NodeSetRows* rows);
void resetABMPtrs(Tree* tree);
// Re-points every node's records, then re-applies the basal borrowing (what
// the root-changing operations do).
void repointSetRecords(Tree* tree);
// Basal borrowing: when the root has exactly one child c, c's D record is
// kept in savedBasalDSets and c borrows the root's U record.
void applyBasalBorrowing(Tree* tree);
// Moves the borrowing from the node that had it (old basal node) to the
// root's current child.
void moveBasalBorrowing(Tree* tree, TreeNode* oldBasal);

// Derived data.
TreeNode* setTraversalSeq(Tree* tree);   // returns the root's first child
TreeNode* checkTraversalSeq(Tree* tree); // only when stale
void afterTipsChanged(Tree* tree);
bool isTreeBinary(const Tree* tree);
int determineIfTreeIsBinary(Tree* tree);
uint32_t makeAllLeafSets(Tree* tree);
void makeLeafSetFromChildren(TreeNode* node, uint32_t words);
void addNewLeafToLeafsets(Tree* tree, TreeNode* leaf);
uint32_t countTips(Tree* tree);
uint32_t countEdges(Tree* tree);
uint32_t countInternalNodes(Tree* tree);
uint32_t countInternalEdges(Tree* tree);
uint32_t countChildren(const TreeNode* node);
void setIncludedTips(Tree* tree);
void checkIncludedTips(Tree* tree);
bool didTipSetChange(Tree* tree, const RBSet* set);
bool isTaxInTipSet(int taxon, bool byDefault, const RBSet* set);
int verifyTreeContainsAllTaxa(Tree* tree, int treeNumber, const char* suffix);

// Child order: 0 canonical (smallest tip first), 1 smaller clades first, 2
// larger clades first, 3 alphabetical by taxon label.
void orderTree(Tree* tree, int mode, const DataInfo* data);
int32_t recOrderTree(TreeNode* node, int mode, const DataInfo* data);
void relabelInternalNodes(Tree* tree); // internal numbers from maxTips
void relabelInternalNodesFrom(Tree* tree, int32_t start);
// The canonical form stored trees take, in two walks where the three
// operations it stands for take four: children in order 0 (orderTree), the
// internal nodes below the root's first child numbered in postorder from
// start with that child last (relabelInternalNodesFrom), and the traversal
// sequence made (setTraversalSeq); `key` is left as orderTree leaves it.
// The nodes of the sequence also go to preorder (null, or room for the
// pool's records); returns their count.
uint32_t makeCanonicalForm(Tree* tree, int32_t start, TreeNode** preorder);
TreeNode* findFreeNode(Tree* tree);
TreeNode* getFirstFork(const Tree* tree);
TreeNode* findLeftSib(const TreeNode* node);
TreeNode* findUnrootedParent(const Tree* tree, const TreeNode* node, bool* out);

// Display numbers and labels.
int32_t nodeNum(const Tree* tree, const TreeNode* node);
int32_t origNodeNum(const Tree* tree, const TreeNode* node, const DataInfo* data);
char* makeNodeLabel(const TreeNode* node, const Tree* tree, const DataInfo* data, char* buffer,
                    uint32_t size);
int32_t nodeDex(const TreeNode* node);
const char* taxLabelForTip(const DataInfo* data, const TreeNode* tip);
uint32_t longestLabelOnTree(Tree* tree, const DataInfo* data, uint32_t cap);

// Node views with the subtree rooted at x virtually removed (x's parent
// bypassed); x may be null.
struct NodePair {
    TreeNode* first;
    TreeNode* second;
};
NodePair getLogicalChildren(const TreeNode* v, const TreeNode* x);
void getQRPtrsForUSet(const TreeNode* v, const TreeNode* x, NodeSetRefs** q, NodeSetRefs** r);
void getQRPtrsForDSet(const TreeNode* v, const TreeNode* x, NodeSetRefs** below, NodeSetRefs** above);

// Moves a's edge record onto b (b's record is overwritten).
inline void copyEdgeRecord(const TreeNode* a, TreeNode* b) {
    __builtin_memcpy(reinterpret_cast<char*>(b) + kEdgeRecordOffset,
                     reinterpret_cast<const char*>(a) + kEdgeRecordOffset, kEdgeRecordSize);
}
// The record of node number k: tips[k] while numbers are those initNodes gave.
inline TreeNode* nodeByNumber(const Tree* tree, int32_t k) {
    return tree->tips + k;
}
