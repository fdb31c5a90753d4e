// Derivative-free minimisation in one dimension (bracketing by golden-section
// expansion with parabolic extrapolation, then Brent's local minimiser) and
// the user-stop poll the minimisers share.
//
// Objectives take a pointer to the abscissa (a private copy) and the caller's
// context and return the value.  A stop by the user ends a run with the
// sentinels below; callers test the interrupt flag after the call.
#pragma once

#include <cstdint>

using MinFxn1D = double (*)(double* x, void* data);

// 1e37 means no value (a stopped or failed minimisation).
constexpr double kNoMinimum = 1e37;

// The interrupt flag as the minimisers read it: a negative status stops at
// once, a positive one when the user confirms; true means stop.
bool minimizerStopRequested();

struct Bracket {
    double lower;
    double upper;
};

// A bracket of a local minimum from the start points a and b; glimit is the
// largest magnification of a parabolic step (0: 100).  (0, 0) when stopped;
// (NaN, NaN) when the objective gave NaN, the points left the finite doubles
// or 1000 expansions did not close a bracket (a function falling without end).
Bracket bracketMinimum(double a, double b, MinFxn1D fn, void* data, double glimit);

// Brent's local minimiser on [lower, upper], at most 50 iterations; eps is the
// relative tolerance (0: sqrt of the double epsilon), t the absolute one.
// Returns the minimum value and writes its abscissa; returns 0 without writing
// xmin when stopped, and 1e37 without writing it when the value found is not
// finite.
double localMin(MinFxn1D fn, void* data, double* xmin, double lower, double upper, double eps, double t);

// Brackets from a and b, then closes in.  Returns the value at *xmin.  1e37
// without writing xmin when the bracketing was stopped or failed (also for
// non-finite a or b), 0 without writing it when the local search was stopped.
double minimizeBrent1D(double a, double b, double eps, double t, double glimit, MinFxn1D fn, void* data,
                       double* xmin);
