// Site-pattern simulation on a species tree under the multispecies
// coalescent and JC69.
#include "src/common/simulation/pattern_sim.h"

#include <cmath>
#include <new>

#include "zek/base/random.h"
#include "zek/io/user_activity.h"

struct PatSimData {
    PatSimSpecies species;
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
};

PatSimData* createPatSimData(const PatSimSpecies& species, RNGState* siteRNG, RNGState* geneTreeRNG) {
    auto* sim = new (std::nothrow) PatSimData{};
    if (sim == nullptr) return nullptr;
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

} // namespace

int simulateSitePatternFreqs(PatSimData* sim, uint32_t nsites, double theta) {
    *sim->geneTreeRNG = initRNG(makeSeed1(1));
    if (nsites == 0) return 0;
    for (uint32_t site = 0; site < nsites; ++site) {
        const int root = drawGeneTree(sim);
        if (getAbortedStatus() != 0) return 2;
        // Gene nodes are made children first, so the states go from the
        // root downward in reverse order of creation.
        const size_t n = sim->geneParent.size();
        sim->geneState.assign(n, 0);
        sim->geneState[size_t(root)] = uint8_t(randomInteger(sim->siteRNG, 4));
        for (size_t g = n; g-- > 0;) {
            const int p = sim->geneParent[g];
            if (p < 0) continue;
            const double d = (sim->geneAge[size_t(p)] - sim->geneAge[g]) * theta / 2;
            // JC69: the state is kept with probability e^(-4d/3), else drawn
            // anew from the four states.
            uint8_t s = sim->geneState[size_t(p)];
            if (randUni(sim->siteRNG) >= std::exp(-4.0 * d / 3.0))
                s = uint8_t(randomInteger(sim->siteRNG, 4));
            sim->geneState[g] = s;
            if (sim->geneTaxon[g] >= 0) sim->pattern[size_t(sim->geneTaxon[g])] = char(s);
        }
        try {
            ++sim->patterns[sim->pattern];
            ++sim->pooledPatterns[sim->pattern];
        } catch (const std::bad_alloc&) {
            return 1;
        }
    }
    return 0;
}
