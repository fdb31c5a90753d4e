// Site-pattern simulation on a species tree under the multispecies
// coalescent and a reversible substitution model.
#include "src/common/simulation/pattern_sim.h"

#include <atomic>
#include <cmath>
#include <new>

#include "zek/base/random.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/distributions.h"

namespace {
std::atomic<size_t> gStoreLimit{0};
} // namespace

struct PatSimData {
    PatSimSpecies species;
    PatSimModel model;
    // Cumulative distributions: the root state, and the next state after a
    // change from each state.
    double rootCdf[4];
    double jumpCdf[4][4];
    std::vector<std::vector<int>> children; // of each species node
    PatternStore patterns;                  // the current batch
    PatternStore pooledPatterns;            // every batch since the last reset
    RNGState* siteRNG;
    RNGState* geneTreeRNG;
    // Work of one site: the gene tree (parent, age, taxon of each gene node)
    // and the lineages leaving each species node.
    std::vector<int> geneParent;
    std::vector<double> geneAge;
    std::vector<int> geneTaxon;
    std::vector<std::vector<int>> lineages;
    std::vector<uint8_t> geneState;
    std::string pattern;
    ProgData* progress = nullptr;
    uint64_t sitesPerStep = 1;
    uint64_t pooledSites = 0; // sites in the pooled store
};

PatSimData* createPatSimData(const PatSimSpecies& species, const PatSimModel& model, RNGState* siteRNG,
                             RNGState* geneTreeRNG) {
    auto* sim = new (std::nothrow) PatSimData{};
    if (sim == nullptr) return nullptr;
    sim->model = model;
    double cum = 0;
    for (int i = 0; i < 4; ++i)
        sim->rootCdf[i] = cum += model.freqs[i];
    for (int i = 0; i < 4; ++i) {
        double out = 0;
        for (int j = 0; j < 4; ++j)
            if (j != i) out += model.Q[i][j];
        double c = 0;
        for (int j = 0; j < 4; ++j)
            sim->jumpCdf[i][j] = c += j == i || out <= 0 ? 0.0 : model.Q[i][j] / out;
    }
    try {
        sim->species = species;
        sim->children.assign(species.parent.size(), {});
        for (size_t v = 0; v < species.parent.size(); ++v)
            if (species.parent[v] >= 0) sim->children[size_t(species.parent[v])].push_back(int(v));
        sim->lineages.assign(species.parent.size(), {});
        sim->pattern.assign(species.nTaxa, '\0');
    } catch (const std::bad_alloc&) {
        delete sim;
        return nullptr;
    }
    sim->siteRNG = siteRNG;
    sim->geneTreeRNG = geneTreeRNG;
    return sim;
}

int destroyPatSimData(PatSimData* sim) {
    delete sim;
    return 0;
}

void setPatSimSpeciesAges(PatSimData* sim, const std::vector<double>& ages) {
    sim->species.age = ages;
}

void resetPatSimData(PatSimData* sim, bool pooled) {
    (pooled ? sim->pooledPatterns : sim->patterns).clear();
    if (pooled) sim->pooledSites = 0;
}

void setPatSimStoreLimit(size_t maxPatterns) {
    gStoreLimit = maxPatterns;
}

void setPatSimProgress(PatSimData* sim, ProgData* progress, uint64_t sitesPerStep) {
    sim->progress = progress;
    sim->sitesPerStep = sitesPerStep > 0 ? sitesPerStep : 1;
}

const PatternStore& getRawPatDataForSim(const PatSimData* sim) {
    return sim->patterns;
}

const PatternStore& getPooledRawPatDataForSim(const PatSimData* sim) {
    return sim->pooledPatterns;
}

namespace {

int newGeneNode(PatSimData* sim, double age, int taxon) {
    sim->geneParent.push_back(-1);
    sim->geneAge.push_back(age);
    sim->geneTaxon.push_back(taxon);
    return int(sim->geneParent.size()) - 1;
}

// One gene tree: species nodes from the last of the preorder back to the
// root; in each the lineages that entered it coalesce (rate k(k-1)/2 for k
// lineages) until they reach the parent's age (at the root: one lineage).
// Returns the gene root.
int drawGeneTree(PatSimData* sim) {
    const PatSimSpecies& sp = sim->species;
    sim->geneParent.clear();
    sim->geneAge.clear();
    sim->geneTaxon.clear();
    for (int v = int(sp.parent.size()) - 1; v >= 0; --v) {
        std::vector<int>& lins = sim->lineages[size_t(v)];
        lins.clear();
        if (sp.taxon[size_t(v)] >= 0) lins.push_back(newGeneNode(sim, 0.0, sp.taxon[size_t(v)]));
        for (int c : sim->children[size_t(v)])
            lins.insert(lins.end(), sim->lineages[size_t(c)].begin(), sim->lineages[size_t(c)].end());
        const int p = sp.parent[size_t(v)];
        const double end = p >= 0 ? sp.age[size_t(p)] : INFINITY;
        double t = sp.age[size_t(v)];
        while (lins.size() > 1) {
            const double k = double(lins.size());
            t += randExponential(sim->geneTreeRNG, k * (k - 1) / 2);
            if (t >= end) break;
            uint32_t i = 0, j = 0;
            randomPair(sim->geneTreeRNG, uint32_t(lins.size()), &i, &j);
            const int node = newGeneNode(sim, t, -1);
            sim->geneParent[size_t(lins[i])] = node;
            sim->geneParent[size_t(lins[j])] = node;
            if (i < j) std::swap(i, j);
            lins.erase(lins.begin() + i);
            lins.erase(lins.begin() + j);
            lins.push_back(node);
        }
    }
    return sim->lineages[0].front();
}

// A draw from a cumulative distribution of four states (the last state
// takes what rounding leaves).
uint8_t drawState(RNGState* rng, const double cdf[4]) {
    const double u = randUni(rng) * cdf[3];
    for (uint8_t i = 0; i < 3; ++i)
        if (u < cdf[i]) return i;
    return 3;
}

// The rate of one site: 0 for an invariable site, else a gamma draw of mean
// 1 / (1 - pinvar) or that mean itself.
double drawSiteRate(PatSimData* sim) {
    const PatSimModel& m = sim->model;
    if (m.pinvar > 0 && randUni(sim->siteRNG) < m.pinvar) return 0.0;
    if (m.shape > 0) return randGamma(sim->siteRNG, m.shape, 1.0 / (m.shape * (1.0 - m.pinvar)));
    return 1.0 / (1.0 - m.pinvar);
}

// The state at the end of a branch of the given time (expected changes at
// rate 1), from state s: exponential waiting times and jumps.
uint8_t evolve(PatSimData* sim, uint8_t s, double time) {
    double t = 0;
    for (;;) {
        const double out = -sim->model.Q[s][s];
        if (!(out > 0)) return s;
        t += randExponential(sim->siteRNG, out);
        if (!(t < time)) return s;
        s = drawState(sim->siteRNG, sim->jumpCdf[s]);
    }
}

// Counts the pattern in a store; false when it cannot be stored.
bool storePattern(PatternStore& store, const std::string& pattern) {
    const size_t limit = gStoreLimit;
    auto it = store.find(pattern);
    if (it != store.end()) {
        ++it->second;
        return true;
    }
    if (limit > 0 && store.size() >= limit) return false;
    store.emplace(pattern, 1);
    return true;
}

// Sites between two looks at the progress record.
constexpr uint32_t kProgressSites = 256;

} // namespace

int simulateSitePatternFreqs(PatSimData* sim, uint32_t nsites, double theta) {
    *sim->geneTreeRNG = initRNG(makeSeed1(1));
    if (nsites == 0) return 0;
    for (uint32_t site = 0; site < nsites; ++site) {
        const int root = drawGeneTree(sim);
        if (getAbortedStatus() != 0) return 2;
        const double rate = drawSiteRate(sim);
        // Gene nodes are made children first, so the states go from the
        // root downward in reverse order of creation.
        const size_t n = sim->geneParent.size();
        sim->geneState.assign(n, 0);
        sim->geneState[size_t(root)] = drawState(sim->siteRNG, sim->rootCdf);
        for (size_t g = n; g-- > 0;) {
            const int p = sim->geneParent[g];
            if (p < 0) continue;
            const uint8_t from = sim->geneState[size_t(p)];
            const double time = rate * (sim->geneAge[size_t(p)] - sim->geneAge[g]) * theta / 2;
            const uint8_t s = rate > 0 ? evolve(sim, from, time) : from;
            sim->geneState[g] = s;
            if (sim->geneTaxon[g] >= 0) sim->pattern[size_t(sim->geneTaxon[g])] = char(s);
        }
        try {
            if (!storePattern(sim->patterns, sim->pattern) ||
                !storePattern(sim->pooledPatterns, sim->pattern))
                return 1;
        } catch (const std::bad_alloc&) {
            return 1;
        }
        ++sim->pooledSites;
        if (sim->progress != nullptr && sim->pooledSites % kProgressSites == 0 &&
            setProgressValue(sim->progress, int(sim->pooledSites / sim->sitesPerStep)) == kProgressStop)
            return 2;
    }
    return 0;
}
