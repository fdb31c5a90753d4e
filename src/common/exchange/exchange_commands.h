// The data-exchange commands still to come: condensing trees, external programs,
// DNA recoding, merging taxa and the version check.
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
