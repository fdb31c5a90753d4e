// Character-state plots: Reconstruct and MPRSets draw, for each chosen
// character on each chosen tree, a diagram whose tips show their observed
// states and whose internal nodes show the states the parsimony
// optimisation assigned (Reconstruct) or the most-parsimonious sets
// (MPRSets); a branch whose two ends share no state is drawn with the
// change glyph.
#include "src/common/reports/descriptive_output.h"

#include <cstring>

#include "src/common/data/char_lists.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/ancestral_ml.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/search/criteria.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/optimize_tree.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/int_set.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

constexpr int kPlotReconstruct = 4;
constexpr int kPlotMPRSets = 5;
// The plots' own tree list (entry of gTreeSets).
constexpr int kTreeSetPlots = 2;

// The plots' character selection, kept between commands for the data set
// it was made for.
struct PlotChars {
    const DataInfo* data = nullptr;
    uint32_t nchar = 0;
    RBSet* chosen = nullptr;
} gPlotChars;

using StateFxn = uint64_t (*)(const DataInfo*, const TreeNode*, int);

uint64_t assignedStates(const DataInfo* data, const TreeNode* v, int c) {
    return getStatesOrMPRset(data, v, c, false);
}

// The states estimated by likelihood (tips: their observed states).
uint64_t estimatedStates(const DataInfo* data, const TreeNode* v, int c) {
    return getStateBits(data, v, c);
}

struct PlotJob {
    DataInfo* data;
    RBSet* trees;
    RBSet* chars;
    StateFxn states;
    int kind;
    bool single;     // exactly one character chosen
    bool likelihood; // states estimated by likelihood
};

bool disjoint(const TreeNode* a, const TreeNode* b) {
    return (nodePlotStates(a) & nodePlotStates(b)) == 0;
}

// Every node's state set of character c, then the change marks: none at
// the root; the two ends of the root edge of a tree rooted for output are
// compared with each other (and the root carries their mark when both hang
// from it); every other node with its ancestor.
void setPlotMarks(Tree* tree, const PlotJob& job, int c) {
    for (TreeNode* v = tree->root; v != nullptr; v = v->next)
        setNodePlotStates(v, job.states(job.data, v, c));
    TreeNode* a = tree->rootEdgeChild;
    TreeNode* b = tree->rootEdgeParent;
    const bool rootEdge = !(tree->flags & TREE_ROOTED) && a != nullptr && b != nullptr;
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        bool mark = false;
        if (v == tree->root || v->anc == nullptr)
            mark = false;
        else if (job.likelihood && v->anc == tree->root && (tree->flags & TREE_ROOTED))
            mark = false; // the root record's edge to the basal node is no branch
        else if (rootEdge && (v == a || v == b))
            mark = disjoint(a, b);
        else
            mark = disjoint(v, v->anc);
        setNodeChangeMark(v, mark);
    }
    if (rootEdge && a->anc == tree->root && b->anc == tree->root)
        setNodeChangeMark(tree->root, disjoint(a, b));
}

// The probability of the estimated states of character c jointly with its
// data, relative to the likelihood of its site pattern.
void showReconProbability(uint32_t c) {
    const ModelGroup* group = getActiveMLGroup();
    if (group == nullptr || group->patterns == nullptr || group->patterns->cpats == nullptr) return;
    const CompressedPatterns* cp = group->patterns->cpats;
    const int32_t p = c < cp->nchar ? cp->charToPattern[c] : -1;
    if (p < 0 || !reconDone()) return;
    const double joint = reconPatternProb(uint32_t(p)), like = reconSiteLike(uint32_t(p));
    myprintf("\n  \bRelative probability of this%s reconstruction = %.5e/%.5e = %.5f\n",
             ml.recon == 1 ? "" : " (joint)", joint, like, like > 0.0 ? joint / like : 0.0);
}

int32_t charPlotOutputProc(void* arg) {
    const PlotJob* job = static_cast<const PlotJob*>(arg);
    DataInfo* data = job->data;
    Tree* tree = getPrimaryTree();
    if (tree == nullptr) return 1;
    const bool reconstruct = job->kind == kPlotReconstruct;
    const uint32_t count = numTreesInMainBuffer(nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        if (!isItemInSet(job->trees, i)) continue;
        const int number = int(i + 1);
        // Always reloaded: the working tree may have served another command
        // since this tree was last optimised.
        if (getTree(nullptr, uint32_t(number), tree) != 0) return 1;
        if (const int r = optimizeAndRootTree(tree, data, number, false, false); r != 0) return r;
        tree->flags &= ~TREE_SEQ_VALID;
        checkTraversalSeq(tree);
        if (!job->likelihood && updateLenBounds(data, (tree->flags & TREE_ROOTED) != 0) != 0) return 1;
        bool skipped = false;
        for (uint32_t c = 0; c < data->nchar; ++c) {
            if (!isItemInSet(job->chars, c)) continue;
            if (getAbortedStatus() != 0) return 2;
            if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) {
                if (job->single) {
                    const bool eliminated = (data->charFlags[c] & kCharEliminated) != 0;
                    errorMsg(416, "Cannot plot %s for %s character %s.",
                             reconstruct ? "reconstructed character states" : "MPR-sets",
                             eliminated ? "\"eliminated\"" : "excluded",
                             makeOutputCharLabel(data, int(c), 0));
                    return 1;
                }
                skipped = true;
                continue;
            }
            const char* label = makeOutputCharLabel(data, int(c), 0);
            if (reconstruct) {
                const char* method = !job->likelihood ? ""
                                     : ml.recon == 1  ? " (joint estimation)"
                                                      : " (marginal estimation)";
                myprintf("\nEstimated states for character %s on tree %d%s:\n", label, number, method);
                setStatusText("Plotting reconstructions for character %s", label);
            } else {
                myprintf("\nPossible state assignments (MPR-sets) for character %s on tree %d:\n", label,
                         number);
                setStatusText("Plotting possible states for character %s...", label);
            }
            setPlotMarks(tree, *job, int(c));
            drawTree(tree, job->kind, int(c), true, data);
            if (job->likelihood && getAbortedStatus() == 0) showReconProbability(c);
        }
        if (getAbortedStatus() != 0) return 2;
        if (skipped) myprintf("\nNOTE: Excluded characters not plotted.\n");
    }
    return getAbortedStatus() != 0 ? 2 : 0;
}

// The character selection of the plots for data, made with every character
// when there is none yet (or it belongs to another data set).  *copy
// receives a copy to restore.  0, or 1 on memory failure.
int initPlotChars(DataInfo* data, RBSet** copy) {
    if (gPlotChars.chosen != nullptr && (gPlotChars.data != data || gPlotChars.nchar != data->nchar))
        gPlotChars.chosen = destroySet(gPlotChars.chosen);
    gPlotChars.data = data;
    gPlotChars.nchar = data->nchar;
    return initCharListSet(data->nchar, &gPlotChars.chosen, copy, true);
}

// Undoes the changes of a failed command to both selections and frees the
// saved copies on every path.
class SavedPlotSelections {
  public:
    SavedPlotSelections(RBSet* trees, RBSet* chars) : trees_(trees), chars_(chars) {}
    ~SavedPlotSelections() {
        destroySet(trees_);
        destroySet(chars_);
    }
    SavedPlotSelections(const SavedPlotSelections&) = delete;
    SavedPlotSelections& operator=(const SavedPlotSelections&) = delete;
    void restore() {
        if (trees_ != nullptr && gTreeSets[kTreeSetPlots] != nullptr)
            copySet(trees_, gTreeSets[kTreeSetPlots]);
        if (chars_ != nullptr && gPlotChars.chosen != nullptr) copySet(chars_, gPlotChars.chosen);
    }

  private:
    RBSet* trees_;
    RBSet* chars_;
};

} // namespace

bool gChangePlot = true;

PlotSelections plotSelections() {
    return {gPlotChars.chosen, gTreeSets[kTreeSetPlots]};
}

int charPlot(int plotKind, const char* commandName) {
    // Chosen from a menu without characters, asking for the dialog says
    // what is missing (a typed command does not get this far).
    if (inMenuMode() && (activeDataBlockFlags() & kDataHasChars) == 0) {
        frontEnd().commandDialog(kListReconstruct);
        return 1;
    }
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    bool reconstruct = plotKind == kPlotReconstruct;
    const CriterionEngine& engine = currentEngine();
    if (prepareData(engine.criterion, 0, true) != 0) return 1;
    RBSet* keptTrees = nullptr;
    if (const int r = initTreeListSetWithCheck(&gTreeSets[kTreeSetPlots], &keptTrees, false, true); r != 0)
        return r > 0 ? 1 : 0;
    RBSet* keptChars = nullptr;
    if (initPlotChars(data, &keptChars) != 0) {
        destroySet(keptTrees);
        return 1;
    }
    SavedPlotSelections saved(keptTrees, keptChars);
    // Chosen from a menu, the dialog sets the characters, the trees and the
    // kind of plot; typed, they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListReconstruct) : kNoCommandDialog;
    if (dialog != kNoCommandDialog) {
        if (dialog != 0) return 1;
        reconstruct = gChangePlot;
        plotKind = reconstruct ? kPlotReconstruct : kPlotMPRSets;
        commandName = reconstruct ? "Reconstruct" : "MPRSets";
    }
    const bool rooted = areTreesRooted(nullptr);
    if (checkMinTaxa(rooted ? 2 : 3, reconstruct ? "Character-state reconstructions for " : "MPR-sets for ",
                     rooted ? "rooted trees" : "unrooted trees") != 0)
        return 1;
    if (checkCritRootedness(rooted, 4) != 0) return 1;
    RBSet* listed = createSet(data->nchar > 0 ? data->nchar : 1);
    if (listed == nullptr) return 1;
    struct FreeListed {
        RBSet* set;
        ~FreeListed() { destroySet(set); }
    } freeListed{listed};
    if (dialog == kNoCommandDialog) {
        if (const int r = readCharList(data, nullptr, listed, nullptr, false, nullptr); r != 0) {
            saved.restore();
            return r;
        }
    }
    if (!isSetEmpty(listed)) copySet(listed, gPlotChars.chosen);
    if (reconstruct && !engine.reconstructsStates) {
        saved.restore();
        return errorMsg(752,
                        "The %s command is available only when optimality criterion is parsimony or "
                        "likelihood.",
                        commandName);
    }
    if (!reconstruct && !engine.traits.mprSets) {
        saved.restore();
        return errorMsg(753, "The %s command is available only when optimality criterion is parsimony.",
                        commandName);
    }
    if (dialog == kNoCommandDialog) {
        // The list ends at the options or at the end of the command;
        // anything else (a comma, a quote) is not part of a character list.
        if (const int next = peekNextChar(nullptr); next != '/' && next != ';') {
            saved.restore();
            return errorMsg(411, "Invalid character list.");
        }
        gTreeList1stText.text[0] = '\0';
        if (getCmdParams(reconstruct ? kListReconstruct : kListMPRSets, nullptr, nullptr) <= 0) {
            saved.restore();
            return 1;
        }
        if (gTreeList1stText.text[0] != '\0' &&
            readTreeListFromText(gTreeList1stText.text, gTreeSets[kTreeSetPlots]) != 0) {
            saved.restore();
            return 1;
        }
    }
    if (isSetEmpty(gPlotChars.chosen)) return errorMsg(415, "No character(s) specified.");
    // The menu's dialog opens on the kind of plot shown last.
    gChangePlot = reconstruct;
    const bool likelihood = engine.traits.likelihoodRun;
    if (!rooted && checkRootingOption(data) != 0) return 1;
    if (getPrimaryTree() == nullptr) setPrimaryTree(createTree(0));
    if (likelihood) {
        if (ensureLikelihoodRun(data) != 0) return 1;
    } else if (prepareData(engine.criterion, 0, false) != 0 || prepareParsimony(data) != 0) {
        return 1;
    }
    if (checkRootingOptimConflicts(engine.traits.mprSets, data) != 0) return 1;
    if (!likelihood && calcLengthBounds(data, rooted) != 0) return 1;
    // Under likelihood the states are estimated while each tree is
    // optimised, for this command only.
    struct ReconstructionOff {
        bool on;
        ~ReconstructionOff() {
            if (!on) return;
            setReconstructingForML(false);
            forgetLastTreeOptimized();
        }
    } off{likelihood};
    if (likelihood) setReconstructingForML(true);
    PlotJob job{data,
                gTreeSets[kTreeSetPlots],
                gPlotChars.chosen,
                !reconstruct ? getMPRSets
                : likelihood ? estimatedStates
                             : assignedStates,
                plotKind,
                getSetSize(gPlotChars.chosen) == 1,
                likelihood};
    const int result = runOutputThread(charPlotOutputProc, &job);
    clearStatusText();
    return result;
}
