// Constraint sets: the active constraint definition (constraints.h) encoded
// as characters on state sets, so that a search tests a join of two parts of
// a tree with a few 128-bit operations.
//
// Monophyly and backbone constraints are one binary character per group
// (member 1, non-member 0, a taxon outside a backbone either state); a tree
// satisfies the constraint when every group character needs at most one
// change (Fitch).  Per group and set: V0 = the set is exactly {1}, V1 = 1 is
// in the set, CH = a change already happened in the part of the tree the set
// covers; `sat` says that no group needed two changes there.  Convexity is
// one unordered character with a state per partition subset: a 128-bit state
// mask and the number of changes; the tree satisfies it when the changes stay
// below the number of subsets present plus the looseness (`looseConvex`).
//
// The sets live in numbered slots (ConSlots), so the same records serve the
// search engine's directional sets (one slot per directed edge, pars_search)
// and the working trees (one slot per node record).  Every slot operation is
// a fixed number of vector operations per 128 groups and allocates nothing.
#pragma once

#include <emmintrin.h>

#include <cstdint>

struct ConstraintDef;
struct DataInfo;
struct JoinFilter;
struct Tree;

struct ConSlots {
    uint32_t type;     // kConMonophyly, kConBackbone or kConConvexity
    uint32_t words;    // 128-group words (0 for convexity)
    uint32_t nSlots;   // slots of the caller; two more follow as scratch
    uint32_t nDefined; // convexity: subsets defined
    int32_t threshold; // convexity: subsets present + looseness (changes must stay below)
    int32_t loose;     // convexity: the looseness allowance
    uint32_t nodes;    // trees: node records the slots were made for (0 for search engines)
    __m128i* v0;       // (nSlots + 2) * words
    __m128i* v1;
    __m128i* ch;
    uint8_t* sat;  // nSlots + 2
    __m128i* mask; // convexity: nSlots + 2
    int32_t* cnt;  // convexity: changes
};

// Slots for def (all in one block, freed with deallocBlock); null on memory
// failure.  Every slot starts as the empty set.
ConSlots* createConSlots(const ConstraintDef* def, uint32_t nSlots);
ConSlots* destroyConSlots(ConSlots* con); // null allowed; returns null

// Encodes stored taxon t (a tip) into slot.
void conEncodeTaxon(ConSlots* con, const ConstraintDef* def, uint32_t slot, uint32_t storedTaxon);
// The special root node of a rooted tree: 0 in every group, every subset.
void conEncodeRoot(ConSlots* con, uint32_t slot);
// The state mask of a convexity slot.
inline __m128i conMask(const ConSlots* con, uint32_t slot) {
    return con->mask[slot];
}
// The convexity threshold from the union of the masks of the tips present
// (masks of all 128 bits, taxa in no subset, do not count).
void conSetThresholdFromUnion(ConSlots* con, __m128i presentUnion);
// Whether mask is all 128 bits (a taxon in no subset).
bool conMaskIsFull(__m128i mask);

// out = left combined with right (the binary combination); out may equal
// neither input.
void conSetBin(ConSlots* con, uint32_t left, uint32_t right, uint32_t out);
// out = the combination of k >= 2 children (a polytomy counts as one node);
// returns its satisfied state.
bool conSetMulti(ConSlots* con, const uint32_t* kids, uint32_t k, uint32_t out);
// Whether joining a and b keeps the constraint satisfied: both sides
// satisfied (monophyly, backbone) and no group changing a second time at the
// join; convexity: the changes of both plus one for disjoint masks stay
// below the threshold.  Joining the two sides of an edge of a whole tree
// tells whether the tree satisfies the constraint.
bool conCompat(const ConSlots* con, uint32_t a, uint32_t b);
// The NNI quartet {a,b}|{c,d}: conSetBin(a,b), conSetBin(c,d) into the
// scratch slots, then conCompat of the two.
bool conQuartetCompat(ConSlots* con, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// ---- working trees ----------------------------------------------------------
// A tree's constraint data (tree->conData, a ConSlots with one slot per node
// record) is made for the active definition by initConstraints and must be
// freed with destroyConData before the tree goes (trees made without set
// data do not free it).

// 0, or 1 on memory failure (the tree then has no constraint data).  With
// showStatus the status line reads "Initializing constraints...".
int initConstraints(Tree* tree, DataInfo* data, bool showStatus);
void destroyConData(Tree* tree);
// True unless the tree's data were made for the active definition and the
// tree's node count.
bool constraintsAreStale(const Tree* tree);
// Whether the tree satisfies the active constraint, or with converse,
// violates it (post-order over the tree; polytomies count as single nodes).
// Rebuilds stale constraint data first (false, after a memory failure,
// without a definition).
bool constraintsSatisfied(Tree* tree, bool converse);
// The same for tree under def, with no data kept on the tree: the plain
// test of stored trees.  data gives the taxa of the tree's tips.
bool treeSatisfiesConstraint(const Tree* tree, const DataInfo* data, const ConstraintDef* def, bool converse);

// Prepares a constrained search on tree: the option checks (check is the
// enforce flag), the constraint data, and the star-tree test of an
// uninformative definition (the user is asked whether to proceed; under
// converse it is error 714).  0 go on, 1 after an error, -1 declined.
int initSearchConstraints(Tree* tree, DataInfo* data, bool converse, bool check, bool rooted);

// ---- neighbor joining under a constraint -------------------------------------
// The join test of the active constraint definition (monophyly or backbone)
// for NJ trees of the active taxa of data on tree (distance/clustering.h):
// a joined group must keep every constraint group possible (inside it,
// outside it, or holding it or its complement among the constrained taxa).
// Null when no definition is active or it is a convexity constraint.
struct NJConstraintFilter;
NJConstraintFilter* createNJConstraintFilter(const DataInfo* data, const Tree* tree);
NJConstraintFilter* destroyNJConstraintFilter(NJConstraintFilter* f); // null allowed; returns null
JoinFilter njConstraintJoinFilter(NJConstraintFilter* f);
