// PairDiff: nucleotide-pair frequencies of pairs of taxa.
#pragma once

// The command handler: 0, 1 on an error, 2 when stopped.
int doPairDiffCmd();
// destroyPairDiffTaxonSet (the data set's taxa are gone) is declared in
// src/common/data/engine_calls.h.
