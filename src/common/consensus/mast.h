// Maximum agreement subtrees of any number of trees on the same taxa: the
// largest sets of taxa on which every tree, reduced to them, has the same
// topology.  Trees may be rooted or unrooted (solved as one rooted problem
// per taxon, each agreement set found once, at its highest-numbered taxon)
// and may hold polytomies (the extra children of an agreement node chosen by
// a maximum-weight clique).
//
// The engine works on reduced copies of the trees and on tables indexed by
// pairs of taxa: Out(i, j), the taxa outside the common ancestor of i and j
// in every tree; Side(i, j), the taxa in a third child of that ancestor in
// every tree; M(i, j), the size of the best agreement subtree whose root
// separates i from j, j being its smallest taxon.
#pragma once

#include <cstdint>
#include <vector>

struct DataInfo;
struct ProgData;
struct Tree;

// The remembered tree list of Agree, shared with ConTree.
constexpr int kTreeSetAgree = 9;

// One agreement set: a bit vector over the n active taxa.
using AgreementSet = std::vector<uint64_t>;

struct AgreementData;

// A record for k trees on n taxa; allSets asks for every optimal set, not
// only one.  Null when memory runs out.
AgreementData* initializeAgreement(uint32_t n, uint32_t k, bool rooted, bool allSets);
AgreementData* destroyAgreement(AgreementData* ad); // null allowed; returns null
// Copies tree (holding every one of the n taxa) into slot (0 .. k-1).
// 0, or 1 when the tree lacks a taxon.
int setAgreementTree(AgreementData* ad, uint32_t slot, Tree* tree);
// Loads tree number (1-based) from the trees in memory into slot; a tree
// lacking a taxon reports the tree check's error and the note that agreement
// subtrees were not calculated.  0 or 1.
int getRivalTree(uint32_t number, uint32_t slot, AgreementData* ad, Tree* work);
// Computes the best size and one or all optimal sets: 0, 1 (memory), or 2
// when the user stopped (through progress, which may be null).
int calcAgreementSets(AgreementData* ad, ProgData* progress);
uint32_t agreementBestSize(const AgreementData* ad);
// The optimal sets found (one, or all when all were asked for).
const std::vector<AgreementSet>& agreementSets(const AgreementData* ad);
// The number of optimal sets counted (all sets), or 1.
uint64_t agreementSetCount(const AgreementData* ad);

// The maximum-weight clique of a graph of n vertices with positive weights
// and adjacency (adj[i][j]; every vertex adjacent to itself).  Returns its
// weight; best receives its members (increasing), and all, when not null,
// every clique of that weight.
int64_t wclique(uint32_t n, const std::vector<int64_t>& weights, const std::vector<std::vector<char>>& adj,
                std::vector<uint32_t>& best, std::vector<std::vector<uint32_t>>* all);

// The "d" agreement distance of the two trees in slots 0 and 1 whose
// optimal sets were all just found: n - |A| plus LA / ((n - |A|)(n + r)),
// LA the smallest attachment sum over the optimal sets; 0 when they agree
// on every taxon.
double agreementMetricD(AgreementData* ad);
// The attachment sum of one optimal set (see the source).
uint32_t calcLA(AgreementData* ad, const AgreementSet& set);
