// Status of the trees in memory (their origin, whether they were saved,
// species trees, user branch lengths), tree names in a buffer, clearing
// trees and the ClearTrees command, the check that there are trees to work
// on, the store of special (result) trees, and writing a stored tree
// straight from its record.
#pragma once

#include <cstdint>

struct DataInfo;
struct Tree;
struct TreeBuf;

// Tree-source codes (low 6 bits of the source) and flags.
enum TreeSourceCode : int32_t {
    kSourceUser = 0,
    kSourceHeuristic = 1,
    kSourceBandB = 2,
    kSourceExhaustive = 3,
    kSourceNJ = 4,
    kSourceUPGMA = 5,
    kSourceTreefile = 6,
    kSourceRandom = 7,
    kSourceAllPossible = 8,
    kSourcePuzzle = 9,
    kSourceStarDecomp = 10
};
constexpr int32_t kSourceBootContree = 64;
constexpr int32_t kSourceJackContree = 128;

void setTreeSource(int32_t code);
void addTreeSourceFlag(int32_t bits);
int32_t getTreeSource(); // the low 6 bits
bool isTreeSourceFlagSet(int32_t bits);
void setTreesAreSaved(bool flag);
bool areTreesSaved();
void setTreesAreSpeciesTrees(bool flag);
bool areTreesSpeciesTrees();
// Trees in memory that could not be made again and were not saved.
bool areTreesUnsaved();

// Names.  Composed names (prefix and number) live in one shared buffer that
// the next call overwrites.
void setTreenamePrefix(TreeBuf* tb, const char* text, bool onlyIfEmpty);
int storeTreeName(TreeBuf* tb, const char* name, uint32_t slot);
void finishNames(TreeBuf* tb);
int storeAllTreeNamesAsStrings(TreeBuf* tb);
const char* getStoredTreeName(const TreeBuf* tb, uint32_t n);
const char* getTreeName(const TreeBuf* tb, uint32_t n);
bool treeBufHasNames(const TreeBuf* tb);
uint32_t longestStoredTreeName(const TreeBuf* tb, const uint32_t* slots, uint32_t k);
char* makeTreeName(uint32_t n, int width, char* buffer, uint32_t size);
void outputTreeNumAndName(uint32_t n);

// Clearing.  keepTree: the number of a tree to keep as tree 1, or 0.
void clearTrees(int keepLabels, int keepSpecial, int keepTree);
int doClearTreesCmd();
// 0 when the main buffer holds trees that the filter does not all hide;
// else reports (see the source) and returns 1 or -1.
int noTreesAvailable(bool asError, int errorCode, const char* text);

// Special trees.
struct SpecialTrees {
    Tree** specialTrees;
    int32_t* specialTags;
    uint32_t nSpecialSaved;
    uint32_t nSpecialAlloc;
};
extern SpecialTrees gSpecialTree;
int allocSpecialTreeData(uint32_t n);
void deallocSpecialTreeData();
int32_t saveSpecialTree(const Tree* tree, int32_t tag);
void copySpecialTree(uint32_t i, Tree* tree);
Tree* getSpecialTree(uint32_t i);

// Writes tree n (1-based) from its record to the active auxiliary output;
// returns the output's error state.
int fastTreeSave(const TreeBuf* tb, const DataInfo* data, uint32_t n, bool useNumbers);
