#include "src/common/search/partition_bounds.h"

#include <algorithm>
#include <numeric>

#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/step_count.h"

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

} // namespace

bool preparePartitionBounds(const ParsData* pd, bool rooted, PartitionBounds* pb) {
    *pb = PartitionBounds{};
    const ParsPassArrays pa = parsPassArrays(pd, kRoleU, false);
    const uint32_t nBlocks = pa.ordBlocks, n = pd->nTips;
    if (nBlocks == 0 || n < 4) return false;
    pb->nBlocks = nBlocks;
    pb->needStep.assign(nBlocks, _mm_setzero_si128());
    pb->colWeight.assign(size_t(nBlocks) * 128, 1.0f);
    const float* bitWts = pd->ordBlock.lookup != nullptr ? getBitWtMatrix(pd->ordBlock.lookup) : nullptr;
    // Per column: which leaves are surely 1 (a) and surely 0 (z); leaf t is
    // bit t, the ancestor (node 0) a leaf of a rooted search.
    const uint32_t words = (n + 1 + 63) / 64;
    std::vector<uint32_t> cols;
    std::vector<std::vector<uint64_t>> surely1, surely0;
    for (uint32_t b = 0; b < nBlocks; b++) {
        const __m128i inUse =
            pd->ordBlock.countMask != nullptr ? pd->ordBlock.countMask[b] : _mm_set1_epi32(-1);
        for (uint32_t bit = 0; bit < 128; bit++) {
            if (!testBit(inUse, bit)) continue;
            const uint32_t col = b * 128 + bit;
            if (bitWts != nullptr) pb->colWeight[col] = bitWts[col];
            if (pb->colWeight[col] == 0) continue;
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
            if (d0 == 0 || d1 == 0) continue;
            setBit(pb->needStep[b], bit);
            if (d0 < 2 || d1 < 2) continue; // compatible with every split
            cols.push_back(col);
            surely1.push_back(std::move(a));
            surely0.push_back(std::move(z));
        }
    }
    // Incompatibility: some taxon in each of the four combinations.
    const uint32_t P = uint32_t(cols.size());
    std::vector<std::vector<bool>> inc(P, std::vector<bool>(P, false));
    std::vector<uint32_t> partners(P, 0);
    for (uint32_t i = 0; i < P; i++)
        for (uint32_t j = i + 1; j < P; j++) {
            bool c11 = false, c10 = false, c01 = false, c00 = false;
            for (uint32_t w = 0; w < words; w++) {
                c11 |= (surely1[i][w] & surely1[j][w]) != 0;
                c10 |= (surely1[i][w] & surely0[j][w]) != 0;
                c01 |= (surely0[i][w] & surely1[j][w]) != 0;
                c00 |= (surely0[i][w] & surely0[j][w]) != 0;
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
        const float wx = pb->colWeight[cols[x]], wy = pb->colWeight[cols[y]];
        if (wx != wy) return wx > wy;
        return partners[x] < partners[y];
    });
    pb->rowWords = (P + 63) / 64;
    pb->incompat.assign(size_t(P) * pb->rowWords, 0);
    for (uint32_t k = 0; k < P; k++) {
        pb->sortedCol.push_back(cols[order[k]]);
        pb->sortedWeight.push_back(pb->colWeight[cols[order[k]]]);
        for (uint32_t l = k + 1; l < P; l++)
            if (inc[order[k]][order[l]])
                pb->incompat[size_t(k) * pb->rowWords + (l >> 6)] |= uint64_t(1) << (l & 63);
    }
    pb->work.assign(pb->rowWords, 0);
    return true;
}

double partitionBoundExtra(const PartitionBounds& pb, const __m128i* changed, const __m128i* homoplastic,
                           double limit) {
    double extra = 0;
    const float* wts = pb.colWeight.data();
    for (uint32_t b = 0; b < pb.nBlocks; b++) {
        alignas(16) uint64_t w[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(w), _mm_andnot_si128(changed[b], pb.needStep[b]));
        for (int h = 0; h < 2; h++)
            for (uint64_t m = w[h]; m != 0; m &= m - 1)
                extra += wts[b * 128 + uint32_t(h) * 64 + uint32_t(__builtin_ctzll(m))];
    }
    const uint32_t P = pb.nCandidates();
    if (P < 2 || extra > limit) return extra;
    // The candidates with at most one step so far.
    uint64_t* free = pb.work.data();
    const uint64_t* homo = reinterpret_cast<const uint64_t*>(homoplastic);
    for (uint32_t w = 0; w < pb.rowWords; w++) {
        uint64_t bits = 0;
        const uint32_t end = std::min(P, (w + 1) * 64);
        for (uint32_t k = w * 64; k < end; k++) {
            const uint32_t col = pb.sortedCol[k];
            bits |= uint64_t(((homo[col >> 6] >> (col & 63)) & 1u) ^ 1u) << (k & 63);
        }
        free[w] = bits;
    }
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
                extra += pb.sortedWeight[q];
                if (extra > limit) return extra;
                break;
            }
        }
    }
    return extra;
}
