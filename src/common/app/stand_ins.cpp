/*
 * Gives the program definitions for services of its tree, parsimony, likelihood, distance,
 * simulation and data parts. Many ignore their arguments and give a fixed neutral answer, so
 * callers carry on without an error. Others do real work: the option-text handlers keep a current
 * and a saved copy of what was typed, prepareData refills two character sets, and the translation
 * table maps labels by searching a list. The option handlers share one message scheme, with
 * keepOptionTextHandler as the common base and wrappers that add only the factory value.
 */
#include "src/common/app/stand_ins.h"
#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_matrix.h"

// Reports success with nothing done, as do the two init functions after it.
int closeTreefile() { return 0; }
int initAAmodelNames() { return 0; }
int initDefaultModelGroup() { return 0; }
void endSimulationBlockIfRunning() {}
void closeFreqDistFile() {}
void closeScoreFile() {}

#include "zek/cmd/tokenizer.h"
#include "zek/io/output.h"

namespace {

// Tells the user which block is passed over and moves the input beyond it. Only a result of 1 from
// the skip is passed on; any other becomes 0, so reading continues.
int skipBlockNotYetRead(const char* name) {
    myprintf("\nNote: %s blocks cannot be read by this version yet; the block is skipped.\n", name);
    return skipThruEndOfBlock() == 1 ? 1 : 0;
}

} // namespace

int processTreesBlock() { return skipBlockNotYetRead("TREES"); }
int processQuartetsBlock() { return skipBlockNotYetRead("QUARTETS"); }
// Kind 0 is reported as DNASIM and any other value as TWOSTATESIM. The whole block is consumed
// here, which is why inSimulationBlock can answer false afterwards.
int beginSimulation(int kind) { return skipBlockNotYetRead(kind == 0 ? "DNASIM" : "TWOSTATESIM"); }
bool inSimulationBlock() { return false; }
int endSimulation() { return 0; }

// ===========================================================================
// Stand-ins for the services the data set (src/common/data) calls in
// subsystems not built yet.
// ===========================================================================
#include "zek/base/memory.h"



int getParsPrepLevel() { return 0; }
void forceFullRepack() {}
void deallocPackedParsData(DataInfo*) {}
void resetParsScoreOptions() {}
int updateParsScoreType(int) { return 0; }
void deallocParsWeights(DataInfo*) {}
int initParsWeights(DataInfo*) { return 0; }
// All 64 bits are set, so every state counts as possible and the answer rules nothing out.
// getMLStateSet answers the same.
uint64_t getMPRStateSet(const TreeNode*, int) { return ~uint64_t{0}; }
const char* parsCharSymbols(const DataInfo*, int) { return nullptr; }

void deallocAllConstraints() {}

bool isStandardDistanceOnData(const DataInfo*) { return false; }

void disposeLikelihoodData(bool) {}
bool reconstructingByLikelihood() { return false; }
uint64_t getMLStateSet(const TreeNode*, int) { return ~uint64_t{0}; }
const char* mlModelSymbols() { return nullptr; }
void destroyModelList() {}
int createModelList() { return 0; }
void resetSiteSpecRates() {}
void markModelsForReinit() {}
// The site patterns that distances use are real (site_patterns.h).
void deallocAllModelGroupData() {
    // Deals with the active model group only. Distances are computed from these patterns, so they
    // are marked out of date along with them.
    deallocSitePatternData(activeModelGroup());
    invalidateDistances();
}
// The data set passed in is not looked at.
void invalidateSitePatterns(DataInfo*) {
    invalidateSitePatternData(true);
}

void resetResampleReplicateCount() {}
void deallocQuartetData(DataInfo*) {}
void deallocAllSimulationData() {}

int updateCharStatus(DataInfo*) { return 0; }

// ---- services the option declarations bind to -------------------------------
#include <cstring>

#include "zek/base/strings.h"
#include "zek/io/stream.h"

int criterionInfo(CmdParam*) { return 0; }
void initOptimalityCriterion(int) {}
int storeBrlensParm(CmdParam*) { return 0; }
int storeTreeWtsParm(CmdParam*) { return 0; }
void forgetLastTreeOptimized() {}
void setNeedParsPrep(int) {}
void clearMLDistancesComputed() {}

// The variable must be a one-byte flag, because it is read through a uint8_t pointer. The
// tokenizer is touched only when the value has really changed.
int changeUndscSetting(CmdParam* param) {
    if (cmdParamChanged(param)) setKeepUnderscores(*static_cast<uint8_t*>(param->variable));
    return 0;
}

// The setting belongs to an input, so it is applied to the active one only. Without an active
// input the new value just stays in the option's variable.
int changeHashCommentsSetting(CmdParam* param) {
    if (!cmdParamChanged(param)) return 0;
    if (InputInfo* input = getActiveInput()) setHashCommentsAllowed(input, *static_cast<uint8_t*>(param->variable));
    return 0;
}

// Answers the option messages for a text kept in two copies, current and saved. Say saved is
// "auto" and the user types "4": Read puts "4" in text, Changed answers 1, and then either Save
// copies "4" to saved or Restore puts "auto" back.
int keepOptionTextHandler(int message, CmdParam* param, void* arg) {
    auto* kept = static_cast<KeptOptionText*>(param->variable);
    // Without a record every message is answered with 0; a Read then takes no token from the
    // input.
    if (kept == nullptr) return 0;
    switch (message) {
    case kParamMsgRead: {
        // Read into a local buffer first, so a failed read leaves the current text as it was. It
        // has the size of the target, so the copy fits.
        char token[sizeof kept->text];
        if (readToken(token, sizeof token) < 0) return 1;
        strcpy_n(kept->text, token, sizeof kept->text);
        return 0;
    }
    // Hands out the saved copy, so a value that is typed but not yet saved is not shown. The
    // pointer leads into the record itself and its contents change with the next Save.
    case kParamMsgText:
        *static_cast<const char**>(arg) = kept->saved;
        return 0;
    // The comparison respects case: "Auto" against "auto" counts as a change.
    case kParamMsgChanged:
        return std::strcmp(kept->text, kept->saved) != 0;
    case kParamMsgSave:
        strcpy_n(kept->saved, kept->text, sizeof kept->saved);
        return 0;
    case kParamMsgRestore:
        strcpy_n(kept->text, kept->saved, sizeof kept->text);
        return 0;
    default:
        return 0;
    }
}

// ===========================================================================
// Stand-ins for the likelihood, consensus and resampling option declarations.
// ===========================================================================

int forceReinitML(CmdParam*) { return 0; }
// Like its neighbours it returns 0 without looking at the option, so the value stands as given.
int forceReinitPatML(CmdParam*) { return 0; }
int forceRecompress(CmdParam*) { return 0; }
int checkNGammaCat(CmdParam*) { return 0; }
int checkBtjkWtsOption(CmdParam*) { return 0; }
int checkJackFrac(CmdParam*) { return 0; }

// Adds the factory message to the base handler by emptying the current text. The saved copy stays
// until a Save, so Changed can report the difference in between.
int keepOptionTextFactoryHandler(int message, CmdParam* param, void* arg) {
    if (message == kParamMsgFactory) {
        if (auto* kept = static_cast<KeptOptionText*>(param->variable)) kept->text[0] = '\0';
        return 0;
    }
    return keepOptionTextHandler(message, param, arg);
}

// ===========================================================================
// Stand-ins for the quartet, import/export, external-program and simulation
// option declarations.
// ===========================================================================

namespace {

// As above, but the factory value is a given word. Only this one message is handled here; the rest
// goes to the base handler.
int keepOptionTextWithFactory(int message, CmdParam* param, void* arg, const char* factory) {
    if (message == kParamMsgFactory) {
        if (auto* kept = static_cast<KeptOptionText*>(param->variable))
            strcpy_n(kept->text, factory, sizeof kept->text);
        return 0;
    }
    return keepOptionTextHandler(message, param, arg);
}

} // namespace

// "auto" is kept as plain text; nothing here turns it into a thread count.
int readNthreadsParam(int message, CmdParam* param, void* arg) {
    return keepOptionTextWithFactory(message, param, arg, "auto");
}
int readThetaValue(int message, CmdParam* param, void* arg) {
    return keepOptionTextWithFactory(message, param, arg, "estimate");
}
int showSpeciesTreeDeprecated(CmdParam*) { return 0; }
KeptOptionText gTreeListOptionText;

// ===========================================================================
// Stand-ins for the tree, search, parsimony and distance option declarations.
// ===========================================================================

KeptOptionText gConstraintNameText;
KeptOptionText gNonpConstraintNameText;
// Both copies start as "1", so Changed answers 0 until something else is read. The other records
// start with two empty texts, which are equal as well.
KeptOptionText gTreeList1stText{"1", "1"};
KeptOptionText gDnaDistClassText;
KeptOptionText gDistancesFileText;
KeptOptionText gStarterOptionText;

// The same scheme with "Stepwise" as the factory text.
int getStarterOptions(int message, CmdParam* param, void* arg) {
    if (message == kParamMsgFactory) {
        if (auto* kept = static_cast<KeptOptionText*>(param->variable))
            strcpy_n(kept->text, "Stepwise", sizeof kept->text);
        return 0;
    }
    return keepOptionTextHandler(message, param, arg);
}

int forceAltParsPrep(CmdParam*) { return 0; }
int checkGoloboffK(CmdParam*) { return 0; }
int invalidateLenBound(CmdParam*) { return 0; }
int gapModeChange(CmdParam*) { return 0; }

// ===========================================================================
// Services the NEXUS object registry, the partitions and the list reader call.
// ===========================================================================
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "zek/base/int_set.h"

// Refills the uninformative and all-missing sets from the active data set's character flags; the
// three arguments are not used. Without data or flags it returns 0 and leaves the sets alone, and
// it returns 1 when the data check fails.
int prepareData(int, int, bool) {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || data->charFlags == nullptr) return 0;
    if (checkInitDataInfo(data) != 0) return 1;
    NexusObjects* reg = getNexObjs();
    RBSet* uninf = getNexObjSet(&reg->uninf, false);
    RBSet* allMissing = getNexObjSet(&reg->allMissing, false);
    // Both sets are emptied before the loop, so members from an earlier call do not remain.
    clearSet(uninf);
    clearSet(allMissing);
    for (uint32_t c = 0; c < data->nchar; ++c) {
        const uint32_t f = data->charFlags[c];
        // Eliminated characters go into neither set.
        if (f & kCharEliminated) continue;
        // Tests two bits at once: the character must be marked uninformative and not constant. One
        // with both bits set is left out.
        if ((f & (kCharUninformative | kCharConstant)) == kCharUninformative && uninf != nullptr)
            addItemToSet(uninf, c);
        // Independent of the test above, so a character without observed states can be in both
        // sets.
        if (data->nObsStates != nullptr && data->nObsStates[c] == 0 && allMissing != nullptr)
            addItemToSet(allMissing, c);
    }
    return 0;
}

void showCStatusSummary(int, DataInfo*, int (*)(const char*, ...)) {}
void releaseSiteRatesPartition(const NexObj*) {}

// ===========================================================================
// Stand-ins for the services character and taxon status and character types
// and weights call.
// ===========================================================================
#include <new>

#include "src/common/data/taxon_status.h"
#include "zek/base/memory.h"

// A negative answer cannot be mistaken for a real number of states.
int getParsCharNStates(const DataInfo*, uint32_t) { return -1; }

// The result is the memory error state after the update, not something the update returns.
int updateComputedCharSets(DataInfo* data) {
    updateStdCharsets(data);
    return memoryErrorHasOccurred();
}

void initTaxonStatus(DataInfo* data) {
    initTaxStatus(data);
}
// A token that has no entry comes back as the same pointer.
const char* mapTaxLabel(const char* token) {
    return mapStringUsingTransTable(getGlobalTaxLabelMap(), token);
}

#include <string>
#include <strings.h>
#include <vector>

// A plain list in the order of adding. The index is stored with each entry, but the lookup below
// does not use it.
struct TransTable {
    struct Entry {
        std::string key, value;
        int32_t index;
    };
    std::vector<Entry> entries;
};

// The capacity only reserves room; the table can grow beyond it.
TransTable* allocTransTable(uint32_t capacity) {
    auto* table = new (std::nothrow) TransTable;
    if (table != nullptr) table->entries.reserve(capacity);
    return table;
}
// Returns null so that the caller can clear its pointer in the same statement. A null table is
// allowed, since delete does nothing with it.
TransTable* deallocTransTable(TransTable* table) {
    delete table;
    return nullptr;
}
// The table must not be null. Duplicate keys are not checked: both entries stay and the lookup
// finds the first. Adding may move the entries, so a text obtained from an earlier lookup must not
// be used after it. Returns 1 when memory runs out.
int addEntryToTransTable(TransTable* table, const char* key, const char* value, int32_t index) {
    try {
        table->entries.push_back(TransTable::Entry{key, value, index});
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}
// The lookup walks through the list, so there is no index to build.
int hashTranslationTable(TransTable*) { return 0; }
// Finds the first entry whose key matches without regard to case. With key "t1" and value "Alpha",
// "T1" gives "Alpha", while "t9" comes back unchanged. The result belongs to the table or to the
// caller's text, so it must not be freed.
const char* mapStringUsingTransTable(const TransTable* table, const char* text) {
    if (table == nullptr) return text;
    for (const TransTable::Entry& entry : table->entries)
        if (strcasecmp(entry.key.c_str(), text) == 0) return entry.value.c_str();
    return text;
}
