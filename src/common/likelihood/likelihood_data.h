// The likelihood engine's data: conditional likelihoods, site patterns, the
// amino-acid model names and the likelihood distances.  What the data set
// calls here is declared in src/common/data/engine_calls.h.
#pragma once

#include "src/common/data/engine_calls.h"

// Builds the table of amino-acid model names; non-zero on memory failure.
int initAAmodelNames();
// Forgets that likelihood distances were computed for the current settings.
void clearMLDistancesComputed();
