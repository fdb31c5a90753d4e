// The Agree command: maximum agreement subtrees of the trees in memory as
// diagrams, a table of the optimal sets with their kernel, and a tree file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/consensus/consensus_commands.h"
#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/mast.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_status.h"
#include "src/common/trees/tree_writer.h"
#include "zek/base/int_set.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/front_end.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// State of one Agree command, handed to the output thread as a void pointer. doAgreeCmd fills the
// data, trees, file, meter and rootedness; calcAgreementSubtrees fills the sets, nsets and kernel.
struct AgreeRun {
    DataInfo* data;
    std::vector<uint32_t> trees; // tree numbers from 1
    AuxOut* file;                // the tree file, or null
    // Null for short jobs, so it is tested before each use in the calculation.
    ProgData* progress;
    bool rooted;
    // When several sets were asked for, the kernel sits at sets[nsets]. With kAgreeAllNo nsets is
    // 0 and the one subtree is sets[0], so sets[nsets] is then not the kernel.
    std::vector<AgreementSet> sets; // the sets reported, then the kernel
    uint32_t nsets;                 // sets reported (0: none is nontrivial)
    bool kernel;                    // the kernel set is not empty
};

// Puts the agreement subtree of set into tree: the display tree, rooted for
// output when unrooted, reduced to the set.  0, or the rooting error.
int agreementSubtree(AgreeRun& run, const AgreementSet& set, Tree* tree, bool recordSpecial) {
    // The first tree serves for every set, because an agreement subtree has the same shape in all
    // the trees. It is loaded again on each call, as the reduction below changes it.
    if (getTree(nullptr, run.trees[0], tree) != 0) return 1;
    if (recordSpecial) saveSpecialTree(tree, kDiagramAgreement);
    // Rooting and ordering come before the reduction, while the tree still has the taxa that the
    // reduction will take out.
    if (!run.rooted) {
        if (const int r = rootTree(tree, run.data, int(run.trees[0]), false, false, false); r != 0) return r;
        setTraversalSeq(tree);
        orderTree(tree, 0, run.data);
    }
    induceSubtree(tree, nullptr, set.data(), 0);
    if (!run.rooted) {
        TreeNode* r = tree->root;
        if (r->firstChild != nullptr && r->firstChild->nextSib == nullptr && r->number < 0) {
            // A root left with one child: the child becomes the root.
            TreeNode* c = r->firstChild;
            // Both links are cut, so nothing in the new tree leads back to the dropped root.
            r->firstChild = nullptr;
            c->anc = nullptr;
            tree->root = c;
        }
    }
    setTraversalSeq(tree);
    return 0;
}

// Draws one subtree; one that cannot be built is passed over. recorded belongs to the caller and
// turns true after the first drawing, so later calls do not save the special tree again.
int showOne(AgreeRun& run, const AgreementSet& set, Tree* tree, bool& recorded) {
    if (agreementSubtree(run, set, tree, !recorded) != 0) return 0;
    recorded = true;
    drawTree(tree, kDiagramAgreement, 0, false, run.data);
    return 0;
}

// Draws each subtree, or just the first, as the options ask, and then the kernel. Returns 2 when
// the user confirms a stop, otherwise 0.
int showAgreementSubtrees(AgreeRun& run, Tree* tree) {
    bool recorded = false;
    // nsets is 0 when one subtree was asked for, although sets[0] is there to draw; hence at least
    // 1.
    const uint32_t ns = std::max<uint32_t>(run.nsets, 1);
    if (agree.all == kAgreeAllTrees || agree.all == kAgreeAllBoth) {
        for (uint32_t i = 0; i < ns; i++) {
            // A stop request counts only once confirmed; if it is declined, the drawing goes on.
            if (getAbortedStatus() != 0 && confirmAbortRequest()) return 2;
            myprintf("\nAgreement subtree %u of %u:\n", i + 1, ns);
            showOne(run, run.sets[i], tree, recorded);
        }
    } else if (agree.showTree) {
        if (agree.all == kAgreeAllSets && run.nsets > 1)
            myprintf("\nFirst of %u maximal agreement subtrees:\n", run.nsets);
        else
            myprintf("\nAgreement subtree:\n");
        showOne(run, run.sets[0], tree, recorded);
    }
    if (getAbortedStatus() != 0 && confirmAbortRequest()) return 2;
    // With a single set the kernel would be that same set, so it is drawn only for two or more.
    if (run.nsets > 1) {
        myprintf("\nKernel agreement subtree (intersection of all agreement sets):\n");
        showOne(run, run.sets[run.nsets], tree, recorded);
    }
    return 0;
}

// Prints one row per set and one column per active taxon, in as many bands as the line length
// needs. It reads the kernel at sets[nsets], so it must not be used with kAgreeAllNo.
void showSetTable(AgreeRun& run) {
    const uint32_t n = run.data->nActive;
    myprintf("\nAll agreement sets:\n");
    // Eight columns go to the row label. A line of 80 leaves 72, so 100 taxa print as 0 to 71 and
    // then 72 to 99. The minimum of 1 keeps the loop over bands moving.
    const uint32_t width = uint32_t(std::max(getOutputLineLength() - 8, 1));
    for (uint32_t first = 0; first < n; first += width) {
        const uint32_t end = std::min(n, first + width);
        myprintf("\n");
        taxaDotPlotHeader(run.data, int(first), int(end), int(n), "   Set  ", nullptr);
        auto row = [&](const AgreementSet& s) {
            std::string line;
            // Taxon t is bit t % 64 of word t / 64: taxon 70 is bit 6 of word 1.
            for (uint32_t t = first; t < end; t++)
                line += (s[t / 64] >> (t % 64)) & 1u ? '1' : '.';
            myprintf("%s\n", line.c_str());
        };
        for (uint32_t i = 0; i < run.nsets; i++) {
            if (getAbortedStatus() != 0 && confirmAbortRequest()) return;
            myprintf("%6u  ", i + 1);
            row(run.sets[i]);
        }
        myprintf("  KAST  ");
        row(run.sets[run.nsets]);
    }
}

// Writes the chosen subtrees as a trees block and closes the file whatever happened. Returns 1
// when a subtree could not be built, otherwise the result of closing.
int writeTreeFile(AgreeRun& run, Tree* tree) {
    AuxOut* previous = setActiveAuxOut(run.file);
    auxPutTreesBlkCmd(false, false, run.data);
    auxPrintf("[!\n>Agreement subtrees for %u trees\n", uint32_t(run.trees.size()));
    auxPuts(">\n>Source of trees for which agreement calculated...\n");
    auxPuts(getOutputTextBuf());
    auxPuts("]\n");
    int result = 0;
    // Once one subtree has failed the later calls do nothing, but the block is still ended and the
    // former output restored.
    auto one = [&](const char* name, const AgreementSet& set) {
        if (result != 0) return;
        if (agreementSubtree(run, set, tree, false) != 0) {
            result = 1;
            return;
        }
        auxPrintf("\ttree %s = [&%c] ", name, run.rooted ? 'R' : 'U');
        outputTreeDescription(tree, false, 0, false, INT32_MAX, false, ',', -1, nullptr);
        auxPuts(";\n");
    };
    if (agree.all == kAgreeAllNo) {
        one("Agrmnt_1", run.sets[0]);
    } else {
        for (uint32_t i = 0; i < run.nsets; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "Agrmnt_%u", i + 1);
            one(name, run.sets[i]);
        }
        // An empty kernel has no taxa to form a tree, so it gets no entry.
        if (run.kernel) one("Agrmnt_KAST", run.sets[run.nsets]);
    }
    auxPuts("end;\n");
    setActiveAuxOut(previous);
    char display[256];
    // The path is copied while the stream is still open, because the message that shows it comes
    // after the close.
    std::snprintf(display, sizeof display, "%s", auxPathnameForDisplay(run.file, 256));
    const int closed = closeAuxOutStream(run.file);
    // Tells doAgreeCmd that the file is already closed, so that it does not close it a second
    // time.
    run.file = nullptr;
    if (result == 0 && closed == 0) myprintf("\nAgreement subtree(s) written to treefile: %s\n", display);
    return result != 0 ? result : closed;
}

// Runs on the output thread: loads the trees, finds the optimal sets, then shows and saves them.
// Returns 0, 1 after an error or 2 when stopped.
int calcAgreementSubtrees(void* arg) {
    AgreeRun& run = *static_cast<AgreeRun*>(arg);
    const uint32_t n = run.data->nActive;
    const uint32_t k = uint32_t(run.trees.size());
    AgreementData* ad = initializeAgreement(n, k, run.rooted, agree.all != kAgreeAllNo);
    Tree* tree = createTreeN(n, run.data->ntax, 1);
    if (ad == nullptr || tree == nullptr) {
        destroyAgreement(ad);
        destroyTree(tree, 1);
        return 1;
    }
    startGlobalTimer();
    myprintf("\nComputing agreement subtree for %u input trees:\n", k);
    // Counts taxon pairs for rooted trees and triples for unrooted ones: 10 taxa give 45 or 120.
    // The product is formed in 64 bits, since 3000 taxa already exceed 32 bits with triples.
    const uint64_t pairs = run.rooted ? uint64_t(n) * (n - 1) / 2 : uint64_t(n) * (n - 1) * (n - 2) / 6;
    int result = 0;
    for (uint32_t s = 0; s < k && result == 0; s++) {
        if (getRivalTree(run.trees[s], s, ad, tree) != 0) result = 1;
        if (result == 0 && run.progress != nullptr) incrementProgressValue(run.progress);
        if (result == 0 && getAbortedStatus() != 0 && confirmAbortRequest()) result = 2;
    }
    if (result == 0) {
        // The meter takes an int, so larger counts are capped.
        if (run.progress != nullptr)
            resetProgressWindow(run.progress, int(std::min<uint64_t>(pairs, INT32_MAX)),
                                "Finding agreement subtree(s)");
        result = calcAgreementSets(ad, run.progress);
    }
    if (result == 2) myprintf("\nCalculation of agreement subtree aborted.\n");
    if (result == 0) {
        if (run.progress != nullptr) hideProgressWindow(run.progress);
        const uint32_t best = agreementBestSize(ad);
        myprintf("   Size of agreement subtree(s) = %u/%u\n", best, n);
        showTimeUsed(nullptr, nullptr, 3, "", nullptr);
        // Any two taxa of rooted trees, and any three of unrooted ones, can be joined in one way
        // only, so agreement of that size says nothing.
        if (best <= (run.rooted ? 2u : 3u)) {
            myprintf("\nNo nontrivial agreement subtrees exist.\n");
            run.nsets = 0;
        } else {
            run.sets = agreementSets(ad);
            run.nsets = agree.all == kAgreeAllNo ? 0 : uint32_t(run.sets.size());
            if (agree.all == kAgreeAllNo) run.sets.resize(1);
            // The kernel: the taxa common to every optimal set.
            AgreementSet kernel(run.sets[0].size(), 0);
            run.kernel = false;
            if (agree.all != kAgreeAllNo) {
                // Starts from all n taxa and keeps those in each set: {0,1,2,3} and {0,1,2,4}
                // leave {0,1,2}.
                for (uint32_t t = 0; t < n; t++)
                    kernel[t / 64] |= uint64_t(1) << (t % 64);
                for (const AgreementSet& s : run.sets)
                    for (size_t i = 0; i < kernel.size(); i++)
                        kernel[i] &= s[i];
                for (uint64_t x : kernel)
                    run.kernel |= x != 0;
            }
            // Pushed after nsets is fixed, so the kernel is not counted among the sets reported.
            run.sets.push_back(kernel);
            result = showAgreementSubtrees(run, tree);
            if (result == 0 && (agree.all == kAgreeAllSets || agree.all == kAgreeAllBoth)) showSetTable(run);
            if (run.file != nullptr) {
                setStatusText("Writing agreement subtree(s) to file...");
                // The file is written even when the user stopped the display; the stop code is
                // then kept as the result.
                const int w = writeTreeFile(run, tree);
                if (result == 0) result = w;
            }
        }
    }
    destroyTree(tree, 1);
    destroyAgreement(ad);
    return result;
}

} // namespace

// Checks the data, reads the tree list and options from the dialog or the command, opens the file
// and runs the calculation on the output thread. Returns 0, or nonzero after an error or a stop.
int doAgreeCmd() {
    DataInfo* data = activeDataInfo();
    // Chosen from a menu without taxa, asking for the dialog says what is
    // missing (a typed command does not get this far).
    if (inMenuMode() && (activeDataBlockFlags() & kDataHasTaxa) == 0) {
        frontEnd().commandDialog(kListAgree);
        return 1;
    }
    if (data == nullptr) return 1;
    RBSet** listVar = &gTreeSets[kTreeSetAgree];
    RBSet* kept = nullptr;
    if (const int r = initTreeListSetWithCheck(listVar, &kept, true, true); r != 0) return r < 0 ? 1 : r;
    setBusyMode(1);
    const bool rooted = areTreesRooted(nullptr);
    // Shared way out once the busy mode is on: it frees the kept list, clears the status text and
    // ends the busy mode. Returns added below must go through it.
    auto finish = [&](int result) {
        destroySet(kept);
        clearStatusText();
        setBusyMode(0);
        return result;
    };
    if (checkMinTaxa(rooted ? 2 : 3, "Agreement-subtree calculation for ",
                     rooted ? "rooted trees " : "unrooted trees ") != 0)
        return finish(1);
    gReplaceFile = false;
    gAppendToFile = false;
    // Chosen from a menu, the dialog sets the trees, the options and the
    // tree file (none unless its box is checked); typed, they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListAgree) : kNoCommandDialog;
    // A name left from an earlier command would otherwise count as a request to save, because an
    // empty name is the sign for no file.
    if (dialog == kNoCommandDialog) agree.treefile[0] = '\0';
    // A dialog result of 0 means go on. For a typed command the tree list is read before the
    // options, and a failure of either puts the earlier list back.
    if (dialog != kNoCommandDialog
            ? dialog != 0
            : getTreeList(*listVar, true, false) != 0 || getCmdParams(kListAgree, nullptr, nullptr) <= 0) {
        if (kept != nullptr) copySet(kept, *listVar);
        return finish(1);
    }
    const bool save = agree.treefile[0] != '\0';
    AgreeRun run{};
    run.data = data;
    run.rooted = rooted;
    // The set counts trees from 0, while getTree takes numbers from 1.
    for (uint32_t i = 0; i < numTreesInMainBuffer(nullptr); i++)
        if (isItemInSet(*listVar, i)) run.trees.push_back(i + 1);
    if (run.trees.empty()) return finish(0);
    if (checkRootingOption(data) != 0) return finish(1);
    if (save) {
        run.file = openAuxOutStream(agree.treefile, gReplaceFile ? kReplaceYes : kReplaceAsk, gAppendToFile);
        // The new file is not left as the active output; writeTreeFile selects it just while
        // writing.
        setActiveAuxOut(nullptr);
        if (run.file == nullptr) return finish(1);
    }
    if (allocSpecialTreeData(1) != 0) {
        if (run.file != nullptr) discardAuxOutStream(run.file);
        return finish(1);
    }
    // Short jobs run without a meter.
    const uint64_t n = data->nActive;
    const uint64_t pairs = rooted ? n * (n - 1) / 2 : n * (n - 1) * (n - 2) / 6;
    if (run.trees.size() + pairs >= uint64_t(kProgressMinWork))
        run.progress = createProgressWindow(int(run.trees.size()), 0, "Preparing trees");
    setStatusText("Computing agreement subtree...");
    int result = runOutputThread(calcAgreementSubtrees, &run);
    destroyProgressWindow(run.progress);
    // writeTreeFile leaves a null pointer, so a file still open here is one it never reached, as
    // when no nontrivial subtree exists. A failed close turns success into 1.
    if (run.file != nullptr && closeAuxOutStream(run.file) != 0 && result == 0) result = 1;
    return finish(result);
}
