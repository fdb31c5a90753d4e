/*
 * Keeps the list of likelihood models, turns the settings in `ml` into values of a model, and
 * chains the models that take part in a run. applyCurrentSettingsToModel copies the settings,
 * initModelData then allocates the arrays sized by the state count, and setActiveModels links list
 * entries without owning them. Codes share the fields with real values: -1 in tratio, shape, pinv,
 * modelRate or rmatrix[0] asks for an estimate, and -1 in a prevEst field says that none exists.
 * setAllParamsToFixed moves previous estimates into the settings. A chained model must be unlinked
 * before it is destroyed.
 */
#include "src/common/models/model_list.h"

#include <cctype>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/models/rate_variation.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/aa_models.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/numeric/rate_diag.h"

namespace {

// The model list: element 0 is "default".
Model** gModels = nullptr;
// Entries in use. gModels[i]->index equals i for each of them, which nextModel and the replacement
// in addCurrentModel rely on.
uint32_t gModelCount = 0;
// Allocated slots: 4 at first, doubled when full, so the fifth model takes it to 8.
uint32_t gModelCapacity = 0;

// The active models of the likelihood run.
struct ActiveModels {
    // Linked through Model::nextActive. The models belong to the list, so undoing the chain frees
    // none of them.
    Model* head;
    // The chained models in chain order, for access by index; the array itself is owned here.
    Model** array;
    uint32_t count;
    // While this is false, firstActiveModel and getActiveModel give null and numActiveModels gives
    // 1, even if setActiveModels has already built a chain.
    bool runExists;
};
ActiveModels gActive{};

// The number of unordered pairs of n states, which is the length of rmatrix, rclass and classMap:
// 4 states give 4 * 3 / 2 = 6 and 20 give 190.
uint32_t pairCount(uint32_t n) {
    return n * (n > 0 ? n - 1 : 0) / 2;
}

bool sameName(const char* a, const char* b) {
    return stringCompare(a, b, 0) == 0;
}

// Frees the arrays that applyCurrentSettingsToModel allocates anew whenever it sets up a model
// with an eigensystem. rmatrix and rclass are not among them, since they hold settings.
void freeWorkArrays(Model* m) {
    m->workRates = static_cast<double*>(deallocArray(m->workRates));
    m->rateMatrix = static_cast<double*>(deallocArray(m->rateMatrix));
    m->classMap = static_cast<int32_t*>(deallocArray(m->classMap));
    m->classRates = static_cast<double*>(deallocArray(m->classRates));
}

// The settings in freqs, rmatrix and rclass survive this, but the previous estimates kept in
// arrays are lost. A model that stays in use needs initModelData to allocate the arrays again.
void freeDataArrays(Model* m) {
    m->pi = static_cast<double*>(deallocArray(m->pi));
    m->empFreqs = static_cast<double*>(deallocArray(m->empFreqs));
    m->prevEstRmatrix = static_cast<double*>(deallocArray(m->prevEstRmatrix));
    m->prevEstFreqs = static_cast<double*>(deallocArray(m->prevEstFreqs));
    m->prevEstSiteRates = static_cast<double*>(deallocArray(m->prevEstSiteRates));
    m->invarLikes = static_cast<double*>(deallocArray(m->invarLikes));
    m->piFloat = static_cast<float*>(deallocArray(m->piFloat));
    m->rateInfo = destroyMLRateInfo(m->rateInfo);
    m->eigen = deallocMatrixDiag(m->eigen);
    freeWorkArrays(m);
}

// Puts the estimated-rates class map of the model's rclass into classMap
// (which must exist): pairs of class -1 stay unassigned (-1) and set
// zeroRateClass; every other class value gets the next class number at its
// first pair.  Sets rmatrix[0] to -1, restrictedRates and nRateClasses.
void buildEstimatedClassMap(Model* m, uint32_t pairs) {
    m->zeroRateClass = 0;
    // The marker cannot be -1, because that is the final value of a pair held at zero.
    for (uint32_t k = 0; k < pairs; ++k)
        m->classMap[k] = -2; // not yet assigned
    int32_t next = 0;
    // For example, classes 3 0 3 1 -1 0 become 0 1 0 2 -1 1, and next ends at 3. The user's class
    // numbers may thus have gaps, while those in classMap have none.
    for (uint32_t k = 0; k < pairs; ++k) {
        if (m->rclass[k] < 0) {
            m->zeroRateClass = 1;
            m->classMap[k] = -1;
            continue;
        }
        if (m->classMap[k] != -2) continue;
        for (uint32_t j = k; j < pairs; ++j)
            if (m->classMap[j] == -2 && m->rclass[j] == m->rclass[k]) m->classMap[j] = next;
        ++next;
    }
    // Six pairs in six classes are unrestricted. A shared class leaves next below 6, and a pair
    // held at zero is a restriction as well.
    m->restrictedRates = static_cast<uint8_t>(static_cast<uint32_t>(next) < pairs || m->zeroRateClass);
    m->rmatrix[0] = -1.0;
    m->nRateClasses = next;
}

// The user-rates class map: pairs with equal non-zero rates share a class; a
// pair of rate 0 opens none and keeps class 0.
void buildUserClassMap(Model* m, uint32_t pairs) {
    m->zeroRateClass = 0;
    // With no pair there is no first rate to read. Reporting one class makes nRateClasses - 1 come
    // to 0 in the parameter counts.
    if (pairs == 0) {
        m->nRateClasses = 1;
        return;
    }
    // The first pair opens class 0 whatever its rate. Rates 1 2 1 0 2 1 give the map 0 1 0 0 1 0
    // and a count of 2, with class rates 1 and 2.
    int32_t count = 1;
    m->classMap[0] = 0;
    m->classRates[0] = m->rmatrix[0];
    for (uint32_t k = 1; k < pairs; ++k) {
        m->classMap[k] = 0;
        const double r = m->rmatrix[k];
        if (r == 0.0) continue;
        int32_t found = -1;
        // Rates are compared exactly, so 2.0 and 2.0000001 open separate classes.
        for (int32_t c = 0; c < count; ++c)
            if (m->classRates[c] == r) found = c;
        if (found < 0) {
            found = count++;
            m->classRates[found] = r;
        }
        m->classMap[k] = found;
    }
    m->nRateClasses = pairs < 2 ? 1 : count;
}

void buildClassMap(Model* m, uint32_t pairs, bool estimated) {
    if (estimated)
        buildEstimatedClassMap(m, pairs);
    else
        buildUserClassMap(m, pairs);
}

// Empirical mode is recorded twice by applyCurrentSettingsToModel; the flag still answers when
// freqs[0] no longer holds the code.
bool freqsAreEmpirical(const Model* m) {
    return (m->freqs != nullptr && m->freqs[0] == kFreqsEmpirical) || m->empiricalFreqs;
}

// Writes to each chained model, so it has to run while they all still exist. The successor is read
// before the link is cleared, or the walk would stop after the first model.
void unlinkChain() {
    for (Model* m = gActive.head; m != nullptr;) {
        Model* next = m->nextActive;
        m->nextActive = nullptr;
        m = next;
    }
    gActive.head = nullptr;
    gActive.array = static_cast<Model**>(deallocArray(gActive.array));
    gActive.count = 0;
}

} // namespace

// ---- model list ---------------------------------------------------------------

void forgetPreviousEstimates(Model* model) {
    if (model == nullptr) return;
    // The -1 marks let callers recognise a real estimate by a test for >= 0. The arrays of
    // frequencies and rates stay allocated and only lose their first element, whereas the site
    // rates are freed.
    model->prevEstTratio = -1.0;
    model->prevEstShape = -1.0;
    model->prevEstPinv = -1.0;
    model->prevEstModelRate = -1.0;
    if (model->prevEstFreqs != nullptr) model->prevEstFreqs[0] = -1.0;
    if (model->prevEstRmatrix != nullptr) model->prevEstRmatrix[0] = -1.0;
    model->prevEstSiteRates = static_cast<double*>(deallocArray(model->prevEstSiteRates));
    model->prevEstSiteRatePtn = nullptr;
    model->prevEstSiteRatesAvailable = 0;
}

// A rate set takes precedence: a model that has one answers false even if it also names a
// partition.
bool keepsPartitionSiteRates(const Model* model) {
    return model->siteRatePartition != nullptr && model->siteRateSet == nullptr;
}

// The estimate stops being available in either case, but a model still using a partition keeps its
// rate array and the pointer to the partition they belong to.
void forgetPreviousSiteRates(Model* model) {
    model->prevEstSiteRatesAvailable = 0;
    if (keepsPartitionSiteRates(model)) return;
    model->prevEstSiteRates = static_cast<double*>(deallocArray(model->prevEstSiteRates));
    model->prevEstSiteRatePtn = nullptr;
}

// The record must come zero-filled from allocBlock, since forgetPreviousEstimates tests and frees
// its pointers at once. Returns null when memory runs out; the caller owns the model until it
// enters the list.
Model* createModel(const char* name) {
    auto* m = static_cast<Model*>(allocBlock(sizeof(Model)));
    if (m == nullptr) return nullptr;
    strcpy_n(m->name, name != nullptr ? name : "", sizeof m->name);
    m->relRate = 1.0;
    m->kind = kModelNucleotide; // a fresh record reads as a nucleotide model
    forgetPreviousEstimates(m);
    return m;
}

// Updates neither the list nor the active chain. The caller has to unlink the model beforehand and
// refill or drop its slot.
int destroyModel(Model* model) {
    if (model == nullptr) return 0;
    invalidateSitePatternData(false);
    freeDataArrays(model);
    model->freqs = static_cast<double*>(deallocArray(model->freqs));
    model->rmatrix = static_cast<double*>(deallocArray(model->rmatrix));
    model->rclass = static_cast<int32_t*>(deallocArray(model->rclass));
    deallocBlock(model);
    return 0;
}

// Nothing is created here: with keep set, or a null model, the call does nothing and returns 0;
// otherwise destroyModel does the work.
int createOrDestroyModel(Model* model, bool keep) {
    if (keep || model == nullptr) return 0;
    return destroyModel(model);
}

// Destroys a present list first, so a second call resets the models to the default alone. After a
// failure the list is empty with capacity 0, and 1 is returned.
int createModelList() {
    destroyModelList();
    gModels = allocArrayOf<Model*>(4);
    if (gModels == nullptr) return 1;
    gModelCapacity = 4;
    Model* def = createModel("default");
    if (def == nullptr) {
        destroyModelList();
        return 1;
    }
    def->index = 0;
    gModels[0] = def;
    gModelCount = 1;
    return 0;
}

void destroyModelList() {
    // The links run through the models themselves, so they are cleared before the first model is
    // freed.
    clearActiveModels();
    for (uint32_t i = 0; i < gModelCount; ++i)
        createOrDestroyModel(gModels[i], false);
    gModels = static_cast<Model**>(deallocArray(gModels));
    gModelCount = gModelCapacity = 0;
}

int countModels() {
    return static_cast<int>(gModelCount);
}

// An index outside the list gives null without a message; nextModel relies on this to end a walk
// after the last model.
Model* getModel(int index) {
    return index >= 0 && static_cast<uint32_t>(index) < gModelCount ? gModels[index] : nullptr;
}

Model* getDefaultModel() {
    return getModel(0);
}

// Null only while the list is empty, because a run without a chain also falls back to the default.
Model* getModel0() {
    Model* first = firstActiveModel();
    return first != nullptr ? first : getDefaultModel();
}

Model* nextModel(const Model* model) {
    return model != nullptr ? getModel(model->index + 1) : nullptr;
}

// Searches from entry 0 on, so the name "default" finds the default model and addCurrentModel
// replaces it like any other. Without report, a missing name is an ordinary result and gives null
// silently.
Model* findMatchingModel(const char* name, bool report) {
    for (uint32_t i = 0; i < gModelCount; ++i)
        if (sameName(gModels[i]->name, name)) return gModels[i];
    if (report) {
        const char* lset = "LSet";
        const char* option = optionName(kListLSetModelName, ml.model);
        errorMsg(0,
                 "Model '%s' has not been defined.\tYou must define the model settings (e.g., using an %s "
                 "command) and name it using '%s=%s'.",
                 name, lset, option, name);
    }
    return nullptr;
}

// Builds the new model completely before it touches the list, so that a failure in its settings
// leaves an older model of the same name in place.
Model* addCurrentModel(const char* name) {
    DataInfo* data = activeDataInfo();
    if ((data == nullptr || !(data->blockFlags & kDataHasChars)) && !inSimulationBlock()) {
        errorMsg(0,
                 "The '%s' option may not be specified in the %s command until after a data matrix has been "
                 "read.",
                 optionName(kListLSetModelName, ml.model), "LSet");
        return nullptr;
    }
    if (gModels == nullptr) return nullptr;
    Model* fresh = createModel(name);
    if (fresh == nullptr) return nullptr;
    if (applyCurrentSettingsToModel(fresh, data, data->dataType) != 0) {
        destroyModel(fresh);
        return nullptr;
    }
    Model* old = findMatchingModel(name, false);
    if (old != nullptr) {
        // The new model takes over slot and index, so no other model moves and a replaced default
        // stays at 0.
        const int32_t i = old->index;
        // Drops the whole chain and not just the old model's link. Until setActiveModels runs
        // again there is no active model, and getModel0 gives the default.
        if (gActive.runExists) unlinkChain();
        destroyModel(old);
        fresh->index = i;
        gModels[i] = fresh;
        return fresh;
    }
    if (gModelCount == gModelCapacity) {
        // The list grows through a local pointer, so gModels and the capacity change only after
        // success.
        void* grown = gModels;
        if (reallocArray(&grown, gModelCapacity * 2, sizeof(Model*), gModelCapacity) != 0) {
            destroyModel(fresh);
            return nullptr;
        }
        gModels = static_cast<Model**>(grown);
        gModelCapacity *= 2;
    }
    fresh->index = static_cast<int32_t>(gModelCount);
    gModels[gModelCount++] = fresh;
    return fresh;
}

// A null or empty name changes the default model in place, while any other name makes or replaces
// a list entry. With null data the preparation by initModelData is skipped and the model is
// returned as it stands.
Model* storeCurrentModel(const char* name, DataInfo* data) {
    Model* model = nullptr;
    if (name != nullptr && name[0] != '\0') {
        model = addCurrentModel(name);
    } else {
        // Before a data matrix exists there is no data type to apply the
        // settings for: they stay in `ml` until data are read.
        model = getDefaultModel();
        const bool hasChars = data != nullptr && (data->blockFlags & kDataHasChars);
        if (model != nullptr && (hasChars || inSimulationBlock()) &&
            applyCurrentSettingsToModel(model, data, data->dataType) != 0)
            return nullptr;
    }
    if (model == nullptr || data == nullptr) return model;
    return initModelData(model, false, data, data->dataType) == 0 ? model : nullptr;
}

// ---- settings of one model ----------------------------------------------------------

int applyCurrentSettingsToModel(Model* model, DataInfo* data, int32_t dataType) {
    // The order of the numbered steps matters: the alphabet fixes the state count that sizes the
    // arrays, and the frequency code is needed for the choice of variant. A nonzero return can
    // leave the model partly changed.
    if (dataType == INT_MAX) dataType = kDataTypeDNA;
    // 1. Alphabet and kind.
    char alphabet[kModelMaxSymbols + 1] = "";
    int32_t kind = kModelNone;
    const bool simulating = inSimulationBlock();
    const bool hasChars = data != nullptr && (data->blockFlags & kDataHasChars);
    if (dataType == kDataTypeStandard) {
        if (hasChars && data->nsym > 0) {
            strcpy_n(alphabet, data->symbols, sizeof alphabet);
            // Folding the case keeps symbols that differ only in case from looking like a new
            // alphabet in the comparison below, which would discard the estimates.
            if (!data->respectCase)
                for (char* p = alphabet; *p != '\0'; ++p)
                    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        } else {
            strcpy_n(alphabet, "01", sizeof alphabet);
        }
        model->genRMatrixType = ml.genRMatrixType;
        const size_t n = std::strlen(alphabet);
        // Simulation is tested first and gives kModelTwoState for an alphabet of any size. This is
        // why modelNeedsEigenSystem handles that kind together with kModelKState and goes by
        // nStates.
        kind = simulating         ? kModelTwoState
               : forcingMkv(data) ? kModelMkv
               : n != 2           ? kModelKState
                                  : kModelTwoState;
    } else if (isDataTypeNucleotide(dataType)) {
        model->nst = ml.NST;
        // Such a model has two states but takes its frequencies from the nucleotide settings.
        // Although nst is copied, modelNeedsEigenSystem answers false for this kind.
        if (!simulating && hasChars && isRYCoding(data)) {
            strcpy_n(alphabet, "RY", sizeof alphabet);
            kind = kModelRY;
        } else {
            strcpy_n(alphabet, dataType == kDataTypeRNA ? "ACGU" : "ACGT", sizeof alphabet);
            kind = kModelNucleotide;
        }
    } else if (dataType == kDataTypeProtein) {
        model->aaRMatrixType = ml.aaRMatrixType;
        strcpy_n(alphabet, "ARNDCQEGHILKMFPSTWYV", sizeof alphabet);
        kind = kModelAminoAcid;
    }
    const uint32_t n = static_cast<uint32_t>(std::strlen(alphabet));
    model->nStates = n;
    model->kind = kind;
    // Frequencies, rates and classes are indexed by state, so a new alphabet makes them all
    // meaningless, together with the previous estimates. Going from ACGT to ACGU drops them, while
    // applying settings again for ACGT keeps the estimates. The second test serves a model that
    // has no frequency array yet.
    if (stringCompare(alphabet, model->symbols, 0) != 0 || (n > 0 && model->freqs == nullptr)) {
        model->freqs = static_cast<double*>(deallocArray(model->freqs));
        model->rmatrix = static_cast<double*>(deallocArray(model->rmatrix));
        model->rclass = static_cast<int32_t*>(deallocArray(model->rclass));
        forgetPreviousEstimates(model);
        if (n > 0) {
            model->freqs = allocArrayOf<double>(n);
            if (model->freqs == nullptr) return 1;
        }
        strcpy_n(model->symbols, alphabet, sizeof model->symbols);
    }
    // A data type handled by none of the branches leaves the alphabet empty. The call then
    // succeeds with kModelNone and skips the remaining steps, including the setting of
    // settingsApplied.
    if (n == 0) return 0;

    // 2. Frequencies.
    model->empiricalFreqs = 0;
    int32_t mode = ml.genFreqMode;
    const double* values = ml.genFreq;
    if (kind == kModelNucleotide || kind == kModelRY) {
        mode = ml.baseFreqMode;
        values = ml.baseFreq;
    } else if (kind == kModelAminoAcid) {
        mode = ml.aaFreqMode;
        values = ml.aaFreq;
    }
    // The length of the array that `values` points to. States beyond it get frequency 0 instead of
    // a read past its end.
    const uint32_t held = kind == kModelAminoAcid                        ? 20
                          : kind == kModelNucleotide || kind == kModelRY ? 4
                                                                         : 64;
    // A mode other than user values is stored as a code in freqs[0], and the other elements then
    // carry no meaning. Equality is tested before the user mode, so four user values of 0.25 are
    // stored as kFreqsEqual and not as numbers.
    if (kind == kModelAminoAcid && mode == kFreqIntrinsic) {
        model->freqs[0] = kFreqsIntrinsic;
    } else if (stateFreqsAreEqual(mode, values, static_cast<int>(n), false)) {
        model->freqs[0] = kFreqsEqual;
    } else if (mode == kFreqEmpirical) {
        model->freqs[0] = kFreqsEmpirical;
        model->empiricalFreqs = 1;
    } else if (mode == kFreqEstimate) {
        model->freqs[0] = kFreqsEstimate;
    } else if (mode == kFreqUser) {
        for (uint32_t i = 0; i < n; ++i)
            model->freqs[i] = i < held ? values[i] : 0.0;
    }

    // 3. The ti/tv ratio of a two-type nucleotide model.
    if (kind == kModelNucleotide && model->nst == kNst2) {
        model->tratio = ml.estTratio ? -1.0 : ml.userTratio;
        // With equal frequencies HKY and F84 are the same model, so the flag is kept for unequal
        // ones only. This reads the code that step 2 has just stored.
        model->useF84 = static_cast<uint8_t>(ml.variant == 1 && model->freqs[0] != kFreqsEqual);
    }

    // 4. Exchangeabilities and their classes.
    const uint32_t m = pairCount(n);
    // The work arrays are renewed on each call, while rmatrix and rclass are reused: their length
    // depends on the alphabet alone, and a change of alphabet has already freed them in step 1.
    if (modelNeedsEigenSystem(model)) {
        freeWorkArrays(model);
        model->workRates = allocArrayOf<double>(m);
        model->rateMatrix = allocArrayOf<double>(n * n);
        model->classMap = allocArrayOf<int32_t>(m);
        model->classRates = allocArrayOf<double>(m);
        if (model->rmatrix == nullptr) model->rmatrix = allocArrayOf<double>(m);
        if (model->rclass == nullptr) model->rclass = allocArrayOf<int32_t>(m);
        if (model->workRates == nullptr || model->rateMatrix == nullptr || model->classMap == nullptr ||
            model->classRates == nullptr || model->rmatrix == nullptr || model->rclass == nullptr)
            return 1;
        if (kind == kModelNucleotide) {
            model->nRateClasses = static_cast<int32_t>(m);
            // The pairs run through the upper triangle row by row. setAllParamsToFixed uses the
            // same order when it writes estimates back to `ml`.
            const double rates[6] = {ml.rAC, ml.rAG, ml.rAT, ml.rCG, ml.rCT, ml.rGT};
            const int32_t classes[6] = {ml.cAC, ml.cAG, ml.cAT, ml.cCG, ml.cCT, ml.cGT};
            for (uint32_t k = 0; k < 6; ++k) {
                model->rmatrix[k] = rates[k];
                model->rclass[k] = classes[k];
            }
            if (ml.estRmatrixDna) model->rmatrix[0] = -1.0;
            buildClassMap(model, m, ml.estRmatrixDna);
        } else if (kind == kModelAminoAcid) {
            if (setAARateMatrix(model) != 0) {
                // Nothing of the failed settings may be taken for applied.
                model->settingsApplied = 0;
                return 1;
            }
        } else {
            model->nRateClasses = static_cast<int32_t>(m);
            // The user's rates and classes count only if given for exactly n states: a list for 3
            // states holds 3 values, but a model of 4 needs 6. Without a match all rates are 1.
            const bool sized = ml.genRmatrixStates == static_cast<int32_t>(n);
            if (sized && ml.genRmatrix != nullptr)
                std::memcpy(model->rmatrix, ml.genRmatrix, sizeof(double) * m);
            else
                for (uint32_t k = 0; k < m; ++k)
                    model->rmatrix[k] = 1.0;
            // Needed here because the branch without user classes does not pass through
            // buildEstimatedClassMap, which would also write the code.
            if (ml.estRmatrixKst) model->rmatrix[0] = -1.0;
            if (sized && ml.genRclass != nullptr) {
                std::memcpy(model->rclass, ml.genRclass, sizeof(int32_t) * m);
                buildClassMap(model, m, ml.estRmatrixKst);
            } else {
                // Without classes of the user's every pair is a class of its own.
                for (uint32_t k = 0; k < m; ++k) {
                    model->rclass[k] = static_cast<int32_t>(k);
                    model->classMap[k] = static_cast<int32_t>(k);
                }
                model->restrictedRates = 0;
                model->zeroRateClass = 0;
            }
        }
    } else {
        // A matrix left from an earlier setting could still hold -1 in its first element, and
        // countEstimatedModelParams would count its classes without looking at the model's type.
        model->rmatrix = static_cast<double*>(deallocArray(model->rmatrix));
        model->rclass = static_cast<int32_t*>(deallocArray(model->rclass));
        model->nRateClasses = 1;
    }

    // 5. Rate settings.
    if (const int rates = initRateModelSettings(model, data); rates != 0) return rates;

    // 6. Relative rate, clock, UCM.
    model->modelRate = ml.estModelRates ? -1.0 : 1.0;
    model->clock = static_cast<uint8_t>(ml.clock);
    if (ml.UCM) model->freqs[0] = kFreqsEqual;

    // 7. Least-squares starting lengths cannot be used with conditioning.  The
    // constant-character flags are derived lazily: before they are, every
    // character looks variable and a freshly read matrix would count as
    // conditioned.
    if (ml.initBrLenMethod == kInitBrLenLS && data != nullptr && !data->flagsValid &&
        checkInitDataInfo(data) != 0)
        return 1;
    if (likeConditionedOnVariability(data) && ml.initBrLenMethod == kInitBrLenLS) {
        errorMsg(0,
                 "Least-squares branch-length initialization is not allowed when likelihoods are conditioned "
                 "on character variability.");
        return 1;
    }
    // initModelData reads this flag to decide whether the settings still have to be applied.
    model->settingsApplied = 1;
    return 0;
}

int initModelData(Model* model, bool reapply, DataInfo* data, int32_t dataType) {
    // Without characters there is nothing to prepare for. Success is reported and dataReady is
    // left as it was, so a later call with data can do the work.
    if (!inSimulationBlock() && (data == nullptr || !(data->blockFlags & kDataHasChars))) return 0;
    bool failed = false;
    // Applied settings are kept unless reapply asks otherwise, and a model that is also ready
    // needs nothing more. After forceReinitAllModels dataReady is 0, so the call goes on and
    // rebuilds the arrays.
    if (model->settingsApplied && !reapply) {
        if (model->dataReady) return 0;
    } else if (applyCurrentSettingsToModel(model, data, dataType) != 0) {
        failed = true;
    }
    const uint32_t n = model->nStates;
    const uint32_t m = pairCount(n);
    if (!failed && n > 0) {
        freeDataArrays(model);
        // freeDataArrays also freed the working rate arrays: rebuild them.
        if (modelNeedsEigenSystem(model) && applyCurrentSettingsToModel(model, data, dataType) != 0)
            failed = true;
        if (!failed) {
            model->pi = allocArrayOf<double>(n);
            model->empFreqs = allocArrayOf<double>(n);
            // One state has no pairs, yet the array needs an element 0, because
            // forgetPreviousEstimates writes its mark there whenever the array exists.
            model->prevEstRmatrix = allocArrayOf<double>(m > 0 ? m : 1);
            model->prevEstFreqs = allocArrayOf<double>(n);
            failed = model->pi == nullptr || model->empFreqs == nullptr || model->prevEstRmatrix == nullptr ||
                     model->prevEstFreqs == nullptr;
        }
    }
    // Whether the settings or a single allocation failed, all data arrays are freed, so no
    // incomplete set remains.
    if (failed) {
        invalidateSitePatternData(false);
        freeDataArrays(model);
        return 1;
    }
    // The arrays are new and hold no estimate. Element 0 is what the >= 0 tests of
    // setAllParamsToFixed look at.
    if (model->prevEstFreqs != nullptr) model->prevEstFreqs[0] = -1.0;
    if (model->prevEstRmatrix != nullptr && modelNeedsEigenSystem(model)) model->prevEstRmatrix[0] = -1.0;
    model->dataReady = 1;
    return 0;
}

// Only marks the models. Their arrays stay allocated until initModelData replaces them, and
// settingsApplied is not changed.
int forceReinitAllModels() {
    for (uint32_t i = 0; i < gModelCount; ++i)
        gModels[i]->dataReady = 0;
    return 0;
}

// Writes one frequency per state to destination, or to the model's own pi if that is null. Only in
// the second case is piFloat brought into line, as it mirrors pi.
void setPiVectorForModel(Model* model, double* destination) {
    const uint32_t n = model->nStates;
    double* out = destination != nullptr ? destination : model->pi;
    if (out == nullptr) return;
    if (model->kind == kModelMkv || model->freqs == nullptr || model->freqs[0] == kFreqsEqual) {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = 1.0 / n;
    } else {
        const double code = model->freqs[0];
        const double* source = model->freqs;
        // In these modes freqs[0] is a code and not a frequency, so the numbers have to come from
        // another array.
        if (code == kFreqsEmpirical || model->empiricalFreqs || code == kFreqsEstimate)
            source = model->empFreqs;
        else if (code == kFreqsIntrinsic)
            source = model->intrinsicFreqs;
        // Frequencies of 0 (and NaN) would make states impossible: they
        // are raised to 1e-5, and the others scaled down to keep the sum at
        // 1 (else a site could be more likely than certain).
        bool raised = false;
        double sum = 0.0;
        for (uint32_t i = 0; i < n; ++i) {
            const double v = source != nullptr ? source[i] : 1.0 / n;
            // Any comparison with NaN is false, so the negated form catches it where v < 1e-5
            // would not.
            raised = raised || !(v >= 1e-5);
            out[i] = v >= 1e-5 ? v : 1e-5;
            sum += out[i];
        }
        // Frequencies 0.5 0.3 0.2 0 become 0.5 0.3 0.2 0.00001 with sum 1.00001, and the division
        // restores a sum of 1. If nothing was raised the values keep exactly the digits they were
        // given with.
        if (raised)
            for (uint32_t i = 0; i < n; ++i)
                out[i] /= sum;
    }
    if (destination == nullptr && model->piFloat != nullptr)
        for (uint32_t i = 0; i < n; ++i)
            model->piFloat[i] = static_cast<float>(out[i]);
}

// ---- estimating and fixing everything --------------------------------------------------

int setAllParamsToEstimated(bool conditioned) {
    // Covers the whole list and not just the active models. For entry 0 the choice is written to
    // `ml` as well, so that applying the settings again does not undo it. With conditioned set,
    // pinv and shape are left alone.
    for (uint32_t i = 0; i < gModelCount; ++i) {
        Model* m = gModels[i];
        const bool isDefault = i == 0;
        const uint32_t pairs = pairCount(m->nStates);
        if (m->kind == kModelNucleotide || m->kind == kModelRY) {
            if (m->nst == kNst2) {
                m->tratio = -1.0;
                if (isDefault) ml.estTratio = true;
            } else if (m->nst == kNst6 && m->rmatrix != nullptr && m->rclass != nullptr &&
                       m->classMap != nullptr) {
                // The map has to be rebuilt along with the code: user rates group pairs by equal
                // values, whereas estimation groups them by the classes in rclass.
                buildEstimatedClassMap(m, pairs);
                if (isDefault) ml.estRmatrixDna = true;
            }
        } else if (m->kind != kModelAminoAcid && m->nStates > 2 && m->rmatrix != nullptr &&
                   m->rclass != nullptr && m->classMap != nullptr) {
            buildEstimatedClassMap(m, pairs);
            if (isDefault) ml.estRmatrixKst = true;
        }
        // Equal and empirical frequencies are kept as chosen; user values and an amino-acid
        // matrix's own frequencies turn into estimates.
        if (m->kind != kModelMkv && m->freqs != nullptr && m->freqs[0] != kFreqsEqual &&
            !freqsAreEmpirical(m)) {
            m->freqs[0] = kFreqsEstimate;
            if (isDefault) {
                if (m->kind == kModelAminoAcid)
                    ml.aaFreqMode = kFreqEstimate;
                else if (m->kind == kModelNucleotide || m->kind == kModelRY)
                    ml.baseFreqMode = kFreqEstimate;
                else
                    ml.genFreqMode = kFreqEstimate;
            }
        }
        if (!conditioned) {
            if (m->siteRatePartition != nullptr || m->siteRateSet != nullptr) {
                errorMsg(
                    0, "\"EstAll\" does not work with site-specific rates.\tI will try to fix this.  In the "
                       "meantime, you can still use \"set siterates=estimate;\".");
            } else {
                // A value of 0 means that the model has no such component. Only a component
                // already present is estimated, and none is added.
                if (m->pinv != 0.0) {
                    m->pinv = -1.0;
                    if (isDefault) ml.estPInvar = true;
                }
                if (m->shape != 0.0) {
                    m->shape = -1.0;
                    if (isDefault) ml.estGammaShape = true;
                }
            }
        }
        if (usingModelRates()) {
            m->modelRate = -1.0;
            m->relRate = 1.0;
            ml.estModelRates = true;
        }
    }
    return 0;
}

int setAllParamsToFixed(bool conditioned) {
    // Each parameter coded as an estimate takes the model's previous estimate. Where tratio, pinv
    // or shape has none, -1 is copied over -1 and the parameter goes on being estimated, while the
    // >= 0 tests keep that code out of the user values in `ml`.
    for (uint32_t i = 0; i < gModelCount; ++i) {
        Model* m = gModels[i];
        const bool isDefault = i == 0;
        const uint32_t n = m->nStates;
        const uint32_t pairs = pairCount(n);
        if (m->kind == kModelNucleotide && m->nst == kNst2 && m->tratio == -1.0) {
            m->tratio = m->prevEstTratio;
            // Without an estimate (-1) the setting stays "estimate": the
            // user value is not overwritten with the code.
            if (isDefault && m->prevEstTratio >= 0.0) {
                ml.userTratio = m->prevEstTratio;
                ml.estTratio = false;
            }
        }
        if (modelNeedsEigenSystem(m) && m->rmatrix != nullptr && m->rmatrix[0] == -1.0 &&
            m->prevEstRmatrix != nullptr) {
            // Element 0 is copied with the rest, so without a previous estimate the matrix still
            // reads as one to be estimated.
            std::memcpy(m->rmatrix, m->prevEstRmatrix, sizeof(double) * pairs);
            if (isDefault && m->prevEstRmatrix[0] >= 0.0) {
                if (m->kind == kModelNucleotide || m->kind == kModelRY) {
                    const double* r = m->rmatrix;
                    ml.rAC = r[0], ml.rAG = r[1], ml.rAT = r[2], ml.rCG = r[3], ml.rCT = r[4], ml.rGT = r[5];
                    ml.estRmatrixDna = false;
                } else if (m->kind == kModelAminoAcid) {
                    if (ml.aaRMatrix == nullptr) ml.aaRMatrix = allocArrayOf<double>(190);
                    if (ml.aaRMatrix != nullptr) std::memcpy(ml.aaRMatrix, m->rmatrix, sizeof(double) * 190);
                    ml.estRmatrixAA = false;
                } else if (m->kind == kModelKState && ml.genRmatrix != nullptr &&
                           ml.genRmatrixStates == static_cast<int32_t>(n)) {
                    std::memcpy(ml.genRmatrix, m->rmatrix, sizeof(double) * pairs);
                    ml.estRmatrixKst = false;
                }
            }
        }
        if (m->freqs != nullptr && m->freqs[0] == kFreqsEstimate && m->prevEstFreqs != nullptr) {
            std::memcpy(m->freqs, m->prevEstFreqs, sizeof(double) * n);
            if (isDefault && m->prevEstFreqs[0] >= 0.0) {
                if (m->kind == kModelAminoAcid) {
                    ml.aaFreqMode = kFreqUser;
                    std::memcpy(ml.aaFreq, m->freqs, sizeof(double) * 20);
                } else if (m->kind == kModelNucleotide || m->kind == kModelRY) {
                    ml.baseFreqMode = kFreqUser;
                    // An RY model has two states, so it replaces only the first two of the four
                    // base frequencies.
                    std::memcpy(ml.baseFreq, m->freqs, sizeof(double) * (n < 4 ? n : 4));
                } else {
                    ml.genFreqMode = kFreqUser;
                    std::memcpy(ml.genFreq, m->freqs, sizeof(double) * (n < 64 ? n : 64));
                }
            }
        }
        if (!conditioned) {
            // Site-specific rates that are given and not estimated are fixed already and need no
            // message, hence the extra test that setAllParamsToEstimated does not have.
            if ((m->siteRatePartition != nullptr || m->siteRateSet != nullptr) && m->estSiteRates) {
                errorMsg(
                    0,
                    "\"FixAll\" does not work with site-specific rates.\tI will try to get this fixed soon. "
                    " In the meantime, you can still use \"lset siterates=previous;\".");
            } else {
                if (m->pinv == -1.0) {
                    m->pinv = m->prevEstPinv;
                    if (isDefault && m->prevEstPinv >= 0.0)
                        ml.userPInvar = m->prevEstPinv, ml.estPInvar = false;
                }
                if (m->shape == -1.0) {
                    m->shape = m->prevEstShape;
                    if (isDefault && m->prevEstShape >= 0.0)
                        ml.userGammaShape = m->prevEstShape, ml.estGammaShape = false;
                }
            }
        }
        if (usingModelRates() && m->modelRate == -1.0) {
            m->modelRate = m->prevEstModelRate;
            if (m->prevEstModelRate >= 0.0) ml.estModelRates = false;
        }
    }
    return 0;
}

// ---- queries ------------------------------------------------------------------

uint32_t numModelStates(const Model* model) {
    return model->nStates;
}

// A nucleotide model answers 4 without reading nStates, which holds even for a fresh record from
// createModel that has no alphabet yet.
int numDataStates(const Model* model) {
    return model->kind == kModelNucleotide ? 4 : static_cast<int>(model->nStates);
}

bool modelNeedsEigenSystem(const Model* model) {
    switch (model->kind) {
    case kModelNucleotide:
        return model->nst == kNst6;
    case kModelTwoState:
    case kModelKState:
        // Two states form a single pair, whose one exchangeability has no other to differ from, so
        // a matrix is of use only from three states on.
        return model->nStates > 2 && model->genRMatrixType != 0;
    case kModelAminoAcid:
        return model->aaRMatrixType != 0;
    default:
        return false;
    }
}

// This is not the opposite of modelNeedsEigenSystem: a nucleotide model with kNst2 answers false
// to both, and so do kModelMkv and kModelRY through the default branch.
bool modelHasOneST(const Model* model) {
    switch (model->kind) {
    case kModelNucleotide:
        return model->nst == kNst1;
    case kModelTwoState:
    case kModelKState:
        return !(model->nStates > 2 && model->genRMatrixType != 0);
    case kModelAminoAcid:
        return model->aaRMatrixType == 0;
    default:
        return false;
    }
}

// Missing frequencies count as equal, in agreement with setPiVectorForModel.
bool modelFreqsAreEqual(const Model* model) {
    return model->kind == kModelMkv || model->freqs == nullptr || model->freqs[0] == kFreqsEqual;
}

// Rates and shape count whether estimated or given, but frequencies count only if estimated or
// empirical. A nucleotide model with kNst6, six classes, estimated frequencies, pinv and shape has
// 3 + 5 + 1 + 1 = 10. Frequencies sum to 1, so n of them leave n - 1 free.
int countModelParams(const Model* model) {
    int count = 0;
    const int n = static_cast<int>(model->nStates);
    if (model->freqs != nullptr && (model->freqs[0] == kFreqsEstimate || freqsAreEmpirical(model)))
        count += model->kind == kModelNucleotide ? 3 : n - 1;
    switch (model->kind) {
    case kModelNucleotide:
        if (model->nst == kNst2) count += 1;
        // Exchangeabilities matter only relative to one another. One class serves as the unit, so
        // six classes add 5.
        if (model->nst == kNst6) count += model->nRateClasses - 1;
        break;
    case kModelAminoAcid:
        if (model->aaRMatrixType != 0) count += model->nRateClasses - 1;
        break;
    case kModelTwoState:
    case kModelKState:
        if (n > 2 && model->genRMatrixType != 0) count += model->nRateClasses - 1;
        break;
    default:
        break;
    }
    if (model->siteRatePartition != nullptr || model->siteRateSet != nullptr) {
        // The rates of the classes that have included characters, whose
        // weighted mean is 1.
        count += static_cast<int>(numRatesForModel(model)) - 1;
    } else {
        if (model->pinv != 0.0) count += 1;
        if (model->shape != 0.0) count += 1;
    }
    return count;
}

// Counts only parameters that carry an estimate code. A kNst2 model with estimated tratio,
// empirical frequencies and no rate variation gives 1 here, but 3 + 1 = 4 in countModelParams.
int countEstimatedModelParams(const Model* model) {
    int count = 0;
    if (model->freqs != nullptr && model->freqs[0] == kFreqsEstimate)
        count += model->kind == kModelNucleotide ? 3 : static_cast<int>(model->nStates) - 1;
    if (model->rmatrix != nullptr && model->rmatrix[0] == -1.0)
        count += model->nRateClasses - 1;
    else if (model->kind == kModelNucleotide && model->nst == kNst2 && model->tratio == -1.0)
        count += 1;
    if (model->shape == -1.0) count += 1;
    if (model->pinv == -1.0) count += 1;
    return count;
}

// ---- active models ----------------------------------------------------------------

int setActiveModels(NexObj* partition, DataInfo* data) {
    // The old links are cleared even before the partition is checked, so a failed check returns
    // with no active model at all.
    unlinkChain();
    Model* def = getDefaultModel();
    uint32_t count = 0;
    int result = 0;
    if (partition != nullptr) {
        if (checkCharPartition(data, partition, nullptr) != 0) return 1;
        const SetPtn* ptn = getNexPtn(partition);
        Model* tail = nullptr;
        for (uint32_t i = 0; i < numPtnSubsets(ptn); ++i) {
            // Subsets find their models by name, and the chain follows the order of the subsets,
            // so getActiveModel(i) is the model of subset i.
            const char* subset = getPtnSubsetName(ptn, i);
            Model* m = findMatchingModel(subset, false);
            if (m == nullptr) {
                errorMsg(
                    0,
                    "Model \"%s\" referenced in model-partition \"%s\" has not been defined.\tModel names "
                    "used in model-partition definitions must be defined using the '%s' option in a %s "
                    "command; make sure model name was spelled correctly.",
                    subset, partition->name, optionName(kListLSetModelName, ml.model), "LSet");
                result = 1;
                break;
            }
            // A model already in the chain would link the chain into a loop.
            bool present = false;
            for (Model* a = gActive.head; a != nullptr; a = a->nextActive)
                present = present || a == m;
            if (present) {
                errorMsg(
                    0,
                    "Model \"%s\" is named by more than one subset of model-partition \"%s\".\tEach subset "
                    "of a model partition needs a model of its own; define another model with the '%s' "
                    "option of the %s command.",
                    m->name, partition->name, optionName(kListLSetModelName, ml.model), "LSet");
                result = 1;
                break;
            }
            m->nextActive = nullptr;
            m->subsetIndex = static_cast<int32_t>(i);
            if (tail == nullptr)
                gActive.head = m;
            else
                tail->nextActive = m;
            tail = m;
            ++count;
        }
        // Releases the models linked before the failing subset, so that the fallback below starts
        // from an empty chain.
        if (result != 0) unlinkChain();
    }
    // A subset that fails leaves the default model active although 1 is returned. The flags of the
    // relative rates are reset only when no partition was asked for.
    if (partition == nullptr || result != 0) {
        gActive.head = def;
        if (def != nullptr) def->nextActive = nullptr;
        count = 1;
        if (partition == nullptr) {
            ml.estModelRates = false;
            ml.prevModelRatesAvailable = false;
        }
    }
    gActive.array = allocArrayOf<Model*>(count);
    if (gActive.array == nullptr) return 1;
    uint32_t k = 0;
    for (Model* m = gActive.head; m != nullptr && k < count; m = m->nextActive)
        gActive.array[k++] = m;
    gActive.count = count;
    return result;
}

Model* firstActiveModel() {
    return gActive.runExists ? gActive.head : nullptr;
}

Model* nextActiveModel(const Model* model) {
    return model != nullptr ? model->nextActive : nullptr;
}

Model* getActiveModel(int index) {
    if (!gActive.runExists || gActive.array == nullptr || index < 0 ||
        static_cast<uint32_t>(index) >= gActive.count)
        return nullptr;
    return gActive.array[index];
}

Model** getActiveModelArray() {
    return gActive.array;
}

// The 1 given without a run stands for the default model, which getModel0 returns in that case.
uint32_t numActiveModels() {
    return gActive.runExists ? gActive.count : 1;
}

void clearActiveModels() {
    unlinkChain();
}

bool mlRunExists() {
    return gActive.runExists;
}

// Ending a run also drops its chain. Starting one only sets the flag, and the models have to come
// from setActiveModels.
void setMLRunExists(bool exists) {
    gActive.runExists = exists;
    if (!exists) unlinkChain();
}

// Stores the count in each active model and returns their sum, in which the relative rates of the
// models are not included. Without a run nothing is stored and the result is 0.
int setModelParamCounts() {
    if (!gActive.runExists) return 0;
    int sum = 0;
    for (Model* m = gActive.head; m != nullptr; m = m->nextActive) {
        m->nParams = countModelParams(m);
        sum += m->nParams;
    }
    return sum;
}

// The relative rates are asked for separately, because countEstimatedModelParams does not include
// them.
bool anyModelParamsEstimated() {
    if (!gActive.runExists) return false;
    if (ml.estModelRates) return true;
    for (Model* m = gActive.head; m != nullptr; m = m->nextActive)
        if (countEstimatedModelParams(m) > 0) return true;
    return false;
}

// A relative rate has a meaning only between at least two active models, and it needs a source: an
// estimate in progress or one made before.
bool usingModelRates() {
    return gActive.runExists && gActive.count > 1 && (ml.estModelRates || ml.prevModelRatesAvailable);
}

bool estimatingModelRates() {
    return ml.estModelRates;
}

bool usingEqualModelRates() {
    return ml.equalModelRates;
}

bool estimatingGRateScaler() {
    return ml.estRateScaler;
}

// ---- what the data set calls ---------------------------------------------------------

const char* mlModelSymbols() {
    // Null until settings have been applied to the default model, since its symbols are filled in
    // there.
    const Model* m = getDefaultModel();
    return m != nullptr && m->symbols[0] != '\0' ? m->symbols : nullptr;
}

void resetSiteSpecRates() {
    // Only site-specific rates fall back to equal ones, so a gamma setting survives. The partition
    // and rate-set objects are neither read nor freed; just the pointers to them are dropped.
    if (ml.rates == kRatesSiteSpec) ml.rates = kRatesEqual;
    ml.siteRatePartition = nullptr;
    ml.siteRateSet = nullptr;
    ml.estSiteRates = false;
    for (uint32_t i = 0; i < gModelCount; ++i) {
        gModels[i]->siteRatePartition = nullptr;
        gModels[i]->siteRateSet = nullptr;
        gModels[i]->prevEstSiteRatePtn = nullptr;
        gModels[i]->prevEstSiteRatesAvailable = 0;
    }
}

void markModelsForReinit() {
    forceReinitAllModels();
}

// The models' own arrays are not freed here. Clearing dataReady makes the next initModelData
// replace them, and clearing prepValid marks the prepared likelihood data as out of date.
void deallocAllModelGroupData() {
    deallocSitePatternData(activeModelGroup());
    invalidateDistances();
    for (uint32_t i = 0; i < gModelCount; ++i)
        gModels[i]->dataReady = 0;
    ml.prepValid = false;
}

// Has to be called before a partition object goes away, or `ml` and the models would keep pointers
// to freed memory. Objects are compared by address, so settings that use another partition stay as
// they are.
void releaseSiteRatesPartition(const NexObj* partition) {
    if (partition == nullptr) return;
    if (ml.siteRatePartition == partition) {
        ml.siteRatePartition = nullptr;
        ml.estSiteRates = false;
        if (ml.rates == kRatesSiteSpec) ml.rates = kRatesEqual;
    }
    for (uint32_t i = 0; i < gModelCount; ++i) {
        Model* m = gModels[i];
        if (m->siteRatePartition == partition) m->siteRatePartition = nullptr;
        if (m->prevEstSiteRatePtn == partition) {
            m->prevEstSiteRatePtn = nullptr;
            m->prevEstSiteRatesAvailable = 0;
        }
    }
    // Tested apart from the site rates, because the same partition may serve as the model
    // partition too.
    if (ml.mpartition == partition) ml.mpartition = nullptr;
}
