// The partition-homogeneity test (`HomPart`): the sum of the shortest-tree
// lengths of the subsets of a character partition, each subset searched on
// its own, against the same sum for random partitions of the same
// characters into subsets of the same sizes.  Each subset analysis is one
// search (heuristic or branch-and-bound) on the data with only that subset's
// characters included; the exclusions in force before the command are
// restored afterwards on every path.
#pragma once

#include <cstdint>
#include <vector>

#include "zek/base/random.h"

struct DataInfo;
struct ScoreDistrib;
struct SetPtn;

// The state of one test while it runs.  Searches are numbered r from 0: the
// first nSubsets searches analyse the given partition, subset r; then each
// further run of nSubsets searches analyses one random partition.
struct HomPartData {
    std::vector<uint32_t>
        given; // characters taking part, subset by subset (subset i: given[bounds[i]..bounds[i+1]))
    std::vector<uint32_t> chars;  // the same characters, shuffled for each random partition
    std::vector<uint32_t> bounds; // nSubsets + 1 cumulative subset sizes
    RNGState rng{};               // generator of the random partitions
    double sum = 0;               // running sum of the subset lengths of the current partition
    double givenSum = 0;          // the sum for the given partition
    uint32_t nSubsets = 0;
    uint32_t worse = 0;              // random partitions whose sum exceeds givenSum
    uint32_t done = 0;               // partitions evaluated, the given one included
    ScoreDistrib* distrib = nullptr; // the sums of the partitions evaluated
};

// Fills given, chars and bounds from ptn: the characters of each subset that
// are neither excluded nor eliminated in data.  The number of subsets with
// at least one such character.
uint32_t initHomPartition(HomPartData* hp, const SetPtn* ptn, const DataInfo* data);
// The characters search r includes (a new random partition is drawn when r
// starts one): *count entries from the pointer returned.
const uint32_t* homPartSubsetChars(HomPartData* hp, uint32_t r, uint32_t* count);
// Records the length of search r's best tree.  The partition's sum goes to
// the distribution after its last subset.  0, or 1 when the distribution is
// full.
int storeHomPartResults(HomPartData* hp, uint32_t r, double length);
// The table of the sums (distribution sorted first) and the P value.
// 0, or 1 on memory failure.
int showHomPartResults(HomPartData* hp);
