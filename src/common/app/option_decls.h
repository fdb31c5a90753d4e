// The declaration table of every option of every command.
//
// traverseCmdParamList declares the options of one option list, in its fixed
// order, through the declaration operations of zek/cmd/cmd_options.h.  The
// declarations are grouped by area, one function and one file per area
// (options_set.cpp, options_data.cpp, ...); the table here routes each list id
// to the area that declares it.  A list includes another list's options at a
// fixed point with includeCmdParamList.
//
// List 0 is the whole table: it reaches every declaration exactly once, by
// visiting the lists in id order and declaring only each list's own options
// (includes are skipped there).  It serves the factory settings and lookups
// by variable.
#pragma once

#include <cstdint>

#include "zek/cmd/cmd_options.h"

// Option-list ids named in code.
constexpr int kOptListAll = 0;
constexpr int kOptListSet = 24;
constexpr int kOptListQuit = 101;
constexpr int kMaxOptionListId = 161;

// Marks of the declarations: the flags of zek/cmd/cmd_options.h by the
// letters the option tables use.
namespace decl {
constexpr int32_t P = kParamFactory;       // persistent, with a factory value
constexpr int32_t X = kParamNotStored;     // not kept in the settings store
constexpr int32_t S = kParamStoreOnly;     // settings store only
constexpr int32_t H = kParamHidden;        // hidden
constexpr int32_t N = kParamNonpersistent; // nonpersistent
constexpr int32_t Z = kParamNoValue;       // listed as "(none)"
} // namespace decl

// Clears list->failed, declares the options of listId into the list and
// returns list->failed.  A list id that declares nothing leaves it empty.
int traverseCmdParamList(int listId, CmdParamList* list);

// Installs the table (and the usage display of "?" among a command's options)
// in the option mechanism.  Safe to call more than once.
void installOptionDeclarations();

// Declarations added by the graphical layer (its tree-plot lists and a few
// options of Set): called after the table's own for every list traversed,
// list 0 included (which then declares every added option once).  Null
// removes them.
using ExtraOptionDeclFxn = void (*)(int listId, CmdParamList* list);
void setExtraOptionDeclarations(ExtraOptionDeclFxn fxn);

// Declares the options of listId at this point of the list being built.  In a
// traversal of list 0 it does nothing: list 0 visits every list separately.
void includeCmdParamList(int listId, CmdParamList* list);

// The areas.  Each declares the lists routed to it (see option_decls.cpp)
// and ignores any other id.
// Set and the shared setting lists 8-13, 16-24, 41, and the Quit list 101.
void declareSetOptions(int listId, CmdParamList* list);
// Data, status and block commands.
void declareDataOptions(int listId, CmdParamList* list);
// Tree-buffer and tree input and output commands.
void declareTreeOptions(int listId, CmdParamList* list);
// Parsimony and tree-search commands.
void declareSearchOptions(int listId, CmdParamList* list);
// Distance commands.
void declareDistanceOptions(int listId, CmdParamList* list);
// Likelihood commands.
void declareLikelihoodOptions(int listId, CmdParamList* list);
// Consensus, resampling and tree-comparison commands.
void declareConsensusOptions(int listId, CmdParamList* list);
// Quartet commands.
void declareQuartetOptions(int listId, CmdParamList* list);
// Import, export, external-program and simulation commands.
void declareExchangeOptions(int listId, CmdParamList* list);

// The area function that declares listId, or null when no area does.
using OptionAreaFxn = void (*)(int listId, CmdParamList* list);
OptionAreaFxn optionAreaOfList(int listId);
