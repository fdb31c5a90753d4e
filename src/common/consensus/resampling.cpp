// The resampling engine of the bootstrap and jackknife, and the samplers of
// pattern weights that other analyses draw with their own generators.
//
// Characters are resampled through their weights (and, for the jackknife,
// their exclusion status).  Analyses that score site patterns (distances read
// from patterns, likelihood) get the same replicates: the patterns are
// rebuilt from the resampled character weights, and drawing characters with
// probability proportional to their weights draws each pattern with
// probability proportional to its weight, which is the pattern bootstrap.
#include "src/common/consensus/resampling.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

// Shared state of the engine. Its pointers start null, so initBootJack can release it before the
// first run. initBootJack fills the flags, counts, generator and samplers; bootJackSample reads
// them for each replicate, advancing the generator and permuting jackOrder as it goes;
// deallocBootJack ends the run.
BootJackData btjkData{};

namespace {

// Raw generator value below which a unit with deletion probability p is deleted.
bool deleteWithProbability(RNGState* rng, uint32_t threshold) {
    // The comparison is strict, so a threshold of 0 deletes nothing. The threshold is worked out
    // once per replicate and compared with raw values, which spares a conversion to floating point
    // for each unit.
    return randUniRaw(rng) < threshold;
}

bool isIncluded(const DataInfo* data, uint32_t c) {
    // Either flag leaves the character out, but excludeChar sets just the first of them.
    return !(data->charFlags[c] & (kCharExcluded | kCharEliminated));
}

void excludeChar(DataInfo* data, uint32_t c) {
    data->charFlags[c] |= kCharExcluded;
}

} // namespace

// ---- option handlers -------------------------------------------------------------

int checkBtjkWtsOption(CmdParam* param) {
    auto* value = static_cast<int32_t*>(param->variable);
    // The retired value is rewritten in place, so the rest of the program sees the proportional
    // mode; the command goes on after the note.
    if (*value == kBtjkWtsRepeatCnt) {
        *value = kBtjkWtsProportional;
        myprintf("\nNote: The 'repeatCnt' and 'proportional' options for weight handling have been combined, "
                 "and 'repeatCnt' has been deprecated.  Please change your command files accordingly.\n\n");
    } else if (*value == kBtjkWtsIgnore) {
        return errorMsg(529,
                        "The 'ignore' option for bootstrap/jackknife weights is no longer supported.\tIf you "
                        "want to ignore the current character weights, just set them to unity for all "
                        "characters before beginning the analysis.");
    }
    return 0;
}

int checkJackFrac(CmdParam* param) {
    const double value = *static_cast<double*>(param->variable);
    // Both ends are open: 0 and 100 are rejected. A NaN fails both comparisons and is rejected
    // too.
    if (value > 0.0 && value < 100.0) return 0;
    char name[300];
    std::snprintf(name, sizeof name, " (%s)", param->keyword);
    return errorMsg(525, "Jackknife deletion percentage%s must be greater than 0 and less than 100.", name);
}

// The value 0 in btjkOpt.nchar stands for 'current', so a typed 0 is an error and not another way
// to ask for it.
int readNcharBoot(int message, CmdParam* param, void* arg) {
    // Static because the text message hands out a pointer to it; the next such message overwrites
    // it. The longest value, 2147483647, needs 11 bytes with its terminator.
    static char text[16];
    switch (message) {
    case kParamMsgRead: {
        char token[64];
        if (readToken(token, int(sizeof token)) < 0) return 1;
        char* end = nullptr;
        const long long n = std::strtoll(token, &end, 10);
        // The whole token must be digits: '12abc' stops at 'a' and is refused. A number too large
        // for long long saturates at the maximum, so the upper bound catches it as well.
        if (end != token && *end == '\0' && n >= 1 && n <= 2147483647LL) {
            btjkOpt.nchar = int32_t(n);
            return 0;
        }
        // The comparison runs over the length of the token, so abbreviations such as 'c' or 'cur'
        // are accepted in either case, while 'currently' is not. The test for an empty token is
        // needed because comparing zero characters would match.
        if (token[0] != '\0' && strncasecmp(token, "current", std::strlen(token)) == 0) {
            btjkOpt.nchar = 0;
            return 0;
        }
        return errorMsg(
            522,
            "The number of characters to resample in each replicate must be an integer value between "
            "1 and %d (inclusive), or 'current'.",
            2147483647);
    }
    case kParamMsgText:
        if (btjkOpt.nchar == 0)
            std::snprintf(text, sizeof text, "Current");
        else
            std::snprintf(text, sizeof text, "%d", btjkOpt.nchar);
        *static_cast<const char**>(arg) = text;
        return 0;
    // The count itself is the hidden option that follows; its value when
    // the list was saved is kept here too, so that a dialog's echo names
    // the count it changed.
    case kParamMsgSave:
        param->savedValue.i32 = btjkOpt.nchar;
        return 0;
    case kParamMsgChanged:
        return btjkOpt.nchar != param->savedValue.i32 ? 1 : 0;
    case kParamMsgEcho:
        if (btjkOpt.nchar == param->savedValue.i32) return 0;
        if (btjkOpt.nchar == 0)
            myprintf(" %s=current", param->keyword);
        else
            myprintf(" %s=%d", param->keyword, btjkOpt.nchar);
        return 0;
    default:
        return 0;
    }
}

// ---- mode flags and set-up -------------------------------------------------------

namespace {

// The mode flags of the current settings into btjkData; the first check that
// fails is reported (1).
int deriveFlags(bool jackknife, int wts, DataInfo* data) {
    BootJackData& b = btjkData;
    const CriterionEngine& engine = currentEngine();
    b.resamplePatterns = engine.resamplesSitePatterns();
    // The summary must be refreshed before charWts is read below. Without data, the flags follow
    // from whatever summary was computed last.
    if (data != nullptr) computeWtSummary(data);
    const bool nonUnit = charWts.nonUnitIncluded != 0;
    // When the included characters all weigh 1, both weighted flags stay off whatever wts says,
    // and drawing is equiprobable.
    b.weightedProportional = nonUnit && wts == kBtjkWtsProportional;
    b.weightedSimple = nonUnit && wts == kBtjkWtsSimple;
    b.unweighted = !nonUnit;
    // The proportional jackknife removes weight in steps of one unit, so a weight such as 2.5 has
    // no whole number of units to delete. With 'simple' a character is kept or dropped whole, and
    // fractions do no harm.
    if (charWts.nonIntegerIncluded && jackknife && !b.weightedSimple)
        return errorMsg(527, "Non-integer weights are not allowed with jackknifing using the standard "
                             "('proportional') method for handling weights.\tYou can use the 'wts=simple' "
                             "option with non-integer weights.");
    if (b.weightedSimple && btjkOpt.nchar != 0 && !jackknife)
        return errorMsg(530,
                        "The 'nchar' option (number of characters to resample) is not permitted when the "
                        "option for weight handling is 'simple.'\tWhen 'simple' is requested, the number "
                        "of characters to resample is determined by the (possibly weighted) number of "
                        "characters in the data set.");
    return engine.refuseResampling();
}

// Each pointer takes the value its release function returns, so the record does not keep the old
// addresses. Both the start and the end of a run come through here.
void freeEngine() {
    BootJackData& b = btjkData;
    b.includedMap = static_cast<uint32_t*>(deallocArray(b.includedMap));
    b.jackOrder = static_cast<uint32_t*>(deallocArray(b.jackOrder));
    b.savedPatternWeights = static_cast<double*>(deallocArray(b.savedPatternWeights));
    b.sampler = destroyCategSampler(b.sampler);
    b.savedExclusion = destroySet(b.savedExclusion);
}

} // namespace

// Sets the mode flags alone; the map, sampler and counts still come from initBootJack.
int setBootJackFlags(bool jackknife, int wts) {
    return deriveFlags(jackknife, wts, activeDataInfo());
}

// The weights must have been saved by the caller, since the failure paths restore them and the
// samplers read savedWts. The order inside matters: flags before the draw count, the generator
// before the sampler that receives it, and the map before the weights gathered through it.
int initBootJack(bool jackknife, int criterion, int wts, const RNGSeed& seed, DataInfo* data) {
    BootJackData& b = btjkData;
    freeEngine();
    b.jackknife = jackknife;
    b.jac = jackknife && btjkOpt.Resample != 0;
    b.criterion = criterion;
    if (deriveFlags(jackknife, wts, data) != 0) {
        restoreWeights(data);
        return 1;
    }
    // The included characters, listed only when some are left out.
    uint32_t included = 0;
    for (uint32_t c = 0; c < data->nchar; c++)
        if (isIncluded(data, c)) included++;
    b.nIncluded = int32_t(included);
    if (included == 0) {
        restoreWeights(data);
        return errorMsg(565, "There are no included characters.");
    }
    // A null map means that index and character number coincide. With characters 0, 2 and 3 of 4
    // included, the map is {0, 2, 3} and index 1 stands for character 2.
    if (included < data->nchar) {
        b.includedMap = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), included));
        if (b.includedMap == nullptr) {
            restoreWeights(data);
            return 1;
        }
        uint32_t k = 0;
        for (uint32_t c = 0; c < data->nchar; c++)
            if (isIncluded(data, c)) b.includedMap[k++] = c;
    }
    b.rng = initRNG(seed);
    b.totalWeight = calcTotalWt(data);
    b.recomputeDistances = criterionEngine(criterion).scoresFromDistances;
    // A bootstrap may be given its own size. Otherwise proportional weighting draws as many units
    // as the total weight, rounded to nearest (100.4 gives 100), and the other modes draw one per
    // included character. A jackknife ignores nchar, because this count is the base of its
    // deletions.
    if (!jackknife && btjkOpt.nchar != 0)
        b.perReplicate = btjkOpt.nchar;
    else if (b.weightedProportional)
        b.perReplicate = int32_t(std::floor(b.totalWeight + 0.5));
    else
        b.perReplicate = b.nIncluded;
    bool failed = false;
    if (jackknife) {
        b.savedExclusion = saveExclusionStatus(data);
        failed = b.savedExclusion == nullptr;
        // Rounds half up: 50% of 7 is 3.5, and 4 are deleted in each replicate.
        b.nDelete = int32_t(std::floor(btjkOpt.PctDelete / 100.0 * b.perReplicate + 0.5));
    }
    if (!failed && b.weightedProportional) {
        // The weights are packed over the included characters, so the categories of the sampler
        // are included indices and must go through mapped() to become characters.
        std::vector<float> w(included);
        for (uint32_t i = 0; i < included; i++)
            w[i] = data->weights[b.includedMap != nullptr ? b.includedMap[i] : i].wt;
        b.sampler = createCategSamplerFloat(w.data(), included, &b.rng);
        if (b.sampler == nullptr) {
            restoreWeights(data);
            freeEngine();
            return errorMsg(0, "The character weights cannot be resampled (their sum is not positive).");
        }
    }
    // The list holds character numbers, not included indices, so the sample taken from it can be
    // excluded directly.
    if (!failed && jackknife) {
        b.jackOrder = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), included));
        failed = b.jackOrder == nullptr;
        for (uint32_t i = 0; !failed && i < included; i++)
            b.jackOrder[i] = b.includedMap != nullptr ? b.includedMap[i] : i;
    }
    if (failed) {
        restoreWeights(data);
        freeEngine();
        return errorMsg(0, "Not enough memory for the resampling.");
    }
    return 0;
}

RNGState* getBootJackRNG() {
    // This is the same generator that draws the replicates: numbers taken from it by a caller
    // shift the draws that follow, so adding or removing a use changes the results for a given
    // seed.
    return &btjkData.rng;
}

namespace {

uint32_t mapped(uint32_t i) {
    return btjkData.includedMap != nullptr ? btjkData.includedMap[i] : i;
}

void bootstrapCharacters(DataInfo* data) {
    BootJackData& b = btjkData;
    const CharWeight* saved = data->savedWts;
    // Weights are rebuilt from zero, so characters that are not drawn end with weight 0 and drop
    // out without being excluded. Excluded characters are zeroed too and are not drawn.
    for (uint32_t c = 0; c < data->nchar; c++)
        data->weights[c].wt = 0.0f;
    for (int32_t k = 0; k < b.perReplicate; k++) {
        const uint32_t i = b.weightedProportional ? sampleCategory(b.sampler, &b.rng)
                                                  : randomInteger(&b.rng, uint32_t(b.nIncluded));
        const uint32_t c = mapped(i);
        // In proportional mode the weight has already acted through the chance of being drawn, so
        // a draw counts 1. In simple mode the draw is equiprobable and the saved weight is added
        // instead: a character of weight 3 drawn twice ends with 6.
        data->weights[c].wt += b.weightedSimple && saved != nullptr ? saved[c].wt : 1.0f;
    }
}

// Knuth's selection sampling over the perReplicate weight units: the units
// selected (nDelete of them) each cost the character that owns them one unit
// of weight; a character left without weight is excluded.
void jackknifeWeightUnits(DataInfo* data) {
    BootJackData& b = btjkData;
    const uint32_t total = uint32_t(b.perReplicate);
    uint32_t selected = 0;
    for (uint32_t u = 0; u < total && selected < uint32_t(b.nDelete); u++) {
        // Unit u is taken with probability (still needed) / (still left). For 3 out of 10 the
        // first unit has 3/10; if it is taken, the second has 2/9. Once the units left equal the
        // units needed, the probability is 1, so the full nDelete is reached.
        if (double(total - u) * randUni(&b.rng) >= double(uint32_t(b.nDelete) - selected)) continue;
        selected++;
        // The midpoint of the unit keeps the lookup away from the borders between characters. With
        // weights 2, 1 and 3 the borders lie at 0.333 and 0.5; units 0 and 1 have shares 0.083 and
        // 0.25 (first character), unit 2 has 0.417 (second), and units 3 to 5 start at 0.583
        // (third).
        const double share = (double(u) + 0.5) / double(total);
        const uint32_t c = mapped(findCategory(b.sampler, mapU01toRandUniRaw(&b.rng, share)));
        data->weights[c].wt -= 1.0f;
        if (data->weights[c].wt <= 0.0f) {
            data->weights[c].wt = 0.0f;
            excludeChar(data, c);
        }
    }
}

void jackStandardSample(DataInfo* data) {
    BootJackData& b = btjkData;
    // Each replicate starts from the exclusions at set-up; without this, deletions would pile up
    // from one replicate to the next.
    restoreExclusionStatus(b.savedExclusion, data);
    const uint32_t threshold = mapU01toRandUniRaw(&b.rng, btjkOpt.PctDelete / 100.0);
    if (!b.weightedProportional) {
        if (!b.jac) {
            // The first nDelete entries are the sample. The list is not put back in order between
            // replicates, which is harmless because it still holds each included character once.
            sampleNoReplacement(&b.rng, b.jackOrder, uint32_t(b.nDelete), uint32_t(b.nIncluded));
            for (int32_t k = 0; k < b.nDelete; k++)
                excludeChar(data, b.jackOrder[k]);
        } else {
            // Characters are judged independently, so the number deleted varies around the nominal
            // percentage instead of being fixed at nDelete.
            for (int32_t i = 0; i < b.nIncluded; i++)
                if (deleteWithProbability(&b.rng, threshold)) excludeChar(data, mapped(uint32_t(i)));
        }
        return;
    }
    // The weights count copies of each character.
    std::memcpy(data->weights, data->savedWts, sizeof(CharWeight) * data->nchar);
    if (!b.jac) {
        jackknifeWeightUnits(data);
        return;
    }
    for (int32_t i = 0; i < b.nIncluded; i++) {
        const uint32_t c = mapped(uint32_t(i));
        // Weights are whole here, as deriveFlags rejects fractions for this mode, so the
        // conversion loses nothing. The count is taken before the loop lowers the weight. A
        // character of weight 3 at 50% deletion vanishes with probability 1/8.
        const int32_t units = int32_t(data->weights[c].wt);
        for (int32_t k = 0; k < units; k++)
            if (deleteWithProbability(&b.rng, threshold)) data->weights[c].wt -= 1.0f;
        if (data->weights[c].wt <= 0.0f) {
            data->weights[c].wt = 0.0f;
            excludeChar(data, c);
        }
    }
}

} // namespace

int bootJackSample(int, uint32_t) {
    BootJackData& b = btjkData;
    DataInfo* data = activeDataInfo();
    if (data == nullptr || data->weights == nullptr) return 1;
    if (b.jackknife)
        jackStandardSample(data);
    else
        bootstrapCharacters(data);
    // The data that depend on the weights and the exclusions are stale: the
    // weight summary, the site patterns, the parsimony weights (and, after
    // exclusions, the packing) and the distances.
    afterWtsChange(nullptr, data);
    // A bootstrap changes weights alone; a jackknife also changes which characters are included,
    // so the character status and the parsimony packing must be redone before resetWts.
    if (b.jackknife) {
        data->charStatusValid = 0;
        setNeedParsPrep(kParsPrepFullRepack);
    }
    invalidateDistances();
    return resetWts(data, b.criterion, false);
}

// The exclusions go back first, while savedExclusion still exists, and freeEngine comes last. The
// final resetWts uses the current criterion, not the one stored for the run.
void deallocBootJack(DataInfo* data) {
    BootJackData& b = btjkData;
    if (data != nullptr) {
        if (b.savedExclusion != nullptr) {
            restoreExclusionStatus(b.savedExclusion, data);
            setNeedParsPrep(kParsPrepFullRepack);
        }
        restoreWeights(data);
        deallocSavedWeights(data);
        invalidateDistances();
        resetWts(data, getOptimalityCriterion(), false);
    }
    freeEngine();
}

void showCharResampling() {
    const BootJackData& b = btjkData;
    if (!b.unweighted) {
        if (b.weightedSimple)
            myprintf("\"Simple\" character weighting used (characters sampled equiprobably with weights then "
                     "applied to sampled characters)\n");
        else
            myprintf("Characters sampled proportionally to character weights\n");
    }
    if (!b.jackknife) {
        myprintf("Number of characters resampled in each replicate = %d\n", b.perReplicate);
    } else if (b.jac) {
        myprintf("\"Jac\" resampling method used; deletion probability = %g%%\n", btjkOpt.PctDelete);
    } else {
        // The percentage asked for and the one reached differ through rounding: 50% of 7
        // unit-weight characters deletes 4, shown as 57.143%.
        myprintf(
            "No\bminal deletion percentage = %g%% (%u of %g %s%s deleted in each replicate; actual deletion "
            "percentage = %.3f%%)\n",
            btjkOpt.PctDelete, uint32_t(b.nDelete), b.totalWeight, b.weightedProportional ? "weighted " : "",
            b.nDelete == 1 ? "character is" : "characters are",
            b.totalWeight > 0 ? b.nDelete * 100.0 / b.totalWeight : 0.0);
    }
}

// ---- samplers over any weights -----------------------------------------------------

void drawBootstrapCounts(const CategSampler* sampler, RNGState* rng, uint32_t draws, double* counts,
                         uint32_t n) {
    // n must cover the categories of the sampler, because the index drawn is not checked. The
    // counts add up to draws.
    for (uint32_t p = 0; p < n; p++)
        counts[p] = 0.0;
    for (uint32_t k = 0; k < draws; k++)
        counts[sampleCategory(sampler, rng)] += 1.0;
}

int bootPatternSample(const double* base, uint32_t np, uint32_t n, RNGState* rng, double* out) {
    // The sampler is built before out is touched, which is what leaves out unchanged on failure.
    CategSampler* sampler = createCategSamplerDouble(base, np, rng);
    if (sampler == nullptr) return 1;
    drawBootstrapCounts(sampler, rng, n, out, np);
    destroyCategSampler(sampler);
    return 0;
}

void multilocusBootstrapSample(double* patWeights, uint32_t np, const int32_t* charToPattern,
                               const uint32_t* const* locusChars, const uint32_t* locusSize, uint32_t nLoci,
                               RNGState* rng) {
    for (uint32_t p = 0; p < np; p++)
        patWeights[p] = 0.0;
    for (uint32_t l = 0; l < nLoci; l++) {
        // A locus can be drawn several times, and its characters are drawn afresh each time. The
        // sum of the weights therefore varies: two loci of 2 and 5 characters give 4, 7 or 10
        // draws. An empty locus adds nothing, since the inner loop does not run.
        const uint32_t locus = randomInteger(rng, nLoci);
        for (uint32_t k = 0; k < locusSize[locus]; k++) {
            const uint32_t c = locusChars[locus][randomInteger(rng, locusSize[locus])];
            const int32_t p = charToPattern[c];
            if (p >= 0) patWeights[p] += 1.0;
        }
    }
}

void restorePatternFreqs() {
    BootJackData& b = btjkData;
    SitePatternData* group = activeModelGroup();
    if (group == nullptr || group->cpats == nullptr || b.savedPatternWeights == nullptr) return;
    // The copy is valid just for the same set of patterns; if their number has changed, the
    // weights are left alone.
    if (uint32_t(b.nPatterns) != group->cpats->nPatterns) return;
    std::memcpy(group->cpats->patWeights, b.savedPatternWeights, sizeof(double) * uint32_t(b.nPatterns));
    // The empirical frequencies depend on the pattern weights, so they must be computed again.
    group->empirFreqsValid = 0;
}

void resetResampleReplicateCount() {
    btjkData.replicates = 0;
}
