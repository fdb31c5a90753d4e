// Settings records of the commands on data, assumptions, taxa and character
// status that options set (Assume, SaveAssum, Exclude, Include, Reweight,
// CStatus, MissData, Delete, Restore, TStatus, the codon commands,
// CheckVersion, ClearTrees, BeginBySubset, NSFilter, MergeTaxa).  The values
// the records start with are zero; factory values come from the option
// declarations (set at start-up by factorySettings).
#pragma once

#include <cstdint>

#include "zek/cmd/cmd_options.h"

// Assume: the type set, weight set and exclusion set to apply ("" = none).
inline char typesetTag[kParamTextSize];
inline char wtsetTag[kParamTextSize];
inline char exsetTag[kParamTextSize];

// SaveAssum: the file written.
inline char settingsFlnam[kParamLongTextSize];

// `only` of Exclude, Include, Delete, Restore, Undelete, Ingroup and Outgroup
// (nonpersistent): the listed items become the whole set.
inline bool gOnly = false;

// Reweight.
enum ReweightIndex : int32_t { kRewtRC = 0, kRewtCI = 1, kRewtRI = 2 };
enum ReweightFit : int32_t { kRewtFitMaximum = 0, kRewtFitMinimum = 1, kRewtFitMean = 2 };
enum ReweightMinForFit : int32_t { kRewtMinRange = 0, kRewtMinLength = 1 };
struct ReweightSettings {
    int32_t index;     // ReweightIndex
    int32_t fit;       // ReweightFit
    double baseWt;     // weight of a character with index 1
    bool truncate;     // weights truncated (not rounded) to integers
    int32_t minForFit; // ReweightMinForFit
};
inline ReweightSettings rewt{};

// CStatus.
struct CStatusOptions {
    bool full;        // one line per character
    int32_t excluded; // excluded characters 0: shown, 1: hidden
};
inline CStatusOptions cstOpt{};

// MissData.
struct MissDataOptions {
    bool exclude;     // exclude the characters above the threshold (nonpersistent)
    double threshold; // percentage of missing cells
    int32_t output;   // 0: full, 1: cstatusOnly
};
inline MissDataOptions missdOpt{};

// Delete, Restore and Undelete.
struct DeleteRestoreOptions {
    bool condense;   // Delete: renumber the remaining taxa
    bool prune;      // trees lose (or regain) the taxa (nonpersistent)
    bool clearTrees; // the trees in memory are cleared (nonpersistent)
};
inline DeleteRestoreOptions delRest{};

// TStatus.
inline bool fullTstatus = false;
inline int32_t tstatusHideDel = 0; // deleted taxa 0: shown, 1: hidden

// Genetic code and the codon commands (CodonUsage, DnaRecode, ModProject).
enum DnaRecodeScheme : int32_t {
    kRecodeRY = 0,
    kRecodeDeg13 = 1,
    kRecodeDegFull = 2,
    kRecodeDegRY = 3,
    kRecodeRegier = 4
};
struct GenCodeOptions {
    char genCode[kParamTextSize]; // name of the genetic code
    bool showGenCode;             // the code is listed
    bool showFreq;                // ModProject: the frequencies are listed
};
inline GenCodeOptions genCodeOpt{};
struct DnaRecodeOptions {
    int32_t scheme;    // DnaRecodeScheme
    bool showMappings; // the codon-to-code mappings are listed
};
inline DnaRecodeOptions dnaRecOpt{};

// CheckVersion: seconds to wait for the server's answer.
inline int32_t gChkVersTimeout = 0;

// ClearTrees.
struct ClearTreesOptions {
    int32_t keepOne;  // tree kept 0: none, 1: the first, 2: one at random (nonpersistent)
    uint32_t seed[4]; // seed of the random choice (0: drawn when needed)
};
inline ClearTreesOptions clrTrOpt{};

// BeginBySubset.
struct BySubsetOptions {
    int32_t warnNoData; // subsets without data 0: no warning, 1: one warning, 2: a warning each
    bool deleteAllMiss; // taxa with only missing data in a subset are deleted for it
};
inline BySubsetOptions bySubOpt{};

// NSFilter: limits of the filter, 0 when not given.
inline double gNSFilterLrExclude = 0.0;
inline double gNSFilterPctExclude = 0.0;

// MergeTaxa.
struct MergeTaxaOptions {
    int32_t choose;      // taxon kept 0: mostComplete, 1: first, 2: random
    double simThreshold; // similarity above which taxa are merged
    uint32_t seed[4];    // seed of the random choice
    int32_t minKeep;     // taxa kept at least
};
inline MergeTaxaOptions mrgTaxOpt{};
