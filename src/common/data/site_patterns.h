// Site patterns: the distinct columns of the included characters over the
// non-deleted taxa, written in the state coding of the current model, each
// with the number of characters that show it and the sum of their weights.
// Model-based distances read them (and later the likelihood engine).
//
// Model state codes of a pattern cell: 0 .. nStates-1 single states, nStates
// missing (also gaps and cells the model cannot map), nStates+1 .. nCodes-1
// ambiguity sets in the order first met (codeMasks holds each code's states).
#pragma once

#include <cstdint>

struct DataInfo;

// The compressed patterns, sorted by their codes (taxon rows compared as bytes).
struct CompressedPatterns {
    uint8_t** taxRows;      // ntax rows of nPatterns codes (one block)
    double* patCounts;      // [nPatterns] characters with the pattern
    double* patWeights;     // [nPatterns] sum of their weights
    int32_t* charToPattern; // [nchar] final pattern of each character; -1 when not used
    int32_t* patFirstChar;  // [nPatterns] first character showing the pattern
    uint8_t* patHasAmbig;   // [nPatterns] some cell is missing or ambiguous
    uint64_t* codeMasks;    // [nCodes] state mask of each model code
    double* constFreqs;     // [nStates] share of each state in the possibly-constant weight
    double constFraction;   // possibly-constant weight / total weight
    uint32_t nPatterns;
    int32_t ntax;
    uint32_t nchar;      // characters of the data set when compressed
    uint32_t nCharsUsed; // characters that gave a pattern
    int32_t nStates;
    int32_t nCodes;
    int32_t nUnmappedAA;   // amino-acid cells the model does not map
    uint8_t nonIntegerWts; // a used character has a non-integer weight
    // Site categories (subsets with models of their own): the patterns are
    // sorted by category first, category g holding the patterns
    // siteCatStart[g] .. siteCatStart[g+1]-1.  One category when the group
    // has no character categories.
    uint32_t nSiteCats;
    uint32_t* siteCatStart; // [nSiteCats + 1]
};

// The site-pattern part of a model group.  Until the likelihood models
// exist there is one group, built for the active data set and the number of
// states of its data type (4 nucleotides, 2 under purine/pyrimidine coding,
// 20 amino acids, else the number of symbols).
struct SitePatternData {
    CompressedPatterns* cpats;
    double totalCount;  // characters in all patterns
    double totalWeight; // weight of all patterns
    double* empirFreqs; // [nStates] empirical state frequencies of all sites
    int32_t nStates;
    uint32_t nSitePatterns;
    int32_t nAllMissingIncluded;    // included characters without an observed state
    int32_t nNonModelCharsIncluded; // included characters with a symbol the model lacks
    uint8_t hasConstant;            // some possibly-constant weight exists
    uint8_t compressedValid;        // cpats is current
    uint8_t sitePatValid;           // the site-pattern data are current
    uint8_t empirFreqsValid;        // empirFreqs is current
    // Site category of each character (null: all in one); the patterns of
    // different categories are kept apart even when their columns agree.
    int32_t* charSiteCat; // [nCharSiteCat]
    uint32_t nCharSiteCat;
    uint32_t nSiteCats;
};

// The model group whose patterns the distances use.
SitePatternData* activeModelGroup();

// Number of model states for a data set: see SitePatternData.
int modelNumStates(DataInfo* data);

// Builds group->cpats for data.  0, 1 after an error was reported (no
// usable character, memory), 2 when the user stopped.
int compressSitePatterns(DataInfo* data, SitePatternData* group);
CompressedPatterns* destroyCompressedPatterns(CompressedPatterns* cpats); // null allowed; returns null

// Rebuilds what is stale of the group's patterns.  0 or the error.
int initSitePatternData(DataInfo* data, SitePatternData* group);
// The active group for the active data set, when not valid.
int initPatternData(DataInfo* data);
bool isSitePatternDataValid(const SitePatternData* group); // false for null
void deallocSitePatternData(SitePatternData* group);
// The group's patterns are stale (with discard they are released); the
// distances computed from them are invalidated.
void invalidateSitePatternData(bool discard);
// Empirical state frequencies of all sites (single states count fully,
// ambiguous cells are spread evenly over their states; missing cells are
// left out), into group->empirFreqs.  0 or 1.
int calcEmpirFreqsForPatData(SitePatternData* group, DataInfo* data);
// The same over the patterns first .. last-1 of cp into freqs (nStates
// values; equal frequencies when the range holds no state).
void calcEmpirFreqsForPatRange(const CompressedPatterns* cp, uint32_t first, uint32_t last, double* freqs);
// Installs the site category of each of nchar characters (null: none) in
// nCats categories; when they differ from the group's, the patterns are
// discarded so that the next build separates the categories.  0, or 1 on
// memory failure.
int setSitePatternCategories(SitePatternData* group, const int32_t* charCat, uint32_t nchar, uint32_t nCats);
