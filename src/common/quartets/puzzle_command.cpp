// The Puzzle command: scores every quartet (or rooted triple) under the
// current criterion, runs the puzzling steps, prints the puzzling consensus
// with its support values and optionally writes the step trees, each
// distinct tree once with the number of steps that found it as its weight.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "src/common/consensus/consensus_trees.h"
#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/models/ml_settings.h"
#include "src/common/quartets/puzzle.h"
#include "src/common/quartets/quartet_commands.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/search/criteria.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_status.h"
#include "src/common/trees/tree_writer.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

bool gDoingPuzzling = false;

constexpr const char* kDefaultTreeFile = kPuzzleDefaultTreeFile;
// Runs of fewer quartets (or triples) than this show no progress meter.
constexpr uint64_t kMeterQuartets = 1000;

// Memory the quartet table may take in place of the physical memory (0: the
// physical memory).
uint64_t gMemoryLimit = 0;

// Physical memory of the computer in bytes (0 when unknown).
uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

// The likelihood settings a run changes, restored at its end.
struct SavedMLSettings {
    int32_t initBrLenMethod;
    bool mlDistforLS;
    double approxLim;
    bool useApproxLim;
    int32_t condVar;
};

// Quartets start from least-squares lengths of likelihood distances, except
// under likelihoods conditioned on character variability, which cannot use
// them (the run's own starting lengths are kept).  Only standard data are
// conditioned for real: nucleotide or protein data without constant sites
// merely count as conditioned (their likelihoods are not divided by a
// conditioning factor) and would lose the least-squares lengths and the
// approximation for nothing, so conditioning is off for their run.
SavedMLSettings changeMLSettings(DataInfo* data) {
    const SavedMLSettings saved{ml.initBrLenMethod, ml.mlDistforLS, ml.approxLim, ml.useApproxLim,
                                ml.condVar};
    if (likeConditionedOnVariability(data) && !forcingMkv(data)) ml.condVar = kCondVarNo;
    if (!likeConditionedOnVariability(data)) {
        ml.initBrLenMethod = kInitBrLenLS;
        ml.mlDistforLS = true;
    }
    ml.approxLim = puzOpt.useApproxLim ? 0.0 : 100.0;
    // The limit only takes effect with the engine's limit switched on: the
    // approximate scores are the likelihoods at the least-squares lengths.
    ml.useApproxLim = puzOpt.useApproxLim;
    invalidateMLprep();
    return saved;
}

void restoreMLSettings(const SavedMLSettings& s) {
    ml.initBrLenMethod = s.initBrLenMethod;
    ml.mlDistforLS = s.mlDistforLS;
    ml.approxLim = s.approxLim;
    ml.useApproxLim = s.useApproxLim;
    ml.condVar = s.condVar;
    invalidateMLprep();
}

void evaluationStatusLine(time_t start, uint64_t done, uint64_t total) {
    myprintf("%11s", timeDiffToSecsStr(time(nullptr), start));
    myprintf("  Number of quartets evaluated = %llu (%.1f%%)\n", static_cast<unsigned long long>(done),
             100.0 * double(done) / double(total));
}

// The three scores of one quartet or triple into its code; false when a
// score could not be had.
bool scoreThree(PuzzleRun* run, bool likelihood, const uint32_t (&members)[4], uint8_t* code) {
    double score[3];
    const uint32_t a = members[0], b = members[1], c = members[2], d = members[3];
    for (int t = 0; t < 3; ++t) {
        if (run->triples) {
            // Topology t + 1 has members[t] as its outgroup.
            const uint32_t o = t == 0 ? a : t == 1 ? b : c;
            const uint32_t y = t == 0 ? b : a, z = t == 2 ? b : c;
            makeTripleTree(run->tree, run->n, o, y, z);
        } else if (t == 0) {
            makeQuartetTree(run->tree, run->n, a, b, c, d);
        } else if (t == 1) {
            makeQuartetTree(run->tree, run->n, a, c, b, d);
        } else {
            makeQuartetTree(run->tree, run->n, a, d, b, c);
        }
        if (run->scoreOne != nullptr) {
            // Scores come from the scoring set-up for many trees.
            if (run->scoreOne(run->data, run->tree, run->triples, &score[t]) != 0) return false;
        } else {
            score[t] = computeTreeScore(run->tree, run->data);
        }
        if (!(score[t] < 1e37)) return false;
    }
    *code = likelihood ? codeFromNegLnL(score) : codeFromScores(score);
    return true;
}

} // namespace

bool doingQuartetPuzzling() {
    return gDoingPuzzling;
}

uint64_t setPuzzleMemoryLimit(uint64_t bytes) {
    const uint64_t previous = gMemoryLimit;
    gMemoryLimit = bytes;
    return previous;
}

int evaluateAllQuartets(PuzzleRun* run, bool likelihood) {
    const uint32_t n = run->n;
    const uint64_t total = QuartetTable::countFor(n, run->triples);
    const time_t start = time(nullptr);
    bool printed = false;
    uint64_t done = 0;
    auto afterOne = [&]() -> int {
        ++done;
        if (run->progress != nullptr) incrementProgressValue(run->progress);
        if (getAbortedStatus() != 0 && confirmAbortRequest()) return 2;
        if (run->dstatus > 0 && dStatusDue()) {
            clearDStatusDue();
            if (!printed) endMeterForStatusLines(run->progress);
            evaluationStatusLine(start, done, total);
            printed = true;
        }
        return 0;
    };
    auto failed = [&]() {
        if (getAbortedStatus() != 0) return 2;
        return errorMsg(0, "A quartet could not be scored under the current optimality criterion.");
    };
    // Visited in table order: b, then a below b, then the members above b.
    for (uint32_t b = 1; b < n; ++b)
        for (uint32_t a = 0; a < b; ++a) {
            if (run->triples) {
                for (uint32_t c = b + 1; c < n; ++c) {
                    const uint32_t m[4] = {a, b, c, 0};
                    if (!scoreThree(run, likelihood, m, &run->codes[done])) return failed();
                    if (afterOne() != 0) return 2;
                }
                continue;
            }
            for (uint32_t d = b + 2; d < n; ++d)
                for (uint32_t c = b + 1; c < d; ++c) {
                    const uint32_t m[4] = {a, b, c, d};
                    if (!scoreThree(run, likelihood, m, &run->codes[done])) return failed();
                    if (afterOne() != 0) return 2;
                }
        }
    if (run->dstatus > 0 && printed) evaluationStatusLine(start, done, total);
    return 0;
}

int puzzleContree(TreeBuf* tb, DataInfo* data) {
    setAbortedStatus(0);
    if (tb == nullptr || numTreesInBuffer(tb) == 0) return 2;
    const uint32_t n = getTreeBufMaxTips(tb);
    Tree* tree = createTreeN(n, data->ntax, 1);
    if (tree == nullptr || allocSpecialTreeData(1) != 0) {
        destroyTree(tree, 1);
        return errorMsg(0, "Not enough memory to compute the quartet-puzzling consensus.");
    }
    ConsensusRun run;
    run.kind = kConPuzzle;
    run.useTreeWts = true;
    run.le50 = true;
    run.trees = tb;
    run.which.resize(numTreesInBuffer(tb));
    for (uint32_t i = 0; i < run.which.size(); ++i)
        run.which[i] = i + 1;
    int result = majRuleConsensus(&run, data, tree);
    if (result == 0) {
        clearTrees(0, 1, 0);
        if (getMainTreeBuffer(data) == nullptr &&
            allocMainTreeBuffer(data->nActive, uint32_t(getMaxtreesValue()), 0) != 0)
            result = 1;
    }
    if (result == 0) {
        TreeBuf* main = getMainTreeBuffer(data);
        saveSpecialTree(tree, kConPuzzle);
        // The consensus is stored as it was built (an unrooted one held at a
        // tip); only the copy shown is rooted at the outgroup.
        setRootededness(main, run.rootedCount);
        setTraversalSeq(tree);
        if (putTree(tree, main, 0) <= 0)
            result = errorMsg(0, "Not enough memory to store the quartet-puzzling tree.");
        if (result == 0 && !run.rootedCount) result = rootTree(tree, data, 0, false, true, false);
        if (result == 0) {
            initTreeStatus(1);
            setTreeSource(kSourcePuzzle);
            setTreesAreSaved(false);
            myprintf("\n    Tree found by quartet-puzzling stored in tree buffer\n");
            showTimeUsed(nullptr, nullptr, 4, "", nullptr);
        }
    }
    if (result == 0 && puzOpt.showTree) {
        myprintf("\nQuartet puzzling tree:\n");
        setStatusText("Outputting quartet puzzling tree...");
        setTraversalSeq(tree);
        drawTree(tree, kDiagramSupport, 0, true, data);
    }
    if (result == 0 && getAbortedStatus() != 0) result = 2;
    if (result == 0 && puzOpt.grpFreq) {
        showSplitsDotPlot(run.table, data, puzOpt.cutoffPct, run.rootedCount, run.total,
                          " (puzzling support values)");
        if (getAbortedStatus() != 0) result = 2;
    }
    if (result != 0) deallocSpecialTreeData();
    clearStatusText();
    destroySplitsTable(run.table);
    destroySplitsList(run.selected);
    destroyTree(tree, 1);
    return result;
}

namespace {

// The body of the run: the evaluation, then the steps.
int32_t puzzlingThreadProc(void* arg) {
    auto* run = static_cast<PuzzleRun*>(arg);
    const bool likelihood = currentTraits().likelihoodRun;
    int result = evaluateAllQuartets(run, likelihood);
    if (result == 2) {
        myprintf("\nQuartet puzzling analysis aborted during quartet evaluation.\n");
        return 2;
    }
    if (result != 0) return result;
    setStatusText("Estimating tree via puzzling...");
    if (run->progress != nullptr) resetProgressWindow(run->progress, run->nPuzzles, "Puzzling");
    result = puzzleTree(run);
    if (result == 2) {
        run->stoppedInSteps = true;
        result = 0;
    }
    return result;
}

// Writes every distinct step tree with its count to the open tree file.
int writeStepTrees(PuzzleRun* run, Tree* work) {
    DataInfo* data = run->data;
    auxPutTreesBlkCmd(false, false, data);
    auxPuts("[!>Trees found during puzzling step (weights are number of times each tree was found)]\n");
    writeTransTable(data);
    int result = 0;
    const uint32_t count = numTreesInBuffer(run->stepTrees);
    for (uint32_t j = 1; j <= count && result == 0; ++j) {
        getTree(run->stepTrees, j, work);
        auxPrintf("tree puzzle_%u = [&%c] [&W %g] ", j, run->triples ? 'R' : 'U',
                  getTreeWeight(run->stepTrees, j - 1));
        if (!run->triples) result = rootTree(work, data, int(j), false, false, false);
        setTraversalSeq(work);
        if (result == 0 &&
            outputTreeDescription(work, false, 0, false, INT32_MAX, true, ',', -1, nullptr) != 0)
            result = 1;
        auxPuts(";\n");
    }
    auxPuts("end;\n");
    return result != 0 || auxFileError() ? 1 : result;
}

// approximate: the quartets' likelihoods are taken at their least-squares
// lengths (not under conditioning on variability, which has no such lengths).
void printHeader(bool likelihood, bool approximate, uint64_t nQuartets) {
    clearOutputTextBuf();
    qprintf("\nQuartet puzzling analysis:\n");
    indentOutput(2);
    qprintf("Number of quartets to examine = %llu\n", static_cast<unsigned long long>(nQuartets));
    if (likelihood)
        qprintf("Qua\brtets evaluated using %s",
                approximate ? "approximate likelihood calculations (least-squares method with ML distances)\n"
                            : "\"exact\" likelihood calculations\n");
    if (puzOpt.penalties == kPenaltiesFull)
        qprintf("Using \"full\" penalization rather than Strimmer and von Haeseler method\n");
    qprintf("Number of puzzling steps = %d\n", puzOpt.nPuzzles);
    qprintf("Starting seed = %s\n", seedString(puzOpt.seed));
    showCriterion(qprintf);
    indentOutput(-2);
    myprintf("\n");
}

} // namespace

int puzzleEstimatesModelParms(DataInfo* data, bool* estimated) {
    *estimated = false;
    // Whether model parameters are estimated is known once the models of a
    // run are set up: a run under the user's own settings tells.
    const CriterionEngine& engine = currentEngine();
    if (engine.prepareTreeScores(data, false) != 0) return 1;
    *estimated = estimatingMLParms();
    engine.endTreeScores();
    return 0;
}

int doPuzzleCmd() {
    DataInfo* data = activeDataInfo();
    if (requireCharData(data) != 0) return 1;
    if (data->nActive > kMaxPuzzleTaxa)
        return errorMsg(532, "Limit of %d taxa exceeded for quartet puzzling.", int(kMaxPuzzleTaxa));
    if (checkCharStatusUpdate(data) != 0) return 1;
    const bool likelihood = currentTraits().likelihoodRun;
    // Trees rooted by the ancestor or by directed characters are puzzled
    // from rooted triples.
    const bool triples = currentEngine().ancestorRoots && (searchIncludesAncestor() || nonRevCharsIncluded());
    if (checkMinTaxa(triples ? 3 : 4, "Tree-puzzling ",
                     triples ? "for rooted trees" : "for unrooted trees") != 0)
        return 1;
    const uint32_t n = data->nActive;

    gReplaceFile = gAppendToFile = false;
    puzOpt.saveToFile = false;
    // Chosen from a menu, the dialog sets the options, and its box whether
    // the step trees are saved (to the file it shows).
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListPuzzle) : kNoCommandDialog;
    if (dialog == kNoCommandDialog) {
        puzOpt.treeFile[0] = '\0';
        if (getCmdParams(kListPuzzle, nullptr, nullptr) <= 0) {
            std::snprintf(puzOpt.treeFile, sizeof puzOpt.treeFile, "%s", kDefaultTreeFile);
            return 1;
        }
        // A tree file named asks for the step trees.
        puzOpt.saveToFile = puzOpt.treeFile[0] != '\0';
    } else if (dialog != 0) {
        return 1;
    }
    // Without the step trees the name goes back to the default the dialog
    // offers.
    if (!puzOpt.saveToFile) std::snprintf(puzOpt.treeFile, sizeof puzOpt.treeFile, "%s", kDefaultTreeFile);
    if (puzOpt.nPuzzles <= 0)
        return errorMsg(535, "You must specify a nonzero value for the number of puzzling steps.");

    // The table is one byte per quartet: refuse before any work when the
    // computer cannot hold it.
    const uint64_t nQuartets = QuartetTable::countFor(n, triples);
    const uint64_t phys = gMemoryLimit != 0 ? gMemoryLimit : physicalMemory();
    if (phys != 0 && nQuartets > phys)
        return errorMsg(0,
                        "The quartet table of %u taxa needs %.2f GB of memory, more than this computer has "
                        "(%.2f GB).\tUse fewer taxa.",
                        n, double(nQuartets) / 1073741824.0, double(phys) / 1073741824.0);
    bool estimated = false;
    if (likelihood) {
        if (ml.clock)
            return errorMsg(534, "Quartet puzzling is not supported with molecular-clock constraint.");
        if (puzzleEstimatesModelParms(data, &estimated) != 0) return 1;
        if (estimated) {
            if (!puzOpt.allowParEst)
                return errorMsg(564,
                                "Estimation of model parameters (other than branch lengths) is not allowed "
                                "during quartet puzzling. You should estimate them separately and then fix "
                                "them for the puzzling analysis.");
            if (puzOpt.useApproxLim)
                return errorMsg(0, "Use of approximate likelihoods is not allowed when model parameters are "
                                   "being estimated during quartet puzzling.");
        }
    }

    // The tree file is opened before the work, so that one that cannot be
    // written is refused at once; its contents are replaced (or a new file
    // made) only when the trees are written at the end.
    AuxOut* writer = nullptr;
    if (puzOpt.saveToFile) {
        writer = openAuxOutStream(puzOpt.treeFile, replaceChoice(&gReplaceFile), gAppendToFile);
        // The file cannot be opened: the command fails (reported by the opening).
        if (writer == nullptr) return 1;
    }

    setBusyMode(1);
    SavedMLSettings savedML{};
    if (likelihood) {
        savedML = changeMLSettings(data);
        if (estimated) ml.mlDistforLS = false;
    }
    gDoingPuzzling = true;

    PuzzleRun run;
    run.data = data;
    run.n = n;
    run.triples = triples;
    run.fullPenalties = puzOpt.penalties == kPenaltiesFull;
    run.nPuzzles = puzOpt.nPuzzles;
    run.dstatus = puzOpt.dstatus;
    run.rng = initRNG(puzOpt.seed);
    // Each quartet is scored by the scorer of many trees, prepared below.
    run.scoreOne = currentEngine().scoreOneTree;
    puzOpt.nQuartets = int32_t(std::min<uint64_t>(nQuartets, INT32_MAX));

    int result = 0;
    const CriterionEngine& engine = currentEngine();
    bool scoresPrepared = false;
    TreeBuf* previousActive = getActiveTreeBuffer();
    run.tree = createTreeN(n, data->ntax, 1);
    run.codes = static_cast<uint8_t*>(std::malloc(nQuartets));
    run.stepTrees = createTreeBuffer(n, 100, 1);
    if (run.tree == nullptr || run.codes == nullptr || run.stepTrees == nullptr) {
        result = errorMsg(0, "Not enough memory for quartet puzzling (%.2f MB for the quartet table).",
                          double(nQuartets) / 1048576.0);
    }
    if (result == 0) {
        if (engine.prepareTreeScores != nullptr && engine.prepareTreeScores(data, triples) != 0)
            result = 1;
        else
            scoresPrepared = true;
    }
    if (result == 0) printHeader(likelihood, puzOpt.useApproxLim && !forcingMkv(data), nQuartets);
    if (result == 0) {
        setActiveTreeBuffer(run.stepTrees);
        setDStatusTimer(puzOpt.dstatus);
        setStatusText("Analyzing all quartets...");
        startGlobalTimer();
        // Small runs end before a meter would tell anything.
        if (nQuartets >= kMeterQuartets)
            run.progress =
                createProgressWindow(int(std::min<uint64_t>(nQuartets, INT32_MAX)), 0,
                                     triples ? "Evaluating all rooted triples" : "Evaluating all quartets");
        result = runSecondaryThread(puzzlingThreadProc, &run);
        run.progress = destroyProgressWindow(run.progress);
        setActiveTreeBuffer(previousActive);
        if (result == 0 && run.stepsDone < uint32_t(run.nPuzzles)) {
            if (run.stepsDone == 0)
                result = run.stoppedInSteps ? 2 : 1;
            else
                myprintf("\n    Puzzling step terminated after %u replicates\n", run.stepsDone);
        }
        if (result == 0) {
            result = puzzleContree(run.stepTrees, data);
            // The consensus of the steps completed before a stop is shown
            // all the same; the stop is the command's result.
            if (result == 0 && run.stoppedInSteps) result = 2;
        }
        if ((result == 0 || (result == 2 && run.stepsDone > 0)) && writer != nullptr) {
            AuxOut* previousWriter = setActiveAuxOut(writer);
            Tree* work = createTreeN(n, data->ntax, 1);
            int written = work == nullptr ? 1 : writeStepTrees(&run, work);
            destroyTree(work, 1);
            setActiveAuxOut(previousWriter);
            char display[256];
            std::snprintf(display, sizeof display, "%s", auxPathnameForDisplay(writer, 256));
            if (closeAuxOutStream(writer) != 0) written = 1;
            writer = nullptr;
            if (written == 0) {
                myprintf("\nTrees for each puzzling step written to treefile: %s\n", display);
                setTreesAreSaved(true);
            } else {
                result = errorMsg(0, "The trees of the puzzling steps could not be written to %s.", display);
            }
        }
    }
    // No trees to write (a stop before any step ended, a failure): the file
    // is given up, so that a file of the same name keeps its contents and
    // none is made.
    if (writer != nullptr) discardAuxOutStream(writer);
    if (scoresPrepared && engine.endTreeScores != nullptr) engine.endTreeScores();
    if (likelihood) {
        endMLMultithreading();
        restoreMLSettings(savedML);
    }
    std::free(run.codes);
    destroyTree(run.tree, 1);
    destroyTreeBuffer(run.stepTrees);
    setDStatusTimer(0);
    clearStatusText();
    setBusyMode(0);
    gDoingPuzzling = false;
    return result;
}
