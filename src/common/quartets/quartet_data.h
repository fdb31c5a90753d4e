// Quartet data and the QUARTETS block.  What the data set calls here is
// declared in src/common/data/engine_calls.h.
#pragma once

#include "src/common/data/engine_calls.h"

struct CmdParam;
// The QUARTETS block reader: skips the block through its END with a note
// until quartet data can be read; returns a loop result.
int processQuartetsBlock();
// `nthreads` of SVDQuartets keeps its text as keepOptionTextHandler does;
// its factory text is "auto".
int readNthreadsParam(int message, CmdParam* param, void* arg);
// Apply function of the retired `speciesTree`; accepts.
int showSpeciesTreeDeprecated(CmdParam* param);
