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
    int32_t collapse;   // branches collapsed in searches: CollapseRule (tree_command_settings.h)
    int32_t single;     // PScores: scores of single characters 0: none, 1: variable ones, 2: all
    int32_t gK;         // Goloboff's k
    int32_t threshold;  // threshold on extra steps; 0 = none
    bool goloboff;      // Goloboff weighting
    uint8_t gUninf;     // uninformative characters under Goloboff weighting 0: excluded, 1: included
    bool gPeeWee;       // Goloboff's PeeWee fit
    uint8_t minForFit;  // "min" values of the fit indices 0: minimum lengths, 1: character ranges
    // PScores: what is reported.
    bool overall;                  // overall tree length (`overall`, `total`)
    bool range;                    // character ranges
    bool TL, CI, RI, RC, HI, Gfit; // tree length and the fit indices
    bool compatibility;            // character compatibility
    bool cmpList;                  // list of compatible characters
    bool KHTest;                   // Kishino-Hasegawa test
    bool nonparamTest;             // nonparametric tests
    bool testDetails;              // details of the tests
    bool means;                    // means of the indices
    // Derived by the parsimony module, not by options.
    bool profile;           // profile parsimony requested (no option sets it)
    bool realValued;        // parsimony scores are real numbers
    uint32_t scoreDecimals; // decimals of parsimony scores
    int32_t lengthDecimals; // decimals of tree lengths
};
inline ParsSettings pars{};
