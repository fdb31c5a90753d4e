// TREES blocks and tree files: the statement loop over TREE, UTREE and
// TRANSLATE statements (or the descriptions of a bare tree file), the keep
// modes that combine the trees read with those in memory, the implicit TAXA
// block made from the tip labels when no taxa exist, the reports, and the
// GetTrees and LoadConstr commands that open a tree file for the loop.
//
// Every read works on a copy of the main tree buffer and installs it only
// when the read succeeds: after an error, in every keep mode, the trees that
// were in memory before (with their names, weights and branch lengths) are
// put back exactly.
#pragma once

#include <cstdint>

// Keep modes and the special modes of processTreesBlock.
enum TreesKeepMode : int {
    kKeepNotInMemory = 1,  // trees from the file that are not in memory
    kKeepAlsoInMemory = 2, // trees from the file that are also in memory
    kKeepReplace = 3,      // the file's trees replace those in memory
    kKeepMemoryOnly = 4,   // trees in memory that are not in the file
    kKeepEither = 5,       // trees in memory or in the file but not in both
    kKeepNothing = 6,      // nothing is stored
    kKeepAdd = 7,          // the trees in memory followed by the file's trees
    kModeConstraints = 8,  // constraint trees
    kModeHarvest = 9,      // taxon names are collected from the tip labels
};

// Flags of processTreesBlock.
constexpr uint32_t kTreesEliminateDups = 0x001;
constexpr uint32_t kTreesConstrReplace = 0x002;
constexpr uint32_t kTreesConstrAppend = 0x004;
constexpr uint32_t kTreesBackbone = 0x008;
constexpr uint32_t kTreesStoreLengths = 0x010;
constexpr uint32_t kTreesStoreWeights = 0x020;
constexpr uint32_t kTreesPruneDeleted = 0x040;
constexpr uint32_t kTreesPhylipNames = 0x080;
constexpr uint32_t kTreesBareFile = 0x100;
constexpr uint32_t kTreesExecutedBlock = 0x200;
constexpr uint32_t kTreesNoProgress = 0x400;

// A receiver of the trees that a read in mode kKeepNothing does not keep:
// called with each tree as read, its running number in the read (from 1) and
// its weight; a non-zero result ends the read with an error.  Null: none.
struct Tree;
using TreeReadSink = int (*)(Tree* tree, uint32_t number, double weight, void* context);
void setTreeReadSink(TreeReadSink sink, void* context);

// Reads the trees of a TREES block (the input stands after BEGIN TREES;) or
// of a bare tree file (at its first description).  fromTree and toTree are
// numbers from 1 (toTree -1: all).  Returns 0 done, 1 error (reported; the
// trees in memory are those before the read), 2 stopped by the user.
int processTreesBlock(int mode, uint32_t flags, int fromTree, int toTree, bool allBlocks, bool forceRooted,
                      bool forceUnrooted, bool verbose);
// The TREES block of an executed file, as the command loop runs it
// (mode 3, the GetTrees settings of rooting and further blocks).
int processTreesBlock();
// Skips the input to the statement after the next BEGIN TREES: 0 found, -1
// when the input ends first, 1 when the rest of the BEGIN statement cannot
// be skipped.
int findNextTreesBlk();

// The common body of GetTrees (false) and LoadConstr (true): 0 done, 1 error,
// 2 stopped, -1 refused or reported.
int loadTrees(bool constraints);

// Asks before trees that were made here and not saved are replaced: true to
// go on.
bool verifyReplaceTrees();
