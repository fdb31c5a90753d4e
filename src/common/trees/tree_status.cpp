#include "src/common/trees/tree_status.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_settings.h"
#include "zek/base/hash_table.h"
#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "zek/base/seg_array.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

SpecialTrees gSpecialTree{};

namespace {

constexpr uint32_t kNameMax = 127;
char gComposedName[kNameMax + 1];

// Splits name into a prefix and the number its trailing digits give (-1
// when there are none; -2 when the name must be kept as text: too long to
// have a prefix, or a number written with leading zeros or too large).
int64_t splitName(const char* name, char* prefix) {
    const size_t len = std::strlen(name);
    if (len > kNameMax) {
        prefix[0] = '\0';
        return -2; // neither prefix nor number
    }
    size_t digits = len;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    std::memcpy(prefix, name, digits);
    prefix[digits] = '\0';
    if (digits == len) return -1;
    const char* p = name + digits;
    // "best007" would come back as "best7" from a prefix and a number: a
    // number written with leading zeros is kept as text.
    if (*p == '0' && p[1] != '\0') {
        prefix[0] = '\0';
        return -2;
    }
    // So would a number too large to store.
    if (std::strlen(p) > 10) return -2;
    const unsigned long long n = std::strtoull(p, nullptr, 10);
    return n <= 0x7FFFFFFFull ? int64_t(n) : -2;
}

char** nameSlot(TreeBuf* tb, uint32_t slot, bool grow) {
    return tb->names != nullptr ? static_cast<char**>(getSegArrayLoc(tb->names, slot, grow ? 1 : 0))
                                : nullptr;
}

const char* const* nameSlot(const TreeBuf* tb, uint32_t slot) {
    return tb->names != nullptr ? static_cast<const char* const*>(getSegArrayLoc(tb->names, slot, 0))
                                : nullptr;
}

int32_t* numberSlot(TreeBuf* tb, uint32_t slot, bool grow) {
    return tb->nameNumbers != nullptr
               ? static_cast<int32_t*>(getSegArrayLoc(tb->nameNumbers, slot, grow ? 1 : 0))
               : nullptr;
}

SegArray* createStore(const TreeBuf* tb, uint32_t elemSize) {
    return createSegArray(elemSize, std::max(1u, std::min(tb->capacity, 1024u)), 1, 0);
}

int storeNameText(TreeBuf* tb, const char* name, uint32_t slot) {
    char* copy = cloneString(name);
    if (copy == nullptr) return 1;
    if (tb->names == nullptr && (tb->names = createStore(tb, sizeof(char*))) == nullptr) {
        deallocBlock(copy);
        return 1;
    }
    char** p = nameSlot(tb, slot, true);
    if (p == nullptr) {
        deallocBlock(copy);
        return 1;
    }
    deallocBlock(*p);
    *p = copy;
    tb->haveStringNames = 1;
    return 0;
}

const char* noTreesMessage(bool* none) {
    const uint32_t ntrees = numTreesInMainBuffer(nullptr);
    *none = ntrees == 0;
    if (ntrees == 0) return "No trees are currently in memory";
    for (uint32_t i = 0; i < ntrees; ++i)
        if (treePassesFilter(i)) return nullptr;
    return "All trees are currently hidden by filter";
}

} // namespace

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

void setTreeSource(int32_t code) {
    treeInfo.treeSource = code;
}
void addTreeSourceFlag(int32_t bits) {
    treeInfo.treeSource |= bits;
}
int32_t getTreeSource() {
    return treeInfo.treeSource & 0x3F;
}
bool isTreeSourceFlagSet(int32_t bits) {
    return (treeInfo.treeSource & bits) != 0;
}
void setTreesAreSaved(bool flag) {
    treeInfo.treesSaved = flag;
}
bool areTreesSaved() {
    return treeInfo.treesSaved;
}
void setTreesAreSpeciesTrees(bool flag) {
    treeInfo.speciesTrees = flag;
}
bool areTreesSpeciesTrees() {
    return treeInfo.speciesTrees;
}

bool areTreesUnsaved() {
    if (numTreesInMainBuffer(nullptr) == 0 || areTreesSaved()) return false;
    const int32_t source = getTreeSource();
    return !(source == kSourceUser || source == kSourceTreefile || source == kSourceRandom ||
             source == kSourceAllPossible);
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

void setTreenamePrefix(TreeBuf* tb, const char* text, bool onlyIfEmpty) {
    if (tb == nullptr || (onlyIfEmpty && tb->namePrefix[0] != '\0')) return;
    strcpy_n(tb->namePrefix, text, sizeof tb->namePrefix);
}

int storeTreeName(TreeBuf* tb, const char* name, uint32_t slot) {
    if (tb == nullptr || name == nullptr) return 0;
    char prefix[kNameMax + 1];
    if (!tb->haveNames) {
        const int64_t number = splitName(name, prefix);
        if (number >= 0) {
            if (tb->namePrefix[0] == '\0') {
                strcpy_n(tb->namePrefix, prefix, sizeof tb->namePrefix);
                tb->nameNumberOffset = int32_t(number);
            }
            if (tb->nameNumbers == nullptr && (tb->nameNumbers = createStore(tb, sizeof(int32_t))) == nullptr)
                return 1;
        }
        tb->haveStringNames = 0;
        tb->nameNumbersDiffer = 0;
        tb->haveNames = 1;
    }
    if (tb->nameNumbers != nullptr) {
        int32_t* p = numberSlot(tb, slot, true);
        if (p == nullptr) return 1;
        *p = -1;
    }
    if (tb->namePrefix[0] == '\0' && tb->nameNumbers == nullptr) return storeNameText(tb, name, slot);
    const int64_t number = splitName(name, prefix);
    if (number == -2 || std::strcmp(prefix, tb->namePrefix) != 0) return storeNameText(tb, name, slot);
    if (tb->nameNumbers != nullptr) {
        *numberSlot(tb, slot, true) = number >= 0 ? int32_t(number) : -1;
        if (number >= 0 && number != int64_t(tb->nameNumberOffset) + slot) tb->nameNumbersDiffer = 1;
    }
    return 0;
}

void finishNames(TreeBuf* tb) {
    if (tb == nullptr) return;
    if (!tb->haveStringNames) tb->names = destroySegArray(tb->names, 1);
    if (!tb->nameNumbersDiffer) tb->nameNumbers = destroySegArray(tb->nameNumbers, 0);
}

int storeAllTreeNamesAsStrings(TreeBuf* tb) {
    if (tb == nullptr) return 0;
    if (tb->names == nullptr && (tb->names = createStore(tb, sizeof(char*))) == nullptr) return 1;
    if (tb->nameNumberOffset == 0) tb->nameNumberOffset = 1;
    for (uint32_t n = 1; n <= tb->count; ++n) {
        char** p = nameSlot(tb, n - 1, true);
        if (p == nullptr) return 1;
        if (*p != nullptr) continue;
        *p = cloneString(getTreeName(tb, n));
        if (*p == nullptr) return 1;
    }
    tb->haveNames = tb->haveStringNames = 1;
    return memoryErrorHasOccurred() ? 1 : 0;
}

const char* getStoredTreeName(const TreeBuf* tb, uint32_t n) {
    if (tb == nullptr || n == 0) return nullptr;
    const char* const* p = nameSlot(tb, n - 1);
    return p != nullptr ? *p : nullptr;
}

const char* getTreeName(const TreeBuf* tb, uint32_t n) {
    if (tb == nullptr || n == 0) return nullptr;
    if (const char* text = getStoredTreeName(tb, n); text != nullptr) return text;
    const uint32_t slot = n - 1;
    int64_t number = -1;
    if (tb->nameNumbers != nullptr) {
        const auto* p = static_cast<const int32_t*>(getSegArrayLoc(tb->nameNumbers, slot, 0));
        number = p != nullptr ? *p : -1;
    } else if (tb->nameNumberOffset >= 0) {
        number = int64_t(tb->nameNumberOffset) + slot;
    }
    // A prefix near the limit with a long number is cut to the buffer.
    char digits[24] = "";
    if (number >= 0) std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
    const size_t room = sizeof gComposedName - 1;
    const size_t plen = std::min(std::strlen(tb->namePrefix), room);
    std::memcpy(gComposedName, tb->namePrefix, plen);
    const size_t dlen = std::min(std::strlen(digits), room - plen);
    std::memcpy(gComposedName + plen, digits, dlen);
    gComposedName[plen + dlen] = '\0';
    return gComposedName;
}

bool treeBufHasNames(const TreeBuf* tb) {
    if (tb == nullptr) tb = getActiveTreeBuffer();
    return tb != nullptr && tb->haveNames;
}

uint32_t longestStoredTreeName(const TreeBuf* tb, const uint32_t* slots, uint32_t k) {
    if (tb == nullptr) return 0;
    uint32_t longest = 0;
    const uint32_t count = slots != nullptr ? k : tb->count;
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = getStoredTreeName(tb, (slots != nullptr ? slots[i] : i) + 1);
        if (text != nullptr) longest = std::max(longest, uint32_t(std::strlen(text)));
    }
    return longest;
}

char* makeTreeName(uint32_t n, int width, char* buffer, uint32_t size) {
    const TreeBuf* tb = getMainTreeBuffer(nullptr);
    if (tb == nullptr) tb = getActiveTreeBuffer();
    const char* name = treeBufHasNames(tb) ? getTreeName(tb, n) : nullptr;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", n);
    const bool withName = name != nullptr && std::strcmp(name, digits) != 0;
    // The number right-aligned in width columns, then the name in quotes
    // when it differs from the number; cut to the buffer's size.
    std::string text(digits);
    if (width > 0 && text.size() < size_t(width)) text.insert(0, size_t(width) - text.size(), ' ');
    if (withName) text.append(" (\"").append(name).append("\")");
    std::snprintf(buffer, size, "%s", text.c_str());
    return buffer;
}

void outputTreeNumAndName(uint32_t n) {
    char text[300];
    myprintf("%s", makeTreeName(n, 0, text, sizeof text));
}

// ---------------------------------------------------------------------------
// Clearing
// ---------------------------------------------------------------------------

void clearTrees(int keepLabels, int keepSpecial, int keepTree) {
    forgetLastTreeOptimized();
    // The filter and the remembered lists refer to trees that are gone.
    deleteTreeSets(1);
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    if (tb != nullptr) {
        if (keepTree > 0 && uint32_t(keepTree) <= tb->count) {
            if (keepTree != 1) moveTrees(tb, uint32_t(keepTree), 1, 1, true, false);
            tb->count = 1;
            rehashTreeBuffer(tb, false);
        } else {
            emptyTreeBuffer(tb, keepLabels != 0);
            tb->rooted = 0;
            if (keepLabels == 0) tb->maxTips = tb->origMaxTips;
            setTreesAreSaved(false);
        }
    }
    if (!keepSpecial) deallocSpecialTreeData();
}

int noTreesAvailable(bool asError, int errorCode, const char* text) {
    bool none = false;
    const char* message = noTreesMessage(&none);
    if (message == nullptr) return 0;
    if (!inMenuMode() && !asError) {
        myprintf("\n%s; %s command ignored\n", message, cmdOptCommandName());
        return skipRestOfCmd() != 0 ? 1 : -1;
    }
    if (errorCode != 0) return errorMsg(errorCode, "%s", text != nullptr ? text : "");
    const int code = none ? 704 : 705;
    const char* base = none ? "There are no trees in memory." : "All trees are currently hidden by filter.";
    if (inMenuMode()) return errorMsg(code, "%s", base);
    return errorMsg(code, "%s\tThe '%s' command requires the presence of at least one tree.", base,
                    cmdOptCommandName());
}

int doClearTreesCmd() {
    bool none = false;
    if (noTreesMessage(&none) != nullptr) {
        const int r = noTreesAvailable(false, 0, nullptr);
        return r == -1 ? 0 : 1;
    }
    clrTrOpt.keepOne = 0;
    if (inMenuMode()) {
        if (!userQuery(true, "Are you sure you want to clear all trees from memory?")) return -1;
    } else if (getCmdParams(kListClearTrees, nullptr, nullptr) <= 0) {
        return 1;
    }
    if (clrTrOpt.keepOne == 0) {
        clearTrees(0, 0, 0);
        myprintf("\nAll trees have been cleared from memory.\n");
        return 0;
    }
    const uint32_t ntrees = numTreesInMainBuffer(nullptr);
    if (ntrees == 1) {
        myprintf("\nNote: \b%s command with '%s' option has no effect: only one tree is in memory.\n",
                 cmdOptCommandName(), "keepOne");
        return 0;
    }
    uint32_t keep = 1;
    if (clrTrOpt.keepOne == 2) {
        RNGSeed seed{{clrTrOpt.seed[0], clrTrOpt.seed[1], clrTrOpt.seed[2], clrTrOpt.seed[3]}};
        if (seed.w[0] == 0) seed.w[0] = nondeterministicWord() | 1u;
        RNGState rng = initRNG(seed);
        keep = 1 + randomInteger(&rng, ntrees);
    }
    clearTrees(0, 0, int(keep));
    myprintf("\nAll trees other than original tree %d have been cleared from memory.\n", int(keep));
    return 0;
}

// ---------------------------------------------------------------------------
// Special trees
// ---------------------------------------------------------------------------

int allocSpecialTreeData(uint32_t n) {
    deallocSpecialTreeData();
    gSpecialTree.specialTrees = allocArrayOf<Tree*>(n);
    gSpecialTree.specialTags = allocArrayOf<int32_t>(n);
    if (gSpecialTree.specialTrees == nullptr || gSpecialTree.specialTags == nullptr) {
        deallocSpecialTreeData();
        return 1;
    }
    gSpecialTree.nSpecialAlloc = n;
    for (uint32_t i = 0; i < n; ++i) {
        if ((gSpecialTree.specialTrees[i] = createTree(1)) == nullptr) {
            deallocSpecialTreeData();
            return 1;
        }
    }
    return 0;
}

void deallocSpecialTreeData() {
    if (gSpecialTree.specialTrees != nullptr)
        for (uint32_t i = 0; i < gSpecialTree.nSpecialAlloc; ++i)
            destroyTree(gSpecialTree.specialTrees[i], 1);
    deallocArray(gSpecialTree.specialTrees);
    deallocArray(gSpecialTree.specialTags);
    gSpecialTree = SpecialTrees{};
}

int32_t saveSpecialTree(const Tree* tree, int32_t tag) {
    const uint32_t i = gSpecialTree.nSpecialSaved;
    if (i >= gSpecialTree.nSpecialAlloc) return tag;
    copyTree(tree, gSpecialTree.specialTrees[i]);
    gSpecialTree.specialTags[i] = tag;
    ++gSpecialTree.nSpecialSaved;
    return tag;
}

void copySpecialTree(uint32_t i, Tree* tree) {
    if (i < gSpecialTree.nSpecialSaved) copyTree(gSpecialTree.specialTrees[i], tree);
}

Tree* getSpecialTree(uint32_t i) {
    return i < gSpecialTree.nSpecialAlloc ? gSpecialTree.specialTrees[i] : nullptr;
}

// ---------------------------------------------------------------------------
// Writing a stored tree from its record
// ---------------------------------------------------------------------------

int fastTreeSave(const TreeBuf* tb, const DataInfo* data, uint32_t n, bool useNumbers) {
    const uint8_t* rec = treeRecord(tb, n - 1);
    if (rec == nullptr) return 1;
    auto entry = [tb, rec](uint32_t i) -> uint32_t {
        if (tb->entryWidth == 1) return rec[i];
        uint16_t v;
        std::memcpy(&v, rec + 2 * i, 2);
        return v;
    };
    const uint32_t F = uint32_t(tb->tipFlag);
    auto putTip = [&](uint32_t k, bool first) {
        if (useNumbers) {
            if (first)
                auxPrintf("%d", int(k) + 1);
            else
                auxPutInt(int(k) + 1);
        } else {
            char label[512];
            auxPuts(nexusizeString(taxLabelForMainTreeBuf(data, int(k)), label, sizeof label));
        }
    };
    const uint32_t P = entry(0);
    const bool rooted = entry(1) == F;
    bool firstInGroup = true;
    if (!rooted) {
        auxPutc('(');
        putTip(entry(1), true);
        firstInGroup = false;
    }
    for (uint32_t i = 1; i < P; ++i) {
        const uint32_t A = entry(2 * i);
        const uint32_t B = entry(2 * i + 1);
        if (i == 1 && !rooted && (A & F) == 0) {
            // The root's child of an unrooted tree: the "(" before the root
            // tip opened its group.
            firstInGroup = false;
            continue;
        }
        if (!firstInGroup) auxPutc(',');
        if (A & F) {
            putTip(A & (F - 1), false);
            firstInGroup = false;
            if (B & F)
                for (uint32_t c = B & (F - 1); c > 0; --c)
                    auxPutc(')');
        } else {
            auxPutc('(');
            firstInGroup = true;
        }
    }
    if (!rooted && P == 2) auxPutc(')'); // two taxa: the root's child is a tip
    return auxFileError() ? 1 : 0;
}
