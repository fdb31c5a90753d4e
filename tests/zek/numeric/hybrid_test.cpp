/*
 * Runs hybrid on systems of two equations in two unknowns and checks the root, the returned status
 * and the number of evaluations. Each callback writes its residuals to f, and cubic and circleExp
 * also count their calls through the data pointer, which they need to be non-null. The solve
 * helper fixes the settings, while Work holds the arrays that hybrid fills. The global gAborted_
 * reaches into the solver, so a test that sets it has to clear it again.
 */
#include "zek/numeric/hybrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zek/io/user_activity.h"
#include "zek/numeric/matrices.h"

namespace {

struct Calls {
    int count = 0;
    int stopAt = -1;
};

void cubic(int, const double* x, double* f, void* data, int* iflag) {
    auto* c = static_cast<Calls*>(data);
    // The count is raised before the comparison, so stopAt 1 fires on the first call and the
    // default -1 never matches. A negative iflag makes hybrid end and return that same value.
    if (++c->count == c->stopAt) *iflag = -7;
    f[0] = x[0] + 0.5 * std::pow(x[0] - x[1], 3) - 1.0;
    f[1] = 0.5 * std::pow(x[1] - x[0], 3) + x[1];
}

void circleExp(int, const double* x, double* f, void* data, int*) {
    static_cast<Calls*>(data)->count++;
    f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
    f[1] = std::exp(x[0]) + x[1] - 1.0;
}

void atZero(int, const double* x, double* f, void*, int*) {
    f[0] = x[0];
    f[1] = x[1];
}

void nanValued(int, const double*, double* f, void*, int*) {
    f[0] = f[1] = NAN;
}

// Sized for n = 2: r takes a packed triangle of n(n + 1) / 2 = 3 values. The destructor frees
// fjac, so a copied Work would free it twice.
struct Work {
    double fvec[2], diag[2], qtf[2], wa1[2], wa2[2], wa3[2], wa4[2], r[3];
    double** fjac = allocMatrixOf<double>(2, 2);
    ~Work() { deallocMatrixOf(fjac); }
};

int solve(HybridFxn fn, double* x, Calls* c, int* nfev, uint8_t* sing, Work& w) {
    // The settings of the custom distances: xtol 1e-8, maxfev 200 (n - 1),
    // full Jacobian, epsfcn 0, mode 1, factor 100.
    return hybrid(fn, 2, x, w.fvec, 1e-8, 200, 1, 1, 0.0, w.diag, 1, 100.0, nfev, w.fjac, w.r, w.qtf, w.wa1,
                  w.wa2, w.wa3, w.wa4, c, sing);
}

TEST(HybridTest, MatchesSciPyHybr) {
    // scipy.optimize.root(method='hybr', xtol=1e-8, maxfev=200, factor=100),
    // SciPy 1.10.1.
    struct Case {
        const char* what;
        HybridFxn fn;
        double x0[2];
        double want[2];
        int nfev;
    } cases[] = {
        {"cubic", cubic, {0, 0}, {0.84116390191400958, 0.15883609808599031}, 12},
        {"circle and exponential", circleExp, {1, 1}, {-1.8162640688245402, 0.83736779989114796}, 14},
    };
    for (const Case& k : cases) {
        Work w;
        Calls c;
        double x[2] = {k.x0[0], k.x0[1]};
        int nfev = 0;
        // Starts at 1 so that the 0 expected below has to be written by hybrid.
        uint8_t sing = 1;
        EXPECT_EQ(solve(k.fn, x, &c, &nfev, &sing, w), 1) << k.what;
        EXPECT_NEAR(x[0], k.want[0], 1e-10) << k.what;
        EXPECT_NEAR(x[1], k.want[1], 1e-10) << k.what;
        EXPECT_EQ(nfev, k.nfev) << k.what;
        EXPECT_EQ(nfev, c.count) << k.what;
        EXPECT_EQ(sing, 0) << k.what;
        // fjac holds an orthogonal Q, row-major.
        double dot = w.fjac[0][0] * w.fjac[0][1] + w.fjac[1][0] * w.fjac[1][1];
        EXPECT_NEAR(dot, 0.0, 1e-12) << k.what;
    }
}

TEST(HybridTest, ZeroStartStopAndBadInput) {
    Work w;
    double x[2] = {0.0, 0.0};
    int nfev = 0;
    EXPECT_EQ(solve(atZero, x, nullptr, &nfev, nullptr, w), 1);
    EXPECT_EQ(x[0], 0.0);

    Calls c;
    c.stopAt = 1;
    double y[2] = {0.0, 0.0};
    uint8_t sing = 1;
    EXPECT_EQ(solve(cubic, y, &c, &nfev, &sing, w), -7);
    EXPECT_EQ(nfev, 1);
    EXPECT_EQ(sing, 0);

    // The user's stop (a negative interrupt status needs no confirmation).
    Calls d;
    d.stopAt = -1;
    double u[2] = {0.0, 0.0};
    gAborted_ = -1;
    EXPECT_EQ(solve(cubic, u, &d, &nfev, nullptr, w), kHybridStopped);
    EXPECT_EQ(nfev, 1);
    // Left at -1, the flag would stop the solves below as well.
    gAborted_ = 0;

    // c has already counted past its stopAt, so cubic cannot set iflag here and the 0 is due to
    // the NaN start.
    double z[2] = {NAN, 0.0};
    EXPECT_EQ(solve(cubic, z, &c, &nfev, nullptr, w), 0);
    double v[2] = {1.0, 1.0};
    EXPECT_EQ(solve(nanValued, v, nullptr, &nfev, nullptr, w), 0);
}

TEST(HybridTest, RowsNeedNotBeContiguous) {
    Work w;
    double r0[2], r1[2];
    // Row 0 lives in r1 and row 1 in r0, so the solver has to reach each row through its pointer
    // and not by stepping on from the row before.
    double* rows[2] = {r1, r0};
    Calls c;
    double x[2] = {0, 0};
    int nfev = 0;
    EXPECT_EQ(hybrid(cubic, 2, x, w.fvec, 1e-8, 200, 1, 1, 0.0, w.diag, 1, 100.0, &nfev, rows, w.r, w.qtf,
                     w.wa1, w.wa2, w.wa3, w.wa4, &c, nullptr),
              1);
    EXPECT_NEAR(x[0], 0.84116390191400958, 1e-10);
    EXPECT_NEAR(r1[0] * r1[1] + r0[0] * r0[1], 0.0, 1e-12);
}

} // namespace
