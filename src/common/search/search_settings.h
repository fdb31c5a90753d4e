// Settings of tree searches that options set: the optimality criterion and
// the settings shared by all searches.  The values the records start with are
// zero; factory values come from the option declarations (set at start-up by
// factorySettings).
#pragma once

#include <cstdint>

// Optimality criteria (`criterion`).
enum OptimalityCriterion : int32_t {
    kCriterionParsimony = 0,
    kCriterionLikelihood = 1,
    kCriterionDistance = 2
};

// The current optimality criterion (OptimalityCriterion).
inline int32_t gCriterion = 0;

// Settings shared by all searches.
struct SearchSettings {
    bool statusWin;  // status window during searches (graphical builds)
    bool autoClose;  // the status window closes when a search ends
    int32_t dStatus; // seconds between status reports; 0 = none
};
inline SearchSettings srch{};
