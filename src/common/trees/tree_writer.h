// The tree writer: the trees in memory to a tree file in NEXUS (with or
// without a TRANSLATE table), FreqPars, Newick, Hennig86 or PHYLIP form, and
// the same driver for the matrix representation of the trees (MatrixRep).
// Descriptions are written node by node with an explicit stack, so no tree
// is too deep to write.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataInfo;
struct Tree;
struct TreeNode;
struct StringList;

using TreeLabelFxn = char* (*)(const char* label, char* buf, size_t size);

// Settings of one description.
struct DescrSettings {
    const DataInfo* data;
    Tree* tree;
    int32_t lengthKind;    // 0 none, 1 branch lengths, 2 support values as lengths
    int32_t criterion;     // for brLenToString; INT32_MAX for user lengths
    int32_t decimals;      // -1 becomes 8
    char separator;        // ',' or ' '
    bool supportLabels;    // support value after each internal node's ')'
    bool numbers;          // tips as numbers
    bool forceRootLength;  // the top node's length is written too
    TreeLabelFxn labelOut; // null: NEXUS quoting
    StringList* nameList;  // the buffer's own taxon names, or null
};

// Bytes of the comment text of a tree file (svtr.text, with its NUL): a
// buffer of one run, which only the Save dialog fills.
constexpr int kSaveTreesTextSize = 256;

// The driver of SaveTrees (matrixRep false) and MatrixRep (true): 0, 1
// after a reported error, or the result of opening the file.
int saveTreesToFile(DataInfo* data, bool matrixRep);
// Writes one description (no prefix, no line end) to the active auxiliary
// output: 1 on an output error, else 0.
int outputTreeDescription(Tree* tree, bool forceRootLength, int lengthKind, bool supportLabels, int criterion,
                          bool numbers, char separator, int decimals, TreeLabelFxn labelOut);
// The node and its subtree, as DescrSettings say.
int recOutputDescr(TreeNode* node, const DescrSettings* settings);
// The TRANSLATE table of the main buffer's taxa.
void writeTransTable(const DataInfo* data);
// The head of a NEXUS tree file for other commands (no "[!" comment).
void auxPutTreesBlkCmd(bool taxaBlock, bool storeCommand, const DataInfo* data);
