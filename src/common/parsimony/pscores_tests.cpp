/*
 * Prints statistical comparisons of the scored trees with the shortest one, working from
 * per-character lengths that the caller has already filled in. pscoresTests checks that there is
 * something to test, fixes the best tree and the row order once, and hands both to the table
 * printers. These pass two rows of the tree-by-character matrix at a time to khStats or
 * nonparStats, which compute without printing. The best tree is the baseline, so a positive
 * difference means more length on the other tree.
 */
#include "src/common/parsimony/pscores_tests.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "src/common/data/data_utils.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree_command_settings.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/distributions.h"

namespace {

// Sums of squares up to this bound count as no variation in khStats, so rounding noise is not
// divided into a huge t.
constexpr double kTinyVariance = 2.220446049250313e-16;

// Four decimals would show a P below 0.00005 as 0.0000, so the small text, already padded to its
// column, is returned instead. Otherwise the result points into buf and has to be printed before
// buf is used again.
const char* pText(double p, const char* format, const char* small, char* buf, size_t size) {
    if (p < 5e-5) return small;
    std::snprintf(buf, size, format, p);
    return buf;
}

// The best tree: the first strictly shortest.
uint32_t bestTree(const PScoresWork& w) {
    uint32_t best = 0;
    for (uint32_t p = 1; p < w.lengths.size(); p++)
        if (w.lengths[p] < w.lengths[best]) best = p;
    return best;
}

// Row p of a matrix stored tree after tree: with 50 characters, tree 2 starts at entry 100.
const double* lengthsOf(const PScoresWork& w, uint32_t p) {
    return w.charLen.data() + size_t(p) * w.chars.size();
}

// Rows in tree order, or by ascending length with sortTrees.
std::vector<uint32_t> rowOrder(const PScoresWork& w, bool sorted) {
    std::vector<uint32_t> order(w.lengths.size());
    std::iota(order.begin(), order.end(), 0u);
    // A stable sort leaves equally long trees in tree order, so the best tree, being the first of
    // the shortest, also heads the sorted table.
    if (sorted)
        std::stable_sort(order.begin(), order.end(),
                         [&w](uint32_t a, uint32_t b) { return w.lengths[a] < w.lengths[b]; });
    return order;
}

int khTest(const PScoresWork& w, uint32_t best, const std::vector<uint32_t>& order) {
    const uint32_t n = uint32_t(w.chars.size());
    myprintf("\nKishino-Hasegawa test:\n");
    myprintf("                              Length\n");
    myprintf("    Tree        Length          diff    s.d.(diff)         t       P*\n");
    tableLine(69, 2);
    char buf[32];
    for (const uint32_t p : order) {
        if (p == best) {
            myprintf("%8d%14s%14s\n", w.treeNumbers[p], treeScoreToString(w.lengths[p], 13), "(best)");
        } else {
            const KHStats s = khStats(lengthsOf(w, best), lengthsOf(w, p), n, w.lengths[p] - w.lengths[best]);
            myprintf("%8d%14s", w.treeNumbers[p], treeScoreToString(w.lengths[p], 13));
            myprintf("%14s", scoreToString(s.diff, 4, 13, int(pars.scoreDecimals)));
            myprintf("%14.5f%10.4f%8s%c\n", s.sd, s.t, pText(s.p, "%8.4f", " <0.0001", buf, sizeof buf),
                     s.p < 0.05 ? '*' : ' ');
        }
        if (getAbortedStatus()) return -1;
    }
    myprintf(
        "\n * \bProbability of getting a more extreme T-value under the null hypothesis of no difference "
        "between the two trees (two-tailed test).  Asterisked values in table (if any) indicate "
        "significant difference at P < 0.05.\n");
    return 0;
}

void printDetails(const DataInfo* data, const PScoresWork& w, uint32_t best, uint32_t p,
                  const NonparStats& s) {
    myprintf("\nComparison of tree %d (best) to tree %d:\n", w.treeNumbers[best], w.treeNumbers[p]);
    // The code below needs a kept difference: the sign statistic divides by s.n.
    if (s.n == 0) {
        myprintf("\n   All characters have same length on both trees.\n");
        return;
    }
    char head[32];
    myprintf("\n%19c------ Changes ------%16c----- Ranks -----\n", ' ', ' ');
    myprintf("%-16s", "Character");
    std::snprintf(head, sizeof head, "Tree %d", w.treeNumbers[best]);
    myprintf("%12s", head);
    std::snprintf(head, sizeof head, "Tree %d", w.treeNumbers[p]);
    myprintf("%12s", head);
    myprintf("  Difference    Positive Negative\n");
    tableLine(73, 0);
    const int d = int(pars.scoreDecimals);
    const double* a = lengthsOf(w, best);
    const double* b = lengthsOf(w, p);
    // kept and rank run in parallel: entry i belongs to position kept[i] of both length rows, and
    // w.chars turns that position into the character's own index for the label.
    for (size_t i = 0; i < s.kept.size(); i++) {
        const uint32_t k = s.kept[i];
        const double x = b[k] - a[k];
        myprintf("%-16s", makeOutputCharLabel(data, w.chars[k], 16));
        myprintf("%12s", scoreToString(a[k], 4, 12, d));
        myprintf("%12s", scoreToString(b[k], 4, 12, d));
        myprintf("%12s", fltScoreToStr(x, 11, d));
        if (x > 0)
            myprintf("%11.3g\n", s.rank[i]);
        else
            myprintf("%20.3g\n", -s.rank[i]);
    }
    tableLine(73, 0);
    myprintf("Totals%46s", scoreToString(s.sumX, 4, 0, d));
    myprintf("%11g%9g\n", s.rPlus, -s.rMinus);
    myprintf("\n   Templeton (Wilcoxon signed-ranks) test:\n");
    myprintf("      N = %d\n", int(s.n));
    myprintf("      Test statistic (T) = %g\n", std::min(s.rPlus, s.rMinus));
    myprintf("      P ");
    if (s.p < 5e-5)
        myprintf("< 0.0001");
    else
        myprintf("= %.4f", s.p);
    if (s.p < 0.05) myprintf("*");
    myprintf(" (\bnormal approximation with z = %f", s.z);
    if (s.n < 26) myprintf("; consult a table for exact significance level");
    myprintf(")\n");
    myprintf("\n   Winning-sites (sign) test:\n");
    myprintf("      N = %d\n", int(s.n));
    myprintf("      Number of positive differences = %d\n", int(s.nPos));
    myprintf("      Number of negative differences = %d\n", int(s.nNeg));
    myprintf("      Test statistic = %f\n", double(s.nPos) / double(s.n));
    myprintf("      P ");
    if (s.signP < 5e-5)
        myprintf("< 0.0001");
    else
        myprintf("= %.4f", s.signP);
    if (s.signP < 0.05) myprintf("*");
    if (s.n < 31)
        myprintf(" (exact binomial test)\n");
    else
        myprintf(" (normal approximation with z = %f)\n", s.signZ);
}

int nonparTests(const DataInfo* data, const PScoresWork& w, uint32_t best,
                const std::vector<uint32_t>& order) {
    const uint32_t n = uint32_t(w.chars.size());
    if (pars.testDetails)
        for (const uint32_t p : order) {
            if (p == best) continue;
            printDetails(data, w, best, p,
                         nonparStats(lengthsOf(w, best), lengthsOf(w, p), n, w.scoreEpsilon));
            if (getAbortedStatus()) return -1;
        }
    myprintf("\nTempleton (Wilcoxon signed-ranks) and winning-sites (sign) tests:\n\n");
    myprintf("                        ----------- Templeton -----------  -- Winning-sites --\n");
    myprintf("    Tree        Length   Rank sums*    N        z     P**    counts       P**\n");
    tableLine(76, 2);
    char buf[32];
    for (const uint32_t p : order) {
        if (p == best) {
            myprintf("%8d%14s%12s\n", w.treeNumbers[p], treeScoreToString(w.lengths[p], 13), "(best)");
        } else {
            myprintf("%8d%14s", w.treeNumbers[p], treeScoreToString(w.lengths[p], 13));
            const NonparStats s = nonparStats(lengthsOf(w, best), lengthsOf(w, p), n, w.scoreEpsilon);
            if (s.n == 0) {
                myprintf("%12.1f%6d%8c%8c %10d%10c\n", 0.0, 0, '-', '-', 0, '-');
                myprintf("%34.1f%33d\n", 0.0, 0);
            } else {
                myprintf("%12.1f%6d%9.4f", s.rPlus, int(s.n), s.z);
                myprintf("%8s", pText(s.p, "%8.4f", " <0.0001", buf, sizeof buf));
                myprintf("%c%9d", s.p < 0.05 ? '*' : ' ', int(s.nPos));
                myprintf("%10s", pText(s.signP, "%10.4f", "   <0.0001", buf, sizeof buf));
                myprintf("%c\n", s.signP < 0.05 ? '*' : ' ');
                // The second line of the row: 34 columns reach the end of the rank sums and 33
                // more (6 + 9 + 8 + 1 + 9) the end of the counts, so the negative values stand
                // under the positive ones.
                myprintf("%34.1f%33d\n", -s.rMinus, -int(s.nNeg));
            }
        }
        if (getAbortedStatus()) return -1;
    }
    myprintf("\n  * \bWilcoxon signed-ranks test statistic is the smaller of the absolute values of the two "
             "rank sums.\n");
    myprintf(
        " ** \bApproximate probability of getting a more extreme test statistic under the null hypothesis "
        "of no difference between the two trees (two-tailed test).  ");
    myprintf("Asterisked values in table (if any) indicate significant difference at P < 0.05.  Consult a "
             "table for critical values of Wilcoxon rank sum when N is 25 or less.\n");
    return 0;
}

} // namespace

// Paired t test on other - best. The squares are taken about diff / n, so diff must be the sum of
// the per-character differences. For differences 1, 0, 1, 0 the mean is 0.5, the sum of squares 1
// and v 1/3, which gives sd = sqrt(4/3) = 1.155 and t = 1.732, the same as |diff| / sd.
KHStats khStats(const double* best, const double* other, uint32_t n, double diff) {
    KHStats s{diff, 0, 0, 1};
    // One character leaves no degree of freedom, and none would divide by zero; t = 0 and P = 1
    // then stand for no evidence of a difference.
    if (n < 2) return s;
    const double mean = diff / n;
    double sum = 0;
    for (uint32_t k = 0; k < n; k++) {
        const double x = (other[k] - best[k]) - mean;
        sum += x * x;
    }
    // Equal differences at every character have no variance to divide by, so sd, t and P keep
    // their starting values even when diff is not 0.
    if (sum > kTinyVariance) {
        const double v = sum / (n - 1);
        s.t = std::fabs(mean) / std::sqrt(v / n);
        s.sd = std::sqrt(v * n);
        s.p = studentTP(s.t, n - 1);
    }
    return s;
}

int compareDiffs(double a, double b) {
    const double x = std::fabs(a), y = std::fabs(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Ranks the kept differences by size and splits the rank sum by sign. For differences 1, -1, 2, 1
// the three of size 1 share rank 2 and the 2 gets rank 4, so rPlus = 8, rMinus = 2 and tieSum =
// 24. The variance is 7.5 - 0.5 = 7, and z = (2 - 5) / sqrt(7) = -1.134.
NonparStats nonparStats(const double* best, const double* other, uint32_t n, double epsilon) {
    NonparStats s;
    std::vector<double> diffs;
    for (uint32_t k = 0; k < n; k++) {
        const double x = other[k] - best[k];
        if (std::fabs(x) <= epsilon) continue;
        diffs.push_back(x);
        s.kept.push_back(k);
        s.sumX += x;
    }
    s.n = uint32_t(diffs.size());
    s.rank.assign(s.n, 0);
    if (s.n == 0) return s;
    std::vector<uint32_t> order(s.n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&diffs](uint32_t a, uint32_t b) { return compareDiffs(diffs[a], diffs[b]) < 0; });
    for (uint32_t a = 0; a < s.n;) {
        uint32_t b = a;
        // Each member is compared with the first of its group, not with its neighbour, so a chain
        // of tiny gaps cannot stretch a group beyond 1e-12.
        const double first = std::fabs(diffs[order[a]]);
        while (b + 1 < s.n && std::fabs(diffs[order[b + 1]]) - first <= 1e-12)
            b++;
        const double g = double(b - a + 1);
        // Tied entries share the mean of the 1-based ranks they cover, which keeps rPlus + rMinus
        // at N(N + 1) / 2.
        const double rank = (double(a + 1) + double(b + 1)) / 2;
        if (g > 1) s.tieSum += (g - 1) * g * (g + 1);
        for (uint32_t i = a; i <= b; i++) {
            const uint32_t j = order[i];
            s.rank[j] = rank;
            if (diffs[j] > 0) {
                s.rPlus += rank;
                s.nPos++;
            } else {
                s.rMinus += rank;
                s.nNeg++;
            }
        }
        a = b + 1;
    }
    const double N = s.n;
    const double t = std::min(s.rPlus, s.rMinus);
    const double var = N * (N + 1) * (2 * N + 1) / 24 - s.tieSum / 48;
    // The smaller rank sum cannot exceed the mean N(N + 1) / 4, so z is zero or negative; fabs and
    // the doubling below make P two-tailed.
    s.z = var > 0 ? (t - N * (N + 1) / 4) / std::sqrt(var) : 0;
    s.p = 2 * (1 - stdnormal_CDF(std::fabs(s.z)));
    if (s.n < 31) {
        s.signP = binomialTest(s.n, s.nPos);
    } else {
        // Continuity correction: the count moves half a step towards N / 2. With N = 40 and nPos =
        // 26 this gives 5.5 / 3.162 = 1.739.
        const double h = s.nPos > s.nNeg ? -0.5 : s.nPos < s.nNeg ? 0.5 : 0;
        s.signZ = std::fabs((s.nPos - N / 2 + h) / (0.5 * std::sqrt(N)));
        s.signP = 2 * (1 - stdnormal_CDF(s.signZ));
    }
    return s;
}

int pscoresTests(const DataInfo* data, const PScoresWork& work) {
    if (!(pars.KHTest || pars.nonparamTest) || work.lengths.size() < 2) return 0;
    if (work.chars.size() < 3) {
        myprintf("\nParsimony tests are not performed when there are fewer than 3 (included) characters.\n");
        return 0;
    }
    const uint32_t best = bestTree(work);
    const std::vector<uint32_t> order = rowOrder(work, gSortTreesByScore);
    // A stop in the first test also skips the second.
    if (pars.KHTest && khTest(work, best, order) != 0) return -1;
    if (pars.nonparamTest && nonparTests(data, work, best, order) != 0) return -1;
    return 0;
}
