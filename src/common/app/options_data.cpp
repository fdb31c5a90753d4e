// Option declarations: data, status and block commands: the commands inside
// NEXUS data blocks (DIMENSIONS, FORMAT and OPTIONS of DATA, TAXA, CHARACTERS
// and DISTANCES blocks), Log, Assume, SaveAssum, Exclude, Include, Reweight,
// Weights, CStatus, MissData, Delete, Restore, Undelete, Ingroup, Outgroup,
// TStatus, the partition listings, the codon commands, CheckVersion, ClearTrees,
// BeginBySubset, NSFilter, MergeTaxa and the header of a MEGA file being
// imported.  Lists 1 to 3 (preference dialogs of the graphical builds)
// declare nothing in the console build.  The function option `partition`
// (MissData) keeps its text, which the MissData command looks up.
#include "src/common/app/option_decls.h"

#include "src/common/app/by_subset.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/general_settings.h"
#include "src/common/app/log_command.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_block.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/assumptions_block.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/partitions.h"
#include "src/common/data/genetic_codes.h"
#include "src/common/data/status_settings.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/version_check_settings.h"
#include "src/common/reports/descriptive_output.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/log_file.h"

namespace {

// Names sit end to end, each closed by its own \0, and the literal adds one more, so an empty name
// marks the end of the list. A name's position, counted from 0, is the number that stands for it:
// none is 0, left 1, right 2. Inserting or reordering names therefore changes the meaning of the
// stored numbers.
constexpr const char* kLabelNames = "none\0left\0right\0";
// By position, lower is 0, upper 1 and both 2. The `triangle` declaration passes 0 as its value,
// which is lower.
constexpr const char* kTriangleNames = "lower\0upper\0both\0";
// Used for `newTaxa` of a CHARACTERS block only: no is 0, replace 1, merge 2. The option of the
// same name in a DISTANCES block is a plain yes/no with its own variable.
constexpr const char* kNewTaxaNames = "no\0replace\0merge\0";
// "distance" is a hidden value (5) between protein and continuous.
constexpr const char* kDataTypeNames = "standard\0DNA\0RNA\0nucleotide\0protein\0"
                                       "\b\x05"
                                       "distance\0continuous\0";
// Shared by the two `gapMode` declarations, which also share pars.gapMode, so the numbers mean the
// same in both: missing is 0, newState 1, indel 2.
constexpr const char* kGapModeNames = "missing\0newState\0indel\0";
// Here uncertain is 0, polymorph 1 and variable 2, the number kept in pars.msTaxa.
constexpr const char* kMsTaxaNames = "uncertain\0polymorph\0variable\0";

using decl::H;
using decl::N;

using decl::P;
using decl::X;
using decl::Z;

// Show comes first, so 0 shows and 1 hides. A variable declared with these names can be read as a
// "hide" flag, as tstatusHideDel is.
constexpr const char* kShowHide = "show\0hide\0";

// Apply function of `flushLog`: a change takes effect at once.
int flushLogChanged(CmdParam* param) {
    // The value is taken from the option record, not from logFile.flushLog, and reduced to true or
    // false. The result of doFlushParm is handed back unchanged as the result of the apply
    // function.
    return doFlushParm(param->savedValue.byte != 0);
}

// The MEGA header's `codeTable` and `property` are read and ignored.
char gMegaIgnored[kParamTextSize];

// Shared by the DIMENSIONS lists of the DATA, TAXA, CHARACTERS and DISTANCES blocks. All four
// write the same dataParam.ntax, so a change here reaches each of those blocks.
void declareNtax(CmdParamList* list) {
    do_Int_Parm(nullptr, "ntax", kParamInt, 0, &dataParam.ntax, 0, nullptr, nullptr, nullptr, list);
}
// Only the DATA and CHARACTERS dimensions use this; TAXA and DISTANCES blocks have no `nchar`
// keyword.
void declareNchar(CmdParamList* list) {
    do_Int_Parm(nullptr, "nchar", kParamInt, 0, &dataParam.nchar, 0, nullptr, nullptr, nullptr, list);
}

} // namespace

// Adds to `list` the options that belong to `listId`. Each case binds a keyword to the variable
// that receives its value, or to a handler that reads the text, along with a default, value names
// and help where needed. Some cases pull in another list through includeCmdParamList, so an option
// added to an included list also turns up in the lists that include it.
void declareDataOptions(int listId, CmdParamList* list) {
    switch (listId) {
    case kListDataDimensions: // DIMENSIONS of a DATA block
        declareNtax(list);
        declareNchar(list);
        break;
    case kListCharFormat: // FORMAT of a DATA or CHARACTERS block
        do_Int_Parm(nullptr, "missing", kParamChar, N, &dataParam.missing, 0, nullptr, nullptr, nullptr,
                    list);
        do_Int_Parm(nullptr, "labels", kParamEnumYesNo, N, &dataParam.labels, 0, nullptr, kLabelNames,
                    nullptr, list);
        // `symbols` has no variable or value names: its quoted text has to be parsed, so
        // readSymbols does the work. `equate` below is declared the same way, with readEquates.
        do_Fxn_Parm("symbols", nullptr, kParamFxn, 0, nullptr, readSymbols, nullptr,
                    "\"<list of valid symbols>\"", nullptr, list);
        do_Bool_Parm(nullptr, "interleave", kParamYesNo, N, &dataParam.interleave, 0, nullptr, nullptr,
                     nullptr, list);
        do_Int_Parm(nullptr, "matchChar", kParamChar, N, &dataParam.matchChar, 0, nullptr, nullptr, nullptr,
                    list);
        do_Fxn_Parm("equate", nullptr, kParamFxn, 0, nullptr, readEquates, nullptr,
                    "\"<symbol=expansion>...\"", nullptr, list);
        do_Bool_Parm(nullptr, "transpose", kParamYesNo, N, &dataParam.transpose, 0, nullptr, nullptr, nullptr,
                     list);
        // The name list for this option is built from adjacent literals because "distance" begins
        // with a hex digit: written as one literal, \x05 followed by d would be read as the single
        // escape \x5d. Counting from 0, standard is 0, DNA 1, RNA 2, nucleotide 3 and protein 4.
        do_Int_Parm(nullptr, "dataType", kParamEnum, N, &dataParam.dataType, 0, nullptr, kDataTypeNames,
                    nullptr, list);
        do_Bool_Parm(nullptr, "respectCase", kParamYesNo, N, &dataParam.respectCase, 0, nullptr, nullptr,
                     nullptr, list);
        do_Int_Parm(nullptr, "gap", kParamChar, N, &dataParam.gap, 0, nullptr, nullptr, nullptr, list);
        // A second keyword for the variable that `labels` sets, with the same names: labels=left
        // and labelpos=left both store 1.
        do_Int_Parm(nullptr, "labelpos", kParamEnumYesNo, H, &dataParam.labels, 0, nullptr, kLabelNames,
                    nullptr, list);
        break;
    case kListCharOptions: // OPTIONS of a DATA or CHARACTERS block
        do_Fxn_Parm("zap", nullptr, kParamFxn, H, nullptr, readZappedChars, nullptr, "\"<character-list>\"",
                    nullptr, list);
        // A new gap mode goes through gapModeChange, as it does when set from the ASSUMPTIONS
        // options. Keep the two declarations alike, since they set the same variable.
        do_Int_Parm(nullptr, "gapMode", kParamEnum, H, &pars.gapMode, 0, gapModeChange, kGapModeNames,
                    nullptr, list);
        // The keyword stays known, but no variable is tied to it; whatever happens is up to the
        // handler.
        do_Fxn_Parm("ignore", nullptr, kParamFxn, H, nullptr, ignoreNowObsolete, nullptr, nullptr, nullptr,
                    list);
        // Unlike most options here, this one has an apply function: forceFullRepack is attached so
        // that a change is not merely stored in pars.msTaxa.
        do_Int_Parm(nullptr, "msTaxa", kParamEnum, H, &pars.msTaxa, 0, forceFullRepack, kMsTaxaNames, nullptr,
                    list);
        break;
    case kListTaxaDimensions: // DIMENSIONS of a TAXA block
        declareNtax(list);
        break;
    case kListCharsDimensions: // DIMENSIONS of a CHARACTERS block
        declareNchar(list);
        declareNtax(list);
        do_Int_Parm(nullptr, "newTaxa", kParamEnumYesNo, 0, &dataParam.newTaxa, 0, nullptr, kNewTaxaNames,
                    nullptr, list);
        break;
    case kListDistDimensions: // DIMENSIONS of a DISTANCES block
        declareNtax(list);
        // Stored in distNewTaxa, apart from the three-way newTaxa of the CHARACTERS block, so the
        // two blocks do not overwrite each other's setting.
        do_Bool_Parm(nullptr, "newTaxa", kParamYesNo, 0, &dataParam.distNewTaxa, 0, nullptr, nullptr, nullptr,
                     list);
        break;
    case kListDistFormat: // FORMAT of a DISTANCES block
        do_Int_Parm(nullptr, "labels", kParamEnumYesNo, 0, &dataParam.labels, 0, nullptr, kLabelNames,
                    nullptr, list);
        do_Int_Parm(nullptr, "triangle", kParamEnum, N, &dataParam.triangle, 0, nullptr, kTriangleNames,
                    nullptr, list);
        do_Bool_Parm(nullptr, "diagonal", kParamYesNo, N, &dataParam.diagonal, 0, nullptr, nullptr, nullptr,
                     list);
        do_Bool_Parm(nullptr, "interleave", kParamYesNo, N, &dataParam.interleave, 0, nullptr, nullptr,
                     nullptr, list);
        // The missing symbol for distances has its own variable, so setting it leaves the one for
        // character data, dataParam.missing, as it was.
        do_Int_Parm(nullptr, "missing", kParamChar, 0, &dataParam.distMissing, 0, nullptr, nullptr, nullptr,
                    list);
        do_Int_Parm(nullptr, "labelpos", kParamEnumYesNo, H, &dataParam.labels, 0, nullptr, kLabelNames,
                    nullptr, list);
        break;
    case kListLog: { // Log
        // `g` points to a string literal, which lives as long as the program, so the group name
        // stays valid after this case is left. The other cases with a local `g` rely on the same
        // thing.
        constexpr const char* g = "LogFile";
        do_Fxn_Parm("file", g, kParamFxn, 0, nullptr, getLogFileName, nullptr, "<filename-for-log>", nullptr,
                    list);
        do_Bool_Parm(g, "replace", kParamYesNo, N, &logFile.replace, 0, nullptr, nullptr, nullptr, list);
        do_Bool_Parm(g, "append", kParamYesNo, N, &logFile.append, 0, nullptr, nullptr, nullptr, list);
        do_Bool_Parm(g, "start", kParamYesNo, N, &logFile.start, 0, nullptr, nullptr, nullptr, list);
        // The stop flag is a separate global, while the replace, append and start flags are
        // members of logFile. The four are independent yes/no values, and the declarations do not
        // rule out giving several together.
        do_Bool_Parm(g, "stop", kParamYesNo, N, &gLogStop, 0, nullptr, nullptr, nullptr, list);
        do_Bool_Parm(g, "flushLog", kParamYesNo, P, &logFile.flushLog, 0, flushLogChanged, nullptr, nullptr,
                     list);
        break;
    }
    case kListMegaFormat: { // the header of a MEGA file being imported
        constexpr const char* g = "MegaImport";
        // The default 2 is nucleotide. This list has no "standard" in front, so its numbers are
        // one lower than those of kDataTypeNames: DNA is 0 here but 1 there. A value must be
        // translated, not copied, between megaDataType and dataParam.dataType.
        do_Int_Parm(g, "dataType", kParamEnum, P, &imprt.megaDataType, 2, nullptr,
                    "DNA\0RNA\0nucleotide\0protein\0", nullptr, list);
        do_Int_Parm(g, "nseqs", kParamInt, 0, &imprt.nseqs, 0, nullptr, nullptr, nullptr, list);
        // `ntaxa` is another spelling of `nseqs`; both fill imprt.nseqs.
        do_Int_Parm(g, "ntaxa", kParamInt, 0, &imprt.nseqs, 0, nullptr, nullptr, nullptr, list);
        do_Int_Parm(g, "nsites", kParamInt, 0, &imprt.nsites, 0, nullptr, nullptr, nullptr, list);
        do_Int_Parm(g, "indel", kParamChar, P, &imprt.gapSymbol, '-', nullptr, nullptr, nullptr, list);
        do_Int_Parm(g, "missing", kParamChar, P, &imprt.missSymbol, '?', nullptr, nullptr, nullptr, list);
        do_Int_Parm(g, "matchChar", kParamChar, P, &imprt.identSymbol, '.', nullptr, nullptr, nullptr, list);
        // `identical` is another keyword for the `matchChar` symbol. The default '.' is given with
        // `matchChar`; this declaration passes 0.
        do_Int_Parm(g, "identical", kParamChar, H, &imprt.identSymbol, 0, nullptr, nullptr, nullptr, list);
        // Text options need a buffer to be read into. The two share one, so the later text
        // replaces the earlier, which loses nothing because neither is used.
        do_String_Parm("codeTable", g, kParamText, Z, gMegaIgnored, nullptr, nullptr, "<ignored>", nullptr,
                       list);
        do_String_Parm("property", g, kParamText, Z, gMegaIgnored, nullptr, nullptr, "<ignored>", nullptr,
                       list);
        break;
    }
    case kListAssume: // Assume
        // The three set names are only kept as text here, each in its own buffer with no check
        // function attached. `ancstates` differs: getAncStParm handles it directly.
        do_String_Parm("typeset", nullptr, kParamText, Z, typesetTag, nullptr, nullptr, "<typeset-name>",
                       nullptr, list);
        do_String_Parm("wtset", nullptr, kParamText, Z, wtsetTag, nullptr, nullptr, "<wtset-name>", nullptr,
                       list);
        do_String_Parm("exset", nullptr, kParamText, Z, exsetTag, nullptr, nullptr, "<exset-name>", nullptr,
                       list);
        do_Fxn_Parm("ancstates", nullptr, kParamFxn, 0, nullptr, getAncStParm, nullptr, "<ancstates-name>",
                    nullptr, list);
        break;
    case kListAssumOptions: { // OPTIONS of an ASSUMPTIONS block
        constexpr const char* g = "Assump";
        // Starts as "unord"; checkDeftype is attached to vet the type name given.
        do_String_Parm("defType", g, kParamText, P, defTypeStr, "unord", checkDeftype, "<type-name>", nullptr,
                       list);
        // The default 1 selects maxSteps; minSteps is 0.
        do_Int_Parm(g, "polytcount", kParamEnum, P, &gPolyTcount, 1, nullptr, "minSteps\0maxSteps\0", nullptr,
                    list);
        do_Int_Parm(g, "gapMode", kParamEnum, P, &pars.gapMode, 0, gapModeChange, kGapModeNames, nullptr,
                    list);
        break;
    }
    case kListSaveAssum: // SaveAssum
        do_String_Parm("file", nullptr, kParamLongText, 0, settingsFlnam, nullptr, nullptr,
                       "<filename-for-settings>", nullptr, list);
        // `replace` is the declaration of list 9 (same keyword, variable and marks).
        includeCmdParamList(kListReplace, list);
        break;
    case kListExcludeInclude: // Exclude and Include
    case kListOutgroup:       // Ingroup and Outgroup
        // gOnly is shared by Exclude, Include, Ingroup and Outgroup, and also by Restore, Undelete
        // and Delete through their own lists. It holds the choice for whichever command is being
        // read, not a setting per command.
        do_Bool_Parm(nullptr, "only", kParamYesNo, H | N, &gOnly, 0, nullptr, nullptr, nullptr, list);
        break;
    case kListReweight: { // Reweight
        constexpr const char* g = "Rewt";
        // The defaults in this group are named constants, while the names are matched by position.
        // The order of the names must therefore agree with the values of kRewtRC, kRewtFitMaximum
        // and kRewtMinRange.
        do_Int_Parm(g, "index", kParamEnum, P, &rewt.index, kRewtRC, nullptr, "rc\0ci\0ri\0", nullptr, list);
        do_Int_Parm(g, "fit", kParamEnum, P, &rewt.fit, kRewtFitMaximum, nullptr, "maximum\0minimum\0mean\0",
                    nullptr, list);
        do_Flt_Parm(g, "baseWt", kParamReal, P, &rewt.baseWt, 1.0, nullptr, nullptr, list);
        do_Bool_Parm(g, "truncate", kParamYesNo, P, &rewt.truncate, 0, nullptr, nullptr, nullptr, list);
        do_Int_Parm(g, "minForFit", kParamEnum, P, &rewt.minForFit, kRewtMinRange, nullptr,
                    "range\0minLength\0", nullptr, list);
        break;
    }
    case kListWeights: // Weights and Wts
        // Same keyword and default as in Reweight, but a different variable: this is the global
        // baseWt, not rewt.baseWt.
        do_Flt_Parm("Wts", "baseWt", kParamReal, P, &baseWt, 1.0, nullptr, nullptr, list);
        break;
    case kListCStatus: { // CStatus
        constexpr const char* g = "CStatus";
        do_Bool_Parm(g, "full", kParamYesNo, P, &cstOpt.full, 0, nullptr, nullptr, nullptr, list);
        do_Int_Parm(g, "excluded", kParamEnum, P, &cstOpt.excluded, 0, nullptr, kShowHide, nullptr, list);
        break;
    }
    case kListMissData: { // MissData
        constexpr const char* g = "MissData";
        do_Fxn_Parm("partition", g, kParamFxn, N, &gMissDataPartitionText, keepOptionTextHandler, nullptr,
                    "<charpartition-name>", nullptr, list);
        do_Bool_Parm(g, "exclude", kParamYesNo, N, &missdOpt.exclude, 0, nullptr, nullptr, nullptr, list);
        do_Flt_Parm(g, "threshold", kParamReal, P, &missdOpt.threshold, 90.0, nullptr, nullptr, list);
        do_Int_Parm(g, "output", kParamEnum, P, &missdOpt.output, 0, nullptr, "full\0cstatusOnly\0", nullptr,
                    list);
        break;
    }
    case kListDelete: // Delete
        // Delete takes all the options of Undelete (`prune`, `clearTrees` and `only`) and adds
        // `condense`.
        includeCmdParamList(kListUndelete, list);
        do_Bool_Parm(nullptr, "condense", kParamYesNo, 0, &delRest.condense, 0, nullptr, nullptr, nullptr,
                     list);
        break;
    case kListUndelete: // Restore and Undelete
        do_Bool_Parm(nullptr, "prune", kParamYesNo, N, &delRest.prune, 0, nullptr, nullptr, nullptr, list);
        do_Bool_Parm(nullptr, "clearTrees", kParamYesNo, N, &delRest.clearTrees, 0, nullptr, nullptr, nullptr,
                     list);
        do_Bool_Parm(nullptr, "only", kParamYesNo, H | N, &gOnly, 0, nullptr, nullptr, nullptr, list);
        break;
    case kListTStatus: // TStatus
        do_Bool_Parm(nullptr, "full", kParamYesNo, 0, &fullTstatus, 0, nullptr, nullptr, nullptr, list);
        do_Int_Parm(nullptr, "deleted", kParamEnum, 0, &tstatusHideDel, 0, nullptr, kShowHide, nullptr, list);
        break;
    case kListShowPartitions: // ShowCPartition, ShowRateSets and ShowTPartition
        do_Bool_Parm(nullptr, "dotPlot", kParamYesNo, N, &nexOpt.dotPlot, 0, nullptr, nullptr, nullptr, list);
        break;
    case kListGenCode: // genetic code
        do_String_Parm("genCode", "GenCode", kParamText, P, genCodeOpt.genCode, "standard", checkGenCodeName,
                       "<genetic-code-name>", nullptr, list);
        break;
    case kListCodonUsage: // CodonUsage
        // CodonUsage is `genCode` plus `showGenCode`. DnaRecode and ModProject include this list
        // in turn, so all of them set the same genCodeOpt.genCode.
        includeCmdParamList(kListGenCode, list);
        do_Bool_Parm("GenCodeOptions", "showGenCode", kParamYesNo, P, &genCodeOpt.showGenCode, 1, nullptr,
                     nullptr, nullptr, list);
        break;
    case kListDnaRecode: { // DnaRecode
        constexpr const char* g = "DnaRecode";
        do_Int_Parm(g, "scheme", kParamEnum, P, &dnaRecOpt.scheme, kRecodeRY, nullptr,
                    "RY\0deg13\0degFull\0degRY\0regier\0", nullptr, list);
        do_Bool_Parm(g, "showMappings", kParamYesNo, P, &dnaRecOpt.showMappings, 1, nullptr, nullptr, nullptr,
                     list);
        includeCmdParamList(kListCodonUsage, list);
        break;
    }
    case kListModProject: // ModProject
        includeCmdParamList(kListCodonUsage, list);
        // Only ModProject offers `showFreq`, though the value lives in genCodeOpt beside the
        // settings shared with the codon commands.
        do_Bool_Parm("ModProject", "showFreq", kParamYesNo, P, &genCodeOpt.showFreq, 1, nullptr, nullptr,
                     nullptr, list);
        break;
    case kListCheckVersion: // CheckVersion
        // The default of 10 is repeated in the help text, so change both together.
        do_Int_Parm("CheckVersion", "timelimit", kParamInt, P, &gChkVersTimeout, 10, nullptr, nullptr,
                    "timelimit=<secs>\tSpecifies the maximum amount of time to wait for a response from the "
                    "server (default is 10 seconds)\n",
                    list);
        // The update server is a setting, so that another server (a test
        // server, a mirror) can be asked; hidden like the built-in address it
        // replaces.
        do_String_Parm("server", "CheckVersion", kParamLongText, P | H, gChkVersServer, kVersionServerFactory,
                       nullptr, "<server-address>", nullptr, list);
        break;
    case kListClearTrees: // ClearTrees
        // The numbers are no 0, first 1 and random 2. The help text describes each value by name
        // and must follow any change to the list.
        do_Int_Parm(nullptr, "keepOne", kParamEnumYesNo, N, &clrTrOpt.keepOne, 0, nullptr,
                    "no\0first\0random\0",
                    "keepOne=no\tClear all trees\nkeepOne=first\tRetain the first tree in memory\n"
                    "keepOne=random\tClear all trees except for one randomly selected tree\n\nThe default is "
                    "'keepOne=no' (clearing all trees), and a non-default setting does not persist between "
                    "commands.\n",
                    list);
        // The default 0 cannot be mistaken for a seed typed by the user, since the help asks for
        // nonzero values.
        do_Seed_Parm(
            nullptr, "seed", kParamSeed, P | X, &clrTrOpt.seed, 0, nullptr,
            "seed=<seed-value>\tSeed used for 'keepOne=random'.  The seed value is either a single "
            "nonzero integer value or a set of four non-zero integer values separated by colons (e.g., "
            "'12:34:56:78').\n",
            list);
        // The template argument is spelled out because the variable is nullptr, from which the
        // compiler cannot deduce a type.
        do_Bool_Parm<bool>(nullptr, "noWarn", kParamYesNo, H, nullptr, 0, nullptr, nullptr, nullptr, list);
        break;
    case kListBySubset: // BeginBySubset
        do_Fxn_Parm("charPartition", nullptr, kParamFxn, X, &bySubsetPartition, handleCharPtnName, nullptr,
                    "<charpartition-name>", nullptr, list);
        // Three values, so this is an enum and not a yes/no: no is 0, yes 1, each 2, and the
        // default is yes.
        do_Int_Parm(nullptr, "warnNoData", kParamEnum, P, &bySubOpt.warnNoData, 1, nullptr, "no\0yes\0each\0",
                    nullptr, list);
        do_Bool_Parm(nullptr, "deleteAllMiss", kParamYesNo, P, &bySubOpt.deleteAllMiss, 1, nullptr, nullptr,
                     nullptr, list);
        break;
    case kListNSFilter: // NSFilter
        do_Flt_Parm("NSFilter", "lrExclude", kParamReal, Z, &gNSFilterLrExclude, 0.0, nullptr, nullptr, list);
        do_Flt_Parm("NSFilter", "pctExclude", kParamReal, Z, &gNSFilterPctExclude, 0.0, nullptr, nullptr,
                    list);
        break;
    case kListMergeTaxa: { // MergeTaxa
        constexpr const char* g = "MergeTaxa";
        // The default 0 is mostComplete; first is 1 and random 2.
        do_Int_Parm(g, "choose", kParamEnum, P, &mrgTaxOpt.choose, 0, nullptr,
                    "mostComplete\0first\0random\0", nullptr, list);
        do_Flt_Parm(g, "simThreshold", kParamReal, P, &mrgTaxOpt.simThreshold, 1.0, nullptr, nullptr, list);
        // Kept apart from the ClearTrees seed, so giving a seed to one command does not alter the
        // other's.
        do_Seed_Parm(g, "seed", kParamSeed, P | X, &mrgTaxOpt.seed, 0, nullptr, nullptr, list);
        do_Int_Parm(g, "minKeep", kParamInt, P, &mrgTaxOpt.minKeep, 3, nullptr, nullptr, nullptr, list);
        break;
    }
    // An id without a case here leaves the list as it was.
    default:
        break;
    }
}
