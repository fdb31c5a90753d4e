// Settings records of the distance commands that options set: the distance
// settings of DSet and DScores (`dist`), the clustering methods NJ and UPGMA
// (`clust`), StarDecomp (`starDcmp`), PairDiff (`pairDiff`) and SaveDist
// (`saveDist`), and the retired least-squares iteration values.
//
// The records start zero-filled; factory values come from the option
// declarations (set at start-up by factorySettings).  Only the fields that
// options bind are present so far, in the order of the full records; the
// distance code adds its working fields (open streams, taxon sets, chosen
// method) when it is built.
#pragma once

#include <cstdint>

#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"

// Distance types (`distance`); the value names of the option are distCmdStr.
enum DistanceType : uint32_t {
    kDistUser = 0,
    kDistTotal = 1,
    kDistMean = 2,
    kDistAbs = 3,
    kDistP = 4,
    kDistJC = 5,
    kDistF81 = 6,
    kDistTajNei = 7,
    kDistK2P = 8,
    kDistF84 = 9,
    kDistHKY85 = 10,
    kDistK3P = 11,
    kDistTamNei = 12,
    kDistGTR = 13,
    kDistCustom = 14,
    kDistML = 15,
    kDistLogDet = 16,
    kDistUpholt = 17,
    kDistNeiLiSite = 18,
    kDistNeiLiFrag = 19,
    kDistCurrent = 999 // in a matrix record: none; passed to a predicate: the current setting
};
// The keywords of the distance types, in type order (NUL-separated, ended by
// an empty name).
inline constexpr char distCmdStr[] =
    "user\0total\0mean\0abs\0P\0JC\0F81\0TajNei\0K2P\0F84\0HKY85\0K3P\0TamNei\0"
    "GTR\0custom\0ML\0logDet\0Upholt\0NeiLiSite\0NeiLiFrag\0";

// `objective` of distance-criterion searches.
enum DistObjective : int32_t { kObjLsFit = 0, kObjBME = 1, kObjME = 2 };
// `lsWts`: weighting of least squares.
enum LsWeights : int32_t { kLsWtsStd = 0, kLsWtsExpo = 1, kLsWtsUser = 2 };
// `negBrLen`: negative branch lengths.
enum NegBrLen : int32_t { kNegProhibit = 0, kNegAllow = 1, kNegSetZero = 2, kNegSetAbsVal = 3 };
// `psdk`: parameters k of the percent standard deviation.
enum PsdK : int32_t { kPsdK1 = 0, kPsdKNBranches = 1 };

// Distance settings.
struct DistSettings {
    char designFile[kParamLongTextSize];  // DScores: file of the design matrix; "" = none
    char expDistFile[kParamLongTextSize]; // DScores: file of the expected distances; "" = none
    double shape;                         // gamma shape of corrected distances
    double pInvar;                        // proportion of invariable sites, in [0, 1)
    double undefMult;                     // multiplier of the largest distance for undefined ones
    double power;          // least-squares weight: distance to the power -power; 0 = unweighted
    double pexp;           // exponential weights: exp(-pexp * distance)
    uint32_t distance;     // DistanceType
    int32_t substClass[6]; // `custom`: classes of AC, AG, AT, CG, CT, GT (`class`, `cAC` ...)
    int32_t baseFreq;      // `custom`: 0 equal, 1 empirical
    int32_t rates;         // 0 equal, 1 gamma
    int32_t subst;         // 0 all, 1 tv, 2 ti, 3 tratio
    int32_t missDist;      // 0 infer, 1 ignore
    int32_t objective;     // DistObjective
    int32_t negBrLen;      // NegBrLen
    int32_t lsWts;         // LsWeights
    int32_t recSeqLen;     // length of the restriction enzyme's recognition sequence
    int32_t removeFreq;    // invariable sites removed 0: proportionally, 1: equally
    int32_t estFreq;       // base frequencies from 0: all sites, 1: constant sites
    int32_t psdk;          // PsdK
    int32_t psdAddK;       // added to k of the percent standard deviation
    int32_t precision;     // decimals of distance-criterion scores
    bool dCollapse;        // zero-length branches are collapsed
    bool allSitesMean;     // distances are means over all sites (else variable sites)
    bool lsDetails;        // DScores: least-squares details
    bool pplot;            // DScores: plot of observed against fitted distances
    bool pref_writeDsgn;   // DScores: the design matrix is written
    bool pref_writeExpD;   // DScores: the expected distances are written
};
extern DistSettings dist;

// The retired least-squares options of DSet (`sMaxPass`/`maxPass`,
// `delta`/`sDelta`, `logIter`).  DSet sets them to -1 before reading its
// options; any other value afterwards means one was given.
extern int32_t felsMaxPasses;
extern double felsMaxDelta;
extern int32_t lsIterProg;

// `breakTies` of NJ, UPGMA and StarDecomp.
enum TieRule : int32_t { kTiesSystematic = 0, kTiesRandom = 1 };

// NJ and UPGMA.
struct ClusterOptions {
    RNGSeed tieSeed;      // seed of the tie generator; w[0] = 0: drawn when needed
    RNGSeed savedTieSeed; // copy of tieSeed taken at the start of every run
    int32_t breakTies;    // TieRule
    bool brLens;          // the table of branch lengths is printed
    bool BioNJ;           // BioNJ in place of neighbor joining
    bool showTree;        // the tree is drawn
    bool writeTreeFile;   // the tree file is written (`pref_saveFile`)
};
extern ClusterOptions clust;

// StarDecomp.
struct StarDecompOptions {
    int32_t breakTies; // TieRule
    RNGSeed tieSeed;   // seed of the tie generator; w[0] = 0: drawn when needed
};
extern StarDecompOptions starDcmp;

// PairDiff.
struct PairDiffOptions {
    bool shortFmt; // the short form of the table
    bool longFmt;  // the long form of the table
};
extern PairDiffOptions pairDiff;

// SaveDist `format`.
enum DistFileFormat : int32_t {
    kDistFmtOneColumn = 0,
    kDistFmtTabText = 1,
    kDistFmtNexus = 2,
    kDistFmtPhylip = 3,
    kDistFmtRelPhylip = 4
};
// SaveDist `triangle`.
enum DistTriangle : int32_t { kTriangleLower = 0, kTriangleUpper = 1, kTriangleBoth = 2 };

// SaveDist.
struct SaveDistOptions {
    int32_t format;    // DistFileFormat
    int32_t triangle;  // DistTriangle
    int32_t ndecimals; // decimals of the distances
    bool diagonal;     // the diagonal is written
    uint8_t undefined; // undefined distances written as 0: twice the largest, 1: an asterisk
};
extern SaveDistOptions saveDist;

// ---------------------------------------------------------------------------
// DSet and the predicates on distance types

struct DataInfo;
struct DMatrix;

// The display names of the distance types, indexed by type.
extern const char* const distOutputStr[20];
// The substitution-class reader of the `class` option: "(" then six letters
// a to f (or 0) for AC, AG, AT, CG, CT, GT, then ")".
int readDnaDistClass(int message, CmdParam* param, void* arg);

// The DSet command handler.  0, or 1 when the options could not be read.
int doDsetCmd();

// Prints the settings; out null means myprintf.
void showDistSettings(bool showObjective, bool showBranchRule, bool showMeasure,
                      int (*out)(const char* format, ...));

// Classification of distance types; type 999 means the current `distance`
// where the comment says so.
bool isDnaDistType(uint32_t type);                       // 999 resolved; 3..16
bool isDnaDistance(uint32_t type, DataInfo* data);       // nucleotide data and isDnaDistType
bool isCodonDistance();                                  // always false
bool isRestSiteDistType(uint32_t type);                  // 17..19 (999 not resolved)
bool isStdDistance(uint32_t type, const DataInfo* data); // CHARACTERS block and total or mean
// distanceNeedsSitePatterns and isStandardDistanceOnData: data/engine_calls.h.
// DSet `distance` (an option's apply function): when the change crosses
// between a standard character-difference measure (total or mean on a data
// set with characters) and any other measure, requests full data preparation
// for parsimony, whose handlers follow the standard measures.  Always 0.
int checkDistanceChange(CmdParam* param);
// Three-valued tests of the settings report: 0 not applicable, 1 (or the
// subst value) applicable and in force, -1 applicable but not in force.
int isGammaDist(const DMatrix* dm, uint32_t type, DataInfo* data);
int isInvarDist(const DMatrix* dm, uint32_t type, DataInfo* data);
int isTiTvDist(const DMatrix* dm, uint32_t type, DataInfo* data);
// Records type and the settings snapshot in dm.
void saveDistSettings(DMatrix* dm, uint32_t type, DataInfo* data);
// Keeps or clears the validity of the computed matrix (see the rule in the
// source).
void setDistFlags(DMatrix* dm, uint32_t type, DataInfo* data);
