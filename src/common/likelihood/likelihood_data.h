// The likelihood engine's data: conditional likelihoods, site patterns, the
// amino-acid model names, the state of the likelihood run that the settings
// and models read, and the likelihood distances.  What the data set calls
// here is declared in src/common/data/engine_calls.h.
#pragma once

#include <cstdint>

#include "src/common/data/engine_calls.h"
#include "src/common/models/aa_models.h"

struct CmdParam;
struct DataInfo;
struct Model;

// A likelihood run prepared for scoring whole trees of the active data set,
// made when none is (the model takes the current settings first).  0, or 1
// after a reported error (the clock is refused; fixed branch lengths are the
// trees' own), 2 when the user stopped.
int ensureLikelihoodRun(DataInfo* data);

// Forgets that likelihood distances were computed for the current settings.
void clearMLDistancesComputed();

// invalidateMLprep (the prepared likelihood data are no longer valid) is
// declared in src/common/data/engine_calls.h: the option readers of the
// model settings call it.

// Apply functions of the options the run is built on (0 go on; the handler
// protocol of zek/cmd/cmd_options.h): a changed value invalidates the
// likelihood preparation; forceReinitPatML also the site patterns of the
// first model group; forceRecompress (a changed `mkStateSpace`) the site
// patterns.
int forceReinitML(CmdParam* param);
int forceReinitPatML(CmdParam* param);
int forceRecompress(CmdParam* param);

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
