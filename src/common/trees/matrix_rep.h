// The matrix representation of the trees in memory (MatrixRep): every node
// of every tree is one binary character, 1 for the taxa below it, 0 for the
// other taxa of the tree and "?" for taxa the tree lacks, written as a
// transposed NEXUS DATA block with an ASSUMPTIONS block of character sets
// per tree and, from user branch lengths, a weight vector.
#pragma once

#include <cstdint>

struct DataInfo;
struct RBSet;

// Writes the matrix of the trees in set (0-based indexes) to the active
// auxiliary output; *written receives the number of trees written.  0, 1
// on memory failure, 2 when the user stopped it.
int writeMatrixRep(DataInfo* data, const RBSet* set, uint32_t* written);
