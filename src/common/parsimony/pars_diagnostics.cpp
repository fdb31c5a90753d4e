/*
 * Turns the states reconstructed on a tree, and the step counts and bounds in ParsData, into
 * printed tables and distance matrices. The apomorphy lists go branch by branch and the change
 * lists character by character, but both take their branches from branchesOf and their amounts
 * from branchChange, which splits a change into the part along the branch and the part inside a
 * polymorphic tip. The diagnostics table needs no tree: it reads the counts of the tree last
 * scored with per-character steps, so that scoring must come first. getPDmatrix must fill the
 * matrix before doHomoplasyMatrix, which overwrites half of it with differences.
 */
#include "src/common/parsimony/pars_diagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/parsimony/pars_states.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/parsimony/pscores.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/data/criterion.h"
#include "src/common/trees/tree.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// snprintf with a null buffer and size 0 writes nothing and returns the length needed, so 0 gives
// 1 and 120 gives 3.
int digits(uint32_t n) {
    return std::snprintf(nullptr, 0, "%u", n);
}

// States are reconstructed as most-parsimonious sets, so that changes are
// counted in steps.
bool stepsCounted() {
    return currentTraits().mprSets;
}

// Keeps constant characters out of the apomorphy and change lists; the diagnostics table tests the
// flags itself because it also counts them.
bool listed(const DataInfo* data, uint32_t c) {
    return !(data->charFlags[c] & (kCharExcluded | kCharEliminated | kCharConstant));
}

// Decimals of a character's amounts: those of a real-valued step matrix.
int charDecimals(const DataInfo* data, uint32_t c) {
    if ((data->charFlags[c] & kCharBasicTypeMask) != kCharStepMatrix || data->userTypes == nullptr) return 0;
    const UserType* ut = data->userTypes[c];
    return ut != nullptr && ut->realValued ? ut->decimals : 0;
}

// Gives the states of node v as a bit set, bit i for state i. With mpr false it is the assignment
// used to measure change; with mpr true it is the whole most-parsimonious set, used only to decide
// whether a change is certain. Under likelihood mpr has no effect.
uint64_t setOf(const DataInfo* data, const TreeNode* v, int c, bool mpr) {
    // Under likelihood the estimated state is both the assignment and the set.
    if (!stepsCounted() && reconstructingByLikelihood()) return getStateBits(data, v, c);
    return getStatesOrMPRset(data, v, c, mpr);
}

// The sign test must come first: a negative number cast to unsigned would otherwise be compared as
// a huge value.
bool isTip(const Tree* tree, const TreeNode* v) {
    return v->number >= 0 && uint32_t(v->number) < tree->nTips;
}

// Splits the 64-bit set into the two 32-bit halves the formatters take. Tips go through
// tipStateString, which also gets the taxon and character. Two texts in use at once need two
// buffers.
const char* stateText(const Tree* tree, const DataInfo* data, const TreeNode* v, int c, uint64_t set,
                      char* buf) {
    const char* symbols = symbolsLoc(data, c);
    const uint32_t lo = uint32_t(set), hi = uint32_t(set >> 32);
    if (isTip(tree, v)) return tipStateString(lo, hi, symbols, data, v->number, c, false, buf);
    return stateString(lo, hi, symbols, buf);
}

// The state must lie in 0..63, since it becomes a shift count: state 3 gives the set 8.
const char* singleStateText(const DataInfo* data, int c, int state, char* buf) {
    const uint64_t m = uint64_t(1) << state;
    return stateString(uint32_t(m), uint32_t(m >> 32), symbolsLoc(data, c), buf);
}

// Returns buf itself, so the text lasts only until the buffer is used again.
const char* amountText(double x, int decimals, char* buf, size_t size) {
    std::snprintf(buf, size, "%.*f", decimals, x);
    return buf;
}

// The character's minimum chosen for the fit indices, its steps on the
// tree and its maximum; false when its bounds are not known.
bool charSteps(const DataInfo* data, uint32_t c, double* min, double* steps, double* max, double* range) {
    const ParsData* pd = data->parsData;
    // On this early return none of the outputs is written, so callers must test the result before
    // they read them.
    if (pd == nullptr || pd->exemplar == nullptr || pd->exemplar[c] < 0 || !pd->boundsValid) return false;
    // Counts and bounds are kept only at the exemplar. If characters 4 and 9 have the same pattern
    // and 4 is the exemplar, a query for 9 reads entry 4.
    const int32_t ex = pd->exemplar[c];
    *min = pars.minForFit ? pd->minStepsAlt[ex] : pd->minSteps[ex];
    *range = pd->minStepsAlt[ex];
    *steps = pd->treeSteps[ex];
    *max = pd->maxSteps[ex];
    return *max < kNoScore;
}

// Both nodes are borrowed from the tree, so a Branch must not outlive it or a rearrangement of it.
struct Branch {
    TreeNode* upper;
    TreeNode* lower;
    bool open; // the basal branch of an unrooted tree
};

std::vector<Branch> branchesOf(Tree* tree) {
    // The loop follows the next links, so the sequence has to be renewed before the walk.
    setTraversalSeq(tree);
    std::vector<Branch> out;
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        bool open = false;
        // A node for which no parent is found, such as the top of the tree, adds no branch.
        TreeNode* p = findUnrootedParent(tree, v, &open);
        if (p != nullptr) out.push_back({p, v, open});
    }
    return out;
}

// Widest maxSteps text over the listed characters (12 for a 0), widest
// character label, and whether some length may be underestimated.
void charWidths(const DataInfo* data, int* labelLen, int* stepsLen, bool* anyExtra) {
    const ParsData* pd = data->parsData;
    *labelLen = *stepsLen = 0;
    *anyExtra = false;
    // The widths stay 0 here and the callers' minimums take over: 9 columns for the label and 7
    // for the steps.
    if (!stepsCounted() || pd == nullptr) return;
    char buf[64];
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        // Only exemplars own bounds, so duplicates and unpacked characters (-1) are passed over.
        if (pd->exemplar[c] != int32_t(c)) continue;
        *labelLen = std::max(*labelLen, int(std::strlen(makeOutputCharLabel(data, int(c), 0))));
        // A constant character may still widen the label column, but not the steps column.
        if (data->charFlags[c] & kCharConstant) continue;
        const double m = pd->maxSteps[c];
        *stepsLen = std::max(
            *stepsLen, m == 0 ? 12 : int(std::strlen(amountText(m, charDecimals(data, c), buf, sizeof buf))));
        // The cast matters: 1e37 has no exact float form, so comparing the stored float with the
        // double constant would never match.
        if (pd->extraLen[c] == float(kNoScore)) *anyExtra = true;
    }
}

uint32_t longestTaxonLabel(const DataInfo* data) {
    uint32_t n = 0;
    for (uint32_t t = 0; t < data->nActive; t++)
        n = std::max<uint32_t>(n, uint32_t(std::strlen(getTaxLabel(data, int(t)))));
    return n;
}

// True when rows for change within polymorphic tips may occur; the callers then reserve extra
// columns.
bool polyColumn(const DataInfo* data) {
    return stepsCounted() && data->hasPolyCells && pars.msTaxa != kMsTaxaUncertain;
}

// The result may be the literal "n/a" instead of buf, so callers must use the returned pointer.
const char* ciText(const DataInfo* data, uint32_t c, char* buf, size_t size) {
    double mn, s, mx, r;
    if (!charSteps(data, c, &mn, &s, &mx, &r)) return "n/a";
    return fitMeasureToStr(calc1CI(mn, s), buf, size, 3);
}

} // namespace

// Returns direct plus withinTip. direct is the cost between the closest states of the two ends;
// withinTip is the extra change needed to hold several states in a polymorphic tip, and is 0 for
// internal nodes and whenever steps are not counted.
double branchChange(const Tree* tree, const DataInfo* data, const TreeNode* upper, const TreeNode* lower,
                    int c, double* direct, double* withinTip) {
    const uint64_t a = setOf(data, lower, c, false), b = setOf(data, upper, c, false);
    float cost = 0;
    int z = -1;
    // An end that may have any state forces no change, so the cost stays 0 and z stays -1.
    if (a != kAnyState && b != kAnyState) z = findClosestState(a, b, c, data, lower, &cost);
    *direct = cost;
    *withinTip = 0;
    const int p = isTip(tree, lower) ? termPoly(data, lower, c, a) : 0;
    if (p > 0 && stepsCounted()) {
        const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
        // For ordered kinds the tip must span its whole range: the set 10110 in binary has lowest
        // state 1 and highest 4, so the cost is that from 1 to 4. The bit scans need a nonzero
        // set. Other types count one change per state beyond the first, so p = 3 gives 2; a
        // step-matrix character also ends there when no closest state was found (z = -1).
        if (type == kCharOrdered || type == kCharIrreversible || type == kCharDollo)
            *withinTip = stateDiff(data, __builtin_ctzll(a), 63 - __builtin_clzll(a), c);
        else if (type == kCharStepMatrix && z >= 0)
            *withinTip = polyTipCost(data, c, z, a); // from the state the branch reaches
        else
            *withinTip = p - 1;
    }
    return *direct + *withinTip;
}

// Returns 0 when done, or 2 when the user aborts. Every exit clears the status text.
int showApoLists(Tree* tree, DataInfo* data) {
    const int width = getOutputLineLength();
    const int D = digits(2 * data->nActive);
    const int L0 = int(longestTaxonLabel(data));
    const int L = std::max(L0, 9);
    const int T = std::min(L, 32);
    const int extra = L > 32 ? L - 32 : 0;
    int Lc, S;
    bool anyExtra;
    charWidths(data, &Lc, &S, &anyExtra);
    const bool pars0 = stepsCounted();
    const bool poly = polyColumn(data);
    const int W = std::max(S + 1, 7);
    int K = Lc < 10 ? 9 : Lc;
    int E = D + std::min(std::max(T, D + 5) + 5, 37) + 23 + (poly ? 11 : 0) + (pars0 ? W : 0) + K;
    // Only the character column gives way on a narrow page, and never below the digits of the
    // largest character number. With E = 90, width 80 and K = 25, K becomes 15. E is then set to
    // the page width so that no spare columns are handed out below.
    if (E > width) {
        K = std::max(digits(data->nchar), K - (E - width));
        E = width;
    }
    // Taxon labels get up to 32 columns, and longer ones share what is left of the line: a longest
    // label of 40 with E = 75 on a page of 80 gives 32 + 5 = 37.
    int N = std::max(D + 5, std::min(L0, 32));
    if (extra > 0 && E < width) N += std::min(width - E, extra);
    // The width of the branch prefix printed below: D + 5 for the upper label, 3 for the arrow, N
    // for the lower label and 3 single spaces. Later changes on the same branch are indented by
    // it.
    const int I = N + D + 11;
    setStatusText("Outputting apomorphy lists...");
    myprintf("\nApomorphy lists:\n\n");
    myprintf("%*s%*s%-*s", D + 10, "Branch", N + 1, " ", K, "Character");
    if (pars0) myprintf("%*s      CI", W, "Steps");
    myprintf("   Change\n");
    // The rule takes its length from the header, so it must be drawn straight after that line.
    tableLine(getLastLineLength() + (poly ? 11 : 0), 0);
    char up[128], low[128], s1[80], s2[80], amt[64], ci[32];
    for (const Branch& br : branchesOf(tree)) {
        if (getAbortedStatus()) {
            clearStatusText();
            return 2;
        }
        makeNodeLabel(br.upper, tree, data, up, sizeof up);
        makeNodeLabel(br.lower, tree, data, low, sizeof low);
        myprintf("%*s %s %-*s ", D + 5, up, br.open ? "<->" : "-->", N, low);
        bool any = false;
        for (uint32_t c = 0; c < data->nchar; c++) {
            if (!listed(data, c)) continue;
            double direct, within;
            const double amount = branchChange(tree, data, br.upper, br.lower, int(c), &direct, &within);
            // Written as a negated test so that a NaN amount is skipped as well.
            if (!(amount > 0)) continue;
            if (any) myprintf("%*s", I, " ");
            any = true;
            myprintf("%-*s", K, makeOutputCharLabel(data, int(c), K));
            if (pars0) {
                const uint64_t lowerSet = setOf(data, br.lower, int(c), false);
                const int p = termPoly(data, br.lower, int(c), lowerSet);
                myprintf("%*s", W, amountText(amount, charDecimals(data, c), amt, sizeof amt));
                // The mark column is printed for every row, blank or not, to keep the CI column
                // aligned. A plus needs more than two states in the tip.
                myprintf("%c", anyExtra && p > 2 ? '+' : ' ');
                myprintf("%7s", ciText(data, c, ci, sizeof ci));
            }
            const uint64_t a = setOf(data, br.upper, int(c), false), b = setOf(data, br.lower, int(c), false);
            // If the full sets of the two ends share no state, every reconstruction changes on
            // this branch and the arrow is double: {0} to {1} is certain, while {0,1} to {1} is
            // not.
            const bool sure =
                (setOf(data, br.upper, int(c), true) & setOf(data, br.lower, int(c), true)) == 0;
            const char* arrow = br.open ? (sure ? "<=>" : "<->") : (sure ? "==>" : "-->");
            myprintf("  \b%s %s ", stateText(tree, data, br.upper, int(c), a, s1), arrow);
            myprintf("%s\n", stateText(tree, data, br.lower, int(c), b, s2));
        }
        // The branch label was printed before it was known whether anything changes, so a branch
        // without changes has to withdraw it.
        if (!any) cancelPendingOutput();
    }
    clearStatusText();
    return 0;
}

namespace {

// Prints the changes of one character and returns whether there were any. A polymorphic tip can
// take two rows: the change along the branch to a single state z, then the change from z to the
// tip's full set. The caller has already printed the character label, so only later rows are
// indented.
bool show1ChangeList(Tree* tree, DataInfo* data, int c, int labelWidth, int nodeWidth, int indent,
                     int stepsWidth, bool anyExtra) {
    bool printed = false;
    const bool pars0 = stepsCounted();
    const int d = charDecimals(data, uint32_t(c));
    char up[128], low[128], s1[80], s2[80], amt[64], text[300];
    for (const Branch& br : branchesOf(tree)) {
        double direct, within;
        // The returned total is not needed, since the two parts get rows of their own.
        branchChange(tree, data, br.upper, br.lower, c, &direct, &within);
        const uint64_t a = setOf(data, br.upper, c, false), b = setOf(data, br.lower, c, false);
        float cost = 0;
        // Here a is the upper set and b the lower, the reverse of branchChange; the call still
        // passes the lower set first, so z is the same state.
        const int z = a != kAnyState && b != kAnyState ? findClosestState(b, a, c, data, br.lower, &cost) : 0;
        const bool polyTip = isTip(tree, br.lower) && termPoly(data, br.lower, c, b) > 0;
        makeNodeLabel(br.upper, tree, data, up, sizeof up);
        makeNodeLabel(br.lower, tree, data, low, sizeof low);
        if (direct > 0) {
            if (printed) myprintf("%*s", indent, " ");
            printed = true;
            if (pars0) myprintf("%*s", stepsWidth, amountText(direct, d, amt, sizeof amt));
            const bool sure = (setOf(data, br.upper, c, true) & setOf(data, br.lower, c, true)) == 0;
            const char* arrow = br.open ? (sure ? "<=>" : "<->") : (sure ? "==>" : "-->");
            std::snprintf(text, sizeof text, "%s %s", up, stateText(tree, data, br.upper, c, a, s1));
            myprintf("    %*s %s ", labelWidth + 2, text, arrow);
            myprintf("\b%s %s\n",
                     polyTip ? singleStateText(data, c, z, s2) : stateText(tree, data, br.lower, c, b, s2),
                     low);
        }
        // Starts from z, the state the row above ended in, so that the two rows read as one path.
        // If there was no direct change, this is the first row and takes no indent.
        if (polyTip && within > 0) {
            if (printed) myprintf("%*s", indent, " ");
            printed = true;
            const int p = termPoly(data, br.lower, c, b);
            if (pars0) {
                myprintf("%*s", stepsWidth, amountText(within, d, amt, sizeof amt));
                if (anyExtra) myprintf("%c", p >= 3 ? '+' : ' ');
            }
            if (!anyExtra) myprintf(" ");
            std::snprintf(text, sizeof text, "%*s %s", nodeWidth, "", singleStateText(data, c, z, s1));
            myprintf("   %*s %s \b", nodeWidth + 2, text, "-->");
            myprintf("%s", stateText(tree, data, br.lower, c, b, s2));
            myprintf(" \bwithin %s\n", low);
        }
    }
    return printed;
}

} // namespace

// Returns 0 when done, or 2 on an abort. Each character's label and CI are printed first, and
// show1ChangeList continues on that same line.
int showChangeLists(Tree* tree, DataInfo* data) {
    const int width = getOutputLineLength();
    const int D = digits(data->nActive);
    const int L = int(longestTaxonLabel(data));
    int T = std::min(std::max(L, 9), 32);
    const bool poly = polyColumn(data);
    const bool pars0 = stepsCounted();
    const int H = std::max(D + 5, T) + D + 24 + (poly ? 12 : 0);
    int Lc, S;
    bool anyExtra;
    charWidths(data, &Lc, &S, &anyExtra);
    const int W = std::max(S + 1, 7);
    int K = Lc < 10 ? 9 : Lc;
    int total = H + W + K;
    // As in the apomorphy lists, the label column shrinks first, and setting total to the page
    // width rules out widening the taxon column afterwards.
    if (total > width) {
        K = std::max(digits(data->nchar), K - (total - width));
        total = width;
    }
    // With a longest label of 45, total 70 and a page of 80, the smaller of 10 and 13 is added and
    // T becomes 42.
    if (L > 32 && total < width) T += std::min(width - total, std::max(L, 9) - 32);
    setStatusText("Outputting change lists...");
    myprintf("\nCharacter change lists:\n\n");
    myprintf("%-*s", K, "Character");
    if (pars0) myprintf("    CI%*s", W, "Steps");
    myprintf("%*sChanges\n", D + 10, "");
    tableLine(T + (poly ? 12 : 0) + getLastLineLength() + 1, 0);
    char ci[32];
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (!listed(data, c)) continue;
        if (getAbortedStatus()) {
            clearStatusText();
            return 2;
        }
        myprintf("%-*s", K, makeOutputCharLabel(data, int(c), K));
        if (pars0) {
            double mn, s, mx, r;
            // Each of the three forms fills six columns, which the indent of K + 6 passed below
            // relies on. With no steps the ratio has no meaning, so the space is left blank.
            if (!charSteps(data, c, &mn, &s, &mx, &r))
                myprintf("   n/a");
            else if (s == 0)
                myprintf("      ");
            else
                myprintf(" %5s", fitMeasureToStr(calc1CI(mn, s), ci, sizeof ci, 3));
        }
        // When nothing was listed, the pending label and CI are dropped with the line.
        if (!show1ChangeList(tree, data, int(c), T, D + 5, pars0 ? K + 6 : K, W, anyExtra))
            cancelPendingOutput();
    }
    clearStatusText();
    return 0;
}

// Prints one row of step counts and fit measures per included, varying character. Returns 0, or 2
// on an abort.
int showCharDiagnostics(DataInfo* data) {
    const int width = getOutputLineLength();
    int Lc, S;
    bool anyExtra;
    charWidths(data, &Lc, &S, &anyExtra);
    int labelWidth = Lc < 10 ? 9 : Lc;
    const int nw = std::max(S + 1, 7);
    // The row needs the label, four number columns and 31 columns of measures. With a label of 30
    // and nw = 7 that makes 89, so a page of 80 cuts the label to 21.
    if (labelWidth + 4 * nw + 31 > width)
        labelWidth = std::max(digits(data->nchar), labelWidth - (labelWidth + 4 * nw + 31 - width));
    setStatusText("Outputting character diagnostics...");
    myprintf("\nCharacter diagnostics:\n\n");
    myprintf("%*s%*s%*s%*s%*s%*s\n", labelWidth, " ", nw, " ", nw, "Min", nw, "Tree", nw, "Max", 31, "G-");
    myprintf("%-*s%*s%*s%*s%*s%s", labelWidth, "Character", nw, "Range", nw, "steps", nw, "steps", nw,
             "steps", "     CI    RI    RC    HI   fit\n");
    tableLine(getLastLineLength(), 0);
    const ParsData* pd = data->parsData;
    uint32_t constant = 0;
    char b[5][32], t1[64], t2[64], t3[64], t4[64];
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        // Constant characters are counted before they are skipped, for the note under the table.
        if (data->charFlags[c] & kCharConstant) {
            constant++;
            continue;
        }
        if (getAbortedStatus()) {
            clearStatusText();
            return 2;
        }
        double mn, s, mx, rmin;
        const bool known = charSteps(data, c, &mn, &s, &mx, &rmin);
        const bool asym = (data->charFlags[c] & kCharBasicTypeMask) == kCharStepMatrix &&
                          data->userTypes != nullptr && data->userTypes[c] != nullptr &&
                          data->userTypes[c]->asymmetric;
        const bool stm = (data->charFlags[c] & kCharBasicTypeMask) == kCharStepMatrix;
        double ci, ri, rc, hi, gfit;
        // Negative values are codes, not measures: -1 where no steps leave the ratio undefined, -2
        // where a measure is unavailable, as when the bounds are unknown.
        if (known && s != 0) {
            ci = calc1CI(mn, s);
            ri = calc1RI(mn, s, mx);
            // The sign test keeps codes out of the product; two codes of -1 would otherwise
            // multiply to a seemingly perfect 1.
            rc = ci >= 0 && ri >= 0 ? ci * ri : -1;
            // Uses the range minimum whatever minForFit says, so HI need not be 1 - CI: with
            // minimum 2, range minimum 1 and 4 steps, CI is 0.5 and HI 0.75.
            hi = 1 - calc1CI(rmin, s);
            gfit = asym ? -2 : calc1GFit(rmin, s);
        } else if (known) {
            ci = ri = rc = hi = -1;
            gfit = stm ? -2 : -1;
        } else {
            ci = ri = rc = hi = gfit = -2;
        }
        const int d = charDecimals(data, c);
        const int32_t ex = pd != nullptr ? pd->exemplar[c] : -1;
        // Looks at the exemplar, where extraLen is kept. Once some character needs a plus, the
        // others get a space in its place so that the digits stay aligned.
        const bool under = anyExtra && ex >= 0 && pd->extraLen[ex] == float(kNoScore);
        myprintf("%-*s", labelWidth, makeOutputCharLabel(data, int(c), labelWidth));
        // known implies that parsData exists and ex is not negative, which makes the read of
        // minSteps[ex] valid.
        if (known) {
            std::snprintf(t1, sizeof t1, "%.*f", d, rmin);
            std::snprintf(t2, sizeof t2, "%.*f", d, double(pd->minSteps[ex]));
        } else {
            std::snprintf(t1, sizeof t1, "n/a");
            std::snprintf(t2, sizeof t2, "n/a");
        }
        std::snprintf(t3, sizeof t3, "%.*f%s", d, known ? s : 0.0, anyExtra ? (under ? "+" : " ") : "");
        std::snprintf(t4, sizeof t4, "%.*f%s", d, known ? mx : 0.0, anyExtra ? (under ? "+" : " ") : "");
        myprintf("%*s%*s%*s%*s", nw, t1, nw, t2, nw, t3, nw, t4);
        myprintf(" %6s%6s%6s%6s%6s\n", fitMeasureToStr(ci, b[0], 32, 3), fitMeasureToStr(ri, b[1], 32, 3),
                 fitMeasureToStr(rc, b[2], 32, 3), fitMeasureToStr(hi, b[3], 32, 3),
                 fitMeasureToStr(gfit, b[4], 32, 3));
    }
    if (constant > 0)
        myprintf("(%u constant %s not shown)\n", constant, constant == 1 ? "character" : "characters");
    clearStatusText();
    return 0;
}

// Fills an n by n matrix for the active taxa with observed distances below the diagonal and path
// distances along the tree above it; the diagonal is not written. sum receives the total of path
// minus observed, ratio that total over the observed total, and max the longest path. Returns 1,
// or 0 with ratio -1 when all observed distances are zero.
int getPDmatrix(Tree* tree, DataInfo* data, float* matrix, double* sum, double* ratio, double* max) {
    setStatusText("Computing patristic distances...");
    const uint32_t n = data->nActive;
    std::vector<uint32_t> chars;
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
        // Dollo and irreversible characters take part even without the pack mark.
        if ((data->charFlags[c] & kCharPackMark) || type == kCharDollo || type == kCharIrreversible)
            chars.push_back(c);
    }
    setTraversalSeq(tree);
    // Branch values, per record.
    std::vector<double> value(tree->capacityNodes, 0.0), depth(tree->capacityNodes, 0.0);
    std::vector<TreeNode*> tipOf(n, nullptr);
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        // The side arrays are indexed by a node's place in the tree's node array, hence their size
        // of capacityNodes.
        const size_t i = size_t(v - tree->nodes);
        if (isTip(tree, v)) tipOf[size_t(v->number)] = v;
        // The root has no branch above it and keeps depth 0.
        if (v->anc == nullptr) continue;
        double x = 0;
        for (const uint32_t c : chars)
            x += data->weights[c].wt * dBetweenStates(data, setOf(data, v, int(c), false),
                                                      setOf(data, v->anc, int(c), false), int(c));
        value[i] = x;
        // Relies on the sequence visiting an ancestor before its descendants: a node 2 below one
        // at depth 3 gets 5 only if the 3 is already stored.
        depth[i] = depth[size_t(v->anc - tree->nodes)] + x;
    }
    // The set a missing tip takes: its neighbour's.
    auto tipSet = [&](const TreeNode* v, uint32_t c) {
        uint64_t s = setOf(data, v, int(c), false);
        if (s != kAnyState) return s;
        const TreeNode* nb = v->anc;
        // An unnumbered root of an unrooted tree does not count as a neighbour, so the search
        // crosses it to its first other child: with children v, w and x, v takes its set from w.
        // Only this one neighbour is asked; if it may also have any state, the set stays open.
        if (nb == tree->root && !(tree->flags & TREE_ROOTED) && nb->number < 0)
            nb = nb->firstChild != v ? nb->firstChild : v->nextSib;
        return nb != nullptr ? setOf(data, nb, int(c), false) : s;
    };
    double sumObs = 0;
    *sum = 0;
    *max = 0;
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = 0; j < i; j++) {
            const TreeNode* a = tipOf[i];
            const TreeNode* b = tipOf[j];
            // A taxon that is not on the tree leaves its cells and the sums untouched.
            if (a == nullptr || b == nullptr) continue;
            double obs = 0;
            for (const uint32_t c : chars)
                obs += data->weights[c].wt * dBetweenStates(data, tipSet(a, c), tipSet(b, c), int(c));
            // The path: up from both ends to their first common node.
            std::vector<const TreeNode*> upA;
            // The list begins with a itself, so that the common node may also be one of the two
            // ends.
            for (const TreeNode* v = a; v != nullptr; v = v->anc)
                upA.push_back(v);
            const TreeNode* common = b;
            while (common != nullptr && std::find(upA.begin(), upA.end(), common) == upA.end())
                common = common->anc;
            // The stretch from the root to the common node is in both depths and is taken off
            // twice: depths 5 and 7 with the common node at 2 give 5 + 7 - 4 = 8.
            const double pat = common == nullptr
                                   ? 0
                                   : depth[size_t(a - tree->nodes)] + depth[size_t(b - tree->nodes)] -
                                         2 * depth[size_t(common - tree->nodes)];
            // i is greater than j, so this is the lower triangle and the next line the upper. With
            // n = 5, i = 3 and j = 1, the observed value goes to entry 16 and the path to entry 8.
            matrix[size_t(i) * n + j] = float(obs);
            matrix[size_t(j) * n + i] = float(pat);
            sumObs += obs;
            *sum += pat - obs;
            *max = std::max(*max, pat);
        }
    clearStatusText();
    // Without any observed distance the ratio would divide by zero.
    if (sumObs == 0) {
        *ratio = -1;
        return 0;
    }
    *ratio = *sum / sumObs;
    return 1;
}

// Expects the matrix as getPDmatrix leaves it and replaces the upper triangle with path minus
// observed distance. A second call on the same matrix would subtract the observed distances again.
void doHomoplasyMatrix(DataInfo* data, float* matrix) {
    setStatusText("Outputting homoplasy matrix...");
    const uint32_t n = data->nActive;
    double largest = 0;
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = i + 1; j < n; j++) {
            // A path of 8 over an observed distance of 6 leaves a homoplasy of 2. The observed
            // half is kept.
            const double h = double(matrix[size_t(i) * n + j]) - double(matrix[size_t(j) * n + i]);
            matrix[size_t(i) * n + j] = float(h);
            largest = std::max(largest, h);
        }
    // Fractions are shown only when scores are real-valued; whole steps need none.
    const int decimals = pars.realValued ? int(pars.scoreDecimals) : 0;
    // The width depends on the largest difference, so all of them must be computed before the
    // first row is printed.
    const int colWidth = getColumnWidth(largest, decimals, n) + 2;
    const int labelWidth = int(std::min<uint32_t>(longestTaxonLabel(data), 32));
    const int numWidth = digits(n);
    myprintf("\nPairwise homoplasy matrix:\n\n");
    myprintf("%*s", numWidth + 1 + labelWidth, "");
    for (uint32_t j = 0; j < n; j++)
        myprintf("%*u", colWidth, j + 1);
    putNewline();
    for (uint32_t i = 0; i < n; i++) {
        myprintf("%*u %-*.*s", numWidth, i + 1, labelWidth, labelWidth, getTaxLabel(data, int(i)));
        // The table is printed as a lower triangle, but its values are stored in the upper one,
        // hence the swapped indices in the read below.
        for (uint32_t j = 0; j <= i; j++) {
            if (j == i)
                myprintf("%*s", colWidth, "-");
            else
                myprintf("%*.*f", colWidth, decimals, double(matrix[size_t(j) * n + i]));
        }
        putNewline();
    }
    clearStatusText();
}
