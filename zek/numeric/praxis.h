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
    double* scratch;  // 7n doubles: second differences, the previous point, random steps,
                      //   the two points of the quadratic extrapolation, the trial point,
                      //   the best point evaluated
    double* svdWork;  // work array of the singular value decomposition
    int32_t lsvdWork; // its length
    double machep;    // 2^-52, or ten times the single-precision epsilon in low precision
    uint8_t illc;     // start as if ill-conditioned (never set by creation)
    uint32_t n;
    uint32_t maxEvals; // evaluation limit of a run: kPraxisMaxEvaluations from creation
    int32_t status;    // how the last run ended (PraxisStatus)
    uint32_t nEvals;   // evaluations of the objective in the last run
};

// How a run of praxis ended, left in PraxisData::status.
enum PraxisStatus : int32_t {
    kPraxisConverged = 0,  // the termination test held
    kPraxisStopped = 1,    // the stop protocol ended it (the user, or a caller's failure flag)
    kPraxisEvalLimit = 2,  // maxEvals reached: the best point found is returned
    kPraxisNotFinite = 3,  // the objective was not finite at the start or at the end
    kPraxisBadArgument = 4 // no workspace, n < 2 or not the workspace's, or x or h0 not finite
};

// Most evaluations of one run: a guard against a run that never meets the
// termination test.  Reaching it ends the run with the best point found
// (status kPraxisEvalLimit), not with a failure.  Branch lengths on a log
// scale whose best length is 0 have no finite minimum: their coordinates head
// for minus infinity until the objective stops changing, so a joint
// branch-length run takes about 10-20 n^2 evaluations (n = 37: 27,000; n = 77:
// 70,000); the guard leaves room for n of about 400.
constexpr uint32_t kPraxisMaxEvaluations = 2000000;

// A workspace for n >= 2 parameters bound to x; null on memory failure (the
// partial allocations freed) or for n < 2.
PraxisData* createPraxisData(double* x, uint32_t n, uint8_t lowPrecision);
PraxisData* destroyPraxisData(PraxisData* pd); // null allowed; returns null

// Minimises fn from pd->x with tolerance t0 (<= 0: 1e-5) and largest step h0
// (<= 0: 1.0).  Returns the minimum found and leaves its point in pd->x;
// after pd->maxEvals evaluations, the best point evaluated and its value.
// Returns 1e37 when the stop protocol ended the run, when the objective gave
// no finite value at the start or the end, or when x or a tolerance was not
// finite; pd->x then holds an intermediate point.  The reason is left in
// pd->status and the number of evaluations in pd->nEvals.
double praxis(double t0, double h0, uint32_t n, PraxisFxn fn, void* data, PraxisData* pd);
