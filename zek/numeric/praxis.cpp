/*
 * Minimises a function of several variables without derivatives. praxis checks its arguments, lays
 * out the scratch vectors and hands a fresh run state to runPraxis, which loops over line searches
 * along the columns of v, an extrapolation through earlier points, and a decomposition that renews
 * the columns. The objective is called through evaluate alone, which raises the stopped flag; the
 * functions between return early with their results half updated, so a caller must test the flag
 * after each search before using anything.
 */
#include "zek/numeric/praxis.h"

#include <cmath>

#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "zek/numeric/linalg.h"
#include "zek/numeric/matrices.h"
#include "zek/numeric/minimize.h"

PraxisData* createPraxisData(double* x, uint32_t n, uint8_t lowPrecision) {
    if (n < 2) return nullptr;
    auto* pd = static_cast<PraxisData*>(allocBlock(sizeof(PraxisData)));
    if (pd == nullptr) return nullptr;
    pd->x = x;
    pd->n = n;
    pd->machep = lowPrecision ? 1.1920928955078125e-06 : 2.220446049250313e-16;
    pd->maxEvals = kPraxisMaxEvaluations;
    pd->v = allocMatrixOf<double>(n, n);
    pd->scratch = allocArrayOf<double>(7 * n);
    double query = 0.0;
    int32_t nn = static_cast<int32_t>(n);
    // A work length of -1 makes this a size query: LAPACK writes the optimal length to query and
    // does not touch the matrix arguments, so nulls will do.
    if (zek_lapack_dgesvd("N", "O", nn, nn, nullptr, nn, nullptr, nullptr, 1, nullptr, 1, &query, -1) != 0)
        return destroyPraxisData(pd);
    pd->lsvdWork = static_cast<int32_t>(query) > 5 * nn ? static_cast<int32_t>(query) : 5 * nn;
    // The n doubles past lsvdWork receive the singular values in newDirections.
    pd->svdWork = allocArrayOf<double>(static_cast<uint32_t>(pd->lsvdWork) + n);
    if (memoryErrorHasOccurred()) return destroyPraxisData(pd);
    return pd;
}

PraxisData* destroyPraxisData(PraxisData* pd) {
    if (pd == nullptr) return nullptr;
    deallocMatrixOf(pd->v);
    deallocArray(pd->scratch);
    deallocArray(pd->svdWork);
    deallocBlock(pd);
    return nullptr;
}

namespace {

// The state of one run.
struct Praxis {
    uint32_t n;
    PraxisFxn fn;
    void* data;
    double* x;
    double** v;
    double *d, *y, *z, *q0, *q1, *t;
    double* best; // the point of the smallest finite value evaluated so far
    double bestF; // that value (infinity before the first)
    double machep, small, vsmall, large, vlarge, m2, m4;
    double h, tol, t2, ldt, dmin, fx, qf1, qd0, qd1;
    uint32_t nl, nf, maxEvals;
    bool stopped; // by the stop protocol or by the evaluation limit
    bool limited; // by the evaluation limit
    RNGState rng;
};

double evaluate(Praxis& p, double* at) {
    // Testing before the call keeps the count exact: the objective runs at most maxEvals times.
    if (p.nf >= p.maxEvals) {
        p.stopped = p.limited = true;
        return kNoMinimum;
    }
    p.nf++;
    double f = p.fn(at, p.data);
    // Tested before the best point is updated, so a value produced while a stop was requested is
    // not recorded.
    if (minimizerStopRequested()) {
        p.stopped = true;
        return f;
    }
    // A NaN fails this comparison and so never becomes the best. The point is copied because at is
    // x or t, both of which later steps overwrite.
    if (f < p.bestF) {
        p.bestF = f;
        for (uint32_t i = 0; i < p.n; i++)
            p.best[i] = at[i];
    }
    return f;
}

// The function along direction j (j < 0: along the quadratic space curve).
double flin(Praxis& p, int j, double l) {
    if (j >= 0) {
        for (uint32_t i = 0; i < p.n; i++)
            p.t[i] = p.x[i] + l * p.v[i][j];
    } else {
        // Lagrange weights for a parabola through q0 at l = -qd0, x at 0 and q1 at qd1; they add
        // up to 1. With qd0 = qd1 = 1 and l = 0.5 they are -0.125, 0.75 and 0.375. Both distances
        // must be positive, which quad checks first.
        double qa = (l * (l - p.qd1)) / (p.qd0 * (p.qd0 + p.qd1));
        double qb = ((l + p.qd0) * (p.qd1 - l)) / (p.qd0 * p.qd1);
        double qc = (l * (l + p.qd0)) / (p.qd1 * (p.qd0 + p.qd1));
        for (uint32_t i = 0; i < p.n; i++)
            p.t[i] = (qa * p.q0[i] + qb * p.x[i]) + qc * p.q1[i];
    }
    return evaluate(p, p.t);
}

// The line search: minimises along direction j (j < 0: the quadratic curve)
// with at most nits reductions of a failed step; d2 is the second-derivative
// estimate, x1 the step, f1 the value there when fk is set.
void lineMin(Praxis& p, int j, int nits, double* d2, double* x1, double* f1, bool fk) {
    // Many calls pass &p.fx as f1, so the first trial value overwrites p.fx. The starting value
    // must be copied to f0 and fm before that.
    double sf1 = *f1, sx1 = *x1;
    int k = 0;
    double xm = 0.0, fm = p.fx, f0 = p.fx;
    // No usable curvature yet: a second trial point will be needed to estimate it.
    bool dz = *d2 < p.machep;
    double s = euclideanNorm(p.x, p.n);
    double temp = dz ? p.dmin : *d2;
    double t2 = p.m4 * std::sqrt(std::fabs(p.fx) / temp + s * p.ldt) + p.m2 * p.ldt;
    s = p.m4 * s + p.tol;
    if (dz && t2 > s) t2 = s;
    if (t2 < p.small) t2 = p.small;
    // This cap comes last and wins over the floor. As h is at least 100 tol, it leaves t2
    // positive.
    if (t2 > 0.01 * p.h) t2 = 0.01 * p.h;
    if (fk && *f1 <= fm) {
        xm = *x1;
        fm = *f1;
    }
    // A step shorter than t2 is lengthened to t2, a zero step counting as positive, so the
    // divisions by x1 below have a nonzero divisor.
    if (!fk || std::fabs(*x1) < t2) {
        *x1 = *x1 < 0.0 ? -t2 : t2;
        *f1 = flin(p, j, *x1);
        if (p.stopped) return;
    }
    if (*f1 <= fm) {
        xm = *x1;
        fm = *f1;
    }
    double x2 = 0.0, f2 = 0.0;
    for (;;) {
        if (dz) {
            // Another point, for an estimate of the second derivative.
            x2 = f0 >= *f1 ? 2.0 * *x1 : -*x1;
            f2 = flin(p, j, x2);
            if (p.stopped) return;
            if (f2 <= fm) {
                xm = x2;
                fm = f2;
            }
            *d2 = (x2 * (*f1 - f0) - *x1 * (f2 - f0)) / ((*x1 * x2) * (*x1 - x2));
        }
        // d2 is the coefficient of l squared and d1 the slope at 0 of the fitted parabola. For (l
        // - 1)^2 with x1 = 0.5: f0 = 1, f1 = 0.25, so x2 = 1 and f2 = 0, giving d2 = 1, d1 = -2
        // and a minimum at -0.5 * -2 / 1 = 1.
        double d1 = (*f1 - f0) / *x1 - *x1 * *d2;
        dz = true;
        // Without positive curvature the parabola has no minimum, so the step goes the full h
        // downhill.
        if (*d2 <= p.small)
            x2 = d1 >= 0.0 ? -p.h : p.h;
        else
            x2 = (-0.5 * d1) / *d2;
        if (std::fabs(x2) > p.h) x2 = x2 > 0.0 ? p.h : -p.h;
        bool again = false;
        for (;;) {
            f2 = flin(p, j, x2);
            if (p.stopped) return;
            if (k >= nits || f2 <= f0) break;
            k++;
            // Both points lie on the same side and both are worse than the start, so the fit is
            // redone. As f0 < f1, the new sample is taken at -x1, on the other side. Otherwise the
            // step is halved. k is not reset, so nits bounds both kinds of retry together.
            if (f0<*f1&& * x1 * x2> 0.0) {
                again = true;
                break;
            }
            x2 *= 0.5;
        }
        if (!again) break;
    }
    p.nl++;
    // Falls back to the best point sampled when the predicted one is worse.
    if (f2 > fm)
        x2 = xm;
    else
        fm = f2;
    // Refits the curvature only when x2 is clearly apart from 0 and x1, where the divisor would
    // vanish.
    if (std::fabs(x2 * (x2 - *x1)) > p.small)
        *d2 = (x2 * (*f1 - f0) - *x1 * (fm - f0)) / ((*x1 * x2) * (*x1 - x2));
    else if (k > 0)
        *d2 = 0.0;
    // The floor keeps the estimate positive; runPraxis later takes 1 / sqrt of it.
    if (*d2 <= p.small) *d2 = p.small;
    *x1 = x2;
    p.fx = fm;
    if (sf1 < p.fx) {
        p.fx = sf1;
        *x1 = sx1;
    }
    // On the curve x is not moved here: quad does that from the returned step.
    if (j >= 0)
        for (uint32_t i = 0; i < p.n; i++)
            p.x[i] += *x1 * p.v[i][j];
}

// Quadratic extrapolation along the curve through q0, q1 and x.
void quad(Praxis& p) {
    // Swaps x with q1 and fx with qf1: q1 becomes the newest point and x the one before it, the
    // middle of the curve.
    double s = p.fx;
    p.fx = p.qf1;
    p.qf1 = s;
    p.qd1 = 0.0;
    for (uint32_t i = 0; i < p.n; i++) {
        s = p.x[i];
        double l = p.q1[i];
        p.x[i] = l;
        p.q1[i] = s;
        p.qd1 += (s - l) * (s - l);
    }
    p.qd1 = std::sqrt(p.qd1);
    double l = p.qd1;
    s = 0.0;
    double qa, qb, qc;
    // Both distances are divisors, and qd0 is 0 on the first call. The curve is also left alone
    // until 3 n^2 line searches are done, 12 for n = 2.
    if (p.qd0 > 0.0 && p.qd1 > 0.0 && p.nl >= 3 * p.n * p.n) {
        double value = p.qf1;
        lineMin(p, -1, 2, &s, &l, &value, true);
        if (p.stopped) return;
        qa = (l * (l - p.qd1)) / (p.qd0 * (p.qd0 + p.qd1));
        qb = ((l + p.qd0) * (p.qd1 - l)) / (p.qd0 * p.qd1);
        qc = (l * (l + p.qd0)) / (p.qd1 * (p.qd0 + p.qd1));
    } else {
        // Weights 0, 0, 1 put x back on the newest point.
        p.fx = p.qf1;
        qa = qb = 0.0;
        qc = 1.0;
    }
    p.qd0 = p.qd1;
    for (uint32_t i = 0; i < p.n; i++) {
        s = p.q0[i];
        p.q0[i] = p.x[i];
        p.x[i] = (qa * s + qb * p.x[i]) + qc * p.q1[i];
    }
}

// New directions: the right singular vectors of the transposed direction
// matrix.  Handing v's block to LAPACK as it stands gives LAPACK that
// transpose; with jobvt "O" the transposed right vectors overwrite the block,
// which read row-wise are the right vectors as columns.  Singular values go
// to d.  false when the decomposition fails.
bool newDirections(Praxis& p, PraxisData* pd) {
    int32_t nn = static_cast<int32_t>(p.n);
    double* sv = pd->svdWork + pd->lsvdWork;
    // Needs the rows of v to lie in one contiguous block from v[0]. The call overwrites that
    // block, so after a failure v must be rebuilt.
    if (zek_lapack_dgesvd("N", "O", nn, nn, p.v[0], nn, sv, nullptr, 1, nullptr, 1, pd->svdWork,
                          pd->lsvdWork) != 0)
        return false;
    for (uint32_t i = 0; i < p.n; i++)
        p.d[i] = sv[i];
    return true;
}

void negateColumn(Praxis& p, uint32_t k) {
    for (uint32_t i = 0; i < p.n; i++)
        p.v[i][k] = -p.v[i][k];
}

bool allFinite(const double* x, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (!std::isfinite(x[i])) return false;
    return true;
}

// The published main loop from a prepared run state; kNoMinimum when
// stopped or when the start or the end value is not finite.
double runPraxis(Praxis& p, PraxisData* pd, double t0, double h0) {
    const uint32_t n = p.n;

    // With machep = 2^-52, small is 2^-104, vsmall 2^-208, m2 2^-26 and m4 2^-13.
    p.machep = pd->machep;
    p.small = p.machep * p.machep;
    p.vsmall = p.small * p.small;
    p.large = 1.0 / p.small;
    p.vlarge = 1.0 / p.vsmall;
    p.m2 = std::sqrt(p.machep);
    p.m4 = std::sqrt(p.m2);
    bool illc = pd->illc != 0;
    double ldfac = illc ? 0.1 : 0.01;
    const int ktm = 1;
    int kt = 0;
    p.nl = 0;
    p.fx = evaluate(p, p.x);
    if (p.stopped || !std::isfinite(p.fx)) return kNoMinimum;
    p.qf1 = p.fx;
    p.tol = p.small + std::fabs(t0);
    p.t2 = p.tol;
    p.dmin = p.small;
    p.h = h0 < 100.0 * p.tol ? 100.0 * p.tol : h0;
    p.ldt = p.h;
    makeIdentityMatrix(p.v, n);
    p.qd0 = 0.0;
    for (uint32_t i = 0; i < n; i++) {
        p.q0[i] = p.x[i];
        p.q1[i] = p.x[i];
    }

    for (;;) {
        double sf = p.d[0];
        // Zero forces lineMin to estimate the curvature afresh.
        p.d[0] = 0.0;
        double s = 0.0;
        lineMin(p, 0, 2, &p.d[0], &s, &p.fx, false);
        if (p.stopped) return kNoMinimum;
        if (s < 0.0) negateColumn(p, 0);
        // If the curvature along the first direction changed by more than about a tenth, the other
        // estimates are dropped too. From 1.0 to 1.05 they stay; from 1.0 to 1.2 they are reset.
        if (sf <= 0.9 * p.d[0] || 0.9 * sf >= p.d[0])
            for (uint32_t i = 1; i < n; i++)
                p.d[i] = 0.0;

        for (uint32_t k = 1; k < n; k++) {
            for (uint32_t i = 0; i < n; i++)
                p.y[i] = p.x[i];
            sf = p.fx;
            // The last pass met the step test; a random step now checks that the point is not
            // merely stuck.
            if (kt > 0) illc = true;
            uint32_t kl;
            for (;;) {
                kl = k;
                double df = 0.0;
                if (illc) {
                    // A random step, to get off a resolution valley.
                    double scale = 0.1 * p.ldt + p.t2 * std::pow(10.0, kt);
                    for (uint32_t i = 0; i < n; i++) {
                        s = scale * (randUni(&p.rng) - 0.5);
                        p.z[i] = s;
                        for (uint32_t j = 0; j < n; j++)
                            p.x[j] += s * p.v[j][i];
                    }
                    p.fx = evaluate(p, p.x);
                    if (p.stopped) return kNoMinimum;
                }
                // Finds kl, the direction with the largest gain. After a random step the plain
                // drop in fx would mislead, so the gain is modelled as curvature times the squared
                // sum of search step and random offset.
                for (uint32_t k2 = k; k2 < n; k2++) {
                    double sl = p.fx;
                    s = 0.0;
                    lineMin(p, static_cast<int>(k2), 2, &p.d[k2], &s, &p.fx, false);
                    if (p.stopped) return kNoMinimum;
                    if (illc)
                        s = p.d[k2] * ((s + p.z[k2]) * (s + p.z[k2]));
                    else
                        s = sl - p.fx;
                    if (df <= s) {
                        df = s;
                        kl = k2;
                    }
                }
                // The gain is at rounding level: repeat this k with random steps. It can happen
                // once per k, since illc is then set.
                if (!illc && df < std::fabs(100.0 * p.machep * p.fx)) {
                    illc = true;
                    continue;
                }
                break;
            }
            for (uint32_t k2 = 0; k2 < k; k2++) {
                s = 0.0;
                lineMin(p, static_cast<int>(k2), 2, &p.d[k2], &s, &p.fx, false);
                if (p.stopped) return kNoMinimum;
            }
            // Goes back to the start of the pass and turns y into the total displacement. The
            // search along it can then start with a known step, lds, and its known value, f1.
            double f1 = p.fx;
            p.fx = sf;
            double lds = 0.0;
            for (uint32_t i = 0; i < n; i++) {
                double sl = p.x[i];
                p.x[i] = p.y[i];
                sl -= p.y[i];
                p.y[i] = sl;
                lds += sl * sl;
            }
            lds = std::sqrt(lds);
            if (lds > p.small) {
                // Drops column kl by shifting columns k to kl - 1 right, freeing column k. For k =
                // 1, kl = 3: 2 moves to 3, then 1 to 2. Going downwards avoids overwriting a
                // column not yet moved.
                for (uint32_t i = kl; i-- > k;) {
                    for (uint32_t j = 0; j < n; j++)
                        p.v[j][i + 1] = p.v[j][i];
                    p.d[i + 1] = p.d[i];
                }
                p.d[k] = 0.0;
                for (uint32_t i = 0; i < n; i++)
                    p.v[i][k] = p.y[i] / lds;
                lineMin(p, static_cast<int>(k), 4, &p.d[k], &lds, &f1, true);
                if (p.stopped) return kNoMinimum;
                if (lds <= 0.0) {
                    lds = -lds;
                    negateColumn(p, k);
                }
            }
            p.ldt *= ldfac;
            if (p.ldt < lds) p.ldt = lds;
            p.t2 = p.m2 * euclideanNorm(p.x, n) + p.tol;
            // A large step resets kt to 0, so the run ends only after two successive passes with
            // small steps.
            if (p.ldt > 0.5 * p.t2) kt = -1;
            kt++;
            if (kt > ktm) return std::isfinite(p.fx) ? p.fx : kNoMinimum;
        }

        quad(p);
        if (p.stopped) return kNoMinimum;
        double dn = 0.0;
        for (uint32_t i = 0; i < n; i++) {
            // Each column is scaled by 1 / sqrt of its curvature, relative to the largest such
            // factor, so the singular values carry curvature. With axes as directions and d = {4,
            // 1}, the columns scale by 0.5 and 1, the singular values are 1 and 0.5, and 1 / s^2
            // gives 1 and 4, sorted to 4 and 1.
            p.d[i] = 1.0 / std::sqrt(p.d[i]);
            if (dn < p.d[i]) dn = p.d[i];
        }
        for (uint32_t j = 0; j < n; j++) {
            s = p.d[j] / dn;
            for (uint32_t i = 0; i < n; i++)
                p.v[i][j] *= s;
        }
        if (!newDirections(p, pd)) {
            // The decomposition failed: start again from the axes.
            makeIdentityMatrix(p.v, n);
            // Makes dn * d equal 1, so each second difference restarts at 1.
            for (uint32_t i = 0; i < n; i++)
                p.d[i] = 1.0 / dn;
        }
        for (uint32_t i = 0; i < n; i++) {
            s = dn * p.d[i];
            // The two limits keep 1 / s^2 from overflowing or vanishing.
            if (s > p.large)
                p.d[i] = p.vsmall;
            else if (s < p.small)
                p.d[i] = p.vlarge;
            else
                p.d[i] = 1.0 / (s * s);
        }
        // Sort the second differences in decreasing order, with the directions.
        for (uint32_t i = 0; i + 1 < n; i++) {
            uint32_t k = i;
            s = p.d[i];
            for (uint32_t j = i + 1; j < n; j++)
                if (p.d[j] > s) {
                    k = j;
                    s = p.d[j];
                }
            if (k > i) {
                p.d[k] = p.d[i];
                p.d[i] = s;
                for (uint32_t j = 0; j < n; j++) {
                    double tmp = p.v[j][i];
                    p.v[j][i] = p.v[j][k];
                    p.v[j][k] = tmp;
                }
            }
        }
        p.dmin = p.d[n - 1];
        if (p.dmin < p.small) p.dmin = p.small;
        // Decided anew each cycle: ill-conditioned when the largest curvature exceeds the smallest
        // by more than 1 / m2, about 6.7e7 in full precision.
        illc = p.m2 * p.d[0] > p.dmin;
    }
}

} // namespace

double praxis(double t0, double h0, uint32_t n, PraxisFxn fn, void* data, PraxisData* pd) {
    if (pd != nullptr) {
        // Set first, so that the early return below already reports the right status.
        pd->status = kPraxisBadArgument;
        pd->nEvals = 0;
    }
    if (pd == nullptr || n < 2 || n != pd->n || std::isnan(t0) || std::isnan(h0) || !std::isfinite(h0) ||
        !allFinite(pd->x, n))
        return kNoMinimum;
    if (t0 <= 0.0) t0 = 1e-5;
    if (h0 <= 0.0) h0 = 1.0;
    Praxis p{};
    p.n = n;
    p.fn = fn;
    p.data = data;
    p.x = pd->x;
    p.v = pd->v;
    p.maxEvals = pd->maxEvals;
    double* s7 = pd->scratch;
    // The workspace may hold an earlier run's values, and runPraxis reads d[0] before any search
    // has set it.
    for (uint32_t i = 0; i < 7 * n; i++)
        s7[i] = 0.0;
    p.d = s7;
    p.y = s7 + n;
    p.z = s7 + 2 * n;
    p.q0 = s7 + 3 * n;
    p.q1 = s7 + 4 * n;
    p.t = s7 + 5 * n;
    p.best = s7 + 6 * n;
    p.bestF = HUGE_VAL;
    p.rng = initRNG(makeSeed1(1));
    const double f = runPraxis(p, pd, t0, h0);
    pd->nEvals = p.nf;
    // If the limit was hit without a finite value seen, this is skipped and the status becomes
    // kPraxisStopped.
    if (p.limited && std::isfinite(p.bestF)) {
        // Not converged, but every point evaluated is a valid one: the best
        // of them is the result.
        for (uint32_t i = 0; i < n; i++)
            p.x[i] = p.best[i];
        pd->status = kPraxisEvalLimit;
        return p.bestF;
    }
    pd->status = p.stopped ? kPraxisStopped : f >= kNoMinimum ? kPraxisNotFinite : kPraxisConverged;
    return f;
}
