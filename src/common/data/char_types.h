// Character types and weights: the CType command and the assignment of
// types (shared with TypeSet), the Weights command (second name Wts) and the
// assignment of weights (shared with WtSet), the weight record and its text
// forms, scaled weights, the names under which types are shown, the saving
// and restoring of types and weights around temporary changes, and what a
// type or weight change invalidates.
//
// Type codes are the low seven bits of the status word (data_info.h):
// 1 ordered, 2 unordered, 4 irreversible, 8 Dollo, 0x20 the "down"
// direction, 0x10 a stepmatrix user type, 0x41 a character-state tree.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataInfo;
struct NexObj;
struct UserType;
struct CharWeight;
struct CSTreeNode;

// Weights above this are refused (sums of weighted values must not overflow).
constexpr double kMaxCharWeight = 1e20;
// Decimal count of a computed fraction: shown with kComputedWtDecimals decimals.
constexpr uint8_t kComputedWtDecimals = 255;
constexpr int kComputedWtShownDecimals = 8;

// Base weight of scaled weights (`baseWt` of Weights, group "Wts"; factory 1).
inline double baseWt = 1.0;

// ---------------------------------------------------------------------------
// Types

// CType (typeset null, list form) and the type part of TypeSet (typeset
// given, list or vector form).  0, or 1 on failure; characters typed before
// a failure keep their new types.
int setCharTypes(NexObj* typeset, DataInfo* data, bool vectorForm);
// Assigns one type to character c (of data, or of typeset when given),
// checking a user type against the character's states.  0, or 1 after error
// 412 or 417.
int set1CharType(int c, int32_t code, UserType* userType, DataInfo* data, NexObj* typeset);
// 0 when the states of every included stepmatrix character are defined in
// its stepmatrix (the gap state too when gaps are a new state); otherwise
// error 432 (forGapModeChange) or 412, and 1.
int checkAllStmCompat(DataInfo* data, bool forGapModeChange);
// The built-in type a name stands for (case-insensitive), or -1.
int32_t builtInCharTypeCode(const char* name);
// The name a character's type is shown under; null for an unknown code.  The
// names of irreversible and Dollo types are built in one buffer that the next
// call overwrites.
const char* getCharTypeString(const DataInfo* data, uint32_t c);

// Stepmatrix and character-state-tree facts of a character (0 or null when it
// has no user type).
int getNDecimalsForCharLen(const DataInfo* data, uint32_t c);
double getStmEpsilon(const DataInfo* data, uint32_t c);
int getStmNStates(const DataInfo* data, uint32_t c);
CSTreeNode* getCSTreeRoot(const DataInfo* data, uint32_t c);

// Temporary type changes: the type bits and user-type references are copied
// aside with the current typeset (1 on memory failure, nothing kept), copied
// back (the typeset made current again; the copies freed when asked), or
// dropped.
int saveCharTypes(DataInfo* data);
void restoreCharTypes(DataInfo* data, bool free);
void deallocSaveTypes(DataInfo* data);

// ---------------------------------------------------------------------------
// Weights

// Weights (wtset null, form -1: vector or list as the input says) and the
// weight part of WtSet (form 0 list, else vector; noTokens: a vector of
// digits without separators).  0, 1 on failure, 2 when the user stopped it.
// After Weights no weight set is current, and a failed Weights command puts
// the previous weights back.
int setCharWts(NexObj* wtset, DataInfo* data, int form, bool noTokens);
// One weight token: a real number (error 413 otherwise, also when negative),
// at most kMaxCharWeight (error 405); the decimal count is the number of
// digits written after the decimal point.  0, or 1 (record unchanged).
int makeCharWtFromString(const char* token, CharWeight* record);
// Sets records[c] to the scaled weight of character c: with k = states - 1,
// 1/k (a computed fraction) when baseWt is 1, else floor(baseWt/k + 0.5); 0
// when k <= 0.
void calcScaledWt(uint32_t c, CharWeight* records, const DataInfo* data);
// The weight with its decimal count (8 for a computed fraction); returns buffer.
char* formatCharWt(double weight, int decimals, char* buffer, size_t size);

// Weights kept aside while a command changes them for a while.  saveWeights
// copies the weights and remembers the current wtset (1 on memory failure);
// restoreWeights copies them back with the weight-change invalidation (when a
// copy exists) and makes the remembered wtset current; deallocSavedWeights
// frees the copy and forgets the wtset.
int saveWeights(DataInfo* data);
void restoreWeights(DataInfo* data);
void deallocSavedWeights(DataInfo* data);
// The weight-change invalidation: weight summary, wtset made current, site
// patterns discarded, parsimony preparation level 1.
void afterWtsChange(NexObj* wtset, DataInfo* data);
// False from a weight change until the site patterns are rebuilt.
bool arePatternWeightsValid();
void setPatternWeightsValid(bool valid);
