// Option declarations: consensus, resampling and tree-comparison commands.
// Agree (list 46), the options shared by Bootstrap and Jackknife (53) and
// their own (54, 55), Bootstrap (56), Jackknife (57), the resampling dialog
// (58), HomPart (59), Permute (64), TreeDist (76), ConTree (81) and SumTrees
// (107).
//
// Several settings have a second, hidden keyword kept so that old command
// files still read (`cutoff` for `percent`, `file` for `treeFile`, ...); the
// two declarations are bound to the same variable.

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/consensus/resampling.h"
#include "src/common/consensus/consensus_settings.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraints.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/output.h"

namespace {

using namespace decl;

// The buffers reach the option code as bare char pointers, so their sizes are lost on the way.
// This check ties them to the length that kParamLongText implies; a new file name option needs its
// buffer added here.
static_assert(sizeof agree.treefile == kParamLongTextSize && sizeof btjkOpt.treeFile == kParamLongTextSize &&
                  sizeof tdOpt.file == kParamLongTextSize && sizeof conOpt.treeFile == kParamLongTextSize &&
                  sizeof sumTrOpt.filename == kParamLongTextSize,
              "file names are text options of 1023 characters");

// Plain yes/no options pass no list of names; an option with two names of its own, such as
// Resample, passes them in this place.
constexpr const char* kYesNo = nullptr;
// Options without a help text are left out of the descriptions in a command's full help.
constexpr const char* kNoHelp = nullptr;

constexpr const char* kAgreeAllHelp =
    "Specifies whether all optimal agreement subtrees are output when there is more than one.\n"
    "\n"
    "all=no\tOutput only one optimal agreement subtree, even though others may exist\n"
    "all=sets\tOutput all optimal agreement subtrees as the sets of tip taxa included in each subtree\n"
    "all=trees\tOutput all optimal agreement subtrees as tree diagrams\n"
    "all=both\tOutput all optimal agreement subtrees both as taxon sets and tree diagrams\n";
constexpr const char* kAgreeShowTreeHelp =
    "Use 'showTree=no' to suppress all output of tree diagrams (e.g., "
    "relevant if only the size is needed, or if 'all=sets' is requested).\n";
constexpr const char* kAgreeTreefileHelp = "If treefile=<filename> is requested, optimal agreement subtrees "
                                           "are written to the treefile <filename>.\n";

// Bootstrap and jackknife: the retired weightings repeatCnt and ignore are
// hidden values, checked when the options are applied.
constexpr const char* kBtjkWtsNames = "proportional\0simple\0"
                                      "\b\x02repeatCnt\0"
                                      "\b\x03ignore\0";
// Each name ends with a null character, and the literal's own terminator after the last one leaves
// an empty string at the end of the list. The order of the names is part of the stored meaning:
// moving one changes what a saved or factory value stands for.
constexpr const char* kBtjkSearchNames = "heuristic\0BandB\0fastStep\0NJ\0UPGMA\0";
// Shared by format and its hidden synonym fmt, so that both keywords give a name the same value.
constexpr const char* kTreeFormatNames = "Nexus\0altNexus\0Freqpars\0Newick\0Hennig\0Phylip\0";

// TreeDist `measure`: a value is its position in this list (TreeDistMeasure).
constexpr const char* kMeasureNames = "rfSymDiff\0agD1\0agreement\0ABC\0matching\0KF\0pathlength\0";
// The hidden `metric` sets the same variable and lists the older names,
// without KF.  Every name must stand for the value it has under `measure`:
// KF is kept as a hidden synonym in its place, so that pathlength stays at
// position 6 and KF, when typed, still means KF.
constexpr const char* kMetricNames = "rfSymDiff\0agD1\0agreement\0ABC\0matching\0"
                                     "\b\x05KF\0"
                                     "pathlength\0";

// The constraint-valued options of Permute: the setting they change and its
// value when the options were saved.
struct PermConstrRef {
    // Points at the setting, which itself points at a constraint definition; neither is owned
    // here.
    const ConstraintDef** slot;
    const ConstraintDef* saved;
};
// Each option has its own record, so the three are saved, compared and restored independently. The
// records are writable because the handler keeps the saved value in them.
PermConstrRef gPermConstraints{&permOpt.ptpConstraint, nullptr};
PermConstrRef gPermFirst{&permOpt.first, nullptr};
PermConstrRef gPermSecond{&permOpt.second, nullptr};

// Reads a defined constraint's name, shows it or "(none)", and echoes
// " keyword=name" with the name made safe for NEXUS.
int getPermConstrParm(int message, CmdParam* param, void* arg) {
    // The option's variable is the PermConstrRef record and not the setting itself, so the setting
    // is reached through slot.
    auto* ref = static_cast<PermConstrRef*>(param->variable);
    if (ref == nullptr) return 0;
    // Taken before the message is handled: in the read case it is still the old value, which is
    // why that case does not use it afterwards.
    const ConstraintDef* current = *ref->slot;
    switch (message) {
    case kParamMsgRead: {
        const ConstraintDef* def = getConstraintRefFromInput();
        // When no constraint is obtained the setting keeps its previous value, and 1 reports the
        // failure.
        if (def == nullptr) return 1;
        *ref->slot = def;
        return 0;
    }
    // The caller passes the address of a string pointer. It receives a pointer to the definition's
    // own name, not a copy, so the text is good only as long as the definition exists.
    case kParamMsgText:
        *static_cast<const char**>(arg) = current != nullptr ? current->name : "(none)";
        return 0;
    // No constraint is the factory state, shown as "(none)".
    case kParamMsgFactory:
        *ref->slot = nullptr;
        return 0;
    // Definitions are compared by address, so another definition counts as a change even if its
    // name is the same.
    case kParamMsgChanged:
        return current != ref->saved;
    // Save sets the reference point for the change test, the echo and the restore. For example, if
    // A is saved and B is then read, the option counts as changed, the echo prints "
    // constraints=B" for that keyword, and a restore brings A back.
    case kParamMsgSave:
        ref->saved = current;
        return 0;
    case kParamMsgRestore:
        *ref->slot = ref->saved;
        return 0;
    case kParamMsgEcho:
        // An unchanged option prints nothing; one that was cleared since the save is echoed as
        // "(none)".
        if (current != ref->saved) {
            char buf[256];
            myprintf(" %s=%s", param->keyword,
                     current != nullptr ? nexusizeString(current->name, buf, sizeof buf) : "(none)");
        }
        return 0;
    // Messages that need no action here are answered with 0, as success.
    default:
        return 0;
    }
}
void constraintRef(const char* keyword, const char* group, PermConstrRef* ref, const char* placeholder,
                   CmdParamList* list) {
    // The reference is passed as the option's variable, and all reading, showing and saving is
    // left to getPermConstrParm. There is no apply function.
    do_Fxn_Parm(keyword, group, kParamFxn, 0, ref, getPermConstrParm, nullptr, placeholder, kNoHelp, list);
}

// Argument order differs between these helpers: separator, constraintRef, fileName and keptFxn
// take the keyword or heading before the group, while yesNo, integer, enumeration and seed take
// the group first. Both are plain strings, so a swapped pair compiles without complaint.
void separator(const char* heading, const char* group, CmdParamList* list) {
    do_Separator(heading, group, kParamSeparator, 0, nullptr, nullptr, nullptr, nullptr, nullptr, list);
}

void yesNo(const char* group, const char* keyword, int32_t flags, bool* variable, bool factory,
           CmdParamApplyFxn apply, const char* help, CmdParamList* list) {
    // The factory value matters for options marked P; hidden synonyms are declared without P and
    // pass a value that is not meant as a default.
    do_Bool_Parm(group, keyword, kParamYesNo, flags, variable, factory ? 1 : 0, apply, kYesNo, help, list);
}
void integer(const char* group, const char* keyword, int32_t flags, int32_t* variable, int32_t factory,
             CmdParamList* list) {
    // A count such as nreps uses the same type and adds kParamCount to the flags. No apply
    // function is passed, so an integer that needs one must call do_Int_Parm directly.
    do_Int_Parm(group, keyword, kParamInt, flags, variable, factory, nullptr, nullptr, kNoHelp, list);
}
void enumeration(const char* group, const char* keyword, int32_t type, int32_t flags, int32_t* variable,
                 int32_t factory, CmdParamApplyFxn apply, const char* names, const char* help,
                 CmdParamList* list) {
    // The type is a parameter because some lists mix yes or no with further choices and use
    // kParamEnumYesNo, while the others use kParamEnum.
    do_Int_Parm(group, keyword, type, flags, variable, factory, apply, names, help, list);
}
void fileName(const char* keyword, const char* group, int32_t flags, char* buffer, const char* placeholder,
              const char* help, CmdParamList* list) {
    // The buffer must hold kParamLongTextSize bytes, as the assertion at the top checks for the
    // present ones.
    do_String_Parm(keyword, group, kParamLongText, flags, buffer, nullptr, nullptr, placeholder, help, list);
}
void seed(const char* group, const char* keyword, int32_t flags, RNGSeed* variable, CmdParamList* list) {
    do_Seed_Parm(group, keyword, kParamSeed, flags, variable, 0, nullptr, kNoHelp, list);
}
void keptFxn(const char* keyword, const char* group, int32_t flags, KeptOptionText* kept,
             const char* placeholder, CmdParamList* list) {
    // The P flag also picks the handler, so an option marked as having a factory value gets the
    // handler that goes with it. HomPart's partition takes this path.
    CmdParamHandler handler = (flags & P) ? keepOptionTextFactoryHandler : keepOptionTextHandler;
    do_Fxn_Parm(keyword, group, kParamFxn, flags, kept, handler, nullptr, placeholder, kNoHelp, list);
}

// List 46: Agree.
void declareAgree(CmdParamList* list) {
    const char* g = "Agree";
    // The variable is an integer with four values, so this cannot be a yesNo option although "no"
    // is one of its names.
    enumeration(g, "all", kParamEnumYesNo, P, &agree.all, kAgreeAllNo, nullptr, "no\0sets\0trees\0both\0",
                kAgreeAllHelp, list);
    yesNo(g, "showTree", P, &agree.showTree, true, nullptr, kAgreeShowTreeHelp, list);
    fileName("treefile", g, Z, agree.treefile, "<filename-for-treefile>", kAgreeTreefileHelp, list);
    // Included options appear at this point of the listing, so moving an include changes the order
    // the user sees. The lists included here belong to the Set area and are reached through the
    // routing table.
    includeCmdParamList(kListReplaceAppend, list);
    includeCmdParamList(kListTreeCompress, list);
    // agree.save has two hidden declarations: this one serves the settings store alone and carries
    // the factory value, and the next is the keyword for command files, with saveGone as its apply
    // function.
    yesNo(g, "pref_saveTree", P | S | H, &agree.save, false, nullptr, kNoHelp, list);
    yesNo(g, "save", H, &agree.save, false, saveGone, kNoHelp, list);
    // Writes into the same buffer as treefile, so if both are given the later one stays.
    fileName("file", g, H | Z, agree.treefile, nullptr, kNoHelp, list);
}

// List 53: options shared by Bootstrap and Jackknife.  (`initJackKnife`
// belongs to the graphical builds' resampling dialog.)
void declareBootJack(CmdParamList* list) {
    const char* g = "BootJack";
    integer(g, "nreps", P | kParamCount, &btjkOpt.nreps, 100, list);
    enumeration(g, "search", kParamEnum, P, &btjkOpt.search, kBtjkHeuristic, nullptr, kBtjkSearchNames,
                kNoHelp, list);
    // The seed is persistent for the session but is kept out of the settings store.
    seed(g, "seed", P | X, &btjkOpt.seed, list);
    integer(g, "conLevel", P, &btjkOpt.conLevel, 50, list);
    yesNo(g, "keepAll", P, &btjkOpt.keepAll, false, nullptr, kNoHelp, list);
    // checkBtjkWtsOption has to stay attached here, because the name list still accepts the two
    // hidden weightings.
    enumeration(g, "wts", kParamEnum, P, &btjkOpt.wts, kBtjkWtsProportional, checkBtjkWtsOption,
                kBtjkWtsNames, kNoHelp, list);
    yesNo(g, "grpFreq", P, &btjkOpt.grpFreq, true, nullptr, kNoHelp, list);
    fileName("treeFile", g, Z, btjkOpt.treeFile, "<filename-for-bootstrap-treefile>", kNoHelp, list);
    enumeration(g, "format", kParamEnum, Z, &btjkOpt.format, 0, nullptr, kTreeFormatNames, kNoHelp, list);
    // brLens is an integer setting, so its yes and no are spelled out as an enumeration; yesNo
    // needs a bool.
    enumeration(g, "brLens", kParamEnumYesNo, P, &btjkOpt.brLens, 0, nullptr, "no\0yes\0", kNoHelp, list);
    includeCmdParamList(kListReplaceAppend, list);
    integer(g, "cutoffPct", P, &btjkOpt.cutoffPct, 5, list);
    // The hidden keywords come last and lack P, so the visible declarations above remain the
    // source of the factory values.
    yesNo(g, "save", H, &btjkOpt.save, false, saveGone, kNoHelp, list);
    fileName("file", g, H | Z, btjkOpt.treeFile, nullptr, kNoHelp, list);
    enumeration(g, "fmt", kParamEnum, H, &btjkOpt.format, 0, nullptr, kTreeFormatNames, kNoHelp, list);
}

// List 54: Bootstrap only.  The number of characters per replicate is read
// by `nchar` into the hidden value that follows it.
void declareBootstrapOnly(CmdParamList* list) {
    const char* g = "bootJack";
    // Sets the same variable as seed in list 53, which Bootstrap includes after this list.
    seed(g, "bseed", X | H, &btjkOpt.seed, list);
    // readNcharBoot does the reading, because the value may be the word Current as well as a
    // number.
    do_Fxn_Parm("nchar", g, kParamFxn, 0, &btjkOpt.nchar, readNcharBoot, nullptr,
                "Current|<number-of-characters>", kNoHelp, list);
    // Without a keyword this cannot be typed. It is declared so that btjkOpt.nchar has a factory
    // value, 0, and persists, which the function option above, with flags 0, does not provide.
    integer(g, nullptr, P | X | H, &btjkOpt.nchar, 0, list);
    // Must list the searches in the same order as kBtjkSearchNames, since method and search set
    // one variable; the names differ in capitals alone.
    enumeration(g, "method", kParamEnum, H, &btjkOpt.search, 0, nullptr,
                "Heuristic\0BandB\0FastStep\0NJ\0UPGMA\0", kNoHelp, list);
}

// List 55: Jackknife only.
void declareJackknifeOnly(CmdParamList* list) {
    const char* g = "bootJack";
    seed(g, "JSeed", X | H, &btjkOpt.seed, list);
    // The share to delete is a real number, 50.0 at the factory setting, and checkJackFrac is its
    // apply function.
    do_Flt_Parm(g, "PctDelete", kParamReal, P, &btjkOpt.PctDelete, 50.0, checkJackFrac, kNoHelp, list);
    // A bool shown under two names instead of yes and no; yesNo has no place for names, so the
    // declaration is made directly.
    do_Bool_Parm(g, "Resample", kParamTwoNames, P, &btjkOpt.Resample, 0, nullptr, "normal\0Jac\0", kNoHelp,
                 list);
}

// List 59: HomPart.
void declareHomPart(CmdParamList* list) {
    const char* g = "HomPart";
    // Persistent text kept in gHomPartition; P selects the factory handler in keptFxn.
    keptFxn("partition", g, P, &gHomPartition, "<charpartition-name>", list);
    integer(g, "nreps", P | kParamCount, &homOpt.nreps, 100, list);
    seed(g, "seed", P | X, &homOpt.seed, list);
    enumeration(g, "search", kParamEnum, P, &homOpt.search, 0, nullptr, "heuristic\0BandB\0", kNoHelp, list);
}

// List 64: Permute.
void declarePermute(CmdParamList* list) {
    const char* g = "Permute";
    enumeration(g, "test", kParamEnum, P, &permOpt.test, 0, nullptr, "PTP\0TPTP\0Compare2\0", kNoHelp, list);
    seed(g, "pseed", P | X, &permOpt.seed, list);
    integer(g, "nreps", P | kParamCount, &permOpt.nreps, 100, list);
    enumeration(g, "search", kParamEnum, P, &permOpt.search, 0, nullptr, "heuristic\0BandB\0", kNoHelp, list);
    enumeration(g, "randomize", kParamEnum, P, &permOpt.randomize, 0, nullptr, "all\0ingroup\0", kNoHelp,
                list);
    yesNo(g, "converse", P, &permOpt.converse, false, nullptr, kNoHelp, list);
    constraintRef("constraints", g, &gPermConstraints, "<constraint-name>", list);
    // LooseConvex is declared by the search area, so this include crosses into another area's
    // function.
    includeCmdParamList(kListLooseConvex, list);
    // first and second name two separate constraint trees, each with its own saved value, and
    // neither affects the constraints option.
    constraintRef("first", g, &gPermFirst, "<constraint-tree-name>", list);
    constraintRef("second", g, &gPermSecond, "<constraint-tree-name>", list);
}

// List 76: TreeDist.
void declareTreeDist(CmdParamList* list) {
    const char* g = "TreeDist";
    enumeration(g, "measure", kParamEnum, P, &tdOpt.measure, kTdRfSymDiff, nullptr, kMeasureNames, kNoHelp,
                list);
    integer(g, "refTree", P, &tdOpt.refTree, 0, list);
    yesNo(g, "fd", P, &tdOpt.FD, true, nullptr, kNoHelp, list);
    yesNo(g, "errorRates", P, &tdOpt.errorRates, false, nullptr, kNoHelp, list);
    yesNo(g, "showAll", P, &tdOpt.showAll, true, nullptr, kNoHelp, list);
    // Here file is the visible keyword; in Agree, BootJack and ConTree the same word is a hidden
    // synonym.
    fileName("file", g, Z, tdOpt.file, "<output-filename>", kNoHelp, list);
    includeCmdParamList(kListReplaceAppend, list);
    // The heading applies to what is declared after it, so an option meant for ordinary users
    // belongs above this line.
    separator("The following options are only for development and testing", g, list);
    // Names count from 0, so the factory value 2 is Bryant.
    enumeration(g, "plDistAlg", kParamEnum, P, &tdOpt.plDistAlg, 2, nullptr, "N3\0N2\0Bryant\0", kNoHelp,
                list);
    // tdOpt.saveToFile has no keyword that a user can type in this list; it is declared for the
    // settings store.
    yesNo(g, "pref_saveToFile", P | S | H, &tdOpt.saveToFile, false, nullptr, kNoHelp, list);
    // Declared without P, so the factory measure comes from the measure option and the 0 here does
    // not compete with it.
    enumeration(g, "metric", kParamEnum, H, &tdOpt.measure, 0, nullptr, kMetricNames, kNoHelp, list);
    // compare and fromTree are both synonyms of refTree; whichever is read last decides the value.
    integer(g, "compare", H, &tdOpt.refTree, 0, list);
    integer(g, "fromTree", H, &tdOpt.refTree, 0, list);
}

// List 81: ConTree.
void declareConTree(CmdParamList* list) {
    const char* g = "ConTree";
    yesNo(g, "strict", P, &conOpt.strict, true, nullptr, kNoHelp, list);
    yesNo(g, "semistrict", P, &conOpt.semistrict, false, nullptr, kNoHelp, list);
    yesNo(g, "adams", P, &conOpt.adams, false, nullptr, kNoHelp, list);
    yesNo(g, "majRule", P, &conOpt.majRule, false, nullptr, kNoHelp, list);
    integer(g, "percent", P, &conOpt.percent, 50, list);
    yesNo(g, "LE50", P, &conOpt.LE50, false, nullptr, kNoHelp, list);
    yesNo(g, "useTreeWts", P, &conOpt.useTreeWts, false, nullptr, kNoHelp, list);
    yesNo(g, "grpFreq", P, &conOpt.grpFreq, true, nullptr, kNoHelp, list);
    yesNo(g, "indices", P, &conOpt.indices, false, nullptr, kNoHelp, list);
    yesNo(g, "showTree", P, &conOpt.showTree, true, nullptr, kNoHelp, list);
    fileName("treeFile", g, Z, conOpt.treeFile, "<output-treefile-name>", kNoHelp, list);
    yesNo(g, "saveAsRooted", P, &conOpt.saveAsRooted, false, nullptr, kNoHelp, list);
    // The factory value 2 selects nodeLabels, counting no as 0 and brlens as 1.
    enumeration(g, "saveSupport", kParamEnum, P, &conOpt.saveSupport, 2, nullptr,
                "no\0brlens\0nodeLabels\0Both\0", kNoHelp, list);
    includeCmdParamList(kListReplaceAppend, list);
    includeCmdParamList(kListTreeCompress, list);
    includeCmdParamList(kListRooting, list);
    yesNo(g, "save", H, &conOpt.save, false, saveGone, kNoHelp, list);
    // The 0 is not a default: the option has no P, and the factory value of conOpt.percent is the
    // 50 given with percent. Adding P here would give one variable two factory values when list 0
    // is traversed.
    integer(g, "cutoff", H, &conOpt.percent, 0, list);
    fileName("file", g, H | Z, conOpt.treeFile, nullptr, kNoHelp, list);
}

// List 107: SumTrees.
void declareSumTrees(CmdParamList* list) {
    const char* g = "sumT";
    yesNo(g, "relBurnin", P, &sumTrOpt.relBurnin, true, nullptr, kNoHelp, list);
    // Names an input treefile, and with flags 0 it is neither persistent nor listed as "(none)"
    // like the output file names above.
    fileName("filename", g, 0, sumTrOpt.filename, "<treefile-name>", kNoHelp, list);
}

} // namespace

void declareConsensusOptions(int listId, CmdParamList* list) {
    // An id must have a case here as well as a route to this area in option_decls.cpp. With the
    // route alone it falls to the default and the command silently has no options.
    switch (listId) {
    case kListAgree:
        declareAgree(list);
        break;
    case kListBootJack:
        declareBootJack(list);
        break;
    case kListBootstrapOnly:
        declareBootstrapOnly(list);
        break;
    case kListJackknifeOnly:
        declareJackknifeOnly(list);
        break;
    // The order of the includes is the order of the listing: the options peculiar to Bootstrap
    // come before the shared ones.
    case kListBootstrap: // Bootstrap
        includeCmdParamList(kListBootstrapOnly, list);
        includeCmdParamList(kListBootJack, list);
        break;
    case kListJackknife: // Jackknife
        includeCmdParamList(kListJackknifeOnly, list);
        includeCmdParamList(kListBootJack, list);
        break;
    // Takes the three parts directly instead of including lists 56 and 57, which would each bring
    // in list 53 and so declare the shared options twice.
    case kListResamplingDialog: // the resampling dialog
        includeCmdParamList(kListBootstrapOnly, list);
        includeCmdParamList(kListJackknifeOnly, list);
        includeCmdParamList(kListBootJack, list);
        break;
    case kListHomPart:
        declareHomPart(list);
        break;
    case kListPermute:
        declarePermute(list);
        break;
    case kListTreeDist:
        declareTreeDist(list);
        break;
    case kListConTree:
        declareConTree(list);
        break;
    case kListSumTrees:
        declareSumTrees(list);
        break;
    default:
        break;
    }
}
