// The data set and tree the likelihood benchmarks share: 500 taxa of 5,000
// DNA sites grown from one random sequence, and a random binary tree on them.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"

namespace likelihood_bench {

constexpr int kTaxa = 500;
constexpr int kSites = 5000;

std::string dataBlock() {
    std::mt19937 rng(2026);
    std::vector<std::string> seqs(kTaxa);
    seqs[0].resize(kSites);
    for (char& c : seqs[0])
        c = "ACGT"[rng() % 4];
    for (int t = 1; t < kTaxa; ++t) {
        seqs[size_t(t)] = seqs[size_t(rng() % unsigned(t))];
        for (int k = 0; k < kSites / 20; ++k)
            seqs[size_t(t)][rng() % kSites] = "ACGT"[rng() % 4];
    }
    std::string text = "dimensions ntax=" + std::to_string(kTaxa) + " nchar=" + std::to_string(kSites) +
                       "; format datatype=dna; matrix\n";
    for (int t = 0; t < kTaxa; ++t) {
        text.push_back('t');
        text.append(std::to_string(t)).append(1, ' ').append(seqs[size_t(t)]).append(1, '\n');
    }
    return text + ";\nend;\n";
}

// A random binary tree held at tip 0, branch lengths 0.01 to 0.1.
Tree* randomTree() {
    Tree* tree = createTreeN(kTaxa, kTaxa, 0);
    initNodes(tree, kTaxa);
    std::mt19937 rng(7);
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
    std::vector<TreeNode*> nodes{w, tree->tips + 1, tree->tips + 2};
    for (int k = 3; k < kTaxa; ++k) {
        TreeNode* target = nodes[rng() % nodes.size()];
        TreeNode* fork = findFreeNode(tree);
        binConnectLeaf(tree->tips + k, target, fork);
        nodes.push_back(tree->tips + k);
        nodes.push_back(fork);
    }
    setTraversalSeq(tree);
    std::uniform_real_distribution<double> len(0.01, 0.1);
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        v->brlen = len(rng);
    return tree;
}

} // namespace likelihood_bench
