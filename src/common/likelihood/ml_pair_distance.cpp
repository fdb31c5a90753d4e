/*
 * Computes maximum-likelihood distances between taxa and fills a distance matrix with them. For
 * each pair the data are first reduced to weighted code pairs, then a one-dimensional minimiser
 * searches the logarithm of the edge length, and every trial length rebuilds the transition
 * matrices and sums the likelihood afresh. The run must be prepared before the matrix is filled;
 * the entry point that prepares it simply does so and then calls the filling routine. While
 * filling, the active model's exponential slot and the run's flags are changed temporarily, and
 * the shared validity mark is set only after a complete pass.
 */
#include "src/common/likelihood/ml_pair_distance.h"

#include <cmath>
#include <unordered_map>

#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/models/ml_settings.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/model_list.h"
#include "src/common/likelihood/model_group.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/minimize.h"
#include "zek/numeric/safe_math.h"

namespace {

// Branch lengths searched; the ML slot's distances are capped at this.
constexpr double kMinPairLen = 1e-8;
// Also the far point at which an optimum is tested for being finite. In logarithms the search runs
// from about -18.42 to 4.61, so the lower limit must stay above zero.
constexpr double kMaxPairLen = 100.0;
constexpr double kMaxStartingLen = 9.0;

// Carries the fixed arguments of pairNegLnL through the minimiser's void pointer. It only borrows
// its pointers, so the pair must stay unchanged during a search.
struct PairObjective {
    const MLDistPair* pair;
    const Model* model;
    const ModelGroup* group;
    bool continuousGamma;
};

// -lnL at t = e^u: over the logarithm of the length the search meets no
// long flat stretch of a saturated likelihood before it finds the optimum.
double objective(double* u, void* data) {
    const auto* o = static_cast<const PairObjective*>(data);
    return pairNegLnL(*o->pair, o->model, o->group, std::exp(*u), o->continuousGamma);
}

// Restores the model's exponential slot on every exit.
class ExpSlotGuard {
  public:
    // saved_ is read in the initialiser list, before the body overwrites the slot. Passing the
    // slot's own value makes the guard a no-op.
    ExpSlotGuard(Model* model, void* slot) : model_(model), saved_(model->expFxn) { model_->expFxn = slot; }
    ~ExpSlotGuard() { model_->expFxn = saved_; }
    // A copy would write the saved value back a second time, at a moment of its own, so copying is
    // ruled out.
    ExpSlotGuard(const ExpSlotGuard&) = delete;
    ExpSlotGuard& operator=(const ExpSlotGuard&) = delete;

  private:
    Model* model_;
    void* saved_;
};

} // namespace

double mgfGammaMLDist(double x) {
    const Model* first = getModel0();
    // The shape comes from the first model because the slot's signature passes nothing but x.
    const double alpha = first != nullptr ? first->shape : 0.0;
    if (!(alpha > 0.0)) return std::exp(x);
    // With alpha = 0.5 and x = -1, q is 3 and the result 3^-0.5 = 0.577, against e^-1 = 0.368 for
    // equal rates.
    const double q = (alpha - x) / alpha;
    return q <= 0.0 ? 0.0 : pow_safe(q, -alpha);
}

void initForMLDistPair(int i, int j, const ModelGroup* group, MLDistPair* pair) {
    const CompressedPatterns* cp = group->patterns->cpats;
    const uint8_t missing = uint8_t(cp->nStates);
    // The caller reuses one MLDistPair for all pairs, so the previous pair's contents must go
    // first.
    pair->code1.clear();
    pair->code2.clear();
    pair->weight.clear();
    std::unordered_map<uint32_t, uint32_t> index;
    for (uint32_t p = 0; p < cp->nPatterns; ++p) {
        const uint8_t c1 = i >= 0 ? cp->taxRows[i][p] : missing;
        const uint8_t c2 = j >= 0 ? cp->taxRows[j][p] : missing;
        // The key keeps the order of the codes: (2, 3) gives 515 and (3, 2) gives 770. The mapped
        // value is the position the new entry is about to take in the three parallel vectors.
        const auto [it, added] = index.emplace(uint32_t(c1) << 8 | c2, uint32_t(pair->weight.size()));
        if (added) {
            pair->code1.push_back(c1);
            pair->code2.push_back(c2);
            pair->weight.push_back(cp->patWeights[p]);
        } else {
            pair->weight[it->second] += cp->patWeights[p];
        }
    }
}

double pairNegLnL(const MLDistPair& pair, const Model* model, const ModelGroup* group, double t,
                  bool continuousGamma) {
    const CompressedPatterns* cp = group->patterns->cpats;
    const uint32_t n = uint32_t(cp->nStates);
    const MLRateInfo* info = model->rateInfo;
    const bool invarCat = info != nullptr && (info->flags & kRateInvarCategory);
    const double pinv = model->pinv > 0.0 ? model->pinv : 0.0;
    // The categories: one (rate 1 / (1 - pinv)) under continuous gamma or
    // equal rates, else those of the run.
    std::vector<double> rates, probs;
    if (continuousGamma || info == nullptr) {
        // Dividing by 1 - pinv keeps the mean rate at relRate: with pinv = 0.2 and relRate = 1 the
        // rate is 1.25 at weight 0.8, and the product is 1.
        rates.push_back(model->relRate / (1.0 - pinv));
        probs.push_back(1.0 - pinv);
    } else {
        for (uint32_t q = 0; q < info->nCategs; ++q) {
            rates.push_back(model->relRate * info->rates[q]);
            probs.push_back(info->probs[q]);
        }
    }
    // One n x n row-major matrix per category, back to back: for n = 4, row 2 of category 1 starts
    // at 24. The size is fixed here, so the row pointers set below stay valid.
    std::vector<double> block(size_t(n) * n * rates.size());
    std::vector<double*> rows(n);
    for (size_t q = 0; q < rates.size(); ++q) {
        for (uint32_t a = 0; a < n; ++a)
            rows[a] = block.data() + (q * n + a) * n;
        calcChgMatrix(nullptr, model, rates[q] * t, false, n, rows.data());
    }
    const double* pi = model->pi;
    double negLnL = 0.0;
    for (size_t p = 0; p < pair.weight.size(); ++p) {
        const double w = pair.weight[p];
        // Without this skip, a pattern of zero weight and zero likelihood would make the whole
        // length fail.
        if (w == 0.0) continue;
        // Bit x of a mask says that the code allows state x, so ambiguous and missing codes are
        // summed over their states.
        const uint64_t m1 = cp->codeMasks[pair.code1[p]], m2 = cp->codeMasks[pair.code2[p]];
        double L = 0.0;
        for (size_t q = 0; q < rates.size(); ++q) {
            double sum = 0.0;
            for (uint32_t x = 0; x < n; ++x) {
                if (!((m1 >> x) & 1)) continue;
                const double* P = block.data() + (q * n + x) * n;
                double s = 0.0;
                for (uint32_t y = 0; y < n; ++y)
                    if ((m2 >> y) & 1) s += P[y];
                sum += pi[x] * s;
            }
            L += probs[q] * sum;
        }
        // Skipped when the run's categories already include the invariable one, which would
        // otherwise count twice. Masks 0101 and 0110 share only state 2, so pinv * pi[2] is added;
        // two different single states add nothing.
        if (pinv > 0.0 && !invarCat) {
            double common = 0.0;
            for (uint32_t x = 0; x < n; ++x)
                if ((m1 & m2) >> x & 1) common += pi[x];
            L += pinv * common;
        }
        // Written as a negation so that NaN is caught along with zero and negative values, before
        // the logarithm is taken.
        if (!(L > 0.0)) return kNoMinimum;
        negLnL -= w * std::log(L);
    }
    return negLnL;
}

int calcMLDistances(DataInfo* data, bool forLikelihood, DMatrix* dm) {
    const int prepared = prepareForMLDistCalc(data);
    // A nonzero code from the preparation is passed on unchanged, with the matrix not yet filled.
    if (prepared != 0) return prepared;
    return fillMLDistances(data, forLikelihood, dm);
}

int fillMLDistances(DataInfo* data, bool forLikelihood, DMatrix* dm) {
    ModelGroup* group = getActiveMLGroup();
    Model* model = group != nullptr && group->clCatModel != nullptr ? group->clCatModel[0] : nullptr;
    if (model == nullptr || group->patterns == nullptr || group->patterns->cpats == nullptr) return 1;
    const CompressedPatterns* cp = group->patterns->cpats;
    const uint8_t missing = uint8_t(cp->nStates);
    const double shape = model->shape > 0.0 ? model->shape : 0.0;
    // Starting lengths for a likelihood run use that run's own rate categories, even when a shape
    // is set.
    const bool continuousGamma = shape > 0.0 && !forLikelihood;
    ExpSlotGuard slot(model, continuousGamma ? reinterpret_cast<void*>(mgfGammaMLDist) : model->expFxn);
    ActiveML* run = getActiveML();
    // The whole flag word is saved. From here on the loops leave by break, not return, so that the
    // restoring line after them is reached.
    const uint32_t savedFlags = run != nullptr ? run->flags : 0;
    if (run != nullptr) setAMLFlag(run, kAMLDoingMLDistances, true);
    ml.mlDistValid = false;
    const uint32_t ntax = dm->ntax;
    double maxDist = -1.0;
    int32_t nNoData = 0, nUndefined = 0;
    bool allUndefined = true;
    MLDistPair pair;
    int result = 0;
    for (uint32_t i = 0; i < ntax && result == 0; ++i) {
        dm->matrix[i][i] = 0.0;
        for (uint32_t j = 0; j < i && result == 0; ++j) {
            if (getAbortedStatus()) {
                result = 2;
                break;
            }
            initForMLDistPair(int(i), int(j), group, &pair);
            double compared = 0.0, differing = 0.0;
            bool single1 = false, single2 = false;
            for (size_t p = 0; p < pair.weight.size(); ++p) {
                const uint8_t c1 = pair.code1[p], c2 = pair.code2[p];
                if (c1 == missing || c2 == missing) continue;
                compared += pair.weight[p];
                // Two equal codes above missing still count as differing: sharing an ambiguity
                // does not show that the states are the same, so such a pair goes to the search.
                if (c1 != c2 || c1 > missing) differing += pair.weight[p];
                single1 = single1 || c1 < missing;
                single2 = single2 || c2 < missing;
            }
            double d;
            if (compared == 0.0) {
                // Negative zero equals 0.0 in comparisons, and only its sign bit tells a pair with
                // nothing to compare from an identical one.
                d = -0.0;
                if (nNoData++ == 0) {
                    dm->firstNoDataI = int32_t(i);
                    dm->firstNoDataJ = int32_t(j);
                }
            } else if (!single1 || !single2) {
                const uint32_t t = single1 ? j : i;
                result =
                    errorMsg(814,
                             "Taxon \"%s\" (%d) has no data.\tYou must delete taxa with all-missing data in "
                             "order to perform the desired analysis.",
                             getTaxLabel(data, int(t)), int(t) + 1);
                break;
            } else if (differing == 0.0) {
                // Set directly, because the search works on e^u and cannot go below kMinPairLen.
                d = 0.0;
                allUndefined = false;
            } else {
                PairObjective o{&pair, model, group, continuousGamma};
                double u = 0.0;
                const double v =
                    localMin(objective, &o, &u, std::log(kMinPairLen), std::log(kMaxPairLen), 1e-10, 1e-11);
                const double t = std::exp(u);
                // Checked before v is used, since an abort during the search leaves no result to
                // rely on.
                if (getAbortedStatus()) {
                    result = 2;
                    break;
                }
                if (v >= kNoMinimum) {
                    result =
                        errorMsg(0, "The maximum-likelihood distance of taxa %d and %d could not be found.",
                                 int(j) + 1, int(i) + 1);
                    break;
                }
                // A likelihood still rising towards the longest length has
                // its maximum at infinity: the distance is undefined.
                if (pairNegLnL(pair, model, group, kMaxPairLen, continuousGamma) <= v + 1e-9 * std::fabs(v)) {
                    // With v = 2000, a value at length 100 of up to 2000.000002 counts as no worse
                    // than the optimum. The marker -1.0 equals the starting value of maxDist and
                    // so never raises it.
                    d = -1.0;
                    ++nUndefined;
                } else {
                    d = t;
                    allUndefined = false;
                    // The cap comes before the maximum is updated, so maxDist reflects the capped
                    // length.
                    if (forLikelihood && d > kMaxStartingLen) d = kMaxStartingLen;
                }
            }
            dm->matrix[i][j] = d;
            if (d > maxDist) maxDist = d;
        }
    }
    // Placed ahead of the result test so that failed and aborted passes restore the flags too.
    if (run != nullptr) run->flags = savedFlags;
    // On failure the summary fields keep their old values and mlDistValid stays false, although
    // some matrix cells may already be overwritten.
    if (result != 0) return result;
    dm->maxDist = maxDist;
    dm->nNoData = nNoData;
    dm->nUndefined = nUndefined;
    dm->allUndefined = allUndefined;
    ml.mlDistValid = true;
    return 0;
}
