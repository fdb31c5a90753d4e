// Pattern frequencies and pattern-fit tests: `PatternFreq` lists every
// distinct site pattern of the data set with its count and frequency;
// `PatFitTest` compares, for each chosen tree, the observed frequencies of
// site patterns with those the current likelihood model predicts, either of
// every possible pattern of four taxa or of classes of patterns pooled by
// their parsimony length on the tree and the set of states they contain
// (computed by the Koch-Holder recursion).  Both are hidden commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Tree;
struct Model;

// Command handlers.
int doPatternFreqCmd();
int doPatFitTest();

// Pattern classes: parsimony lengths 0 .. nTaxa-1 and the non-empty state
// sets K (bit masks 1 .. 15) of at most four states.
constexpr int kPatFitMaxStates = 4;
constexpr int kPatFitSets = 16;

// The class tables of one tree: rows 0 .. m (row m pools the lengths m and
// above), 16 columns.
struct PatFitClasses {
    uint32_t m;                   // the pooled row
    std::vector<double> expected; // [(m+1) * 16] probabilities
    std::vector<double> observed; // [(m+1) * 16] weights
    double& exp(uint32_t i, uint32_t k) { return expected[size_t(i) * kPatFitSets + k]; }
    double& obs(uint32_t i, uint32_t k) { return observed[size_t(i) * kPatFitSets + k]; }
};

// The Koch-Holder table of the root: for length j (0 .. maxLen), observed
// state set k, Fitch set S and the state x at the root tip's neighbour, the
// probability of the class below.  Index ((j * 16 + k) * 16 + S) * 4 + x.
// 0, or 1 after a memory failure.
// Every branch length is multiplied by rate (a subset's relative rate).
int kochHolder(Tree* tree, const Model* model, uint32_t maxLen, std::vector<double>* rootTable,
               double rate = 1.0);
// Folds the root table into the expected class probabilities (rows 0 .. m)
// with the model's frequencies, and prints the heading line.
void marginalizeQprobs(const std::vector<double>& rootTable, uint32_t maxLen, const Model* model,
                       PatFitClasses* classes);
// Adds share times the class probabilities of the root table to the
// expected table (the subsets of a model partition add up this way).
void addQprobs(const std::vector<double>& rootTable, uint32_t maxLen, const Model* model, double share,
               PatFitClasses* classes);

// The Fitch length on the tree (first two children of each node) of the
// column of tip states (bit masks by taxon number) and the set of its states.
uint32_t fitchLengthOfColumn(Tree* tree, const uint64_t* tipMasks, uint64_t* states);
