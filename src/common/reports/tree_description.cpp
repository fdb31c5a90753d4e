// ShowTrees: the chosen trees of the main buffer drawn one after another,
// each rooted for output, as phylograms with the user's branch lengths when
// asked for and available, else as cladograms.  DescribeTrees: per tree the
// branch-length table, under parsimony the reconstructions, score, fit
// measures, f value, lists and matrices, and the diagrams; optionally the
// reconstructed ancestral sequences to a file.
#include "src/common/data/option_list_ids.h"
#include "src/common/reports/tree_description.h"

#include <climits>
#include <cstdio>
#include <new>
#include <vector>

#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/show_dist.h"
#include "src/common/likelihood/ancestral_ml.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_diagnostics.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/parsimony/step_count.h"
#include "src/common/search/criteria.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/optimize_tree.h"
#include "src/common/data/taxon_status.h"
#include "src/common/reports/descriptive_output.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/front_end.h"
#include "zek/io/stream.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

// Draws or describes chosen trees of the main buffer. Both commands select trees in the shared
// list gTreeSets[kTreeSetDescribe], read options from a dialog or typed words, run their checks
// and pass a job struct to an output procedure through runOutputThread. ShowTrees loads and roots
// each tree with prepTreeForDrawing, then draws it. DescribeTrees uses that function only for user
// branch lengths; otherwise it optimises each tree first, because the score, fit and state
// listings read what the last optimisation left behind. Output procedures return 0 for success, 2
// for a stop and another value for failure.
int prepTreeForDrawing(Tree* tree, DataInfo* data, int treeNumber, bool alreadyLoaded, bool rootOption,
                       bool wantBrLens, bool userBrLens, bool balanceRoot, bool* optimized) {
    // Cleared before any return, so a caller that gets an error does not see an old true.
    if (optimized != nullptr) *optimized = false;
    // A tree already in memory is reused only when its branch lengths are wanted, and then goes
    // straight to the root adjustment below. In all other cases it is loaded again from the
    // buffer.
    if (!(alreadyLoaded && wantBrLens)) {
        if (const int r = getTree(nullptr, uint32_t(treeNumber), tree); r != 0) return r;
        const bool rooted = (tree->flags & TREE_ROOTED) != 0;
        if (!wantBrLens) {
            if (!rooted) {
                if (const int r = rootTree(tree, data, treeNumber, rootOption, false,
                                           userBrLens || mustUseUserBranchLens());
                    r != 0)
                    return r;
            }
        } else if (userBrLens) {
            // Branch lengths given with the trees are kept through the
            // rooting.
            if (!rooted) {
                if (const int r = rootTree(tree, data, treeNumber, rootOption, false, true); r != 0) return r;
            }
        } else {
            // Lengths under the criterion come from its optimisation, which
            // roots the tree itself; only reconstructed lengths are computed
            // here so far.
            if (const int r = checkCritRootedness(rooted, 4); r != 0) return r;
            // Only criteria with the mprSets trait can supply lengths on this path; the rest end
            // with 1.
            if (!currentTraits().mprSets) return 1;
            if (const int r = optimizeAndRootTree(tree, data, treeNumber, rootOption, false); r != 0)
                return r;
            if (optimized != nullptr) *optimized = true;
        }
    }
    // Applied on every successful path, including a tree that was already loaded.
    setBrlensForRootChildren(tree, balanceRoot, false);
    return 0;
}

namespace {

// Restores a tree list when the command fails on its words and frees the
// saved copy on every path.
class SavedTreeList {
  public:
    // Takes ownership of kept but not of the list itself. The address of the list pointer is
    // stored, so restore works on whichever set the variable holds at that moment.
    SavedTreeList(RBSet** var, RBSet* kept) : var_(var), kept_(kept) {}
    ~SavedTreeList() { destroySet(kept_); }
    // Copying is disabled because two objects would both destroy the same saved set.
    SavedTreeList(const SavedTreeList&) = delete;
    SavedTreeList& operator=(const SavedTreeList&) = delete;
    void restore() {
        // Copies the saved members back into the existing list; if either set is null there is
        // nothing to do.
        if (kept_ != nullptr && *var_ != nullptr) copySet(kept_, *var_);
    }

  private:
    RBSet** var_;
    RBSet* kept_;
};

// The heading of one tree: its name and how it was rooted for output.
void showTreeHeading(uint32_t n, bool rooted, const DataInfo* data) {
    char name[300];
    myprintf("\nTree %s", makeTreeName(n, 0, name, sizeof name));
    // Trees stored as rooted need no remark on a rooting method, so the heading ends here.
    if (rooted) {
        myprintf(":\n");
        return;
    }
    myprintf(" (rooted using ");
    switch (rooting.rootMethod) {
    case kRootOutgroup:
        // Without any counted outgroup taxa the heading names the default outgroup instead of one
        // chosen by the user.
        myprintf("%s)\n",
                 countOutgroupTaxa(data, false) > 0 ? "user-specified outgroup" : "default outgroup");
        break;
    case kRootLundberg:
        myprintf("Lundberg method, AncStates = %s)\n", getCurrentAncStatesName());
        break;
    default:
        myprintf("midpoint method)\n");
        break;
    }
}

// Lives on the stack of showTreesCommand; the tree list is borrowed from the global selection and
// not freed here.
struct ShowTreesJob {
    DataInfo* data;
    RBSet* trees;
    bool phylogram;
};

// Draws all chosen trees with one working tree, created here and destroyed at the single exit
// after the loop. Buffer positions start at 0, while names and tree numbers shown to the user
// start at 1.
int32_t showTreesOutputProc(void* arg) {
    const ShowTreesJob* job = static_cast<const ShowTreesJob*>(arg);
    DataInfo* data = job->data;
    const bool rooted = areTreesRooted(nullptr);
    // The outgroup matters only if unrooted trees are to be rooted by it.
    if (!rooted && rooting.rootMethod == kRootOutgroup) checkOutgroupStatus(job->trees, data);
    Tree* tree = createTreeN(data->nActive, data->ntax, 0);
    if (tree == nullptr) return 1;
    int result = 0;
    const uint32_t count = numTreesInMainBuffer(nullptr);
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        if (!isItemInSet(job->trees, i)) continue;
        showTreeHeading(i + 1, rooted, data);
        setStatusText("Showing tree #%u...", i + 1);
        // The same flag asks for branch lengths, for the user's lengths and for the root
        // adjustment. A cladogram therefore takes the path without lengths, a phylogram the path
        // with user lengths, and the optimisation branch is not entered from here.
        if (prepTreeForDrawing(tree, data, int(i + 1), false, true, job->phylogram, job->phylogram,
                               job->phylogram, nullptr) != 0) {
            // A failure while a stop is pending is reported as a stop.
            result = getAbortedStatus() != 0 ? 2 : 1;
            break;
        }
        drawTree(tree, job->phylogram ? kDiagramPhylogram : kDiagramCladogram, 0, false, data);
        if (getAbortedStatus() != 0) result = 2;
    }
    destroyTree(tree, 0);
    return result;
}

// Filled by describeTreesCommand, which keeps ownership of the list and of the matrix behind the
// pointer, so both must outlive the output run.
struct DescribeJob {
    DataInfo* data;
    RBSet* trees;
    bool userLengths;   // the user's branch lengths, not the criterion
    bool fileRequested; // reconstructed sequences to the open auxiliary output
    // Stored row by row over the active taxa; null unless patristic distances, homoplasy or the f
    // value were requested.
    float* patristic;   // taxa x taxa (parsimony, when patristic data are needed)
};

// Included characters that the patristic distances leave out: unordered
// and step-matrix characters not packed as ordered.
bool unorderedOrStepmatrixIncluded(const DataInfo* data) {
    for (uint32_t c = 0; c < data->nchar; ++c) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
        // One such character is enough to call for the note, so the search ends at the first.
        if ((type == kCharUnordered || type == kCharStepMatrix) && !(data->charFlags[c] & kCharPackMark))
            return true;
    }
    return false;
}

// The tree length over every included character (with the length inside
// polymorphic tips), from the per-character counts of the last scoring.
double parsTreeLength(const DataInfo* data) {
    const ParsData* pd = data->parsData;
    double length = 0;
    for (uint32_t c = 0; c < pd->nChars; ++c) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        // Characters with a negative exemplar add nothing to the length.
        if (pd->exemplar[c] < 0) continue;
        // A character of weight 2 with 3 steps adds 6.
        length += double(data->weights[c].wt) * double(pd->treeSteps[c]);
    }
    return length;
}

// A zero denominator is printed as 0/0 rather than divided; 10 over 16 prints 0.6250.
void printRatio(const char* name, double num, double den) {
    if (den == 0)
        myprintf("%s = 0/0\n", name);
    else
        myprintf("%s = %.4f\n", name, num / den);
}

// The score and fit lines of the tree last optimised.
void showParsScoreAndFit(DataInfo* data) {
    const ParsData* pd = data->parsData;
    const int decimals = pars.realValued ? int(pars.lengthDecimals) : 0;
    const double length = parsTreeLength(data);
    // Under this setting the score of the last optimisation is a fit and not a length, so the
    // length is summed separately and printed beside it.
    if (pars.goloboff) {
        myprintf("\nGoloboff fit = %s", scoreToString(getLastTreeScore(), kCriterionParsimony, 0, -1));
        myprintf(" (tree length = %s)\n", fltScoreToStr(length, 0, decimals));
    } else {
        myprintf("\nTree length = %s\n", fltScoreToStr(getLastTreeScore(), 0, decimals));
    }
    const double m = pd->sumMinSteps;
    // Without a positive total of minimum steps no index is printed at all.
    if (!(m > 0)) return;
    int omitted = 0;
    double omittedMax = 0;
    // Characters whose minimum length could not be determined are left out of L; their number and
    // their share of the maximum come back in omitted and omittedMax.
    const double L = calcLengthForEnsembleFits(data, &omitted, &omittedMax);
    // Taking off the omitted share keeps the maximum comparable with L, which leaves out the same
    // characters.
    const double g = pd->sumMaxSteps - omittedMax;
    printRatio("Consistency index (CI)", m, L);
    // HI uses sumMinAlt and CI uses m, so the two need not add up to 1: with m = 20, sumMinAlt =
    // 18 and L = 40, CI is 0.5000 and HI is 0.5500.
    if (L == 0)
        myprintf("Homoplasy index (HI) = 0/0\n");
    else
        myprintf("Homoplasy index (HI) = %.4f\n", 1 - pd->sumMinAlt / L);
    // The steps of uninformative characters are taken from both minimum and length: with m = 20, L
    // = 36 and u = 4 the index is 16/32 = 0.5000. If u is zero these lines are omitted.
    const double u = pd->sumMinUninf;
    if (u > 0) {
        if (L - u == 0) {
            myprintf("CI excluding uninformative characters = 0/0\n");
            myprintf("HI excluding uninformative characters = 0/0\n");
        } else {
            const double ciu = (m - u) / (L - u);
            myprintf("CI excluding uninformative characters = %.4f\n", ciu);
            myprintf("HI excluding uninformative characters = %.4f\n", 1 - ciu);
        }
    }
    // With g = 60, L = 36 and m = 20, RI is 24/40 = 0.6000 and RC is 20/36 times 0.6, or 0.3333.
    // Equal maximum and minimum, or a zero length, would divide by zero and print 0/0.
    if (g - m != 0 && L != 0) {
        const double ri = (g - L) / (g - m);
        myprintf("Retention index (RI) = %.4f\n", ri);
        myprintf("Rescaled consistency index (RC) = %.4f\n", m / L * ri);
    } else {
        myprintf("Retention index (RI) = 0/0\n");
        myprintf("Rescaled consistency index (RC) = 0/0\n");
    }
    if (omitted > 0)
        myprintf(
            "\nNote: \b%d %s excluded from fit-measure calculations because minimum character length could "
            "not be determined.\n",
            omitted, charsIsAre(omitted));
}

// Gives the flat matrix to the general pairwise table as row pointers, with a map from each active
// row to its stored taxon number. The column width follows from the largest distance.
void showPatristicMatrix(DataInfo* data, const float* matrix, double largest) {
    const int n = int(data->nActive);
    std::vector<const void*> rows(static_cast<size_t>(n));
    std::vector<int32_t> rowMap(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Row i begins i * n floats into the block, so with 5 taxa row 2 starts at element 10.
        rows[size_t(i)] = matrix + size_t(i) * size_t(n);
        rowMap[size_t(i)] = data->activeToStored[i];
    }
    const int decimals = pars.realValued ? int(pars.scoreDecimals) : 0;
    const int width = getColumnWidth(largest, decimals, uint32_t(n)) + 2;
    showPairwiseTaxaMatrix(rows.data(), data, 1, 2, n, rowMap.data(), "Patristic distance matrix",
                           "Adjusted character distances", "Patristic distances", width, decimals);
}

// The parsimony part of one tree's description: listings, score, fit
// measures, f value.  *computed receives whether the patristic distances
// were computed.  0, or 1 when the sequence file could not be written.
int describeParsimony(const DescribeJob& job, Tree* tree, int treeNumber, bool* computed, double* largest) {
    DataInfo* data = job.data;
    // Comes first because the tree length printed further down is summed from the per-character
    // step counts.
    copyExemplarStepCounts(data);
    double fValue = 0, fRatio = -1;
    *computed = false;
    // One call fills the matrix and yields the f value and ratio, which are kept until after the
    // score lines. A zero return leaves computed false, and the caller then prints neither matrix.
    if (job.patristic != nullptr) {
        *computed = getPDmatrix(tree, data, job.patristic, &fValue, &fRatio, largest) != 0;
        clearStatusText();
    }
    if (describe.mprSets) {
        setStatusText("Outputting possible character-state assignments (MPR-sets)...");
        // A stopped listing is passed on as 2, which ends the loop over the trees as well.
        if (showDataMatrix(4, false) == 2) return 2;
    }
    if (describe.xout != kDescribeNone) {
        setStatusText("Outputting character-state information...");
        if (showDataMatrix(int(describe.xout), false) == 2) return 2;
    }
    // Written while the reconstruction of this tree is current; the next tree is optimised in the
    // same working tree.
    if (job.fileRequested && saveReconToFile(data, treeNumber) != 0) return 1;
    showParsScoreAndFit(data);
    if (job.patristic != nullptr) {
        if (*computed) {
            myprintf("f value = %s\nf-ratio = %.4f\n", scoreToString(fValue, kCriterionParsimony, 0, -1),
                     fRatio);
            if (unorderedOrStepmatrixIncluded(data))
                myprintf("   (multistate unordered and stepmatrix characters excluded from f-value "
                         "calculations)\n");
        } else {
            myprintf("\nNote: \bPatristic distance/homoplasy matrices and f values can be computed only for "
                     "binary "
                     "and ordered multistate (including Dollo and irreversible) characters.\n");
        }
    }
    return 0;
}

// The likelihood part of one tree's description: the estimated states, the
// probabilities of every state, the score.  0, 1 when the sequence file
// could not be written, 2 when stopped.
int describeLikelihood(const DescribeJob& job, Tree* tree, int treeNumber) {
    DataInfo* data = job.data;
    if (describe.xout != kDescribeNone) {
        setStatusText("Outputting estimated states...");
        if (showDataMatrix(int(describe.xout), false) == 2) return 2;
    }
    if (job.fileRequested && saveReconToFile(data, treeNumber) != 0) return 1;
    if (ml.allProbs) {
        // The Mkv model gets a note in place of the table of probabilities; the rest of the
        // description continues.
        ModelGroup* group = getActiveMLGroup();
        if (group != nullptr && group->kind == kModelMkv)
            myprintf(
                "\nNote: Output of probabilities of state assignments is not supported for Mkv model.\n\n");
        else
            showMLBaseProbs(tree, group, data);
        if (getAbortedStatus() != 0) return 2;
    }
    int digits = 0, decimals = 0;
    setLscoreDigits(&digits, &decimals);
    char text[64];
    formatRealValueForOutput(getLastTreeScore(), digits, 0, 1, decimals, 0, text, sizeof text);
    myprintf("\n-Ln likelihood = %s\n", text);
    // The pointer to the other command is useful only when parameters were estimated, so it
    // depends on that.
    if (paramEstimationWanted())
        myprintf("(use the %s command (or Tree Scores->Likelihood menu command) to see model parameter "
                 "estimates)\n",
                 "LScores");
    return 0;
}

// The description of each chosen tree.
int32_t describeTreesOutputProc(void* arg) {
    const DescribeJob* job = static_cast<const DescribeJob*>(arg);
    DataInfo* data = job->data;
    const bool rooted = areTreesRooted(nullptr);
    const CriterionEngine& engine = currentEngine();
    // User lengths rule out the parsimony sections, even if parsimony is the current criterion,
    // because no tree is then optimised and no states are reconstructed.
    const bool parsimony = !job->userLengths && engine.traits.mprSets;
    // The shared primary tree is borrowed, not created or destroyed here; describeTreesCommand
    // makes sure that it exists before the run.
    Tree* tree = getPrimaryTree();
    if (tree == nullptr) return 1;
    int result = 0;
    const uint32_t count = numTreesInMainBuffer(nullptr);
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        if (!isItemInSet(job->trees, i)) continue;
        if (getAbortedStatus() != 0) {
            result = 2;
            break;
        }
        const int number = int(i + 1);
        // The length bounds and fit measures belong to every active taxon:
        // a tree without some of them is refused, not given wrong indices.
        if (!job->userLengths) {
            if (getTree(nullptr, uint32_t(number), tree) != 0) {
                result = 1;
                break;
            }
            if (verifyTreeContainsAllTaxa(tree, number,
                                          "; cannot describe it under the optimality criterion") != 0) {
                result = 1;
                break;
            }
        }
        showTreeHeading(i + 1, rooted, data);
        if (job->userLengths) {
            // The root adjustment is turned off here, so the branch table shows the lengths
            // without it; the phylogram step below turns it on for the drawing.
            if (prepTreeForDrawing(tree, data, number, false, true, true, true, false, nullptr) != 0) {
                result = getAbortedStatus() != 0 ? 2 : 1;
                break;
            }
        } else {
            // Optimised afresh (loaded above): the working tree may have
            // served another command since this tree was last optimised.
            if (const int r = optimizeTreeUsingCurrentSettings(tree, data, number, false); r != 0) {
                result = r;
                break;
            }
        }
        const bool likelihood = !job->userLengths && engine.traits.likelihoodRun;
        // Under likelihood an active test for zero-length branches calls for the branch output
        // even if the table was not requested.
        if (describe.brLens != kDescribeBrLensNo || (likelihood && ml.zeroLenTest != 0)) {
            // The flag is cleared so that checkTraversalSeq does not rely on a node sequence from
            // before the tree was loaded and rooted.
            tree->flags &= ~TREE_SEQ_VALID;
            checkTraversalSeq(tree);
            // When only the sum is wanted, the table heading is left out.
            if (describe.brLens != kDescribeBrLensSumOnly) {
                setStatusText("Outputting branch lengths...");
                myprintf("\nBranch lengths and linkages for tree #%d%s\n", number,
                         rooted ? "" : " (unrooted)");
            }
            // INT_MAX takes the place of a criterion when the lengths are the user's.
            showLinks(tree, data, number, job->userLengths, 1.0,
                      job->userLengths ? INT_MAX : engine.criterion);
        }
        // Set by describeParsimony and read again by the matrix sections after the diagrams; under
        // other criteria computed stays false.
        bool computed = false;
        double largest = 0;
        if (parsimony) {
            result = describeParsimony(*job, tree, number, &computed, &largest);
            if (result != 0) break;
        } else if (likelihood) {
            result = describeLikelihood(*job, tree, number);
            if (result != 0) break;
        } else if (!job->userLengths && engine.showDescribedScore != nullptr) {
            // Criteria with neither parsimony nor likelihood output show their score through this
            // function, if they provide one.
            engine.showDescribedScore(getLastTreeScore());
        }
        if (describe.plot != kDescribeNone) {
            setStatusText("Drawing tree...");
            // The two plot bits are independent, so a request for both gives the phylogram first
            // and then the cladogram.
            if (describe.plot & kDescribeSecond) {
                setBrlensForRootChildren(tree, true, false);
                drawTree(tree, kDiagramPhylogram, 0, describe.labelNode, data);
            }
            if (describe.plot & kDescribeFirst)
                drawTree(tree, kDiagramCladogram, 0, describe.labelNode, data);
        }
        if (parsimony || likelihood) {
            // A stop in one listing sets result to 2, and the tests on result then skip the
            // listings that follow.
            if (describe.chgList && showChangeLists(tree, data) == 2) result = 2;
            if (result == 0 && describe.apoList && showApoLists(tree, data) == 2) result = 2;
        }
        if (parsimony) {
            if (result == 0 && describe.diagnose && showCharDiagnostics(data) == 2) result = 2;
            if (result == 0 && describe.patristic && computed) {
                if (unorderedOrStepmatrixIncluded(data))
                    myprintf(
                        "\nNote: \bMultistate unordered and/or stepmatrix characters excluded from patristic "
                        "distance calculations.\n");
                setStatusText("Outputting patristic distance matrix...");
                showPatristicMatrix(data, job->patristic, largest);
            }
            // Works on the same buffer as the patristic listing and so comes after that matrix has
            // been printed.
            if (result == 0 && describe.homoplasy && computed) doHomoplasyMatrix(data, job->patristic);
        }
        if (getAbortedStatus() != 0) result = 2;
    }
    return result;
}

// Opens the ancestral-sequence file named by the `file` option; null after
// a refusal or failure (reported by the opening).
AuxOut* openSequenceFile() {
    AuxOut* writer = openAuxOutStream(specialFlnam, gReplaceFile ? kReplaceYes : kReplaceAsk, false);
    // The new writer is not left active on opening; the command activates it only around the
    // output run.
    setActiveAuxOut(nullptr);
    return writer;
}

// DescribeTrees under the optimality criterion: the checks before the
// output (the rooting and the criterion's conflicts) and the heading lines.
int prepareDescription(DataInfo* data, bool rooted, bool userLengths) {
    // Stored roots need no rooting method, so this check applies to unrooted trees only.
    if (!rooted && checkRootingOption(data) != 0) return 1;
    if (!userLengths) {
        // Likelihood has its own preparation. Other criteria go through prepareData, and parsimony
        // then also needs prepareParsimony, which comes after the general data are ready.
        if (currentEngine().traits.likelihoodRun) {
            if (ensureLikelihoodRun(data) != 0) return 1;
        } else if (prepareData(currentEngine().criterion, 0, false) != 0) {
            return 1;
        }
        if (currentEngine().traits.mprSets && prepareParsimony(data) != 0) return 1;
    }
    return checkRootingOptimConflicts(!userLengths && currentEngine().traits.mprSets, data) != 0 ? 1 : 0;
}

// Prints how the trees are rooted and, unless user lengths are used, the criterion with its
// settings. The indent is raised and lowered by the same amount, so later output keeps its margin.
void showDescriptionHeading(const RBSet* trees, DataInfo* data, bool rooted, bool userLengths) {
    myprintf("\nTree description:\n\n");
    indentOutput(2);
    if (!rooted) {
        if (rooting.rootMethod == kRootLundberg && !userLengths) {
            myprintf("Unrooted tree(s) rooted using Lundberg method (AncStates=%s)\n",
                     getCurrentAncStatesName());
        } else if (rooting.rootMethod == kRootOutgroup) {
            myprintf("Unrooted tree(s) rooted using outgroup method\n");
            checkOutgroupStatus(trees, data);
        } else {
            myprintf("Unrooted tree(s) rooted using midpoint method\n");
        }
    }
    if (!userLengths) {
        showCriterion(nullptr);
        if (currentEngine().traits.mprSets) {
            static constexpr const char* kOpt[] = {"Accelerated transformation (ACCTRAN)",
                                                   "Delayed transformation (DELTRAN)",
                                                   "Minimum F-value (MINF)"};
            // A setting outside 0 to 2 falls back to the first name, which keeps the index within
            // the array.
            myprintf("  Character-state optimization: %s\n",
                     kOpt[pars.opt >= 0 && pars.opt <= 2 ? pars.opt : 0]);
            if (rooted) myprintf("%*sAncStates = \"%s\"\n", 32, " ", getCurrentAncStatesName());
        }
    }
    indentOutput(-2);
}

} // namespace

// Runs the command from selection to cleanup and returns 0 on success. Refusals come before the
// output run starts; the paths that restore the selection do so through SavedTreeList.
int describeTreesCommand() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    RBSet** listVar = &gTreeSets[kTreeSetDescribe];
    RBSet* kept = nullptr;
    // A positive code is an error and returns 1; a negative one ends the command quietly with 0.
    if (const int r = initTreeListSetWithCheck(listVar, &kept, true, true); r != 0) return r > 0 ? 1 : 0;
    // From here on every return frees the saved copy through the destructor.
    SavedTreeList saved(listVar, kept);
    const bool rooted = areTreesRooted(nullptr);
    if (checkMinTaxa(rooted ? 2 : 3, nullptr, nullptr) != 0) return 1;
    // Lengths must be both in use and present in the main buffer to count.
    const bool haveUserLengths =
        haveUserBranchLengths() && treeBufHasBranchLengths(getMainTreeBuffer(nullptr));
    const bool haveData = (data->blockFlags & (kDataHasChars | kDataHasDistances)) != 0;
    if (!haveData && !haveUserLengths)
        return errorMsg(758,
                        "Tree description requires character data, distance data or user-provided branch "
                        "lengths.");
    const bool userLengths = mustUseUserBranchLens();
    if (!userLengths && checkCritRootedness(rooted, 4) != 0) return 1;
    // The file name and the replace setting are global and are reset before the options are read;
    // a name left over from an earlier command would look like a new request.
    gReplaceFile = false;
    specialFlnam[0] = '\0';
    // Chosen from a menu, the dialog sets the trees and the options; typed,
    // they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListDescribeTrees) : kNoCommandDialog;
    // A front end without a dialog returns kNoCommandDialog and the typed words are read, tree
    // list first and then options. From a real dialog any nonzero value ends the command.
    if (dialog != kNoCommandDialog ? dialog != 0
                                   : getTreeList(*listVar, true, false) != 0 ||
                                         getCmdParams(kListDescribeTrees, nullptr, nullptr) <= 0) {
        specialFlnam[0] = '\0';
        saved.restore();
        return 1;
    }
    const bool fileRequested = specialFlnam[0] != '\0';
    const CriterionEngine& engine = currentEngine();
    if (!userLengths && engine.needsCharacters && !(data->blockFlags & kDataHasChars)) {
        specialFlnam[0] = '\0';
        return errorMsg(754, kMsg754);
    }
    // Scores, estimated states and lengths under a criterion whose
    // description has not landed are refused here rather than described
    // with another criterion's numbers.
    if (!userLengths && !engine.describesTrees) {
        specialFlnam[0] = '\0';
        return errorMsg(0,
                        "Tree description under the %s criterion is not available in this version "
                        "yet.\tIt is available under parsimony and distance and for trees with user-provided "
                        "branch lengths.",
                        engine.name);
    }
    // Created once if missing, since the output procedure returns 1 when it finds no primary tree.
    if (getPrimaryTree() == nullptr) setPrimaryTree(createTree(0));
    if (prepareDescription(data, rooted, userLengths) != 0) {
        specialFlnam[0] = '\0';
        saved.restore();
        return 1;
    }
    // Under likelihood the states are reconstructed and the standard errors
    // computed while each tree is optimised, for this command only.
    const bool likelihood = !userLengths && engine.traits.likelihoodRun;
    // The destructor switches both likelihood settings off on every later return. It also forgets
    // the last optimised tree, so a following command does not build on a result made with these
    // extras. Under other criteria it does nothing.
    struct LikelihoodExtras {
        bool on;
        ~LikelihoodExtras() {
            if (!on) return;
            setReconstructingForML(false);
            setNeedBrlenStdErr(false);
            forgetLastTreeOptimized();
        }
    } extras{likelihood};
    if (likelihood) {
        // States are needed by each of these outputs, so a single request among them turns
        // reconstruction on.
        setReconstructingForML(describe.xout != kDescribeNone || describe.chgList || describe.apoList ||
                               fileRequested || ml.allProbs);
        setNeedBrlenStdErr(describe.brLens != kDescribeBrLensNo || ml.zeroLenTest != 0);
        // Forgotten after the settings change, so that a result obtained without states or
        // standard errors is not reused.
        forgetLastTreeOptimized();
    }
    std::vector<float> matrix;
    const bool parsimony = !userLengths && engine.traits.mprSets;
    // The f value alone also needs the matrix, because getPDmatrix produces both together.
    if (parsimony && (describe.patristic || describe.homoplasy || describe.fValue)) {
        try {
            // The factors are widened before multiplying, so the product is formed in size_t; 100
            // active taxa take 10,000 floats.
            matrix.assign(size_t(data->nActive) * size_t(data->nActive), 0.0f);
        } catch (const std::bad_alloc&) {
            specialFlnam[0] = '\0';
            return errorMsg(0, "Not enough memory for the patristic distances.");
        }
    }
    AuxOut* writer = nullptr;
    // With user lengths nothing is reconstructed, so no file is opened.
    if (fileRequested && !userLengths) {
        writer = openSequenceFile();
        specialFlnam[0] = '\0';
        if (writer == nullptr) {
            saved.restore();
            return 1;
        }
    }
    specialFlnam[0] = '\0';
    showDescriptionHeading(*listVar, data, rooted, userLengths);
    // The vector stays alive until the command returns, so its pointer is valid for the whole run;
    // an empty vector is passed as null, which switches the distance work off.
    DescribeJob job{data, *listVar, userLengths, writer != nullptr, matrix.empty() ? nullptr : matrix.data()};
    // The writer is active only during the run, and the one set before it is put back afterwards.
    AuxOut* previous = setActiveAuxOut(writer);
    int result = runOutputThread(describeTreesOutputProc, &job);
    setActiveAuxOut(previous);
    // A failed close turns a successful run into a failure but does not replace an earlier error
    // or stop code.
    if (writer != nullptr && closeAuxOutStream(writer) != 0 && result == 0) result = 1;
    clearStatusText();
    // After a failure or a stop, the tree selection goes back to what it was before the command.
    if (result != 0) saved.restore();
    return result;
}

int doDescribeTreesCmd() {
    return describeTreesCommand();
}

// Returns 1 for a refusal, otherwise the result of the drawing run. Unlike DescribeTrees it
// prepares no criterion, because it draws only topologies or the user's own lengths.
int showTreesCommand() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    RBSet** listVar = &gTreeSets[kTreeSetDescribe];
    RBSet* kept = nullptr;
    if (const int r = initTreeListSetWithCheck(listVar, &kept, true, true); r != 0) return r > 0 ? 1 : 0;
    SavedTreeList saved(listVar, kept);
    // Chosen from a menu, the dialog sets the trees and the options; typed,
    // they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListShowTrees) : kNoCommandDialog;
    // The dialog result is read as in describeTreesCommand: any nonzero value ends the command,
    // and typed words are used when there is no dialog.
    if (dialog != kNoCommandDialog ? dialog != 0
                                   : getTreeList(*listVar, true, false) != 0 ||
                                         getCmdParams(kListShowTrees, nullptr, nullptr) <= 0) {
        saved.restore();
        return 1;
    }
    const bool userLengths = haveUserBranchLengths() && treeBufHasBranchLengths(getMainTreeBuffer(nullptr));
    const bool rooted = areTreesRooted(nullptr);
    // Midpoint rooting of unrooted trees works from branch lengths, so a request to use the user's
    // lengths is refused when the buffer has none.
    if (!rooted && rooting.rootMethod == kRootMidpoint && treeDraw.userBrLens && !userLengths)
        return errorMsg(742, kMsg742);
    if (checkRootingOption(data) != 0) return 1;
    // A phylogram needs both the setting and lengths in the buffer; if either is missing,
    // cladograms are drawn.
    ShowTreesJob job{data, *listVar, treeDraw.userBrLens && userLengths};
    const int result = runOutputThread(showTreesOutputProc, &job);
    clearStatusText();
    return result;
}

int doShowTreesCmd() {
    return showTreesCommand();
}
