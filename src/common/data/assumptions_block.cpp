/*
 * Applies and saves the settings under which characters are analysed: their types, weights,
 * exclusions and ancestral states. Reading a block goes through processAssumptionsBlock, which
 * snapshots the data set and the current-set pointers, opens transactions for objects and user
 * types, and then either commits or rolls back and restores. The Assume command parses its options
 * first and then applies the sets named in the tag strings. Saving runs the other way: state held
 * in DataInfo and the registry is turned into NEXUS text through the auxiliary output, with one
 * scratch set lent to the writers that list characters.
 */
#include "src/common/data/assumptions_block.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "src/common/data/data_prep.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/rate_sets.h"
#include "src/common/data/set_commands.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/user_types.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/hooks.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"

namespace {

constexpr const char* kDefaultAssumFile = "untitled.nex";

// The length handed to doNexusBlock comes from std::size, so a new row needs no other change.
constexpr BlockCmdEntry kAssumCmds[] = {
    {"options", doAssumOptions}, {"usertype", doUsertypeCmd}, {"typeset", doTypesetCmd},
    {"wtset", doWtsetCmd},       {"exset", doExsetCmd},       {"ancstates", doAncStatesCmd},
    {"rateset", doRatesetCmd},   {"charset", doCharsetCmd},   {"taxset", doTaxsetCmd},
    {"title", skipBlockCmd},     {"link", skipBlockCmd},      {"comment", skipBlockCmd},
};

// The built-in type names as DefType writes them back, in table order.
constexpr const char* kBuiltinTypeNames[] = {"ord",      "unord",  "Dollo.up", "Dollo.dn", "irrev.up",
                                             "irrev.dn", "Wagner", "Dollo",    "irrev"};

// Looks a set name up in a list; error 406 with label when absent.
NexObj* findNamedSet(const char* name, NexObj* head, const char* label) {
    NexObj* obj = findMatchingNexObj(name, head);
    if (obj == nullptr) errorMsg(406, kMsg406, label, name);
    return obj;
}

// ---- the file SaveAssum writes ---------------------------------------------------

void putCurrentName(const NexObj* current) {
    // Without a current set nothing is printed. Otherwise the name goes into square brackets, a
    // NEXUS comment, because the definition itself is called untitled.
    if (current == nullptr) return;
    char quoted[64];
    auxPrintf("[%s] ", nexusizeString(current->name, quoted, sizeof quoted));
}

// Groups characters by weight. A weight not yet in done starts a group, which is collected by
// scanning onward from that character. For weights 1, 2, 1, 3 the groups are {0, 2}, {1} and {3};
// character 2 starts no group because weight 1 is already done.
void putWtset(const DataInfo* data, RBSet* scratch) {
    auxPrintf("    wtset *untitled ");
    putCurrentName(getNexObjs()->curWtset);
    auxPrintf("=");
    const uint32_t n = data->nchar;
    std::vector<float> done;
    for (uint32_t first = 0; first < n; ++first) {
        const float wt = data->weights[first].wt;
        bool seen = false;
        for (float d : done)
            seen = seen || d == wt;
        if (seen) continue;
        done.push_back(wt);
        clearSet(scratch);
        // Starting at first is enough: an earlier character with this weight would have put it
        // into done.
        for (uint32_t c = first; c < n; ++c)
            if (data->weights[c].wt == wt) addItemToSet(scratch, c);
        // The group's text uses the decimals of its first character, so characters that share a
        // weight but differ in decimals are written alike.
        char text[64];
        formatCharWt(wt, data->weights[first].decimals, text, sizeof text);
        // The comma goes before each group but the first, so none is left hanging ahead of the
        // semicolon.
        auxPrintf("%s %s:", done.size() == 1 ? "" : ",", text);
        putNexObjSetMembers(scratch, auxPrintf);
    }
    // The scratch set is shared with the writers that follow, so it is handed back empty.
    clearSet(scratch);
    auxPrintf(";\n");
}

// Eliminated characters are written as excluded too, so the saved list covers both status bits.
void putExset(const DataInfo* data, RBSet* scratch) {
    auxPrintf("    exset *untitled ");
    putCurrentName(getNexObjs()->curExset);
    auxPrintf("= ");
    clearSet(scratch);
    for (uint32_t c = 0; c < data->nchar; ++c)
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) addItemToSet(scratch, c);
    // An empty list is written as a bracketed comment, which a NEXUS reader skips.
    if (isSetEmpty(scratch))
        auxPrintf("[none]");
    else
        putNexObjSetMembers(scratch, auxPrintf);
    clearSet(scratch);
    auxPrintf(";\n");
}

// User types come before the type set, which may refer to them by name. Deleted taxa, the outgroup
// and the standard ancestor go into a second block because the ASSUMPTIONS command table has no
// delete, outgroup or assume entry.
void writeAssumptionsFile(const DataInfo* data, RBSet* scratch) {
    auxPrintf("#NEXUS \n\nbegin assumptions;\n");
    auxPrintf("    [!Assumptions saved by VORN on %s]\n", getDateTimeString());
    putActiveUsrTypes(data);
    putTypeset(data, scratch);
    putWtset(data, scratch);
    putExset(data, scratch);
    // The standard ancestor is built in, so it is selected by an assume command; another ancestor
    // has to be written out as a definition inside the first block.
    const bool standard = usingStdAncestor();
    if (!standard) putAncstates(scratch, data);
    auxPrintf("end;\n");
    auxPrintf("\nbegin VORN;\n");
    putTaxList(data->deletedTaxa, "delete", auxPrintf);
    putTaxList(data->outgroup, "outgroup", auxPrintf);
    if (standard) auxPrintf("    assume ancstates=standard;\n");
    auxPrintf("end;\n");
}

// What the commands of an ASSUMPTIONS block change besides the objects they
// define: starred sets and OPTIONS apply at once (exclusions, weights,
// character types, the ancestor, the default type) and make themselves the
// current sets.  A block that fails puts all of it back.
struct AssumptionEffects {
    // An owned copy, released by the destructor. It stays null when the data set has no exclusion
    // set, and restore then leaves the live set alone.
    RBSet* excluded = nullptr;
    std::vector<uint32_t> flags;
    std::vector<CharWeight> weights;
    std::vector<UserType*> userTypes;
    std::vector<uint8_t> ancStates;
    // These are plain pointers into the registry, not copies, so they are usable only while the
    // objects they point to exist.
    NexObj* curTypeset = nullptr;
    NexObj* curCodonPosSet = nullptr;
    NexObj* curWtset = nullptr;
    NexObj* curExset = nullptr;
    NexObj* curAncStates = nullptr;
    int32_t defaultType = 0;

    ~AssumptionEffects() { destroySet(excluded); }

    // 0, or 1 on memory failure.
    int take(const DataInfo* data) {
        const uint32_t n = data->nchar;
        // The clone is the one step whose failure is reported. It comes first, so a failing take
        // has copied nothing else.
        if (data->excludedChars != nullptr && (excluded = cloneSet(data->excludedChars)) == nullptr) return 1;
        // An array the data set lacks leaves its vector empty, and the size checks in restore then
        // skip it.
        if (data->charFlags != nullptr) flags.assign(data->charFlags, data->charFlags + n);
        if (data->weights != nullptr) weights.assign(data->weights, data->weights + n);
        if (data->userTypes != nullptr) userTypes.assign(data->userTypes, data->userTypes + n);
        if (data->ancStates != nullptr) ancStates.assign(data->ancStates, data->ancStates + n);
        const NexusObjects* reg = getNexObjs();
        curTypeset = reg->curTypeset;
        curCodonPosSet = reg->curCodonPosSet;
        curWtset = reg->curWtset;
        curExset = reg->curExset;
        curAncStates = reg->curAncStates;
        defaultType = getDefaultCharType();
        return 0;
    }

    // After the objects of the block were taken back (so that the saved
    // current sets exist again).
    void restore(DataInfo* data) {
        // Each array is copied back only when its snapshot has exactly nchar entries, so a changed
        // character count cannot lead to a copy of the wrong length.
        const uint32_t n = data->nchar;
        if (data->charFlags != nullptr && flags.size() == n)
            std::copy(flags.begin(), flags.end(), data->charFlags);
        if (data->weights != nullptr && weights.size() == n)
            std::copy(weights.begin(), weights.end(), data->weights);
        if (data->userTypes != nullptr && userTypes.size() == n)
            std::copy(userTypes.begin(), userTypes.end(), data->userTypes);
        if (data->ancStates != nullptr && ancStates.size() == n)
            std::copy(ancStates.begin(), ancStates.end(), data->ancStates);
        if (data->excludedChars != nullptr && excluded != nullptr) copySet(excluded, data->excludedChars);
        setDefaultCharType(defaultType);
        // Derived results are marked stale or recomputed only after the arrays are back;
        // initCharInclusionFlags, for one, reads the restored charFlags.
        setNeedParsPrep(3);
        forceCharInitialization(data);
        initCharInclusionFlags(data);
        setWtFlags(data, 4);
        invalidateSitePatterns(data);
        setPatternWeightsValid(false);
        NexusObjects* reg = getNexObjs();
        reg->curTypeset = curTypeset;
        reg->curCodonPosSet = curCodonPosSet;
        reg->curWtset = curWtset;
        reg->curExset = curExset;
        reg->curAncStates = curAncStates;
    }
};

} // namespace

int processAssumptionsBlock() {
    const DataInfo* data = activeDataInfo();
    if (data == nullptr || (data->blockFlags & kDataHasChars) == 0)
        return errorMsg(330, kMsg330, "ASSUMPTIONS");
    // A block that fails takes back what it defined and what it applied.
    AssumptionEffects before;
    // The snapshot precedes both transactions, so a memory failure here returns with nothing to
    // roll back.
    if (before.take(data) != 0) return 1;
    beginNexObjTransaction();
    beginUserTypeTransaction();
    // The handlers change live data while the block is being read, so whether to keep or undo the
    // changes can be decided only from the final result.
    const int result = doNexusBlock("ASSUMPTIONS", kAssumCmds, int(std::size(kAssumCmds)));
    if (result != 0) {
        rollbackNexObjTransaction();
        rollbackUserTypeTransaction();
        before.restore(activeDataInfo());
    } else {
        commitNexObjTransaction();
        commitUserTypeTransaction();
    }
    return result;
}

int doAssumOptions() {
    const int result = getCmdParams(kListAssumOptions, nullptr,
                                    zek_io.errorStop ? nullptr : "in OPTIONS command of ASSUMPTIONS block");
    // Zero and negative results both give 1 here, whereas doSaveAssumCmd lets a negative one pass.
    return result <= 0 ? 1 : 0;
}

// Compares the typed text with the built-in names in turn. On a match the table's spelling
// replaces the text and the code of that type becomes the default.
int checkDeftype(CmdParam* param) {
    auto* text = static_cast<char*>(param->variable);
    if (text == nullptr) return 0;
    for (const char* name : kBuiltinTypeNames) {
        if (stringCompare(text, name, 0) != 0) continue;
        const int32_t code = builtInCharTypeCode(name);
        strcpy_n(text, name, kParamTextSize);
        // Naming the type already in force changes nothing, so the current type set and the
        // parsimony preparation survive. A real change reapplies the default to the characters and
        // leaves no type set current.
        if (code != getDefaultCharType()) {
            setDefaultCharType(code);
            setNeedParsPrep(kParsPrepFullRepack);
            if (DataInfo* data = activeDataInfo(); data != nullptr && data->charFlags != nullptr)
                applyDefltCharType(nullptr, data);
            getNexObjs()->curTypeset = nullptr;
        }
        return 0;
    }
    // The option mechanism puts the previous text back; the default type
    // stays the one that text names.
    return errorMsg(401, "Unknown type \"%s\" specified for 'DefType'.", text);
}

// The tags are emptied before parsing, so one that is non-empty afterwards was named in this
// command. Sets are applied in the order type, weight, exclusion; a name that is not found ends
// the command with the earlier ones still in force.
int doAssumeCmd() {
    typesetTag[0] = wtsetTag[0] = exsetTag[0] = '\0';
    if (getCmdParams(kListAssume, nullptr, nullptr) <= 0) return 1;
    DataInfo* data = activeDataInfo();
    NexusObjects* reg = getNexObjs();
    if (typesetTag[0] != '\0') {
        NexObj* typeset = findNamedSet(typesetTag, reg->typeSets, "Type-set");
        if (typeset == nullptr || applyTypeset(typeset, data, true) != 0) return 1;
    }
    if (wtsetTag[0] != '\0') {
        NexObj* wtset = findNamedSet(wtsetTag, reg->wtSets, "Weight-set");
        if (wtset == nullptr) return 1;
        applyWtset(wtset, data, true);
    }
    if (exsetTag[0] != '\0') {
        NexObj* exset = findNamedSet(exsetTag, reg->exSets, "Exclusion-set");
        if (exset == nullptr || applyExset(exset, data) != 0) return 1;
    }
    return 0;
}

int doSaveAssumCmd() {
    DataInfo* data = activeDataInfo();
    // Preparation runs before the file is opened, so data that cannot be prepared never reach the
    // writing step.
    if (data == nullptr || prepareData(getOptimalityCriterion(), 0, false) != 0) return 1;
    RBSet* scratch = createSet(data->nchar);
    if (scratch == nullptr) return 1;
    // The default fills in only when no name is held, so a name kept from an earlier save stays
    // the proposal.
    if (settingsFlnam[0] == '\0') strcpy_n(settingsFlnam, kDefaultAssumFile, sizeof settingsFlnam);
    // Cleared so that a replace choice made for an earlier command does not carry over to this
    // file.
    gReplaceFile = false;
    // Starts as failure. Only a successful close or a mere listing of the options sets it to 0, so
    // a missing name or a file that does not open needs no assignment of its own.
    int result = 1;
    // Chosen from a menu, a Save dialog names the file; typed, the options
    // are read.
    const int read = getCmdParamsOrDialog(kListSaveAssum);
    if (read < 0) result = 0; // "saveassum ?;" lists the options: not an error
    if (read > 0) {
        if (settingsFlnam[0] == '\0') {
            errorMsg(129, kMsg129);
        } else if (AuxOut* writer = openAuxOutStream(settingsFlnam, replaceChoice(&gReplaceFile), false)) {
            setStatusText("Saving current assumptions to file...");
            writeAssumptionsFile(data, scratch);
            // The path is copied while the writer is open, because it is printed after
            // closeAuxOutStream has ended it.
            char shown[kDisplayPathBufferSize];
            strcpy_n(shown, auxPathnameForDisplay(writer, 255), sizeof shown);
            // Written only once the file is complete and in place.
            result = closeAuxOutStream(writer) != 0 ? 1 : 0;
            if (result == 0) myprintf("\nCurrent assumptions written to file: %s\n", shown);
        }
    }
    destroySet(scratch);
    return result;
}
