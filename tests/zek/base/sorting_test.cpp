/*
 * Tests the sorting module: sorting records in place, sorting an index over them, applying such an
 * index, and the comparison, arithmetic and array helpers that go with it. The last argument of
 * sortArray picks the path here: threshold 0 reaches the gap-pass sort and 1 the quicksort.
 * indexedSort yields positions in sorted order, and rearrangeArray takes an order of the same
 * form, where entry k names the old position of the item that ends up at k. Random inputs come
 * from fixed seeds, so a failure can be repeated.
 */
#include "zek/base/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zek/base/memory.h"

namespace {

struct Keyed {
    int key;
    int tag; // original position, to see how ties came out
};

// Ignores the tag, so records with equal keys are true ties and the tags reveal how the sort
// placed them.
int compareKeys(const void* a, const void* b, void*) {
    return compareIntsAscending(&static_cast<const Keyed*>(a)->key, &static_cast<const Keyed*>(b)->key);
}

// A record larger than the 256-byte exchange buffer, so exchanges go in pieces.
struct Big {
    int key;
    // With the key a record has 604 bytes, which makes pieces of 256, 256 and 92.
    char payload[600];
};

int compareBig(const void* a, const void* b, void*) {
    return compareIntsAscending(&static_cast<const Big*>(a)->key, &static_cast<const Big*>(b)->key);
}

// What this module's quicksort gives for the 40 records of TieOrderOfTheQuicksortIsFixed.
const char* kQuickTieOrder =
    "0:12 0:39 0:36 0:33 0:30 0:27 0:24 0:21 0:18 0:15 0:0 0:9 0:3 0:6 1:22 1:1 1:37 1:34 1:31 1:4 "
    "1:28 1:25 1:19 1:10 1:13 1:16 1:7 2:5 2:26 2:29 2:8 2:17 2:32 2:11 2:14 2:35 "
    "2:2 2:20 2:38 2:23 ";

// Records the distance between the compared elements, once per change.
struct GapLog {
    const double* base;
    std::vector<long> gaps;
};

// The gap is b minus a, so it comes out positive only when the sort passes the element with the
// lower index first. Both pointers must lie in the array being sorted; comparing against a
// temporary copy would make the difference meaningless.
int gapLoggingCompare(const void* a, const void* b, void* context) {
    auto* log = static_cast<GapLog*>(context);
    long gap = static_cast<const double*>(b) - static_cast<const double*>(a);
    if (log->gaps.empty() || log->gaps.back() != gap) log->gaps.push_back(gap);
    return compareDoublesAscending(a, b);
}

TEST(Sorting, SortArrayMatchesReferenceForEveryPathAndElementSize) {
    std::mt19937 rng(12345);
    for (uint32_t threshold : {0u, 1u}) {
        // Includes 0, where data() of an empty vector may be null, and 1, where there is nothing
        // to compare.
        for (uint32_t n : {0u, 1u, 2u, 3u, 17u, 100u, 1000u}) {
            if (threshold == 0 && n > 100) continue; // the gap-pass sort is quadratic
            std::vector<int32_t> ints(n);
            std::vector<double> doubles(n);
            std::vector<Big> bigs(n);
            for (uint32_t i = 0; i < n; i++) {
                ints[i] = int32_t(rng() % 50) - 25; // many ties
                doubles[i] = double(rng() % 1000) / 7.0;
                bigs[i].key = int(rng() % 30);
                // Keys stay below 30, so the fill byte holds the key exactly and each record can
                // be checked on its own afterwards.
                std::memset(bigs[i].payload, bigs[i].key, sizeof bigs[i].payload);
            }
            auto ri = ints;
            auto rd = doubles;
            std::sort(ri.begin(), ri.end());
            std::sort(rd.begin(), rd.end());
            sortArray(ints.data(), n, 4, compareIntsAscending, nullptr, threshold);
            sortArray(doubles.data(), n, 8, compareDoublesAscending, nullptr, threshold);
            sortArray(bigs.data(), n, sizeof(Big), compareBig, nullptr, threshold);
            // Equal numbers cannot be told apart, so the whole result can be compared with
            // std::sort even though neither sort promises an order for ties.
            EXPECT_EQ(ints, ri) << "n=" << n << " threshold=" << threshold;
            EXPECT_EQ(doubles, rd) << "n=" << n << " threshold=" << threshold;
            for (uint32_t i = 0; i < n; i++) {
                if (i > 0) {
                    EXPECT_LE(bigs[i - 1].key, bigs[i].key);
                }
                // Pieces of a record must travel together.
                EXPECT_EQ(bigs[i].payload[0], char(bigs[i].key));
                // Byte 599 of the payload is byte 603 of the record and travels in the third
                // piece, while payload byte 0 travels in the first.
                EXPECT_EQ(bigs[i].payload[599], char(bigs[i].key));
            }
        }
    }
}

TEST(Sorting, GapSortOfTenDoublesAndQuicksortAgree) {
    double a[10] = {5, 3, 9, 1, 7, 2, 8, 6, 4, 0};
    double b[10];
    std::memcpy(b, a, sizeof a);
    GapLog log{a, {}};
    sortArray(a, 10, sizeof(double), gapLoggingCompare, &log, 0);
    // Repeated gaps are logged once, so this shows one pass over elements four apart followed by
    // one over neighbours.
    EXPECT_EQ(log.gaps, (std::vector<long>{4, 1}));
    sortArray(b, 10, sizeof(double), compareDoublesAscending, nullptr, 1);
    for (int i = 0; i < 10; i++) {
        // The input is a permutation of 0 to 9, so each sorted value equals its index.
        EXPECT_EQ(a[i], i);
        EXPECT_EQ(b[i], i);
    }
}

// The order of ties is part of the output of every caller that sorts records
// with equal keys; it must not depend on the C library.  The expected tags
// below are what this module's quicksort produces, fixed once.
TEST(Sorting, TieOrderOfTheQuicksortIsFixed) {
    // The key works out as i % 3, which gives 14 records with key 0 and 13 each with keys 1 and 2.
    // The quicksort is not stable: tag 12 comes out before tag 0. Any change to how it picks or
    // exchanges elements can therefore alter the expected text.
    std::vector<Keyed> v;
    for (int i = 0; i < 40; i++)
        v.push_back({(i * 7) % 3, i});
    sortArray(v.data(), uint32_t(v.size()), sizeof(Keyed), compareKeys, nullptr, 1);
    std::string tags;
    for (auto& k : v)
        tags += std::to_string(k.key) + ":" + std::to_string(k.tag) + " ";
    EXPECT_EQ(tags, kQuickTieOrder);
}

TEST(Sorting, InconsistentComparisonsStayInsideTheArray) {
    // NaNs compare equal to everything: the order is then unspecified, but the
    // sort must terminate and keep exactly the same multiset of values.
    std::mt19937 rng(7);
    std::vector<double> v(5000);
    for (auto& d : v)
        d = (rng() % 5 == 0) ? NAN : double(rng() % 100);
    // NaN does not equal itself, so the contents are compared through the number of NaNs and the
    // sum of the rest.
    size_t nans = size_t(std::count_if(v.begin(), v.end(), [](double d) { return std::isnan(d); }));
    double sum = 0;
    for (double d : v)
        if (!std::isnan(d)) sum += d;
    sortArray(v.data(), uint32_t(v.size()), 8, compareDoublesAscending, nullptr, 1);
    size_t nans2 = size_t(std::count_if(v.begin(), v.end(), [](double d) { return std::isnan(d); }));
    double sum2 = 0;
    for (double d : v)
        if (!std::isnan(d)) sum2 += d;
    EXPECT_EQ(nans, nans2);
    // Exact equality is fair here: the values are whole numbers below 100, so the sum stays under
    // 500000 and double addition is exact in whatever order they are added.
    EXPECT_EQ(sum, sum2);
}

TEST(Sorting, QuicksortSurvivesAdversarialInputs) {
    // Sorted, reversed, all equal and organ-pipe inputs of 100000 elements:
    // these drive naive quicksorts quadratic; the depth limit keeps this fast.
    const uint32_t n = 100000;
    std::vector<std::vector<uint32_t>> inputs(4, std::vector<uint32_t>(n));
    for (uint32_t i = 0; i < n; i++) {
        inputs[0][i] = i;
        inputs[1][i] = n - i;
        inputs[2][i] = 42;
        // Climbs from 0 to 49999, peaks at 50000 in the middle and falls back to 1, so that nearly
        // every value occurs twice.
        inputs[3][i] = i < n / 2 ? i : n - i;
    }
    for (auto& v : inputs) {
        auto ref = v;
        std::sort(ref.begin(), ref.end());
        sortArray(v.data(), n, 4, compareUIntsAscending, nullptr, 1);
        EXPECT_EQ(v, ref);
    }
}

TEST(Sorting, IndexedSortIsStableAndLeavesRecordsInPlace) {
    int32_t values[] = {3, 1, 3, 2};
    for (uint32_t threshold : {0u, 1u}) {
        // With no destination array given, the index is allocated and the caller has to free it
        // with deallocArray.
        uint32_t* index =
            indexedSort(values, 4, sizeof(int32_t), compareIntsAscending, threshold, nullptr, nullptr);
        ASSERT_NE(index, nullptr);
        // Value 1 is at position 1 and value 2 at position 3; the two 3s follow as 0 then 2, their
        // original order.
        EXPECT_EQ(std::vector<uint32_t>(index, index + 4), (std::vector<uint32_t>{1, 3, 0, 2}));
        deallocArray(index);
    }
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[3], 2);

    // Into a caller's array, with many ties: every tie keeps index order.
    std::vector<Keyed> recs;
    for (int i = 0; i < 500; i++)
        recs.push_back({(i * 31) % 7, i});
    std::vector<uint32_t> idx(recs.size(), 999);
    // A destination passed in comes back as the result, so there is nothing to free.
    EXPECT_EQ(indexedSort(recs.data(), 500, sizeof(Keyed), compareKeys, 1, idx.data(), nullptr), idx.data());
    for (size_t k = 1; k < idx.size(); k++) {
        const Keyed& a = recs[idx[k - 1]];
        const Keyed& b = recs[idx[k]];
        // Key and index must strictly increase as a pair, which also proves that no index occurs
        // twice.
        EXPECT_TRUE(a.key < b.key || (a.key == b.key && idx[k - 1] < idx[k])) << k;
    }
    EXPECT_EQ(indexedSort(nullptr, 3, 4, compareIntsAscending, 1, nullptr, nullptr), nullptr);
}

// A global, because the swap function receives no context pointer; it has to be reset before each
// counted run.
int gSwaps = 0;
int countingSwap(void* items, uint32_t i, uint32_t j, int flag) {
    EXPECT_EQ(flag, 0);
    char* c = static_cast<char*>(items);
    std::swap(c[i], c[j]);
    gSwaps++;
    return 0;
}

TEST(Sorting, RearrangeArrayAppliesTheOrderWithOrWithoutSwapFunction) {
    const uint32_t order[] = {1, 3, 0, 2};
    char items[] = "ABCD";
    // Entry 0 of the order is 1, so B comes first, followed by D, A and C from positions 3, 0 and
    // 2.
    EXPECT_EQ(rearrangeArray(items, 4, 1, order, nullptr), 0);
    EXPECT_STREQ(items, "BDAC");

    char items2[] = "ABCD";
    gSwaps = 0;
    EXPECT_EQ(rearrangeArray(items2, 4, 1, order, countingSwap), 0);
    EXPECT_STREQ(items2, "BDAC");
    EXPECT_LE(gSwaps, 3); // a 4-cycle needs three exchanges

    // Random permutations of wide records, checked against a direct gather.
    std::mt19937 rng(99);
    for (int round = 0; round < 20; round++) {
        uint32_t n = 1 + rng() % 60;
        std::vector<uint32_t> perm(n);
        for (uint32_t i = 0; i < n; i++)
            perm[i] = i;
        std::shuffle(perm.begin(), perm.end(), rng);
        std::vector<Big> v(n);
        for (uint32_t i = 0; i < n; i++) {
            v[i].key = int(i);
            std::memset(v[i].payload, int(i), sizeof v[i].payload);
        }
        ASSERT_EQ(rearrangeArray(v.data(), n, sizeof(Big), perm.data(), nullptr), 0);
        for (uint32_t k = 0; k < n; k++) {
            // Record i started with key i, so after the move position k must show perm[k].
            EXPECT_EQ(v[k].key, int(perm[k]));
            EXPECT_EQ(v[k].payload[599], char(perm[k]));
        }
    }
}

TEST(Sorting, ComparisonFunctions) {
    int32_t lo = INT32_MIN, hi = INT32_MAX, one = 1;
    EXPECT_LT(compareIntsAscending(&lo, &hi), 0); // a plain difference would overflow
    EXPECT_GT(compareIntsAscending(&hi, &lo), 0);
    EXPECT_LT(compareIntsAscending(&lo, &one), 0);
    uint32_t u1 = 1, u2 = 0xFFFFFFFFu;
    // Read as signed, 0xFFFFFFFF would be -1 and the order would turn round.
    EXPECT_EQ(compareUIntsAscending(&u1, &u2), -1);
    EXPECT_EQ(compareUIntsDescending(&u1, &u2), 1);
    EXPECT_EQ(compareUIntsAscending(&u1, &u1), 0);
    unsigned char c1 = 'a', c2 = 0xFF;
    // The result is the difference of the unsigned bytes, 97 - 255 = -158; a signed char would
    // make 0xFF count as -1.
    EXPECT_EQ(compareCharsAscending(&c1, &c2), 'a' - 255);
    double d1 = 1.5, d2 = 2.5, dn = NAN;
    EXPECT_EQ(compareDoublesAscending(&d1, &d2), -1);
    EXPECT_EQ(compareDoublesDescending(&d1, &d2), 1);
    // Neither less nor greater holds for a NaN, so both directions report a tie.
    EXPECT_EQ(compareDoublesAscending(&d1, &dn), 0);
    EXPECT_EQ(compareDoublesDescending(&dn, &d2), 0);
    float f1 = 2.f, f2 = 1.f;
    EXPECT_EQ(compareFloatsAscending(&f1, &f2), 1);

    // The closure carries the comparison function and its context through the single pointer that
    // qsort_bsd_compare gets first.
    SortCompareClosure closure{compareIntsAscending, nullptr};
    EXPECT_LT(qsort_bsd_compare(&closure, &lo, &hi), 0);
}

TEST(Sorting, Arithmetic) {
    EXPECT_EQ(nChoose2(0), 0u);
    EXPECT_EQ(nChoose2(1), 0u);
    EXPECT_EQ(nChoose2(2), 1u);
    EXPECT_EQ(nChoose2(100000), 4999950000u); // beyond 32 bits
    EXPECT_EQ(nChoose4(3), 0u);
    EXPECT_EQ(nChoose4(4), 1u);
    EXPECT_EQ(nChoose4(1000), 41417124750u);
    EXPECT_EQ(nChooseK(3, 4), 0.0);
    EXPECT_NEAR(nChooseK(10, 3), 120.0, 1e-9);
    // The result is floating point, so the tolerance is relative: about 126 on a value near
    // 1.26e14.
    EXPECT_NEAR(nChooseK(50, 25), 126410606437752.0, 126410606437752.0 * 1e-12);

    struct {
        // Zero and exact powers are their own floor and ceiling. The last row needs 64 bits, since
        // its ceiling is 2^32.
        uint64_t x, floor, ceiling;
    } cases[] = {{0, 0, 0},
                 {1, 1, 1},
                 {2, 2, 2},
                 {3, 2, 4},
                 {1000, 512, 1024},
                 {1024, 1024, 1024},
                 {0xFFFFFFFFu, 0x80000000u, 0x100000000u}};
    for (auto& c : cases) {
        EXPECT_EQ(powerOfTwoFloor(c.x), c.floor) << c.x;
        EXPECT_EQ(powerOfTwoCeiling(c.x), c.ceiling) << c.x;
    }

    EXPECT_EQ(fmin3(3, 1, 2), 1);
    EXPECT_EQ(fmax3(3, 1, 2), 3);
    for (auto t : {std::vector<double>{1, 2, 3}, {3, 2, 1}, {2, 3, 1}, {2, 1, 3}, {1, 3, 2}, {3, 1, 2}})
        EXPECT_EQ(fmedian3(t[0], t[1], t[2]), 2) << t[0] << t[1] << t[2];
}

TEST(Sorting, ArrayUtilities) {
    double d[] = {2, 5, 5};
    // The result is a zero-based index, and of the two equal maxima the later one wins.
    EXPECT_EQ(doubleArrayLargestElement(d, 3), 2u);
    EXPECT_EQ(doubleArrayLargestElement(d, 1), 0u);
    EXPECT_EQ(doubleArrayMin(d, 3), 2);
    // Empty input gives the value from which a running minimum starts; the maxima below likewise
    // give INT32_MIN and 0.
    EXPECT_EQ(doubleArrayMin(d, 0), DBL_MAX);
    // All negative, so a maximum that started from 0 would be noticed.
    int32_t ints[] = {-5, -2, -9};
    EXPECT_EQ(intArrayMax(ints, 3), -2);
    EXPECT_EQ(intArrayMax(ints, 0), INT32_MIN);
    uint32_t uints[] = {0xFFFFFFFFu, 2};
    EXPECT_EQ(uintArrayMax(uints, 2), 0xFFFFFFFFu);
    EXPECT_EQ(uintArrayMax(uints, 0), 0u);
    EXPECT_EQ(uintArraySum(uints, 2), 1u); // wraps
    // Neighbouring floats near 1e8 are 8 apart, so adding 1 in float precision gives 1e8 again.
    float f[] = {1e8f, 1.f, 1.f, 1.f, 1.f};
    EXPECT_EQ(floatArraySum(f, 5), 100000004.0); // a float accumulator would lose the ones

    double w[] = {1, 3, 4};
    // Source and destination may be the same array. The sum is 8, so 1 becomes 0.125 and 4 becomes
    // 0.5.
    normalizeWeights(w, 3, w);
    EXPECT_DOUBLE_EQ(w[0], 0.125);
    EXPECT_DOUBLE_EQ(w[2], 0.5);
    double z[] = {0, 0}, out[] = {7, 7};
    normalizeWeights(z, 2, out);
    EXPECT_EQ(out[0], 7); // a zero sum leaves the destination alone

    double r0[] = {1, 2, 3}, r1[] = {4, 5, 6}, r2[] = {7, 8, 9};
    double* rows[] = {r0, r1, r2};
    EXPECT_EQ(doubleTrace(rows, 3), 15);
    EXPECT_EQ(doubleMatrixRowSum(rows, 3, 1), 15);
    EXPECT_EQ(doubleMatrixColSum(rows, 3, 2), 18);
    // Two rows of three columns are set, so r2 must keep its 7.
    setDoubleMatrixToValue(rows, 2, 3, -1);
    EXPECT_EQ(r1[2], -1);
    EXPECT_EQ(r2[0], 7);

    double rv[] = {1, 2, 3, 4, 5};
    reverseDoubleArray(rv, 5);
    EXPECT_EQ(std::vector<double>(rv, rv + 5), (std::vector<double>{5, 4, 3, 2, 1}));
    void* ptrs[] = {&r0, &r1};
    reversePtrArray(ptrs, 2);
    EXPECT_EQ(ptrs[0], &r1);

    int32_t a[] = {1, 2}, b[] = {3, 4, 5}, dest[5];
    // The counts are in elements and the last argument is the element size in bytes.
    concatArrays(a, 2, b, 3, dest, 4);
    EXPECT_EQ(std::vector<int32_t>(dest, dest + 5), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    int32_t grow[5] = {1, 2};
    concatArrays(grow, 2, b, 3, grow, 4); // appending onto the first array in place
    EXPECT_EQ(std::vector<int32_t>(grow, grow + 5), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    EXPECT_EQ(createIndexArray(0), nullptr);
    uint32_t* idx = createIndexArray(4);
    ASSERT_NE(idx, nullptr);
    EXPECT_EQ(idx[3], 3u);
    deallocArray(idx);
}

TEST(Sorting, BinarySearchUint) {
    const uint32_t a[] = {1, 3, 7};
    struct {
        // A value that is found leaves position unwritten, hence 99. Otherwise position is where
        // the value would be inserted: for 5 it is 2, since 1 and 3 are smaller.
        uint32_t value;
        int32_t index;
        uint32_t position;
    } cases[] = {{0, -1, 0}, {1, 0, 99}, {2, -1, 1}, {3, 1, 99}, {5, -1, 2}, {7, 2, 99}, {8, -1, 3}};
    for (auto& c : cases) {
        uint32_t pos = 99;
        EXPECT_EQ(binarySearchUint(c.value, a, 3, &pos), c.index) << c.value;
        EXPECT_EQ(pos, c.position) << c.value;
    }
    uint32_t pos = 99;
    EXPECT_EQ(binarySearchUint(5, a, 0, &pos), -1);
    EXPECT_EQ(pos, 0u);
    // A caller with no use for the insertion point may pass null.
    EXPECT_EQ(binarySearchUint(5, a, 3, nullptr), -1);
}

} // namespace
