// Option declarations: tree-buffer and tree input and output commands.
// RandTrees (66), GenerateTrees (67) and its two generators (68, 69),
// GetTrees (70), LoadConstr (71), RootTrees (72), SaveTrees (73), MatrixRep
// (74), Condense (75), ShowTrees (77), DescribeTrees (78), Filter (96), Yule
// (148) and YangRannala (149).  The tree-plot lists of the graphical builds
// (102, 103, 105) declare nothing in the console build.

#include "src/common/app/factory_settings.h"
#include "src/common/app/general_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraints.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/simulation/simulation_settings.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_settings.h"

namespace {

using namespace decl;

// No value names: yes/no options.
constexpr const char* kYesNo = nullptr;
// Names the null that goes in the help position, so that it can be told from the other nulls in
// the long argument lists below.
constexpr const char* kNoHelp = nullptr;

// Each word ends in its own NUL and the literal adds one more, so an empty word closes the list.
// By position Nexus is 0, altNexus 1 and Phylip 5. `format` and its second name `fmt` both use
// this list, which keeps their words and order the same.
constexpr const char* kTreeFileFormats = "Nexus\0altNexus\0Freqpars\0Newick\0Hennig\0Phylip\0";
// Word pair for a field with two states. SaveTrees and MatrixRep both bind it to a field called
// firstOnly that defaults to 0, and `all` is the first word.
constexpr const char* kTreesNames = "all\0firstOnly\0";
// Shared by the `constraints` options of GenerateTrees and Filter.
constexpr const char* kConstraintName = "<constraint-name>";

// Puts a heading into the list in place of an option: no flags, no variable and no words. The
// place of the call among the other declarations decides which options stand under the heading.
void separator(const char* heading, const char* group, CmdParamList* list) {
    do_Separator(heading, group, kParamSeparator, 0, nullptr, nullptr, nullptr, nullptr, nullptr, list);
}

// The file options that name the default tree file.  The buffer is made at
// start-up; before that the option has no variable.
void declareTreefile(const char* keyword, const char* group, int32_t flags, const char* placeholder,
                     CmdParamList* list) {
    // The pointer's present value is handed over, not its address. Mind the order of the first two
    // arguments: the string and function declarers take the keyword first and then the group,
    // while the integer, seed, real and yes/no declarers take the group first. Both are plain
    // strings, so a swap still compiles.
    do_String_Parm(keyword, group, kParamLongText, flags, gTreefileName, nullptr, nullptr, placeholder,
                   kNoHelp, list);
}

// List 66: RandTrees.  `tseed` is a second name of `seed`.
void declareRandTrees(CmdParamList* list) {
    // The group name is singular, unlike the command's name, so one cannot be derived from the
    // other.
    const char* g = "RandTree";
    do_Int_Parm(g, "nreps", kParamInt, P, &evalRand.nreps, 1000, nullptr, nullptr, kNoHelp, list);
    do_Seed_Parm(g, "seed", kParamSeed, P | X, &evalRand.seed, 0, nullptr, kNoHelp, list);
    // The default is a named constant, not a bare position, so the word list and the constants
    // behind fdType have to change together.
    do_Int_Parm(g, "fdType", kParamEnum, P, &evalRand.fdType, kFdHistogram, nullptr, "histogram\0barChart\0",
                kNoHelp, list);
    // Takes in a whole shared list at this point; a change to that list also changes RandTrees.
    includeCmdParamList(kListFreqDist, list);
    // The name is stored in sfopt and not in evalRand, so it is not private to this command.
    do_String_Parm("scoreFile", g, kParamLongText, Z, sfopt.name, nullptr, nullptr, "<filename-for-scores>",
                   kNoHelp, list);
    // Bound to the same field as `seed` above, so either keyword sets the one seed.
    do_Seed_Parm(g, "tseed", kParamSeed, X | H, &evalRand.seed, 0, nullptr, kNoHelp, list);
    includeCmdParamList(kListAncestor, list);
    // The flag belongs to fdopt, and this is the only option declared directly in this list that
    // passes a function, saveGone.
    do_Bool_Parm(g, "saveFD", kParamYesNo, H, &fdopt.saveToFile, 0, saveGone, kYesNo, kNoHelp, list);
}

// List 67: GenerateTrees.
void declareGenerateTrees(CmdParamList* list) {
    const char* g = "GenTree";
    // Three separate fields; nothing in the declarations makes one exclude the others.
    do_Bool_Parm(g, "all", kParamYesNo, H | Z, &treeGen.all, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "random", kParamYesNo, H | Z, &treeGen.random, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "permuteTips", kParamYesNo, H | Z, &treeGen.permuteTips, 0, nullptr, kYesNo, kNoHelp,
                 list);
    // Two models are offered here. The random generator's `model` fills the same field and adds a
    // third word, so the first two words must keep the same order in both lists.
    do_Int_Parm(g, "model", kParamEnum, P, &treeGen.model, kGenEquiprobable, nullptr,
                "equiprobable\0Markovian\0", kNoHelp, list);
    // GenRand and Yule bind the same field but pass 0 as the default, so a change to this 100 does
    // not reach them.
    do_Int_Parm(g, "ntrees", kParamInt, P, &treeGen.ntrees, 100, nullptr, nullptr, kNoHelp, list);
    do_Seed_Parm(g, "seed", kParamSeed, P | X, &treeGen.seed, 0, nullptr, kNoHelp, list);
    // This list fills treeGen.rooted, whereas both generators fill treeGen.unrooted. These are two
    // fields, and code that reads one cannot take it for the negation of the other.
    do_Bool_Parm(g, "rooted", kParamYesNo, 0, &treeGen.rooted, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "nonbinary", kParamYesNo, 0, &treeGen.nonbinary, 0, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "treeNum", kParamInt, 0, &treeGen.treeNum, 0, nullptr, nullptr, kNoHelp, list);
    // The text is handled by getConstrNameNonp, which gets conInfo. Filter declares its option
    // with the same pair, so both commands work on one record.
    do_Fxn_Parm("constraints", g, kParamFxn, Z, &conInfo, getConstrNameNonp, nullptr, kConstraintName,
                kNoHelp, list);
    do_Bool_Parm(g, "converse", kParamYesNo, N, &treeGen.converse, 0, nullptr, kYesNo, kNoHelp, list);
}

// List 68: GenerateTrees, all trees.
void declareAllTreesGenerator(CmdParamList* list) {
    // This generator passes no group name, while the random one uses GenRand.
    do_Bool_Parm(nullptr, "unrooted", kParamYesNo, N, &treeGen.unrooted, 0, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(nullptr, "ntax", kParamInt, N, &treeGen.ntax, 0, nullptr, nullptr, kNoHelp, list);
    // Despite the keyword, this fills treeGen.unlabelledAll and not treeGen.model, so it leaves
    // the model choice of the other two lists alone. Labelled comes first and matches the default
    // of 0.
    do_Int_Parm(nullptr, "model", kParamEnum, N, &treeGen.unlabelledAll, 0, nullptr, "labelled\0unlabelled\0",
                kNoHelp, list);
    // The same field as `nonbinary` in list 67.
    do_Bool_Parm(nullptr, "nonbinary", kParamYesNo, 0, &treeGen.nonbinary, 0, nullptr, kYesNo, kNoHelp, list);
}

// List 69: GenerateTrees, random trees.
void declareRandomGenerator(CmdParamList* list) {
    const char* g = "GenRand";
    // The field is shared with list 67, but the default passed here is 0 and not 100.
    do_Int_Parm(g, "ntrees", kParamInt, N, &treeGen.ntrees, 0, nullptr, nullptr, kNoHelp, list);
    do_Seed_Parm(g, "seed", kParamSeed, P | X, &treeGen.seed, 0, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "unrooted", kParamYesNo, N, &treeGen.unrooted, 0, nullptr, kYesNo, kNoHelp, list);
    // Equiprobable and Markovian stand at the same positions as in list 67, because both options
    // write treeGen.model. Unlabelled is third and is offered only here, so code that reads the
    // field has to expect all three.
    do_Int_Parm(g, "model", kParamEnum, N, &treeGen.model, 0, nullptr,
                "equiprobable\0Markovian\0Unlabelled\0", kNoHelp, list);
    // Shares treeGen.ntax with the all-trees generator, as `unrooted` above shares its field.
    do_Int_Parm(g, "ntax", kParamInt, N, &treeGen.ntax, 0, nullptr, nullptr, kNoHelp, list);
}

// List 70: GetTrees.
void declareGetTrees(CmdParamList* list) {
    const char* g = "GetTrees";
    // LoadConstr, SaveTrees and MatrixRep bind `file` to the same buffer, so there is one current
    // tree file name and not one for each command.
    declareTreefile("file", g, 0, "<treefile-name>", list);
    // The range is kept in getr; SaveTrees has its own `from` and `to` in svtr, so a range given
    // to one command does not carry over to the other.
    do_Int_Parm(g, "from", kParamInt, Z, &getr.from, 0, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "to", kParamInt, Z, &getr.to, 0, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "mode", kParamInt, P, &getr.mode, 3, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "allBlocks", kParamYesNo, P, &getr.allBlocks, 0, nullptr, kYesNo, kNoHelp, list);
    // Two fields rather than one: with both at 0, neither form has been asked for, which a single
    // flag could not express.
    do_Bool_Parm(g, "rooted", kParamYesNo, P | H | N, &getr.rooted, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "unrooted", kParamYesNo, P | H | N, &getr.unrooted, 0, nullptr, kYesNo, kNoHelp, list);
    // A yes/no field shown with two words; `keep` comes first and the default is 0.
    do_Bool_Parm(g, "dupTrees", kParamTwoNames, P, &getr.dupTrees, 0, nullptr, "keep\0eliminate\0", kNoHelp,
                 list);
    do_Bool_Parm(g, "pruneDelTaxa", kParamYesNo, P, &getr.pruneDelTaxa, 0, nullptr, kYesNo, kNoHelp, list);
    includeCmdParamList(kListTreeStore, list);
    // Stored in wrng rather than getr, and it starts at 1, while the yes/no options declared above
    // it start at 0.
    do_Bool_Parm(g, "warnTree", kParamYesNo, P, &wrng.warnTree, 1, nullptr, kYesNo, kNoHelp, list);
}

// List 71: LoadConstr.
void declareLoadConstr(CmdParamList* list) {
    // No group name goes with these options, unlike the other three users of declareTreefile.
    declareTreefile("file", nullptr, 0, "<treefile-name>", list);
    do_Bool_Parm(nullptr, "append", kParamYesNo, N, &ldCnstrOpt.append, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(nullptr, "asBackbone", kParamYesNo, N, &ldCnstrOpt.asBackbone, 0, nullptr, kYesNo, kNoHelp,
                 list);
}

// List 72: RootTrees.
void declareRootTrees(CmdParamList* list) {
    includeCmdParamList(kListRooting, list);
    // Fills rooting.userBrLens. ShowTrees has a keyword of the same name that fills
    // treeDraw.userBrLens, so the two commands keep separate values.
    do_Bool_Parm("RootTrees", "userBrLens", kParamYesNo, N, &rooting.userBrLens, 0, nullptr, kYesNo, kNoHelp,
                 list);
}

// List 73: SaveTrees.  `fmt` and `saveBootP` are second names of `format`
// and `supportValues`.
void declareSaveTrees(CmdParamList* list) {
    const char* g = "SaveTrees";
    declareTreefile("file", g, 0, "<output-treefile-name>", list);
    do_Int_Parm(g, "format", kParamEnum, P, &svtr.format, kTreeFmtNexus, nullptr, kTreeFileFormats, kNoHelp,
                list);
    do_Bool_Parm(g, "root", kParamYesNo, P, &svtr.root, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "treeWts", kParamYesNo, P, &svtr.treeWts, 0, nullptr, kYesNo, kNoHelp, list);
    // `user` is a third choice beside no and yes, so svtr.brLens has to be compared with its named
    // constants; a plain true or false test would merge yes and user.
    do_Int_Parm(g, "brLens", kParamEnumYesNo, P, &svtr.brLens, kSaveBrLensNo, nullptr, "no\0yes\0user\0",
                kNoHelp, list);
    do_Bool_Parm(g, "taxaBlk", kParamYesNo, P, &svtr.taxaBlk, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "setStoreCmd", kParamYesNo, P, &svtr.setStoreCmd, 0, nullptr, kYesNo, kNoHelp, list);
    // By position the words are no 0, brlens 1, nodeLabels 2 and Both 3. `saveBootP` below lists
    // them in the same order, and the two lists must stay in step because they fill one field.
    do_Int_Parm(g, "supportValues", kParamEnumYesNo, P, &svtr.supportValues, kSupportBrlens, nullptr,
                "no\0brlens\0nodeLabels\0Both\0", kNoHelp, list);
    do_Int_Parm(g, "maxDecimals", kParamInt, P, &svtr.maxDecimals, 6, nullptr, nullptr, kNoHelp, list);
    // The keyword is `trees`, but the field records whether only the first tree is wanted.
    do_Bool_Parm(g, "trees", kParamTwoNames, Z, &svtr.firstOnly, 0, nullptr, kTreesNames, kNoHelp, list);
    do_Int_Parm(g, "from", kParamInt, Z, &svtr.from, 0, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "to", kParamInt, Z, &svtr.to, 0, nullptr, nullptr, kNoHelp, list);
    // Declared as kParamText, where the options for file names use kParamLongText.
    do_String_Parm("prefix", g, kParamText, Z, svtr.prefix, nullptr, nullptr, "<tree-name-prefix>", kNoHelp,
                   list);
    // MatrixRep takes in the same list, so both commands share their replace and append options.
    includeCmdParamList(kListReplaceAppend, list);
    // The second names follow one pattern: they carry H, leave out P and pass 0 as the default,
    // even where the main option passes something else, here kTreeFmtNexus.
    do_Int_Parm(g, "fmt", kParamEnum, H, &svtr.format, 0, nullptr, kTreeFileFormats, kNoHelp, list);
    do_Int_Parm(g, "saveBootP", kParamEnumYesNo, H, &svtr.supportValues, 0, nullptr,
                "no\0brlens\0nodeLabels\0both\0", kNoHelp, list);
}

// List 74: MatrixRep.
void declareMatrixRep(CmdParamList* list) {
    const char* g = "MatrixRep";
    do_Bool_Parm(g, "trees", kParamTwoNames, Z, &mrep.firstOnly, 0, nullptr, kTreesNames, kNoHelp, list);
    declareTreefile("file", g, 0, "<output-filename>", list);
    // Both weight flags start at 1 and are independent, so either can be turned off alone.
    do_Bool_Parm(g, "supportWts", kParamYesNo, P, &mrep.supportWts, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "brlenWts", kParamYesNo, P, &mrep.brlenWts, 1, nullptr, kYesNo, kNoHelp, list);
    includeCmdParamList(kListReplaceAppend, list);
}

// List 75: Condense.
void declareCondense(CmdParamList* list) {
    const char* g = "Condense";
    // Fills a free-standing variable, not a field of a settings struct. `no` comes first, but the
    // default is kCollapseMaxBrlen, so collapsing is on unless it is turned off.
    do_Int_Parm(g, "collapse", kParamEnumYesNo, P, &condenseCollapse, kCollapseMaxBrlen, nullptr,
                "no\0maxBrlen\0minBrlen\0ambEqual\0", kNoHelp, list);
    do_Bool_Parm(g, "delDupes", kParamYesNo, P, &condenseDelDupes, 1, nullptr, kYesNo, kNoHelp, list);
}

// List 77: ShowTrees.
void declareShowTrees(CmdParamList* list) {
    // DescribeTrees takes in these two lists as well, so an option added to either appears in both
    // commands.
    includeCmdParamList(kListTreeDrawing, list);
    includeCmdParamList(kListRooting, list);
    do_Bool_Parm("ShowTrees", "userBrLens", kParamYesNo, P, &treeDraw.userBrLens, 0, nullptr, kYesNo, kNoHelp,
                 list);
}

// List 78: DescribeTrees.  `links` and `cSPoss` are second names of
// `brLens` and `mprSets`.
void declareDescribeTrees(CmdParamList* list) {
    const char* g = "DescribeTrees";
    // By position cladogram is 1, phylogram 2 and Both 3, the sum of the two single choices.
    // `xout` below is laid out the same way, with terminal 1, internal 2 and Both 3. A word put in
    // between would break this.
    do_Int_Parm(g, "plot", kParamEnumYesNo, P, &describe.plot, kDescribeFirst, nullptr,
                "none\0cladogram\0phylogram\0Both\0", kNoHelp, list);
    includeCmdParamList(kListRooting, list);
    do_Int_Parm(g, "brLens", kParamEnumYesNo, P, &describe.brLens, kDescribeBrLensNo, nullptr,
                "no\0yes\0sumOnly\0", kNoHelp, list);
    // The only yes/no option declared directly in this list that starts at 1.
    do_Bool_Parm(g, "labelNode", kParamYesNo, P, &describe.labelNode, 1, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "xout", kParamEnumYesNo, P, &describe.xout, kDescribeNone, nullptr,
                "none\0terminal\0internal\0Both\0", kNoHelp, list);
    do_Bool_Parm(g, "mprSets", kParamYesNo, P, &describe.mprSets, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "apoList", kParamYesNo, P, &describe.apoList, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "chgList", kParamYesNo, P, &describe.chgList, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "patristic", kParamYesNo, P, &describe.patristic, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "homoplasy", kParamYesNo, P, &describe.homoplasy, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "fValue", kParamYesNo, P, &describe.fValue, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "diagnose", kParamYesNo, P, &describe.diagnose, 0, nullptr, kYesNo, kNoHelp, list);
    includeCmdParamList(kListTreeDrawing, list);
    includeCmdParamList(kListCharMatrix, list);
    // No variable is bound, so getAncStParm gets a null variable and has to keep the value itself.
    do_Fxn_Parm("ancStates", g, kParamFxn, H, nullptr, getAncStParm, nullptr, "<ancstates-name>", kNoHelp,
                list);
    // Offers the first two words of `brLens` only; sumOnly can be reached only through the main
    // name.
    do_Int_Parm(g, "links", kParamEnumYesNo, H, &describe.brLens, 0, nullptr, "no\0yes\0", kNoHelp, list);
    do_Bool_Parm(g, "cSPoss", kParamYesNo, H, &describe.mprSets, 0, nullptr, kYesNo, kNoHelp, list);
    // The field belongs to pars and not to describe, so a choice made with this command is not
    // confined to it. The option also passes forceReopt.
    do_Int_Parm(g, "opt", kParamEnum, H, &pars.opt, 0, forceReopt, "AccTran\0DelTran\0MinF\0", kNoHelp, list);
    // The five options declared after this line stand under the heading. A new option for the
    // sequence file goes below it, and any other option above it.
    separator("The following options apply only to output of reconstructed ancestral sequences to a file", g,
              list);
    // Uses its own buffer and not declareTreefile, so naming a sequence file does not overwrite
    // the current tree file name.
    do_String_Parm("file", g, kParamLongText, Z, specialFlnam, nullptr, nullptr, "<ancstates-file-name>",
                   kNoHelp, list);
    do_Bool_Parm(g, "showAmbigs", kParamYesNo, P, &describe.showAmbigs, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "interleaved", kParamYesNo, P, &describe.interleaved, 0, nullptr, kYesNo, kNoHelp, list);
    // Takes a number or the single word `all`; the default is 0.
    do_Int_Parm(g, "charsPerLine", kParamIntOrWord, P, &describe.charsPerLine, 0, nullptr, "all\0", kNoHelp,
                list);
    // Declared by itself and not through the shared replace and append list, so no `append` comes
    // with it. The field is the global gReplaceFile.
    do_Bool_Parm(g, "replace", kParamYesNo, N, &gReplaceFile, 0, applyReplaceOption, kYesNo, kNoHelp, list);
}

// List 96: Filter.
void declareFilter(CmdParamList* list) {
    const char* g = "Filter";
    do_Bool_Parm(g, "reverse", kParamYesNo, N, &fltr.reverse, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "best", kParamYesNo, N, &fltr.best, 0, nullptr, kYesNo, kNoHelp, list);
    // Both limits default to 0.0, which a user could also type, so the stored number alone does
    // not tell whether a limit was given.
    do_Flt_Parm(g, "maxScore", kParamReal, Z, &fltr.maxScore, 0.0, nullptr, kNoHelp, list);
    do_Flt_Parm(g, "minScore", kParamReal, Z, &fltr.minScore, 0.0, nullptr, kNoHelp, list);
    do_Int_Parm(g, "numLE", kParamInt, Z, &fltr.numLE, 0, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "numGE", kParamInt, Z, &fltr.numGE, 0, nullptr, nullptr, kNoHelp, list);
    do_Fxn_Parm("constraints", g, kParamFxn, Z, &conInfo, getConstrNameNonp, nullptr, kConstraintName,
                kNoHelp, list);
    includeCmdParamList(kListLooseConvex, list);
    do_Int_Parm(g, "SD", kParamInt, Z, &fltr.SD, 0, nullptr, nullptr, kNoHelp, list);
    // There is no matching `to` in this list, unlike in GetTrees and SaveTrees.
    do_Int_Parm(g, "from", kParamInt, Z, &fltr.from, 0, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "lessResolved", kParamYesNo, N, &fltr.lessResolved, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "binary", kParamYesNo, N, &fltr.binary, 0, nullptr, kYesNo, kNoHelp, list);
    // The name goes to the free-standing buffer taxsetTag and not into fltr.
    do_String_Parm("taxset", g, kParamText, Z, taxsetTag, nullptr, nullptr, "<taxset-name>", kNoHelp, list);
    do_Bool_Parm(g, "permdel", kParamYesNo, N, &fltr.permdel, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "always", kParamYesNo, P, &fltr.always, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "off", kParamYesNo, H | N, &fltr.off, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "purge", kParamYesNo, H | N, &fltr.purge, 0, nullptr, kYesNo, kNoHelp, list);
}

// List 148: Yule.
void declareYule(CmdParamList* list) {
    const char* g = "Yule";
    // Yule has no settings of its own: both options fill treeGen, which GenerateTrees uses too.
    do_Int_Parm(g, "ntrees", kParamInt, 0, &treeGen.ntrees, 0, nullptr, nullptr, kNoHelp, list);
    do_Seed_Parm(g, "seed", kParamSeed, P | X, &treeGen.seed, 0, nullptr, kNoHelp, list);
}

// List 149: YangRannala.
void declareYangRannala(CmdParamList* list) {
    // The group name differs from the command's name, YangRannala.
    const char* g = "BirthDeath";
    // Brings in `ntrees` and `seed`, so a change to declareYule changes this command too. Its
    // settings end up in two places: those two in treeGen, the three numbers below in simOpt.
    includeCmdParamList(kListYule, list);
    do_Flt_Parm(g, "lambda", kParamReal, N, &simOpt.lambda, 0.0, nullptr, kNoHelp, list);
    do_Flt_Parm(g, "mu", kParamReal, N, &simOpt.mu, 0.0, nullptr, kNoHelp, list);
    do_Flt_Parm(g, "rho", kParamReal, N, &simOpt.rho, 0.0, nullptr, kNoHelp, list);
}

} // namespace

// Adds the options of one list, chosen by its id, to the caller's list. An id without a case adds
// nothing and reports nothing, so a new list needs both a function above and a case here.
void declareTreeOptions(int listId, CmdParamList* list) {
    switch (listId) {
    case kListRandTrees:
        declareRandTrees(list);
        break;
    case kListGenerateTrees:
        declareGenerateTrees(list);
        break;
    // This id and kListRandomStatement select the two generators of GenerateTrees, not commands of
    // their own.
    case kListAllStatement:
        declareAllTreesGenerator(list);
        break;
    case kListRandomStatement:
        declareRandomGenerator(list);
        break;
    case kListGetTrees:
        declareGetTrees(list);
        break;
    case kListLoadConstr:
        declareLoadConstr(list);
        break;
    case kListRootTrees:
        declareRootTrees(list);
        break;
    case kListSaveTrees:
        declareSaveTrees(list);
        break;
    case kListMatrixRep:
        declareMatrixRep(list);
        break;
    case kListCondense:
        declareCondense(list);
        break;
    case kListShowTrees:
        declareShowTrees(list);
        break;
    case kListDescribeTrees:
        declareDescribeTrees(list);
        break;
    case kListFilter:
        declareFilter(list);
        break;
    case kListYule:
        declareYule(list);
        break;
    case kListYangRannala:
        declareYangRannala(list);
        break;
    default: // 102, 103, 105: tree plots of the graphical builds
        break;
    }
}
