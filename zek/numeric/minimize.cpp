/*
 * Finds a minimum of a one-variable function without derivatives. minimizeBrent1D first lets
 * bracketMinimum walk downhill until three points enclose a minimum, then hands that interval to
 * localMin, which narrows it by Brent's method. The user's abort status is polled between
 * evaluations, so a long search can be stopped. A failed bracket travels as NaN bounds and a
 * stopped one as zeros.
 */
#include "zek/numeric/minimize.h"

#include <cmath>
#include <limits>

#include "zek/io/user_activity.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kGold = 1.618033988;
constexpr int kMaxExpansions = 1000;
// Reaching this limit is not a failure: localMin then returns the best point found so far.
constexpr int kMaxLocalIterations = 50;

// The record returned when the user stops the bracketing.
const Bracket kStoppedBracket = {0.0, 0.0};
const Bracket kFailedBracket = {kNaN, kNaN};

// Hands fn a copy, so a function that writes through its argument cannot change the search's own
// points.
double call(MinFxn1D fn, void* data, double x) {
    double copy = x;
    return fn(&copy, data);
}

} // namespace

bool minimizerStopRequested() {
    int status = getAbortedStatus();
    if (status < 0) return true;
    if (status > 0) return confirmAbortRequest();
    return false;
}

Bracket bracketMinimum(double a, double b, MinFxn1D fn, void* data, double glimit) {
    double g = glimit == 0.0 ? 100.0 : glimit;
    double ax = a, bx = b;
    double fa = call(fn, data, ax);
    if (minimizerStopRequested()) return kStoppedBracket;
    double fb = call(fn, data, bx);
    if (minimizerStopRequested()) return kStoppedBracket;
    // Swaps so that fb <= fa, making a to b the downhill direction. The walk may therefore run
    // towards smaller x.
    if (fa < fb) {
        double t = ax;
        ax = bx;
        bx = t;
        t = fa;
        fa = fb;
        fb = t;
    }
    double cx = bx + kGold * (bx - ax);
    double fc = call(fn, data, cx);

    auto shift = [&](double u, double fu) {
        ax = bx;
        fa = fb;
        bx = cx;
        fb = fc;
        cx = u;
        fc = fu;
    };
    auto ordered = [](double x, double y) { return x < y ? Bracket{x, y} : Bracket{y, x}; };

    for (int step = 0;; step++) {
        // Must precede the next test, where a NaN would compare false and pass for a finished
        // bracket. A non-finite cx means the function kept falling.
        if (std::isnan(fa) || std::isnan(fb) || std::isnan(fc) || !std::isfinite(cx)) return kFailedBracket;
        if (!(fc < fb)) break;
        if (step >= kMaxExpansions) return kFailedBracket;
        // u is the vertex of the parabola through the three points. For (x - 2)^2 at 0, 1 and
        // 2.618 it is 2, which lies between bx and cx, and the bracket returned is 1 to 2.618.
        double r = (bx - ax) * (fb - fc);
        double q = (bx - cx) * (fb - fa);
        double u;
        if (std::fabs(r - q) > 1e-37)
            u = bx - ((bx - ax) * r - (bx - cx) * q) / (2.0 * (r - q));
        else
            u = fa <= fb && fa <= fc ? ax : (fb <= fc ? bx : cx);
        double ulim = bx + g * (cx - bx);
        double fu;
        // Comparing two comparisons tests "u between bx and cx" for either walking direction; the
        // branches below use the same device.
        if ((cx < u) == (u < bx)) {
            fu = call(fn, data, u);
            if (minimizerStopRequested()) return kStoppedBracket;
            if (fu < fc) return ordered(bx, cx);
            if (fu > fb) return ordered(ax, u);
            double oldB = bx;
            ax = bx;
            fa = fb;
            bx = cx;
            fb = fc;
            cx = cx + kGold * (cx - oldB);
            fc = call(fn, data, cx);
        } else if ((u < cx) == (ulim < u)) {
            fu = call(fn, data, u);
            if (minimizerStopRequested()) return kStoppedBracket;
            if (fu < fc) {
                double oldC = cx;
                ax = cx;
                fa = fc;
                bx = u;
                fb = fu;
                cx = u + kGold * (u - oldC);
                fc = call(fn, data, cx);
            } else {
                // Here fu is not below fc, so after the shift the middle point is the lowest and
                // the loop ends.
                shift(u, fu);
            }
        } else if ((cx < ulim) == (ulim < u)) {
            u = ulim;
            fu = call(fn, data, u);
            if (minimizerStopRequested()) return kStoppedBracket;
            shift(u, fu);
        } else {
            // The vertex lies behind the walk, so take a golden step onwards instead.
            u = cx + kGold * (cx - bx);
            fu = call(fn, data, u);
            shift(u, fu);
        }
    }
    return ordered(ax, cx);
}

// Keeps the minimum within a..b, with x the best point, w the second best and v the previous w.
// xmin is written only on normal completion; a stop returns 0.0 and leaves it alone.
double localMin(MinFxn1D fn, void* data, double* xmin, double lower, double upper, double eps, double t) {
    constexpr double kCG = 0.3819660113;
    if (eps == 0.0) eps = 1.4901161193847656e-08;
    double a = lower, b = upper;
    double x = a + kCG * (b - a), v = x, w = x;
    double fx = call(fn, data, x), fv = fx, fw = fx;
    if (minimizerStopRequested()) return 0.0;
    double d = 0.0, e = 0.0;
    for (int iter = 0; iter < kMaxLocalIterations; iter++) {
        double m = 0.5 * (a + b);
        double tol = eps * std::fabs(x) + t;
        double t2 = 2.0 * tol;
        // Stops once the farther end of the interval is within t2 of x.
        if (std::fabs(x - m) <= t2 - 0.5 * (b - a)) break;
        bool parabolic = false;
        if (std::fabs(e) > tol) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0)
                p = -p;
            else
                q = -q;
            double e0 = e;
            e = d;
            // Accepts the parabola only if its step is under half the step before last and lands
            // inside a..b. With q = 0 the first test fails, so p / q is never a division by zero.
            if (std::fabs(p) < std::fabs(0.5 * q * e0) && p > q * (a - x) && p < q * (b - x)) {
                d = p / q;
                double u = x + d;
                if (u - a < t2 || b - u < t2) d = x < m ? tol : -tol;
                parabolic = true;
            }
        }
        if (!parabolic) {
            // Golden section into the larger part: for a = 0, b = 1, x = 0.2, e is 0.8 and the new
            // point about 0.506.
            e = x >= m ? a - x : b - x;
            d = kCG * e;
        }
        double u;
        // Never evaluates closer to x than tol, where differences in fn would be mostly rounding.
        if (std::fabs(d) >= tol)
            u = x + d;
        else
            u = d > 0.0 ? x + tol : x - tol;
        double fu = call(fn, data, u);
        if (minimizerStopRequested()) return 0.0;
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    if (!std::isfinite(fx)) return kNoMinimum;
    *xmin = x;
    return fx;
}

double minimizeBrent1D(double a, double b, double eps, double t, double glimit, MinFxn1D fn, void* data,
                       double* xmin) {
    if (!std::isfinite(a) || !std::isfinite(b) || std::isnan(eps) || std::isnan(t)) return kNoMinimum;
    Bracket br = bracketMinimum(a, b, fn, data, glimit);
    // A stopped bracket is 0..0 rather than NaN, so the abort status has to be checked as well.
    if (getAbortedStatus() != 0 || std::isnan(br.lower)) return kNoMinimum;
    return localMin(fn, data, xmin, br.lower, br.upper, eps, t);
}
