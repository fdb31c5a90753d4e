// Autopartition: partitioning schemes of the minimal subsets of a character
// partition, each scheme grouping the subsets into blocks.  The schemes are
// either all enumerated (restricted growth strings, as many as the Bell
// number of the subset count) or found by greedy merging of blocks.  A block
// subset (the minimal subsets of one block) is identified by a bit mask
// (all schemes) or by its position among the bit vectors seen so far
// (greedy), so each is fitted once however many schemes hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct KeptOptionText;

// The `partition` and `tree` options of Autopartition as given.
extern KeptOptionText gAutoPartPartition;
extern KeptOptionText gAutoPartTree;

// B(0) .. B(n): B(0) = B(1) = 1, B(i) = sum over j < i of C(i-1, j) B(j).
std::vector<double> bellNumbers(int n);

// The largest subset count whose schemes can all be evaluated: the count
// of schemes must fit the scheme counter and the 2^n block-subset rows a
// 32-bit mask and memory.
constexpr int kMaxAllSchemesSubsets = 15;
// 0 when evaluating all schemes of nSub subsets can run; otherwise the
// error is reported and 1 returned.
int checkAllSchemesLimits(int nSub);

// A scheme: next[k] the next subset of subset k's block (-1 at the end),
// head[b] the first subset of block b, blockOf[k] the block of subset k.
struct Scheme {
    std::vector<int> next, head, blockOf;
    int nSub = 0, nBlocks = 0;
    // The scheme before the last merge, for undoing it.
    std::vector<int> savedNext, savedHead, savedBlockOf;
    int savedNBlocks = 0;
};
// Every subset in a block of its own.
void initScheme(Scheme* s, int nSub);
// Merges block high into block low (low < high): high's subsets follow
// low's, later blocks move down by one.
void mergeBlocks(Scheme* s, int low, int high);
// Undoes the last mergeBlocks.
void undoMerge(Scheme* s);
// The subsets of block b in increasing order.
std::vector<int> blockMembers(const Scheme& s, int b);
// "1 2|3" for blockOf (subset numbers from 1, blocks in order, members
// increasing).
std::string schemeText(const std::vector<int>& blockOf);

// Visits every scheme of nSub subsets in restricted-growth order (subset 0
// in block 0; subset d in each existing block in turn, then in a new one);
// visit gets blockOf and the block count and stops the walk with a non-zero
// result, which is returned.
int forEachScheme(int nSub, const std::function<int(const std::vector<int>& blockOf, int nBlocks)>& visit);

// Greedy merging: the scheme of singletons is scored, then at each step
// every pair of blocks (j < i, i from 1) is merged in turn, scored and
// unmerged, and the first pair with the smallest score is merged for good,
// down to one block.  score returns the scheme's criterion value,
// or sets *stop (the search then ends with stopped set).
// Returns the best scheme's blockOf (the earliest among equal scores) and
// its score and number (from 1) in the order of evaluation.
struct GreedyResult {
    std::vector<int> bestBlockOf;
    double bestScore = 0.0;
    int bestNumber = 0;
    int nSchemes = 0;
    bool stopped = false;
};
GreedyResult greedySchemeSearch(int nSub, const std::function<double(const Scheme& s, bool* stop)>& score);

// The block-subset mask of block b of a scheme (bit k for subset k).
uint32_t blockMask(const std::vector<int>& blockOf, int b);
