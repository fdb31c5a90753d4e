// Distances from the matrix logarithm of a divergence matrix (GTR, K3P with
// separate transitions and transversions, custom classes with equal base
// frequencies), from its determinant (LogDet), and from the equation solver
// (custom classes with empirical frequencies, HKY85).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_passes.h"
#include "src/common/distance/distance_settings.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/hybrid.h"
#include "zek/numeric/linalg.h"
#include "zek/numeric/rate_diag.h"
#include "zek/numeric/safe_math.h"

namespace {

// Floor for eigenvalues, frequencies, row and column sums and determinants. Values below it are
// rejected, or raised to it in calcLogDetDist, before a logarithm or a division uses them.
constexpr double kZeroTol = 1e-10;
// The order matters: the purines get even numbers and the pyrimidines odd ones, and isTransition
// relies on that parity.
constexpr int A = 0, C = 1, G = 2, T = 3;

// Shape of the gamma correction of the running pass, read by mgfGamma (the
// transition-probability hook takes no extra argument).
double gShape = 0.0;

// The pairs of distinct states in the order AC, AG, AT, CG, CT, GT.
constexpr int kPairK[6] = {A, A, A, C, C, G};
constexpr int kPairL[6] = {C, G, T, G, T, T};

// Equal parity means both states are purines or both are pyrimidines: A = 0 and G = 2 give true, A
// = 0 and C = 1 give false. Equal states also give true, so callers rule out k == l first.
bool isTransition(int k, int l) {
    return (k & 1) == (l & 1);
}

// Values of the matrix logarithm that callers ask for.
struct LogResult {
    double total = 0.0;
    // Parts of total from transitions and transversions. They stay 0 on the short path of
    // matrixLog, which reads only the diagonal.
    double ti = 0.0, tv = 0.0;
    double rates[4][4] = {}; // with wantRates: pi_k L[k][l] / pi_k off the diagonal
};

// L = U diag(f(lambda)) U^-1 of M = Pi^-1 F, decomposed with respect to pi.
// A non-positive eigenvalue means the pair is beyond what the model can
// explain (the logarithm does not exist): 1, as for a failed decomposition.
int matrixLog(double** F, const double* pi, MatrixDiag* md, DistCorrectionFxn f, double shape, bool wantRates,
              bool wantSplit, LogResult& out) {
    // Dividing row k by pi[k] turns joint frequencies into conditional ones; the rows sum to 1
    // when pi holds the row sums of F. Callers pass a symmetric F, so pi[k] M[k][l] equals pi[l]
    // M[l][k].
    double mRows[4][4];
    double* M[4];
    for (int k = 0; k < 4; ++k) {
        M[k] = mRows[k];
        for (int l = 0; l < 4; ++l)
            mRows[k][l] = F[k][l] / pi[k];
    }
    if (diagonalizeRateMatrix(M, nullptr, pi, md) != 0) return 1;
    double fl[4];
    for (int m = 0; m < 4; ++m) {
        const double lambda = md->eigenvalues[m];
        // The negated comparison also rejects a NaN eigenvalue, which a plain lambda <= kZeroTol
        // would let through.
        if (!(lambda > kZeroTol)) return 1;
        fl[m] = f(lambda, shape);
    }
    // One entry of U diag(fl) W^T. W is indexed [l][m], so its transpose takes the place of U^-1.
    auto L = [&](int k, int l) {
        double s = 0.0;
        for (int m = 0; m < 4; ++m)
            s += md->U[k][m] * fl[m] * md->W[l][m];
        return s;
    };
    out = LogResult{};
    // When each row of L sums to 0, minus the weighted diagonal equals the weighted sum off the
    // diagonal. The plain distance therefore needs 4 entries of L in place of 12.
    if (!wantRates && !wantSplit) {
        for (int k = 0; k < 4; ++k)
            out.total -= pi[k] * L(k, k);
        return 0;
    }
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            if (k == l) continue;
            const double g = pi[k] * L(k, l);
            if (wantRates) out.rates[k][l] = g / pi[k];
            out.total += g;
            (isTransition(k, l) ? out.ti : out.tv) += g;
        }
    return 0;
}

// The distance from the matrix logarithm of F with frequencies pi; F is
// changed when resetDiagonal is set.  With rateOut, the mean exchangeability
// of each of the K classes (pairClass: class of each pair AC ... GT) is
// stored there.  -1 when undefined.
double calcEirDistance_Dna(double** F, const double* pi, DCalcData* run, int subst, bool resetDiagonal, int K,
                           const int* pairClass, double* rateOut) {
    // Makes row k sum to pi[k] again after the off-diagonal cells were replaced. With pi[k] = 0.25
    // and 0.05 off the diagonal, the diagonal becomes 0.20 and M[k][k] 0.8.
    if (resetDiagonal)
        for (int k = 0; k < 4; ++k) {
            double off = 0.0;
            for (int l = 0; l < 4; ++l)
                if (l != k) off += F[k][l];
            F[k][k] = pi[k] - off;
        }
    LogResult r;
    // A request for rates takes precedence over the split: with rateOut set, subst is ignored and
    // the total distance is returned.
    if (matrixLog(F, pi, run->diag, run->f, run->shape, rateOut != nullptr, rateOut == nullptr && subst != 0,
                  r) != 0)
        return -1.0;
    if (rateOut == nullptr && subst != 0) {
        switch (subst) {
        case 1:
            return r.tv;
        case 2:
            return std::max(0.0, r.ti);
        default:
            // The ratio has no value without transversions, hence -1. A slightly negative
            // transition part is raised to 0 first.
            return r.tv <= 0.0 ? -1.0 : std::max(0.0, r.ti) / r.tv;
        }
    }
    if (rateOut != nullptr) {
        int count[6] = {};
        for (int c = 0; c < K; ++c)
            rateOut[c] = 0.0;
        for (int p = 0; p < 6; ++p) {
            const int k = kPairK[p], l = kPairL[p];
            // Dividing by the frequency of the target state leaves the exchangeability, which can
            // be compared between the pairs of one class.
            rateOut[pairClass[p]] += r.rates[k][l] / pi[l];
            ++count[pairClass[p]];
        }
        for (int c = 0; c < K; ++c)
            if (count[c] > 0) rateOut[c] /= count[c];
    }
    return r.total;
}

// Each pair's off-diagonal cells get the class total spread in proportion to
// pi_k pi_l: the matrix then fits a model with one rate per class.
void poolDivergenceByClass(double** F, const double* pi, const int* pairClass, int K) {
    // O is the observed divergence of each class and E what the frequencies alone predict. Two
    // pairs in one class with O = 0.08 and all pi 0.25 give E = 0.25, so each of their four cells
    // gets 0.08 * 0.0625 / 0.25 = 0.02, and the class total stays 0.08.
    double O[6] = {}, E[6] = {};
    for (int p = 0; p < 6; ++p) {
        const int k = kPairK[p], l = kPairL[p];
        O[pairClass[p]] += F[k][l] + F[l][k];
        E[pairClass[p]] += 2.0 * pi[k] * pi[l];
    }
    for (int p = 0; p < 6; ++p) {
        const int k = kPairK[p], l = kPairL[p], c = pairClass[p];
        // The diagonal is left as it was, so F no longer fits pi until calcEirDistance_Dna resets
        // it. Callers pass resetDiagonal for that reason.
        F[k][l] = F[l][k] = E[c] > 0.0 ? O[c] * pi[k] * pi[l] / E[c] : 0.0;
    }
    (void)K;
}

// Averages row and column sums, which gives one frequency vector for both taxa. It sums to 1 when
// F does.
void pairFrequencies(double** F, double* pi) {
    for (int k = 0; k < 4; ++k) {
        double s = 0.0;
        for (int l = 0; l < 4; ++l)
            s += F[k][l] + F[l][k];
        pi[k] = s / 2.0;
    }
}

// Class layout of `class`: the letters that occur renumbered in alphabetical
// order.  Returns K.
int customClasses(const int32_t* substClass, int* pairClass) {
    // -1 marks a letter that does not occur and 0 one that does; the next loop replaces each 0 by
    // its class number. Classes {0, 2, 0, 0, 2, 0} give K = 2 and pairClass {0, 1, 0, 0, 1, 0}.
    int number[32];
    std::fill(number, number + 32, -1);
    for (int p = 0; p < 6; ++p)
        if (substClass[p] >= 0 && substClass[p] < 32) number[substClass[p]] = 0;
    int K = 0;
    for (int& v : number)
        if (v == 0) v = K++;
    // A code outside 0 to 31 falls into class 0, so pairClass stays a valid index into the
    // six-entry class arrays.
    for (int p = 0; p < 6; ++p)
        pairClass[p] = substClass[p] >= 0 && substClass[p] < 32 ? number[substClass[p]] : 0;
    return K;
}

double mgfGamma(double t) {
    const double a = gShape;
    if (a - t <= 0.0) return 0.0;
    return pow_safe((a - t) / a, -a);
}

// Everything the residual function needs.
struct SolveBlock {
    double pi[4];
    // Divergence of each class, both directions of a pair added up; the target the solver tries to
    // reproduce.
    double observed[6];
    int pairClass[6];
    int classOf[4][4];
    int K;
    // Class whose rate is held at 1. Only relative rates can be told apart, so the solver varies
    // the distance and the K - 1 other rates.
    int fixed;
    bool hky;
    bool gamma;
    // Borrowed from the run and overwritten by each decomposition during the solve.
    MatrixDiag* md;
};

// P(k -> l) after distance d under the class rates of x.  0; 1 when the
// rate matrix could not be decomposed; 2 when the rates give no usable rate
// matrix (a zero or non-finite total rate), which only ends this pair.
int transitionProbabilities(const SolveBlock& b, const double* x, double P[4][4]) {
    // Layout of x: the distance first, then the rates of the classes other than b.fixed in class
    // order.
    const double d = x[0];
    if (b.hky) {
        const double kappa = x[1];
        const double piR = b.pi[A] + b.pi[G], piY = b.pi[C] + b.pi[T];
        // Scales the rates to a mean of one substitution per site, so that d is a distance. Equal
        // frequencies and kappa = 1 give 1 / (2 * 0.375) = 4/3.
        const double beta = 1.0 / (2.0 * (kappa * (b.pi[A] * b.pi[G] + b.pi[C] * b.pi[T]) + piR * piY));
        auto g = [&](double t) { return b.gamma ? mgfGamma(t) : std::exp(t); };
        const double E1 = g(-beta * d);
        for (int k = 0; k < 4; ++k) {
            const double Pk = (k == A || k == G) ? piR : piY;
            // Pk is the frequency sum of the group that holds k. With kappa = 1 the exponent
            // equals that of E1, and the three cases below reduce to a model with a single rate.
            const double E2 = g(-beta * d * (1.0 + Pk * (kappa - 1.0)));
            for (int l = 0; l < 4; ++l) {
                const double pl = b.pi[l];
                const double Pl = (l == A || l == G) ? piR : piY;
                if (l == k)
                    P[k][l] = pl + pl * (1.0 / Pl - 1.0) * E1 + ((Pl - pl) / Pl) * E2;
                else if (isTransition(k, l))
                    P[k][l] = pl + pl * (1.0 / Pl - 1.0) * E1 - (pl / Pl) * E2;
                else
                    P[k][l] = pl * (1.0 - E1);
            }
        }
        return 0;
    }
    double rate[6];
    // v walks through x and skips the fixed class. With K = 3 and fixed = 1, rate becomes {x[1],
    // 1, x[2]}.
    for (int c = 0, v = 1; c < b.K; ++c)
        rate[c] = c == b.fixed ? 1.0 : x[v++];
    double qRows[4][4];
    double* Q[4];
    double scale = 0.0;
    for (int k = 0; k < 4; ++k) {
        Q[k] = qRows[k];
        double row = 0.0;
        for (int l = 0; l < 4; ++l) {
            if (l == k) continue;
            qRows[k][l] = b.pi[l] * rate[b.classOf[k][l]];
            row += qRows[k][l];
        }
        qRows[k][k] = -row;
        scale += b.pi[k] * row;
    }
    // Tested before the division below. The solver may try rates that cancel out or overflow, and
    // isfinite also catches NaN.
    if (scale == 0.0 || !std::isfinite(scale)) return 2;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l)
            qRows[k][l] /= scale;
    if (diagonalizeRateMatrix(Q, nullptr, b.pi, b.md) != 0) return 1;
    double pRows[4][4];
    double* Pp[4] = {pRows[0], pRows[1], pRows[2], pRows[3]};
    calcExpAt(b.md, d, b.gamma ? mgfGamma : exp_safe, nullptr, Pp);
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l)
            P[k][l] = pRows[k][l];
    return 0;
}

// Residuals: the observed divergence of each class minus the expected one.
void solveCustomDist(int n, const double* x, double* residuals, void* userdata, int* iflag) {
    const SolveBlock& b = *static_cast<const SolveBlock*>(userdata);
    double P[4][4];
    const int failure = transitionProbabilities(b, x, P);
    // By the MINPACK convention a negative iflag ends the solve. Code -2 leaves the abort status
    // alone, so only this pair becomes undefined; the branch below also sets that status.
    if (failure == 2) {
        *iflag = -2;
        return;
    }
    if (failure != 0) {
        myprintf("\nDistance calculation aborted due to numerical problems.\n");
        setAbortedStatus(-1);
        *iflag = -1;
        return;
    }
    double expected[6] = {};
    for (int p = 0; p < 6; ++p) {
        const int k = kPairK[p], l = kPairL[p];
        // Both directions are added, matching how b.observed is summed, so that the two can be
        // subtracted.
        expected[b.pairClass[p]] += b.pi[k] * P[k][l] + b.pi[l] * P[l][k];
    }
    // n equals the number of classes, for HKY85 as well as for custom classes, so there are as
    // many equations as unknowns.
    for (int c = 0; c < n; ++c)
        residuals[c] = b.observed[c] - expected[c];
}

// The K2P guess of the transition/transversion rate ratio.
double guessKappa(double P, double Q) {
    // With P = 0.2 and Q = 0.1, x1 is 0.8 and x2 is 0.5, which gives 2 ln 0.5 / ln 0.8 - 1 = 5.2.
    // Without transversions ln x1 would be 0, so a huge value stands for the unbounded ratio.
    const double x1 = 1.0 - 2.0 * Q;
    if (x1 < kZeroTol) return 1.0;
    const double x2 = 1.0 - 2.0 * P - Q;
    if (x2 > kZeroTol && x1 < 0.9999999999) return 2.0 * std::log(x2) / std::log(x1) - 1.0;
    return 1e37;
}

// Starting values, the solve, and the subst variants of custom and HKY85.
double finishCustomDistance(double** F, SolveBlock& b, int subst, DCalcData* run) {
    // An identical pair skips the solver: d stays 0 and x keeps its ones. The tail below still
    // runs and returns 0 for either part and -1 for the ratio.
    bool allZero = true;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l)
            if (k != l && F[k][l] != 0.0) allZero = false;
    const int n = b.hky ? 2 : b.K;
    double x[6] = {1, 1, 1, 1, 1, 1};
    double d = 0.0;
    bool solved = allZero;
    if (!allZero && b.hky) {
        b.fixed = 0;
        const double f84 = calcF84Dist(F, 0, run->f, run->shape);
        // An undefined F84 distance only costs a good starting point; the solve then starts from
        // 1.
        x[0] = f84 < 0.0 ? 1.0 : f84;
        const double P = F[A][G] + F[G][A] + F[C][T] + F[T][C];
        double Q = 0.0;
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l)
                if (k != l && !isTransition(k, l)) Q += F[k][l];
        x[1] = guessKappa(P, Q);
    } else if (!allZero) {
        double pooledRows[4][4];
        // Works on a copy, because both the pooling and the diagonal reset write to their matrix.
        double* pooled[4];
        for (int k = 0; k < 4; ++k) {
            pooled[k] = pooledRows[k];
            for (int l = 0; l < 4; ++l)
                pooledRows[k][l] = F[k][l];
        }
        poolDivergenceByClass(pooled, b.pi, b.pairClass, b.K);
        double r[6];
        // r is filled only when the logarithm exists, so it may be read only after d0 is known not
        // to be -1.
        const double d0 = calcEirDistance_Dna(pooled, b.pi, run, 0, true, b.K, b.pairClass, r);
        b.fixed = 0;
        // With one class there is no rate to solve for, and the logarithm of the pooled matrix
        // already gives the answer.
        if (b.K < 2) {
            if (d0 < 0.0) return -1.0;
            d = d0;
            solved = true;
        } else if (d0 > kZeroTol) {
            // The class with a rate nearest 1 becomes the unit. Rates {0.9, 3.0} fix class 0 and
            // start the other at 3.0 / 0.9 = 3.33. If d0 is undefined or close to 0, class 0 stays
            // fixed and everything starts from 1.
            double best = DBL_MAX;
            for (int c = 0; c < b.K; ++c)
                if (std::fabs(r[c] - 1.0) < best) {
                    best = std::fabs(r[c] - 1.0);
                    b.fixed = c;
                }
            x[0] = d0;
            for (int c = 0, v = 1; c < b.K; ++c)
                if (c != b.fixed) x[v++] = r[c] / r[b.fixed];
        }
    }
    if (!solved) {
        // Sized for the largest case, six classes: r holds the packed triangle of 6 * 7 / 2 = 21
        // entries.
        double fvec[6], diag[6], r[21], qtf[6], wa1[6], wa2[6], wa3[6], wa4[6];
        double fjacRows[6][6];
        double* fjac[6];
        for (int k = 0; k < 6; ++k)
            fjac[k] = fjacRows[k];
        int nfev = 0;
        // n is at least 2 here, since fewer classes were settled above, so the limits built from n
        // - 1 are positive. In the MINPACK convention info 1 means convergence; other outcomes
        // make the pair undefined.
        const int info = hybrid(solveCustomDist, n, x, fvec, 1e-8, 200 * (n - 1), n - 1, n - 1, DBL_EPSILON,
                                diag, 1, 100.0, &nfev, fjac, r, qtf, wa1, wa2, wa3, wa4, &b, nullptr);
        if (getAbortedStatus() != 0 || info != 1) return -1.0;
        d = x[0];
    }
    if (subst == 0) return d;
    // Class rates: 1 for the fixed class, the solved (or starting) values
    // for the others.
    double rate[6];
    for (int c = 0, v = 1; c < b.K; ++c)
        rate[c] = c == b.fixed ? 1.0 : x[v++];
    double R[4][4] = {};
    double norm = 0.0;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l)
            if (k != l) {
                R[k][l] = b.pi[l] * rate[b.classOf[k][l]];
                // norm is the mean rate. Dividing by it makes the shares below add up to 1, so ti
                // and tv together give d.
                norm += b.pi[k] * R[k][l];
            }
    double ti = 0.0, tv = 0.0;
    if (norm > 0.0)
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l)
                if (k != l) (isTransition(k, l) ? ti : tv) += b.pi[k] * R[k][l] / norm * d;
    ti = std::max(0.0, ti);
    switch (subst) {
    case 1:
        return tv;
    case 2:
        return ti;
    default:
        return tv <= 0.0 ? -1.0 : ti / tv;
    }
}

// Symmetric lookup from an ordered pair of states to its class. The diagonal is filled only to
// have a value, as readers skip it.
void fillClassTable(SolveBlock& b) {
    for (int k = 0; k < 4; ++k)
        b.classOf[k][k] = 0;
    for (int p = 0; p < 6; ++p)
        b.classOf[kPairK[p]][kPairL[p]] = b.classOf[kPairL[p]][kPairK[p]] = b.pairClass[p];
}

} // namespace

// Computes -(1/n)(ln det F - half the sum of the logs of all row and column sums). For F = {0.4,
// 0.1; 0.1, 0.4} the determinant is 0.15 and the sums are 0.5, which gives -(ln 0.15 - ln 0.25) /
// 2 = 0.255.
double calcLogDetDist(double** F, int n) {
    if (n <= 0 || n > 64) return -1.0;
    double logSums = 0.0;
    for (int k = 0; k < n; ++k) {
        double r = 0.0, c = 0.0;
        for (int l = 0; l < n; ++l) {
            r += F[k][l];
            c += F[l][k];
        }
        // An absent state has a zero sum; the floor keeps its logarithm finite.
        logSums += log_safe(std::max(r, kZeroTol)) + log_safe(std::max(c, kZeroTol));
    }
    double det;
    if (n == 2) {
        det = F[0][0] * F[1][1] - F[0][1] * F[1][0];
    } else {
        // The factorization gets its own copy, so the caller's F is not touched.
        std::vector<double> block(size_t(n) * n);
        std::vector<double*> rows(static_cast<size_t>(n));
        std::vector<int32_t> ipiv(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            rows[size_t(k)] = block.data() + size_t(k) * n;
            for (int l = 0; l < n; ++l)
                rows[size_t(k)][l] = F[k][l];
        }
        if (computeLUfactorization(rows.data(), uint32_t(n), ipiv.data(), &det) != 0) return -1.0;
    }
    // Rejects negative determinants as well as those close to 0, for which the logarithm has no
    // usable value.
    if (det < kZeroTol) return -1.0;
    return -(1.0 / n) * (std::log(det) - 0.5 * logSums);
}

double calcK3PDistTiTv(double** F, int subst, DCalcData* run) {
    const double P = F[A][G] + F[G][A] + F[C][T] + F[T][C];
    const double Q1 = F[A][T] + F[T][A] + F[C][G] + F[G][C];
    const double Q2 = F[A][C] + F[C][A] + F[G][T] + F[T][G];
    if (P <= 0.0 && Q1 <= 0.0 && Q2 <= 0.0) return 0.0;
    if (run->diag == nullptr && (run->diag = allocMatrixDiag(4, 0, 1, 0, 0)) == nullptr) return -1.0;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            if (k == l) continue;
            // Each of the three kinds covers four ordered cells, so a quarter goes to each: P =
            // 0.08 puts 0.02 into AG, GA, CT and TC. The result is symmetric, as matrixLog needs.
            if (isTransition(k, l))
                F[k][l] = P / 4.0;
            else if ((k == A && l == T) || (k == T && l == A) || (k == C && l == G) || (k == G && l == C))
                F[k][l] = Q1 / 4.0;
            else
                F[k][l] = Q2 / 4.0;
        }
    const double pi[4] = {0.25, 0.25, 0.25, 0.25};
    return calcEirDistance_Dna(F, pi, run, subst, true, 0, nullptr, nullptr);
}

double calcGTRDist(double** F, int subst, DCalcData* run) {
    double pi[4] = {};
    for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < k; ++l) {
            // The model is reversible, so both directions are averaged. Frequencies are summed
            // from the averaged cells and thus match the rows of F, which is why no diagonal reset
            // is asked for below.
            const double m = (F[k][l] + F[l][k]) / 2.0;
            F[k][l] = F[l][k] = m;
            pi[k] += m;
            pi[l] += m;
        }
        pi[k] += F[k][k];
        if (pi[k] < kZeroTol) return -1.0;
    }
    return calcEirDistance_Dna(F, pi, run, subst, false, 0, nullptr, nullptr);
}

double calcCustomDist(double** F, int subst, DCalcData* run) {
    SolveBlock b{};
    b.K = customClasses(run->dm->substClass, b.pairClass);
    fillClassTable(b);
    b.md = run->diag;
    b.gamma = run->shape > 0.0;
    // With equal frequencies the pooled matrix has a direct solution by its logarithm. Otherwise
    // the observed class totals are handed to the solver.
    if (run->dm->baseFreq == 0) {
        for (double& p : b.pi)
            p = 0.25;
        poolDivergenceByClass(F, b.pi, b.pairClass, b.K);
        return calcEirDistance_Dna(F, b.pi, run, subst, true, b.K, b.pairClass, nullptr);
    }
    pairFrequencies(F, b.pi);
    for (double p : b.pi)
        if (p < kZeroTol) return -1.0;
    for (int p = 0; p < 6; ++p)
        b.observed[b.pairClass[p]] += F[kPairK[p]][kPairL[p]] + F[kPairL[p]][kPairK[p]];
    return finishCustomDistance(F, b, subst, run);
}

double calcHKY85Dist(double** F, int subst, DCalcData* run) {
    SolveBlock b{};
    b.K = 2;
    b.hky = true;
    // Transversions become class 0, which finishCustomDistance holds at rate 1, so that x[1] is
    // kappa, the relative rate of class 1.
    for (int p = 0; p < 6; ++p)
        b.pairClass[p] = isTransition(kPairK[p], kPairL[p]) ? 1 : 0;
    fillClassTable(b);
    b.md = run->diag;
    b.gamma = run->shape > 0.0;
    pairFrequencies(F, b.pi);
    const double piR = b.pi[A] + b.pi[G], piY = b.pi[C] + b.pi[T];
    // Zero frequency sums leave the closed form undefined.
    if (piR < kZeroTol || piY < kZeroTol) return -1.0;
    for (int p = 0; p < 6; ++p)
        b.observed[b.pairClass[p]] += F[kPairK[p]][kPairL[p]] + F[kPairL[p]][kPairK[p]];
    return finishCustomDistance(F, b, subst, run);
}

double calcModelDistance(double** F, uint32_t type, int subst, DCalcData* run) {
    // The workspace is allocated for the first pair and kept in run for the following ones.
    if (run->diag == nullptr && (run->diag = allocMatrixDiag(4, 0, 1, 0, 0)) == nullptr) return -1.0;
    // Must precede the dispatch, because mgfGamma reads the shape from this variable during the
    // solve.
    gShape = run->shape;
    switch (type) {
    case kDistK3P:
        return calcK3PDistTiTv(F, subst, run);
    case kDistGTR:
        return calcGTRDist(F, subst, run);
    case kDistCustom:
        return calcCustomDist(F, subst, run);
    case kDistHKY85:
        return calcHKY85Dist(F, subst, run);
    default:
        return -1.0;
    }
}
