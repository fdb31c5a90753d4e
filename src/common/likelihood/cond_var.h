// Conditioning on character variability for the models evaluated by the
// kernel families (nucleotide, amino-acid and general models): the
// likelihood of a site becomes L / (1 - Pc), where Pc, the probability that a
// site is constant, is the summed likelihood of the n constant patterns
// (every taxon in state x).  Pc comes from a pruning pass of its own over
// those n patterns, with the model, rate categories and branch lengths of
// the tree, and is differentiated by the length of the edge evaluated so
// that the branch-length optimiser sees the conditioned likelihood.  The
// pass's partials are kept between evaluations and made again only where
// the tree, its lengths or the model changed.
// (Standard data under the Mkv model have their own evaluation, mk_model.h.)
#pragma once

#include <cstdint>

struct ModelGroup;
struct TreeNode;

// The terms the evaluators take for one site category: the divisor
// D = 1 - Pc, T1 = Pc' / D and T2 = T1^2 + Pc'' / D (derivatives by the
// length of the edge).  Without conditioning: 1, 0, 0.
struct CondVarTerms {
    double D = 1.0;
    double T1 = 0.0;
    double T2 = 0.0;
};

// The terms of site category g of the group for the edge between node and
// its ancestor, the derivatives only when derivs.  False when the
// probability of a variable site is not positive (every site would be
// constant under the model), or on memory failure.
bool condVarTermsForEdge(TreeNode* node, ModelGroup* group, uint32_t g, bool derivs, CondVarTerms* out);

// The terms of every site category of the group (nSiteCats of them) for the
// edge between node and its ancestor into *terms, kept in the group's own
// workspace until the next call; *terms is null without conditioning (no
// division).  False when a divisor is not positive, or on memory failure.
bool prepareCondVarTerms(TreeNode* node, ModelGroup* group, bool derivs, const CondVarTerms** terms);

// Frees the group's conditioning workspace (made on first use).
void releaseCondVarWork(ModelGroup* group);

// The divisor D of site category g on the tree whose working root is root
// (a tip holding the tree or the special root); 1 when the group is not
// conditioned, and when D cannot be found.
double condVarDivisor(TreeNode* root, ModelGroup* group, uint32_t g);
