// GammaPlot and SurfCheck: the text plot of the gamma rate distribution of
// a shape, and the check of a tree's likelihood surface by optimisations
// from random starting branch lengths (doGammaPlotCmd and doSurfCheckCmd are
// declared in model_commands.h).
#pragma once

#include <cstdint>
#include <string>

#include "zek/base/random.h"

struct Tree;
struct DataInfo;

// ---- GammaPlot ----------------------------------------------------------------------
// The density at x of the gamma distribution with shape a and mean 1.
double gammaDensityMeanOne(double x, double a);
// The last plotted row for the densities d[0..99] at 0.05, 0.10, ... (largest
// maxDensity): the first even row from 38 on below 2% of the largest, else 99.
int gammaPlotLastRow(const double* d, double maxDensity);

// ---- SurfCheck ----------------------------------------------------------------------
// Decimals of printed -lnL for significant digits (0: 32) and a value:
// min(digits, precision + 1) - (integer digits of value) - 1, within 1..5
// (precision 7 in single precision, else digits).
int setDecimalsForML(int digits, double value);
// One line per distinct optimum of the sorted scores: a group takes the
// following scores while they exceed its first by no more than toler.
// Writes "%d\t%.8f\t%d\n" (tree, lowest score, count) per group through
// write; returns the number of groups.
uint32_t writeDistinctOptima(const double* sortedScores, uint32_t n, double toler, int treeNum,
                             void (*write)(const char* line, void* data), void* data);

// Inside a simulation the file of distinct optima is written once for all
// replicates: its heading names the true tree's nodes below the root in
// traversal order (tip labels, "node%d" for internal nodes), and each line
// starts with the replicate (from 1) and those nodes' true branch lengths.
std::string surfCheckSimHeading(Tree* trueTree, const DataInfo* data);
std::string surfCheckSimLinePrefix(Tree* trueTree, int simRep);
// The seed words that SurfCheck leaves for the next simulation replicate:
// initRNG makes from them a generator that goes on where state left off (a
// KISS state whose congruential word is 0, which as a seed would ask for a
// nondeterministic one, first draws one value).
RNGSeed surfCheckNextSeed(const RNGState& state);

// What SurfCheck calls above it (the branch table, the simulation block's
// replicate and true tree) is declared in src/common/data/engine_calls.h.
