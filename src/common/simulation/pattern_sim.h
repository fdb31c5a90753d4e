// Site patterns simulated on a species tree for quartet node ages: every
// site has its own gene tree drawn by the multispecies coalescent inside the
// species tree, and DNA evolves along it under a reversible substitution
// model with rates across sites; the tip states of each site form a pattern
// that is counted in a pattern store.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct RNGState;
struct ProgData;

// The species tree: nodes by index in preorder (node 0 the root), parent -1
// for the root, node ages in coalescent units (two lineages coalesce at rate
// 1; 0 at the tips), tips carrying their taxon number (< nTaxa), -1 for
// internal nodes.
struct PatSimSpecies {
    std::vector<int> parent;
    std::vector<double> age;
    std::vector<int> taxon;
    uint32_t nTaxa = 0;
};

// Distinct patterns (one state byte per taxon, 0..3 = A, C, G, T) with their
// counts.
using PatternStore = std::unordered_map<std::string, uint64_t>;

// The substitution model of the simulated sites: a rate matrix Q (row i the
// rates out of state i, mean rate 1 at the frequencies) whose stationary
// frequencies start every gene tree's root, and the rates across sites: a
// proportion pinvar of invariable sites (rate 0), the others either of rate
// 1 / (1 - pinvar) or, with a gamma shape above 0, gamma-distributed with
// that mean.  The factory values are JC69 with equal rates.
struct PatSimModel {
    double freqs[4] = {0.25, 0.25, 0.25, 0.25};
    double Q[4][4] = {{-1.0, 1.0 / 3, 1.0 / 3, 1.0 / 3},
                      {1.0 / 3, -1.0, 1.0 / 3, 1.0 / 3},
                      {1.0 / 3, 1.0 / 3, -1.0, 1.0 / 3},
                      {1.0 / 3, 1.0 / 3, 1.0 / 3, -1.0}};
    double shape = 0;
    double pinvar = 0;
};

struct PatSimData;

// A simulation record on a copy of the species tree under the model.  The
// two generators stay the caller's and must outlive the record: siteRNG
// draws the site rates and states, geneTreeRNG the gene trees.  Null on
// memory failure.
PatSimData* createPatSimData(const PatSimSpecies& species, const PatSimModel& model, RNGState* siteRNG,
                             RNGState* geneTreeRNG);
int destroyPatSimData(PatSimData* sim); // null accepted; 0
// New node ages for the species tree (one per node, in its order).
void setPatSimSpeciesAges(PatSimData* sim, const std::vector<double>& ages);
// Empties the pooled store (pooled) or the current batch's store.
void resetPatSimData(PatSimData* sim, bool pooled);
const PatternStore& getRawPatDataForSim(const PatSimData* sim);
const PatternStore& getPooledRawPatDataForSim(const PatSimData* sim);

// The most distinct patterns either store may hold (0: no limit, the
// factory); a simulation that would need more fails.  Process-wide: it
// applies to every record.
void setPatSimStoreLimit(size_t maxPatterns);

// A progress record the simulation advances: every few hundred sites its
// value becomes the number of sites added to the pooled store since that
// store was last emptied, divided by sitesPerStep (at least 1).  Null: none.
void setPatSimProgress(PatSimData* sim, ProgData* progress, uint64_t sitesPerStep);

// Adds nsites simulated sites to both stores (a branch of dt units carries
// dt*theta/2 substitutions per site at rate 1).  The gene-tree generator
// starts again from the seed 1 at every call, so that every call draws the
// same gene trees; the site generator goes on.  0; 1 when a pattern cannot
// be stored (memory or the store limit); 2 when the user asked to stop.
int simulateSitePatternFreqs(PatSimData* sim, uint32_t nsites, double theta);
