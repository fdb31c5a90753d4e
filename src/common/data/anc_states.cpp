/*
 * Reads, stores, selects, shows and writes sets of ancestral states, each held as one state code
 * per character in the payload of a named object. A definition command creates the object, fills
 * its payload from either a vector or a grouped list, and links it into the registry only once it
 * has parsed completely. The registry's current pointer is the shared state: the command, the
 * option handler and applyAnc move it, and the lookups, the display and the file writer read
 * through it. Selecting another set can invalidate prepared parsimony data, so several of these
 * paths also request a full repack.
 */
#include "src/common/data/anc_states.h"

#include <cstring>
#include <string>

#include "src/common/data/engine_calls.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/set_commands.h"
#include "src/common/data/set_menus.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/thread/command_thread.h"

namespace {

// The current ancestral states when the option list was opened (action 8).
NexObj* orig_anc = nullptr;

// The alternative missing symbol and the gap symbol count only when nonzero, since zero means the
// data set defines none.
bool isValidAncSymbol(const DataInfo* data, int c) {
    return c == data->missingSym || (data->missingSymAlt != 0 && c == data->missingSymAlt) ||
           (data->gapSym != 0 && c == data->gapSym) || stateDex(data, c) >= 0;
}

int invalidSymbol(int c) {
    return errorMsg(324, "Invalid character state '%c' in 'AncStates'.", c);
}

// Expects exactly nchar symbols and then a semicolon, so with three characters "01;" fails at the
// early semicolon. Codes are stored as they are read, so a failure leaves the array partly filled.
int readVectorBody(DataInfo* data, uint8_t* states) {
    for (uint32_t c = 0; c < data->nchar; ++c) {
        const int ch = readNextDarkChar(nullptr);
        if (ch < 0) return errorMsg(114, "%s", kMsg114);
        if (ch == ';') return errorMsg(118, "%s", kMsg118);
        if (!isValidAncSymbol(data, ch)) return invalidSymbol(ch);
        const int code = stateSymbolToCode(data, ch, -1, int(c));
        if (code == kCellError) return 1;
        states[c] = static_cast<uint8_t>(code);
    }
    return readSemicolon();
}

// Reads comma-separated groups of the form symbol, colon, character list, up to a semicolon. For
// example, "0: 1 2, 1: 4;" over four characters gives the first two state 0 and the last state 1,
// and leaves the third missing.
int readStandardBody(DataInfo* data, uint8_t* states, RBSet* listed) {
    // The code nsym stands for missing, one past the last real state: with symbols "01" the states
    // are 0 and 1 and missing is 2. Filling first gives unlisted characters a defined value.
    std::memset(states, int(data->nsym), data->nchar);
    RBSet* remainder = data->charWork1;
    if (remainder != nullptr && fillSet(remainder, data->nchar) != 0) return 1;
    for (;;) {
        char symbol[4];
        // The buffer has room for more than one character so that an overlong symbol is detected
        // below instead of being taken for its first letter.
        if (readToken(symbol, sizeof symbol) < 0) return 1;
        if (symbol[1] != '\0') return errorMsg(325, "Invalid 'AncStates' definition.");
        if (!isValidAncSymbol(data, symbol[0])) return invalidSymbol(symbol[0]);
        const int colon = readNextDarkChar(nullptr);
        if (colon != ':') return errorMsg(203, kMsg203, colon < 0 ? ' ' : colon);
        if (readCharList(data, nullptr, listed, remainder, false, nullptr) != 0) return 1;
        const int first = smallestSetMember(listed);
        // An empty list yields a negative member and changes nothing. Otherwise the symbol is
        // converted once, against the lowest listed character, and that code is used for the whole
        // group.
        if (first >= 0) {
            const int code = stateSymbolToCode(data, symbol[0], -1, first);
            if (code == kCellError) return 1;
            SetIter it;
            for (int32_t c = setIterFirst(listed, &it); c >= 0; c = setIterNext(&it))
                states[c] = static_cast<uint8_t>(code);
        }
        const int next = readNextDarkChar(nullptr);
        if (next == ';') return 0;
        if (next != ',') return 1;
    }
}

int ancStatesOutputThread(void* arg) {
    return ancStatesOutputProc(static_cast<NexObj*>(arg));
}

} // namespace

// The payload must already have room for nchar codes; it may be null only when there are no
// characters. Both work sets are emptied on success and failure alike, because they are shared
// scratch space.
int setAncStates(DataInfo* data, NexObj* obj, bool vector) {
    auto* states = static_cast<uint8_t*>(obj->payload);
    if (data == nullptr || (states == nullptr && data->nchar != 0)) return 1;
    RBSet* listed = getScratchCharSet(data);
    const int result = vector ? readVectorBody(data, states) : readStandardBody(data, states, listed);
    clearSet(listed);
    clearSet(data->charWork1);
    return result;
}

int doAncStatesCmd() {
    if (!doingNexusBlock()) setStatusText("Defining ancestral states...");
    DataInfo* data = activeDataInfo();
    std::string name;
    bool star = false;
    uint32_t fmt = 0;
    const int head = readTagAndFmt("AncStates", kFmtWordsStdVec, name, &star, &fmt);
    // A positive result is an error, while a negative one ends the command early as a success.
    if (head != 0) return head > 0 ? 1 : 0;
    const int vector = readVectorFmtSetting(fmt, kFmtStandard, kFmtVector, 0);
    if (vector < 0) return 1;
    if (stringCompare(name.c_str(), "standard", 0) == 0)
        return errorMsg(326, "You cannot redefine the \"standard\" ancestor.");
    NexObj* obj = createNexObj(name.c_str(), kNexAncStates);
    if (obj == nullptr) return 1;
    // The object is not linked yet, so on failure it must be destroyed here, and the registry
    // never sees a half-read definition.
    if (setAncStates(data, obj, vector == 1) != 0) {
        destroyNexObj(obj, kNexAncStates);
        return 1;
    }
    // A starred definition becomes the current one at once, which makes the packed parsimony data
    // stale.
    if (star) {
        getNexObjs()->curAncStates = obj;
        setNeedParsPrep(kParsPrepFullRepack);
    }
    linkUserNexObj(obj, "AncStates", warnOnRedefinition());
    requestSetMenuUpdate(kSetMenuAncStates);
    return 0;
}

// Option handler driven by messages: save records the current set, read replaces it, and restore
// puts the saved one back. Echo prints the option only if the choice differs from the saved one.
int getAncStParm(int message, CmdParam* param, void* arg) {
    NexusObjects* reg = getNexObjs();
    switch (message) {
    case kParamMsgRead: {
        std::string token;
        if (readLongToken(token, nullptr, nullptr, nullptr, 0) < 0) return 1;
        NexObj* obj = findMatchingNexObj(token.c_str(), reg->ancStates);
        if (obj == nullptr) return errorMsg(901, "Ancestor \"%s\" is unknown.", token.c_str());
        // A repack is requested only when the choice differs from the saved set and the search
        // includes the ancestor.
        if (obj != orig_anc && searchIncludesAncestor()) setNeedParsPrep(kParsPrepFullRepack);
        reg->curAncStates = obj;
        return 0;
    }
    case kParamMsgText:
        *static_cast<const char**>(arg) = getCurrentAncStatesName();
        return 0;
    case kParamMsgSave:
        orig_anc = activeDataInfo() != nullptr ? reg->curAncStates : nullptr;
        return 0;
    case kParamMsgRestore:
        if (activeDataInfo() != nullptr) reg->curAncStates = orig_anc;
        return 0;
    case kParamMsgEcho:
        if (reg->curAncStates != orig_anc && reg->curAncStates != nullptr) {
            char quoted[256];
            myprintf(" %s=%s", param->keyword,
                     nexusizeString(reg->curAncStates->name, quoted, sizeof quoted));
        }
        return 0;
    default:
        return 0;
    }
}

// A null obj just clears the selection, without forgetting the last tree or requesting a repack.
void applyAnc(NexObj* obj, bool show) {
    if (obj != nullptr) {
        forgetLastTreeOptimized();
        setNeedParsPrep(kParsPrepFullRepack);
        if (show) myprintf("\nAncestral states reset to '%s'\n", obj->name);
    }
    getNexObjs()->curAncStates = obj;
}

bool usingStdAncestor() {
    NexusObjects* reg = getNexObjs();
    // The standard ancestor is embedded in the registry, so it is recognised by address, not by
    // name.
    return reg->curAncStates == &reg->standard;
}

const uint8_t* getCurrentAncStatesData() {
    const NexObj* current = getNexObjs()->curAncStates;
    return current != nullptr ? static_cast<const uint8_t*>(current->payload) : nullptr;
}

const char* getCurrentAncStatesName() {
    return getNexObjName(getNexObjs()->curAncStates);
}

uint32_t getCurrentAncStatesNum() {
    NexusObjects* reg = getNexObjs();
    return nexObjRefToNum(reg->curAncStates, reg->ancStates);
}

// Only the pointer is replaced; an earlier array is not freed here.
void setAncstatesArray(NexObj* obj, uint8_t* array) {
    if (obj != nullptr) obj->payload = array;
}

// The user's selection applies to the active data set only. Other data sets, and an active one
// whose selection has no states, use the array stored with the data.
const uint8_t* ancStatesInForce(const DataInfo* data) {
    if (data == nullptr) return nullptr;
    if (data == activeDataInfo())
        if (const uint8_t* current = getCurrentAncStatesData()) return current;
    return data->ancStates;
}

int showAncStates(int menuIndex) {
    NexObj* obj = nullptr;
    if (whichNexObj(menuIndex, getNexObjs()->ancStates, "Ancestral-states", &obj, true) != 0) return 1;
    return runOutputThread(ancStatesOutputThread, obj);
}

int ancStatesOutputProc(NexObj* obj) {
    NexusObjects* reg = getNexObjs();
    NexObj* saved = reg->curAncStates;
    // The display is pointed at obj by switching the current set for the duration of the call;
    // null shows the current one. The old selection must be put back whatever the result.
    if (obj != nullptr) reg->curAncStates = obj;
    const int result = showDataMatrix(5, false);
    reg->curAncStates = saved;
    return result;
}

// Writes the current states in the grouped form readStandardBody accepts, starred so that reading
// them back selects them. The real name appears only inside a bracketed comment. With symbols "01"
// and codes 0, 0, 1, 2, the missing group holds the fourth character, group 0 the first two and
// group 1 the third.
void putAncstates(RBSet* scratch, const DataInfo* data) {
    const uint8_t* states = getCurrentAncStatesData();
    char quoted[64];
    auxPrintf("    ancstates *untitled [%s] =",
              nexusizeString(getCurrentAncStatesName(), quoted, sizeof quoted));
    bool first = true;
    auto putGroup = [&](int symbol, int code) {
        clearSet(scratch);
        for (uint32_t c = 0; states != nullptr && c < data->nchar; ++c)
            if (states[c] == code) addItemToSet(scratch, c);
        // Empty groups are skipped before `first` changes, so commas appear only between groups
        // actually written.
        if (isSetEmpty(scratch)) return;
        auxPrintf("%s %c:", first ? "" : ",", symbol);
        putNexObjSetMembers(scratch, auxPrintf);
        first = false;
    };
    putGroup(data->missingSym, int(data->nsym));
    for (uint32_t i = 0; i < data->nsym; ++i)
        putGroup(static_cast<unsigned char>(data->symbols[i]), int(i));
    // A gap as ancestral state is written too, so that the file restores it.
    if (data->gapSym != 0) putGroup(data->gapSym, kCellGap);
    clearSet(scratch);
    auxPrintf(";\n");
}
