// Data preparation for analyses: the code mappers that turn a data cell
// code into a state of a substitution model.  Each takes the model's state
// symbols, a data code and the data set, and returns the model state, or 255
// when the code has none (missing, gap, a set of states, or a symbol the
// model lacks).
#pragma once

#include <cstdint>

#include "src/common/data/criterion.h"

struct DataInfo;
struct SitePatternData;

constexpr uint8_t kNoModelState = 255;

using DataCodeMapper = uint8_t (*)(const char* modelSymbols, int code, const DataInfo* data);

// Nucleotides: A 0, C 1, G 2, T and U 3 (the code itself when the symbol
// already stands at its place in "ACGT" or "ACGU").
uint8_t dataCodeToDna4State(const char* modelSymbols, int code, const DataInfo* data);
// Purines and pyrimidines: A, G, R 0; C, T, U, Y 1.
uint8_t dataCodeToDna2State(const char* modelSymbols, int code, const DataInfo* data);
// Amino acids: the position of the symbol in the model's symbols, ignoring case.
uint8_t dataCodeToAAState(const char* modelSymbols, int code, const DataInfo* data);
// Standard data: the position of the symbol in the model's symbols (case
// compared as the data set's respectCase says).
uint8_t dataCodeToStdState(const char* modelSymbols, int code, const DataInfo* data);

// Flags of prepareData: the caller computes distances itself; the
// likelihood run needs starting branch lengths.
constexpr int kPrepOwnDistances = 0x02;
constexpr int kPrepStartLengths = 0x04 | 0x20;

// Data preparation for an optimality criterion (kCurrentCriterion: the
// current one): derives the character flags of the active data set
// (checkInitDataInfo) and refills the computed sets Uninf (not constant, at
// most one state in two or more taxa: flag 0x1000 without 0x800) and
// AllMissing (no observed state); unless onlyInit, sets up the likelihood
// run on the primary tree for the likelihood criterion and ends any run for
// the others.  0, 1 on failure, 2 when stopped.
int prepareData(int criterion, int flags, bool onlyInit);
// Preparation for computing distances of the current `DSet` type: the
// character flags and the weight summary, then the site patterns of the model
// group when the type reads them, or for maximum-likelihood distances
// prepareForMLDistCalc.  0, 1 after a reported error, 2 when stopped.
int prepareForDistCalc(DataInfo* data);
// Maximum-likelihood distances: refused (reported) when likelihoods are
// divided by the probability of a variable character (the Mkv model);
// otherwise the likelihood run is set up for them.  0, 1, 2.
int prepareForMLDistCalc(DataInfo* data);
// Preparation for the pattern-based (quartet) analyses: the flags and the
// models (prepareData with onlyInit), then the group's site patterns unless
// valid.  0 or 1.
int prepareDataForPatternBasedAnalysis(DataInfo* data, SitePatternData* group);
