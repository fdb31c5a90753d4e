// What reacts to the parsimony settings outside the arithmetic: the check
// that the settings fit the data before an analysis, the derived facts
// (real-valued scores, decimals, unknown extra lengths, step-matrix kinds)
// and the block of text that lists the settings.
#pragma once

#include <cstdint>

#include "src/common/data/engine_calls.h"

struct DataInfo;

// 0, or 1 after an error message: threshold with Goloboff weighting, with
// polymorphic multistate taxa, or with types other than ord and unord;
// Goloboff weighting with types other than ord and unord.
int checkParsimonySettings(DataInfo* data);
// parsimonyScoreIsRealValued, setParsDecimals, haveUnknownExtraLength and
// the parsimony score format that the tree scores read are declared in
// src/common/data/engine_calls.h.
bool charHasUnknownExtraLength(uint32_t c);
bool isSymmetricStepmatrix(const DataInfo* data, uint32_t c);
bool isAsymmetricStepmatrix(const DataInfo* data, uint32_t c);
bool isActualStepmatrix(const DataInfo* data, uint32_t c);
bool haveOrderedMultistateChars(const DataInfo* data);
// Some included character is irreversible or Dollo: the characters have a
// direction, and trees must be rooted.
bool haveDirectedChars(const DataInfo* data);
// The settings block of search and score output, through printer.
void showParsSettings(DataInfo* data, bool showAncStates, int (*printer)(const char* format, ...));

// The value checks behind the apply functions of `gK` and `gapMode`: 0 when
// the new value is taken, 1 when it is refused (after the message; the
// caller restores the previous value).  gK must lie in 0 .. 2147483646.
int checkGoloboffKValue(int64_t value);
