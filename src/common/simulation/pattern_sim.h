// Site patterns simulated on a species tree for quartet node ages: every
// site has its own gene tree drawn by the multispecies coalescent inside the
// species tree, and DNA evolves along it under JC69; the tip states of each
// site form a pattern that is counted in a pattern store.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct RNGState;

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

struct PatSimData;

// A simulation record on a copy of the species tree.  The two generators stay
// the caller's and must outlive the record: siteRNG draws the states,
// geneTreeRNG the gene trees.  Null on memory failure.
PatSimData* createPatSimData(const PatSimSpecies& species, RNGState* siteRNG, RNGState* geneTreeRNG);
int destroyPatSimData(PatSimData* sim); // null accepted; 0
// New node ages for the species tree (one per node, in its order).
void setPatSimSpeciesAges(PatSimData* sim, const std::vector<double>& ages);
// Empties the pooled store (pooled) or the current batch's store.
void resetPatSimData(PatSimData* sim, bool pooled);
const PatternStore& getRawPatDataForSim(const PatSimData* sim);
const PatternStore& getPooledRawPatDataForSim(const PatSimData* sim);

// Adds nsites simulated sites to both stores (a branch of dt units carries
// dt*theta/2 substitutions per site).  The gene-tree generator starts again
// from the seed 1 at every call, so that every call draws the same gene
// trees; the site generator goes on.  0; 1 when a pattern cannot be stored
// (memory); 2 when the user asked to stop.
int simulateSitePatternFreqs(PatSimData* sim, uint32_t nsites, double theta);
