/*
 * Finds the weight setting that fits a tree to the distances with the smallest g%SD, then prints
 * the optimum and a character plot. weightPowerPlot hands calcGeomPSDstd and calcGeomPSDexp to a
 * one-dimensional minimizer, then calls them again on a grid of powers. Both go through
 * withWeights, which puts the trial value into the shared dist settings for a single fit by
 * geomPSD. Because dist is shared, two evaluations must not overlap. plotScale turns the range of
 * results into rows, printed from the top down.
 */
#include "src/common/distance/weight_power_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/minimize.h"
#include "zek/numeric/safe_math.h"

namespace {

constexpr int kGrid = 61;

// g%SD of the record's tree under the weight setting in force.
double geomPSD(LSData* ls) {
    if (ls->weighted) prepLS(ls, true, false);
    calcNormalizers(ls, nullptr, ls->fitStats);
    const double score = calcDistanceFitForTree(ls, ls->tree, 1e37, false);
    // A failed fit scores 1e37, so a minimizer moves away from that weight.
    if (ls->fitFailed) return 1e37;
    double gpsd = 0.0;
    percentSD(ls, ls->tree, score, nullptr, &gpsd, nullptr);
    return gpsd;
}

double withWeights(LSData* ls, int32_t kind, double value) {
    const int32_t wts = dist.lsWts;
    const double power = dist.power, pexp = dist.pexp;
    dist.lsWts = kind;
    if (kind == kLsWtsStd)
        dist.power = value;
    else
        dist.pexp = value;
    const double g = geomPSD(ls);
    dist.lsWts = wts;
    dist.power = power;
    dist.pexp = pexp;
    return g;
}

bool stopped() {
    return getAbortedStatus() != 0 && confirmAbortRequest();
}

} // namespace

double calcGeomPSDstd(double* P, void* ls) {
    return withWeights(static_cast<LSData*>(ls), kLsWtsStd, *P);
}

double calcGeomPSDexp(double* P, void* ls) {
    return withWeights(static_cast<LSData*>(ls), kLsWtsExpo, *P);
}

PlotScale plotScale(double ymin, double ymax) {
    PlotScale s{};
    // A flat curve has no spread to scale by: its unit comes from the size
    // of the values (or 1e-6 for values of 0).
    double spread = (ymax - ymin) / 20.0;
    if (!(spread > 0.0)) spread = std::max(std::fabs(ymax), 1.0) * 1e-6;
    // Rounds the unit to a power of ten on a log scale. For 12..47 the spread is 1.75, so e is 0
    // and u is 1, giving 35 rows above a bottom of 12.
    const int e = int(std::floor(std::log10(spread) + 0.5));
    double u = std::pow(10.0, e);
    if (e < 0) {
        s.decimals = -e;
        s.width = s.decimals + 2;
    }
    s.width = std::max(s.width, 8);
    double bottom = std::floor(ymin / u) * u;
    const double top = std::ceil(ymax / u) * u;
    int rows = int(std::floor((top - bottom) / u + 0.5));
    int step = 1;
    // Halving the unit doubles the rows until there are at least 20. Zero rows must become 1,
    // since doubling 0 would loop for ever.
    while (rows < 20) {
        u /= 2.0;
        rows *= 2;
        step *= 2;
        if (rows == 0) rows = 1;
    }
    step = std::max(step, 2);
    // Row 0 is the axis, so a minimum landing on it is lifted by one more row below, unless the
    // bottom would turn negative. For 12..47 the bottom becomes 11 and rows 36.
    if (int(std::floor((ymin - bottom) / u + 0.5)) == 0 && compareDoubles(bottom - u, 0.0, 1e-6) >= 0) {
        bottom -= u;
        ++rows;
    }
    s.unit = u;
    s.bottom = bottom;
    s.rows = rows;
    s.step = step;
    return s;
}

int weightPowerPlot(LSData* ls, Tree* tree, uint32_t treeNumber) {
    const bool wasWeighted = ls->weighted;
    ls->weighted = true;
    ls->tree = tree;
    struct Restore {
        LSData* ls;
        bool weighted;
        ~Restore() { ls->weighted = weighted; }
    } restore{ls, wasWeighted};
    double dmin = 1e300, dmax = 0.0;
    for (uint32_t i = 1; i < ls->ntax; ++i)
        for (uint32_t j = 0; j < i; ++j) {
            const double d = ls->distances[i][j];
            if (d <= 0.0) continue;
            dmin = std::min(dmin, d);
            dmax = std::max(dmax, d);
        }
    if (dmax <= 0.0) dmin = dmax = 1.0;
    // All positive distances equal: exponential weights are then one
    // constant whatever P' is, so they have no optimum and no series.
    const bool expo = dmax > dmin;
    // P' = P * toExp gives the smallest and largest distance the same weight ratio under both
    // schemes. For distances 0.1 to 0.4, toExp is ln 4 / 0.3 = 4.62, and P = 2 gives a ratio of 16
    // either way.
    const double L = std::log(dmax / dmin);
    const double toExp = expo ? L / (dmax - dmin) : 0.0;
    myprintf(
        "\nPlot of %%gSD against weight P ('*') and corresponding exponential weight ('+') for tree %u:\n\n",
        treeNumber);
    double P = 0.0;
    const double g = minimizeBrent1D(-3.0, 3.0, 0.0, 1e-10, 0.0, calcGeomPSDstd, ls, &P);
    if (stopped()) return 2;
    myprintf("\n    Optimal P  = %g (%%gSD = %g)\n", P, g);
    if (expo) {
        const double q = 3.0 * toExp;
        double Pe = 0.0;
        const double ge = minimizeBrent1D(-q, q, 0.0, 1e-10, 0.0, calcGeomPSDexp, ls, &Pe);
        if (stopped()) return 2;
        myprintf("    Optimal P' = %g (%%gSD = %g)\n\n", Pe, ge);
    } else {
        myprintf("    Optimal P' undefined (all positive distances are equal)\n\n");
    }
    // The 61 points, 0.2 apart, span 12 units around the rounded optimum: P = 1.8 gives -4 to 8.
    const double center = std::floor(P + 0.5);
    const double P0 = center - 6.0, P1 = center + 6.0;
    std::vector<double> ystd(kGrid), yexp(kGrid);
    double ymin = 1e300, ymax = -1e300;
    for (int i = 0; i < kGrid; ++i) {
        double p = P0 + 0.2 * i;
        ystd[size_t(i)] = calcGeomPSDstd(&p, ls);
        if (stopped()) return 2;
        ymin = std::min(ymin, ystd[size_t(i)]);
        ymax = std::max(ymax, ystd[size_t(i)]);
        if (expo) {
            double pe = toExp * p;
            yexp[size_t(i)] = calcGeomPSDexp(&pe, ls);
            if (stopped()) return 2;
            ymin = std::min(ymin, yexp[size_t(i)]);
            ymax = std::max(ymax, yexp[size_t(i)]);
        }
    }
    const PlotScale s = plotScale(ymin, ymax);
    auto rowOf = [&](double y) { return int(std::floor((y - s.bottom) / s.unit + 0.5)); };
    // A row of -1 matches no printed row, which keeps an undefined exponential series out of the
    // plot.
    std::vector<int> rstd(kGrid), rexp(kGrid, -1);
    for (int i = 0; i < kGrid; ++i) {
        rstd[size_t(i)] = rowOf(ystd[size_t(i)]);
        if (expo) rexp[size_t(i)] = rowOf(yexp[size_t(i)]);
    }
    for (int r = s.rows; r >= 0; --r) {
        if (r % s.step == 0)
            myprintf("%*.*f ", s.width, s.decimals, r * s.unit + s.bottom);
        else
            myprintf("%*s ", s.width, "");
        // Where both series share a cell, '*' wins. Row 0 shows just the standard series over the
        // axis, and above it column 0 is kept for the axis.
        for (int i = 0; i < kGrid; ++i) {
            char c;
            if (r == 0)
                c = rstd[size_t(i)] == 0 ? '*' : i % 5 == 0 ? '+' : '-';
            else if (i == 0)
                c = r % s.step == 0 ? '+' : '|';
            else
                c = rstd[size_t(i)] == r ? '*' : rexp[size_t(i)] == r ? '+' : ' ';
            myprintf("%c", c);
        }
        myprintf("\n");
    }
    // Five columns make one unit of P, the width of a label; the indent of width - 2 puts the
    // decimal point under its tick.
    myprintf("%*s", s.width - 2, "");
    for (int m = 0; m <= 12; ++m)
        myprintf("%*.1f", 5, P0 + m);
    myprintf("\n");
    myprintf("\n%*s (range for P' = %g to %g)\n", s.width, "", toExp * P0, toExp * P1);
    return 0;
}
