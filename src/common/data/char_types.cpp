/*
 * Assigns types and weights to characters, either in the data set itself or, when a type set or
 * weight set is passed, in that object's arrays. Types and weights each have a list form, "value:
 * characters" entries up to a semicolon, and a vector form with one value per character. Type
 * names are resolved to a code plus an optional user type, and set1CharType checks and stores
 * them; weight tokens pass through makeCharWtFromString or are computed by calcScaledWt. Changes
 * to the data set end in afterCharTypeChange or afterWtsChange, which mark derived results stale.
 * The save functions keep a single snapshot, to be taken before the matching restore.
 */
#include "src/common/data/char_types.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "src/common/data/anc_states.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/user_types.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

namespace {

// Bounds weight tokens and the "vector" keyword; type names are read into a std::string instead,
// so this limit does not apply to them.
constexpr int kTokenSize = 129;

struct BuiltInType {
    const char* name;
    int32_t code;
};
// Searched from the top ignoring case. Several names share a code: "Wagner" equals "ord", and
// "Dollo" and "irrev" without a suffix mean the up direction, because kCharDown is absent from
// their codes.
constexpr BuiltInType kBuiltInTypes[] = {
    {"ord", kCharOrdered},           {"unord", kCharUnordered},
    {"Dollo.up", kCharDollo},        {"Dollo.dn", kCharDollo | kCharDown},
    {"irrev.up", kCharIrreversible}, {"irrev.dn", kCharIrreversible | kCharDown},
    {"Wagner", kCharOrdered},        {"Dollo", kCharDollo},
    {"irrev", kCharIrreversible},
};

// One flag for the whole program, not one per data set. Any weight change made through
// afterWtsChange clears it; it becomes true again through setPatternWeightsValid.
bool gPatternWeightsValid = false;
// The wtset that was current when the weights were saved.
NexObj* gSavedWtset = nullptr;

NexusObjects* registry() {
    return getNexObjs();
}

// A negative found means that no character could be read; a blank stands in for it so that the
// message still gets a printable character.
int colonError(int found) {
    return errorMsg(203, kMsg203, found < 0 ? ' ' : found);
}

// The user type of that name (ignoring case) in data's list, or null.
UserType* userTypeNamed(const DataInfo* data, const char* name) {
    for (UserType* type = data->userTypeList; type != nullptr; type = type->next)
        if (strcasecmp(type->name, name) == 0) return type;
    return nullptr;
}

// Stores one entry of a type set's payload (type codes and user types).
void storeTypesetType(NexObj* typeset, uint32_t c, int32_t code, UserType* userType) {
    // Either array may be absent from the type set, and an absent one is skipped. A built-in type
    // stores a null user type, which overwrites one left from an earlier assignment.
    if (typeset->typeCodes != nullptr) typeset->typeCodes[c] = code;
    if (typeset->payload != nullptr) static_cast<UserType**>(typeset->payload)[c] = userType;
}

// Reads the next non-blank character, which must be ':'.  0, or 1 after error 203.
int readColon() {
    const int c = readNextDarkChar(nullptr);
    return c == ':' ? 0 : colonError(c);
}

// Without a registry the answer is false, so the caller goes on to test the observed symbols.
bool isInAllMissing(uint32_t c) {
    NexusObjects* objects = registry();
    return objects != nullptr && isItemInSet(getNexObjSet(&objects->allMissing, false), c);
}

// A type without a symbol list defines nothing, so every symbol is then reported as undefined.
// Case matters only when respectCase is set, in line with how the matrix symbols are compared.
bool symbolInUserType(const UserType* type, char symbol, bool respectCase) {
    for (const char* p = type->symbols; p != nullptr && *p != '\0'; p++)
        if (sameStateSymbol(static_cast<unsigned char>(*p), static_cast<unsigned char>(symbol), respectCase))
            return true;
    return false;
}

// The first observed symbol of character c that the user type does not
// define (the gap symbol is skipped unless checkGap), or 0.
char undefinedStmSymbol(const DataInfo* data, uint32_t c, const UserType* type, bool checkGap) {
    const char* observed = data->obsSymbols != nullptr ? data->obsSymbols[c] : nullptr;
    // An entirely missing character (no observed state) takes any user type,
    // also before the AllMissing set has been filled.
    const bool noStates = data->nObsStates != nullptr && data->nObsStates[c] == 0;
    if (observed == nullptr || noStates || isInAllMissing(c)) return 0;
    for (const char* p = observed; *p != '\0'; p++) {
        // gapSym 0 means that no gap symbol is set, so nothing is skipped then.
        if (!checkGap && data->gapSym != 0 && *p == char(data->gapSym)) continue;
        if (!symbolInUserType(type, *p, data->respectCase)) return *p;
    }
    return 0;
}

// Hands back the result of errorMsg, so callers can return it directly as their own failure.
int reportStmIncompatible(const DataInfo* data, uint32_t c, const UserType* type, char symbol) {
    return errorMsg(412,
                    "Character %s is not compatible with usertype \"%s\" (state '%c' is not defined in the "
                    "stepmatrix).",
                    makeOutputCharLabel(data, int(c), 0), type->name, symbol);
}

// After a character's type changed.
void afterCharTypeChange(const DataInfo* data) {
    // A new type alters how characters are packed, so the parsimony data need a full repack, not
    // just the weight update that afterWtsChange requests. Distances are dropped only when the
    // standard distance in use depends on the data.
    setNeedParsPrep(kParsPrepFullRepack);
    if (isStandardDistanceOnData(data)) invalidateDistances();
}

// Resolves a type name: a user type first, then the built-in names.  0, or
// 1 after error 414.
int resolveTypeName(const DataInfo* data, const char* name, int32_t* code, UserType** userType) {
    *userType = userTypeNamed(data, name);
    // A user type hides a built-in type of the same name. One with a root is a character-state
    // tree and is coded as ordered plus the tree bit; one without a root is a plain stepmatrix.
    if (*userType != nullptr) {
        *code = (*userType)->root != nullptr ? (kCharOrdered | kCharStateTree) : kCharStepMatrix;
        return 0;
    }
    *code = builtInCharTypeCode(name);
    // Built-in codes are not negative, which leaves -1 free as the mark for an unknown name.
    if (*code >= 0) return 0;
    return errorMsg(414,
                    "Character type \"%s\" is unrecognized.\tMake sure that the character type is one of the "
                    "predefined types or has been defined as a user-type",
                    name);
}

// Reads one type name per character in matrix order. A semicolon may come early, and the
// characters after that point keep the type they had. In both cases the semicolon is still unread
// on return, whereas setCharTypesList consumes it.
int setCharTypesVector(NexObj* typeset, DataInfo* data) {
    std::string text; // type names have any length
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (readLongToken(text, nullptr, nullptr, nullptr, 0) < 0) return 1;
        const char* token = text.c_str();
        if (isTokenSemicolon(token)) {
            putCharBack(';');
            return 0;
        }
        int32_t code = 0;
        UserType* userType = nullptr;
        if (resolveTypeName(data, token, &code, &userType) != 0) return 1;
        // Assignment happens as the names are read, so a failure here leaves the earlier
        // characters with their new types. A caller that needs to undo this must have called
        // saveCharTypes first.
        if (set1CharType(int(c), code, userType, data, typeset) != 0) return 1;
    }
    return 0;
}

// Reads entries such as "ord: 1-5, Dollo: 7" up to the semicolon. The two sets are work areas that
// belong to the data set, so nothing called from this loop may use charWork1 or charWork3 for its
// own purposes.
int setCharTypesList(NexObj* typeset, DataInfo* data) {
    RBSet* remainder = data->charWork1;
    RBSet* listed = data->charWork3;
    // Filled once before the loop and not per entry, so the same set is handed to readCharList for
    // all entries of the command.
    if (fillSet(remainder, data->nchar) != 0) return 1;
    std::string text; // type names have any length
    for (;;) {
        if (readLongToken(text, nullptr, nullptr, nullptr, 0) < 0) return 1;
        const char* token = text.c_str();
        if (isTokenSemicolon(token)) return 0;
        int32_t code = 0;
        UserType* userType = nullptr;
        if (resolveTypeName(data, token, &code, &userType) != 0 || readColon() != 0) return 1;
        if (readCharList(data, nullptr, listed, remainder, false, nullptr) != 0) return 1;
        SetIter it;
        for (int32_t c = setIterFirst(listed, &it); c >= 0; c = setIterNext(&it)) {
            // Eliminated characters in a list are passed over without an error and keep their
            // type. The range test comes first because it guards the index into charFlags.
            if (uint32_t(c) >= data->nchar || (data->charFlags[c] & kCharEliminated)) continue;
            if (set1CharType(c, code, userType, data, typeset) != 0) return 1;
        }
        // The comma between entries is optional. Any other character goes back to the input, so
        // that the next turn sees the semicolon or the start of a type name; a negative value at
        // the end of input must not be put back.
        const int next = readNextDarkChar(nullptr);
        if (next != ',' && next >= 0) putCharBack(next);
    }
}

// Counts the digits after the point so that a weight can be shown as it was typed: "2.50" gives 2,
// "3" gives 0 and "1.5e3" gives 1, as counting stops at the "e". The result stays below
// kComputedWtDecimals, because that value marks a computed weight and is displayed differently.
uint8_t countTokenDecimals(const char* token) {
    const char* point = std::strchr(token, '.');
    if (point == nullptr) return 0;
    int n = 0;
    for (const char* p = point + 1; std::isdigit(static_cast<unsigned char>(*p)); p++)
        n++;
    return uint8_t(n < kComputedWtDecimals ? n : kComputedWtDecimals - 1);
}

int readWeightToken(char* token, int size) {
    return readSpecialToken(token, size, nullptr, getNumericPunct(), nullptr, 0);
}

// Unlike the type vector, this form must be complete: a semicolon before the last character is
// error 118, and one must follow the last weight.
int readWtsVector(CharWeight* weights, const DataInfo* data) {
    char token[kTokenSize];
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (readWeightToken(token, sizeof token) < 0) return 1;
        if (isTokenSemicolon(token)) return errorMsg(118, kMsg118);
        if (makeCharWtFromString(token, &weights[c]) != 0) return 1;
    }
    return readSemicolon() != 0 ? 1 : 0;
}

int readWtsDigits(CharWeight* weights, const DataInfo* data) {
    uint8_t* digits = allocArrayOf<uint8_t>(data->nchar);
    // Null counts as a memory failure only when there are characters; with none, an empty
    // allocation may be null.
    if (digits == nullptr && data->nchar != 0) return 1;
    // Takes one digit per character without separators, so "103" gives the weights 1, 0 and 3. The
    // weights are written only after the whole row has been read, so a failed read leaves them
    // untouched.
    const int n = readNotokensVector(digits, int(data->nchar), "0123456789", 1);
    if (n >= 0)
        for (uint32_t c = 0; c < data->nchar; c++)
            weights[c] = CharWeight{float(digits[c] - '0'), 0};
    deallocArray(digits);
    return n < 0 ? 1 : 0;
}

// "scale" (the whole word) asks for scaled weights.
bool isScaleKeyword(const char* token) {
    return strcasecmp(token, "scale") == 0;
}

int readWtsList(CharWeight* weights, DataInfo* data, bool forWtset) {
    // A weight set must define every character, so unlisted ones get weight 1. When the data set's
    // own weights are changed, unlisted characters keep what they have.
    if (forWtset)
        for (uint32_t c = 0; c < data->nchar; c++)
            weights[c] = CharWeight{1.0f, 0};
    RBSet* remainder = data->charWork1;
    RBSet* listed = data->charWork3;
    if (fillSet(remainder, data->nchar) != 0) return 1;
    char token[kTokenSize];
    for (;;) {
        if (readWeightToken(token, sizeof token) < 0) return 1;
        if (isTokenSemicolon(token)) return 0;
        bool scaled = false;
        CharWeight weight{1.0f, 0};
        // "scale" may carry options before its colon, so the colon is consumed by getCmdParams
        // here and by readColon in the other branch. Ending at a semicolon or comma means that the
        // character list is missing, which is reported as a colon error.
        if (isScaleKeyword(token)) {
            const int end = getCmdParams(kListWeights, ":;,", nullptr);
            if (end <= 0) return 1;
            if (end != ':') return colonError(end);
            // calcScaledWt asks for the number of states of each character, so the data have to be
            // prepared before the list is processed.
            if (prepareData(getOptimalityCriterion(), 0, false) != 0) return 1;
            scaled = true;
        } else if (makeCharWtFromString(token, &weight) != 0 || readColon() != 0) {
            return 1;
        }
        if (readCharList(data, nullptr, listed, remainder, false, nullptr) != 0) return 1;
        SetIter it;
        for (int32_t c = setIterFirst(listed, &it); c >= 0; c = setIterNext(&it)) {
            // Only the range is tested here; eliminated characters also receive the weight, unlike
            // in setCharTypesList.
            if (uint32_t(c) >= data->nchar) continue;
            if (scaled)
                calcScaledWt(uint32_t(c), weights, data);
            else
                weights[c] = weight;
        }
        const int next = readNextDarkChar(nullptr);
        if (next != ',' && next >= 0) putCharBack(next);
    }
}

// The body of the weight assignment: reads into weights.  0, or 1 on failure.
int charWtsThreadProc(CharWeight* weights, DataInfo* data, int form, bool noTokens, bool forWtset) {
    // A negative form means that the input decides. No list entry can start with "v", since
    // entries begin with a number or "scale", so one peeked character is enough to choose; the
    // word must then be "vector" in full, or error 413 follows.
    if (form < 0) {
        const int next = peekNextChar(nullptr);
        form = 0;
        if (next == 'V' || next == 'v') {
            char token[kTokenSize];
            if (readToken(token, sizeof token) < 0) return 1;
            if (strcasecmp(token, "vector") != 0) return errorMsg(413, kMsg413, token);
            form = 1;
        }
    }
    int result = 0;
    if (form == 0)
        result = readWtsList(weights, data, forWtset);
    else if (noTokens)
        result = readWtsDigits(weights, data);
    else
        result = readWtsVector(weights, data);
    // Empties the list work set after success and failure alike, so that no members remain for its
    // next user.
    clearSet(data->charWork3);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Types

int32_t builtInCharTypeCode(const char* name) {
    for (const BuiltInType& type : kBuiltInTypes)
        if (strcasecmp(type.name, name) == 0) return type.code;
    return -1;
}

int setCharTypes(NexObj* typeset, DataInfo* data, bool vectorForm) {
    if (checkInitDataInfo(data) != 0) return 1;
    // Types set directly no longer correspond to a named type set, so the current one is forgotten
    // before reading starts, and it stays forgotten if reading fails partway.
    if (typeset == nullptr) registry()->curTypeset = nullptr;
    const int result = vectorForm ? setCharTypesVector(typeset, data) : setCharTypesList(typeset, data);
    clearSet(data->charWork3);
    return result;
}

int set1CharType(int c, int32_t code, UserType* userType, DataInfo* data, NexObj* typeset) {
    if (userType != nullptr) {
        // While gaps count as missing data, the type need not define the gap symbol; in other gap
        // modes an observed gap must be among its symbols.
        const bool gapIsMissing = parsGapMode() == kGapModeMissing;
        if (const char bad = undefinedStmSymbol(data, uint32_t(c), userType, !gapIsMissing))
            return reportStmIncompatible(data, uint32_t(c), userType, bad);
    }
    // Storing in a type set leaves the data set alone: no flags change and nothing is marked
    // stale.
    if (typeset != nullptr) {
        storeTypesetType(typeset, uint32_t(c), code, userType);
        return 0;
    }
    // The array is created when the first user type is assigned. Until then a null array means
    // that no character has one, which is why readers such as charUserType test for it.
    if (userType != nullptr && data->userTypes == nullptr) {
        data->userTypes = allocArrayOf<UserType*>(data->nchar);
        if (data->userTypes == nullptr) return 1;
    }
    uint32_t& flags = data->charFlags[c];
    // Checked before anything changes, so that a refused character keeps its type.
    if ((code & kCharStateTree) && (flags & kCharHasMultistateTaxon))
        return errorMsg(417, "Multistate taxa are not permitted with character-state trees (character %s).",
                        makeOutputCharLabel(data, c, 0));
    // For a built-in type this writes null, which removes the character's former user type. It has
    // to agree with the type bits set next.
    if (data->userTypes != nullptr) data->userTypes[c] = userType;
    // Replaces only the type bits, so exclusion, elimination and the facts derived from the matrix
    // survive.
    flags = (flags & ~kCharTypeMask) | (uint32_t(code) & kCharTypeMask);
    afterCharTypeChange(data);
    return 0;
}

// Stops at the first included stepmatrix character with a symbol that its type does not define.
// The gap mode is read from the current setting, so a caller that tests a new mode must put it in
// force before calling.
int checkAllStmCompat(DataInfo* data, bool forGapModeChange) {
    if (data->userTypes == nullptr || data->charFlags == nullptr) return 0;
    const bool gapIsState = parsGapMode() != kGapModeMissing;
    for (uint32_t c = 0; c < data->nchar; c++) {
        const uint32_t flags = data->charFlags[c];
        const UserType* type = data->userTypes[c];
        if (!(flags & kCharStepMatrix) || (flags & (kCharEliminated | kCharExcluded)) || type == nullptr)
            continue;
        const char bad = undefinedStmSymbol(data, c, type, gapIsState);
        if (bad == 0) continue;
        if (forGapModeChange)
            return errorMsg(432,
                            "One or more active stepmatrix definitions does not include costs for changes to "
                            "the gap state. You must assign different types to these characters before "
                            "changing the gap-mode setting.");
        return reportStmIncompatible(data, c, type, bad);
    }
    return 0;
}

// Irreversible and Dollo names are built in one static buffer, which the next such call
// overwrites; copy the text to keep it. The result is null for an unknown type and for a
// stepmatrix without a user type.
const char* getCharTypeString(const DataInfo* data, uint32_t c) {
    static char buffer[32];
    const uint32_t flags = data->charFlags[c];
    const UserType* type = data->userTypes != nullptr ? data->userTypes[c] : nullptr;
    switch (flags & kCharBasicTypeMask) {
    case kCharOrdered:
        // An ordered character with a user type is a character-state tree, so the name of the tree
        // is shown.
        return type != nullptr ? type->name : "Ord";
    case kCharUnordered:
        return "Unord";
    case kCharIrreversible:
    case kCharDollo: {
        const uint8_t* anc = ancStatesInForce(data);
        // An ancestral state equal to nsym counts as missing. The punctuation shows the
        // difference: a Dollo character with kCharDown reads "Dollo.Dn" when the state is missing
        // and "Dollo(Dn)" when it is known.
        const bool missing = anc == nullptr || anc[c] == data->nsym;
        const bool down = (flags & kCharDown) != 0;
        std::snprintf(buffer, sizeof buffer, "%s%s", (flags & kCharDollo) ? "Dollo" : "Irrev",
                      missing ? (down ? ".Dn" : ".Up") : (down ? "(Dn)" : "(Up)"));
        return buffer;
    }
    case kCharStepMatrix:
        return type != nullptr ? type->name : nullptr;
    default:
        return nullptr;
    }
}

namespace {
// Shared by the accessors below, which turn a missing user type into a neutral 0 or null.
const UserType* charUserType(const DataInfo* data, uint32_t c) {
    return data->userTypes != nullptr ? data->userTypes[c] : nullptr;
}
} // namespace

int getNDecimalsForCharLen(const DataInfo* data, uint32_t c) {
    const UserType* type = charUserType(data, c);
    // The type bit is tested as well as the pointer, since character-state trees also have a user
    // type but yield 0 decimals here.
    return type != nullptr && (data->charFlags[c] & kCharStepMatrix) ? type->decimals : 0;
}

double getStmEpsilon(const DataInfo* data, uint32_t c) {
    const UserType* type = charUserType(data, c);
    return type != nullptr ? type->epsilon : 0.0;
}

int getStmNStates(const DataInfo* data, uint32_t c) {
    const UserType* type = charUserType(data, c);
    return type != nullptr ? type->nstates : 0;
}

CSTreeNode* getCSTreeRoot(const DataInfo* data, uint32_t c) {
    const UserType* type = charUserType(data, c);
    return type != nullptr ? type->root : nullptr;
}

// There is a single snapshot per data set, so a second save discards the first. The user types
// themselves are not cloned, only the pointers to them, so they must outlive the snapshot.
int saveCharTypes(DataInfo* data) {
    deallocSaveTypes(data);
    data->savedTypes = allocArrayOf<uint32_t>(data->nchar);
    if (data->savedTypes == nullptr && data->nchar != 0) return 1;
    if (data->userTypes != nullptr) {
        data->savedUserTypes =
            static_cast<UserType**>(cloneArray(data->userTypes, sizeof(UserType*), data->nchar));
        if (data->savedUserTypes == nullptr && data->nchar != 0) {
            deallocSaveTypes(data);
            return 1;
        }
    }
    for (uint32_t c = 0; c < data->nchar; c++)
        data->savedTypes[c] = data->charFlags[c] & kCharTypeMask;
    data->savedTypeSet = registry()->curTypeset;
    return 0;
}

void restoreCharTypes(DataInfo* data, bool free) {
    // Without a snapshot nothing happens, so a second restore after the first one freed it has no
    // effect.
    if (data->savedTypes == nullptr) return;
    // Only the type bits return: exclusion and the facts derived from the
    // matrix may have changed meanwhile and stay as they are now.
    for (uint32_t c = 0; c < data->nchar; c++)
        data->charFlags[c] = (data->charFlags[c] & ~kCharTypeMask) | data->savedTypes[c];
    if (data->userTypes != nullptr) {
        // If the array was created after the snapshot was taken, no character had a user type at
        // that time, so all entries return to null.
        for (uint32_t c = 0; c < data->nchar; c++)
            data->userTypes[c] = data->savedUserTypes != nullptr ? data->savedUserTypes[c] : nullptr;
    }
    registry()->curTypeset = data->savedTypeSet;
    // The summary of included characters covers their types, so it must be derived again before
    // analyses consult it.
    data->charStatusValid = 0;
    afterCharTypeChange(data);
    // With free false the snapshot stays and can be restored again later.
    if (free) deallocSaveTypes(data);
}

void deallocSaveTypes(DataInfo* data) {
    data->savedTypes = static_cast<uint32_t*>(deallocArray(data->savedTypes));
    data->savedUserTypes = static_cast<UserType**>(deallocArray(data->savedUserTypes));
    data->savedTypeSet = nullptr;
}

// ---------------------------------------------------------------------------
// Weights

int setCharWts(NexObj* wtset, DataInfo* data, int form, bool noTokens) {
    // A weight set is filled in place without a backup, so after a failure its contents may be
    // partly written. The result 2 tells an abort by the user from the ordinary failure 1.
    if (wtset != nullptr) {
        const int result = charWtsThreadProc(getWtsetArray(wtset), data, form, noTokens, true);
        return result != 0 && getAbortedStatus() ? 2 : result;
    }
    // The data set's weights are overwritten while the input is read, so a copy is taken first; a
    // failure or an abort partway puts the old values back.
    if (saveWeights(data) != 0) return 1;
    int result = charWtsThreadProc(data->weights, data, form, noTokens, false);
    if (result != 0) {
        restoreWeights(data);
        if (getAbortedStatus()) result = 2;
    }
    deallocSavedWeights(data);
    afterWtsChange(nullptr, data);
    return result;
}

// The record is written only after all checks pass, so a refused token leaves the former weight in
// place. Valid weights run from 0 to kMaxCharWeight, both included.
int makeCharWtFromString(const char* token, CharWeight* record) {
    double value = 0.0;
    if (stringToDouble(token, &value) != kParseOK) return errorMsg(413, kMsg413, token);
    if (value < 0.0)
        return errorMsg(413, "Character weight \"%s\" is not valid.\tCharacter weights may not be negative.",
                        token);
    if (value > kMaxCharWeight)
        return errorMsg(405,
                        "Character weights may not exceed %g.\tThis limit prevents numerical overflows when "
                        "weighted values are summed.",
                        kMaxCharWeight);
    const uint8_t decimals = countTokenDecimals(token);
    // "-0" passes the negative test above, since -0 is not less than 0; it is turned into plain 0
    // here so that it is never shown with a sign.
    const float stored = float(value == 0.0 ? 0.0 : value);
    // Weights are kept in single precision: a value that does not come back
    // as written (99999999999 would become 99999997952) is refused rather
    // than silently used and saved as another number.
    char asGiven[64];
    char asStored[64];
    // Both values are compared as text with the decimals the user typed, not bit by bit. "0.1" has
    // no exact single-precision form, yet both sides print as "0.1" and it is accepted.
    formatCharWt(value == 0.0 ? 0.0 : value, decimals, asGiven, sizeof asGiven); // "-0" is 0
    formatCharWt(stored, decimals, asStored, sizeof asStored);
    if (std::strcmp(asGiven, asStored) != 0)
        return errorMsg(
            413,
            "Character weight \"%s\" is not valid.\tIt cannot be stored exactly (the nearest weight "
            "that can is %s).",
            token, asStored);
    *record = CharWeight{stored, decimals};
    return 0;
}

void calcScaledWt(uint32_t c, CharWeight* records, const DataInfo* data) {
    // -1 stands for not known. The parsimony state count is used where character types apply, and
    // the number of observed states serves when that count is unavailable or negative.
    int nStates = -1;
    if (currentTraits().characterTypesApply) nStates = getParsCharNStates(data, c);
    if (nStates < 0) nStates = data->nObsStates != nullptr ? data->nObsStates[c] : 0;
    const int k = nStates - 1;
    // A character with at most one state gets weight 0, which also avoids dividing by zero. With
    // base weight 1 the result is a fraction: 3 states give 1/2 = 0.5. Any other base is rounded
    // to a whole number: base 1000 and 4 states give 1000/3 + 0.5 = 333.83, so 333. A small base
    // can round to 0, as 2/5 does.
    if (k <= 0)
        records[c] = CharWeight{0.0f, 0};
    else if (baseWt == 1.0)
        records[c] = CharWeight{float(1.0 / k), kComputedWtDecimals};
    else
        records[c] = CharWeight{float(std::floor(baseWt / k + 0.5)), 0};
}

char* formatCharWt(double weight, int decimals, char* buffer, size_t size) {
    // kComputedWtDecimals is a marker for computed weights, not a number of digits to print, so it
    // is exchanged for the display precision.
    if (decimals == kComputedWtDecimals) decimals = kComputedWtShownDecimals;
    std::snprintf(buffer, size, "%.*f", decimals, weight);
    return buffer;
}

// The copied weights belong to the data set, but the remembered weight set is a single global, so
// only one save may be pending at a time across data sets.
int saveWeights(DataInfo* data) {
    data->savedWts = static_cast<CharWeight*>(deallocArray(data->savedWts));
    if (data->nchar != 0) {
        data->savedWts = static_cast<CharWeight*>(cloneArray(data->weights, sizeof(CharWeight), data->nchar));
        if (data->savedWts == nullptr) return 1;
    }
    gSavedWtset = registry()->curWtset;
    return 0;
}

// Must run between saveWeights and deallocSavedWeights. Once the snapshot is released the
// remembered weight set is null, and a restore would merely clear the current one. The copy itself
// is kept, so restoring twice is possible.
void restoreWeights(DataInfo* data) {
    if (data->savedWts != nullptr) {
        std::memcpy(data->weights, data->savedWts, sizeof(CharWeight) * data->nchar);
        afterWtsChange(gSavedWtset, data);
    }
    registry()->curWtset = gSavedWtset;
}

void deallocSavedWeights(DataInfo* data) {
    // data may be null; the remembered weight set is forgotten even then.
    if (data != nullptr) data->savedWts = static_cast<CharWeight*>(deallocArray(data->savedWts));
    gSavedWtset = nullptr;
}

// Code that changes weights in place has to call this, or site patterns and parsimony data would
// go on using the old ones. wtset becomes the current weight set; null means that the weights
// match no named set.
void afterWtsChange(NexObj* wtset, DataInfo* data) {
    setWtFlags(data, 4);
    registry()->curWtset = wtset;
    invalidateSitePatterns(data);
    gPatternWeightsValid = false;
    setNeedParsPrep(kParsPrepWeights);
}

bool arePatternWeightsValid() {
    return gPatternWeightsValid;
}

// Pass true only after the pattern weights have been computed from the current character weights,
// since nothing is verified here.
void setPatternWeightsValid(bool valid) {
    gPatternWeightsValid = valid;
}
