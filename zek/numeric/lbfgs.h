// Bound-constrained minimisation by the limited-memory quasi-Newton method
// L-BFGS-B (version 3.0, the reverse-communication solver `setulb` of the
// Debian package liblbfgsb), with the workspace and the driver loop that
// calls the objective and polls the user's stop.
#pragma once

#include <cstdint>

struct BFGSData {
    double* x;         // the caller's n parameters (not owned): start point, then the last point
    double* g;         // gradient (n), written by the objective at every evaluation
    double* l;         // lower bounds (n); g, l and u are one block of 3n
    double* u;         // upper bounds (n)
    int32_t* nbd;      // bound kind: 0 none, 1 lower only, 2 both, 3 upper only
    double* wa;        // solver work: (2m + 5) n + 12 m^2 + 12 m doubles
    int32_t* iwa;      // solver work: 3n integers
    double eps;        // machine precision of the objective: 2^-52, or 2^-23 in single precision
    double sqrtEps;    // relative step of the finite-difference derivative
    char csave[60];    // the solver's state between calls of one run
    uint32_t maxEvals; // evaluation limit of a run: kLBFGSMaxEvaluations from creation
    uint32_t nEvals;   // evaluations of the objective in the last run
    int32_t lsave[4];
    int32_t isave[44];
    double dsave[29];
};

// The objective: evaluates the function at bfgs->x, writes the gradient into
// bfgs->g and returns the value.
using BFGSFxn = double (*)(uint32_t n, BFGSData* bfgs, void* data);

// Most objective evaluations of one run unless the workspace's maxEvals says
// fewer; reaching the limit ends the run as not converged.
constexpr uint32_t kLBFGSMaxEvaluations = 100000;

// A zero-filled workspace (every nbd 0) bound to x; null on memory failure.
BFGSData* createBFGSData(double* x, uint32_t n, uint32_t m, uint8_t singlePrecision);
BFGSData* destroyBFGSData(BFGSData* bfgs); // null allowed; returns null

// One complete solver run from x.  *f receives every function value and at the
// end the final one.  Returns 1 when the solver reports convergence, else 0:
// abnormal line search, errors and warnings (with x, *f and g as the solver
// left them), arguments it rejects (at once, no evaluation, *f unchanged),
// maxEvals evaluations (bfgs->nEvals tells), a stop by the user or a NaN or infinite
// function value or gradient (then *f = 1e37), a start point that is not
// finite (at once).  iprint above 0 is taken as 0: no file "iterate.dat" is
// written; any report of the solver goes through the output layer.
int optimizeLBFGS(BFGSFxn fn, void* data, uint32_t n, uint32_t m, BFGSData* bfgs, double* f, double factr,
                  double pgtol, int32_t iprint);

// The partial derivative of fn(x, data) with respect to parameter i at
// bfgs->x, whose function value f0 is known: central difference with the
// relative step sqrtEps, one-sided at a bound.  A side without a bound (nbd)
// is unlimited.
double calcFiniteDifferenceDvForBFGS(BFGSData* bfgs, double f0, uint32_t i,
                                     double (*fn)(double* x, void* data), void* data);

// Calls the solver once with the machine precision eps standing for the one
// the solver computes itself (2^-52): the tolerance factr * eps is kept by
// scaling factr.  Solver reports are passed to the output layer.  task is a
// 60-character blank-padded buffer.
void zek_setulb(int32_t n, int32_t m, double* x, const double* l, const double* u, const int32_t* nbd,
                double* f, double* g, double factr, double* epsmch, double pgtol, double* wa, int32_t* iwa,
                char* task, int32_t iprint, char* csave, int32_t* lsave, int32_t* isave, double* dsave);
