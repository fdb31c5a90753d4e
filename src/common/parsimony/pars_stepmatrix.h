// Step-matrix characters: every change from one state to another costs what
// the character's user type says.  Scored by dynamic programming over cost
// vectors, one cost per local state and node:
//   own[k]   the least cost of the subtree below the node with state k at it;
//   above[k] the same plus the edge above the node, given state k above it.
// A tip's own cost is 0 for its states and impossible elsewhere; a missing
// tip costs 0 everywhere.  Sums saturate: an impossible change (the matrix's
// infinity) stays impossible and never wraps into a finite cost, so a tree
// that needs one has no valid length (error 516 from the length code).
//
// The local states of a character are its observed states (stepMatrix
// obsOnly), every state of the matrix (allStates), or the observed states
// plus the matrix states that could be assigned to an inner node joining
// three observed states (threePlus1).
#pragma once

#include <cstdint>

#include "src/common/parsimony/state_sets.h"

struct DataInfo;
struct UserType;

constexpr int kMaxStmStates = 64;

// The step-matrix part of the parsimony data.
struct StmClass {
    int32_t* chars; // exemplars, in character order
    int32_t nChars;
    uint32_t vecLen; // entries of one node's vector: the sum of the local state counts
    int32_t* offset; // per character: offset of its entries in a node's vector (-1 none)
    uint8_t* nLocal; // per character: number of local states
    double* costs;   // per exemplar: nLocal x nLocal costs (HUGE_VAL impossible), from costOffset
    uint32_t* costOffset;
    uint64_t* localMask; // per character: the local states as matrix indices
    double* own;         // nNodes x vecLen
    double* above;       // nNodes x vecLen
    uint8_t* asym;       // per character: the matrix is asymmetric
    uint8_t* irrev;      // per character: 1 irreversible upward, 2 downward, 0 a user type
};

// Preliminary phase: the local states of step-matrix character c (an
// exemplar not packed in the ordered class).  0, or 1 after error 438.
int stmPrepareChar(DataInfo* data, uint32_t c);
// An irreversible character scored the same way: its local states are the
// range of its observed states (the ancestor's included), a change costs
// the number of steps it moves, away from the ancestor only (upward, or
// downward for the down variant), and the root is the ancestor.
void stmPrepareIrrev(DataInfo* data, uint32_t c);
// Final phase: vectors of every node, tips filled.  0, or 1 on memory failure.
int stmPackFinish(DataInfo* data);
void stmFree(StmClass* stm);
// The cost of the tree: the down pass over the operations, then the
// connection (or, without one, the least cost at the last parent).  With
// perChar, treeSteps of each exemplar receives its cost.  Returns the
// weighted sum (HUGE_VAL when some character needs an impossible change).
double stmLength(DataInfo* data, const ParsOp* ops, uint32_t nOps, const int32_t* children, int32_t connA,
                 int32_t connB, bool perChar);
// The least cost of a tree joining the local states of mask (a spanning
// tree with states added where they make it cheaper); HUGE_VAL when
// impossible.
double stmMinCost(const DataInfo* data, uint32_t c, uint64_t mask);
