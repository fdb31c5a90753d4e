// The Nelder-Mead simplex minimiser, run in rounds: each round builds a
// simplex around a start point (O'Neill's construction), iterates reflection,
// expansion, contraction and shrink steps until a stopping rule holds, then
// checks that the best point is a minimum by probing each coordinate; if not,
// the next round restarts from the probe that went lower.  An option handles
// noisy objectives; another uses Zhao's partial shrink.  Progress can be
// traced through the output layer.
#pragma once

#include <cstdint>

using NMFxn = double (*)(double* x, void* userData);
struct NelderMeadInstance;
using NMInitSimplexFxn = int (*)(NelderMeadInstance* inst, const double* start, double** simplex);

struct NelderMeadInstance {
    NMFxn fn;
    void* userData;
    double** simplex;      // (n+1) x n, one vertex per row
    double* xr;            // reflection point
    double* xt;            // trial point (expansion or contraction)
    double* centroid;      // of all vertices but the worst
    double* values;        // n+1: the objective at each vertex
    double* stepSizes;     // optional initial steps per coordinate (never set here)
    uint32_t* shrinkOrder; // n+1, only while the Zhao shrink is on
    double mu;             // simplex volume relative to the round's first simplex (trace only)
    double initStepMult;   // 1.0
    double defaultStep;    // 1.0
    double ftol;           // 1e-12
    double xtol;           // 1e-4
    double probeStep;      // 1e-4: absolute step of the minimum check
    double distProduct;    // product of the vertex distances from the best (traced start)
    NMInitSimplexFxn initSimplex;
    uint32_t n;
    uint32_t best, worst;
    uint32_t maxEvals; // 100000 in all
    uint32_t maxIter;  // 1000 per round
    uint32_t nEvals, nIter, nRestarts;
    uint32_t logLevel; // 0 silent, 1 rounds and iterations, 2 details
    uint8_t noisy;
    uint8_t zhao;
    uint8_t stopped; // the user stopped the current run
};

// Null on memory failure (everything freed) or n = 0.
NelderMeadInstance* createNelderMeadInstance(NMFxn fn, void* userData, uint32_t n);
int destroyNelderMeadInstance(NelderMeadInstance* inst); // null allowed; 0

uint8_t nm_set_functionIsNoisy(NelderMeadInstance* inst, uint8_t yes); // returns the flag
int nm_set_zhaoShrink(NelderMeadInstance* inst, uint8_t yes);          // 0, or 1 when the order array fails
uint32_t nm_set_logging(NelderMeadInstance* inst, uint32_t level);     // returns the level

// Minimises from start (overwritten with each round's restart point) into
// result (may be start) and *bestValue.  0 converged, 2 stopped by the user,
// -1 evaluation limit, 3 a start point that is not finite, or the non-zero
// code of the initial-simplex function.
int optNelderMead(NelderMeadInstance* inst, double* start, double* result, double* bestValue);

int initSimplex_ONeill(NelderMeadInstance* inst, const double* start, double** simplex);
// One reflection, expansion or contraction step: 1 when the worst vertex was
// replaced, 0 when the simplex must shrink (also when the user stopped).
int reflectExpandContractSimplex(NelderMeadInstance* inst);

// The trace; prints nothing below the instance's logging level.  what selects
// the content (0 none, 1 start of a round, 2 the simplex, 3 centroid and
// reflection, 4-6 trial points, 7 and 8 stopping rules); format and its
// arguments, when given, follow.
void nm_log(NelderMeadInstance* inst, int what, uint32_t level, const double* vector, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
