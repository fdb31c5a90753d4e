// Dollo characters: every derived state arises once, below the ancestor,
// and may be lost any number of times but never regained.  An ordered
// character of states s0..s0+w is scored as w binary columns ("the state is
// above s0+j"), each independently: one gain at the node whose subtree holds
// every tip that must have the derived value, plus the fewest losses below
// it.  A column the ancestor already has costs only its losses.  The down
// variant reads the states in reverse order.
#pragma once

#include <cstdint>

#include "src/common/parsimony/state_sets.h"

struct DataInfo;

struct DolloClass {
    int32_t* chars; // exemplars, in character order
    int32_t nChars;
    uint32_t nCols;   // columns over all exemplars
    int32_t* colBase; // per character: its first column (-1 none)
    uint8_t* width;   // per character: columns
    uint8_t* down;    // per character: the down variant
    double* present;  // nNodes x nCols: least losses below with the derived value at the node
    double* absent;   // nNodes x nCols: 0 when everything below may lack it, else HUGE_VAL
    int32_t* need;    // nNodes x nCols: tips below that must have it
};

// Preliminary phase: the character's columns (from its state range).
void dolloPrepareChar(DataInfo* data, uint32_t c, uint32_t width);
// Final phase: node arrays; 0, or 1 on memory failure.
int dolloPackFinish(DataInfo* data);
void dolloFree(DolloClass* dol);
// The Dollo cost of the tree (weighted); with perChar treeSteps of each
// exemplar receives its steps.
double dolloLength(DataInfo* data, const ParsOp* ops, uint32_t nOps, const int32_t* children, int32_t connA,
                   int32_t connB, bool perChar);
