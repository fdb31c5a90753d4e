// Ancestral states by likelihood: the states of every internal node for
// every site pattern, reconstructed on a tree whose likelihood has been
// computed, by marginal posterior probability (`recon`=marginal) or jointly
// (`recon`=joint), with the marginal probabilities of every state when the
// LSet option `allProbs` is on.
//
// The reconstruction works on the tree held at a tip T (the unrooted form
// the engine scores) with its own conditional-likelihood arrays (one per
// node and direction, rescaled per pattern), so it needs none of the engine's
// pool.  A state is stored as its index 0 .. n-1; ties between states select
// the lower one.
#pragma once

#include <cstdint>

struct DataInfo;
struct ModelGroup;
struct Tree;
struct TreeNode;

void setReconstructingForML(bool on);
bool reconstructingForML();

// Sizes the reconstruction storage for the group (nTaxa - 1 rows of
// internal nodes, one column per pattern).  0, or 1 after a memory failure
// (reported).
int allocMLRecon(ModelGroup* group);
void deallocMLRecon(ModelGroup* group);

// Reconstructs the states of every internal node of the tree for every
// pattern; the tree's likelihood must have been computed with the current
// model.  Nothing is reported; reconDone() tells whether results exist.
void findReconstruction(Tree* tree, ModelGroup* group, DataInfo* data);
bool reconDone();

// The reconstructed state (index) of the internal node numbered number for
// pattern p; -1 when there is none.
int reconStateOf(int32_t number, uint32_t p);
// The marginal probability of state s at the internal node numbered number
// for pattern p (allProbs on); -1 when not computed.
double reconProbOf(int32_t number, uint32_t p, uint32_t s);
// The likelihood of pattern p jointly with the reconstructed states, and the
// pattern's likelihood; 0 when not computed.
double reconPatternProb(uint32_t p);
double reconSiteLike(uint32_t p);

// Prints the table of marginal probabilities of every state at every
// internal node for the included nucleotide characters.
void showMLBaseProbs(Tree* tree, ModelGroup* group, DataInfo* data);

// The state set (bit s = state s) of the character at the node: a tip's
// observed set, an internal node's reconstructed state; -1 when the
// character has no pattern, the pattern no tip column, the node no number,
// or the state is missing.
int64_t getAncStateFromMLRecon(DataInfo* data, const TreeNode* node, uint32_t character);
