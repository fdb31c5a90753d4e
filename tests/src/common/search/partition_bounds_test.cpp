// The partition bounds' shortcut for many joins to one tree: for every join
// step mask, partitionJoinExtra equals the full extra of the joined tree
// (changed | m, homoplastic | (changed & m)) at every limit, and the bit
// planes of integer weights weigh masks as the step tables do.  Random
// binary matrices give several blocks of partitions; merged splits and
// character weights give integer and real partition weights.
#include "src/common/search/partition_bounds.h"

#include <random>
#include <string>
#include <vector>

#include "src/common/parsimony/state_sets.h"
#include "tests/src/common/parsimony/pars_fixture.h"

namespace {

using pars_test::ParsTest;

// nTax rows of nChar binary characters drifting from a common ancestor, so
// that splits repeat (merged partitions weigh more than 1).
std::string randomBinary(uint32_t nTax, uint32_t nChar, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string body = "dimensions ntax=" + std::to_string(nTax) + " nchar=" + std::to_string(nChar) +
                       "; format symbols=\"01\";\nmatrix\n";
    std::string ancestor(nChar, '0');
    for (char& c : ancestor)
        c = char('0' + rng() % 2);
    for (uint32_t t = 0; t < nTax; t++) {
        std::string row = ancestor;
        for (char& c : row)
            if (rng() % 3 == 0) c = rng() % 8 == 0 ? '?' : char('0' + rng() % 2);
        body += " t" + std::to_string(t) + " " + row + "\n";
    }
    return body + ";\nend;\n";
}

__m128i randomMask(std::mt19937_64& rng, int density) {
    uint64_t w[2];
    for (uint64_t& x : w) {
        x = rng();
        for (int k = 1; k < density; k++)
            x &= rng();
    }
    return _mm_set_epi64x(int64_t(w[1]), int64_t(w[0]));
}

class PartitionBoundsTest : public ParsTest {};

TEST_F(PartitionBoundsTest, JoinExtraEqualsTheExtraOfTheJoinedTree) {
    const struct {
        uint32_t nTax, nChar, seed;
        const char* weights; // or ""
        bool multiBlock;     // more than 128 partitions expected
    } cases[] = {
        {8, 60, 1, "", false},
        {16, 500, 2, "", true},
        {16, 500, 3, "3: 1-100, 2: 101-150;", true},
        {10, 120, 4, "2.5: 1-40;", false},
    };
    std::mt19937_64 rng(99);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
        load(randomBinary(c.nTax, c.nChar, c.seed));
        if (c.weights[0] != '\0') ASSERT_EQ(weights(c.weights), 0) << output();
        ASSERT_TRUE(prepare());
        PartitionBounds pb;
        ASSERT_TRUE(preparePartitionBounds(data()->parsData, false, &pb));
        EXPECT_EQ(pb.nBlocks > 1, c.multiBlock) << pb.nPartitions;
        const uint32_t nb = pb.nBlocks;
        std::vector<__m128i> changed(nb), homo(nb), m(nb), chg2(nb), homo2(nb);
        for (int round = 0; round < 300; round++) {
            // Trees from early (few steps) to late (most partitions changed).
            for (uint32_t b = 0; b < nb; b++) {
                changed[b] = randomMask(rng, 1 + round % 3);
                homo[b] = _mm_and_si128(changed[b], randomMask(rng, 1 + round % 2));
            }
            setPartitionTree(pb, changed.data(), homo.data());
            for (int join = 0; join < 8; join++) {
                for (uint32_t b = 0; b < nb; b++) {
                    // Every few joins add no second step to a free partition.
                    m[b] =
                        join % 4 == 0 ? _mm_andnot_si128(changed[b], randomMask(rng, 2)) : randomMask(rng, 3);
                    chg2[b] = _mm_or_si128(changed[b], m[b]);
                    homo2[b] = _mm_or_si128(homo[b], _mm_and_si128(changed[b], m[b]));
                }
                for (double limit : {1e37, 40.0, 7.5, 2.0, 0.0, -1.0})
                    ASSERT_EQ(partitionJoinExtra(pb, m.data(), limit),
                              partitionBoundExtra(pb, chg2.data(), homo2.data(), limit))
                        << "round " << round << " join " << join << " limit " << limit;
            }
            // Masks weighed by planes or tables: the sum of the weights.
            for (uint32_t b = 0; b < nb; b++) {
                double sum = 0;
                alignas(16) uint64_t w[2];
                _mm_store_si128(reinterpret_cast<__m128i*>(w), m[b]);
                for (uint32_t bit = 0; bit < 128 && b * 128 + bit < pb.nPartitions; bit++)
                    if ((w[bit / 64] >> (bit % 64)) & 1) sum += pb.weight[b * 128 + bit];
                const __m128i inUse = _mm_and_si128(m[b], pb.inUse[b]);
                ASSERT_DOUBLE_EQ(partitionWeight(pb, b, inUse), sum);
            }
        }
    }
}

} // namespace
