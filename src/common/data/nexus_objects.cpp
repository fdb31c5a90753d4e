// The registry of named NEXUS objects.
#include "src/common/data/nexus_objects.h"
#include "src/common/data/set_menus.h"

#include <cstring>
#include <string>

#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/user_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/partitions.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

// Holds the built-in objects by value, one list head per object type and the objects currently in
// force. User objects come from createNexObj as separate blocks, are filled by the caller and then
// linked behind the built-ins by installNexObj, which owns them from then on. The apply functions
// copy an object's contents into the data set and record it as current. initNexObjs links the
// built-ins and has to run again for each new data set, because payloads are sized by its
// characters and taxa.
NexusObjects gNexusObjects{};

constexpr int32_t kTypeOrdered = 1;   // character-type code of ordered characters
constexpr int32_t kTypeUnordered = 2; // ... of unordered characters

// Compares addresses, not names, because a user object may carry the name of a built-in. A
// built-in added to the registry must be listed here too, or destroyNexObj would try to release a
// block that is part of gNexusObjects.
bool isBuiltin(const NexObj* obj) {
    NexusObjects& r = gNexusObjects;
    for (const NexObj* b : {&r.allUnord, &r.allOrd, &r.standard, &r.equalWts, &r.allIncl, &r.infOnly,
                            &r.gapped, &r.missAmbig, &r.constant, &r.binary, &r.uninf, &r.allMissing})
        if (obj == b) return true;
    return false;
}

// The built-ins that show sets of the data set itself follow the data set.
void pointAtDataSets(const DataInfo* data) {
    // These three payloads are borrowed from the data set, so the registry must not free them, and
    // they have to be set again whenever the data set's own sets or arrays may have moved, as at
    // the end of expandNexObjs.
    NexusObjects& r = gNexusObjects;
    r.gapped.payload = data != nullptr ? data->gappedChars : nullptr;
    r.missAmbig.payload = data != nullptr ? data->missAmbigChars : nullptr;
    r.standard.payload = data != nullptr ? data->ancStates : nullptr;
}

// The built-in objects a list starts with; user objects follow the last one.
NexObj* lastBuiltinOf(int32_t type) {
    // Must agree with the links made in initNexObjs: each object named here is the last built-in
    // of its chain. Types without built-ins give null.
    switch (type) {
    case kNexTypeset:
        return &gNexusObjects.allOrd;
    case kNexWtset:
        return &gNexusObjects.equalWts;
    case kNexExset:
        return &gNexusObjects.infOnly;
    case kNexAncStates:
        return &gNexusObjects.standard;
    case kNexCharset:
        return &gNexusObjects.allMissing;
    default:
        return nullptr;
    }
}

// Computed character sets: the characters whose status word has the flag.
RBSet* buildFlagSet(uint32_t flag) {
    // A null result is not remembered as an answer: the payload stays null, so getNexObjSet tries
    // again on the next request.
    DataInfo* data = activeDataInfo();
    if (data == nullptr || checkInitDataInfo(data) != 0) return nullptr;
    RBSet* set = createSet(data->nchar);
    if (set == nullptr) return nullptr;
    for (uint32_t c = 0; data->charFlags != nullptr && c < data->nchar; ++c)
        if (data->charFlags[c] & flag) addItemToSet(set, c);
    // A set that ran out of memory while being filled would lack members without showing it, so it
    // is dropped instead of being kept as the payload.
    if (memoryErrorHasOccurred()) return destroySet(set);
    return set;
}
RBSet* buildConstantSet() {
    return buildFlagSet(kCharConstant);
}
RBSet* buildBinarySet() {
    return buildFlagSet(kCharBinary);
}

// The payload is an untyped pointer, so the type passed in alone decides how it is released; a
// wrong type would hand it to the wrong deallocator.
void freePayload(NexObj* obj, int32_t type) {
    switch (type) {
    case kNexTaxset:
    case kNexCharset:
    case kNexExset:
    case kNexMRCAset:
        obj->payload = destroySet(static_cast<RBSet*>(obj->payload));
        break;
    case kNexTypeset:
        // Only the two arrays go. The UserType objects that the payload entries point to are left
        // alone here.
        obj->typeCodes = static_cast<int32_t*>(deallocArray(obj->typeCodes));
        obj->payload = deallocArray(obj->payload);
        break;
    case kNexWtset:
    case kNexRateset:
    case kNexAncStates:
        obj->payload = deallocArray(obj->payload);
        break;
    case kNexTaxPartition:
    case kNexCharPartition:
    case kNexModelPartition:
        obj->payload = deallocSetPtn(static_cast<SetPtn*>(obj->payload));
        break;
    default:
        break;
    }
}

// Moves every reference to old (current objects, partition options, the
// data set's Blocks partition) to replacement, or clears it.
void moveReferences(const NexObj* old, NexObj* replacement) {
    // Has to run before old is destroyed, since each of these pointers would otherwise keep the
    // address of a released object. Only the address and type of old are used, so its contents do
    // not matter.
    NexusObjects& r = gNexusObjects;
    NexObj** refs[] = {&r.curTypeset, &r.curCodonPosSet, &r.curWtset, &r.curExset, &r.curAncStates};
    for (NexObj** ref : refs)
        if (*ref == old) *ref = replacement;
    if (old->type == kNexCharPartition || old->type == kNexTaxPartition || old->type == kNexModelPartition)
        replacePtnOptionRefs(old, replacement);
    if (DataInfo* data = activeDataInfo(); data != nullptr && data->blocksPartition == old)
        data->blocksPartition = replacement;
}

// Frees a user list from obj on.
void destroyChain(NexObj* obj) {
    // The successor is read first because destroyNexObj releases the block holding it. The link
    // that led to obj is not changed, so the caller must clear it afterwards.
    while (obj != nullptr) {
        NexObj* next = obj->next;
        destroyNexObj(obj, obj->type);
        obj = next;
    }
}

// The whole object is overwritten, including next and payload. User objects linked behind it and
// any payload it owns must be gone before this call, which initNexObjs sees to.
void initBuiltin(NexObj* obj, const char* name, int32_t type, void* payload, NexSetBuilder builder) {
    *obj = NexObj{};
    obj->name = name; // constant text: a built-in object is never freed
    obj->type = type;
    obj->payload = payload;
    obj->builder = builder;
}

} // namespace

// ---------------------------------------------------------------------------

NexusObjects* getNexObjs() {
    return &gNexusObjects;
}

// Returns the address of the head pointer, so that installNexObj can put a first object into an
// empty list or replace the first one.
NexObj** nexObjListHead(int32_t type) {
    NexusObjects& r = gNexusObjects;
    switch (type) {
    case kNexTaxset:
        return &r.taxSets;
    case kNexCharset:
        return &r.charSets;
    case kNexTypeset:
        return &r.typeSets;
    case kNexWtset:
        return &r.wtSets;
    case kNexExset:
        return &r.exSets;
    case kNexRateset:
        return &r.rateSets;
    case kNexAncStates:
        return &r.ancStates;
    case kNexTaxPartition:
        return &r.taxPartitions;
    case kNexCharPartition:
        return &r.charPartitions;
    case kNexModelPartition:
        return &r.modelPartitions;
    case kNexMRCAset:
        return &r.mrcaSets;
    default:
        return nullptr;
    }
}

// Builds an object that is in no list yet, with room for the active data set: ntax for taxon
// types, nchar for character types, 0 without data. A null name becomes the empty name. Every
// failure after the block is allocated goes through destroyNexObj, which releases whatever parts
// exist and gives null.
NexObj* createNexObj(const char* name, int32_t type) {
    if (type < 0 || type >= kNexNumTypes) return nullptr;
    DataInfo* data = activeDataInfo();
    const uint32_t n = data != nullptr ? data->nchar : 0;
    const uint32_t t = data != nullptr ? data->ntax : 0;
    auto* obj = static_cast<NexObj*>(allocBlock(sizeof(NexObj)));
    if (obj == nullptr) return nullptr;
    obj->type = type;
    if (setNexObjName(obj, name != nullptr ? name : "") != 0) return destroyNexObj(obj, type);
    bool failed = false;
    switch (type) {
    case kNexTaxset:
    case kNexMRCAset:
        obj->payload = createSet(t);
        failed = obj->payload == nullptr;
        break;
    case kNexCharset:
    case kNexExset:
        obj->payload = createSet(n);
        failed = obj->payload == nullptr;
        break;
    case kNexTypeset:
        obj->payload = allocArray(sizeof(UserType*), n);
        obj->typeCodes = allocArrayOf<int32_t>(n);
        // With no characters a null array is acceptable, so it counts as a failure only when n is
        // not 0. The sets and partitions of the other cases must be non-null even for size 0.
        failed = n != 0 && (obj->payload == nullptr || obj->typeCodes == nullptr);
        break;
    case kNexWtset:
        obj->payload = allocArray(sizeof(CharWeight), n);
        failed = n != 0 && obj->payload == nullptr;
        break;
    case kNexRateset:
        obj->payload = allocArray(sizeof(double), n);
        failed = n != 0 && obj->payload == nullptr;
        break;
    case kNexAncStates:
        obj->payload = allocArray(1, n);
        failed = n != 0 && obj->payload == nullptr;
        break;
    case kNexTaxPartition:
        obj->payload = allocSetPtn(t);
        failed = obj->payload == nullptr;
        break;
    default: // character and model partitions
        obj->payload = allocSetPtn(n);
        failed = obj->payload == nullptr;
        break;
    }
    if (failed || checkMemoryError() != 0) return destroyNexObj(obj, type);
    return obj;
}

// Always returns null, so that callers can return or assign the result directly. Built-ins are
// left untouched: they are members of the registry and their names are constant text. The object
// must already be out of its list, or be on its way out with the whole list.
NexObj* destroyNexObj(NexObj* obj, int32_t type) {
    if (obj == nullptr || isBuiltin(obj)) return nullptr;
    // Done while the partition and its payload still exist.
    if (type == kNexCharPartition) releaseSiteRatesPartition(obj);
    freePayload(obj, type);
    deallocBlock(const_cast<char*>(obj->name));
    deallocBlock(obj);
    return nullptr;
}

// The copy is made before the old name is released, so name may point into the object's own name,
// and a failed allocation leaves the old name in place.
int setNexObjName(NexObj* obj, const char* name) {
    const size_t n = std::strlen(name);
    auto* copy = static_cast<char*>(allocBlock(uint32_t(n + 1)));
    if (copy == nullptr) return 1;
    std::memcpy(copy, name, n + 1);
    if (!isBuiltin(obj)) deallocBlock(const_cast<char*>(obj->name));
    obj->name = copy;
    return 0;
}

// Adds obj at the end of its list, or puts it in the place of a user object of the same name.
// Example: the typeset list is AllUnord, AllOrd, mine, and obj is called AllOrd. The first search
// finds the built-in, so a second one starts behind it, meets only mine, finds no match and
// returns mine as prev; obj is linked after mine and the built-in stays.
void installNexObj(NexObj* obj, int32_t type, const char* label, bool warnRedef) {
    NexObj** head = nexObjListHead(type);
    if (obj == nullptr || head == nullptr) return;
    obj->type = type;
    NexObj* found = nullptr;
    NexObj* prev = findListLoc(nullptr, *head, obj->name, &found);
    // A definition never replaces a built-in object: it goes after the built-ins.
    if (found != nullptr && isBuiltin(found)) {
        NexObj* start = lastBuiltinOf(type);
        prev = findListLoc(start, start->next, obj->name, &found);
    }
    if (found == nullptr) {
        obj->next = nullptr;
        if (prev == nullptr)
            *head = obj;
        else
            prev->next = obj;
        return;
    }
    // The order matters: the list and all references move to obj while found still exists, and
    // only then is found released. The message therefore takes the name from obj.
    updateNexObjList(obj, prev, found, head);
    moveReferences(found, obj);
    destroyNexObj(found, type);
    if (warnRedef && std::strcmp(obj->name, "untitled") != 0) showRedefined(label, obj->name);
}

void installMRCAset(NexObj* obj) {
    installNexObj(obj, kNexMRCAset, "MRCA-set", warnOnRedefinition());
}

// A computed set such as Constant is built on first request and then kept, so later calls return
// the same set until its payload is cleared. With build false, a set not yet built gives null.
RBSet* getNexObjSet(NexObj* obj, bool build) {
    if (obj == nullptr) return nullptr;
    if (obj->payload == nullptr && build && obj->builder != nullptr) obj->payload = obj->builder();
    return static_cast<RBSet*>(obj->payload);
}

// The previous payload is overwritten, not released; a caller replacing a set that the object owns
// has to release it first.
void setNexObjSet(NexObj* obj, RBSet* set) {
    if (obj != nullptr) obj->payload = set;
}

// Null does not mean an error: EqualWts has no array, and applyWtset reads null as weight 1 for
// every character.
CharWeight* getWtsetArray(const NexObj* obj) {
    return obj != nullptr ? static_cast<CharWeight*>(obj->payload) : nullptr;
}

double* getRatesetArray(const NexObj* obj) {
    return obj != nullptr ? static_cast<double*>(obj->payload) : nullptr;
}

// The type is checked before the cast because the payload of another type is not a SetPtn.
SetPtn* getNexPtn(const NexObj* obj) {
    return obj != nullptr && isNexObjPtn(obj) ? static_cast<SetPtn*>(obj->payload) : nullptr;
}

const char* getNexObjName(const NexObj* obj) {
    return obj != nullptr ? obj->name : "(none)";
}

// An object created without a name carries the empty string and counts as not existing.
bool nexObjExists(const NexObj* obj) {
    return obj != nullptr && obj->name[0] != '\0';
}

bool isNexObjPtn(const NexObj* obj) {
    return obj != nullptr && (obj->type == kNexTaxPartition || obj->type == kNexCharPartition ||
                              obj->type == kNexModelPartition);
}

NexObj* nextNexObj(const NexObj* obj) {
    return obj != nullptr ? obj->next : nullptr;
}
NexObj* firstCharacterSet() {
    return gNexusObjects.charSets;
}
NexObj* firstTaxonSet() {
    return gNexusObjects.taxSets;
}
NexObj* firstCharPartition() {
    return gNexusObjects.charPartitions;
}
NexObj* firstTaxPartition() {
    return gNexusObjects.taxPartitions;
}

uint32_t countNexObjs(const NexObj* head) {
    uint32_t n = 0;
    for (; head != nullptr; head = head->next)
        ++n;
    return n;
}

// The first match in list order wins, so a built-in is found before a user object of the same name
// installed behind it.
NexObj* findMatchingNexObj(const char* name, NexObj* head) {
    if (name == nullptr) return nullptr;
    for (; head != nullptr; head = head->next)
        if (stringCompare(head->name, name, 0) == 0) return head;
    return nullptr;
}
NexObj* findMatchingTaxonSet(const char* name) {
    return findMatchingNexObj(name, gNexusObjects.taxSets);
}
NexObj* findMatchingCharPartition(const char* name) {
    return findMatchingNexObj(name, gNexusObjects.charPartitions);
}
NexObj* findMatchingTaxPartition(const char* name) {
    return findMatchingNexObj(name, gNexusObjects.taxPartitions);
}

// Numbers start at 1. An object that is not in the list gives the list length plus one: 4 for a
// list of three. nexObjNumToRef turns that number back into null.
uint32_t nexObjRefToNum(const NexObj* obj, const NexObj* head) {
    uint32_t k = 1;
    for (; head != nullptr; head = head->next, ++k)
        if (head == obj) return k;
    return k;
}

// Steps k - 1 links from the head: for k = 3 it moves twice and returns the third object. 0 and
// numbers past the end give null.
NexObj* nexObjNumToRef(uint32_t k, NexObj* head) {
    if (k == 0) return nullptr;
    for (; head != nullptr && k > 1; head = head->next)
        --k;
    return head;
}

// start is the object just before head, or null when head begins the list; it is never compared,
// only returned. The result is the predecessor of the match, or the last object when nothing
// matches, which is where a new one is appended. Null means that the match is the first object or
// that the list is empty.
NexObj* findListLoc(NexObj* start, NexObj* head, const char* name, NexObj** found) {
    NexObj* prev = start;
    if (found != nullptr) *found = nullptr;
    for (NexObj* p = head; p != nullptr; p = p->next) {
        if (stringCompare(p->name, name, 0) == 0) {
            if (found != nullptr) *found = p;
            return prev;
        }
        prev = p;
    }
    return prev;
}

// With old given, newObj takes its place; without it, newObj goes in after prev. Replacing B in A,
// B, C by X sets X's next to C and then A's next to X. Replacing A, where prev is null, moves the
// head instead. old keeps its own next pointer and is not released.
void updateNexObjList(NexObj* newObj, NexObj* prev, NexObj* old, NexObj** headRef) {
    newObj->next = old != nullptr ? old->next : (prev != nullptr ? prev->next : nullptr);
    if (headRef != nullptr && (*headRef == newObj || (old != nullptr && *headRef == old)))
        *headRef = newObj;
    else if (prev != nullptr)
        prev->next = newObj;
    else if (headRef != nullptr)
        *headRef = newObj;
}

void showRedefined(const char* label, const char* name) {
    myprintf("\nNote: %s \"%s\" redefined.\n", label, name);
    forceBlankLine();
}

// The set belongs to the data set and is shared by all callers: it must not be destroyed, its
// contents last only until the next user, and it is not cleared here.
RBSet* getScratchCharSet(DataInfo* data) {
    if (data == nullptr) data = activeDataInfo();
    return data != nullptr ? data->charWork3 : nullptr;
}

// Returns 0 with *out null when no object was named, which callers must tell apart from 1, an
// error or an empty list. In menu mode nothing is read from the input, and menuIndex counts from
// 1.
int whichNexObj(int menuIndex, NexObj* head, const char* label, NexObj** out, bool requireEnd) {
    *out = nullptr;
    if (inMenuMode()) {
        *out = menuIndex > 0 ? nexObjNumToRef(uint32_t(menuIndex), head) : nullptr;
        return 0;
    }
    if (head == nullptr) {
        // The label is used in mid-sentence, so only its first letter is lowered: "Charset" gives
        // "No charsets have been defined."
        const char first = label[0] >= 'A' && label[0] <= 'Z' ? char(label[0] - 'A' + 'a') : label[0];
        myprintf("\nNo %c%ss have been defined.\n", first, label + 1);
        // The rest of the command names nothing that exists: it must not run
        // as commands of its own.
        skipRestOfCmd();
        return 1;
    }
    std::string text; // a name of any length
    const char* token = nullptr;
    if (!requireEnd) {
        const int kind = readLongToken(text, nullptr, "/;", nullptr, 0);
        if (kind < 0) return 1;
        token = text.c_str();
        // The delimiter goes back to the input so that the caller can parse the options or the end
        // of the command. The kind is checked as well, so a quoted ";" is still taken as a name.
        if (kind == kTokenUnquoted && (std::strcmp(token, ";") == 0 || std::strcmp(token, "/") == 0)) {
            putCharBack(token[0]);
            return 0;
        }
    } else {
        const int kind = readLongToken(text, nullptr, ";", nullptr, 0);
        if (kind < 0) return 1;
        token = text.c_str();
        // Unlike the case above, the semicolon stays consumed, because with requireEnd this
        // function reads the command to its end.
        if (kind == kTokenUnquoted && std::strcmp(token, ";") == 0) return 0;
    }
    NexObj* obj = findMatchingNexObj(token, head);
    if (obj == nullptr) return errorMsg(406, kMsg406, label, token);
    // Checked before *out is set, so a command with extra text after the name yields no object.
    if (requireEnd && readSemicolon() != 0) return 1;
    *out = obj;
    return 0;
}

// ---------------------------------------------------------------------------
// Applying sets

int applyTypeset(NexObj* typeset, DataInfo* data, bool show) {
    // A null typeset leaves the characters as they are and only clears the current one. If a
    // character fails, the earlier ones already have their new type, but curTypeset still names
    // the previous set.
    if (typeset != nullptr && data != nullptr) {
        auto** userTypes = static_cast<UserType**>(typeset->payload);
        for (uint32_t c = 0; c < data->nchar; ++c) {
            int32_t code;
            UserType* userType = nullptr;
            // The two built-ins have no arrays and are recognised by address; a user typeset gives
            // a code and possibly a user type for each character.
            if (typeset == &gNexusObjects.allUnord)
                code = kTypeUnordered;
            else if (typeset == &gNexusObjects.allOrd)
                code = kTypeOrdered;
            else {
                code = typeset->typeCodes != nullptr ? typeset->typeCodes[c] : kTypeUnordered;
                userType = userTypes != nullptr ? userTypes[c] : nullptr;
            }
            if (set1CharType(int(c), code, userType, data, nullptr) != 0) return 1;
        }
        if (show) showCStatusSummary(2, data, myprintf);
    }
    gNexusObjects.curTypeset = typeset;
    return 0;
}

// Unlike applyTypeset, this treats missing data as an error and does not change curTypeset.
int applyDefltCharType(NexObj* typeset, DataInfo* data) {
    if (data == nullptr) return 1;
    const int32_t code = getDefaultCharType();
    for (uint32_t c = 0; c < data->nchar; ++c)
        if (set1CharType(int(c), code, nullptr, data, typeset) != 0) return 1;
    return 0;
}

int applyExset(NexObj* exset, DataInfo* data) {
    if (exset == nullptr || data == nullptr || data->charFlags == nullptr) return 1;
    // The flags and the excluded set are changed below, so the earlier state is copied first;
    // finishCharMove receives it next to the updated data.
    RBSet* oldExcluded = cloneSet(data->excludedChars);
    if (oldExcluded == nullptr) return 1;
    const bool infOnly = exset == &gNexusObjects.infOnly;
    const bool allIncl = exset == &gNexusObjects.allIncl;
    // InfOnly reads the uninformative flag, so the data are prepared before the loop. A failure
    // here returns before any exclusion has changed.
    if (infOnly && prepareData(getOptimalityCriterion(), 0, true) != 0) {
        destroySet(oldExcluded);
        return 1;
    }
    const RBSet* members = allIncl || infOnly ? nullptr : getNexObjSet(exset, true);
    for (uint32_t c = 0; c < data->nchar; ++c) {
        uint32_t& flags = data->charFlags[c];
        // Eliminated characters keep whatever exclusion flag they had; the rebuild of
        // excludedChars below reads the flags of all characters, these included.
        if (flags & kCharEliminated) continue;
        const bool excluded = allIncl   ? false
                              : infOnly ? (flags & kCharUninformative) != 0
                                        : isItemInSet(members, c);
        if (excluded)
            flags |= kCharExcluded;
        else
            flags &= ~kCharExcluded;
    }
    clearSet(data->excludedChars);
    for (uint32_t c = 0; c < data->nchar; ++c)
        if (data->charFlags[c] & kCharExcluded) addItemToSet(data->excludedChars, c);
    finishCharMove(oldExcluded, data, 0, 0, 0);
    destroySet(oldExcluded);
    gNexusObjects.curExset = exset;
    return 0;
}

void applyWtset(NexObj* wtset, DataInfo* data, bool show) {
    if (wtset != nullptr && data != nullptr && data->weights != nullptr) {
        // EqualWts, like a weight set without an array, gives each character the weight {1.0f, 0}.
        // afterWtsChange is called only once all weights are in place.
        const CharWeight* wts = wtset == &gNexusObjects.equalWts ? nullptr : getWtsetArray(wtset);
        for (uint32_t c = 0; c < data->nchar; ++c)
            data->weights[c] = wts != nullptr ? wts[c] : CharWeight{1.0f, 0};
        afterWtsChange(wtset, data);
        if (show) showCStatusSummary(4, data, myprintf);
    }
    gNexusObjects.curWtset = wtset;
}

// ---------------------------------------------------------------------------
// Life cycle

int initNexObjs(DataInfo* data) {
    // User objects must go first: they are reached through the next pointers of the built-ins,
    // which initBuiltin wipes.
    deallocAllNexObjs();
    NexusObjects& r = gNexusObjects;
    // deallocAllNexObjs may just have given these two fresh sets for the active data set. They are
    // released here because initBuiltin overwrites the payload pointer.
    for (NexObj* obj : {&r.uninf, &r.allMissing})
        obj->payload = destroySet(static_cast<RBSet*>(obj->payload));
    const uint32_t n = data != nullptr ? data->nchar : 0;
    initBuiltin(&r.allUnord, "AllUnord", kNexTypeset, nullptr, nullptr);
    initBuiltin(&r.allOrd, "AllOrd", kNexTypeset, nullptr, nullptr);
    initBuiltin(&r.standard, "standard", kNexAncStates, data != nullptr ? data->ancStates : nullptr, nullptr);
    initBuiltin(&r.equalWts, "EqualWts", kNexWtset, nullptr, nullptr);
    initBuiltin(&r.allIncl, "AllIncl", kNexExset, nullptr, nullptr);
    initBuiltin(&r.infOnly, "InfOnly", kNexExset, nullptr, nullptr);
    initBuiltin(&r.gapped, "Gapped", kNexCharset, data != nullptr ? data->gappedChars : nullptr, nullptr);
    initBuiltin(&r.missAmbig, "MissAmbig", kNexCharset, data != nullptr ? data->missAmbigChars : nullptr,
                nullptr);
    initBuiltin(&r.constant, "Constant", kNexCharset, nullptr, buildConstantSet);
    initBuiltin(&r.binary, "Binary", kNexCharset, nullptr, buildBinarySet);
    // Uninf and AllMissing have no builder: they start empty and are filled in from outside,
    // unlike Constant and Binary, which are built on request.
    initBuiltin(&r.uninf, "Uninf", kNexCharset, createSet(n), nullptr);
    initBuiltin(&r.allMissing, "AllMissing", kNexCharset, createSet(n), nullptr);
    r.allUnord.next = &r.allOrd;
    r.typeSets = &r.allUnord;
    r.ancStates = &r.standard;
    r.wtSets = &r.equalWts;
    r.allIncl.next = &r.infOnly;
    r.exSets = &r.allIncl;
    // The order of this chain is relied on elsewhere. The two sets borrowed from the data set come
    // first, so expandNexObjs can start at Constant and resize only sets the registry owns, and
    // AllMissing comes last, where lastBuiltinOf expects it.
    r.gapped.next = &r.missAmbig;
    r.missAmbig.next = &r.constant;
    r.constant.next = &r.binary;
    r.binary.next = &r.uninf;
    r.uninf.next = &r.allMissing;
    r.charSets = &r.gapped;
    r.curTypeset = &r.allUnord;
    r.curWtset = &r.equalWts;
    r.curExset = &r.allIncl;
    r.curAncStates = &r.standard;
    r.curCodonPosSet = nullptr;
    // The menus listing the data set's objects start over with it.
    requestSetMenuUpdate(kSetMenuRateSets | kSetMenuAncStates | kSetMenuTaxPartitions |
                         kSetMenuCharPartitions | kSetMenuUserTypes);
    return checkMemoryError();
}

void deallocAllNexObjs() {
    NexusObjects& r = gNexusObjects;
    // User objects after the built-ins of the four lists that start with them.
    for (int32_t type : {kNexTypeset, kNexWtset, kNexExset, kNexAncStates}) {
        // The chain is cut behind the last built-in, so the built-ins stay linked and the list
        // remains usable.
        NexObj* last = lastBuiltinOf(type);
        destroyChain(last->next);
        last->next = nullptr;
    }
    // Computed character sets and user character sets.
    for (NexObj* obj : {&r.constant, &r.binary, &r.uninf, &r.allMissing})
        obj->payload = destroySet(static_cast<RBSet*>(obj->payload));
    destroyChain(r.allMissing.next);
    r.allMissing.next = nullptr;
    r.curCodonPosSet = nullptr;
    // Lists without built-ins.
    for (NexObj** head :
         {&r.taxSets, &r.rateSets, &r.charPartitions, &r.taxPartitions, &r.modelPartitions, &r.mrcaSets}) {
        destroyChain(*head);
        *head = nullptr;
    }
    clearPtnOptionRefs();
    resetSiteSpecRates();
    // The user objects are already released here, but isBuiltin only compares addresses and does
    // not read through the pointer. A current object that was a user object falls back to the
    // default built-in; null stays null.
    if (r.curTypeset != nullptr && !isBuiltin(r.curTypeset)) r.curTypeset = &r.allUnord;
    if (r.curWtset != nullptr && !isBuiltin(r.curWtset)) r.curWtset = &r.equalWts;
    if (r.curExset != nullptr && !isBuiltin(r.curExset)) r.curExset = &r.allIncl;
    if (r.curAncStates != nullptr && !isBuiltin(r.curAncStates)) r.curAncStates = &r.standard;
    DataInfo* data = activeDataInfo();
    if (data != nullptr) data->blocksPartition = nullptr;
    pointAtDataSets(data);
    // While the data set keeps its characters (a failed ASSUMPTIONS block),
    // Uninf and AllMissing start again empty, for data initialisation to fill.
    if (data != nullptr && data->charFlags != nullptr) {
        r.uninf.payload = createSet(data->nchar);
        r.allMissing.payload = createSet(data->nchar);
    }
}

namespace {

int growArray(void** array, uint32_t elemSize, uint32_t n, uint32_t oldCount) {
    return reallocArray(array, n, elemSize, oldCount);
}

// Always reports 0. A failed allocation is picked up by the memoryErrorHasOccurred check at the
// end of expandNexObjs.
int growSet(RBSet* set, uint32_t n) {
    if (set != nullptr) setSetMaxSize(set, n);
    return 0;
}

} // namespace

// Called when data->nchar already holds the new count and oldCount the previous one. Going from
// 100 to 120 characters, entries 100 to 119 receive defaults: unordered, weight 1, rate 1.0,
// ancestral state nsym. Failures are collected instead of returned at once, so the remaining lists
// are still processed.
int expandNexObjs(DataInfo* data, uint32_t oldCount) {
    if (data == nullptr) return 1;
    NexusObjects& r = gNexusObjects;
    const uint32_t n = data->nchar;
    int failed = 0;
    // Begins behind the built-ins, which have no arrays to grow. The weight, exclusion and
    // ancestral-state loops do the same.
    for (NexObj* o = r.allOrd.next; o != nullptr; o = o->next) {
        failed |= growArray(&o->payload, sizeof(UserType*), n, oldCount);
        failed |= reallocArrayOf(&o->typeCodes, n, oldCount);
        for (uint32_t c = oldCount; o->typeCodes != nullptr && c < n; ++c)
            o->typeCodes[c] = kTypeUnordered;
    }
    for (NexObj* o = r.equalWts.next; o != nullptr; o = o->next) {
        failed |= growArray(&o->payload, sizeof(CharWeight), n, oldCount);
        auto* wts = static_cast<CharWeight*>(o->payload);
        for (uint32_t c = oldCount; wts != nullptr && c < n; ++c)
            wts[c] = CharWeight{1.0f, 0};
    }
    for (NexObj* o = r.infOnly.next; o != nullptr; o = o->next)
        growSet(static_cast<RBSet*>(o->payload), n);
    // Gapped and MissAmbig stand before Constant and are skipped, since the data set owns them;
    // pointAtDataSets fetches their current pointers afterwards.
    for (NexObj* o = &r.constant; o != nullptr; o = o->next) {
        if (o == &r.constant || o == &r.binary) {
            // Rebuilt from the flags on next use.
            o->payload = destroySet(static_cast<RBSet*>(o->payload));
            continue;
        }
        // Either set may still be missing, for instance when its creation failed, and growSet does
        // nothing for null.
        if (o->payload == nullptr && (o == &r.uninf || o == &r.allMissing)) o->payload = createSet(n);
        growSet(static_cast<RBSet*>(o->payload), n);
    }
    pointAtDataSets(data);
    for (NexObj* o = r.rateSets; o != nullptr; o = o->next) {
        failed |= growArray(&o->payload, sizeof(double), n, oldCount);
        auto* rates = static_cast<double*>(o->payload);
        for (uint32_t c = oldCount; rates != nullptr && c < n; ++c)
            rates[c] = 1.0;
    }
    for (NexObj* o = r.standard.next; o != nullptr; o = o->next) {
        failed |= growArray(&o->payload, 1, n, oldCount);
        auto* states = static_cast<uint8_t*>(o->payload);
        for (uint32_t c = oldCount; states != nullptr && c < n; ++c)
            states[c] = static_cast<uint8_t>(data->nsym);
    }
    for (NexObj* o = r.charPartitions; o != nullptr; o = o->next)
        failed |= expandPartition(o, n);
    // Runs after the loops above, so the standard character sets already have room for n
    // characters.
    updateStdCharsets(data);
    failed |= memoryErrorHasOccurred();
    return failed || checkMemoryError() ? 1 : 0;
}
