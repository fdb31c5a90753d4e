/*
 * Fills a matrix of pairwise distances between the active taxa and keeps track of whether it can
 * be reused. A request has its type resolved and checked against the data, then either returns at
 * once because the shared matrix still fits, or snapshots the settings and computes.
 * Maximum-likelihood distances take their own branch, while the other types go through a temporary
 * work record handed to one of three passes. The global settings in dist, the validity flag and
 * the type stored in the matrix are shared state that decides the next reuse, so failed runs reset
 * the last two. Undefined distances are held as negative entries until a separate step replaces
 * them.
 */
#include "src/common/distance/distance_calc.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_passes.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/rate_diag.h"

// The record borrows dm and taxa but owns its arrays. A failed allocation releases the whole
// record and yields null, so callers have one case to test.
DCalcData* createDCalcData(uint32_t type, int32_t nStates, DMatrix* dm, const RBSet* taxa, bool forLikelihood,
                           bool, bool quiet) {
    auto* run = static_cast<DCalcData*>(allocBlock(sizeof(DCalcData)));
    if (run == nullptr) return nullptr;
    run->type = type;
    run->nStates = nStates;
    run->dm = dm;
    run->taxa = taxa;
    run->forLikelihood = forLikelihood;
    run->quiet = quiet;
    run->f = logCorrection;
    // At least one element is allocated even when nStates is zero or negative.
    const uint32_t n = uint32_t(nStates > 0 ? nStates : 1);
    run->stateList = static_cast<uint8_t*>(allocArray(1, n));
    run->rowSum = static_cast<double*>(allocArray(sizeof(double), n));
    run->colSum = static_cast<double*>(allocArray(sizeof(double), n));
    if (run->stateList == nullptr || run->rowSum == nullptr || run->colSum == nullptr)
        return destroyDCalcData(run);
    for (uint32_t k = 0; k < n; ++k)
        run->stateList[k] = uint8_t(k);
    return run;
}

// Frees only what the record owns; the target matrix and the taxon set stay with the caller.
DCalcData* destroyDCalcData(DCalcData* run) {
    if (run != nullptr) {
        deallocArray(run->stateList);
        deallocArray(run->rowSum);
        deallocArray(run->colSum);
        deallocMatrixDiag(run->diag);
        deallocBlock(run);
    }
    return nullptr;
}

// A non-positive or NaN argument gives a huge negative finite number instead of the infinity or
// NaN of std::log, so later arithmetic and comparisons stay ordered.
double logCorrection(double x, double) {
    return x > 0.0 ? std::log(x) : -1e300;
}

// Equals 0 at x = 1 like the logarithm, and approaches log(x) as a grows. With x = 0.25 and a =
// 0.5, the power is 0.25^-2 = 16 and the result 0.5 * (1 - 16) = -7.5, against about -1.39 for the
// log. The shape a must not be zero, since it divides.
double gammaCorrection(double x, double a) {
    return x > 0.0 ? a * (1.0 - std::pow(x, -1.0 / a)) : -1e300;
}

// Stops at the first included character scored in both taxa; with no included characters the
// answer is false.
bool haveDataForTaxonPair(const DataInfo* data, int i, int j) {
    for (uint32_t c = 0; c < data->nchar; ++c) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        if (!isMissingOrGapMiss(data, i, int(c)) && !isMissingOrGapMiss(data, j, int(c))) return true;
    }
    return false;
}

// Taxon j is named before i, so a pair from the lower triangle (i > j) prints with its smaller
// index first.
void showNoDataWarning(const DataInfo* data, int count, int i, int j) {
    warningMsg(
        0,
        "%d taxon pair(s) have no shared unambiguous sites.  Distances for these pairs are undefined and "
        "will be arbitrarily set to zero.  The first such taxon pair is %d (%s) and %d (%s).",
        count, getTaxNum(data, j), getTaxLabel(data, j), getTaxNum(data, i), getTaxLabel(data, i));
}

namespace {

// Every included character holds only presence/absence symbols (0/1 or -/+).
bool allPresenceAbsence(DataInfo* data) {
    if (checkInitDataInfo(data) != 0 || data->obsSymbols == nullptr) return false;
    for (uint32_t c = 0; c < data->nchar; ++c) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        // A null or empty symbol list passes, and '?' is accepted beside the four state symbols.
        for (const char* s = data->obsSymbols[c]; s != nullptr && *s != '\0'; ++s)
            if (std::strchr("01+-?", *s) == nullptr) return false;
    }
    return true;
}

} // namespace

// The order of tests matters: the nucleotide and protein branch returns by itself, so the
// presence-absence test further down applies only to other data.
int checkDistType(uint32_t type, bool noTiTvRatios, DataInfo* data) {
    if (data == nullptr) return 1;
    if (type == kDistCurrent) type = dist.distance;
    const bool haveChars = (data->blockFlags & kDataHasChars) != 0 && data->charFlags != nullptr;
    if (haveChars && checkInitDataInfo(data) != 0) return 1;
    const bool nuc = (data->blockFlags & kDataIsNucleotide) != 0;
    const bool aa = (data->blockFlags & kDataIsProtein) != 0;
    const char* name = type < 20 ? distOutputStr[type] : "";
    if (type == kDistML && !nuc && !aa)
        return errorMsg(802, "The distance requested (%s) requires nucleotide or amino-acid data.", name);
    const bool nucOnly = type == kDistTajNei || type == kDistK2P || type == kDistF84 || type == kDistHKY85 ||
                         type == kDistK3P || type == kDistTamNei || type == kDistCustom;
    if (nucOnly && !nuc)
        return errorMsg(801, "The distance requested (%s) requires nucleotide (DNA/RNA) data.", name);
    if (haveChars && (nuc || aa)) {
        // Pattern data are initialised before the constant-site flag is read from the active model
        // group.
        if (dist.pInvar > 0.0 && dist.removeFreq == 0 && dist.estFreq == 1) {
            if (initPatternData(data) != 0) return 1;
            if (!activeModelGroup()->hasConstant)
                return errorMsg(803,
                                "You requested removal of constant sites in proportion to base frequencies "
                                "at constant sites but there are no constant sites.");
        }
        // Gamma rates need both nucleotide data and a type from kDistJC to kDistCustom, so protein
        // data are refused here whatever the type.
        if (dist.rates == 1 && !(nuc && type >= kDistJC && type <= kDistCustom))
            return errorMsg(804, "Gamma-distributed rates are not allowed with %s distances.", name);
        if (noTiTvRatios && dist.subst == 3)
            return errorMsg(807, "You cannot use \"ti/tv ratios\" in the current context.");
        // What follows concerns transitions, transversions and two-state coding, which have no
        // meaning for amino acids.
        if (aa) return 0;
        if (isRYCoding(data)) {
            if (type > kDistF81 && type != kDistLogDet)
                return errorMsg(810,
                                "The distance requested (%s) is not valid when the data have been reduced to "
                                "two character states.",
                                name);
            if (dist.subst == 3)
                return errorMsg(
                    811, "Estimation of ti/tv ratio is not possible when the data have been reduced to "
                         "two character states.");
        }
        // Two separate ranges: a type lying between kDistF81 and kDistK2P accepts only subst 0,
        // all substitutions together.
        const bool substApplies =
            (type >= kDistAbs && type <= kDistF81) || (type >= kDistK2P && type <= kDistCustom);
        if (dist.subst != 0 && !substApplies) {
            if (dist.subst == 3)
                return errorMsg(
                    808, "Estimation of ti/tv ratio is unavailable for the distance requested (%s)", name);
            return errorMsg(
                809,
                "Separate estimation of transitions versus transversions is unavailable for the distance "
                "requested (%s)",
                name);
        }
        return 0;
    }
    if (haveChars && isRestSiteDistType(type) && !allPresenceAbsence(data))
        return errorMsg(812,
                        "The distance requested (%s) requires presence-absence data (0/1 or -/+) for all "
                        "(non-excluded) characters.",
                        name);
    if (dist.distance == kDistUser && getUserDistances() == nullptr)
        return errorMsg(813,
                        "Current distance type is 'user' but no user-defined distance matrix is available.");
    return 0;
}

// Must run once per computed matrix, because it scales maxDist in place and a second call would
// scale it again.
int doUndefinedDistances(DMatrix* dm, DataInfo* data, bool quiet) {
    // The likelihood matrix needs at least one positive distance, so a maximum of exactly zero is
    // an error here but not for other matrices.
    if (dm == gDistancesForML && dm->maxDist <= 0.0)
        return errorMsg(
            815, "All pairs of sequences are either identical or extremely divergent. This data set is "
                 "just too weird for maximum-likelihood analysis.");
    // A negative maximum means no pair had a defined distance, which leaves nothing to scale from.
    if (dm->maxDist < 0.0) {
        // Within a simulation block the run goes on with every distance set to 1 instead of ending
        // in an error.
        if (inSimulationBlock()) {
            for (uint32_t i = 1; i < dm->ntax; ++i)
                for (uint32_t j = 0; j < i; ++j)
                    dm->matrix[i][j] = 1.0;
            dm->maxDist = 1.0;
            setDistancesValid(true);
            return 0;
        }
        return errorMsg(816, "All %s are undefined.", dm->subst == 3 ? "ti/tv ratios" : "distances");
    }
    // With a largest defined distance of 0.8 and undefMult 2, maxDist becomes 1.6; that value is
    // both reported in the warning and written into the undefined entries.
    dm->maxDist *= dm->undefMult;
    if (!quiet && dm != gDistancesForML && dm->subst != 3) {
        if (dm->nNoData > 0) showNoDataWarning(data, dm->nNoData, dm->firstNoDataI, dm->firstNoDataJ);
        if (dm->nUndefined > 0) {
            char times[32];
            snprintf(times, sizeof times, "%g times", dm->undefMult);
            warningMsg(
                817,
                "Distance matrix contains %d distance(s) for which the observed divergence exceeded the "
                "maximum expected divergence under the model. These undefined distances have been "
                "arbitrarily set to %s the maximum defined distance (=> %f).",
                dm->nUndefined, times, dm->maxDist);
        }
    }
    // Only the strict lower triangle is visited, and entries of zero or more are kept. This
    // happens even when quiet suppresses the warnings.
    for (uint32_t i = 1; i < dm->ntax; ++i)
        for (uint32_t j = 0; j < i; ++j)
            if (dm->matrix[i][j] < 0.0) dm->matrix[i][j] = dm->maxDist;
    return 0;
}

int calcDistanceMatrix(DataInfo* data, uint32_t type, bool forLikelihood, bool quiet, bool skipTypeCheck,
                       const RBSet* taxa, DMatrix** slot) {
    const uint32_t asPassed = type;
    if (type == kDistCurrent) type = dist.distance;
    const bool nuc = (data->blockFlags & kDataIsNucleotide) != 0;
    // skipTypeCheck drops only the type check; the state-count check for nucleotide data still
    // runs unless the call is for likelihood.
    if (!forLikelihood) {
        if (!skipTypeCheck && checkDistType(type, false, data) != 0) return 1;
        if (nuc && type >= kDistAbs && type <= kDistLogDet && type != kDistP && type != kDistJC &&
            type != kDistML && checkNStatesValidDna(modelNumStates(data), data) != 0)
            return 1;
    }
    const uint32_t n = data->nActive;
    DMatrix* dm = checkDMatrixAlloc(slot, n);
    if (dm == nullptr) return 1;
    setDistFlags(dm, type, data);
    // Reuse requires the shared matrix, a set validity flag and the same type; a matrix in another
    // slot is recomputed on each call.
    if (areDistancesValid() && dm->type == type && slot == &gComputedDistances) return 0;
    saveDistSettings(dm, type, data);
    if (type == kDistML) {
        // Each pair is a small likelihood optimisation under the current
        // likelihood model.
        pushStatusText(false, "Calculating maximum-likelihood distances...");
        int result = calcMLDistances(data, forLikelihood, dm);
        popStatusText();
        if (result == 0) {
            for (uint32_t i = 0; i < dm->ntax; ++i)
                dm->matrix[i][i] = 0.0;
            // Skipped when every pair is defined, so maxDist then keeps its unscaled value.
            if ((dm->nNoData + dm->nUndefined > 0 || (dm == gDistancesForML && dm->maxDist <= 0.0)) &&
                doUndefinedDistances(dm, data, quiet) != 0)
                result = 1;
        }
        // An interrupted run is treated like an error: the resolved type no longer matches the
        // stored one, and the partly filled matrix is not reused.
        if (result != 0) {
            dm->type = kDistCurrent;
            setDistancesValid(false);
            return result;
        }
        setDistancesValid(true);
        forgetLastTreeOptimized();
        return 0;
    }
    const int nStates = modelNumStates(data);
    DCalcData* run = createDCalcData(type, nStates, dm, taxa, forLikelihood, false, quiet);
    if (run == nullptr) {
        dm->type = asPassed;
        return 1;
    }
    pushStatusText(false, "Calculating distance matrix...");
    int result;
    // The nucleotide test comes first; the same type on other data falls through to the standard
    // or n-state pass.
    if (nuc && type >= kDistAbs && type <= kDistLogDet)
        result = calcDistances_Dna(run, data);
    else if (type == kDistTotal || type == kDistMean || isRestSiteDistType(type))
        result = calcDistances_Std(run, data);
    else
        result = calcNstateModelBasedDistances(run, data);
    // The status text and work record are released before the result is examined, so success,
    // error and interruption all clean up alike.
    popStatusText();
    destroyDCalcData(run);
    if (result != 0) {
        dm->type = kDistCurrent;
        setDistancesValid(false);
    } else {
        forgetLastTreeOptimized();
    }
    return result;
}
