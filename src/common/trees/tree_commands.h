// The commands on the trees in memory: getting, generating, rooting, filtering,
// sorting, saving and listing trees.
#pragma once

// Command handlers.
int doGetTreesCmd();
int doLoadConstrCmd();
int doRootTreesCmd();
int doDerootTreesCmd();
int doSortTreesCmd();
int doRandTreesCmd();
int doAllTreesCmd();
int doUserTreeCmd();
int doTreeWtsCmd();
int doTreeInfoCmd();
int doMatrixRepCmd();
int doGenerateTreesCmd();
int doFilterCmd();
int doReverseFilterCmd();
int doSaveTreesCmd();
int doMRCALabelsCmd();
int makeYuleTrees();
int makeYangRannalaTrees();
