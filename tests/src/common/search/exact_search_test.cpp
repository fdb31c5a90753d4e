// The exact searches on small matrices: the exhaustive search counts every
// tree, branch-and-bound finds the same best score and the same set of
// optimal trees as the exhaustive search under every addition order, with
// and without partition bounds and remembered over-bound joins, and the
// partition bounds add what their terms promise.
#include "src/common/search/search_tree_traversal.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/search/whole_tree_search.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/search/collapse.h"
#include "src/common/search/exact_scored.h"
#include "src/common/search/partition_bounds.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/search_status.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "tests/src/common/parsimony/pars_fixture.h"
#include "test_paths.h"

namespace {

using pars_test::gLines;
using pars_test::ParsTest;

// nTax rows drifting from a common ancestor; DNA, or standard data with
// states 0-3 (some columns binary).
std::string randomMatrix(uint32_t nTax, uint32_t nChar, uint32_t seed, bool dna) {
    std::mt19937 rng(seed);
    const std::string states = dna ? "ACGT" : "0123";
    std::string body = "dimensions ntax=" + std::to_string(nTax) + " nchar=" + std::to_string(nChar) +
                       (dna ? "; format datatype=dna;\n" : "; format symbols=\"0123\";\n") + "matrix\n";
    std::string ancestor(nChar, 'A');
    for (char& c : ancestor)
        c = states[rng() % 4];
    for (uint32_t t = 0; t < nTax; t++) {
        std::string row = ancestor;
        for (uint32_t c = 0; c < nChar; c++) {
            const uint32_t r = rng() % 12;
            if (r < 3) row[c] = states[rng() % (c % 3 == 0 ? 2 : 4)];
            if (r == 3) row[c] = '?';
        }
        body += " t" + std::to_string(t) + " " + row + "\n";
    }
    return body + ";\nend;\n";
}

// The splits of a tree as sorted tip masks on the side without tip 0 (the
// clusters of a rooted tree): equal for equal topologies.
std::string splitsOf(Tree* tree) {
    std::vector<uint64_t> below(tree->numNodes, 0), splits;
    std::vector<TreeNode*> order, stack{tree->root};
    while (!stack.empty()) {
        TreeNode* v = stack.back();
        stack.pop_back();
        order.push_back(v);
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            stack.push_back(c);
    }
    const uint64_t all = (uint64_t(1) << tree->nTips) - 1;
    for (size_t i = order.size(); i-- > 0;) {
        TreeNode* v = order[i];
        const size_t k = size_t(v - tree->nodes);
        if (v->firstChild == nullptr) below[k] = uint64_t(1) << v->number;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            below[k] |= below[size_t(c - tree->nodes)];
        // Rooted trees: the clusters; unrooted: the side without tip 0.
        const uint64_t side = (tree->flags & TREE_ROOTED) || !(below[k] & 1) ? below[k] : all & ~below[k];
        if (v->firstChild != nullptr && v != tree->root && __builtin_popcountll(side) > 1 && side != all)
            splits.push_back(side);
    }
    std::sort(splits.begin(), splits.end());
    std::string text;
    for (uint64_t sp : splits)
        text += std::to_string(sp) + " ";
    return text;
}

struct Found {
    int result;
    double best;
    uint32_t evaluated;
    std::set<std::string> trees;
    uint32_t stored;
    std::set<double> lengths;
};

class ExactSearchTest : public ParsTest {
  protected:
    void SetUp() override {
        ParsTest::SetUp();
        wasFixed = isMaxtreesFixed();
        oldMaxtrees = getMaxtreesValue();
        setMaxtreesValue(100000);
    }
    void TearDown() override {
        setMaxtreesFixed(wasFixed);
        setMaxtreesValue(oldMaxtrees);
        ParsTest::TearDown();
    }
    Found search(bool bandb, int addSeq, bool ptn, bool masks, bool mulTrees = true) {
        ExactSearchParams p{};
        p.bandb = bandb;
        p.addSeq = addSeq;
        p.upperBound = 1e37;
        p.mulTrees = mulTrees;
        p.partitionBounds = ptn;
        p.useMasks = masks;
        p.rooted = rooted;
        p.constraint = constraint;
        p.converse = converse;
        return search(p);
    }
    Found search(const ExactSearchParams& p) {
        if (getMainTreeBuffer(data()) == nullptr)
            EXPECT_EQ(allocMainTreeBuffer(data()->nActive, 100000, 0), 0);
        ExactSearchOutcome out{};
        Found f{};
        bool scoreFailed = false;
        f.result = byFit ? runScoredExactSearch(data(), p, fitScore, nullptr, &out, &scoreFailed)
                         : runExactSearch(data(), p, &out);
        EXPECT_FALSE(scoreFailed);
        f.best = out.best;
        f.evaluated = out.evaluated;
        EXPECT_FALSE(out.overflow);
        TreeBuf* tb = getMainTreeBuffer(data());
        Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
        for (uint32_t i = 1; i <= numTreesInBuffer(tb); i++) {
            EXPECT_EQ(getTree(tb, i, tree), 0);
            // Unrooted trees are stored held at taxon 0.
            if (!(tree->flags & TREE_ROOTED)) EXPECT_EQ(tree->root, tree->nodes + 1);
            f.trees.insert(splitsOf(tree));
            std::vector<int32_t> parent(tree->numNodes, -2);
            for (uint32_t k = 0; k < tree->numNodes; k++) {
                TreeNode* v = tree->nodes + k;
                if (v == tree->root)
                    parent[k] = -1;
                else if (v->anc != nullptr)
                    parent[k] = int32_t(v->anc - tree->nodes);
            }
            if (!byFit) f.lengths.insert(length(parent));
        }
        destroyTree(tree, 1);
        f.stored = numTreesInBuffer(tb);
        return f;
    }
    // Every stored tree, as its splits, with whether it satisfies def.
    std::vector<std::pair<std::string, bool>> storedTrees(const ConstraintDef* def) {
        std::vector<std::pair<std::string, bool>> trees;
        TreeBuf* tb = getMainTreeBuffer(data());
        Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
        for (uint32_t i = 1; i <= numTreesInBuffer(tb); i++) {
            EXPECT_EQ(getTree(tb, i, tree), 0);
            trees.emplace_back(splitsOf(tree),
                               def == nullptr || treeSatisfiesConstraint(tree, data(), def, false));
        }
        destroyTree(tree, 1);
        return trees;
    }
    // The distance fit scores the trees (runScoredExactSearch).
    static double fitScore(void*, Tree* tree, double bound) { return calcDScore(tree, bound); }
    bool byFit = false;
    bool rooted = false;
    const ConstraintDef* constraint = nullptr;
    bool converse = false;
    bool wasFixed = false;
    uint32_t oldMaxtrees = 0;
};

TEST_F(ExactSearchTest, AllTreesCountsEveryTree) {
    for (uint32_t n = 4; n <= 9; n++) {
        load(randomMatrix(n, 20, n, true));
        ASSERT_TRUE(prepare());
        const Found f = search(false, kExactAsIs, false, false);
        EXPECT_EQ(f.result, 0);
        EXPECT_EQ(double(f.evaluated), numberOfUnrootedTrees(n)) << n;
        EXPECT_FALSE(f.trees.empty());
    }
    EXPECT_EQ(numberOfUnrootedTrees(4), 3);
    EXPECT_EQ(numberOfUnrootedTrees(12), 654729075.0);
}

// Property: on random DNA and standard matrices (ordered, unordered and
// binary columns; equal, integer and real weights) of 6 to 9 taxa,
// branch-and-bound keeps exactly the optimal trees the exhaustive search
// finds.
TEST_F(ExactSearchTest, BandBEqualsAllTrees) {
    struct Case {
        uint32_t nTax, nChar, seed;
        bool dna, ordered;
        const char* weights; // or ""
    } cases[] = {
        {6, 12, 1, true, false, ""},
        {7, 30, 2, true, false, ""},
        {8, 25, 3, false, true, ""},
        {8, 40, 4, false, false, ""},
        {9, 30, 5, false, true, ""},
        {9, 60, 6, true, false, ""},
        {7, 8, 7, false, true, ""},
        {9, 15, 8, false, true, ""},
        {8, 30, 9, false, true, "2.5: 1-12;"},
        {8, 30, 10, true, false, "3: 2-30\\3;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "taxa " << c.nTax << " seed " << c.seed);
        load(randomMatrix(c.nTax, c.nChar, c.seed, c.dna));
        if (c.ordered) ASSERT_EQ(ctype("ord: 2-" + std::to_string(c.nChar) + "\\2;"), 0) << output();
        if (c.weights[0] != '\0') ASSERT_EQ(weights(c.weights), 0) << output();
        ASSERT_TRUE(prepare());
        const Found all = search(false, kExactAsIs, false, false);
        ASSERT_EQ(all.result, 0);
        for (int seq : {kExactFurthest, kExactAsIs, kExactSimple, kExactMaxMini})
            for (int variant = 0; variant < 3; variant++) {
                const Found bb = search(true, seq, variant != 1, variant != 2);
                EXPECT_EQ(bb.result, 0);
                EXPECT_EQ(bb.best, all.best) << "addSeq " << seq << " variant " << variant;
                EXPECT_EQ(bb.trees, all.trees) << "addSeq " << seq << " variant " << variant;
                EXPECT_EQ(bb.stored, all.stored) << "addSeq " << seq << " variant " << variant;
                EXPECT_EQ(bb.lengths, std::set<double>{all.best});
                EXPECT_EQ(all.lengths, std::set<double>{all.best});
            }
        // mulTrees=no stores one of the optimal trees.
        const Found one = search(true, kExactFurthest, true, true, false);
        EXPECT_EQ(one.best, all.best);
        ASSERT_EQ(one.trees.size(), 1u);
        EXPECT_EQ(all.trees.count(*one.trees.begin()), 1u);
    }
}

// The first n taxa of a NEXUS data block whose matrix lists one taxon a
// line.
std::string firstTaxa(const std::string& block, uint32_t n) {
    std::string out;
    size_t at = 0, rows = 0;
    bool inMatrix = false;
    while (at < block.size()) {
        const size_t end = std::min(block.find('\n', at), block.size());
        std::string line = block.substr(at, end - at);
        at = end + 1;
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (const size_t k = lower.find("ntax="); k != std::string::npos) {
            const size_t stop = lower.find_first_of(" ;", k);
            line = line.substr(0, k) + "ntax=" + std::to_string(n) + line.substr(stop);
        }
        const size_t first = line.find_first_not_of(" \t");
        const bool row = inMatrix && first != std::string::npos && line[first] != '[' && line[first] != ';';
        if (lower.find("matrix") != std::string::npos) inMatrix = true;
        if (first != std::string::npos && line[first] == ';') inMatrix = false;
        if (row && rows++ >= n) continue;
        out += line + "\n";
    }
    return out;
}

// Property at the sizes where the bounds must cut deep: branch-and-bound
// keeps exactly the optimal trees of the exhaustive search on random DNA
// and random standard data (ordered and binary columns) of 10 taxa
// (2,027,025 trees) and on the first 11 taxa of a real protein matrix, the
// avian ovomucoids (34,459,425 trees), with the partition bounds and without.
TEST_F(ExactSearchTest, BandBEqualsAllTreesAtTenAndElevenTaxa) {
    const std::string avian =
        pars_test::dataBlockOfFile(VORN_TEST_DATA_DIR "/../../examples/avian_ovomucoids.nex");
    ASSERT_FALSE(avian.empty());
    const struct {
        const char* name;
        std::string block;
        const char* ctype; // or ""
        uint32_t nTax;
    } cases[] = {{"random DNA", randomMatrix(10, 40, 61, true), "", 10},
                 {"random standard", randomMatrix(10, 30, 62, false), "ord: 2-30\\2;", 10},
                 {"avian ovomucoids", firstTaxa(avian, 11), "", 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.block);
        if (c.ctype[0] != '\0') ASSERT_EQ(ctype(c.ctype), 0) << output();
        ASSERT_TRUE(prepare());
        ASSERT_EQ(data()->nActive, c.nTax);
        const Found all = search(false, kExactAsIs, false, false);
        ASSERT_EQ(all.result, 0);
        EXPECT_EQ(double(all.evaluated), numberOfUnrootedTrees(c.nTax));
        for (const bool ptn : {true, false}) {
            const Found bb = search(true, kExactFurthest, ptn, true);
            EXPECT_EQ(bb.result, 0);
            EXPECT_EQ(bb.best, all.best) << "partition bounds " << ptn;
            EXPECT_EQ(bb.trees, all.trees) << "partition bounds " << ptn;
        }
        freeParsData(data());
    }
}

// Ctrl-C during the walk stops it with 2 and keeps the trees found so far;
// under keep a buffer that may not grow ends the walk with 3.
TEST_F(ExactSearchTest, StopAndFullBuffer) {
    load(randomMatrix(8, 20, 11, true));
    ASSERT_TRUE(prepare());
    ASSERT_NE(getMainTreeBuffer(data()), nullptr);
    ExactSearchParams p{};
    p.upperBound = 1e37;
    p.mulTrees = true;
    p.onCounted = [](void*, uint32_t count, double) {
        if (count == 500) setAbortedStatus(-1);
        return 0;
    };
    ExactSearchOutcome out{};
    EXPECT_EQ(runExactSearch(data(), p, &out), 2);
    setAbortedStatus(0);
    EXPECT_EQ(out.evaluated, 500u);
    EXPECT_GT(numTreesInBuffer(getMainTreeBuffer(data())), 0u);

    p = ExactSearchParams{};
    p.bandb = true;
    p.keep = true;
    p.upperBound = 1e6; // every tree
    p.mulTrees = true;
    setMaxtreesValue(5);
    ASSERT_EQ(resizeTreeBufferForMaxtrees(5), 0);
    setMaxtreesFixed(true);
    gLines.clear();
    EXPECT_EQ(runExactSearch(data(), p, &out), 3);
    EXPECT_EQ(numTreesInBuffer(getMainTreeBuffer(data())), 5u);
    EXPECT_NE(output().find("Search terminated prematurely; no room to store new trees:"), std::string::npos)
        << output();
}

// The figures handed to the status lines (a line made due at every join):
// the progress never falls and the exhaustive walk ends at 945 (100 per
// cent); keeping one tree under integer scores holds the bound one below the
// best score once a tree is kept, so that the bound shown (bound + lowered)
// is the best score.
TEST_F(ExactSearchTest, StatusFiguresOfTheWalk) {
    load(randomMatrix(8, 30, 12, true));
    ASSERT_TRUE(prepare());
    for (const bool bandb : {false, true})
        for (const bool mulTrees : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (bandb ? "bandb" : "alltrees") << " mulTrees " << mulTrees);
            std::vector<ExactSearchStatus> seen;
            ExactSearchParams p{};
            p.bandb = bandb;
            p.upperBound = 1e37;
            p.mulTrees = mulTrees;
            p.partitionBounds = p.useMasks = true;
            p.onStatus = [](void* context, const ExactSearchStatus& s) {
                static_cast<std::vector<ExactSearchStatus>*>(context)->push_back(s);
            };
            p.statusContext = &seen;
            handleDstatusTimer();
            const Found f = search(p);
            clearDStatusDue();
            ASSERT_EQ(f.result, 0);
            ASSERT_FALSE(seen.empty());
            for (size_t i = 1; i < seen.size(); i++) {
                EXPECT_LE(seen[i - 1].progress, seen[i].progress);
                EXPECT_LE(seen[i - 1].evaluated, seen[i].evaluated);
            }
            EXPECT_LE(seen.back().progress, 945u);
            if (!bandb) EXPECT_EQ(seen.back().progress, 945u);
            if (!bandb) EXPECT_EQ(double(seen.back().evaluated), numberOfUnrootedTrees(8));
            uint32_t kept = 0;
            for (const ExactSearchStatus& s : seen) {
                if (s.best >= 1e37) continue;
                kept++;
                if (!mulTrees) {
                    EXPECT_TRUE(s.boundLowered);
                    EXPECT_EQ(s.upperBound + 1, s.best);
                } else {
                    EXPECT_FALSE(s.boundLowered);
                    EXPECT_EQ(s.upperBound, s.best);
                }
            }
            EXPECT_GT(kept, 0u);
            EXPECT_EQ(seen.back().best, f.best);
        }
}

// The status lines of the exact searches: the heading of each kind, then the
// values in their columns after the elapsed time (11 columns); no score is
// "-".
TEST_F(ExactSearchTest, StatusLineLayout) {
    srch.dStatus = 3600;
    const struct {
        ExactStatusValues values;
        const char* heading;
        const char* line; // after the elapsed time
    } cases[] = {
        {{true, 315 / 9.45, 1234, 3, 56, 1e37},
         "    Elapsed  % Search-    # Trees    # Trees      Score of\n"
         "       time  tree done  evaluated      saved    best trees\n"
         "  --------------------------------------------------------\n",
         "     33.333       1234          3            56\n"},
        {{false, 0, 0, 0, 1e37, 61},
         "    Elapsed  % Search-    # Trees      Score of       Current\n"
         "       time  tree done      saved    best trees   upper bound\n"
         "  -----------------------------------------------------------\n",
         "      0.000          0             -            61\n"},
    };
    for (const auto& c : cases) {
        gLines.clear();
        beginSearchStatus();
        exactSearchStatus(c.values, kStatusEnd);
        EXPECT_EQ(output(), "") << "no last line when none was printed";
        beginSearchStatus();
        exactSearchStatus(c.values, kStatusForce);
        const std::string text = output();
        const size_t at = text.find(c.heading);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string line = text.substr(at + std::strlen(c.heading));
        ASSERT_GE(line.size(), 11u) << text;
        EXPECT_EQ(line.substr(11), c.line) << text;
        endSearchStatus();
    }
    srch.dStatus = 0;
}

// Branch-and-bound on the RNA replicase matrix (9 taxa, 720 sites) finds
// the optimum of two independent exact searches: phangorn 2.11.1 bab (gaps
// as missing) 1315, one tree; PHYLIP dnapenny 3.697 (gaps a fifth state)
// 1339, one most parsimonious tree.
TEST_F(ExactSearchTest, BandBMatchesPeersOnReplicase) {
    const std::string block = pars_test::dataBlockOfFile(VORN_TEST_DATA_DIR "/parsimony/replicase.nex");
    ASSERT_FALSE(block.empty());
    const struct {
        int gapMode;
        double length;
    } cases[] = {{kGapModeMissing, 1315}, {kGapModeNewState, 1339}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gapMode);
        pars.gapMode = c.gapMode;
        load(block);
        ASSERT_TRUE(prepare());
        const Found f = search(true, kExactFurthest, true, true);
        EXPECT_EQ(f.best, c.length);
        EXPECT_EQ(f.trees.size(), 1u);
        EXPECT_EQ(f.lengths, std::set<double>{c.length});
        freeParsData(data());
    }
    pars.gapMode = kGapModeMissing;
}

// Columns over six taxa: A = 000111 twice (weight 2), B = 001101 three times
// (weight 3; incompatible with A), C = 100000 (one taxon in state 1: one
// step on every tree, a constant) and D = 011111 (its complement: the same).
// With no step yet A and B each need a step, and the pair needs min(2, 3)
// more; sorted by weight B comes first.
TEST_F(ExactSearchTest, PartitionBoundTerms) {
    load("dimensions ntax=6 nchar=7; format symbols=\"01\";\nmatrix\n"
         " t1 0000010\n t2 0000001\n t3 0011101\n t4 1111101\n t5 1100001\n t6 1111101\n;\nend;\n");
    ASSERT_TRUE(prepare());
    PartitionBounds pb;
    ASSERT_TRUE(preparePartitionBounds(data()->parsData, false, &pb));
    EXPECT_EQ(pb.nCandidates(), 2u);
    EXPECT_EQ(pb.constant, 2);
    EXPECT_EQ(pb.weight, (std::vector<float>{3, 2}));
    std::vector<__m128i> none(pb.nBlocks, _mm_setzero_si128());
    EXPECT_EQ(partitionBoundExtra(pb, none.data(), none.data(), 1e37), 3 + 2 + 2);
    // Every partition with two steps: nothing to add.
    std::vector<__m128i> all(pb.nBlocks, _mm_set1_epi32(-1));
    EXPECT_EQ(partitionBoundExtra(pb, all.data(), all.data(), 1e37), 0);
    // Every partition with one step: only the pair.
    EXPECT_EQ(partitionBoundExtra(pb, all.data(), none.data(), 1e37), 2);
    // A rooted search counts the ancestor (missing here: either state) as a
    // leaf; the splits stay.
    ASSERT_TRUE(preparePartitionBounds(data()->parsData, true, &pb));
    EXPECT_EQ(pb.nCandidates(), 2u);
}

} // namespace

namespace {

// A definition over the stored taxa of the test matrices; groups list taxa
// from 0.  A backbone's last group is its taxon set.
struct Def {
    ConstraintDef def{};
    std::vector<uint64_t> bits;
    Def(uint32_t type, uint32_t ntax, const std::vector<std::vector<int>>& groups) {
        def.type = type;
        def.words = (ntax + 63) / 64;
        def.nGroups = uint32_t(groups.size());
        bits.assign(size_t(def.nGroups) * def.words, 0);
        for (size_t g = 0; g < groups.size(); g++)
            for (int t : groups[g])
                bits[g * def.words + size_t(t) / 64] |= uint64_t(1) << (t % 64);
        def.groups = bits.data();
    }
};

// Under a constraint the exhaustive search evaluates exactly the trees that
// satisfy it (the plain tree test of every one of all 10395 trees of 8
// taxa agrees), under its converse exactly the others, and branch-and-bound
// keeps the same optimal trees as the exhaustive search: each satisfying
// the constraint (or, converse, violating it).  A monophyly group of k
// taxa allows (2k-3)!! (2(n-k)-3)!! unrooted trees: 3 x 105 = 315 here.
TEST_F(ExactSearchTest, ConstraintsAndTheirConverse) {
    load(randomMatrix(8, 30, 21, true));
    ASSERT_TRUE(prepare());
    // Every tree, to count the ones each definition allows.
    ExactSearchParams all{};
    all.keep = true;
    all.upperBound = 1e6;
    all.mulTrees = true;
    ASSERT_EQ(search(all).stored, 10395u);
    const Def monophyly(kConMonophyly, 8, {{0, 5, 7}});
    const Def nested(kConMonophyly, 8, {{1, 2}, {1, 2, 3, 4}});
    const Def backbone(kConBackbone, 8, {{0, 1}, {0, 1, 2, 3}});
    const Def convex(kConConvexity, 8, {{0, 1, 6}, {2, 3}, {4, 5, 7}});
    const struct {
        const char* name;
        const Def* def;
        uint32_t known; // compatible trees, when known by formula
    } cases[] = {{"monophyly", &monophyly, 315},
                 {"nested", &nested, 0},
                 {"backbone", &backbone, 0},
                 {"convexity", &convex, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t allowed = 0;
        {
            ExactSearchParams p = all;
            search(p);
            for (const auto& [splits, ok] : storedTrees(&c.def->def))
                allowed += ok ? 1 : 0;
        }
        if (c.known != 0) EXPECT_EQ(allowed, c.known);
        EXPECT_GT(allowed, 0u);
        EXPECT_LT(allowed, 10395u);
        for (const bool conv : {false, true}) {
            SCOPED_TRACE(conv ? "converse" : "positive");
            constraint = &c.def->def;
            converse = conv;
            const Found ex = search(false, kExactAsIs, false, false);
            ASSERT_EQ(ex.result, 0);
            EXPECT_EQ(ex.evaluated, conv ? 10395u - allowed : allowed);
            for (const int seq : {kExactFurthest, kExactSimple}) {
                const Found bb = search(true, seq, true, true);
                EXPECT_EQ(bb.result, 0);
                EXPECT_EQ(bb.best, ex.best) << "addSeq " << seq;
                EXPECT_EQ(bb.trees, ex.trees) << "addSeq " << seq;
                for (const auto& [splits, ok] : storedTrees(&c.def->def))
                    EXPECT_EQ(ok, !conv) << splits;
            }
            constraint = nullptr;
            converse = false;
        }
    }
}

// Rooted searches (the ancestor as an extra leaf): the exhaustive search
// evaluates every rooted tree, 1 x 3 x ... x (2n-3), and branch-and-bound
// finds its optimal trees, with an included ancestor, with irreversible
// and with Dollo characters (which are scored over the whole tree).
TEST_F(ExactSearchTest, RootedSearchesEqualTheExhaustiveSearch) {
    const struct {
        uint32_t nTax, seed;
        const char* ctype; // character types, or ""
    } cases[] = {{6, 31, ""}, {7, 32, "irrev: 1-12;"}, {7, 33, "dollo: 2-20\\2;"}, {8, 34, "ord: 1-25;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "taxa " << c.nTax << " " << c.ctype);
        load(randomMatrix(c.nTax, 25, c.seed, false));
        if (c.ctype[0] != '\0') ASSERT_EQ(ctype(c.ctype), 0) << output();
        ASSERT_TRUE(prepare());
        rooted = true;
        const Found all = search(false, kExactAsIs, false, false);
        ASSERT_EQ(all.result, 0);
        EXPECT_EQ(double(all.evaluated), numberOfUnrootedTrees(c.nTax + 1));
        for (const int seq : {kExactFurthest, kExactAsIs, kExactSimple, kExactMaxMini}) {
            const Found bb = search(true, seq, true, true);
            EXPECT_EQ(bb.result, 0);
            EXPECT_EQ(bb.best, all.best) << "addSeq " << seq;
            EXPECT_EQ(bb.trees, all.trees) << "addSeq " << seq;
        }
        // The stored trees are rooted and their length is the score found.
        TreeBuf* tb = getMainTreeBuffer(data());
        Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
        ASSERT_EQ(getTree(tb, 1, tree), 0);
        EXPECT_TRUE(tree->flags & TREE_ROOTED);
        destroyTree(tree, 1);
        EXPECT_EQ(all.lengths, std::set<double>{all.best});
        rooted = false;
        freeParsData(data());
    }
}

// Under threshold and Goloboff scoring the score of a partial tree bounds
// every tree grown from it, so branch-and-bound keeps the optimal trees of
// the exhaustive search there as well.
TEST_F(ExactSearchTest, AlternativeScoresBoundPartialTrees) {
    const struct { int threshold, goloboffK; } cases[] = {{1, 0}, {2, 0}, {0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "threshold " << c.threshold << " k " << c.goloboffK);
        load(randomMatrix(8, 30, 41, false));
        pars.threshold = c.threshold;
        pars.goloboff = c.goloboffK > 0;
        pars.gK = c.goloboffK;
        ASSERT_TRUE(prepare());
        ASSERT_EQ(calcLengthBounds(data(), false), 0);
        const Found all = search(false, kExactAsIs, false, false);
        ASSERT_EQ(all.result, 0);
        for (const int seq : {kExactFurthest, kExactSimple}) {
            const Found bb = search(true, seq, true, true);
            EXPECT_EQ(bb.result, 0);
            EXPECT_DOUBLE_EQ(bb.best, all.best) << "addSeq " << seq;
            EXPECT_EQ(bb.trees, all.trees) << "addSeq " << seq;
        }
        pars.threshold = 0;
        pars.goloboff = false;
        freeParsData(data());
    }
}

// Under the distance criterion every tree is scored by its least-squares
// fit.  The exhaustive search scores every tree (the admissible ones under a
// constraint: a group of 3 of 8 taxa allows 3 x 105 = 315 of 10395), and
// branch-and-bound, bounding each partial tree by its own fit, keeps the same
// optimal trees, with negative lengths allowed or held at zero (where trees
// are stored with their zero-length branches contracted), from no bound, from
// the optimum as the given bound, and under keep the same trees as the
// exhaustive search within that score.
class ExactDistanceTest : public ExactSearchTest {
  protected:
    void SetUp() override {
        ExactSearchTest::SetUp();
        savedDist_ = dist;
        gCriterion = kCriterionDistance;
        dist.distance = kDistJC;
        byFit = true;
    }
    void TearDown() override {
        prepareDistanceScoring(nullptr);
        dist = savedDist_;
        gCriterion = kCriterionParsimony;
        ExactSearchTest::TearDown();
    }
    ExactSearchParams params(bool bandb, double bound) const {
        ExactSearchParams p{};
        p.bandb = bandb;
        p.upperBound = bound;
        p.mulTrees = true;
        p.collapse = isCollapseOnForCriterion();
        p.constraint = constraint;
        p.converse = converse;
        return p;
    }
    DistSettings savedDist_{};
};

TEST_F(ExactDistanceTest, BandBEqualsAllTreesUnderTheFit) {
    const struct {
        uint32_t nTax, seed;
        int negBrLen;
    } cases[] = {{6, 51, kNegAllow},
                 {7, 52, kNegAllow},
                 {7, 53, kNegProhibit},
                 {8, 54, kNegAllow},
                 {8, 55, kNegProhibit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "taxa " << c.nTax << " seed " << c.seed << " negBrLen " << c.negBrLen);
        load(pars_test::randomDna(c.nTax, 60, c.seed, "ACGTACGTAC"));
        dist.negBrLen = c.negBrLen;
        dist.dCollapse = true;
        ASSERT_EQ(prepareDistanceScoring(data()), 0) << output();
        const Found all = search(params(false, 1e37));
        ASSERT_EQ(all.result, 0);
        EXPECT_EQ(double(all.evaluated), numberOfUnrootedTrees(c.nTax));
        ASSERT_LT(all.best, 1e37);
        for (const double bound : {1e37, all.best}) {
            const Found bb = search(params(true, bound));
            EXPECT_EQ(bb.result, 0);
            EXPECT_DOUBLE_EQ(bb.best, all.best) << "bound " << bound;
            EXPECT_EQ(bb.trees, all.trees) << "bound " << bound;
        }
        // keep: every tree within 20% of the best.
        ExactSearchParams keep = params(false, all.best * 1.2);
        keep.keep = true;
        const Found allKept = search(keep);
        keep.bandb = true;
        const Found bbKept = search(keep);
        EXPECT_GT(allKept.stored, all.stored);
        EXPECT_EQ(bbKept.trees, allKept.trees);
        EXPECT_EQ(bbKept.stored, allKept.stored);
    }
}

TEST_F(ExactDistanceTest, ConstraintsAndTheirConverse) {
    load(pars_test::randomDna(8, 60, 56, "ACGTACGTAC"));
    dist.negBrLen = kNegAllow;
    ASSERT_EQ(prepareDistanceScoring(data()), 0) << output();
    const Def monophyly(kConMonophyly, 8, {{0, 5, 7}});
    constraint = &monophyly.def;
    for (const bool conv : {false, true}) {
        SCOPED_TRACE(conv ? "converse" : "positive");
        converse = conv;
        const Found all = search(params(false, 1e37));
        ASSERT_EQ(all.result, 0);
        EXPECT_EQ(all.evaluated, conv ? 10395u - 315u : 315u);
        const Found bb = search(params(true, 1e37));
        EXPECT_DOUBLE_EQ(bb.best, all.best);
        EXPECT_EQ(bb.trees, all.trees);
        for (const auto& [splits, ok] : storedTrees(constraint))
            EXPECT_EQ(ok, !conv) << splits;
    }
    constraint = nullptr;
    converse = false;
}

// Ctrl-C stops the walk with 2 and keeps the trees found so far.
TEST_F(ExactDistanceTest, StopKeepsTheTreesFound) {
    load(pars_test::randomDna(8, 60, 57, "ACGTACGTAC"));
    ASSERT_EQ(prepareDistanceScoring(data()), 0) << output();
    ExactSearchParams p = params(false, 1e37);
    p.onCounted = [](void*, uint32_t count, double) {
        if (count == 300) setAbortedStatus(-1);
        return 0;
    };
    const Found f = search(p);
    setAbortedStatus(0);
    EXPECT_EQ(f.result, 2);
    EXPECT_EQ(f.evaluated, 300u);
    EXPECT_GT(f.stored, 0u);
}

} // namespace
