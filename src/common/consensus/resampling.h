// Bootstrap and jackknife resampling.  What the data set calls here is declared
// in src/common/data/engine_calls.h.
#pragma once

#include "src/common/data/engine_calls.h"

// Command handlers.
int doBootstrapCmd();
int doJackknifeCmd();

struct CmdParam;
// Apply functions of `wts` (the retired values repeatCnt and ignore) and
// `PctDelete` (error 525 outside 0..100).
int checkBtjkWtsOption(CmdParam* param);
int checkJackFrac(CmdParam* param);
