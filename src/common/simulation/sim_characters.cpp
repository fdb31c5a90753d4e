// Character simulation: the simulation form of a likelihood model (rate
// matrix from the engine's exchangeabilities and frequencies, samplers for
// the root and for each jump) and the site-by-site simulation of a
// continuous-time Markov process along the tree of each locus.
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/simulation/simulation_internal.h"
#include "src/common/simulation/simulation_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/strings.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/distributions.h"
#include "zek/numeric/minimize.h"

namespace {

SimModel* destroySimModel(SimModel* m) {
    if (m == nullptr) return nullptr;
    destroyCategSampler(m->rootSampler);
    for (CategSampler* s : m->jumpSamplers)
        destroyCategSampler(s);
    delete m;
    return nullptr;
}

// What runBranch gives when the interrupt flag was raised on the way: a
// very long branch (a very tall tree) holds very many changes.
constexpr uint32_t kBranchStopped = UINT32_MAX;

// Runs the process for the given time from state e; returns the end state,
// or kBranchStopped.
inline uint32_t runBranch(const SimModel* m, uint32_t e, double time, RNGState* rng) {
    double t = 0;
    uint32_t events = 0;
    while (m->Q[e][e] != 0) {
        t += randExponential(rng, -m->Q[e][e]);
        if (!(t < time)) break;
        e = sampleCategory(m->jumpSamplers[e], rng);
        if ((++events & 0xFFFF) == 0 && getAbortedStatus() != 0) return kBranchStopped;
    }
    return e;
}

double drawSiteRate(const SimModel* m, RNGState* rng) {
    if (m->pinvar > 0) {
        if (randUni(rng) < m->pinvar) return 0;
        return m->shape > 0 ? randGamma(rng, m->shape, m->gammaScale) : 1.0 / (1.0 - m->pinvar);
    }
    return m->shape > 0 ? randGamma(rng, m->shape, m->gammaScale) : 1.0;
}

// The next-state probabilities after a change and their samplers; for a
// row without changes (an absorbing state) all 1, never drawn from.
int makeJumpSamplers(SimModel* m, RNGState* rng) {
    const uint32_t n = m->nstates;
    for (uint32_t i = 0; i < n; ++i) {
        const double out = -m->Q[i][i];
        for (uint32_t j = 0; j < n; ++j)
            m->jump[i][j] = out == 0 ? 1.0 : (j == i ? 0.0 : m->Q[i][j] / out);
        destroyCategSampler(m->jumpSamplers[i]);
        m->jumpSamplers[i] = createCategSamplerDouble(m->jump[i], n, rng);
        if (m->jumpSamplers[i] == nullptr) return 1;
    }
    return 0;
}

// Samplers, then the model joins the block's list.
int finishSimModel(SimData* sim, SimModel* m, RNGState* rng, SimModel** out) {
    if (makeJumpSamplers(m, rng) != 0) return destroySimModel(m), 1;
    if (!m->irreversible) {
        m->rootSampler = createCategSamplerDouble(m->freqs, m->nstates, rng);
        if (m->rootSampler == nullptr) return destroySimModel(m), 1;
    }
    sim->simModels.push_back(m);
    if (out != nullptr) *out = m;
    return 0;
}

// Discrete mode: a 0/1 process with the rates 0->1 and 1->0 of the model's
// frequencies (the single exchangeability being 1).  Frequencies (0, 1) or
// (1, 0) make an irreversible character: no way back from the other state.
int setDiscreteRates(SimModel* m, const Model* model) {
    strcpy_n(m->name, "Discrete01", sizeof m->name);
    double p[2] = {0.5, 0.5};
    if (model->freqs != nullptr && model->freqs[0] >= 0.0) {
        const double sum = model->freqs[0] + model->freqs[1];
        if (sum > 0) {
            p[0] = model->freqs[0] / sum;
            p[1] = model->freqs[1] / sum;
        }
    }
    if (p[0] > 0 && p[1] > 0) {
        // Reversible: the usual rate matrix, of mean rate 1.
        const double r[1] = {1.0};
        double q[4];
        makeQfromRPi(2, r, false, p, q);
        m->rate01 = q[1];
        m->rate10 = q[2];
    } else {
        m->rate01 = p[1];
        m->rate10 = p[0];
    }
    m->irreversible = m->rate01 == 0 || m->rate10 == 0;
    m->rootState = m->rate10 == 0 ? 0 : 1;
    m->freqs[0] = m->irreversible ? (m->rootState == 0 ? 1.0 : 0.0) : m->rate10 / (m->rate01 + m->rate10);
    m->freqs[1] = 1.0 - m->freqs[0];
    m->exchangeabilities[0] = 1.0;
    m->Q[0][0] = -m->rate01;
    m->Q[0][1] = m->rate01;
    m->Q[1][0] = m->rate10;
    m->Q[1][1] = -m->rate10;
    return 0;
}

// Expected number of changes of an irreversible character at rate rho on
// the flattened tree: the sum over the branches of the chance that the
// change has not happened above the branch and happens on it.
double expectedChanges(const FlatTree& f, double rho) {
    std::vector<double> depth(f.parent.size(), 0.0);
    double e = 0;
    for (size_t i = 1; i < f.parent.size(); ++i) {
        const double above = depth[size_t(f.parent[i])];
        depth[i] = above + f.brlen[i];
        e += std::exp(-rho * above) * (1.0 - std::exp(-rho * f.brlen[i]));
    }
    return e;
}

struct TuneData {
    const FlatTree* tree;
    double target;
};

double tuneObjective(double* y, void* data) {
    const auto* d = static_cast<const TuneData*>(data);
    return std::fabs(d->target - expectedChanges(*d->tree, std::exp(*y)));
}

// Tunes the non-zero rate of an irreversible model so that the expected
// number of changes on the tree is the target; the rate matrix and its jump
// rows take the tuned rate.  0, or 1 after an error.
int tuneDiscreteRate(SimData* sim, SimModel* m) {
    const double r = m->rootState == 0 ? m->rate01 : m->rate10;
    TuneData d{&sim->flat, simOpt.targetChanges};
    double y = std::log(r);
    if (minimizeBrent1D(std::log(r), std::log(2 * r), 0, 1e-10, 0, tuneObjective, &d, &y) >= kNoMinimum)
        return errorMsg(0, "The rate of the discrete model could not be tuned to %g expected changes.",
                        simOpt.targetChanges);
    const double rho = std::exp(y);
    if (m->rootState == 0) {
        m->rate01 = rho;
        m->Q[0][0] = -rho;
        m->Q[0][1] = rho;
    } else {
        m->rate10 = rho;
        m->Q[1][1] = -rho;
        m->Q[1][0] = rho;
    }
    if (makeJumpSamplers(m, &sim->seqRNG) != 0) return 1;
    myprintf("\nTuned rate for %g expected changes = %g\n", simOpt.targetChanges, rho);
    myprintf("Number of expected changes for rate %g = %g\n", rho, expectedChanges(sim->flat, rho));
    return 0;
}

} // namespace

SimModel* findSimModel(const SimData* sim, const Model* model) {
    for (SimModel* m : sim->simModels)
        if (m->model == model) return m;
    return nullptr;
}

void destroySimModels(SimData* sim) {
    for (SimModel*& m : sim->simModels)
        m = destroySimModel(m);
    sim->simModels.clear();
    sim->defaultSimModel = nullptr;
}

int initSimModel(SimData* sim, Model* model, DataInfo* data, RNGState* rng, SimModel** out) {
    const int32_t dataType = sim->kind == kSimTwoState ? kDataTypeStandard : kDataTypeDNA;
    if (model == getDefaultModel() && applyCurrentSettingsToModel(model, data, dataType) != 0) return 1;
    if (countEstimatedModelParams(model) > 0 || model->empiricalFreqs ||
        (model->freqs != nullptr &&
         (model->freqs[0] == kFreqsEmpirical || model->freqs[0] == kFreqsEstimate)))
        return errorMsg(
            0,
            "Estimated parameters and/or empirical state frequencies are not allowed in models used "
            "for simulation.\tMake sure that all parameters of model '%s' are set to fixed values "
            "rather than \"estimate\" or \"empirical\".",
            model->name);
    const uint32_t n = sim->kind == kSimTwoState ? 2 : 4;
    if (model->nStates != n)
        return errorMsg(0,
                        "Model '%s' is not a model for %s data and cannot be used in this simulation block.",
                        model->name, n == 2 ? "two-state" : "DNA");
    for (auto it = sim->simModels.begin(); it != sim->simModels.end(); ++it)
        if ((*it)->model == model) {
            destroySimModel(*it);
            sim->simModels.erase(it);
            break;
        }
    auto* m = new SimModel{};
    m->model = model;
    m->nstates = n;
    if (sim->discrete) {
        if (setDiscreteRates(m, model) != 0) return destroySimModel(m), 1;
        return finishSimModel(sim, m, rng, out);
    }
    strcpy_n(m->name, model->name, sizeof m->name);
    setPiVectorForModel(model, m->freqs);
    double sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += m->freqs[i];
    for (uint32_t i = 0; i < n; ++i)
        m->freqs[i] /= sum;
    double r[6] = {1, 1, 1, 1, 1, 1};
    if (n == 4 && model->nst == kNst6 && model->rmatrix != nullptr) {
        for (int k = 0; k < 6; ++k)
            r[k] = model->rmatrix[k];
    } else if (n == 4 && model->nst == kNst2) {
        const double kappa = convertRtoK(model->tratio, m->freqs, model->useF84 != 0);
        r[1] = r[4] = kappa;
    }
    std::memcpy(m->exchangeabilities, r, sizeof r);
    double q[16];
    makeQfromRPi(n, r, false, m->freqs, q);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            m->Q[i][j] = q[i * n + j];
    m->shape = model->shape > 0 ? model->shape : 0;
    m->pinvar = model->pinv > 0 ? model->pinv : 0;
    if (m->shape > 0) m->gammaScale = 1.0 / (m->shape * (1.0 - m->pinvar));
    return finishSimModel(sim, m, rng, out);
}

int simulateCharacterData(SimData* sim, DataInfo* data) {
    const uint32_t nchar = data->nchar;
    const uint32_t ntax = sim->ntax;
    RNGState* rng = &sim->seqRNG;
    const bool snp = simOpt.multilocus && sim->nsitesCurrent == 1 && simOpt.snpMode != kSnpNo;
    const bool binarySnp = snp && simOpt.snpMode == kSnpBinary;
    if (sim->msCoalescent)
        myprintf("Simulating %d gene tree(s) with starting seed = %s\n", int(sim->nTreesThisCell),
                 seedString(sim->treeRNG.x, sim->treeRNG.y, sim->treeRNG.z, sim->treeRNG.carry));
    // Discrete mode: irreversible models are tuned on the true tree (the
    // first locus's when none is loaded yet; the species tree under the
    // coalescent) to the target number of expected changes.
    if (sim->discrete) {
        bool tune = false;
        for (const SimModel* m : sim->simModels)
            tune = tune || m->irreversible;
        if (tune) {
            if (sim->msCoalescent)
                flattenTrueTree(sim);
            else if (sim->flat.parent.empty() && !sim->generatedTree && makeTrueTreeFromMem(sim, 0) != 0)
                return 1;
            for (SimModel* m : sim->simModels)
                if (m->irreversible && tuneDiscreteRate(sim, m) != 0) return 1;
        }
        sim->changesPerSite.assign(nchar, 0);
    }
    const uint32_t minStates = sim->discrete ? sim->minStateCount : 0;
    const uint32_t minChanges = sim->discrete ? sim->minChanges : 0;
    uint32_t tooFewChanges = 0, tooFew0 = 0, tooFew1 = 0;
    // Stored gene trees replace the trees in memory: they become the
    // replicate's gene trees.
    if (simOpt.storeTrueTrees && sim->msCoalescent) clearTrees(0, 0, 0);
    std::vector<uint8_t> state;
    std::vector<uint8_t> column(ntax);
    double rateSum = 0;
    uint32_t locus = 0;
    uint32_t block = 0;
    for (uint32_t s = 0; s < nchar; ++s) {
        if (locus < sim->nTreesThisCell && s == sim->locusStart[locus]) {
            int result = 0;
            if (sim->msCoalescent)
                result = makeGeneTree(sim, locus);
            else if (!sim->generatedTree)
                result = makeTrueTreeFromMem(sim, locus);
            if (result != 0) return 1;
            showTreeOfLocus(sim, data, locus, sim->msCoalescent);
            state.assign(sim->flat.parent.size(), 0);
            ++locus;
        }
        const SimModel* siteModel = sim->defaultSimModel;
        if (!sim->siteModelEnd.empty()) {
            while (block + 1 < sim->siteModelEnd.size() && s >= sim->siteModelEnd[block])
                ++block;
            siteModel = sim->siteModelList[block];
        }
        double v = drawSiteRate(siteModel, rng);
        rateSum += v;
        const FlatTree& f = sim->flat;
        const size_t nodes = f.parent.size();
        const bool pieces = !f.pieceStart.empty();
        uint32_t changes = 0;
        for (uint32_t attempt = 0;; ++attempt) {
            changes = 0;
            state[0] = siteModel->irreversible ? siteModel->rootState
                                               : uint8_t(sampleCategory(siteModel->rootSampler, rng));
            for (size_t i = 1; i < nodes; ++i) {
                uint32_t e = state[size_t(f.parent[i])];
                if (v > 0) {
                    if (pieces) {
                        for (uint32_t k = f.pieceStart[i]; k < f.pieceStart[i + 1]; ++k) {
                            const SimModel* m = f.pieceModel[k] != nullptr ? f.pieceModel[k] : siteModel;
                            e = runBranch(m, e, v * f.pieceLen[k], rng);
                            if (e == kBranchStopped) return 2;
                        }
                    } else {
                        const SimModel* m = f.model[i] != nullptr ? f.model[i] : siteModel;
                        e = runBranch(m, e, v * f.brlen[i], rng);
                        if (e == kBranchStopped) return 2;
                    }
                }
                state[i] = uint8_t(e);
                if (e != state[size_t(f.parent[i])]) ++changes;
                if (f.tip[i] >= 0) column[size_t(f.tip[i])] = uint8_t(e);
            }
            if (nodes == 1 && f.tip[0] >= 0) column[size_t(f.tip[0])] = state[0];
            if (minStates > 0 || minChanges > 0) {
                uint32_t zeros = 0;
                for (uint32_t t = 0; t < ntax; ++t)
                    zeros += column[t] == 0 ? 1 : 0;
                if (minChanges > 0 && changes < minChanges)
                    ++tooFewChanges;
                else if (minStates > 0 && zeros < minStates)
                    ++tooFew0;
                else if (minStates > 0 && ntax - zeros < minStates)
                    ++tooFew1;
                else
                    break;
                if (getAbortedStatus() != 0) return 2;
                if (attempt > 10000000)
                    return errorMsg(0,
                                    "No character meeting the criteria for acceptance could be simulated "
                                    "for site %u.",
                                    s + 1);
                continue;
            }
            if (!snp) break;
            uint32_t seen = 0;
            for (uint32_t t = 0; t < ntax; ++t)
                seen |= 1u << column[t];
            const int count = __builtin_popcount(seen);
            if (binarySnp ? count == 2 : count >= 2) break;
            if (getAbortedStatus() != 0) return 2;
            // A site that cannot vary (rate 0, or a tree without length) would
            // be drawn again for ever: it gets a new rate now and then.
            if (attempt % 1000 == 999) {
                rateSum -= v;
                v = drawSiteRate(siteModel, rng);
                rateSum += v;
            }
            if (attempt > 10000000)
                return errorMsg(0,
                                "No variable site could be simulated for locus %u; the tree may have no "
                                "length.",
                                locus);
        }
        if (sim->discrete) sim->changesPerSite[s] = changes;
        if (binarySnp) {
            const uint8_t first = column[0];
            const bool flip = randomBool(rng);
            for (uint32_t t = 0; t < ntax; ++t)
                column[t] = uint8_t((column[t] == first) == flip ? 1 : 0);
        }
        // Columns are written by stored taxon.
        if (data->compact) {
            std::vector<uint8_t> stored(data->ntax, uint8_t(data->nsym));
            for (uint32_t t = 0; t < ntax; ++t)
                stored[size_t(data->activeToStored[t])] = column[t];
            if (insertFullPatternIntoBSTree(data->patData, stored.data(), s) < 0) return 1;
        } else {
            for (uint32_t t = 0; t < ntax; ++t)
                data->rows[data->activeToStored[t]][s] = column[t];
        }
        if ((s & 1023) == 1023 && getAbortedStatus() != 0) return 2;
    }
    myprintf("Mean rate for simulated sites = %.6f\n", nchar > 0 ? rateSum / nchar : 0.0);
    if (sim->discrete) {
        double changeSum = 0;
        for (uint32_t c : sim->changesPerSite)
            changeSum += c;
        myprintf("Mean number of changes over characters = %g\n", nchar > 0 ? changeSum / nchar : 0.0);
    }
    if (minStates > 0 || minChanges > 0) {
        // The counts are of rejected attempts; each is shown with its share
        // of all attempts, as the heading announces a proportion.
        const double attempts = double(nchar) + tooFewChanges + tooFew0 + tooFew1;
        auto share = [&](uint32_t k) { return attempts > 0 ? double(k) / attempts : 0.0; };
        myprintf("Proportion of replicates discarded in order to meet criteria for acceptance:\n");
        if (minChanges > 0)
            myprintf("    too few changes  = %u (%.4f)\n", tooFewChanges, share(tooFewChanges));
        if (minStates > 0) {
            myprintf("    too few 0 states = %u (%.4f)\n", tooFew0, share(tooFew0));
            myprintf("    too few 1 states = %u (%.4f)\n", tooFew1, share(tooFew1));
        }
    }
    myprintf("\n");
    return 0;
}
