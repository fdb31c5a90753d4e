// Option declarations: import, export, external-program and simulation
// commands.  ToNEXUS (list 94), Export (95, with the genetic-code options of
// list 110), RAxMLSearch (124), GarliSearch (125), FastTreeSearch (126),
// Astral (127), and the simulation-block commands TrueTree (143), SimData
// (144), BeginSim (145) and the results file (147).

#include "src/common/app/option_decls.h"

#include "src/common/app/general_settings.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_lists.h"
#include "zek/cmd/cmd_options.h"
#include "src/common/data/data_settings.h"
#include "src/common/exchange/export.h"
#include "src/common/exchange/external_program_settings.h"
#include "src/common/exchange/external_run.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/simulation/simulation_settings.h"

namespace {

using namespace decl;

constexpr const char* kYesNo = nullptr;
constexpr const char* kNoHelp = nullptr;

// Adds a heading with no variable behind it. The anonymous namespace keeps this helper local, so
// the functions of the same name in the other option files do not clash with it at link time.
void separator(const char* heading, const char* group, CmdParamList* list) {
    do_Separator(heading, group, kParamSeparator, 0, nullptr, nullptr, nullptr, nullptr, nullptr, list);
}

// ToNEXUS `dataType`: DNA is a hidden synonym of nucleotide, value 0.  A value
// list cannot hold a synonym for 0 (its value byte would end the entry), so
// DNA stands for the spare value below and this apply function turns that
// into nucleotide before anything reads the setting.
constexpr int32_t kImportDataTypeDNA = 5;

// Runs after a value has been stored. If the user typed DNA, the variable holds 5 and is rewritten
// to kImportNucleotide; values 0 to 4 pass through unchanged. A parameter without a bound variable
// is left alone. Returning 0 accepts the value, whereas the checking functions used as apply
// functions return non-zero to refuse one.
int importDataTypeSynonym(CmdParam* param) {
    auto* value = static_cast<int32_t*>(param->variable);
    if (value != nullptr && *value == kImportDataTypeDNA) *value = kImportNucleotide;
    return 0;
}

// List 94: ToNEXUS.
void declareToNexus(CmdParamList* list) {
    const char* g = "ToNexus";
    // Import and export have separate format lists in a different order: Hennig86 is position 3
    // here and so is Hennig in Export, but tabText, text and MEGA are followed or preceded by
    // other names. Never reuse one command's format number for the other without checking both
    // lists.
    do_Int_Parm(g, "format", kParamEnum, P, &imprt.format, kImportRelPhylip, nullptr,
                "PHYLIP\0RelPHYLIP\0FASTA\0Hennig86\0tabText\0text\0GCG\0MEGA\0PIR\0FreqPars\0", kNoHelp,
                list);
    do_String_Parm("fromFile", g, kParamLongText, Z, imprt.fromFile, nullptr, nullptr, "<foreign-filename>",
                   kNoHelp, list);
    do_String_Parm("toFile", g, kParamLongText, Z, imprt.toFile, nullptr, nullptr, "<Nexus-filename>",
                   kNoHelp, list);
    // The five ordinary names take the values 0 to 4. The last entry starts with a marker byte and
    // a value byte, 5, followed by the name DNA. The literal is split after the value byte because
    // D is a hexadecimal digit: written in one piece, the escape would swallow it and leave the
    // name "NA".
    do_Int_Parm(g, "dataType", kParamEnum, P, &imprt.dataType, kImportNucleotide, importDataTypeSynonym,
                "nucleotide\0protein\0restSite\0standard\0distance\0"
                "\b\x05"
                "DNA\0",
                kNoHelp, list);
    do_Bool_Parm(g, "interleaved", kParamYesNo, P, &imprt.interleaved, 0, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "dmatrix", kParamEnum, P, &imprt.dmatrix, kDMatrixLower, nullptr,
                "lower\0diaglower\0full\0", kNoHelp, list);
    // The three symbols are single characters kept as character codes in integer settings, which
    // is why they are declared through do_Int_Parm with a character constant as the factory value.
    do_Int_Parm(g, "gapSymbol", kParamChar, P, &imprt.gapSymbol, '-', nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "missSymbol", kParamChar, P, &imprt.missSymbol, '?', nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "identSymbol", kParamChar, P, &imprt.identSymbol, '.', nullptr, nullptr, kNoHelp, list);
    // ToNEXUS and Export both bind replace to the one global gReplaceFile instead of a field of
    // their own settings. The code that writes the file must read it for the command being run,
    // since the next command with this option uses the same variable.
    do_Bool_Parm(g, "replace", kParamYesNo, N, &gReplaceFile, 0, applyReplaceOption, kYesNo, kNoHelp, list);
}

// List 95: Export (with the genetic-code options for translating sequences).
void declareExport(CmdParamList* list) {
    const char* g = "Export";
    do_Int_Parm(g, "format", kParamEnum, P, &exprt.format, kExportRelPhylip, nullptr,
                "PHYLIP\0RelPHYLIP\0FASTA\0Hennig\0TabText\0Text\0Nexus\0MEGA\0", kNoHelp, list);
    // The file name is not a plain text option: getExportFlnam reads it into gExportFile. ToNEXUS
    // differs, as its two names are stored directly in text buffers of imprt.
    do_Fxn_Parm("file", g, kParamFxn, X, &gExportFile, getExportFlnam, nullptr, "<export-filename>", kNoHelp,
                list);
    do_Int_Parm(g, "lineBreaks", kParamEnum, P, &exprt.lineBreaks, kLineBreaksNative, nullptr,
                "Native\0Macintosh\0DOSWindows\0Unix\0", kNoHelp, list);
    do_Bool_Parm(g, "interleaved", kParamYesNo, P, &exprt.interleaved, 0, nullptr, kYesNo, kNoHelp, list);
    // Takes either a number or the word All, so the value list holds that single word.
    do_Int_Parm(g, "charsPerLine", kParamIntOrWord, P, &exprt.charsPerLine, 100, nullptr, "All\0", kNoHelp,
                list);
    do_Bool_Parm(g, "nexusBlocks", kParamTwoNames, P, &nexOpt.nexusBlocks, 0, nullptr, "data\0taxaChar\0",
                 kNoHelp, list);
    do_Bool_Parm(g, "mstaxaHennig", kParamTwoNames, P, &exprt.mstaxaHennig, kHennigBinCode, nullptr,
                 "BinCode\0Missing\0", kNoHelp, list);
    do_Bool_Parm(g, "unordPhylip", kParamTwoNames, P, &exprt.unordPhylip, kUnordExclude, nullptr,
                 "Exclude\0Unmodified\0", kNoHelp, list);
    do_Int_Parm(g, "ordPhylip", kParamEnum, P, &exprt.ordPhylip, kOrdBinCode, nullptr,
                "Exclude\0BinCode\0Unmodified\0", kNoHelp, list);
    do_Bool_Parm(g, "replace", kParamYesNo, N, &gReplaceFile, 0, applyReplaceOption, kYesNo, kNoHelp, list);
    // The two translation directions are independent flags, and neither has an apply function, so
    // this declaration does not stop both from being switched on at once.
    do_Bool_Parm(g, "translateToAA", kParamYesNo, N, &exprt.translateToAA, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "revtransToDNA", kParamYesNo, N, &exprt.revtransToDNA, 0, nullptr, kYesNo, kNoHelp, list);
    // Pulls in the genetic-code options, which are declared as a list of their own; they belong
    // with the two translation flags just above.
    includeCmdParamList(kListCodonUsage, list);
}

// List 124: RAxMLSearch.
void declareRaxml(CmdParamList* list) {
    const char* g = "Raxml";
    // Counts and seeds reach the program's command line: negative values are
    // refused.
    do_Int_Parm(g, "nRuns", kParamInt, P | kParamCount, &raxmlOpt.nRuns, 1, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "bootstrap", kParamYesNo, 0, &raxmlOpt.bootstrap, 0, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "nBootReps", kParamInt, P | kParamCount, &raxmlOpt.nBootReps, 100, nullptr, nullptr,
                kNoHelp, list);
    // Both seeds are counts with a factory value of 0, unlike the FastTree seed, which goes
    // through do_Seed_Parm. Keep kParamCount on them when changing the other flags, as it is what
    // refuses a negative seed.
    do_Int_Parm(g, "pseed", kParamInt, N | kParamCount, &raxmlOpt.pseed, 0, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "bseed", kParamInt, N | kParamCount, &raxmlOpt.bseed, 0, nullptr, nullptr, kNoHelp, list);
    do_Flt_Parm(g, "optPrecision", kParamReal, Z, &raxmlOpt.optPrecision, 0.0, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "algorithm", kParamTwoNames, P, &raxmlOpt.algorithm, kRaxmlAlgorithmD, nullptr, "d\0o\0",
                 kNoHelp, list);
    // keepOptionTextHandler keeps the partition name as text in gRaxmlPartition, so this
    // declaration does not itself look the partition up.
    do_Fxn_Parm("cpartition", g, kParamFxn, X, &gRaxmlPartition, keepOptionTextHandler, nullptr,
                "<charpartition-name>", kNoHelp, list);
    // No variable is bound, so getRaxmlOther must itself know where the text goes. The FastTree
    // and Astral versions of this option follow the same pattern, each with its own handler.
    do_Fxn_Parm("otherOptions", g, kParamFxn, N, nullptr, getRaxmlOther, nullptr, "\"<other-RAxML-options>\"",
                kNoHelp, list);
    do_Bool_Parm(g, "showOutput", kParamYesNo, P, &raxmlOpt.showOutput, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "showTree", kParamYesNo, P, &raxmlOpt.showTree, 1, nullptr, kYesNo, kNoHelp, list);
    // The argument after the buffer is the factory text, here the command name raxmlHPC. File-name
    // options pass null in that place because they have no name to start from.
    do_String_Parm("executable", g, kParamLongText, P, raxmlOpt.executable, "raxmlHPC", nullptr,
                   "<shell-command-to-invoke-RAxML>", kNoHelp, list);
    do_Bool_Parm(g, "keepTempFiles", kParamYesNo, P, &raxmlOpt.keepTempFiles, 0, nullptr, kYesNo, kNoHelp,
                 list);
}

// List 125: GarliSearch, in three sections.
void declareGarli(CmdParamList* list) {
    const char* g = "Garli";
    // This must stay a reference. The declarations below store addresses of its fields, so a local
    // copy would leave the options pointing at memory that is gone once this function returns.
    GarliSettings& o = garliOpt;
    // Flags are a parameter here, unlike in the two helpers below, because bootstrap passes 0 and
    // restart passes N while the other switches pass P.
    auto yesNo = [&](const char* keyword, int32_t flags, bool* variable, uint8_t factory) {
        do_Bool_Parm(g, keyword, kParamYesNo, flags, variable, factory, nullptr, kYesNo, kNoHelp, list);
    };
    // The configuration writes the integers unsigned: negative values are
    // refused.
    auto integer = [&](const char* keyword, int32_t* variable, int32_t factory) {
        do_Int_Parm(g, keyword, kParamInt, P | kParamCount, variable, factory, nullptr, nullptr, kNoHelp,
                    list);
    };
    // Attaches no check to the number. A real setting that needs a range has to be declared
    // directly with an apply function, or this helper must gain a parameter for one.
    auto real = [&](const char* keyword, double* variable, double factory) {
        do_Flt_Parm(g, keyword, kParamReal, P, variable, factory, nullptr, kNoHelp, list);
    };

    separator("Commonly used settings", g, list);
    yesNo("bootstrap", 0, &o.bootstrap, 0);
    integer("nSearchReps", &o.nSearchReps, 2);
    integer("nBootReps", &o.nBootReps, 100);
    // Written out because the integer helper has fixed flags and the seed also needs X. It keeps
    // kParamCount, so a negative seed is refused like the other integers.
    do_Int_Parm(g, "seed", kParamInt, P | X | kParamCount, &o.seed, 0, nullptr, nullptr, kNoHelp, list);
    do_String_Parm("executable", g, kParamLongText, P, o.executable, "garli", nullptr,
                   "<shell-command-to-invoke-Garli>", kNoHelp, list);
    yesNo("keepTempFiles", P, &o.keepTempFiles, 0);
    integer("memory", &o.memory, 512);
    yesNo("checkpoint", P, &o.checkpoint, 0);
    yesNo("linkModels", P, &o.linkModels, 0);
    integer("nIndivs", &o.nIndivs, 4);
    yesNo("codonModel", P, &o.codonModel, 0);
    // The names must keep the order of the constants: standard is 0, vertMito 1 and invertMito 2.
    // In the same way stateFreq counts equal, empirical, f1x4 and f3x4 from 0 to 3, so a new name
    // belongs at the end.
    do_Int_Parm(g, "genCode", kParamEnum, P, &o.genCode, kGarliCodeStandard, nullptr,
                "standard\0vertMito\0invertMito\0", kNoHelp, list);
    do_Int_Parm(g, "stateFreq", kParamEnum, P, &o.stateFreq, kGarliFreqF3x4, nullptr,
                "equal\0empirical\0f1x4\0f3x4\0", kNoHelp, list);
    integer("nOmegaCateg", &o.nOmegaCateg, 1);

    separator("Output options", g, list);
    yesNo("showOutput", P, &o.showOutput, 1);
    yesNo("showTree", P, &o.showTree, 1);
    integer("logevery", &o.logevery, 10);
    integer("saveevery", &o.saveevery, 100);
    yesNo("outputBetter", P, &o.outputBetter, 0);
    yesNo("outputBest", P, &o.outputBest, 1);
    yesNo("siteLikes", P, &o.siteLikes, 0);

    separator("Other options", g, list);
    yesNo("enforceTerm", P, &o.enforceTerm, 1);
    integer("threshTopoTerm", &o.threshTopoTerm, 10000);
    real("scorethresh", &o.scorethresh, 0.001);
    real("sigTopoChange", &o.sigTopoChange, 0.01);
    yesNo("refinestart", P, &o.refinestart, 1);
    integer("attachPerTaxon", &o.attachPerTaxon, 100);
    yesNo("outputUselFiles", P, &o.outputUselFiles, 0);
    yesNo("restart", N, &o.restart, 0);
    real("resampleProp", &o.resampleProp, 1.0);
    yesNo("collapse", P, &o.collapse, 1);
    integer("holdover", &o.holdover, 1);
    integer("penHoldover", &o.penHoldover, 0);
    real("intensity", &o.intensity, 0.5);
    integer("stopGen", &o.stopGen, 5000000);
    integer("stopTime", &o.stopTime, 5000000);
    real("startOptPrec", &o.startOptPrec, 0.5);
    real("minOptPrec", &o.minOptPrec, 0.01);
    integer("nPrecReduct", &o.nPrecReduct, 10);
    real("treeRejThresh", &o.treeRejThresh, 50.0);
    real("topoWeight", &o.topoWeight, 0.01);
    real("modWeight", &o.modWeight, 0.002);
    real("brlenweight", &o.brlenweight, 0.002);
    // The factory values of the three swap weights add up to 1.0 (0.1 + 0.3 + 0.6). They are read
    // as separate numbers and nothing in these declarations rescales them when the user changes
    // only one.
    real("randNniWeight", &o.randNniWeight, 0.1);
    real("randSprWeight", &o.randSprWeight, 0.3);
    real("limSprWeight", &o.limSprWeight, 0.6);
    integer("intervalLen", &o.intervalLen, 100);
    integer("storeIntervals", &o.storeIntervals, 5);
    integer("limSprRange", &o.limSprRange, 6);
    integer("meanBrlenMuts", &o.meanBrlenMuts, 5);
    real("gshapeBrlen", &o.gshapeBrlen, 1000.0);
    real("gshapeModel", &o.gshapeModel, 1000.0);
    real("uniqSwapBias", &o.uniqSwapBias, 0.1);
    real("distSwapBias", &o.distSwapBias, 1.0);
}

// List 126: FastTreeSearch.
void declareFastTree(CmdParamList* list) {
    const char* g = "FastTree";
    do_Bool_Parm(g, "ml", kParamYesNo, P, &fstTrOpt.ml, 1, nullptr, kYesNo, kNoHelp, list);
    do_String_Parm("executable", g, kParamLongText, P, fstTrOpt.executable, "fasttree", nullptr,
                   "<shell-command-to-invoke-FastTree>", kNoHelp, list);
    do_Bool_Parm(g, "showTree", kParamYesNo, P, &fstTrOpt.showTree, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "keepTempFiles", kParamYesNo, P, &fstTrOpt.keepTempFiles, 0, nullptr, kYesNo, kNoHelp,
                 list);
    do_Bool_Parm(g, "shuffle", kParamYesNo, P, &fstTrOpt.shuffle, 0, nullptr, kYesNo, kNoHelp, list);
    // A seed option, declared with its own type. Its factory value is 0, as for the other seeds
    // declared this way in the file.
    do_Seed_Parm(g, "seed", kParamSeed, P | X, &fstTrOpt.seed, 0, nullptr, kNoHelp, list);
    do_Fxn_Parm("otherOptions", g, kParamFxn, N, nullptr, getFastTreeOther, nullptr,
                "\"<other-FastTree-options>\"", kNoHelp, list);
}

// List 127: Astral.  The tree list is shared with pASTRAL.
void declareAstral(CmdParamList* list) {
    const char* g = "Astral";
    do_String_Parm("executable", g, kParamLongText, P, astralOpt.executable, "astral", nullptr,
                   "<shell-command-to-invoke-Astral>", kNoHelp, list);
    // The tree list is kept as text in gTreeListOptionText. Because that variable is shared with
    // another command, it holds whatever the latest command stored in it, so the reader should use
    // it during its own run.
    do_Fxn_Parm("trees", g, kParamFxn, 0, &gTreeListOptionText, keepOptionTextHandler, nullptr, nullptr,
                kNoHelp, list);
    do_Bool_Parm(g, "showTree", kParamYesNo, P, &astralOpt.showTree, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "keepTempFiles", kParamYesNo, P, &astralOpt.keepTempFiles, 0, nullptr, kYesNo, kNoHelp,
                 list);
    do_Fxn_Parm("otherOptions", g, kParamFxn, N, nullptr, getAstralOther, nullptr,
                "\"<other-Astral-options>\"", kNoHelp, list);
}

// Lists 143 to 147: simulation blocks.  These declarations have no settings
// group; TrueTree, SimData and BeginSim give most of them their starting
// values before reading them.
constexpr const char* kShowTreesNames = "no\0topology\0brlens\0";

// List 143: TrueTree.
void declareTrueTree(CmdParamList* list) {
    // Passing a null group marks these as outside the stored settings groups. The value is again a
    // position: Memory is 0, Yule 1, FixedYule 2, BD 3 and FixedBD 4.
    do_Int_Parm(nullptr, "source", kParamEnum, Z, &simOpt.source, 0, nullptr,
                "Memory\0Yule\0FixedYule\0BD\0FixedBD\0", kNoHelp, list);
    do_Bool_Parm(nullptr, "mscoalescent", kParamYesNo, N, &simOpt.mscoalescent, 0, nullptr, kYesNo, kNoHelp,
                 list);
    // The literal is broken before 2Ngen because a zero escape followed directly by the digit 2
    // would be read as one octal escape. The separator would vanish and Ngen would run into the
    // next name. The pieces are joined again after the escapes have been read.
    do_Int_Parm(nullptr, "units", kParamEnum, N, &simOpt.units, 0, nullptr,
                "substPerSite\0Ngen\0"
                "2Ngen\0",
                kNoHelp, list);
    do_Flt_Parm(nullptr, "scaleBrlens", kParamReal, N, &simOpt.scaleBrlens, 0.0, nullptr, kNoHelp, list);
    do_Bool_Parm(nullptr, "storeTrueTrees", kParamYesNo, N, &simOpt.storeTrueTrees, 0, nullptr, kYesNo,
                 kNoHelp, list);
    // Both display options use the same three names, so for each of them 0 is no, 1 is topology
    // and 2 is brlens. The two settings themselves are independent.
    do_Int_Parm(nullptr, "showTrueTrees", kParamEnumYesNo, P, &simOpt.showTrueTrees, kShowTreesNo, nullptr,
                kShowTreesNames, kNoHelp, list);
    do_Int_Parm(nullptr, "showGeneTrees", kParamEnumYesNo, P, &simOpt.showGeneTrees, kShowTreesNo, nullptr,
                kShowTreesNames, kNoHelp, list);
    do_Bool_Parm(nullptr, "showDiscordance", kParamYesNo, P, &simOpt.showDiscordance, 0, nullptr, kYesNo,
                 kNoHelp, list);
    do_Flt_Parm(nullptr, "Ne", kParamReal, P, &simOpt.Ne, 1000000.0, nullptr, kNoHelp, list);
    // The keyword mu is stored in the field mutRate; search for both names when tracing this
    // value.
    do_Flt_Parm(nullptr, "mu", kParamReal, P, &simOpt.mutRate, 1e-08, nullptr, kNoHelp, list);
    do_Flt_Parm(nullptr, "birthrate", kParamReal, N, &simOpt.birthrate, 0.0, nullptr, kNoHelp, list);
    do_Flt_Parm(nullptr, "deathrate", kParamReal, N, &simOpt.deathrate, 0.0, nullptr, kNoHelp, list);
    do_Flt_Parm(nullptr, "sampling", kParamReal, N, &simOpt.sampling, 0.0, nullptr, kNoHelp, list);
    // The handler receives the whole simOpt structure and not a single field, since the argument
    // can be one tree number or a parenthesised list of pairs.
    do_Fxn_Parm("treeNum", nullptr, kParamFxn, Z, &simOpt, readTrueTreeNum, nullptr,
                "TreeNumber or (n1:p1 ...)", kNoHelp, list);
    // Trees have their own seed, treeSeed, although the keyword is the same as in BeginSim, which
    // writes simOpt.seed. Setting one does not change the other.
    do_Seed_Parm(nullptr, "seed", kParamSeed, P | X, &simOpt.treeSeed, 0, nullptr, kNoHelp, list);
    do_Flt_Parm(nullptr, "height", kParamReal, Z, &simOpt.height, 0.0, nullptr, kNoHelp, list);
    do_Bool_Parm(nullptr, "treeRep", kParamTwoNames, N, &simOpt.treeRep, kTreeRepSame, nullptr,
                 "Same\0Different\0", kNoHelp, list);
}

// List 144: SimData.
void declareSimData(CmdParamList* list) {
    constexpr const char* kCounts = "<n> or (<n1> <n2> ...)";
    do_Bool_Parm(nullptr, "multilocus", kParamYesNo, N, &simOpt.multilocus, 0, nullptr, kYesNo, kNoHelp,
                 list);
    // One handler, readNSimChar, serves nchar, nloci and nsitesPerLocus. The bound list is what
    // tells them apart, so each entry needs its own variable, and a change to the handler affects
    // all three. Each accepts a single count or several in parentheses.
    do_Fxn_Parm("nchar", nullptr, kParamFxn, Z, &simNcharList, readNSimChar, nullptr, kCounts, kNoHelp, list);
    do_Fxn_Parm("nloci", nullptr, kParamFxn, Z, &simNlociList, readNSimChar, nullptr, kCounts, kNoHelp, list);
    do_Fxn_Parm("nsitesPerLocus", nullptr, kParamFxn, N, &simNsitesList, readNSimChar, nullptr, kCounts,
                kNoHelp, list);
    do_Int_Parm(nullptr, "snpMode", kParamEnum, N, &simOpt.snpMode, kSnpNo, nullptr,
                "no\0binary\0multistate\0", kNoHelp, list);
}

// List 145: BeginSim.  `resultsFile` holds the options of list 147 in
// parentheses.
void declareBeginSim(CmdParamList* list) {
    do_Int_Parm(nullptr, "nreps", kParamInt, N | kParamCount, &simOpt.nreps, 0, nullptr, nullptr, kNoHelp,
                list);
    do_Seed_Parm(nullptr, "seed", kParamSeed, P | X, &simOpt.seed, 0, nullptr, kNoHelp, list);
    do_Bool_Parm(nullptr, "discreteMode", kParamYesNo, N, &simOpt.discreteMode, 0, nullptr, kYesNo, kNoHelp,
                 list);
    // The handler gets the whole simOpt, because the parenthesised text holds further options
    // whose values go to several of its fields, such as resultsName, output and times in list 147.
    do_Fxn_Parm("resultsFile", nullptr, kParamFxn, 0, &simOpt, readResultFileOpts, nullptr,
                "( <results-file-options>)", kNoHelp, list);
    do_Bool_Parm(nullptr, "showModel", kParamYesNo, N, &simOpt.showModel, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(nullptr, "monitor", kParamYesNo, N, &simOpt.monitor, 0, nullptr, kYesNo, kNoHelp, list);
}

// List 147: the results file of a simulation block.
void declareResultsFile(CmdParamList* list) {
    // Simulation results share the replace and append options that follow with other file-writing
    // commands, while the name itself is kept in simOpt.resultsName.
    do_String_Parm("name", nullptr, kParamLongText, Z, simOpt.resultsName, nullptr, nullptr,
                   "<results-filename>", kNoHelp, list);
    includeCmdParamList(kListReplaceAppend, list);
    do_Bool_Parm(nullptr, "output", kParamTwoNames, N, &simOpt.output, kOutputAllReps, nullptr,
                 "AllReps\0MeansOnly\0", kNoHelp, list);
    do_Bool_Parm(nullptr, "KFdistance", kParamYesNo, 0, &simOpt.KFdistance, 0, nullptr, kYesNo, kNoHelp,
                 list);
    do_Bool_Parm(nullptr, "times", kParamYesNo, N, &simOpt.times, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(nullptr, "brLens", kParamYesNo, N, &simOpt.brLens, 0, nullptr, kYesNo, kNoHelp, list);
}

} // namespace

// Adds one list of this group to the caller's list and leaves that list as it was for any other
// id, without an error. TrueTree, SimData, BeginSim and the results file are separate cases
// because each is read at a different place in a simulation block.
void declareExchangeOptions(int listId, CmdParamList* list) {
    switch (listId) {
    case kListToNexus:
        declareToNexus(list);
        break;
    case kListExport:
        declareExport(list);
        break;
    case kListRAxMLSearch:
        declareRaxml(list);
        break;
    case kListGarliSearch:
        declareGarli(list);
        break;
    case kListFastTreeSearch:
        declareFastTree(list);
        break;
    case kListAstral:
        declareAstral(list);
        break;
    case kListTrueTree:
        declareTrueTree(list);
        break;
    case kListSimData:
        declareSimData(list);
        break;
    case kListBeginSim:
        declareBeginSim(list);
        break;
    case kListResultsFile:
        declareResultsFile(list);
        break;
    default:
        break;
    }
}
