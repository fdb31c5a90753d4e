/*
 * Minimises a function of n variables without derivatives by moving a simplex of n+1 points
 * downhill. optNelderMead works in rounds: the initSimplex callback fills the vertices,
 * reflectExpandContractSimplex tries to replace the worst one, shrink runs when that fails, and a
 * closing check ends the search or starts another round. The steps share the instance: values runs
 * parallel to the rows of simplex, and best and worst index both. The objective is called through
 * evaluate, which counts calls and sets stopped on an interrupt, so its callers test stopped
 * before they use the value.
 */
#include "zek/numeric/nelder_mead.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>

#include "zek/base/memory.h"
#include "zek/io/hooks.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/matrices.h"

// stepSizes, shrinkOrder, noisy, zhao and logLevel are not assigned here although later code reads
// them, so this relies on allocBlock handing out zeroed memory.
NelderMeadInstance* createNelderMeadInstance(NMFxn fn, void* userData, uint32_t n) {
    if (n == 0) return nullptr;
    auto* inst = static_cast<NelderMeadInstance*>(allocBlock(sizeof(NelderMeadInstance)));
    if (inst == nullptr) return nullptr;
    inst->fn = fn;
    inst->userData = userData;
    inst->n = n;
    inst->simplex = allocMatrixOf<double>(n + 1, n);
    inst->xr = allocArrayOf<double>(n);
    inst->xt = allocArrayOf<double>(n);
    inst->centroid = allocArrayOf<double>(n);
    inst->values = allocArrayOf<double>(n + 1);
    // One check covers the five allocations above; destroyNelderMeadInstance then releases
    // whichever of them succeeded.
    if (memoryErrorHasOccurred()) {
        destroyNelderMeadInstance(inst);
        return nullptr;
    }
    inst->mu = 1.0;
    inst->initStepMult = 1.0;
    inst->defaultStep = 1.0;
    inst->ftol = 1e-12;
    inst->xtol = 1e-4;
    inst->probeStep = 1e-4;
    inst->initSimplex = initSimplex_ONeill;
    inst->maxEvals = 100000;
    inst->maxIter = 1000;
    return inst;
}

int destroyNelderMeadInstance(NelderMeadInstance* inst) {
    if (inst == nullptr) return 0;
    deallocMatrixOf(inst->simplex);
    deallocArray(inst->xr);
    deallocArray(inst->xt);
    deallocArray(inst->centroid);
    deallocArray(inst->values);
    deallocArray(inst->stepSizes);
    deallocArray(inst->shrinkOrder);
    deallocBlock(inst);
    return 0;
}

uint8_t nm_set_functionIsNoisy(NelderMeadInstance* inst, uint8_t yes) {
    inst->noisy = yes ? 1 : 0;
    return inst->noisy;
}

// The old array is released first, so switching the option on twice does not leak. When the
// allocation fails, zhao keeps its former value, but shrink also tests shrinkOrder for null and
// falls back to the full shrink.
int nm_set_zhaoShrink(NelderMeadInstance* inst, uint8_t yes) {
    inst->shrinkOrder = static_cast<uint32_t*>(deallocArray(inst->shrinkOrder));
    if (yes) {
        inst->shrinkOrder = allocArrayOf<uint32_t>(inst->n + 1);
        if (inst->shrinkOrder == nullptr) return 1;
    }
    inst->zhao = yes ? 1 : 0;
    return 0;
}

uint32_t nm_set_logging(NelderMeadInstance* inst, uint32_t level) {
    inst->logLevel = level;
    return level;
}

// Vertex 0 is the start itself and vertex i+1 is the start moved along coordinate i alone, so
// non-zero steps give a simplex that is not flat. With n = 2, start (3, 5) and the default step 1
// the vertices are (3, 5), (4, 5) and (3, 6).
int initSimplex_ONeill(NelderMeadInstance* inst, const double* start, double** simplex) {
    uint32_t n = inst->n;
    for (uint32_t j = 0; j < n; j++)
        simplex[0][j] = start[j];
    for (uint32_t i = 0; i < n; i++) {
        for (uint32_t j = 0; j < n; j++)
            simplex[i + 1][j] = start[j];
        double step = inst->stepSizes != nullptr ? inst->stepSizes[i] : inst->defaultStep;
        simplex[i + 1][i] += step * inst->initStepMult;
    }
    return 0;
}

namespace {

double distance(const double* a, const double* b, uint32_t n) {
    double s = 0.0;
    for (uint32_t i = 0; i < n; i++)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

double norm(const double* a, uint32_t n) {
    double s = 0.0;
    for (uint32_t i = 0; i < n; i++)
        s += a[i] * a[i];
    return std::sqrt(s);
}

// One counted evaluation.  NaN counts as the largest double, so that it never
// becomes the best vertex; an interrupted evaluation gives the largest double
// and marks the run stopped.
double evaluate(NelderMeadInstance* inst, double* x) {
    inst->nEvals++;
    double f = inst->fn(x, inst->userData);
    // The flag is read after the call because an interrupt can arrive while the objective runs;
    // its return value is then dropped.
    if (gAborted_.load() != 0) {
        inst->stopped = 1;
        return DBL_MAX;
    }
    return std::isnan(f) ? DBL_MAX : f;
}

// Ties go to the first vertex for the best and to the last for the worst, so the two indices
// differ even when all values are equal.
void findBestAndWorst(NelderMeadInstance* inst) {
    uint32_t b = 0, w = 0;
    for (uint32_t i = 1; i <= inst->n; i++) {
        if (inst->values[i] < inst->values[b]) b = i;
        if (inst->values[i] >= inst->values[w]) w = i;
    }
    inst->best = b;
    inst->worst = w;
}

// Run after each step, since replaceWorst and shrink keep best up to date but leave worst pointing
// at the old row.
void findWorst(NelderMeadInstance* inst) {
    uint32_t w = 0;
    for (uint32_t i = 1; i <= inst->n; i++)
        if (inst->values[i] >= inst->values[w]) w = i;
    inst->worst = w;
}

// The largest distance from the best vertex, divided by that vertex's norm or by 1 if the norm is
// smaller. The measure is thus relative far from the origin and absolute near it: a distance of
// 0.0005 gives 0.00005 at norm 10 but stays 0.0005 at norm 0.1.
double woods(const NelderMeadInstance* inst) {
    const double* vb = inst->simplex[inst->best];
    double largest = 0.0;
    for (uint32_t j = 0; j <= inst->n; j++) {
        double d = distance(inst->simplex[j], vb, inst->n);
        if (d > largest) largest = d;
    }
    double scale = norm(vb, inst->n);
    return largest / (scale > 1.0 ? scale : 1.0);
}

void printVector(const NelderMeadInstance* inst, const double* v, const char* title) {
    listArray(kListDouble, v, static_cast<int>(inst->n), false, "%14.8f", "%s", title);
}

void printSimplex(const NelderMeadInstance* inst) {
    uint32_t second = inst->best; // highest value other than the best and the worst
    // With n = 1 there is no vertex besides the best and the worst, and no row gets the s mark.
    bool haveSecond = false;
    for (uint32_t i = 0; i <= inst->n; i++) {
        if (i == inst->best || i == inst->worst) continue;
        if (!haveSecond || inst->values[i] > inst->values[second]) {
            second = i;
            haveSecond = true;
        }
    }
    for (uint32_t i = 0; i <= inst->n; i++) {
        zek_printf("    %4d |", static_cast<int>(i));
        listArray(kListDouble, inst->simplex[i], static_cast<int>(inst->n), true, "%14.8f", nullptr);
        zek_printf(" |  %#.18g", inst->values[i]);
        if (i == inst->best) zek_printf(" b");
        if (haveSecond && i == second) zek_printf(" s");
        if (i == inst->worst) zek_printf(" w");
        zek_printf("\n");
    }
}

void copyVector(double* dst, const double* src, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        dst[i] = src[i];
}

// Replaces the worst vertex by p with value f; the best follows a lower value.
void replaceWorst(NelderMeadInstance* inst, const double* p, double f, const char* how) {
    uint32_t w = inst->worst;
    copyVector(inst->simplex[w], p, inst->n);
    inst->values[w] = f;
    nm_log(inst, 0, 1, nullptr, "replacing point %d with %s\n", static_cast<int>(w), how);
    if (f < inst->values[inst->best]) inst->best = w;
}

} // namespace

void nm_log(NelderMeadInstance* inst, int what, uint32_t level, const double* vector, const char* format,
            ...) {
    if (inst->logLevel < level) return;
    uint32_t n = inst->n;
    switch (what) {
    case 1: {
        double product = 1.0;
        for (uint32_t j = 0; j <= n; j++)
            if (j != inst->best) product *= distance(inst->simplex[j], inst->simplex[inst->best], n);
        // Computed only when tracing is on; case 7 multiplies it by mu, and the search itself does
        // not read it.
        inst->distProduct = product;
        zek_printf("\n---------- %s simplex -->\n", inst->nRestarts == 0 ? "initial" : "restarted");
        printSimplex(inst);
        break;
    }
    case 2:
        zek_printf("simplex -->\n");
        printSimplex(inst);
        break;
    case 3:
        printVector(inst, inst->centroid, "\ncentroid C =");
        printVector(inst, vector, "reflection v_r -->");
        break;
    case 4:
        printVector(inst, vector, "f_r < f_b: expansion v_e -->");
        break;
    case 5:
        printVector(inst, vector, "outside contraction v_oc -->");
        break;
    case 6:
        printVector(inst, vector, "inside contraction v_ic -->");
        break;
    case 7: {
        // The diameter looks at all pairs of vertices, the approximation only at distances from
        // the best one. By the triangle inequality the diameter is at least the approximation and
        // at most twice it.
        double diameter = 0.0, approx = 0.0;
        for (uint32_t i = 0; i <= n; i++) {
            for (uint32_t j = i + 1; j <= n; j++) {
                double d = distance(inst->simplex[i], inst->simplex[j], n);
                if (d > diameter) diameter = d;
            }
            double d = distance(inst->simplex[i], inst->simplex[inst->best], n);
            if (d > approx) approx = d;
        }
        zek_printf("\nChecking stopping rule(s):\n");
        zek_printf("    nFxnEvals        = %u (max = %u)\n", inst->nEvals, inst->maxEvals);
        zek_printf("    mu               = %.10g\n", inst->mu);
        zek_printf("    det              = %.10g\n", inst->mu * inst->distProduct);
        zek_printf("    simplex diameter = %.10g\n", diameter);
        zek_printf("    approx diameter  = %.10g\n", approx);
        zek_printf("    Woods criterion  = %.10g (xtol=%g)\n", woods(inst), inst->xtol);
        break;
    }
    case 8:
        // Here vector is not a point: it addresses a single double, the worst value before the
        // step.
        if (vector != nullptr) {
            double yw = inst->values[inst->worst], fw = vector[0];
            zek_printf("    y[w]             = %.10g\n", yw);
            zek_printf("    f_w              = %.10g\n", fw);
            zek_printf("    |y[w] - f_w)|    = %.10g (ftol=%g)\n\n", std::fabs(yw - fw), inst->ftol);
        }
        break;
    default:
        break;
    }
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        zek_vprintf(nullptr, format, args);
        va_end(args);
    }
}

// Needs best and worst to be current and leaves worst stale after a replacement. On a line with
// centroid 4 and worst vertex 1, the reflection is 7, the expansion 10, the outside contraction
// 5.5 and the inside contraction 2.5.
int reflectExpandContractSimplex(NelderMeadInstance* inst) {
    uint32_t n = inst->n, w = inst->worst, b = inst->best;
    double** s = inst->simplex;
    double* c = inst->centroid;
    for (uint32_t j = 0; j < n; j++) {
        double sum = 0.0;
        for (uint32_t i = 0; i <= n; i++)
            if (i != w) sum += s[i][j];
        c[j] = sum / n;
    }
    for (uint32_t j = 0; j < n; j++)
        inst->xr[j] = 2.0 * c[j] - s[w][j];
    double fr = evaluate(inst, inst->xr);
    if (inst->stopped) return 0;
    // The count of vertices strictly worse than the reflection selects the branch. With values 1,
    // 4 and 9, a reflection of 3 beats two and is accepted, since it will not be the new worst; 6
    // beats only the old worst and leads to the outside contraction; 9 or more beats none and
    // leads to the inside one; 0.5 beats the best and tries the expansion.
    int beaten = 0;
    for (uint32_t i = 0; i <= n; i++)
        if (inst->values[i] > fr) beaten++;
    nm_log(inst, 3, 2, inst->xr, ": f_r=%.12g, nPointsBeaten=%d\n", fr, beaten);
    double fb = inst->values[b], fw = inst->values[w];

    if (beaten >= 2 && fr >= fb) {
        replaceWorst(inst, inst->xr, fr, "reflection");
    } else if (fr < fb) {
        for (uint32_t j = 0; j < n; j++)
            inst->xt[j] = c[j] + 2.0 * (c[j] - s[w][j]);
        double fe = evaluate(inst, inst->xt);
        if (inst->stopped) return 0;
        nm_log(inst, 4, 2, inst->xt, "f_e = %.12g\n", fe);
        // The expansion is taken only when it is strictly lower than the reflection. A reflection
        // keeps the simplex volume, so mu changes only in the other case, where the volume
        // doubles.
        if (fr <= fe) {
            replaceWorst(inst, inst->xr, fr, "reflection");
        } else {
            inst->mu *= 2.0;
            replaceWorst(inst, inst->xt, fe, "expansion");
        }
    } else if (fr >= fw) {
        for (uint32_t j = 0; j < n; j++)
            inst->xt[j] = c[j] - 0.5 * (c[j] - s[w][j]);
        double fic = evaluate(inst, inst->xt);
        if (inst->stopped) return 0;
        nm_log(inst, 6, 2, inst->xt, "f_ic = %.12g\n", fic);
        // Written as a negated less-than so that an equal value also counts as failure and makes
        // the caller shrink.
        if (!(fic < fw)) return 0;
        inst->mu *= 0.5;
        replaceWorst(inst, inst->xt, fic, "inside contraction");
    } else {
        for (uint32_t j = 0; j < n; j++)
            inst->xt[j] = c[j] + 0.5 * (c[j] - s[w][j]);
        double foc = evaluate(inst, inst->xt);
        if (inst->stopped) return 0;
        nm_log(inst, 5, 2, inst->xt, "f_oc = %.12g\n", foc);
        if (!(foc < fw)) return 0;
        inst->mu *= 0.5;
        replaceWorst(inst, inst->xt, foc, "outside contraction");
    }
    return 1;
}

namespace {

// Shrinks towards the best vertex; false when the user stopped.
bool shrink(NelderMeadInstance* inst) {
    uint32_t n = inst->n, b = inst->best;
    double** s = inst->simplex;
    nm_log(inst, 0, 2, nullptr, "shrinking simplex...\n");
    uint32_t count = 0;
    uint32_t* order = inst->shrinkOrder;
    // Saved now because the loop below overwrites the values, including that of the worst vertex.
    double worstBefore = inst->values[inst->worst];
    // The order leaves out the best vertex and is built from the values before any vertex moves.
    if (inst->zhao && order != nullptr) {
        for (uint32_t i = 0; i <= n; i++)
            if (i != b) order[count++] = i;
        // Decreasing value, worst first (insertion sort keeps equal values in index order).
        for (uint32_t i = 1; i < count; i++) {
            uint32_t v = order[i];
            uint32_t j = i;
            while (j > 0 && inst->values[order[j - 1]] < inst->values[v]) {
                order[j] = order[j - 1];
                j--;
            }
            order[j] = v;
        }
    }
    // The shrink centre stays the vertex that was best on entry. inst->best may move to another
    // row during the loop, but row b is never moved, so this pointer remains valid as the centre.
    const double* vb = s[b];
    uint32_t total = inst->zhao && order != nullptr ? count : n + 1;
    for (uint32_t idx = 0; idx < total; idx++) {
        uint32_t j = inst->zhao && order != nullptr ? order[idx] : idx;
        if (j == b) continue;
        for (uint32_t k = 0; k < n; k++)
            s[j][k] = vb[k] + 0.5 * (s[j][k] - vb[k]);
        // Each vertex moved halfway to the centre halves the volume, so a full shrink with n = 2
        // multiplies mu by 0.25.
        inst->mu *= 0.5;
        inst->values[j] = evaluate(inst, s[j]);
        if (inst->stopped) return false;
        if (inst->values[j] < inst->values[inst->best]) inst->best = j;
        // The partial shrink ends at the first moved vertex whose value falls below the old worst,
        // which can save up to n-1 evaluations. If none does, all n vertices are moved as in the
        // full shrink.
        if (inst->zhao && order != nullptr && inst->values[j] < worstBefore) break;
    }
    return true;
}

bool allFinite(const double* x, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (!std::isfinite(x[i])) return false;
    return true;
}

} // namespace

// The evaluation limit bounds the number of rounds, as each one spends at least n+1 evaluations.
// The limit is tested between steps, so nEvals can end above maxEvals. Return code 2 leaves
// DBL_MAX in *bestValue, whatever earlier rounds found.
int optNelderMead(NelderMeadInstance* inst, double* start, double* result, double* bestValue) {
    uint32_t n = inst->n;
    inst->nEvals = inst->nIter = inst->nRestarts = 0;
    // Cleared so that an instance can be used again after a stop. gAborted_ is not cleared here:
    // if it is still set, the first evaluation ends the run.
    inst->stopped = 0;
    if (result != start) copyVector(result, start, n);
    // Returns before *bestValue is written, while result already holds the copy of start.
    if (!allFinite(start, n)) return 3;
    nm_log(inst, 0, 1, nullptr, "\nStarting Nelder-Mead algorithm\n");
    double bestSoFar = DBL_MAX;
    *bestValue = bestSoFar;
    double** s = inst->simplex;

    for (;;) {
        // A non-zero code is passed on unchanged, so an initSimplex function that returns 2, 3 or
        // -1 cannot be told apart from this function's own codes.
        int rc = inst->initSimplex(inst, start, s);
        if (rc != 0) return rc;
        for (uint32_t i = 0; i <= n; i++) {
            inst->values[i] = evaluate(inst, s[i]);
            if (inst->stopped) return 2;
        }
        findBestAndWorst(inst);
        if (inst->nRestarts == 0 && inst->values[inst->best] == DBL_MAX) return 3; // nowhere a finite value
        nm_log(inst, 1, 1, nullptr, nullptr);
        inst->mu = 1.0;

        uint32_t k = 0;
        for (; k < inst->maxIter; k++) {
            if (inst->nEvals >= inst->maxEvals) break;
            nm_log(inst, 0, 1, nullptr, "\n---------- iter %d (k=%d)\n\n", static_cast<int>(inst->nIter),
                   static_cast<int>(k));
            double fw0 = inst->values[inst->worst];
            int replaced = reflectExpandContractSimplex(inst);
            // Must come before the test of replaced: a stopped step also returns 0, and would
            // otherwise start a shrink.
            if (inst->stopped) return 2;
            if (replaced == 0 && !shrink(inst)) return 2;
            findWorst(inst);
            inst->nIter++;
            nm_log(inst, 2, 1, nullptr, nullptr);
            nm_log(inst, 7, 2, nullptr, nullptr);
            bool stop = false;
            if (inst->nEvals >= inst->maxEvals) {
                // The two convergence rules are skipped at the limit, since the code after the
                // loop returns -1 in any case.
                stop = true;
            } else if (!inst->noisy && replaced != 0) {
                nm_log(inst, 8, 2, &fw0, nullptr);
                // The change of the worst value is judged only after a replacement, not after a
                // shrink or with a noisy objective. Two vertices sharing the worst value also
                // satisfy it: with 1, 9 and 9, replacing one 9 by 3 leaves the worst at 9, a
                // change of 0. The check after the loop then decides whether to go on.
                if (std::fabs(inst->values[inst->worst] - fw0) < inst->ftol) stop = true;
            }
            if (!stop && woods(inst) < inst->xtol) stop = true;
            if (stop) {
                nm_log(inst, 0, 1, nullptr, "\nStopping criterion satisfied at k=%d\n", static_cast<int>(k));
                break;
            }
        }
        // Reaching the iteration limit ends only the round; the check below still runs and may
        // restart.
        if (k >= inst->maxIter) nm_log(inst, 0, 1, nullptr, "\niteration limit reached for current round\n");
        // Points into the simplex row, so the probes below change the vertex in place.
        double* vb = s[inst->best];
        if (inst->nEvals >= inst->maxEvals) {
            copyVector(result, vb, n);
            *bestValue = inst->values[inst->best];
            nm_log(inst, 0, 1, nullptr,
                   "\nNumber of function evaluations (%d) equals or exceeds the limit of %d\n",
                   static_cast<int>(inst->nEvals), static_cast<int>(inst->maxEvals));
            return -1;
        }

        nm_log(inst, 0, 1, nullptr, "\nchecking for global convergence:\n");
        bool passed = true;
        double fb = inst->values[inst->best];
        if (!inst->noisy) {
            for (uint32_t i = 0; i < n && passed; i++) {
                double xi = vb[i];
                for (double step : {inst->probeStep, -inst->probeStep}) {
                    vb[i] = xi + step;
                    double f = evaluate(inst, vb);
                    if (inst->stopped) return 2;
                    // Tested before f is compared, so the coordinate is put back and the point
                    // returned matches fb.
                    if (inst->nEvals >= inst->maxEvals) {
                        vb[i] = xi;
                        copyVector(result, vb, n);
                        *bestValue = fb;
                        nm_log(inst, 0, 1, nullptr,
                               "\nNumber of function evaluations (%d) equals or exceeds the limit of %d\n",
                               static_cast<int>(inst->nEvals), static_cast<int>(inst->maxEvals));
                        return -1;
                    }
                    // A strictly lower probe fails the check at once, and its changed coordinate
                    // stays in vb so that the next round starts from the lower point.
                    if (f < fb) {
                        passed = false;
                        break;
                    }
                }
                if (passed) vb[i] = xi;
            }
            nm_log(inst, 0, 1, nullptr, "\nverifyMinimum test %s\n",
                   passed ? "passed" : "failed; restarting...");
        } else {
            // Small probes say little under noise, so a noisy run converges when a restarted round
            // fails to improve on the best value so far. Rounds ending at 5.0, 4.2 and 4.3 stop
            // after the third and return 4.2, with result still holding the second round's point.
            passed = inst->nRestarts > 0 && bestSoFar <= fb;
            nm_log(inst, 0, 1, nullptr, "  y[b]  = %.10g\n  y_best = %.10g\n%s", fb, bestSoFar,
                   passed ? "  converged\n" : "");
        }
        if (fb < bestSoFar) {
            copyVector(result, vb, n);
            bestSoFar = fb;
        }
        if (passed) {
            *bestValue = bestSoFar;
            return 0;
        }
        inst->nRestarts++;
        // Overwrites the caller's array; a caller that needs its start point afterwards must keep
        // a copy.
        copyVector(start, vb, n);
    }
}
