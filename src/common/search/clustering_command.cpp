// The NJ, UPGMA and StarDecomp commands: option parsing, the checks, one
// tree built from the distance matrix (or found by star decomposition under
// the distance criterion) and stored in the tree buffer, and the report.
#include "src/common/data/option_list_ids.h"
#include "src/common/search/clustering_command.h"

#include <cstdio>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/distance/clustering.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/dscores_files.h"
#include "src/common/distance/least_squares.h"
#include "src/common/distance/weight_power_plot.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criteria.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/search_settings.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/parsimony/pscores_command.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_writer.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/base/random.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/base/strings.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/front_end.h"
#include "zek/io/output_utils.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

const char* methodName(bool isUPGMA, bool capital) {
    if (isUPGMA) return "UPGMA";
    return capital ? "Neighbor-joining" : "neighbor-joining";
}

// The primary tree when it can hold n tips.
Tree* workingTree(uint32_t n) {
    Tree* tree = getPrimaryTree();
    if (tree == nullptr || tree->capacityNodes < 2 * n + 1) {
        errorMsg(0, "No working tree is available for %u taxa.", n);
        return nullptr;
    }
    return tree;
}

} // namespace

namespace {

// The tree of a run as a NEXUS tree file: the trees-block head, the settings
// summary, one description with branch lengths ("tree nj = [&U] ..." or
// "tree upgma = [&R] ...") and the block's end.  The NJ tree is written as
// the current rooting options root it, on a copy.  The file is opened only
// once the tree exists, so a stopped or failed run leaves an existing file as
// it was.  0, or 1 after a reported error.
int writeClusterTreefile(Tree* out, DataInfo* data, bool isUPGMA) {
    AuxOut* writer = openAuxOutStream(gTreefileName, replaceChoice(&gReplaceFile), gAppendToFile);
    if (writer == nullptr) return 1;
    char display[256];
    std::snprintf(display, sizeof display, "%s", auxPathnameForDisplay(writer, 256));
    auxPutTreesBlkCmd(false, false, data);
    auxPuts("[!");
    const char* dataFile = getDataFileName();
    if (dataFile != nullptr && dataFile[0] != '\0') auxPrintf("\n>Data file = %s\n", dataFile);
    auxPuts(getOutputTextBuf());
    auxPuts("]\n");
    auxPuts(isUPGMA ? "tree upgma = [&R] " : "tree nj = [&U] ");
    int result = outputTreeDescription(out, isUPGMA, 1, false, kCriterionDistance, false, ',', -1, nullptr);
    auxPuts(";\nend;\n");
    if (auxFileError()) result = 1;
    if (closeAuxOutStream(writer) != 0) result = 1;
    if (result != 0) return 1;
    myprintf("\n%s tree written to treefile: %s\n", methodName(isUPGMA, true), display);
    setTreesAreSaved(true);
    return 0;
}

// The tree as it is shown and saved: the NJ tree rooted by the current
// rooting options on a copy (*copy, to be destroyed by the caller), the
// rooted UPGMA tree as it is.  Null after a reported error.
Tree* treeForOutput(Tree* tree, DataInfo* data, bool isUPGMA, Tree** copy) {
    *copy = nullptr;
    if (isUPGMA) return tree;
    Tree* out = createTreeN(tree->maxTips, tree->ntaxTotal, 0);
    if (out == nullptr) return nullptr;
    copyTree(tree, out);
    if (rootTree(out, data, 1, false, true, true) != 0) {
        destroyTree(out, 0);
        return nullptr;
    }
    setTraversalSeq(out);
    *copy = out;
    return out;
}

// The checks of `enforce` for NJ: a defined, non-convexity constraint (the
// converse setting does not apply and is noted).  0, or 1 after an error.
int checkNJConstraints() {
    if (conInfo.first == nullptr) return errorMsg(512, kMsg512);
    if (activeConstraintType() == int32_t(kConConvexity)) return errorMsg(554, kMsg554, "NJ");
    if (srch.converse)
        warningMsg(553,
                   "Converse constraints are not allowed for %s. Previous setting of \"converse\" constraint "
                   "option ignored.",
                   "NJ");
    return 0;
}

// The NJ tree of cd; constrained, built only from joins the active
// constraint admits.  Results as makeNJTree, a step without an admissible
// join reported (1).
int neighborJoiningTree(ClustData* cd, bool constrained) {
    NJConstraintFilter* f = nullptr;
    if (constrained && getActiveConstraint() != nullptr) {
        if ((f = createNJConstraintFilter(cd->data, cd->tree)) == nullptr)
            return errorMsg(554, kMsg554, "NJ");
    }
    const JoinFilter filter = njConstraintJoinFilter(f);
    const int result = makeNJTree(cd, false, clust.BioNJ, f != nullptr ? &filter : nullptr);
    destroyNJConstraintFilter(f);
    if (result == 3)
        return errorMsg(0,
                        "No two groups can be joined without violating constraint tree \"%s\"; the "
                        "neighbor-joining tree cannot be completed.",
                        getActiveConstraint()->name);
    return result;
}

} // namespace

bool gClusterUPGMAChosen = false;

int runClusteringCommand(bool isUPGMA) {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (checkMinTaxa(isUPGMA ? 2 : 3, nullptr, nullptr) != 0) return 1;
    clust.writeTreeFile = false;
    clust.savedTieSeed = clust.tieSeed;
    gReplaceFile = gAppendToFile = false;
    // The tree-file name holds for this command only; without one the
    // previous name stays the default of later commands.
    std::string previousName = gTreefileName != nullptr ? gTreefileName : "";
    if (gTreefileName != nullptr) gTreefileName[0] = '\0';
    int result = 1;
    // Chosen from a menu, the dialog chooses the method and sets the
    // options (with Shift held the last method runs); typed, they are read.
    const bool menu = inMenuMode() != 0;
    const int dialog = menu ? frontEnd().commandDialog(kListNJ) : kNoCommandDialog;
    if (menu)
        isUPGMA = gClusterUPGMAChosen;
    else
        gClusterUPGMAChosen = isUPGMA;
    if (dialog != kNoCommandDialog
            ? dialog != 0
            : !menu && getCmdParams(isUPGMA ? kListUPGMA : kListNJ, nullptr, nullptr) <= 0) {
        clust.tieSeed = clust.savedTieSeed;
        if (gTreefileName != nullptr) strcpy_n(gTreefileName, previousName.c_str(), kPathnameBufferSize);
        return 1;
    }
    ClustData* cd = nullptr;
    bool ties = false;
    bool constrained = false;
    const uint32_t n = data->nActive;
    Tree* tree = nullptr;
    clust.writeTreeFile = gTreefileName != nullptr && gTreefileName[0] != '\0';
    if (!clust.writeTreeFile && gTreefileName != nullptr)
        strcpy_n(gTreefileName, previousName.c_str(), kPathnameBufferSize);
    constrained = !isUPGMA && srch.enforce;
    if (checkDistType(kDistCurrent, false, data) != 0) goto cleanUp;
    if ((clust.writeTreeFile || clust.showTree || clust.brLens) && !isUPGMA && checkRootingOption(data) != 0)
        goto cleanUp;
    if (constrained && checkNJConstraints() != 0) goto cleanUp;
    if ((tree = workingTree(n)) == nullptr) goto cleanUp;
    // The distances are computed (and kept) before the trees in memory are
    // cleared: a matrix that cannot be made must not cost the user the trees.
    // A user matrix that the joining reads as it was read needs no copy for
    // the active taxa: making one here would hold the matrix twice besides
    // the joining's own.
    if (userDistancesAsRead(data) == nullptr &&
        getDMatrix(false, kDistCurrent, data, false, nullptr) == nullptr)
        goto cleanUp;
    clearTrees(0, 1, 0);
    cd = createClustData(data, tree, isUPGMA, n, clust.BioNJ);
    if (cd == nullptr) goto cleanUp;
    if (constrained) {
        char what[300];
        myprintf("\nNeighbor-joining tree restricted to joins compatible with %s\n",
                 makeConstrString(getActiveConstraint(), what, sizeof what));
    }
    startGlobalTimer();
    pushStatusText(false, isUPGMA ? "Calculating UPGMA tree..." : "Calculating neighbor-joining tree...");
    result = isUPGMA ? makeUPGMATree(cd, nullptr, false) : neighborJoiningTree(cd, constrained);
    popStatusText();
    ties = cd->ties != 0;
    if (result == 0) {
        initTreeStatus(1);
        Tree* copy = nullptr;
        Tree* out = nullptr;
        if (clust.brLens || clust.showTree || clust.writeTreeFile)
            if ((out = treeForOutput(tree, data, isUPGMA, &copy)) == nullptr) result = 1;
        if (out != nullptr && clust.brLens) showLinks(out, data, 1, false, 1.0, kCriterionDistance);
        if (out != nullptr && clust.showTree && getAbortedStatus() == 0) {
            myprintf("\n%s tree:\n", methodName(isUPGMA, true));
            drawTree(out, kDiagramPhylogram, 0, clust.brLens, data);
        }
        if (out != nullptr && clust.writeTreeFile && writeClusterTreefile(out, data, isUPGMA) != 0)
            result = 1;
        destroyTree(copy, 0);
        myprintf("\n");
        showTimeUsed(nullptr, nullptr, 0, " for tree calculation", nullptr);
        myprintf("Tree found by %s method stored in tree buffer\n", methodName(isUPGMA, false));
        if (ties)
            myprintf("Note: \bTies were encountered; %s tree may not be unique\n",
                     methodName(isUPGMA, false));
    } else if (getAbortedStatus() != 0) {
        myprintf("\n%s run aborted\n", methodName(isUPGMA, true));
        result = 2;
    }
cleanUp:
    destroyClustData(cd);
    if (clust.breakTies == kTiesSystematic) clust.tieSeed = clust.savedTieSeed;
    clust.writeTreeFile = false;
    return result;
}

namespace {

double distanceTrialScore(Tree* tree, void* arg) {
    return calcDistanceFitForTree(static_cast<LSData*>(arg), tree, 1e37, false);
}

// Under parsimony every trial is scored whole by the criterion's scorer; a
// score that cannot be computed stops the run (after the scorer's report).
double criterionTrialScore(Tree* tree, void* arg) {
    const double score = computeTreeScore(tree, static_cast<DataInfo*>(arg));
    return score >= 1e37 ? -1.0 : score;
}

} // namespace

int runStarDecompCommand() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (checkMinTaxa(2, nullptr, nullptr) != 0) return 1;
    const uint32_t n = data->nActive;
    if (n > 2344) return errorMsg(555, "Limit of %d taxa exceeded for star decomposition.", 2344);
    if (getCmdParamsOrDialog(kListStarDecomp) <= 0) return 1;
    // A criterion that scores trees from the distance matrix gets each trial
    // fitted to a matrix prepared once; the others score it whole.
    const bool distance = !currentEngine().needsCharacters;
    // Directed characters under parsimony make the trees rooted: the star
    // then has one more group, the root's edge.
    const bool rooted = !distance && criterionSpecifiesRootedTrees();
    DMatrix* dm = nullptr;
    if (distance) {
        if (checkDistType(kDistCurrent, false, data) != 0) return 1;
        if ((dm = getDMatrix(false, kDistCurrent, data, false, nullptr)) == nullptr) return 1;
    } else {
        // Without included characters every tree would score alike.
        uint32_t included = 0;
        for (uint32_t c = 0; c < data->nchar; c++)
            if (!(data->charFlags[c] & kCharExcluded)) included++;
        if (included == 0) return errorMsg(565, kMsg565);
        if (checkCritRootedness(rooted, kCurrentCriterion) != 0) return 1;
    }
    Tree* tree = workingTree(n);
    if (tree == nullptr) return 1;
    Tree* trial = createTreeN(tree->maxTips, tree->ntaxTotal, 0);
    LSData* ls = distance ? createLSData(dm->matrix, dm->wts, tree, n, false) : nullptr;
    if (trial == nullptr || (distance && (ls == nullptr || prepLS(ls, false, dm == gUserDistances) != 0))) {
        destroyLSData(ls);
        destroyTree(trial, 0);
        return 1;
    }
    const TrialScoreFxn score = distance ? distanceTrialScore : criterionTrialScore;
    void* scoreArg = distance ? static_cast<void*>(ls) : static_cast<void*>(data);
    clearTrees(0, 1, 0);
    startGlobalTimer();
    RNGState rng{};
    if (starDcmp.breakTies == kTiesRandom) rng = initRNG(starDcmp.tieSeed);
    pushStatusText(false, "Star-decomposition search...");
    StarDecompResult r{};
    // Fewer than four groups: the star is the only tree, and is scored as it is.
    const bool onlyStar = n + (rooted ? 1 : 0) < 4;
    int result = onlyStar ? 0
                          : starDecompose(tree, trial, n, rooted, score, scoreArg,
                                          starDcmp.breakTies == kTiesRandom ? &rng : nullptr, &r);
    popStatusText();
    if (onlyStar) {
        makeStarTree(tree, n, rooted ? 1 : 0, int32_t(n), nullptr);
        if (rooted) tree->flags |= TREE_ROOTED;
        setTraversalSeq(tree);
        if (distance && n == 2)
            // Two taxa fit exactly with one edge of their distance.
            r.score = dist.objective == kObjLsFit ? 0.0 : dm->matrix[1][0];
        else
            r.score = score(tree, scoreArg);
        if (r.score < 0.0) result = 1;
    }
    if (result == 0) {
        putTree(tree, nullptr, 0);
        initTreeStatus(1);
        char text[64];
        if (distance)
            std::snprintf(text, sizeof text, "%.*f", dist.precision, r.score);
        else
            std::snprintf(text, sizeof text, "%s", treeScoreToString(r.score, 0));
        myprintf("Tree found by star-decomposition search stored in tree buffer\n");
        myprintf("Tree score = %s\n", text);
        if (r.ties) myprintf("Note: \bTies were encountered; star-decomposition tree may not be unique\n");
        showTimeUsed(nullptr, nullptr, 0, "", nullptr);
    } else if (getAbortedStatus() != 0) {
        myprintf("\nStar-decomposition search aborted\n");
        result = 2;
    } else {
        result = 1;
    }
    destroyLSData(ls);
    destroyTree(trial, 0);
    return result;
}

// ---------------------------------------------------------------------------
// DScores

namespace {

struct DScoresRow {
    uint32_t tree; // tree number
    double score;  // score under the objective
    double wtdSS;  // BME: residual with the tree's BME weights
    double psd, gpsd, meanD, geoMeanD, meanW, geoMeanW, iblp;
    int32_t k;
};

// An unrooted tree held at a tip, as the fit reads it.
void holdAtTip(Tree* tree) {
    TreeNode* r = tree->root;
    if (r != nullptr && r >= tree->tips && r < tree->tips + tree->nTips) return;
    derootTree(tree, nullptr, 1);
    setTraversalSeq(tree);
}

std::string fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

const char* scoreLabel(bool forFile) {
    switch (dist.objective) {
    case kObjBME:
        return "BME-score";
    case kObjME:
        return "ME-score";
    default:
        if (dist.lsWts == kLsWtsStd && dist.power == 0.0) return "SS";
        return forFile ? "WtdSS" : "Wtd. SS";
    }
}

void writeScoreFile(const std::vector<DScoresRow>& rows) {
    const int d = std::max(6, int(dist.precision));
    const bool stats = dist.objective != kObjME;
    auxPrintf("Tree\t%s", scoreLabel(true));
    if (dist.objective == kObjBME) auxPuts("\tWtdSS");
    if (stats) {
        auxPuts("\t%SD\tg%SD");
        if (dist.lsDetails) auxPuts("\tk\tmean_D\tgeo_mean_D\tmean_W\tgeo_mean_W\tIBLP\ti%SD\tig%SD");
    }
    auxPuts("\n");
    for (const DScoresRow& r : rows) {
        auxPrintf("%u\t%s", r.tree, fixed(r.score, d).c_str());
        if (dist.objective == kObjBME) auxPrintf("\t%s", fixed(r.wtdSS, d).c_str());
        if (stats) {
            auxPrintf("\t%s\t%s", fixed(r.psd, d).c_str(), fixed(r.gpsd, d).c_str());
            if (dist.lsDetails) {
                auxPrintf("\t%d", r.k);
                for (double v : {r.meanD, r.geoMeanD, r.meanW, r.geoMeanW, r.iblp})
                    auxPrintf("\t%s", fixed(v, d).c_str());
                if (r.iblp > 0.0)
                    auxPrintf("\t%s\t%s", fixed(r.psd / r.iblp, d).c_str(),
                              fixed(r.gpsd / r.iblp, d).c_str());
                else
                    auxPuts("\t-\t-");
            }
        }
        auxPuts("\n");
    }
}

// The window table: blocks of tree columns under the 10-character labels.
int showScoresTable(const std::vector<DScoresRow>& rows, const std::vector<size_t>& order) {
    const int p = dist.precision;
    double lo = 1e37, hi = 0.0;
    uint32_t top = 0;
    for (const DScoresRow& r : rows) {
        lo = std::min(lo, r.score);
        hi = std::max(hi, r.score);
        top = std::max(top, r.tree);
    }
    int W =
        std::max({int(fixed(lo, p).size()), int(fixed(hi, p).size()), int(std::to_string(top).size()), p});
    W += 2;
    const int perBlock = std::max(1, maxOutputColumns(W, 10, nullptr));
    myprintf("\nDistance scores for trees in memory:\n");
    const bool isBME = dist.objective == kObjBME, stats = dist.objective != kObjME;
    for (size_t start = 0; start < order.size(); start += size_t(perBlock)) {
        const size_t end = std::min(order.size(), start + size_t(perBlock));
        myprintf("\nTree #    ");
        for (size_t c = start; c < end; ++c)
            myprintf("%*u", W, rows[order[c]].tree);
        myprintf("\n");
        tableLine(INT_MAX, 0);
        auto line = [&](const char* label, auto value, int decimals, bool zeroSmall) {
            myprintf("%-10s", label);
            for (size_t c = start; c < end; ++c) {
                const DScoresRow& r = rows[order[c]];
                double v = value(r);
                if (zeroSmall && v < 1e-8 && r.psd < 0.0001) v = 0.0;
                myprintf("%*s", W, fixed(v, decimals).c_str());
            }
            myprintf("\n");
        };
        const bool ssRow = dist.objective == kObjLsFit;
        line(
            scoreLabel(false), [](const DScoresRow& r) { return r.score; }, p, ssRow);
        if (isBME)
            line(
                "Wtd. SS", [](const DScoresRow& r) { return r.wtdSS; }, p, true);
        if (stats) {
            line(
                "%SD", [](const DScoresRow& r) { return r.psd; }, p, false);
            line(
                "g%SD", [](const DScoresRow& r) { return r.gpsd; }, p, false);
            if (dist.lsDetails) {
                line(
                    "k", [](const DScoresRow& r) { return double(r.k); }, 0, false);
                line(
                    "aD", [](const DScoresRow& r) { return r.meanD; }, p, false);
                line(
                    "gD", [](const DScoresRow& r) { return r.geoMeanD; }, p, false);
                line(
                    "aW", [](const DScoresRow& r) { return r.meanW; }, p, false);
                line(
                    "gW", [](const DScoresRow& r) { return r.geoMeanW; }, p, false);
                line(
                    "IBLP", [](const DScoresRow& r) { return r.iblp; }, p, false);
                for (int g = 0; g < 2; ++g) {
                    myprintf("%-10s", g == 0 ? "i%SD" : "ig%SD");
                    for (size_t c = start; c < end; ++c) {
                        const DScoresRow& r = rows[order[c]];
                        if (r.iblp > 0.0)
                            myprintf("%*s", W, fixed((g == 0 ? r.psd : r.gpsd) / r.iblp, p).c_str());
                        else
                            myprintf("%*s", W, "-");
                    }
                    myprintf("\n");
                }
            }
        }
        if (getAbortedStatus() != 0 && confirmAbortRequest()) return 2;
    }
    return 0;
}

} // namespace

int runDScoresCommand() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (checkMinTaxa(3, nullptr, nullptr) != 0) return 1;
    const uint32_t nTrees = numTreesInMainBuffer(data);
    if (nTrees == 0) return errorMsg(0, "No trees in memory.");
    RBSet* list = createSet(nTrees);
    if (list == nullptr) return 1;
    gSortTreesByScore = false;
    sfopt.displayOut = true;
    sfopt.saveToFile = false;
    sfopt.name[0] = '\0';
    gReplaceFile = false;
    gAppendToFile = false;
    dist.designFile[0] = dist.expDistFile[0] = '\0';
    int result = 1;
    Tree* tree = nullptr;
    LSData* ls = nullptr;
    AuxOut* scoreFile = nullptr;
    AuxOut* designOut = nullptr;
    AuxOut* expOut = nullptr;
    DMatrix* dm = nullptr;
    std::vector<DScoresRow> rows;
    std::vector<size_t> order;
    // Chosen from a menu, the dialog sets the trees (the score commands' list)
    // and the options; typed, they are read.
    if (inMenuMode() && initTreeListSet(&gTreeSets[kTreeSetScores], nullptr, true) != 0) goto cleanUp;
    if (const int dialog = inMenuMode() ? frontEnd().commandDialog(kListDScores) : kNoCommandDialog;
        dialog != kNoCommandDialog) {
        if (dialog != 0 || copySet(gTreeSets[kTreeSetScores], list) != 0) goto cleanUp;
    } else {
        if (getTreeList(list, true, false) != 0) goto cleanUp;
        if (getSetSize(list) == 0)
            for (uint32_t t = 0; t < nTrees; ++t)
                if (treePassesFilter(t)) addItemToSet(list, t);
        if (getCmdParams(kListDScores, nullptr, nullptr) <= 0) goto cleanUp;
    }
    if (sfopt.name[0] == '\0' && !sfopt.displayOut) {
        errorMsg(920, kMsg920);
        goto cleanUp;
    }
    if (checkDistType(kDistCurrent, true, data) != 0) goto cleanUp;
    if ((dm = getDMatrix(false, kDistCurrent, data, false, nullptr)) == nullptr) {
        myprintf("\nCalculation of distance scores abandoned.\n");
        goto cleanUp;
    }
    if ((tree = workingTree(data->nActive)) == nullptr) goto cleanUp;
    gLSData = destroyLSData(gLSData);
    ls = gLSData = createLSData(dm->matrix, dm->wts, tree, data->nActive, false);
    if (ls == nullptr || prepLS(ls, false, dm == gUserDistances) != 0) goto cleanUp;
    myprintf("\nDistance settings:\n");
    indentOutput(2);
    showDistSettings(true, true, true, nullptr);
    myprintf("\n");
    if (sfopt.name[0] != '\0') {
        scoreFile = openAuxOutStream(sfopt.name, replaceChoice(&gReplaceFile), gAppendToFile);
        if (scoreFile == nullptr) {
            indentOutput(-2);
            goto cleanUp;
        }
        myprintf("Tree scores written to file \"%s\"\n", auxPathnameForDisplay(scoreFile, 255));
    }
    {
        // The per-tree files: expected distances and design matrices.
        const char* what = getSetSize(list) > 1 ? "matrices" : "matrix";
        for (int f = 0; f < 2; ++f) {
            const char* name = f == 0 ? dist.designFile : dist.expDistFile;
            if (name[0] == '\0') continue;
            AuxOut* out = openAuxOutStream(name, replaceChoice(&gReplaceFile), gAppendToFile);
            if (out == nullptr) {
                indentOutput(-2);
                goto cleanUp;
            }
            (f == 0 ? designOut : expOut) = out;
            myprintf("%s %s written to file \"%s\"\n", f == 0 ? "Design" : "Expected distance", what,
                     auxPathnameForDisplay(out, 255));
        }
    }
    if (!sfopt.displayOut) myprintf("Output to main window suppressed (results sent only to file)\n");
    indentOutput(-2);
    startGlobalTimer();
    pushStatusText(false, "Calculating distance scores...");
    result = 0;
    {
        SetIter it{};
        for (int32_t t = setIterFirst(list, &it); t >= 0; t = setIterNext(&it)) {
            getTree(nullptr, uint32_t(t) + 1, tree);
            holdAtTip(tree);
            DScoresRow r{};
            r.tree = uint32_t(t) + 1;
            r.score = calcDistanceFitForTree(ls, tree, 1e37, false);
            if (ls->fitFailed) {
                // The normal equations of this tree cannot be solved: no
                // lengths or score can be given for it.
                errorMsg(0, "The least-squares fit of tree %u failed: its normal equations are singular.",
                         r.tree);
                result = 1;
                break;
            }
            double S = r.score;
            if (ls->bme) {
                // The residual and statistics use this tree's BME weights.
                calcBMEscore(ls, tree, true);
                r.wtdSS = S = lsqScore(ls, false);
                calcNormalizers(ls, nullptr, ls->fitStats);
            }
            if (dist.objective != kObjME) r.psd = percentSD(ls, tree, S, &r.k, &r.gpsd, &r.iblp);
            const double* st = ls->fitStats;
            r.meanD = st[kMeanD];
            r.geoMeanD = st[kGeoMeanD];
            r.meanW = st[kMeanW];
            r.geoMeanW = st[kGeoMeanW];
            rows.push_back(r);
            if (designOut != nullptr || expOut != nullptr) {
                // Under BME the score alone leaves no lengths on the tree.
                if (ls->bme) calcDistanceFitForTree(ls, tree, 1e37, true);
                if (expOut != nullptr) {
                    setActiveAuxOut(expOut);
                    if (writeExpectedDistances(data, tree, ls->ntax) != 0) result = 1;
                }
                if (designOut != nullptr) {
                    setActiveAuxOut(designOut);
                    if (writeDesignMatrix(data, ls, tree) != 0) result = 1;
                }
                if (result == 1) break;
            }
            if (getAbortedStatus() != 0 && confirmAbortRequest()) {
                result = 2;
                if (gSortTreesByScore) {
                    myprintf("\nCalculation of distance scores aborted.\n");
                    rows.clear();
                }
                break;
            }
        }
    }
    popStatusText();
    if (!rows.empty() && result != 1) {
        for (size_t k = 0; k < rows.size(); ++k)
            order.push_back(k);
        if (gSortTreesByScore)
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return rows[a].score < rows[b].score; });
        myprintf("\n");
        showTimeUsed(nullptr, nullptr, 0, " to compute distance scores", nullptr);
        if (scoreFile != nullptr) {
            setActiveAuxOut(scoreFile);
            writeScoreFile(rows);
        }
        if (sfopt.displayOut && showScoresTable(rows, order) == 2) result = 2;
        // The weight-power study: least squares with computed weights only.
        if (dist.pplot && dist.objective == kObjLsFit && dist.lsWts != kLsWtsUser)
            for (size_t k = 0; k < order.size() && result == 0; ++k) {
                const uint32_t number = rows[order[k]].tree;
                getTree(nullptr, number, tree);
                holdAtTip(tree);
                if (weightPowerPlot(ls, tree, number) == 2) result = 2;
            }
    }
cleanUp:
    if (scoreFile != nullptr && closeAuxOutStream(scoreFile) != 0) result = 1;
    if (designOut != nullptr && closeAuxOutStream(designOut) != 0) result = 1;
    if (expOut != nullptr && closeAuxOutStream(expOut) != 0) result = 1;
    gLSData = destroyLSData(gLSData);
    destroySet(list);
    return result;
}
