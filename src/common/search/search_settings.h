// Settings of tree searches that options set: the optimality criterion and
// the settings shared by all searches.  The values the records start with are
// zero; factory values come from the option declarations (set at start-up by
// factorySettings).
#pragma once

#include <cstdint>

// The optimality criterion (`criterion`, OptimalityCriterion) sits below the engines.
#include "src/common/data/criterion.h"
#include "src/common/data/engine_calls.h"

// Settings shared by all searches.
struct SearchSettings {
    bool statusWin;      // status window during searches (graphical builds)
    bool autoClose;      // the status window closes when a search ends
    int32_t dStatus;     // seconds between status reports; 0 = none
    double keep;         // trees of score not worse than this are kept; 0 = no such limit
    int32_t looseConvex; // relaxation of convexity constraints; 0 = none
    bool enforce;        // only trees compatible with the active constraint are kept
    bool converse;       // with `enforce`: only trees incompatible with it
    bool includeAnc;     // parsimony: the ancestor is included (rooted searches)
    bool mulTrees;       // all equally good trees are saved
    bool fdOnly;         // BandB: only the frequency distribution of scores is computed
    bool writeCurTree;   // the current and best trees are written to watcher files
};
inline SearchSettings srch{};
