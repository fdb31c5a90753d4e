// Consensus trees: the thresholds of the strict and majority-rule rules
// (integer counts and tree weights), the greedy addition of less frequent
// groups, and the consensus and group counts of real bootstrap tree sets
// against the values recorded from other programs (tests/data/consensus).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/consensus/consensus_trees.h"
#include "src/common/trees/tree_buffer.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "zek/base/bit_vector.h"
#include "zek/base/vector.h"
#include "test_paths.h"

namespace {

using Group = std::vector<uint64_t>;

Group groupOf(uint32_t ntax, std::initializer_list<uint32_t> members) {
    Group g((ntax + 63) / 64, 0);
    for (uint32_t m : members)
        g[m / 64] |= uint64_t(1) << (m % 64);
    return g;
}

Group groupFromHex(const std::string& hex, uint32_t ntax) {
    Group g((ntax + 63) / 64, 0);
    uint32_t bit = 0;
    for (auto it = hex.rbegin(); it != hex.rend(); ++it, bit += 4) {
        const uint32_t v = uint32_t(std::stoul(std::string(1, *it), nullptr, 16));
        for (uint32_t b = 0; b < 4; b++)
            if (v >> b & 1) g[(bit + b) / 64] |= uint64_t(1) << ((bit + b) % 64);
    }
    return g;
}

std::set<Group> groupsOfList(const SplitsList* list, uint32_t ntax) {
    std::set<Group> out;
    const uint32_t words = (ntax + 63) / 64;
    for (uint32_t i = 0; i < numSplitsInList(list); i++) {
        const uint64_t* s = getSplitFromList(list, i);
        out.insert(Group(s, s + words));
    }
    return out;
}

// A tree buffer holding the descriptions (tips numbered from 0).
struct Trees {
    TreeBuf* buffer = nullptr;
    uint32_t ntax = 0;
    Trees(const std::vector<std::string>& descriptions, uint32_t n, bool rooted,
          const std::vector<double>& weights = {})
        : ntax(n) {
        buffer = createTreeBuffer(n, uint32_t(descriptions.size()) + 1, weights.empty() ? 0 : 1);
        setRootededness(buffer, rooted);
        for (size_t i = 0; i < descriptions.size(); i++) {
            auto tree = tree_test::build(descriptions[i], n, rooted);
            const int k = putTree(tree.get(), buffer, 0);
            EXPECT_GT(k, 0);
            if (!weights.empty()) storeTreeWt(buffer, weights[i], uint32_t(k) - 1);
        }
    }
    ~Trees() { destroyTreeBuffer(buffer); }
    std::vector<uint32_t> all() const {
        std::vector<uint32_t> which(numTreesInBuffer(buffer));
        for (uint32_t i = 0; i < which.size(); i++)
            which[i] = i + 1;
        return which;
    }
};

// Runs one consensus and returns the groups taken (with their support).
struct Result {
    int status = 0;
    std::set<Group> groups;
    std::map<Group, float> support;
    std::map<Group, double> frequency; // every group of the table
    double total = 0;
};

Result consensus(const Trees& trees, int kind, int percent, bool le50, bool weights = false) {
    ConsensusRun run;
    run.kind = kind;
    run.percent = percent;
    run.le50 = le50;
    run.useTreeWts = weights;
    run.trees = trees.buffer;
    run.which = trees.all();
    auto tree = tree_test::newTree(trees.ntax);
    Result r;
    r.status = majRuleConsensus(&run, nullptr, tree.get());
    if (r.status == 0) {
        const uint32_t words = (trees.ntax + 63) / 64;
        r.groups = groupsOfList(run.selected, trees.ntax);
        for (uint32_t i = 0; i < numSplitsInList(run.selected) && i < run.support.size(); i++) {
            const uint64_t* s = getSplitFromList(run.selected, i);
            r.support[Group(s, s + words)] = run.support[i];
        }
        for (uint32_t i = 0; i < numSplitsInTable(run.table); i++) {
            const uint64_t* s = getSplitFromTable(run.table, i);
            r.frequency[Group(s, s + words)] =
                run.table->freqs != nullptr ? *static_cast<double*>(getVectorElement(run.table->freqs, i))
                                            : *static_cast<uint32_t*>(getVectorElement(run.table->counts, i));
        }
        r.total = run.total;
    }
    destroySplitsTable(run.table);
    destroySplitsList(run.selected);
    return r;
}

// Six taxa A..F (tips 0..5): C+D in 3 of the first 4 trees, E+F in 3,
// C+D+E+F in 2.
const std::vector<std::string> kFour = {"(0,1,((2,3),(4,5)))", "(0,1,((2,3),(4,5)))", "(0,2,((1,3),(4,5)))",
                                        "(0,4,((2,3),(1,5)))"};

TEST(ConsensusThresholds, GroupsTakenByCountAndPercent) {
    const Group cd = groupOf(6, {2, 3}), ef = groupOf(6, {4, 5}), cdef = groupOf(6, {2, 3, 4, 5});
    Trees four(kFour, 6, false);
    struct Case {
        int kind, percent;
        std::set<Group> expected;
    };
    const Case cases[] = {
        {kConStrict, 100, {}},       // nothing is in all four trees
        {kConMajRule, 50, {cd, ef}}, // 2 of 4 is not more than half
        {kConMajRule, 75, {cd, ef}}, // 3 of 4 is 75%
        {kConMajRule, 76, {}},       // ... and not 76%
        {kConSemistrict, 50, {}},    // C+D and E+F conflict with other trees' groups
    };
    for (const Case& c : cases) {
        const Result r = consensus(four, c.kind, c.percent, false);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.groups, c.expected) << "kind " << c.kind << " percent " << c.percent;
    }
    EXPECT_EQ(consensus(four, kConMajRule, 50, false).support.at(cd), 75.0f);
    EXPECT_DOUBLE_EQ(consensus(four, kConMajRule, 50, false).frequency.at(cdef), 2.0);

    // 5 trees at 60%: a group in 3 is in (60 * 5 / 100 = 3 exactly).
    std::vector<std::string> five = {"(0,1,(2,(3,(4,5))))", "(0,1,(2,(3,(4,5))))", "(0,1,(2,(3,(4,5))))",
                                     "(0,1,(3,(2,(4,5))))", "(0,4,(3,(2,(1,5))))"};
    Trees fiveTrees(five, 6, false);
    EXPECT_TRUE(consensus(fiveTrees, kConMajRule, 60, false).groups.count(groupOf(6, {3, 4, 5})));
    EXPECT_FALSE(consensus(fiveTrees, kConMajRule, 61, false).groups.count(groupOf(6, {3, 4, 5})));
    // The strict consensus of one tree is the tree; semistrict keeps a group
    // that conflicts with no group of any tree.
    Trees one({five[0]}, 6, false);
    EXPECT_EQ(consensus(one, kConStrict, 100, false).groups.size(), 3u);
    Trees compatible({"(0,1,(2,3),4,5)", "(0,1,2,3,(4,5))"}, 6, false);
    EXPECT_EQ(consensus(compatible, kConSemistrict, 50, false).groups,
              (std::set<Group>{groupOf(6, {2, 3}), groupOf(6, {4, 5})}));
    EXPECT_TRUE(consensus(compatible, kConStrict, 100, false).groups.empty());
}

TEST(ConsensusThresholds, TreeWeightsAndLessFrequentGroups) {
    // Weights 1, 1, 2: D+E (tips 3, 4) in the trees of weight 1, C+E in the
    // tree of weight 2: both exactly half the weight, so both are out.
    const std::vector<std::string> w = {"(0,1,5,(2,(3,4)))", "(0,2,5,(1,(3,4)))", "(0,3,5,(1,(2,4)))"};
    Trees weighted(w, 6, true, {1, 1, 2});
    const Result r = consensus(weighted, kConMajRule, 50, false, true);
    EXPECT_DOUBLE_EQ(r.total, 4.0);
    EXPECT_TRUE(r.groups.empty());
    EXPECT_DOUBLE_EQ(r.frequency.at(groupOf(6, {2, 4})), 2.0);
    // Unweighted: D+E in 2 of 3; LE50 adds C+D+E (met first among the groups
    // seen once) and then nothing that conflicts with it.
    EXPECT_EQ(consensus(weighted, kConMajRule, 50, false).groups, (std::set<Group>{groupOf(6, {3, 4})}));
    EXPECT_EQ(consensus(weighted, kConMajRule, 50, true).groups,
              (std::set<Group>{groupOf(6, {3, 4}), groupOf(6, {2, 3, 4})}));
    // Reversed, the groups of the first tree (B+C+E, C+E) conflict with D+E
    // and the tie goes to B+D+E of the second tree, met before C+D+E.
    Trees reversed({w[2], w[1], w[0]}, 6, true);
    EXPECT_EQ(consensus(reversed, kConMajRule, 50, true).groups,
              (std::set<Group>{groupOf(6, {3, 4}), groupOf(6, {1, 3, 4})}));
}

// The bootstrap sets and the peers' values.
struct PeerData {
    uint32_t ntax = 0;
    uint32_t ntrees = 0;
    std::vector<int> lines;                      // tree lines used, empty for all
    std::map<std::string, std::set<Group>> sets; // "<peer>.<kind>"
    std::map<Group, double> counts;
};

PeerData readPeerData(const std::string& name) {
    std::ifstream in(std::string(VORN_TEST_DATA_DIR) + "/consensus/" + name + "_peer.txt");
    EXPECT_TRUE(in.good()) << name;
    PeerData d;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string key;
        f >> key;
        if (key == "taxa") {
            f >> d.ntax;
        } else if (key == "trees") {
            f >> d.ntrees;
        } else if (key == "lines") {
            int k;
            while (f >> k)
                d.lines.push_back(k);
        } else if (key == "count") {
            double c;
            std::string hex;
            f >> c >> hex;
            d.counts[groupFromHex(hex, d.ntax)] = c;
        } else {
            std::string hex;
            f >> hex;
            d.sets[key].insert(groupFromHex(hex, d.ntax));
        }
    }
    return d;
}

std::vector<std::string> readTrees(const std::string& file, const std::vector<int>& lines) {
    std::ifstream in(std::string(VORN_TEST_DATA_DIR) + "/consensus/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> all, out;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) all.push_back(line.substr(0, line.find(';')));
    if (lines.empty()) return all;
    for (int k : lines)
        out.push_back(all[size_t(k)]);
    return out;
}

// Strict and majority-rule consensus of 200 (180) unrooted bootstrap trees
// equal PHYLIP consense, ape and DendroPy; the group counts equal
// DendroPy's split counts.  At exactly 50% (the avhalf set) consense and ape
// leave the group out and DendroPy keeps it (min_freq is taken as >=); this
// program leaves it out: 50% means more than half.
TEST(ConsensusPeers, BootstrapTreesAgreeWithOtherPrograms) {
    for (const std::string name : {"iq17", "avian", "avhalf"}) {
        SCOPED_TRACE(name);
        const PeerData d = readPeerData(name);
        const auto trees = readTrees(name == "avhalf" ? "avian_trees.nwk" : name + "_trees.nwk", d.lines);
        ASSERT_EQ(trees.size(), d.ntrees);
        Trees set(trees, d.ntax, false);
        const Result strict = consensus(set, kConStrict, 100, false);
        const Result majority = consensus(set, kConMajRule, 50, false);
        for (const char* peer : {"consense", "ape", "dendropy"})
            EXPECT_EQ(strict.groups, d.sets.at(std::string(peer) + ".strict")) << peer;
        EXPECT_EQ(majority.groups, d.sets.at("consense.majrule"));
        EXPECT_EQ(majority.groups, d.sets.at("ape.majrule"));
        std::set<Group> dendropyMore;
        for (const Group& g : d.sets.at("dendropy.majrule"))
            if (!majority.groups.count(g)) dendropyMore.insert(g);
        for (const Group& g : dendropyMore)
            EXPECT_DOUBLE_EQ(d.counts.at(g) * 2, double(d.ntrees))
                << "only a group at exactly half may differ";
        EXPECT_EQ(dendropyMore.size(), name == "avhalf" ? 1u : 0u);
        EXPECT_EQ(majority.frequency, d.counts);
        for (const auto& [g, s] : majority.support)
            EXPECT_NEAR(s, d.counts.at(g) * 100.0 / d.ntrees, 1e-4);
    }
}

// The greedy addition of less frequent groups against consense's extended
// majority rule, which also adds compatible groups in decreasing frequency.
TEST(ConsensusPeers, LessFrequentGroupsAgainstExtendedMajorityRule) {
    for (const std::string name : {"iq17", "avian"}) {
        SCOPED_TRACE(name);
        const PeerData d = readPeerData(name);
        Trees set(readTrees(name + "_trees.nwk", d.lines), d.ntax, false);
        const Result extended = consensus(set, kConMajRule, 50, true);
        EXPECT_EQ(extended.groups, d.sets.at("consense.majext"));
    }
}

// Adams consensus of rooted trees equals Biopython's adam_consensus.
TEST(ConsensusPeers, AdamsConsensusAgreesWithBiopython) {
    for (const std::string name : {"iq17", "avian"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(VORN_TEST_DATA_DIR) + "/consensus/" + name + "_adams_peer.txt");
        ASSERT_TRUE(in.good());
        const uint32_t ntax = name == "iq17" ? 17 : 89;
        uint32_t ntrees = 0;
        std::set<Group> expected;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream f(line);
            std::string key, hex;
            f >> key;
            if (key == "trees")
                f >> ntrees;
            else if (f >> hex)
                expected.insert(groupFromHex(hex, ntax));
        }
        auto trees = readTrees(name + "_trees.nwk", {});
        trees.resize(ntrees);
        Trees set(trees, ntax, true);
        SplitsList* list = createSplitsList(ntax, ntax, false);
        ASSERT_EQ(adamsConsensus(set.buffer, set.all(), nullptr, list), 0);
        EXPECT_EQ(groupsOfList(list, ntax), expected);
        destroySplitsList(list);
    }
}

TEST(AdamsConsensus, SmallRootedExamples) {
    struct Case {
        std::vector<std::string> trees;
        std::set<Group> expected;
    };
    const Case cases[] = {
        // The first child clusters with A are A+B and A+C: their common part
        // is A alone, so there is no group.
        {{"((0,1),2,3)", "((0,2),1,3)"}, {}},
        // A+B lies within a child of the root in both trees.
        {{"(((0,1),2),3)", "(((0,1),3),2)"}, {groupOf(4, {0, 1})}},
        // Identical trees give that tree.
        {{"(((0,1),2),3)", "(((0,1),2),3)"}, {groupOf(4, {0, 1}), groupOf(4, {0, 1, 2})}},
    };
    for (const Case& c : cases) {
        Trees set(c.trees, 4, true);
        SplitsList* list = createSplitsList(4, 4, false);
        ASSERT_EQ(adamsConsensus(set.buffer, set.all(), nullptr, list), 0);
        EXPECT_EQ(groupsOfList(list, 4), c.expected) << c.trees[0] << " " << c.trees[1];
        destroySplitsList(list);
    }
}

} // namespace
