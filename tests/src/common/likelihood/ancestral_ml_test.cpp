// Ancestral states by likelihood: marginal probabilities against a peer,
// joint states against an exhaustive search over all assignments, ties
// selecting the lower state, the state sets of tips and internal nodes, and
// the table of marginal probabilities.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "tests/src/common/likelihood/lik_case_data.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/ancestral_ml.h"
#include "src/common/likelihood/mk_model.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/site_likes.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"

namespace {

using status_test::gLines;
using status_test::StatusTest;

using lik_test::dataBody;

// The fixed tree of lik/hominoids7.tre; tips 0 Bovine, 1 Mouse, 2 Gibbon,
// 3 Orang, 4 Gorilla, 5 Chimp, 6 Human.
constexpr const char* kHominoidsTree = "(0:9.9999986991,1:8.4784207046,(2:1.9726992901,(3:1.3865256501,(4:"
                                       "0.1695435715,(5:0.2646179306,6:0.1694748493):0.2799692968):0."
                                       "1748984555):0.4731794394):4.0993401364)";

// The tips below a node, as a bit set, for the tree held at tip 0.
uint32_t tipsBelow(const TreeNode* v) {
    if (v->firstChild == nullptr) return 1u << v->number;
    uint32_t set = 0;
    for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
        set |= tipsBelow(c);
    return set;
}

class Ancestral : public StatusTest {
  protected:
    void TearDown() override {
        setReconstructingForML(false);
        deallocMLRecon(nullptr);
        ml = saved_;
        disposeML(true, true);
        StatusTest::TearDown();
    }
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }
    // Scores the tree with fixed lengths under the settings and reconstructs.
    Tree* reconstruct(const std::string& settings, const char* desc, uint32_t ntax) {
        EXPECT_EQ(lset("userbrlens=yes " + settings), 0) << output();
        tree_ = tree_test::build(desc, ntax, false, false);
        EXPECT_EQ(initializeML(false, false, false, false, tree_.get()), 0) << output();
        group_ = getActiveMLGroup();
        EXPECT_LT(scoreTreeFixedLengths(tree_.get(), group_), kLScoreZeroLike);
        EXPECT_EQ(allocMLRecon(group_), 0);
        findReconstruction(tree_.get(), group_, activeDataInfo());
        EXPECT_TRUE(reconDone());
        return tree_.get();
    }
    // The internal node whose tips below are exactly set.
    const TreeNode* nodeWithTips(uint32_t set) {
        for (uint32_t i = 0; i < tree_->capacityNodes; ++i) {
            const TreeNode* v = &tree_->nodes[i];
            if (v->firstChild != nullptr && v != tree_->root && tipsBelow(v) == set) return v;
        }
        return nullptr;
    }
    uint32_t patternOf(uint32_t character) const {
        return uint32_t(group_->patterns->cpats->charToPattern[character]);
    }
    MLSettings saved_ = ml;
    tree_test::TreePtr tree_;
    ModelGroup* group_ = nullptr;
};

TEST_F(Ancestral, MarginalProbabilitiesMatchThePeer) {
    load(dataBody("hominoids7.nex"));
    Tree* tree =
        reconstruct("nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 "
                    "ncat=4 pinvar=0.25 allprobs=yes recon=marginal",
                    kHominoidsTree, 7);
    // IQ-TREE 2.0.7 "-te tree -blfix -m GTR{1.2,3.5,0.8,1.1,4.2,1}+F{0.35,0.25,0.15,0.25}+I{0.25}+G4{0.5}
    // -asr" (.state file, five decimals); its Node1 is the node next to Bovine.  The rows are variable
    // sites: at a constant site, which may be invariable, the peer weighs the invariable class
    // differently (site 1, Chimp and Human's ancestor: C 0.99953 there, 0.99991 here).
    struct Row {
        uint32_t tips; // taxa below the node
        uint32_t site; // from 1
        double p[4];   // A C G T
    };
    const Row rows[] = {
        {0x60, 2, {0.00052, 0.99541, 0.00021, 0.00386}}, {0x60, 6, {0.01205, 0.39516, 0.00554, 0.58725}},
        {0x70, 6, {0.02202, 0.21509, 0.01061, 0.75228}}, {0x78, 100, {0.01575, 0.86739, 0.00670, 0.11016}},
        {0x7c, 2, {0.01406, 0.85707, 0.00607, 0.12280}}, {0x7c, 6, {0.14983, 0.34095, 0.06594, 0.44328}},
        {0x7e, 6, {0.32451, 0.26786, 0.13897, 0.26867}}, {0x7e, 100, {0.24236, 0.35631, 0.10187, 0.29946}},
    };
    for (const Row& r : rows) {
        const TreeNode* v = nodeWithTips(r.tips);
        ASSERT_NE(v, nullptr) << r.tips;
        const uint32_t p = patternOf(r.site - 1);
        int best = 0;
        for (uint32_t s = 0; s < 4; ++s) {
            EXPECT_NEAR(reconProbOf(v->number, p, s), r.p[s], 6e-6)
                << "tips " << r.tips << " site " << r.site;
            if (r.p[s] > r.p[best]) best = int(s);
        }
        EXPECT_EQ(reconStateOf(v->number, p), best);
    }
    // Every node's probabilities sum to 1.
    for (uint32_t i = 0; i < tree->capacityNodes; ++i) {
        const TreeNode* v = &tree->nodes[i];
        if (v->firstChild == nullptr || v == tree->root) continue;
        for (uint32_t p = 0; p < group_->nPatterns; ++p) {
            double sum = 0.0;
            for (uint32_t s = 0; s < 4; ++s)
                sum += reconProbOf(v->number, p, s);
            EXPECT_NEAR(sum, 1.0, 1e-6);
        }
    }
    // The table: its header, a rule of 53 and one line per character and node.
    showMLBaseProbs(tree, group_, activeDataInfo());
    std::string text;
    for (const std::string& l : gLines)
        text += l;
    EXPECT_NE(
        text.find("\nMarginal probabilities of each base assignment\n\n  Site    Node           A        C"
                  "        G        T\n" +
                  std::string(53, '-') + "\n     1"),
        std::string::npos)
        << text;
}

// The tree rooted on an edge, as DescribeTrees and Reconstruct hold it for
// output, gives every node the probabilities and states it has unrooted,
// the same site likelihoods, and its root (a point on Bovine's edge) a
// distribution of its own.
TEST_F(Ancestral, RootedOnAnEdgeAgreesWithTheUnrootedTree) {
    load(dataBody("hominoids7.nex"));
    reconstruct("nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.2 "
                "allprobs=yes recon=marginal",
                kHominoidsTree, 7);
    const uint32_t P = group_->nPatterns;
    std::map<uint32_t, std::vector<double>> unrooted;
    std::vector<double> siteLikes(P);
    for (uint32_t p = 0; p < P; ++p)
        siteLikes[p] = reconSiteLike(p);
    for (uint32_t tips : {0x60u, 0x70u, 0x78u, 0x7cu, 0x7eu}) {
        const TreeNode* v = nodeWithTips(tips);
        ASSERT_NE(v, nullptr);
        for (uint32_t p = 0; p < P; ++p)
            for (uint32_t s = 0; s < 4; ++s)
                unrooted[tips].push_back(reconProbOf(v->number, p, s));
    }
    tree_test::TreePtr unrootedTree = std::move(tree_);
    tree_ = tree_test::build("(0:4.0,(1:8.4784207046,(2:1.9726992901,(3:1.3865256501,(4:0.1695435715,(5:"
                             "0.2646179306,6:0.1694748493):0.2799692968):0.1748984555):0.4731794394):4."
                             "0993401364):5.9999986991)",
                             7, true, false);
    findReconstruction(tree_.get(), group_, activeDataInfo());
    ASSERT_TRUE(reconDone());
    for (uint32_t p = 0; p < P; ++p)
        EXPECT_NEAR(reconSiteLike(p), siteLikes[p], 1e-12 * siteLikes[p]) << p;
    for (const auto& [tips, probs] : unrooted) {
        const TreeNode* v = nodeWithTips(tips);
        ASSERT_NE(v, nullptr) << tips;
        for (uint32_t p = 0; p < P; ++p) {
            int best = 0;
            for (uint32_t s = 0; s < 4; ++s) {
                EXPECT_NEAR(reconProbOf(v->number, p, s), probs[p * 4 + s], 1e-6) << tips << " " << p;
                if (probs[p * 4 + s] > probs[p * 4 + size_t(best)]) best = int(s);
            }
            EXPECT_EQ(reconStateOf(v->number, p), best);
        }
    }
    const TreeNode* top = nodeWithTips(0x7f);
    ASSERT_NE(top, nullptr);
    for (uint32_t p = 0; p < P; ++p) {
        double sum = 0.0;
        for (uint32_t s = 0; s < 4; ++s)
            sum += reconProbOf(top->number, p, s);
        EXPECT_NEAR(sum, 1.0, 1e-6) << p;
        EXPECT_GE(reconStateOf(top->number, p), 0);
    }
}

// The joint reconstruction of every pattern equals the assignment that an
// exhaustive search over the 4^5 states of the five internal nodes finds.
TEST_F(Ancestral, JointStatesAreTheBestAssignment) {
    load(dataBody("hominoids7.nex"));
    const char* tree7 = "(0:0.46,1:0.40,(2:0.26,(3:0.19,(4:0.13,(5:0.15,6:0.10):0.05):0.055):0.086):0.24)";
    Tree* tree = reconstruct(
        "nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0 allprobs=no recon=joint", tree7, 7);
    const Model* model = group_->clCatModel[0];
    const CompressedPatterns* cp = group_->patterns->cpats;
    std::vector<const TreeNode*> internal;
    for (const TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        if (v->firstChild != nullptr) internal.push_back(v);
    ASSERT_EQ(internal.size(), 5u);
    std::map<const TreeNode*, std::vector<double>> P;
    for (const TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next) {
        std::vector<double> m(16);
        std::vector<double*> rows{m.data(), m.data() + 4, m.data() + 8, m.data() + 12};
        calcChgMatrix(nullptr, model, v->brlen, false, 4, rows.data());
        P[v] = m;
    }
    for (uint32_t p = 0; p < group_->nPatterns; ++p) {
        double bestL = -1.0;
        std::vector<int> best;
        std::map<const TreeNode*, int> x;
        for (uint32_t code = 0; code < 1024; ++code) {
            for (size_t k = 0; k < internal.size(); ++k)
                x[internal[k]] = int((code >> (2 * k)) & 3);
            auto tipSum = [&](const TreeNode* tip, int from, const std::vector<double>& m) {
                const uint64_t mask = cp->codeMasks[tipCodesForNode(tip, group_)[p]];
                double s = 0.0;
                for (int j = 0; j < 4; ++j)
                    if ((mask >> j) & 1) s += m[size_t(from) * 4 + size_t(j)];
                return s;
            };
            const TreeNode* R = tree->root->firstChild;
            double L = model->pi[x[R]] * tipSum(tree->root, x[R], P[R]);
            for (const TreeNode* v = R->next; v != nullptr; v = v->next)
                L *= v->firstChild != nullptr ? P[v][size_t(x[v->anc]) * 4 + size_t(x[v])]
                                              : tipSum(v, x[v->anc], P[v]);
            if (L > bestL) {
                bestL = L;
                best.clear();
                for (const TreeNode* v : internal)
                    best.push_back(x[v]);
            }
        }
        for (size_t k = 0; k < internal.size(); ++k)
            EXPECT_EQ(reconStateOf(internal[k]->number, p), best[k]) << "pattern " << p << " node " << k;
        EXPECT_NEAR(reconPatternProb(p), bestL, 1e-12 * bestL);
    }
}

// Standard data under the Mkv model: each pattern is reconstructed in the
// space of its own observed states (k = 2 or 3 here, a missing cell and an
// ambiguous one among them); the marginal probabilities and the joint
// states equal an exhaustive sum and search over the k^3 assignments of
// the three internal nodes, and the state sets are the data's states.
TEST_F(Ancestral, MkvStatesInEachPatternsOwnStateSpace) {
    load("dimensions ntax=5 nchar=5; format symbols=\"0123\"; matrix\n"
         "a 01012\nb 01113\nc 1{01}012\nd 10021\ne 1?213\n;\nend;\n");
    const char* tree5 = "(0:0.3,1:0.5,(2:0.2,(3:0.4,4:0.1):0.25):0.15)";
    for (const char* recon : {"marginal", "joint"}) {
        SCOPED_TRACE(recon);
        Tree* tree = reconstruct(std::string("condvar=yes allprobs=yes recon=") + recon, tree5, 5);
        ASSERT_EQ(group_->kind, kModelMkv);
        const CompressedPatterns* cp = group_->patterns->cpats;
        std::vector<const TreeNode*> internal;
        for (const TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
            if (v->firstChild != nullptr) internal.push_back(v);
        ASSERT_EQ(internal.size(), 3u);
        for (uint32_t p = 0; p < group_->nPatterns; ++p) {
            const uint32_t k = mkvPatternStates(p);
            const uint8_t* list = mkvPatternStateList(p);
            ASSERT_GE(k, 2u);
            auto P = [&](const TreeNode* v, uint32_t i, uint32_t j) {
                double same = 0, diff = 0;
                mkvChgDv(k, v->brlen, 1.0, &same, &diff, nullptr, nullptr, nullptr, nullptr);
                return i == j ? same : diff;
            };
            auto tipSum = [&](const TreeNode* tip, uint32_t from, const TreeNode* edge) {
                const uint64_t mask = cp->codeMasks[tipCodesForNode(tip, group_)[p]];
                double sum = 0.0;
                for (uint32_t j = 0; j < k; ++j)
                    if ((mask >> list[j]) & 1) sum += P(edge, from, j);
                return sum;
            };
            std::map<const TreeNode*, uint32_t> x;
            std::vector<std::vector<double>> marginal(3, std::vector<double>(k, 0.0));
            double total = 0.0, bestL = -1.0;
            std::vector<uint32_t> best;
            for (uint32_t code = 0; code < k * k * k; ++code) {
                for (uint32_t q = 0, c = code; q < 3; ++q, c /= k)
                    x[internal[q]] = c % k;
                const TreeNode* R = tree->root->firstChild;
                double L = tipSum(tree->root, x[R], R) / k;
                for (const TreeNode* v = R->next; v != nullptr; v = v->next)
                    L *= v->firstChild != nullptr ? P(v, x[v->anc], x[v]) : tipSum(v, x[v->anc], v);
                total += L;
                for (uint32_t q = 0; q < 3; ++q)
                    marginal[q][x[internal[q]]] += L;
                if (L > bestL) {
                    bestL = L;
                    best = {x[internal[0]], x[internal[1]], x[internal[2]]};
                }
            }
            for (uint32_t q = 0; q < 3; ++q) {
                uint32_t top = 0;
                for (uint32_t j = 0; j < k; ++j) {
                    EXPECT_NEAR(reconProbOf(internal[q]->number, p, j), marginal[q][j] / total, 1e-6)
                        << "pattern " << p << " node " << q;
                    if (marginal[q][j] > marginal[q][top]) top = j;
                }
                const uint32_t expected = std::string(recon) == "joint" ? best[q] : top;
                EXPECT_EQ(reconStateOf(internal[q]->number, p), int(expected)) << "pattern " << p;
            }
        }
        // The state sets are in the data's states: character 5 (states 0..3
        // of which 1, 2 and 3 observed) at every internal node.
        const uint32_t p5 = patternOf(4);
        for (const TreeNode* v : internal) {
            const int j = reconStateOf(v->number, p5);
            ASSERT_GE(j, 0);
            EXPECT_EQ(getAncStateFromMLRecon(activeDataInfo(), v, 4), int64_t(1)
                                                                          << mkvPatternStateList(p5)[j]);
            EXPECT_NE(getAncStateFromMLRecon(activeDataInfo(), v, 4), 1) << "state 0 is not observed";
        }
        deallocMLRecon(group_);
        disposeML(true, true);
    }
}

// A pattern symmetric in A and C (A and C at equal distances from the node
// next to the root tip, everything else missing) under equal frequencies
// ties: A is chosen at that node.  Missing tip states give -1,
// observed ones their set.
TEST_F(Ancestral, TiesSelectTheLowerStateAndStateSetsOfNodes) {
    load("dimensions ntax=4 nchar=2; format datatype=dna missing=?; matrix\n"
         "a AG\nb ?G\nc CG\nd ?G\n;\nend;\n");
    for (const char* recon : {"marginal", "joint"}) {
        Tree* tree =
            reconstruct(std::string("nst=1 basefreq=equal rates=equal pinvar=0 allprobs=yes recon=") + recon,
                        "(0:0.2,2:0.2,(1:0.1,3:0.4):0.3)", 4);
        const TreeNode* R = tree->root->firstChild;
        const TreeNode* other = nullptr;
        for (const TreeNode* v = R->firstChild; v != nullptr; v = v->nextSib)
            if (v->firstChild != nullptr) other = v;
        ASSERT_NE(other, nullptr);
        const uint32_t p0 = patternOf(0);
        EXPECT_EQ(reconStateOf(R->number, p0), 0) << recon;
        // The other node ties too, but its two sums are formed in different
        // orders and may differ in the last bit: only their equality is checked.
        if (std::string(recon) == "marginal")
            EXPECT_NEAR(reconProbOf(other->number, p0, 0), reconProbOf(other->number, p0, 1), 1e-12);
        EXPECT_NEAR(reconProbOf(R->number, p0, 0), reconProbOf(R->number, p0, 1), 1e-12) << recon;
        DataInfo* data = activeDataInfo();
        EXPECT_EQ(getAncStateFromMLRecon(data, other, 1), int64_t(1) << 2) << recon; // G
        const TreeNode* tipD = nullptr;
        const TreeNode* tipC = nullptr;
        for (uint32_t i = 0; i < tree->capacityNodes; ++i) {
            const TreeNode* v = &tree->nodes[i];
            if (v->firstChild == nullptr && v->anc != nullptr && v->number == 3) tipD = v;
            if (v->firstChild == nullptr && v->anc != nullptr && v->number == 2) tipC = v;
        }
        ASSERT_NE(tipD, nullptr);
        ASSERT_NE(tipC, nullptr);
        EXPECT_EQ(getAncStateFromMLRecon(data, tipD, 0), -1);
        EXPECT_EQ(getAncStateFromMLRecon(data, tipC, 0), int64_t(1) << 1);
        deallocMLRecon(group_);
        disposeML(true, true);
    }
}

} // namespace
