// Parsimony settings that options set.  The values the record starts with are
// zero; factory values come from the option declarations (set at start-up by
// factorySettings).
#pragma once

#include <cstdint>

struct ParsSettings {
    int32_t gapMode;    // gaps are 0: missing data, 1: a new state, 2: indels (PSet `gapMode`)
    int32_t msTaxa;     // multistate taxa are 0: uncertain, 1: polymorphic, 2: variable
    int32_t opt;        // state optimisation 0: accTran, 1: delTran, 2: minF
    int32_t stepMatrix; // states a stepmatrix character is packed with 0: observed only,
                        // 1: all states, 2: observed plus one ("threePlus1")
};
inline ParsSettings pars{};
