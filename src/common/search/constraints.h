// Constraint definitions: the Constraints, ShowConstraints commands and the
// constraint names the search options keep.  What the data set calls here is
// declared in src/common/data/engine_calls.h.
#pragma once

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
