// Character length bounds: the fewest steps a character can take on any
// tree of the taxa in use (worked out from its cells) and the most (its
// length on the star tree), with their weighted sums over the included
// characters.  The fit indices of PScores read them.
#pragma once

#include <cstdint>

struct DataInfo;
struct RBSet;

// The minimum of one character over the active taxa (and the ancestor when
// the data's useAncestor is set).  Without query it stores minSteps (plus
// the extra length inside polymorphic tips) and minStepsAlt (the range kind,
// minForFit=range); min (may be null) receives the minimum without extra
// length.  0, or 1 on memory failure.
int calc1MinSteps(DataInfo* data, uint32_t c, bool query, float* min);
// Minima, star-tree maxima and their sums for the active taxa; rooted puts
// the ancestor into the bounds (nonreversible characters always do).  0
// when the bounds are valid afterwards, 1 when the star length overflowed.
int calcLengthBounds(DataInfo* data, bool rooted);
// Recomputes the bounds when they are not valid; 0 or 1.
int updateLenBounds(DataInfo* data, bool rooted);
