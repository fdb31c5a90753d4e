// Character and taxon lists: the one reader that turns the text of a list
// ("1-10\3 14 .", labels, set names, partition.subset, "all", "remainder")
// into a set of 0-based item indices, and the small services around it.
//
// Items are characters 0 .. nchar-1 or stored taxa 0 .. ntax-1 (deleted taxa
// keep their numbers); text uses 1-based numbers.
#pragma once

#include <cstdint>

struct DataInfo;
struct RBSet;

// Default terminators of a character list: semicolon, slash, comma, double quote.
inline constexpr const char* kCharListTerminators = ";/,\"";

// Reads a list up to a one-character token of terminators, which is pushed
// back for the caller.  The result is cleared first and filled; every item
// added leaves remainder (may be null; "remainder" reads it).  isTaxa reads
// taxa (taxon sets, taxon partitions, taxon identifiers); disallowBuiltins
// refuses the computed character sets Uninf, Constant and Binary.  single
// (may be null) receives the item when exactly one was named by number,
// label or range, else -1.  0 on success; 1 on failure, with result and
// remainder cleared.
int readCharOrTaxaList(DataInfo* data, const char* terminators, RBSet* result, RBSet* remainder, bool isTaxa,
                       bool disallowBuiltins, int32_t* single);
// A character list; null terminators mean kCharListTerminators.
int readCharList(DataInfo* data, const char* terminators, RBSet* result, RBSet* remainder,
                 bool disallowBuiltins, int32_t* single);
// A taxon list; null terminators mean ";".
int readTaxaList(DataInfo* data, const char* terminators, RBSet* result, RBSet* remainder);

// The 0-based character a token names ("." the last, a label, a number), or -1.
int32_t findCharNumFromString(const char* token, const DataInfo* data);

// added = |current \ previous|, removed = |previous \ current|, size =
// |current| (any out-parameter may be null); returns |current|.
uint32_t countMovedItems(const RBSet* current, const RBSet* previous, uint32_t* added, uint32_t* removed,
                         uint32_t* size);

// Reports a taxon token that names no taxon (error 602, 603 or 604); returns 1.
int showTaxIdError(const char* token, const DataInfo* data);

// When *set exists, *copy receives a copy of it (to undo a cancelled
// choice); otherwise *set becomes a new set of n items holding every item
// (fillAll) or only item 0.  1 when a set cannot be made, else 0.
int initCharListSet(uint32_t n, RBSet** set, RBSet** copy, bool fillAll);
