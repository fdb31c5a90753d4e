// Partitions: the SetPtn payload and the operations on it.
#include "src/common/data/partitions.h"

#include <cstdio>
#include <cstring>

#include "src/common/app/general_settings.h"
#include "src/common/app/stand_ins.h"
#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

char gSubsetNameBuf[128]; // generated subset names (one caller at a time)

// Option variables (NexObj*) that the partition-option handlers have seen.
constexpr int kMaxPtnOptionRefs = 64;
NexObj** gPtnOptionRefs[kMaxPtnOptionRefs];
int gNumPtnOptionRefs = 0;

void notePtnOptionRef(NexObj** ref) {
    if (ref == nullptr) return;
    for (int i = 0; i < gNumPtnOptionRefs; ++i)
        if (gPtnOptionRefs[i] == ref) return;
    if (gNumPtnOptionRefs < kMaxPtnOptionRefs) gPtnOptionRefs[gNumPtnOptionRefs++] = ref;
}

} // namespace

// ---------------------------------------------------------------------------
// Record and access

SetPtn* allocSetPtn(uint32_t itemCount) {
    auto* ptn = static_cast<SetPtn*>(allocBlock(sizeof(SetPtn)));
    if (ptn == nullptr) return nullptr;
    ptn->itemCount = itemCount;
    if (itemCount > 0) {
        ptn->members = allocPtnList(itemCount, 1);
        if (ptn->members == nullptr) return deallocSetPtn(ptn);
    }
    return ptn;
}

SetPtn* deallocSetPtn(SetPtn* ptn) {
    if (ptn == nullptr) return nullptr;
    deallocPtnList(ptn->members);
    if (ptn->subsetNames != nullptr)
        deallocArrayOfBlocks(reinterpret_cast<void**>(ptn->subsetNames), ptn->subsetCount, 0);
    deallocBlock(ptn->nameStem);
    deallocBlock(ptn);
    return nullptr;
}

NexObj* createNexPartition(const char* name, int32_t type, uint32_t n) {
    NexObj* obj = createNexObj(name, type);
    if (obj == nullptr) return nullptr;
    SetPtn* ptn = getNexPtn(obj);
    if (ptn == nullptr) return destroyNexObj(obj, type);
    if (n > 0) {
        ptn->subsetNames = static_cast<char**>(allocArray(sizeof(char*), n));
        if (ptn->subsetNames == nullptr) return destroyNexObj(obj, type);
    }
    ptn->subsetCount = n;
    return obj;
}

void installCharPartition(NexObj* obj, bool warnRedef) {
    installNexObj(obj, kNexCharPartition, "Character-partition", warnRedef);
}

void installModelPartition(NexObj* obj, bool warnRedef) {
    installNexObj(obj, kNexModelPartition, "Model-partition", warnRedef);
}

PtnList* getNexPtnList(const NexObj* obj) {
    return getListForSetPtn(getNexPtn(obj));
}

PtnList* getListForSetPtn(const SetPtn* ptn) {
    return ptn != nullptr ? ptn->members : nullptr;
}

uint32_t numPtnSubsets(const SetPtn* ptn) {
    return ptn != nullptr ? ptn->subsetCount : 0;
}

uint32_t numNexObjSubsets(const NexObj* obj) {
    return numPtnSubsets(getNexPtn(obj));
}

const char* getPtnSubsetName(const SetPtn* ptn, uint32_t k) {
    if (ptn != nullptr && ptn->subsetNames != nullptr && k < ptn->subsetCount && ptn->subsetNames[k] != nullptr)
        return ptn->subsetNames[k];
    std::snprintf(gSubsetNameBuf, sizeof gSubsetNameBuf, "%s.%u",
                  ptn != nullptr && ptn->nameStem != nullptr ? ptn->nameStem : "untitled", k + 1);
    return gSubsetNameBuf;
}

uint32_t maxPtnSubsetNameLen(const SetPtn* ptn, bool quoted) {
    uint32_t longest = 0;
    char buf[256];
    for (uint32_t k = 0; k < numPtnSubsets(ptn); ++k) {
        const char* name = getPtnSubsetName(ptn, k);
        if (quoted) name = nexusizeString(name, buf, sizeof buf);
        const auto len = static_cast<uint32_t>(std::strlen(name));
        if (len > longest) longest = len;
    }
    return longest;
}

int32_t findMatchingPtnSubset(const SetPtn* ptn, const char* name) {
    if (ptn == nullptr || ptn->subsetNames == nullptr || name == nullptr) return -1;
    for (uint32_t k = 0; k < ptn->subsetCount; ++k)
        if (ptn->subsetNames[k] != nullptr && stringCompare(ptn->subsetNames[k], name, 0) == 0)
            return static_cast<int32_t>(k);
    return -1;
}

int32_t findMatchingPtnAndSubset(const char* text, NexObj* head, SetPtn** ptnOut) {
    if (ptnOut != nullptr) *ptnOut = nullptr;
    if (text == nullptr) return -1;
    char buf[256];
    strcpy_n(buf, text, sizeof buf);
    char* dot = std::strchr(buf, '.');
    if (dot == nullptr || dot == buf) return -1;
    *dot = '\0';
    NexObj* obj = findMatchingNexObj(buf, head);
    SetPtn* ptn = getNexPtn(obj);
    const int32_t k = findMatchingPtnSubset(ptn, dot + 1);
    if (k >= 0 && ptnOut != nullptr) *ptnOut = ptn;
    return k;
}

SetPtnList* createSetPtnList(const SetPtn* ptn) {
    if (ptn == nullptr) return nullptr;
    auto* list = static_cast<SetPtnList*>(allocBlock(sizeof(SetPtnList)));
    if (list == nullptr) return nullptr;
    const uint32_t nSub = ptn->subsetCount;
    list->subsetCount = nSub;
    list->members = allocArrayOf<int32_t>(ptn->itemCount);
    list->starts = static_cast<int32_t**>(allocArray(sizeof(int32_t*), nSub));
    list->sizes = allocArrayOf<uint32_t>(nSub);
    if ((ptn->itemCount > 0 && list->members == nullptr) ||
        (nSub > 0 && (list->starts == nullptr || list->sizes == nullptr)))
        return destroySetPtnList(list);
    // Members of each subset in increasing item order, whatever the list order.
    RBSet* scratch = createSet(ptn->itemCount);
    if (scratch == nullptr) return destroySetPtnList(list);
    int32_t* out = list->members;
    for (uint32_t k = 0; k < nSub; ++k) {
        list->starts[k] = out;
        if (initSetFromPtnSubset(ptn->members, k, scratch) != 0) {
            destroySet(scratch);
            return destroySetPtnList(list);
        }
        const uint32_t n = loadItemListFromSet(scratch, 0, out);
        list->sizes[k] = n;
        out += n;
    }
    destroySet(scratch);
    return list;
}

SetPtnList* destroySetPtnList(SetPtnList* list) {
    if (list == nullptr) return nullptr;
    deallocArray(list->members);
    deallocArray(list->starts);
    deallocArray(list->sizes);
    deallocBlock(list);
    return nullptr;
}

int32_t* createPtnSubsetMap(const SetPtn* ptn) {
    if (ptn == nullptr) return nullptr;
    auto* map = allocArrayOf<int32_t>(ptn->itemCount);
    if (map == nullptr) return nullptr;
    for (uint32_t k = 0; k < ptn->subsetCount; ++k)
        for (int32_t i = firstItemInPtnList(ptn->members, k); i >= 0; i = nextItemInPtnList(ptn->members, i))
            map[i] = static_cast<int32_t>(k);
    return map;
}

int32_t* destroyPtnSubsetMap(int32_t* map) {
    deallocArray(map);
    return nullptr;
}

int32_t* getIncludedPtnSubsets(const SetPtn* ptn, const DataInfo* data, uint32_t* count) {
    if (count != nullptr) *count = 0;
    if (ptn == nullptr || ptn->subsetCount == 0) return nullptr;
    auto* subsets = allocArrayOf<int32_t>(ptn->subsetCount);
    if (subsets == nullptr) return nullptr;
    uint32_t n = 0;
    for (uint32_t k = 0; k < ptn->subsetCount; ++k)
        for (int32_t i = firstItemInPtnList(ptn->members, k); i >= 0; i = nextItemInPtnList(ptn->members, i)) {
            const bool excluded = data != nullptr && data->charFlags != nullptr && uint32_t(i) < data->nchar &&
                                  (data->charFlags[i] & kCharExcluded) != 0;
            if (!excluded) {
                subsets[n++] = static_cast<int32_t>(k);
                break;
            }
        }
    if (n == 0) {
        deallocArray(subsets);
        return nullptr;
    }
    if (n < ptn->subsetCount) reallocArrayOf(&subsets, n, n);
    if (count != nullptr) *count = n;
    return subsets;
}

int putPtnSubsetMembers(const SetPtn* ptn, uint32_t k, ZekPrintfFxn printer, uint32_t maxSize, int32_t total,
                        const char* prefix, const char* separator, const char* brackets, int listSingly,
                        int32_t offset) {
    if (ptn == nullptr || k >= ptn->subsetCount) return 1;
    RBSet* set = createSetFromPtnListSubset(ptn->members, k, maxSize);
    if (set == nullptr) return 1;
    outputSetMembers(set, printer, total, prefix, separator, brackets, listSingly, offset);
    destroySet(set);
    return 0;
}

int putNexusSubsetList(const SetPtn* ptn, uint32_t k, ZekPrintfFxn printer) {
    return putPtnSubsetMembers(ptn, k, printer, ptn != nullptr ? ptn->itemCount : 0, 0, "", " ", nullptr, 0, 1);
}

int expandPartition(NexObj* obj, uint32_t n) {
    SetPtn* old = getNexPtn(obj);
    if (old == nullptr) return 1;
    SetPtn* ptn = allocSetPtn(n);
    if (ptn == nullptr) return 1;
    const uint32_t nSub = old->subsetCount;
    const uint32_t nameSlots = nSub > n ? nSub : n;
    ptn->subsetNames = static_cast<char**>(allocArray(sizeof(char*), nameSlots));
    if (nameSlots > 0 && ptn->subsetNames == nullptr) {
        deallocSetPtn(ptn);
        return 1;
    }
    for (uint32_t k = 0; k < nSub; ++k) {
        for (int32_t i = firstItemInPtnList(old->members, k); i >= 0; i = nextItemInPtnList(old->members, i))
            if (uint32_t(i) < n) addItemToPtnList(ptn->members, k, uint32_t(i));
        if (old->subsetNames != nullptr) {
            ptn->subsetNames[k] = old->subsetNames[k];
            old->subsetNames[k] = nullptr;
        }
    }
    ptn->subsetCount = nSub;
    ptn->nameStem = old->nameStem;
    old->nameStem = nullptr;
    ptn->isCodonPosSet = 0;
    deallocSetPtn(old);
    obj->payload = ptn;
    return 0;
}

// ---------------------------------------------------------------------------
// Partition-valued options

void replacePtnOptionRefs(const NexObj* old, NexObj* replacement) {
    for (int i = 0; i < gNumPtnOptionRefs; ++i)
        if (*gPtnOptionRefs[i] == old) *gPtnOptionRefs[i] = replacement;
}

void clearPtnOptionRefs() {
    for (int i = 0; i < gNumPtnOptionRefs; ++i)
        *gPtnOptionRefs[i] = nullptr;
}
