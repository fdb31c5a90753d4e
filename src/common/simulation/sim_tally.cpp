// Tallies of a simulation: how well the trees in memory recover the true
// tree after each replicate's analysis, the tab-separated results file and
// the accuracy table printed at the end of the loop.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <strings.h>

#include "src/common/data/data_info.h"
#include "src/common/consensus/tree_distances.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/simulation/simulation_internal.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

using Group = std::vector<uint64_t>;

void filePrintf(SimData* sim, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Does nothing when no results file is open, so callers can write columns without testing for one.
// The attribute on the declaration lets the compiler check the arguments against the format.
void filePrintf(SimData* sim, const char* format, ...) {
    if (sim->resultsFile == nullptr || sim->resultsFile->file == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(sim->resultsFile->file, format, args);
    va_end(args);
}

uint32_t cells(const SimData* sim) {
    return simOpt.multilocus ? sim->nlociCount * sim->nsitesCount : sim->ncharCount;
}

// Each Tally command takes one group of columns per true tree. The result is at least 1, which
// preflightTallies needs because it divides by it.
uint32_t treeColumns(const SimData* sim) {
    return sim->generatedTree ? 1 : std::max<uint32_t>(1, uint32_t(sim->treeNums.size()));
}

// Writes hours, minutes and seconds. For 3725.5 seconds h is 1, m is 2 and 5.5 seconds remain,
// giving "01:02:05.50".
void formatTicks(int64_t ticks, char* out, size_t size) {
    const double seconds = double(ticks) / double(ticksPerSecond());
    const long h = long(seconds / 3600);
    const long m = long((seconds - 3600.0 * double(h)) / 60);
    std::snprintf(out, size, "%02ld:%02ld:%05.2f", h, m, seconds - 3600.0 * double(h) - 60.0 * double(m));
}

// The branch lengths of the loaded true tree, preorder from the first fork.
void writeBrlens(SimData* sim, bool header) {
    if (!simOpt.brLens || simOpt.source != kSourceMemory || sim->trueTree == nullptr) return;
    Tree* tree = sim->trueTree;
    if (tree->root == nullptr) return;
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        if (header)
            filePrintf(sim, "\tbrlen %d", nodeNum(tree, v));
        else
            filePrintf(sim, "\t%g", v->brlen);
}

// The group of node v as a key: its leaf set, or for unrooted comparisons the
// side of its split without tip 0; empty when the group is not wanted
// (unrooted splits of fewer than minSize taxa on either side).
Group groupKey(const TreeNode* v, uint32_t words, bool rooted, uint32_t n, uint32_t minSize) {
    Group g(v->leafSet, v->leafSet + words);
    // Rooted groups are returned as they are; minSize is not applied to them.
    if (rooted) return g;
    // A split can be described by either of its sides. Taking the side without tip 0 gives both
    // the same key: with five taxa, {0,1} becomes {2,3,4}.
    if (g[0] & 1)
        for (uint32_t w = 0; w < words; ++w)
            g[w] = ~g[w];
    // Complementing also sets the bits beyond the last taxon, which would make equal groups
    // differ. When n is a multiple of 64 the last word is full, and the mask would come out as
    // zero, so the step is skipped.
    if (n % 64 != 0) g[words - 1] &= (uint64_t(1) << (n % 64)) - 1;
    uint32_t size = 0;
    for (uint64_t x : g)
        size += uint32_t(__builtin_popcountll(x));
    // Both sides must have minSize taxa. With n = 5 and minSize 2, a group of 3 passes since 3 + 2
    // is 5, while a group of 4 leaves a single taxon outside and is dropped.
    if (size < minSize || size + minSize > n) return {};
    return g;
}

// Kuhner-Felsenstein distance of tree to the true tree, by the computation
// TreeDist uses.  The true tree is compared through a copy (ref), unrooted
// when the trees in memory are, so that the two branches at its root count
// as one branch.
double kfToTrueTree(Tree* tree, const Tree* trueTree, Tree* ref, bool rooted) {
    // ref is a scratch tree whose contents are overwritten on each call; working on it leaves the
    // true tree itself unchanged when the root is removed.
    copyTree(trueTree, ref);
    if (!rooted && (ref->flags & TREE_ROOTED)) derootTree(ref, nullptr, 1);
    // Both traversal orders are set anew before the distance is computed, as copying and unrooting
    // have just changed ref.
    setTraversalSeq(ref);
    setTraversalSeq(tree);
    return calcOneKFDistance(nullptr, tree, ref, false);
}

// The groups of the reference (rooted: the clades below the first fork;
// unrooted: the non-trivial splits with tip 0 outside).
std::set<Group> referenceGroups(Tree* ref, bool rooted, uint32_t n) {
    std::set<Group> groups;
    makeAllLeafSets(ref);
    const uint32_t words = ref->bitVecWords;
    TreeNode* top = ref->root->firstChild;
    // The walk starts after the first fork, whose group would hold all the taxa. In an unrooted
    // comparison the two branches at the root of the true tree yield the same key, and the set
    // keeps it once, so they count as one split.
    for (TreeNode* v = top->next; v != nullptr; v = v->next) {
        if (v->firstChild == nullptr) continue;
        Group g = groupKey(v, words, rooted, n, 2);
        if (!g.empty()) groups.insert(std::move(g));
    }
    return groups;
}

} // namespace

// Handles the parenthesised list of results-file settings. Asked for the option's text, it
// supplies a dash; asked to read, it takes the opening parenthesis and lets getCmdParams read up
// to the closing one.
int readResultFileOpts(int message, CmdParam*, void* arg) {
    if (message == kParamMsgText) {
        *static_cast<const char**>(arg) = "-";
        return 0;
    }
    if (message != kParamMsgRead) return 0;
    char token[64];
    if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 0) < 0) return 1;
    if (std::strcmp(token, "(") != 0)
        return errorMsg(
            204,
            "Expecting left parenthesis ('(') found \"%s\".\tIt is possible that this is a downstream "
            "effect of an earlier formatting mistake.",
            token);
    // A positive result is the character that ended the list, which is why it can be compared with
    // ')'; zero or less means that the list could not be read.
    const int end = getCmdParams(kListResultsFile, ")", nullptr);
    if (end <= 0) return 1;
    if (end != ')')
        return errorMsg(
            205,
            "Expecting right parenthesis (')') found \"%c\".\tIt is possible that this is a downstream "
            "effect of an earlier formatting mistake.",
            end);
    return 0;
}

// Opens the file and writes the first part of the header line. The line is left open on purpose:
// preflightTallies adds the tally columns and ends it, so it has to run next.
int openResultsFile(SimData* sim) {
    if (openOutputStream(simOpt.resultsName, gReplaceFile ? 1 : 0, gAppendToFile, &sim->resultsFile) != 0) {
        // With the pointer null, filePrintf and the row functions skip their output.
        sim->resultsFile = nullptr;
        return 1;
    }
    strcpy_n(sim->resultsPath, streamPathnameForDisplay(sim->resultsFile, 256), sizeof sim->resultsPath);
    std::FILE* f = sim->resultsFile->file;
    // When appending to a file that already has text, an empty line separates the new table from
    // what is there.
    if (gAppendToFile && std::ftell(f) > 0) filePrintf(sim, "\n");
    if (sim->title[0] != '\0') filePrintf(sim, "%s\n", sim->title);
    filePrintf(sim, simOpt.multilocus ? "NLoci\tSitesPerLocus" : "Length");
    filePrintf(sim, "\tRep");
    if (simOpt.brLens && simOpt.source == kSourceMemory) {
        // The header names one column per node, so a true tree must be loaded before the columns
        // can be written.
        if (makeTrueTreeFromMem(sim, 0) != 0) return 1;
        writeBrlens(sim, true);
    }
    flushStream(sim->resultsFile);
    sim->nextFlush = int64_t(std::time(nullptr)) + 1;
    return 0;
}

// Reads ahead from the loop position to EndSim without running anything, to learn how many Tally
// commands there are and what they are called. This settles the header and the size of the arrays
// before the first replicate, and the input is then returned to the loop position.
int preflightTallies(SimData* sim) {
    sim->tallyLabels.clear();
    sim->nTallies = 0;
    sim->maxTallyName = 0;
    // Comments meant for display are suppressed during the scan, since the same text is read again
    // when the commands are run.
    const int comments = setShowVisibleComments(0);
    const uint32_t T = treeColumns(sim);
    char word[32];
    // Only a matching EndSim sets this to 0. Running out of input or failing to skip a command
    // leaves the loop with 1, and the error below is reported.
    int result = 1;
    for (;;) {
        if (readSpecialToken(word, sizeof word, nullptr, nullptr, nullptr, 1) < 0) break;
        if (isTokenSemicolon(word)) continue;
        if (strcasecmp(word, "endsim") == 0) {
            result = 0;
            break;
        }
        if (strcasecmp(word, "tally") != 0) {
            if (skipRestOfCmd() != 0) break;
            continue;
        }
        char name[48];
        if (readSpecialToken(name, sizeof name, nullptr, nullptr, nullptr, 1) < 0) break;
        const bool unnamed = isTokenSemicolon(name);
        // nTallies counts columns, so it is divided by the number of true trees. With two trees
        // and two Tally commands already seen it is 4, and the next unnamed one becomes "tally3".
        if (unnamed) std::snprintf(name, sizeof name, "tally%u", sim->nTallies / T + 1);
        for (uint32_t i = 0; i < T; ++i) {
            char column[80];
            // With several true trees each gets its own set of columns, marked by its number from
            // 1, as in "name(1)" and "name(2)".
            if (T >= 2)
                std::snprintf(column, sizeof column, "%s(%u)", name, i + 1);
            else
                strcpy_n(column, name, sizeof column);
            // The order of these columns must match what tallySimResults and writeMeansRow print:
            // tree count, correct, proportion, then the optional distance and time.
            filePrintf(sim, "\t%s_Ntrees\t%s_correct\t%s_P", column, column, column);
            if (simOpt.KFdistance) filePrintf(sim, "\t%s_KFdist", column);
            if (simOpt.times) filePrintf(sim, "\t%s_CPUtime", column);
            std::string label(column);
            // The label for the printed table is cut to 31 characters; the header of the results
            // file has the longer name.
            if (label.size() > 31) label.resize(31);
            sim->maxTallyName = std::max(sim->maxTallyName, uint32_t(label.size()));
            sim->tallyLabels.push_back(label);
            ++sim->nTallies;
        }
        // For an unnamed Tally the semicolon has already been read as its name. Skipping again
        // would swallow the following command, possibly EndSim.
        if (!unnamed && skipRestOfCmd() != 0) break;
    }
    setShowVisibleComments(comments);
    // Position and comment setting are restored before the result is tested, so this also holds
    // when no EndSim was found.
    setInputPos(sim->input, sim->loopPosition);
    if (result != 0)
        return errorMsg(
            0,
            "No '%s' command was found.\tThe simulation loop started at '%s' must be terminated by "
            "a matching '%s'.",
            "EndSim", "BeginSim", "EndSim");
    filePrintf(sim, "\n");
    sim->tallyTotals.assign(sim->nTallies, TallyTotals{});
    // The results of a cell lie next to each other, one entry per tally column, and cellIndex
    // chooses the block.
    sim->cellResults.assign(size_t(cells(sim)) * sim->nTallies, TallyTotals{});
    return 0;
}

// With all replicates requested, each one starts its own row here. Otherwise a single row is
// opened at the first replicate of the cell and stays open until writeMeansRow completes it.
void beginResultsRow(SimData* sim) {
    if (sim->resultsFile == nullptr) return;
    if (simOpt.output == kOutputAllReps) {
        if (simOpt.multilocus)
            filePrintf(sim, "%d\t%d", int(sim->nlociCurrent), int(sim->nsitesCurrent));
        else
            filePrintf(sim, "%d", int(sim->ncharCurrent));
        filePrintf(sim, "\t%d", sim->rep + 1);
    } else if (sim->rep == 0) {
        if (simOpt.multilocus)
            filePrintf(sim, "%d\t%d\tmeans", int(sim->nlociCurrent), int(sim->nsitesCurrent));
        else
            filePrintf(sim, "%d\tmeans", int(sim->ncharCurrent));
    } else {
        return;
    }
    writeBrlens(sim, false);
}

// Where only means are written there is no replicate row to end; a newline here would split the
// open means row.
void endResultsRow(SimData* sim) {
    if (sim->resultsFile != nullptr && simOpt.output == kOutputAllReps) filePrintf(sim, "\n");
}

// Must be called before storeCellResults, which clears the totals that are averaged here.
void writeMeansRow(SimData* sim) {
    if (sim->resultsFile == nullptr) return;
    const double n = double(simOpt.nreps);
    // After replicate rows the means need a row of their own with its leading columns; in the
    // other mode beginResultsRow has already written them.
    if (simOpt.output == kOutputAllReps) {
        if (simOpt.multilocus)
            filePrintf(sim, "%d\t%d", int(sim->nlociCurrent), int(sim->nsitesCurrent));
        else
            filePrintf(sim, "%d", int(sim->ncharCurrent));
        filePrintf(sim, "\tmeans");
        writeBrlens(sim, false);
    }
    for (const TallyTotals& t : sim->tallyTotals) {
        filePrintf(sim, "\t%f\t%f\t%f", t.trees / n, t.correct / n, t.proportion / n);
        if (simOpt.KFdistance) {
            // A negative mean marks missing distances: tallySimResults adds a negative amount for
            // a replicate without them, for example -1 divided by 4 trees, or -0.25. A dash is
            // then printed in place of a number.
            if (t.kfDistance / n >= 0)
                filePrintf(sim, "\t%.6g", t.kfDistance / n);
            else
                filePrintf(sim, "\t-");
        }
        if (simOpt.times) {
            char text[32];
            formatTicks(int64_t(double(t.cpuTicks) / n), text, sizeof text);
            filePrintf(sim, "\t%s", text);
        }
    }
    filePrintf(sim, "\n");
}

// Moves the running totals into the cell's block and resets them, so that the next cell starts
// from zero.
void storeCellResults(SimData* sim, uint32_t cell) {
    for (uint32_t k = 0; k < sim->nTallies; ++k) {
        sim->cellResults[size_t(cell) * sim->nTallies + k] = sim->tallyTotals[k];
        sim->tallyTotals[k] = TallyTotals{};
    }
}

void flushResultsIfDue(SimData* sim, bool force) {
    if (sim->resultsFile == nullptr) return;
    const int64_t now = int64_t(std::time(nullptr));
    // Flushing is limited to about once a second, so that short replicates do not write to disk
    // each time, while the file still follows a long run closely. force overrides the limit.
    if (force || now >= sim->nextFlush) {
        flushStream(sim->resultsFile);
        sim->nextFlush = now + 1;
    }
}

// Prints the accuracy table if wanted, then forgets the tallies and closes the results file. The
// totals are sums over replicates, so the table divides them by nreps; it therefore needs cells
// that have all run to their end.
int finishTally(SimData* sim, bool withTable) {
    const double n = double(simOpt.nreps);
    if (withTable && sim->nTallies > 0) {
        myprintf("\nSimulation accuracy results:\n");
        const int TW = std::max<int>(int(sim->maxTallyName) + 4, 12);
        auto digits = [](uint32_t v) { return int(std::to_string(v).size()); };
        if (simOpt.multilocus) {
            // A column is the longest number plus four blanks, but at least 12 wide: a number of
            // 10 digits gives 14, while one of 3 digits stays at 12.
            const int W1 = std::max(digits(sim->nlociList[sim->nlociCount - 1]) + 4, 12);
            const int W2 = std::max(digits(sim->nsitesList[sim->nsitesCount - 1]) + 4, 12);
            myprintf("%*s\n", TW + W1 + W2 + 29, "Mean over replicates");
            // The 26 dashes end at the right edge of the two 16-character columns, since 6 + 26 is
            // 32. The heading above them has 20 characters ending at 29, which leaves it centred
            // over the dashes.
            myprintf("%*s%s\n", TW + W1 + W2 + 6, "", std::string(26, '-').c_str());
            myprintf("%*s%*s%*s%16s%16s\n", W1, "Number", W2, "Sites per", TW, "Tally", "Correct",
                     "Proportion");
            myprintf("%*s%*s%*s%16s%16s\n", W1, "of loci", W2, "locus", TW, "ID", "trees", "correct nodes");
            myprintf("%s\n", std::string(size_t(W1 + W2 + TW + 32), '-').c_str());
            for (uint32_t a = 0; a < sim->nlociCount; ++a)
                for (uint32_t b = 0; b < sim->nsitesCount; ++b)
                    for (uint32_t k = 0; k < sim->nTallies; ++k) {
                        const TallyTotals& t =
                            sim->cellResults[(size_t(a) * sim->nsitesCount + b) * sim->nTallies + k];
                        // The number of loci is printed once for its block of rows and the number
                        // of sites once for each cell; the repeated values are left blank.
                        if (b == 0 && k == 0)
                            myprintf("%*d", W1, int(sim->nlociList[a]));
                        else
                            myprintf("%*s", W1, "");
                        if (k == 0)
                            myprintf("%*d", W2, int(sim->nsitesList[b]));
                        else
                            myprintf("%*s", W2, "");
                        myprintf("%*s%16.4f%16.4f\n", TW, sim->tallyLabels[k].c_str(), t.correct / n,
                                 t.proportion / n);
                    }
        } else {
            const int W1 = std::max(digits(sim->ncharList[sim->ncharCount - 1]) + 4, 12);
            myprintf("%*s\n", W1 + TW + 29, "Mean over replicates");
            myprintf("%*s%s\n", W1 + TW + 6, "", std::string(26, '-').c_str());
            myprintf("%*s%*s%16s%16s\n", W1, "Number of", TW, "Tally", "Correct", "Proportion");
            myprintf("%*s%*s%16s%16s\n", W1, "characters", TW, "ID", "trees", "correct nodes");
            myprintf("%s\n", std::string(size_t(W1 + TW + 32), '-').c_str());
            for (uint32_t a = 0; a < sim->ncharCount; ++a)
                for (uint32_t k = 0; k < sim->nTallies; ++k) {
                    const TallyTotals& t = sim->cellResults[size_t(a) * sim->nTallies + k];
                    if (k == 0)
                        myprintf("%*d", W1, int(sim->ncharList[a]));
                    else
                        myprintf("%*s", W1, "");
                    myprintf("%*s%16.4f%16.4f\n", TW, sim->tallyLabels[k].c_str(), t.correct / n,
                             t.proportion / n);
                }
        }
    }
    sim->tallyLabels.clear();
    sim->nTallies = 0;
    int result = 0;
    if (sim->resultsFile != nullptr) {
        myprintf("\nSimulation results written to file: %s\n", sim->resultsPath);
        // A replicate that was stopped can leave its row unfinished, so the line is ended before
        // the file is closed.
        if (sim->stopped) filePrintf(sim, "\n");
        result = closeStream(&sim->resultsFile);
        // The pointer is cleared whatever closeStream returned; later calls then write nothing,
        // and the close result goes back to the caller.
        sim->resultsFile = nullptr;
    }
    return result;
}

// Compares the trees in memory with each true tree and adds the scores to the running totals and,
// if wanted, to the replicate's row. The name on the command is read but not used: columns are
// matched by the order in which Tally commands run.
int tallySimResults() {
    SimData* sim = gSim;
    if (sim == nullptr) return simulationBlockError("Tally");
    // The clock is read first, so that the time spent on the comparison below is not included in
    // the reported time.
    const uint32_t now = getCPUTicks();
    const int64_t elapsed = int64_t(now - sim->timerTicks);
    char name[64];
    if (readSpecialToken(name, sizeof name, nullptr, nullptr, nullptr, 0) < 0) return 1;
    if (!isTokenSemicolon(name) && skipRestOfCmd() != 0) return 1;
    // Outside a running loop the command is accepted and has no effect.
    if (!sim->loopRunning) return 0;
    DataInfo* data = activeDataInfo();
    TreeBuf* main = getMainTreeBuffer(nullptr);
    const uint32_t ntrees = numTreesInMainBuffer(nullptr);
    const bool rooted = areTreesRooted(main);
    const uint32_t n = sim->ntax;
    const uint32_t T = treeColumns(sim);
    Tree* work = createTreeN(n, data->ntax, 1);
    Tree* ref = createTreeN(n, data->ntax, 1);
    if (work == nullptr || ref == nullptr) {
        destroyTree(work, 1);
        destroyTree(ref, 1);
        return 1;
    }
    // Distances need branch lengths: the stored ones, or those the current
    // criterion fits (not parsimony lengths of a parsimony search's trees).
    const int32_t source = getTreeSource();
    const bool storedBrlens = (source == kSourceUser || source == kSourceTreefile) &&
                              treeBufHasBranchLengths(main) && haveUserBranchLengths();
    // Without one of these sources of branch lengths, distances are left out even if the option is
    // on.
    const bool withKF = simOpt.KFdistance && (storedBrlens || currentEngine().fitsBranchLengths ||
                                              source == kSourceNJ || source == kSourceUPGMA);
    int result = 0;
    for (uint32_t i = 0; i < T && result == 0; ++i) {
        // A single true tree is already loaded or has been generated, so it is used as it stands.
        // Several are loaded in turn, which replaces sim->trueTree on each pass.
        if (T > 1 && makeTrueTreeFromMem(sim, i) != 0) {
            result = 1;
            break;
        }
        const std::set<Group> refGroups = referenceGroups(sim->trueTree, rooted, n);
        const double f = double(refGroups.size());
        // The value -1 marks that no distances are collected; the test kfTotal >= 0 relies on it
        // further down.
        double sumP = 0, sumCorrect = 0, kfTotal = withKF ? 0 : -1;
        for (uint32_t j = 1; j <= ntrees; ++j) {
            getTree(main, j, work);
            setTraversalSeq(work);
            makeAllLeafSets(work);
            const uint32_t words = work->bitVecWords;
            uint32_t k = 0, l = 0;
            TreeNode* top = work->root->firstChild;
            for (TreeNode* v = top->next; v != nullptr; v = v->next) {
                if (v->firstChild == nullptr) continue;
                const Group g = groupKey(v, words, rooted, n, 2);
                if (g.empty()) continue;
                // k counts the groups shared with the true tree and l those that contradict or are
                // absent from it.
                if (refGroups.count(g) != 0)
                    ++k;
                else
                    ++l;
            }
            // A reference without internal edges is recovered by any tree
            // without wrong groups.
            const double P = f > 0 ? double(k) / f : (l == 0 ? 1.0 : 0.0);
            sumP += P;
            // A tree earns this credit only if it has no wrong group, and then it earns P and not
            // 1. An unresolved tree with 2 of 3 true groups and none wrong adds 0.667; one with a
            // wrong group adds 0.
            if (l == 0) sumCorrect += P;
            if (kfTotal >= 0) {
                if (!storedBrlens) {
                    const int optimized = optimizeAndRootTree(work, data, int(j), false, false);
                    if (optimized == 2) {
                        sim->stopped = true;
                        result = 2;
                        break;
                    }
                    if (optimized != 0) {
                        result = 1;
                        break;
                    }
                    // The traversal order is set again because fitting and rooting may have
                    // rearranged the tree.
                    setTraversalSeq(work);
                }
                kfTotal += kfToTrueTree(work, sim->trueTree, ref, rooted);
            }
            if (getAbortedStatus() != 0) {
                sim->stopped = true;
                result = 2;
                break;
            }
        }
        // An error or a stop leaves before the totals are touched, so a partly compared set of
        // trees is not counted for this column.
        if (result != 0) break;
        const uint32_t column = sim->tallyIndex + i;
        // A Tally command beyond those found by preflightTallies has no column and is passed over,
        // which keeps the index inside tallyTotals.
        if (column >= sim->nTallies) continue;
        TallyTotals& t = sim->tallyTotals[column];
        // The same elapsed time is charged to each true tree's column, as the analysis was run
        // once for all of them.
        if (simOpt.times) t.cpuTicks += elapsed;
        // Scores are averaged over the trees of the replicate before they are added, so a
        // replicate with 50 trees weighs no more than one with a single tree. Without trees, the
        // replicate adds nothing here but still counts in nreps.
        if (ntrees > 0) {
            t.trees += int32_t(ntrees);
            t.correct += sumCorrect / ntrees;
            t.proportion += sumP / ntrees;
            t.kfDistance += kfTotal / ntrees;
        }
        if (simOpt.output == kOutputAllReps && sim->resultsFile != nullptr) {
            // Dividing by 1 when there are no trees prints zeros instead of dividing by zero, and
            // keeps the row's columns complete.
            const double d = ntrees > 0 ? double(ntrees) : 1.0;
            filePrintf(sim, "\t%d\t%f\t%f", int(ntrees), sumCorrect / d, sumP / d);
            if (simOpt.KFdistance) {
                if (kfTotal >= 0)
                    filePrintf(sim, "\t%.6g", kfTotal / d);
                else
                    filePrintf(sim, "\t-");
            }
            if (simOpt.times) {
                char text[32];
                formatTicks(elapsed, text, sizeof text);
                filePrintf(sim, "\t%s", text);
            }
        }
    }
    // Moves past this command's whole group of columns, so that the next Tally in the replicate
    // finds its own.
    sim->tallyIndex += T;
    destroyTree(work, 1);
    destroyTree(ref, 1);
    flushResultsIfDue(sim, false);
    return result;
}
