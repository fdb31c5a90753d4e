// The ConTree command: the strict, semistrict, majority-rule and Adams
// consensus of a list of trees in memory, each drawn, stored as a special
// tree and optionally written to a tree file, with the group-frequency table
// and the consensus indices.
#include "src/common/data/option_list_ids.h"
#include "src/common/consensus/consensus_commands.h"

#include <cstdio>
#include <cstring>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/consensus_trees.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "src/common/trees/tree_writer.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// Filled by doContreeCmd and passed to contreeThreadProc as its void pointer. It lives on the
// stack of doContreeCmd, and each consensus kind of the command works from this same list of
// trees.
struct ConTreeWork {
    DataInfo* data;
    std::vector<uint32_t> which; // tree numbers from 1
    bool rooted;                 // the trees in memory are rooted
    bool save;                   // the tree file is open and active
};

const char* trees_(size_t n) {
    return n == 1 ? "tree" : "trees";
}

// The consensus tree as it is written: a copy without a two-branch root for
// an unrooted consensus (unless saveAsRooted keeps it).  Writes one tree
// statement; 0, or 1 on an output error.
int writeConsensusTree(Tree* tree, int kind, bool rootedResult, DataInfo* data) {
    // Indexed by ConsensusKind, so kind must be 1 to 4, the values contreeThreadProc loops over.
    // The empty first name keeps index and kind equal.
    static const char* const names[] = {"", "Strict", "Semistrict", "MajRule", "Adams"};
    // Rerooting changes a tree, so it is done on a copy and the caller's tree stays as displayed.
    Tree* copy = createTreeN(tree->maxTips, data->ntax, 1);
    if (copy == nullptr) return errorMsg(0, "Not enough memory to write the consensus tree.");
    copyTree(tree, copy);
    bool asRooted = rootedResult;
    const TreeNode* r = copy->root;
    const bool twoBranchRoot = r->firstChild != nullptr && r->firstChild->nextSib != nullptr &&
                               r->firstChild->nextSib->nextSib == nullptr;
    // Rooting for display can leave an unrooted consensus with exactly two branches at the root.
    // It is then either declared rooted with [&R] as it stands, or rerooted at an internal node
    // and written with [&U].
    if (!rootedResult && twoBranchRoot) {
        if (conOpt.saveAsRooted)
            asRooted = true;
        else
            rerootAtInternalNode(copy);
    }
    setTraversalSeq(copy);
    auxPrintf("\ttree %s = [&%s] ", names[kind], asRooted ? "R" : "U");
    const bool majRule = kind == kConMajRule;
    // saveSupport is a set of bits, used for majority rule alone: 1 selects the lengths argument
    // 2, 2 selects labels, and 3 selects both.
    const int lengths = majRule && (conOpt.saveSupport & 1) ? 2 : 0;
    const bool labels = majRule && (conOpt.saveSupport & 2) != 0;
    int result = outputTreeDescription(copy, false, lengths, labels, INT32_MAX, true, ',', -1, nullptr);
    auxPuts(";\n");
    destroyTree(copy, 1);
    // The stream's error state is checked as well, since the results of auxPrintf and auxPuts are
    // not looked at.
    return result != 0 || auxFileError() ? 1 : 0;
}

// One consensus of the work's trees: computed, printed, stored and written.
int makeConsensus(int kind, ConTreeWork* work) {
    DataInfo* data = work->data;
    TreeBuf* main = getMainTreeBuffer(nullptr);
    const uint32_t n = getTreeBufMaxTips(main);
    const size_t ntrees = work->which.size();
    Tree* tree = createTreeN(n, data->ntax, 1);
    if (tree == nullptr) return errorMsg(0, "Not enough memory to compute the consensus tree.");
    ConsensusRun run;
    run.kind = kind;
    run.useTreeWts = conOpt.useTreeWts;
    run.percent = conOpt.percent;
    run.le50 = conOpt.LE50;
    run.trees = main;
    run.which = work->which;
    int result = 0;
    bool rootedResult = work->rooted;
    Tree* statsTree = nullptr;
    if (kind == kConAdams) {
        // Cleared first, so that the warning below the heading speaks of this run's trees alone.
        gIngroupNotMonophyletic = false;
        run.selected = createSplitsList(n, n, false);
        if (run.selected == nullptr)
            result = errorMsg(0, "Not enough memory to compute the consensus tree.");
        else
            result = adamsConsensus(main, work->which, data, run.selected);
        // An Adams consensus is rooted whatever the input trees were. The flag must be set before
        // buildConsensusTree, which picks the root by it. With null support every node gets 100.
        rootedResult = true;
        tree->flags |= TREE_ROOTED;
        if (result == 0 && buildConsensusTree(tree, n, run.selected, nullptr) != 0)
            result = errorMsg(0, "Not enough memory to compute the consensus tree.");
    } else {
        result = majRuleConsensus(&run, data, tree);
        // Unrooted input can still give a rooted consensus, when the rooting method roots each
        // tree before counting, so work->rooted does not settle this.
        rootedResult = run.rootedCount;
    }
    if (result == 0) {
        switch (kind) {
        case kConStrict:
            myprintf("\nStrict consensus of %zu %s:\n", ntrees, trees_(ntrees));
            break;
        case kConSemistrict:
            myprintf("\nSemistrict consensus of %zu %s:\n", ntrees, trees_(ntrees));
            break;
        case kConAdams:
            myprintf("\nAdams consensus of %zu %s:\n", ntrees, trees_(ntrees));
            if (gIngroupNotMonophyletic)
                warningMsg(731, "One or more trees could not be rooted such that specified ingroup was "
                                "monophyletic.");
            break;
        default:
            myprintf("\n%d%% Majority-rule consensus of %zu %s", conOpt.percent, ntrees, trees_(ntrees));
            // The user may have asked for weights while all of them are 1; the heading then says
            // that the trees counted equally, as majRuleConsensus also ignores unit weights.
            if (conOpt.useTreeWts) {
                if (haveNonunitTreeWeights(main))
                    myprintf(" (using tree weights, sum = %g)", run.total);
                else
                    myprintf(" (all trees equally weighted)");
            }
            myprintf("\n");
        }
        // An unrooted consensus is stored as it is and shown rooted at the
        // outgroup.
        saveSpecialTree(tree, kind);
        // The indices describe the consensus itself, not the rooting chosen
        // for its display.
        if (!rootedResult && conOpt.indices && (statsTree = createTreeN(n, data->ntax, 1)) != nullptr)
            copyTree(tree, statsTree);
        // rootTree changes the tree itself, so this has to follow both saveSpecialTree and the
        // copy for the indices.
        if (!rootedResult) {
            result = rootTree(tree, data, 0, false, true, false);
            setTraversalSeq(tree);
        }
    }
    // The fourth flag is true for the two kinds whose groups carry percentages; strict and Adams
    // trees are built with null support.
    if (result == 0 && conOpt.showTree) {
        setStatusText("Showing consensus tree...");
        drawTree(tree, kDiagramSupport, 0, kind == kConSemistrict || kind == kConMajRule, data);
    }
    if (result == 0) {
        forceBlankLine();
        // The indices use the copy made before display rooting. Where there is none, for a rooted
        // result or for lack of memory, they use the tree itself.
        if (getAbortedStatus() != 0)
            result = 2;
        else if (conOpt.indices)
            doStats(statsTree != nullptr ? statsTree : tree, data);
    }
    if (result == 0 && work->save) {
        setStatusText("Writing consensus tree to treefile...");
        result = writeConsensusTree(tree, kind, rootedResult, data);
    }
    // The frequency table is printed from run.table, so the table has to outlive the drawing and
    // writing above.
    if (result == 0 && kind == kConMajRule && conOpt.grpFreq) {
        showSplitsDotPlot(run.table, data, 0, rootedResult, run.total, nullptr);
        if (getAbortedStatus() != 0) result = 2;
    }
    // Every path past the first allocation ends here, errors and stops included. Pointers may be
    // null: Adams makes no table, and statsTree is often not created.
    destroySplitsTable(run.table);
    destroySplitsList(run.selected);
    destroyTree(tree, 1);
    destroyTree(statsTree, 1);
    clearStatusText();
    return result;
}

int32_t contreeThreadProc(void* arg) {
    auto* work = static_cast<ConTreeWork*>(arg);
    // Indexed by kind, with false for the unused 0: with semistrict and Adams chosen, kinds 2 and
    // 4 run, in that order. The first error or stop ends the loop, and then the closing "end;" is
    // not written either.
    const bool kinds[] = {false, conOpt.strict, conOpt.semistrict, conOpt.majRule, conOpt.adams};
    int result = 0;
    for (int kind = kConStrict; kind <= kConAdams && result == 0; kind++)
        if (kinds[kind]) result = makeConsensus(kind, work);
    if (result == 0 && work->save) auxPuts("end;\n");
    return result;
}

} // namespace

int doContreeCmd() {
    DataInfo* data = activeDataInfo();
    // Chosen from a menu without taxa, asking for the dialog says what is
    // missing (a typed command does not get this far).
    if (inMenuMode() && (activeDataBlockFlags() & kDataHasTaxa) == 0) {
        frontEnd().commandDialog(kListConTree);
        return 1;
    }
    if (data == nullptr) return 1;
    TreeBuf* main = getMainTreeBuffer(nullptr);
    const bool rooted = main != nullptr && areTreesRooted(main);
    if (checkMinTaxa(rooted ? 2 : 3, nullptr, nullptr) != 0) return 1;
    if (checkInitDataInfo(data) != 0) return 1;
    RBSet** listVar = &gTreeSets[kTreeSetConTree];
    RBSet* kept = nullptr;
    // A positive return is an error; a negative one ends the command with 0. kept is what goes
    // back into the list if the request is refused below.
    if (const int r = initTreeListSetWithCheck(listVar, &kept, true, true); r != 0) return r > 0 ? 1 : 0;
    char previous[sizeof conOpt.treeFile];
    std::strcpy(previous, conOpt.treeFile);
    setBusyMode(1);
    // A setting left on from before is dropped quietly when the buffer has no weights. Asking for
    // weights in this command happens later and leads to error 756 for majority rule.
    if (conOpt.useTreeWts && !treeBufHasWeights(main)) conOpt.useTreeWts = false;
    gAppendToFile = gReplaceFile = false;
    conOpt.save = false;
    int result = 0;
    AuxOut* writer = nullptr;
    AuxOut* previousWriter = nullptr;
    ConTreeWork work{data, {}, rooted, false};
    // Chosen from a menu, the dialog sets the trees, the options and the
    // tree file (none unless its box is checked); typed, they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListConTree) : kNoCommandDialog;
    // A typed command starts with an empty name, so a name present after reading means that a file
    // was asked for this time. Otherwise the earlier name is put back from previous.
    if (dialog == kNoCommandDialog) conOpt.treeFile[0] = '\0';
    if (dialog != kNoCommandDialog
            ? dialog != 0
            : getTreeList(*listVar, true, false) != 0 || getCmdParams(kListConTree, nullptr, nullptr) <= 0) {
        if (kept != nullptr) copySet(kept, *listVar);
        std::strcpy(conOpt.treeFile, previous);
        result = 1;
    }
    const bool save = result == 0 && conOpt.treeFile[0] != '\0';
    if (result == 0 && !save) std::strcpy(conOpt.treeFile, previous);
    if (result == 0) work.which = listedTreeNumbers(*listVar);
    // When no listed tree passes the filter, all the work is skipped and the command returns 0.
    if (result == 0 && !work.which.empty()) {
        if (conOpt.majRule && conOpt.useTreeWts && !treeBufHasWeights(main))
            result =
                errorMsg(756, "Option to use tree weights in majority-rule consensus requested but no tree "
                              "weights are available.");
        else if (conOpt.majRule && (conOpt.percent < 50 || conOpt.percent > 100))
            result = errorMsg(730, "The \"cutoff\" (majority) value must be between 50%% and 100%%.");
        else if (!rooted && checkRootingOption(data) != 0)
            result = 1;
        if (result == 0 && save) {
            writer = openAuxOutStream(conOpt.treeFile, replaceChoice(&gReplaceFile), gAppendToFile);
            if (writer == nullptr) result = 1;
        }
        // Places for the special trees are reserved before the thread starts, one for each kind
        // chosen, as makeConsensus stores one tree per call: strict and Adams together give 2.
        const int nkinds =
            int(conOpt.strict) + int(conOpt.semistrict) + int(conOpt.majRule) + int(conOpt.adams);
        if (result == 0 && allocSpecialTreeData(uint32_t(nkinds)) != 0)
            result = errorMsg(0, "Not enough memory to store the consensus trees.");
        // work.save becomes true only here, so the thread writes trees and "end;" only into a
        // block that was begun. The stream active until now is remembered and put back after the
        // run.
        if (result == 0 && writer != nullptr) {
            previousWriter = setActiveAuxOut(writer);
            work.save = true;
            auxPutTreesBlkCmd(false, false, data);
            writeTransTable(data);
            // Square brackets enclose a NEXUS comment, so the description of the source trees is
            // not read as commands.
            auxPrintf("[!\n>Consensus of %zu trees\n", work.which.size());
            auxPuts(">\n>Source of trees from which consensus(es) calculated...\n");
            auxPuts(getOutputTextBuf());
            auxPuts("]\n");
        }
        if (result == 0) result = runOutputThread(contreeThreadProc, &work);
        // The writer can be open without being active, when reserving the special trees failed. It
        // is then closed, but no earlier stream needs to be put back.
        if (writer != nullptr) {
            // The name is copied out before closeAuxOutStream, after which the writer is no longer
            // used. A failed close turns 0 into 1, so the message about the written file does not
            // appear.
            char display[256];
            std::snprintf(display, sizeof display, "%s", auxPathnameForDisplay(writer, 256));
            if (work.save) setActiveAuxOut(previousWriter);
            if (closeAuxOutStream(writer) != 0) result |= 1;
            if (result == 0) myprintf("\nConsensus tree(s) written to treefile: %s\n", display);
        }
        // An error discards the stored consensus trees; after a stop by the user (2) those already
        // stored remain.
        if (result != 0 && result != 2) deallocSpecialTreeData();
    }
    clearStatusText();
    setBusyMode(0);
    destroySet(kept);
    return result;
}
