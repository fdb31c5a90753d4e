/*
 * Turns list text into sets of tree indices and looks after the remembered sets in gTreeSets.
 * getTreeList picks the closing character and leaves the items to readItems, which passes each
 * number through ListReader, where the tree filter drops hidden trees. readTreeListFromText runs
 * the same reader on a temporary in-memory input. Lists nobody has given are filled by
 * initTreeListSet. The sets hold positions in the current main buffer, so they mean nothing once
 * its trees are replaced, and initTreeStatus has to clear them.
 */
#include "src/common/trees/tree_lists.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/common/trees/tree_buffer.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"

RBSet* gTreeSets[kNumTreeSets] = {};

namespace {

constexpr int kTreeTokenSize = 13; // tree identifiers are read with a limit of 12 characters

int badIdentifier(const char* token) {
    return errorMsg(
        702,
        "Tree identifier \"%s\" is invalid.\tThis often occurs when the slash ('/') character that "
        "separates a list of tree identifiers from subsequent option settings is omitted in a "
        "command.",
        token);
}

int badList() {
    return errorMsg(703, "Invalid tree list.");
}

// The tree number (1-based) a token names, or 0.
uint32_t resolveTreeId(const char* token, uint32_t ntrees) {
    if (std::strcmp(token, ".") == 0) return ntrees;
    if (isAllDigit(token) && token[0] != '\0') {
        // The range test comes before the narrowing, since 4294967297 cut to 32 bits would pass as
        // tree 1. An all-digit token is not tried as a tree name.
        const unsigned long long n = std::strtoull(token, nullptr, 10);
        return n >= 1 && n <= ntrees ? uint32_t(n) : 0;
    }
    const TreeBuf* tb = getMainTreeBuffer(nullptr);
    if (!treeBufHasNames(tb)) return 0;
    for (uint32_t n = 1; n <= ntrees; ++n) {
        const char* name = getTreeName(tb, n);
        if (name != nullptr && stringCompare(name, token, 0) == 0) return n;
    }
    return 0;
}

// Numbers come in from 1 and are stored as indices from 0. skipped records that the filter dropped
// something, which lets getTreeList tell a filtered-out list from an empty one.
struct ListReader {
    RBSet* set;
    uint32_t ntrees;
    bool skipped = false;
    void add(uint32_t number) {
        if (!treePassesFilter(number - 1))
            skipped = true;
        else
            addItemToSet(set, number - 1);
    }
    void addRange(uint32_t first, uint32_t last, int inc) {
        // The 64-bit counter can step past last without wrapping, so the loop ends even for last
        // near the 32-bit limit. 2-8 with step 3 adds 2, 5 and 8, stored as 1, 4 and 7.
        for (uint64_t n = first; n <= last; n += uint64_t(inc))
            add(uint32_t(n));
    }
};

// The items of one list up to its end; 0, or 1 after an error.
int readItems(ListReader& r, int close, bool single) {
    char token[kTreeTokenSize];
    for (;;) {
        const int kind = readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 0);
        if (kind < 0) return 1;
        if (kind == kTokenUnquoted && token[0] != '\0' && token[1] == '\0') {
            // An unbracketed list ends at ; or /, which goes back to the input for whoever reads
            // the rest of the command. Inside brackets or quotes the same characters are looked up
            // as identifiers.
            if (close == 0 && (token[0] == ';' || token[0] == '/')) {
                putCharBack(token[0]);
                return 0;
            }
            if (close != 0 && token[0] == close) return 0;
        }
        if (stringCompare(token, "all", 0) == 0) {
            const int inc = readListIncrement();
            if (inc <= 0) return badList();
            if (r.ntrees > 0) r.addRange(1, r.ntrees, inc);
        } else if (stringCompare(token, "remainder", 0) == 0) {
            return errorMsg(434, kMsg434);
        } else {
            const uint32_t first = resolveTreeId(token, r.ntrees);
            if (first == 0) return badIdentifier(token);
            const int c = readNextDarkChar(nullptr);
            if (c < 0) return 1;
            if (c != '-') {
                putCharBack(c);
                r.add(first);
            } else {
                if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 0) < 0) return 1;
                const uint32_t last = resolveTreeId(token, r.ntrees);
                if (last == 0) return badIdentifier(token);
                if (last < first) return badList();
                const int inc = readListIncrement();
                if (inc <= 0) return badList();
                r.addRange(first, last, inc);
            }
        }
        // add returns nothing, so running out of memory while the set grows is noticed here.
        if (memoryErrorHasOccurred()) return 1;
        if (single && close == 0) return 0;
    }
}

// The default list: all trees, or the first one, that pass the filter.
void fillDefault(RBSet* set, bool all) {
    const uint32_t ntrees = numTreesInMainBuffer(nullptr);
    for (uint32_t i = 0; i < ntrees; ++i) {
        if (!treePassesFilter(i)) continue;
        addItemToSet(set, i);
        if (!all) break;
    }
}

} // namespace

bool treeFilterInEffect() {
    return gTreeSets[kTreeSetFilter] != nullptr;
}

bool treePassesFilter(uint32_t i) {
    const RBSet* filter = gTreeSets[kTreeSetFilter];
    return filter == nullptr || isItemInSet(filter, i);
}

int getTreeList(RBSet* set, bool optional, bool single) {
    if (optional) {
        const int c = peekNextChar(nullptr);
        if (!(std::isdigit(c) || c == 'a' || c == 'A')) return 0;
    }
    // set is emptied before reading, so this copy is what an error or an empty list restores.
    RBSet* saved = cloneSet(set);
    if (saved == nullptr) return 1;
    clearSet(set);
    ListReader reader{set, numTreesInMainBuffer(nullptr)};
    int close = 0;
    const int c = readNextDarkChar(nullptr);
    if (c == '(')
        close = ')';
    else if (c == '"')
        close = '"';
    else if (c >= 0)
        putCharBack(c);
    int failed = c < 0 ? 1 : readItems(reader, close, single);
    // Error 745 needs an empty result: if 3 is hidden and 4 is not, the list 3-4 quietly becomes
    // tree 4 alone.
    if (failed == 0 && isSetEmpty(set)) {
        if (reader.skipped)
            failed = errorMsg(745, "The requested trees are unavailable due to filter.");
        else
            copySet(saved, set); // an empty list changes nothing
    }
    if (failed != 0) copySet(saved, set);
    destroySet(saved);
    return failed;
}

int readTreeListFromText(const char* text, RBSet* set) {
    ResizText* buffer = createResizText(0, false);
    if (buffer == nullptr) return 1;
    eputs(text, buffer);
    // This is the terminator at which readItems stops.
    eputs(";", buffer);
    InputInfo* parent = getActiveInput();
    InputInfo input;
    std::memset(&input, 0, sizeof input);
    input.inMemory = true;
    input.text = buffer;
    initInputStatus(&input);
    const int r = getTreeList(set, false, false);
    // The parent must be active again before input goes out of scope and its text is destroyed,
    // after a failed read too.
    setActiveInput(parent);
    destroyResizText(buffer);
    return r;
}

int initTreeListSet(RBSet** var, RBSet** out, bool all) {
    if (*var != nullptr) {
        if (out != nullptr) {
            *out = cloneSet(*var);
            if (*out == nullptr) return 1;
        }
        return 0;
    }
    // With nothing remembered, the default is built in *var itself and out stays untouched, so a
    // caller passing out must handle both cases.
    const uint32_t ntrees = numTreesInMainBuffer(nullptr);
    *var = createSet(ntrees > 0 ? ntrees : 1);
    if (*var == nullptr) return 1;
    fillDefault(*var, all);
    return memoryErrorHasOccurred() ? 1 : 0;
}

int initTreeListSetWithCheck(RBSet** var, RBSet** out, bool all, bool asError) {
    if (const int r = noTreesAvailable(asError, 0, nullptr); r != 0) return r;
    return initTreeListSet(var, out, all);
}

int makeTreeListSetWithinRange(RBSet** var, uint32_t first, uint32_t last) {
    if (const int r = noTreesAvailable(false, 0, nullptr); r != 0) return r;
    if (*var == nullptr && initTreeListSet(var, nullptr, true) != 0) return 1;
    const uint32_t ntrees = numTreesInMainBuffer(nullptr);
    // A remembered list is narrowed in place and never widened: trees 2, 5 and 9 within 3..8 leave
    // tree 5.
    for (uint32_t i = 0; i < ntrees; ++i)
        if (i + 1 < first || i + 1 > last) removeItemFromSet(*var, i);
    return memoryErrorHasOccurred() ? 1 : 0;
}

const char* getStoredTreeNumString(uint32_t index) {
    return getTreeName(getMainTreeBuffer(nullptr), index + 1);
}

const char* makeDefaultTreeNumString(uint32_t index) {
    // One static buffer serves every call, so the next call overwrites the text. Index 0 gives
    // Vorn_1.
    static char text[32];
    std::snprintf(text, sizeof text, "%s_%u", "Vorn", index + 1);
    return text;
}

void deleteTreeSets(int includingFilter) {
    for (int i = 0; i < kNumTreeSets; ++i) {
        // The dialog's list survives even a call that includes the filter.
        if (i == kTreeSetDialog || (i == kTreeSetFilter && !includingFilter)) continue;
        gTreeSets[i] = destroySet(gTreeSets[i]);
    }
}

void initTreeStatus(int includingFilter) {
    forgetLastTreeOptimized();
    deleteTreeSets(includingFilter);
}

KeptOptionText gTreeListOptionText;
KeptOptionText gTreeList1stText{"1", "1"};
