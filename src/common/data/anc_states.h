// Ancestral states: objects that give one cell code (a state, missing or
// gap) per character for a hypothetical ancestor.  The current one is the
// ancestor parsimony roots and scores trees with, and the row the cell
// reader returns for taxon -1.  The built-in object `standard` (every
// character missing) is the data set's default ancestor.
//
// This module holds the AncStates command, the `ancStates` option function,
// the choice of the current ancestor, the ShowAnc display and the line the
// ASSUMPTIONS writer puts out for the current ancestor.
#pragma once

#include <cstdint>

struct CmdParam;
struct DataInfo;
struct NexObj;
struct RBSet;

// AncStates: 0, or 1 after an error (nothing defined, current unchanged).
int doAncStatesCmd();
// Reads the body of a definition (after "=") through its ";" into obj's
// payload: one symbol per character (vector) or symbol ":" character-list
// pairs.  0, or 1 after an error.
int setAncStates(DataInfo* data, NexObj* obj, bool vector);

// Option function of `ancStates` (Assume, PSet, DescribeTrees and others):
// reads a name and makes that object current (error 901 for an unknown name).
int getAncStParm(int message, CmdParam* param, void* arg);

// Makes obj the current ancestral states (null allowed).  A non-null obj
// also invalidates the parsimony preparation and, with show, prints
// "Ancestral states reset to ...".
void applyAnc(NexObj* obj, bool show);
bool usingStdAncestor();
const uint8_t* getCurrentAncStatesData();
const char* getCurrentAncStatesName(); // "(none)" when there is none
uint32_t getCurrentAncStatesNum();     // 1-based position in the list
void setAncstatesArray(NexObj* obj, uint8_t* array);
// The ancestor row the cell reader uses for data: the current ancestral
// states of the active data set, else data's own default row.
const uint8_t* ancStatesInForce(const DataInfo* data);

// ShowAnc (menuIndex 0) and its menu form: shows the data matrix with the
// chosen (else the current) ancestral states as the ancestor row.
int showAncStates(int menuIndex);
int ancStatesOutputProc(NexObj* obj);

// Writes "    ancstates *untitled [name] = ...;" for the current ancestral
// states to the auxiliary output; scratch is a character set.
void putAncstates(RBSet* scratch, const DataInfo* data);
