// Flattening matrices, their singular-value score and the scoring of one
// quartet for SVDQuartets.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/common/data/data_utils.h"
#include "src/common/data/site_patterns.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/quartets/svd_quartets.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/linalg.h"

// Scores the three splits of one quartet at a time and appends the result to a quartet list.
// scoreOneQuartet drives the work: it maps the quartet to four ascending taxa, counts their site
// patterns into flattening matrices, scores each matrix by its singular values or by Lake's
// invariants, and turns the scores into one unweighted entry or three weighted ones.
// prepareSvdWork has to run first, once k and nPatWords are set, because the other steps write
// into its buffers without resizing them. Tasks share the SvdRun but each writes to its own
// SvdWork; the score table is printed under outputLock.
const char* const kSvdSplitLabels[3] = {"12|34", "13|24", "14|23"};

namespace {

// Cell of pattern states (s1, s2, s3, s4) of taxa a < b < c < d in each
// split's matrix: ab|cd, ac|bd, ad|bc.
inline void addPattern(double* f0, double* f1, double* f2, int k, int n, int s1, int s2, int s3, int s4,
                       double w) {
    // A row is the first pair read as a two-digit number in base k, a column the second pair. With
    // k = 4 the states 0,2,0,2 add to row 2, column 2 of f0, row 0, column 10 of f1, and row 2,
    // column 8 of f2.
    f0[(s1 * k + s2) * n + s3 * k + s4] += w;
    if (f1 == nullptr) return;
    f1[(s1 * k + s3) * n + s2 * k + s4] += w;
    f2[(s1 * k + s4) * n + s2 * k + s3] += w;
}

// Gives 1 for zero, so a column width taken from it is at least one character.
int digitsOf(uint64_t x) {
    int d = 1;
    while (x >= 10) {
        x /= 10;
        ++d;
    }
    return d;
}

// Euclidean norm of v[from .. to-1] (0 when empty).
double tailNorm(const double* v, int from, int to) {
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += v[i] * v[i];
    return std::sqrt(s);
}

} // namespace

// Replaces all earlier task storage, including Frobenius lines not yet flushed. A task count below
// 1 still yields one task.
void prepareSvdWork(SvdRun* run, int nTasks) {
    const size_t n = size_t(run->k) * size_t(run->k);
    run->tasks.assign(size_t(std::max(nTasks, 1)), SvdWork{});
    for (SvdWork& w : run->tasks) {
        for (int s = 0; s < 3; ++s) {
            w.flat[s].assign(n * n, 0.0);
            w.sv[s].assign(n, 0.0);
        }
        w.work.assign(n * n, 0.0);
        // Enough for both routines with singular values only (dgesdd asks
        // 3 min + max(max, 7 min), dgejsv max(2 m + n, 4 n + 1, 7)).
        w.lwork.assign(2 * n * n + 16 * n + 16, 0.0);
        // dgesdd needs 8 min(m, n) integers and dgejsv m + 3 n; neither side of the matrix exceeds
        // n here, so 8 n covers both.
        w.iwork.assign(8 * n + 8, 0);
        w.patRow.assign(run->nPatWords, 0);
    }
}

double makeFlatteningMatrices(const SvdRun* run, SvdWork* w, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                              bool firstOnly) {
    const CompressedPatterns* cp = run->cp;
    const int k = run->k;
    const int n = k * k;
    uint64_t* row = w->patRow.data();
    const uint64_t *ra = run->validRows[a], *rb = run->validRows[b], *rc = run->validRows[c],
                   *rd = run->validRows[d];
    // A pattern counts only if it is usable for all four taxa, so one AND per word settles 64
    // patterns at a time.
    for (uint32_t i = 0; i < run->nPatWords; ++i)
        row[i] = ra[i] & rb[i] & rc[i] & rd[i];
    // With firstOnly the other two matrices keep the counts of an earlier quartet and must not be
    // read.
    for (int s = 0; s < (firstOnly ? 1 : 3); ++s)
        std::fill(w->flat[s].begin(), w->flat[s].end(), 0.0);
    double* f0 = w->flat[0].data();
    double* f1 = firstOnly ? nullptr : w->flat[1].data();
    double* f2 = firstOnly ? nullptr : w->flat[2].data();
    const uint8_t *ca = cp->taxRows[a], *cb = cp->taxRows[b], *cc = cp->taxRows[c], *cd = cp->taxRows[d];
    double total = 0.0;
    for (uint32_t word = 0; word < run->nPatWords; ++word) {
        uint64_t bits = row[word];
        while (bits != 0) {
            // Visits the set bits from the lowest up, clearing each one on the next line: a word
            // with bits 2 and 4 set gives patterns word * 64 + 2 and word * 64 + 4.
            const uint32_t p = word * 64 + uint32_t(std::countr_zero(bits));
            bits &= bits - 1;
            const double wt = cp->patWeights[p];
            // Added before the ambiguity handling, so a pattern dropped below for an empty state
            // set still counts in the returned total.
            total += wt;
            const int c1 = ca[p], c2 = cb[p], c3 = cc[p], c4 = cd[p];
            // Codes below k are the states themselves; higher codes index codeMasks, which gives a
            // set of states as bits.
            if (c1 < k && c2 < k && c3 < k && c4 < k) {
                addPattern(f0, f1, f2, k, n, c1, c2, c3, c4, wt);
                continue;
            }
            // Ambiguous cells: the weight spread evenly over every
            // combination of their states.
            uint64_t m[4];
            const int codes[4] = {c1, c2, c3, c4};
            int cnt[4];
            for (int i = 0; i < 4; ++i) {
                m[i] = codes[i] < k ? uint64_t(1) << codes[i] : cp->codeMasks[codes[i]];
                // Bits beyond the k states would make the popcount larger than the number of cells
                // filled below, and part of the weight would be lost.
                m[i] &= (uint64_t(1) << k) - 1;
                cnt[i] = std::popcount(m[i]);
            }
            // An empty set has no cell to receive the weight and would make the divisor below
            // zero.
            if (cnt[0] == 0 || cnt[1] == 0 || cnt[2] == 0 || cnt[3] == 0) continue;
            // A pattern of weight 6 whose taxa allow 2, 1, 3 and 1 states is spread over 6 cells
            // with 1.0 each, so its weight in each matrix stays 6.
            const double share = wt / (double(cnt[0]) * cnt[1] * cnt[2] * cnt[3]);
            for (int s1 = 0; s1 < k; ++s1) {
                if (!(m[0] >> s1 & 1)) continue;
                for (int s2 = 0; s2 < k; ++s2) {
                    if (!(m[1] >> s2 & 1)) continue;
                    for (int s3 = 0; s3 < k; ++s3) {
                        if (!(m[2] >> s3 & 1)) continue;
                        for (int s4 = 0; s4 < k; ++s4)
                            if (m[3] >> s4 & 1) addPattern(f0, f1, f2, k, n, s1, s2, s3, s4, share);
                    }
                }
            }
        }
    }
    return total;
}

int normalizeFlattening(const double* flat, int n, int variant, int rank, bool keepSmall, double* out,
                        int* kmin, int* kmax) {
    std::vector<double> rowSum(size_t(n), 0.0), colSum(size_t(n), 0.0);
    std::vector<char> rowNZ(size_t(n), 0), colNZ(size_t(n), 0);
    double total = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = flat[i * n + j];
            // Tracks cells rather than sums: rows and columns that are entirely zero can be left
            // out without changing the nonzero singular values.
            if (x != 0.0) rowNZ[size_t(i)] = colNZ[size_t(j)] = 1;
            rowSum[size_t(i)] += x;
            colSum[size_t(j)] += x;
            total += x;
        }
    std::vector<int> rows, cols;
    for (int i = 0; i < n; ++i) {
        // Under row normalisation a row also needs a sum above 2, so a sum of 2 is dropped and 2.5
        // kept. The columns get the same test only under column normalisation.
        if (rowNZ[size_t(i)] && (variant != kSvdRows || rowSum[size_t(i)] > 2.0)) rows.push_back(i);
        if (colNZ[size_t(i)] && (variant != kSvdColumns || colSum[size_t(i)] > 2.0)) cols.push_back(i);
    }
    const int R = int(rows.size()), C = int(cols.size());
    *kmin = std::min(R, C);
    *kmax = std::max(R, C);
    // A matrix with at most rank rows or columns has no singular values beyond the rank, so its
    // score is 0 without decomposition. keepSmall continues anyway, so that the values can be
    // shown.
    if (!keepSmall && (R <= rank || C <= rank)) return 0;
    for (int x = 0; x < R; ++x)
        for (int y = 0; y < C; ++y) {
            const int i = rows[size_t(x)], j = cols[size_t(y)];
            const double div = variant == kSvdPlain  ? total
                               : variant == kSvdRows ? rowSum[size_t(i)]
                                                     : colSum[size_t(j)];
            // The divisors come from the full matrix. With no data at all R and C are 0, so this
            // line is not reached and the zero total is never a divisor.
            const double v = flat[i * n + j] / div;
            // Column-major with the longer side as the rows.
            if (R <= C)
                out[y + x * n] = v;
            else
                out[x + y * n] = v;
        }
    return 1;
}

double lakeInvariantScore(const double* f) {
    // Same pairs AA CC GG TT and transition pairs AG GA CT TC; purine pairs
    // hold only A and G, pyrimidine pairs only C and T.
    static const int kSame[4] = {0, 5, 10, 15};
    // Index 4 * first + second with A, C, G, T as 0 to 3: AG is 2, GA 8, CT 7 and TC 13.
    static const int kTrans[4] = {2, 8, 7, 13};
    auto purine = [](int idx) { return idx == 0 || idx == 10 || idx == 2 || idx == 8; };
    auto sum = [&](const int* rows, const int* cols) {
        double s = 0.0;
        // Only cells that join a purine pair with a pyrimidine pair contribute; AA with GG, for
        // example, is passed over.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (purine(rows[i]) != purine(cols[j])) s += f[rows[i] * 16 + cols[j]];
        return s;
    };
    const double P = sum(kSame, kSame), Q = sum(kSame, kTrans), R = sum(kTrans, kTrans),
                 S = sum(kTrans, kSame);
    // Uses raw weights, and the result may be negative. Cells AA|CC = 5, AG|CT = 3 and AA|CT = 1
    // give P = 5, R = 3, Q = 1, S = 0 and a score of 1 - 5 - 3 = -7.
    return Q + S - P - R;
}

namespace {

// One normalisation variant of split s: 0 or more, -1 after a LAPACK
// failure; *decomposed receives the number of singular values computed
// (in sv), -1 when no decomposition ran.
double svdScoreVariant(SvdRun* run, SvdWork* w, int split, int variant, bool alternate, int* decomposed) {
    const int n = run->k * run->k;
    double* sv = w->sv[split].data();
    int kmin = 0, kmax = 0;
    *decomposed = -1;
    // The buffers are reused from quartet to quartet. Clearing sv makes the entries that are not
    // computed print as zero instead of showing old values.
    std::fill(w->sv[split].begin(), w->sv[split].end(), 0.0);
    std::fill(w->work.begin(), w->work.end(), 0.0);
    if (normalizeFlattening(w->flat[split].data(), n, variant, run->rank, run->showScores, w->work.data(),
                            &kmin, &kmax) == 0)
        return 0.0;
    // Reached with keepSmall on when no row or column was kept; LAPACK is not called on an empty
    // matrix.
    if (kmin == 0) return 0.0;
    int info;
    if (!alternate) {
        // LAPACK destroys the work matrix, which is why each call normalises afresh from flat. The
        // leading dimension is n even when fewer rows are in use.
        info = zek_lapack_dgesdd("N", kmax, kmin, w->work.data(), n, sv, nullptr, 1, nullptr, 1,
                                 w->lwork.data(), int32_t(w->lwork.size()), w->iwork.data());
    } else {
        // dgejsv accepts only matrices with at least as many rows as columns, which the
        // transposition in normalizeFlattening guarantees.
        info = zek_lapack_dgejsv("F", "N", "N", "R", "T", "N", kmax, kmin, w->work.data(), n, sv, nullptr, 1,
                                 nullptr, 1, w->lwork.data(), int32_t(w->lwork.size()), w->iwork.data());
    }
    // A norm cannot be negative, so -1 is free to signal failure.
    if (info != 0) return -1.0;
    *decomposed = kmin;
    // With rank 10 and kmin 16 this is the norm of sv[10] to sv[15], the six smallest values,
    // since LAPACK returns them in descending order.
    return run->rank >= kmin ? 0.0 : tailNorm(sv, run->rank, kmin);
}

// One line of the Frobenius-distance file: for i = 1 .. n the distance of
// the flattening from the nearest matrix of rank i.
void appendFrobLine(SvdRun* run, SvdWork* w, int split, int kmin) {
    const int n = run->k * run->k;
    const double* sv = w->sv[split].data();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s\t%u", kSvdSplitLabels[split], run->nchar);
    w->frobLines += buf;
    for (int i = 1; i <= n; ++i) {
        // The distance to the nearest matrix of rank i is the norm of the singular values after
        // the i-th. From i = kmin on it is 0, so each line has n distances whatever the size of
        // the reduced matrix.
        std::snprintf(buf, sizeof buf, "\t%.10f", i >= kmin ? 0.0 : tailNorm(sv, i, kmin));
        w->frobLines += buf;
    }
    w->frobLines += '\n';
}

} // namespace

// With plus2 both variants write to the same sv, so the values left for the score table are those
// of the row-normalised matrix, and no Frobenius line is collected.
double calcSVDscore(SvdRun* run, SvdWork* w, int split, bool alternate) {
    int kmin = -1;
    if (!run->plus2) {
        const double s = svdScoreVariant(run, w, split, kSvdPlain, alternate, &kmin);
        // kmin is still -1 when the split scored 0 without decomposition; there are then no
        // singular values to report.
        if (s >= 0.0 && kmin >= 0 && run->frob) appendFrobLine(run, w, split, kmin);
        return s;
    }
    const double c = svdScoreVariant(run, w, split, kSvdColumns, alternate, &kmin);
    if (c < 0.0) return -1.0;
    const double r = svdScoreVariant(run, w, split, kSvdRows, alternate, &kmin);
    if (r < 0.0) return -1.0;
    return 0.5 * (c + r);
}

bool svdQuartetWeights(const double s[3], int qweights, double lambda, double w[3]) {
    if (qweights == kQWeightsExponential) {
        // Shifted by the least score so that large λ cannot underflow every
        // term; the ratios stay exp(-λ (s_i - s_j)).
        const double lo = std::min({s[0], s[1], s[2]});
        // The least score contributes exp(0) = 1, so the sum is never zero. With λ = 1000, scores
        // 0.010, 0.012 and 0.020 give terms 1, 0.1353 and 0.00005, hence weights of about 0.881,
        // 0.119 and 0.00004.
        double sum = 0.0;
        for (int i = 0; i < 3; ++i)
            sum += w[i] = std::exp(-lambda * (s[i] - lo));
        for (int i = 0; i < 3; ++i)
            w[i] /= sum;
        return true;
    }
    int zeros = 0;
    for (int i = 0; i < 3; ++i)
        zeros += s[i] == 0.0;
    // Two zero scores would both have infinite reciprocals, and nothing tells which split is
    // better.
    if (zeros >= 2) return false;
    if (zeros == 1) {
        for (int i = 0; i < 3; ++i)
            w[i] = s[i] == 0.0 ? 1.0 : 0.0;
        return true;
    }
    // Scores 0.1, 0.2 and 0.2 give 10, 5 and 5, hence weights 0.5, 0.25 and 0.25.
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += w[i] = 1.0 / s[i];
    for (int i = 0; i < 3; ++i)
        w[i] /= sum;
    return true;
}

namespace {

int svdFailure() {
    return errorMsg(0, "Unexpected error while computing singular value decomposition.\tPlease report this "
                       "problem, and send the data file that produced it.");
}

// Scores of the three splits; false after a LAPACK failure.
bool scoreSplits(SvdRun* run, SvdWork* w, bool alternate, double s[3]) {
    for (int split = 0; split < 3; ++split) {
        s[split] = run->lakeInvar ? lakeInvariantScore(w->flat[split].data())
                                  : calcSVDscore(run, w, split, alternate);
        // A negative Lake score is an ordinary result, so only singular-value scores are tested
        // for failure.
        if (s[split] < 0.0 && !run->lakeInvar) return false;
    }
    return true;
}

void sortThree(const double s[3], double* lo, double* mid, double* hi) {
    double v[3] = {s[0], s[1], s[2]};
    std::sort(v, v + 3);
    *lo = v[0];
    *mid = v[1];
    *hi = v[2];
}

} // namespace

// The matrices built here stay intact through scoring, so a near tie can be scored again without
// recounting patterns. Indecisive quartets append nothing but still appear in the score table and
// advance the progress.
int scoreOneQuartet(QuartetEvalRun* eval, int task, const uint32_t quartet[4], uint64_t counter,
                    QuartetList* list, uint32_t* count, RNGState* rng) {
    SvdRun* run = static_cast<SvdRun*>(eval->scorerData);
    SvdWork* w = &run->tasks[size_t(task)];
    const bool weighted = run->qweights != kQWeightsNone;
    double factor = 1.0;
    uint32_t t[4];
    // Here the quartet holds taxon indices, and each lineage combination carries an equal part of
    // its species quartet. Species with 2, 1, 3 and 1 lineages have 6 combinations, each with
    // factor 1/6.
    if (run->species && run->exhaustive) {
        for (int i = 0; i < 4; ++i) {
            t[i] = quartet[i];
            factor /= double(run->lineageCount[run->speciesOf[t[i]]]);
        }
    } else if (run->species) {
        // Here the quartet holds species indices; one lineage is drawn at random for each, and the
        // factor stays 1.
        for (int i = 0; i < 4; ++i) {
            const uint32_t sp = quartet[i];
            t[i] = run->lineages[sp][randomInteger(rng, run->lineageCount[sp])];
        }
    } else {
        for (int i = 0; i < 4; ++i)
            t[i] = quartet[i];
    }
    // Drawn lineages need not ascend even if their species do. The split numbers refer to
    // ascending taxa, so the order must be settled before the matrices are filled.
    if (!(t[0] < t[1] && t[1] < t[2] && t[2] < t[3])) std::sort(t, t + 4);
    makeFlatteningMatrices(run, w, t[0], t[1], t[2], t[3], false);

    double s[3];
    if (!scoreSplits(run, w, false, s)) return svdFailure();
    double lo, mid, hi;
    sortThree(s, &lo, &mid, &hi);
    bool decisive;
    // Three equal scores favour no split. This also catches quartets whose splits all score 0
    // because their matrices are too small.
    if (hi - lo < 1e-12) {
        decisive = false;
        s[0] = s[1] = s[2] = lo;
    } else if (run->lakeInvar) {
        decisive = true;
    } else if (mid - lo < 1e-6) {
        // Nearly tied: decide with the more accurate routine.
        if (!scoreSplits(run, w, true, s)) return svdFailure();
        sortThree(s, &lo, &mid, &hi);
        // Weights can be shared by two tied splits, but a single winner needs a clear minimum.
        // Scores 0.01, 0.01 and 0.05 are decisive when weighted and indecisive otherwise.
        decisive = weighted ? hi - lo >= 1e-12 : mid - lo >= 1e-12;
    } else {
        decisive = true;
    }
    double wt[3] = {0.0, 0.0, 0.0};
    if (weighted && decisive && !svdQuartetWeights(s, run->qweights, run->wtlambda, wt)) decisive = false;

    if (run->showScores) {
        static const int kOrder[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
        // Held for all three rows, so that rows of quartets scored by other tasks cannot come
        // between them.
        std::lock_guard<std::mutex> hold(run->outputLock);
        for (int split = 0; split < 3; ++split) {
            int32_t shown[4];
            for (int i = 0; i < 4; ++i) {
                const uint32_t x = t[kOrder[split][i]];
                shown[i] = run->userNumber != nullptr ? run->userNumber[x] : int32_t(x) + 1;
            }
            outputScoresLine(run, split, counter, shown, s[split], wt[split], w->sv[split].data(),
                             split == 0 && !decisive);
        }
    }

    if (decisive) {
        uint32_t u[4];
        // Taken from the sorted taxa, not from the quartet argument, so that each tip matches the
        // position its split was scored with. With species the entries name species, not lineages.
        for (int i = 0; i < 4; ++i)
            u[i] = run->species ? run->speciesOf[t[i]] : t[i];
        auto put = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, double weight) {
            // The list needs room for three more entries per quartet when weighted and one
            // otherwise; nothing is checked here. Tip numbers have to fit in 16 bits.
            Quartet* q = list->records[(*count)++];
            q->a = uint16_t(a);
            q->b = uint16_t(b);
            q->c = uint16_t(c);
            q->d = uint16_t(d);
            q->weight = float(weight);
        };
        if (weighted) {
            put(u[0], u[1], u[2], u[3], wt[0] * factor);
            put(u[0], u[2], u[1], u[3], wt[1] * factor);
            put(u[0], u[3], u[1], u[2], wt[2] * factor);
        } else {
            // The least score; on ties split 2 before 1 before 0.
            int best = 2;
            // An exact tie for the least score can get this far only with Lake's invariants, as
            // the singular-value path has already rejected it.
            if (s[1] < s[best]) best = 1;
            if (s[0] < s[best]) best = 0;
            if (best == 0)
                put(u[0], u[1], u[2], u[3], factor);
            else if (best == 1)
                put(u[0], u[2], u[1], u[3], factor);
            else
                put(u[0], u[3], u[1], u[2], factor);
        }
    }

    // When the progress record is not advanced, the user's stop request has to be polled directly.
    if (!run->bootPhase && run->progress != nullptr) return incrementProgressValue(run->progress);
    return getAbortedStatus() ? 2 : 0;
}

// Heading and rows derive their widths from the same run fields, so nq, nTaxa, k and the weighting
// must not change between them or the columns shift.
void outputScoresLine(const SvdRun* run, int split, uint64_t counter, const int32_t taxa[4], double score,
                      double weight, const double* sv, bool rejected) {
    const int k2 = run->k * run->k;
    const bool weighted = run->qweights != kQWeightsNone;
    const int w = std::max(digitsOf(run->nq), 7);
    const int d = digitsOf(run->nTaxa);
    // The width of a row before its singular values. With 1000 quartets and 12 taxa w = 7 and d =
    // 2, so L is 7 + 8 + 23 = 38, or 48 with weights; 16 values then need 198 columns.
    const int L = w + 4 * d + 23 + (weighted ? 10 : 0);
    const bool tooWide = L + 10 * k2 > getOutputLineLength();
    if (split < 0) {
        myprintf("\nSVD scores for each quartet\n\n");
        if (run->showSV && !tooWide) {
            // Makes the title span the value columns: for k = 4, 3 blanks, twice 70 dashes and the
            // 17 characters between them fill 160, which is 16 columns of 10.
            const int dashes = (k2 / 2) * 10 - 10;
            myprintf("%*s   %s singular values %s\n", L, "",
                     std::string(size_t(std::max(dashes, 0)), '-').c_str(),
                     std::string(size_t(std::max(dashes, 0)), '-').c_str());
        }
        const std::string pairDash(size_t(2 * d), '-');
        std::string line;
        char buf[256];
        std::snprintf(buf, sizeof buf, "%*s   %ssplit%s %12s", w + 2, "quartet", pairDash.c_str(),
                      pairDash.c_str(), "score");
        line = buf;
        if (weighted) {
            std::snprintf(buf, sizeof buf, "%10s", "weight");
            line += buf;
        }
        if (run->showSV) {
            if (tooWide) {
                // For k = 4 the title covers 80 characters, the eight values that fit on the first
                // line of a wrapped row.
                const size_t a = run->k == 4 ? 31 : 10, b = run->k == 4 ? 30 : 9;
                line.append("  ").append(a, '-').append(" singular values ").append(b, '-');
            } else {
                for (int i = 1; i <= k2; ++i) {
                    std::snprintf(buf, sizeof buf, "%10d", i);
                    line += buf;
                }
            }
        }
        myprintf("%s\n%s\n", line.c_str(), std::string(line.size(), '-').c_str());
        return;
    }
    std::string line;
    char buf[256], num[64];
    // Only the first of the three rows carries the quartet's number, counted from 1.
    if (split == 0)
        std::snprintf(buf, sizeof buf, "%*llu", w + 2, static_cast<unsigned long long>(counter + 1));
    else
        std::snprintf(buf, sizeof buf, "%*s", w + 2, "");
    line = buf;
    // The taxa arrive already arranged for the split, so the bar always falls between the two
    // pairs.
    std::snprintf(buf, sizeof buf, "  %*d%*d |%*d%*d %12s", d + 1, taxa[0], d + 1, taxa[1], d + 1, taxa[2],
                  d + 1, taxa[3], fltToStr(score, 10, 6, num));
    line += buf;
    if (weighted) {
        std::snprintf(buf, sizeof buf, "%10.6f", weight);
        line += buf;
    }
    if (run->showSV) {
        for (int i = 0; i < k2; ++i) {
            std::snprintf(buf, sizeof buf, "%10s", fltToStr(sv[i], 8, 6, num));
            line += buf;
            // A wide row breaks after the eighth value, and the indent of L puts the ninth below
            // the first. With k = 2 there are only four values and no break.
            if (tooWide && i == 7 && k2 > 8) line.append(1, '\n').append(size_t(L), ' ');
        }
    }
    if (rejected) line += " (rejected)";
    myprintf("%s\n", line.c_str());
}
