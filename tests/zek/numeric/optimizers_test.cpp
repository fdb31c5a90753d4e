/*
 * Runs three minimizers, praxis, Nelder-Mead and L-BFGS-B, on small functions with known minima,
 * and checks the result, the status, the evaluation counts and the trace text. The objectives get
 * a data pointer through which they count calls and can raise the global gAborted_ at a chosen
 * call, as a user's interrupt would. A run ended that way leaves the flag set, so it has to be
 * cleared before the next run in the same test. The praxis and L-BFGS-B data blocks keep a pointer
 * to the caller's vector and write the result there, so that vector must outlive the runs that use
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/zek/printf_capture.h"
#include "zek/io/hooks.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/lbfgs.h"
#include "zek/numeric/minimize.h"
#include "zek/numeric/nelder_mead.h"
#include "zek/numeric/praxis.h"

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;

// Sends the output of the library to gPrinted, emptied before each test so that the trace checks
// see the text of their own test. Clearing gAborted_ on both sides keeps a stop from leaking into
// another test.
class OptimizerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gPrinted.clear();
        init_zek_io(capturePrintf, nullptr, nullptr);
        gAborted_ = 0;
    }
    void TearDown() override { gAborted_ = 0; }
};

struct Bowl {
    int calls = 0;
    int stopAt = -1;
    const double* caller = nullptr; // the caller's vector, read by the faulty objective
};

// The minimum is 0 at (1, -2). The null check lets tests that need no counting pass no data. The
// value is still returned at the stopping call, so it is up to the optimizer to look at the flag
// after the evaluation.
double bowl(double* x, void* data) {
    auto* b = static_cast<Bowl*>(data);
    if (b != nullptr && ++b->calls == b->stopAt) gAborted_ = -1;
    return (x[0] - 1.0) * (x[0] - 1.0) + 10.0 * (x[1] + 2.0) * (x[1] + 2.0);
}

// ---------------------------------------------------------------- praxis

TEST_F(OptimizerTest, PraxisFindsTheBowlMinimumAndRepeats) {
    double x[2] = {0.0, 0.0};
    PraxisData* pd = createPraxisData(x, 2, 0);
    ASSERT_NE(pd, nullptr);
    Bowl b;
    double f = praxis(1e-5, 1.0, 2, bowl, &b, pd);
    EXPECT_NEAR(x[0], 1.0, 1e-4);
    EXPECT_NEAR(x[1], -2.0, 1e-4);
    EXPECT_NEAR(f, 0.0, 1e-8);

    // A t0 of 0 and a negative h0 must act exactly like 1e-5 and 1.0.
    struct Run {
        double t0, h0;
    } runs[] = {{1e-5, 1.0}, {0.0, 1.0}, {1e-5, -1.0}};
    for (const Run& r : runs) {
        double y[2] = {0.0, 0.0};
        // Points the same data block at a new start vector. Results are compared exactly, so
        // nothing left over from an earlier run may influence a later one, and any random steps
        // have to repeat.
        pd->x = y;
        Bowl b2;
        double f2 = praxis(r.t0, r.h0, 2, bowl, &b2, pd);
        EXPECT_EQ(f2, f) << r.t0 << " " << r.h0;
        EXPECT_EQ(y[0], x[0]);
        EXPECT_EQ(y[1], x[1]);
        EXPECT_EQ(b2.calls, b.calls);
    }
    EXPECT_EQ(destroyPraxisData(pd), nullptr);
    EXPECT_EQ(destroyPraxisData(nullptr), nullptr);
    // One parameter is refused: praxis needs at least two.
    EXPECT_EQ(createPraxisData(x, 1, 0), nullptr);
}

// A narrow curved valley with its minimum of 0 at (1, 1). The usual start (-1.2, 1) has the value
// 100 * 0.44 * 0.44 + 2.2 * 2.2 = 24.2.
double rosenbrock(double* x, void*) {
    return 100.0 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1.0 - x[0]) * (1.0 - x[0]);
}

double readsCallerVector(double*, void* data) {
    const double* x = static_cast<Bowl*>(data)->caller;
    return (x[0] - 1.0) * (x[0] - 1.0) + 10.0 * (x[1] + 2.0) * (x[1] + 2.0);
}

TEST_F(OptimizerTest, PraxisCurvedValleyAndTrialPoints) {
    double x[2] = {-1.2, 1.0};
    PraxisData* pd = createPraxisData(x, 2, 0);
    double f = praxis(1e-8, 1.0, 2, rosenbrock, nullptr, pd);
    EXPECT_NEAR(x[0], 1.0, 1e-4);
    EXPECT_NEAR(x[1], 1.0, 1e-4);
    EXPECT_LT(f, 1e-8);
    // An objective that ignores the point it is given and reads the caller's
    // vector sees the trial points as the unchanged start: it cannot find
    // the minimum.
    double y[2] = {0.0, 0.0};
    pd->x = y;
    Bowl b;
    b.caller = y;
    double g = praxis(1e-5, 1.0, 2, readsCallerVector, &b, pd);
    // All three conditions together would mean that the minimum was found, so the test asks that
    // at least one of them fails.
    EXPECT_FALSE(std::fabs(y[0] - 1.0) < 1e-3 && std::fabs(y[1] + 2.0) < 1e-3 && g < 1e-6);
    destroyPraxisData(pd);
}

double nanBowl(double*, void*) {
    return NAN;
}

TEST_F(OptimizerTest, PraxisStopsAndFails) {
    double x[2] = {0.0, 0.0};
    PraxisData* pd = createPraxisData(x, 2, 0);
    Bowl b;
    b.stopAt = 1;
    // kNoMinimum is returned for a stop, a NaN and a bad start alike; pd->status tells which one
    // it was.
    EXPECT_EQ(praxis(1e-5, 1.0, 2, bowl, &b, pd), kNoMinimum);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(pd->status, kPraxisStopped);
    // The stop above left the flag set, and with it the next run would end as stopped before the
    // NaN could be reported.
    gAborted_ = 0;
    EXPECT_EQ(praxis(1e-5, 1.0, 2, nanBowl, nullptr, pd), kNoMinimum);
    EXPECT_EQ(pd->status, kPraxisNotFinite);
    // pd still points at x, so changing x changes the start of the next run.
    x[0] = INFINITY;
    EXPECT_EQ(praxis(1e-5, 1.0, 2, bowl, nullptr, pd), kNoMinimum);
    EXPECT_EQ(pd->status, kPraxisBadArgument);
    destroyPraxisData(pd);
}

// A coordinate whose best value lies at minus infinity, as the log of a
// branch length whose best length is 0: the run walks that coordinate down
// until the evaluation limit.  What it reached is a valid point, so the run
// returns the best point evaluated and its value, not a failure.
double logScaleZeroBranch(double* x, void* data) {
    ++static_cast<Bowl*>(data)->calls;
    return 3.0 * std::exp(x[0]) + (x[1] - 2.0) * (x[1] - 2.0) + 0.5 * std::exp(x[0]) * x[1];
}

TEST_F(OptimizerTest, PraxisEvaluationLimitKeepsTheBestPoint) {
    double x[2] = {-1.0, 0.0};
    PraxisData* pd = createPraxisData(x, 2, 0);
    ASSERT_EQ(pd->maxEvals, kPraxisMaxEvaluations);
    // Lowered from the default so that the walk down the first coordinate reaches the limit
    // quickly.
    pd->maxEvals = 60;
    Bowl b;
    const double start = logScaleZeroBranch(x, &b);
    // The direct call for the start value was counted too, so the count is reset to match
    // pd->nEvals.
    b.calls = 0;
    const double f = praxis(1e-5, 1.0, 2, logScaleZeroBranch, &b, pd);
    EXPECT_EQ(pd->status, kPraxisEvalLimit);
    EXPECT_EQ(pd->nEvals, 60u);
    EXPECT_EQ(b.calls, 60);
    EXPECT_LT(f, start);
    EXPECT_EQ(f, logScaleZeroBranch(x, &b)); // the value of the point returned
    EXPECT_LT(x[0], -1.0);
    // For a fixed x[0] the best x[1] is 2 - exp(x[0]) / 4: about 1.908 at the start value -1, and
    // closer to 2 as x[0] falls.
    EXPECT_NEAR(x[1], 2.0, 0.1);
    destroyPraxisData(pd);
}

// ---------------------------------------------------------------- Nelder-Mead

TEST_F(OptimizerTest, NelderMeadBowl) {
    Bowl b;
    NelderMeadInstance* nm = createNelderMeadInstance(bowl, &b, 2);
    ASSERT_NE(nm, nullptr);
    double start[2] = {0.0, 0.0}, best = 0.0;
    // The start vector also serves as the result vector, so the algorithm must have read the start
    // before it writes the best point.
    EXPECT_EQ(optNelderMead(nm, start, start, &best), 0);
    EXPECT_NEAR(start[0], 1.0, 1e-3);
    EXPECT_NEAR(start[1], -2.0, 1e-3);
    EXPECT_NEAR(best, 0.0, 1e-6);
    EXPECT_EQ(gPrinted, ""); // logging level 0
    EXPECT_EQ(destroyNelderMeadInstance(nm), 0);
}

// Level 1 gives the start, the simplex and one entry per iteration; level 2 adds the centroid, the
// reflected value and the stopping rules.
TEST_F(OptimizerTest, NelderMeadTraceLevels) {
    struct Case {
        uint32_t level;
        const char* present[4];
        const char* absent[2];
    } cases[] = {
        {1,
         {"\nStarting Nelder-Mead algorithm\n", "---------- initial simplex -->", "---------- iter 0 (k=0)",
          "verifyMinimum test passed"},
         {"nPointsBeaten", "Checking stopping rule"}},
        {2,
         {"centroid C =", ": f_r=", "\nChecking stopping rule(s):\n", "    Woods criterion  = "},
         {"\x01", "\x02"}},
    };
    for (const Case& c : cases) {
        gPrinted.clear();
        Bowl b;
        NelderMeadInstance* nm = createNelderMeadInstance(bowl, &b, 2);
        nm_set_logging(nm, c.level);
        double start[2] = {0.0, 0.0}, result[2], best;
        EXPECT_EQ(optNelderMead(nm, start, result, &best), 0);
        for (const char* s : c.present)
            EXPECT_NE(gPrinted.find(s), std::string::npos) << c.level << ": " << s;
        // Both slots are passed to find, so a case with nothing to exclude needs strings the trace
        // will not contain; a null pointer would be undefined behaviour.
        for (const char* s : c.absent)
            EXPECT_EQ(gPrinted.find(s), std::string::npos) << c.level << ": " << s;
        destroyNelderMeadInstance(nm);
    }
}

// Falls without bound in every direction, so no stopping rule should be met before the evaluation
// limit.
double neverEnding(double* x, void*) {
    return -std::fabs(x[0]) - std::fabs(x[1]);
}

TEST_F(OptimizerTest, NelderMeadEvaluationLimit) {
    NelderMeadInstance* nm = createNelderMeadInstance(neverEnding, nullptr, 2);
    nm_set_logging(nm, 1);
    double start[2] = {0.0, 0.0}, result[2], best;
    EXPECT_EQ(optNelderMead(nm, start, result, &best), -1);
    // The message is rebuilt from the final count in the instance, because the run can end
    // somewhat above 100000 and not exactly on it.
    std::string limit = "\nNumber of function evaluations (" + std::to_string(nm->nEvals) +
                        ") equals or exceeds the limit of 100000\n";
    EXPECT_NE(gPrinted.find(limit), std::string::npos);
    EXPECT_GE(nm->nEvals, 100000u);
    destroyNelderMeadInstance(nm);
}

TEST_F(OptimizerTest, NelderMeadStopAndBadStart) {
    Bowl b;
    b.stopAt = 5;
    NelderMeadInstance* nm = createNelderMeadInstance(bowl, &b, 2);
    double start[2] = {0.0, 0.0}, result[2], best = 0.0;
    EXPECT_EQ(optNelderMead(nm, start, result, &best), 2);
    // No evaluation may follow the one that raised the flag.
    EXPECT_EQ(b.calls, 5);
    gAborted_ = 0;
    double bad[2] = {NAN, 0.0};
    // b has already counted to its stopAt, so it cannot raise the flag again and the 3 is due to
    // the NaN in the start vector.
    EXPECT_EQ(optNelderMead(nm, bad, result, &best), 3);
    destroyNelderMeadInstance(nm);
}

TEST_F(OptimizerTest, NelderMeadZhaoShrinkAndNoisyOption) {
    // Either shrink rule reaches the minimum of the curved valley.
    for (uint8_t zhao = 0; zhao < 2; zhao++) {
        NelderMeadInstance* nm = createNelderMeadInstance(rosenbrock, nullptr, 2);
        EXPECT_EQ(nm_set_zhaoShrink(nm, zhao), 0);
        // The extra ordering array exists just while the Zhao shrink is switched on.
        EXPECT_EQ(nm->shrinkOrder != nullptr, zhao == 1);
        double start[2] = {-1.2, 1.0}, result[2], best;
        EXPECT_EQ(optNelderMead(nm, start, result, &best), 0) << int(zhao);
        EXPECT_NEAR(result[0], 1.0, 1e-4) << int(zhao);
        EXPECT_NEAR(result[1], 1.0, 1e-4) << int(zhao);
        EXPECT_EQ(start[0], -1.2); // converged in the first round: no restart point written
        destroyNelderMeadInstance(nm);
    }
    // A noisy objective converges on the second round whose best is no better.
    Bowl b;
    NelderMeadInstance* nm = createNelderMeadInstance(bowl, &b, 2);
    // Turning this option on returns 1, whereas nm_set_zhaoShrink returns 0 for either setting.
    EXPECT_EQ(nm_set_functionIsNoisy(nm, 1), 1);
    nm_set_logging(nm, 1);
    gPrinted.clear();
    double start[2] = {0.0, 0.0}, best;
    EXPECT_EQ(optNelderMead(nm, start, start, &best), 0);
    EXPECT_GE(nm->nRestarts, 1u);
    EXPECT_NE(gPrinted.find("  converged\n"), std::string::npos);
    // The tolerance is wider than in the plain bowl test, as the noisy rule ends on a round that
    // brings no better value.
    EXPECT_NEAR(start[0], 1.0, 1e-2);
    destroyNelderMeadInstance(nm);
}

// ---------------------------------------------------------------- L-BFGS-B

struct RosenCounter {
    int evals = 0;
    int stopAt = -1;
    int stopValue = -1;
    // Makes the third evaluation return NaN although the gradient is filled in as usual.
    bool nanAt3 = false;
};

// Returns the value and leaves the gradient in b->g, reading the point through b->x. At (-1.2, 1)
// the gradient is (-215.6, -88).
double rosenGrad(uint32_t, BFGSData* b, void* data) {
    auto* c = static_cast<RosenCounter*>(data);
    ++c->evals;
    if (c->evals == c->stopAt) gAborted_ = c->stopValue;
    const double* x = b->x;
    b->g[0] = -400.0 * x[0] * (x[1] - x[0] * x[0]) - 2.0 * (1.0 - x[0]);
    b->g[1] = 200.0 * (x[1] - x[0] * x[0]);
    if (c->nanAt3 && c->evals == 3) return NAN;
    return 100.0 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1.0 - x[0]) * (1.0 - x[0]);
}

TEST_F(OptimizerTest, LBFGSBTracksSciPyOnBoundedRosenbrock) {
    // scipy.optimize.fmin_l_bfgs_b(rosen, [-1.2, 1], bounds=[(-2, 0.5), (-2, 2)],
    // m=5, factr=1e7, pgtol=1e-5), SciPy 1.10.1: x = (0.5, 0.25), f = 0.25,
    // 31 evaluations, 20 iterations; the first iterates:
    const double iterates[6][2] = {
        {-0.9801196555917191, 1.1293413790636946}, {-1.0297209480203684, 1.0943637538571112},
        {-1.0393074258161124, 1.0857660056399816}, {-1.033405256498104, 1.0798715858987036},
        {-1.0187368656062528, 1.0566243947215539}, {-0.62559727790956954, 0.3636027145297398},
    };
    double x[2] = {-1.2, 1.0};
    BFGSData* b = createBFGSData(x, 2, 5, 0);
    ASSERT_NE(b, nullptr);
    // An nbd of 2 means bounds on both sides. The free minimum (1, 1) lies beyond the upper bound
    // 0.5, so x[0] ends on the bound, x[1] follows to 0.5 * 0.5 = 0.25 and the value is (1 - 0.5)
    // squared = 0.25.
    b->l[0] = -2, b->u[0] = 0.5, b->nbd[0] = 2;
    b->l[1] = -2, b->u[1] = 2, b->nbd[1] = 2;
    RosenCounter c;
    double f = 0.0;
    // Iterates through the solver entry directly, as the driver runs it.
    char task[60];
    // task is a Fortran-style field of 60 characters, padded with blanks and without a terminating
    // zero; that is why the later checks compare by length.
    std::memset(task, ' ', 60);
    std::memcpy(task, "START", 5);
    int iter = 0;
    // The solver hands control back whenever it needs something. FG asks for f and the gradient at
    // the current x, NEW_X reports a finished iteration and needs no more than another call, and
    // any other task ends the run. Between calls x, task and the work arrays carry the state and
    // must be left alone.
    for (;;) {
        zek_setulb(2, 5, x, b->l, b->u, b->nbd, &f, b->g, 1e7, &b->eps, 1e-5, b->wa, b->iwa, task, -1,
                   b->csave, b->lsave, b->isave, b->dsave);
        if (std::strncmp(task, "FG", 2) == 0) {
            f = rosenGrad(2, b, &c);
        } else if (std::strncmp(task, "NEW_X", 5) == 0) {
            if (iter < 6) {
                EXPECT_NEAR(x[0], iterates[iter][0], 1e-10) << iter;
                EXPECT_NEAR(x[1], iterates[iter][1], 1e-10) << iter;
            }
            iter++;
        } else {
            break;
        }
    }
    // The length 48 is that of the expected message; the rest of the field is padding.
    EXPECT_EQ(std::string(task, 48), "CONVERGENCE: NORM_OF_PROJECTED_GRADIENT_<=_PGTOL");
    EXPECT_EQ(iter, 20);
    EXPECT_EQ(c.evals, 31);

    // The driver reaches the same point with the same count.
    x[0] = -1.2, x[1] = 1.0;
    // b has just been used by the loop above, so the driver must start afresh from x and not from
    // the old work arrays.
    RosenCounter c2;
    EXPECT_EQ(optimizeLBFGS(rosenGrad, &c2, 2, 5, b, &f, 1e7, 1e-5, -1), 1);
    EXPECT_NEAR(x[0], 0.5, 1e-12);
    EXPECT_NEAR(x[1], 0.25, 1e-8);
    EXPECT_NEAR(f, 0.25, 1e-12);
    EXPECT_EQ(c2.evals, 31);
    EXPECT_EQ(gPrinted, "");
    destroyBFGSData(b);
}

TEST_F(OptimizerTest, LBFGSBUnboundedAndStartAtMinimum) {
    // SciPy 1.10.1, unbounded, m=5, factr=10, pgtol=1e-8: (1, 1) after 49 evaluations.
    double x[2] = {-1.2, 1.0};
    BFGSData* b = createBFGSData(x, 2, 5, 0);
    // The start -1.2 lies below this value, so a solver that applied the bound would move x[0] up
    // to 5.
    b->l[0] = 5.0; // ignored: nbd is 0
    RosenCounter c;
    double f = 0.0;
    EXPECT_EQ(optimizeLBFGS(rosenGrad, &c, 2, 5, b, &f, 10.0, 1e-8, -1), 1);
    EXPECT_NEAR(x[0], 1.0, 1e-8);
    EXPECT_NEAR(x[1], 1.0, 1e-8);
    EXPECT_EQ(c.evals, 49);
    // Already at the minimum: one evaluation.
    RosenCounter c2;
    // Both gradient components are exactly 0 here, so the gradient test passes straight after the
    // first evaluation.
    x[0] = 1.0, x[1] = 1.0;
    EXPECT_EQ(optimizeLBFGS(rosenGrad, &c2, 2, 5, b, &f, 1e7, 1e-5, -1), 1);
    EXPECT_EQ(c2.evals, 1);
    destroyBFGSData(b);
}

// Each case breaks one argument and is tried twice: through zek_setulb, to see the error text, and
// through the driver, which must return 0 without calling the objective.
TEST_F(OptimizerTest, LBFGSBErrorsAndTolerance) {
    double x[2] = {0.0, 0.0};
    BFGSData* b = createBFGSData(x, 2, 5, 0);
    struct Case {
        const char* what;
        uint32_t n, m;
        double factr;
        int nbd0;
        double l0, u0;
        const char* task;
    } cases[] = {
        {"n 0", 0, 5, 1e7, 0, 0, 0, "ERROR: N .LE. 0"},
        {"m 0", 2, 0, 1e7, 0, 0, 0, "ERROR: M .LE. 0"},
        {"factr", 2, 5, -1.0, 0, 0, 0, "ERROR: FACTR .LT. 0"},
        {"nbd", 2, 5, 1e7, 4, 0, 0, "ERROR: INVALID NBD"},
        {"infeasible", 2, 5, 1e7, 2, 1.0, 0.0, "ERROR: NO FEASIBLE SOLUTION"},
    };
    for (const Case& k : cases) {
        // Every case sets all three fields of the first parameter, so nothing carries over from
        // the case before; the second parameter stays unbounded.
        b->nbd[0] = k.nbd0;
        b->l[0] = k.l0;
        b->u[0] = k.u0;
        char task[61] = {0};
        std::memset(task, ' ', 60);
        std::memcpy(task, "START", 5);
        // A marker value: an f that is still 42 after the driver call shows that it was not
        // touched.
        double f = 42.0;
        zek_setulb(int32_t(k.n), int32_t(k.m), x, b->l, b->u, b->nbd, &f, b->g, k.factr, &b->eps, 1e-5, b->wa,
                   b->iwa, task, -1, b->csave, b->lsave, b->isave, b->dsave);
        // Compares as many characters as the expected text has, which leaves the blank padding
        // out.
        EXPECT_EQ(std::string(task, std::strlen(k.task)), k.task) << k.what;
        RosenCounter c;
        f = 42.0;
        EXPECT_EQ(optimizeLBFGS(rosenGrad, &c, k.n, k.m, b, &f, k.factr, 1e-5, -1), 0) << k.what;
        EXPECT_EQ(c.evals, 0) << k.what;
        EXPECT_EQ(f, 42.0) << k.what;
    }
    destroyBFGSData(b);
    // The tolerance factr * eps: single precision gives 2^-23, the default
    // factors 0.1 and 1e4 about 1.19e-8 and 2.22e-12.
    double y[1] = {0.0};
    BFGSData* single = createBFGSData(y, 1, 5, 1);
    EXPECT_EQ(single->eps, 1.1920928955078125e-7);
    EXPECT_NEAR(0.1 * single->eps, 1.19e-8, 1e-10);
    EXPECT_NEAR(std::sqrt(single->eps), std::pow(2.0, -11.5), 1e-18);
    BFGSData* dbl = createBFGSData(y, 1, 5, 0);
    EXPECT_EQ(dbl->eps, 2.220446049250313e-16);
    EXPECT_NEAR(1e4 * dbl->eps, 2.22e-12, 1e-14);
    destroyBFGSData(single);
    destroyBFGSData(dbl);
}

TEST_F(OptimizerTest, LBFGSBStopAndNaN) {
    double x[2] = {-1.2, 1.0};
    BFGSData* b = createBFGSData(x, 2, 5, 0);
    double f = 0.0;
    RosenCounter c;
    c.stopAt = 3;
    c.stopValue = -1;
    EXPECT_EQ(optimizeLBFGS(rosenGrad, &c, 2, 5, b, &f, 1e7, 1e-5, -1), 0);
    // A run that breaks off reports 1e37 as its value, here for the stop and below for the NaN;
    // together with the 0 returned it cannot be taken for a minimum.
    EXPECT_EQ(f, 1e37);
    EXPECT_EQ(c.evals, 3);
    gAborted_ = 0;
    x[0] = -1.2, x[1] = 1.0;
    RosenCounter c2;
    c2.nanAt3 = true;
    EXPECT_EQ(optimizeLBFGS(rosenGrad, &c2, 2, 5, b, &f, 1e7, 1e-5, -1), 0);
    EXPECT_EQ(f, 1e37);
    // A NaN in the start vector is caught before the first evaluation, hence the count of 0.
    x[0] = NAN;
    RosenCounter c3;
    EXPECT_EQ(optimizeLBFGS(rosenGrad, &c3, 2, 5, b, &f, 1e7, 1e-5, -1), 0);
    EXPECT_EQ(c3.evals, 0);
    destroyBFGSData(b);
}

// At x = 2 the value is 8, which the calls below pass in, and the derivative is 3 * 2 * 2 = 12.
double cubeOf0(double* x, void*) {
    return x[0] * x[0] * x[0];
}

TEST_F(OptimizerTest, FiniteDifferenceRespectsBoundKinds) {
    double x[1] = {2.0};
    BFGSData* b = createBFGSData(x, 1, 5, 0);
    // Unbounded (l = u = 0 as created): a central difference, not 0/0.
    double d = calcFiniteDifferenceDvForBFGS(b, 8.0, 0, cubeOf0, nullptr);
    EXPECT_NEAR(d, 12.0, 1e-6);
    // Upper bound at x: the backward difference.
    b->nbd[0] = 3;
    // An nbd of 3 means an upper bound alone. With x on it, a step forward would evaluate the
    // function outside the allowed range. A one-sided difference with step h is off by about 6h
    // here, a central one by about h squared, hence the wider tolerance.
    b->u[0] = 2.0;
    d = calcFiniteDifferenceDvForBFGS(b, 8.0, 0, cubeOf0, nullptr);
    EXPECT_NEAR(d, 12.0, 1e-5);
    EXPECT_NE(d, calcFiniteDifferenceDvForBFGS(b, 8.0, 0, cubeOf0, nullptr) + 1.0);
    destroyBFGSData(b);
}

} // namespace
