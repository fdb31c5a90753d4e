// Quartet enumeration and sampling: the order of the exhaustive sequence,
// the stretches of the thread split, and one thread against several.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_enum.h"
#include "zek/io/user_activity.h"

namespace {

// Drives the quartet enumerator with scorers that write down each quartet instead of judging it,
// so the filled list shows what was visited and in which order. makeRun prepares a QuartetEvalRun,
// a test adjusts fields such as includedTip, nThreads or score, and evalQuartetsSequential or
// evalQuartetsParallel then calls the scorer. The sequential list serves as the reference for the
// threaded ones. The abort status outlives a run, so the test that sets it must also clear it.
struct ListDeleter {
    void operator()(QuartetList* l) const { deallocQuartetList(l); }
};
using ListPtr = std::unique_ptr<QuartetList, ListDeleter>;

// A scorer that records the quartet it is given, as handed over.
int recordQuartet(QuartetEvalRun*, int, const uint32_t q[4], uint64_t, QuartetList* list, uint32_t* count,
                  RNGState*) {
    // Advancing count both picks the next free record and tells the caller how many are filled.
    // Capacity is not checked here, so the list needs room for all quartets of the run.
    Quartet* r = list->records[(*count)++];
    *r = Quartet{uint16_t(q[0]), uint16_t(q[1]), uint16_t(q[2]), uint16_t(q[3]), 1.0f};
    return 0;
}

// A scorer that stops the run at its fifth quartet.
int stopAtFifth(QuartetEvalRun* run, int task, const uint32_t q[4], uint64_t counter, QuartetList* list,
                uint32_t* count, RNGState* rng) {
    // The counter starts at 0, so 4 is the fifth quartet. With two threads a later counter may be
    // scored first, so each counter from 4 on returns 2.
    if (counter == 4) setAbortedStatus(1);
    if (counter >= 4) return 2;
    return recordQuartet(run, task, q, counter, list, count, rng);
}

// Copies the taxa by value, so a result stays valid after its list is refilled or freed. Weights
// are left out of the comparison.
std::vector<std::array<uint16_t, 4>> entries(const QuartetList* l) {
    std::vector<std::array<uint16_t, 4>> out;
    for (uint32_t i = 0; i < l->count; ++i)
        out.push_back({l->records[i]->a, l->records[i]->b, l->records[i]->c, l->records[i]->d});
    return out;
}

// The run only borrows the list, which must outlive it. The fixed seed gives two runs the same
// random numbers; exhaustive runs pass 0 for nq.
QuartetEvalRun makeRun(uint32_t t, bool exhaustive, uint64_t nq, QuartetList* list) {
    QuartetEvalRun run;
    run.t = t;
    run.exhaustive = exhaustive;
    run.nq = nq;
    run.list = list;
    run.score = recordQuartet;
    run.rng = initRNG(12345, 0, 0, 0);
    return run;
}

TEST(QuartetEnumeration, StretchLengths) {
    struct Case {
        uint64_t nq;
        uint32_t T;
        uint64_t c;
    };
    // The length is the quotient rounded up, as long as the last task still gets work: 15 over 4
    // tasks splits into 4, 4, 4 and 3. For 6 over 4 a length of 2 would use up everything in three
    // tasks, so it drops to 1.
    for (const Case& k : {Case{5, 4, 1}, Case{6, 4, 1}, Case{15, 4, 4}, Case{2, 1, 2}, Case{100, 8, 13}})
        EXPECT_EQ(quartetStretchLength(k.nq, k.T), k.c) << k.nq << " quartets, " << k.T << " tasks";
}

TEST(QuartetEnumeration, ExhaustiveOrderAndThreadSplit) {
    ListPtr seq(allocQuartetList(35, 7, 0)), par(allocQuartetList(35, 7, 0));
    QuartetEvalRun one = makeRun(7, true, 0, seq.get());
    ASSERT_EQ(evalQuartetsSequential(&one), 0);
    ASSERT_EQ(seq->count, 35u);
    const auto a = entries(seq.get());
    EXPECT_EQ(a.front(), (std::array<uint16_t, 4>{0, 1, 2, 3}));
    EXPECT_EQ(a[1], (std::array<uint16_t, 4>{0, 1, 2, 4}));
    EXPECT_EQ(a.back(), (std::array<uint16_t, 4>{3, 4, 5, 6}));
    // One list serves all four runs, so equality also shows that each run fills it from the first
    // record again. Eight threads check a split into short stretches.
    for (int threads : {2, 3, 4, 8}) {
        QuartetEvalRun many = makeRun(7, true, 0, par.get());
        many.nThreads = threads;
        ASSERT_EQ(evalQuartetsParallel(&many), 0);
        EXPECT_EQ(entries(par.get()), a) << threads << " threads";
    }
}

TEST(QuartetEnumeration, IncludedTaxonComesFourth) {
    ListPtr list(allocQuartetList(20, 7, 0));
    QuartetEvalRun run = makeRun(7, true, 0, list.get());
    // Only taxa 0 and 1 are smaller than 2, so plain ascending order could never put it fourth.
    run.includedTip = 2;
    ASSERT_EQ(evalQuartetsSequential(&run), 0);
    ASSERT_EQ(list->count, 20u); // C(6,3)
    for (const auto& q : entries(list.get())) {
        EXPECT_EQ(q[3], 2);
        EXPECT_TRUE(q[0] != 2 && q[1] != 2 && q[2] != 2);
    }
}

TEST(QuartetEnumeration, SpeciesLineageCombinations) {
    // Species 0 and 1 with two lineages, species 2 with three, species 3 with one.
    const uint32_t counts[4] = {2, 2, 3, 1};
    const uint32_t s0[] = {0, 1}, s1[] = {2, 3}, s2[] = {4, 5, 6}, s3[] = {7};
    const uint32_t* lineages[4] = {s0, s1, s2, s3};
    ListPtr list(allocQuartetList(12, 8, 0));
    // Here t counts the 4 species, while the list is allocated for the 8 lineages, whose numbers
    // are what gets recorded. The single species quartet expands to 2 * 2 * 3 * 1 = 12 entries.
    QuartetEvalRun run = makeRun(4, true, 0, list.get());
    run.species = true;
    run.lineageCount = counts;
    run.lineages = lineages;
    EXPECT_EQ(countExhaustiveQuartets(&run), 12u);
    ASSERT_EQ(evalQuartetsSequential(&run), 0);
    const auto e = entries(list.get());
    ASSERT_EQ(e.size(), 12u);
    EXPECT_EQ(e[0], (std::array<uint16_t, 4>{0, 2, 4, 7}));
    EXPECT_EQ(e[1], (std::array<uint16_t, 4>{0, 2, 5, 7})); // the last species' lineage varies fastest
    EXPECT_EQ(e[11], (std::array<uint16_t, 4>{1, 3, 6, 7}));
    EXPECT_EQ(drawsPerQuartet(&run), 8u);
}

TEST(QuartetEnumeration, RandomSamplesOnOneAndThreeThreads) {
    ListPtr seq(allocQuartetList(10, 9, 0)), par(allocQuartetList(10, 9, 0));
    QuartetEvalRun one = makeRun(9, false, 10, seq.get());
    ASSERT_EQ(evalQuartetsSequential(&one), 0);
    QuartetEvalRun three = makeRun(9, false, 10, par.get());
    three.nThreads = 3;
    ASSERT_EQ(evalQuartetsParallel(&three), 0);
    ASSERT_EQ(seq->count, 10u);
    // Threads begin in the middle of the sample, so the lists agree only if a drawn quartet
    // depends on its number and not on the thread that draws it.
    EXPECT_EQ(entries(seq.get()), entries(par.get()));
    for (const auto& q : entries(seq.get())) {
        EXPECT_TRUE(q[0] != q[1] && q[0] != q[2] && q[0] != q[3] && q[1] != q[2] && q[1] != q[3] &&
                    q[2] != q[3]);
        EXPECT_LT(*std::max_element(q.begin(), q.end()), 9);
    }
}

TEST(QuartetEnumeration, UserStopLeavesNoEntries) {
    ListPtr list(allocQuartetList(35, 7, 0));
    QuartetEvalRun run = makeRun(7, true, 0, list.get());
    run.nThreads = 2;
    run.score = stopAtFifth;
    // EXPECT instead of ASSERT lets a failing test go on to the reset below.
    EXPECT_EQ(evalQuartetsParallel(&run), 2);
    // Quartets recorded before the stop do not count: an aborted run reports an empty list, not a
    // partial one.
    EXPECT_EQ(list->count, 0u);
    // Without this reset, later runs in the same process would still see the stop request.
    setAbortedStatus(0);
}

} // namespace
