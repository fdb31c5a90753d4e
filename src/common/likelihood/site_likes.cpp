/*
 * Computes site-pattern likelihoods on a tree whose branch lengths are given, and fits one rate
 * per pattern on top of them. calcSiteLnLikes has the engine fill its conditional arrays and
 * combines them over the root edge for all patterns at once, while columnLnLForSiteCat prunes a
 * single column in local buffers and leaves the engine's arrays alone. estimateSiteRates joins the
 * two: a coarse grid through the first, then a one-dimensional search per pattern through the
 * second. The rate under test travels through the run's rateScaler, which is shared state and is
 * put back afterwards. The single-column functions expect a tree already held at a tip.
 */
#include "src/common/likelihood/site_likes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/cond_var.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/mk_model.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/memory.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/minimize.h"
#include "zek/numeric/safe_math.h"

namespace {

// Tips occupy one contiguous block of records, so the address alone settles the question; v has to
// point into this tree's own records.
bool isTipRecord(const Tree* tree, const TreeNode* v) {
    return v >= tree->tips && v < tree->tips + tree->nTips;
}

// The engine evaluates trees held at a tip; a tree left rooted (by the
// rooting after an optimisation) becomes unrooted with its basal lengths
// joined, which leaves the likelihood of a reversible model unchanged.
void holdAtTip(Tree* tree, ModelGroup* group) {
    if (isTipRecord(tree, tree->root)) return;
    // The arrays are dropped before the tree changes shape, because they describe the rooted form.
    // The traversal sequence is rebuilt last, from the new links.
    resetCLAs(group, tree, true);
    derootTree(tree, nullptr, 1);
    setTraversalSeq(tree);
}

// Flags of the run switched for the duration of a computation and put back
// on every exit.
class RunFlagGuard {
  public:
    RunFlagGuard(uint32_t bits, bool on) : run_(getActiveML()), bits_(bits) {
        if (run_ == nullptr) return;
        // Only the guarded bits are remembered, before they are changed, so the destructor can put
        // back exactly those and leave other flags as the computation set them. Without an active
        // run, both ends do nothing.
        saved_ = run_->flags & bits;
        setAMLFlag(run_, bits, on);
    }
    ~RunFlagGuard() {
        if (run_ == nullptr) return;
        run_->flags = (run_->flags & ~bits_) | saved_;
    }
    // A copied guard would restore the flags a second time, at the wrong moment.
    RunFlagGuard(const RunFlagGuard&) = delete;
    RunFlagGuard& operator=(const RunFlagGuard&) = delete;

  private:
    ActiveML* run_;
    uint32_t bits_;
    uint32_t saved_ = 0;
};

// The states common to every tip of pattern p (a missing cell allows all).
uint64_t commonStateSet(const CompressedPatterns* cp, uint32_t p) {
    // Starts from all 64 bits, the neutral value for the intersection. Tips with masks 0b0001 and
    // 0b0101 share 0b0001; a further tip with 0b0010 leaves 0, so no state could be constant over
    // the column.
    uint64_t common = ~uint64_t(0);
    for (int32_t t = 0; t < cp->ntax; ++t)
        common &= cp->codeMasks[cp->taxRows[t][p]];
    return common;
}

// The float values of one pattern (single-precision arrays) as doubles.
const double* widenPattern(const float* x, uint32_t count, std::vector<double>* out) {
    // The buffer is reused from pattern to pattern, so the returned pointer holds only until the
    // next call with the same vector.
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i)
        (*out)[i] = double(x[i]);
    return out->data();
}

} // namespace

int calcSiteLnLikes(ModelGroup* group, Tree* tree, double* siteLikes, double* siteLnL, double** categLikes) {
    if (group == nullptr || group->kernelTable == nullptr || tree == nullptr || tree->root == nullptr ||
        group->clCatModel == nullptr)
        return 1;
    RunFlagGuard single(kAMLMultithreading, false);
    holdAtTip(tree, group);
    checkTraversalSeq(tree);
    // Forces a full recomputation: the rate scaler or the branch lengths may have changed since
    // the arrays were filled, as happens between the grid steps of estimateSiteRates.
    resetCLAs(group, tree, true);
    TreeNode* T = tree->root;
    TreeNode* R = T->firstChild;
    // The Mkv model has no arrays of its own: its pruning pass gives the
    // conditioned likelihoods.
    if (group->kind == kModelMkv)
        return R != nullptr ? mkvSiteLikelihoods(R, group, siteLikes, siteLnL, categLikes) : 1;
    int result = 1;
    ChDvSet* sets = nullptr;
    // R must be an inner node, since its down array is what gets combined with the tip T. When any
    // of these conditions fails, sets stays null and the function returns 1 after still releasing
    // the arrays.
    if (R != nullptr && !isTipLikeNode(R) && updateCLforEdge(R, group) >= 0 && R->downCLA != nullptr) {
        const uint32_t n = group->nStates, K = group->nClCats;
        // One row per tip code rather than per state, so that T's code can index a row directly,
        // ambiguity codes included. The same sets are refilled for each site category.
        sets = allocChDvSets(K, group->nCodes, n, false);
        // Each site category with the matrices of its own model.
        for (uint32_t sc = 0; sets != nullptr && sc < group->nSiteCats; ++sc) {
            const Model* model = group->siteCatModel[sc];
            const uint32_t nCats = calcPiPforSiteCat(model, getBranchLen(R), tipRowCodesForGroup(group), n,
                                                     int32_t(group->siteCatRate[sc]), sets);
            auto* down = static_cast<CondLikeArray*>(R->downCLA);
            const double* resc = getRescalers(down, rescalingCLs());
            const float* rescSP = getRescalersSP(down, rescalingCLs());
            std::vector<double> widened;
            const double* constL = getConstLForSiteCateg(model, doingMLdistances());
            const uint8_t* tipT = tipCodesForNode(T, group);
            // When the model has an invariable-site part it takes slot 0 and rate category i moves
            // to slot i + 1; otherwise category i sits at slot i.
            const uint32_t firstSlot = constL != nullptr ? 1 : 0;
            const double divisor = condVarDivisor(T, group, sc);
            // Patterns are stored grouped by site category, as the half-open range from
            // siteCatStart[sc] to siteCatStart[sc + 1], so the last category needs one closing
            // entry.
            for (uint32_t p = group->siteCatStart[sc]; p < group->siteCatStart[sc + 1]; ++p) {
                const uint32_t h = tipT[p];
                const double* x = down->data != nullptr
                                      ? down->data + group->patternOffset[p]
                                      : widenPattern(down->fdata + group->patternOffset[p],
                                                     nCats * group->rateCatStride[sc], &widened);
                // The log scaler may be held in double or single precision, or be absent, in which
                // case g = 0 and S = 1 leave the values as they are.
                const double g = resc != nullptr ? resc[p] : rescSP != nullptr ? double(rescSP[p]) : 0.0;
                const double S = resc != nullptr || rescSP != nullptr ? exp_safe(g) : 1.0;
                const double Linv = constL != nullptr ? constL[p] : 0.0;
                if (categLikes != nullptr && constL != nullptr) categLikes[p][0] = Linv;
                double sum = 0.0;
                // Categories lie rateCatStride apart in the array, while just the first n values
                // of each are read. The matrix row already carries the frequency and the category
                // probability, so a plain sum over j is enough.
                for (uint32_t i = 0; i < nCats; ++i, x += group->rateCatStride[sc]) {
                    const double* M = sets[i].chg[h];
                    double m = 0.0;
                    for (uint32_t j = 0; j < n; ++j)
                        m += M[j] * x[j];
                    if (categLikes != nullptr) categLikes[p][firstSlot + i] = m * S;
                    sum += m;
                }
                // The sum with the invariable-site part, carried in the log
                // domain so that a deeply rescaled pattern keeps its ln L.
                double like = sum, lnScale = g;
                if (Linv != 0.0) addInvarSiteLike(&like, &lnScale, Linv);
                // The logarithm is formed from the unscaled sum plus g. With a sum of 0.5 and g =
                // -800, e^g underflows to 0, yet ln L comes out as -800.69. The divisor enters
                // here alone; the categLikes entries are stored without it.
                const double lnL = like > 0.0 ? std::log(like) + lnScale - std::log(divisor) : -INFINITY;
                if (siteLnL != nullptr) siteLnL[p] = lnL;
                // May be 0 although lnL is finite, so a caller that needs deep patterns should
                // read siteLnL.
                if (siteLikes != nullptr) siteLikes[p] = like > 0.0 ? std::exp(lnL) : 0.0;
            }
        }
        if (sets != nullptr) {
            result = 0;
            deallocChDvSets(sets, K);
        }
    }
    releaseAllCLAs(tree, group);
    return result;
}

void calcSiteLikehoods(ModelGroup* group, Tree* tree, double* siteLikes, double** categLikes) {
    // The status is dropped here; a caller that has to notice a failure calls calcSiteLnLikes
    // itself.
    calcSiteLnLikes(group, tree, siteLikes, nullptr, categLikes);
}

// ---- one pattern by its own pruning pass ------------------------------------------------

namespace {

// ln L of a column under the model of site category sc: its own rate
// categories (their rates include the model's relative rate) and, for the
// invariable-site part, its own frequencies.  -infinity when L is 0.
double columnLnLForSiteCat(ModelGroup* group, Tree* tree, const uint64_t* tipMasks, uint32_t sc) {
    const Model* model = group->siteCatModel[sc];
    // q counts categories within this site category, while q0 + q is the index over the whole
    // group that the rate and probability lookups expect.
    const uint32_t n = group->nStates, K = group->siteCatCats[sc], q0 = group->siteCatFirstCl[sc];
    checkTraversalSeq(tree);
    // Per node record K x n conditional likelihoods and one log scale.
    std::vector<double> cl(size_t(tree->capacityNodes) * K * n, 0.0);
    std::vector<double> lnScale(tree->capacityNodes, 0.0);
    std::vector<double> P(size_t(n) * n);
    std::vector<double*> rows(n);
    for (uint32_t i = 0; i < n; ++i)
        rows[i] = P.data() + size_t(i) * n;
    // Buffers are addressed by a node's position in tree->nodes, hence their size of capacityNodes
    // rather than the number of nodes in use.
    auto at = [&](const TreeNode* v) { return cl.data() + size_t(v - tree->nodes) * K * n; };
    auto rateOf = [&](uint32_t q) { return getRateForClaCateg(int(q0 + q), group); };
    uint64_t common = ~uint64_t(0);
    auto tipVector = [&](const TreeNode* v, double* out) {
        // A node with a negative number stands for no taxon, so it allows all states and
        // constrains nothing.
        const uint64_t mask = v->number >= 0 ? tipMasks[v->number] : ~uint64_t(0);
        for (uint32_t j = 0; j < n; ++j)
            out[j] = (mask >> j) & 1 ? 1.0 : 0.0;
        return mask;
    };
    TreeNode* R = tree->root->firstChild;
    // Postorder: the reverse of the preorder traversal sequence.
    for (TreeNode* v = tree->seqTail; v != nullptr && v != tree->root; v = v->prev) {
        double* out = at(v);
        if (v->firstChild == nullptr) {
            for (uint32_t q = 0; q < K; ++q)
                common &= tipVector(v, out + size_t(q) * n);
            continue;
        }
        // One is the neutral start for the product over the children.
        std::fill(out, out + size_t(K) * n, 1.0);
        double scale = 0.0;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            const double t = getBranchLen(c);
            const double* in = at(c);
            // Likelihoods of the subtrees multiply, so their log scales add.
            scale += lnScale[size_t(c - tree->nodes)];
            for (uint32_t q = 0; q < K; ++q) {
                // No tip and no transposition: P[i][j] runs from state i at v to state j at the
                // child.
                calcChgMatrix(nullptr, model, rateOf(q) * t, false, n, rows.data());
                for (uint32_t i = 0; i < n; ++i) {
                    double s = 0.0;
                    for (uint32_t j = 0; j < n; ++j)
                        s += P[size_t(i) * n + j] * in[size_t(q) * n + j];
                    out[size_t(q) * n + i] *= s;
                }
            }
        }
        double largest = 0.0;
        for (uint32_t k = 0; k < K * n; ++k)
            largest = std::max(largest, out[k]);
        // One factor is shared by all K categories, so they can still be summed later without
        // separate scales. A largest value of 1e-120 becomes 1 and adds -276.31 to the scale. A
        // largest value of 0 is left alone, which avoids a division by zero and keeps the
        // likelihood at 0.
        if (largest > 0.0 && largest < 1e-100) {
            for (uint32_t k = 0; k < K * n; ++k)
                out[k] /= largest;
            scale += std::log(largest);
        }
        lnScale[size_t(v - tree->nodes)] = scale;
    }
    // Across the edge between the root tip and R.
    std::vector<double> tipT(n);
    // The root tip was not visited by the loop above, so its states join the common set here.
    common &= tipVector(tree->root, tipT.data());
    const double* x = at(R);
    const MLRateInfo* info = model->rateInfo;
    const double t = getBranchLen(R);
    double sum = 0.0;
    for (uint32_t q = 0; q < K; ++q) {
        calcChgMatrix(nullptr, model, rateOf(q) * t, false, n, rows.data());
        double s = 0.0;
        for (uint32_t i = 0; i < n; ++i) {
            if (tipT[i] == 0.0) continue;
            double r = 0.0;
            for (uint32_t j = 0; j < n; ++j)
                r += P[size_t(i) * n + j] * x[size_t(q) * n + j];
            s += model->pi[i] * r;
        }
        sum += (info != nullptr ? info->probs[group->clCatRate[q0 + q]] : 1.0) * s;
    }
    double like = sum, g = lnScale[size_t(R - tree->nodes)];
    // The invariable-site part: pinv times the frequencies of the states
    // every tip allows.
    if (getConstLForSiteCateg(model, doingMLdistances()) != nullptr && info != nullptr && info->pinv != 0.0) {
        // A missing cell sets all 64 bits, so the bits beyond the model's states are cut before
        // the frequencies are summed; with 4 states the mask is 15.
        const double constL = info->pinv * sumConstantStateFreqs(common & ((uint64_t(1) << n) - 1), model);
        if (constL != 0.0) addInvarSiteLike(&like, &g, constL);
    }
    // Written as a negation so that a NaN also ends up here.
    if (!(like > 0.0)) return -INFINITY;
    return std::log(like / condVarDivisor(tree->root, group, sc)) + g;
}

} // namespace

double columnNegLnL(ModelGroup* group, Tree* tree, const uint64_t* tipMasks) {
    const uint32_t G = group->nSiteCats;
    if (G <= 1) {
        const double lnL = columnLnLForSiteCat(group, tree, tipMasks, 0);
        return lnL > -INFINITY ? -lnL : kLScoreZeroLike;
    }
    // Under a model partition a column comes from subset g with the share
    // of the included weight that g's patterns carry: its probability is
    // the mixture of the subsets' probabilities, summed in the log domain.
    const double* weights = group->patterns->cpats->patWeights;
    double total = 0.0;
    std::vector<double> share(G, 0.0);
    for (uint32_t g = 0; g < G; ++g) {
        for (uint32_t p = group->siteCatStart[g]; p < group->siteCatStart[g + 1]; ++p)
            share[g] += weights[p];
        total += share[g];
    }
    double top = -INFINITY;
    std::vector<double> terms(G, -INFINITY);
    for (uint32_t g = 0; g < G; ++g) {
        // A subset without included weight contributes nothing; skipping it spares the pruning
        // pass and the logarithm of 0.
        if (!(share[g] > 0.0)) continue;
        const double lnL = columnLnLForSiteCat(group, tree, tipMasks, g);
        if (lnL == -INFINITY) continue;
        terms[g] = std::log(share[g] / total) + lnL;
        top = std::max(top, terms[g]);
    }
    if (top == -INFINITY) return kLScoreZeroLike;
    // Factoring out the largest term keeps the exponentials in range. Shares 0.3 and 0.7 with ln L
    // of -10 and -12 give terms -11.204 and -12.357; the sum is 1 + 0.316 and the result 10.93.
    double sum = 0.0;
    for (uint32_t g = 0; g < G; ++g)
        if (terms[g] > -INFINITY) sum += std::exp(terms[g] - top);
    return -(top + std::log(sum));
}

double patternNegLnL(ModelGroup* group, Tree* tree, uint32_t p) {
    const CompressedPatterns* cp = group->patterns->cpats;
    // The masks are indexed by taxon, the same index that a tip's number supplies during the
    // pruning.
    std::vector<uint64_t> masks(size_t(std::max<int32_t>(cp->ntax, 1)));
    for (int32_t t = 0; t < cp->ntax; ++t)
        masks[size_t(t)] = cp->codeMasks[cp->taxRows[t][p]];
    // A pattern belongs to one subset of a model partition: its own model.
    const uint32_t g = group->nSiteCats > 1 ? group->patternSiteCat[p] : 0;
    const double lnL = columnLnLForSiteCat(group, tree, masks.data(), g);
    return lnL > -INFINITY ? -lnL : kLScoreZeroLike;
}

double calcLForThisRate(double* logRate, void* block) {
    auto* b = static_cast<SiteRateObjective*>(block);
    // The scaler stays at the last rate tried; estimateSiteRates restores it once the search is
    // over. Searching over the logarithm keeps the rate positive.
    if (ActiveML* run = getActiveML(); run != nullptr) run->rateScaler = exp_safe(*logRate);
    return patternNegLnL(b->group, b->tree, b->pattern);
}

double siteRateGridValue(int i) {
    return i == 0 ? 0.0 : 0.1 * std::ldexp(1.0, i - 1);
}

// ---- site rates --------------------------------------------------------------------------

int estimateSiteRates(ModelGroup* group, Tree* tree, DataInfo* data) {
    ActiveML* run = getActiveML();
    if (run == nullptr || group == nullptr || group->patterns == nullptr) return 1;
    const double savedScaler = run->rateScaler;
    RunFlagGuard single(kAMLMultithreading, false);
    RunFlagGuard fixed(kAMLFixedBrlens, true);
    const CompressedPatterns* cp = group->patterns->cpats;
    const uint32_t P = group->nPatterns;
    auto* bestL = static_cast<double*>(allocArray(sizeof(double), std::max<uint32_t>(P, 1)));
    auto* bestRate = static_cast<double*>(allocArray(sizeof(double), std::max<uint32_t>(P, 1)));
    auto* siteL = static_cast<double*>(allocArray(sizeof(double), std::max<uint32_t>(P, 1)));
    // Any return after the arrays are requested goes through here, so the scaler and the memory
    // are dealt with on failure and on a user stop as well.
    auto finish = [&](int r) {
        run->rateScaler = savedScaler;
        deallocArray(bestL);
        deallocArray(bestRate);
        deallocArray(siteL);
        return r;
    };
    if (bestL == nullptr || bestRate == nullptr || siteL == nullptr) return finish(1);
    holdAtTip(tree, group);
    for (int i = 0; i < kSiteRateGridSize; ++i) {
        const double r = siteRateGridValue(i);
        run->rateScaler = r;
        if (calcSiteLnLikes(group, tree, siteL, nullptr, nullptr) != 0) return finish(1);
        for (uint32_t p = 0; p < P; ++p)
            if (siteL[p] > bestL[p]) {
                bestL[p] = siteL[p];
                bestRate[p] = r;
            }
    }
    // Refinement: each pattern alone over ln(rate).  bestL now holds ln L.
    double total = 0.0;
    bool stopped = false;
    SiteRateObjective block{group, tree, 0};
    for (uint32_t p = 0; p < P && !stopped; ++p) {
        const int32_t c = cp->patFirstChar != nullptr ? cp->patFirstChar[p] : -1;
        if (c < 0) continue; // no representing character: nothing to estimate
        const double w = cp->patWeights[p];
        if (data != nullptr && uint32_t(c) < data->nchar && (data->charFlags[c] & kCharConstant)) {
            // The frequencies of the model of the pattern's subset.
            const Model* model = group->siteCatModel[group->nSiteCats > 1 ? group->patternSiteCat[p] : 0];
            // For a constant character no change is the best explanation, so rate 0 is optimal and
            // the likelihood is the summed frequency of the shared states. No search is needed:
            // with one shared state of frequency 0.3, ln L is -1.204.
            bestL[p] = std::log(sumConstantStateFreqs(commonStateSet(cp, p), model));
            bestRate[p] = 0.0;
        } else {
            const double r = bestRate[p];
            // The bracket spans one doubling to each side of the best grid rate: 0.8 is searched
            // from 0.4 to 1.6. If 0 won, the search runs from the safe logarithm of 0 up to 0.1,
            // the first positive grid rate.
            const double a = r > 0.0 ? log_safe(r / 2.0) : log_safe(0.0);
            const double b = r > 0.0 ? log_safe(2.0 * r) : std::log(0.1);
            double xmin = 0.0;
            block.pattern = p;
            const double v =
                minimizeBrent1D(a, b, run->brentEpsilon, run->brentTol, 0.0, calcLForThisRate, &block, &xmin);
            if (getAbortedStatus()) {
                stopped = true;
                break;
            }
            if (v >= kNoMinimum) {
                bestL[p] = -INFINITY;
                bestRate[p] = 0.0;
            } else {
                // The search minimises -ln L over ln(rate), so both results are converted back.
                bestL[p] = -v;
                bestRate[p] = exp_safe(xmin);
            }
        }
        total += bestL[p] * w;
    }
    run->rateScaler = savedScaler;
    // A stop leaves the remaining patterns unrefined, so it returns before the table is printed.
    if (stopped) return finish(2);

    myprintf("%6s%12s%14s\n", "Site", "Rate", "ln L");
    tableLine(INT_MAX, 0);
    for (uint32_t j = 0; j < data->nchar; ++j) {
        if (data->charFlags[j] & kCharExcluded) continue;
        const int32_t p = j < cp->nchar ? cp->charToPattern[j] : -1;
        if (p < 0) {
            myprintf("%6d%12c%14.6f\n", int(j + 1), '-', 1.0);
            continue;
        }
        char buf[16];
        convertDouble(bestL[p], "%9.6f", "%9.3e", 0.001, buf, sizeof buf);
        myprintf("%6d%12.4f%14s\n", int(j + 1), bestRate[p], buf);
    }
    myprintf("\n-lnL with estimated rates = %g\n", -total);
    return finish(0);
}
