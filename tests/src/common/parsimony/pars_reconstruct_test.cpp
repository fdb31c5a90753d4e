// State reconstructions (ACCTRAN, DELTRAN, MINF), most-parsimonious state
// sets, reconstructed branch lengths and the Lundberg and midpoint branches.
//
// Peer: R 4.2.2 with phangorn 2.11.1 on the fixture kPeerBlock and tree
// kPeerTree (rooted at its basal bifurcation), run once:
//   parsimony() = 22; sum(acctran()$edge.length) = 22;
//   ancestral.pars(type = "ACCTRAN") and ancestral.pars(type = "MPR") as in
//   kPeerAcc and kPeerMpr below (state sets per internal node, characters 1..12).
// phangorn's ACCTRAN keeps a set where the tie rule here picks its lowest
// state (at the root, and below a root state outside a node's set); a single
// state there must be ours, and ours must lie in its set.
#include "tests/src/common/parsimony/pars_fixture.h"

#include <cstring>
#include <map>

#include "src/common/data/data_utils.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/parsimony/pars_states.h"
#include "src/common/trees/tree.h"
#include "test_paths.h"

namespace {

using pars_test::dataBlockOfFile;
using pars_test::parentsFromNewick;
using pars_test::ParsTest;

constexpr const char* kPeerBlock = R"(
    dimensions ntax=8 nchar=12;
    format symbols="0123" missing=?;
    matrix
    Outgroup 000000000000
    Taxon_A  110100101101
    Taxon_B  111100101111
    Taxon_C  121101?2111?
    Taxon_D  1211112211?3
    Taxon_E  0210002?0102
    Taxon_F  0210002?0102
    Taxon_G  121110221112
    ;
end;
)";
constexpr const char* kPeerTree =
    "(Outgroup,((Taxon_A,Taxon_B),((Taxon_C,(Taxon_D,Taxon_G)),(Taxon_E,Taxon_F))));";

// Internal nodes by the tips below them.
struct PeerNode {
    const char* clade;
    const char* acc[12];
    const char* mpr[12];
};
const PeerNode kPeerNodes[] = {
    {"Outgroup Taxon_A Taxon_B Taxon_C Taxon_D Taxon_E Taxon_F Taxon_G",
     {"01", "012", "01", "01", "0", "0", "012", "0", "01", "01", "0", "012"},
     {"01", "012", "01", "01", "0", "0", "012", "0", "01", "01", "0", "012"}},
    {"Taxon_A Taxon_B Taxon_C Taxon_D Taxon_E Taxon_F Taxon_G",
     {"1", "12", "1", "1", "0", "0", "12", "0", "1", "1", "0", "12"},
     {"01", "012", "01", "01", "0", "0", "012", "0", "01", "1", "0", "012"}},
    {"Taxon_A Taxon_B",
     {"1", "1", "1", "1", "0", "0", "1", "0", "1", "1", "0", "1"},
     {"1", "1", "01", "1", "0", "0", "1", "0", "1", "1", "0", "1"}},
    {"Taxon_C Taxon_D Taxon_E Taxon_F Taxon_G",
     {"1", "2", "1", "1", "0", "0", "2", "2", "1", "1", "0", "2"},
     {"01", "2", "1", "01", "0", "0", "2", "02", "01", "1", "0", "2"}},
    {"Taxon_C Taxon_D Taxon_G",
     {"1", "2", "1", "1", "0", "1", "2", "2", "1", "1", "1", "2"},
     {"1", "2", "1", "1", "0", "01", "2", "2", "1", "1", "1", "2"}},
    {"Taxon_D Taxon_G",
     {"1", "2", "1", "1", "1", "1", "2", "2", "1", "1", "1", "2"},
     {"1", "2", "1", "1", "1", "01", "2", "2", "1", "1", "1", "2"}},
    {"Taxon_E Taxon_F",
     {"0", "2", "1", "0", "0", "0", "2", "2", "0", "1", "0", "2"},
     {"0", "2", "1", "0", "0", "0", "2", "02", "0", "1", "0", "2"}},
};

// A state set as the symbols it stands for (the accessors' numbering).
std::string symbolsOf(uint64_t mask, uint32_t c) {
    const char* symbols = symbolsLoc(activeDataInfo(), int(c));
    std::string out;
    for (uint32_t k = 0; k < 64 && symbols[k] != 0; k++)
        if ((mask >> k) & 1) out += symbols[k];
    return out;
}

// The tip labels below each internal node, in taxon order.
std::map<std::string, int32_t> cladesOf(const std::vector<int32_t>& parent) {
    const DataInfo* data = activeDataInfo();
    const uint32_t n = data->nActive;
    std::vector<std::vector<bool>> below(parent.size(), std::vector<bool>(n, false));
    for (uint32_t t = 1; t <= n; t++)
        for (int32_t v = int32_t(t); v >= 0; v = parent[size_t(v)])
            below[size_t(v)][t - 1] = true;
    std::map<std::string, int32_t> out;
    for (size_t v = n + 1; v < parent.size(); v++) {
        if (parent[v] == -2) continue;
        std::string key;
        for (uint32_t t = 0; t < n; t++)
            if (below[v][t]) {
                if (!key.empty()) key += ' ';
                std::string label = getTaxLabel(data, int(t));
                for (char& ch : label)
                    if (ch == ' ') ch = '_';
                key += label;
            }
        out[key] = int32_t(v);
    }
    return out;
}

TEST_F(ParsTest, AcctranAndMprSetsAgreeWithPeer) {
    load(kPeerBlock);
    ASSERT_TRUE(prepare());
    const std::vector<int32_t> parent = parentsFromNewick(kPeerTree);
    EXPECT_EQ(length(parent), 22); // phangorn parsimony()
    ParsRecon recon;
    ASSERT_EQ(reconstructTree(data(), parent.data(), uint32_t(parent.size()), kOptAccTran, &recon), 0);
    EXPECT_EQ(recon.length, 22); // phangorn sum(acctran()$edge.length)
    const auto clades = cladesOf(parent);
    for (const PeerNode& node : kPeerNodes) {
        SCOPED_TRACE(node.clade);
        ASSERT_EQ(clades.count(node.clade), 1u);
        const uint32_t v = uint32_t(clades.at(node.clade));
        for (uint32_t c = 0; c < 12; c++) {
            SCOPED_TRACE(c + 1);
            const std::string ours = symbolsOf(reconStateSet(data(), recon, v, c, false), c);
            ASSERT_EQ(ours.size(), 1u);
            EXPECT_NE(std::string(node.acc[c]).find(ours), std::string::npos) << ours;
            EXPECT_EQ(symbolsOf(reconStateSet(data(), recon, v, c, true), c), node.mpr[c]);
        }
    }
}

// Reconstructed branch lengths add up to the tree length on real data, for
// every optimisation, unordered and ordered, rooted at a tip or at a fork.
TEST_F(ParsTest, BranchLengthsSumToTreeLength) {
    const struct {
        const char* file;
        const char* ctype;
    } sets[] = {
        {"/parsimony/morphology.nex", nullptr},          {"/parsimony/morphology.nex", "ord: all;"},
        {"/parsimony/replicase.nex", nullptr},           {"/parsimony/morphology.nex", "Dollo: all;"},
        {"/parsimony/morphology.nex", "Dollo.dn: all;"},
    };
    for (const auto& s : sets) {
        SCOPED_TRACE(std::string(s.file) + " " + (s.ctype ? s.ctype : ""));
        load(dataBlockOfFile(std::string(VORN_TEST_DATA_DIR) + s.file));
        if (s.ctype != nullptr) {
            ASSERT_EQ(ctype(s.ctype), 0) << output();
        }
        ASSERT_TRUE(prepare());
        const uint32_t n = data()->nActive;
        for (uint64_t seed = 1; seed <= 6; seed++) {
            std::vector<int32_t> parent = pars_test::randomTree(n, 1, seed);
            if (seed % 2 == 0) parent = pars_test::rerootAt(parent, n);
            const double len = length(parent) - pd()->baseScore;
            for (int opt : {kOptAccTran, kOptDelTran, kOptMinF}) {
                SCOPED_TRACE(opt);
                ParsRecon recon;
                ASSERT_EQ(reconstructTree(data(), parent.data(), uint32_t(parent.size()), opt, &recon), 0);
                // A Dollo gain above the root lies on no branch.
                EXPECT_DOUBLE_EQ(recon.length + recon.rootChanges, len) << "seed " << seed;
                double lo = 0, hi = 0;
                for (int32_t v : recon.preorder) {
                    lo += recon.minBrlen[size_t(v)];
                    hi += recon.maxBrlen[size_t(v)];
                    EXPECT_LE(recon.minBrlen[size_t(v)], recon.brlen[size_t(v)]);
                    EXPECT_GE(recon.maxBrlen[size_t(v)], recon.brlen[size_t(v)]);
                }
                EXPECT_LE(lo, len);
                EXPECT_GE(hi + recon.rootChanges, len);
            }
        }
        freeParsData(data());
    }
}

// The tie rules, on one unordered character of three taxa (and four for
// the two-child root under DELTRAN).
TEST_F(ParsTest, TieRulesPickTheStatesTheyName) {
    const struct {
        const char* name;
        const char* block;
        const char* tree;
        int opt;
        const char* clade; // the internal node looked at
        const char* state;
    } cases[] = {
        // Root children {1} and {2} share nothing: DELTRAN takes the lowest
        // state of the root's own set {1, 2}.
        {"deltran disjoint root",
         "dimensions ntax=4 nchar=1; format symbols=\"012\"; matrix a 1 b 1 c 2 d 2;", "((a,b),(c,d));",
         kOptDelTran, "a b c d", "1"},
        // One ambiguous change on (a,(b,(c,d))) with a, c in 0 and b, d in
        // 1: ACCTRAN puts it next to the root, so the node (b,(c,d)) takes
        // 1; DELTRAN delays it to the tips, so the node keeps the root's 0.
        {"acctran early change", "dimensions ntax=4 nchar=1; format symbols=\"012\"; matrix a 0 b 1 c 0 d 1;",
         "(a,(b,(c,d)));", kOptAccTran, "b c d", "1"},
        {"deltran delayed change",
         "dimensions ntax=4 nchar=1; format symbols=\"012\"; matrix a 0 b 1 c 0 d 1;", "(a,(b,(c,d)));",
         kOptDelTran, "b c d", "0"},
        // MINF with the root set {0, 2} and equal weighted totals: state 0.
        {"minf tie", "dimensions ntax=4 nchar=1; format symbols=\"012\"; matrix a 0 b 0 c 2 d 2;",
         "((a,b),(c,d));", kOptMinF, "a b c d", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(std::string(c.block) + "\nend;");
        ASSERT_TRUE(prepare());
        const std::vector<int32_t> parent = parentsFromNewick(c.tree);
        ParsRecon recon;
        ASSERT_EQ(reconstructTree(data(), parent.data(), uint32_t(parent.size()), c.opt, &recon), 0);
        const auto clades = cladesOf(parent);
        ASSERT_EQ(clades.count(c.clade), 1u);
        EXPECT_EQ(symbolsOf(reconStateSet(data(), recon, uint32_t(clades.at(c.clade)), 0, false), 0),
                  c.state);
        EXPECT_EQ(recon.length, length(parent));
        freeParsData(data());
    }
}

// Dollo characters: one gain per derived value, losses below it; ACCTRAN
// places the gain nearest the root, DELTRAN at the deepest node that holds
// every tip that must have it.
TEST_F(ParsTest, DolloReconstructionsGainOnceAndLoseBelow) {
    const char* tree = "(e,(a,(b,(c,d))));";
    const struct {
        const char* name;
        const char* matrix; // taxa a b c d e
        int opt;
        double length;
        // States of the nodes (a b c d), (b c d), (c d) and their MPR sets.
        const char* states[3];
        const char* mpr[3];
    } cases[] = {
        // Derived in a and c: the gain at (a b c d), losses in b and d.
        {"losses below the gain", "a 1 b 0 c 1 d 0 e 0", kOptAccTran, 3, {"1", "1", "1"}, {"1", "1", "1"}},
        // Derived in c and d, a and b unknown: the gain on (a b c d), on
        // (b c d) or on (c d).
        {"acctran gains early", "a ? b ? c 1 d 1 e 0", kOptAccTran, 1, {"1", "1", "1"}, {"01", "01", "1"}},
        {"deltran gains late", "a ? b ? c 1 d 1 e 0", kOptDelTran, 1, {"0", "0", "1"}, {"01", "01", "1"}},
        // States 0 < 1 < 2: "above 0" gained at (a b c d) and lost in b,
        // "above 1" gained in a alone.
        {"three states", "a 2 b 0 c 1 d 1 e 0", kOptAccTran, 3, {"1", "1", "1"}, {"1", "1", "1"}},
        // The down variant reads the states the other way: 2 is ancestral.
        {"down variant", "a 0 b 2 c 1 d 1 e 2", kOptAccTran, 3, {"1", "1", "1"}, {"1", "1", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(std::string("dimensions ntax=5 nchar=1; format symbols=\"012\" missing=?; matrix ") + c.matrix +
             ";\nend;");
        ASSERT_EQ(ctype(std::strstr(c.name, "down") ? "Dollo.dn: 1;" : "Dollo: 1;"), 0) << output();
        ASSERT_TRUE(prepare());
        const std::vector<int32_t> parent = parentsFromNewick(tree);
        EXPECT_EQ(length(parent), c.length);
        ParsRecon recon;
        ASSERT_EQ(reconstructTree(data(), parent.data(), uint32_t(parent.size()), c.opt, &recon), 0);
        EXPECT_EQ(recon.length + recon.rootChanges, c.length);
        const auto clades = cladesOf(parent);
        const char* nodes[] = {"a b c d", "b c d", "c d"};
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(nodes[k]);
            ASSERT_EQ(clades.count(nodes[k]), 1u);
            const uint32_t v = uint32_t(clades.at(nodes[k]));
            EXPECT_EQ(symbolsOf(reconStateSet(data(), recon, v, 0, false), 0), c.states[k]);
            EXPECT_EQ(symbolsOf(reconStateSet(data(), recon, v, 0, true), 0), c.mpr[k]);
        }
        freeParsData(data());
    }
}

class StepMatrixReconTest : public pars_test::StepMatrixFixture {};

// Three states, every change 1.  On (e,(a,(b,(c,d)))) with e G, a A, b C,
// c A, d C the node (b c d) may take A or C below an A: ACCTRAN takes the
// change there, DELTRAN delays it.
TEST_F(StepMatrixReconTest, TiesTakeTheLargerChangeUnderAcctranAndTheSmallerUnderDeltran) {
    for (const auto& [opt, state] : {std::pair{kOptAccTran, "C"}, std::pair{kOptDelTran, "A"}}) {
        SCOPED_TRACE(opt);
        load("dimensions ntax=5 nchar=1; format datatype=dna; matrix a A b C c A d C e G;\nend;");
        ASSERT_EQ(usertype("eq = 3 A C G . 1 1 1 . 1 1 1 .;"), 0) << output();
        ASSERT_EQ(ctype("eq: 1;"), 0) << output();
        ASSERT_TRUE(prepare());
        const std::vector<int32_t> parent = parentsFromNewick("(e,(a,(b,(c,d))));");
        ParsRecon recon;
        ASSERT_EQ(reconstructTree(data(), parent.data(), uint32_t(parent.size()), opt, &recon), 0);
        EXPECT_EQ(recon.length, 3);
        EXPECT_EQ(recon.length, length(parent));
        const auto clades = cladesOf(parent);
        EXPECT_EQ(symbolsOf(reconStateSet(data(), recon, uint32_t(clades.at("b c d")), 0, false), 0), state);
        freeParsData(data());
    }
}

// A-C, C-G and C-T cost 1, every other pair 2.  A polymorphic tip {A,T}
// hangs from the cheapest tree joining its states: from C (A-C-T, 2) a
// branch from G costs 1, from A or T it costs 2 + 2.
TEST_F(StepMatrixReconTest, PolymorphicTipsHangFromTheCheapestTreeOfTheirStates) {
    load("dimensions ntax=5 nchar=1; format datatype=dna; matrix a {AT} b G c T d G e A;\nend;");
    ASSERT_EQ(usertype("viac = 4 A C G T . 1 2 2 1 . 1 1 2 1 . 2 2 1 2 .;"), 0) << output();
    ASSERT_EQ(ctype("viac: 1;"), 0) << output();
    pars.msTaxa = kMsTaxaPolymorph;
    pars.stepMatrix = 1;
    ASSERT_TRUE(prepare());
    const uint64_t A = 1, C = 2, G = 4, T = 8;
    const struct {
        int state;
        uint64_t set;
        float cost;
    } costs[] = {
        {0, A | C, 1}, // two states, one of them above: the change to the other
        {2, A | C, 2}, // G-C-A
        {2, A | T, 3}, // G, A and T joined through C
        {1, A | T, 2}, // C-A, C-T
    };
    for (const auto& c : costs) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(polyTipCost(data(), 0, c.state, c.set), c.cost);
    }
    TreeNode tip{};
    tip.number = 0; // taxon a
    float cost = -1;
    EXPECT_EQ(findClosestState(A | T, G, 0, data(), &tip, &cost), 1); // C, outside the tip's set
    EXPECT_EQ(cost, 1);
    // Without the tip it is a plain pair: the first cheapest, A at cost 2.
    EXPECT_EQ(findClosestState(A | T, G, 0, data(), nullptr, &cost), 0);
    EXPECT_EQ(cost, 2);
    // The reconstruction adds up to the length, the length inside the tip
    // aside.
    EXPECT_EQ(pd()->extraLen[0], 2);
    for (const char* tree : {"((a,b),(c,(d,e)));", "(a,(b,(c,(d,e))));", "((a,c),(e,(b,d)));"}) {
        SCOPED_TRACE(tree);
        const std::vector<int32_t> parent = parentsFromNewick(tree);
        for (int opt : {kOptAccTran, kOptDelTran}) {
            ParsRecon recon;
            ASSERT_EQ(reconstructTree(data(), parent.data(), uint32_t(parent.size()), opt, &recon), 0);
            EXPECT_DOUBLE_EQ(recon.length + pd()->baseScore, length(parent));
            for (int32_t v : recon.preorder) {
                EXPECT_LE(recon.minBrlen[size_t(v)], recon.brlen[size_t(v)]);
                EXPECT_GE(recon.maxBrlen[size_t(v)], recon.brlen[size_t(v)]);
            }
        }
    }
}

// The midpoint of the longest path: on a branch, or exactly on a node (then
// the branch whose upper end is that node).
TEST(Midpoint, BranchOfTheLongestPathsMiddle) {
    // Records: 0 root, 1..4 tips, 5.. internal.
    const struct {
        const char* name;
        std::vector<int32_t> parent;
        std::vector<double> brlen;
        int32_t branch;
    } cases[] = {
        // ((1:1,2:1)5:1,(3:1,4:5)6:1): longest 2..4 = 1+1+1+5 = 8, half 4,
        // walking up from tip 4 reaches 5 >= 4 on its own branch.
        {"on a branch", {-2, 5, 5, 6, 6, 7, 7, -1}, {0, 1, 1, 1, 5, 1, 1, 0}, 4},
        // ((1:1,2:1)5:1,(3:1,4:3)6:1): longest 1..4 = 6, half 3: tip 4's
        // branch reaches exactly 3 at node 6.
        {"on a node", {-2, 5, 5, 6, 6, 7, 7, -1}, {0, 1, 1, 1, 3, 1, 1, 0}, 4},
        // ((1:1,2:1)5:1,(3:1,4:2)6:1): longest 1..4 = 5, half 2.5: past
        // node 6 (2) onto 6's branch (3).
        {"one branch up", {-2, 5, 5, 6, 6, 7, 7, -1}, {0, 1, 1, 1, 2, 1, 1, 0}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(midpointBranch(c.parent.data(), uint32_t(c.parent.size()), c.brlen.data()), c.branch);
    }
}

} // namespace
