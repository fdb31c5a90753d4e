/*
 * Fills the lower triangle of a distance matrix for DNA, standard and other discrete data. For
 * model distances, each pair of taxa is first reduced to a normalized divergence matrix F by
 * calcFxy or its packed counterpart, and a correction formula then turns F into a distance, with
 * -1 for undefined. Absolute, character-difference and restriction-site distances read the cells
 * directly. Every pass reports its pairs to a PairTally, whose finish step applies the
 * undefined-distance rule and marks the matrix valid. A pass returns 0 when done, 1 on error and 2
 * when stopped, and a stopped pass skips that finish step.
 */
#include "src/common/distance/distance_passes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/common/data/engine_calls.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_settings.h"
#include "zek/base/int_set.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

// Must run before the first pair. rows points into F, so F must not be resized or the object
// copied afterwards without setting the pointers again.
void DivergenceWork::init(int states, int codes) {
    n = states;
    nCodes = codes;
    counts.assign(size_t(n) * n, 0.0);
    work.assign(size_t(n) * n, 0.0);
    F.assign(size_t(n) * n, 0.0);
    rows.resize(size_t(n));
    for (int k = 0; k < n; ++k)
        rows[size_t(k)] = F.data() + size_t(k) * n;
    // One cell for each ordered pair of codes, kept at zero between pairs. Only the cells listed
    // in touched are cleared, which saves sweeping the whole table each time.
    amb.assign(size_t(codes) * codes, 0.0);
    touched.clear();
    rowSum.assign(size_t(n), 0.0);
    colSum.assign(size_t(n), 0.0);
}

namespace {

// Arguments of a logarithm below this count as saturated, and distances within it of zero are
// stored as zero.
constexpr double kZeroTol = 1e-10;

// The states a code allows: all for the missing code, the set's states for
// an ambiguity code, else the state itself.
uint64_t candidates(const CompressedPatterns* cp, int code) {
    return cp->codeMasks[code];
}

// Spreads the ambiguous pairs (w.touched) over the states; returns the
// weight placed.
double adjustForAmbig(DivergenceWork& w, const CompressedPatterns* cp, double total) {
    const int n = w.n;
    // Row and column frequencies of the unambiguous part, needed when the observed cells give no
    // guidance.
    for (int k = 0; k < n; ++k)
        w.rowSum[size_t(k)] = w.colSum[size_t(k)] = 0.0;
    for (int s = 0; s < n; ++s)
        for (int t = 0; t < n; ++t) {
            const double f0 = w.counts[size_t(s) * n + t] / total;
            w.rowSum[size_t(s)] += f0;
            w.colSum[size_t(t)] += f0;
        }
    double placed = 0.0;
    for (int e : w.touched) {
        // The cell is emptied as it is read, which leaves amb clean for the next pair of taxa.
        const double wt = w.amb[size_t(e)];
        w.amb[size_t(e)] = 0.0;
        // Undoes the index x * nCodes + y built in calcFxy.
        const int x = e / w.nCodes, y = e % w.nCodes;
        const uint64_t sx = candidates(cp, x), sy = candidates(cp, y);
        double s1 = 0.0, s2 = 0.0;
        // Walks the set bits: ctz gives the lowest state and a &= a - 1 removes it.
        for (uint64_t a = sx; a != 0; a &= a - 1) {
            const int s = __builtin_ctzll(a);
            for (uint64_t b = sy; b != 0; b &= b - 1) {
                const int t = __builtin_ctzll(b);
                s1 += w.counts[size_t(s) * n + t] / total;
                s2 += w.rowSum[size_t(s)] * w.colSum[size_t(t)];
            }
        }
        // Neither the cells nor the frequencies support these states. The weight is dropped and
        // left out of placed, so the total does not count it either.
        if (s1 == 0.0 && s2 == 0.0) continue;
        for (uint64_t a = sx; a != 0; a &= a - 1) {
            const int s = __builtin_ctzll(a);
            for (uint64_t b = sy; b != 0; b &= b - 1) {
                const int t = __builtin_ctzll(b);
                // Shares follow the observed cells, or the products of frequencies when those
                // cells are empty. For A against {A, G} with counts AA = 8 and AG = 2, a weight of
                // 1 adds 0.8 to AA and 0.2 to AG. Reading counts while writing work keeps the
                // result independent of the order of the pairs.
                const double share = s1 != 0.0 ? (w.counts[size_t(s) * n + t] / total) / s1
                                               : w.rowSum[size_t(s)] * w.colSum[size_t(t)] / s2;
                w.work[size_t(s) * n + t] += wt * share;
            }
        }
        placed += wt;
    }
    w.touched.clear();
    return placed;
}

} // namespace

double calcFxy(DivergenceWork& w, const CompressedPatterns* cp, int i, int j, bool infer, double pInvar,
               int removeFreq, const double* invarFreqs) {
    const int n = w.n;
    std::fill(w.counts.begin(), w.counts.end(), 0.0);
    const uint8_t* ri = cp->taxRows[i];
    const uint8_t* rj = cp->taxRows[j];
    const double* wts = cp->patWeights;
    double total = 0.0;
    w.touched.clear();
    for (uint32_t p = 0; p < cp->nPatterns; ++p) {
        const int x = ri[p], y = rj[p];
        // Codes below n are single states, n is missing data and higher codes are ambiguities. A
        // site missing in both taxa says nothing about the pair and is skipped even with infer.
        if (x < n && y < n) {
            w.counts[size_t(x) * n + y] += wts[p];
            total += wts[p];
        } else if (infer && !(x == n && y == n)) {
            const int e = x * w.nCodes + y;
            // An empty cell means the pair of codes is new, so it is listed once. A zero weight
            // could list it again, which is harmless because the first visit in adjustForAmbig
            // clears the cell.
            if (w.amb[size_t(e)] == 0.0) w.touched.push_back(e);
            w.amb[size_t(e)] += wts[p];
        }
    }
    return finishFxy(w, cp, total, pInvar, removeFreq, invarFreqs);
}

double finishFxy(DivergenceWork& w, const CompressedPatterns* cp, double total, double pInvar, int removeFreq,
                 const double* invarFreqs) {
    const int n = w.n;
    // Nothing to normalize: 0 tells the caller that the pair has no shared data. F still holds the
    // previous pair then and must not be read. The pending ambiguous weights are cleared, or they
    // would leak into the next pair.
    if (total <= 0.0) {
        for (int e : w.touched)
            w.amb[size_t(e)] = 0.0;
        w.touched.clear();
        return 0.0;
    }
    const bool spread = !w.touched.empty();
    const bool invar = pInvar > 0.0;
    const double* source = w.counts.data();
    // counts must stay unchanged while ambiguities are spread, so changes go to a copy. Without
    // them the copy is skipped.
    if (spread || invar) {
        w.work = w.counts;
        source = w.work.data();
    }
    if (spread) total += adjustForAmbig(w, cp, total);
    if (invar) {
        // Takes the invariable share out of the diagonal only, as those sites cannot differ. With
        // total 100, pInvar 0.2, four states and an even split, each diagonal cell loses 5 and the
        // total becomes 80.
        const double removed = pInvar * total;
        for (int k = 0; k < n; ++k)
            w.work[size_t(k) * n + k] -= removeFreq == 0 ? invarFreqs[k] * removed : removed / n;
        total -= removed;
    }
    // F sums to 1 after this, as the corrections below assume.
    for (size_t k = 0; k < size_t(n) * n; ++k)
        w.F[k] = source[k] / total;
    return total;
}

// ---------------------------------------------------------------------------
// Corrections

namespace {

constexpr int A = 0, C = 1, G = 2, T = 3;

struct Freqs {
    double pi[4];
    double piR, piY;
};

// The mean of row and column sums, so neither taxon of the pair is favoured.
Freqs pairFreqs(double** F) {
    Freqs q{};
    for (int k = 0; k < 4; ++k) {
        double r = 0.0, c = 0.0;
        for (int l = 0; l < 4; ++l) {
            r += F[k][l];
            c += F[l][k];
        }
        q.pi[k] = (r + c) / 2.0;
    }
    q.piR = q.pi[A] + q.pi[G];
    q.piY = q.pi[C] + q.pi[T];
    return q;
}

double transitions(double** F) {
    return F[A][G] + F[G][A] + F[C][T] + F[T][C];
}

double transversions(double** F) {
    return F[A][C] + F[C][A] + F[A][T] + F[T][A] + F[C][G] + F[G][C] + F[G][T] + F[T][G];
}

// Rounding can make this slightly negative for identical rows, so callers test p <= 0, clamp it,
// or leave it to PairTally::store.
double pDiff(double** F, int n) {
    double same = 0.0;
    for (int k = 0; k < n; ++k)
        same += F[k][k];
    return 1.0 - same;
}

} // namespace

double calcPDist_Dna(double** F, int subst) {
    const double P = transitions(F), Q = transversions(F);
    // The codes of subst used by the corrections here: 1 transversions, 2 transitions, 3 their
    // ratio, anything else the whole distance. The ratio is undefined without transversions.
    switch (subst) {
    case 1:
        return Q;
    case 2:
        return std::max(0.0, P);
    case 3:
        return Q <= 0.0 ? -1.0 : std::max(0.0, P) / Q;
    default:
        return std::max(pDiff(F, 4), 0.0);
    }
}

double calcPDist_generic(double** F, int n) {
    return pDiff(F, n);
}

double calcJCDist(double** F, int subst, DistCorrectionFxn f, double shape) {
    const double p = pDiff(F, 4);
    if (p <= 0.0) return 0.0;
    // Reaches 0 at p = 0.75, the difference expected between random sequences, where the distance
    // is undefined. For p = 0.3, x is 0.6 and with the plain logarithm the distance is -0.75 ln
    // 0.6 = 0.383.
    const double x = 1.0 - 4.0 * p / 3.0;
    if (x <= 0.0) return -1.0;
    switch (subst) {
    case 1:
        // Four of the six kinds of change are transversions, so they take 0.5 of the 0.75 and
        // transitions 0.25; the ratio is the constant 0.5.
        return -0.5 * f(x, shape);
    case 2:
        return -0.25 * f(x, shape);
    case 3:
        return 0.5;
    default:
        return -0.75 * f(x, shape);
    }
}

double calcJCDist_generic(double** F, int n, DistCorrectionFxn f, double shape) {
    const double p = pDiff(F, n);
    if (p <= 0.0) return 0.0;
    // Limit of p for n equally frequent states: 0.5 for two states and 0.75 for four, which gives
    // calcJCDist.
    const double b = double(n - 1) / n;
    const double x = 1.0 - p / b;
    if (x <= 0.0) return -1.0;
    return -b * f(x, shape);
}

double calcF81Dist(double** F, int subst, DistCorrectionFxn f, double shape) {
    const double p = pDiff(F, 4);
    if (p <= 0.0) return 0.0;
    const Freqs q = pairFreqs(F);
    // Probability that two random draws differ. Equal frequencies give 0.75 and with it the
    // Jukes-Cantor formula.
    double B = 1.0;
    for (double v : q.pi)
        B -= v * v;
    if (B <= 0.0) return -1.0;
    const double x = 1.0 - p / B;
    if (x < kZeroTol) return -1.0;
    // 2 * ti and 2 * piR * piY add up to B, so the two parts add up to the whole distance. In the
    // ratio the logarithm cancels.
    const double ti = q.pi[A] * q.pi[G] + q.pi[C] * q.pi[T];
    switch (subst) {
    case 1:
        return -2.0 * q.piR * q.piY * f(x, shape);
    case 2:
        return -2.0 * ti * f(x, shape);
    case 3:
        return q.piR * q.piY <= 0.0 ? -1.0 : ti / (q.piR * q.piY);
    default:
        return -B * f(x, shape);
    }
}

double calcF81Dist_generic(double** F, int n, DistCorrectionFxn f, double shape) {
    const double p = pDiff(F, n);
    if (p <= 0.0) return 0.0;
    double B = 1.0;
    for (int k = 0; k < n; ++k) {
        double r = 0.0, c = 0.0;
        for (int l = 0; l < n; ++l) {
            r += F[k][l];
            c += F[l][k];
        }
        const double pi = (r + c) / 2.0;
        B -= pi * pi;
    }
    if (B <= 0.0) return -1.0;
    const double x = 1.0 - p / B;
    if (x < kZeroTol) return -1.0;
    return -B * f(x, shape);
}

double calcTajimaNeiDist(double** F, DistCorrectionFxn f, double shape) {
    const double p = pDiff(F, 4);
    if (p <= 0.0) return 0.0;
    const Freqs q = pairFreqs(F);
    // Each frequency product divides a term of h below, so a single absent state makes the pair
    // undefined.
    for (double v : q.pi)
        if (v < kZeroTol) return -1.0;
    double h = 0.0, sumSq = 0.0;
    for (int k = 0; k < 4; ++k) {
        sumSq += q.pi[k] * q.pi[k];
        for (int l = k + 1; l < 4; ++l) {
            const double x = F[k][l] + F[l][k];
            h += x * x / (2.0 * q.pi[k] * q.pi[l]);
        }
    }
    if (h < kZeroTol) return -1.0;
    // b adapts to how the differences are spread. With equal frequencies and p split evenly over
    // the six pairs, h is 4 p^2 / 3, so b = 0.5 * (0.75 + 0.75) = 0.75, the Jukes-Cantor value.
    const double b = 0.5 * (1.0 - sumSq + p * p / h);
    if (b < kZeroTol) return -1.0;
    const double x = 1.0 - p / b;
    if (x < kZeroTol) return -1.0;
    return -b * f(x, shape);
}

double calcK2PDist(double** F, int subst, DistCorrectionFxn f, double shape) {
    const double P = transitions(F), Q = transversions(F);
    const double x1 = 1.0 - 2.0 * Q;
    if (x1 <= 0.0) return -1.0;
    const double tv = -0.5 * f(x1, shape);
    // Returned before x2 is looked at, so the transversion part stays defined when the transitions
    // are saturated.
    if (subst == 1) return tv;
    const double x2 = 1.0 - 2.0 * P - Q;
    if (x2 < kZeroTol) return -1.0;
    // P = 0.1 and Q = 0.1 give x1 = 0.8 and x2 = 0.7. With the plain logarithm tv is 0.112 and ti
    // is 0.123, together 0.234.
    const double ti = -0.5 * f(x2, shape) + 0.25 * f(x1, shape);
    switch (subst) {
    case 2:
        return std::max(0.0, ti);
    case 3:
        return tv <= 0.0 ? -1.0 : std::max(0.0, ti) / tv;
    default:
        return tv + ti;
    }
}

double calcF84Dist(double** F, int subst, DistCorrectionFxn f, double shape) {
    const double P = transitions(F), Q = transversions(F);
    // Catches identical rows before frequencies matter: a pair made of purines only would
    // otherwise fail the test of Cc. It applies to the ratio too, which is then 0.
    if (P <= 0.0 && Q <= 0.0) return 0.0;
    const Freqs q = pairFreqs(F);
    const double Cc = q.piR * q.piY;
    if (Cc <= 0.0) return -1.0;
    const double x1 = 1.0 - Q / (2.0 * Cc);
    if (x1 < kZeroTol) return -1.0;
    const double tv = -2.0 * Cc * f(x1, shape);
    if (subst == 1) return tv;
    // A zero purine or pyrimidine frequency (or product within them) leaves
    // the transition part undefined.
    if (q.piR <= 0.0 || q.piY <= 0.0) return -1.0;
    const double Aa = q.pi[A] * q.pi[G] / q.piR + q.pi[C] * q.pi[T] / q.piY;
    const double Bb = q.pi[A] * q.pi[G] + q.pi[C] * q.pi[T];
    if (Aa <= 0.0) return -1.0;
    // With equal frequencies Aa = 0.25, Bb = 0.125 and Cc = 0.25, so this becomes 1 - 2P - Q, the
    // argument used in calcK2PDist.
    const double x2 = 1.0 - P / (2.0 * Aa) - (Aa - Bb) * Q / (2.0 * Aa * Cc);
    if (x2 < kZeroTol) return -1.0;
    switch (subst) {
    case 2:
        return std::max(0.0, -2.0 * Aa * f(x2, shape) + 2.0 * (Aa - Bb) * f(x1, shape));
    case 3: {
        if (tv <= 0.0) return -1.0;
        return std::max(0.0, -2.0 * Aa * f(x2, shape) + 2.0 * (Aa - Bb) * f(x1, shape)) / tv;
    }
    default:
        // The sum of the transition part of case 2 and tv, with the two terms in f(x1) merged.
        return -2.0 * Aa * f(x2, shape) + 2.0 * (Aa - Bb - Cc) * f(x1, shape);
    }
}

double calcK3PDist(double** F, DistCorrectionFxn f, double shape) {
    const double P = transitions(F);
    const double Q1 = F[A][T] + F[T][A] + F[C][G] + F[G][C];
    const double Q2 = F[A][C] + F[C][A] + F[G][T] + F[T][G];
    if (P <= 0.0 && Q1 <= 0.0 && Q2 <= 0.0) return 0.0;
    // Q1 and Q2 are the two kinds of transversions. When they are equal, x1 and x2 coincide and
    // the result is that of calcK2PDist.
    const double x1 = 1.0 - 2.0 * P - 2.0 * Q1;
    const double x2 = 1.0 - 2.0 * P - 2.0 * Q2;
    const double x3 = 1.0 - 2.0 * Q1 - 2.0 * Q2;
    if (x1 < kZeroTol || x2 < kZeroTol || x3 < kZeroTol) return -1.0;
    return -0.25 * (f(x1, shape) + f(x2, shape) + f(x3, shape));
}

double calcTamuraNeiDist(double** F, int subst, DistCorrectionFxn f, double shape) {
    // Transitions among purines and among pyrimidines are kept apart, because this model gives
    // each its own rate.
    const double P1 = F[A][G] + F[G][A], P2 = F[C][T] + F[T][C], Q = transversions(F);
    if (P1 <= 0.0 && P2 <= 0.0 && Q <= 0.0) return 0.0;
    const Freqs q = pairFreqs(F);
    const double H = q.piR * q.piY;
    if (H <= 0.0) return -1.0;
    const double x = 1.0 - Q / (2.0 * H);
    if (x < kZeroTol) return -1.0;
    const double tv = -2.0 * H * f(x, shape);
    if (subst == 1) return tv;
    const double ag = q.pi[A] * q.pi[G], ct = q.pi[C] * q.pi[T];
    // Zero products of frequencies leave the transition parts undefined.
    if (ag <= 0.0 || ct <= 0.0) return -1.0;
    // One argument for each kind of transition; either being saturated makes the whole distance
    // undefined, while the transversion part was already returned above.
    const double x1 = 1.0 - P1 * q.piR / (2.0 * ag) - Q / (2.0 * q.piR);
    const double x2 = 1.0 - P2 * q.piY / (2.0 * ct) - Q / (2.0 * q.piY);
    if (x1 < kZeroTol || x2 < kZeroTol) return -1.0;
    const double N = (ag / q.piR) * f(x1, shape) + (ct / q.piY) * f(x2, shape);
    // Transversions also feed the arguments x1 and x2. This term takes their contribution back out
    // of the transition part, and H - cross in the default case adds tv to it.
    const double cross = ag * q.piY / q.piR + ct * q.piR / q.piY;
    switch (subst) {
    case 2:
        return std::max(0.0, -2.0 * (N - cross * f(x, shape)));
    case 3:
        return tv <= 0.0 ? -1.0 : std::max(0.0, -2.0 * (N - cross * f(x, shape))) / tv;
    default:
        return -2.0 * (N + (H - cross) * f(x, shape));
    }
}

// ---------------------------------------------------------------------------
// Passes

namespace {

// The bookkeeping of the per-pair protocol.
struct PairTally {
    // Below every stored zero or positive distance, so the first of those replaces it. Undefined
    // distances of -1 do not.
    double maxDist = -1.0;
    int32_t nUndefined = 0;
    int32_t nNoData = 0;
    int32_t firstI = -1, firstJ = -1;
    bool allUndefined = true;

    // Keeps the first such pair for later use. allUndefined stays as it is, since a pair without
    // data is not a defined distance.
    void noData(DMatrix* dm, int i, int j, double value) {
        dm->matrix[i][j] = value;
        if (nNoData++ == 0) {
            firstI = i;
            firstJ = j;
        }
        if (value > maxDist) maxDist = value;
    }
    void store(DMatrix* dm, int i, int j, double d) {
        // Clearly negative values are undefined and keep their sign for the later rule. Values
        // within the tolerance become +0.0, which also keeps a computed zero apart from the -0.0
        // stored for pairs without shared data.
        if (d < -kZeroTol)
            ++nUndefined;
        else if (d < kZeroTol)
            d = 0.0;
        if (d >= 0.0) allUndefined = false;
        dm->matrix[i][j] = d;
        if (d > maxDist) maxDist = d;
    }
    // Stores the counts and runs the undefined-distance rule.  0 or 1.
    int finish(DMatrix* dm, DataInfo* data, bool quiet) {
        // The counts go into the matrix before the undefined-distance rule is called with it. The
        // matrix is marked valid last, and only if that rule succeeded.
        dm->maxDist = maxDist;
        dm->allUndefined = allUndefined;
        dm->nUndefined = nUndefined;
        dm->nNoData = nNoData;
        dm->firstNoDataI = firstI;
        dm->firstNoDataJ = firstJ;
        for (uint32_t i = 0; i < dm->ntax; ++i)
            dm->matrix[i][i] = 0.0;
        if (nNoData + nUndefined > 0 && doUndefinedDistances(dm, data, quiet) != 0) return 1;
        setDistancesValid(true);
        return 0;
    }
};

// A null set means all taxa. Otherwise both taxa must be members, and other pairs are skipped
// without being counted or written.
bool pairInSet(const DCalcData* run, int i, int j) {
    return run->taxa == nullptr ||
           (isItemInSet(run->taxa, uint32_t(i)) && isItemInSet(run->taxa, uint32_t(j)));
}

bool stopRequested() {
    // The confirmation is asked for only once an abort is pending, so the test is cheap enough for
    // every pair.
    return getAbortedStatus() != 0 && confirmAbortRequest();
}

// Shape 0 tells later code that no gamma correction applies; the model distances test shape > 0.
void installCorrection(DCalcData* run) {
    const bool gamma = dist.rates == 1;
    run->f = gamma ? gammaCorrection : logCorrection;
    run->shape = gamma ? dist.shape : 0.0;
}

// The absolute (weighted count) distance between taxa i and j.
double absDistance(const CompressedPatterns* cp, int i, int j, int subst) {
    const int n = cp->nStates;
    // For data without four states, state 0 stands in for the purines and state 1 for the
    // pyrimidines, so 0 against 1 counts as a transversion. Higher states belong to neither group.
    const uint64_t purines = n == 4 ? (1u << A) | (1u << G) : 1u;
    const uint64_t pyrimidines = n == 4 ? (1u << C) | (1u << T) : 2u;
    double ti = 0.0, tv = 0.0, all = 0.0;
    const uint8_t* ri = cp->taxRows[i];
    const uint8_t* rj = cp->taxRows[j];
    for (uint32_t p = 0; p < cp->nPatterns; ++p) {
        const int x = ri[p], y = rj[p];
        if (x == y || x == n || y == n) continue;
        const uint64_t mx = cp->codeMasks[x], my = cp->codeMasks[y];
        // Overlapping state sets may hide the same state, so they count as no difference.
        if ((mx & my) != 0) continue;
        all += cp->patWeights[p];
        // One possible purine-pyrimidine combination is enough: A against {C, G} is counted as a
        // transversion.
        if (((mx & purines) && (my & pyrimidines)) || ((mx & pyrimidines) && (my & purines)))
            tv += cp->patWeights[p];
        else
            ti += cp->patWeights[p];
    }
    switch (subst) {
    case 1:
        return tv;
    case 2:
        return std::max(0.0, ti);
    case 3:
        return tv <= 0.0 ? -1.0 : std::max(0.0, ti) / tv;
    default:
        return all;
    }
}

} // namespace

int calcDistances_Dna(DCalcData* run, DataInfo* data) {
    SitePatternData* group = activeModelGroup();
    if (initPatternData(data) != 0) return 1;
    // Read only after initPatternData has succeeded, as the patterns belong to the group it
    // prepares.
    const CompressedPatterns* cp = group->cpats;
    if (group->totalWeight <= 0.0)
        return errorMsg(0, "No relevant data are available for computing distances.");
    DMatrix* dm = run->dm;
    const uint32_t type = run->type;
    const int n = cp->nStates;
    const int subst = dm->subst;
    const double pInvar = dm->pInvar;
    const double* invarFreqs = nullptr;
    // Frequencies are needed only to share out the removed invariable sites. In the other setting
    // finishFxy splits them evenly and the pointer may stay null.
    if (pInvar > 0.0 && dm->removeFreq == 0) {
        if (dm->estFreq == 1) {
            invarFreqs = cp->constFreqs;
        } else {
            if (calcEmpirFreqsForPatData(group, data) != 0) return 1;
            invarFreqs = group->empirFreqs;
        }
    }
    installCorrection(run);
    DivergenceWork w;
    w.init(n, cp->nCodes);
    const bool infer = dm->missDist == 0;
    PackedPatterns packed;
    // Absolute distances read the patterns themselves and need no packed copy. When packing is not
    // possible, calcFxy does the counting.
    const bool usePacked = type != kDistAbs && packPatterns(packed, cp);
    PairTally tally;
    for (int i = 1; i < int(dm->ntax); ++i) {
        for (int j = 0; j < i; ++j) {
            if (!pairInSet(run, i, j)) continue;
            double d;
            if (type == kDistAbs) {
                if (!haveDataForTaxonPair(data, i, j)) {
                    tally.noData(dm, i, j, -0.0);
                    continue;
                }
                d = absDistance(cp, i, j, subst);
            } else {
                const double total =
                    usePacked ? calcFxyPacked(w, packed, i, j, infer, pInvar, dm->removeFreq, invarFreqs)
                              : calcFxy(w, cp, i, j, infer, pInvar, dm->removeFreq, invarFreqs);
                // F is stale in this case, so the pair has to be recorded and left before the
                // switch below.
                if (total <= 0.0) {
                    tally.noData(dm, i, j, -0.0);
                    if (stopRequested()) return 2;
                    continue;
                }
                double** F = w.rows.data();
                switch (type) {
                case kDistP:
                    d = n == 4 ? calcPDist_Dna(F, subst) : calcPDist_generic(F, n);
                    break;
                case kDistJC:
                    d = n == 4 ? calcJCDist(F, subst, run->f, run->shape)
                               : calcJCDist_generic(F, n, run->f, run->shape);
                    break;
                case kDistF81:
                    d = n == 4 ? calcF81Dist(F, subst, run->f, run->shape)
                               : calcF81Dist_generic(F, n, run->f, run->shape);
                    break;
                case kDistTajNei:
                    d = calcTajimaNeiDist(F, run->f, run->shape);
                    break;
                case kDistK2P:
                    d = calcK2PDist(F, subst, run->f, run->shape);
                    break;
                case kDistF84:
                    d = calcF84Dist(F, subst, run->f, run->shape);
                    break;
                case kDistK3P:
                    // The closed formula gives only the whole distance; the split into transitions
                    // and transversions needs the matrix logarithm.
                    d = subst == 0 ? calcK3PDist(F, run->f, run->shape)
                                   : calcModelDistance(F, type, subst, run);
                    break;
                case kDistTamNei:
                    d = calcTamuraNeiDist(F, subst, run->f, run->shape);
                    break;
                case kDistLogDet:
                    d = calcLogDetDist(F, n);
                    break;
                // The remaining types, such as GTR, HKY85 and custom classes, go to
                // calcModelDistance, which returns -1 for a type it does not know.
                default:
                    d = calcModelDistance(F, type, subst, run);
                    break;
                }
            }
            // Corrected distances refer to the variable sites. Multiplying spreads them over all
            // sites: 0.5 with pInvar 0.2 becomes 0.4. A ratio does not depend on the scale, and
            // negative values must keep their meaning as undefined.
            if (d >= kZeroTol && pInvar > 0.0 && dm->allSitesMean && subst != 3) d *= 1.0 - pInvar;
            tally.store(dm, i, j, d);
            if (stopRequested()) return 2;
        }
    }
    return tally.finish(dm, data, run->quiet);
}

// ---------------------------------------------------------------------------
// Standard data: character differences and restriction sites

namespace {

bool isScored(const DataInfo* data, int t, int c) {
    return !isMissingOrGapMiss(data, t, c);
}

// The state set of a cell as the character differences see it: missing
// data is every state, and a gap is a state of its own unless `gapMode`
// makes it missing, as in the parsimony state sets, whatever the criterion.
uint64_t differenceStateSet(const DataInfo* data, int t, int c) {
    constexpr uint64_t kEveryState = ~uint64_t{0};
    const int x = getXijGeneral(data, t, c);
    // The code nsym stands for missing data. As it allows every state, it meets any other set and
    // costs nothing.
    if (x == int(data->nsym)) return kEveryState;
    // States use bits 0 to nsym - 1, so bit nsym is free for the gap: two gaps match, and a gap
    // differs from any state.
    if (x == kCellGap) return parsGapMode() != kGapModeMissing ? uint64_t{1} << data->nsym : kEveryState;
    return uint32_t(x) < numStateCodes(data) ? getCodeMask(data, x) : kEveryState;
}

// The cost of the character between two cells: 0 when their state sets
// meet; otherwise the character's weight for unordered characters and the
// weight times the gap between the nearest states for ordered ones.
double characterDifference(const DataInfo* data, int i, int j, int c) {
    const uint64_t a = differenceStateSet(data, i, c);
    const uint64_t b = differenceStateSet(data, j, c);
    if ((a & b) != 0) return 0.0;
    const double w = data->weights != nullptr ? double(data->weights[c].wt) : 1.0;
    if ((data->charFlags[c] & kCharBasicTypeMask) != kCharOrdered) return w;
    // Larger than the largest gap between two bits, which is 63. For an ordered character {1}
    // against {3, 4} has a nearest gap of 2, so a weight of 3 costs 6.
    int best = 64;
    for (uint64_t x = a; x != 0; x &= x - 1)
        for (uint64_t y = b; y != 0; y &= y - 1)
            best = std::min(best, std::abs(__builtin_ctzll(x) - __builtin_ctzll(y)));
    return w * best;
}

bool isPresence(const DataInfo* data, int code) {
    if (code < 0 || uint32_t(code) >= data->nsym) return false;
    const char s = data->symbols[code];
    return s == '1' || s == '+';
}

} // namespace

double restSiteDist(const DataInfo* data, int i, int j, uint32_t type, DistCorrectionFxn f, double shape,
                    int recSeqLen) {
    double mx = 0.0, my = 0.0, mxy = 0.0;
    for (uint32_t c = 0; c < data->nchar; ++c) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        const int x = getXijRaw(data, i, int(c)), y = getXijRaw(data, j, int(c));
        // Only cells with a single definite state in both taxa count; gaps, missing data and
        // ambiguities drop the character for this pair.
        if (x >= int(data->nsym) || y >= int(data->nsym)) continue;
        const bool px = isPresence(data, x), py = isPresence(data, y);
        mx += px;
        my += py;
        mxy += px && py;
    }
    // No shared site makes S zero, and its logarithm would not exist.
    if (mxy == 0.0) return -1.0;
    // Identical rows (every present site shared) are distance 0; the exact
    // mean keeps rows with different numbers of sites apart.
    if (2.0 * mxy == mx + my) return 0.0;
    // Share of sites in common: 8 shared among 10 and 10 gives 0.8. After the tests above it lies
    // strictly between 0 and 1.
    const double S = 2.0 * mxy / (mx + my);
    const double r = recSeqLen;
    switch (type) {
    case kDistUpholt:
        if (S <= 0.0) return -1.0;
        return -(1.0 / r) * f(S, shape);
    case kDistNeiLiSite: {
        // The root turns the share per site into one per nucleotide, and the rest is the
        // Jukes-Cantor correction. S = 0.8 and r = 6 give x = 0.975 and, with the plain logarithm,
        // a distance of 0.037.
        const double x = (4.0 * std::pow(S, 1.0 / (2.0 * r)) - 1.0) / 3.0;
        if (x <= 0.0) return -1.0;
        return -1.5 * f(x, shape);
    }
    default: {
        // Newton iteration for Gv^4 = (3 - 2 Gv) S, which has no simple closed solution; S = 0.8
        // leads to about 0.963. The divisor below is the derivative of Gv - v^0.25. It stops after
        // 20 steps even without convergence.
        double Gv = 0.5;
        for (int step = 0; step < 20; ++step) {
            const double v = (3.0 - 2.0 * Gv) * S;
            const double delta = Gv - std::pow(v, 0.25);
            Gv -= delta / (S / (2.0 * std::pow(v, 0.75)) + 1.0);
            if (std::fabs(delta) < 1e-8) break;
        }
        if (Gv <= 0.0) return -1.0;
        return -(2.0 / r) * std::log(Gv);
    }
    }
}

int calcDistances_Std(DCalcData* run, DataInfo* data) {
    DMatrix* dm = run->dm;
    const uint32_t type = run->type;
    if (checkInitDataInfo(data) != 0) return 1;
    // Character differences use no correction, so f is set only for the restriction-site types
    // that may call it.
    if (isRestSiteDistType(type)) installCorrection(run);
    const bool anyMissing = data->missingIncluded != 0 || data->hasMsTaxa != 0;
    // Without missing data every pair has the same denominator, so it is summed once here rather
    // than for each pair.
    double allWeights = 0.0;
    for (uint32_t c = 0; c < data->nchar; ++c)
        if (!(data->charFlags[c] & (kCharExcluded | kCharEliminated)))
            allWeights += data->weights != nullptr ? double(data->weights[c].wt) : 1.0;
    PairTally tally;
    int result = 0;
    for (int i = 1; i < int(dm->ntax) && result == 0; ++i) {
        for (int j = 0; j < i; ++j) {
            if (!pairInSet(run, i, j)) continue;
            if (!haveDataForTaxonPair(data, i, j)) {
                tally.noData(dm, i, j, 0.0);
            } else {
                double d;
                if (isRestSiteDistType(type)) {
                    d = restSiteDist(data, i, j, type, run->f, run->shape, dm->recSeqLen);
                } else {
                    double total = 0.0, scored = 0.0;
                    for (uint32_t c = 0; c < data->nchar; ++c) {
                        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
                        total += characterDifference(data, i, j, int(c));
                        // The denominator of this pair: the weight of the characters scored in
                        // both taxa.
                        if (anyMissing && isScored(data, i, int(c)) && isScored(data, j, int(c)))
                            scored += data->weights != nullptr ? double(data->weights[c].wt) : 1.0;
                    }
                    if (type == kDistTotal) {
                        d = total;
                    } else {
                        // The mean difference per unit of weight: a total of 6 over a scored
                        // weight of 20 gives 0.3. With no scored weight the distance is set to 0
                        // to avoid dividing by it.
                        const double denominator = anyMissing ? scored : allWeights;
                        d = denominator > 0.0 ? total / denominator : 0.0;
                    }
                }
                tally.store(dm, i, j, d);
            }
            if (stopRequested()) {
                // The break leaves only the inner loop; the outer one ends because its condition
                // tests result.
                result = 2;
                break;
            }
        }
    }
    if (result != 0) return result;
    return tally.finish(dm, data, run->quiet);
}

// ---------------------------------------------------------------------------
// Other discrete data

int calcNstateModelBasedDistances(DCalcData* run, DataInfo* data) {
    SitePatternData* group = activeModelGroup();
    if (initPatternData(data) != 0) return 1;
    const CompressedPatterns* cp = group->cpats;
    const uint32_t type = run->type;
    // The bound keeps an unexpected type from indexing past the name table; the message then shows
    // an empty name.
    const char* name = type < 20 ? distOutputStr[type] : "";
    // Model distances need the share of constant characters. With them present, only the types
    // that have formulas for any number of states pass; without them, only the uncorrected
    // proportion does.
    if (group->hasConstant) {
        if (type != kDistP && type != kDistJC && type != kDistF81 && type != kDistLogDet)
            return errorMsg(
                0,
                "The '%s' distance is not allowed in this context (e.g., non-DNA data).\tAvailable "
                "distances are 'P', 'JC', 'F81', 'LogDet', and restriction-site distances",
                name);
    } else if (type != kDistP) {
        return errorMsg(
            0, "Jukes-Cantor-like Mk-model distances cannot be computed when only variable sites are "
               "present.\tIn order to compute a model-based distance, we would need to know the "
               "number of constant sites that were not included in the matrix.");
    }
    DMatrix* dm = run->dm;
    // Recorded because these formulas depend on the number of states.
    dm->nStates = cp->nStates;
    installCorrection(run);
    const int n = cp->nStates;
    DivergenceWork w;
    w.init(n, cp->nCodes);
    PackedPatterns packed;
    const bool usePacked = packPatterns(packed, cp);
    PairTally tally;
    for (int i = 1; i < int(dm->ntax); ++i) {
        for (int j = 0; j < i; ++j) {
            if (!pairInSet(run, i, j)) continue;
            // Ambiguous and missing cells are left out rather than spread, and no invariable sites
            // are removed, so F holds plain proportions of the characters scored in both taxa.
            const double total = usePacked ? calcFxyPacked(w, packed, i, j, false, 0.0, 0, nullptr)
                                           : calcFxy(w, cp, i, j, false, 0.0, 0, nullptr);
            if (total <= 0.0) {
                tally.noData(dm, i, j, -0.0);
            } else {
                double** F = w.rows.data();
                double d;
                switch (type) {
                case kDistF81:
                    d = calcF81Dist_generic(F, n, run->f, run->shape);
                    break;
                case kDistLogDet:
                    d = calcLogDetDist(F, n);
                    break;
                case kDistJC:
                    d = calcJCDist_generic(F, n, run->f, run->shape);
                    break;
                // Only type P gets here, because the tests above turned away the types without a
                // case.
                default:
                    d = calcPDist_generic(F, n);
                    break;
                }
                tally.store(dm, i, j, d);
            }
            if (stopRequested()) return 2;
        }
    }
    return tally.finish(dm, data, run->quiet);
}
