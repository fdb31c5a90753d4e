// Partition bounds of the branch-and-bound search.  Every binary column of
// the ordered class (ordered characters in additive binary coding, and the
// two-state unordered characters packed with them) splits the taxa into
// those surely 1 and those surely 0.  A column whose both states are surely
// present needs at least one step on every complete tree, and two
// incompatible splits need at least three steps between them.  So the
// lower bound of a partial tree gains:
//   - the weight of every such column that has no step on it yet, and
//   - for disjoint pairs of mutually incompatible columns that each have at
//     most one step so far, the smaller of the two weights.
// The pairing is greedy: one pass over the columns sorted by decreasing
// weight, then by fewer incompatible partners, then by packing order; each
// column takes the first later incompatible partner still free.
#pragma once

#include <cstdint>
#include <vector>

#include <emmintrin.h>

struct ParsData;

struct PartitionBounds {
    uint32_t nBlocks = 0;            // 128-bit blocks of the ordered class
    std::vector<__m128i> needStep;   // per block: columns both of whose states are surely present
    std::vector<float> colWeight;    // per column position (block * 128 + bit)
    std::vector<uint32_t> sortedCol; // pairing candidates in sorted order: column positions
    std::vector<float> sortedWeight; // their weights
    std::vector<uint64_t>
        incompat; // per sorted candidate a row of words: the later candidates it is incompatible with
    uint32_t rowWords = 0;              // words per row
    mutable std::vector<uint64_t> work; // scratch: the candidates still free
    uint32_t nCandidates() const { return uint32_t(sortedCol.size()); }
};

// Builds the bounds from the leaves' packed ordered sets (nodes 1..n of the
// preliminary role, and node 0, the ancestor, when rooted).  Returns false
// when no column can add anything (the bounds are then not used).  Pairing
// candidates are the columns with at least two leaves surely in each state.
bool preparePartitionBounds(const ParsData* pd, bool rooted, PartitionBounds* pb);

// The extra bound of a tree whose ordered columns have at least one step
// where `changed` is set and at least two where `homoplastic` is set (one
// vector per block).  Stops early once the extra exceeds limit.
double partitionBoundExtra(const PartitionBounds& pb, const __m128i* changed, const __m128i* homoplastic,
                           double limit);
