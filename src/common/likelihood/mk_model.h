// The Mk model of standard (discrete, unordered) characters and its Mkv
// variant, whose likelihoods are conditioned on the character being
// variable.  Every change between two different states of a k-state
// character has the same rate; the stationary frequencies are 1/k.
//
// Under the state space `variable` each site pattern is computed in its own
// k-state space over its observed states (the states of its single-state
// and ambiguous cells; fully missing cells add none); under `fixed` every
// pattern has the data's number of states.  The Mkv likelihood of a pattern
// with k states is L / (1 - k Lc), where Lc is the likelihood of one
// constant pattern of k states: by the symmetry of the model all k constant
// patterns have that likelihood, so 1 - k Lc is the probability that a
// k-state character is variable.
//
// A run of kind Mkv computes its likelihoods here, on the calling thread:
// each evaluation prunes the tree from the evaluated edge with the model's
// closed form (a pattern's k values per rate category, each product with a
// transition matrix O(k)), the constant patterns of every k included, so
// no conditional-likelihood array of the run is read.  Under a model
// partition a pattern has the rate categories of its subset's model, and
// the constant patterns are those of every k in every subset.
#pragma once

#include <cstdint>

#include "src/common/likelihood/ml_kernels.h"

struct Model;
struct ModelGroup;
struct TreeNode;

// The Mk transition matrix for effective length t (rate already applied)
// and k states: P_same on the diagonal and P_diff elsewhere of the square
// matrix over the model's number of data states (whatever k is); the
// model's first k stationary frequencies become 1/k.
void mkvChangeMatrix(Model* model, uint32_t k, double t, double** p);
// The two distinct transition probabilities of k states for branch length t
// and rate multiplier r and, when dSame is not null, their first and second
// derivatives with respect to t.  k = 1 gives P_same 1 and zeros.
void mkvChgDv(uint32_t k, double t, double r, double* pSame, double* pDiff, double* dSame, double* dDiff,
              double* d2Same, double* d2Diff);
// code when k = n or code >= n; otherwise the position of code among the
// k entries of list; -1 when absent.
int findMkvStateRow(int code, const uint8_t* list, int k, int n);

// Prepares the per-pattern state spaces of a run of kind Mkv from the
// group's site patterns (fixedStateSpace: every pattern has the group's
// number of states).  0, or 1 after a message (a pattern with fewer than two
// states, or memory).
int initMkvPatterns(ModelGroup* group, bool fixedStateSpace);
void freeMkvPatterns();
// The number of states of pattern p of the prepared run (0 when none).
uint32_t mkvPatternStates(uint32_t p);
// The data state codes of pattern p's states, ascending (null when none).
const uint8_t* mkvPatternStateList(uint32_t p);

// The kernel table of Mkv groups: its loops compute nothing (the
// evaluation below needs no arrays) and its evaluators report a failure,
// so that a path that bypasses mkvEvaluateEdge cannot return a number.
const MLKernelTable* mkvKernels();

// -lnL, -d lnL/dt and -d2 lnL/dt2 (mode bits 1, 2, 4 as for every
// evaluator) of the tree across the edge between node and its ancestor.
// A site likelihood below 1e-300 gives (9e36, largest double, largest
// double); memory failure (1e37, 0, 0) after a message.
EvalResult mkvEvaluateEdge(TreeNode* node, ModelGroup* group, int mode);
// Per pattern, evaluated across the edge of node: the conditioned site
// likelihood (siteL), its logarithm (lnL), and each rate category's
// conditioned share (categ[p][q]); each may be null.  0 or 1.
int mkvSiteLikelihoods(TreeNode* node, ModelGroup* group, double* siteL, double* lnL, double** categ);
