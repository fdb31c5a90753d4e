// Clock trees: under a molecular clock every node of a rooted tree has an
// age (tips 0) and the length of a branch is the age difference of its ends
// times the branch's rate multiplier.  The parameter optimiser varies node
// ages through one of three parameterisations (`paramClock`):
//   Thorne  (0): the root age, then per further internal node (preorder)
//                f = 1 - age / age(parent), f in [0, 1];
//   relAge  (1): the root age, then g = age(parent) / age, g in [1, 100];
//   Rambaut (2): per internal node, root included, the increment
//                h = age - age of its oldest child, h in [minBrLen, maxBrLen].
// The root age (> 1e-6) is absent when fixed (kNodeAgeFixed on the root).
// Transformed (run flag kAMLTransformTimes): the root age on log(x - 1e-6),
// f and g and h on the arcsine-square-root scale of their ranges
// (h: [0, maxBrLen]).
//
// The clock root is the first fork of the tree (the root's child when the
// tree is held at the special root).  Per node: `age`, the increment in
// `pathLen` (Rambaut), the rate multiplier of the branch above it in
// `nodeWorkVal[0]`.
#pragma once

#include <cstdint>

struct Tree;
struct TreeNode;
struct ActiveML;

// The root's age is fixed (not a parameter): a flag of the root's `flags`.
constexpr uint32_t kNodeAgeFixed = 0x40;

enum ClockParam : int32_t { kClockThorne = 0, kClockRelAge = 1, kClockRambaut = 2 };

// The clock root of the tree.
TreeNode* clockRoot(Tree* tree);
// Number of clock parameters of the tree under the parameterisation: its
// internal nodes, less one for a fixed root age under Thorne and relAge.
uint32_t numClockParams(Tree* tree, int32_t param);

// The setter of the "Clock times" block of the parameter vector (ParamOp
// codes of param_opt.h): bounds only when times are not transformed; init
// sets the starting ages and entries after the run's model parameters;
// store sets ages then branch lengths; step returns 1.1 * values[0].
double setClockTimesForMLOptimizer(double* values, struct Model* model, int op, bool print);

// Starting ages: tips 0; an internal node the mean half distance between
// the taxa of its different children (dist of the
// two tips), raised to its oldest child's age plus minBrLen; rate
// multipliers 1; lengths from the ages.  Writes the entries to values
// (transformed when asked).  Returns the number of entries written (0 when
// every mean is below the double epsilon).
using TipDistanceFxn = double (*)(const TreeNode* a, const TreeNode* b, void* data);
uint32_t initNodeTimesForClock(Tree* tree, int32_t param, bool transformed, double minBrLen, double maxBrLen,
                               TipDistanceFxn dist, void* data, double* values);
// The starting ages of the run's tree, from the JC distances of the run's
// patterns, written into the run's parameter vector after its model
// parameters (the setter's init).
void initNodeTimesForClockOpt(Tree* tree, ActiveML* run);
// Ages from entries (back-transformed when transformed), printing each value
// with print.
void setNodeAgesFromParamVec(const double* values, Tree* tree, int32_t param, bool transformed, bool print,
                             double maxBrLen);
// Entries from the current ages; returns their number.
uint32_t initParamVecForClockOpt(Tree* tree, int32_t param, double* values, bool transformed,
                                 double maxBrLen);
// Branch lengths from ages: the clock root's length 0, every other node
// max((age(parent) - age) * rate multiplier, minimum).
void setBrlensFromClockTimes(Tree* tree, double minLen);
