// The reader of tree text: translation tables (TRANSLATE statements), the
// state of one read (`TreeReader`) and the reading of one tree description,
// in the parenthesised or the ancestor-function format, into a working tree.
//
// Tips are resolved against the taxa of the reader's data set through a hash
// of their labels (or of their PHYLIP forms); internal nodes come from a pool
// prepared once per description.  Nesting is followed with an explicit stack,
// never by recursion on the C stack, so any depth of parentheses is safe.
// Every error is reported where it is found and the read returns 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/common/trees/trans_table.h"

struct DataInfo;
struct HashTable;
struct RBSet;
struct StringList;
struct Tree;
struct TreeBuf;
struct TreeNode;
struct TokenLoc;

// A node whose length was not given holds this value while a tree is read.
constexpr double kMissingBrlen = -1234567.0;

// Reads a TRANSLATE statement after its keyword through its semicolon; the
// hashed table, or null after reporting an error.
TransTable* readTransTable(const HashTable* labelHash, DataInfo* data, bool harvesting);

// The state of one read (see the fields).  The frame stack of the level
// reader is kept here so that it grows once and is reused.
struct TreeReaderFrame {
    TreeNode* node; // the group's node, null until its first member is attached
    TreeNode* last; // its last child
    int32_t members;
    int32_t pruned; // members left out (deleted taxa pruned)
};

struct TreeReader {
    DataInfo* dataInfo;                   // the data set whose taxa the tips name
    uint8_t* seenTaxa;                    // per stored taxon: placed in the current description
    TransTable* transTable;               // the current TRANSLATE table, or null
    HashTable* labelHash;                 // the taxon labels (or PHYLIP forms), upper-cased, as 1..ntax
    TreeNode** nodePool;                  // internal nodes of the current description
    TreeBuf* savedTrees;                  // copy of the trees in memory before the read, or null
    RBSet* matchedTrees;                  // trees in memory that the file also holds, or null
    StringList* phylipLabels;             // taxon labels in PHYLIP form, or null
    uint32_t treesBefore;                 // trees in the main buffer when the read began
    int32_t treesRead;                    // descriptions accepted so far
    uint32_t treesKept;                   // trees stored so far
    int32_t nodesUsed;                    // internal nodes taken from nodePool
    uint32_t poolSize;                    // nondeleted taxa
    int32_t firstMissingLenTree;          // first tree (from 1) lacking a kept length; 0 for none
    int32_t depth;                        // parentheses open in the current description
    int32_t maxDecimals;                  // most decimals among the lengths of the current description
    int32_t pruneDeleted;                 // -1 not asked, 0 refused, 1 deleted taxa are pruned
    uint32_t readFromBuffer;              // descriptions read straight from the input's buffer
    uint8_t asConstraint;                 // tips are taxon numbers; the root group is the root
    uint8_t prunedDeleted;                // a deleted taxon was pruned from some description
    uint8_t firstLenDecides;              // the next length slot decides whether trees carry user lengths
    uint8_t addMissingAtRoot;             // absent tips join the root (non-backbone constraints)
    uint8_t ancestorFormat;               // the description is an ancestor function
    uint8_t bareNewick;                   // the input is a bare tree file
    uint8_t lengthsSeen;                  // some description held a branch length
    uint8_t storeLengths;                 // lengths are kept with the trees
    uint8_t allowRanges;                  // a hyphen joins two tips into a range
    uint8_t rangePending;                 // the label just read was followed by a hyphen
    std::vector<TreeReaderFrame>* frames; // level reader stack (owned)
};

TreeReader* createTreeReader(DataInfo* data, bool storeLengths, bool phylipNames, bool allowRanges);
int destroyTreeReader(TreeReader* reader); // null allowed; returns 0

// Reads one description through its semicolon into tree; 0, or 1 after an
// error.  The caller sets or clears TREE_ROOTED first (two tips suffice for a
// rooted tree, three for an unrooted one).
int readTree(Tree* tree, TreeReader* reader, bool asConstraint);
// One tip token: the stored taxon number, -2 for a taxon set (its members in
// *set), -3 after an error.
int readTipLabel(TreeReader* reader, RBSet** set);
// A bare description: rooted when keepRooted, else derooted.
int readNewickTree(TreeReader* reader, Tree* tree, bool keepRooted);
// A tree name (at most size-1 characters, ending at blank, "=" or ";"): 0,
// or -1 after an error.
int readTreeName(char* buffer, int size);
// As above, the whole name however long.
int readTreeName(std::string& name);

// The rooting forced on every tree of the current read (GetTrees `rooted`
// and `unrooted`); the special comments [&U] and [&R] consult it.
void setForcedTreeRooting(bool rooted, bool unrooted);
// Reads the special comments after the "=" of a tree statement ([&U], [&R],
// [&W]), decides the rooting (default `rooted`, then the comments, then the
// forcing options), checks it against the active buffer (error 729 at
// statementLoc, null: where the input stands), reads the description and
// deroots an unrooted tree.  *weight receives the [&W] weight (1.0 without).
int readNextTreeFromStream(TreeReader* reader, Tree* tree, bool rootedDefault, const TokenLoc* statementLoc,
                           double* weight);
