// The optimality criterion: the apply function of `criterion` and what depends
// on the criterion.
#pragma once

struct CmdParam;
// Apply function of `criterion` (Set); accepts every value.
int criterionInfo(CmdParam* param);
// Re-initialises what depends on the optimality criterion.
void initOptimalityCriterion(int flag);
