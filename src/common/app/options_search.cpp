// Option declarations: parsimony and tree-search commands.  The constraint
// options of searches (lists 5 to 7), ancestors and multiple parsimony trees
// (14, 15), the score limit and watcher files (47, 48), the frequency
// distribution of scores (49), BandB (50), AllTrees (51), HSearch (52),
// Reconstruct (79), MPRSets (80), the output of tree scores (82), PSet (83)
// and PScores (84).

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/search/constraints.h"
#include "src/common/search/search_commands.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree_command_settings.h"

namespace {

using namespace decl;

// No value names: yes/no options.
constexpr const char* kYesNo = nullptr;
// Stands for "no help text" in the rows below; a row with a text of its own passes a named string
// instead.
constexpr const char* kNoHelp = nullptr;

// The names form one literal, separated by NULs. The explicit last \0 and the literal's own
// terminator together leave an empty name at the end, which marks where the table stops; dropping
// that \0 would lose the mark. Read as a plain C string, the table is just "no". Lists 15 and 83
// both bind pars.collapse, and sharing this table keeps their names in the same order.
constexpr const char* kCollapseNames = "no\0maxBrlen\0minBrlen\0ambEqual\0";
// Histogram is the first name here, because there is no "none". The table for `fd` in AllTrees
// starts with "none" and has histogram second. The two options have separate fields and separate
// default constants, kFdHistogram and kExactFdHistogram, which must not be swapped.
constexpr const char* kFdTypeNames = "histogram\0barChart\0";
constexpr const char* kConstraintName = "<constraint-name>";
constexpr const char* kAncStatesName = "<ancstates-name>";
constexpr const char* kScoreFileName = "<filename-for-scores>";
// What the tree-list handler accepts.
constexpr const char* kTreeListValues = "# | all | (#-#) | (# ...)";

// The 20 quoted in this text repeats the default that declareFreqDist passes for fdClasses; change
// both together.
constexpr const char* kFdClassesHelp =
    "Use 'fdClasses=<n>' to specifify the number of classes used for histogram output (default <n>=20).\n";
constexpr const char* kFdFileHelp = "If 'fdFile=<filename>' is issued, data for the frequency distribution "
                                    "is written to the file <filename>.\n";
constexpr const char* kExSearchScoreFileHelp = "Use 'scoreFile=<filename>' to save scores for each evaluated "
                                               "tree to file <filename> (the setting of this "
                                               "option does not persist between commands).\n";

// A negative parsimony threshold or Goloboff K is refused before the
// owners' own apply functions see it.
int applyParsThreshold(CmdParam* param) {
    // The bound is tested first, and the conditional leaves forceAltParsPrep uncalled when it
    // fails. A threshold of -1 gives 1 at once; a threshold of 0 passes, and whatever
    // forceAltParsPrep returns becomes the result.
    return checkIntAtLeast(param, 0) != 0 ? 1 : forceAltParsPrep(param);
}
int applyGoloboffK(CmdParam* param) {
    // Same order of steps as for the threshold. A value of 0 gets past this bound, so the verdict
    // on it lies with checkGoloboffK.
    return checkIntAtLeast(param, 0) != 0 ? 1 : checkGoloboffK(param);
}

// A heading has no variable, callback or value names to offer, so the five pointer arguments
// before the list stay null.
void separator(const char* heading, const char* group, CmdParamList* list) {
    do_Separator(heading, group, kParamSeparator, 0, nullptr, nullptr, nullptr, nullptr, nullptr, list);
}

// List 5: topological constraints of searches.
void declareConstraints(CmdParamList* list) {
    const char* g = "Constr";
    do_Bool_Parm(g, "enforce", kParamYesNo, P | X, &srch.enforce, 0, nullptr, kYesNo, kNoHelp, list);
    // do_Fxn_Parm and do_String_Parm take the option name first and the group second, the reverse
    // of do_Bool_Parm above. Both are plain strings, so swapping them would still compile. Set
    // declares a row with the same conInfo and the same getConstrName, so both places work on one
    // record.
    do_Fxn_Parm("constraints", g, kParamFxn, 0, &conInfo, getConstrName, nullptr, kConstraintName, kNoHelp,
                list);
}

// List 6: loose convexity of constraints.
void declareLooseConvex(CmdParamList* list) {
    // Uses the group "Constr" like lists 5 and 7, so the rows of the three lists stay in one group
    // when list 7 joins them.
    do_Int_Parm("Constr", "looseConvex", kParamIntOrNo, P | H, &srch.looseConvex, 0, nullptr, nullptr,
                kNoHelp, list);
}

// List 7: the constraint options of searches.
void declareSearchConstraints(CmdParamList* list) {
    // Puts enforce and constraints ahead of converse, with looseConvex after it. BandB, AllTrees
    // and HSearch include list 7, so a row added here, or to list 5 or 6, turns up in those three
    // commands.
    includeCmdParamList(kListConstraints, list);
    do_Bool_Parm("Constr", "converse", kParamYesNo, 0, &srch.converse, 0, nullptr, kYesNo, kNoHelp, list);
    includeCmdParamList(kListLooseConvex, list);
}

// List 14: ancestors in parsimony analyses.
void declareAncestor(CmdParamList* list) {
    // Binds the same srch.includeAnc as the PSet row of this name. Both pass forceFullRepack, so a
    // change gets the same follow-up from either command; keep the two callbacks alike.
    do_Bool_Parm(nullptr, "includeAnc", kParamYesNo, H, &srch.includeAnc, 0, forceFullRepack, kYesNo, kNoHelp,
                 list);
    // No variable is bound, so whatever happens to the value happens inside getAncStParm.
    do_Fxn_Parm("ancStates", nullptr, kParamFxn, H, nullptr, getAncStParm, nullptr, kAncStatesName, kNoHelp,
                list);
}

// List 15: multiple parsimony trees and collapsing of branches.  `mulPars` is
// the old name of `mulTrees`.
void declareMulPars(CmdParamList* list) {
    // Reaches the field that `mulTrees` in list 47 also sets. BandB and HSearch include both
    // lists, so they accept either name; AllTrees includes this list without list 47 and so has
    // the old name alone.
    do_Bool_Parm(nullptr, "mulPars", kParamYesNo, H, &srch.mulTrees, 0, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(nullptr, "collapse", kParamEnumYesNo, H, &pars.collapse, 0, nullptr, kCollapseNames, kNoHelp,
                list);
    // Commands that include list 15 get includeAnc and ancStates through this line, without naming
    // list 14 themselves.
    includeCmdParamList(kListAncestor, list);
}

// List 47: score limit and multiple trees.
void declareKeep(CmdParamList* list) {
    const char* g = "Search";
    // The variable is shared with the `keep` row that AllTrees declares for itself, so a limit
    // given to one search is the value the other searches find.
    do_Flt_Parm(g, "keep", kParamRealOrNo, P | X, &srch.keep, 0.0, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "mulTrees", kParamYesNo, P, &srch.mulTrees, 1, nullptr, kYesNo, kNoHelp, list);
    includeCmdParamList(kListWriteCurTree, list);
}

// List 48: writing the current tree during a search.
void declareWriteCurTree(CmdParamList* list) {
    do_Bool_Parm("AllSearch", "writeCurTree", kParamYesNo, P, &srch.writeCurTree, 0, nullptr, kYesNo, kNoHelp,
                 list);
}

// List 49: frequency distribution of tree scores.  `file` is a second name
// of `fdFile`.
void declareFreqDist(CmdParamList* list) {
    const char* g = "FD";
    do_Int_Parm(g, "fdClasses", kParamInt, P, &fdopt.fdClasses, 20, nullptr, nullptr, kFdClassesHelp, list);
    do_String_Parm("fdFile", g, kParamLongText, Z, fdopt.fdFile, nullptr, nullptr, "<freq-distrib-filename>",
                   kFdFileHelp, list);
    do_String_Parm("file", g, kParamLongText, H | Z, fdopt.fdFile, nullptr, nullptr, nullptr, kNoHelp, list);
    // AllTrees ends up with two rows called pref_saveToFile: this one, for fdopt in group "FD",
    // and its own, for sfopt in group "ExSearch". The groups tell them apart and must stay
    // different.
    do_Bool_Parm(g, "pref_saveToFile", kParamYesNo, P | S | H, &fdopt.saveToFile, 0, nullptr, kYesNo, kNoHelp,
                 list);
    includeCmdParamList(kListReplace, list);
}

// List 50: BandB.
void declareBandB(CmdParamList* list) {
    const char* g = "BandB";
    do_Flt_Parm(g, "upBound", kParamReal, P | X, &bbex.upBound, 0.0, nullptr, kNoHelp, list);
    // Brings in keep and mulTrees, and writeCurTree through the nested list 48.
    includeCmdParamList(kListKeep, list);
    includeCmdParamList(kListSearchConstraints, list);
    do_Bool_Parm(g, "fdOnly", kParamYesNo, P, &srch.fdOnly, 0, nullptr, kYesNo, kNoHelp, list);
    // BandB splits the choice in two: fdOnly is a yes/no switch, and fdType picks the form of the
    // output. AllTrees has a single `fd` option with "none" as an extra name, stored in another
    // field.
    do_Int_Parm(g, "fdType", kParamEnum, P, &bbex.fdType, kFdHistogram, nullptr, kFdTypeNames, kNoHelp, list);
    includeCmdParamList(kListFreqDist, list);
    // The order of names differs from that of addSeq in HSearch: furthest is first here and fifth
    // there. The fields, in bbex and hs, are separate too, so a number from one must not be used
    // for the other.
    do_Int_Parm(g, "addSeq", kParamEnum, P, &bbex.addSeq, kExactFurthest, nullptr,
                "furthest\0asIs\0simple\0maxMini\0kMaxMini\0", kNoHelp, list);
    includeCmdParamList(kListSearchStatus, list);
    includeCmdParamList(kListMulPars, list);
}

// List 51: AllTrees.
void declareAllTrees(CmdParamList* list) {
    const char* g = "ExSearch";
    // Declared directly, because list 47 would bring mulTrees and writeCurTree along with it.
    do_Flt_Parm(g, "keep", kParamRealOrNo, P | X, &srch.keep, 0.0, nullptr, kNoHelp, list);
    includeCmdParamList(kListSearchConstraints, list);
    // Shares sfopt.name with the scoreFile row of list 82, but has its own group and a help text
    // saying that the setting does not persist between commands.
    do_String_Parm("scoreFile", g, kParamLongText, Z, sfopt.name, nullptr, nullptr, kScoreFileName,
                   kExSearchScoreFileHelp, list);
    do_Int_Parm(g, "fd", kParamEnumYesNo, P, &bbex.fd, kExactFdHistogram, nullptr,
                "none\0histogram\0barChart\0", kNoHelp, list);
    includeCmdParamList(kListFreqDist, list);
    includeCmdParamList(kListSearchStatus, list);
    includeCmdParamList(kListMulPars, list);
    do_Bool_Parm(g, "pref_saveToFile", kParamYesNo, P | S | H, &sfopt.saveToFile, 0, nullptr, kYesNo, kNoHelp,
                 list);
}

// List 52: HSearch.  `chuckLen` is the old name of `chuckScore`.
void declareHSearch(CmdParamList* list) {
    const char* g = "HSearch";
    // The names run from no swapping to the widest neighbourhood: NNI rearrangements are a subset
    // of those of SPR, and these of TBR. The default therefore tries the most rearrangements per
    // tree, at the highest cost in time.
    do_Int_Parm(g, "swap", kParamEnumYesNo, P, &hs.swap, kSwapTBR, nullptr, "none\0NNI\0SPR\0TBR\0", kNoHelp,
                list);
    do_Bool_Parm(g, "ecr", kParamYesNo, P | H, &hs.ecr, 0, nullptr, kYesNo, kNoHelp, list);
    includeCmdParamList(kListKeep, list);
    includeCmdParamList(kListSearchConstraints, list);
    do_Int_Parm(g, "reconLimit", kParamIntOrWord, P, &hs.reconLimit, 8, nullptr, "infinity\0no\0", kNoHelp,
                list);
    do_Int_Parm(g, "nchuck", kParamInt, P, &hs.nchuck, 0, nullptr, nullptr, kNoHelp, list);
    // `chuckLen` at the end of this list binds the same field with the same value type and
    // default; keep the two rows alike.
    do_Flt_Parm(g, "chuckScore", kParamRealOrNo, P | X, &hs.chuckScore, 0.0, nullptr, kNoHelp, list);
    // The string of forms is text for the user and not a NUL-separated table; getStarterOptions
    // does the parsing. A range such as 3-7 fits the last form. A new form needs a change in the
    // handler as well as in this text.
    do_Fxn_Parm("start", g, kParamFxn, P | N, &gStarterOptionText, getStarterOptions, nullptr,
                "stepwise|NJ|current|<tree-number>[-<tree-number>]", kNoHelp, list);
    do_Int_Parm(g, "addSeq", kParamEnum, P, &hs.addSeq, kAddSeqSimple, nullptr,
                "simple\0closest\0asIs\0random\0furthest\0", kNoHelp, list);
    do_Int_Parm(g, "nreps", kParamInt, P | kParamCount, &hs.nreps, 10, nullptr, nullptr, kNoHelp, list);
    do_Seed_Parm(g, "rseed", kParamSeed, P | X, &hs.rseed, 0, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "rstatus", kParamYesNo, P, &hs.rstatus, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "saveReps", kParamYesNo, P, &hs.saveReps, 0, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "refTax", kParamInt, P, &hs.refTax, 0, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "hold", kParamIntOrNo, P, &hs.hold, 1, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "nbest", kParamIntOrWord, P, &hs.nbest, 0, nullptr, "all\0no\0", kNoHelp, list);
    do_Bool_Parm(g, "allSwap", kParamYesNo, P, &hs.allSwap, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "useNonMin", kParamYesNo, P, &hs.useNonMin, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "steepest", kParamYesNo, P, &hs.steepest, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "abortRep", kParamYesNo, P, &hs.abortRep, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "retain", kParamYesNo, N, &hs.retain, 0, nullptr, kYesNo, kNoHelp, list);
    includeCmdParamList(kListSearchStatus, list);
    // Two words stand in for yes and no, and the choice is kept in a yes/no variable. A third word
    // would need an enumeration row and a different field type. The value addSeq is not the option
    // addSeq above, which has names of its own.
    do_Bool_Parm(g, "randomize", kParamTwoNames, P, &hs.randomize, kRandomizeAddSeq, nullptr,
                 "addSeq\0trees\0", kNoHelp, list);
    do_Int_Parm(g, "timeLimit", kParamIntOrWord, P, &hs.timeLimit, 0, nullptr, "none\0", kNoHelp, list);
    do_Int_Parm(g, "rearrLimit", kParamIntOrWord, P, &hs.rearrLimit, 0, nullptr, "none\0", kNoHelp, list);
    do_Bool_Parm(g, "limitPerRep", kParamYesNo, P, &hs.limitPerRep, 0, nullptr, kYesNo, kNoHelp, list);
    includeCmdParamList(kListMulPars, list);
    do_Flt_Parm(g, "chuckLen", kParamRealOrNo, H, &hs.chuckScore, 0.0, nullptr, kNoHelp, list);
}

// Lists 79 and 80: Reconstruct and MPRSets; only Reconstruct has `opt`.
void declareReconstruct(CmdParamList* list, bool withOpt) {
    // The rows declared here pass no group, while tCompress arrives from list 20's neighbours with
    // its own group, "DrawTree".
    includeCmdParamList(kListTreeCompress, list);
    // The bound variable holds text. A value such as all or (1-5) goes to keepOptionTextHandler,
    // and nothing here turns it into tree numbers.
    do_Fxn_Parm("trees", nullptr, kParamFxn, 0, &gTreeList1stText, keepOptionTextHandler, nullptr,
                kTreeListValues, kNoHelp, list);
    // Writes pars.opt, which PSet and Set change too, and passes forceReopt as they do. One stored
    // number serves the three tables, so their names must keep the same order; they differ just in
    // capital letters.
    if (withOpt)
        do_Int_Parm(nullptr, "opt", kParamEnum, H, &pars.opt, 0, forceReopt, "AccTran\0DelTran\0MinF\0",
                    kNoHelp, list);
}

// List 82: output of tree scores.
void declareTreeScores(CmdParamList* list) {
    const char* g = "TreeScores";
    do_Bool_Parm(g, "sortTrees", kParamYesNo, P | N, &gSortTreesByScore, 0, nullptr, kYesNo, kNoHelp, list);
    do_String_Parm("scoreFile", g, kParamLongText, Z, sfopt.name, nullptr, nullptr, kScoreFileName, kNoHelp,
                   list);
    // List 10 offers both replace and append, whereas the frequency distribution of list 49 takes
    // replace alone.
    includeCmdParamList(kListReplaceAppend, list);
    do_Bool_Parm(g, "displayOut", kParamYesNo, P | N, &sfopt.displayOut, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "pref_saveToFile", kParamYesNo, P | S | H, &sfopt.saveToFile, 0, nullptr, kYesNo, kNoHelp,
                 list);
}

// List 83: PSet.
void declarePSet(CmdParamList* list) {
    // Most rows name the follow-up that a change needs: forceFullRepack for msTaxa, stepMatrix and
    // includeAnc, forceReopt for opt and gUninf, and forceAltParsPrep for goloboff and gPeeWee,
    // reached for threshold through applyParsThreshold. A setting that is offered in another list
    // must take its callback along, or a change made there would skip that work.
    const char* g = "PSet";
    do_Int_Parm(g, "collapse", kParamEnumYesNo, P, &pars.collapse, kCollapseMaxBrlen, nullptr, kCollapseNames,
                kNoHelp, list);
    do_Int_Parm(g, "msTaxa", kParamEnum, P, &pars.msTaxa, 0, forceFullRepack,
                "uncertain\0polymorph\0variable\0", kNoHelp, list);
    do_Int_Parm(g, "opt", kParamEnum, P, &pars.opt, 0, forceReopt, "accTran\0delTran\0minF\0", kNoHelp, list);
    do_Int_Parm(g, "stepMatrix", kParamEnum, P, &pars.stepMatrix, 2, forceFullRepack,
                "obsOnly\0allStates\0threePlus1\0", kNoHelp, list);
    do_Bool_Parm(g, "includeAnc", kParamYesNo, P, &srch.includeAnc, 0, forceFullRepack, kYesNo, kNoHelp,
                 list);
    do_Fxn_Parm("ancStates", g, kParamFxn, 0, nullptr, getAncStParm, nullptr, kAncStatesName, kNoHelp, list);
    do_Int_Parm(g, "threshold", kParamIntOrWord, P, &pars.threshold, 0, applyParsThreshold, "none\0", kNoHelp,
                list);
    do_Bool_Parm(g, "goloboff", kParamYesNo, P, &pars.goloboff, 0, forceAltParsPrep, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "gK", kParamInt, P, &pars.gK, 2, applyGoloboffK, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "gUninf", kParamTwoNames, P, &pars.gUninf, 0, forceReopt, "exclude\0include\0", kNoHelp,
                 list);
    do_Bool_Parm(g, "gPeeWee", kParamYesNo, P, &pars.gPeeWee, 0, forceAltParsPrep, kYesNo, kNoHelp, list);
    // The callback here is invalidateLenBound, which no other row of this list uses.
    do_Bool_Parm(g, "minForFit", kParamTwoNames, P, &pars.minForFit, 0, invalidateLenBound,
                 "minLength\0range\0", kNoHelp, list);
    do_Int_Parm(g, "gapMode", kParamEnum, P, &pars.gapMode, 0, gapModeChange, "missing\0newState\0", kNoHelp,
                list);
}

// List 84: PScores.  `total` is a second name of `overall`.
void declarePScores(CmdParamList* list) {
    const char* g = "PScores";
    // Of the yes/no rows down to `means`, this one and TL start at 1 and the others at 0, so these
    // two are what a plain PScores asks for.
    do_Bool_Parm(g, "overall", kParamYesNo, P, &pars.overall, 1, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "single", kParamEnumYesNo, P, &pars.single, 0, nullptr, "no\0var\0all\0", kNoHelp, list);
    do_Bool_Parm(g, "range", kParamYesNo, P, &pars.range, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "TL", kParamYesNo, P, &pars.TL, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "CI", kParamYesNo, P, &pars.CI, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "RI", kParamYesNo, P, &pars.RI, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "RC", kParamYesNo, P, &pars.RC, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "HI", kParamYesNo, P, &pars.HI, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "Gfit", kParamYesNo, P, &pars.Gfit, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "compatibility", kParamYesNo, P, &pars.compatibility, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "cmpList", kParamYesNo, P, &pars.cmpList, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "KHTest", kParamYesNo, P, &pars.KHTest, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "nonparamTest", kParamYesNo, P, &pars.nonparamTest, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "testDetails", kParamYesNo, P, &pars.testDetails, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "means", kParamYesNo, P, &pars.means, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "total", kParamYesNo, H, &pars.overall, 0, nullptr, kYesNo, kNoHelp, list);
    includeCmdParamList(kListTreeScores, list);
    // The heading has to be added before list 83 is included, since it introduces the rows that
    // follow it.
    separator("The following 'PSet' options are also available", g, list);
    // These rows bind the same variables as in PSet itself, callbacks included, so a setting given
    // to PScores also changes what PSet holds.
    includeCmdParamList(kListPSet, list);
}

} // namespace

// Picks the function that fills the list with this id. An id without a case falls to default,
// which adds no rows and reports nothing, so a new list that lacks its case here would just come
// out empty. Some ids included above, such as kListReplace, kListSearchStatus and
// kListTreeCompress, have their cases in declareSetOptions instead.
void declareSearchOptions(int listId, CmdParamList* list) {
    switch (listId) {
    case kListConstraints:
        declareConstraints(list);
        break;
    case kListLooseConvex:
        declareLooseConvex(list);
        break;
    case kListSearchConstraints:
        declareSearchConstraints(list);
        break;
    case kListAncestor:
        declareAncestor(list);
        break;
    case kListMulPars:
        declareMulPars(list);
        break;
    case kListKeep:
        declareKeep(list);
        break;
    case kListWriteCurTree:
        declareWriteCurTree(list);
        break;
    case kListFreqDist:
        declareFreqDist(list);
        break;
    case kListBandB:
        declareBandB(list);
        break;
    case kListAllTrees:
        declareAllTrees(list);
        break;
    case kListHSearch:
        declareHSearch(list);
        break;
    // Reconstruct and MPRSets share one function; the flag alone decides whether `opt` is added.
    case kListReconstruct:
        declareReconstruct(list, true);
        break;
    case kListMPRSets:
        declareReconstruct(list, false);
        break;
    case kListTreeScores:
        declareTreeScores(list);
        break;
    case kListPSet:
        declarePSet(list);
        break;
    case kListPScores:
        declarePScores(list);
        break;
    default:
        break;
    }
}
