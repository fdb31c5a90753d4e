// Option declarations: Set (list 24) and the setting lists it shares with
// other commands: rooting (8), replacing and appending output files (9, 10),
// character-matrix layout (11, 41), search status (12, 13), the tree-buffer
// size (16), NEXUS input and output (17), tree diagrams (18 to 21), warnings
// and errors (22), storing what trees carry (23), and Quit (101).

#include "src/common/app/factory_settings.h"
#include "src/common/app/general_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criteria.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/cmd/tokenizer.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_settings.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree_settings.h"
#include "zek/base/random.h"
#include "zek/console/console_io.h"
#include "zek/io/hooks.h"
#include "zek/io/log_file.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

// The default mode's copy (general_settings.h), which its dialog edits too.
bool gDefaultModeOption = false;

namespace {

using namespace decl;

// Settings that other modules keep behind functions.  The options bind to
// these copies, refreshed from the real state each time the list is declared
// (so they are saved with the true values); the apply functions hand a change
// on.
int32_t gPauseOption = 0;

// The retired `initSeeds`: read, reported and set back to 0.
int32_t gRetiredInitSeeds = 0;

// The setter runs just when cmdParamChanged reports a change, so a row that was not changed leaves
// the mode alone. The result is 0 either way, which means that this function does not refuse a
// value.
int defaultModeChanged(CmdParam* param) {
    if (cmdParamChanged(param)) setDefaultMode(gDefaultModeOption);
    return 0;
}

// A width of -1 fails the bound and gives 1 without reaching cmdSetOutputWidth; a width of 0
// passes and is handed on like any other number.
int applyOutputWidth(CmdParam* param) {
    if (checkIntAtLeast(param, 0) != 0) return 1; // 0 is "auto"
    // The i32 member is read because outwidth is an integer row. applyFlushLog reads the byte
    // member, its row being yes/no. The member has to match the kind of row the function is
    // attached to.
    return cmdSetOutputWidth(param->savedValue.i32);
}

// Lower bounds of integer settings: a negative number of seconds, or a tree
// buffer of no trees, is refused rather than stored.
int atLeastZero(CmdParam* param) {
    // Used by dStatus, where -1 is refused and 0 is accepted.
    return checkIntAtLeast(param, 0);
}
int atLeastOne(CmdParam* param) {
    // Used by autoInc, where 0 is refused along with negative numbers: an increase of no trees
    // would make no room.
    return checkIntAtLeast(param, 1);
}
int applyMaxtrees(CmdParam* param) {
    // The bound comes first so that handleMaxtreesChg does not see a size below 1. For maxtrees=0
    // the result is 1 at once; for maxtrees=1 the handler runs and its result decides.
    return checkIntAtLeast(param, 1) != 0 ? 1 : handleMaxtreesChg(param);
}

int applyFlushLog(CmdParam* param) {
    // The comparison turns the stored byte into a plain true or false before it is passed on.
    return doFlushParm(param->savedValue.byte != 0);
}

// No value names: yes/no options.
constexpr const char* kYesNo = nullptr;
// Names in an unnamed namespace belong to one source file. That is why kYesNo, kNoHelp and
// separator can exist under the same names among the search options without clashing at link time.
constexpr const char* kNoHelp = nullptr;

// Adds a heading row, so it has to be called ahead of the rows that the heading introduces.
void separator(const char* heading, const char* group, CmdParamList* list) {
    do_Separator(heading, group, kParamSeparator, 0, nullptr, nullptr, nullptr, nullptr, nullptr, list);
}

// List 8: rooting of unrooted trees for output.
constexpr const char* kRootMethodHelp =
    "Selects method to be used for rooting unrooted trees for output.\n\nrootMethod=outgroup\tRoot using "
    "currently defined outgroup\nrootMethod=lundberg\tRoot using Lundberg method (location where a taxon "
    "matching the current 'ancStates' definition would connect to an unrooted "
    "tree)\nrootMethod=midpoint\tRoot "
    "at the midpoint of the longest path between any pair of taxa, with branch lengths optimized according "
    "to "
    "current optimality criterion (or user-defined branch lengths)\n\nThe default is 'outgroup' rooting.  "
    "This "
    "option is ignored if trees are already rooted.\n";
// As the texts tell the user, outRoot and forcePolytomy divide the cases between them. With three
// outgroup taxa outRoot applies; with a single one forcePolytomy does. Neither matters unless
// rootMethod is outgroup.
constexpr const char* kOutRootHelp =
    "Specifies how to root unrooted trees when more than one outgroup taxon is present.\n\noutRoot=polytomy\t"
    "Root tree with basal polytomy and monophyletic ingroup\noutRoot=paraphyletic\tRoot tree with outgroup "
    "paraphyletic with respect to ingroup\noutRoot=monophyletic\tRoot tree with outgroup as a monophyletic "
    "sister group to ingroup\n\nThis option is relevant only when outgroup rooting is in effect.  The "
    "default "
    "is outRoot=polytomy.\n";
// The defaults quoted in the three rooting texts (outgroup, polytomy, no) repeat those passed in
// declareRooting, so a new default has to be written in both places.
constexpr const char* kForcePolytomyHelp =
    "forcePolytomy=yes\tUnrooted trees are rooted using a basal polytomy when a single outgroup taxon is "
    "present.\nforcePolytomy=no\tUnrooted trees are rooted with a monophyletic ingroup when a single "
    "outgroup "
    "taxon is present.\n\nThis option is relevant only when outgroup rooting is in effect.  The default is "
    "forcePolytomy=no.\n";

// The three rows share forceReopt as their callback, so a change to the rooting gets the same
// follow-up whichever option made it.
void declareRooting(CmdParamList* list) {
    const char* g = "Rooting";
    do_Int_Parm(g, "rootMethod", kParamEnum, P, &rooting.rootMethod, kRootOutgroup, forceReopt,
                "outgroup\0lundberg\0midpoint\0", kRootMethodHelp, list);
    do_Int_Parm(g, "outRoot", kParamEnum, P, &rooting.outRoot, kOutRootPolytomy, forceReopt,
                "polytomy\0paraphyletic\0monophyletic\0", kOutRootHelp, list);
    do_Bool_Parm(g, "forcePolytomy", kParamYesNo, P, &rooting.forcePolytomy, 0, forceReopt, kYesNo,
                 kForcePolytomyHelp, list);
}

// List 9: replacing an output file that exists.
void declareReplace(CmdParamList* list) {
    // List 49 includes this row directly and list 82 gets it through list 10, so those commands
    // share the one gReplaceFile flag. The row has no group of its own.
    do_Bool_Parm(nullptr, "replace", kParamYesNo, N, &gReplaceFile, 0, applyReplaceOption, kYesNo, kNoHelp,
                 list);
}

// List 10: replacing or appending.
void declareReplaceAppend(CmdParamList* list) {
    // Taking replace from list 9 keeps its applyReplaceOption callback; append is stored without
    // one.
    includeCmdParamList(kListReplace, list);
    do_Bool_Parm(nullptr, "append", kParamYesNo, N, &gAppendToFile, 0, nullptr, kYesNo, kNoHelp, list);
}

// List 11: layout of character-matrix output.
void declareCharMatrix(CmdParamList* list) {
    const char* g = "CharMat";
    do_Bool_Parm(g, "cmLabels", kParamYesNo, P, &cmFmt.cmLabels, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "cmShowEq", kParamYesNo, P, &cmFmt.cmShowEq, 1, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "cmColWidth", kParamInt, P, &cmFmt.cmColWidth, 1, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "cmCstatus", kParamYesNo, P, &cmFmt.cmCstatus, 0, nullptr, kYesNo, kNoHelp, list);
}

// List 41: ShowMatrix.
void declareShowMatrix(CmdParamList* list) {
    // The variable lies in cmFmt beside the layout settings, but the row has its own group,
    // "ShowMatrix". The layout rows of list 11 keep "CharMat", and a command can include them
    // without this one.
    do_Bool_Parm("ShowMatrix", "showExcluded", kParamYesNo, P, &cmFmt.showExcluded, 0, nullptr, kYesNo,
                 kNoHelp, list);
    includeCmdParamList(kListCharMatrix, list);
}

// List 12: status display during searches.  The console reports every 60
// seconds by default.
void declareSearchStatus(CmdParamList* list) {
    const char* g = "Stat";
    do_Bool_Parm(g, "statusWin", kParamYesNo, P, &srch.statusWin, 1, nullptr, kYesNo, kNoHelp, list);
    // BandB, AllTrees and HSearch include this list and Set gets it through list 13, so an
    // interval given to one of them is the value the others find. The word "none" is accepted
    // besides a number, and atLeastZero refuses negative numbers.
    do_Int_Parm(g, "dStatus", kParamIntOrWord, P, &srch.dStatus, 60, atLeastZero, "none\0", kNoHelp, list);
}

// List 13: status, closing of the status window, notification at the end.
void declareSearchEnd(CmdParamList* list) {
    const char* g = "Search";
    // Search commands include list 12 itself and so do not get autoClose and notifyBeep, which are
    // added here for Set.
    includeCmdParamList(kListSearchStatus, list);
    do_Bool_Parm(g, "autoClose", kParamYesNo, P, &srch.autoClose, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "notifyBeep", kParamYesNo, P, &zek_io.notifyBeep, 0, nullptr, kYesNo, kNoHelp, list);
}

// List 16: size of the tree buffer.
void declareMaxtrees(CmdParamList* list) {
    const char* g = "Search";
    // The size goes through applyMaxtrees, which can refuse it or pass it to the handler. Code
    // that assigned treeInfo.maxtrees directly would skip both steps.
    do_Int_Parm(g, "maxtrees", kParamInt, P, &treeInfo.maxtrees, 100, applyMaxtrees, nullptr, kNoHelp, list);
    do_Int_Parm(g, "increase", kParamEnumYesNo, P, &treeInfo.increase, kIncreasePrompt, nullptr,
                "no\0prompt\0auto\0", kNoHelp, list);
    do_Int_Parm(g, "autoInc", kParamInt, P, &treeInfo.autoInc, 100, atLeastOne, nullptr, kNoHelp, list);
}

// List 17: NEXUS input and output.
void declareNexus(CmdParamList* list) {
    const char* g = "Nexus";
    // Three choices need an integer enumeration. The two-word rows that follow use yes/no
    // variables, so a third word in one of them would mean changing the type of the field as well
    // as the table.
    do_Int_Parm(g, "allDigLab", kParamEnum, P, &nexOpt.allDigLab, kAllDigWarn, nullptr,
                "prohibit\0warn\0noWarn\0", kNoHelp, list);
    do_Bool_Parm(g, "allowPunct", kParamYesNo, P, &nexOpt.allowPunct, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "nexusBlocks", kParamTwoNames, P, &nexOpt.nexusBlocks, 0, nullptr, "data\0taxaChar\0",
                 kNoHelp, list);
    do_Bool_Parm(g, "taxlabMatch", kParamTwoNames, P, &nexOpt.taxlabMatch, 1, nullptr, "relaxed\0strict\0",
                 kNoHelp, list);
    // This row and hashComments are the two in the list with a callback; the others are simply
    // stored. Setting these two fields by other means would bypass the change functions.
    do_Bool_Parm(g, "underscores", kParamTwoNames, P, &nexOpt.underscores, 0, changeUndscSetting,
                 "convert\0keep\0", kNoHelp, list);
    do_Bool_Parm(g, "hashComments", kParamYesNo, P, &nexOpt.hashComments, 0, changeHashCommentsSetting,
                 kYesNo, kNoHelp, list);
}

// Lists 18 to 20: semigraphics, compressed diagrams, taxon numbers.
void declareSemigraphics(CmdParamList* list) {
    // A list of a single row, like the two that follow, so that a command can include it without
    // the other diagram options.
    do_Bool_Parm("DrawTree", "semiGraph", kParamYesNo, P, &outInfo.semiGraph, 0, nullptr, kYesNo, kNoHelp,
                 list);
}
void declareTreeCompress(CmdParamList* list) {
    // Reconstruct and MPRSets include this row alone, while Set reaches it through list 21.
    do_Bool_Parm(
        "DrawTree", "tCompress", kParamYesNo, P, &treeDraw.tCompress, 0, nullptr, kYesNo,
        "If 'tCompress=yes' is requested, resulting tree diagrams are drawn in \"compressed\" format, "
        "with one line per tip\n",
        list);
}
void declareTaxonNumbers(CmdParamList* list) {
    do_Bool_Parm("DrawTree", "showTaxNum", kParamYesNo, P, &treeDraw.showTaxNum, 0, nullptr, kYesNo, kNoHelp,
                 list);
}

// List 21: tree diagrams.
void declareTreeDrawing(CmdParamList* list) {
    const char* g = "DrawTree";
    // The one-row lists are placed between this list's own rows, which gives the order semiGraph,
    // tOrder, tCompress, showTaxNum, taxLabels.
    includeCmdParamList(kListSemigraphics, list);
    do_Int_Parm(g, "tOrder", kParamEnum, P, &treeDraw.tOrder, kTOrderStandard, nullptr,
                "standard\0right\0left\0alphabet\0", kNoHelp, list);
    includeCmdParamList(kListTreeCompress, list);
    includeCmdParamList(kListTaxonNumbers, list);
    do_Bool_Parm(g, "taxLabels", kParamTwoNames, P, &treeDraw.taxLabels, 0, nullptr, "truncate\0full\0",
                 kNoHelp, list);
}

// List 22: warnings and error handling.
void declareWarnings(CmdParamList* list) {
    // The rows write to two records: the warnings to wrng, and stopping and beeping to zek_io.
    // warnTFileNoData is the one row here that starts switched off.
    const char* g = "WarnErr";
    do_Bool_Parm(g, "warnReset", kParamYesNo, P, &wrng.warnReset, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "warnTree", kParamYesNo, P, &wrng.warnTree, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "warnTSave", kParamYesNo, P, &wrng.warnTSave, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "warnBlkName", kParamYesNo, P, &wrng.warnBlkName, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "warnRoot", kParamYesNo, P, &wrng.warnRoot, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "warnRedef", kParamYesNo, P, &wrng.warnRedef, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "warnTFileNoData", kParamYesNo, P, &wrng.warnTFileNoData, 0, nullptr, kYesNo, kNoHelp,
                 list);
    do_Bool_Parm(g, "errorStop", kParamYesNo, P, &zek_io.errorStop, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "errorBeep", kParamYesNo, P, &zek_io.errorBeep, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "queryBeep", kParamYesNo, P, &zek_io.queryBeep, 1, nullptr, kYesNo, kNoHelp, list);
}

// List 23: storing branch lengths and weights that trees carry when read.
void declareTreeStore(CmdParamList* list) {
    const char* g = "Store";
    // Both rows have a callback of their own, storeBrlensParm and storeTreeWtsParm, so a change to
    // either does more than set the flag in getr.
    do_Bool_Parm(g, "storeBrLens", kParamYesNo, P, &getr.storeBrLens, 1, storeBrlensParm, kYesNo, kNoHelp,
                 list);
    do_Bool_Parm(g, "storeTreeWts", kParamYesNo, P, &getr.storeTreeWts, 1, storeTreeWtsParm, kYesNo, kNoHelp,
                 list);
}

// List 24: Set.  The console build has neither the tree-plot options nor
// `dropMode`, lists `fLock`, and adds `pause` after `outwidth`.
void declareSet(CmdParamList* list) {
    const char* g = "Settings";
    // Has to run before the rows are declared. It also overwrites an edit of gDefaultModeOption
    // that has not yet been passed to setDefaultMode. The comparison turns the integer result into
    // a bool.
    gDefaultModeOption = inDefaultMode() != 0;
    // Until the list is first declared, gPauseOption holds its initial 0 and not the console's
    // real mode.
    gPauseOption = getConsolePauseMode();

    separator("Optimality criterion, general search settings, etc.", g, list);
    // criterionInfo is attached as the callback, so choosing a criterion involves more than
    // storing gCriterion.
    do_Int_Parm(g, "criterion", kParamEnum, P, &gCriterion, kCriterionParsimony, criterionInfo,
                "parsimony\0likelihood\0distance\0", kNoHelp, list);
    includeCmdParamList(kListMaxtrees, list);
    // The variable bound here is a dummy, so a number from an old command does not reach
    // rngSettings.
    do_Int_Parm(g, "initSeeds", kParamIntOrWord, H, &gRetiredInitSeeds, 0, outputUnsupportedMsg, "clock\0",
                kNoHelp, list);
    // Declared on its own because list 5 would bring `enforce` along with it. The record and the
    // handler are those of list 5, so a change to that row is needed here too.
    do_Fxn_Parm("constraints", g, kParamFxn, 0, &conInfo, getConstrName, nullptr, "<constraint-name>",
                kNoHelp, list);
    includeCmdParamList(kListSearchEnd, list);

    separator("Options for Nexus file input/output", g, list);
    includeCmdParamList(kListNexus, list);

    separator("Options for tree rooting and input/output", g, list);
    includeCmdParamList(kListRooting, list);
    includeCmdParamList(kListTreeStore, list);

    separator("Warning/error settings", g, list);
    includeCmdParamList(kListWarnings, list);

    separator("Options for matrix output", g, list);
    // List 41 includes list 11, so this line also gives Set the layout options of group "CharMat".
    includeCmdParamList(kListShowMatrix, list);

    separator("Options for tree drawing", g, list);
    includeCmdParamList(kListTreeDrawing, list);

    separator("Miscellaneous settings", g, list);
    do_Bool_Parm(g, "monitor", kParamYesNo, P, &outInfo.monitor, 1, nullptr, kYesNo, kNoHelp, list);
    // The callback passes the new state on through doFlushParm; setting logFile.flushLog alone
    // would leave that out.
    do_Bool_Parm(g, "flushLog", kParamYesNo, P, &logFile.flushLog, 0, applyFlushLog, kYesNo, kNoHelp, list);
    // Held in 32 bits by the data-block reader: an enumeration of two names.
    do_Int_Parm(g, "dataStorage", kParamEnum, P, &dataParam.dataStorage, 1, nullptr, "full\0compact\0",
                kNoHelp, list);
    // Binds the copy refreshed at the top of this function. The real mode changes in
    // defaultModeChanged, and not when the value is stored here.
    do_Bool_Parm(g, "defaultMode", kParamYesNo, 0, &gDefaultModeOption, 0, defaultModeChanged, kYesNo,
                 kNoHelp, list);
    do_Bool_Parm(g, "showAbbrev", kParamYesNo, P, &cmdOpt.showAbbrev, 0, nullptr, kYesNo, kNoHelp, list);
    // The word "auto" belongs to the value 0, which is why applyOutputWidth has to let 0 through.
    do_Int_Parm(g, "outwidth", kParamIntOrWord, N, &outInfo.outWidth, 0, applyOutputWidth, "auto\0", kNoHelp,
                list);
    // Works like defaultMode: the row edits a copy, and pauseModeChanged passes the choice on to
    // the console.
    do_Int_Parm(g, "pause", kParamEnumYesNo, 0, &gPauseOption, 0, pauseModeChanged, "no\0silent\0beep\0msg\0",
                kNoHelp, list);
    do_Bool_Parm(g, "fLock", kParamYesNo, P, &zek_io.fLock, 1, nullptr, kYesNo, kNoHelp, list);
    // This option and randExp are both kept in rngSettings but need different rows: three
    // generators take an integer enumeration, two methods fit in a yes/no variable. The order of
    // the names is tied to the constants used as values, such as kRNGKiss, so a new name must not
    // be slipped in without regard to them.
    do_Int_Parm(g, "rng", kParamEnum, P | H, &rngSettings.kind, kRNGKiss, nullptr, "legacy\0KISS\0PCG\0",
                kNoHelp, list);
    do_Bool_Parm(g, "randExp", kParamTwoNames, P | H, &rngSettings.expMethod, kRandExpZiggurat, nullptr,
                 "inversion\0ziggurat\0", kNoHelp, list);
    // msTaxa, opt and stepMatrix repeat rows of PSet: the same fields, defaults, callbacks and
    // names, with different flags. The name tables are separate literals, so a change to one has
    // to be copied to the other.
    do_Int_Parm(g, "msTaxa", kParamEnum, H, &pars.msTaxa, 0, forceFullRepack,
                "uncertain\0polymorph\0variable\0", kNoHelp, list);
    do_Int_Parm(g, "opt", kParamEnum, H, &pars.opt, 0, forceReopt, "accTran\0delTran\0minF\0", kNoHelp, list);
    // Adds includeAnc and ancStates, which PSet offers as well.
    includeCmdParamList(kListAncestor, list);
    do_Int_Parm(g, "stepMatrix", kParamEnum, P | H, &pars.stepMatrix, 2, forceFullRepack,
                "obsOnly\0allStates\0threePlus1\0", kNoHelp, list);
    // There is no variable and no list of values; the name stays known, and giving it leads to
    // ignoreNowObsolete.
    do_Fxn_Parm("ignore", g, kParamFxn, H, nullptr, ignoreNowObsolete, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "allowEnd", kParamYesNo, P | H, &gAllowEndAbbrev, 1, nullptr, kYesNo, kNoHelp, list);
    // This name and the next two share notifyOptionGone and store nothing, so commands that still
    // use them are met by that handler.
    do_Fxn_Parm("visNotif", g, kParamFxn, H, nullptr, notifyOptionGone, nullptr, nullptr, kNoHelp, list);
    do_Fxn_Parm("checkEvts", g, kParamFxn, H, nullptr, notifyOptionGone, nullptr, nullptr, kNoHelp, list);
    do_Fxn_Parm("background", g, kParamFxn, H, nullptr, notifyOptionGone, nullptr, nullptr, kNoHelp, list);
}

// List 101: Quit.
void declareQuit(CmdParamList* list) {
    // Binds the same wrng.warnTSave as list 22, with the same default but in group "Quit".
    // Switching the warning off here therefore switches it off for the Set option too.
    do_Bool_Parm("Quit", "warnTSave", kParamYesNo, P, &wrng.warnTSave, 1, nullptr, kYesNo, kNoHelp, list);
}

} // namespace

// Picks the function that fills the list with this id, and leaves the list as it was for an id
// without a case. Lists reach one another by id: Set includes list 13, for example, which includes
// list 12. A list added above therefore needs a case here before another can include it. The ids
// for Set and Quit have the prefix kOptList, unlike the others.
void declareSetOptions(int listId, CmdParamList* list) {
    switch (listId) {
    case kListRooting:
        declareRooting(list);
        break;
    case kListReplace:
        declareReplace(list);
        break;
    case kListReplaceAppend:
        declareReplaceAppend(list);
        break;
    case kListCharMatrix:
        declareCharMatrix(list);
        break;
    case kListSearchStatus:
        declareSearchStatus(list);
        break;
    case kListSearchEnd:
        declareSearchEnd(list);
        break;
    case kListMaxtrees:
        declareMaxtrees(list);
        break;
    case kListNexus:
        declareNexus(list);
        break;
    case kListSemigraphics:
        declareSemigraphics(list);
        break;
    case kListTreeCompress:
        declareTreeCompress(list);
        break;
    case kListTaxonNumbers:
        declareTaxonNumbers(list);
        break;
    case kListTreeDrawing:
        declareTreeDrawing(list);
        break;
    case kListWarnings:
        declareWarnings(list);
        break;
    case kListTreeStore:
        declareTreeStore(list);
        break;
    case kOptListSet:
        declareSet(list);
        break;
    case kListShowMatrix:
        declareShowMatrix(list);
        break;
    case kOptListQuit:
        declareQuit(list);
        break;
    default:
        break;
    }
}
