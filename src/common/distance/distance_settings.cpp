/*
 * Holds the global settings of the distance commands, reads the DSet options into them and answers
 * questions about distance types and computed matrices. doDsetCmd starts the option reading, and
 * readDnaDistClass handles the substitution classes. saveDistSettings copies the settings into a
 * matrix record; setDistFlags later compares that copy with the current settings and drops the
 * matrix when a setting that matters for its type has changed. The predicates test ranges of type
 * numbers, so they and the name table must change together with the DistanceType enum.
 */
#include "src/common/distance/distance_settings.h"

DistSettings dist{};
int32_t felsMaxPasses = 0;
double felsMaxDelta = 0.0;
int32_t lsIterProg = 0;
ClusterOptions clust{};
StarDecompOptions starDcmp{};
PairDiffOptions pairDiff{};
SaveDistOptions saveDist{};

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "src/common/data/option_list_ids.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/distance/distance_matrix.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

// Indexed directly by the type number, so the order must follow DistanceType: entry 5 is the name
// of kDistJC. A new type needs its entry at the same position, and the bound of 20 in
// showDistSettings has to grow with it.
const char* const distOutputStr[20] = {"user-input",
                                       "total character difference",
                                       "mean character difference",
                                       "absolute",
                                       "uncorrected (\"p\")",
                                       "Jukes-Cantor",
                                       "F81",
                                       "Tajima-Nei",
                                       "Kimura 2-parameter",
                                       "F84",
                                       "HKY85",
                                       "Kimura 3-parameter",
                                       "Tamura-Nei",
                                       "general time-reversible",
                                       "custom EIr",
                                       "maximum-likelihood",
                                       "LogDet/paralinear",
                                       "Upholt",
                                       "Nei-Li (sites)",
                                       "Nei-Li (fragments)"};

namespace {

// The classes as they stood at the last Save message. Text, Changed, Echo and Restore all work
// from this one copy, so two uses of the reader cannot have a save pending at the same time.
int32_t gSavedClass[6];

// Turns 999 into the current setting and passes other numbers through: with dist.distance at 5,
// 999 gives 5 and 8 stays 8.
uint32_t resolveType(uint32_t type) {
    return type == kDistCurrent ? dist.distance : type;
}

bool hasNucleotideFlag(const DataInfo* data) {
    return data != nullptr && (data->blockFlags & kDataIsNucleotide) != 0;
}

// The charFlags test comes before isRYCoding, so data without character flags counts as not
// RY-coded and that function is not called for it.
bool isRY(DataInfo* data) {
    return data != nullptr && (data->blockFlags & kDataIsNucleotide) && data->charFlags != nullptr &&
           isRYCoding(data);
}

// Writes the class text "'(abaaba)'" into buffer.
void classText(const int32_t* classes, char* buffer) {
    // Needs 11 bytes: two quotes, two parentheses, six letters and the terminating NUL. Classes
    // {0,1,0,0,2,0} give '(abaaca)', and a negative class shows as 0.
    char* p = buffer;
    *p++ = '\'';
    *p++ = '(';
    for (int i = 0; i < 6; ++i)
        *p++ = classes[i] < 0 ? '0' : char('a' + classes[i]);
    *p++ = ')';
    *p++ = '\'';
    *p = '\0';
}

// One letter of a class vector: 'a' to 'f' (either case) name a class, '0'
// leaves the pair out (-1).  Anything else is error 842; c < 0 is the end of
// the input.
int readClassLetter(int c, int32_t* cls) {
    // The end of input (c < 0) passes through unchanged, matches neither test below and so ends in
    // the error, where it is printed as a blank.
    const int ch = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    if (ch >= 'a' && ch <= 'f') {
        *cls = ch - 'a';
        return 0;
    }
    if (ch == '0') {
        *cls = -1;
        return 0;
    }
    return errorMsg(842,
                    "Invalid substitution-class specification: expecting an alphabetic character "
                    "between 'a' and 'f', found '%c'.\tThe correct format is (c_AC c_AG c_AT c_CG "
                    "c_CT c_GT), where each c_XY isis a letter indicating the category to which "
                    "each pair of states is assigned; e.g., \"(a b a a c a)\" for the Tamura-Nei "
                    "model.",
                    c < 0 ? ' ' : c);
}

} // namespace

// Serves one option through several messages: Read parses new classes, Save and Restore copy them
// to and from gSavedClass, and the others compare or format them. A nonzero result means failure
// for Read, but "changed" for the Changed message.
int readDnaDistClass(int message, CmdParam* param, void* arg) {
    auto* classes = static_cast<int32_t*>(param->variable);
    if (classes == nullptr) return 0;
    // Static because Text hands its address to the caller through arg, and it must outlive this
    // call. The next Text message overwrites it.
    static char text[16];
    switch (message) {
    case kParamMsgRead: {
        char token[16];
        if (readToken(token, sizeof token) < 0) return 1;
        if (token[0] != '(') return 0;
        // The letters are gathered here and copied to the option at the end, so a bad letter or a
        // missing ")" leaves the old classes untouched.
        int32_t read[6];
        int got = 0;
        // The letters may follow "(" in the same token or come one by one.
        for (const char* s = token + 1; *s != '\0' && got < 6; ++s) {
            if (*s == ' ') continue;
            if (readClassLetter(static_cast<unsigned char>(*s), &read[got++]) != 0) return 1;
        }
        // Takes up where the token ended: after "(ab" two classes are filled and four more letters
        // are read one character at a time.
        while (got < 6) {
            if (readClassLetter(readNextDarkChar(nullptr), &read[got++]) != 0) return 1;
        }
        const int close = readNextDarkChar(nullptr);
        if (close != ')') return errorMsg(205, "Expecting ')' but found '%c'.", close < 0 ? ' ' : close);
        std::memcpy(classes, read, sizeof read);
        return 0;
    }
    case kParamMsgText:
        // Formats the saved classes, not the live ones, so the text reflects the state at the last
        // Save.
        classText(gSavedClass, text);
        *static_cast<const char**>(arg) = text;
        return 0;
    case kParamMsgChanged:
        return std::memcmp(classes, gSavedClass, sizeof gSavedClass) != 0;
    case kParamMsgEcho: {
        // A dialog's command equivalent carries changed classes in the
        // form the option reads: " class=(abacab)".
        if (std::memcmp(classes, gSavedClass, sizeof gSavedClass) == 0) return 0;
        char letters[7];
        for (int i = 0; i < 6; ++i)
            letters[i] = classes[i] < 0 ? 'a' : char('a' + classes[i]);
        letters[6] = '\0';
        myprintf(" %s=(%s)", param->keyword, letters);
        return 0;
    }
    case kParamMsgSave:
        std::memcpy(gSavedClass, classes, sizeof gSavedClass);
        return 0;
    case kParamMsgRestore:
        std::memcpy(classes, gSavedClass, sizeof gSavedClass);
        return 0;
    default:
        return 0;
    }
}

// Uses -1 as a mark for "not given" in the three retired values. The marks must be set before the
// options are read, otherwise values from an earlier DSet would bring up the note again.
int doDsetCmd() {
    felsMaxPasses = -1;
    felsMaxDelta = -1.0;
    lsIterProg = -1;
    if (getCmdParams(kListDSet, nullptr, nullptr) <= 0) return 1;
    // The exact comparison of a double works here because -1.0 was assigned as that very constant
    // and stays bit for bit the same unless an option stores over it.
    if (felsMaxPasses != -1 || felsMaxDelta != -1.0 || lsIterProg != -1) {
        myprintf("\nNOTE: \bThe MaxPass, Delta, SMaxPass, SDelta, and LogIter options are no longer relevant "
                 "for distance analyses and have been eliminated.  Please update your input file(s) "
                 "accordingly.\n");
        forceBlankLine();
    }
    return 0;
}

// Covers every type from absolute differences to LogDet, with maximum likelihood among them. Total
// and mean character differences lie below the range and are not DNA types here.
bool isDnaDistType(uint32_t type) {
    type = resolveType(type);
    return type >= kDistAbs && type <= kDistLogDet;
}

bool isDnaDistance(uint32_t type, DataInfo* data) {
    return hasNucleotideFlag(data) && isDnaDistType(type);
}

bool isCodonDistance() {
    return false;
}

bool isMLDistType(uint32_t type) {
    return resolveType(type) == kDistML;
}

// Looks at the type alone. Whether the data are nucleotides is a separate question, which
// isDnaDistance answers.
bool distanceNeedsSitePatterns(uint32_t type) {
    return isDnaDistType(type);
}

// Since 999 is not resolved it falls outside the range and gives false; the callers in this source
// pass a type that is already resolved.
bool isRestSiteDistType(uint32_t type) {
    return type >= kDistUpholt && type <= kDistNeiLiFrag;
}

bool isStdDistance(uint32_t type, const DataInfo* data) {
    return data != nullptr && (data->blockFlags & kDataHasChars) && (type == kDistTotal || type == kDistMean);
}

int checkDistanceChange(CmdParam* param) {
    if (!cmdParamChanged(param)) return 0;
    const bool haveCharacters = (activeDataBlockFlags() & kDataHasChars) != 0;
    auto standard = [haveCharacters](int32_t type) {
        return haveCharacters && (type == kDistTotal || type == kDistMean);
    };
    // Compares two yes/no answers, not the types themselves. With characters, going from mean (2)
    // to JC (5) requests the preparation, while total (1) to mean (2) does not. Without characters
    // both answers are false and no change counts.
    if (standard(param->savedValue.i32) != standard(*static_cast<int32_t*>(param->variable)))
        setNeedParsPrep(kParsPrepFullRepack);
    return 0;
}

int isGammaDist(const DMatrix* dm, uint32_t type, DataInfo* data) {
    if (!hasNucleotideFlag(data) || !isDnaDistType(type)) return 0;
    // The type is not resolved at this point. A 999 can pass the test above through the current
    // setting, but it fails this range and gives 0. ML and LogDet are excluded as well.
    if (type < kDistJC || type > kDistCustom) return 0;
    return dm != nullptr && dm->rates == 1 ? 1 : -1;
}

int isInvarDist(const DMatrix* dm, uint32_t type, DataInfo* data) {
    if (!hasNucleotideFlag(data) || !isDnaDistType(type)) return 0;
    // Absolute differences (3) and ML (15) have no invariable-sites setting here; LogDet (16)
    // does, although it lies beyond the end of the range.
    if (!((type >= kDistP && type <= kDistCustom) || type == kDistLogDet)) return 0;
    return dm != nullptr && dist.pInvar > 0.0 ? 1 : -1;
}

int isTiTvDist(const DMatrix* dm, uint32_t type, DataInfo* data) {
    if (!hasNucleotideFlag(data) || !isDnaDistType(type)) return 0;
    // The gap between the two ranges is Tajima-Nei (7). setDistFlags and saveDistSettings leave
    // out the same type when they deal with subst.
    if (!((type >= kDistAbs && type <= kDistF81) || (type >= kDistK2P && type <= kDistCustom))) return 0;
    if (isRY(data)) return 0;
    return dm != nullptr && dm->subst != 0 ? dm->subst : -1;
}

// Prints through out, so the same report can go to another printf-like function. The objective,
// branch rule and measure are optional parts; the lines for DNA and restriction-site measures
// depend on the current type alone.
void showDistSettings(bool showObjective, bool showBranchRule, bool showMeasure,
                      int (*out)(const char* format, ...)) {
    if (out == nullptr) out = myprintf;
    if (showObjective) {
        char text[96];
        // The objective is tested before the weights because BME and ME hide them. Standard
        // weights with power 0 fall through to the last branch, as they amount to no weighting.
        if (dist.objective == kObjBME)
            strcpy_n(text, "balanced minimum evolution", sizeof text);
        else if (dist.objective == kObjME)
            strcpy_n(text, "minimum evolution", sizeof text);
        else if (dist.lsWts == kLsWtsUser)
            strcpy_n(text, "weighted least squares with user-supplied weights", sizeof text);
        else if (dist.lsWts == kLsWtsStd && dist.power != 0.0)
            snprintf(text, sizeof text, "weighted least squares with power=%.10g", dist.power);
        else if (dist.lsWts == kLsWtsExpo)
            snprintf(text, sizeof text, "weighted least squares using exponential weights with P'=%.10g",
                     dist.pexp);
        else
            strcpy_n(text, "unweighted least squares (power=0)", sizeof text);
        out("Objective function = %s\n", text);
        // With P'=0 each weight is exp(0) = 1, which is the unweighted fit.
        if (dist.lsWts == kLsWtsExpo && dist.pexp == 0.0)
            out("\n**** Note: Exponential weights with P'=0 is equivalent to unweighted least squares "
                "****\n\n");
    }
    if (showBranchRule) {
        if (dist.negBrLen == kNegProhibit) {
            out("Branch lengths constrained to nonnegative values\n");
        } else {
            out("Neg\bative branch lengths allowed");
            if (dist.negBrLen != kNegAllow)
                out(", but set to %s for tree-score calculation",
                    dist.negBrLen == kNegSetAbsVal ? "absolute value" : "zero");
            out("\n");
        }
    }
    if (showMeasure && dist.distance < 20) out("Distance measure = %s\n", distOutputStr[dist.distance]);
    DataInfo* data = activeDataInfo();
    const uint32_t type = dist.distance;
    if (isDnaDistance(type, data)) {
        const DMatrix* dm = gComputedDistances;
        // Whether an option applies is judged for the type the matrix was computed with, while the
        // values printed below come from the current settings. Without a matrix this is 999, for
        // which the gamma and invariable-sites tests give 0.
        const uint32_t recorded = dm != nullptr ? dm->type : kDistCurrent;
        if (type == kDistML) {
            // The likelihood settings report belongs to the likelihood models.
        } else {
            if (type == kDistCustom) {
                showSubstClass(dist.substClass, out);
                out("           Base frequencies: %s\n", dist.baseFreq == 0 ? "equal" : "empirical");
            }
            if (dist.subst == 1 || dist.subst == 2) {
                const int t = isTiTvDist(dm, recorded, data);
                const char* what = dist.subst == 1 ? "transversions" : "transitions";
                // Only 1 and 2 mean that the matrix was made from one kind of change; 0, -1 and
                // the ratio setting 3 lead to the "ignored" line.
                if (t == 1 || t == 2)
                    out("Estimating/counting %s only\n", what);
                else
                    out("Option for %s only ignored\n", what);
            }
            const bool invar = isInvarDist(dm, recorded, data) > 0;
            if (invar) {
                out("Pr\boportion of sites assumed to be invariable = %g; ", dist.pInvar);
                out("identical sites removed ");
                if (dist.removeFreq == 1)
                    out("in equal proportions for each base");
                else
                    out("proportionally to base frequencies estimated from %s",
                        dist.estFreq == 1 ? "constant sites only" : "all sites");
                out(" (distances represent mean number of substitutions over %s)\n",
                    dist.allSitesMean ? "all sites" : "variable sites only");
            }
            if (isGammaDist(dm, recorded, data) > 0)
                out("Ra\btes %sassumed to follow gamma distribution with shape parameter = %g\n",
                    invar ? "(for variable sites) " : "", dist.shape);
        }
    } else if (isRestSiteDistType(type)) {
        out("Length of recognition sequence = %d\n", dist.recSeqLen);
        if (dist.rates == 1)
            out("Ra\btes assumed to follow gamma distribution with shape parameter = %g\n", dist.shape);
    }
    if (type != kDistUser) showCStatusSummary(16, data, out);
}

// Takes the snapshot that setDistFlags compares later. The type is stored as given, and since the
// comparison uses a resolved type, a stored 999 would never match.
void saveDistSettings(DMatrix* dm, uint32_t type, DataInfo* data) {
    dm->type = type;
    dm->rates = dist.rates;
    dm->baseFreq = dist.baseFreq;
    // A subst setting that has no effect on this type or data is recorded as 0, so that isTiTvDist
    // does not report it as in force.
    dm->subst = (hasNucleotideFlag(data) && !isRY(data) && type >= kDistAbs && type <= kDistCustom &&
                 type != kDistTajNei)
                    ? dist.subst
                    : 0;
    std::memcpy(dm->substClass, dist.substClass, sizeof dm->substClass);
    dm->shape = dist.shape;
    dm->pInvar = dist.pInvar;
    dm->undefMult = dist.undefMult;
    dm->removeFreq = dist.removeFreq;
    dm->estFreq = dist.estFreq;
    dm->allSitesMean = dist.allSitesMean;
    dm->missDist = dist.missDist;
    dm->recSeqLen = dist.recSeqLen;
}

// The matrix stays valid while its recorded type and the settings that influence that type equal
// the current ones. This function can clear the validity but never sets it, and a user-supplied
// matrix (type 0) is never cleared.
void setDistFlags(DMatrix* dm, uint32_t type, DataInfo* data) {
    bool valid = type == kDistUser || areDistancesValid();
    const uint32_t t = resolveType(type);
    // A null dm makes valid false here, and every later access to dm sits behind a test of valid.
    if (valid) valid = dm != nullptr && dm->type == t;
    if (valid && hasNucleotideFlag(data) && isDnaDistType(t)) {
        if (t == kDistML) {
            valid = false; // the likelihood engine keeps no distances yet
        } else {
            valid =
                dm->rates == dist.rates && dm->missDist == dist.missDist && dm->undefMult == dist.undefMult;
            // The shape matters only under gamma rates, so changing it with equal rates keeps the
            // matrix.
            if (valid && t >= kDistJC && t <= kDistCustom && dist.rates == 1) valid = dm->shape == dist.shape;
            if (valid && t == kDistCustom)
                valid = dm->baseFreq == dist.baseFreq &&
                        std::memcmp(dm->substClass, dist.substClass, sizeof dm->substClass) == 0;
            if (valid && ((t >= kDistP && t <= kDistCustom) || t == kDistLogDet)) {
                valid = dm->pInvar == dist.pInvar;
                // With no invariable sites nothing is removed, so the three settings for removing
                // them are compared only for a positive proportion.
                if (valid && dist.pInvar > 0.0)
                    valid = dm->removeFreq == dist.removeFreq && dm->estFreq == dist.estFreq &&
                            dm->allSitesMean == dist.allSitesMean;
            }
            // Must be the same condition as in saveDistSettings. Tajima-Nei, for example, is
            // recorded with subst 0; comparing that with a current subst of 1 would throw away a
            // good matrix on each call.
            if (valid && !isRY(data) && t >= kDistAbs && t <= kDistCustom && t != kDistTajNei)
                valid = dm->subst == dist.subst;
        }
    } else if (valid && isRestSiteDistType(t)) {
        valid = dm->recSeqLen == dist.recSeqLen && dm->rates == dist.rates;
        if (valid && dist.rates == 1) valid = dm->shape == dist.shape;
    }
    if (!valid && type != kDistUser) {
        forgetLastTreeOptimized();
        setDistancesValid(false);
    }
}

bool isStandardDistanceOnData(const DataInfo* data) {
    // Character differences (total and mean) read the character types and
    // weights; every other type is independent of them.
    return data != nullptr && (data->blockFlags & kDataHasChars) != 0 &&
           (dist.distance == kDistTotal || dist.distance == kDistMean);
}
