// The registry of named NEXUS objects: character and taxon sets, type,
// weight, exclusion and rate sets, ancestral states, taxon, character and
// model partitions and MRCA sets.  Every object is a `NexObj` (name, type
// code, payload by type); the objects of one type form one singly linked
// list, and all lists hang from the one registry `getNexObjs` returns.  The
// registry always describes the active data set: `initNexObjs` rebuilds it
// for a newly read data set, `expandNexObjs` resizes it when characters are
// appended, `deallocAllNexObjs` empties it when the data are purged.
//
// Names have any length and are compared ignoring case.  The
// twelve built-in objects live inside the registry and are never freed; user
// objects always follow them in their lists, in order of definition.
#pragma once

#include <cstdint>

struct RBSet;
struct SetPtn;
struct DataInfo;
struct UserType;
struct CharWeight;

// Type codes.
constexpr int32_t kNexTaxset = 0;
constexpr int32_t kNexCharset = 1;
constexpr int32_t kNexTypeset = 2;
constexpr int32_t kNexWtset = 3;
constexpr int32_t kNexExset = 4;
constexpr int32_t kNexRateset = 5;
constexpr int32_t kNexAncStates = 6;
constexpr int32_t kNexTaxPartition = 7;
constexpr int32_t kNexCharPartition = 8;
constexpr int32_t kNexModelPartition = 9;
constexpr int32_t kNexMRCAset = 10;
constexpr int32_t kNexNumTypes = 11;

// Builder of a computed character set: a new set over the active data set's
// characters, or null on memory failure.
using NexSetBuilder = RBSet* (*)();

// One named object.  Payload by type:
//   taxset, MRCA-set: RBSet over the taxa;  charset, exset: RBSet over the
//   characters (an exset's members are the excluded characters);
//   typeset: UserType*[nchar] (null where the character has a built-in
//   type), with `typeCodes` int32_t[nchar];  wtset: CharWeight[nchar];
//   rateset: double[nchar];  ancstates: uint8_t[nchar] cell codes;
//   partitions (7, 8, 9): SetPtn.
// Built-in objects may have a null payload (applied by rule) or a payload
// they do not own (Gapped, MissAmbig, standard).
struct NexObj {
    void* payload;
    int32_t* typeCodes; // type sets only, else null
    const char* name;   // a user object's own copy (setNexObjName); a built-in's constant text
    int32_t type;
    NexObj* next;          // the next object of the same list, null at the end
    NexSetBuilder builder; // computed character sets only: builds the payload on first use
};

// The registry.  The built-ins come first, in this order.
struct NexusObjects {
    NexObj allUnord, allOrd;  // type sets
    NexObj standard;          // ancestral states
    NexObj equalWts;          // weight set
    NexObj allIncl, infOnly;  // exclusion sets
    NexObj gapped, missAmbig; // character sets (payloads are the data set's own sets)
    NexObj constant, binary;  // computed on first use
    NexObj uninf, allMissing; // filled by data initialisation
    // List heads.
    NexObj* charSets;
    NexObj* taxSets;
    NexObj* charPartitions;
    NexObj* taxPartitions;
    NexObj* typeSets;
    NexObj* wtSets;
    NexObj* exSets;
    NexObj* rateSets;
    NexObj* ancStates;
    NexObj* modelPartitions;
    NexObj* mrcaSets;
    // Current objects.
    NexObj* curTypeset;
    NexObj* curCodonPosSet; // null when none
    NexObj* curWtset;
    NexObj* curExset;
    NexObj* curAncStates;
};

// ---------------------------------------------------------------------------
// Registry and records

NexusObjects* getNexObjs();
// The head reference of the list that holds objects of this type; null for a
// code out of range.
NexObj** nexObjListHead(int32_t type);

// A new object for the active data set with its payload allocated (not yet
// in any list); null on memory failure (nothing kept).
NexObj* createNexObj(const char* name, int32_t type);
// Gives a user object (made by createNexObj or allocBlock) a copy of name as
// its name: 0, or 1 when memory fails (the old name stays).
int setNexObjName(NexObj* obj, const char* name);
// Frees the payload by type and the record; null accepted; returns null.
// Never call it for a built-in object.
NexObj* destroyNexObj(NexObj* obj, int32_t type);
// Links obj into the list of its type (types 0, 1, 5, 7, 8, 9, 10): a
// same-named object (ignoring case) is replaced in place and freed, with the
// redefinition note when warnRedef is set and the name is not "untitled".
void installNexObj(NexObj* obj, int32_t type, const char* label, bool warnRedef);
void installMRCAset(NexObj* obj);

// Payload access.  getNexObjSet builds a computed set first when build is set.
RBSet* getNexObjSet(NexObj* obj, bool build);
void setNexObjSet(NexObj* obj, RBSet* set);
CharWeight* getWtsetArray(const NexObj* obj);
double* getRatesetArray(const NexObj* obj);
SetPtn* getNexPtn(const NexObj* obj);

const char* getNexObjName(const NexObj* obj); // "(none)" for null
bool nexObjExists(const NexObj* obj);         // non-null with a non-empty name
bool isNexObjPtn(const NexObj* obj);          // types 7, 8, 9

// Walking the lists.
NexObj* nextNexObj(const NexObj* obj);
NexObj* firstCharacterSet();
NexObj* firstTaxonSet();
NexObj* firstCharPartition();
NexObj* firstTaxPartition();
uint32_t countNexObjs(const NexObj* head);

// Lookup by name ignoring case; the first match in list order, else null.
NexObj* findMatchingNexObj(const char* name, NexObj* head);
NexObj* findMatchingTaxonSet(const char* name);
NexObj* findMatchingCharPartition(const char* name);
NexObj* findMatchingTaxPartition(const char* name);

// Menu numbering: 1-based position of obj in the list (length + 1 when
// absent); the k-th object (null for 0 or past the end).
uint32_t nexObjRefToNum(const NexObj* obj, const NexObj* head);
NexObj* nexObjNumToRef(uint32_t k, NexObj* head);

// Walks the list from head: *found receives the first object whose name
// matches ignoring case (else null); returns the object visited just before
// it (the last object when none matches; start when the list is empty).
NexObj* findListLoc(NexObj* start, NexObj* head, const char* name, NexObj** found);
// Links newObj in place of old (when given) or after prev (null prev: at the
// head).  It becomes the head when headRef is given and the head was newObj
// or old.  The caller frees old.
void updateNexObjList(NexObj* newObj, NexObj* prev, NexObj* old, NexObj** headRef);
// Prints "\nNote: %s \"%s\" redefined.\n" and forces a blank line.
void showRedefined(const char* label, const char* name);

// The scratch character set of data (the active data set when null), or null.
RBSet* getScratchCharSet(DataInfo* data);

// Resolves the object a Show command means: *out is the object or null for
// all of them.  0, or 1 after an error (no objects, error 406, no semicolon).
int whichNexObj(int menuIndex, NexObj* head, const char* label, NexObj** out, bool requireEnd);

// ---------------------------------------------------------------------------
// Applying type, weight and exclusion sets to the character status

int applyTypeset(NexObj* typeset, DataInfo* data, bool show);
int applyDefltCharType(NexObj* typeset, DataInfo* data); // 0, or 1 at the first failure
int applyExset(NexObj* exset, DataInfo* data);           // 0, or 1 with nothing changed
void applyWtset(NexObj* wtset, DataInfo* data, bool show);

// ---------------------------------------------------------------------------
// Life cycle with the data set

// Rebuilds the registry for a newly read data set; the memory-error status.
int initNexObjs(DataInfo* data);
// Frees every user-defined object; the built-ins stay.
void deallocAllNexObjs();
// Resizes every object after characters were appended (oldCharCount the
// count before); 0, or 1 on failure.
int expandNexObjs(DataInfo* data, uint32_t oldCharCount);
