/*
 * Scores Dollo characters as independent binary columns, one for each step between neighbouring
 * states. dolloPrepareChar records a character's width and direction, dolloPackFinish then lays
 * out the columns and writes the tip rows, and dolloLength fills the interior rows from the tips
 * up and places the single gain of each column. The arrays live in the DolloClass inside ParsData,
 * so each scoring call overwrites interior rows left by the one before.
 */
#include "src/common/parsimony/pars_dollo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/parsimony/pars_data.h"
#include "zek/base/memory.h"

namespace {

// Infinite, so adding steps leaves it unchanged and std::min drops it wherever a finite
// alternative exists.
constexpr double kNever = HUGE_VAL;

// The cell of taxon t (-1 the ancestor) as an interval of relative states,
// in the variant's order; false when missing.
bool relInterval(const DataInfo* data, int t, uint32_t c, int* lo, int* hi) {
    const ParsData* pd = data->parsData;
    if (isMissingOrGapMiss(data, t, int(c))) return false;
    const uint64_t m = getXijAsBits(data, t, int(c), nullptr);
    // A set with every bit on says nothing about the state. An empty one must stop here too,
    // because the bit counts below are undefined for zero.
    if (m == ~uint64_t(0) || m == 0) return false;
    const int s0 = pd->lowState[c], w = pd->dol.width[c];
    // Only the lowest and highest states matter, so a polymorphic cell with relative states 0 and
    // 2 reads as 0..2.
    int l = __builtin_ctzll(m) - s0, h = 63 - __builtin_clzll(m) - s0;
    // Reversal mirrors the interval and swaps its ends: with w = 3, states 0..1 become 2..3.
    if (pd->dol.down[c]) {
        const int nl = w - h, nh = w - l;
        l = nl;
        h = nh;
    }
    *lo = l;
    *hi = h;
    return true;
}

} // namespace

void dolloPrepareChar(DataInfo* data, uint32_t c, uint32_t width) {
    ParsData* pd = data->parsData;
    pd->dol.width[c] = uint8_t(width);
    pd->dol.down[c] = (data->charFlags[c] & kCharDown) ? 1 : 0;
}

// Frees the arrays of an earlier call first, so it can run again after the characters change.
// nChars stays 0 until all four allocations succeed, which makes dolloLength return 0 at once
// after a failure instead of using null arrays.
int dolloPackFinish(DataInfo* data) {
    ParsData* pd = data->parsData;
    DolloClass& d = pd->dol;
    d.chars = static_cast<int32_t*>(deallocArray(d.chars));
    d.present = static_cast<double*>(deallocArray(d.present));
    d.absent = static_cast<double*>(deallocArray(d.absent));
    d.need = static_cast<int32_t*>(deallocArray(d.need));
    d.nChars = 0;
    d.nCols = 0;
    std::vector<int32_t> list;
    for (uint32_t c = 0; c < pd->nChars; c++) {
        d.colBase[c] = -1;
        if (pd->exemplar[c] != int32_t(c) || (data->charFlags[c] & kCharBasicTypeMask) != kCharDollo)
            continue;
        // With width 0 there is nothing to gain or lose, so the character keeps colBase -1 and
        // stays off the list.
        if (d.width[c] == 0) continue;
        d.colBase[c] = int32_t(d.nCols);
        d.nCols += d.width[c];
        list.push_back(int32_t(c));
    }
    if (list.empty()) return 0;
    const uint32_t cells = pd->nNodes * d.nCols;
    d.chars = allocArrayOf<int32_t>(uint32_t(list.size()));
    d.present = allocArrayOf<double>(cells);
    d.absent = allocArrayOf<double>(cells);
    d.need = allocArrayOf<int32_t>(cells);
    if (d.chars == nullptr || d.present == nullptr || d.absent == nullptr || d.need == nullptr) return 1;
    std::copy(list.begin(), list.end(), d.chars);
    d.nChars = int32_t(list.size());
    // Tips (and the ancestor at node 0): column j holds the derived value
    // when the state lies above j.
    for (uint32_t node = 0; node <= pd->nTips; node++)
        for (int32_t c : list) {
            // A missing cell leaves known false and its columns free either way. With width 3, a
            // tip in relative state 2 must have columns 0 and 1 and must lack column 2; a tip with
            // 1..2 leaves column 1 open.
            int lo = 0, hi = d.width[c];
            const bool known = relInterval(data, int(node) - 1, uint32_t(c), &lo, &hi);
            for (int j = 0; j < d.width[c]; j++) {
                const size_t k = size_t(node) * d.nCols + size_t(d.colBase[c] + j);
                const bool mustHave = known && lo > j, mustLack = known && hi <= j;
                d.present[k] = mustLack ? kNever : 0;
                d.absent[k] = mustHave ? kNever : 0;
                d.need[k] = mustHave ? 1 : 0;
            }
        }
    return 0;
}

// Also releases colBase, width and down, the per-character arrays that dolloPackFinish uses but
// does not allocate.
void dolloFree(DolloClass* d) {
    d->chars = static_cast<int32_t*>(deallocArray(d->chars));
    d->colBase = static_cast<int32_t*>(deallocArray(d->colBase));
    d->width = static_cast<uint8_t*>(deallocArray(d->width));
    d->down = static_cast<uint8_t*>(deallocArray(d->down));
    d->present = static_cast<double*>(deallocArray(d->present));
    d->absent = static_cast<double*>(deallocArray(d->absent));
    d->need = static_cast<int32_t*>(deallocArray(d->need));
    d->nChars = 0;
    d->nCols = 0;
}

// Needs the tip rows from dolloPackFinish and an ops list in which children come before their
// parents, since each parent row is summed from finished child rows.
double dolloLength(DataInfo* data, const ParsOp* ops, uint32_t nOps, const int32_t* children, int32_t connA,
                   int32_t connB, bool perChar) {
    ParsData* pd = data->parsData;
    DolloClass& d = pd->dol;
    if (d.nChars == 0) return 0;
    const size_t n = d.nCols;
    for (uint32_t o = 0; o < nOps; o++) {
        const ParsOp& op = ops[o];
        double* P = d.present + size_t(op.parent) * n;
        double* A = d.absent + size_t(op.parent) * n;
        int32_t* R = d.need + size_t(op.parent) * n;
        std::fill(P, P + n, 0.0);
        std::fill(A, A + n, 0.0);
        std::fill(R, R + n, 0);
        for (int32_t k = 0; k < op.nChildren; k++) {
            const size_t ch = size_t(children[op.firstChild + k]) * n;
            for (size_t j = 0; j < n; j++) {
                // A child keeps the value or loses it on its own branch for 1 step. The loss is
                // ruled out when a tip below needs the value, because absent is then infinite.
                P[j] += std::min(d.present[ch + j], d.absent[ch + j] + 1);
                A[j] += d.absent[ch + j];
                R[j] += d.need[ch + j];
            }
        }
    }
    // The nodes of the tree, and its top: the node below the ancestor, or a
    // virtual node joining the two ends of the closing connection.
    std::vector<int32_t> nodes;
    for (uint32_t o = 0; o < nOps; o++) {
        nodes.push_back(ops[o].parent);
        for (int32_t k = 0; k < ops[o].nChildren; k++)
            nodes.push_back(children[ops[o].firstChild + k]);
    }
    const bool belowAncestor = connA >= 0 && connB == 0;
    const bool virtualTop = connA >= 0 && connB != 0;
    // Without a closing connection the last operation's parent is the top, which again relies on
    // the children-first order.
    const int32_t top = connA >= 0 ? connA : (nOps > 0 ? ops[nOps - 1].parent : -1);
    if (virtualTop) nodes.push_back(connB);
    double total = 0;
    for (int32_t ci = 0; ci < d.nChars; ci++) {
        const uint32_t c = uint32_t(d.chars[ci]);
        double steps = 0;
        int ancLo = 0, ancHi = 0;
        const bool ancKnown = belowAncestor && relInterval(data, -1, c, &ancLo, &ancHi);
        for (int j = 0; j < d.width[c]; j++) {
            const size_t col = size_t(d.colBase[c] + j);
            double topP, topA;
            int32_t topR;
            if (virtualTop) {
                const size_t a = size_t(connA) * n + col, b = size_t(connB) * n + col;
                topP = std::min(d.present[a], d.absent[a] + 1) + std::min(d.present[b], d.absent[b] + 1);
                topA = d.absent[a] + d.absent[b];
                topR = d.need[a] + d.need[b];
            } else {
                const size_t a = size_t(top) * n + col;
                topP = d.present[a];
                topA = d.absent[a];
                topR = d.need[a];
            }
            double best;
            if (ancKnown && ancLo > j) {
                best = topP; // the ancestor has it: only losses below
            } else if (topR == 0) {
                // absent is infinite only where some tip needs the value, so with no need at the
                // top the column costs 0 and no gain is placed.
                best = topA == 0 ? 0 : kNever;
            } else {
                best = topR > 0 && virtualTop ? 1 + topP : kNever;
                if (!virtualTop) best = 1 + topP;
                // A node can carry the gain if it holds all the tips that need the value. On
                // ((A,B),(C,D)) with the value in A and B only, a gain at the root costs 1 plus
                // one loss for (C,D), 2 in all, while a gain at (A,B) costs 1.
                for (int32_t v : nodes) {
                    const size_t k = size_t(v) * n + col;
                    if (d.need[k] == topR) best = std::min(best, 1 + d.present[k]);
                }
            }
            steps += best;
        }
        // treeSteps takes the unweighted steps, capped at kNoScore; the weight enters only the
        // total.
        if (perChar) pd->treeSteps[c] = steps >= kNoScore ? float(kNoScore) : float(steps);
        total += double(pd->exemplarWt[c]) * steps;
    }
    return total;
}
