// Brent's principal-axis minimiser (PRAXIS): minimises a function of n >= 2
// variables without derivatives by line searches along directions renewed
// from the singular value decomposition of the direction matrix, random
// steps when the problem looks ill-conditioned, and quadratic extrapolation
// through the last three points.
//
// The objective receives a pointer to n doubles and the caller's context; the
// pointer is either the workspace's parameter vector or a trial point, so the
// objective must read its parameters through it.  Each run draws its random
// steps from a private generator seeded the same way, so a run repeats
// exactly; it leaves the program's own random sequences untouched.
#pragma once

#include <cstdint>

using PraxisFxn = double (*)(double* x, void* data);

struct PraxisData {
    double* x;        // the caller's parameter vector (not owned): start point, then the minimum
    double** v;       // n x n direction matrix, directions in the columns
    double* scratch;  // 6n doubles: second differences, the previous point, random steps,
                      //   the two points of the quadratic extrapolation, the trial point
    double* svdWork;  // work array of the singular value decomposition
    int32_t lsvdWork; // its length
    double machep;    // 2^-52, or ten times the single-precision epsilon in low precision
    uint8_t illc;     // start as if ill-conditioned (never set by creation)
    uint32_t n;
};

// Most evaluations of one run; reaching it ends the run with 1e37.
constexpr uint32_t kPraxisMaxEvaluations = 200000;

// A workspace for n >= 2 parameters bound to x; null on memory failure (the
// partial allocations freed) or for n < 2.
PraxisData* createPraxisData(double* x, uint32_t n, uint8_t lowPrecision);
PraxisData* destroyPraxisData(PraxisData* pd); // null allowed; returns null

// Minimises fn from pd->x with tolerance t0 (<= 0: 1e-5) and largest step h0
// (<= 0: 1.0).  Returns the minimum found and leaves its point in pd->x.
// Returns 1e37 when the user stopped the run, when the objective gave no
// finite value at the start or the end, when x or a tolerance was not finite,
// or after kPraxisMaxEvaluations evaluations; pd->x then holds an
// intermediate point.
double praxis(double t0, double h0, uint32_t n, PraxisFxn fn, void* data, PraxisData* pd);
