// Tree settings that options set: the size of the tree buffer, the rooting of
// trees for output, tree diagrams and what is kept of trees read.  The values
// the records start with are zero; factory values come from the option
// declarations (set at start-up by factorySettings).
#pragma once

#include <cstdint>

// `increase`: what happens when the tree buffer is full.
enum MaxtreesIncrease : int32_t { kIncreaseNo = 0, kIncreasePrompt = 1, kIncreaseAuto = 2 };

// Tree-buffer settings and the status of the trees in memory; the first
// word is the current maxtrees value (at most 2147483646).
struct TreeBufferSettings {
    int32_t maxtrees;   // trees the main buffer holds
    int32_t increase;   // MaxtreesIncrease
    int32_t autoInc;    // trees added by an automatic increase
    int32_t treeSource; // origin code of the trees in memory (low 6 bits) and flags 64, 128
    bool maxtreesFixed; // Maxtrees may not grow during the current operation
    bool treesSaved;    // the trees in memory have been written to a tree file
    bool userBrlens;    // the trees in memory carry branch lengths given by the user
    bool speciesTrees;  // the trees in memory are species trees
};
inline TreeBufferSettings treeInfo{};

// `rootMethod` and `outRoot` values.
enum RootMethod : int32_t { kRootOutgroup = 0, kRootLundberg = 1, kRootMidpoint = 2 };
enum OutgroupRooting : int32_t { kOutRootPolytomy = 0, kOutRootParaphyletic = 1, kOutRootMonophyletic = 2 };

// Rooting of unrooted trees for output (rooted trees are left as they are).
struct RootingSettings {
    int32_t rootMethod; // RootMethod
    int32_t outRoot;    // OutgroupRooting: when the outgroup has more than one taxon
    bool forcePolytomy; // basal polytomy when the outgroup is a single taxon
    bool userBrLens;    // RootTrees: user branch lengths are used for midpoint rooting (nonpersistent)
};
inline RootingSettings rooting{};

// `tOrder` values.
enum TreeOrder : int32_t { kTOrderStandard = 0, kTOrderRight = 1, kTOrderLeft = 2, kTOrderAlphabet = 3 };

// Tree diagrams.
struct TreeDrawSettings {
    int32_t tOrder;    // TreeOrder
    bool tCompress;    // one line per tip
    bool showTaxNum;   // taxon numbers beside the labels
    uint8_t taxLabels; // 0: labels truncated, 1: full
    bool userBrLens;   // ShowTrees: diagrams drawn with user branch lengths
};
inline TreeDrawSettings treeDraw{};

// What is kept of trees read from a file or block.
struct TreeReadSettings {
    bool storeBrLens;  // branch lengths are stored
    bool storeTreeWts; // tree weights are stored
    // GetTrees.
    int32_t from;      // first tree read (1-based); 0 = the first
    int32_t to;        // last tree read; 0 = the last
    int32_t mode;      // keep mode 1 to 5 or 7 (3: the trees read replace those in memory)
    bool allBlocks;    // trees are read from every TREES block of the file
    bool rooted;       // trees read are rooted (nonpersistent)
    bool unrooted;     // trees read are unrooted (nonpersistent)
    uint8_t dupTrees;  // duplicate trees are 0: kept, 1: eliminated
    bool pruneDelTaxa; // deleted taxa are pruned from the trees read
};
inline TreeReadSettings getr{};
