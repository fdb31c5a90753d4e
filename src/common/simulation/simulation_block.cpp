// Simulation blocks: opening and closing, and the commands that describe the
// data-generating model (SimData, TrueTree, SiteModels, LocalRate,
// LocalModel, LocalPopsize, MigRate, MigProb, SimTitle).
#include "src/common/simulation/simulation_block.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "src/common/data/char_lists.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/models/model_list.h"
#include "src/common/simulation/simulation_internal.h"
#include "src/common/simulation/simulation_settings.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"

// Holds the one open simulation block in gSim and fills it from the user's commands.
// beginSimulation allocates the state, the command handlers parse their text into it, and
// endSimulation tears it down. The handlers reach the block through gSim and report an error when
// it is null. Settings given as command options pass first through the shared simOpt and count
// lists, which doSimDataCmd and doTrueTreeCmd reset, have filled by the option parser, then check
// and use to set up the block. Models are kept by name and trees as private buffers, so the block
// holds its own description of what to simulate.
SimData* gSim = nullptr;

namespace {

constexpr const char* kColonMsg =
    "Expecting colon (:) found '%c'.\tIt is possible that this is a downstream effect of an earlier "
    "formatting mistake.";
constexpr const char* kWeightMsg = "Expecting a proportion or weight; instead found '%s'";
constexpr const char* kEstimatedMsg =
    "Estimated parameters and/or empirical state frequencies are not allowed in models used for "
    "simulation.\tMake sure that all parameters of model '%s' are set to fixed values rather than "
    "\"estimate\" or \"empirical\".";

// Each entry holds its taxon set as a plain pointer, so clearing the vector alone would leak the
// sets. The list is empty and reusable afterwards.
void destroyLocalChanges(std::vector<LocalChange>& list) {
    for (LocalChange& c : list)
        destroySet(c.taxa);
    list.clear();
}

// Releases what the block owns through raw pointers; the vectors and strings go with the final
// delete. The MRCA labels in migrations come from the Nexus object list and are not freed here. A
// null block is accepted.
void destroySimData(SimData* sim) {
    if (sim == nullptr) return;
    sim->trueTree = destroyTree(sim->trueTree, 1);
    sim->unrootedTrueTree = destroyTree(sim->unrootedTrueTree, 1);
    sim->geneTree = destroyTree(sim->geneTree, 1);
    sim->trueTrees = destroyTreeBuffer(sim->trueTrees);
    destroyLocalChanges(sim->localModels);
    destroyLocalChanges(sim->localRates);
    destroyLocalChanges(sim->localPopsizes);
    destroySplitsList(sim->speciesSplitsRooted);
    destroySplitsList(sim->speciesSplitsUnrooted);
    destroyProgressWindow(sim->progress);
    // Takes the whole block as its argument, so it has to run before the delete below.
    destroySimModels(sim);
    delete sim;
}

// Reads "<n>" or "(<n1> <n2> ...)" into list.
int readCountList(SimCountList* list) {
    // Values are gathered in a local array and copied to the list only after the closing
    // parenthesis, so a bad entry leaves the earlier list untouched. "500" gives one value, "(100
    // 500)" gives two. "()" passes with count 0 and given set, which is why checkSimDataSettings
    // tests count for the lists its mode needs.
    char token[64];
    if (readToken(token, sizeof token) < 0) return 1;
    uint32_t values[kMaxSimCounts];
    uint32_t count = 0;
    const bool paren = std::strcmp(token, "(") == 0;
    for (;;) {
        if (paren) {
            if (readToken(token, sizeof token) < 0) return 1;
            if (std::strcmp(token, ")") == 0) break;
        }
        int32_t value = 0;
        // The capacity test comes before the store, so values is never written past its last slot.
        if (stringToInt(token, &value) != 0 || value < 1 || count == kMaxSimCounts)
            return errorMsg(0, "Expecting positive integer value, found: %s", token);
        values[count++] = uint32_t(value);
        if (!paren) break;
    }
    std::memcpy(list->values, values, sizeof(uint32_t) * count);
    list->count = count;
    list->given = true;
    return 0;
}

// Reads "taxon-list" after an entry's colon into a new set.
RBSet* readEntryTaxa(const char* terminators) {
    DataInfo* data = activeDataInfo();
    // The set is sized for all taxa of the active data set. The caller owns the result; on a
    // failed read the set is destroyed here and null is returned, so the caller has nothing to
    // free.
    RBSet* set = createSet(data->ntax);
    if (set == nullptr) return nullptr;
    if (readTaxaList(data, terminators, set, nullptr) != 0) return destroySet(set), nullptr;
    return set;
}

// Reads ":"; error 203 otherwise.
int readColon() {
    char token[128];
    if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 0) < 0) return 1;
    if (std::strcmp(token, ":") != 0) return errorMsg(203, kColonMsg, token[0]);
    return 0;
}

// After an entry: "," goes on, ";" ends (result 1 in *done).
int readEntrySeparator(bool* done) {
    char token[8];
    // Peeking leaves the first character of a following entry in place for the caller's next token
    // read.
    int c = peekNextChar(nullptr);
    if (c == ',') {
        readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 0);
        // Looks again after the comma, so a trailing comma before the semicolon, as in "0.5: A
        // B,;", still ends the list.
        c = peekNextChar(nullptr);
    }
    // A negative character means there is no more input and ends the list like a semicolon. The
    // semicolon is consumed here, so the caller must leave its loop without reading another.
    if (c == ';' || c < 0) {
        readSemicolon();
        *done = true;
    }
    return 0;
}

bool modelUsableForSimulation(const Model* model) {
    // A model passes only when nothing in it would have to be worked out from data. Only the first
    // frequency is inspected, because the empirical and estimate settings are marked there by a
    // special value in place of a number.
    if (countEstimatedModelParams(model) > 0 || model->empiricalFreqs ||
        (model->freqs != nullptr &&
         (model->freqs[0] == kFreqsEmpirical || model->freqs[0] == kFreqsEstimate))) {
        errorMsg(0, kEstimatedMsg, model->name);
        return false;
    }
    return true;
}

// LocalRate, LocalModel and LocalPopsize: value ":" taxon-list [","] ... ";".
enum class LocalKind { Model, Rate, Popsize };

// Shared parser of the three commands; kind picks the target list and how the value is read. For
// LocalRate "2.5: A B, 0.5: C;" the first pass stores rate 2.5 with the set {A, B} and the
// separator eats the comma; the second stores 0.5 with {C} and the semicolon sets done. Entries
// are appended, so a repeated command adds to the list, and entries read before an error stay in
// it.
int readLocalChanges(LocalKind kind, const char* command) {
    SimData* sim = gSim;
    if (sim == nullptr) return simulationBlockError(command);
    if (kind == LocalKind::Popsize && !sim->msCoalescent)
        return errorMsg(0, "The \"%s\" command is only meaningful for the multispecies coalescent model.",
                        command);
    std::vector<LocalChange>& list = kind == LocalKind::Model  ? sim->localModels
                                     : kind == LocalKind::Rate ? sim->localRates
                                                               : sim->localPopsizes;
    for (bool done = false; !done;) {
        char token[128];
        if (readSpecialToken(token, sizeof token, nullptr, ":;,=", nullptr, 0) < 0) return 1;
        if (isTokenSemicolon(token)) break;
        // Value initialisation leaves the fields of the other two commands at zero or empty.
        LocalChange change{};
        if (kind == LocalKind::Model) {
            const Model* model = findMatchingModel(token, true);
            if (model == nullptr) return 1;
            // The name is copied out of the model, so the entry does not depend on the Model
            // object staying alive.
            change.modelName = model->name;
        } else {
            double value = 0;
            // One clear message for a bad value: what it was meant to be.
            if (stringToDouble(token, &value) != 0 || value < 0)
                return errorMsg(0,
                                kind == LocalKind::Rate
                                    ? "Value \"%s\" for local rate scaling is not valid."
                                    : "Value \"%s\" for local population-size scaling is not valid.",
                                token);
            (kind == LocalKind::Rate ? change.rate : change.popsize) = value;
        }
        if (readColon() != 0) return 1;
        change.taxa = readEntryTaxa(",;");
        if (change.taxa == nullptr) return 1;
        // The copy in the list takes over the taxon set, which destroyLocalChanges frees later.
        list.push_back(change);
        if (readEntrySeparator(&done) != 0) return 1;
    }
    return 0;
}

// A migration tag: a taxon name or number, or an MRCA label.
int readMigrationTag(const char* token, int32_t* taxon, NexObj** label) {
    DataInfo* data = activeDataInfo();
    *taxon = findTaxNumFromString(token, nullptr, nullptr, data, int(data->ntax));
    *label = nullptr;
    // Taxa are tried first, so a tag that matches both a taxon and an MRCA label means the taxon.
    // On success exactly one of the two outputs identifies the tag: either taxon is at least 0, or
    // it is negative and label is not null.
    if (*taxon >= 0) return 0;
    *label = findMatchingNexObj(token, *nexObjListHead(kNexMRCAset));
    if (*label != nullptr) return 0;
    return errorMsg(0, "MigRate tag '%s' is neither a taxon name nor an MRCA label.", token);
}

int readMigrations(bool asProbability, const char* command) {
    SimData* sim = gSim;
    if (sim == nullptr) return simulationBlockError(command);
    if (!sim->msCoalescent)
        return errorMsg(0, "The \"%s\" command is only meaningful for the multispecies coalescent model.",
                        command);
    // One flag serves the whole block, so entries from MigRate and MigProb share a single reading
    // of their values, the one set by the latest command.
    sim->migrationAsProbability = asProbability;
    for (;;) {
        char token[128];
        if (readSpecialToken(token, sizeof token, nullptr, ":;,=", nullptr, 0) < 0) return 1;
        if (isTokenSemicolon(token)) break;
        // Commas between entries are optional; one that turns up where a value is expected is
        // skipped.
        if (std::strcmp(token, ",") == 0) continue;
        MigrationEntry entry{};
        if (stringToDouble(token, &entry.value) != 0)
            return errorMsg(0, "Migration rate value is invalid: '%s'.\tThis value should be numeric.",
                            token);
        if (readColon() != 0) return 1;
        // The direction signs are passed as break characters, so "0.1: A>B" needs no spaces: it
        // yields value 0.1, tag A, direction 1 and tag B.
        if (readSpecialToken(token, sizeof token, nullptr, "*<>;,", nullptr, 0) < 0) return 1;
        if (readMigrationTag(token, &entry.taxonA, &entry.labelA) != 0) return 1;
        char dir[8];
        if (readSpecialToken(dir, sizeof dir, nullptr, "*<>;,", nullptr, 0) < 0) return 1;
        if (std::strcmp(dir, "*") == 0)
            entry.direction = 0;
        else if (std::strcmp(dir, ">") == 0)
            entry.direction = 1;
        else if (std::strcmp(dir, "<") == 0)
            entry.direction = -1;
        else
            return errorMsg(0, "Expecting migration-direction indicator ('*', '>', or '<'), found '%c'\n",
                            dir[0]);
        if (readSpecialToken(token, sizeof token, nullptr, "*<>;,", nullptr, 0) < 0) return 1;
        if (readMigrationTag(token, &entry.taxonB, &entry.labelB) != 0) return 1;
        // A zero entry is still parsed in full, so its tags and direction are checked, but it is
        // not stored and does not switch migration on.
        if (entry.value == 0) continue;
        // The square matrix is allocated by the first nonzero entry and then kept. With 4 taxa
        // there are 7 nodes and so 49 zeros. Its size relies on nnodes, which doTrueTreeCmd sets
        // before it can turn the coalescent on.
        if (sim->migrationMatrix.empty()) sim->migrationMatrix.assign(size_t(sim->nnodes) * sim->nnodes, 0.0);
        sim->haveMigration = true;
        // The list is about to change, so matrix contents worked out from the earlier entries no
        // longer count as current.
        sim->migrationFilled = false;
        sim->migrations.insert(sim->migrations.begin(), entry);
    }
    return 0;
}

// Reads "(n1:p1 n2:p2 ...)" or "n" into gSim->treeNums.
int readTreeNumValue() {
    // Appends to treeNums without clearing it; doTrueTreeCmd empties the list before it starts
    // parsing options.
    SimData* sim = gSim;
    const uint32_t ntrees = numTreesInMainBuffer(nullptr);
    if (ntrees == 0)
        return errorMsg(
            0,
            "The '%s' option was requested for specifying a model (\"true\") tree, but no trees are "
            "currently in memory.\tYou need to provide the model trees in a 'Trees' block, or "
            "import a treefile containing trees with branch lengths.",
            "treeNum");
    char token[64];
    auto treeNumber = [&](const char* text, int32_t* n) {
        // The test for n below 1 comes before the cast, so a negative number cannot turn into a
        // large unsigned one. Tree numbers count from 1.
        if (stringToInt(text, n) != 0 || *n < 1 || uint32_t(*n) > ntrees)
            return errorMsg(
                0,
                "Invalid tree number specified: %s\tPlease use a number between 1 and the number of "
                "trees currently in memory (%d).",
                text, int(ntrees));
        return 0;
    };
    if (readSpecialToken(token, sizeof token, nullptr, "();:=,", nullptr, 0) < 0) return 1;
    if (std::strcmp(token, "(") != 0) {
        int32_t n = 0;
        if (treeNumber(token, &n) != 0) return 1;
        // A bare number needs no weight, since a single tree is always the one used.
        sim->treeNums.emplace_back(n, 1.0);
    } else {
        for (;;) {
            if (readSpecialToken(token, sizeof token, nullptr, "();:=,", nullptr, 0) < 0) return 1;
            if (std::strcmp(token, ")") == 0) break;
            int32_t n = 0;
            if (treeNumber(token, &n) != 0) return 1;
            if (readColon() != 0) return 1;
            if (readSpecialToken(token, sizeof token, nullptr, "();:=,", nullptr, 0) < 0) return 1;
            double w = 0;
            if (stringToDouble(token, &w) != 0 || w < 0) return errorMsg(0, kWeightMsg, token);
            sim->treeNums.emplace_back(n, w);
        }
    }
    double sum = 0;
    for (const auto& e : sim->treeNums)
        sum += e.second;
    // Turns the weights into proportions: "(1:1 2:3)" has the sum 4 and becomes 0.25 and 0.75. A
    // single tree gets 1 whatever weight was written. When all weights are zero each becomes 1,
    // which avoids dividing by zero.
    for (auto& e : sim->treeNums)
        e.second = sim->treeNums.size() == 1 || sum <= 0 ? 1.0 : e.second / sum;
    return 0;
}

} // namespace

// A const array at namespace scope is normally private to its file. The extern declaration in
// simulation_internal.h, included above, is what makes this one visible to the other simulation
// files.
const char* const gSpeciesTreeUnits[3] = {"substitutions/site", "N generations", "2N generations"};

int simulationBlockError(const char* command) {
    return errorMsg(0, "The \"%s\" command can only be issued from within a %s block.", command,
                    "simulation");
}

// ---- option handlers ----------------------------------------------------------

int readNSimChar(int message, CmdParam* param, void* arg) {
    // The option table passes the target list in param->variable, which lets one handler serve
    // several count options.
    auto* list = static_cast<SimCountList*>(param->variable);
    if (message == kParamMsgRead) return list != nullptr ? readCountList(list) : 1;
    if (message == kParamMsgText) *static_cast<const char**>(arg) = "-";
    return 0;
}

int readTrueTreeNum(int message, CmdParam*, void* arg) {
    if (message == kParamMsgRead) return gSim != nullptr ? readTreeNumValue() : 1;
    if (message == kParamMsgText) *static_cast<const char**>(arg) = "-";
    return 0;
}

// ---- block lifecycle ------------------------------------------------------------

int beginSimulation(int kind) {
    // Refusing a second block keeps gSim the sole owner of the open one; overwriting the pointer
    // would leak the first.
    if (gSim != nullptr) return errorMsg(0, "Simulation blocks are not allowed to be nested.");
    auto* sim = new SimData{};
    // Any kind other than 0 opens a two-state block.
    sim->kind = kind == 0 ? kSimDNA : kSimTwoState;
    // -1 means the replicate loop has not begun; inSimulationLoop tests for exactly this value.
    sim->rep = -1;
    // Remembered so that endSimulation can put output monitoring back as it was when the block
    // opened.
    sim->monitorAtOpen = monitoringOutput();
    sim->brlenScale = 1.0;
    sim->unitFactor = 1.0;
    sim->input = getActiveInput();
    // Has to be set before the model list is created, because the failure path calls
    // endSimulation, which finds the block through gSim.
    gSim = sim;
    setOutputActive(true);
    // Models defined before the block are not seen inside it.
    destroyModelList();
    if (createModelList() != 0) {
        endSimulation();
        return 1;
    }
    return 0;
}

bool inSimulationBlock() {
    return gSim != nullptr;
}

bool inSimulationLoop() {
    // True from the moment rep leaves -1, so it can be false while a block is open.
    return gSim != nullptr && gSim->rep != -1;
}

int getCurrentSimRep() {
    return gSim != nullptr ? gSim->rep : -1;
}

const ProgData* getSimulationProgress() {
    return gSim != nullptr ? gSim->progress : nullptr;
}

Tree* getSimTrueTree() {
    return gSim != nullptr ? gSim->trueTree : nullptr;
}

// Does nothing when no block is open, so callers such as endSimulationBlockIfRunning need not
// check first.
int endSimulation() {
    SimData* sim = gSim;
    if (sim == nullptr) return 0;
    setOutputMonitoring(sim->monitorAtOpen);
    // The tally is finished while gSim still points to the block and its data is intact.
    finishTally(sim, false);
    setOutputActive(false);
    // Cleared before the data is destroyed, so anything that asks for the current block during the
    // teardown sees none.
    gSim = nullptr;
    destroySimData(sim);
    return 0;
}

void endSimulationBlockIfRunning() {
    endSimulation();
}

void endSimulationForInput(const InputInfo* input) {
    // The block closes only if the ending input is a batch input and the very one that was active
    // when the block opened. The end of some other input leaves it running.
    if (gSim != nullptr && input != nullptr && input->batch && gSim->input == input) endSimulation();
}

void deallocAllSimulationData() {}

// ---- commands -------------------------------------------------------------------

int checkSimDataSettings(SimData* sim) {
    // Checks the options against the mode, then sets up the data type and copies the settings into
    // the block. given tells whether an option was written in this command, and count whether
    // there are values to use. Nothing in the block or the data set changes until all checks have
    // passed.
    if (simOpt.multilocus) {
        if (simNcharList.given)
            return errorMsg(
                0,
                "The '%s' option is not valid in \"multilocus\" mode.\tUse the '%s' and '%s' options "
                "instead, and remove '%s' from the '%s' command.",
                "nchar", "nloci", "nsitesPerLocus", "nchar", "SimData");
        if (simNlociList.count == 0 || simNsitesList.count == 0)
            return errorMsg(
                0,
                "In \"multilocus\" mode, you must specify values for both the number of loci ('%s') "
                "and the number of sites per locus ('%s')\tAdd these settings to the '%s' command.",
                "nloci", "nsitesPerLocus", "SimData");
    } else {
        if (simNlociList.given)
            return errorMsg(
                0,
                "The '%s' option is only valid in \"multilocus\" mode.\tUse the '%s' option instead, "
                "or specify '%s=yes' on the '%s' command.",
                "nloci", "nchar", "multilocus", "SimData");
        if (simNcharList.count == 0)
            return errorMsg(0,
                            "No character counts or sequence lengths were specified.\tUse the '%s' option of "
                            "the '%s' command.",
                            "nchar", "SimData");
    }
    DataInfo* data = activeDataInfo();
    // Binary SNPs are handled as two-state characters even in a DNA block. The nucleotide flags
    // are cleared because the active data set may still carry them from earlier use.
    if (sim->kind == kSimTwoState || simOpt.snpMode == kSnpBinary) {
        data->dataType = kDataTypeStandard;
        data->blockFlags &= ~(kDataIsDNA | kDataIsRNA | kDataIsNucleotide);
        std::strcpy(data->symbols, "01");
    } else {
        data->blockFlags |= kDataIsDNA | kDataIsNucleotide;
        data->dataType = kDataTypeDNA;
        std::strcpy(data->symbols, "ACGT");
    }
    sim->ntax = data->ntax;
    // A rooted binary tree with n tips has 2n - 1 nodes, so 5 taxa give 9. The test for zero taxa
    // matters because the arithmetic is unsigned and 2 * 0 - 1 would wrap to a huge count.
    sim->nnodes = sim->ntax > 0 ? 2 * sim->ntax - 1 : 0;
    // The arrays are copied whole whatever the mode; the counts decide what is used. A count of 0
    // for the mode not chosen hides leftover values.
    std::memcpy(sim->ncharList, simNcharList.values, sizeof sim->ncharList);
    sim->ncharCount = simOpt.multilocus ? 0 : simNcharList.count;
    std::memcpy(sim->nlociList, simNlociList.values, sizeof sim->nlociList);
    sim->nlociCount = simOpt.multilocus ? simNlociList.count : 0;
    std::memcpy(sim->nsitesList, simNsitesList.values, sizeof sim->nsitesList);
    sim->nsitesCount = simOpt.multilocus ? simNsitesList.count : 0;
    return 0;
}

int doSimDataCmd() {
    if (gSim == nullptr) return simulationBlockError("SimData");
    // Both modes go back to their defaults before parsing, so an option left out of this command
    // does not keep its setting from an earlier SimData.
    simOpt.multilocus = false;
    simOpt.snpMode = kSnpNo;
    simNcharList.count = simNlociList.count = 0;
    simNcharList.given = simNlociList.given = simNsitesList.given = false;
    if (getCmdParams(kListSimData, nullptr, nullptr) <= 0) return 1;
    return checkSimDataSettings(gSim);
}

// Replaces the model tree description of the block. The old trees go first, the options are reset
// and parsed, and then either trees from memory are cloned or an empty one-tree buffer is made for
// a generated tree. The failure paths after the reset leave trueTreeDefined false, so a
// half-processed command does not pass for a usable tree.
int doTrueTreeCmd() {
    SimData* sim = gSim;
    if (sim == nullptr) return simulationBlockError("TrueTree");
    if (sim->ntax == 0) return errorMsg(0, "Current setting of NTax=0 is invalid (missing TAXA block?)");
    sim->trueTrees = destroyTreeBuffer(sim->trueTrees);
    sim->trueTree = destroyTree(sim->trueTree, 1);
    sim->unrootedTrueTree = destroyTree(sim->unrootedTrueTree, 1);
    sim->trueTreeDefined = false;
    DataInfo* data = activeDataInfo();
    sim->trueTree = createTreeN(sim->ntax, data->ntax, 1);
    sim->unrootedTrueTree = createTreeN(sim->ntax, data->ntax, 1);
    if (sim->trueTree == nullptr || sim->unrootedTrueTree == nullptr) return 1;
    // Must precede getCmdParams, since the treeNum handler appends to this list while the options
    // are being read.
    sim->treeNums.clear();
    simOpt.source = kSourceUnset;
    simOpt.mscoalescent = false;
    simOpt.units = kUnitsSubstPerSite;
    simOpt.scaleBrlens = 1.0;
    simOpt.storeTrueTrees = false;
    simOpt.showTrueTrees = kShowTreesNo;
    simOpt.showGeneTrees = kShowTreesNo;
    simOpt.birthrate = 1.0;
    simOpt.deathrate = 0;
    simOpt.sampling = 1.0;
    simOpt.treeSeed = RNGSeed{};
    // An impossible height marks the option as not given; the check for generated trees below then
    // asks for it.
    simOpt.height = -1;
    simOpt.treeRep = kTreeRepSame;
    TreeBuf* main = getMainTreeBuffer(nullptr);
    const int read = getCmdParams(kListTrueTree, nullptr, nullptr);
    // The main buffer is made active again before the result is looked at, so it is restored after
    // a failed parse too.
    setActiveTreeBuffer(main);
    if (read <= 0) return 1;
    if (simOpt.source == kSourceUnset)
        return errorMsg(0, "You must specify a model tree type.\tUse the '%s' option of the '%s' command.",
                        "source", "TrueTree");
    if (simOpt.source == kSourceBD || simOpt.source == kSourceFixedBD)
        return errorMsg(0,
                        "True trees from the birth-death process (source=%s) are not available.\tUse "
                        "source=FixedYule for birth-death trees with sampling, or source=Yule.",
                        simOpt.source == kSourceBD ? "BD" : "FixedBD");
    if (simOpt.source == kSourceMemory) {
        sim->brlenScale = simOpt.scaleBrlens;
        sim->nTrueTrees = uint32_t(sim->treeNums.size());
        if (sim->nTrueTrees == 0)
            return errorMsg(0,
                            "No tree numbers were given in the '%s' command.\tUse the 'treeNum' option to "
                            "specify which tree(s) are to be used as model tree(s).",
                            "TrueTree");
        // Both this test and the branch length test look at the main buffer as a whole, not just
        // at the trees picked by treeNum.
        if (!areTreesRooted(main))
            return errorMsg(
                0,
                "\"True\" trees for simulation must be rooted.\tThe trees currently in memory are "
                "unrooted.  You need to either read in the trees as rooted trees or convert the "
                "current trees to rooted with the '%s' command (possibly using the %s=yes\" "
                "option).",
                "RootTrees", "userBrLens");
        if (!treeBufHasBranchLengths(main) || !haveUserBranchLengths())
            return errorMsg(
                0, "Trees used as true tree(s) for simulation must contain branch lengths.\tMake sure "
                   "that all user-input trees contain branch length information, and that every "
                   "branch is assigned a length.");
        // The clone keeps the model trees apart from the trees in memory, which later commands may
        // replace.
        sim->trueTrees = cloneTreeBuffer(main, true);
        setActiveTreeBuffer(main);
        if (sim->trueTrees == nullptr) return 1;
    } else {
        // scaleBrlens applies only to trees from memory; generated trees get their size from
        // height.
        sim->brlenScale = 1.0;
        if (simOpt.mscoalescent)
            return errorMsg(
                0, "Multispecies coalescent simulation is (currently) not permitted with true trees "
                   "obtained from Yule/birth-death process.\tYou must use a tree currently in memory "
                   "as the true tree.");
        if (simOpt.height <= 0)
            return errorMsg(0, "You must specify a (positive) tree height for Yule and birth-death models.");
        // Characters evolve one change at a time along the tree, so the work
        // grows with the height; a tree of this height already changes every
        // site many times over, and a taller one adds nothing but that work.
        constexpr double kMaxHeight = 1000;
        // Written as a negated comparison so that a height that is not a number fails here; it
        // would slip past the test for height <= 0, since comparisons with NaN are false. 1000
        // itself is accepted.
        if (!(simOpt.height <= kMaxHeight))
            return errorMsg(0,
                            "A tree height of %g substitutions per site is too large to simulate.\tThe "
                            "height may be at most %g, at which every site has already changed state many "
                            "times over.",
                            simOpt.height, kMaxHeight);
        if (simOpt.source == kSourceFixedYule) {
            // Equal rates are refused as well. The defaults, birth rate 1 and death rate 0, pass.
            if (simOpt.deathrate >= simOpt.birthrate)
                return errorMsg(0, "Lambda must exceed mu in the birth-death model.");
            // Work space with one slot per taxon.
            sim->birthDeathWork.assign(sim->ntax, 0.0);
        }
        sim->trueTrees = createTreeBuffer(sim->ntax, 1, 0);
        setActiveTreeBuffer(main);
        if (sim->trueTrees == nullptr) return 1;
        setRootededness(sim->trueTrees, true);
        sim->nTrueTrees = 1;
        sim->treeNums.emplace_back(1, 1.0);
    }
    // Set only once everything above has succeeded.
    sim->trueTreeDefined = true;
    sim->msCoalescent = simOpt.mscoalescent;
    sim->nnodes = 2 * sim->ntax - 1;
    return 0;
}

int doSiteModelsCmd() {
    SimData* sim = gSim;
    if (sim == nullptr) return simulationBlockError("SiteModels");
    // A new command replaces the earlier list, unlike LocalModel, LocalRate and LocalPopsize,
    // which add to theirs.
    sim->siteModels.clear();
    for (;;) {
        char token[128];
        if (readSpecialToken(token, sizeof token, nullptr, ":;,", nullptr, 0) < 0) return 1;
        if (isTokenSemicolon(token)) break;
        if (std::strcmp(token, ",") == 0) continue;
        Model* model = findMatchingModel(token, true);
        if (model == nullptr) return 1;
        if (!modelUsableForSimulation(model)) return 1;
        double weight = 1.0;
        // The weight is optional, and peeking keeps the next model's name unread when there is
        // none. "m1:2 m2, m3:0.5;" stores the weights 2, 1 and 0.5; they are kept as written and
        // not scaled to sum to 1 here.
        if (peekNextChar(nullptr) == ':') {
            readColon();
            if (readSpecialToken(token, sizeof token, nullptr, ":;,", nullptr, 0) < 0) return 1;
            if (stringToDouble(token, &weight) != 0 || weight < 0) return errorMsg(0, kWeightMsg, token);
        }
        sim->siteModels.push_back({model->name, weight, nullptr});
    }
    return 0;
}

int doLocalModelCmd() {
    return readLocalChanges(LocalKind::Model, "LocalModel");
}
int doLocalRateCmd() {
    return readLocalChanges(LocalKind::Rate, "LocalRate");
}
int doLocalPopsizeCmd() {
    return readLocalChanges(LocalKind::Popsize, "LocalPopsize");
}
int doMigProbCmd() {
    return readMigrations(true, "MigProb");
}
int doMigRateCmd() {
    return readMigrations(false, "MigRate");
}

int doSimTitleCmd() {
    SimData* sim = gSim;
    if (sim == nullptr) return simulationBlockError("SimTitle");
    char title[256];
    if (readToken(title, sizeof title) < 0) return 1;
    // A bare "SimTitle;" clears the title. Its semicolon has already been read, so this path
    // returns without skipping the rest of the command.
    if (isTokenSemicolon(title)) {
        sim->title[0] = '\0';
        return 0;
    }
    // Only the first token becomes the title; whatever follows it up to the end of the command is
    // skipped.
    strcpy_n(sim->title, title, sizeof sim->title);
    return skipRestOfCmd();
}

int setSimTimer() {
    if (gSim == nullptr) return simulationBlockError("SetTimer");
    gSim->timerTicks = getCPUTicks();
    return skipRestOfCmd();
}
