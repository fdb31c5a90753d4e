// Likelihood models, model groups and model partitions.  What the data set
// calls here is declared in src/common/data/engine_calls.h.
#pragma once

#include "src/common/data/engine_calls.h"

// The default model group and the model list "default"; non-zero on failure.
int initDefaultModelGroup();
