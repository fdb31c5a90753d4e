/*
 * Brings a data set into the state an analysis needs, and translates data codes into model states.
 * The preparation functions first make sure the derived character flags are current, then go on to
 * computed sets, weight summary, site patterns or the likelihood run, depending on the analysis.
 * Results travel up as small integers, with 2 marking a failure during which the aborted status
 * was set. The code mappers stand apart from that path: they read the symbols of the data set and
 * change nothing.
 */
#include "src/common/data/data_prep.h"

#include <cctype>
#include <cstring>

#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/site_patterns.h"
#include "zek/base/int_set.h"
#include "zek/io/messages.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// The symbol of a single-state code, or 0 for any other code.
int dataSymbol(int code, const DataInfo* data) {
    if (code < 0 || uint32_t(code) >= data->nsym) return 0;
    return static_cast<unsigned char>(data->symbols[code]);
}

int upper(int ch) {
    return std::toupper(ch);
}

// The distance type code that stands for the current `DSet` distance.
constexpr uint32_t kCurrentDistType = 999;

// The steps of prepareForDistCalc, inside its status text.
int distCalcSteps(DataInfo* data) {
    if (checkInitDataInfo(data) != 0) return getAbortedStatus() ? 2 : 1;
    if (!arePatternWeightsValid()) computeWtSummary(data);
    if (isMLDistType(kCurrentDistType)) return prepareForMLDistCalc(data);
    // A distance type that reads no site patterns is ready once the flags and the weight summary
    // are.
    if (!distanceNeedsSitePatterns(kCurrentDistType)) return 0;
    return initPatternData(data);
}

} // namespace

uint8_t dataCodeToDna4State(const char*, int code, const DataInfo* data) {
    const int ch = upper(dataSymbol(code, data));
    if (ch == 0) return kNoModelState;
    // A symbol already at its own place keeps its code, so code 3 gives 3 for both T and U. With
    // data symbols "AGCT", code 1 is G, fails this test and gets 2 from the switch. A negative
    // code cannot reach the indexing, because dataSymbol returned 0 for it.
    if (code < 4 && (ch == "ACGT"[code] || ch == "ACGU"[code])) return uint8_t(code);
    switch (ch) {
    case 'A':
        return 0;
    case 'C':
        return 1;
    case 'G':
        return 2;
    case 'T':
    case 'U':
        return 3;
    default:
        return kNoModelState;
    }
}

uint8_t dataCodeToDna2State(const char*, int code, const DataInfo* data) {
    // A code without a single symbol arrives here as 0 and takes the default.
    switch (upper(dataSymbol(code, data))) {
    case 'A':
    case 'G':
    case 'R':
        return 0;
    case 'C':
    case 'T':
    case 'U':
    case 'Y':
        return 1;
    default:
        return kNoModelState;
    }
}

uint8_t dataCodeToAAState(const char* modelSymbols, int code, const DataInfo* data) {
    const int ch = upper(dataSymbol(code, data));
    if (ch == 0 || modelSymbols == nullptr) return kNoModelState;
    const size_t n = std::strlen(modelSymbols);
    // Trying the code's own position first saves the search when the data and the model list their
    // symbols in the same order.
    if (size_t(code) < n && upper(static_cast<unsigned char>(modelSymbols[code])) == ch) return uint8_t(code);
    // The search ends before position 255, so a found position cannot be mistaken for
    // kNoModelState.
    for (size_t i = 0; i < n && i < kNoModelState; i++)
        if (upper(static_cast<unsigned char>(modelSymbols[i])) == ch) return uint8_t(i);
    return kNoModelState;
}

uint8_t dataCodeToStdState(const char* modelSymbols, int code, const DataInfo* data) {
    int ch = dataSymbol(code, data);
    if (ch == 0 || modelSymbols == nullptr) return kNoModelState;
    const bool exact = data->respectCase != 0;
    // Both sides of each comparison pass through norm: with respectCase 0, 'a' in the data matches
    // 'A' in the model, otherwise it does not.
    auto norm = [exact](int c) { return exact ? c : upper(c); };
    ch = norm(ch);
    const size_t n = std::strlen(modelSymbols);
    if (size_t(code) < n && norm(static_cast<unsigned char>(modelSymbols[code])) == ch) return uint8_t(code);
    for (size_t i = 0; i < n && i < kNoModelState; i++)
        if (norm(static_cast<unsigned char>(modelSymbols[i])) == ch) return uint8_t(i);
    return kNoModelState;
}

int prepareData(int criterion, int flags, bool onlyInit) {
    DataInfo* data = activeDataInfo();
    if (criterion == kCurrentCriterion) criterion = getOptimalityCriterion();
    if (data == nullptr || data->charFlags == nullptr) return 0;
    if (checkInitDataInfo(data) != 0) return getAbortedStatus() ? 2 : 1;
    NexusObjects* reg = getNexObjs();
    RBSet* uninf = getNexObjSet(&reg->uninf, false);
    RBSet* allMissing = getNexObjSet(&reg->allMissing, false);
    // Emptied before the refill, so that characters found by an earlier call do not linger.
    clearSet(uninf);
    clearSet(allMissing);
    for (uint32_t c = 0; c < data->nchar; ++c) {
        const uint32_t f = data->charFlags[c];
        if (f & kCharEliminated) continue;
        // initDataInfo gives a constant character both flags, which keeps it out of this set. A
        // character with no observed state gets both flags there too, and so lands in AllMissing
        // alone.
        if ((f & (kCharUninformative | kCharConstant)) == kCharUninformative && uninf != nullptr)
            addItemToSet(uninf, c);
        if (data->nObsStates != nullptr && data->nObsStates[c] == 0 && allMissing != nullptr)
            addItemToSet(allMissing, c);
    }
    if (onlyInit) return 0;
    // The likelihood run follows the criterion: set up for likelihood, ended
    // for the others.
    if (criterionTraits(criterion).likelihoodRun) {
        const int result = prepareLikelihoodRun(getPrimaryTree(), (flags & kPrepStartLengths) != 0);
        if (result != 0) return result;
    } else {
        disposeLikelihoodRun();
    }
    return 0;
}

int prepareForMLDistCalc(DataInfo* data) {
    if (data == nullptr) return 1;
    // Only the Mkv model of standard data divides each likelihood by the
    // probability of a variable character.  Nucleotide and amino-acid data
    // without constant sites count as conditioned too, but their likelihoods
    // are never divided, so their distances are sound and stay allowed.
    if (forcingMkv(data)) {
        errorMsg(0, "Computation of distances using maximum likelihood is not permitted when likelihoods are "
                    "conditioned on character variability.\tPlease choose an alternative distance type.");
        return getAbortedStatus() ? 2 : 1;
    }
    return prepareLikelihoodRunForDistances();
}

int prepareForDistCalc(DataInfo* data) {
    if (data == nullptr) return 1;
    // The steps sit in a function of their own so that each of its early returns still reaches
    // popStatusText.
    pushStatusText(false, "%s", "");
    const int result = distCalcSteps(data);
    popStatusText();
    return result;
}

int prepareDataForPatternBasedAnalysis(DataInfo* data, SitePatternData* group) {
    if (data == nullptr || group == nullptr) return 1;
    // With onlyInit the likelihood run is neither set up nor ended. A stop, 2 from prepareData, is
    // folded into 1 here.
    if (prepareData(kCriterionDistance, 0, true) != 0) return 1;
    if (isSitePatternDataValid(group)) return 0;
    return initSitePatternData(data, group) != 0 ? 1 : 0;
}
