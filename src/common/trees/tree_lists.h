// Tree lists: the subsets of the trees in memory that commands act on, read
// from the command text ("2-8\3", ".", "all", tree names), remembered per
// command until the trees change, defaulted, and restricted to a range.
// A list is an RBSet of tree indices from 0 (tree number - 1) over the trees
// of the active data set's main buffer.
#pragma once

#include <cstdint>

struct RBSet;

// The remembered lists.  Entry kTreeSetFilter holds the trees that pass the
// tree filter (null: no filter); kTreeSetDialog the list a command dialog
// started with; the others belong to commands or groups of commands.
constexpr int kNumTreeSets = 13;
constexpr int kTreeSetFilter = 6;
constexpr int kTreeSetDialog = 12;
extern RBSet* gTreeSets[kNumTreeSets];

// True while a tree filter hides trees (its set exists).
bool treeFilterInEffect();
// Whether tree index i passes the filter (true without a filter).
bool treePassesFilter(uint32_t i);

// Reads a tree list from the active input into set.  optional: nothing is
// read when the next character is neither a digit nor 'a'/'A'.  single: an
// unbracketed list ends after its first item.  0, or 1 after an error (the
// set then holds what it held before).
int getTreeList(RBSet* set, bool optional, bool single);
// Reads a tree list given as the text of an option ("2-5", "all") into set:
// 0, or 1 after the reader's error (set unchanged).
int readTreeListFromText(const char* text, RBSet* set);
// The remembered list in *var, or its default (all trees, or the first tree,
// that pass the filter).  With a remembered list a copy goes to *out (when
// out is not null).  0, or 1 when memory runs out.
int initTreeListSet(RBSet** var, RBSet** out, bool all);
// The same after the check that there are trees (asError as
// noTreesAvailable takes it), whose non-zero result is returned.
int initTreeListSetWithCheck(RBSet** var, RBSet** out, bool all, bool asError);
// Gives *var its default (all trees that pass the filter) when it has none,
// then removes every tree outside first..last (1-based).
int makeTreeListSetWithinRange(RBSet** var, uint32_t first, uint32_t last);

// The stored name of tree index+1; the default row text "<program>_<n>".
const char* getStoredTreeNumString(uint32_t index);
const char* makeDefaultTreeNumString(uint32_t index);

// Forget the remembered lists (entry kTreeSetFilter too with the flag);
// initTreeStatus also forgets the last optimised tree.
void deleteTreeSets(int includingFilter);
void initTreeStatus(int includingFilter);

// The tree list that `trees` of Astral and pASTRAL share, and the one that
// `trees` of Reconstruct and MPRSets share ("1" until a list is given): the
// option keeps its text (keepOptionTextHandler), and the command reads it
// with readTreeListFromText once all its options are read.
struct KeptOptionText;
extern KeptOptionText gTreeListOptionText;
extern KeptOptionText gTreeList1stText;
