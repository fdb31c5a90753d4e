// How the branch-length passes of a scoring with a target (calcTreeLikelihood)
// judge that the target is out of reach.
#pragma once

#include <cstdint>
#include <vector>

// The passes turn the tree away when its score after a pass, less the gain
// of that pass taken `times` more times, is still worse than the target.
// 0 (the default): the gain taken once for every pass left.  The gains of
// the passes shrink about geometrically, by half or more each, so that 2
// leaves the rest of them room: for a search that scores in full whatever
// comes near its bound.  Set it back to 0 after the scorings it is meant for.
void setLengthPassRejection(double times);

// A scoring with a target (calcTreeLikelihood) whose tree came from another
// by a local change can first optimise only the branches near that change
// (near[i] set for the branch of node record tree->nodes + i), one Newton
// pass over them in visit order, and turn the tree away when that score,
// less the gain of that pass taken `times` more times, is still worse than
// the target; otherwise the passes over every branch follow, judged as they
// would be without it.  The branches near a change take most of a first
// pass's gain.  Null to stop; set it back after the scorings it is meant
// for.
void setNearBranchPass(const std::vector<uint8_t>* near, double times);
// The score the last near pass ended with (0 when none ran).
double lastNearPassScore();
