#include "zek/numeric/minimize.h"

#include <gtest/gtest.h>

#include <cmath>

#include "zek/io/user_activity.h"

namespace {

struct Counter {
    int calls = 0;
    int stopAt = -1; // sets the interrupt flag at this call
    int stopValue = -1;
};

double shiftedSquare(double* x, void* data) {
    auto* c = static_cast<Counter*>(data);
    if (c != nullptr && ++c->calls == c->stopAt) gAborted_ = c->stopValue;
    return (*x - 3.0) * (*x - 3.0);
}

class BrentTest : public ::testing::Test {
  protected:
    void SetUp() override { gAborted_ = 0; }
    void TearDown() override { gAborted_ = 0; }
};

TEST_F(BrentTest, FindsTheMinimumOfAParabola) {
    double xmin = -99.0;
    Counter c;
    double f = minimizeBrent1D(0.0, 1.0, 0.0, 1e-10, 0.0, shiftedSquare, &c, &xmin);
    EXPECT_NEAR(xmin, 3.0, 1e-8);
    EXPECT_NEAR(f, 0.0, 1e-15);
    // The same from the uphill order and with the magnification limit spelt out.
    double xmin2 = -99.0;
    Counter c2;
    double f2 = minimizeBrent1D(1.0, 0.0, 0.0, 1e-10, 100.0, shiftedSquare, &c2, &xmin2);
    EXPECT_NEAR(xmin2, 3.0, 1e-8);
    EXPECT_NEAR(f2, 0.0, 1e-15);
    EXPECT_LE(c.calls, 3 + 50 + 20); // bracketing is short here; the local search is capped at 50
}

TEST_F(BrentTest, BracketContainsTheMinimum) {
    struct Case {
        double a, b;
    } cases[] = {{0.0, 1.0}, {1.0, 0.0}, {10.0, 9.0}, {-50.0, -49.0}, {2.9, 3.1}};
    for (const Case& k : cases) {
        Bracket br = bracketMinimum(k.a, k.b, shiftedSquare, nullptr, 0.0);
        EXPECT_LT(br.lower, br.upper);
        EXPECT_LE(br.lower, 3.0) << k.a << "," << k.b;
        EXPECT_GE(br.upper, 3.0) << k.a << "," << k.b;
    }
}

double line(double* x, void*) {
    return -2.0 * *x;
}
double nanValued(double*, void*) {
    return NAN;
}
double flat(double*, void*) {
    return 1.0;
}

TEST_F(BrentTest, UnboundedAndNaNObjectivesFail) {
    // A line falls for ever: the expansion gives up instead of looping.
    Bracket br = bracketMinimum(0.0, 1.0, line, nullptr, 0.0);
    EXPECT_TRUE(std::isnan(br.lower));
    double xmin = 7.0;
    EXPECT_EQ(minimizeBrent1D(0.0, 1.0, 0.0, 1e-10, 0.0, line, nullptr, &xmin), kNoMinimum);
    EXPECT_EQ(xmin, 7.0);
    EXPECT_EQ(minimizeBrent1D(0.0, 1.0, 0.0, 1e-10, 0.0, nanValued, nullptr, &xmin), kNoMinimum);
    EXPECT_EQ(minimizeBrent1D(NAN, 1.0, 0.0, 1e-10, 0.0, shiftedSquare, nullptr, &xmin), kNoMinimum);
    EXPECT_EQ(minimizeBrent1D(0.0, INFINITY, 0.0, 1e-10, 0.0, shiftedSquare, nullptr, &xmin), kNoMinimum);
    EXPECT_EQ(xmin, 7.0);
    // A constant: equal start values are not exchanged and the bracket is the
    // first three points.
    br = bracketMinimum(0.0, 1.0, flat, nullptr, 0.0);
    EXPECT_EQ(br.lower, 0.0);
    EXPECT_NEAR(br.upper, 1.0 + 1.618033988, 1e-12);
}

TEST_F(BrentTest, StopByTheUser) {
    struct Case {
        const char* what;
        int stopAt;
        double result;
    } cases[] = {{"first evaluation", 1, kNoMinimum}, {"second evaluation", 2, kNoMinimum}};
    for (const Case& k : cases) {
        gAborted_ = 0;
        Counter c;
        c.stopAt = k.stopAt;
        double xmin = 7.0;
        EXPECT_EQ(minimizeBrent1D(0.0, 1.0, 0.0, 1e-10, 0.0, shiftedSquare, &c, &xmin), k.result) << k.what;
        EXPECT_EQ(xmin, 7.0) << k.what;
        EXPECT_EQ(c.calls, k.stopAt) << k.what;
    }
    // A stop in the local search: 0 and xmin untouched.
    gAborted_ = 0;
    Counter c;
    c.stopAt = 2;
    double xmin = 7.0;
    EXPECT_EQ(localMin(shiftedSquare, &c, &xmin, 0.0, 5.0, 0.0, 1e-10), 0.0);
    EXPECT_EQ(xmin, 7.0);
}

int gCalls = 0;
double wiggly(double* x, void*) {
    gCalls++;
    return std::sin(1e6 * *x) * 1e-3 + (*x - 1.0) * (*x - 1.0);
}

TEST_F(BrentTest, LocalSearchIsCappedAtFiftyIterations) {
    gCalls = 0;
    double xmin = 0.0;
    // A tolerance far below what the wiggles allow: the cap ends the search.
    localMin(wiggly, nullptr, &xmin, 0.0, 2.0, 1e-300, 0.0);
    EXPECT_LE(gCalls, 51);
    EXPECT_NEAR(xmin, 1.0, 0.01);
}

} // namespace
