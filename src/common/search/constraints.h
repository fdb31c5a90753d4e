// Constraint definitions: the Constraints, ShowConstraints commands and the
// constraint names the search options keep.  What the data set calls here is
// declared in src/common/data/engine_calls.h.
#pragma once

#include <cstdint>

#include "src/common/data/engine_calls.h"

// Command handlers.
int defineConstraint();
int doShowConstraintsCmd();

struct KeptOptionText;
// The name of the active constraint definition (`constraints` of the
// constraint options of searches, handler getConstrName), kept as text.
extern KeptOptionText gConstraintNameText;
// A constraint name that applies to one command (`constraints` of
// GenerateTrees and Filter, handler getConstrNameNonp), kept as text.
extern KeptOptionText gNonpConstraintNameText;

// STAND-IN: the least of the constraint store that LoadConstr needs until
// constraints can be defined: the names of the constraint trees read (each
// description is read and checked as a constraint tree) and nothing else.
struct Tree;
struct TreeReader;
// Reads one constraint description (after its "=") with reader into tree
// and stores it under name.  0, or 1 after an error.
int readAndStoreConstraintTree(TreeReader* reader, Tree* tree, bool backbone, bool ancestorFormat,
                               bool isDefault, const char* name);
uint32_t numConstraintsDefined();
// The name of constraint k (from 1), or null.
const char* constraintName(uint32_t k);
