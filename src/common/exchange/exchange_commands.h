// Handlers of the data-exchange commands: condensing trees, the runs of
// outside programs, DNA recoding, merging taxa and the version check.
#pragma once

// Command handlers.
int doCondenseCmd();
int doRaxmlCmd();
int doGarliCmd();
int doFastTreeCmd();
int doAstralCmd();
int doDnaRecodeCmd();
int doMergeTaxaCmd();
int doCheckVersionCmd();
