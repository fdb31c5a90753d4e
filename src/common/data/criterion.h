// The optimality criterion: its values and the setting that holds the current
// one.  It sits below every engine because the data set, the trees and each
// scoring engine read it; the criterion-change steps are in search/criteria.h.
#pragma once

#include <cstdint>

// Optimality criteria (`criterion`).
enum OptimalityCriterion : int32_t {
    kCriterionParsimony = 0,
    kCriterionLikelihood = 1,
    kCriterionDistance = 2
};

// The current optimality criterion (OptimalityCriterion); the `criterion`
// option writes it, setOptimalityCriterion and tempResetOptCrit change it.
inline int32_t gCriterion = 0;
