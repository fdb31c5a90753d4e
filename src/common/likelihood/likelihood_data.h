// The likelihood engine's data: conditional likelihoods, site patterns, the
// amino-acid model names, the state of the likelihood run that the settings
// and models read, and the likelihood distances.  What the data set calls
// here is declared in src/common/data/engine_calls.h.
#pragma once

#include <cstdint>

#include "src/common/data/engine_calls.h"
#include "src/common/likelihood/aa_models.h"

struct DataInfo;
struct Model;

// A likelihood run prepared for scoring whole trees of the active data set,
// made when none is (the model takes the current settings first).  0, or 1
// after a reported error (clock and fixed branch lengths are refused), 2
// when the user stopped.
int ensureLikelihoodRun(DataInfo* data);

// Forgets that likelihood distances were computed for the current settings.
void clearMLDistancesComputed();

// The prepared likelihood data, the last ML distances and the last
// reconstruction are no longer valid; the last optimised tree is forgotten.
void invalidateMLprep();
// Likelihoods are conditioned on character variability: `condVar` is not
// "no" and the included characters hold no constant one.
bool likeConditionedOnVariability(DataInfo* data);
// forcingMkv (standard data conditioned on variability) is declared in
// src/common/data/engine_calls.h.
// Whether a frequency setting means equal frequencies: mode equal, or (unless
// modeOnly) user values whose first n-1 are within 1e-10 of 1/n.
bool stateFreqsAreEqual(int32_t mode, const double* values, int n, bool modeOnly);

// Predicates on the likelihood run: its flag word while a run exists;
// without a run the settings the next run would take.
bool clockModelInEffect();
bool usingFixedMLBranchLengths();
bool rescalingCLs();
bool mlIsSinglePrecision();
bool mlIsVectorized();
bool optimizingBrlensMultiDim();
bool transformingBrlens();
bool usingApproxLikelihoods();
bool doingMLdistances(); // false without a run
