// PairDiff: nucleotide-pair frequencies of every pair of selected taxa, in a
// short form (one line per pair) and a long form (the table of pairs before
// and after sites with gaps or ambiguities are spread over the states).
#include "src/common/data/option_list_ids.h"
#include "src/common/distance/pair_diff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "src/common/data/data_prep.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/site_patterns.h"
#include "src/common/data/taxon_status.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_passes.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/int_set.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

// Holds stored taxon numbers, whereas the pair loops work with active numbers, so a lookup goes
// through activeToStored first. The set outlives a command: a later run without a taxon list
// reuses the previous selection. It is sized from ntax when created and is not resized here, so a
// change of data set calls for destroyPairDiffTaxonSet.
RBSet* gPairDiffTaxa = nullptr; // selected stored taxa; created holding every taxon
// Longest label printed. Buffers passed to truncTaxLabel are one char larger for the terminating
// null.
constexpr int kMaxLabel = 32;

// The selected pairs (i, j), i < j, of active taxa, in order.
std::vector<std::pair<int, int>> selectedPairs(const DataInfo* data) {
    // The pairs carry active indices, which is what taxRows, calcFxy and truncTaxLabel are given
    // later. With four active taxa of which 0, 2 and 3 are selected, the result is (0,2), (0,3),
    // (2,3); fewer than two selected taxa give an empty list.
    std::vector<std::pair<int, int>> pairs;
    const int n = int(data->nActive);
    for (int i = 0; i < n; ++i) {
        if (!isItemInSet(gPairDiffTaxa, uint32_t(data->activeToStored[i]))) continue;
        for (int j = i + 1; j < n; ++j)
            if (isItemInSet(gPairDiffTaxa, uint32_t(data->activeToStored[j]))) pairs.emplace_back(i, j);
    }
    return pairs;
}

// Number of decimal digits of a non-negative count, used for column widths: 0 gives 1 and 12345
// gives 5.
int digitsOf(long v) {
    int d = 1;
    while (v >= 10) {
        v /= 10;
        ++d;
    }
    return d;
}

// Counts with whole weights: P[a][b] over sites where taxon i has a and j b.
void shortCounts(const CompressedPatterns* cp, int i, int j, long P[4][4], long* total) {
    // All 16 cells are cleared even for two-state data, where the loop below fills just the upper
    // left 2 by 2 block.
    const int n = cp->nStates;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            P[a][b] = 0;
    *total = 0;
    for (uint32_t p = 0; p < cp->nPatterns; ++p) {
        const int x = cp->taxRows[i][p], y = cp->taxRows[j][p];
        // Codes from nStates upwards are not single states, so a pattern with such a code in
        // either taxon is left out for this pair. The total is therefore pair-specific, and the
        // test also keeps the indices inside P.
        if (x >= n || y >= n) continue;
        // The cast drops any fraction of a weight, so 2.5 would count as 2; the long format takes
        // its numbers from calcFxy instead.
        const long w = long(cp->patWeights[p]);
        P[x][y] += w;
        *total += w;
    }
}

// Works in two passes over the pairs: the first finds the largest count in each column so that the
// widths can be fixed before the heading is printed, the second counts again and prints. Returns
// 0, or 2 when the user aborted.
int pairDiffShort(const CompressedPatterns* cp, DataInfo* data) {
    const auto pairs = selectedPairs(data);
    const int ns = cp->nStates;
    // Identity columns AA CC GG TT and pair columns AG CT AC AT CG GT.
    static const int kPairs[6][2] = {{0, 2}, {1, 3}, {0, 1}, {0, 3}, {1, 2}, {2, 3}};
    long maxIdent[4] = {0, 0, 0, 0}, maxPair[6] = {0, 0, 0, 0, 0, 0};
    long P[4][4], total;
    for (const auto& [i, j] : pairs) {
        shortCounts(cp, i, j, P, &total);
        // Maxima matter to the four-state table alone; the two-state table has fixed column
        // widths.
        if (ns != 4) continue;
        for (int a = 0; a < 4; ++a)
            maxIdent[a] = std::max(maxIdent[a], P[a][a]);
        for (int k = 0; k < 6; ++k)
            maxPair[k] = std::max(maxPair[k], P[kPairs[k][0]][kPairs[k][1]] + P[kPairs[k][1]][kPairs[k][0]]);
    }
    const int labelWidth = std::max(6, int(longestTaxonLabel(data, kMaxLabel)) + 2);
    char line[512];
    if (ns == 2) {
        snprintf(line, sizeof line, "%-*s       AC      AA      CC  P-diff  total", labelWidth, "Taxa");
        myprintf("%s\n", line);
    } else {
        int identW[4], pairW[6];
        // A column keeps its minimum width while the largest count still leaves a leading blank,
        // then grows to digits plus one. A largest identity count of 9999 gives 5 and 12345 gives
        // 6; for pair columns 999 gives 4 and 1000 gives 5.
        for (int a = 0; a < 4; ++a)
            identW[a] = maxIdent[a] < 10000 ? 5 : digitsOf(maxIdent[a]) + 1;
        for (int k = 0; k < 6; ++k)
            pairW[k] = maxPair[k] < 1000 ? 4 : digitsOf(maxPair[k]) + 1;
        std::string first;
        char buf[256];
        // The group captions are drawn for the minimum widths: 2 x 4 = 8 for ti, 4 x 4 = 16 for tv
        // and 4 x 5 = 20 for ident. Columns wider than that are made up with extra dashes, so if
        // AG needs 5 characters the ti caption gets one more. A change to the minimum widths must
        // be carried over to these constants and captions.
        snprintf(buf, sizeof buf, "%*s  ---ti--", labelWidth, " ");
        first = buf;
        first.append(size_t(std::max(0, pairW[0] + pairW[1] - 8)), '-');
        first += " -------tv------";
        first.append(size_t(std::max(0, pairW[2] + pairW[3] + pairW[4] + pairW[5] - 16)), '-');
        first += "  -------ident------";
        first.append(size_t(std::max(0, identW[0] + identW[1] + identW[2] + identW[3] - 20)), '-');
        first += " prop ti/tv";
        myprintf("%s\n", first.c_str());
        static const char* kHeads[10] = {"AG", "CT", "AC", "AT", "CG", "GT", "AA", "CC", "GG", "TT"};
        // n is the write position in line, and each heading is right-aligned in the same width the
        // counts use below. Entries 0 to 5 are the pair columns, 6 to 9 the identities.
        int n = snprintf(line, sizeof line, "%-*s ", labelWidth, "Taxa");
        for (int k = 0; k < 10; ++k)
            n += snprintf(line + n, sizeof line - size_t(n), "%*s", k < 6 ? pairW[k] : identW[k - 6],
                          kHeads[k]);
        snprintf(line + n, sizeof line - size_t(n), " diff ratio total");
        myprintf("%s\n", line);
        const size_t rule = std::strlen(line);
        myprintf("%s\n", std::string(rule, '-').c_str());
        char label[kMaxLabel + 1];
        for (const auto& [i, j] : pairs) {
            shortCounts(cp, i, j, P, &total);
            // Both names share one buffer, so the first must be printed before the second is
            // fetched.
            myprintf("%s vs.\n", truncTaxLabel(data, i, kMaxLabel, label));
            myprintf(" %-*s", labelWidth, truncTaxLabel(data, j, kMaxLabel, label));
            long pairCount[6];
            for (int k = 0; k < 6; ++k) {
                pairCount[k] = P[kPairs[k][0]][kPairs[k][1]] + P[kPairs[k][1]][kPairs[k][0]];
                myprintf("%*ld", pairW[k], pairCount[k]);
            }
            for (int a = 0; a < 4; ++a)
                myprintf("%*ld", identW[a], P[a][a]);
            const long same = P[0][0] + P[1][1] + P[2][2] + P[3][3];
            myprintf("%5.2f", total > 0 ? double(total - same) / double(total) : 0.0);
            const long ti = pairCount[0] + pairCount[1];
            // Every counted site falls in one of the 16 cells, so transversions are what remains
            // after identities and transitions. With total 100, identities 90 and AG + CT = 6, tv
            // is 4, the difference 0.10 and the ratio 1.50.
            const long tv = total - same - ti;
            if (tv == 0)
                myprintf("   ---");
            else
                myprintf("%6.2f", double(ti) / double(tv));
            myprintf("%6ld\n", total);
            if (getAbortedStatus()) return 2;
        }
        return 0;
    }
    // Reached for two-state data, as the four-state branch has returned; line still holds the
    // heading, which sets the length of the rule.
    myprintf("%s\n", std::string(std::strlen(line), '-').c_str());
    char label[kMaxLabel + 1];
    for (const auto& [i, j] : pairs) {
        shortCounts(cp, i, j, P, &total);
        myprintf("%s vs.\n", truncTaxLabel(data, i, kMaxLabel, label));
        const long diff = P[0][1] + P[1][0];
        myprintf(" %-*s%8ld%8ld%8ld%8.2f%7ld\n", labelWidth, truncTaxLabel(data, j, kMaxLabel, label), diff,
                 P[0][0], P[1][1], total > 0 ? double(diff) / double(total) : 0.0, total);
        if (getAbortedStatus()) return 2;
    }
    return 0;
}

// For each pair, calcFxy leaves the unambiguous counts in w.counts and the frequencies after
// spreading in w.F, and returns N, the weight these frequencies are scaled by. The first table
// prints the counts; the second, if needed, prints F times N. Returns 0, or 2 when the user
// aborted.
int pairDiffLong(const CompressedPatterns* cp, DataInfo* data) {
    const auto pairs = selectedPairs(data);
    const int ns = cp->nStates;
    DivergenceWork w;
    w.init(ns, cp->nCodes);
    // Two buffers are needed here because both labels are arguments of the same myprintf call.
    char li[kMaxLabel + 1], lj[kMaxLabel + 1];
    for (const auto& [i, j] : pairs) {
        const double N = calcFxy(w, cp, i, j, true, 0.0, 0, nullptr);
        // A pair without any usable weight gets no table, which also keeps the later divisions by
        // N away from zero.
        if (N <= 0.0) continue;
        const std::vector<double>& R = w.counts;
        double T = 0.0, diag = 0.0;
        for (int a = 0; a < ns; ++a)
            for (int b = 0; b < ns; ++b) {
                // The tables are stored by rows, cell (a, b) at a * ns + b; with four states G
                // against A is at 2 * 4 + 0 = 8.
                T += R[size_t(a) * ns + b];
                if (a == b) diag += R[size_t(a) * ns + b];
            }
        myprintf("\n%s vs. %s:\n\n", truncTaxLabel(data, i, kMaxLabel, li),
                 truncTaxLabel(data, j, kMaxLabel, lj));
        if (ns == 4) {
            myprintf("                  A       C       G       T    totals\n");
            myprintf("     ---------------------------------------+--------\n");
            double col[4] = {0, 0, 0, 0};
            for (int a = 0; a < 4; ++a) {
                double row = 0.0;
                myprintf("        %c  ", "ACGT"[a]);
                for (int b = 0; b < 4; ++b) {
                    myprintf("%8g", R[size_t(a) * 4 + b]);
                    row += R[size_t(a) * 4 + b];
                    col[b] += R[size_t(a) * 4 + b];
                }
                myprintf(" |%8g\n", row);
            }
            myprintf("     ---------------------------------------+--------\n");
            myprintf("     totals%8g%8g%8g%8g |%8g\n", col[0], col[1], col[2], col[3], T);
        } else {
            myprintf("               A + G    C + T     totals\n");
            myprintf("     -------------------------+---------\n");
            static const char* kRows[2] = {"A + G", "C + T"};
            for (int a = 0; a < 2; ++a)
                myprintf("      %5s%9g%9g |%9g\n", kRows[a], R[size_t(a) * 2], R[size_t(a) * 2 + 1],
                         R[size_t(a) * 2] + R[size_t(a) * 2 + 1]);
            myprintf("     -------------------------+---------\n");
            myprintf("     totals%9g%9g |%9g\n", R[0] + R[2], R[1] + R[3], T);
        }
        const double D = T - diag;
        myprintf("\n        Proportion of sites differing = %g/%g = %.4f\n", D, T, T > 0.0 ? D / T : 0.0);
        if (ns == 4) {
            const double ti = R[0 * 4 + 2] + R[2 * 4 + 0] + R[1 * 4 + 3] + R[3 * 4 + 1];
            const double tv = D - ti;
            myprintf("        Apparent transition/transversion ratio = %g/%g = ", ti, tv);
            if (tv == 0.0)
                myprintf("undefined\n");
            else
                myprintf("%.4f\n", ti / tv);
        }
        // N exceeds T when gaps or ambiguities contributed weight beyond the plain counts;
        // otherwise the adjusted table is omitted.
        if (N > T) {
            myprintf("\n     After adjusting for gaps/ambiguities:\n\n");
            const std::vector<double>& Q = w.F;
            double adjDiag = 0.0;
            if (ns == 4) {
                myprintf("                   A           C           G           T           totals\n");
                myprintf("     -------------------------------------------------------+------------\n");
                double col[4] = {0, 0, 0, 0};
                for (int a = 0; a < 4; ++a) {
                    double row = 0.0;
                    myprintf("        %c  ", "ACGT"[a]);
                    for (int b = 0; b < 4; ++b) {
                        // Q holds proportions, so multiplying by N turns them back into site
                        // counts: 0.2 with N = 500 prints as 100.000.
                        const double v = Q[size_t(a) * 4 + b] * N;
                        myprintf("%12.3f", v);
                        row += v;
                        col[b] += v;
                        if (a == b) adjDiag += v;
                    }
                    myprintf(" |%12.3f\n", row);
                }
                myprintf("     -------------------------------------------------------+------------\n");
                myprintf("     totals%12.3f%12.3f%12.3f%12.3f |%12.3f\n", col[0], col[1], col[2], col[3], N);
            } else {
                myprintf("                  A + G       C + T      totals\n");
                myprintf("     -------------------------------+----------\n");
                static const char* kRows[2] = {"A + G", "C + T"};
                for (int a = 0; a < 2; ++a) {
                    const double v0 = Q[size_t(a) * 2] * N, v1 = Q[size_t(a) * 2 + 1] * N;
                    myprintf("      %5s%12.3f%12.3f |%10.3f\n", kRows[a], v0, v1, v0 + v1);
                    adjDiag += a == 0 ? v0 : v1;
                }
                myprintf("     -------------------------------+----------\n");
                myprintf("     totals%12.3f%12.3f |%10.3f\n", (Q[0] + Q[2]) * N, (Q[1] + Q[3]) * N, N);
            }
            const double adjD = N - adjDiag;
            myprintf("\n        Proportion of sites differing = %.4f/%g = %.4f\n", adjD, N, adjD / N);
            if (ns == 4) {
                const double ti = (Q[0 * 4 + 2] + Q[2 * 4 + 0] + Q[1 * 4 + 3] + Q[3 * 4 + 1]) * N;
                double tv = adjD - ti;
                // tv comes from subtracting floating-point sums, so a true zero can end up as a
                // tiny residue. The tolerance scales with N (1e-7 for N = 1000); without it the
                // exact test below would miss the zero and print a huge ratio instead of
                // "undefined".
                if (std::fabs(tv) < 1e-10 * N) tv = 0.0; // rounding of the spread weights
                myprintf("        Apparent transition/transversion ratio = %.4f/%.4f = ", ti, tv);
                if (tv == 0.0)
                    myprintf("undefined\n");
                else
                    myprintf("%.4f\n", ti / tv);
            }
        }
        if (getAbortedStatus()) return 2;
    }
    return 0;
}

// The typed command's taxon list (a non-empty one replaces the selection)
// and options: 0, or 1 on an error.
int readPairDiffCommand(DataInfo* data) {
    // The list is read into a scratch set, so a bad list leaves the earlier selection untouched,
    // and an empty one can be told apart from a replacement.
    RBSet* listed = createSet(data->ntax);
    if (listed == nullptr) return 1;
    if (readTaxaList(data, ";/", listed, nullptr) != 0) {
        destroySet(listed);
        return 1;
    }
    // The selection is replaced before the options are read, so it stays replaced even if
    // getCmdParams then reports an error.
    if (!isSetEmpty(listed)) copySet(listed, gPairDiffTaxa);
    destroySet(listed);
    return getCmdParams(kListPairDiff, nullptr, nullptr) < 1 ? 1 : 0;
}

} // namespace

// Null until the first run has created the set. The set stays owned by this module, and the
// pointer is invalid after destroyPairDiffTaxonSet.
RBSet* pairDiffTaxonSet() {
    return gPairDiffTaxa;
}

void destroyPairDiffTaxonSet() {
    gPairDiffTaxa = destroySet(gPairDiffTaxa);
}

// Runs the command from either a menu or a typed line: settles the selection and formats, prepares
// the data, then prints the requested tables. Returns 0 on success, 1 on an error or a dialog that
// did not return 0, and 2 when the user aborted the output.
int doPairDiffCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || (inMenuMode() && (data->blockFlags & kDataHasChars) == 0)) {
        // From a menu the front end says what is missing.
        if (inMenuMode()) frontEnd().commandDialog(kListPairDiff);
        return 1;
    }
    if (verifyNucleotideData(data, "PairDiff") != 0) return 1;
    // The set has to exist before the options are gathered, because readPairDiffCommand copies the
    // typed list into it.
    if (gPairDiffTaxa == nullptr) {
        gPairDiffTaxa = createSet(data->ntax);
        if (gPairDiffTaxa == nullptr) return 1;
        fillSet(gPairDiffTaxa, data->ntax);
    }
    // Chosen from a menu, the dialog sets the selection and the formats.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListPairDiff) : kNoCommandDialog;
    // kNoCommandDialog stands both for a typed command and for a front end that reports no dialog;
    // in either case the command text is parsed instead.
    if (dialog != kNoCommandDialog) {
        if (dialog != 0) return 1;
    } else if (readPairDiffCommand(data) != 0) {
        return 1;
    }
    if (prepareData(2, 0, true) != 0) return 1;
    setOutputActive(true);
    // From here on failures are recorded in result rather than returned, so that
    // setOutputActive(false) is reached on every path.
    int result = 0;
    if (initPatternData(data) != 0) {
        result = 1;
    } else if (checkNStatesValidDna(modelNumStates(data), data) != 0) {
        result = 1;
    } else {
        // The patterns are fetched after initPatternData has succeeded and the state count has
        // been checked, since both formats index their tables by nStates.
        const CompressedPatterns* cp = activeModelGroup()->cpats;
        myprintf("\nBase differences for pairs of sequences:\n\n");
        // The short table comes first when both formats are on, and an abort in it skips the long
        // one.
        if (pairDiff.shortFmt && pairDiffShort(cp, data) == 2) result = 2;
        if (result == 0 && !pairDiff.shortFmt && !pairDiff.longFmt) {
            myprintf("\nNeither \"short\" nor \"long\" format requested.  Long format will be used.\n");
            // This sets the shared option itself, so the long format remains on after this run.
            pairDiff.longFmt = true;
        }
        if (result == 0 && pairDiff.longFmt && pairDiffLong(cp, data) == 2) result = 2;
    }
    setOutputActive(false);
    return result;
}
