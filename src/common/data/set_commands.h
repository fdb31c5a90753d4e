// Set commands and the SETS and CODONS blocks: CharSet, TaxSet, ExSet and
// WtSet, the common head of every set and partition definition
//
//     [*] name [ ( format-word ... ) | format-word ... ] = body ;
//
// the readers of the SETS and CODONS blocks, the NEXUS writers of set members
// and taxon lists, and the linking of user-defined objects into the registry
// with the transaction an ASSUMPTIONS block runs in.
#pragma once

#include <cstdint>
#include <string>

#include "zek/io/hooks.h"

struct NexObj;
struct RBSet;

// Format words of a definition head: NUL-separated lists (ended by an empty
// name); a word's bit in the format mask is its position in the list.
inline constexpr const char* kFmtWordsStdVec = "standard\0vector\0";
inline constexpr const char* kFmtWordsAll = "standard\0vector\0tokens\0notokens\0";
constexpr uint32_t kFmtStandard = 0x1;
constexpr uint32_t kFmtVector = 0x2;
constexpr uint32_t kFmtTokens = 0x4;
constexpr uint32_t kFmtNotokens = 0x8;

// Reads a definition head up to and including its "=".  The name is read
// whole, however long.  formats is a
// NUL-separated word list as above (matched ignoring case, a unique prefix is
// enough); star and fmtMask may be null.  Returns 0 when the body follows, 1
// after an error it reported, -1 when the command was skipped after warning
// 208 (an unknown format word with `errorStop` off).
int readTagAndFmt(const char* command, const char* formats, std::string& name, bool* star, uint32_t* fmtMask);

// The commands (their input is the active input): 0 on success, 1 on failure.
int doCharsetCmd();
int doTaxsetCmd();
int doExsetCmd();
int doWtsetCmd();

// Block readers, called at the start of a SETS or CODONS block: the block
// reader's result, or 1 when the active data set cannot take the block.
int processSetsBlock();
int processCodonsBlock();
// Commands of the CODONS block that are read and skipped with a note.
int doGeneticCodeCmd();
int doCodesetCmd();
// Skips the rest of a block command (TITLE, LINK, COMMENT); 0 or 1.
int skipBlockCmd();

// Writes the members of set as a NEXUS list through printer: "all" when the
// set holds every item of its universe, else 1-based numbers and ranges.
void putNexObjSetMembers(const RBSet* set, ZekPrintfFxn printer);
// Writes "    prefix" (when prefix is given), then " label" for every member
// taxon in increasing order (labels in NEXUS form), then "/only;\n".
void putTaxList(const RBSet* taxa, const char* prefix, ZekPrintfFxn printer);

// True for the built-in objects that live inside the registry.
bool isBuiltinNexObj(const NexObj* obj);

// Links the user-defined object obj into the list of its type: a
// user-defined object of the same name (ignoring case; built-ins are never
// matched) is replaced in place, else obj is appended.  A current-object
// reference to the replaced object moves to obj.  After a replacement, with
// warnRedef and a name other than "untitled", the redefinition note is
// printed with label.  The replaced object is freed, or kept until the
// transaction commits when one is open.  Returns true when it replaced one.
bool linkUserNexObj(NexObj* obj, const char* label, bool warnRedef);

// The transaction of an ASSUMPTIONS block: while open, every object linked
// by linkUserNexObj is recorded.  Commit frees the objects that were
// replaced; rollback unlinks and frees the objects linked since the start
// and puts the replaced ones back in their places, so that the registry
// holds exactly what it held before the block.  Current references follow
// (to the restored object, or the built-in default).
void beginNexObjTransaction();
void commitNexObjTransaction();
void rollbackNexObjTransaction();
bool nexObjTransactionOpen();
