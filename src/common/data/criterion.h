// The optimality criterion: its values, the setting that holds the current
// one, and the row of what the data set, the trees and the parsimony engine
// need to know of it.  It sits below every engine because the data set, the
// trees and each scoring engine read it; the criterion-change steps are in
// search/criteria.h, and the search engine's own row of each criterion
// (search/criterion_engine.h) refers to the row here.
#pragma once

#include <cstdint>

// Optimality criteria (`criterion`).
enum OptimalityCriterion : int32_t {
    kCriterionParsimony = 0,
    kCriterionLikelihood = 1,
    kCriterionDistance = 2
};

// Quartet consistency: named and compared, never scored under here.
constexpr int kCriterionQuartet = 3;
// The criterion value that stands for the current one.
constexpr int kCurrentCriterion = 4;

// The current optimality criterion (OptimalityCriterion); the `criterion`
// option writes it, setOptimalityCriterion and tempResetOptCrit change it.
inline int32_t gCriterion = 0;

// What the data set, the trees and the parsimony engine ask of a criterion.
// Callers ask the row of the criterion instead of testing which one is set,
// so that a criterion joins by filling its row.
struct CriterionTraits {
    // Gaps are coded as the gap mode (`PSet gapMode`) says: as a state of
    // their own when it says so.  Without, a gap is always missing data.
    bool gapModeApplies;
    // Trees are scored by the parsimony scoring settings: the threshold,
    // Goloboff fit and profile parsimony, each character's unknown extra
    // length and its minimum and maximum lengths; the parsimony weights of
    // the data are therefore remade whenever the weights change.  Scores
    // are lengths or fits, integers unless the parsimony settings make them
    // real, compared and printed as the parsimony settings say.
    bool parsimonySettingsScore;
    // Characters follow their types and polymorphism settings: ordered,
    // directed and step-matrix characters make a change cost what the type
    // says, a character has the states its type gives it (scaled weights),
    // and polymorphic cells count as polymorphism.  Without, every change
    // costs one and a character has the states observed.
    bool characterTypesApply;
    // States are reconstructed as most-parsimonious sets: MPR-sets, steps
    // and indices per character, the range of possible branch lengths,
    // patristic distances, homoplasy and f values, and Lundberg rooting,
    // which places the root by them.
    bool mprSets;
    // Trees are scored by a likelihood run on the data: preparing the data
    // sets one up (and ends it under other criteria), states and standard
    // errors of branch lengths are estimated while a tree is optimised, and
    // scores are negative log-likelihoods, compared within the likelihood
    // tolerance.
    bool likelihoodRun;
    // Scores only nucleotide or amino-acid characters: data without them
    // return the criterion to parsimony when they are read.
    bool sequenceDataOnly;
};

inline constexpr CriterionTraits kParsimonyTraits{
    .gapModeApplies = true,
    .parsimonySettingsScore = true,
    .characterTypesApply = true,
    .mprSets = true,
    .likelihoodRun = false,
    .sequenceDataOnly = false,
};

inline constexpr CriterionTraits kLikelihoodTraits{
    .gapModeApplies = false,
    .parsimonySettingsScore = false,
    .characterTypesApply = false,
    .mprSets = false,
    .likelihoodRun = true,
    .sequenceDataOnly = true,
};

inline constexpr CriterionTraits kDistanceTraits{
    .gapModeApplies = false,
    .parsimonySettingsScore = false,
    .characterTypesApply = false,
    .mprSets = false,
    .likelihoodRun = false,
    .sequenceDataOnly = true,
};

// Quartet consistency, and every value without a row of its own.
inline constexpr CriterionTraits kQuartetTraits{
    .gapModeApplies = false,
    .parsimonySettingsScore = false,
    .characterTypesApply = false,
    .mprSets = false,
    .likelihoodRun = false,
    .sequenceDataOnly = true,
};

// The row of criterion (kCurrentCriterion: the current one).
inline const CriterionTraits& criterionTraits(int criterion) {
    if (criterion == kCurrentCriterion) criterion = gCriterion;
    switch (criterion) {
    case kCriterionParsimony:
        return kParsimonyTraits;
    case kCriterionLikelihood:
        return kLikelihoodTraits;
    case kCriterionDistance:
        return kDistanceTraits;
    default:
        return kQuartetTraits;
    }
}

// The row of the current criterion.
inline const CriterionTraits& currentTraits() {
    return criterionTraits(kCurrentCriterion);
}
