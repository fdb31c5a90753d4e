// Lengths, consistency and retention indices of fixed trees on public data,
// against values recorded once from established programs (which need not be
// installed to run these tests):
//   R 4.2.2 with phangorn 2.11.1: parsimony() (Fitch), sankoff() with the
//     cost |i - j| (ordered characters), CI(), RI();
//   PHYLIP 3.697 dnapars in user-tree mode (Debian package phylip).
// Conventions: phangorn reads gaps and ambiguity codes as uncertainty, as
// this program does under gapMode=missing and msTaxa=uncertain; dnapars
// scores a gap as a fifth state, as this program does under gapMode=newState.
#include "tests/src/common/parsimony/pars_fixture.h"

#include "src/common/parsimony/pars_bounds.h"

namespace {

using pars_test::dataBlockOfFile;
using pars_test::parentsFromNewick;
using pars_test::ParsTest;

constexpr const char* kReplicaseTrees[] = {
    "((((((((FR,MS2),GA),SP),NL95),M11),MX1),QB),PP7);",
    "((FR,MS2),(GA,SP),((NL95,M11),(MX1,(QB,PP7))));",
};

TEST_F(ParsTest, ReplicaseLengthsAndIndicesMatchPeers) {
    const std::string block = dataBlockOfFile(VORN_TEST_DATA_DIR "/parsimony/replicase.nex");
    ASSERT_FALSE(block.empty());
    const struct {
        int gapMode;
        double lengths[2];
        double ci[2], ri[2]; // phangorn only (gaps as missing)
    } cases[] = {
        // phangorn 2.11.1: parsimony() 1423, 1571; CI() 0.6725228, 0.6091661;
        // RI() 0.5073996, 0.3509514.
        {kGapModeMissing, {1423, 1571}, {0.6725228, 0.6091661}, {0.5073996, 0.3509514}},
        // dnapars 3.697, user trees: 1451.000, 1607.000 steps.
        {kGapModeNewState, {1451, 1607}, {-1, -1}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gapMode);
        pars.gapMode = c.gapMode;
        load(block);
        ASSERT_TRUE(prepare());
        for (int t = 0; t < 2; t++) {
            SCOPED_TRACE(kReplicaseTrees[t]);
            const double len = length(parentsFromNewick(kReplicaseTrees[t]));
            EXPECT_EQ(len, c.lengths[t]);
            if (c.ci[t] < 0) continue;
            ASSERT_EQ(calcLengthBounds(data(), false), 0);
            EXPECT_NEAR(pd()->sumMinSteps / len, c.ci[t], 5e-7);
            EXPECT_NEAR((pd()->sumMaxSteps - len) / (pd()->sumMaxSteps - pd()->sumMinSteps), c.ri[t], 5e-7);
        }
        freeParsData(data());
    }
    pars.gapMode = kGapModeMissing;
}

// The morphological example: unordered (Fitch) and ordered (Wagner, which
// equals Sankoff with the cost |i - j|) lengths, with polymorphic and
// uncertain cells read as uncertainty.
TEST_F(ParsTest, MorphologyLengthsMatchPeers) {
    const std::string block = dataBlockOfFile(VORN_TEST_DATA_DIR "/parsimony/morphology.nex");
    ASSERT_FALSE(block.empty());
    const struct {
        const char* tree;
        double fitch, ordered; // phangorn 2.11.1: parsimony(), sankoff(cost = |i - j|)
    } cases[] = {
        {"(((((((Outgroup,Taxon_A),Taxon_B),Taxon_C),Taxon_D),Taxon_E),Taxon_F),Taxon_G);", 26, 27},
        {"((Outgroup,Taxon_E,Taxon_F),((Taxon_A,Taxon_B),(Taxon_C,(Taxon_D,Taxon_G))));", 17, 21},
    };
    load(block);
    ASSERT_TRUE(prepare());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        EXPECT_EQ(length(parentsFromNewick(c.tree)), c.fitch);
    }
    ASSERT_EQ(ctype("ord: all;"), 0) << output();
    ASSERT_TRUE(prepare());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        EXPECT_EQ(length(parentsFromNewick(c.tree)), c.ordered);
    }
}

} // namespace
