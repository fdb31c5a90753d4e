// Partitions: character, taxon and model partitions and codon-position sets
// (NexObj types 7, 8 and 9 of nexus_objects.h) with their payload `SetPtn`,
// the commands that define and show them, and the operations other
// subsystems use to walk their subsets.
//
// Subsets are numbered from 0 in the order their names first appear in the
// definition; an item may be in no subset.
#pragma once

#include <cstdint>

#include "zek/io/hooks.h"

struct PtnList;
struct RBSet;
struct DataInfo;
struct NexObj;
struct CmdParam;

struct SetPtn {
    PtnList* members;   // class k holds the items of subset k
    char** subsetNames; // one owned name per subset (null entries use the stem); null until read
    char* nameStem;     // stem of generated names "stem.k" (k from 1); null: "untitled"
    uint32_t itemCount; // taxa or characters covered
    uint32_t subsetCount;
    uint8_t isCodonPosSet;
};

// A flattened copy of a partition: members of subset 0, then subset 1, ...,
// each in increasing item order.
struct SetPtnList {
    int32_t* members; // itemCount entries (only the assigned items are used)
    int32_t** starts; // per subset: its first entry in members
    uint32_t* sizes;  // per subset: its number of members
    uint32_t subsetCount;
};

// Partition kinds (which items and which messages).
constexpr int kPtnKindChar = 0;
constexpr int kPtnKindTaxon = 1;
constexpr int kPtnKindModel = 2;

// ---------------------------------------------------------------------------
// Record and access

SetPtn* allocSetPtn(uint32_t itemCount); // null on memory failure
SetPtn* deallocSetPtn(SetPtn* ptn);      // null accepted; returns null
// A partition object (type 7, 8 or 9) whose payload has a name array of n
// entries and a subset count of n, for callers that fill it themselves.
NexObj* createNexPartition(const char* name, int32_t type, uint32_t n);
void installCharPartition(NexObj* obj, bool warnRedef);
void installModelPartition(NexObj* obj, bool warnRedef);

PtnList* getNexPtnList(const NexObj* obj);
PtnList* getListForSetPtn(const SetPtn* ptn);
uint32_t numPtnSubsets(const SetPtn* ptn);
uint32_t numNexObjSubsets(const NexObj* obj);

// The stored name of subset k, else "stem.k+1" in one shared buffer
// (valid until the next call; one thread at a time).
const char* getPtnSubsetName(const SetPtn* ptn, uint32_t k);
// Longest subset name (0 without subsets); quoted: in NEXUS form.
uint32_t maxPtnSubsetNameLen(const SetPtn* ptn, bool quoted);
// The first subset whose stored name equals name ignoring case, or -1.
int32_t findMatchingPtnSubset(const SetPtn* ptn, const char* name);
// text is "partition.subset" (split at the first "." after the start); the
// partition is searched in the list from head.  The subset index with *ptnOut
// set, or -1.
int32_t findMatchingPtnAndSubset(const char* text, NexObj* head, SetPtn** ptnOut);

SetPtnList* createSetPtnList(const SetPtn* ptn); // null on memory failure
SetPtnList* destroySetPtnList(SetPtnList* list); // null accepted; returns null
// itemCount entries: each item's subset index (0 for items in no subset).
int32_t* createPtnSubsetMap(const SetPtn* ptn);
int32_t* destroyPtnSubsetMap(int32_t* map);
// Indices (increasing) of the subsets with at least one included character;
// a new array of *count entries (deallocArray), null with count 0 when none.
int32_t* getIncludedPtnSubsets(const SetPtn* ptn, const DataInfo* data, uint32_t* count);

// Prints subset k as a range list through outputSetMembers (maxSize the
// universe of the set; the rest are outputSetMembers' formatting arguments).
// 0, or 1 on memory failure.
int putPtnSubsetMembers(const SetPtn* ptn, uint32_t k, ZekPrintfFxn printer, uint32_t maxSize, int32_t total,
                        const char* prefix, const char* separator, const char* brackets, int listSingly,
                        int32_t offset);
// Prints subset k in NEXUS form ("all" for every item, else 1-based ranges).
int putNexusSubsetList(const SetPtn* ptn, uint32_t k, ZekPrintfFxn printer);

// The character partition "Blocks" of a data set into which a further
// CHARACTERS block is merged: over total characters, with previous's blocks
// first (its characters as one subset named by its title or "block1" when it
// held one block, else the subsets of its Blocks partition) and the
// characters from previous->nchar on as a last subset named newBlockName.
// Not installed; null on memory failure.
NexObj* createBlocksPartition(const DataInfo* previous, uint32_t total, const char* newBlockName);
// Rebuilds a character partition over n items after characters were appended.
int expandPartition(NexObj* obj, uint32_t n);
// 0 when the partition fits the exclusion status (excluded: the set to use,
// or null for the data set's), else 1 (error 437 or memory).
int checkCharPartition(DataInfo* data, NexObj* obj, const RBSet* excluded);

// ---------------------------------------------------------------------------
// Partition-valued options.  The option's variable is a NexObj* (null: none)
// that lives for the whole run: the handlers remember it, so that it follows
// a partition that is replaced and is cleared when the partition is freed.

// Reads one token naming a partition of the list from head (kind selects the
// messages: 0 character, 1 taxon, 2 model); with allowNone "none" gives null.
int readPartitionName(NexObj* head, int kind, bool allowNone, NexObj** out);
int handlePtnName(int action, CmdParam* option, void* value, NexObj* head, int kind, bool allowNone);
int handleCharPtnName(int message, CmdParam* param, void* arg);
int handleCharPtnNameOrNone(int message, CmdParam* param, void* arg);
// Every option variable seen by the handlers above stops referring to old:
// it moves to replacement (null clears it).
void replacePtnOptionRefs(const NexObj* old, NexObj* replacement);
// Clears every partition option variable seen by the handlers.
void clearPtnOptionRefs();

// ---------------------------------------------------------------------------
// Commands (0 success, 1 failure)

int doCharPartitionCmd();
int doTaxPartitionCmd();
int readNexPartition(int kind, int32_t type, const char* kindWord, const char* commandName);
int doCodonPosSetCmd();
int doShowCharPtnsCmd();
int doShowTaxPtnsCmd();
int showCharPartitions(int menuIndex, bool dotPlot);
int showTaxPartitions(int menuIndex, bool dotPlot);
// Lists one partition; kind 0 character, 1 taxon, 2 model.  0, or 2 when the
// user interrupted.
int listPartition(const SetPtn* ptn, const char* name, int kind, bool dotPlot);
void showCharPtnSubsetMembership(DataInfo* data, NexObj* obj, int width, uint32_t count,
                                 const int32_t* subsets);
