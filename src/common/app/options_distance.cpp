// Option declarations: distance commands.  The clustering methods (60) with
// NJ (61) and UPGMA (62), StarDecomp (63), DSet (90), DScores (91), PairDiff
// (92) and SaveDist (93).

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/distance/show_dist.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/data/data_utils.h"

namespace {

using namespace decl;

// No value names: yes/no options.
constexpr const char* kYesNo = nullptr;
// Fills the help argument of the option declarations below, which keeps it distinct from the other
// null arguments in the same call, such as an absent apply function or value list.
constexpr const char* kNoHelp = nullptr;

// A value list is a run of names, each closed by a zero byte, and a name's position is its value:
// systematic is 0 and random is 1. The literal's own terminator adds one more zero byte, which
// leaves an empty name at the end. Code that treats this as an ordinary C string sees only
// "systematic".
constexpr const char* kTieNames = "systematic\0random\0";
constexpr const char* kDSetHeading = "The following 'DSet' options are also available";

// Adds a heading between options. No variable, value names or apply function go with it, so the
// flags are 0 and the other pointers null; only the heading, the group and the place in the list
// matter.
void separator(const char* heading, const char* group, CmdParamList* list) {
    do_Separator(heading, group, kParamSeparator, 0, nullptr, nullptr, nullptr, nullptr, nullptr, list);
}

// List 60: clustering methods, ending with the DSet options.
void declareClustering(CmdParamList* list) {
    const char* g = "Cluster";
    // Boolean, integer, real and seed declarations take the group first and then the keyword,
    // while string and function declarations take the keyword first. Both are plain C strings, so
    // the compiler accepts them swapped.
    do_Bool_Parm(g, "BioNJ", kParamYesNo, P, &clust.BioNJ, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "showTree", kParamYesNo, P, &clust.showTree, 1, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "breakTies", kParamEnum, P, &clust.breakTies, kTiesSystematic, nullptr, kTieNames, kNoHelp,
                list);
    do_Seed_Parm(g, "tieSeed", kParamSeed, P | X, &clust.tieSeed, 0, nullptr, kNoHelp, list);
    do_String_Parm("treefile", g, kParamLongText, Z, gTreefileName, nullptr, nullptr,
                   "<filename-for-treefile>", kNoHelp, list);
    do_Bool_Parm(g, "pref_saveFile", kParamYesNo, P | S | H, &clust.writeTreeFile, 0, nullptr, kYesNo,
                 kNoHelp, list);
    includeCmdParamList(kListReplaceAppend, list);
    do_Bool_Parm(g, "brLens", kParamYesNo, P, &clust.brLens, 0, nullptr, kYesNo, kNoHelp, list);
    separator(kDSetHeading, g, list);
    // The DSet entries bind to the global dist settings, here and in DScores alike. A distance
    // option given on either command therefore changes the value that the other one finds.
    includeCmdParamList(kListDSet, list);
}

// List 63: StarDecomp.
void declareStarDecomp(CmdParamList* list) {
    // The group and both keywords match those of the clustering list, but the values go to
    // starDcmp instead of clust. Setting a tie seed for one command leaves the other command's
    // seed alone.
    const char* g = "Cluster";
    do_Int_Parm(g, "breakTies", kParamEnum, P, &starDcmp.breakTies, kTiesSystematic, nullptr, kTieNames,
                kNoHelp, list);
    do_Seed_Parm(g, "tieSeed", kParamSeed, P | X, &starDcmp.tieSeed, 0, nullptr, kNoHelp, list);
}

// List 90: DSet.  The six class numbers are the settings-store form of
// `class`; the last five options are retired (DSet notes their use).
void declareDSet(CmdParamList* list) {
    const char* g = "DSet";
    // The names come from distCmdStr, defined elsewhere. Their order has to agree with the
    // numbering that kDistP belongs to, because the position of a name becomes the stored value.
    do_Int_Parm(g, "distance", kParamEnum, P, &dist.distance, kDistP, checkDistanceChange, distCmdStr,
                kNoHelp, list);
    // Five options here use forceReopt as apply function: objective, lsWts, power, pexp and
    // negBrLen. The others have their own check or none, so choose deliberately when copying a
    // line.
    do_Int_Parm(g, "objective", kParamEnum, P, &dist.objective, kObjLsFit, forceReopt, "lsFit\0BME\0ME\0",
                kNoHelp, list);
    do_Int_Parm(g, "lsWts", kParamEnum, P, &dist.lsWts, kLsWtsStd, forceReopt, "std\0expo\0user\0", kNoHelp,
                list);
    do_Flt_Parm(g, "power", kParamReal, P, &dist.power, 0.0, forceReopt, kNoHelp, list);
    do_Flt_Parm(g, "pexp", kParamReal, P, &dist.pexp, 0.0, forceReopt, kNoHelp, list);
    do_Flt_Parm(g, "pInvar", kParamReal, P, &dist.pInvar, 0.0, checkPinvarValue, kNoHelp, list);
    do_Int_Parm(g, "rates", kParamEnum, P, &dist.rates, 0, nullptr, "equal\0gamma\0", kNoHelp, list);
    do_Flt_Parm(g, "shape", kParamReal, P, &dist.shape, 0.5, checkGammaShapeValue, kNoHelp, list);
    do_Int_Parm(g, "removeFreq", kParamEnum, P, &dist.removeFreq, 0, nullptr, "proportional\0equal\0",
                kNoHelp, list);
    do_Int_Parm(g, "estFreq", kParamEnum, P, &dist.estFreq, 0, nullptr, "all\0constant\0", kNoHelp, list);
    do_Bool_Parm(g, "allSitesMean", kParamYesNo, P, &dist.allSitesMean, 1, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "subst", kParamEnum, P, &dist.subst, 0, nullptr, "all\0tv\0ti\0tratio\0", kNoHelp, list);
    do_Int_Parm(g, "recSeqLen", kParamInt, P, &dist.recSeqLen, 6, nullptr, nullptr, kNoHelp, list);
    do_Fxn_Parm("class", g, kParamFxn, 0, dist.substClass, readDnaDistClass, nullptr,
                "(<cAC><cAG><cAT><cCG><cCT><cGT>", kNoHelp, list);
    // The order of these keywords is the index into dist.substClass: at i = 4, "cCT" is bound to
    // substClass[4]. Reordering the names would silently attach stored class numbers to other
    // substitution types. All six start at 0, which puts every type in one class.
    static constexpr const char* kClassKeywords[6] = {"cAC", "cAG", "cAT", "cCG", "cCT", "cGT"};
    for (int i = 0; i < 6; ++i)
        do_Int_Parm(g, kClassKeywords[i], kParamInt, P | S | H, &dist.substClass[i], 0, nullptr, nullptr,
                    kNoHelp, list);
    do_Int_Parm(g, "baseFreq", kParamEnum, P, &dist.baseFreq, 1, nullptr, "equal\0empirical\0", kNoHelp,
                list);
    do_Int_Parm(g, "missDist", kParamEnum, P, &dist.missDist, 0, nullptr, "infer\0ignore\0", kNoHelp, list);
    do_Int_Parm(g, "negBrLen", kParamEnum, P, &dist.negBrLen, kNegSetZero, forceReopt,
                "prohibit\0allow\0setZero\0setAbsVal\0", kNoHelp, list);
    do_Flt_Parm(g, "undefMult", kParamReal, P, &dist.undefMult, 2.0, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "dCollapse", kParamYesNo, P, &dist.dCollapse, 0, nullptr, kYesNo, kNoHelp, list);
    // The setting holds a position and not the number typed: the name "1" is stored as 0 and
    // "nbranches" as 1.
    do_Int_Parm(g, "psdk", kParamEnum, P, &dist.psdk, kPsdKNBranches, nullptr, "1\0nbranches\0", kNoHelp,
                list);
    do_Int_Parm(g, "psdAddK", kParamInt, P, &dist.psdAddK, 0, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "precision", kParamInt, P, &dist.precision, 5, nullptr, nullptr, kNoHelp, list);
    // sMaxPass and the maxPass entry at the end share felsMaxPasses, just as delta and sDelta
    // share felsMaxDelta. They are alternative spellings of one setting, so if both are given, the
    // one written last decides.
    do_Int_Parm(g, "sMaxPass", kParamInt, H, &felsMaxPasses, 0, nullptr, nullptr, kNoHelp, list);
    do_Flt_Parm(g, "delta", kParamReal, H, &felsMaxDelta, 0.0, nullptr, kNoHelp, list);
    do_Flt_Parm(g, "sDelta", kParamReal, H, &felsMaxDelta, 0.0, nullptr, kNoHelp, list);
    do_Int_Parm(g, "logIter", kParamEnumYesNo, H, &lsIterProg, 0, nullptr, "no\0yes\0", kNoHelp, list);
    do_Int_Parm(g, "maxPass", kParamInt, H, &felsMaxPasses, 0, nullptr, nullptr, kNoHelp, list);
}

// List 91: DScores.
void declareDScores(CmdParamList* list) {
    const char* g = "DScores";
    separator("Score-output options", g, list);
    includeCmdParamList(kListTreeScores, list);
    do_Bool_Parm(g, "lsDetails", kParamYesNo, P, &dist.lsDetails, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "pplot", kParamYesNo, P, &dist.pplot, 0, nullptr, kYesNo, kNoHelp, list);
    do_String_Parm("designFile", g, kParamLongText, Z, dist.designFile, nullptr, nullptr,
                   "<filename-for-design-matrix>", kNoHelp, list);
    do_Bool_Parm(g, "pref_writeDsgn", kParamYesNo, P | S | H, &dist.pref_writeDsgn, 0, nullptr, kYesNo,
                 kNoHelp, list);
    do_String_Parm("expDistFile", g, kParamLongText, Z, dist.expDistFile, nullptr, nullptr,
                   "<filename-for-exp-dist-matrix>", kNoHelp, list);
    do_Bool_Parm(g, "pref_writeExpD", kParamYesNo, P | S | H, &dist.pref_writeExpD, 0, nullptr, kYesNo,
                 kNoHelp, list);
    separator(kDSetHeading, g, list);
    includeCmdParamList(kListDSet, list);
}

// List 92: PairDiff.
void declarePairDiff(CmdParamList* list) {
    const char* g = "PairDiff";
    do_Bool_Parm(g, "shortFmt", kParamYesNo, P, &pairDiff.shortFmt, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "longFmt", kParamYesNo, P, &pairDiff.longFmt, 1, nullptr, kYesNo, kNoHelp, list);
}

// List 93: SaveDist.
void declareSaveDist(CmdParamList* list) {
    const char* g = "SaveDist";
    do_Int_Parm(g, "format", kParamEnum, P, &saveDist.format, kDistFmtOneColumn, nullptr,
                "oneColumn\0tabText\0Nexus\0PHYLIP\0RelPHYLIP\0", kNoHelp, list);
    do_Fxn_Parm("file", g, kParamFxn, X, &gDistancesFile, getDistancesFlnam, nullptr, "<export-filename>",
                kNoHelp, list);
    do_Int_Parm(g, "triangle", kParamEnum, P, &saveDist.triangle, kTriangleLower, nullptr,
                "lower\0upper\0both\0", kNoHelp, list);
    do_Bool_Parm(g, "diagonal", kParamYesNo, P, &saveDist.diagonal, 0, nullptr, kYesNo, kNoHelp, list);
    // This is a boolean with two value names in place of yes and no, hence kParamTwoNames and a
    // names argument where the yes/no options pass kYesNo.
    do_Bool_Parm(g, "undefined", kParamTwoNames, P, &saveDist.undefined, 0, nullptr, "twiceMax\0asterisk\0",
                 kNoHelp, list);
    do_Int_Parm(g, "ndecimals", kParamInt, P, &saveDist.ndecimals, 8, nullptr, nullptr, kNoHelp, list);
    includeCmdParamList(kListReplaceAppend, list);
}

} // namespace

// Adds the options of one list to the caller's list. An id that has no case here adds nothing and
// reports nothing, so a new distance list needs both a declaring function and a case.
void declareDistanceOptions(int listId, CmdParamList* list) {
    switch (listId) {
    case kListClustering:
        declareClustering(list);
        break;
    case kListNJ: // NJ
        // NJ is the clustering list with the constraint options placed before it; UPGMA takes the
        // clustering list alone. An option added to declareClustering therefore reaches both
        // commands.
        includeCmdParamList(kListConstraints, list);
        includeCmdParamList(kListClustering, list);
        break;
    case kListUPGMA: // UPGMA
        includeCmdParamList(kListClustering, list);
        break;
    case kListStarDecomp:
        declareStarDecomp(list);
        break;
    case kListDSet:
        declareDSet(list);
        break;
    case kListDScores:
        declareDScores(list);
        break;
    case kListPairDiff:
        declarePairDiff(list);
        break;
    case kListSaveDist:
        declareSaveDist(list);
        break;
    default:
        break;
    }
}
