// How the branch-length passes of a scoring with a target (calcTreeLikelihood)
// judge that the target is out of reach.
#pragma once

// The passes turn the tree away when its score after a pass, less the gain
// of that pass taken `times` more times, is still worse than the target.
// 0 (the default): the gain taken once for every pass left.  The gains of
// the passes shrink about geometrically, by half or more each, so that 2
// leaves the rest of them room: for a search that scores in full whatever
// comes near its bound.  Set it back to 0 after the scorings it is meant for.
void setLengthPassRejection(double times);
