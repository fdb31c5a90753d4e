// Parsimony data: every included character gets a class (ordered, unordered,
// Dollo, irreversible, step matrix), a number of states and a bit field in
// 128-bit blocks; every tip's cell is written into that field of the tip's
// packed sets.  All arithmetic then works on whole blocks.
//
// Blocks are two 64-bit lanes; no field crosses from one lane to the other.
// Ordered coding (ordered, Dollo, irreversible): per block two 128-bit
// planes, lower end then upper end; an interval [lo, hi] of states (relative
// to the lowest observed state s0) sets lo - s0 low columns of its field in
// the lower plane and hi - s0 in the upper plane.  Unordered coding: one
// plane per block, one bit per observed state; all fields of a block have
// one width (4, 8, 16, 32 or 64), and the unused bits of a block are 1 in
// every tip so that no field that holds no character ever looks empty.
//
// Characters with identical columns (and type and user type) are packed
// once: the first, the exemplar, owns the field, the others share it.
//
// Node sets: 2n+1 nodes (node 0 the ancestor, nodes 1..n the tips for the
// active taxa 0..n-1, the rest internal) in three roles (preliminary, from
// above, final), each class one aligned array for all of them, role by role.
#pragma once

#include <cstdint>

#include <emmintrin.h>

#include "src/common/data/engine_calls.h"
#include "src/common/parsimony/pars_dollo.h"
#include "src/common/parsimony/pars_stepmatrix.h"
#include "src/common/parsimony/state_sets.h"

struct DataInfo;
struct RBSet;
struct StepCountLookup;

constexpr double kNoScore = 1e37;
constexpr int kMaxOrdStates = 63; // width limit of an ordered-coded field

// The packed position of one exemplar.
struct PackSpot {
    uint32_t pos;  // block * 128 + bit within the block
    uint8_t width; // field width in bits
};

// The packing of one class.
struct CharClassBlock {
    __m128i* countMask;      // ordered and unordered classes: one mask per block
    StepCountLookup* lookup; // weighted step tables, or null
    int32_t* chars;          // the characters of the class: each exemplar, then its duplicates
    uint8_t* blockWidth;     // unordered class: the field width of each block
    uint8_t* blockFill;      // bits of each block in use (0 .. 128)
    int32_t byteSize;        // 16 * nBlocks
    int32_t firstFree;       // the first block that may still have room
    int32_t nChars;          // entries of chars
    int32_t nBlocks;         // 128-bit blocks
    int32_t capChars;        // room in chars
    int32_t capBlocks;       // room in blockWidth and blockFill
};

// Set roles.
constexpr int kRoleU = 0; // preliminary: the subtree below the node
constexpr int kRoleD = 1; // from above: everything not below the node
constexpr int kRoleM = 2; // final

struct ParsData {
    PackSpot* spots;     // one per character (only exemplars' are used)
    PackSpot** charSpot; // per character: its packed position (duplicates share), or null
    int32_t* exemplar;   // per character: itself, another character with its pattern, or -1
    float* exemplarWt;   // at each exemplar: the summed weights of it and its duplicates
    uint8_t* nStates;    // per character: the number of states packing uses
    int32_t* lowState;   // per character: lowest observed state (ordered coding)
    uint64_t* stateMap;  // per character: observed states, in field bit order (unordered)

    // Node storage: role r, node i at (r * nNodes + i) * per-node size.
    __m128i* ordSets;
    __m128i* unoSets;
    uint32_t nNodes; // 2n + 1
    uint32_t nTips;  // n: active taxa when packed

    __m128i* ordMasks;  // one step mask per ordered block
    __m128i* unoMasks;  // one per unordered block
    float* ordColSteps; // per-column step tallies of a pass with per-character counts
    float* unoColSteps;

    float* treeSteps;   // per character: steps on the tree last scored with counts
    float* searchSteps; // alternative scoring
    float* savedSteps;
    float* minSteps;    // per character: minimum steps (minForFit=minLength), plus extraLen
    float* maxSteps;    // steps on the star tree
    float* extraLen;    // extra length inside polymorphic tips (1e37 unknown)
    float* minStepsAlt; // minimum steps of the range kind (minForFit=range)
    RBSet* boundTaxa;   // taxa the bounds belong to (stored indices), or null

    double starLength, sumMinSteps, sumMaxSteps, sumMinUninf, sumMinAlt, sumMinAltUninf;

    CharClassBlock ordBlock, unoBlock, dolBlock, irrBlock;
    StmClass stm;   // step-matrix and irreversible characters, scored over cost vectors
    DolloClass dol; // Dollo characters
    float* charWt;  // per character: the weight scoring uses (a binary step-matrix
                    // character packed as ordered: its weight times its one change's cost)

    double lastLength;
    double scoreEpsilon; // rounding step of real-valued scores
    double baseScore;    // weighted sum of extraLen over the included characters
    uint32_t nChars;
    int32_t extraDecimals;
    uint8_t boundsValid;
    uint8_t countMasksMade;
    uint8_t altScoring;
    uint8_t realWeights;
    uint8_t realScores;
    uint8_t useAncestor;
    uint8_t unknownExtra;
    uint8_t boundsRooted; // useAncestor value the bounds were computed for
};

// ---------------------------------------------------------------------------
// Preparation level (3 full repack, 2 node sets and tips, 1 weights, 0 ready)

extern uint32_t gParsPrepLevel;

// ---------------------------------------------------------------------------
// Packing

// A new empty ParsData for data when it has none; 0, or 1 on memory failure.
int ensureParsData(DataInfo* data);
// Preliminary phase: classes, widths, exemplars and positions.  0, or 1
// after an error message (the level stays 3).
int packPrelim(DataInfo* data);
// Final phase: node storage and the tips' packed sets.  0 or 1.
int packFinish(DataInfo* data);
// Weights, count masks and the base score.  0 or 1.
int finalParsPrep(DataInfo* data);
// Runs whatever the level asks for, after the settings check; 0 ready, 1
// failure (reported).
int prepareParsimony(DataInfo* data);

// Frees everything packing made; the record stays (level raised to 3).
void freeParsPacking(DataInfo* data);
// Frees the record too (data set being purged).
void freeParsData(DataInfo* data);

// The cell of an active taxon (-1: the ancestor) as an interval: lowest state
// in the low byte, highest in the high byte; missing (and a gap under
// gapMode=missing) gives the missing code in both; a gap under newState 0xFFFF.
uint16_t getStateInterval(const DataInfo* data, int activeTaxon, uint32_t c);
// The packed type: 1 for an unordered or symmetric step-matrix character with
// at most two observed states, else the type code.
uint32_t getPkdType(const DataInfo* data, uint32_t c);

// Set arrays of node i in role r.
__m128i* ordSetsOf(const ParsData* pd, int role, uint32_t node);
__m128i* unoSetsOf(const ParsData* pd, int role, uint32_t node);
// The pass arrays for role r (preliminary sets of every node).
ParsPassArrays parsPassArrays(const ParsData* pd, int role, bool perChar);

// Number of states packing gave character c, or -1 when not packed.
int getParsCharNStatesPacked(const DataInfo* data, uint32_t c);
// The base score of the prepared data (the weighted sum of the included
// characters' extra lengths) when flag, else 0; 0 without prepared data.
double getBaseScore(const DataInfo* data, bool flag);

// What the data set calls here (the preparation level, weights, state sets)
// is declared in src/common/data/engine_calls.h.

struct CmdParam;

// Apply functions of PSet.
int forceAltParsPrep(CmdParam* param);   // threshold and Goloboff options: alternative scoring
int checkGoloboffK(CmdParam* param);     // `gK` above the largest integer is error 835
int invalidateLenBound(CmdParam* param); // `minForFit`: character length bounds recomputed
int gapModeChange(CmdParam* param);      // `gapMode`: indel replaced, newState checked
