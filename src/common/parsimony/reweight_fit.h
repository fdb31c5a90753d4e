// Weights from the fit of each character to the trees in memory (the
// successive-weighting step of Reweight).
#pragma once

#include <cstdint>

struct DataInfo;
struct Tree;

// The fit of one character on one tree: 1 when min = max; otherwise the
// consistency index min/s, the retention index (max - s)/(max - min) or
// their product (index: kRewtRC, kRewtCI, kRewtRI), each -1 when s is 0.
double charFitValue(int index, double minSteps, double steps, double maxSteps);
// The new weight of a character with combined fit v: v within 0..1 when
// baseWt is exactly 1, else baseWt * v rounded down (truncate) or to the
// nearest whole number.
double fitWeight(double v, double baseWt, bool truncate);

// setFitWts (the fit of every character over the trees in memory becomes its
// weight) is declared in src/common/data/engine_calls.h.
