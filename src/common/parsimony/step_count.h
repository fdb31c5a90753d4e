// Weighted step counting: a class's step mask (one bit per column or per
// field) becomes a weighted number of steps.  Each class carries a lookup of
// per-block nibble tables: the summed weight of any four mask bits in one
// read.  A block whose used columns all weigh 1 has no tables and is counted
// by a plain bit count, so under equal weights no tables exist at all.
#pragma once

#include <cstdint>

#include <emmintrin.h>

struct DataInfo;
struct ParsData;
struct CharClassBlock;

// Bit-weight matrix: nBlocks rows of 128 floats (16-byte aligned), column j
// of row b the summed weight of the characters whose field covers bit j of
// block b.
struct StepCountLookup {
    float* bitWts;
    int32_t** intLo; // per block: 256 entries (16 * byte + nibble), or null
    int32_t** intHi;
    float** fltLo;
    float** fltHi;
    uint32_t nBlocks;
    uint8_t unorderedClass;
};

// The summed weight of the 1 bits of mask in block b: the tables of the
// chosen pair (real weights: float tables, pairs summed in single precision,
// sums in double; else integers), or the bit count without tables.
double lookupSteps(const StepCountLookup* lookup, uint32_t block, __m128i mask, bool realWeights);

// Adds the weighted steps of mask (block b of the class) to *length and
// returns 1 when bound (1e37: none) is exceeded: length - bound above the
// data's scoreEpsilon under real weights, above 0 otherwise.
int addStepsToScore(__m128i mask, const ParsData* pd, const CharClassBlock* cls, uint32_t block, double bound,
                    double* length);

// A new bit-weight matrix of the class (duplicates add their weights to
// their exemplar's columns; excluded characters nothing); null on memory
// failure.
float* storeBitWts(const DataInfo* data, const CharClassBlock* cls);
// A new lookup that takes over bitWts (blockFill: used bits of each block);
// null on memory failure (the caller frees the matrix).
StepCountLookup* initStepCountLookups(const ParsData* pd, float* bitWts, const CharClassBlock* cls,
                                      uint8_t unorderedClass);
StepCountLookup* deallocStepCountLookups(StepCountLookup* lookup); // null allowed; returns null
const float* getBitWtMatrix(const StepCountLookup* lookup);
// Frees the ParsData's own weight copy and the class lookups.
void deallocParsWts(DataInfo* data);
// Builds exemplar weights, realWeights and the class lookups; 0 or the
// memory-error status.
int initializeParsWts(DataInfo* data);
// The count masks of the ordered (every bit of every field) and unordered
// (lowest bit of every field) classes; 0, or 1 on memory failure.
int initParsCountMasks(DataInfo* data);
void deallocParsCountMasks(DataInfo* data);
// treeSteps of every duplicate = treeSteps of its exemplar.
void copyExemplarStepCounts(DataInfo* data);
// minSteps when useMinSteps, else minStepsAlt.
float chooseMinSteps(const ParsData* pd, uint32_t c, bool useMinSteps);
