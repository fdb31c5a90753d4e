// The optimality criterion: the apply function of `criterion` and what depends
// on the criterion.
#pragma once

struct CmdParam;
// Apply function of `criterion` (Set); accepts every value.
int criterionInfo(CmdParam* param);
// Re-initialises what depends on the optimality criterion.
void initOptimalityCriterion(int flag);
// STAND-IN: whether the optimality criterion and its settings ask for rooted
// trees (parsimony with the ancestor included or directed characters).
bool criterionSpecifiesRootedTrees();
