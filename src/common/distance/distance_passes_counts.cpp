// Joint state counts of a pair of taxa from bit planes of the site patterns.
//
// Every taxon gets one bit plane per state, one for the missing code and one
// for the other (ambiguous) codes; bit k of a plane stands for one pattern.
// The patterns are grouped by weight: the patterns of a weight shared by
// many patterns fill whole 64-bit words of their own (a block), so the
// weight of a cell of the divergence matrix is the block's weight times a
// popcount of two ANDed planes.  Patterns whose weight only a few others
// share are counted one by one.
//
// The counts come out equal to the direct count over the patterns, bit for
// bit: every weight is a whole number and the total stays far below 2^53,
// so sums of weights are exact in any order; the cells with an ambiguous or
// missing side are handed to the spreading in the order in which the direct
// count first meets them (by pattern index), since that order decides how
// the spread weights are rounded.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_passes.h"
#include "zek/base/processor.h"

namespace {

constexpr uint32_t kNoPattern = UINT32_MAX;
// A weight gets words of its own when this many patterns share it.
constexpr size_t kMinBlockPatterns = 16;
// Totals up to this stay exact whatever the order of the sums.
constexpr double kMaxExactTotal = 4503599627370496.0; // 2^52

bool gUsePacked = true;

// The first pattern index at which the pair meets code pair e.
inline __attribute__((always_inline)) void noteFirst(DivergenceWork& w, int e, uint32_t pattern) {
    uint32_t& first = w.firstPattern[size_t(e)];
    if (first == kNoPattern) w.seen.push_back(e);
    if (pattern < first) first = pattern;
}

// The pattern of the lowest set bit of m in word k.
inline __attribute__((always_inline)) uint32_t patternOfBit(const PackedPatterns& pk, uint32_t k,
                                                            uint64_t m) {
    return pk.slotPattern[size_t(k) * 64 + uint32_t(__builtin_ctzll(m))];
}

// Counts of pair (i, j) over the blocks and loose patterns; fills w.counts
// (and, with infer, w.amb and w.seen).  Returns the total weight of single
// states in both cells.  N: the number of states.
template <int N>
inline __attribute__((always_inline)) double countPair(DivergenceWork& w, const PackedPatterns& pk, int i,
                                                       int j, bool infer) {
    constexpr int P = N + 2;
    const CompressedPatterns* cp = pk.cp;
    const int nc = w.nCodes;
    const uint64_t* ai = pk.bits.data() + size_t(i) * pk.nWords * P;
    const uint64_t* bj = pk.bits.data() + size_t(j) * pk.nWords * P;
    const uint8_t* ri = cp->taxRows[i];
    const uint8_t* rj = cp->taxRows[j];
    double* counts = w.counts.data();
    double* amb = w.amb.data();
    double total = 0.0;
    for (const PackedPatterns::Block& blk : pk.blocks) {
        uint64_t cnt[N * N] = {};
        uint64_t withMissing[2 * N] = {}; // (state s, missing), then (missing, state t)
        for (uint32_t k = blk.begin; k < blk.end; ++k) {
            const uint64_t* a = ai + size_t(k) * P;
            const uint64_t* b = bj + size_t(k) * P;
            for (int s = 0; s < N; ++s) {
                const uint64_t as = a[s];
                for (int t = 0; t < N; ++t)
                    cnt[s * N + t] += uint64_t(__builtin_popcountll(as & b[t]));
            }
            if (!infer) continue;
            const uint64_t am = a[N], bm = b[N], ao = a[N + 1], bo = b[N + 1];
            if ((am | bm | ao | bo) == 0) continue;
            uint64_t aSingle = 0, bSingle = 0;
            for (int s = 0; s < N; ++s) {
                aSingle |= a[s];
                bSingle |= b[s];
            }
            if ((aSingle & bm) != 0) {
                for (int s = 0; s < N; ++s) {
                    const uint64_t m = a[s] & bm;
                    if (m == 0) continue;
                    withMissing[s] += uint64_t(__builtin_popcountll(m));
                    noteFirst(w, s * nc + N, patternOfBit(pk, k, m));
                }
            }
            if ((am & bSingle) != 0) {
                for (int t = 0; t < N; ++t) {
                    const uint64_t m = am & b[t];
                    if (m == 0) continue;
                    withMissing[N + t] += uint64_t(__builtin_popcountll(m));
                    noteFirst(w, N * nc + t, patternOfBit(pk, k, m));
                }
            }
            // Cells with an ambiguity code on either side, one at a time.
            for (uint64_t m = (ao & (bSingle | bm | bo)) | (bo & (aSingle | am)); m != 0; m &= m - 1) {
                const uint32_t p = patternOfBit(pk, k, m);
                const int e = ri[p] * nc + rj[p];
                noteFirst(w, e, p);
                amb[e] += blk.weight;
            }
        }
        for (int c = 0; c < N * N; ++c) {
            if (cnt[c] == 0) continue;
            const double v = blk.weight * double(cnt[c]);
            counts[c] += v;
            total += v;
        }
        if (infer) {
            for (int s = 0; s < N; ++s) {
                if (withMissing[s] != 0) amb[s * nc + N] += blk.weight * double(withMissing[s]);
                if (withMissing[N + s] != 0) amb[N * nc + s] += blk.weight * double(withMissing[N + s]);
            }
        }
    }
    const double* wts = cp->patWeights;
    for (uint32_t p : pk.loose) {
        const int x = ri[p], y = rj[p];
        if (x < N && y < N) {
            counts[x * N + y] += wts[p];
            total += wts[p];
        } else if (infer && !(x == N && y == N)) {
            const int e = x * nc + y;
            noteFirst(w, e, p);
            amb[e] += wts[p];
        }
    }
    return total;
}

template <int N> double countPlain(DivergenceWork& w, const PackedPatterns& pk, int i, int j, bool infer) {
    return countPair<N>(w, pk, i, j, infer);
}

template <int N>
__attribute__((target("popcnt"))) double countPopcnt(DivergenceWork& w, const PackedPatterns& pk, int i,
                                                     int j, bool infer) {
    return countPair<N>(w, pk, i, j, infer);
}

// The popcount instruction, unless the processor-feature table (where an
// override can switch features off) says the processor is older than it.
bool usePopcnt() {
    const CpuFeatures& f = processorFeatures();
    return (f.sse42 != 0 || f.abm != 0) && __builtin_cpu_supports("popcnt");
}

template <int N> PairCountFxn chooseCount() {
    return usePopcnt() ? countPopcnt<N> : countPlain<N>;
}

PairCountFxn countFor(int nStates) {
    switch (nStates) {
    case 2:
        return chooseCount<2>();
    case 3:
        return chooseCount<3>();
    case 4:
        return chooseCount<4>();
    case 5:
        return chooseCount<5>();
    case 6:
        return chooseCount<6>();
    case 7:
        return chooseCount<7>();
    case 8:
        return chooseCount<8>();
    default:
        return nullptr;
    }
}

} // namespace

bool usePackedPairCounts(bool use) {
    const bool old = gUsePacked;
    gUsePacked = use;
    return old;
}

bool packPatterns(PackedPatterns& pk, const CompressedPatterns* cp) {
    pk = PackedPatterns{};
    if (!gUsePacked || cp == nullptr || cp->nPatterns == 0) return false;
    const int n = cp->nStates;
    const PairCountFxn count = countFor(n);
    if (count == nullptr) return false;
    const double* wts = cp->patWeights;
    double total = 0.0;
    for (uint32_t p = 0; p < cp->nPatterns; ++p) {
        if (!(wts[p] > 0.0) || wts[p] != std::floor(wts[p])) return false;
        total += wts[p];
    }
    if (total > kMaxExactTotal) return false;
    try {
        std::vector<uint32_t> order(cp->nPatterns);
        for (uint32_t p = 0; p < cp->nPatterns; ++p)
            order[p] = p;
        std::stable_sort(order.begin(), order.end(),
                         [wts](uint32_t x, uint32_t y) { return wts[x] < wts[y]; });
        // Blocks of words for the weights many patterns share; the bit
        // positions of each block in increasing pattern order.
        std::vector<uint32_t> slots;
        for (size_t g = 0; g < order.size();) {
            size_t end = g;
            while (end < order.size() && wts[order[end]] == wts[order[g]])
                ++end;
            if (end - g >= kMinBlockPatterns) {
                const uint32_t begin = uint32_t(slots.size() / 64);
                slots.insert(slots.end(), order.begin() + long(g), order.begin() + long(end));
                slots.resize((slots.size() + 63) / 64 * 64, kNoPattern);
                pk.blocks.push_back({begin, uint32_t(slots.size() / 64), wts[order[g]]});
            } else {
                pk.loose.insert(pk.loose.end(), order.begin() + long(g), order.begin() + long(end));
            }
            g = end;
        }
        std::sort(pk.loose.begin(), pk.loose.end());
        pk.nStates = n;
        pk.planes = n + 2;
        pk.nWords = uint32_t(slots.size() / 64);
        pk.slotPattern = std::move(slots);
        pk.bits.assign(size_t(cp->ntax) * pk.nWords * size_t(pk.planes), 0);
        for (int t = 0; t < cp->ntax; ++t) {
            const uint8_t* row = cp->taxRows[t];
            uint64_t* base = pk.bits.data() + size_t(t) * pk.nWords * size_t(pk.planes);
            for (size_t pos = 0; pos < pk.slotPattern.size(); ++pos) {
                const uint32_t p = pk.slotPattern[pos];
                if (p == kNoPattern) continue;
                const int code = row[p];
                const int plane = code < n ? code : code == n ? n : n + 1;
                base[(pos / 64) * size_t(pk.planes) + size_t(plane)] |= uint64_t(1) << (pos % 64);
            }
        }
    } catch (const std::bad_alloc&) {
        // Too large to pack: the direct count serves.
        pk = PackedPatterns{};
        return false;
    }
    pk.cp = cp;
    pk.count = count;
    return true;
}

double calcFxyPacked(DivergenceWork& w, const PackedPatterns& pk, int i, int j, bool infer, double pInvar,
                     int removeFreq, const double* invarFreqs) {
    std::fill(w.counts.begin(), w.counts.end(), 0.0);
    if (w.firstPattern.size() != w.amb.size()) w.firstPattern.assign(w.amb.size(), kNoPattern);
    w.seen.clear();
    const double total = pk.count(w, pk, i, j, infer);
    // The ambiguous cells in the order the direct count meets them.
    std::sort(w.seen.begin(), w.seen.end(),
              [&w](int x, int y) { return w.firstPattern[size_t(x)] < w.firstPattern[size_t(y)]; });
    w.touched.assign(w.seen.begin(), w.seen.end());
    for (int e : w.seen)
        w.firstPattern[size_t(e)] = kNoPattern;
    return finishFxy(w, pk.cp, total, pInvar, removeFreq, invarFreqs);
}
