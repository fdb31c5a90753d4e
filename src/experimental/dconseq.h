// DConSeq: the parsimony distance from each taxon's sequence to the consensus
// sequence of all taxa, in total and by the subsets of a character partition.
#pragma once

#include <cstdint>

struct KeptOptionText;

// The `partition` of DConSeq as given (empty: none).
extern KeptOptionText gDConSeqPartition;

// The consensus state set of one unordered character over n taxa whose cells
// are the state sets sets[0 .. n-1] (bit i = state i): the states held by the
// most taxa (the intersection of all sets when it is not empty, as the down
// pass of a star tree gives).  0 when n is 0.
uint64_t consensusStateSet(const uint64_t* sets, uint32_t n);
