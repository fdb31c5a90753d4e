// PairDiff: nucleotide-pair frequencies of pairs of taxa.
#pragma once

// The command handler: 0, 1 on an error, 2 when stopped.
int doPairDiffCmd();
// The selected stored taxa (null until the command first runs), which the
// menu's dialog shows and replaces.
struct RBSet;
RBSet* pairDiffTaxonSet();
// destroyPairDiffTaxonSet (the data set's taxa are gone) is declared in
// src/common/data/engine_calls.h.
