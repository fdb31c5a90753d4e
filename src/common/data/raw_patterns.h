// The compact matrix store (`RawPatData`): each distinct column of a matrix
// (a site pattern: the cells of one character for all taxa) is kept once,
// with an index from every character to its pattern and, for every pattern,
// the list of characters that have it.  It is the data set's matrix when the
// `Set` option `dataStorage` is compact, and, in both storage modes, the
// reduced store of the current taxa and included characters that parsimony
// packing reads (`altPatData`).
//
// A store is first built, then completed.  While it is built, characters
// refine their patterns one cell at a time, rows in order for each character
// (rawPatRefineCell, or rawPatRefineRun for a run of characters of one row),
// or enter whole columns (insertFullPatternIntoBSTree).  Cells that arrive
// one at a time are collected row by row in a group of 64 rows; when a
// character's group is complete its 64 cells are turned into a column (in
// 64 x 64 tiles for a run of characters, so that both the rows read and the
// columns written stay in cache) and entered together, and a character's run
// touches its node's bytes once rather than once per row.  A large matrix
// read in row order (every character's row 0, then row 1, ...) has its
// complete groups entered on a second thread while the next group is
// collected, in the same order, so the store is the same.  Partial patterns
// live in one contiguous node arena: a character whose next cell agrees with
// its node stays on it, the first character to reach a node's end extends
// it in place, and a character that differs moves to the node registered for
// (node, row, cell) in an open-addressing table, creating it with a copy of
// the prefix when there is none.  So each cell costs O(1) and distinct nodes
// always differ at some row both have filled.  Completion numbers the
// patterns in increasing byte order, an order it reads off the branches
// between nodes without comparing rows, and keeps each row where it was
// built.
#pragma once

#include <cstdint>

struct DataInfo;
struct PtnList;

struct RawPatData {
    // Completed store.
    uint8_t** patRows;      // nPatterns rows of rowLen bytes, pattern-index order (into rowBlock)
    int32_t* charToPattern; // nchar entries: pattern of each character; -1 eliminated
    PtnList* patChars;      // for each pattern its characters, in increasing order
    uint8_t* rowBlock;      // the rows, rowStride apart, in the order they were made; patRows points into it
    uint64_t rowBlockBytes; // its size
    int32_t* patCounts;     // count-only stores: characters per pattern; else null
    // Building state (released on completion).
    uint8_t* arena;     // node bytes: node n at arena + n*rowStride (a growable block of nodeCap rows)
    int32_t* fill;      // per node: bytes filled so far
    int32_t* nodeCount; // count-only stores: characters entered per node
    int32_t* charNodes; // nchar entries: each character's node, -1 none; null when count-only
    int32_t* charRows;  // nchar entries: rows received for each character (unless inRowOrder)
    // The current group of rows, row-major: the cell of row t for character
    // c at (t % 64) * nchar + c (64 rows of nchar bytes, and 64 bytes of
    // slack for the tiles that read past the last character).  A
    // character's cells of an unfinished group are there, not yet entered.
    uint8_t* groupCells;
    // Large matrices read in row order: the thread that enters each complete
    // group while the next is collected, and the second group buffer, which
    // holds the group it is entering.
    struct GroupWorker* worker;
    uint8_t* spareCells;
    uint8_t workerRefused; // no worker for this store (small, or refused)
    uint64_t* hashKeys;    // open-addressing table of branches (node, row, cell) -> node
    int32_t* hashVals;
    uint32_t hashCap; // slots (a power of two), 0 when there is no table
    uint32_t hashUsed;
    uint32_t nodeCap; // nodes the arena has room for
    uint32_t nNodes;
    uint32_t nchar;     // characters of the store
    int32_t rowLen;     // bytes per pattern: taxa (plus 1 with the ancestor row)
    uint32_t rowStride; // bytes from one row to the next in the arena and row block (rowLen or more)
    int32_t nPatterns;  // distinct patterns (after completion)
    int32_t nextIndex;  // patterns numbered so far
    // While every cell so far has come in row order across the whole matrix
    // (row 0 of every character, then row 1, ...), charRows is not kept: the
    // characters before nextChar have nextRow + 1 rows and the rest nextRow.
    int32_t nextRow;
    uint32_t nextChar;
    uint8_t inRowOrder;
    uint8_t countOnly;    // made for zero characters: insertions count characters per pattern
    uint8_t withAncestor; // the last byte of every row is the current ancestor's cell
    uint8_t building;     // insertions are accepted (not yet completed)
};

// An empty store for patterns of rowLen bytes, room for capacity patterns to
// start with (at most 32 MB of rows, committed as they are used; the room
// grows as needed), and
// nchar characters (0: count-only).  Null on memory failure.
RawPatData* createRawPatData(int32_t rowLen, uint32_t capacity, uint32_t nchar);
RawPatData* destroyRawPatData(RawPatData* store); // null allowed; returns null

// Character c's cell of row t (rows 0, 1, ... in order for this character)
// is x.  0, or 1 on memory failure.
int rawPatRefineCell(RawPatData* store, uint32_t c, int32_t t, uint8_t x);
// The cells of row t for the n characters c0 .. c0+n-1, as n calls of
// rawPatRefineCell would enter them.  0, or 1 on memory failure or a row out
// of order.
int rawPatRefineRun(RawPatData* store, int32_t t, uint32_t c0, const uint8_t* cells, uint32_t n);
// Where the store would collect a run of row t from character c0 on, when
// that run is next in row order; else null.  A reader may write the run's
// cells there and pass the same place to rawPatRefineRun, which then need
// not copy them.
uint8_t* rawPatRunPlace(RawPatData* store, int32_t t, uint32_t c0);
// Enters a complete pattern of rowLen bytes as character c's pattern (in a
// count-only store, counts one more character for it).  Returns the node
// index, or -1 on memory failure.
int32_t insertFullPatternIntoBSTree(RawPatData* store, const uint8_t* bytes, uint32_t c);
// Widens a building store to nchar = m + k: its characters move to m .. m+k-1
// and the first m have no node yet.  0, or 1 on memory failure (unchanged).
int widenRawPatData(RawPatData* store, uint32_t m);
// Completes a store: numbers the patterns in increasing byte order, points
// patRows at their rows, builds charToPattern (eliminated characters of data -1; data may
// be null) and patChars, and releases the building state.  0, or 1 on memory
// failure (the store is then still building).
int storeDataFromBSTree(RawPatData* store, const DataInfo* data);

// The store an analysis reads: with useCached altPatData, else patData; else
// patData itself when no taxa are deleted, all characters are included and no
// ancestor row is wanted; else the reduced store (built when missing).  Null
// on memory failure.
RawPatData* selectPatternData(DataInfo* data, bool withAncestor, bool useCached);
void invalidateAltPatternData(DataInfo* data);

int32_t getNumPatterns(const RawPatData* store); // 0 for null
uint8_t** getPatternStateData(const RawPatData* store);
int32_t* getPatternPos(const RawPatData* store);
PtnList* getPatternCharList(const RawPatData* store);
// Bytes held by the store's arrays (rows, indices, lists, building state).
uint64_t rawPatDataMemoryBytes(const RawPatData* store);
