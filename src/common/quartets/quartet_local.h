// Local search under the quartet criterion: rearrangements of a binary tree
// that lower the weight of incompatible quartets.  The edges are cut in
// turn; the best rearrangement of a cut is applied when it improves the
// tree, until a whole round of cuts brings no improvement.
//
// Every rearrangement cuts the edge above a node (the cut node) into the
// moved subtree below it and the remaining tree, re-roots the subtree on one
// of its edges and joins it to an edge of the remaining tree.  Distances
// count the nodes passed on the way from where the subtree was: 0 is the
// old place.  NNI joins at distance 1 without re-rooting (or re-roots at
// distance 1 where it was), SPR either re-roots or moves, TBR does both
// within the reconnection limit in total.
//
// Scores come from the quartet-support records of the tree
// (prepForLocalQuartetSearch): for a cut, the support of a rearranged tree
// splits into a part fixed by the cut, a part that depends only on the edge
// of the remaining tree the subtree is joined to and a part that depends
// only on the edge it is re-rooted on.  Stepping one node further changes
// only the quartets with one taxon on the other side of the cut and one in
// each of the three branches at that node, so each candidate costs one such
// step instead of a rescoring of the whole tree.
#pragma once

#include <cstdint>
#include <vector>

struct QuartetData;
struct QuartetLocalWork;
struct Tree;

// One rearrangement of a prepared tree, in rows of its work data: the edge
// above `cut` is cut, the subtree re-rooted on the edge above `reroot` (the
// cut node itself: not re-rooted) and joined to the edge above `target` in
// the remaining tree (-1: where it was).
struct QuartetRearr {
    int32_t cut = -1;
    int32_t target = -1;
    int32_t reroot = -1;
    uint32_t rerootDist = 0; // nodes passed in the subtree
    uint32_t targetDist = 0; // nodes passed in the remaining tree
    double gain = 0.0;       // support the rearranged tree gains
};

// Rearrangement kinds (the QSearch `localSearch` values).
constexpr int kQRearrNNI = 1;
constexpr int kQRearrSPR = 2;
constexpr int kQRearrTBR = 3;

// The reconnection distance a search of kind uses with limit on n taxa
// (0 or a limit beyond n - 1: no limit; NNI: 1).
uint32_t quartetReconDistance(int kind, int limit, uint32_t n);
// Every candidate of the prepared tree for kind and limit, with its gain
// from the records (duplicates included: a tree reached by two
// rearrangements is listed twice).
void listQuartetRearrangements(QuartetData* qd, int kind, int limit, std::vector<QuartetRearr>* out);
// Builds the rearranged tree into out (the work data stay as they are; out
// may be the prepared tree itself).  0, or 1 when out has too few records.
int rearrangedQuartetTree(const QuartetLocalWork& work, const QuartetRearr& r, Tree* out);

// The local search on tree (binary, every taxon of qd on it), with the
// local-search work data of qd allocated.  *incompat is the tree's
// incompatible weight on entry and the final one on return.  With rescore,
// every candidate tree is scored by it from scratch (incompatible weight)
// instead of from the records.  0, 1 (error reported) or 2 (stopped by the
// user).
int localQuartetSearch(QuartetData* qd, Tree* tree, int kind, int limit, double (*rescore)(Tree*),
                       double* incompat);
