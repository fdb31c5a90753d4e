// Consensus, tree summaries, agreement subtrees, tree distances and the
// permutation and partition-homogeneity tests.
#pragma once

// Command handlers.
int doContreeCmd();
int doSumTreesCmd();
int doAgreeCmd();
int doTreeDistCmd();
int doPermuteCmd();
int doPartHomTest();
