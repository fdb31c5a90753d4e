/*
 * Turns a model's among-site rate settings into the rates and probabilities that likelihood
 * evaluation reads. initRateModelSettings copies and checks the settings; initRatesForModel then
 * replaces model->rateInfo, going through initRateDistribution for equal, gamma and
 * invariable-site rates or initMLSiteSpecificRates for classes of characters. A shape or pinv of 0
 * means the component is absent and -1 that it is to be estimated; the categories then stay
 * unfilled until initRateDistribution is called with real values. The model owns the record, and
 * destroyMLRateInfo releases it. The gamma, Laguerre and addInvarSiteLike routines work on plain
 * arrays and numbers and keep no state between calls.
 */
#include "src/common/models/rate_variation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/numeric/distributions.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/matrices.h"

namespace {

// Smallest share of variable sites used as a divisor.
constexpr double kMinVariableShare = 1e-10;
// Bisection of the Laguerre roots stops at brackets this wide.
constexpr double kLaguerreRootWidth = 1e-9;
// Beyond this rescaler e^-g may overflow when multiplied by an invariable-site
// likelihood; the sum is then formed in the log domain.
constexpr double kInvarLinearLimit = -650.0;
// The log of a rescaled sum above this is carried by the rescaler instead.
constexpr double kMaxLinearLog = 700.0;

// The i/n quantile of a gamma distribution with shape alpha and mean 1.
double gammaQuantile(double prob, double alpha, double lnGammaAlpha, int* lastError) {
    // A chi-square variable with 2 * alpha degrees of freedom, divided by 2 * alpha, follows the
    // gamma distribution with shape alpha and mean 1. For prob 0.5 and alpha 1 the chi-square
    // quantile 1.386 becomes 0.693.
    int err = 0;
    const double x = ppChi2(prob, 2.0 * alpha, lnGammaAlpha, &err);
    // Code 4 is passed over. Success leaves *lastError as it was, so a failure in one of several
    // calls is still seen by the caller at the end.
    if (err != 0 && err != 4) *lastError = err;
    return x / (2.0 * alpha);
}

// The n gamma categories of rates[f...]: probabilities, and rates at the means
// or medians scaled to mean 1/q over the categories; the lower cut-points
// into cuts (when not null).  alpha is already at least the smallest shape.
void fillGammaCategories(double alpha, double q, uint32_t n, bool median, double* rates, double* cuts) {
    int lastError = 0;
    const double lnGammaAlpha = std::lgamma(alpha);
    // With medians this loop serves the cut-points alone, and it is skipped when neither they nor
    // the means are wanted.
    if (!median || cuts != nullptr) {
        // Mean rates from the incomplete gamma ratio of shape alpha + 1 at the
        // cut-points: the mean of each slice of the distribution, times n.
        double lower = 0.0, iLower = 0.0;
        for (uint32_t i = 0; i < n; ++i) {
            if (cuts != nullptr) cuts[i] = lower;
            // The last category reaches to infinity, where the ratio is 1, so no quantile is asked
            // for at probability 1.
            double iUpper = 1.0, upper = 0.0;
            if (i + 1 < n) {
                upper = gammaQuantile(static_cast<double>(i + 1) / n, alpha, lnGammaAlpha, &lastError);
                iUpper = gammaD(alpha * upper, alpha + 1.0, nullptr);
            }
            // The differences of the ratio add up to 1, so the rates average 1/q without a
            // rescaling step. With alpha 1, n 2 and q 1 the cut-point is 0.693 and the ratio there
            // 0.153, which gives rates 0.307 and 1.693.
            if (!median) rates[i] = n * (iUpper - iLower) / q;
            lower = upper;
            iLower = iUpper;
        }
    }
    if (median) {
        double sum = 0.0;
        for (uint32_t i = 0; i < n; ++i) {
            // The median of slice i lies at probability (2i + 1) / 2n: 0.125, 0.375, 0.625 and
            // 0.875 for four categories.
            rates[i] = gammaQuantile((2.0 * i + 1.0) / (2.0 * n), alpha, lnGammaAlpha, &lastError);
            sum += rates[i];
        }
        // Medians do not average to the mean of the distribution, so they are rescaled. With alpha
        // 1, n 2 and q 1 the medians 0.288 and 1.386 sum to 1.674, and the factor 1.195 makes them
        // 0.344 and 1.656.
        const double factor = n / (q * sum);
        for (uint32_t i = 0; i < n; ++i)
            rates[i] *= factor;
    }
    // One warning covers the whole table; the rates are kept and the caller is not told.
    if (lastError != 0)
        myprintf("Warning: ppChi2 returned internal error code %d; results may be invalid.\n", lastError);
}

// Needs cuts to hold n lower bounds. The upper bound of a row is the lower bound of the next, and
// the last row has none to read, so it prints infinity.
void printCategoryTable(const double* rates, const double* cuts, uint32_t n, bool median) {
    myprintf("\nCut-points and category rates for discrete gamma approximation\n\n");
    myprintf("          ------ cut-points ------\n");
    myprintf("%8s %12s %12s  %13s\n", "category", "lower  ", "upper  ",
             median ? "rate (median)" : "  rate (mean)");
    tableLine(49, 0);
    for (uint32_t i = 0; i < n; ++i) {
        if (i + 1 < n)
            myprintf("%5d    %12.8f %12.8f %14.8f\n", static_cast<int>(i + 1), cuts[i], cuts[i + 1],
                     rates[i]);
        else
            myprintf("%5d    %12.8f     infinity %14.8f\n", static_cast<int>(i + 1), cuts[i], rates[i]);
    }
}

// The generalised Laguerre polynomial L_d^(x) at t by the three-term recurrence.
double laguerre(uint32_t d, double x, double t) {
    double prev = 1.0;
    if (d == 0) return prev;
    // The recurrence starts from L_0 = 1 and L_1 = 1 + x - t; a degree of 1 skips the loop and
    // returns this value.
    double cur = 1.0 + x - t;
    for (uint32_t k = 1; k < d; ++k) {
        const double next = ((2.0 * k + 1.0 + x - t) * cur - (k + x) * prev) / (k + 1.0);
        prev = cur;
        cur = next;
    }
    return cur;
}

// Halves the bracket while keeping the sign change inside it. The caller must pass lo and hi with
// exactly one root between them; the sign at hi is never checked.
double bisectLaguerreRoot(uint32_t d, double x, double lo, double hi) {
    double fLo = laguerre(d, x, lo);
    while (hi - lo > kLaguerreRootWidth) {
        const double mid = 0.5 * (lo + hi);
        const double fMid = laguerre(d, x, mid);
        if (fMid == 0.0) return mid;
        // The midpoint has the sign of the lower end, so the root is above it; otherwise it is
        // below.
        if ((fMid < 0.0) == (fLo < 0.0)) {
            lo = mid;
            fLo = fMid;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

} // namespace

// ---- the record ----------------------------------------------------------------

MLRateInfo* createMLRateInfo(uint32_t nRates, uint32_t nCategs, uint32_t flags, uint32_t nChars) {
    // The extra entry is category 0 for the invariable sites: four gamma categories become five.
    // It has to be counted before the arrays are allocated and before the test for a single
    // category.
    if ((flags & kRateInvar) && (flags & kRateInvarCategory)) {
        ++nRates;
        ++nCategs;
    }
    if (nCategs <= 1 && !(flags & kRateSingleCategory)) flags &= ~kRateGamma;
    auto* info = static_cast<MLRateInfo*>(allocBlock(sizeof(MLRateInfo)));
    if (info == nullptr) return nullptr;
    info->nRates = nRates;
    info->nCategs = nCategs;
    info->flags = flags;
    info->rates = allocArrayOf<double>(nRates);
    info->probs = allocArrayOf<double>(nRates);
    bool failed = info->rates == nullptr || info->probs == nullptr;
    if (!failed && (flags & kRateSiteSpecific)) {
        info->classWts = allocArrayOf<double>(nRates);
        info->classSubset = allocArrayOf<int32_t>(nRates);
        info->nChars = nChars;
        // A data set without characters leaves classOfChar null, which the failure test below does
        // not count as an error.
        if (nChars > 0) info->classOfChar = allocArrayOf<uint32_t>(nChars);
        failed = info->classWts == nullptr || info->classSubset == nullptr ||
                 (nChars > 0 && info->classOfChar == nullptr);
    }
    // Works on a half-built record because its fields start at zero: catByPatt is still null and
    // is not freed.
    if (failed) return destroyMLRateInfo(info);
    return info;
}

MLRateInfo* destroyMLRateInfo(MLRateInfo* info) {
    if (info == nullptr) return nullptr;
    deallocArray(info->rates);
    deallocArray(info->probs);
    // catByPatt is a matrix block and needs its own release routine, unlike the plain arrays
    // around it.
    if (info->catByPatt != nullptr) deallocBigMatrix(reinterpret_cast<void**>(info->catByPatt));
    deallocArray(info->classWts);
    deallocArray(info->classSubset);
    deallocArray(info->classOfChar);
    deallocBlock(info);
    return nullptr;
}

uint32_t numRatesForModel(const Model* model) {
    return model->rateInfo != nullptr ? model->rateInfo->nRates : 1;
}

uint32_t numRateCategsForModel(const Model* model) {
    return model->rateInfo != nullptr ? model->rateInfo->nCategs : 1;
}

uint32_t* getSiteRateCategsForModel(const Model* model) {
    return model->rateInfo != nullptr ? model->rateInfo->classOfChar : nullptr;
}

// ---- building and filling ------------------------------------------------------------

int initRatesForModel(Model* model, bool singleCategory) {
    // The old record goes first and the pointer becomes null, so an error return below cannot
    // leave the model pointing at freed memory.
    model->rateInfo = destroyMLRateInfo(model->rateInfo);
    if (model->siteRatePartition != nullptr || model->siteRateSet != nullptr || model->estSiteRates) {
        const int result = initMLSiteSpecificRates(model, activeDataInfo());
        if (result != 0) return result;
    } else {
        const double shape = model->shape, pinv = model->pinv;
        uint32_t count = 1, flags = 0;
        if (shape == 0.0) {
            flags = 0;
        } else if (singleCategory || model->ncat <= 1) {
            // One category under gamma keeps its flag through kRateSingleCategory; without it
            // createMLRateInfo would drop kRateGamma for a count of 1.
            flags = kRateGamma | kRateSingleCategory;
        } else {
            count = static_cast<uint32_t>(model->ncat);
            flags = kRateGamma | (model->repRate == 1 ? kRateMedian : 0u);
        }
        if (pinv != 0.0) {
            flags |= kRateInvar;
            if (ml.invarSiteMem == 1) flags |= kRateInvarCategory;
        }
        MLRateInfo* info = createMLRateInfo(count, count, flags);
        if (info == nullptr) return 1;
        // The settings are stored even when they are -1, so the record shows what is still to be
        // estimated.
        if (shape != 0.0) info->shape = shape;
        if (pinv != 0.0) info->pinv = pinv;
        // A value of -1 is no usable shape or proportion, so the categories are computed here just
        // when both are known.
        if (shape != -1.0 && pinv != -1.0 && initRateDistribution(pinv, shape, false, info) != 0) {
            destroyMLRateInfo(info);
            return 1;
        }
        // The record is attached after it has been filled, so a failed calculation never reaches
        // the model.
        model->rateInfo = info;
    }
    if (usingModelRates()) {
        if (usingEqualModelRates()) {
            model->modelRate = 1.0;
            model->relRate = 1.0;
        } else if (estimatingModelRates()) {
            model->modelRate = -1.0;
            model->relRate = -1.0;
        } else {
            // The last estimates when asked for; else the setting, which an
            // earlier estimation may have left at -1 (to be estimated): a
            // negative rate would make every likelihood zero.
            if (ml.usePrevModelRates && model->prevEstModelRate > 0.0)
                model->modelRate = model->prevEstModelRate;
            else if (model->modelRate <= 0.0)
                model->modelRate = 1.0;
            model->relRate = model->modelRate;
        }
    } else {
        // Without model rates relRate is neutral, and modelRate is left as it stands.
        model->relRate = 1.0;
    }
    return 0;
}

// Splits the categories into an optional zero-rate one and n variable ones that share probability
// 1 - p. With pinv 0.2 as its own category and four gamma categories, the five probabilities are
// all 0.2 and the variable rates average 1.25, so the overall mean is 4 * 0.2 * 1.25 = 1.
int initRateDistribution(double pinv, double shape, bool print, MLRateInfo* info) {
    const uint32_t k = info->nCategs;
    double p = pinv;
    uint32_t first = 0;
    if (info->flags & kRateInvar) {
        info->pinv = pinv;
        if (info->flags & kRateInvarCategory) {
            info->rates[0] = 0.0;
            info->probs[0] = p;
            first = 1;
        }
    } else {
        // Without kRateInvar the pinv argument is ignored, so the variable categories share the
        // full probability.
        p = 0.0;
    }
    if (k <= first) return 0;
    // A single variable category needs no gamma calculation: pinv 0.2 gives probability 0.8 and
    // rate 1.25. This also serves gamma with kRateSingleCategory.
    if (k - first == 1) {
        info->probs[first] = 1.0 - p;
        info->rates[first] = 1.0 / (1.0 - p);
        return 0;
    }
    if (!(info->flags & kRateGamma) || shape == 0.0) return 0;
    // Holds the shape as requested, even where the calculation below raises it to kGammaShapeMin.
    info->shape = shape;
    const uint32_t n = k - first;
    // The lower bound keeps the divisions by q finite when pinv reaches 1.
    const double q = std::max(kMinVariableShare, 1.0 - p);
    double* rates = info->rates + first;
    for (uint32_t i = 0; i < n; ++i)
        info->probs[first + i] = q / n;
    // At such shapes the distribution is so narrow around its mean that equal rates stand in for
    // it; this path prints no table.
    if (shape >= kGammaShapeEqualRates) {
        for (uint32_t i = 0; i < n; ++i)
            rates[i] = 1.0 / q;
        return 0;
    }
    double* cuts = nullptr;
    if (print) {
        cuts = allocArrayOf<double>(n);
        if (cuts == nullptr) return 1;
    }
    const bool median = (info->flags & kRateMedian) != 0;
    fillGammaCategories(std::max(shape, kGammaShapeMin), q, n, median, rates, cuts);
    if (print) printCategoryTable(rates, cuts, n, median);
    deallocArray(cuts);
    return 0;
}

// Computes what initRateDistribution does for gamma categories, but into the caller's arrays and
// without a zero-rate category, so the probabilities sum to 1 - pinv. A quantile failure shows as
// a warning only.
void discretizeGammaDistrib(double shape, double pinv, uint32_t k, bool median, double* rates, double* probs,
                            double* cuts) {
    if (k == 0) return;
    const double q = std::max(kMinVariableShare, 1.0 - pinv);
    for (uint32_t i = 0; i < k; ++i)
        probs[i] = q / k;
    if (shape >= kGammaShapeEqualRates) {
        for (uint32_t i = 0; i < k; ++i) {
            rates[i] = 1.0 / q;
            // Equal rates have no real cut-points, so the array is zeroed rather than left unset.
            if (cuts != nullptr) cuts[i] = 0.0;
        }
        return;
    }
    fillGammaCategories(std::max(shape, kGammaShapeMin), q, k, median, rates, cuts);
}

void normalizeSiteRates(Model* model) {
    MLRateInfo* info = model->rateInfo;
    if (info == nullptr || !(info->flags & kRateSiteSpecific)) return;
    double weights = 0.0, weighted = 0.0;
    for (uint32_t i = 0; i < info->nRates; ++i) {
        weights += info->classWts[i];
        weighted += info->rates[i] * info->classWts[i];
    }
    // With no classes, or with all rates zero as while they await estimation, there is no mean to
    // scale by and the rates stay unchanged.
    if (weighted <= 0.0) return;
    // Rates 1 and 3 with weights 30 and 10 give 40 / 60, so they become 0.667 and 2 and their
    // weighted mean is 1.
    const double factor = weights / weighted;
    for (uint32_t i = 0; i < info->nRates; ++i)
        info->rates[i] *= factor;
}

// Finds the roots degree by degree, using those of degree d - 1 to bracket those of degree d. The
// shape must be positive, as the roots are then positive and interlaced.
int initLaguerreCat(uint32_t k, double shape, double* rates, double* weights) {
    if (k == 0) return 0;
    const double x = shape - 1.0;
    double* prev = allocArrayOf<double>(k);
    double* cur = allocArrayOf<double>(k);
    if (prev == nullptr || cur == nullptr) {
        deallocArray(prev);
        deallocArray(cur);
        return 1;
    }
    cur[0] = shape; // the root of L_1 is 1 + x
    for (uint32_t d = 2; d <= k; ++d) {
        // prev now holds the roots of degree d - 1, and cur is free to be overwritten.
        std::swap(prev, cur);
        double lo = 0.0;
        for (uint32_t i = 0; i + 1 < d; ++i) {
            // Between two neighbouring roots of the lower degree, and between 0 and its first
            // root, lies exactly one root of degree d.
            cur[i] = bisectLaguerreRoot(d, x, lo, prev[i]);
            lo = prev[i];
        }
        // The largest root lies above the largest of the degree below.
        const double fLo = laguerre(d, x, lo);
        // No lower-degree root bounds the last bracket, so its end is doubled until the sign
        // changes. For shape 1 and d 2, lo is 1 with value -0.5; 2 gives -1, 4 gives +1, and
        // bisection finds 3.414.
        double hi = 2.0 * lo;
        while ((laguerre(d, x, hi) < 0.0) == (fLo < 0.0))
            hi *= 2.0;
        cur[d - 1] = bisectLaguerreRoot(d, x, lo, hi);
    }
    // The product equals Gamma(k + shape) / (k! Gamma(shape)), which makes the weights sum to 1.
    // For k 1 it is the shape itself, l is -shape, and the single point gets weight 1 and rate 1.
    double norm = 1.0;
    for (uint32_t j = 1; j <= k; ++j)
        norm *= 1.0 + x / j;
    for (uint32_t i = 0; i < k; ++i) {
        const double t = cur[i];
        const double l = (k + 1.0) * laguerre(k + 1, x, t);
        rates[i] = t / shape;
        weights[i] = norm * t / (l * l);
    }
    deallocArray(prev);
    deallocArray(cur);
    return 0;
}

// ---- invariable sites ------------------------------------------------------------------

double addInvarSiteLike(double* like, double* lnScale, double invar) {
    // Leaves early because the logarithm of 0 further down would be minus infinity.
    if (invar == 0.0) return 1.0;
    const double g = *lnScale;
    // Without rescaling both likelihoods are on the same scale and add directly.
    if (g == 0.0) {
        *like += invar;
        return 1.0;
    }
    if (g > kInvarLinearLimit) {
        *like += invar * std::exp(-g);
        return 1.0;
    }
    // ln(like + invar e^-g) without forming e^-g: both terms as logarithms.
    const double a = *like > 0.0 ? std::log(*like) : -HUGE_VAL;
    // The invariable part is on the true scale, so dividing it by e^g brings it into the domain of
    // *like.
    const double b = std::log(invar) - g;
    const double hi = std::max(a, b), lo = std::min(a, b);
    // Taking the larger term out keeps the exponent at or below 0, so it cannot overflow. A *like
    // of 0 makes lo minus infinity and adds nothing.
    const double lnSum = hi + std::log1p(std::exp(lo - hi));
    if (lnSum <= kMaxLinearLog) {
        *like = std::exp(lnSum);
        return 1.0;
    }
    // The rescaled sum would overflow: move it into the rescaler.
    *like = 1.0;
    *lnScale = g + lnSum;
    // Derivative sums were relative to e^g and must now be relative to e^(g + lnSum). With *like
    // 1, g -1000 and ln(invar) -7, lnSum is 993, so *lnScale becomes -7 and the factor e^-993
    // underflows to 0.
    return std::exp(-lnSum);
}

// ---- site-specific rates -------------------------------------------------------------------

namespace {

double charWeight(const DataInfo* data, uint32_t c) {
    return data->weights != nullptr ? static_cast<double>(data->weights[c].wt) : 1.0;
}

} // namespace

// Collects classes in vectors, from partition subsets or from distinct rates, then copies them
// into a new record. That record overwrites model->rateInfo without freeing it, so the old one
// must be released beforehand, as initRatesForModel does.
int initMLSiteSpecificRates(Model* model, DataInfo* data) {
    if (data == nullptr) return 1;
    const uint32_t nchar = data->nchar;
    constexpr uint32_t kNoClass = UINT32_MAX;
    std::vector<uint32_t> classOf;
    std::vector<double> classRates, classWts;
    std::vector<int32_t> classSubsets;
    // With a model partition in force a character serves this model only when
    // the partition maps it to the model's subset.
    int32_t* modelMap = nullptr;
    if (ml.mpartition != nullptr) {
        modelMap = createPtnSubsetMap(getNexPtn(ml.mpartition));
        if (modelMap == nullptr) return 1;
    }
    auto inModel = [&](uint32_t c) {
        if (data->charFlags != nullptr && (data->charFlags[c] & kCharExcluded)) return false;
        return modelMap == nullptr || modelMap[c] == model->subsetIndex;
    };
    const bool byPartition = model->estSiteRates || model->siteRatePartition != nullptr;
    try {
        classOf.assign(nchar, kNoClass);
        if (byPartition) {
            const SetPtn* ptn =
                model->siteRatePartition != nullptr ? getNexPtn(model->siteRatePartition) : nullptr;
            SetPtnList* list = ptn != nullptr ? createSetPtnList(ptn) : nullptr;
            if (list == nullptr) {
                destroyPtnSubsetMap(modelMap);
                return 1;
            }
            for (uint32_t k = 0; k < list->subsetCount; ++k) {
                double weight = 0.0;
                bool any = false;
                for (uint32_t i = 0; i < list->sizes[k]; ++i) {
                    const auto c = static_cast<uint32_t>(list->starts[k][i]);
                    if (c >= nchar || !inModel(c)) continue;
                    any = true;
                    weight += charWeight(data, c);
                }
                // Subsets that contribute nothing to this model get no class, so class and subset
                // numbers can differ: if subset 1 of three is empty, subset 2 becomes class 1. The
                // weight is therefore summed before characters are assigned.
                if (!any || weight == 0.0) continue;
                const auto cls = static_cast<uint32_t>(classRates.size());
                for (uint32_t i = 0; i < list->sizes[k]; ++i) {
                    const auto c = static_cast<uint32_t>(list->starts[k][i]);
                    if (c < nchar && inModel(c)) classOf[c] = cls;
                }
                const bool previous = !model->estSiteRates && model->prevEstSiteRates != nullptr;
                // Previous estimates are read by class number, not by subset number.
                classRates.push_back(previous ? model->prevEstSiteRates[cls] : 1.0);
                classWts.push_back(weight);
                classSubsets.push_back(static_cast<int32_t>(k));
            }
            destroySetPtnList(list);
        } else {
            const double* rates =
                model->siteRateSet != nullptr ? getRatesetArray(model->siteRateSet) : nullptr;
            if (rates == nullptr) {
                destroyPtnSubsetMap(modelMap);
                return 1;
            }
            forgetPreviousSiteRates(model);
            for (uint32_t c = 0; c < nchar; ++c) {
                if (!inModel(c) || (data->nObsStates != nullptr && data->nObsStates[c] == 0)) continue;
                uint32_t cls = 0;
                // Characters share a class when their rates are exactly equal: rates 1, 2, 1, 0.5
                // give classes 0, 1, 0, 2. A new rate is appended, so classes are numbered in
                // order of first appearance.
                while (cls < classRates.size() && classRates[cls] != rates[c])
                    ++cls;
                if (cls == classRates.size()) {
                    classRates.push_back(rates[c]);
                    classWts.push_back(0.0);
                    classSubsets.push_back(0);
                }
                classOf[c] = cls;
                classWts[cls] += charWeight(data, c);
            }
        }
    } catch (const std::bad_alloc&) {
        destroyPtnSubsetMap(modelMap);
        noteMemoryFailure();
        return 1;
    }
    destroyPtnSubsetMap(modelMap);

    const auto nClasses = static_cast<uint32_t>(classRates.size());
    // Allocates at least one entry even with no classes; nRates is then set to the true count. A
    // single category is enough because the rate depends on the character's class.
    MLRateInfo* info = createMLRateInfo(std::max(nClasses, 1u), 1, kRateSiteSpecific, nchar);
    if (info == nullptr) return 1;
    info->nRates = nClasses;
    for (uint32_t i = 0; i < nClasses; ++i) {
        info->rates[i] = model->estSiteRates ? 0.0 : classRates[i];
        info->probs[i] = 1.0;
        info->classWts[i] = classWts[i];
        info->classSubset[i] = classSubsets[i];
    }
    // Characters outside the model get class 0 so that the entry stays a usable index; they added
    // nothing to the weight of that class.
    for (uint32_t c = 0; c < nchar; ++c)
        info->classOfChar[c] = classOf[c] == kNoClass ? 0 : classOf[c];
    model->rateInfo = info;
    invalidateSitePatternData(false);
    // Starting a new estimation invalidates the earlier one: with this pointer cleared,
    // initRateModelSettings refuses previous rates for a partition.
    if (model->estSiteRates)
        model->prevEstSiteRatePtn = nullptr;
    else
        normalizeSiteRates(model);
    return 0;
}

int initRateModelSettings(Model* model, DataInfo* data) {
    model->ncat = ml.ncat;
    model->repRate = ml.repRate;
    // Cleared first because initRatesForModel takes the site-specific path as soon as one of these
    // is set; stale values would override the gamma settings.
    model->siteRatePartition = nullptr;
    model->siteRateSet = nullptr;
    model->estSiteRates = 0;
    model->siteRatesFromEstimates = 0;
    if (ml.rates != kRatesSiteSpec) {
        model->shape = ml.rates == kRatesGamma ? (ml.estGammaShape ? -1.0 : ml.userGammaShape) : 0.0;
        model->pinv = ml.estPInvar ? -1.0 : ml.userPInvar;
        return 0;
    }
    model->shape = 0.0;
    model->pinv = 0.0;
    model->estSiteRates = static_cast<uint8_t>(ml.estSiteRates);
    model->siteRatesFromEstimates = static_cast<uint8_t>(ml.estSiteRates || ml.usePrevSiteRates);
    // Estimated and previous rates belong to the subsets of a partition;
    // given rates come from the rate set.
    if (model->siteRatesFromEstimates)
        model->siteRatePartition = ml.siteRatePartition;
    else
        model->siteRateSet = ml.siteRateSet;

    if (ml.estSiteRates) {
        if (model->siteRatePartition == nullptr) {
            showErrorMsg(
                829, "No character-partition has been specified for site-specific rates.\tEither change the "
                     "setting for among-site rate variation, or define and specify a character partition.");
            return 1;
        }
        return data != nullptr && checkCharPartition(data, model->siteRatePartition, nullptr) != 0 ? 1 : 0;
    }
    if (ml.usePrevSiteRates) {
        // The list is searched by address alone, so a partition that no longer exists is detected
        // without being read.
        bool listed = false;
        for (const NexObj* obj = getNexObjs()->charPartitions; obj != nullptr && !listed; obj = obj->next)
            listed = obj == model->siteRatePartition;
        // Previous rates fit only the partition they were estimated for, so another listed
        // partition is refused as well.
        if (!listed || model->siteRatePartition != model->prevEstSiteRatePtn) {
            showErrorMsg(
                833,
                "Partition for site-specific rates has been changed since previous rates were estimated.");
            return 1;
        }
        return 0;
    }
    if (model->siteRateSet == nullptr) {
        showErrorMsg(830,
                     "No rate-set has been specified for site-specific rates.\tEither change the setting for "
                     "among-site rate variation, or define and specify a rate set.");
        return 1;
    }
    // Sites may not have rate 0: with the user's consent they are excluded.
    const double* rates = getRatesetArray(model->siteRateSet);
    bool excluded = false;
    for (uint32_t c = 0; data != nullptr && rates != nullptr && c < data->nchar; ++c) {
        if ((data->charFlags != nullptr && (data->charFlags[c] & kCharExcluded)) || rates[c] != 0.0) continue;
        // The question comes once, at the first included character with rate 0. Declining returns
        // before anything has been excluded.
        if (!excluded &&
            !userQuery(
                true,
                "Sites are not allowed to have rate 0.  OK to exclude sites that were assigned this rate?"))
            return 2;
        excluded = true;
        excludeCharactersInRange(data, static_cast<int32_t>(c), static_cast<int32_t>(c));
    }
    if (!excluded) return 0;
    // Exclusions change the data set, so it is prepared again, and the result of that step becomes
    // this method's result.
    forceCharInitialization(data);
    return prepareData(4, 0, true);
}
