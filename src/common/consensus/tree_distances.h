// Tree-to-tree distances: the TreeDist command and its seven measures.
//
// Every measure reports its distances through one record (TreeDistInfo) and
// one sink (finishOneTreeDistance), which keeps the table of distances, the
// histogram and the distance file.  The split-based measures (Robinson-Foulds,
// matching, ABC) compare the nontrivial splits of two trees; Kuhner-Felsenstein
// and path length compare branch lengths; the agreement measures compare
// maximum agreement subtrees (mast.h).  The real-valued distances
// (Kuhner-Felsenstein, path length) are sums of squares: no square root is
// taken.
//
// Unrooted trees are compared as bipartitions, so a split and its complement
// are one split: every unrooted split is read with taxon 0 on its zero side,
// whatever tip the tree is stored hanging from.
#pragma once

#include <cstdint>
#include <vector>

struct AuxOut;
struct DataInfo;
struct FreqDist;
struct ProgData;
struct SplitsTable;
struct Tree;
struct TreeNode;
struct Vector;
using SplitsList = Vector;

// The remembered tree list of TreeDist.
constexpr int kTreeSetTreeDist = 5;

// Most trees TreeDist compares at once, and the number of trees whose
// pairwise shared-split counts are kept at once by the all-pairs RF (beyond
// it the pairs are done in blocks; changeable for tests).
constexpr uint32_t kTreeDistMaxTrees = 65536;
extern uint32_t gTreeDistCacheLimit;

// "None" for the normaliser and the empty smallest distance.
constexpr double kTreeDistNone = 3.4028234663852886e38;

struct LAPMatching;
struct TreeDecomposition;

// The record of one TreeDist run.
struct TreeDistInfo {
    Tree* treeA; // working trees of the branch-length measures
    Tree* treeB;
    std::vector<uint32_t> trees;  // the listed tree numbers (1-based, ascending), reference included
    std::vector<uint32_t> histo;  // integer histogram: counts of distances 0 .. maxDist
    FreqDist* fd;                 // real distances (KF, path length)
    std::vector<double> matrix;   // all pairs: lower triangle, row i holding i entries (showAll or file)
    std::vector<double> refDist;  // reference mode: one per listed tree (showAll)
    std::vector<double> falsePos; // reference RF: false positives and negatives per listed tree
    std::vector<double> falseNeg;
    double minDist;    // smallest distance (kTreeDistNone while none)
    double maxDist;    // largest distance (0 while none)
    double normaliser; // divisor of normD (kTreeDistNone: none)
    double normB;      // path length: squared norm of tree B
    double crossSum;   // path length: the current crossing sum F
    DataInfo* data;
    AuxOut* file; // the distance file, or null
    ProgData* progress;
    uint32_t refTree;     // reference tree number, 0 for all pairs
    uint32_t refPos;      // its position in `trees`
    uint32_t n;           // active taxa
    uint32_t nr;          // n + r (r = 1 for rooted trees)
    uint32_t m;           // n + r - 3: nontrivial splits of a resolved tree
    uint32_t maxIntDist;  // largest integer distance (histogram size - 1)
    uint32_t measure;     // TreeDistMeasure
    uint32_t fileNextRow; // all pairs: the next row and column the file expects
    uint32_t fileNextCol;
    bool rooted;
    bool showAll, FD, errorRates;
    bool realValued;  // distances are real, not integer
    bool useFreqDist; // histogram kept in `fd`
    bool evenOnly;    // only even integer distances so far
    bool fileHeaderDone;
    bool fileDeferred; // all pairs computed out of row order: the file is written at the end
};

// Splits of a tree in the form the distances compare: the groups below the
// basal node, read with taxon 0 outside them for unrooted trees.
void makeNormalisedSplits(Tree* tree, SplitsList* list, uint32_t n, bool rooted);
// Puts split (w words over n taxa) in unrooted form: complemented over the n
// taxa when it holds taxon 0.
void normaliseUnrootedSplit(uint64_t* split, uint32_t n);

// The Robinson-Foulds distance between the splits in list (made by
// makeNormalisedSplits from the other tree) and tree: the splits found in one
// and not the other.  fp (tree splits not in the list) and fn (list splits
// not in the tree) are filled when fp is not null.
uint32_t robinsonFouldsDist(const SplitsList* list, Tree* tree, uint32_t n, bool rooted, uint32_t* fp,
                            uint32_t* fn);

// Records one distance: row -1 is reference mode (column = position in the
// tree list); otherwise row > column are positions in the list.  0, or 2
// when the user stopped.
int finishOneTreeDistance(TreeDistInfo* tdi, double d, double fp, double fn, int32_t row, uint32_t column,
                          bool advance);
// The table of distances to the reference tree and the frequency
// distribution of the distances, under title.
void showTreeDistArray(const char* title, const TreeDistInfo* tdi);
void showTreeDistFD(const char* title, TreeDistInfo* tdi);
// Loads tree number (1-based) into tree; with check, a tree lacking an active
// taxon is error "; cannot compute tree distances".  0 or 1.
int getTreeForTreeDist(uint32_t number, Tree* tree, bool check);
// The same, unrooting a rooted tree when unroot is set.
int getTreeForContinuousDist(uint32_t number, Tree* tree, bool unroot, bool check);

// The measures.
int calcSplitBasedDistances(TreeDistInfo* tdi);
int fastRF(TreeDistInfo* tdi, Tree* tree);
int calcKuhnerFelsensteinDistances(TreeDistInfo* tdi);
int calcPathLenTreeDistances(TreeDistInfo* tdi);
int calcAgreementMetricDistances(TreeDistInfo* tdi);
int initAgreementDist(TreeDistInfo* tdi);

// Matching distance: the least total number of taxa moved when the splits of
// one tree are paired with those of the other (the linear assignment solved
// by the shortest augmenting path method).
LAPMatching* createLAPMatching(uint32_t m);
LAPMatching* destroyLAPMatching(LAPMatching* lap);
int32_t matchingDist(const SplitsList* list1, SplitsList* scratch, Tree* tree2, uint32_t n, bool rooted,
                     LAPMatching* lap);
// The least total cost of a dim x dim assignment (cost[i][j] row i to column
// j); colOfRow and rowOfCol receive the assignment.  0 when dim < 1.
int64_t lap(uint32_t dim, int32_t* const* cost, int32_t* colOfRow, int32_t* rowOfCol, LAPMatching* work);

// ABC distance: the extra Fitch steps the splits of each tree need on the
// other, summed over both directions.
uint32_t abcDist(Tree* tree1, const SplitsList* splits1, Tree* tree2, const SplitsList* splits2, uint32_t n);
// One direction: the extra steps of the splits (two-state characters over n
// taxa) on tree.
uint32_t abcDistOneWay(Tree* tree, const SplitsList* splits, uint32_t n);

// Kuhner-Felsenstein branch-score distance of two trees on the same taxa:
// squared (absolute clear) or absolute differences of the branch lengths of
// all splits, terminal ones included.  work: two arrays of n entries, or null.
double calcOneKFDistance(int32_t* work, Tree* a, Tree* b, bool absolute);

// Path-length distance: the sum over taxon pairs of the squared difference
// of their path lengths in the two trees.  alg 0 O(N^3), 1 O(N^2), 2 the
// decomposition method; the trees are unrooted and hold every taxon.
const char* plDistAlgString(int alg);
double pathLengthDistance(Tree* a, Tree* b, uint32_t n, int alg);
