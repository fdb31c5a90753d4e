// Step-matrix characters: local states under each stepMatrix setting,
// asymmetric costs at the root, polymorphic tips, impossible changes and
// overflowing weights (error 516, never a wrapped number), and Sankoff
// lengths checked against a recorded peer value.
#include "tests/src/common/parsimony/pars_fixture.h"

#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/step_count.h"
#include "test_paths.h"

namespace {

using pars_test::parentsFromNewick;
using status_test::gLines;

class StepMatrixTest : public pars_test::StepMatrixFixture {};

// A-C, C-G and C-T cost 1, every other pair 2.
constexpr const char* kViaC = "viac = 4 A C G T . 1 2 2 1 . 1 1 2 1 . 2 2 1 2 .;";

TEST_F(StepMatrixTest, LocalStatesFollowTheStepMatrixSetting) {
    const struct {
        int setting;
        double length;
    } cases[] = {{1, 3}, {0, 4}, {2, 3}}; // allStates, obsOnly, threePlus1
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        load("dimensions ntax=3 nchar=1; format datatype=dna;\nmatrix\n a A\n b G\n c T\n;\nend;\n");
        ASSERT_EQ(usertype(kViaC), 0) << output();
        ASSERT_EQ(ctype("viac: 1;"), 0) << output();
        pars.stepMatrix = c.setting;
        ASSERT_TRUE(prepare());
        EXPECT_EQ(length(star(3)), c.length);
        freeParsData(data());
    }
}

TEST_F(StepMatrixTest, AsymmetricCostsDependOnTheRootState) {
    // c(0,1) = 1, c(1,0) = 3.
    load("dimensions ntax=3 nchar=1; format symbols=\"01\";\nmatrix\n a 0\n b 1\n c 1\n;\nend;\n");
    ASSERT_EQ(usertype("up = 2 0 1 . 1 3 .;"), 0) << output();
    ASSERT_EQ(ctype("up: 1;"), 0) << output();
    ASSERT_TRUE(prepare());
    // Below an ancestor of unknown state: the root takes 0, one change 0->1.
    const uint32_t n = 3;
    std::vector<int32_t> rootedAtAncestor(2 * n + 1, -2);
    rootedAtAncestor[0] = -1;
    rootedAtAncestor[4] = 0;                       // R
    rootedAtAncestor[1] = 4;                       // a below R
    rootedAtAncestor[5] = 4;                       // X below R
    rootedAtAncestor[2] = rootedAtAncestor[3] = 5; // b, c below X
    EXPECT_EQ(length(rootedAtAncestor), 1);
    // Rooted at taxon b (state 1): 1 -> 0 for a costs 3.
    EXPECT_EQ(length({-2, 4, -1, 4, 2, -2, -2}), 3);
    // With the root free: root 0, changes to b and c, 2.
    EXPECT_EQ(length(parentsFromNewick("(b,(c,a));")), 2);
}

TEST_F(StepMatrixTest, PolymorphicTipsCostTheirInnerChangeOnce) {
    // An uncertain tip {A,C} costs nothing for A or C; as a polymorphism it
    // adds c(A,C) = 1 to the character's extra length.
    const struct {
        int msTaxa;
        float extra;
        double len;
    } cases[] = {{kMsTaxaUncertain, 0, 2}, {kMsTaxaPolymorph, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msTaxa);
        load("dimensions ntax=3 nchar=1; format datatype=dna;\nmatrix\n a {AC}\n b G\n c T\n;\nend;\n");
        ASSERT_EQ(usertype(kViaC), 0);
        ASSERT_EQ(ctype("viac: 1;"), 0);
        pars.msTaxa = c.msTaxa;
        pars.stepMatrix = 1;
        ASSERT_TRUE(prepare());
        EXPECT_EQ(pd()->extraLen[0], c.extra);
        EXPECT_EQ(length(star(3)), c.len);
        freeParsData(data());
    }
}

TEST_F(StepMatrixTest, ABinaryStepMatrixWeighsItsChangesCost) {
    // Two observed states whose change costs 3, weight 2: packed as one
    // ordered column weighing 6.
    load("dimensions ntax=4 nchar=1; format datatype=dna;\nmatrix\n a A\n b A\n c G\n d G\n;\nend;\n");
    ASSERT_EQ(usertype("three = 2 A G . 3 3 .;"), 0) << output();
    ASSERT_EQ(ctype("three: 1;"), 0) << output();
    ASSERT_EQ(weights("2: 1;"), 0) << output();
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(data()->charFlags[0] & kCharPackMark);
    EXPECT_EQ(pd()->ordBlock.lookup->bitWts[pd()->charSpot[0]->pos], 6.0f);
    EXPECT_EQ(length(parentsFromNewick("((a,b),(c,d));"), true), 6);
    EXPECT_EQ(pd()->treeSteps[0], 3.0f);
}

// An impossible change stays impossible however the costs are summed or the
// matrix is reduced, and a length past the valid range is error 516 with no
// score.
TEST_F(StepMatrixTest, ImpossibleChangesAndHugeWeightsGiveError516) {
    const struct {
        const char* matrix;
        const char* weights;
        const char* rows;
    } cases[] = {
        // Two states: scored as an ordered column whose weight is the cost.
        {"never = 2 A G . i i .;", nullptr, "a A\n b G\n c G\n"},
        // Three states, one pair impossible: scored over cost vectors.
        {"never = 3 A C G . 1 i 1 . i i i .;", nullptr, "a A\n b G\n c C\n"},
        // Finite costs, an integer length past 2^31 - 1.
        {"fine = 3 A C G . 1 1 1 . 1 1 1 .;", "2000000000: 1;", "a A\n b G\n c C\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.matrix);
        load(std::string("dimensions ntax=3 nchar=1; format datatype=dna;\nmatrix\n") + c.rows + ";\nend;\n");
        ASSERT_EQ(usertype(c.matrix), 0) << output();
        const std::string name = std::string(c.matrix).substr(0, std::string(c.matrix).find(' '));
        ASSERT_EQ(ctype(name + ": 1;"), 0) << output();
        if (c.weights != nullptr) {
            ASSERT_EQ(weights(c.weights), 0) << output();
        }
        pars.stepMatrix = 0;
        ASSERT_TRUE(prepare());
        gLines.clear();
        EXPECT_EQ(length(star(3)), 1e37);
        EXPECT_EQ(errorNumbers(), std::vector<int>{516}) << output();
        EXPECT_EQ(pd()->lastLength, 1e37);
        freeParsData(data());
    }
}

// The morphological example with every character on the cost |i - j| as a
// step matrix equals its ordered lengths; phangorn 2.11.1's sankoff() with
// that cost gave 27 and 21 on these trees.
TEST_F(StepMatrixTest, SankoffLengthsMatchThePeer) {
    load(pars_test::dataBlockOfFile(VORN_TEST_DATA_DIR "/parsimony/morphology.nex"));
    ASSERT_EQ(usertype("linear = 4 0 1 2 3 . 1 2 3 1 . 1 2 2 1 . 1 3 2 1 .;"), 0) << output();
    ASSERT_EQ(ctype("linear: all;"), 0) << output();
    pars.stepMatrix = 1;
    ASSERT_TRUE(prepare());
    EXPECT_EQ(length(parentsFromNewick(
                  "(((((((Outgroup,Taxon_A),Taxon_B),Taxon_C),Taxon_D),Taxon_E),Taxon_F),Taxon_G);")),
              27);
    EXPECT_EQ(length(parentsFromNewick(
                  "((Outgroup,Taxon_E,Taxon_F),((Taxon_A,Taxon_B),(Taxon_C,(Taxon_D,Taxon_G))));")),
              21);
}

} // namespace

namespace {

// Binary characters of the morphological example (state 0 in the outgroup),
// with polymorphic, inapplicable and derived multistate cells recoded.
constexpr const char* kBinaryMorphology = "dimensions ntax=8 nchar=9; format symbols=\"01\";\n"
                                          "matrix\n"
                                          " Outgroup 000000000\n Taxon_A 10010111?\n Taxon_B 101101111\n"
                                          " Taxon_C 111111111\n Taxon_D 11111111?\n Taxon_E 01100?010\n"
                                          " Taxon_F 01100?010\n Taxon_G 1111?1111\n;\nend;\n";
constexpr const char* kOutgroupRooted[] = {
    "(Outgroup,(Taxon_A,(Taxon_B,(Taxon_C,(Taxon_D,(Taxon_E,(Taxon_F,Taxon_G)))))));",
    "(Outgroup,((Taxon_E,Taxon_F),((Taxon_A,Taxon_B),(Taxon_C,(Taxon_D,Taxon_G)))));",
};

// Wagner and Camin-Sokal lengths recorded from PHYLIP 3.697 mix (user trees,
// ancestral state 0): Wagner 18.000 and 11.000, Camin-Sokal 24.000 and
// 12.000.
TEST_F(StepMatrixTest, IrreversibleAndWagnerLengthsMatchThePeer) {
    const struct {
        const char* type;
        double lengths[2];
    } cases[] = {{"ord: all;", {18, 11}}, {"irrev.up: all;", {24, 12}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        load(kBinaryMorphology);
        ASSERT_EQ(ctype(c.type), 0) << output();
        ASSERT_TRUE(prepare());
        for (int t = 0; t < 2; t++)
            EXPECT_EQ(length(parentsFromNewick(kOutgroupRooted[t])), c.lengths[t]) << kOutgroupRooted[t];
        freeParsData(data());
    }
}

TEST_F(StepMatrixTest, IrreversibleChangesGoOneWay) {
    load("dimensions ntax=4 nchar=1; format symbols=\"012\";\nmatrix\n a 0\n b 2\n c 2\n d 0\n;\nend;\n");
    ASSERT_EQ(ctype("irrev.up: 1;"), 0) << output();
    ASSERT_TRUE(prepare());
    // Two sister tips with the derived state: one change of two steps on
    // the edge above them, not two.
    EXPECT_EQ(length(parentsFromNewick("((a,d),(b,c));")), 2);
    EXPECT_EQ(length(parentsFromNewick("((a,b),(c,d));")), 4);
    // Downward, the root takes 2 and both 0s are reached by their own losses.
    freeParsData(data());
    load("dimensions ntax=4 nchar=1; format symbols=\"012\";\nmatrix\n a 0\n b 2\n c 2\n d 0\n;\nend;\n");
    ASSERT_EQ(ctype("irrev.dn: 1;"), 0) << output();
    ASSERT_TRUE(prepare());
    EXPECT_EQ(length(parentsFromNewick("((a,d),(b,c));")), 2);
}

} // namespace

namespace {

// Dollo lengths of the binary example.  PHYLIP 3.697 dollop (user trees,
// ancestral state 0) reports 9.000 and 2.000: it counts the losses only.
// This program counts every change: the same losses plus one gain for each
// of the 9 characters, which all have the derived state somewhere.
TEST_F(StepMatrixTest, DolloLengthsAreThePeersLossesPlusOneGainEach) {
    load(kBinaryMorphology);
    ASSERT_EQ(ctype("Dollo.up: all;"), 0) << output();
    ASSERT_TRUE(prepare());
    EXPECT_EQ(length(parentsFromNewick(kOutgroupRooted[0])), 9 + 9);
    EXPECT_EQ(length(parentsFromNewick(kOutgroupRooted[1])), 2 + 9);
}

TEST_F(StepMatrixTest, DolloGainsOnceAndLosesFreely) {
    // Taxa a and d derived, b and c not: on ((a,b),(c,d)) one gain at the
    // root of the tree and two losses (or: the gain cannot be split).
    load("dimensions ntax=4 nchar=1; format symbols=\"01\";\nmatrix\n a 1\n b 0\n c 0\n d 1\n;\nend;\n");
    ASSERT_EQ(ctype("Dollo: 1;"), 0) << output();
    ASSERT_TRUE(prepare());
    EXPECT_EQ(length(parentsFromNewick("((a,b),(c,d));")), 3);
    EXPECT_EQ(length(parentsFromNewick("((a,d),(b,c));")), 1);
    // Three ordered states: columns "above 0" and "above 1" each gain once.
    freeParsData(data());
    load("dimensions ntax=4 nchar=1; format symbols=\"012\";\nmatrix\n a 2\n b 0\n c 1\n d 2\n;\nend;\n");
    ASSERT_EQ(ctype("Dollo: 1;"), 0) << output();
    ASSERT_TRUE(prepare());
    // ((a,d),(b,c)): gain 0->1 at the root side holding a, c, d, gain 1->2
    // at (a,d), one loss for b: 3.
    EXPECT_EQ(length(parentsFromNewick("((a,d),(b,c));")), 3);
}

} // namespace
