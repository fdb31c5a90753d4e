// Quartet data: weighted resolved quartets and the QUARTETS block.
//
// A resolved quartet ab|cd splits four taxa into two pairs; its weight says
// how strongly the data support that split.  Taxa are 0-based numbers of the
// producer's numbering (active taxa, or species).
//   QwtData      one single-precision weight per resolved quartet, in a dense
//                table indexed by the quartet (64-bit slot numbers) or in a
//                hash table of packed keys; either with float weights or with
//                one presence bit per quartet.
//   QuartetList  a plain list of weighted quartets in the order produced.
//   QuartetData  the quartet work record a data set keeps, so that later
//                commands (QSearch, QScores) use what an earlier one stored.
// What the data set calls here is declared in src/common/data/engine_calls.h.
#pragma once

#include <cstdint>
#include <vector>

#include "src/common/data/engine_calls.h"

struct CmdParam;
struct DataInfo;
struct RBSet;
struct StringList;

// ---- QuartetList ----------------------------------------------------------

// One weighted quartet: the split {a,b} | {c,d}.
struct Quartet {
    uint16_t a, b, c, d;
    float weight;
};

struct QuartetList {
    Quartet** records; // capacity pointers; record i is records[i]
    Quartet* block;    // the records in one block (null with separate records)
    uint32_t capacity; // fixed at creation
    uint32_t count;    // records in use (the producer sets it)
    uint32_t nTaxa;    // n of the numbering the records use
};

// A list with room for capacity records, count 0; separateRecords gives each
// record its own allocation.  Null when memory runs out.
QuartetList* allocQuartetList(uint32_t capacity, uint32_t n, int separateRecords);
QuartetList* deallocQuartetList(QuartetList* list); // null allowed; returns null
// qsort comparison of two `Quartet*`: heavier first (weights differing by at
// least 1e-10), then by (a,b), (c,d) and the weight's bit pattern.
int compareQuartetWeights(const void* p, const void* q);

// ---- QwtData ----------------------------------------------------------------

// expectedCount of createQwtData when the number of quartets is not known.
constexpr uint64_t kQwtCountUnknown = ~uint64_t(0);

struct QwtData {
    uint64_t* bits;          // bit mode: capacity presence bits (growable block)
    float* weights;          // float mode: capacity weights (growable block)
    uint32_t* pairOffset;    // n entries: C(k,2)
    uint64_t* quartetOffset; // direct mode: n entries, 3 C(k,4)
    uint32_t* buckets;       // hash mode: chain heads (entry numbers from 1; 0 = empty)
    uint32_t* chain;         // hash mode: successor of each entry (0 = end)
    uint64_t* keys;          // hash mode: key of entry e at keys[e-1]
    uint32_t* taxonToIndex;  // with maps: 2N entries
    uint32_t* indexToTaxon;  // with maps: n entries
    double totalWeight;      // cached sum of all weights; 0 = not computed
    uint64_t capacity;       // weight slots: 3 C(n,4) dense, else the hash capacity
    uint64_t storageBytes;   // bytes of the bits or weights block
    int64_t nonZero;         // stored quartets whose weight is not zero
    uint32_t n;              // taxa the quartets are numbered in
    uint32_t mapSize;        // 2N: entries of taxonToIndex
    uint32_t nBuckets;       // hash mode: power of two
    uint32_t entryCount;     // hash mode: keys stored
    uint8_t bitMode;         // presence bits instead of weights
    uint8_t direct;          // dense table (else hash)
    uint8_t smallKeys;       // n < 127: keys hashed as one 32-bit word
};

// Number of resolved quartets of n taxa, 3 C(n,4) (0 below 4 taxa).
uint64_t numResolvedQuartets(uint32_t n);
// Canonical slot of ab|cd in the dense table (any order of the pairs and of
// the taxa within a pair).
uint64_t quartetSlot(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// The hash keys and bucket hashes of the canonical quartet (L largest, p its
// partner, x > y the other pair).
uint32_t smallQuartetKeyHash(uint32_t key);
uint32_t wideQuartetKeyHash(uint64_t key);
// Whether createQwtData would choose the dense table for these arguments
// (`qwtHashThresh` megabytes).
bool qwtWantsDenseTable(uint32_t n, uint64_t expectedCount, bool bitMode, int32_t threshMB);

// An empty QwtData for n = memberCount members (members in increasing order)
// or n = nTaxa when members is null.  expectedCount is the number of distinct
// quartets expected (kQwtCountUnknown: not known).  The hash table grows when
// more quartets arrive than expected, so no weight is ever dropped.  Null
// after an error: a table larger than the memory of the computer is refused
// with an error before anything is allocated; a failed allocation frees what
// was allocated (memory-error flag set).
QwtData* createQwtData(uint32_t nTaxa, uint64_t expectedCount, bool bitMode, bool withMaps,
                       const uint32_t* members, uint32_t memberCount);
QwtData* destroyQwtData(QwtData* qwt); // null allowed; returns null
// Replaces / adds to the weight of ab|cd.  0, or 1 when the hash table could
// not grow (memory-error flag set; nothing stored).
int setQuartetWt(QwtData* qwt, uint32_t a, uint32_t b, uint32_t c, uint32_t d, float w);
int updateQuartetWt(QwtData* qwt, uint32_t a, uint32_t b, uint32_t c, uint32_t d, float w);
// The weight of ab|cd; 0 when never stored; bit mode 1.0 or 0.0.
float getQuartetWt(const QwtData* qwt, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void zeroQwt(QwtData* qwt);
// A dense copy with identity maps; bits only when asBits and the source has
// bits.  Null on memory failure.
QwtData* copyQwt(const QwtData* qwt, bool asBits);
// The summed weight of every stored quartet, computed and cached when the
// cache holds 0.
double qwtTotalWeight(QwtData* qwt);
// Total weight minus compatibleWeight.
double calcQwtIncompat(QwtData* qwt, double compatibleWeight);

// A stored quartet as the assembly methods read them: ab|cd, with a the
// largest of the four taxa and b its partner.
struct WQuartet {
    uint32_t a, b, c, d;
    float w;
};
// Every stored quartet of non-zero weight into out, in the order of the sets
// i > j > k > l (i, then j, k and l increasing) and, within a set, ij|kl,
// ik|jl, il|jk.  False when memory ran out.
bool listStoredQuartets(const QwtData* qwt, std::vector<WQuartet>* out);

// ---- QuartetData ------------------------------------------------------------

struct QuartetData {
    QwtData* qwt;             // null until the producer stores weights
    void* supportRecords;     // local quartet search only
    uint64_t** outsideSets;   // local quartet search only
    uint32_t* taxList[3];     // n entries each
    uint64_t* scratch[3];     // W words each
    uint64_t* taxSet;         // W words
    uint64_t** threadPatRows; // per worker thread: P words (pattern data only)
    uint64_t** validSiteRows; // per taxon row: P words (pattern data only)
    uint32_t nThreadRows;     // rows of threadPatRows
    uint32_t nValidRows;      // rows of validSiteRows
    // Quartets over species (SVDQuartets with a taxon partition): the n
    // species' names in the order of their numbers, and the species that
    // hold outgroup taxa; both null when the quartets are over the active
    // taxa.  Owned by the record.
    StringList* speciesNames;
    RBSet* outgroupSpecies;
    uint32_t n;       // taxa (or species)
    int32_t W;        // 64-bit words of a taxon set
    uint8_t weighted; // the values are real weights, not counts
};

// A QuartetData for n taxa; with withWeights its QwtData (dense, unknown
// count, maps).  nPatterns > 0 adds nTaxonRows valid-site rows and nThreads
// per-thread pattern rows of (nPatterns + 63) / 64 words.  Null on failure.
QuartetData* allocQuartetData(uint32_t n, bool withWeights, bool bitMode, uint32_t nPatterns,
                              uint32_t nTaxonRows, uint32_t nThreads);
QuartetData* deallocQuartetData(QuartetData* qd); // null allowed; returns null
// deallocQuartetData(DataInfo*), which frees the data set's QuartetData, is
// declared in src/common/data/engine_calls.h.
// Replaces the data set's QuartetData by qd (the old one is freed).
void attachQuartetData(DataInfo* data, QuartetData* qd);
// Whether trees of nTips tips can be held against the stored quartets: the
// quartets are numbered over nTips taxa (or species).  treesInMemory: the
// tips are those of the trees in memory (QScores), else the active taxa or
// the species of the quartets (QSearch).  0, or 1 after an error.
int checkQuartetNumbering(const QuartetData* qd, uint32_t nTips, bool treesInMemory);
// The number of tips of the trees assembled from the stored quartets: the
// species of quartets over species, else the active taxa.
uint32_t quartetTreeTips(const QuartetData* qd, const DataInfo* data);
// Quartets over species: their names and outgroup become those of the main
// tree buffer, so that the trees over the species are drawn and rooted by
// them (nothing is done for quartets over taxa).  0, or 1 on a memory
// failure.
int useSpeciesOfQuartets(const QuartetData* qd, DataInfo* data);

// ---- QUARTETS block and quartet files ---------------------------------------

// The QUARTETS block reader (commands qlist and readqmc); a loop result.
int processQuartetsBlock();
int doQlistCmd();
int doReadQmcCmd();
// Reads quartets "a,b|c,d[:w]" from the active input into the QwtData of the
// data set's QuartetData; inline reading ends at ";", file reading at the end
// of the input.  0, or 1 after a reported error.
int readQuartetsQmc(DataInfo* data, bool fromFile);

// `nthreads` of SVDQuartets: "auto" or a number of threads.
int readNthreadsParam(int message, CmdParam* param, void* arg);
// Apply function of the retired `speciesTree`: explains its replacement.
int showSpeciesTreeDeprecated(CmdParam* param);
