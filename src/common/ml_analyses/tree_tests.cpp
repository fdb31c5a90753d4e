/*
 * Compares the -ln L scores of several trees and prints one table of P values. skhTests takes the
 * settings from lscOpt, has each replicate of pattern counts drawn and every tree scored on it,
 * and collects the scores in one row per tree. Those rows are then centred and passed to khTest
 * and shTest, while the multiscale run derives the AU values from win proportions at ten sample
 * sizes. The steps share the results table, whose columns follow SkhResult, and the pattern
 * weights of the model group, which must hold their own values again before the tests read them. A
 * non-zero result skips the remaining steps and the table.
 */
#include "src/common/ml_analyses/tree_tests.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/data/engine_calls.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/random.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/distributions.h"
#include "zek/numeric/praxis.h"

// The scale 1.0 must stay first: calcAUTest keeps the bootstrap scores of index 0 for the KH and
// SH tests, and auPvalue takes index 0 as the ordinary bootstrap proportion. The order of the
// other nine does not matter to the fit.
const double kAUScales[kAUNumScales] = {1.0, 0.5, 0.6, 0.7, 0.8, 0.9, 1.1, 1.2, 1.3, 1.4};

namespace {

// Pattern sums (trees x replicates x scales x patterns) of a RELL resampling
// from which it shows a progress meter.
constexpr double kSkhMeterWork = 1e8;

// Pattern bootstrap of the tests: characters are drawn with replacement,
// each pattern with probability proportional to its weight, and the pattern
// weights of the model group become the counts drawn.  The saved weights are
// put back after every replicate.  (The tests' own small sampler; the
// resampling engine of the Bootstrap command has the same draw.)
class PatternResampler {
  public:
    // weights_ points into the group's own array, so install changes what the likelihood code
    // sees. The sampler is built from the private copy saved_, which keeps the drawing
    // probabilities the same while a replicate is installed.
    PatternResampler(ModelGroup* group, const RNGSeed& seed) : group_(group) {
        CompressedPatterns* cp = group->patterns->cpats;
        weights_ = cp->patWeights;
        saved_.assign(weights_, weights_ + cp->nPatterns);
        rng_ = initRNG(seed);
        sampler_ = createCategSamplerDouble(saved_.data(), cp->nPatterns, &rng_);
    }
    // Restoring here as well covers a scope that is left while a replicate's counts are still
    // installed.
    ~PatternResampler() {
        restore();
        destroyCategSampler(sampler_);
    }
    // A copy would destroy the same sampler twice, so copying is ruled out.
    PatternResampler(const PatternResampler&) = delete;
    PatternResampler& operator=(const PatternResampler&) = delete;

    bool ok() const { return sampler_ != nullptr; }
    // One replicate of n draws into counts (the group's weights untouched).
    void draw(uint32_t n, std::vector<double>& counts) {
        // The vector gets one entry per pattern, and the entries sum to n. The caller can reuse it
        // from one replicate to the next, since it is cleared here.
        counts.assign(saved_.size(), 0.0);
        for (uint32_t i = 0; i < n; ++i)
            counts[sampleCategory(sampler_, &rng_)] += 1.0;
    }
    // The counts become the group's pattern weights.
    void install(const std::vector<double>& counts) { std::copy(counts.begin(), counts.end(), weights_); }
    void restore() { std::copy(saved_.begin(), saved_.end(), weights_); }
    const std::vector<double>& saved() const { return saved_; }

  private:
    ModelGroup* group_;
    double* weights_;
    std::vector<double> saved_;
    RNGState rng_{};
    CategSampler* sampler_ = nullptr;
};

// The bootstrap scores of the trees on one replicate: RELL from the
// per-pattern ln L, else each tree fetched and optimised under the
// replicate's weights.  Advances the progress by one per tree; a non-zero
// answer ends the loop and is returned.
struct ReplicateScorer {
    Tree* tree;
    const int32_t* treeNumbers;
    double** lnL;
    uint32_t T, P;
    bool rell;
    ProgData* progress;
    PatternResampler* resampler;

    // Fills out[t] with the -ln L of tree t. When the loop ends early the entries after the last
    // scored tree keep their old contents, so a caller must not use out after a non-zero answer.
    int score(const std::vector<double>& counts, double* out) const {
        if (!rell) resampler->install(counts);
        int r = 0;
        for (uint32_t t = 0; t < T && r == 0; ++t) {
            if (rell) {
                // Subtracting turns ln L into -ln L. With counts 2 and 1 and pattern values -3 and
                // -5, the score is 2 * 3 + 1 * 5 = 11.
                double s = 0.0;
                for (uint32_t p = 0; p < P; ++p)
                    s -= counts[p] * lnL[t][p];
                out[t] = s;
            } else {
                getTree(nullptr, uint32_t(treeNumbers[t]), tree);
                out[t] = calcTreeLikelihood(tree, kLScoreNotScored);
            }
            // Without a progress record the stop flag is polled directly and mapped to 2, the
            // value that the rest of this code uses for a stop by the user.
            r = progress != nullptr ? incrementProgressValue(progress) : (getAbortedStatus() ? 2 : 0);
        }
        // Runs after a stop too, so the group does not keep the weights of a replicate between
        // calls.
        if (!rell) resampler->restore();
        return r;
    }
};

// The row pointers lead into block, so both vectors must outlive the returned table and block must
// not be resized. The products are formed in size_t because trees times replicates can exceed 32
// bits.
double** allocRows(std::vector<double>& block, std::vector<double*>& rows, uint32_t n, uint32_t cols) {
    block.assign(size_t(n) * cols, 0.0);
    rows.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        rows[i] = block.data() + size_t(i) * cols;
    return rows.data();
}

// max(0, max over j != i of (x_i - x_j) * w_ij).
double weightedMaxDiff(const double* x, uint32_t i, uint32_t T, double** pairW) {
    // Starting from 0 gives the lower bound, so a tree that beats all others yields 0. The weights
    // are filled in the lower triangle alone, hence the larger index comes first: the pair (1, 3)
    // is read from pairW[3][1].
    double best = 0.0;
    for (uint32_t j = 0; j < T; ++j)
        if (j != i) best = std::max(best, (x[i] - x[j]) * pairW[std::max(i, j)][std::min(i, j)]);
    return best;
}

const char* bootMethodName() {
    return lscOpt.RELL ? "RELL bootstrap" : "bootstrap with full optimization";
}

// The AU test's multiscale bootstrap: BP[t][scale] and, at scale 1.0, the
// bootstrap scores of every tree.  0, or the progress record's answer.
int calcAUTest(const ReplicateScorer& scorer, PatternResampler& resampler, uint32_t B, double nChars,
               double** bootScores, double** results, ProgData* progress) {
    const uint32_t T = scorer.T;
    // The total is formed as a double and capped, since replicates times ten scales times trees
    // may not fit the meter's int.
    if (progress != nullptr)
        resetProgressWindow(progress, int(std::min<double>(double(B) * 10 * T, INT_MAX)),
                            "Bootstrap resampling for topology tests");
    // Proportions are stored tree by tree, so that the ten values of one tree lie side by side as
    // auPvalue reads them.
    std::vector<double> bp(size_t(T) * kAUNumScales, 0.0), rho(kAUNumScales);
    std::vector<double> counts, score(T), tally(T);
    std::vector<uint32_t> ties;
    for (int r = 0; r < kAUNumScales; ++r) {
        // The size is rounded to whole characters and rho records the ratio really used. For 15
        // characters at scale 0.5, n is 8 and rho is 8 / 15 = 0.533, not 0.5.
        const uint32_t n = uint32_t(kAUScales[r] * nChars + 0.5);
        rho[size_t(r)] = nChars > 0 ? double(n) / nChars : 0.0;
        std::fill(tally.begin(), tally.end(), 0.0);
        for (uint32_t k = 0; k < B; ++k) {
            resampler.draw(n, counts);
            if (const int res = scorer.score(counts, score.data()); res != 0) return res;
            double best = kLScoreNotScored;
            ties.clear();
            for (uint32_t t = 0; t < T; ++t) {
                const int cmp = compareLikelihoodScores(score[t], best);
                if (cmp < 0) {
                    best = score[t];
                    // A strictly better score discards the ties collected for the previous best.
                    ties.assign(1, t);
                } else if (cmp == 0) {
                    ties.push_back(t);
                }
                // At scale 1.0 the scores are those of an ordinary bootstrap, so the KH and SH
                // tests use them without a second resampling.
                if (r == 0) bootScores[t][k] = score[t];
            }
            // Tied trees share the replicate equally: two trees that tie for best get 0.5 each.
            // The tallies added per replicate therefore sum to 1 whenever a best tree was found.
            for (uint32_t t : ties)
                tally[t] += 1.0 / double(ties.size());
        }
        for (uint32_t t = 0; t < T; ++t)
            bp[size_t(t) * kAUNumScales + size_t(r)] = B > 0 ? tally[t] / double(B) : 0.0;
    }
    for (uint32_t t = 0; t < T; ++t)
        results[t][kSkhAUp] = auPvalue(&bp[size_t(t) * kAUNumScales], rho.data(), B);
    return 0;
}

} // namespace

// ---- the statistics ---------------------------------------------------------------------

void centreBootScores(double** c, uint32_t T, uint32_t B, double** pairW) {
    for (uint32_t t = 0; t < T; ++t) {
        double mean = 0.0;
        for (uint32_t k = 0; k < B; ++k)
            mean += c[t][k];
        // The divisor is kept at 1 or more so that zero replicates do not give 0 / 0.
        mean /= double(std::max<uint32_t>(B, 1));
        for (uint32_t k = 0; k < B; ++k)
            c[t][k] -= mean;
    }
    // Fills the lower triangle and the diagonal; readers must order the indices. The 1 added to
    // the sum keeps the weight finite when two trees score alike in every replicate. For B = 2 and
    // differences 2 and -2 the sum is 8, and the weight is 1 / sqrt(9 / 1) = 0.333.
    for (uint32_t i = 0; i < T; ++i)
        for (uint32_t j = 0; j <= i; ++j) {
            double ss = 0.0;
            for (uint32_t k = 0; k < B; ++k) {
                const double d = c[i][k] - c[j][k];
                ss += d * d;
            }
            pairW[i][j] = B > 1 ? 1.0 / std::sqrt((ss + 1.0) / double(B - 1)) : 1.0;
        }
}

int khTest(const SkhInput& in, double** results) {
    const uint32_t b = uint32_t(in.b);
    for (uint32_t t = 0; t < in.T; ++t) {
        // The row of the best tree stays as it was, and the table prints "(best)" in its place.
        if (t == b) continue;
        double* res = results[t];
        const double f = in.s[t] - in.s[b];
        if (in.khKind == kKHTestNormal) {
            // A paired t test over the characters, each pattern counting w[p] times. The mean
            // difference is f / N, which relies on the scores being the weighted sums of the lnL
            // rows.
            double N = 0.0;
            for (uint32_t p = 0; p < in.P; ++p)
                N += in.w[p];
            const double dbar = f / N;
            double v = 0.0;
            for (uint32_t p = 0; p < in.P; ++p) {
                const double d = in.lnL[b][p] - in.lnL[t][p] - dbar;
                v += in.w[p] * d * d;
            }
            v /= N - 1.0;
            // v / N is the variance of the mean, and v * N that of the total difference. With f =
            // 10, N = 100 and v = 4, the mean is 0.1, t is 0.1 / sqrt(0.04) = 0.5 and the s.d. is
            // sqrt(400) = 20. Trees whose patterns do not vary in their difference take the other
            // branch, which avoids dividing by zero and reports P = 1.
            if (v / N > kSkhEpsilon) {
                const double tt = dbar / std::sqrt(v / N);
                double P = studentTP(tt, uint32_t(N) - 1);
                if (!in.twoTailed) P /= 2.0;
                res[kSkhKHt] = tt;
                res[kSkhKHp] = P;
                res[kSkhKHsd] = std::sqrt(v * N);
            } else {
                res[kSkhKHsd] = 0.0;
                res[kSkhKHt] = 0.0;
                res[kSkhKHp] = 1.0;
            }
        } else if (f > kSkhEpsilon) {
            // The weighted form compares the weighted difference from b with l, the largest
            // weighted lag of t behind any other tree. That tree need not be b, because a smaller
            // difference with a larger weight can win.
            const double m = in.pairW[std::max(t, b)][std::min(t, b)];
            double l = 0.0;
            for (uint32_t j = 0; j < in.T; ++j)
                if (j != t) l = std::max(l, (in.s[t] - in.s[j]) * in.pairW[std::max(t, j)][std::min(t, j)]);
            uint32_t count = 0, wcount = 0;
            for (uint32_t k = 0; k < in.B; ++k) {
                const double d = in.c[t][k] - in.c[b][k];
                // Centred scores stand for the null hypothesis of equal trees, so P is the share
                // of replicates whose difference exceeds the observed one. With 30 of 1000
                // replicates beyond it, P is 0.03. Equality does not count, and the two-tailed
                // form adds the opposite side.
                if (d > f || (in.twoTailed && d < -f)) ++count;
                if (m * d > l || (in.twoTailed && m * d < -l)) ++wcount;
            }
            res[kSkhKHp] = double(count) / double(in.B);
            res[kSkhWKHp] = double(wcount) / double(in.B);
        } else {
            res[kSkhKHp] = res[kSkhWKHp] = 1.0;
        }
        if (getAbortedStatus()) return 2;
    }
    return 0;
}

int shTest(const SkhInput& in, double** results) {
    const uint32_t T = in.T, b = uint32_t(in.b);
    std::vector<double> r(T), x(T), q(T);
    std::vector<uint32_t> count(T, 0), wcount(T, 0);
    // The observed weighted statistics are fixed before the replicates, as they depend on the
    // scores and weights alone.
    for (uint32_t i = 0; i < T; ++i)
        r[i] = weightedMaxDiff(in.s, i, T, in.pairW);
    for (uint32_t k = 0; k < in.B; ++k) {
        double lowest = INFINITY;
        for (uint32_t i = 0; i < T; ++i) {
            // The column is copied first because the next loop shifts c while weightedMaxDiff
            // still needs the unshifted values of all trees.
            x[i] = in.c[i][k];
            lowest = std::min(lowest, x[i]);
        }
        for (uint32_t i = 0; i < T; ++i) {
            q[i] = weightedMaxDiff(x.data(), i, T, in.pairW);
            // Leaves each tree's distance from the lowest score in the replicate. A column of 3,
            // -1 and 2 becomes 4, 0 and 3, so a tree in the first row with an observed difference
            // of 3.5 is counted, since 4 exceeds it.
            in.c[i][k] -= lowest;
        }
        for (uint32_t i = 0; i < T; ++i) {
            if (i == b) continue;
            if (in.c[i][k] - (in.s[i] - in.s[b]) > kSkhEpsilon) ++count[i];
            if (q[i] - r[i] > kSkhEpsilon) ++wcount[i];
        }
        if (getAbortedStatus()) return 2;
    }
    for (uint32_t i = 0; i < T; ++i) {
        if (i == b) continue;
        results[i][kSkhSHp] = double(count[i]) / double(in.B);
        results[i][kSkhWSHp] = double(wcount[i]) / double(in.B);
    }
    return 0;
}

double auRSS(double* x, void* data) {
    const auto* fit = static_cast<const AUFitData*>(data);
    double rss = 0.0;
    for (uint32_t i = 0; i < fit->n; ++i) {
        const double bp = fit->bp[i], rho = fit->rho[i];
        // bp must lie strictly between 0 and 1, or the quantiles and the weight below are not
        // finite; auPvalue filters the scales for this.
        const double z = stdnormal_invCDF(1.0 - bp), z1 = stdnormal_invCDF(bp);
        const double phi = stdnormal_PDF(z1);
        const double e = x[0] * std::sqrt(rho) + x[1] / std::sqrt(rho) - z;
        // The factor is the reciprocal of the approximate variance of z, bp (1 - bp) / (B phi^2),
        // so scales with well-determined proportions pull harder on the fit.
        rss += double(fit->B) * phi * phi / (bp * (1.0 - bp)) * e * e;
    }
    return rss;
}

double auPvalue(const double* bp, const double* rho, uint32_t B) {
    auto usable = [](double v) { return v > 1e-10 && v < 0.9999999999; };
    // One scale at each extreme may be dropped, which leaves at least eight points for the two
    // parameters. Two at the same extreme, or an unusable proportion at scale 1.0, rule the fit
    // out.
    int low = 0, high = 0;
    std::vector<double> ubp, urho;
    for (int r = 0; r < kAUNumScales; ++r) {
        if (usable(bp[r])) {
            ubp.push_back(bp[r]);
            urho.push_back(rho[r]);
        } else if (r > 0) {
            (bp[r] < 1.0 ? low : high) += 1;
        }
    }
    // The codes lie outside 0 to 1 on purpose, so formatSkhP can tell them from a fitted P value.
    // The failure to get work space below answers in the same way.
    if (!usable(bp[0]) || low > 1 || high > 1) return bp[0] > 0.5 ? 2.0 : -2.0;
    AUFitData fit{urho.data(), ubp.data(), uint32_t(ubp.size()), B};
    double x[2] = {0.0, 0.0};
    PraxisData* pd = createPraxisData(x, 2, 0);
    if (pd == nullptr) return bp[0] > 0.5 ? 2.0 : -2.0;
    praxis(0.0001, 1.0, 2, auRSS, &fit, pd);
    destroyPraxisData(pd);
    // With a = 1.2 and c = 0.2 the result is 1 - Phi(1.0) = 0.159.
    return 1.0 - stdnormal_CDF(x[0] - x[1]);
}

void formatSkhP(double p, bool bootstrap, uint32_t B, char* out, uint32_t size) {
    if (bootstrap && B > 0) {
        if (p < 0.0) {
            std::snprintf(out, size, "%8s", "~0");
        } else if (p > 1.0) {
            std::snprintf(out, size, "%8s", "~1");
        } else {
            // More decimals than the replicates can resolve are not shown: 500 or 1000 replicates
            // give 3, and 10000 or more give 4.
            const int decimals = std::min(4, int(std::ceil(std::log10(double(B)))));
            std::snprintf(out, size, "%8.*f", decimals, p);
        }
    } else if (p < 5e-5) {
        // Four decimals would print such a value as 0.0000; the text keeps the width of 8.
        std::snprintf(out, size, " <0.0001");
    } else {
        std::snprintf(out, size, "%8.4f", p);
    }
}

// ---- the driver ----------------------------------------------------------------------------

int skhTests(Tree* tree, const int32_t* treeNumbers, const double* scores, const uint32_t* order, uint32_t T,
             int32_t b, double sb, double** siteLnL, ProgData* progress) {
    ModelGroup* group = getActiveMLGroup();
    if (group == nullptr || group->patterns == nullptr || T < 2 || b < 0) return 1;
    CompressedPatterns* cp = group->patterns->cpats;
    const uint32_t P = cp->nPatterns;
    const int khKind = lscOpt.KHTest;
    const bool twoTailed = lscOpt.tailKH != 0;
    const bool needBoot = khKind == kKHTestBootstrap || lscOpt.SHTest || lscOpt.AUTest;
    const uint32_t B = needBoot ? uint32_t(std::max(lscOpt.bootReps, 0)) : 0;
    // No replicate gives no P value (0 / 0): refused before anything is drawn.
    if (needBoot && lscOpt.bootReps < 1)
        return errorMsg(0, "The KH, SH and AU tests by bootstrap need at least one replicate (bootReps=%d).",
                        int(lscOpt.bootReps));
    // The seed is settled in a local copy before the settings are printed, so the printed seed is
    // the one used and lscOpt.seed keeps its value.
    RNGSeed seed = lscOpt.seed;
    if (needBoot && seed.w[0] == 0) makeInitialSeedValue(&seed.w[0], 0x7FFFFFFE);

    // From here on failures travel in result instead of returning at once, so that the status text
    // is popped at the end.
    pushStatusText(false, "Performing KH/SH/AU test(s)...");
    myprintf("\nTest(s) for significance of likelihood-score differences:\n");
    indentOutput(2);
    myprintf("\nTest(s) performed:\n");
    const char* tails = twoTailed ? "two" : "one";
    if (khKind == kKHTestNormal)
        myprintf("  KH: Kishino-Hasegawa test using %s, %s-tailed test\n", "normal approximation", tails);
    else if (khKind == kKHTestBootstrap)
        myprintf("  KH: Kishino-Hasegawa test using %s, %s-tailed test\n", bootMethodName(), tails);
    if (lscOpt.SHTest)
        myprintf("  SH: Shimodaira-Hasegawa test using %s (one-tailed test)\n", bootMethodName());
    if (lscOpt.AUTest) myprintf("  AU: Shimodaira Approximately Unbiased test\n");
    myprintf("Valu\bes for KH/SH/AU tests are P values for null hypothesis of no difference between trees\n");
    if (needBoot) {
        myprintf("Number of bootstrap replicates = %d\n", int(B));
        myprintf("Starting seed = %s\n", seedString(seed));
    }
    indentOutput(-2);

    // These vectors own the storage behind the three row tables and must live until the table is
    // printed.
    std::vector<double> resBlock, bootBlock, pairBlock;
    std::vector<double*> resRows, bootRows, pairRows;
    double** results = allocRows(resBlock, resRows, T, kSkhNumResults);
    double** boot = needBoot ? allocRows(bootBlock, bootRows, T, std::max<uint32_t>(B, 1)) : nullptr;
    double** pairW = allocRows(pairBlock, pairRows, T, T);
    int result = 0;
    {
        // The enclosing block ends the resampler's life, and so restores the pattern weights,
        // before SkhInput hands the same array to khTest.
        PatternResampler resampler(group, seed);
        if (needBoot && !resampler.ok()) result = 1;
        ProgData* own = nullptr;
        // A short RELL resampling runs without a meter (it would only flash
        // by); the user's stop is then seen after each tree.
        const double work = double(T) * B * (lscOpt.AUTest ? kAUNumScales : 1) * P;
        // Full optimisation gets a meter whatever its size. For RELL, 10 trees, 1000 replicates,
        // 10 scales and 1000 patterns just reach the limit of 1e8.
        if (result == 0 && needBoot && progress == nullptr && (!lscOpt.RELL || work >= kSkhMeterWork)) {
            own = createProgressWindow(1, 0, "Bootstrap resampling for topology tests");
            progress = own;
        }
        ReplicateScorer scorer{tree, treeNumbers, siteLnL, T, P, lscOpt.RELL != 0, progress, &resampler};
        const double nChars = group->patterns->totalCount;
        // The multiscale run also fills boot at scale 1.0, so the plain loop below serves the case
        // where the AU test is off.
        if (result == 0 && lscOpt.AUTest) {
            hideProgressWindow(progress);
            result = calcAUTest(scorer, resampler, B, nChars, boot, results, progress);
        } else if (result == 0 && needBoot) {
            if (progress != nullptr)
                resetProgressWindow(progress, int(std::min<double>(double(T) * B, INT_MAX)),
                                    "Bootstrap resampling for topology tests");
            std::vector<double> counts, score(T);
            for (uint32_t k = 0; k < B && result == 0; ++k) {
                resampler.draw(uint32_t(nChars), counts);
                result = scorer.score(counts, score.data());
                for (uint32_t t = 0; t < T; ++t)
                    boot[t][k] = score[t];
            }
        }
        // A progress record passed in by the caller is left for the caller to destroy; own holds
        // just the one created above.
        destroyProgressWindow(own);
        if (!scorer.rell) forgetLastTreeOptimized();
    }
    if (result == 0 && (khKind == kKHTestBootstrap || lscOpt.SHTest)) centreBootScores(boot, T, B, pairW);
    // The fields are set by position, so this list must follow the order of the members of
    // SkhInput.
    SkhInput in{T, b, scores, siteLnL, cp->patWeights, P, boot, B, pairW, khKind, twoTailed};
    if (result == 0 && khKind != kKHTestNone) result = khTest(in, results);
    if (result == 0 && lscOpt.SHTest) result = shTest(in, results);

    if (result == 0) {
        // The width of 63 is that of a whole row: 8 for the tree, 14 for each of the two score
        // columns and 9 for each of the three KH columns.
        if (khKind == kKHTestNormal) myprintf("\n%63s", "-------- KH-test -------");
        myprintf("\n    Tree         -ln L    Diff -ln L");
        if (khKind == kKHTestNormal) myprintf("%9s%9s%9s", "s.d.", "T", "P ");
        if (khKind == kKHTestBootstrap) myprintf("%9s%9s", "KH ", "wtd-KH ");
        if (lscOpt.SHTest) myprintf("%9s%9s", "SH ", "wtd-SH ");
        if (lscOpt.AUTest) myprintf("%9s", "AU ");
        myprintf("\n");
        tableLine(INT_MAX, 0);
        bool starred = false;
        // Each P takes 9 columns, 8 of text and one for the star, to match the headings. The code
        // -2 is below 0.05, so "~0" is starred too.
        auto showP = [&](double p, bool bootstrap) {
            char text[32];
            formatSkhP(p, bootstrap, B, text, sizeof text);
            myprintf("%s%c", text, p < 0.05 ? '*' : ' ');
            starred = starred || p < 0.05;
        };
        for (uint32_t k = 0; k < T && result == 0; ++k) {
            // order changes the sequence of the rows alone; scores, tree numbers and results are
            // all indexed by t.
            const uint32_t t = order != nullptr ? order[k] : k;
            myprintf("%8d%14.5f", int(treeNumbers[t]), scores[t]);
            // The best tree has an AU value in results as well, but its row ends here without any
            // P values.
            if (int32_t(t) == b) {
                myprintf("%14s\n", "(best)");
            } else {
                const double* res = results[t];
                myprintf("%14.5f", scores[t] - sb);
                if (khKind == kKHTestNormal) {
                    myprintf("%9.3f%9.3f", res[kSkhKHsd], res[kSkhKHt]);
                    showP(res[kSkhKHp], false);
                } else if (khKind == kKHTestBootstrap) {
                    showP(res[kSkhKHp], true);
                    showP(res[kSkhWKHp], true);
                }
                if (lscOpt.SHTest) {
                    showP(res[kSkhSHp], true);
                    showP(res[kSkhWSHp], true);
                }
                if (lscOpt.AUTest) showP(res[kSkhAUp], true);
                myprintf("\n");
            }
            if (getAbortedStatus()) result = 2;
        }
        if (result == 0 && starred) myprintf("  * \bP < 0.05\n");
    }
    popStatusText();
    forgetLastTreeOptimized();
    return result;
}
