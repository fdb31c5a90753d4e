/*
 * Tests the parsimony settings against the character types and derives how scores are to be read
 * and printed. setParsDecimals scans the weights and stores its findings in the shared settings,
 * and the epsilon in ParsData; the small getters after it hand these back, so they answer for the
 * last call. Questions about single characters are answered from charFlags, the user types and,
 * once packed, ParsData.
 */
#include "src/common/parsimony/pars_checks.h"

#include <cmath>

#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/data/criterion.h"
#include "src/common/data/engine_calls.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

bool included(const DataInfo* data, uint32_t c) {
    return !(data->charFlags[c] & (kCharExcluded | kCharEliminated));
}

// A user type with a root is not taken as a step matrix, so null covers such types as well as the
// characters of other basic types.
const UserType* stepMatrixOf(const DataInfo* data, uint32_t c) {
    if ((data->charFlags[c] & kCharBasicTypeMask) != kCharStepMatrix || data->userTypes == nullptr)
        return nullptr;
    const UserType* ut = data->userTypes[c];
    return ut != nullptr && ut->root == nullptr ? ut : nullptr;
}

} // namespace

// The tests stop at the first conflict. errorMsg is called for its message, and the comma operator
// makes the function return 1 whatever errorMsg returns. Without a character block nothing can
// conflict, and the result is 0.
int checkParsimonySettings(DataInfo* data) {
    if (data == nullptr || !(data->blockFlags & kDataHasChars) || data->charFlags == nullptr) return 0;
    bool otherTypes = false, polyMulti = false;
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (!included(data, c)) continue;
        const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
        if (type != kCharOrdered && type != kCharUnordered) otherTypes = true;
    }
    // Multistate taxa read as uncertain add no length inside the tip, so just the other readings
    // count here.
    if (pars.msTaxa != kMsTaxaUncertain && data->hasPolyMsTaxa) polyMulti = true;
    if (pars.threshold > 0) {
        if (pars.goloboff)
            return errorMsg(
                       0, "Threshold parsimony and Goloboff weighting may not be specified simultaneously."),
                   1;
        if (polyMulti)
            return errorMsg(0, "Threshold parsimony is not permitted with polymorphic multistate taxa."), 1;
        if (otherTypes)
            return errorMsg(853, "All characters must be of type 'ord' or 'unord' for threshold parsimony."),
                   1;
    }
    if (pars.goloboff && otherTypes)
        return errorMsg(852, "All characters must be of type 'ord' or 'unord' for Goloboff criterion."), 1;
    return 0;
}

bool parsimonyScoreIsRealValued(const DataInfo* data) {
    if (pars.goloboff || pars.profile) return true;
    if (data == nullptr || data->charFlags == nullptr) return false;
    if (data->parsData != nullptr && data->parsData->realScores) return true;
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (!included(data, c)) continue;
        const float w = data->weights[c].wt;
        // The weight must really have a fraction: 1.5 makes scores real-valued, while 2.0 stored
        // with decimals does not.
        if (data->weights[c].decimals != 0 && w != std::floor(w)) return true;
    }
    return false;
}

// Decimals follow the longest fraction among the included weights: a weight of 0.25 with 2
// decimals gives 2, and with extraDecimals 1 it gives 3 and an epsilon of 1e-4. If the weights are
// whole and realScores is clear, decimals and epsilon stay 0. realScores and extraDecimals are
// read here, so they must be set before the call.
void setParsDecimals(DataInfo* data) {
    int a = 0;
    double epsilon = 0;
    bool real = false;
    bool nonInteger = false;
    if (data != nullptr && data->charFlags != nullptr) {
        for (uint32_t c = 0; c < data->nchar; c++) {
            if (!included(data, c)) continue;
            const float w = data->weights[c].wt;
            if (w != std::floor(w)) {
                nonInteger = true;
                // A decimals value of 255 is counted as 8 digits.
                const int d = data->weights[c].decimals == 255 ? 8 : data->weights[c].decimals;
                if (d > a) a = d;
            }
        }
    }
    const ParsData* pd = data != nullptr ? data->parsData : nullptr;
    if (nonInteger || (pd != nullptr && pd->realScores)) {
        if (pd != nullptr) a += pd->extraDecimals;
        epsilon = std::pow(10.0, -(a + 1));
        real = true;
    } else {
        a = 0;
    }
    pars.lengthDecimals = a;
    // These scores get 5 decimals and an epsilon of 1e-8 whatever the weights are, while
    // lengthDecimals above keeps the digits that the plain tree length needs.
    if (pars.goloboff || pars.profile) {
        pars.realValued = true;
        pars.scoreDecimals = 5;
        epsilon = 1e-8;
    } else {
        pars.scoreDecimals = uint32_t(a);
        pars.realValued = real;
    }
    if (data != nullptr && data->parsData != nullptr) data->parsData->scoreEpsilon = epsilon;
}

bool parsScoresRealValued() {
    return pars.realValued;
}

// Any nonzero threshold makes this false, even with Goloboff or profile weighting on.
bool parsScoresAreFits() {
    return (pars.goloboff || pars.profile) && pars.threshold == 0;
}

int parsScoreDecimals() {
    return int(pars.scoreDecimals);
}

int parsLengthDecimals() {
    return pars.lengthDecimals;
}

double parsScoreEpsilon(const DataInfo* data) {
    return data != nullptr && data->parsData != nullptr ? data->parsData->scoreEpsilon : 0.0;
}

bool haveUnknownExtraLength() {
    const DataInfo* data = activeDataInfo();
    return currentTraits().parsimonySettingsScore && data != nullptr && data->parsData != nullptr &&
           data->parsData->unknownExtra;
}

bool charHasUnknownExtraLength(uint32_t c) {
    const DataInfo* data = activeDataInfo();
    const ParsData* pd = data != nullptr ? data->parsData : nullptr;
    // unknownExtra is the summary flag and is tested first; the bound on c guards extraLen, which
    // is sized for the packed characters.
    return pd != nullptr && pd->unknownExtra && pd->extraLen != nullptr && c < pd->nChars &&
           pd->extraLen[c] == float(kNoScore);
}

bool isSymmetricStepmatrix(const DataInfo* data, uint32_t c) {
    const UserType* ut = stepMatrixOf(data, c);
    return ut != nullptr && !ut->asymmetric;
}

bool isAsymmetricStepmatrix(const DataInfo* data, uint32_t c) {
    const UserType* ut = stepMatrixOf(data, c);
    return ut != nullptr && ut->asymmetric;
}

// A symmetric matrix over at most two states does not count, because packPrelim scores it as a
// single ordered column like other binary characters. An asymmetric one counts at any number of
// states.
bool isActualStepmatrix(const DataInfo* data, uint32_t c) {
    const UserType* ut = stepMatrixOf(data, c);
    if (ut == nullptr) return false;
    if (ut->asymmetric) return true;
    const ParsData* pd = data->parsData;
    // Before packing, the observed state count stands in for the packed one.
    const uint32_t n = pd != nullptr && pd->nStates != nullptr ? pd->nStates[c] : data->nObsStates[c];
    return n > 2;
}

// Uses the observed state counts rather than the packed ones, so it can be asked before packing.
bool haveOrderedMultistateChars(const DataInfo* data) {
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (!included(data, c) || data->nObsStates[c] <= 2) continue;
        const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
        if (type == kCharOrdered || type == kCharIrreversible || type == kCharDollo) return true;
    }
    return false;
}

bool haveDirectedChars(const DataInfo* data) {
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (data->charFlags[c] & kCharExcluded) continue;
        const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
        if (type == kCharIrreversible || type == kCharDollo) return true;
    }
    return false;
}

void showParsSettings(DataInfo* data, bool showAncStates, int (*printer)(const char* format, ...)) {
    if (currentTraits().parsimonySettingsScore && pars.threshold > 0) {
        printer("Threshold on number of extra steps = %d", pars.threshold);
        if (pars.threshold == 1) printer(" (= maximum character compatibility)");
        printer("\n");
    }
    if (data->gapSym != 0) {
        const char* how = pars.gapMode == kGapModeMissing        ? "missing"
                          : isDataTypeNucleotide(data->dataType) ? "fifth base"
                          : data->dataType == kDataTypeProtein   ? "21st amino acid"
                                                                 : "additional state";
        printer("Gaps are treated as \"%s\"\n", how);
    }
    if (data->hasMsTaxa) {
        printer("Mu\bltistate taxa ");
        if (pars.msTaxa == kMsTaxaVariable)
            printer("interpretation depends on \"{}\" versus \"()\" designation");
        else
            printer("interpreted as %s", pars.msTaxa == kMsTaxaUncertain ? "uncertainty" : "polymorphism");
        // The wording matches calcLengthBounds, where minForFit picks minStepsAlt, the range
        // figure, over minSteps for the sums.
        if (pars.msTaxa != kMsTaxaUncertain)
            printer(" (\"min\" values for CI, RI, and RC are %s",
                    pars.minForFit ? "character ranges)" : "minimum-possible character lengths)");
        printer("\n");
    }
    if (showAncStates) myprintf("AncStates = \"%s\"\n", getCurrentAncStatesName());
}

int checkGoloboffKValue(int64_t value) {
    if (value < 0) {
        errorMsg(0, "K parameter for Goloboff criterion ('Gk') must not be negative.");
        return 1;
    }
    // 2147483647 itself is refused, so the largest accepted value can still be raised by one in a
    // 32-bit int.
    if (value >= 2147483647) {
        errorMsg(835, "K parameter for Goloboff criterion ('Gk') must not exceed %d.", 2147483646);
        return 1;
    }
    return 0;
}
