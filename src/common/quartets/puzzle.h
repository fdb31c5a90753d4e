// Quartet puzzling: every quartet of the active taxa (or, for rooted
// analyses under parsimony, every rooted triple) is scored under the current
// criterion and its best-supported topologies are kept as a code byte; the
// puzzling steps then build one tree each from the codes by adding the taxa
// in a random order, and the consensus of the step trees, with puzzling
// support values, is the result.
//
// Quartet code: bits of the best-supported topologies of taxa a < b < c < d
// (numbered among the active taxa): 1 ab|cd, 2 ac|bd, 4 ad|bc.  Triple code
// of a < b < c: 1 ((b,c),a), 2 ((a,c),b), 4 ((a,b),c) — the bit names the
// outgroup.  The table keeps one byte per quartet in the order the
// evaluation visits them: rows by the pair (a, b) of the two smallest taxa,
// row number b(b-1)/2 + a; inside a quartet row the code of (c, d) at
// (d-b-1)(d-b-2)/2 + (c-b-1), inside a triple row the code of c at c-b-1.
#pragma once

#include <cstdint>
#include <vector>

#include "zek/base/random.h"

struct DataInfo;
struct ProgData;
struct Tree;
struct TreeBuf;
struct TreeNode;

// Most active taxa a quartet-puzzling run takes (C(477, 4) code bytes).
constexpr uint32_t kMaxPuzzleTaxa = 477;

// Where each code lives in the table of n taxa.
class QuartetTable {
  public:
    // Layout for n taxa; triples when rooted.  No storage is made.
    QuartetTable(uint32_t n, bool triples);
    // Number of codes: C(n, 4), or n(n-1)(n-2)/6 for triples.
    static uint64_t countFor(uint32_t n, bool triples);
    uint64_t size() const { return total_; }
    // Position of the code of a < b < c < d (or a < b < c).
    uint64_t index(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
        return rowOf(a, b) + inRow(b, c, d);
    }
    uint64_t index(uint32_t a, uint32_t b, uint32_t c) const {
        return rowStart_[b] + a * rowLen_[b] + (c - b - 1);
    }
    // The same in two parts: the start of row (a, b), and the place of the
    // code of (c, d) inside it.
    uint64_t rowOf(uint32_t a, uint32_t b) const { return rowStart_[b] + a * rowLen_[b]; }
    static uint64_t inRow(uint32_t b, uint32_t c, uint32_t d) {
        const uint64_t rest = d - b - 1;
        return rest * (rest - 1) / 2 + (c - b - 1);
    }

  private:
    uint64_t total_ = 0;
    std::vector<uint64_t> rowStart_; // per b: position of row (0, b)
    std::vector<uint64_t> rowLen_;   // per b: codes in each row (a, b)
};

// The code of three scores of which lower is better (parsimony lengths,
// distance fits, triples): the topologies whose score equals the lowest.
uint8_t codeFromScores(const double score[3]);
// The code of three negative log-likelihoods: the topology weights
// 1 / sum_j exp(lnL_j - lnL_i) (0 when a difference exceeds 200) go to the
// nearest of the seven points (1,0,0) 1, (0,1,0) 2, (1/2,1/2,0) 3, (0,0,1) 4,
// (1/2,0,1/2) 5, (0,1/2,1/2) 6, (1/3,1/3,1/3) 7; the first of equally near
// points wins.
uint8_t codeFromNegLnL(const double negLnL[3]);

// The topology (1, 2 or 3) a code gives; codes of two or three bits draw
// one from rng (one randomBool, or randomInteger over 3 for code 7).
int topologyFromCode(uint8_t code, RNGState* rng);

// Links the quartet tree of tips a (the root tip) above N1, N1's children N2
// and x2, N2's children x3 and x4, into tree (initialised for n tips);
// N1 and N2 are the first two internal records.  Leaf sets are not made.
void makeQuartetTree(Tree* tree, uint32_t n, uint32_t a, uint32_t x2, uint32_t x3, uint32_t x4);
// The rooted triple: the special root above N1, N1's children N2 and o, N2's
// children y and z.
void makeTripleTree(Tree* tree, uint32_t n, uint32_t o, uint32_t y, uint32_t z);

// The working record of one run.
struct PuzzleRun {
    DataInfo* data = nullptr;     // the data set (scoring)
    Tree* tree = nullptr;         // working tree: n tips, with leaf sets
    TreeBuf* stepTrees = nullptr; // trees of the steps, weights counting repeats
    uint8_t* codes = nullptr;     // the quartet table (owned by the caller)
    uint32_t n = 0;               // active taxa
    bool triples = false;         // rooted triples instead of quartets
    bool fullPenalties = false;   // penalties "full" instead of Strimmer
    int32_t nPuzzles = 0;         // steps to run
    int32_t dstatus = 0;          // seconds between status lines; 0 none
    RNGState rng{};               // generator of the steps
    uint32_t stepsDone = 0;       // steps completed
    bool stoppedInSteps = false;  // the steps were stopped
    ProgData* progress = nullptr; // progress record or null
    // Scorer of one tree (0 success) used instead of computeTreeScore, or null.
    int (*scoreOne)(DataInfo* data, Tree* tree, bool rooted, double* score) = nullptr;
};

// Scores every quartet (or triple) of run->data under the current criterion
// into run->codes.  Lower-is-better scores for parsimony and distance, or
// -lnL under likelihood (likelihood selects codeFromNegLnL).  0, 1 when a
// quartet could not be scored (reported), 2 when stopped.
int evaluateAllQuartets(PuzzleRun* run, bool likelihood);

// Runs the puzzling steps: 0, 1 when the step-tree buffer could not grow, 2
// when stopped.  The completed steps' trees stay in the buffer either way.
int puzzleTree(PuzzleRun* run);

// Before the first status line of a phase: the meter (when there is one)
// is shown no more, the lines telling the progress from then on, and a
// meter on the screen has its line ended, so that the next text starts a
// line of its own.
void endMeterForStatusLines(ProgData* progress);

// The quartet-puzzling consensus of the trees of tb (each counted by its
// weight, groups of at least half the weight, then compatible lower ones),
// which replaces the trees in memory; printed and drawn by the Puzzle
// settings.  0, 1 on failure, 2 when the buffer is empty or on a stop.
int puzzleContree(TreeBuf* tb, DataInfo* data);

// True while a Puzzle command runs.
bool doingQuartetPuzzling();

// The memory, in bytes, that Puzzle compares the quartet table with in place
// of the computer's physical memory (0: the physical memory); returns the
// previous value.  For tests of the refusal.
uint64_t setPuzzleMemoryLimit(uint64_t bytes);
