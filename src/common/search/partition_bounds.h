// Partition bounds of the branch-and-bound search.  Every binary column of
// the ordered class (ordered characters in additive binary coding, and the
// two-state unordered characters packed with them) splits the leaves into
// those surely 1 and those surely 0.
//   - A column with no leaf surely in one of its states costs nothing on any
//     tree; one with exactly one leaf surely in a state costs exactly one
//     step (its weight) on every tree.  Both leave the per-node work: the
//     second adds its weight once to a constant.
//   - Every other column (a partition) needs at least one step on every
//     complete tree, and two incompatible partitions at least three steps
//     between them.
// So the lower bound of a partial tree gains:
//   - the weight of every partition that has no step on it yet, and
//   - for disjoint pairs of mutually incompatible partitions that each have
//     at most one step so far, the smaller of the two weights.
// The pairing is greedy: one pass over the partitions sorted by decreasing
// weight, then by fewer incompatible partners, then by packing order; each
// takes the first later incompatible partner still free.
//
// The partitions are laid out as a class of their own in sorted order
// (column j of the layout is partition j), so that the searches' set
// arithmetic over them yields the masks the pairing reads directly.
#pragma once

#include <cstdint>
#include <vector>

#include <emmintrin.h>

#include "src/common/parsimony/step_count.h"

struct ParsData;

struct PartitionBounds {
    uint32_t nBlocks = 0;        // 128-partition blocks of the layout
    uint32_t nPartitions = 0;    // partitions (columns 0 .. nPartitions-1 of the layout)
    std::vector<int32_t> source; // per partition: its column in the ordered class (block * 128 + bit)
    std::vector<float> weight;   // per partition (its summed weight)
    std::vector<__m128i> inUse;  // per block: the partitions present
    double constant = 0;         // summed weight of the columns that cost one step on every tree
    std::vector<uint64_t>
        incompat;          // per partition a row of rowWords words: the later ones incompatible with it
    uint32_t rowWords = 0; // words per row
    mutable std::vector<uint64_t> work; // scratch: the partitions still free
    // Weighted step counts of the layout (tables only where some weight is
    // not 1; lookup() is null when every weight is 1).
    StepCountLookup table{};
    std::vector<float> bitWts;
    std::vector<int32_t*> intLo, intHi;
    std::vector<float*> fltLo, fltHi;
    std::vector<int32_t> intStore;
    std::vector<float> fltStore;
    bool weighted = false;
    bool realWeights = false;
    // Integer weights below 2^16 (or all 1): bit planes of the weights,
    // plane j of block b at planes[b * nPlanes + j] (the partitions whose
    // weight has bit j set), weighed by bit counts (exact, as the tables).
    uint32_t nPlanes = 0;
    std::vector<__m128i> planes;
    // The tree that partitionJoinExtra's joins join (setPartitionTree): per
    // block its changed mask, the partitions without a step (noStep) and
    // those with at most one (freeOfTree); the pairing of its free
    // partitions step by step, once needed (see partitionJoinExtra).
    mutable std::vector<__m128i> treeChanged, noStep, freeOfTree;
    mutable std::vector<int32_t> traceK, traceQ;
    mutable std::vector<uint64_t> traceFree, gone;
    // Integer weights: the extra the pairing has added before each step,
    // and per partition the step at which it pairs (UINT32_MAX: never).
    mutable std::vector<double> tracePrefix;
    mutable std::vector<uint32_t> pairStep;
    mutable bool traceKnown = false;
    uint32_t nCandidates() const { return nPartitions; }
    const StepCountLookup* lookup() const { return weighted ? &table : nullptr; }
};

// Builds the partitions from the leaves' packed ordered sets (nodes 1..n of
// the preliminary role, and node 0, the ancestor, when rooted).  False when
// the ordered class is empty.
bool preparePartitionBounds(const ParsData* pd, bool rooted, PartitionBounds* pb);

// Writes the ordered set of one leaf in the layout (per block the lower and
// the upper plane) from its set in the ordered class (laid out alike).
void layOutPartitions(const PartitionBounds& pb, const __m128i* classSet, __m128i* out);

// The extra bound of a tree whose partitions have at least one step where
// `changed` is set and at least two where `homoplastic` is set (one vector
// per block of the layout).  Stops early once the extra exceeds limit.
double partitionBoundExtra(const PartitionBounds& pb, const __m128i* changed, const __m128i* homoplastic,
                           double limit);

// The summed weight of the partitions in mask (one block of the layout).
double partitionWeight(const PartitionBounds& pb, uint32_t block, __m128i mask);
// The weighted steps between the sets a and b in the layout (per block the
// lower and the upper plane); m receives the step mask of each block.
double partitionSteps(const PartitionBounds& pb, const __m128i* a, const __m128i* b, __m128i* m);

// Many joins to one tree: setPartitionTree takes the tree's masks, then
// partitionJoinExtra gives, for the step mask m of one join (one vector per
// block), exactly partitionBoundExtra(changed | m, homoplastic | (changed &
// m), limit): a join adds at most one step to each partition.  The pairing
// of the tree's own free partitions is found once and replayed for the
// joins that leave them free.
void setPartitionTree(const PartitionBounds& pb, const __m128i* changed, const __m128i* homoplastic);
double partitionJoinExtra(const PartitionBounds& pb, const __m128i* m, double limit);
