// A zero of n nonlinear equations in n unknowns by Powell's hybrid (dogleg
// trust-region) method with a forward-difference Jacobian updated by Broyden
// rank-one corrections: MINPACK's hybrd, from the Debian package cminpack,
// behind the program's interface.
#pragma once

#include <cstdint>

// The result of a solve stopped by the user (the interrupt flag).
constexpr int kHybridStopped = -1000;

// Computes f from x.  *iflag is 1 for an evaluation of the system and 2 for
// one made to form the Jacobian; setting it negative stops the solver, which
// then returns that value.
using HybridFxn = void (*)(int n, const double* x, double* f, void* userdata, int* iflag);

// Solves fcn(x) = 0 from x.  Results: 1 the relative change of the scaled x is
// at most xtol (or every function value is 0); 2 maxfev calls were made; 3 xtol
// is too small for further progress; 4 no good progress over the last five
// Jacobians; 5 none over the last ten iterations; negative: the callback's
// stop, or kHybridStopped for the user's; 0 arguments that cannot be solved (n <= 0, maxfev <= 0, negative
// xtol, ml or mu, factor <= 0, non-positive diag with mode 2, a start point that is not finite) or a function
// value that was NaN or infinite. fjac: n row pointers; on exit the orthogonal factor Q of the last
// factorisation, fjac[row][column].  r: the upper triangle of R packed by
// rows, n(n+1)/2.  sing (may be null): true when R had a zero diagonal
// element.
int hybrid(HybridFxn fcn, int n, double* x, double* fvec, double xtol, int maxfev, int ml, int mu,
           double epsfcn, double* diag, int mode, double factor, int* nfev, double** fjac, double* r,
           double* qtf, double* wa1, double* wa2, double* wa3, double* wa4, void* userdata, uint8_t* sing);
