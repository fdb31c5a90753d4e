// The ASSUMPTIONS block, its OPTIONS command with the default character
// type, the Assume command that switches type, weight and exclusion sets by
// name, and SaveAssum, which writes the current assumptions to a NEXUS file
// that restores them when it is executed.
#pragma once

#include <cstdint>

#include "zek/cmd/cmd_options.h"

// Settings of the OPTIONS command (option list 34, group "Assump").
inline char defTypeStr[kParamTextSize]; // `defType`: the default character type's name
inline int32_t gPolyTcount = 1;         // `polytcount`: polymorphic taxa counted 0 minSteps, 1 maxSteps

// Reads one ASSUMPTIONS block through its END: the block reader's result, or
// 1 (error 330) without a character matrix.  A block that fails leaves the
// objects and user types exactly as they were before it.
int processAssumptionsBlock();
// OPTIONS: 0, or 1 when the options could not be read.
int doAssumOptions();
// Apply function of `defType`: 0, or 1 after error 401 (default type kept).
int checkDeftype(CmdParam* param);
// Assume: 0 or 1.
int doAssumeCmd();
// SaveAssum: 0, or 1 on failure.
int doSaveAssumCmd();
