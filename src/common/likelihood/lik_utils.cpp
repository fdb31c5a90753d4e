/*
 * Scores trees and site patterns, prepares the rate matrices a model needs and records finished
 * estimates as the previous ones. Pattern weights go straight into a multinomial sum, or first
 * through an iterative redistribution when a pattern is ambiguous. Working rates and frequencies
 * become a normalised Q and then an eigensystem, both held in the Model, while a global count
 * tells holders of derived tables that something changed. Values cached in the Model are not
 * refreshed by themselves: after a change of rates, frequencies or invariable proportion the
 * function that fills them has to run again.
 */
#include "src/common/likelihood/lik_utils.h"

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/models/rate_variation.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "zek/base/memory.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/numeric/rate_diag.h"

namespace {

// Sizes the row-pointer arrays on the stack in updateGTRmatrix, which refuses a larger state count
// before it fills them.
constexpr uint32_t kMaxRateMatrixStates = 64;
constexpr int kUnconstrMaxIter = 100;
// Compared with the largest rise of a pattern count in one round, not with a change in likelihood.
constexpr double kUnconstrTolerance = 1e-10;

// Number of unordered state pairs, which is the length of an exchangeability list: 6 for 4 states,
// 190 for 20.
uint32_t pairCount(uint32_t n) {
    return n * (n - 1) / 2;
}

} // namespace

// ---- information criteria --------------------------------------------------------

double calcAIC(double negLnL, double k) {
    return 2.0 * (negLnL + k);
}

double calcAICc(double negLnL, double k, double n) {
    const double aic = calcAIC(negLnL, k);
    if (n == DBL_MAX) return aic;
    // With k = 5 and n = 6, m is raised to 7, the denominator becomes 1 and the correction is 2 *
    // 5 * 6 = 60.
    const double m = n > k + 2.0 ? n : k + 2.0;
    return aic + 2.0 * k * (k + 1.0) / (m - k - 1.0);
}

double calcBIC(double negLnL, double k, double n) {
    return 2.0 * negLnL + k * std::log(n);
}

// ---- unconstrained likelihood --------------------------------------------------------

double unconstrLikeOfCounts(const double* counts, uint32_t n) {
    double total = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        if (counts[i] > 0.0) total += counts[i];
    // A second loop because every term needs the finished total. Zero counts are skipped, since 0
    // * ln 0 would give NaN. Counts 3 and 1 give -(3 ln 0.75 + ln 0.25), about 2.249.
    double lnL = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        if (counts[i] > 0.0) lnL += counts[i] * std::log(counts[i] / total);
    return -lnL;
}

// Each round shares the weight of an unresolved pattern among its compatible resolved patterns in
// proportion to their current counts, and repeats until no resolved count rises by the tolerance
// or maxIter is reached. The compatibility lists depend only on the cells, so they are built once
// before the rounds.
int adjustPatternFreqsForAmbig(const CompressedPatterns* pats, double* counts, int maxIter, double tolerance,
                               bool print) {
    const uint32_t np = pats->nPatterns;
    const uint32_t nStates = static_cast<uint32_t>(pats->nStates);
    // Resolved patterns compatible with each unresolved one, as one list.
    std::vector<uint32_t> starts, members, unresolved;
    try {
        std::vector<uint32_t> resolved;
        for (uint32_t p = 0; p < np; ++p)
            (pats->patHasAmbig[p] ? unresolved : resolved).push_back(p);
        starts.push_back(0);
        std::vector<uint32_t> kept;
        for (uint32_t u : unresolved) {
            const size_t before = members.size();
            for (uint32_t r : resolved) {
                bool fits = true;
                for (int32_t t = 0; t < pats->ntax && fits; ++t) {
                    // A cell fits when both codes are equal, when the unresolved code is nStates,
                    // which matches any state, or when the mask of a higher code has the bit of
                    // the resolved state. One cell that does not fit ends the scan of the taxa.
                    const uint32_t cu = pats->taxRows[t][u], cr = pats->taxRows[t][r];
                    fits = cr == cu ||
                           (cu >= nStates && (cu == nStates || ((pats->codeMasks[cu] >> cr) & 1u) != 0));
                }
                if (fits) members.push_back(r);
            }
            // Without a compatible resolved pattern it stays as it is.
            if (members.size() == before) continue;
            kept.push_back(u);
            // Pushed together with the kept pattern, so the members of kept pattern k are those
            // from starts[k] up to, but not including, starts[k + 1].
            starts.push_back(static_cast<uint32_t>(members.size()));
        }
        unresolved.swap(kept);
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        return 1;
    }
    auto* next = allocArrayOf<double>(np);
    if (next == nullptr) return 1;

    if (print) {
        myprintf("\nAdjusting site-pattern frequencies for unconstrained likelihood evaluation:\n\n");
        indentOutput(4);
        myprintf("%4s%18s%16s\n", "iter", "max_delta", "-lnL_unconstr");
        tableLine(INT_MAX, 0);
    }
    // The original weights are needed in every round: each one starts from them and adds the
    // shares afresh, so shares from earlier rounds do not pile up.
    const std::vector<double> weights(counts, counts + np);
    for (int iter = 1; iter <= maxIter; ++iter) {
        for (uint32_t p = 0; p < np; ++p)
            next[p] = weights[p];
        for (size_t k = 0; k < unresolved.size(); ++k) {
            const uint32_t u = unresolved[k];
            next[u] = 0.0;
            double denom = 0.0;
            for (uint32_t i = starts[k]; i < starts[k + 1]; ++i)
                denom += counts[members[i]];
            // A weight of 2 over compatible counts 3 and 1 is split 1.5 and 0.5. When those counts
            // are all zero the proportions are undefined, and the weight is split evenly over the
            // listed patterns.
            const double listed = starts[k + 1] - starts[k];
            for (uint32_t i = starts[k]; i < starts[k + 1]; ++i) {
                const uint32_t r = members[i];
                next[r] += denom > 0.0 ? counts[r] * weights[u] / denom : weights[u] / listed;
            }
        }
        // Only rises are measured. After the first round the resolved total stays the same, so a
        // fall in one count is matched by rises in others.
        double delta = 0.0;
        for (uint32_t p = 0; p < np; ++p)
            if (!pats->patHasAmbig[p] && next[p] - counts[p] > delta) delta = next[p] - counts[p];
        if (print) myprintf("%4d%18.10g%#16.10g\n", iter, delta, unconstrLikeOfCounts(next, np));
        if (delta < tolerance) break;
        for (uint32_t p = 0; p < np; ++p)
            counts[p] = next[p];
    }
    if (print) indentOutput(-4);
    deallocArray(next);
    return 0;
}

double calcUnconstrLike(const CompressedPatterns* pats) {
    const uint32_t np = pats->nPatterns;
    bool ambiguous = false;
    for (uint32_t p = 0; p < np && !ambiguous; ++p)
        ambiguous = pats->patHasAmbig[p] != 0;
    if (!ambiguous) return unconstrLikeOfCounts(pats->patWeights, np);
    // The redistribution overwrites its counts, so it works on a clone and the weights of the
    // patterns stay as they were.
    auto* counts = static_cast<double*>(cloneArray(pats->patWeights, sizeof(double), np));
    if (counts == nullptr) return kUnconstrLikeFailed;
    double result = kUnconstrLikeFailed;
    if (adjustPatternFreqsForAmbig(pats, counts, kUnconstrMaxIter, kUnconstrTolerance, true) == 0)
        result = unconstrLikeOfCounts(counts, np);
    deallocArray(counts);
    return result;
}

// ---- ti/tv ratio and kappa -------------------------------------------------------------

double convertRtoK(double r, const double* pi, bool f84) {
    // Indices 0 and 2 are the purines, 1 and 3 the pyrimidines; both sums must be positive. With
    // equal frequencies R = 1 gives kappa 2, but 0.5 under f84, where R = 0.5 already corresponds
    // to kappa 0 and a smaller R gives a negative kappa.
    const double piR = pi[0] + pi[2], piY = pi[1] + pi[3];
    const double ag = pi[0] * pi[2], ct = pi[1] * pi[3];
    if (f84) return (r * piR * piY - (ag + ct)) / (ag / piR + ct / piY);
    return r * piR * piY / (ag + ct);
}

// Algebraic inverse of convertRtoK for the same pi and f84 flag: with equal frequencies kappa 2
// gives back R = 1.
double convertKtoR(double kappa, const double* pi, bool f84) {
    const double piR = pi[0] + pi[2], piY = pi[1] + pi[3];
    const double ag = pi[0] * pi[2], ct = pi[1] * pi[3];
    if (f84) return (ag + ct + (ag / piR + ct / piY) * kappa) / (piR * piY);
    return kappa * (ag + ct) / (piR * piY);
}

// ---- constant sites --------------------------------------------------------------------

double sumConstantStateFreqs(uint64_t mask, const Model* model) {
    double sum = 0.0;
    const uint32_t n = static_cast<uint32_t>(numDataStates(model));
    // The bound of 64 keeps the shift within the width of the mask. Mask 5 picks states 0 and 2,
    // and mask 0 gives 0.
    for (uint32_t s = 0; s < n && s < 64; ++s)
        if ((mask >> s) & 1u) sum += model->pi[s];
    return sum;
}

int calcConstSiteLikes(Model* model, const uint64_t* constMasks, uint32_t nPatterns) {
    // The array is allocated once and then reused at its first size, so later calls for the model
    // must not pass more patterns than the first.
    if (model->invarLikes == nullptr) model->invarLikes = allocArrayOf<double>(nPatterns);
    if (model->invarLikes == nullptr) return 0;
    // The working proportion is multiplied into the stored values, so they go stale when it or the
    // frequencies change.
    const double pinv = model->rateInfo != nullptr ? model->rateInfo->pinv : model->workPinv;
    for (uint32_t p = 0; p < nPatterns; ++p)
        model->invarLikes[p] = pinv * sumConstantStateFreqs(constMasks[p], model);
    return 0;
}

const double* getConstLForSiteCateg(const Model* model, bool doingMLDistances) {
    // Tests the setting rather than the working value: an estimated proportion is set to -1 and
    // therefore passes.
    if (model == nullptr || model->pinv == 0.0 || doingMLDistances) return nullptr;
    return model->invarLikes;
}

// ---- rate matrices ------------------------------------------------------------------------

void makeQfromRPi(uint32_t n, const double* r, bool lowerOrder, const double* pi, double* q) {
    for (uint32_t i = 0; i < n * n; ++i)
        q[i] = 0.0;
    uint32_t k = 0;
    if (lowerOrder) {
        // k walks the pairs (1,0), (2,0), (2,1) and so on; the other branch walks (0,1), (0,2) up
        // to the row end, then (1,2). In both, one rate fills two mirrored cells, each times the
        // frequency of its target state, which keeps pi[i] * q[i][j] equal to pi[j] * q[j][i].
        for (uint32_t i = 1; i < n; ++i)
            for (uint32_t j = 0; j < i; ++j, ++k) {
                q[j * n + i] = r[k] * pi[i];
                q[i * n + j] = r[k] * pi[j];
            }
    } else {
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j, ++k) {
                q[i * n + j] = r[k] * pi[j];
                q[j * n + i] = r[k] * pi[i];
            }
    }
    // The expected rate of change at equilibrium, which must be positive as it divides every cell.
    // For two states with r = 1 and frequencies 0.5 the cells are 0.5 and the mean is 0.5, so they
    // become 1 and the diagonal -1.
    double mean = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            if (i != j) mean += pi[i] * q[i * n + j];
    for (uint32_t i = 0; i < n; ++i) {
        double row = 0.0;
        // Divides the cell in place and adds the scaled value, so that the diagonal set below
        // makes the row sum to zero.
        for (uint32_t j = 0; j < n; ++j)
            if (i != j) row += q[i * n + j] /= mean;
        q[i * n + i] = -row;
    }
}

namespace {
// One count for all models: updating any of them makes tables built for the others look out of
// date too.
std::atomic<uint64_t> gEigenGeneration{0};
} // namespace

uint64_t eigenSystemGeneration() {
    // Relaxed order yields the number alone; it does not make matrices written by another thread
    // visible to the reader.
    return gEigenGeneration.load(std::memory_order_relaxed);
}

int updateGTRmatrix(Model* model) {
    // Counted before anything can fail: a decomposition left half made is
    // a change as well.
    gEigenGeneration.fetch_add(1, std::memory_order_relaxed);
    const uint32_t n = static_cast<uint32_t>(numDataStates(model));
    if (n < 2 || n > kMaxRateMatrixStates || model->workRates == nullptr || model->pi == nullptr) return 1;
    if (model->rateMatrix == nullptr) model->rateMatrix = allocArrayOf<double>(n * n);
    // The decomposition's workspace is shaped by the frequencies: a symmetric
    // Q (equal frequencies) keeps one eigenvector matrix, any other Q two.
    // One shaped for other frequencies or another state count is rebuilt.
    const bool symmetric = modelFreqsAreEqual(model);
    if (model->eigen != nullptr && (model->eigen->n != n || (model->eigen->symmetric != 0) != symmetric))
        model->eigen = deallocMatrixDiag(model->eigen);
    if (model->eigen == nullptr) model->eigen = allocMatrixDiag(n, symmetric, 1, 0, 0);
    if (model->rateMatrix == nullptr || model->eigen == nullptr) return 1;
    makeQfromRPi(n, model->workRates, false, model->pi, model->rateMatrix);
    // The decomposition works on a copy so that the rate matrix stays as built.
    std::vector<double> copy(size_t(n) * n);
    double* qRows[kMaxRateMatrixStates];
    double* copyRows[kMaxRateMatrixStates];
    for (uint32_t i = 0; i < n; ++i) {
        qRows[i] = model->rateMatrix + i * n;
        copyRows[i] = copy.data() + i * n;
    }
    MatrixDiag* md = model->eigen;
    if (diagonalizeRateMatrix(qRows, copyRows, model->pi, md) != 0) return 1;
    // The float copies are narrowed again after every successful decomposition; otherwise they
    // would still describe the previous one.
    if (md->Uf != nullptr && md->Wf != nullptr)
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t k = 0; k < n; ++k) {
                md->Uf[i][k] = static_cast<float>(md->U[i][k]);
                md->Wf[i][k] = static_cast<float>(md->W[i][k]);
            }
    return 0;
}

bool usingBeagle() {
    return false;
}

// ---- previous estimates ----------------------------------------------------------------------

void saveParamEstimatesForModel(Model* model) {
    // Forget first, keeping partition site rates as forgetPreviousSiteRates does.
    double* keptRates = nullptr;
    NexObj* keptPtn = nullptr;
    // The kept rates are detached from the model before the forgetting call, so that it cannot
    // reach the array, and are attached again afterwards. When nothing is kept, both pointers end
    // up null.
    if (keepsPartitionSiteRates(model)) {
        keptRates = model->prevEstSiteRates;
        keptPtn = model->prevEstSiteRatePtn;
        model->prevEstSiteRates = nullptr;
    }
    forgetPreviousEstimates(model);
    model->prevEstSiteRates = keptRates;
    model->prevEstSiteRatePtn = keptPtn;

    const uint32_t n = static_cast<uint32_t>(numDataStates(model));
    // A setting of -1 marks an estimated parameter; only such values are recorded, here and for
    // the rates, shape and pinv below.
    if (model->kind == kModelNucleotide && model->nst == kNst2 && model->tratio == -1.0)
        model->prevEstTratio = model->workTratio;
    // The first element stands for the whole matrix. The destination must already exist, as it is
    // not allocated here.
    if (model->rmatrix != nullptr && model->rmatrix[0] == -1.0 && model->prevEstRmatrix != nullptr &&
        model->workRates != nullptr)
        for (uint32_t k = 0; k < pairCount(n); ++k)
            model->prevEstRmatrix[k] = model->workRates[k];
    if (model->freqs != nullptr && model->freqs[0] == kFreqsEstimate && model->prevEstFreqs != nullptr &&
        model->pi != nullptr)
        for (uint32_t i = 0; i < n; ++i)
            model->prevEstFreqs[i] = model->pi[i];
    const MLRateInfo* info = model->rateInfo;
    if (model->estSiteRates) {
        if (info != nullptr) {
            // Rates put back above may still be held, so they are freed before the pointer is
            // replaced by the clone.
            model->prevEstSiteRates = static_cast<double*>(deallocArray(model->prevEstSiteRates));
            model->prevEstSiteRates =
                static_cast<double*>(cloneArray(info->rates, sizeof(double), info->nRates));
            model->prevEstSiteRatePtn = model->siteRatePartition;
            model->prevEstSiteRatesAvailable = model->prevEstSiteRates != nullptr;
        }
    } else if (info != nullptr) {
        if (model->shape == -1.0) model->prevEstShape = info->shape;
        if (model->pinv == -1.0) model->prevEstPinv = info->pinv;
    }
    if (estimatingModelRates()) model->prevEstModelRate = model->relRate;
}

void saveParamEstimates(double rateScaler) {
    // -1 records that no scaler was estimated, whatever the caller passed.
    ml.prevRateScaler = ml.estRateScaler ? rateScaler : -1.0;
    if (estimatingModelRates()) ml.prevModelRatesAvailable = true;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m))
        saveParamEstimatesForModel(m);
}
