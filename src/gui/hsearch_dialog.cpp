// The Heuristic Search dialog over the options of HSearch on five panes:
// what is kept and the constraints, the starting trees, stepwise addition,
// branch swapping and its limits, and the status output.  Chosen from the
// Analysis menu, HSearch shows it in place of reading options.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraints.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_commands.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/base/int_set.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

// The numbers also place each control on a pane: swapDlg hands out consecutive ranges, so 22 to 35
// are the starting-tree pane and 36 to 53 stepwise addition. A control moved or added must keep a
// number inside its pane's range. Numbers missing here, such as 8, 9 and 10, are radio buttons
// that initialize names directly.
enum Item : int {
    kDefaults = 3,
    kTabs = 5,
    kKeepScore = 6,
    kNBest = 7,
    kKeepGroup = 11,
    kBestLabel = 12,
    kConstraintFirst = 14,
    kMaxtrees = 21,
    kFirstTree = 22,
    kLastTree = 23,
    kUseCurrent = 26,
    kUseRange = 27,
    kStartGroup = 28,
    kThroughLabel = 29,
    kNonMinGroup = 33,
    kRetain = 35,
    kAddSimple = 36,
    kAddClosest = 37,
    kAddAsIs = 38,
    kAddRandom = 39,
    kAddSeqGroup = 40,
    kRefTaxLabel = 41,
    kRefTax = 42,
    kNRepsLabel = 43,
    kNReps = 44,
    kSeed = 46,
    kRStatus = 47,
    kSaveReps = 48,
    kRandomize = 49,
    kHold = 52,
    kSwapGroup = 58,
    kTimeBox = 60,
    kTimeLimit = 61,
    kRearrBox = 63,
    kRearrLimit = 64,
    kLimitPerRep = 66,
    kReconBox = 68,
    kReconLimit = 69,
    kMulTrees = 70,
    kSteepest = 71,
    kChuckBox = 72,
    kNChuck = 73,
    kChuckScore = 75,
    kAbortRep = 77,
    kAllSwapGroup = 81,
    kStatusWin = 82,
    kOutputBox = 83,
    kDStatus = 85,
    kAutoClose = 87,
    kNotifyBeep = 88,
};

// The values are indexes into the ranges array in swapDlg, so the two orders must stay the same
// for an error to open the pane that holds its field.
enum Pane : int { kPaneGeneral = 0, kPaneStart = 1, kPaneStepwise = 2, kPaneSwapping = 3, kPaneMisc = 4 };

// What the dialog keeps besides the options: which keep rule is chosen,
// whether the chuck limit is on, and the addition sequence it shows (under
// a criterion other than parsimony stepwise addition is as-is unless it is
// random; the shown one is kept from one opening to the next).
struct HSearchDialogState {
    // Set by swapDlg after it clears the rest, and constant while the dialog is open. When true,
    // the keep rule, the retain box and the memory-tree buttons are disabled.
    bool replicated;
    // At most one of keeping and savingN is true, since they mirror values 1 and 2 of the keep
    // group; both are false for value 0.
    bool keeping;
    bool savingN;
    bool chuck;
    // This and the next field hold the settings as they were at opening. Cancel restores from
    // them, and the echo compares against them to see what changed.
    bool autoCloseAtOpening;
    bool notifyBeepAtOpening;
};
HSearchDialogState st{};
// Held outside st because swapDlg clears st at each opening, which would lose the sequence shown
// last time.
int32_t sShownAddSeq = kAddSeqSimple;

bool parsimony() {
    return gCriterion == kCriterionParsimony;
}

// Null when there is no active data, so callers must test it before asking for a count.
TreeBuf* mainTrees() {
    DataInfo* data = activeDataInfo();
    return data != nullptr ? data->mainTreeBuf : nullptr;
}

uint32_t treesInMemory() {
    TreeBuf* tb = mainTrees();
    return tb != nullptr ? numTreesInBuffer(tb) : 0;
}

bool constraintsDefined() {
    return firstConstraint() != nullptr;
}

// The `start` text as the radio group's value, with the range it names.
int startKind(uint32_t* first, uint32_t* last) {
    *first = *last = 0;
    const char* text = gStarterOptionText.text;
    // A leading digit means tree numbers: "3-7" gives 3 and 7, while "5" gives 5 for both ends
    // because no hyphen follows the first number.
    if (text[0] >= '0' && text[0] <= '9') {
        char* end = nullptr;
        *first = uint32_t(std::strtoul(text, &end, 10));
        *last = *end == '-' ? uint32_t(std::strtoul(end + 1, nullptr, 10)) : *first;
        return kStartRange;
    }
    if (strcasecmp(text, "NJ") == 0) return kStartNJ;
    if (strcasecmp(text, "current") == 0) return kStartCurrent;
    // Text that matches none of the forms above counts as stepwise, with both tree numbers left at
    // 0.
    return kStartStepwise;
}

// Writes the `start` text for kind, leaving a text that already names it
// as it is (so that an unchanged choice is not echoed).
void setStartKind(int kind) {
    uint32_t first = 0, last = 0;
    // The range itself is not written here, because its numbers may still be half typed;
    // setStartRange stores them once OK has checked them.
    if (startKind(&first, &last) == kind && kind != kStartRange) return;
    // Indexed by kind, so the order must follow the start constants and the order of the buttons
    // in the start group.
    static const char* const kNames[] = {"stepwise", "NJ", "current"};
    if (kind != kStartRange)
        std::snprintf(gStarterOptionText.text, sizeof gStarterOptionText.text, "%s", kNames[kind]);
}

// Writes the two forms that startKind reads back: 4 and 4 become "4", while 2 and 6 become "2-6".
void setStartRange(uint32_t first, uint32_t last) {
    if (first == last)
        std::snprintf(gStarterOptionText.text, sizeof gStarterOptionText.text, "%u", first);
    else
        std::snprintf(gStarterOptionText.text, sizeof gStarterOptionText.text, "%u-%u", first, last);
}

// A field's text refused with the option's bad-value message; the dialog
// stays open on the field.  Returns 1.
int refuseField(DlgInfo* dialog, int pane, int item, const char* keyword, const char* why) {
    char text[kDlgTextSize];
    getDlgText(dialog, item, text);
    errMsgBadParamValue(keyword, text, why);
    // The pane is brought forward before the text is selected, so that the selection falls on a
    // field the user can see.
    changeDlgPane(dialog, pane, item);
    selectDlgTextItem(getDlgRef(dialog), item);
    return 1;
}

// A numbered error about a field; the dialog stays open on it.  Returns 1.
int fieldError(DlgInfo* dialog, int pane, int item) {
    changeDlgPane(dialog, pane, item);
    // Item 0 stands for an error that belongs to no single field: the pane is shown but nothing is
    // selected.
    if (item != 0) selectDlgTextItem(getDlgRef(dialog), item);
    return 1;
}

// A whole number of a field (empty: 0); false when the text is not one.
bool wholeField(DlgInfo* dialog, int item, int32_t* value) {
    // An empty field passes as 0, so a caller that needs an entry must also refuse 0 or test for
    // empty text. On failure the caller's value is left untouched.
    const int32_t n = getDlgInt(dialog, item);
    if (n == kDlgIntInvalid || n < 0) return false;
    *value = n;
    return true;
}

// Works from sShownAddSeq and st.chuck as well as the controls, so showValues or readValues must
// have run first to bring those up to date.
void enableItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool stepwise = getDlgRadioGroupValue(ref, kStartGroup) == kStartStepwise;
    const bool random = sShownAddSeq == kAddSeqRandom;
    // A reference taxon applies just to the simple sequence of a stepwise start, and is ruled out
    // when ancestors are included or nonreversible characters are in use.
    const bool refTaxOK =
        stepwise && sShownAddSeq == kAddSeqSimple && !srch.includeAnc && !nonRevCharsIncluded();
    // This step can only disable. None of the later calls here turns these items back on.
    if (treesInMemory() == 0 || st.replicated || treeFilterInEffect())
        enableDlgItemList(dialog, false, kFirstTree, kLastTree, kUseCurrent, kUseRange, kThroughLabel, 0);
    // Item 25 is the second starting-tree button, NJ, which is not offered under parsimony.
    enableDlgItem(ref, 25, !parsimony());
    enableDlgItemList(dialog, stepwise && parsimony(), kAddSimple, kAddClosest, 0);
    enableDlgItemList(dialog, stepwise, kAddAsIs, kAddRandom, 0);
    enableDlgItemList(dialog, random, kNRepsLabel, kNReps, 45, kSeed, kRStatus, kSaveReps, kRandomize, 0);
    enableDlgItemList(dialog, refTaxOK, kRefTaxLabel, kRefTax, 0);
    // Aborting a replicate depends on the chuck limit, and a limit per replicate depends on random
    // addition, so each box follows the choice it needs.
    enableDlgItem(ref, kAbortRep, st.chuck);
    enableDlgItem(ref, kLimitPerRep, random);
}

void showValues(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    if (st.replicated) {
        // A replicated search shows no keep rule at all: both flags are cleared and the group is
        // disabled, so validate later stores 0 for both options.
        st.keeping = st.savingN = false;
        setDlgRadioGroupValue(ref, kKeepGroup, 0);
        enableDlgItemList(dialog, false, kKeepGroup, kKeepScore, kNBest, kBestLabel, 0);
    } else {
        st.keeping = srch.keep != 0;
        // A nonzero keep score takes precedence. With keep at 250 and nbest at 10, the group shows
        // value 1 and the nbest field is not filled.
        st.savingN = !st.keeping && hs.nbest > 0;
        if (st.keeping) {
            setDlgDouble(dialog, kKeepScore, srch.keep, 12);
            setActiveTextItem(dialog, kKeepScore);
        } else if (st.savingN) {
            setDlgInt(dialog, kNBest, hs.nbest);
            setActiveTextItem(dialog, kNBest);
        }
        setDlgRadioGroupValue(ref, kKeepGroup, st.keeping ? 1 : st.savingN ? 2 : 0);
    }
    uint32_t first = 0, last = 0;
    const int start = startKind(&first, &last);
    setDlgRadioGroupValue(ref, kStartGroup, start);
    if (start == kStartRange) {
        setDlgUint(dialog, kFirstTree, first);
        setDlgUint(dialog, kLastTree, last);
    }
    setDlgRadioGroupValue(ref, kNonMinGroup, hs.useNonMin ? 1 : 0);
    checkDlgItem(ref, kRetain, hs.retain);
    setDlgInt(dialog, kNReps, hs.nreps);
    setDlgSeed(dialog, kSeed, hs.rseed.w[0], hs.rseed.w[1], hs.rseed.w[2], hs.rseed.w[3]);
    setDlgInt(dialog, kRefTax, hs.refTax);
    // Updated for a stepwise start alone; with another start the sequence shown earlier stays.
    // Outside parsimony, a stored simple sequence is shown as as-is while hs.addSeq itself is not
    // changed.
    if (start == kStartStepwise)
        sShownAddSeq = !parsimony() && hs.addSeq != kAddSeqRandom ? int32_t(kAddSeqAsIs) : hs.addSeq;
    if (sShownAddSeq > kAddSeqRandom) sShownAddSeq = kAddSeqAsIs; // furthest has no button
    setDlgRadioGroupValue(ref, kAddSeqGroup, sShownAddSeq);
    checkDlgItem(ref, kRStatus, hs.rstatus);
    checkDlgItem(ref, kSaveReps, hs.saveReps);
    checkDlgItem(ref, kRandomize, hs.randomize != 0);
    setDlgInt(dialog, kHold, hs.hold);
    setDlgRadioGroupValue(ref, kSwapGroup, hs.swap);
    checkDlgItem(ref, kTimeBox, hs.timeLimit != 0);
    // Zero means no limit, so the box is cleared and no 0 is written into the field. The two
    // limits below work the same way.
    if (hs.timeLimit != 0) setDlgInt(dialog, kTimeLimit, hs.timeLimit);
    checkDlgItem(ref, kRearrBox, hs.rearrLimit != 0);
    if (hs.rearrLimit != 0) setDlgUint(dialog, kRearrLimit, hs.rearrLimit);
    checkDlgItem(ref, kReconBox, hs.reconLimit != 0);
    if (hs.reconLimit != 0) setDlgInt(dialog, kReconLimit, hs.reconLimit);
    checkDlgItem(ref, kLimitPerRep, hs.limitPerRep);
    checkDlgItem(ref, kMulTrees, srch.mulTrees);
    checkDlgItem(ref, kSteepest, hs.steepest);
    // The score is the switch for the chuck limit: zero means off, whatever nchuck holds.
    st.chuck = hs.chuckScore != 0;
    checkDlgItem(ref, kChuckBox, st.chuck);
    if (hs.nchuck != 0) setDlgInt(dialog, kNChuck, hs.nchuck);
    if (st.chuck) setDlgDouble(dialog, kChuckScore, hs.chuckScore, 12);
    checkDlgItem(ref, kAbortRep, hs.abortRep);
    setDlgRadioGroupValue(ref, kAllSwapGroup, hs.allSwap ? 1 : 0);
    checkDlgItem(ref, kStatusWin, srch.statusWin);
    checkDlgItem(ref, kOutputBox, srch.dStatus != 0);
    setDlgInt(dialog, kDStatus, dlgStatusInterval());
    checkDlgItem(ref, kAutoClose, srch.autoClose);
    checkDlgItem(ref, kNotifyBeep, zek_io.notifyBeep);
}

// Runs at each change of a control and takes what buttons and boxes can settle. Typed numbers wait
// for validate and applyLimits, since they may be incomplete at this point.
void readValues(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    st.keeping = getDlgRadioGroupValue(ref, kKeepGroup) == 1;
    st.savingN = getDlgRadioGroupValue(ref, kKeepGroup) == 2;
    setStartKind(getDlgRadioGroupValue(ref, kStartGroup));
    hs.useNonMin = getDlgRadioGroupValue(ref, kNonMinGroup) != 0;
    // A disabled box says nothing about the user's wish, so the option keeps its value.
    if (isDlgItemEnabled(ref, kRetain)) hs.retain = isDlgItemChecked(ref, kRetain);
    sShownAddSeq = getDlgRadioGroupValue(ref, kAddSeqGroup);
    const bool random = sShownAddSeq == kAddSeqRandom;
    // The replicate options are read just for random addition, so trying another sequence does not
    // overwrite them.
    if (random) {
        hs.rstatus = isDlgItemChecked(ref, kRStatus);
        hs.saveReps = isDlgItemChecked(ref, kSaveReps);
        hs.randomize = isDlgItemChecked(ref, kRandomize) ? kRandomizeTrees : kRandomizeAddSeq;
    }
    hs.swap = getDlgRadioGroupValue(ref, kSwapGroup);
    srch.mulTrees = isDlgItemChecked(ref, kMulTrees);
    hs.steepest = isDlgItemChecked(ref, kSteepest);
    st.chuck = isDlgItemChecked(ref, kChuckBox);
    hs.abortRep = isDlgItemChecked(ref, kAbortRep) && random;
    hs.allSwap = getDlgRadioGroupValue(ref, kAllSwapGroup) != 0;
    srch.statusWin = isDlgItemChecked(ref, kStatusWin);
    srch.autoClose = isDlgItemChecked(ref, kAutoClose);
    // This goes straight into the live setting, not into a copy, which is why Cancel has to
    // restore it.
    zek_io.notifyBeep = isDlgItemChecked(ref, kNotifyBeep);
}

// The starting-tree and stepwise-addition checks of OK.
int checkStartingTreeSettings(DlgInfo* dialog, const DataInfo* data) {
    // Works through the chosen start: stepwise checks hold and then the fields of its sequence, NJ
    // needs nothing more, and a start from trees in memory needs branch swapping and perhaps a
    // range. A nonzero result stops validate.
    DialogRef ref = getDlgRef(dialog);
    uint32_t first = 0, last = 0;
    const int start = getDlgRadioGroupValue(ref, kStartGroup);
    startKind(&first, &last);
    if (start == kStartStepwise) {
        int32_t hold = 0;
        // An empty field reads as 0 and is refused here along with a typed 0.
        if (!wholeField(dialog, kHold, &hold) || hold == 0) {
            showErrorMsg(508, "Value specified for number of trees to be held ('Hold') is invalid.");
            return fieldError(dialog, kPaneStepwise, kHold);
        }
        hs.hold = hold;
        if (sShownAddSeq == kAddSeqRandom) {
            int32_t n = 0;
            if (!wholeField(dialog, kNReps, &n) || n == 0) {
                showErrorMsg(509, "The value specified for the number of replicates is invalid.");
                return fieldError(dialog, kPaneStepwise, kNReps);
            }
            // The seed goes into a local array first, so hs.rseed changes only after the replicate
            // count, the seed and the constraint test have all passed.
            uint32_t seed[4] = {0, 0, 0, 0};
            bool ok = false;
            getDlgSeed(dialog, kSeed, seed, &ok);
            if (!ok) return fieldError(dialog, kPaneStepwise, kSeed);
            if (hs.randomize == kRandomizeTrees && srch.enforce) {
                showErrorMsg(544, "Using random trees as a starting point for branch swapping is not allowed "
                                  "when enforcing topological constraints.");
                return fieldError(dialog, kPaneStepwise, 0);
            }
            hs.nreps = n;
            for (int i = 0; i < 4; ++i)
                hs.rseed.w[i] = seed[i];
        } else if (sShownAddSeq == kAddSeqSimple && isDlgItemEnabled(ref, kRefTax)) {
            // Without data the count is 0, so a reference number above 0 is refused by the range
            // test below.
            const uint32_t ntax = data != nullptr ? data->ntax : 0;
            const int32_t r = getDlgInt(dialog, kRefTax);
            if (r == kDlgIntInvalid || r < 0 || uint32_t(r) > ntax) {
                errorMsg(507, "The reference taxon number must be between %d and %d", 1, int(ntax));
                return fieldError(dialog, kPaneStepwise, kRefTax);
            }
            // Reaching this with r above 0 implies that data is not null, because otherwise ntax
            // is 0 and the range test has already returned. The set counts from 0, so taxon 3 is
            // looked up as 2.
            if (r > 0 && data->deletedTaxa != nullptr && isItemInSet(data->deletedTaxa, uint32_t(r - 1))) {
                errorMsg(506, "Taxon #%d specified for reference taxon ('RefTax') is deleted.", int(r));
                return fieldError(dialog, kPaneStepwise, kRefTax);
            }
            hs.refTax = r;
        }
        return 0;
    }
    if (start == kStartNJ) return 0;
    // Trees taken from memory are already complete, so without swapping the search would have
    // nothing to do.
    if (hs.swap == kSwapNone) {
        showErrorMsg(503, "You must request stepwise addition, branch swapping or both.");
        // Either the start or the swapping choice can cure this, so the user stays on whichever of
        // those panes is open; from elsewhere the swapping pane is shown.
        const int pane = getActiveDlgPane(dialog);
        return fieldError(dialog, pane == kPaneStart || pane == kPaneSwapping ? pane : kPaneSwapping, 0);
    }
    if (start == kStartRange) {
        const uint32_t n = treesInMemory();
        const uint32_t a = getDlgUint(dialog, kFirstTree);
        uint32_t b = getDlgUint(dialog, kLastTree);
        // A first number of 0 is accepted if the last is not 0 and then means tree 1. With 10
        // trees in memory, 0 and 4 give 1-4, while a first number of 12 is refused.
        if (a == kDlgUintInvalid || (a == 0 && b == 0) || a > n) {
            showErrorMsg(505, "Invalid tree identifier(s) for starting tree(s).");
            return fieldError(dialog, kPaneStart, kFirstTree);
        }
        const uint32_t from = a == 0 ? 1 : a;
        // A missing, unreadable or too large last number means the last tree in memory. With 10
        // trees, 3 and 50 give 3-10.
        if (b == 0 || b == kDlgUintInvalid || b > n) b = n;
        // Catches a reversed range such as 7 and 4. It also catches an empty buffer, where b has
        // just become 0 and from is at least 1.
        if (b < from) {
            showErrorMsg(505, "Invalid tree identifier(s) for starting tree(s).");
            return fieldError(dialog, kPaneStart, kLastTree);
        }
        setStartRange(from, b);
    }
    return 0;
}

// Stores options as it goes and returns 1 at the first refusal, with the pane of the problem in
// front. The time, rearrangement and reconnection limits are only checked here; applyLimits stores
// them.
int validate(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    if (checkStartingTreeSettings(dialog, activeDataInfo()) != 0) return 1;
    if (!st.chuck) {
        // Both are cleared so that numbers from an earlier setting do not survive when the box is
        // off.
        hs.chuckScore = 0;
        hs.nchuck = 0;
    } else {
        double score = 0;
        // A score of 0 cannot be accepted, because chuckScore at 0 is how the limit is recorded as
        // off.
        if (!realDlgField(dialog, kChuckScore, &score) || score == 0) {
            showErrorMsg(513, "You must specify a tree score.");
            return fieldError(dialog, kPaneSwapping, kChuckScore);
        }
        int32_t n = 0;
        if (!wholeField(dialog, kNChuck, &n) || n == 0) {
            showErrorMsg(514, "You must specify a number of trees.");
            return fieldError(dialog, kPaneSwapping, kNChuck);
        }
        if (isDlgItemChecked(ref, kAbortRep) && sShownAddSeq == kAddSeqRandom && st.replicated) {
            showErrorMsg(521, "Aborting of random addition sequence replicates ('ChuckAbort') when saving no "
                              "more than N trees with scores greater than or equal to X is not allowed when "
                              "performing replicated searches.");
            return fieldError(dialog, kPaneSwapping, kNChuck);
        }
        hs.chuckScore = score;
        hs.nchuck = n;
    }
    // Both are cleared before one is set, so the two keep rules are never stored together. If the
    // field is then refused, they stay 0 until the next OK.
    srch.keep = 0;
    hs.nbest = 0;
    if (st.keeping) {
        double keep = 0;
        if (!realDlgField(dialog, kKeepScore, &keep))
            return refuseField(dialog, kPaneGeneral, kKeepScore, "keep", "The value must be a number.");
        srch.keep = keep;
    } else if (st.savingN) {
        int32_t n = 0;
        // The empty test comes first because wholeField would take an empty field as 0.
        if (isDlgEditTextEmpty(dialog, kNBest) || !wholeField(dialog, kNBest, &n))
            return refuseField(dialog, kPaneGeneral, kNBest, "nbest", "The value must be a whole number.");
        hs.nbest = n;
    }
    if (checkNBestConflicts(hs.retain, sShownAddSeq == kAddSeqRandom) != 0)
        return fieldError(dialog, kPaneSwapping, 0);
    // The limits are read on OK; a checked limit needs a whole number.
    const struct {
        // Pairs each box with its field and the keyword used in the message. A field whose box is
        // unchecked is not examined, so leftover text there does no harm.
        int box, field;
        const char* keyword;
    } limits[] = {{kTimeBox, kTimeLimit, "timeLimit"},
                  {kRearrBox, kRearrLimit, "rearrLimit"},
                  {kReconBox, kReconLimit, "reconLimit"}};
    for (const auto& l : limits) {
        // Serves the test alone; the value is read again in applyLimits.
        int32_t n = 0;
        if (isDlgItemChecked(ref, l.box) &&
            (isDlgEditTextEmpty(dialog, l.field) || !wholeField(dialog, l.field, &n)))
            return refuseField(dialog, kPaneSwapping, l.field, l.keyword,
                               "The value must be a whole number.");
    }
    if (setDlgDstatusSecs(dialog, kDStatus, isDlgItemChecked(ref, kOutputBox)) != 0)
        return fieldError(dialog, kPaneMisc, kDStatus);
    return 0;
}

// Handles the OK message and reads the fields without testing them, so it relies on validate
// having accepted the checked ones. An unchecked box stores 0, which showValues later shows as no
// limit.
void applyLimits(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool random = sShownAddSeq == kAddSeqRandom;
    hs.timeLimit = isDlgItemChecked(ref, kTimeBox) ? getDlgInt(dialog, kTimeLimit) : 0;
    hs.rearrLimit = isDlgItemChecked(ref, kRearrBox) ? getDlgUint(dialog, kRearrLimit) : 0;
    hs.reconLimit = isDlgItemChecked(ref, kReconBox) ? getDlgInt(dialog, kReconLimit) : 0;
    hs.abortRep = isDlgItemChecked(ref, kAbortRep) && random;
    // The box can still be checked after the user leaves random addition, so its state alone is
    // not enough. Checked under the simple sequence, it is stored as false.
    hs.limitPerRep = isDlgItemChecked(ref, kLimitPerRep) && random;
}

// Declared ahead because initialize stores its address in the dialog.
void hsearchEcho(DlgInfo* dialog);

int initialize(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    dialog->echoFxn = hsearchEcho;
    if (st.replicated) dialog->flags |= kDlgFlagSlashOptions;
    // A button's place in the list gives its value: 8, 9 and 10 become 0, 1 and 2, the values
    // showValues and readValues use for the keep rule. Reordering a list would change what each
    // button means.
    initDlgRadioButtonGroup(ref, false, kKeepGroup, 8, 9, 10, 0);
    initDlgRadioButtonGroup(ref, false, kStartGroup, 24, 25, kUseCurrent, kUseRange, 0);
    initDlgRadioButtonGroup(ref, true, kNonMinGroup, 31, 32, 0);
    initDlgRadioButtonGroup(ref, false, kAddSeqGroup, kAddSimple, kAddClosest, kAddAsIs, kAddRandom, 0);
    initDlgRadioButtonGroup(ref, true, kSwapGroup, 54, 55, 56, 57, 0);
    initDlgRadioButtonGroup(ref, false, kAllSwapGroup, 79, 80, 0);
    const uint32_t n = treesInMemory();
    if (n == 0) {
        enableDlgItem(ref, kUseCurrent, false);
    } else {
        char title[64];
        std::snprintf(title, sizeof title, "Use %u %s currently in memory", n, n == 1 ? "tree" : "trees");
        setDlgButtonTitle(ref, kUseCurrent, title);
    }
    // readValues checks whether this box is enabled, so disabling it here also protects hs.retain
    // from being overwritten.
    enableDlgItem(ref, kRetain, n > 0 && !st.replicated);
    setDlgInt(dialog, kDStatus, dlgStatusInterval());
    // Taken at opening, before readValues can write to either setting.
    st.autoCloseAtOpening = srch.autoClose;
    st.notifyBeepAtOpening = zek_io.notifyBeep;
    return 0;
}

int hsearchHandler(DlgInfo* dialog, int message, intptr_t) {
    // The constraint controls get each message first, and a nonzero result ends its handling here.
    if (handleConstraintItems(dialog, message, kConstraintFirst, constraintsDefined()) != 0) return 1;
    switch (message) {
    case kDlgMsgInit:
        return initialize(dialog);
    case kDlgMsgSetControls:
        // The values come first because enableItems depends on the sequence and chuck state that
        // showValues sets.
        showValues(dialog);
        enableItems(dialog);
        return 0;
    case kDlgMsgControlChanged:
        // The same order applies here: the new choices are read before the controls that depend on
        // them are enabled or disabled.
        readValues(dialog);
        enableItems(dialog);
        return 0;
    case kDlgMsgValidate:
        return validate(dialog);
    case kDlgMsgOK:
        applyLimits(dialog);
        return 0;
    case kDlgMsgCancel:
        // Not options of HSearch: put back by hand.
        srch.autoClose = st.autoCloseAtOpening;
        zek_io.notifyBeep = st.notifyBeepAtOpening;
        return 0;
    default:
        return 0;
    }
}

// The echo: the status window's closing and the beep belong to Set, so a
// change of either is echoed as a Set command before the HSearch command.
void hsearchEcho(DlgInfo* dialog) {
    // Without a command name there is no command to show, so neither Set nor HSearch is echoed.
    if (dialog->commandName == nullptr) return;
    // (Inside a replicated analysis's command line there is no room for it.)
    if (!st.replicated &&
        (srch.autoClose != st.autoCloseAtOpening || zek_io.notifyBeep != st.notifyBeepAtOpening)) {
        startMenuCmdEquiv("Set");
        // Each setting is tested again so that Set names just what changed. Turning the beep on
        // and leaving the other alone gives "Set notifyBeep".
        if (srch.autoClose != st.autoCloseAtOpening)
            myprintf(srch.autoClose ? " autoClose" : " autoClose=no");
        if (zek_io.notifyBeep != st.notifyBeepAtOpening)
            myprintf(zek_io.notifyBeep ? " notifyBeep" : " notifyBeep=no");
        finishMenuCmdEquiv();
    }
    stdShowEquivalentCmd(dialog);
}

// Typing a value chooses what it belongs to.
const TypedValueChoice kKeepChoice{kEntryReal, kKeepGroup, 1};
const TypedValueChoice kNBestChoice{kEntryUnsigned, kKeepGroup, 2};
// Shared by the first and last tree fields, so typing in either selects the range button.
const TypedValueChoice kRangeChoice{kEntryUnsigned, kStartGroup, kStartRange};
// A click is what changes hs.addSeq; readValues updates just the shown sequence. An as-is shown in
// place of a stored simple sequence therefore does not replace the stored one unless the user
// picks it.
int handleAddseqClick(DlgInfo* dialog, int item, intptr_t) {
    hs.addSeq = getDlgRadioGroupValue(getDlgRef(dialog), item);
    sShownAddSeq = hs.addSeq;
    return 0;
}
int handleMaxtreesButton(DlgInfo*, int, intptr_t) {
    setMaxtreesDlg(0, nullptr);
    return 0;
}
// Checks the whole text after each entry: "1:2:3:4" passes, but a fourth colon or a letter does
// not. Partial text such as "12:" also passes, since getDlgSeed judges the finished seed on OK.
int seedEntry(DlgInfo* dialog, int item, intptr_t) {
    // Up to four whole numbers separated by colons.
    char text[kDlgTextSize];
    getDlgText(dialog, item, text);
    int colons = 0;
    bool ok = true;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ':')
            ok = ok && ++colons <= 3;
        else
            ok = ok && *c >= '0' && *c <= '9';
    }
    if (ok) return 0;
    char raw[kDlgTextSize];
    getDlgEditText(getDlgRef(dialog), item, raw, sizeof raw, false);
    // Removes the offending character at the selection, and the 1 returned marks the entry as
    // refused.
    eraseCharAtSelection(dialog, item, raw, true);
    return 1;
}
// Passes the field together with the box that governs it; the other limit fields follow the same
// pattern with their own boxes.
int timeLimitEntry(DlgInfo* dialog, int item, intptr_t) {
    return handleUnsignedCheckbox(dialog, item, kTimeBox);
}
int rearrLimitEntry(DlgInfo* dialog, int item, intptr_t) {
    return handleUnsignedCheckbox(dialog, item, kRearrBox);
}
int reconLimitEntry(DlgInfo* dialog, int item, intptr_t) {
    return handleUnsignedCheckbox(dialog, item, kReconBox);
}
int nchuckEntry(DlgInfo* dialog, int item, intptr_t) {
    return handleUnsignedCheckbox(dialog, item, kChuckBox);
}
// The score and the number of trees form one limit, so both fields use kChuckBox; this one takes a
// real number instead of an unsigned one.
int chuckScoreEntry(DlgInfo* dialog, int item, intptr_t) {
    return handleFloatCheckbox(dialog, item, kChuckBox);
}

// Ties items to the function that handles them and the argument it receives. A new field that
// should filter typing or select its button needs an entry here.
const DlgItemCmd kItems[] = {
    {kDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Heuristic-search")},
    {kTabs, swapDlgPanes, 0},
    {kKeepGroup, nullptr, 0},
    {kConstraintFirst, nullptr, 0},
    {kKeepScore, handleTypedValueChoice, typedValueChoice(kKeepChoice)},
    {kNBest, handleTypedValueChoice, typedValueChoice(kNBestChoice)},
    {kMaxtrees, handleMaxtreesButton, 0},
    {kStartGroup, nullptr, 0},
    {kFirstTree, handleTypedValueChoice, typedValueChoice(kRangeChoice)},
    {kLastTree, handleTypedValueChoice, typedValueChoice(kRangeChoice)},
    {kAddSeqGroup, handleAddseqClick, 0},
    {kRefTax, wholeNumberEntry, 0},
    {kNReps, wholeNumberEntry, 0},
    {kSeed, seedEntry, 0},
    {kHold, wholeNumberEntry, 0},
    {kTimeLimit, timeLimitEntry, 0},
    {kRearrLimit, rearrLimitEntry, 0},
    {kReconLimit, reconLimitEntry, 0},
    {kChuckBox, nullptr, 0},
    {kNChuck, nchuckEntry, 0},
    {kChuckScore, chuckScoreEntry, 0},
    {kDStatus, wholeNumberEntry, 0},
};

} // namespace

// Prepares the pane table and a fresh state, then runs the dialog and returns its result. The
// replicated flag must be set before myModalDialog, because initialize and showValues act on it.
int swapDlg(bool replicated) {
    static DlgPaneRange ranges[5];
    static DlgPaneInfo panes;
    // Each range starts right after the one before, from 6 to 88, so no item falls between panes.
    // Items below 6, such as the tabs and the defaults control, belong to none of them.
    ranges[0] = {6, 21, 6};
    ranges[1] = {22, 35, 22};
    ranges[2] = {36, 53, 52};
    ranges[3] = {54, 81, 69};
    ranges[4] = {82, 88, 85};
    panes = {ranges, 5, 0, kTabs};
    st = HSearchDialogState{};
    st.replicated = replicated;
    const DlgHelpInfo help = setDlgHelpInfo("HSearch", 4);
    return myModalDialog("HSearch", "HSearch", hsearchHandler, kItems, sizeof kItems / sizeof kItems[0],
                         kListHSearch, 0, kDlgItemOK, kDlgItemCancel, &help, &panes, 0, 0, nullptr);
}
