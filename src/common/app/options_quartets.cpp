// Option declarations: quartet commands.  Puzzle (list 65), SVDQuartets
// (117, which includes QAge's list 120 and with it the quartet-data list
// 121), the ReadQMC command of QUARTETS blocks (119), QSearch (122), pASTRAL
// (128) and DConSeq (130).

#include "src/common/app/general_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/models/ml_options.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/trees/tree_buffer.h"
#include "src/experimental/dconseq.h"
#include "src/experimental/quartet_analyses.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/likelihood/likelihood_data.h"

namespace {

using namespace decl;

// Function options whose handlers come with later subsystems keep their value
// text here (see keepOptionTextHandler).
KeptOptionText gQAgeTheta;   // QAge `theta`: "estimate" or a real
// Backs the speciesTree declaration at the end of list 117, which needs an address to store into;
// no field of svdqOpt belongs to that option.
uint8_t gSpeciesTreeRetired; // SVDQuartets `speciesTree`: retired, always reset to no

// Passed in the slot where other declarations give their word table. Options of type kParamYesNo
// pass this null, while kParamTwoNames options such as qformat must supply their own two words.
constexpr const char* kYesNo = nullptr;
constexpr const char* kNoHelp = nullptr;

// Adds a heading entry that carries no value: everything after the type is zero or null, so there
// is no storage, default, handler or word table behind it.
void separator(const char* heading, const char* group, CmdParamList* list) {
    do_Separator(heading, group, kParamSeparator, 0, nullptr, nullptr, nullptr, nullptr, nullptr, list);
}

// List 65: Puzzle.
void declarePuzzle(CmdParamList* list) {
    // Mind the argument order in these calls: the Int, Bool, Flt and Seed forms take the group
    // first and the option name second, while the String and Fxn forms take the name first. Both
    // are plain strings, so a swapped pair still compiles.
    const char* g = "Puzzle";
    do_Int_Parm(g, "nPuzzles", kParamInt, P, &puzOpt.nPuzzles, 1000, nullptr, nullptr, kNoHelp, list);
    do_Seed_Parm(g, "seed", kParamSeed, P | X, &puzOpt.seed, 0, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "showTree", kParamYesNo, P, &puzOpt.showTree, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "grpFreq", kParamYesNo, P, &puzOpt.grpFreq, 1, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "cutoffPct", kParamInt, P, &puzOpt.cutoffPct, 5, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "useApproxLim", kParamYesNo, P, &puzOpt.useApproxLim, 1, nullptr, kYesNo, kNoHelp, list);
    do_String_Parm("treeFile", g, kParamLongText, Z, puzOpt.treeFile, nullptr, nullptr,
                   "<filename-for-treefile>", kNoHelp, list);
    // Pulls in the shared replace and append options instead of declaring them again; DConSeq
    // includes the same list, so a change there reaches both commands.
    includeCmdParamList(kListReplaceAppend, list);
    // Accepts an integer or one of the listed words. Word tables are runs of null-terminated
    // words: "none\0" is stored as the four letters and two nulls, one written out and one added
    // by the compiler, so the table ends in an empty word.
    do_Int_Parm(g, "dstatus", kParamIntOrWord, P, &puzOpt.dstatus, 0, nullptr, "none\0", kNoHelp, list);
    do_Bool_Parm(g, "minMemReq", kParamYesNo, H, &puzOpt.minMemReq, 0, outputUnsupportedMsg, kYesNo, kNoHelp,
                 list);
    // A two-way choice held in a Bool option but entered as words. The word table and the
    // constants for this field describe the same pair, so keep them in step when changing either.
    do_Bool_Parm(g, "penalties", kParamTwoNames, P | H, &puzOpt.penalties, kPenaltiesStrimmer, nullptr,
                 "Strimmer\0full\0", kNoHelp, list);
    do_Bool_Parm(g, "allowParEst", kParamYesNo, P | H, &puzOpt.allowParEst, 0, nullptr, kYesNo, kNoHelp,
                 list);
    do_Bool_Parm(g, "pref_saveToFile", kParamYesNo, P | S | H, &puzOpt.saveToFile, 0, nullptr, kYesNo,
                 kNoHelp, list);
}

// List 117: SVDQuartets.  `partition` is the older, hidden name of
// `taxpartition`; `bootstrap=yes` stands for standard.
void declareSvdQuartets(CmdParamList* list) {
    // The group string is the shortened "SVDQuart", not the full command name, so a search for
    // SVDQuartets will not find these entries.
    const char* g = "SVDQuart";
    do_Int_Parm(g, "evalQuartets", kParamEnum, P, &svdqOpt.evalQuartets, kSvdqEvalRandom, nullptr,
                "all\0random\0", kNoHelp, list);
    // A count declared as a real. Quartet counts soon outgrow a 32-bit int: 500 taxa give
    // 2,573,031,125 possible quartets, above the limit of 2,147,483,647.
    do_Flt_Parm(g, "nquartets", kParamReal, P, &svdqOpt.nquartets, 100000.0, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "preferAllQ", kParamYesNo, P, &svdqOpt.preferAllQ, 1, nullptr, kYesNo, kNoHelp, list);
    // Both spellings point at the same buffer, so they can never hold different names and readers
    // of the setting need to look at one field only.
    do_String_Parm("partition", g, kParamText, X | H, svdqOpt.taxpartition, nullptr, nullptr,
                   "<taxpartition-name>", kNoHelp, list);
    do_String_Parm("taxpartition", g, kParamText, X, svdqOpt.taxpartition, nullptr, nullptr,
                   "<taxpartition-name>", kNoHelp, list);
    do_Int_Parm(g, "treeInf", kParamEnum, P, &svdqOpt.treeInf, kSvdqTreeInfQFM, nullptr,
                "QFM\0curTrees\0none\0", kNoHelp, list);
    do_Seed_Parm(g, "seed", kParamSeed, P | X, &svdqOpt.seed, 0, nullptr, kNoHelp, list);
    // The three adjacent literals are joined by the compiler into a single word table. Adding a
    // comma between them would shift the later arguments, and the control bytes must stay directly
    // in front of the `yes` entry.
    do_Int_Parm(g, "bootstrap", kParamEnumYesNo, P | X, &svdqOpt.bootstrap, kSvdqBootNo, nullptr,
                "no\0standard\0multilocus\0"
                "\b\x01"
                "yes\0",
                kNoHelp, list);
    // Goes through a handler with its own storage rather than a field of svdqOpt, so code that
    // copies or resets only svdqOpt does not touch it. The same holds for nthreads below.
    do_Fxn_Parm("loci", g, kParamFxn, P, &gSvdqLoci, keepOptionTextFactoryHandler, nullptr,
                "<charpartition-name>", kNoHelp, list);
    do_Int_Parm(g, "nreps", kParamInt, P | kParamCount, &svdqOpt.nreps, 100, nullptr, nullptr, kNoHelp, list);
    // Separate from the QSearch option of the same name, which stores an integer in qopt.nthreads.
    // Setting one does not set the other.
    do_Fxn_Parm("nthreads", g, kParamFxn, P, &gSvdqThreads, readNthreadsParam, nullptr,
                "auto|<number-of-threads>", kNoHelp, list);
    do_String_Parm("mrpFile", g, kParamLongText, Z, svdqOpt.mrpFile, nullptr, nullptr,
                   "<species-outfile-name>", kNoHelp, list);
    do_String_Parm("qfile", g, kParamLongText, Z, svdqOpt.qfile, nullptr, nullptr, "<quartets-outfile-name>",
                   kNoHelp, list);
    do_Bool_Parm(g, "qformat", kParamTwoNames, P, &svdqOpt.qformat, kQFormatQMC, nullptr, "qmc\0qfm\0",
                 kNoHelp, list);
    // Declared singly because list 117 does not include the replace/append list directly. The
    // value lives in the global gReplaceFile, with applyReplaceOption as its apply function.
    do_Bool_Parm(g, "replace", kParamYesNo, N, &gReplaceFile, 0, applyReplaceOption, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "showScores", kParamYesNo, P, &svdqOpt.showScores, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "showSV", kParamYesNo, P, &svdqOpt.showSV, 0, nullptr, kYesNo, kNoHelp, list);
    do_String_Parm("treeFile", g, kParamLongText, Z, svdqOpt.treeFile, nullptr, nullptr,
                   "<filename-for-bootstrap-treefile>", kNoHelp, list);
    do_Bool_Parm(g, "treemodel", kParamTwoNames, P, &svdqOpt.treemodel, kTreeModelMSCoalescent, nullptr,
                 "mscoalescent\0shared\0", kNoHelp, list);
    do_Int_Parm(g, "forceRank", kParamInt, P, &svdqOpt.forceRank, 0, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "keepQuartets", kParamYesNo, P, &svdqOpt.keepQuartets, 0, nullptr, kYesNo, kNoHelp, list);
    // Any option added to QAge or to its nested quartet-data list also becomes an SVDQuartets
    // option, so check new names there against the ones declared here.
    includeCmdParamList(kListQAge, list);
    do_Bool_Parm(g, "plus2", kParamYesNo, P, &svdqOpt.plus2, 0, nullptr, kYesNo, kNoHelp, list);
    do_String_Parm("includeInAll", g, kParamText, N, svdqOpt.includeInAll, nullptr, nullptr,
                   "no|<taxon-id>|<partition-subset-name>", kNoHelp, list);
    separator("The following options are for experimental research and are not generally safe/useful", g,
              list);
    do_Int_Parm(g, "qweights", kParamEnum, P, &svdqOpt.qweights, kQWeightsNone, nullptr,
                "none\0reciprocal\0exponential\0", kNoHelp, list);
    do_Flt_Parm(g, "wtlambda", kParamReal, P, &svdqOpt.wtlambda, 1000.0, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "lakeInvar", kParamYesNo, P, &svdqOpt.lakeInvar, 0, nullptr, kYesNo, kNoHelp, list);
    do_String_Parm("frobDFile", g, kParamLongText, Z, svdqOpt.frobDFile, nullptr, nullptr,
                   "<filename-for-Frobenius-dists>", kNoHelp, list);
    // This entry and the next three have a pref_ prefix in the option name that their svdqOpt
    // fields lack, as pref_saveToFile does in Puzzle. Search for both spellings when tracing one.
    do_Bool_Parm(g, "pref_saveQrtFile", kParamYesNo, P | S | H, &svdqOpt.saveQrtFile, 0, nullptr, kYesNo,
                 kNoHelp, list);
    do_Bool_Parm(g, "pref_saveMrpFile", kParamYesNo, P | S | H, &svdqOpt.saveMrpFile, 0, nullptr, kYesNo,
                 kNoHelp, list);
    do_Bool_Parm(g, "pref_saveBtrFile", kParamYesNo, P | S | H, &svdqOpt.saveBtrFile, 0, nullptr, kYesNo,
                 kNoHelp, list);
    do_Bool_Parm(g, "pref_writeFrobD", kParamYesNo, P | S | H, &svdqOpt.writeFrobD, 0, nullptr, kYesNo,
                 kNoHelp, list);
    // Retired: sets nothing; its apply function explains the replacement.
    do_Bool_Parm(g, "speciesTree", kParamYesNo, H, &gSpeciesTreeRetired, 0, showSpeciesTreeDeprecated, kYesNo,
                 kNoHelp, list);
}

// List 119: the ReadQMC command of a QUARTETS block.
void declareReadQmc(CmdParamList* list) {
    // Stored in qopt, the same settings object that lists 121 and 122 fill.
    do_String_Parm("file", "ReadQMC", kParamLongText, Z, qopt.qmcFile, nullptr, nullptr,
                   "<quartets-filename>", kNoHelp, list);
}

// List 120: QAge (with the quartet-data options of list 121).  `theta`
// stands for `userTheta` and `estTheta`, which only the settings store sees.
void declareQAge(CmdParamList* list) {
    const char* g = "QAge";
    do_Int_Parm(g, "method", kParamEnum, P, &qAgeOpt.method, kQAgePseudolike, nullptr,
                "pseudolike\0moments4\0ML4\0", kNoHelp, list);
    do_Fxn_Parm("theta", g, kParamFxn, P, &gQAgeTheta, readThetaValue, nullptr, "<real-value>|estimate",
                kNoHelp, list);
    // With the defaults here estTheta is 1 while userTheta still holds 0.1, so a nonzero userTheta
    // alone does not show that a value was entered.
    do_Flt_Parm(g, "userTheta", kParamReal, P | S | H, &qAgeOpt.userTheta, 0.1, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "estTheta", kParamYesNo, P | S | H, &qAgeOpt.estTheta, 1, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "sitePatProb", kParamEnum, P, &qAgeOpt.sitePatProb, kSitePatExpectedBL, nullptr,
                "expectedBL\0MonteCarlo\0ExactJC\0", kNoHelp, list);
    do_Int_Parm(g, "nlociForMC", kParamInt, P, &qAgeOpt.nlociForMC, 100000, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "poolJC", kParamYesNo, P, &qAgeOpt.poolJC, 1, nullptr, kYesNo, kNoHelp, list);
    do_Flt_Parm(g, "pseudocount", kParamReal, P | H, &qAgeOpt.pseudocount, 0.5, nullptr, kNoHelp, list);
    includeCmdParamList(kListQuartetData, list);
}

// List 121: ambiguous states in quartet data.
void declareQuartetData(CmdParamList* list) {
    // Kept in qopt rather than qAgeOpt, although QAge and SVDQuartets take this option in through
    // their includes.
    do_Bool_Parm("QDataOpts", "ambigs", kParamTwoNames, P, &qopt.ambigs, kAmbigsDistribute, nullptr,
                 "missing\0distribute\0", kNoHelp, list);
}

// List 122: QSearch.
void declareQSearch(CmdParamList* list) {
    const char* g = "QSearch";
    do_Int_Parm(g, "method", kParamEnum, P, &qopt.method, kQMethodQFM, nullptr, "QFM\0WO\0BS\0QJ\0QMC\0",
                kNoHelp, list);
    // Has the same type as bootstrap in SVDQuartets, but its table has no `yes` entry.
    do_Int_Parm(g, "localSearch", kParamEnumYesNo, P, &qopt.localSearch, kQLocalNone, nullptr,
                "none\0NNI\0SPR\0TBR\0", kNoHelp, list);
    do_Int_Parm(g, "qwtHashThresh", kParamInt, P, &qopt.qwtHashThresh, 1024, nullptr, nullptr, kNoHelp, list);
    // The default is the second word of the table, so it is not safe to assume that the first word
    // is the default.
    do_Int_Parm(g, "qfmPtn", kParamEnum, P | H, &qopt.qfmPtn, kQfmPtnA, nullptr, "Reaz\0A\0B\0C\0", kNoHelp,
                list);
    // The one string option in these lists with a default text, "qmc"; the others pass null in
    // that position.
    do_String_Parm("qmcExec", g, kParamLongText, P, qopt.qmcExec, "qmc", nullptr,
                   "<shell-command-to-invoke-QMC>", kNoHelp, list);
    do_Bool_Parm(g, "qmcOutput", kParamYesNo, P, &qopt.qmcOutput, 1, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "maxSplitsB", kParamIntOrWord, P | H, &qopt.maxSplitsB, 500, nullptr, "unlimited\0",
                kNoHelp, list);
    do_Bool_Parm(g, "woAddSeq", kParamTwoNames, P, &qopt.woAddSeq, kWoAddDynamic, nullptr,
                 "dynamic\0random\0", kNoHelp, list);
    do_Bool_Parm(g, "woShowRandom", kParamYesNo, P, &qopt.woShowRandom, 0, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "nreps", kParamInt, P | kParamCount, &qopt.nreps, 100, nullptr, nullptr, kNoHelp, list);
    do_Seed_Parm(g, "seed", kParamSeed, P | X, &qopt.seed, 0, nullptr, kNoHelp, list);
    // forceReinitML sits in the apply-function slot, so this option does more than store a number.
    do_Int_Parm(g, "nthreads", kParamIntOrWord, P, &qopt.nthreads, 0, forceReinitML, "auto\0", kNoHelp, list);
    do_Bool_Parm(g, "bsHash", kParamYesNo, P | H, &qopt.bsHash, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "slowTBR", kParamYesNo, P | H, &qopt.slowTBR, 0, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "reconLimit", kParamInt, P | H, &qopt.reconLimit, 6, nullptr, nullptr, kNoHelp, list);
    // Reaz comes last here but first in the qfmPtn table, so the two word tables are not
    // interchangeable.
    do_Int_Parm(g, "qfmIter", kParamEnum, P | H, &qopt.qfmIter, kQfmIterNew, nullptr, "new\0old\0Reaz\0",
                kNoHelp, list);
}

// List 128: pASTRAL.  The tree list is shared with Astral.
void declarePastral(CmdParamList* list) {
    const char* g = "Pastral";
    // The only option here with no flags and no usage text. Its storage, gTreeListOptionText, is
    // not private to this command.
    do_Fxn_Parm("trees", g, kParamFxn, 0, &gTreeListOptionText, keepOptionTextHandler, nullptr, nullptr,
                kNoHelp, list);
    do_Bool_Parm(g, "showTree", kParamYesNo, P, &pastralOpt.showTree, 1, nullptr, kYesNo, kNoHelp, list);
}

// List 130: DConSeq.  Its output file name is the score-file name.
void declareDConSeq(CmdParamList* list) {
    const char* g = "DConSeq";
    // Only the text of the partition name is kept at this point, in gDConSeqPartition; dconOpt has
    // no part in it.
    do_Fxn_Parm("partition", g, kParamFxn, X, &gDConSeqPartition, keepOptionTextHandler, nullptr,
                "<charpartition-name>", kNoHelp, list);
    do_Bool_Parm(g, "showSubsets", kParamYesNo, P, &dconOpt.showSubsets, 0, nullptr, kYesNo, kNoHelp, list);
    // Writes into sfopt, so a name given here replaces whatever name the score-file settings held.
    do_String_Parm("outFile", g, kParamLongText, Z, sfopt.name, nullptr, nullptr, "<output-filename>",
                   kNoHelp, list);
    includeCmdParamList(kListReplaceAppend, list);
}

} // namespace

// The only function visible outside this file; the per-list functions sit in the unnamed
// namespace. A new quartet list needs its own declare function and a case here. Lists 120 and 121
// have cases of their own even though other lists include them, because each is declared by its
// id.
void declareQuartetOptions(int listId, CmdParamList* list) {
    switch (listId) {
    case kListPuzzle:
        declarePuzzle(list);
        break;
    case kListSVDQuartets:
        declareSvdQuartets(list);
        break;
    case kListReadQmc:
        declareReadQmc(list);
        break;
    case kListQAge:
        declareQAge(list);
        break;
    case kListQuartetData:
        declareQuartetData(list);
        break;
    case kListQSearch:
        declareQSearch(list);
        break;
    case kListPAstral:
        declarePastral(list);
        break;
    case kListDConSeq:
        declareDConSeq(list);
        break;
    // An id that belongs to no quartet command leaves the list unchanged and reports nothing, so a
    // forgotten case shows up only as missing options.
    default:
        break;
    }
}
