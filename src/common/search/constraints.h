// Constraint definitions: the Constraints and ShowConstr commands, the
// constraint trees LoadConstr reads, the `constraints` options of the
// searches and tree commands, and the checks of constraint-related option
// combinations.  How a definition is applied to a tree is constraint_sets.h.
// What the data set calls here is declared in src/common/data/engine_calls.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/common/data/engine_calls.h"

struct CmdParam;
struct DataInfo;
struct Tree;
struct TreeReader;

// Constraint kinds (`ConstraintDef::type`).
constexpr uint32_t kConMonophyly = 0; // every group a clade of the tree
constexpr uint32_t kConBackbone = 1;  // the groups hold among the backbone's taxa; others go anywhere
constexpr uint32_t kConConvexity = 2; // every partition subset convex (connected), up to looseConvex

// Longest convexity partition: one 128-bit mask per state set.
constexpr uint32_t kMaxConvexSubsets = 128;

// One defined constraint.  Groups are bit vectors over the stored taxa
// (bit k: stored taxon k), `words` 64-bit words each, so that deleting and
// restoring taxa keeps them valid: encoders skip deleted taxa.
//   monophyly: the nontrivial groups of the tree (or the one taxon set, or
//     one group per partition subset);
//   backbone: the nontrivial groups of the backbone tree, then, as the last
//     entry, the set of taxa that occur in the backbone tree;
//   convexity: one vector per partition subset, in subset order.
struct ConstraintDef {
    char name[128];   // compared case-insensitively
    uint64_t* groups; // nGroups * words words (owned)
    uint32_t nGroups; // entries of groups (backbone: the taxon set included)
    uint32_t words;   // 64-bit words per entry
    ConstraintDef* next;
    uint32_t type;      // kCon...
    uint32_t nConWords; // 128-group words on trees, set when the sets are built; 0 for convexity
    uint8_t shown;      // marked by ShowConstr
};

// The registry (one process-wide record).  The active definition, when any,
// is one of the list; the first definition made becomes active.
struct ConInfo {
    ConstraintDef* first;
    ConstraintDef* last;
    ConstraintDef* builtFor; // definition the trees' constraint data were last built for (null: rebuild)
    ConstraintDef* active;
    uint32_t count;
};
extern ConInfo conInfo;

// Command handlers.
int defineConstraint();
int doShowConstraintsCmd();
// ShowConstr has no keyword options: chosen from a menu, its dialog is asked
// for by this id of its own (beyond the option lists' ids).
inline constexpr int kDialogShowConstr = 1001;

// readAndStoreConstraintTree (the reading of constraint trees from TREES
// blocks and files) is declared with the other upward calls in
// src/common/data/engine_calls.h.

// Reads a constraint name (a name token) and returns its definition, or
// reports error 711 and returns null.
ConstraintDef* getConstraintRefFromInput();
// The definition of that name (case-insensitive), or null.
ConstraintDef* findConstraint(const char* name);

// Option functions of `constraints`: getConstrName (HSearch, BandB,
// AllTrees, NJ, Set, OrthoFilter) reads a name and makes that definition
// active, shows the active name (or "(none)"), saves and restores it;
// getConstrNameNonp (GenerateTrees, Filter) only reads and activates.
int getConstrName(int message, CmdParam* param, void* arg);
int getConstrNameNonp(int message, CmdParam* param, void* arg);

// Checks the option combinations of a constrained search or permutation
// test; 0, or 1 after reporting the numbered error.
//   permTest: a permutation test compares constrained topologies (its
//     constraint references are checked by checkPermutationConstraints);
//   converse, enforce: the search's options.
int checkConstraintOptions(bool permTest, bool converse, bool enforce);

// "convexity constraint" or "constraint-tree", a blank and the name in
// double quotes (convexity with a looseness adds " (looseness parameter =
// %d)"); "(none)" without a definition.  Returns buf.
char* makeConstrString(const ConstraintDef* def, char* buf, size_t size);

// Accessors.
ConstraintDef* getActiveConstraint();
void setActiveConstraint(ConstraintDef* def);
int32_t activeConstraintType(); // -1 without an active definition
ConstraintDef* firstConstraint();
uint32_t numConstraints();
int32_t constraintPos(const ConstraintDef* def); // 0-based, -1 when absent
uint32_t numConstrWords();                       // the active definition's word count, 0 without one

// The k-th definition's name (k from 1); the count, numConstraintsDefined,
// is in src/common/data/engine_calls.h.
const char* constraintName(uint32_t k);

// Counting the trees a monophyly definition allows (ShowConstr): the
// natural logarithms of the numbers of rooted and unrooted binary trees on
// the nondeleted taxa of data that are compatible with def, and of all such
// trees.  0, or 1 when def is not a monophyly definition.
struct ConstraintTreeCounts {
    double logCompatRooted, logTotalRooted;
    double logCompatUnrooted, logTotalUnrooted;
    uint32_t nTaxa;
};
int countCompatibleTrees(const DataInfo* data, const ConstraintDef* def, ConstraintTreeCounts* out);
