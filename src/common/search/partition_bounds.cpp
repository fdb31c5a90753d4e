#include "src/common/search/partition_bounds.h"

#include <algorithm>
#include <numeric>

#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/step_count.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/parsimony/state_sets.h"
#include "zek/base/bit_vector.h"

namespace {

inline bool testBit(const __m128i& v, uint32_t bit) {
    alignas(16) uint64_t w[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
    return (w[bit >> 6] >> (bit & 63)) & 1u;
}

inline void setBit(__m128i& v, uint32_t bit) {
    alignas(16) uint64_t w[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
    w[bit >> 6] |= uint64_t(1) << (bit & 63);
    v = _mm_load_si128(reinterpret_cast<const __m128i*>(w));
}

// Nibble tables of the layout's weights (as the data's own lookups hold
// them: entry 16k + v sums the weights of the bits of nibble v of byte k).
void buildTables(PartitionBounds* pb, bool realWeights) {
    pb->weighted = false;
    pb->realWeights = realWeights;
    for (uint32_t j = 0; j < pb->nPartitions; j++)
        if (pb->weight[j] != 1.0f) pb->weighted = true;
    if (!pb->weighted) return;
    const uint32_t nb = pb->nBlocks;
    pb->bitWts.assign(size_t(nb) * 128, 0.0f);
    for (uint32_t j = 0; j < pb->nPartitions; j++)
        pb->bitWts[j] = pb->weight[j];
    if (realWeights)
        pb->fltStore.assign(size_t(nb) * 512, 0.0f);
    else
        pb->intStore.assign(size_t(nb) * 512, 0);
    pb->fltLo.assign(nb, nullptr);
    pb->fltHi.assign(nb, nullptr);
    pb->intLo.assign(nb, nullptr);
    pb->intHi.assign(nb, nullptr);
    for (uint32_t b = 0; b < nb; b++) {
        const float* row = pb->bitWts.data() + size_t(b) * 128;
        for (int k = 0; k < 16; k++)
            for (int v = 0; v < 16; v++) {
                float sl = 0, sh = 0;
                for (int bit = 0; bit < 4; bit++)
                    if (v & (1 << bit)) {
                        sl += row[8 * k + bit];
                        sh += row[8 * k + 4 + bit];
                    }
                const size_t at = size_t(b) * 512 + size_t(16 * k + v);
                if (realWeights) {
                    pb->fltStore[at] = sl;
                    pb->fltStore[at + 256] = sh;
                } else {
                    pb->intStore[at] = int32_t(sl);
                    pb->intStore[at + 256] = int32_t(sh);
                }
            }
        if (realWeights) {
            pb->fltLo[b] = pb->fltStore.data() + size_t(b) * 512;
            pb->fltHi[b] = pb->fltLo[b] + 256;
        } else {
            pb->intLo[b] = pb->intStore.data() + size_t(b) * 512;
            pb->intHi[b] = pb->intLo[b] + 256;
        }
    }
    pb->table = StepCountLookup{};
    pb->table.bitWts = pb->bitWts.data();
    pb->table.nBlocks = nb;
    if (realWeights) {
        pb->table.fltLo = pb->fltLo.data();
        pb->table.fltHi = pb->fltHi.data();
    } else {
        pb->table.intLo = pb->intLo.data();
        pb->table.intHi = pb->intHi.data();
    }
}

// The bit planes of integer weights below 2^16 (a partition of weight 0
// never exists: such columns are left out).
void buildPlanes(PartitionBounds* pb) {
    pb->nPlanes = 0;
    pb->planes.clear();
    if (pb->realWeights && pb->weighted) return;
    uint32_t maxWeight = 1;
    for (const float w : pb->weight) {
        if (w >= 65536.0f) return;
        maxWeight = std::max(maxWeight, uint32_t(w));
    }
    while ((maxWeight >> pb->nPlanes) != 0)
        pb->nPlanes++;
    pb->planes.assign(size_t(pb->nBlocks) * pb->nPlanes, _mm_setzero_si128());
    for (uint32_t k = 0; k < pb->nPartitions; k++)
        for (uint32_t j = 0; j < pb->nPlanes; j++)
            if ((uint32_t(pb->weight[k]) >> j) & 1)
                setBit(pb->planes[size_t(k / 128) * pb->nPlanes + j], k % 128);
}

inline bool isZero(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}

// The greedy pairing of the free partitions (free: one bit per partition,
// rowWords words; consumed), adding each pair's smaller weight to extra
// until it exceeds limit.
double pairFree(const PartitionBounds& pb, uint64_t* free, double extra, double limit) {
    for (uint32_t wk = 0; wk < pb.rowWords; wk++) {
        while (free[wk] != 0) {
            const uint32_t k = wk * 64 + uint32_t(__builtin_ctzll(free[wk]));
            free[wk] &= free[wk] - 1;
            const uint64_t* row = pb.incompat.data() + size_t(k) * pb.rowWords;
            for (uint32_t w = wk; w < pb.rowWords; w++) {
                const uint64_t hit = row[w] & free[w];
                if (hit == 0) continue;
                const uint32_t q = w * 64 + uint32_t(__builtin_ctzll(hit));
                free[w] &= ~(uint64_t(1) << (q & 63));
                extra += pb.weight[q];
                if (extra > limit) return extra;
                break;
            }
        }
    }
    return extra;
}

// The free words of one set of per-block masks.
void freeWords(const PartitionBounds& pb, const __m128i* freeMasks, uint64_t* free) {
    for (uint32_t b = 0; b < pb.nBlocks; b++) {
        alignas(16) uint64_t w[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(w), freeMasks[b]);
        free[2 * b] = w[0];
        if (2 * b + 1 < pb.rowWords) free[2 * b + 1] = w[1];
    }
}

} // namespace

namespace {

// Bit counts of each byte (SSE2).
inline __m128i byteBitCounts(__m128i v) {
    const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33), m4 = _mm_set1_epi8(0x0F);
    v = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi64(v, 1), m1));
    v = _mm_add_epi8(_mm_and_si128(v, m2), _mm_and_si128(_mm_srli_epi64(v, 2), m2));
    return _mm_and_si128(_mm_add_epi8(v, _mm_srli_epi64(v, 4)), m4);
}

// The summed integer weight of the partitions of mask in one block: per
// plane j, its bit count times 2^j.
inline double planeWeight(const PartitionBounds& pb, uint32_t block, __m128i mask) {
    const __m128i* planes = pb.planes.data() + size_t(block) * pb.nPlanes;
    __m128i sum = _mm_setzero_si128();
    for (uint32_t j = 0; j < pb.nPlanes; j++) {
        const __m128i c = _mm_sad_epu8(byteBitCounts(_mm_and_si128(mask, planes[j])), _mm_setzero_si128());
        sum = _mm_add_epi64(sum, _mm_sll_epi64(c, _mm_cvtsi32_si128(int(j))));
    }
    return double(_mm_cvtsi128_si64(sum) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
}

inline double weighBlock(const PartitionBounds& pb, uint32_t block, __m128i mask) {
    return pb.nPlanes > 0 ? planeWeight(pb, block, mask)
                          : lookupSteps(&pb.table, block, mask, pb.realWeights);
}

} // namespace

double partitionWeight(const PartitionBounds& pb, uint32_t block, __m128i mask) {
    return weighBlock(pb, block, mask);
}

double partitionSteps(const PartitionBounds& pb, const __m128i* a, const __m128i* b, __m128i* m) {
    double total = 0;
    for (uint32_t k = 0; k < pb.nBlocks; k++) {
        const __m128i hiMin = _mm_and_si128(a[2 * k + 1], b[2 * k + 1]);
        const __m128i loMax = _mm_or_si128(a[2 * k], b[2 * k]);
        m[k] = _mm_andnot_si128(hiMin, loMax);
        if (!isZero(m[k])) total += weighBlock(pb, k, m[k]);
    }
    return total;
}

void setPartitionTree(const PartitionBounds& pb, const __m128i* changed, const __m128i* homoplastic) {
    for (uint32_t b = 0; b < pb.nBlocks; b++) {
        pb.treeChanged[b] = changed[b];
        pb.noStep[b] = _mm_andnot_si128(changed[b], pb.inUse[b]);
        pb.freeOfTree[b] = _mm_andnot_si128(homoplastic[b], pb.inUse[b]);
    }
    pb.traceKnown = false;
}

namespace {

// The pairing of the tree's free partitions, step by step: per step the
// partition taken (in sorted order), its partner (-1: none) and the
// partitions still free before the step.
void traceTreePairing(const PartitionBounds& pb) {
    const uint32_t W = pb.rowWords;
    uint64_t* free = pb.work.data();
    freeWords(pb, pb.freeOfTree.data(), free);
    pb.traceK.clear();
    pb.traceQ.clear();
    pb.traceFree.clear();
    for (uint32_t wk = 0; wk < W; wk++) {
        while (free[wk] != 0) {
            const uint32_t k = wk * 64 + uint32_t(__builtin_ctzll(free[wk]));
            pb.traceFree.insert(pb.traceFree.end(), free, free + W);
            pb.traceK.push_back(int32_t(k));
            free[wk] &= free[wk] - 1;
            int32_t partner = -1;
            const uint64_t* row = pb.incompat.data() + size_t(k) * W;
            for (uint32_t w = wk; w < W; w++) {
                const uint64_t hit = row[w] & free[w];
                if (hit == 0) continue;
                const uint32_t q = w * 64 + uint32_t(__builtin_ctzll(hit));
                free[w] &= ~(uint64_t(1) << (q & 63));
                partner = int32_t(q);
                break;
            }
            pb.traceQ.push_back(partner);
        }
    }
    // Integer weights: the sums before each step, and the step at which
    // each partition pairs (as the one taken or as its partner).
    if (pb.nPlanes > 0) {
        const size_t steps = pb.traceK.size();
        std::fill(pb.pairStep.begin(), pb.pairStep.end(), UINT32_MAX);
        pb.tracePrefix.resize(steps + 1);
        pb.tracePrefix[0] = 0;
        for (size_t i = 0; i < steps; i++) {
            const int32_t q = pb.traceQ[i];
            pb.tracePrefix[i + 1] = pb.tracePrefix[i] + (q >= 0 ? double(pb.weight[size_t(q)]) : 0.0);
            if (q >= 0) pb.pairStep[size_t(q)] = pb.pairStep[size_t(pb.traceK[i])] = uint32_t(i);
        }
    }
    pb.traceKnown = true;
}

inline bool hasBit(const uint64_t* words, int32_t k) {
    return (words[k >> 6] >> (k & 63)) & 1;
}

} // namespace

double partitionJoinExtra(const PartitionBounds& pb, const __m128i* m, double limit) {
    // Partitions without a step.
    double extra = 0;
    for (uint32_t b = 0; b < pb.nBlocks; b++) {
        const __m128i none = _mm_andnot_si128(m[b], pb.noStep[b]);
        if (!isZero(none)) extra += weighBlock(pb, b, none);
    }
    const uint32_t P = pb.nPartitions;
    if (P < 2 || extra > limit) return extra;
    // The join's free partitions are the tree's less those it gives a
    // second step (gone).  The tree's pairing holds step by step as long
    // as no partition taken with a partner, and no partner, is gone; from
    // the first step where one is, the pairing goes on from the partitions
    // then free less the gone ones.
    if (!pb.traceKnown) traceTreePairing(pb);
    const uint32_t W = pb.rowWords;
    uint64_t* gone = pb.gone.data();
    freeWords(pb, pb.freeOfTree.data(), gone);
    for (uint32_t b = 0; b < pb.nBlocks; b++) {
        alignas(16) uint64_t w[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(w), _mm_and_si128(m[b], pb.treeChanged[b]));
        gone[2 * b] &= w[0];
        if (2 * b + 1 < W) gone[2 * b + 1] &= w[1];
    }
    const size_t steps = pb.traceK.size();
    if (pb.nPlanes > 0) {
        // Integer weights add exactly in any order: the first step a gone
        // partition pairs at ends the replay, and the sums before each step
        // say where the extra first exceeds the limit.
        size_t d = steps;
        for (uint32_t w = 0; w < W; w++)
            for (uint64_t g = gone[w]; g != 0; g &= g - 1) {
                const uint32_t p = w * 64 + uint32_t(__builtin_ctzll(g));
                d = std::min(d, size_t(pb.pairStep[p]));
            }
        const double* prefix = pb.tracePrefix.data();
        if (extra + prefix[d] > limit) {
            // The first step whose sum exceeds (one that pairs).
            size_t lo = 1, hi = d;
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                if (extra + prefix[mid] > limit)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return extra + prefix[lo];
        }
        extra += prefix[d];
        if (d == steps) return extra;
        uint64_t* free = pb.work.data();
        const uint64_t* before = pb.traceFree.data() + d * W;
        for (uint32_t w = 0; w < W; w++)
            free[w] = before[w] & ~gone[w];
        return pairFree(pb, free, extra, limit);
    }
    for (size_t i = 0; i < steps; i++) {
        const int32_t k = pb.traceK[i], q = pb.traceQ[i];
        if (q < 0) continue; // k alone: taken or gone, nothing else changes
        if (hasBit(gone, k) || hasBit(gone, q)) {
            uint64_t* free = pb.work.data();
            const uint64_t* before = pb.traceFree.data() + i * W;
            for (uint32_t w = 0; w < W; w++)
                free[w] = before[w] & ~gone[w];
            return pairFree(pb, free, extra, limit);
        }
        extra += pb.weight[size_t(q)];
        if (extra > limit) return extra;
    }
    return extra;
}

bool preparePartitionBounds(const ParsData* pd, bool rooted, PartitionBounds* pb) {
    *pb = PartitionBounds{};
    const ParsPassArrays pa = parsPassArrays(pd, kRoleU, false);
    const uint32_t nBlocks = pa.ordBlocks, n = pd->nTips;
    if (nBlocks == 0 || n < 3) return false;
    const float* bitWts = pd->ordBlock.lookup != nullptr ? getBitWtMatrix(pd->ordBlock.lookup) : nullptr;
    // Per column: which leaves are surely 1 (a) and surely 0 (z); leaf t is
    // bit t, the ancestor (node 0) a leaf of a rooted search.
    const uint32_t words = (n + 1 + 63) / 64;
    std::vector<int32_t> cols;
    std::vector<float> wts;
    std::vector<std::vector<uint64_t>> surely1, surely0;
    for (uint32_t b = 0; b < nBlocks; b++) {
        const __m128i inUse =
            pd->ordBlock.countMask != nullptr ? pd->ordBlock.countMask[b] : _mm_set1_epi32(-1);
        for (uint32_t bit = 0; bit < 128; bit++) {
            if (!testBit(inUse, bit)) continue;
            const uint32_t col = b * 128 + bit;
            const float w = bitWts != nullptr ? bitWts[col] : 1.0f;
            if (w == 0) continue;
            std::vector<uint64_t> a(words, 0), z(words, 0);
            uint32_t d1 = 0, d0 = 0;
            for (uint32_t t = rooted ? 0 : 1; t <= n; t++) {
                const __m128i* s = pa.ord + size_t(t) * pa.ordStride + 2 * b;
                if (testBit(s[0], bit)) {
                    a[t >> 6] |= uint64_t(1) << (t & 63);
                    d1++;
                }
                if (!testBit(s[1], bit)) {
                    z[t >> 6] |= uint64_t(1) << (t & 63);
                    d0++;
                }
            }
            if (d0 == 0 || d1 == 0) continue; // never a step
            if (d0 == 1 || d1 == 1) {         // one step on every tree
                pb->constant += w;
                continue;
            }
            cols.push_back(int32_t(col));
            wts.push_back(w);
            surely1.push_back(std::move(a));
            surely0.push_back(std::move(z));
        }
    }
    // Identical and complementary splits are one partition of the summed
    // weight: the leaves surely in each state are the same.
    std::vector<uint32_t> keep;
    for (uint32_t i = 0; i < cols.size(); i++) {
        bool merged = false;
        for (const uint32_t k : keep)
            if ((surely1[i] == surely1[k] && surely0[i] == surely0[k]) ||
                (surely1[i] == surely0[k] && surely0[i] == surely1[k])) {
                wts[k] += wts[i];
                merged = true;
                break;
            }
        if (!merged) keep.push_back(i);
    }
    // Incompatibility: some leaf in each of the four combinations.
    const uint32_t P = uint32_t(keep.size());
    std::vector<std::vector<bool>> inc(P, std::vector<bool>(P, false));
    std::vector<uint32_t> partners(P, 0);
    for (uint32_t i = 0; i < P; i++)
        for (uint32_t j = i + 1; j < P; j++) {
            const auto &a1 = surely1[keep[i]], &a0 = surely0[keep[i]];
            const auto &b1 = surely1[keep[j]], &b0 = surely0[keep[j]];
            bool c11 = false, c10 = false, c01 = false, c00 = false;
            for (uint32_t w = 0; w < words; w++) {
                c11 |= (a1[w] & b1[w]) != 0;
                c10 |= (a1[w] & b0[w]) != 0;
                c01 |= (a0[w] & b1[w]) != 0;
                c00 |= (a0[w] & b0[w]) != 0;
            }
            if (c11 && c10 && c01 && c00) {
                inc[i][j] = inc[j][i] = true;
                partners[i]++;
                partners[j]++;
            }
        }
    std::vector<uint32_t> order(P);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const float wx = wts[keep[x]], wy = wts[keep[y]];
        if (wx != wy) return wx > wy;
        return partners[x] < partners[y];
    });
    pb->nPartitions = P;
    pb->nBlocks = (P + 127) / 128;
    pb->inUse.assign(pb->nBlocks, _mm_setzero_si128());
    pb->rowWords = (P + 63) / 64;
    pb->incompat.assign(size_t(P) * pb->rowWords, 0);
    // The merged columns of each partition: a leaf's set in the layout is
    // read from the first of them.
    for (uint32_t k = 0; k < P; k++) {
        pb->source.push_back(cols[keep[order[k]]]);
        pb->weight.push_back(wts[keep[order[k]]]);
        setBit(pb->inUse[k / 128], k % 128);
        for (uint32_t l = k + 1; l < P; l++)
            if (inc[order[k]][order[l]])
                pb->incompat[size_t(k) * pb->rowWords + (l >> 6)] |= uint64_t(1) << (l & 63);
    }
    pb->work.assign(pb->rowWords, 0);
    buildTables(pb, pd->realWeights != 0);
    buildPlanes(pb);
    pb->treeChanged.assign(pb->nBlocks, _mm_setzero_si128());
    pb->noStep = pb->freeOfTree = pb->treeChanged;
    pb->gone.assign(pb->rowWords, 0);
    pb->pairStep.assign(P, UINT32_MAX);
    pb->tracePrefix.reserve(P + 1);
    pb->traceK.reserve(P);
    pb->traceQ.reserve(P);
    pb->traceFree.reserve(size_t(P) * pb->rowWords);
    pb->traceKnown = false;
    return true;
}

void layOutPartitions(const PartitionBounds& pb, const __m128i* classSet, __m128i* out) {
    // Both planes of a block: the lower plane, then the upper one.
    for (uint32_t b = 0; b < pb.nBlocks; b++) {
        alignas(16) uint64_t lo[2] = {0, 0}, hi[2] = {0, 0};
        const uint32_t end = std::min(pb.nPartitions, (b + 1) * 128);
        for (uint32_t k = b * 128; k < end; k++) {
            const uint32_t col = uint32_t(pb.source[k]), sb = col / 128, bit = col % 128;
            const uint64_t m = uint64_t(1) << (k & 63);
            if (testBit(classSet[2 * sb], bit)) lo[(k & 127) >> 6] |= m;
            if (testBit(classSet[2 * sb + 1], bit)) hi[(k & 127) >> 6] |= m;
        }
        out[2 * b] = _mm_load_si128(reinterpret_cast<const __m128i*>(lo));
        out[2 * b + 1] = _mm_load_si128(reinterpret_cast<const __m128i*>(hi));
    }
}

double partitionBoundExtra(const PartitionBounds& pb, const __m128i* changed, const __m128i* homoplastic,
                           double limit) {
    // Partitions without a step.
    double extra = 0;
    for (uint32_t b = 0; b < pb.nBlocks; b++) {
        const __m128i none = _mm_andnot_si128(changed[b], pb.inUse[b]);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(none, _mm_setzero_si128())) == 0xFFFF) continue;
        if (pb.weighted) {
            extra += lookupSteps(&pb.table, b, none, pb.realWeights);
        } else {
            alignas(16) uint64_t w[2];
            _mm_store_si128(reinterpret_cast<__m128i*>(w), none);
            extra += double(__builtin_popcountll(w[0]) + __builtin_popcountll(w[1]));
        }
    }
    const uint32_t P = pb.nPartitions;
    if (P < 2 || extra > limit) return extra;
    // The partitions with at most one step so far, in sorted order.
    uint64_t* free = pb.work.data();
    for (uint32_t b = 0; b < pb.nBlocks; b++) {
        alignas(16) uint64_t w[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(w), _mm_andnot_si128(homoplastic[b], pb.inUse[b]));
        free[2 * b] = w[0];
        if (2 * b + 1 < pb.rowWords) free[2 * b + 1] = w[1];
    }
    return pairFree(pb, free, extra, limit);
}
