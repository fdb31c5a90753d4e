// Conditional-likelihood arrays (CLAs), their pool and layout, and the
// traversal that brings the arrays on both sides of an edge up to date.
//
// Every node has two slots: `downCLA` (the likelihoods of its subtree) and
// `upCLA` (the likelihoods, at the node's ancestor, of everything outside the
// node's subtree).  A filled slot is valid; an empty one is computed on
// demand by updateCLforEdge.  A node with fewer than two children is
// tip-like and reads its encoded tip codes instead of a `downCLA`; the root
// of the working tree (a tip holding the tree) is always tip-like.
//
// Layout of one array (pattern-major, so that vector kernels added later
// change no layout): for each pattern p in pattern order a block of
// K rate categories, each of `statePad` values (the S state values, padded
// with zeros to a multiple of kCLVectorDoubles); the values are doubles, or
// floats in single precision (`claElemSize`).  The values of pattern p in
// rate category m start at patternOffset[p] + m * rateCatStride[site
// category of p].  Rows are (pattern, rate category) pairs in that order:
// row r = p*K + m starts at r * statePad.  When rescaling is on, one log
// rescaler per pattern follows all values.  Arrays start on 64-byte
// boundaries.
#pragma once

#include <cstdint>
#include <vector>

struct ModelGroup;
struct Model;
struct TipRowCodes;
struct Tree;
struct TreeNode;

// Doubles per vector register the layout is padded for (4: 256 bits).
constexpr uint32_t kCLVectorDoubles = 4;
// Alignment of every array, in bytes (a cache line).
constexpr uint32_t kCLAlignment = 64;

struct CondLikeArray {
    double* data;      // claLength doubles, 64-byte aligned; null in single precision
    float* fdata;      // claLength floats in single precision (same layout), else null
    ModelGroup* owner; // the group whose layout the array has
    uint8_t inPool;    // the array is on the pool's stack (a second return is ignored)
    uint8_t populated; // its pages are backed by the system (see getCLAfromPool)
};

// The fixed pool of arrays of a run: a stack of count arrays.  Taking from
// an empty pool is an internal error (reported, the slot stays empty), never
// a wild pointer.
struct ClaPool {
    CondLikeArray* arrays; // [count]
    CondLikeArray** stack; // [count]
    uint32_t count;        // ntax + 2
    int32_t top;           // index of the top element; -1 when empty
    char* block;           // the values of every array, one growable block (null without arrays)
    uint64_t blockBytes;   // its size
};

// ---- pool ----------------------------------------------------------------------
// Creates the pool of count arrays of the group's claLength (none allocated
// when withArrays is false); null on memory failure.
ClaPool* createClaPool(ModelGroup* group, uint32_t count, bool withArrays);
ClaPool* destroyClaPool(ClaPool* pool); // null accepted; returns null
// Fills an empty slot from the pool.  0, or 1 after the internal error
// "pool exhausted" was reported (the slot stays empty).
int getCLAfromPool(void** slot, ModelGroup* group);
// Pushes the slot's array back (when the pool exists) and empties the slot;
// returns the array or null.
CondLikeArray* returnCLAtoPool(void** slot, ModelGroup* group);
// Number of arrays currently in the pool.
int32_t claPoolAvailable(const ModelGroup* group);

// ---- layout and tips -----------------------------------------------------------
// Builds the mappings of the group's layout (with allocate, the arrays too)
// from its patterns and active models.  0 or 1 (memory).
int initCLMappings(ModelGroup* group, bool allocate);
void deallocCLMappings(ModelGroup* group);
// Sets up layout, pool (no arrays when forDistances) and the tip rows of the
// tree's tips.  0 or 1 (memory).
int initializeCLAs(ModelGroup* group, Tree* tree, bool forDistances, bool quartetPuzzling);
// Frees mappings, pool and tip rows.
void deallocCLAs(ModelGroup* group);
// The tip codes of a tip-like node, one per pattern: 0..S-1 a state, S
// missing, above S an ambiguity code of the patterns (group->nCodes rows).
const uint8_t* tipCodesForNode(const TreeNode* node, const ModelGroup* group);
// The rows of the tip matrices of the run: every tip uses the same list of
// code rows (states, missing, then every ambiguity code of the patterns).
const TipRowCodes* tipRowCodesForGroup(const ModelGroup* group);
// Rescalers of an array (at rescalerOffset), or null when the array is null
// or rescaling is off.
double* getRescalers(CondLikeArray* cla, bool rescaling);
// The same for the float arrays of a single-precision run.
float* getRescalersSP(CondLikeArray* cla, bool rescaling);
// The group's arrays hold floats (single-precision kernels).
bool claIsSinglePrecision(const ModelGroup* group);

// ---- slots and traversal ---------------------------------------------------------
bool isTipLikeNode(const TreeNode* node);
// Returns the arrays of both slots of every node record of the tree (in the
// topology or not) to the pool (allNodes), or only those of the current
// topology.
void resetCLAs(ModelGroup* group, Tree* tree, bool allNodes);
void releaseAllCLAs(Tree* tree, ModelGroup* group);
// Computes every missing array needed to evaluate the edge between node and
// its ancestor.  Returns the last rescale flag, or -1 after an internal
// error (pool exhausted; reported).
int updateCLforEdge(TreeNode* node, ModelGroup* group);
// The same, but the steps of the last round are left queued, to run in one
// round with the work that follows them: the preparation of the edge
// (runForkRoundsThen).  Anything else that starts a round of the run's
// tasks, computes or returns an array runs them first (flushForkRounds).
int updateCLforEdgeQueued(TreeNode* node, ModelGroup* group);
// Runs the queued fork steps, if any (in one round, or more when a step
// left shares to be rescaled).
void flushForkRounds(const ModelGroup* group);
// Runs the queued fork steps and then(task, nTasks, context) in one round of
// the tasks: each task does its share of each step and then its share of
// the work that follows, which may read the arrays the steps computed only
// on the patterns of its own share (mlTaskPatterns).  When a step left
// shares unscaled the round runs again from the step after it, then too.
// The rounds are those of runMLPieces (a task's share may be split into
// pieces), and with nothing queued, then runs as runMLPieces runs it.
void runForkRoundsThen(const ModelGroup* group, void (*then)(int task, int nTasks, void* context),
                       void* context);
// Recomputes the up array of every child of node (values already in a
// slot are not trusted) from node's other children and its parent side:
// stepwise addition tries a taxon on each branch below a node.  The arrays
// these inputs need are computed first.  Returns the last rescale flag, or
// -1 after an internal error.
int updateDownCLofChildren(TreeNode* node, ModelGroup* group);
// Multiplies target, which holds node's down values in the group's layout,
// by what the rest of the tree contributes through node's own branch (its
// up array, or the root's tip data when its parent is the root), and adds
// the up array's rescalers to target's: the conditional likelihoods of the
// whole tree at node.  The up array must be in place (updateCLforEdge).
// target is rescaled when a value fell below the threshold.  Returns 0, or
// -1 when node has no parent side.
int clAddParentEdge(TreeNode* node, ModelGroup* group, CondLikeArray* target);
// Computes the missing down arrays of node's subtree, children first
// (nothing for a tip-like node).  Returns the last rescale flag, or -1 after
// an internal error (pool exhausted; reported).
int ensureDownCLA(TreeNode* node, ModelGroup* group);
// Whether each step of a fork sets the output's rescalers on the tasks and
// is rescaled as its kernel computes each run of patterns (the factory
// way), or has its rescalers set on the calling thread and is rescaled by a
// pass over the whole array after the kernel; the results are the same to
// the last bit.  Returns the previous setting.  For tests and benchmarks.
bool setRescaleAsKernelRuns(bool on);
// Whether the transition matrices of the steps' inputs are kept between
// steps and served again for the same branch length and model state (the
// factory way), or computed at every step; the results are the same to the
// last bit.  Returns the previous setting.  For tests and benchmarks.
bool setKeepInputMatrices(bool on);
// Look-ups of kept matrices that found them, and that did not, since the
// run was set up.
void keptInputMatrixCounts(uint64_t* hits, uint64_t* misses);
// With on, a share of a fork step that met no value below the threshold is
// left to be rescaled after its round even when another share met one
// before it ended (the case the timing of the threads makes now and then),
// so that tests meet it on every run.  Returns the previous setting.
bool setForkSharesLeavePending(bool on);
// The length used for the edge between node and its ancestor: its brlen,
// times the run's rate scaler when branch lengths are fixed.
double getBranchLen(const TreeNode* node);
// A lender of arrays computed outside the tree's slots (the arrays of the
// tree a rearranged one comes from): begin is asked once before each
// updateCLforEdge and says whether anything can be lent now; lend is
// asked for a missing down array of node (up false) or its missing up
// array and gives an array holding to the last bit what the traversal
// would compute there, or null.  A lent array is only read: releasing its
// slot just empties it, and a computation into its slot takes an array of
// the pool instead.  Null to stop lending.
struct ClaLender {
    bool (*begin)(void* context);
    CondLikeArray* (*lend)(void* context, const TreeNode* node, bool up);
    void* context;
};
void setClaLender(const ClaLender* lender);
// While suspended the lender is not asked (the passes over every branch
// change a branch at each edge, and looking for what is left to lend would
// cost more than it saves); it is asked again after.
void suspendClaLender(bool on);
// While on, the up array of a tip (a node without children whose parent is
// not the root) is left unscaled when computed: its rescalers are those of
// its inputs and its values are not multiplied by powers of two.  Such an
// array is read by nothing but its own edge, and the derivatives of that
// edge's likelihood without invariable sites or conditioning are ratios in
// which every power of two cancels exactly, so the Newton steps on the
// edge take the same steps to the last bit; its -ln L would differ in the
// last bits.  The branch-length passes turn it on for an edge whose score
// they do not take.  Returns the previous setting.
bool setUnscaledTipUpArrays(bool on);
// Arrays lent since the program started.  For tests and benchmarks.
uint64_t claLentCount();
// ---- arrays outside a tree's slots ------------------------------------------------
// One input of a fork: the array at the far end of a branch, or the tip
// codes of a tip-like node (cla null).  The branch length is edge's
// (getBranchLen): any node may carry it.
struct ForkInput {
    const TreeNode* edge;
    CondLikeArray* cla;  // the array, or null for the tip
    const TreeNode* tip; // with cla null: the tip-like node whose codes are read
};
// Computes into out (an array of the group's layout, neither input's) the
// conditional likelihoods at a node that joins the two inputs, rescaled as
// the traversal's steps are.  Returns the rescale flag, or -1 when an input
// is missing.  For the scoring of rearranged trees from the arrays of the
// tree they come from (rearrangement_scores.h).
int computeForkFrom(ModelGroup* group, CondLikeArray* out, const ForkInput& a, const ForkInput& b);

// ---- an edge to a fork, estimated ------------------------------------------------
// The score of the edge from a near end (an array or a tip) to the fork of
// two inputs, made without the fork's array and close to the score of the
// array computeForkFrom makes, evaluated across the edge: the pattern
// likelihoods are the same sums of products in float, unscaled, and their
// logarithms are vector ones.  For the screens of rearrangements, which
// need to know only whether a score lies beyond a limit.
//
// The near form: per pattern and rate category the near end's values times
// the evaluation matrix of the edge's length, and the near end's rescalers
// (empty: none).  It holds while the near end, the length and the model
// do.
struct EdgeNearForm {
    std::vector<float> values;
    std::vector<float> rescalers;
    bool valid = false;
};
// Whether the run has the estimate: nucleotides in single precision on one
// thread, one site category of four rate categories, no invariable sites
// and no conditioning on variability, a kernel family that has it.
bool forkEdgeEstimable(const ModelGroup* group);
// Makes the near form of near through a branch of near.edge's length;
// false (form not valid) when the run has no estimate or an input is
// missing.
bool makeEdgeNearForm(ModelGroup* group, const ForkInput& near, EdgeNearForm* form);
// The estimate of -ln L across the edge from form to the fork of a and b
// (through their edges' lengths), and how far from it the score of the
// evaluation across that edge of computeForkFrom's array can lie: less
// than *bound.  False when no estimate could be made (a pattern's
// likelihood too small for it, or the run has none).
bool estimateForkEdge(ModelGroup* group, const EdgeNearForm& form, const ForkInput& a, const ForkInput& b,
                      double* negLnL, double* bound);

// For the edge of a node with exactly one tip-like end: the tip-like end,
// and in *nonTip the array at the other end.
TreeNode* getTipAndNontipCLA(TreeNode* node, CondLikeArray** nonTip);
// The rate of CL category c (its model's category rate times the model's
// relative rate).
double getRateForClaCateg(int c, const ModelGroup* group);
