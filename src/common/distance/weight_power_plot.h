// The weight-power study of DScores (pplot): the power P of standard
// least-squares weights d^-P and the exponent P' of exponential weights
// exp(-P' d) that minimise g%SD of a tree, and a text plot of g%SD against P
// with the matching exponential weights superimposed.
#pragma once

#include <cstdint>

struct LSData;
struct Tree;

// g%SD of ls's tree fitted with standard weights of power *P (exponential
// weights of exponent *P); the weight settings are restored before return.
double calcGeomPSDstd(double* P, void* ls);
double calcGeomPSDexp(double* P, void* ls);

// The study and plot of one tree (held at a tip) numbered treeNumber.  The
// record is switched to weighted fitting for the call and restored.  0, or
// 2 when the user stopped.
int weightPowerPlot(LSData* ls, Tree* tree, uint32_t treeNumber);

// The vertical scale of the plot for values ymin..ymax: unit, decimals,
// label width, bottom value, rows and label step.  Equal values (all
// distances equal, or a flat curve) get a unit from their size instead of
// dividing by zero.
struct PlotScale {
    double unit;
    double bottom;
    int32_t decimals;
    int32_t width;
    int32_t rows;
    int32_t step;
};
PlotScale plotScale(double ymin, double ymax);
