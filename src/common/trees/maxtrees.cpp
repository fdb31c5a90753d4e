/*
 * Keeps the limit on the number of trees in memory and the rule for what happens when it is
 * reached. A new limit comes either from the option, through handleMaxtreesChg, or from a search
 * that has filled the buffer, through applyMaxtreesIncreaseRule, which may ask the user or grow
 * the limit itself. Both ways end in resizeTreeBufferForMaxtrees, which keeps buffer, limit and
 * duplicate table in step. The state lives in treeInfo; its maxtreesFixed flag records that the
 * limit is final, so the question is not put again.
 */
#include "src/common/trees/maxtrees.h"

#include <algorithm>
#include <cstdio>

#include "src/common/data/data_info.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "zek/base/hash_table.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/sounds.h"
#include "zek/io/user_activity.h"

namespace {

const char* trees_(uint32_t n) {
    return n == 1 ? "tree" : "trees";
}

int refuseAboveLimit() {
    return errorMsg(733, "'Maxtrees' may not exceed %u in this implementation.", kMaxtreesLimit);
}

// The checks shared by the option and the question for a proposed value v:
// 0 when acceptable.  Under the prompt rule a value below minimum is refused
// (console text).
int checkNewMaxtrees(uint64_t v, uint32_t minimum, bool fromQuery) {
    if (v > kMaxtreesLimit) return refuseAboveLimit();
    if (v == 0) return errorMsg(733, "'Maxtrees' must be at least 1.");
    // The minimum is one above the current limit, so with 100 trees the user is told to go above
    // 100. The option handler passes fromQuery as false and may lower the value.
    if (fromQuery && treeInfo.increase == kIncreasePrompt && v < minimum) {
        myprintf("You must specify a value for 'Maxtrees' greater than %d.\n", int(minimum) - 1);
        return 1;
    }
    const uint32_t count = numTreesInMainBuffer(nullptr);
    if (v < count) {
        if (treeFilterInEffect())
            return errorMsg(784, "You cannot discard trees while a filter is in effect.");
        // With 120 trees stored and a new value of 100, the user is asked about losing 20.
        // Declining returns 1, which the callers treat as a refusal.
        const uint32_t lost = count - uint32_t(v);
        if (!userQuery(true, "Do you really want to discard %u %s?", lost, trees_(lost))) return 1;
    }
    return 0;
}

// What the user will see happen next time the buffer fills.
void printOutcome(uint32_t previous) {
    const uint32_t now = getMaxtreesValue();
    if (now != previous) {
        myprintf("\nMaxtrees reset to %u\n", now);
    } else if (treeInfo.increase == kIncreaseAuto && treeInfo.autoInc > 0) {
        myprintf("\nMaxtrees will be automatically increased by %u when the limit is hit\n",
                 unsigned(treeInfo.autoInc));
    } else if (treeInfo.increase == kIncreaseNo) {
        myprintf("\nMaxtrees remains %u; further trees will not be stored when the limit is hit\n", now);
    } else {
        myprintf("\nMaxtrees remains %u\n", now);
    }
}

} // namespace

uint32_t getMaxtreesValue() {
    // The field is signed. A negative value reads as 0, since a plain cast would turn it into a
    // huge limit.
    return uint32_t(std::max(treeInfo.maxtrees, 0));
}
void setMaxtreesValue(uint32_t n) {
    // Capped before the conversion to the signed field.
    treeInfo.maxtrees = int32_t(std::min(n, kMaxtreesLimit));
}
uint32_t getAutoIncreaseAmount() {
    return uint32_t(std::max(treeInfo.autoInc, 0));
}
bool canIncreaseMaxtrees() {
    return treeInfo.increase != kIncreaseNo;
}
bool autoIncreaseMaxtrees() {
    return treeInfo.increase == kIncreaseAuto;
}
void setMaxtreesFixed(bool flag) {
    // While this is set, applyMaxtreesIncreaseRule returns at once, without a question or an
    // increase.
    treeInfo.maxtreesFixed = flag;
}
bool isMaxtreesFixed() {
    return treeInfo.maxtreesFixed;
}

// Returns 1 if the buffer cannot get the new capacity, with the limit and the stored trees
// untouched. Otherwise the limit is set, and trees beyond n are dropped from the end of the
// buffer.
int resizeTreeBufferForMaxtrees(uint32_t n) {
    const DataInfo* data = activeDataInfo();
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    if (tb != nullptr && data != nullptr && (data->blockFlags & kDataHasTaxa) != 0) {
        // The capacity (and the duplicate table's chain) are sized in 64-bit
        // arithmetic; a size the allocator cannot give is the memory error.
        if (uint64_t(n) + 1 > UINT32_MAX || setTreeBufferCapacity(tb, n + 1) != 0) return 1;
    }
    setMaxtreesValue(n);
    if (tb == nullptr || tb->count == n) return 0;
    if (tb->count > n) tb->count = n;
    // A table already marked stale is left alone. Otherwise it is rebuilt to match the trees that
    // remain; if the first attempt fails, a second is made with the flag off, and the new limit
    // stands whatever that one returns.
    if (!tb->tableStale && rehashTreeBuffer(tb, true) != 0) rehashTreeBuffer(tb, false);
    return 0;
}

// Runs after the option has stored its new value in treeInfo.maxtrees; the earlier value is in
// param->savedValue. Without a param the two are taken as equal, and nothing happens.
int handleMaxtreesChg(CmdParam* param) {
    const int32_t v = treeInfo.maxtrees;
    const int32_t p = param != nullptr ? param->savedValue.i32 : v;
    if (getMainTreeBuffer(nullptr) == nullptr || v == p) return 0;
    // A negative number is reported as above the limit. It has to be caught before the cast to 64
    // bits unsigned.
    int refused = v < 0 ? refuseAboveLimit() : checkNewMaxtrees(uint64_t(v), 0, false);
    if (refused == 0) {
        refused = resizeTreeBufferForMaxtrees(uint32_t(v));
        if (refused == 0) myprintf("\nMaxtrees reset to %u\n", uint32_t(v));
    }
    // Undoes what the option stored, so a refused or failed change leaves the earlier limit in
    // force.
    if (refused != 0) treeInfo.maxtrees = p;
    forceBlankLine();
    return refused != 0 ? 1 : 0;
}

void showMaxtreesChange(uint32_t previous, bool automatic) {
    // The automatic increase is announced only when it will really happen.
    if (automatic || getMaxtreesValue() != previous)
        printOutcome(previous);
    else
        myprintf("\nMaxtrees remains %u\n", previous);
}

// Returns 1 only after a memory error. A 0 covers both a new limit and a declined increase, so the
// caller has to look at the limit and the fixed flag to tell them apart.
int runNewMaxtreesLoop(const char* text, uint32_t minimum) {
    setMaxtreesFixed(false);
    const uint32_t previous = getMaxtreesValue();
    myprintf("\n%s\n\n", text);
    for (;;) {
        if (!userQuery(!inDefaultMode(), "Do you want to increase 'Maxtrees'?")) {
            // A refusal makes the limit final, which spares the user the same question for every
            // further tree.
            setMaxtreesFixed(true);
            return memoryErrorHasOccurred() ? 1 : 0;
        }
        const uint32_t inc = getAutoIncreaseAmount() != 0 ? getAutoIncreaseAmount() : 100;
        // Suggests the current limit plus AUTOINC, or plus 100 if that is 0: a limit of 100
        // without AUTOINC offers 200. The sum is formed in 64 bits and capped.
        const uint64_t offer = std::min<uint64_t>(uint64_t(previous) + inc, kMaxtreesLimit);
        const int value = frontEnd().queryInteger("Enter new value for 'Maxtrees':", int(offer));
        if (value < 0) {
            refuseAboveLimit();
            continue;
        }
        if (checkNewMaxtrees(uint64_t(value), minimum, true) != 0) continue;
        if (resizeTreeBufferForMaxtrees(uint32_t(value)) != 0) {
            // Only a memory error ends the dialog; after another failure the user may try a
            // different value.
            if (memoryErrorHasOccurred()) return 1;
            continue;
        }
        break;
    }
    char menu[256];
    std::snprintf(
        menu, sizeof menu,
        "\nAction if limit is hit:\n   (1) Prompt for new value\n   (2) Automatically increase by %d "
        "(= AUTOINC)\n   (3) Leave unchanged, and don't prompt",
        int(getAutoIncreaseAmount()));
    // The answer counts from 0, so menu item (2) arrives as 1 and item (3) as 2. Item (1) falls to
    // the default branch.
    switch (frontEnd().queryChoice(menu, "\n(1)> ", '1', "123")) {
    case 1:
        treeInfo.increase = kIncreaseAuto;
        break;
    case 2:
        treeInfo.increase = kIncreaseNo;
        break;
    default:
        treeInfo.increase = kIncreasePrompt;
        break;
    }
    printOutcome(previous);
    // Choosing not to be asked again takes effect at once, even if the limit was just raised.
    if (treeInfo.increase == kIncreaseNo) setMaxtreesFixed(true);
    return 0;
}

// Returns 0 when the limit now lies above k, so there is room to go on; -2 when it stays where it
// is; -3 when the dialog failed.
int applyMaxtreesIncreaseRule(uint32_t k) {
    if (isMaxtreesFixed()) return -2;
    if (getMaxtreesValue() >= kMaxtreesLimit) {
        myprintf("\nNote: Maximum allowable value of 'Maxtrees' (=%d) reached.\n", int(kMaxtreesLimit));
        errorSound();
        // Makes the note appear once, since later calls leave at the first test.
        setMaxtreesFixed(true);
        return -2;
    }
    if (treeInfo.increase == kIncreasePrompt) {
        char text[256];
        const uint32_t m = getMaxtreesValue();
        std::snprintf(
            text, sizeof text,
            "The limit of %d tree%s (= 'Maxtrees') has been reached.  Do you want to increase Maxtrees?",
            int(m), m == 1 ? "" : "s");
        querySound();
        for (;;) {
            if (runNewMaxtreesLoop(text, getMaxtreesValue() + 1) != 0 || memoryErrorHasOccurred()) return -3;
            // The new value need not exceed k, which may lie above the old limit; the question is
            // then repeated unless the user has made the limit final or chosen automatic increase.
            if (getMaxtreesValue() > k) return 0;
            if (isMaxtreesFixed() || treeInfo.increase == kIncreaseAuto) break;
        }
    }
    // Also reached from the dialog, so a switch to automatic increase made there can act in the
    // same call. With k < kMaxtreesLimit and a step of at least 1, the grown limit is sure to
    // exceed k.
    if (k == getMaxtreesValue() && treeInfo.increase == kIncreaseAuto && !isMaxtreesFixed() &&
        k < kMaxtreesLimit) {
        // An amount of 0 (or less) would store a tree beyond Maxtrees: grow by one at least.
        const uint64_t grown =
            std::min<uint64_t>(uint64_t(k) + std::max(getAutoIncreaseAmount(), 1u), kMaxtreesLimit);
        if (resizeTreeBufferForMaxtrees(uint32_t(grown)) != 0) return -2;
        return 0;
    }
    return -2;
}
