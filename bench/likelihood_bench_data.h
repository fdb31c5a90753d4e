// The data set and tree the likelihood benchmarks share: 500 taxa of 5,000
// DNA sites grown from one random sequence, and a random binary tree on them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
#include "tests/zek/io/text_input.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace likelihood_bench {

constexpr int kTaxa = 500;
constexpr int kSites = 5000;

// A DATA block's body of ntax sequences of nsites symbols drawn from
// `symbols`, of the FORMAT datatype named: each taxon copies an earlier one
// and changes one site in twenty at random.
inline std::string copiedSequencesBlock(int ntax, int nsites, const char* symbols, const char* datatype) {
    const unsigned n = unsigned(std::strlen(symbols));
    std::mt19937 rng(2026);
    std::vector<std::string> seqs(static_cast<size_t>(ntax));
    seqs[0].resize(size_t(nsites));
    for (char& c : seqs[0])
        c = symbols[rng() % n];
    for (int t = 1; t < ntax; ++t) {
        seqs[size_t(t)] = seqs[size_t(rng() % unsigned(t))];
        for (int k = 0; k < nsites / 20; ++k)
            seqs[size_t(t)][rng() % unsigned(nsites)] = symbols[rng() % n];
    }
    std::string text = "dimensions ntax=" + std::to_string(ntax) + " nchar=" + std::to_string(nsites) +
                       "; format datatype=" + datatype + "; matrix\n";
    for (int t = 0; t < ntax; ++t) {
        text.push_back('t');
        text.append(std::to_string(t)).append(1, ' ').append(seqs[size_t(t)]).append(1, '\n');
    }
    return text + ";\nend;\n";
}

std::string dataBlock() {
    return copiedSequencesBlock(kTaxa, kSites, "ACGT", "dna");
}

// A tree of n taxa holding only tips 1 and 2, joined under the root's child
// and held at tip 0: where the benches' trees start adding the others.
inline Tree* threeTipStart(int n) {
    Tree* tree = createTreeN(n, n, 0);
    initNodes(tree, n);
    TreeNode* root = tree->tips;
    TreeNode* w = findFreeNode(tree);
    tree->root = root;
    root->firstChild = w;
    w->anc = root;
    w->firstChild = tree->tips + 1;
    tree->tips[1].anc = w;
    tree->tips[1].nextSib = tree->tips + 2;
    tree->tips[2].anc = w;
    setTraversalSeq(tree);
    return tree;
}

// A random binary tree of n taxa held at tip 0, without branch lengths: each
// taxon joins a branch drawn from rng among those of the tree so far.
inline Tree* randomTopology(int n, std::mt19937& rng) {
    Tree* tree = threeTipStart(n);
    std::vector<TreeNode*> nodes{tree->root->firstChild, tree->tips + 1, tree->tips + 2};
    for (int k = 3; k < n; ++k) {
        TreeNode* target = nodes[rng() % nodes.size()];
        TreeNode* fork = findFreeNode(tree);
        binConnectLeaf(tree->tips + k, target, fork);
        nodes.push_back(tree->tips + k);
        nodes.push_back(fork);
    }
    setTraversalSeq(tree);
    return tree;
}

// A random binary tree held at tip 0, branch lengths 0.01 to 0.1.
Tree* randomTree() {
    std::mt19937 rng(7);
    Tree* tree = randomTopology(kTaxa, rng);
    std::uniform_real_distribution<double> len(0.01, 0.1);
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        v->brlen = len(rng);
    return tree;
}

inline void discardOutput(const char*) {}

// Starts the program's services with the factory settings and reads
// `matrix` (a DATA block's body) as the active data set; output is discarded.
inline void startWithData(const std::string& matrix) {
    init_zek_io(myprintf, errorMsg, warningMsg);
    installOptionDeclarations();
    zek_initializeCmdOptions();
    factorySettings(1);
    zek_initializeParser(1);
    resetOutputEngine();
    setOutputLineSink(discardOutput);
    if (activeDataInfo() == nullptr) allocEmptyActiveDataSet();
    TextInput input;
    input.open(matrix);
    setParsingNexusBlock(1);
    readData(kDataBlock, nullptr, nullptr);
    setParsingNexusBlock(0);
}

// GTR+G4 in double precision with every parameter fixed: rates 1.2, 3.5,
// 0.8, 1.1, 4.2, 1, shape 0.5, no invariable sites.
inline void useFixedGtrG4(int32_t baseFreqMode, bool userBrLens) {
    ml.userBrLens = userBrLens;
    ml.precision = 0;
    ml.NST = kNst6;
    ml.rAC = 1.2, ml.rAG = 3.5, ml.rAT = 0.8, ml.rCG = 1.1, ml.rCT = 4.2, ml.rGT = 1.0;
    ml.estRmatrixDna = false;
    ml.baseFreqMode = baseFreqMode;
    ml.rates = kRatesGamma;
    ml.userGammaShape = 0.5;
    ml.estGammaShape = false;
    ml.ncat = 4;
    ml.userPInvar = 0.0;
    ml.estPInvar = false;
}

inline uint32_t countInternalNodes(const Tree* tree) {
    uint32_t n = 0;
    for (const TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        if (v->firstChild != nullptr) ++n;
    return n;
}

// Branch-length optimisation of tree as LScores runs it, once per
// iteration: the starting lengths come from the approximation each time, so
// every iteration does the same work.  Reports the score and the number of
// likelihood evaluations; returns the run's group.
inline const ModelGroup* optimizeBranchLengths(benchmark::State& state, Tree* tree) {
    double score = 0.0;
    for (auto _ : state) {
        score = calcTreeLikelihood(tree, kLScoreNotScored);
        benchmark::DoNotOptimize(score);
    }
    state.counters["-lnL"] = score;
    state.counters["evaluations"] = numLikeFxnEvals();
    return getActiveMLGroup();
}

} // namespace likelihood_bench
