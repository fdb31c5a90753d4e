// Tree islands of a search with random addition sequences: the trees found
// by one replicate form an island; a later replicate that ends in trees
// already in memory hits that island.  Recorded at the end of each
// replicate, printed as a profile after the search.
#pragma once

#include <cstdint>

struct IslandRec {
    double score;
    uint32_t first;   // first tree in memory; 0 when its trees are not kept
    uint32_t last;    // last tree; 0 when not kept
    int32_t size;     // trees of the island
    int32_t firstRep; // first replicate that found it (1-based; 0: the retained trees)
    int32_t hits;
    bool merged; // folded into an earlier record for printing
};

// Forgets all islands; with retained trees, records the island of trees 1
// to retained (first replicate 0, no hits).
void resetIslands(uint32_t retained, double score);
uint32_t numIslands();
const IslandRec& islandAt(uint32_t i);

// An island found by replicate rep (1-based), hit once.
void addNewIsland(uint32_t first, uint32_t last, int32_t size, double score, int32_t rep);
// The first island whose trees include tree n gets one more hit.
void incrementIslandCount(uint32_t n);
// Islands whose trees lie above the retained trees lose their tree range:
// their trees were discarded for a better island.
void markIslandsUnsaved(uint32_t retained);
// An island whose trees are not kept: one more hit for the first island of
// the same size and equal score without trees, else a new such island.
void doUnsavedIsland(int32_t size, double score, int32_t rep);

// What the profile notes depend on.
struct IslandProfileSettings {
    bool oneTree;      // only one tree per island was saved (no swapping or mulTrees off)
    uint32_t retained; // trees retained from before the search
    bool keep;         // a keep threshold is in force
    double keepScore;
    bool chuck; // the nchuck limit is in force
    int32_t nchuck;
};
// Prints the profile (nothing without islands).  A stop request ends the
// table early and is kept for the caller.
void showIslandInfo(const IslandProfileSettings& settings);
