// Local quartet search by rearrangements scored from the quartet-support
// records of the tree.
//
// Why a candidate costs one step.  Cut the edge above node f into the
// subtree S (taxa X_S) and the remaining tree R.  A quartet with all four
// taxa on one side, or two on each side, is resolved the same way wherever
// S is joined to R and wherever it is re-rooted.  A quartet with three taxa
// a, b, c in R and one x in S is resolved by the edge of R that S is joined
// to alone: x goes with the taxon whose branch, seen from the median of a, b
// and c, holds that edge.  Joining S one node v further on, from the branch
// of v towards P into its branch towards Q (the third branch U), changes
// exactly the quartets x a b c with a in P, b in Q and c in U, from xa|bc to
// xb|ac.  Re-rooting S is the same walk inside S with the taxa of R as the
// moving side.  So the support of a candidate is the support of the tree
// plus the gains of the two walks, and TBR combines the best of each.
#include "src/common/quartets/quartet_local.h"

#include <algorithm>
#include <new>

#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_support.h"
#include "src/common/trees/tree.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

namespace {

// One edge reached by a walk: its lower node's row (-1: where the moved part
// was), the nodes passed and the support gained.
struct EdgeGain {
    int32_t row;
    uint32_t dist;
    double gain;
};

void listBitsMasked(const uint64_t* set, const uint64_t* mask, bool invert, uint32_t W,
                    std::vector<uint32_t>* out) {
    out->clear();
    for (uint32_t w = 0; w < W; ++w)
        for (uint64_t bits = set[w] & (invert ? ~mask[w] : mask[w]); bits != 0; bits &= bits - 1)
            out->push_back(w * 64 + uint32_t(__builtin_ctzll(bits)));
}

void listBitsOf(const uint64_t* set, uint32_t W, std::vector<uint32_t>* out) {
    out->clear();
    for (uint32_t w = 0; w < W; ++w)
        for (uint64_t bits = set[w]; bits != 0; bits &= bits - 1)
            out->push_back(w * 64 + uint32_t(__builtin_ctzll(bits)));
}

// The support gained when the taxa X move, at a node, from its branch P to
// its branch Q (third branch U): sum of w(xb|ac) - w(xa|bc).
double stepGain(const QwtData* q, const std::vector<uint32_t>& X, const std::vector<uint32_t>& P,
                const std::vector<uint32_t>& Q, const std::vector<uint32_t>& U) {
    double sum = 0.0;
    for (uint32_t a : P)
        for (uint32_t b : Q)
            for (uint32_t c : U) {
                double t = 0.0;
                for (uint32_t x : X)
                    t += double(getQuartetWt(q, x, b, a, c)) - double(getQuartetWt(q, x, a, b, c));
                sum += t;
            }
    return sum;
}

// The walks of one cut.  The moving taxa X are those of the other side; dom
// holds the walked side's taxa (mask, inverted for the remaining tree).
class CutWalker {
  public:
    CutWalker(const QuartetLocalWork& work, const QwtData* q, uint32_t limit)
        : w_(work), q_(q), limit_(limit) {}

    // The edges of the remaining tree within the limit (scored when q is
    // given); the first entry is the old place.
    void remainingTree(int32_t f, std::vector<EdgeGain>* out) {
        out->clear();
        out->push_back({-1, 0, 0.0});
        const int32_t A = w_.parentRow[size_t(f)];
        if (A < 0) return; // the remaining tree is the root taxon alone
        mask_ = w_.leaves(f);
        invert_ = true;
        if (q_ != nullptr) listBitsOf(w_.leaves(f), w_.W, &X_);
        const int32_t sib = otherChild(A, f);
        if (limit_ >= 1 && w_.taxonOfRow[size_t(sib)] < 0) down(sib, 0, 0.0, out);
        // Upwards: each step passes the parent P of the node came from.
        int32_t came = A;
        uint32_t d = 0;
        double g = 0.0;
        for (int32_t P = w_.parentRow[size_t(A)]; P >= 0 && d < limit_; P = w_.parentRow[size_t(P)]) {
            const int32_t U = otherChild(P, came);
            double gU = g, gUp = g;
            if (q_ != nullptr) {
                listBitsMasked(w_.leaves(came), mask_, true, w_.W, &back_);
                listBitsOf(w_.leaves(U), w_.W, &fwd_);
                listBitsOf(w_.outside(P), w_.W, &other_);
                gU += stepGain(q_, X_, back_, fwd_, other_);
                gUp += stepGain(q_, X_, back_, other_, fwd_);
            }
            out->push_back({U, d + 1, gU});
            if (d + 1 < limit_ && w_.taxonOfRow[size_t(U)] < 0) down(U, d + 1, gU, out);
            out->push_back({P, d + 1, gUp});
            came = P;
            g = gUp;
            ++d;
        }
    }

    // The re-rooting edges of the subtree within the limit; the first entry
    // is the cut node (not re-rooted).
    void subtree(int32_t f, std::vector<EdgeGain>* out) {
        out->clear();
        out->push_back({f, 0, 0.0});
        if (w_.taxonOfRow[size_t(f)] >= 0 || limit_ < 1) return;
        mask_ = w_.leaves(f);
        invert_ = false;
        if (q_ != nullptr) listBitsOf(w_.outside(f), w_.W, &X_);
        for (int k = 0; k < 2; ++k) {
            const int32_t c = w_.childRow[size_t(f) * 2 + size_t(k)];
            if (w_.taxonOfRow[size_t(c)] < 0) down(c, 0, 0.0, out);
        }
    }

  private:
    int32_t otherChild(int32_t parent, int32_t child) const {
        const int32_t c0 = w_.childRow[size_t(parent) * 2];
        return c0 == child ? w_.childRow[size_t(parent) * 2 + 1] : c0;
    }

    // Passes internal node v from the edge above it into each child edge,
    // and on down while the limit allows.
    void down(int32_t v0, uint32_t d0, double g0, std::vector<EdgeGain>* out) {
        struct Item {
            int32_t v;
            uint32_t d;
            double g;
        };
        std::vector<Item> stack{{v0, d0, g0}};
        while (!stack.empty()) {
            const Item it = stack.back();
            stack.pop_back();
            const int32_t c0 = w_.childRow[size_t(it.v) * 2], c1 = w_.childRow[size_t(it.v) * 2 + 1];
            if (q_ != nullptr) {
                listBitsMasked(w_.outside(it.v), mask_, invert_, w_.W, &back_);
                listBitsOf(w_.leaves(c0), w_.W, &fwd_);
                listBitsOf(w_.leaves(c1), w_.W, &other_);
            }
            for (int k = 0; k < 2; ++k) {
                const int32_t c = k == 0 ? c0 : c1;
                double g = it.g;
                if (q_ != nullptr)
                    g += k == 0 ? stepGain(q_, X_, back_, fwd_, other_)
                                : stepGain(q_, X_, back_, other_, fwd_);
                out->push_back({c, it.d + 1, g});
                if (it.d + 1 < limit_ && w_.taxonOfRow[size_t(c)] < 0) stack.push_back({c, it.d + 1, g});
            }
        }
    }

    const QuartetLocalWork& w_;
    const QwtData* q_;
    uint32_t limit_;
    const uint64_t* mask_ = nullptr;
    bool invert_ = false;
    std::vector<uint32_t> X_, back_, fwd_, other_;
};

bool allowedPair(int kind, uint32_t limit, uint32_t i, uint32_t j) {
    if (i + j == 0) return false;
    if (kind == kQRearrTBR) return i + j <= limit;
    return i == 0 || j == 0;
}

// The graph of the prepared tree: taxa as their numbers, internal rows
// from n on (rowId gives each row's node).
AsmTree graphOfRows(const QuartetLocalWork& w, std::vector<int32_t>* rowId) {
    AsmTree g(w.n);
    rowId->assign(w.rows, -1);
    for (uint32_t r = 0; r < w.rows; ++r)
        (*rowId)[r] = w.taxonOfRow[r] >= 0 ? w.taxonOfRow[r] : g.addNode();
    for (uint32_t r = 0; r < w.rows; ++r) {
        const int32_t p = w.parentRow[r];
        g.link((*rowId)[r], p >= 0 ? (*rowId)[size_t(p)] : w.rootTaxon);
    }
    return g;
}

} // namespace

uint32_t quartetReconDistance(int kind, int limit, uint32_t n) {
    if (kind == kQRearrNNI) return 1;
    const uint32_t cap = n > 1 ? n - 1 : 0;
    return limit > 0 && uint32_t(limit) <= cap ? uint32_t(limit) : cap;
}

void listQuartetRearrangements(QuartetData* qd, int kind, int limit, std::vector<QuartetRearr>* out) {
    out->clear();
    const QuartetLocalWork* w = localQuartetWork(qd);
    if (w == nullptr || w->rows == 0) return;
    const uint32_t L = quartetReconDistance(kind, limit, w->n);
    CutWalker walker(*w, qd->qwt, L);
    std::vector<EdgeGain> inR, inS;
    for (int32_t f = 0; f < int32_t(w->rows); ++f) {
        walker.remainingTree(f, &inR);
        walker.subtree(f, &inS);
        for (const EdgeGain& s : inS)
            for (const EdgeGain& r : inR)
                if (allowedPair(kind, L, s.dist, r.dist))
                    out->push_back({f, r.row, s.row, s.dist, r.dist, s.gain + r.gain});
    }
}

int rearrangedQuartetTree(const QuartetLocalWork& w, const QuartetRearr& r, Tree* out) {
    std::vector<int32_t> id;
    AsmTree g = graphOfRows(w, &id);
    auto node = [&](int32_t row) { return row >= 0 ? id[size_t(row)] : w.rootTaxon; };
    const int32_t f = r.cut;
    const int32_t F = id[size_t(f)];
    if (r.reroot != f && r.reroot >= 0) {
        // Take f out between its children and put it on the edge above the
        // re-root node.
        const int32_t C0 = id[size_t(w.childRow[size_t(f) * 2])],
                      C1 = id[size_t(w.childRow[size_t(f) * 2 + 1])];
        const int32_t O = id[size_t(r.reroot)], Q = node(w.parentRow[size_t(r.reroot)]);
        g.unlink(F, C0);
        g.unlink(F, C1);
        g.link(C0, C1);
        g.unlink(O, Q);
        g.link(O, F);
        g.link(F, Q);
    }
    if (r.target >= 0) {
        // Take f's parent A out between its other neighbours and put it on
        // the target edge.
        const int32_t a = w.parentRow[size_t(f)];
        const int32_t A = id[size_t(a)];
        const int32_t s0 = w.childRow[size_t(a) * 2];
        const int32_t S = id[size_t(s0 == f ? w.childRow[size_t(a) * 2 + 1] : s0)];
        const int32_t P = node(w.parentRow[size_t(a)]);
        g.unlink(A, S);
        g.unlink(A, P);
        g.link(S, P);
        const int32_t T = id[size_t(r.target)], PT = node(w.parentRow[size_t(r.target)]);
        g.unlink(T, PT);
        g.link(T, A);
        g.link(A, PT);
    }
    return loadAsmTree(out, g);
}

int localQuartetSearch(QuartetData* qd, Tree* tree, int kind, int limit, double (*rescore)(Tree*),
                       double* incompat) {
    QuartetLocalWork* w = localQuartetWork(qd);
    if (w == nullptr || qd->n < 5) return 0;
    const double total = qwtTotalWeight(qd->qwt);
    const double tolerance = 1e-9 * std::max(1.0, total);
    const uint32_t L = quartetReconDistance(kind, limit, w->n);
    try {
        if (prepForLocalQuartetSearch(qd, tree) != 0)
            return errorMsg(0, "The tree cannot be searched locally.");
        Tree* scratch = nullptr;
        if (rescore != nullptr && (scratch = createTreeN(tree->maxTips, tree->ntaxTotal, 0)) == nullptr)
            return 1;
        CutWalker walker(*w, rescore != nullptr ? nullptr : qd->qwt, L);
        std::vector<EdgeGain> inR, inS;
        int result = 0;
        // The cuts are taken in turn; the best rearrangement of a cut is
        // applied when it improves, and the search ends after a round of
        // cuts without one.
        int32_t f = 0;
        for (uint32_t quiet = 0; quiet < w->rows && result == 0; f = (f + 1) % int32_t(w->rows)) {
            if (getAbortedStatus()) {
                result = 2;
                break;
            }
            walker.remainingTree(f, &inR);
            walker.subtree(f, &inS);
            QuartetRearr best;
            double bestGain = tolerance;
            for (const EdgeGain& s : inS)
                for (const EdgeGain& r : inR) {
                    if (!allowedPair(kind, L, s.dist, r.dist)) continue;
                    QuartetRearr cand{f, r.row, s.row, s.dist, r.dist, s.gain + r.gain};
                    if (rescore != nullptr) {
                        if (rearrangedQuartetTree(*w, cand, scratch) != 0) {
                            result = 1;
                            break;
                        }
                        cand.gain = *incompat - rescore(scratch);
                    }
                    if (cand.gain > bestGain) {
                        bestGain = cand.gain;
                        best = cand;
                    }
                }
            if (result != 0) break;
            if (best.cut < 0) {
                ++quiet;
                continue;
            }
            if (rearrangedQuartetTree(*w, best, tree) != 0 || prepForLocalQuartetSearch(qd, tree) != 0) {
                result = 1;
                break;
            }
            *incompat =
                rescore != nullptr ? rescore(tree) : total - w->rec(int32_t(w->rows) - 1, kQSupBelow).sum;
            quiet = 0;
        }
        destroyTree(scratch, 0);
        return result;
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        return errorMsg(0, "Not enough memory for the local quartet search.");
    }
}
