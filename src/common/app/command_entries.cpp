// The program's command table: every command of the command language in the
// table's own order, which decides the candidates that an ambiguity message
// names and the order of the Help and Manual listings, and the synonyms.

#include "src/common/app/command_table.h"
#include "src/common/data/data_info.h"

#include "src/common/app/gui_commands.h"
#include "src/common/consensus/consensus_commands.h"
#include "src/common/consensus/resampling.h"
#include "src/common/data/codon_freqs.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/reweight.h"
#include "src/common/data/state_freqs.h"
#include "src/common/search/distance_commands.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/pair_diff.h"
#include "src/common/distance/show_dist.h"
#include "src/common/exchange/exchange_commands.h"
#include "src/common/exchange/export.h"
#include "src/common/exchange/import_readers.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/parsimony/pscores.h"
#include "src/common/quartets/quartet_commands.h"
#include "src/common/search/constraints.h"
#include "src/common/search/count_swaps.h"
#include "src/common/search/search_commands.h"
#include "src/common/reports/descriptive_output.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/trees/tree_commands.h"
#include "src/experimental/quartet_analyses.h"
#include "src/common/app/file_exec.h"
#include "src/common/app/python_commands.h"
#include "src/common/app/general_commands.h"
#include "src/common/app/help_commands.h"
#include "src/common/app/log_command.h"
#include "src/common/app/shell_commands.h"
#include "src/common/app/by_subset.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/assumptions_block.h"
#include "src/common/data/rate_sets.h"
#include "src/common/data/set_commands.h"
#include "src/common/data/user_types.h"
#include "src/common/data/genetic_codes.h"
#include "src/common/data/partitions.h"
#include "src/common/data/state_freqs.h"
#include "src/common/data/taxon_status.h"
#include "src/common/ml_analyses/pattern_freq.h"
#include "src/common/search/ortho_filter.h"
#include "zek/cmd/tokenizer.h"

namespace {

// Usage text shared by the rows whose command takes an optional list of trees and then, after a
// slash, its own options. Both parts are in square brackets, so the bare command name is also
// valid input. Each row that uses it also names an option list. CountSwaps and QScores have no
// option list, so they spell out "[tree-list]" instead, which keeps their help from offering a
// slash part. Rewording this string changes the usage of every row that shares it, from Agree to
// TreeDist.
constexpr const char* kTreeListUsage = "[tree-list] [/ options...]";
// Usage text of Delete, Ingroup, Outgroup, Restore and Undelete. Here the list has no square
// brackets because the user must name the taxa, while the whole slash part, including Only, may be
// left out. PairDiff also accepts taxa but treats them as optional, so it carries its own
// "[taxon-list] [/ options...]" and should not be switched to this constant. An edit here must
// stay true for all five commands, whose option lists are kListDelete, kListOutgroup and
// kListUndelete.
constexpr const char* kTaxonListUsage = "taxon-list [/ [Only] [options...] ]";
// Usage text of Bootstrap, HomPart, Jackknife and Permute. The slash has a different role here
// than in the two strings above: the command's own options come before it, and what follows it is
// handed to the tree search, as either heuristic or branch-and-bound options but not a mixture.
// The option list named in each of these rows, such as kListBootstrap, therefore goes with the
// part before the slash.
constexpr const char* kResamplingUsage =
    "[options...] [/ heuristic-search-options... | branch-and-bound-search-options...]";
// Usage text shared by Weights and Wts, which are two full rows with the same handler and help
// tag, so that the text cannot drift apart between them. The first character is the backspace
// control code written as an escape, not a printable letter; the usage of CType starts the same
// way, and that of the "!" row starts with a tab. Keep it in first place when editing the wording.
// The weight comes before the colon and its characters after it, so an input such as "2: 1-10, 3:
// 11-20" gives two groups their own weights.
constexpr const char* kWeightsUsage =
    "\bcharacter-weight: character-list [, character-weight: character-list]...";
// Usage text of SubtreeColor, TaxColor and TipColor. The braces mark a required choice: either one
// color code or three components in parentheses, followed by the taxa it applies to. Neither part
// is in square brackets, so both must be given. These three rows are hidden and have -1 in place
// of an option list, which is why the text shows no slash part.
constexpr const char* kColorUsage = "{color-code|(r g b)} taxon-list";

// Fields: name, flags, handler, help tag, option list, usage, one-line
// description, long description, notes.
constexpr CmdTableEntry kVornCmds[] = {
    {"!", kCmdFullHelp, doShellEscapeCmd, "ShellEscapeCmd", -1, "\t shell-command-line",
     "Run a shell command",
     "Use this command to run a command of the operating system's shell in the current directory.  "
     "Everything after the '!' up to the end of the line is passed to the shell, and the shell's output is "
     "shown with the program's output.\n",
     "The command ends at the end of the line; it is not terminated by a semicolon.\n"},
    {"Agree", kCmdNeedsTaxa | kCmdFullHelp, doAgreeCmd, "AgreeCmd", kListAgree, kTreeListUsage,
     "Calculate agreement subtrees",
     "Use this command to calculate one or more agreement subtrees for the trees currently in memory.",
     nullptr},
    {"AllTrees", kCmdNeedsCharacters | kCmdNeedsDistances | kCmdFullHelp, doAllTreesCmd, "AllTreesCmd",
     kListAllTrees, nullptr, "Evaluate all possible trees (exhaustive search)",
     "Use this command to evaluate every possible tree for the current taxa under the current optimality "
     "criterion and keep the best ones.  Because the number of trees grows very quickly with the number of "
     "taxa, an exhaustive search is practical only for small data sets (about a dozen taxa or fewer).\n",
     nullptr},
    {"AncStates", kCmdNeedsCharacters | kCmdFullHelp, doAncStatesCmd, "AncStatesCmd", -1,
     "[*] ancstates-name [(STANDARD | VECTOR)] = state-assignments", "Define ancestral states",
     "Use this command to define a named set of ancestral states, giving one state for each character of a "
     "hypothetical ancestor.  An asterisk before the name makes the new set the current ancestral states, "
     "which parsimony uses when trees are rooted with an ancestor.\n",
     nullptr},
    {"Assume", kCmdNeedsCharacters | kCmdFullHelp, doAssumeCmd, "AssumeCmd", kListAssume, nullptr,
     "Choose character types, weights, exclusions and ancestral states by name",
     "Use this command to choose, by name, the type set, weight set, exclusion set and ancestral states that "
     "later analyses use.  The sets are defined in an ASSUMPTIONS block or by the TypeSet, WtSet, ExSet and "
     "AncStates commands.\n",
     nullptr},
    {"Astral", kCmdNeedsTaxa, doAstralCmd, "AstralCmd", kListAstral, kTreeListUsage,
     "Estimate a species tree from the gene trees in memory using ASTRAL", nullptr, nullptr},
    {"AutoModel", kCmdNeedsCharacters, doAutoModelCmd, "SELMDCMD", kListAutoModel, nullptr,
     "Select a likelihood model using automated model comparison", nullptr, nullptr},
    {"Autopartition", kCmdNeedsTaxa, doAutoPartCmd, "AutoPartCmd", kListAutopartition,
     "partition=<partition-name> [options...]", "Search for an optimal ML partitioning scheme", nullptr,
     nullptr},
    {"BandB", kCmdNeedsCharacters | kCmdNeedsDistances, doBandbCmd, "BandBCmd", kListBandB, nullptr,
     "Find optimal tree(s) using branch-and-bound search", nullptr, nullptr},
    {"BeginBySubset", kCmdNeedsCharacters, beginBySubsetGroup, "BeginBySubsetCmd", kListBySubset, nullptr,
     "Begin a group of commands repeated for each subset of a character partition", nullptr, nullptr},
    {"Bootstrap", kCmdNeedsCharacters, doBootstrapCmd, "BootstrapCmd", kListBootstrap, kResamplingUsage,
     "Perform bootstrap analysis", nullptr, nullptr},
    {"cd", kCmdFullHelp, doCdCmd, "CdCmd", -1, "[directory-name]", "Change current directory",
     "Use this command to change the current directory, against which the file names of later commands are "
     "resolved.  Without a directory name, the command shows the current directory.\n",
     nullptr},
    {"CharPartition", kCmdNeedsTaxa | kCmdNeedsCharacters, doCharPartitionCmd, "CharPartitionCmd", -1,
     "[*] partition-name [(format...)] = subset-name: character-list [, subset-name: character-list]...",
     "Define a partition of characters into subsets", nullptr, nullptr},
    {"CharSet", kCmdNeedsCharacters, doCharsetCmd, "CharSetCmd", -1,
     "[*] charset-name [(STANDARD | VECTOR)] = character-list", "Define a set of characters", nullptr,
     nullptr},
    {"CheckVersion", kCmdFullHelp, doCheckVersionCmd, "CheckVersionCmd", kListCheckVersion, nullptr,
     "Check for most recent available version",
     "Use this command to check whether the most recent available version of VORN is newer than the version "
     "currently running.\n",
     nullptr},
    {"ClearData", kCmdFullHelp, clearDataCommand, "ClearDataCmd", -1, nullptr, "Discard the active data set",
     "Use this command to discard the active data set (taxa, characters and distances) together with the "
     "trees, sets and other definitions that depend on it, as if no data file had been executed.\n",
     nullptr},
    {"ClearTrees", kCmdFullHelp, doClearTreesCmd, "ClearTreesCmd", kListClearTrees, nullptr,
     "Discard trees in memory, leaving tree buffer empty",
     "Use this command to discard all trees currently in memory, leaving the tree buffer empty.\n", nullptr},
    {"ClockChecker", kCmdNeedsCharacters, doClockCheckerCmd, "ClockCheckerCmd", kListClockChecker, nullptr,
     "Perform likelihood ratio test of molecular clock hypothesis (and AIC, BIC)", nullptr, nullptr},
    {"CodonUsage", kCmdNeedsCharacters, doCodonUsageCmd, "CodonUsageCmd", kListCodonUsage, nullptr,
     "Show codon usage for each amino acid", nullptr, nullptr},
    {"Comment", kCmdHidden, skipRestOfCmd, "", -1, "text",
     "Place a comment in a block (for compatibility with other programs; ignored in VORN)", nullptr, nullptr},
    {"Condense", kCmdNeedsCharacters, doCondenseCmd, "CondenseCmd", kListCondense, nullptr,
     "Collapse zero-length branches and delete duplicate trees", nullptr, nullptr},
    {"Constraints", kCmdNeedsTaxa, defineConstraint, "ConstraintsCmd", -1,
     "constraint-name [(BACKBONE | MONOPHYLY)] = tree-specification",
     "Define a constraint tree for searching and filtering", nullptr, nullptr},
    {"ConTree", kCmdNeedsTaxa, doContreeCmd, "ConTreeCmd", kListConTree, kTreeListUsage,
     "Compute consensus tree(s) of trees in memory", nullptr, nullptr},
    {"CountSwaps", kCmdNeedsTaxa, doCountSwapsCmd, "CountSwapsCmd", -1, "[tree-list]",
     "Count the rearrangements that branch swapping would try on trees in memory", nullptr, nullptr},
    {"CStatus", kCmdNeedsCharacters, doCStatusCmd, "CStatusCmd", kListCStatus, nullptr,
     "Show character status (types, weights, etc.)", nullptr, nullptr},
    {"CType", kCmdNeedsCharacters, doCTypeCmd, "CTypeCmd", -1,
     "\bchar-type: character-list [, char-type: character-list]...", "Assign character types", nullptr,
     nullptr},
    {"DConSeq", kCmdNeedsTaxa | kCmdHidden, doDConSeqCmd, "DConSeqCmd", kListDConSeq, nullptr,
     "Compute distances from each taxon to a consensus sequence", nullptr, nullptr},
    {"Defaults", kCmdFullHelp, doDefaultsCmd, "DefaultsCmd", -1, "command-name default-option-setting...",
     "Set default options",
     "Use this command to change the default settings that will be used the next time a command is executed, "
     "without actually running the command.\n",
     nullptr},
    {"Delete", kCmdNeedsTaxa, doDeleteCmd, "DeleteCmd", kListDelete, kTaxonListUsage, "Delete taxa", nullptr,
     nullptr},
    {"DerootTrees", kCmdNeedsTaxa, doDerootTreesCmd, "DerootTreesCmd", -1, nullptr,
     "Convert rooted trees in memory to unrooted trees", nullptr, nullptr},
    {"DescribeTrees", kCmdNeedsTaxa, doDescribeTreesCmd, "DescribeTreesCmd", kListDescribeTrees,
     kTreeListUsage, "Show trees in memory with tables of branch lengths, changes and fit measures", nullptr,
     nullptr},
    {"DnaRecode", kCmdNeedsCharacters, doDnaRecodeCmd, "DnaRecodeCmd", kListDnaRecode, nullptr,
     "Recode nucleotide data (purine/pyrimidine or degenerate codons)", nullptr, nullptr},
    {"DScores", kCmdNeedsCharacters | kCmdNeedsDistances, doDScoresCmd, "DScoresCmd", kListDScores,
     "[tree-list] [/ options...] ", "Calculate scores of trees in memory according to distance criterion",
     nullptr, nullptr},
    {"DSet", kCmdFullHelp, doDsetCmd, "DSetCmd", kListDSet, nullptr, "Set options for distance analyses",
     "Use this command to choose the distance measure and the other settings that distance methods (minimum "
     "evolution, least squares, neighbor joining and UPGMA) use.\n",
     nullptr},
    {"Edit", 0, doEditCmd, "EditCmd", -1, "file-specification", "Edit a file", nullptr, nullptr},
    {"EndBySubset", kCmdNeedsCharacters, endBySubsetGroup, "EndBySubsetCmd", -1, nullptr,
     "End a group of commands repeated for each subset of a character partition", nullptr, nullptr},
    {"Exclude", kCmdNeedsCharacters, doExcludeCmd, "ExcludeCmd", kListExcludeInclude,
     "character-list [/ options...]", "Exclude characters", nullptr, nullptr},
    {"Execute", 0, doExecCmd, "ExecuteCmd", -1, "file-specification", "Execute an input file", nullptr,
     nullptr},
    {"Export", kCmdNeedsCharacters, doExportCmd, "ExportCmd", kListExport, nullptr,
     "Export data to a file in another format", nullptr, nullptr},
    {"ExSet", kCmdNeedsCharacters, doExsetCmd, "ExSetCmd", -1,
     "[*] exset-name [(STANDARD | VECTOR)] = character-list", "Define a set of characters to exclude",
     nullptr, nullptr},
    {"Factory", kCmdHidden | kCmdFullHelp, doFactoryCmd, "", -1, nullptr, "",
     "This command is deprecated.  Use \"Reset factory;\" to set all options to their factory defaults.\n",
     nullptr},
    {"FastTreeSearch", kCmdNeedsCharacters, doFastTreeCmd, "FastTreeSearchCmd", kListFastTreeSearch, nullptr,
     "Search for a maximum-likelihood tree using FastTree", nullptr, nullptr},
    {"Filter", kCmdNeedsTaxa, doFilterCmd, "FilterCmd", kListFilter, "[options...] | OFF | PURGE",
     "Hide trees failing to satisfy certain criteria", nullptr, nullptr},
    {"FStatus", 0, showFileStatus, "FStatusCmd", -1, nullptr, "Show names of the data, log and tree files",
     nullptr, nullptr},
    {"GammaPlot", 0, doGammaPlotCmd, "GammaPlotCmd", kListGammaPlot, nullptr,
     "Show plot of gamma rate distribution", nullptr, nullptr},
    {"GarliSearch", kCmdNeedsCharacters, doGarliCmd, "GarliSearchCmd", kListGarliSearch, nullptr,
     "Search for a maximum-likelihood tree using GARLI", nullptr, nullptr},
    {"GenerateTrees", kCmdNeedsTaxa, doGenerateTreesCmd, "GenerateTreesCmd", kListGenerateTrees, nullptr,
     "Generate all possible trees or random trees", nullptr, nullptr},
    {"GetTrees", 0, doGetTreesCmd, "GetTreesCmd", kListGetTrees, nullptr, "Read trees from a tree file",
     nullptr, nullptr},
    {"Help", 0, doHelpCmd, "HelpCmd", -1, "[{COMMANDS | command-name}]", "Show list of available commands",
     nullptr, nullptr},
    {"HomPart", kCmdNeedsCharacters | kCmdNeedsDistances, doPartHomTest, "HomPartCmd", kListHomPart,
     kResamplingUsage, "Perform partition-homogeneity test", nullptr, nullptr},
    {"HSearch", kCmdNeedsCharacters | kCmdNeedsDistances, doHSearchCmd, "HSearchCmd", kListHSearch, nullptr,
     "Find optimal tree(s) using heuristic search", nullptr, nullptr},
    {"Include", kCmdNeedsCharacters, doIncludeCmd, "IncludeCmd", kListExcludeInclude,
     "character-list [/ options...]", "Include characters", nullptr, nullptr},
    {"Ingroup", kCmdNeedsTaxa, doIngroupCmd, "IngroupCmd", kListOutgroup, kTaxonListUsage,
     "Assign taxa to the ingroup", nullptr, nullptr},
    {"Jackknife", kCmdNeedsCharacters, doJackknifeCmd, "JackknifeCmd", kListJackknife, kResamplingUsage,
     "Perform jackknife analysis", nullptr, nullptr},
    {"Leave", 0, doLeaveCmd, "LeaveCmd", -1, nullptr, "Cancel batch-processing of a file", nullptr, nullptr},
    {"Link", kCmdHidden, skipRestOfCmd, "", -1, "block-name = block-title",
     "Link a block to another block (for compatibility with other programs; ignored in VORN)", nullptr,
     nullptr},
    {"LoadConstr", kCmdNeedsTaxa, doLoadConstrCmd, "LoadConstrCmd", kListLoadConstr, nullptr,
     "Load constraint trees from a tree file", nullptr, nullptr},
    {"Log", 0, doVornLogCmd, "LogCmd", kListLog, nullptr, "Start or stop logging output to a file", nullptr,
     nullptr},
    {"LScores", kCmdNeedsCharacters, doLScoresCmd, "LScoresCmd", kListLScores, kTreeListUsage,
     "Calculate likelihoods of trees in memory", nullptr, nullptr},
    {"LSet", 0, doLsetCmd, "LSetCmd", kListLSet,
     "[model=<model-name>] [fixAllParams | estAllParams] [options...]",
     "Set options for maximum likelihood analysis", nullptr, nullptr},
    {"Manual", kCmdHidden, doManualCmd, "", -1, nullptr, "Show the full help of every command", nullptr,
     nullptr},
    {"MapTaxLabels", 0, doMapTaxLabelsCmd, "MapTaxLabelsCmd", -1,
     "input-label output-label [, input-label output-label]...", "Translate taxon labels in later input",
     nullptr, nullptr},
    {"MatrixRep", kCmdNeedsTaxa, doMatrixRepCmd, "MatrixRepCmd", kListMatrixRep, kTreeListUsage,
     "Build a matrix representation of trees in memory", nullptr, nullptr},
    {"MissData", kCmdNeedsCharacters, doMissDataCmd, "MissDataCmd", kListMissData, nullptr,
     "Show missing-data status and optionally exclude partition subsets", nullptr, nullptr},
    {"ModPartition", kCmdNeedsTaxa, doModPartitionCmd, "ModPartitionCmd", -1,
     "modelset-name = modelset-definition", "Define a partitioning of models by characters (sites)", nullptr,
     nullptr},
    {"ModProject", kCmdNeedsCharacters | kCmdHidden, doModProjectCmd, "", kListModProject, nullptr,
     "Show codon frequency estimates and the correction that projects amino-acid likelihoods into codon "
     "space",
     nullptr, nullptr},
    {"MPRSets", kCmdNeedsCharacters, doPossPlotCmd, "MPRSetsCmd", kListMPRSets,
     "[character-list] [/ options...]", "Show most-parsimonious reconstruction sets of characters on trees",
     nullptr, nullptr},
    {"MRCALabels", kCmdNeedsTaxa, doMRCALabelsCmd, "MRCALabelsCmd", -1,
     "name: taxon-list [, name: taxon-list]...",
     "Assign names to nodes representing most recent common ancestors of lists of taxa", nullptr, nullptr},
    {"NJ", kCmdNeedsCharacters | kCmdNeedsDistances, doNJCmd, "NJCMD", kListNJ, nullptr,
     "Calculate tree using neighbor-joining method", nullptr, nullptr},
    {"NSFilter", kCmdNeedsCharacters | kCmdHidden, doNSFilterCmd, "", kListNSFilter, nullptr,
     "Test sites for taxon-specific composition and optionally exclude them", nullptr, nullptr},
    {"OrthoFilter", kCmdNeedsCharacters | kCmdHidden, doOrthoFilterCmd, "OrthoFilterCmd", kListOrthoFilter,
     nullptr, "Find and remove possible paralogs using a simple-minded strategy", nullptr, nullptr},
    {"Outgroup", kCmdNeedsTaxa, doOutgroupCmd, "OutgroupCmd", kListOutgroup, kTaxonListUsage,
     "Assign taxa to the outgroup", nullptr, nullptr},
    {"PairDiff", kCmdNeedsCharacters, doPairDiffCmd, "PairDiffCmd", kListPairDiff,
     "[taxon-list] [/ options...]", "Show nucleotide-pair frequencies", nullptr, nullptr},
    {"pASTRAL", kCmdNeedsTaxa, doPastralCmd, "PastralCmd", kListPAstral, kTreeListUsage,
     "Compute species trees using Vorn's implementation of ASTRAL method", nullptr, nullptr},
    {"PatFitTest", kCmdNeedsCharacters | kCmdHidden, doPatFitTest, "", kListPatFitTest, "[options...]",
     "Perform test of conformation of observed to predicted pattern frequencies", nullptr, nullptr},
    {"PatternFreq", kCmdNeedsCharacters | kCmdHidden, doPatternFreqCmd, "", -1, nullptr,
     "Compute frequencies of each observed character (site) pattern", nullptr, nullptr},
    {"Permute", kCmdNeedsCharacters, doPermuteCmd, "PermuteCmd", kListPermute, kResamplingUsage,
     "Perform permutation tests", nullptr, nullptr},
    {"PScores", kCmdNeedsCharacters, doPScoresCmd, "PScoresCmd", kListPScores, kTreeListUsage,
     "Calculate parsimony lengths (and fit measures) of trees in memory", nullptr, nullptr},
    {"PSet", 0, doPsetCmd, "PSetCmd", kListPSet, nullptr, "Set options for parsimony analyses", nullptr,
     nullptr},
    {"Puzzle", kCmdNeedsCharacters, doPuzzleCmd, "PuzzleCmd", kListPuzzle, nullptr,
     "Estimate a tree by quartet puzzling", nullptr, nullptr},
    {"pwd", 0, doPwdCmd, "PwdCmd", -1, nullptr, "Show current directory", nullptr, nullptr},
    {"Python", 0, doPythonCmd, "PythonCmd", kListPython, "file-specification", "Run a Python script", nullptr,
     nullptr},
    {"QAge", kCmdNeedsTaxa | kCmdHidden, doQAgeCmd, "QAgesCmd", kListQAge, nullptr,
     "Estimate node ages under multispecies coalescent using quartet-based method", nullptr, nullptr},
    {"QScores", kCmdNeedsTaxa | kCmdHidden, doQScoresCmd, "", -1, "[tree-list]",
     "Calculate quartet scores of trees in memory", nullptr, nullptr},
    {"QSearch", kCmdNeedsTaxa | kCmdHidden, doQSearchCmd, "", kListQSearch, nullptr,
     "Build a tree from quartet weights", nullptr, nullptr},
    {"Quit", 0, doQuitCmd, "QuitCmd", kListQuit, nullptr, "Quit the program", nullptr, nullptr},
    {"RandTrees", kCmdNeedsCharacters | kCmdNeedsDistances, doRandTreesCmd, "RandTreesCmd", kListRandTrees,
     nullptr, "Show the distribution of scores of random trees", nullptr, nullptr},
    {"RateSet", kCmdNeedsTaxa, doRatesetCmd, "RateSetCmd", -1,
     "[*] rateset-name [(STANDARD | VECTOR)] = rate: character-list [, rate: character-list]...",
     "Define a set of relative rates of characters", nullptr, nullptr},
    {"RAxMLSearch", kCmdNeedsCharacters, doRaxmlCmd, "RAxMLSearchCmd", kListRAxMLSearch, nullptr,
     "Search for a maximum-likelihood tree using RAxML", nullptr, nullptr},
    {"Reconstruct", kCmdNeedsCharacters, doChgPlotCmd, "ReconstructCmd", kListReconstruct,
     "[character-list] [/ options...]", "Show reconstructed states of characters on trees", nullptr, nullptr},
    {"MergeTaxa", kCmdNeedsCharacters, doMergeTaxaCmd, "MergeTaxaCmd", kListMergeTaxa, nullptr,
     "Delete redundant taxa and merge the most similar ones", nullptr, nullptr},
    {"Reset", kCmdFullHelp, doResetCmd, "ResetCmd", -1, "[startup | factory]",
     "Reset all options to current startup or factory settings",
     "Use this command to set all options back to their startup defaults (the default) or to their factory "
     "defaults.\n",
     nullptr},
    {"Restore", kCmdNeedsTaxa, doRestoreCmd, "RestoreCmd", kListUndelete, kTaxonListUsage,
     "Restore deleted taxa (synonym for Undelete)", nullptr, nullptr},
    {"RevFilter", kCmdNeedsCharacters | kCmdNeedsDistances, doReverseFilterCmd, "RevFilterCmd", -1, nullptr,
     "Reverse previous filter command.", nullptr, nullptr},
    {"Reweight", kCmdNeedsCharacters, doReweightCmd, "ReweightCmd", kListReweight, nullptr,
     "Reweight characters by their fit to the trees in memory", nullptr, nullptr},
    {"rm", 0, doRmCmd, "RmCmd", -1, "file-specification", "Remove (delete) a file", nullptr, nullptr},
    {"RootTrees", kCmdNeedsTaxa | kCmdFullHelp, doRootTreesCmd, "RootTreesCmd", kListRootTrees, nullptr,
     "Root trees in memory",
     "Use this command to root the trees in memory, by the outgroup or by another rooting method chosen with "
     "the options.\n",
     nullptr},
    {"SaveAssum", kCmdNeedsCharacters, doSaveAssumCmd, "SaveAssumCmd", kListSaveAssum, nullptr,
     "Save the current assumptions to a file", nullptr, nullptr},
    {"SaveDist", kCmdNeedsCharacters | kCmdNeedsDistances, doExportDistCmd, "SaveDistCmd", kListSaveDist,
     nullptr, "Save distance matrix to a file", nullptr, nullptr},
    {"SaveTrees", kCmdNeedsTaxa, doSaveTreesCmd, "SaveTreesCmd", kListSaveTrees, nullptr,
     "Save trees in memory to a tree file", nullptr, nullptr},
    {"Set", 0, doSetCmd, "SetCmd", kListSet, nullptr, "Set general options", nullptr, nullptr},
    {"ShowAnc", kCmdNeedsCharacters, doShowAncStatesCmd, "ShowAncCmd", -1, nullptr,
     "Show current ancestral states", nullptr, nullptr},
    {"ShowCPartition", kCmdNeedsTaxa | kCmdNeedsCharacters, doShowCharPtnsCmd, "ShowCPartitionCmd",
     kListShowPartitions, "[partition-name] [/ options...]",
     "Show one or all character-partition definitions", nullptr, nullptr},
    {"ShowConstr", kCmdNeedsTaxa, doShowConstraintsCmd, "ShowConstrCmd", -1, "[{ constraint-name | ALL }]",
     "Show constraint trees", nullptr, nullptr},
    {"ShowDist", kCmdNeedsCharacters | kCmdNeedsDistances, doShowDistCmd, "ShowDistCmd", -1, nullptr,
     "Show distance matrix", nullptr, nullptr},
    {"ShowMatrix", kCmdNeedsCharacters, doShowMatrixCmd, "ShowMatrixCmd", kListShowMatrix, nullptr,
     "Show data matrix", nullptr, nullptr},
    {"ShowModels", 0, doShowModelCmd, "ShowModCmd", -1, nullptr,
     "Show currently defined model(s) for maximum-likelihood analysis", nullptr, nullptr},
    {"ShowMPartition", kCmdNeedsTaxa | kCmdNeedsCharacters, doShowModPtnsCmd, "ShowMPartitionCmd", -1,
     "[modelset-name]", "Show one or all model-set definitions.", nullptr, nullptr},
    {"ShowRateSets", kCmdNeedsTaxa | kCmdNeedsCharacters, doShowRatesetsCmd, "ShowRateSetsCmd",
     kListShowPartitions, "[rateset-name] [/ options...]", "Show one or all rate-set definitions", nullptr,
     nullptr},
    {"ShowTPartition", kCmdNeedsTaxa | kCmdNeedsCharacters, doShowTaxPtnsCmd, "ShowTPartitionCmd",
     kListShowPartitions, "[partition-name] [/ options...]", "Show one or all taxon-partition definitions",
     nullptr, nullptr},
    {"ShowTrees", kCmdNeedsTaxa, doShowTreesCmd, "ShowTreesCmd", kListShowTrees, kTreeListUsage,
     "Show trees in memory", nullptr, nullptr},
    {"ShowUserTypes", kCmdNeedsCharacters, doShowUsrTypesCmd, "ShowUserTypesCmd", -1, nullptr,
     "Show user-defined character types", nullptr, nullptr},
    {"SortTrees", kCmdNeedsTaxa, doSortTreesCmd, "SortTreesCmd", -1, nullptr,
     "Sort trees according to current optimality criterion", nullptr, nullptr},
    {"StarDecomp", kCmdNeedsCharacters | kCmdNeedsDistances, doStarDecompCmd, "STARDCMD", kListStarDecomp,
     nullptr, "Find a tree by star-decomposition search", nullptr, nullptr},
    {"StateFreq", kCmdNeedsCharacters, doStateFreqCmd, "StateFreqCmd", -1, nullptr,
     "Show state frequencies of each taxon and test their homogeneity", nullptr, nullptr},
    {"SumTrees", 0, doSumTreesCmd, "SumTreesCmd", kListSumTrees, nullptr,
     "Summarize trees read from a tree file", nullptr, nullptr},
    {"SurfCheck", kCmdHidden, doSurfCheckCmd, "", kListSurfCheck, nullptr, "Check likelihood surface",
     nullptr, nullptr},
    {"SubtreeColor", kCmdNeedsTaxa | kCmdHidden, doSubtreeColorCmd, "", -1, kColorUsage,
     "Specify color for subtree induced by a set of taxa in tree plots", nullptr, nullptr},
    {"SVDQuartets", kCmdNeedsCharacters, doSVDQuartetsCmd, "SVDQuartetsCmd", kListSVDQuartets, nullptr,
     "Estimate a tree using the SVDQuartet method", nullptr, nullptr},
    {"TaxColor", kCmdNeedsTaxa | kCmdHidden, doTaxColorCmd, "", -1, kColorUsage,
     "Specify color for taxon labels and corresponding induced subtrees in tree plots", nullptr, nullptr},
    {"TaxPartition", kCmdNeedsTaxa, doTaxPartitionCmd, "TaxPartitionCmd", -1,
     "[*] partition-name [(format...)] = subset-name: taxon-list [, subset-name: taxon-list]...",
     "Define a partition of taxa into subsets", nullptr, nullptr},
    {"TaxSet", kCmdNeedsTaxa, doTaxsetCmd, "TaxSetCmd", -1,
     "[*] taxset-name [(STANDARD | VECTOR)] = taxon-list", "Define a set of taxa", nullptr, nullptr},
    {"Time", 0, doTimeCmd, "TimeCmd", -1, nullptr, "Show current date and time", nullptr, nullptr},
    {"TipColor", kCmdNeedsTaxa | kCmdHidden, doTipColorCmd, "", -1, kColorUsage,
     "Specify color for tip labels for a set of taxa in tree plots", nullptr, nullptr},
    {"Title", kCmdHidden, skipRestOfCmd, "", -1, "block-title",
     "Give a block a title (for compatibility with other programs; ignored in VORN)", nullptr, nullptr},
    {"ToNEXUS", 0, importFile, "ToNEXUSCmd", kListToNexus, nullptr,
     "Convert a data file in another format into a NEXUS file", nullptr, nullptr},
    {"TreeDist", kCmdNeedsTaxa, doTreeDistCmd, "TreeDistCmd", kListTreeDist, kTreeListUsage,
     "Show matrix of partition-metric distances between trees", nullptr, nullptr},
    {"TreeInfo", kCmdNeedsTaxa, doTreeInfoCmd, "TreeInfoCmd", -1, nullptr,
     "Show information about the trees in memory", nullptr, nullptr},
    {"TreeWts", kCmdNeedsTaxa, doTreeWtsCmd, "TreeWtsCmd", -1, "Show | <list-of-tree-weights>",
     "Assign weights to the trees in memory, or show them", nullptr, nullptr},
    {"TStatus", kCmdNeedsTaxa, doTStatusCmd, "TStatusCmd", kListTStatus, nullptr,
     "Show taxon deletion/outgroup status", nullptr, nullptr},
    {"TypeSet", kCmdNeedsCharacters, doTypesetCmd, "TypeSetCmd", -1,
     "[*] typeset-name [(STANDARD | VECTOR)] = char-type: character-list [, char-type: character-list]...",
     "Define a set of character types", nullptr, nullptr},
    {"Undelete", kCmdNeedsTaxa, doRestoreCmd, "UndeleteCmd", kListUndelete, kTaxonListUsage,
     "Restore deleted taxa", nullptr, nullptr},
    {"UPGMA", kCmdNeedsCharacters | kCmdNeedsDistances, doUPGMACmd, "UPGMACMD", kListUPGMA, nullptr,
     "Calculate UPGMA tree", nullptr, nullptr},
    {"UserTree", kCmdNeedsTaxa, doUserTreeCmd, "UserTreeCmd", -1, "[rooted | unrooted] tree-specification",
     "Define a tree by its description", nullptr, nullptr},
    {"UserType", kCmdNeedsCharacters, doUsertypeCmd, "UserTypeCmd", -1,
     "usertype-name [(STEPMATRIX | CSTREE | REALMATRIX)] = definition",
     "Define a character type (stepmatrix or character-state tree)", nullptr, nullptr},
    {"Weights", kCmdNeedsCharacters, doWeightsCmd, "WeightsCmd", -1, kWeightsUsage,
     "Assign character weights", nullptr, nullptr},
    {"Wts", kCmdNeedsCharacters, doWeightsCmd, "WeightsCmd", -1, kWeightsUsage,
     "Assign character weights (synonym for Weights)", nullptr, nullptr},
    {"WtSet", kCmdNeedsCharacters, doWtsetCmd, "WtSetCmd", -1,
     "[*] wtset-name [(STANDARD | VECTOR)] = character-weight: character-list [, character-weight: "
     "character-list]...",
     "Define a set of character weights", nullptr, nullptr},
    {"SiteModels", kCmdHidden, doSiteModelsCmd, "", -1, "model-name: weight [, model-name: weight]...",
     "Define the site models of a simulation", nullptr, nullptr},
    {"BeginSim", kCmdNeedsTaxa | kCmdHidden, beginSimLoop, "", kListBeginSim, nullptr,
     "Begin the replicate loop of a simulation", nullptr, nullptr},
    {"EndSim", kCmdNeedsTaxa | kCmdHidden, endSimLoop, "", -1, nullptr,
     "End the replicate loop of a simulation", nullptr, nullptr},
    {"TrueTree", kCmdNeedsTaxa | kCmdHidden, doTrueTreeCmd, "", kListTrueTree, nullptr,
     "Define the true tree(s) of a simulation", nullptr, nullptr},
    {"LocalModel", kCmdNeedsTaxa | kCmdHidden, doLocalModelCmd, "", -1, nullptr,
     "Change the substitution model on a clade of the true tree", nullptr, nullptr},
    {"LocalRate", kCmdNeedsTaxa | kCmdHidden, doLocalRateCmd, "", -1, nullptr,
     "Change the rate of evolution on a clade of the true tree", nullptr, nullptr},
    {"LocalPopsize", kCmdNeedsTaxa | kCmdHidden, doLocalPopsizeCmd, "", -1, nullptr,
     "Change the population size on a clade of the true tree", nullptr, nullptr},
    {"MigProb", kCmdNeedsTaxa | kCmdHidden, doMigProbCmd, "", -1, nullptr,
     "Set migration probabilities between populations", nullptr, nullptr},
    {"MigRate", kCmdNeedsTaxa | kCmdHidden, doMigRateCmd, "", -1, nullptr,
     "Set migration rates between populations", nullptr, nullptr},
    {"SimData", kCmdNeedsTaxa | kCmdHidden, doSimDataCmd, "", kListSimData, nullptr,
     "Set how the data of each simulation replicate are generated", nullptr, nullptr},
    {"Tally", kCmdNeedsTaxa | kCmdHidden, tallySimResults, "", -1, nullptr,
     "Tally the results of the simulation replicates", nullptr, nullptr},
    {"Yule", kCmdNeedsTaxa | kCmdHidden, makeYuleTrees, "", kListYule, nullptr,
     "Generate random trees under the Yule process", nullptr, nullptr},
    {"YangRannala", kCmdNeedsTaxa | kCmdHidden, makeYangRannalaTrees, "", kListYangRannala, nullptr,
     "Generate random trees under a birth-death process with species sampling", nullptr, nullptr},
    {"SetTimer", kCmdNeedsTaxa | kCmdHidden, setSimTimer, "", -1, nullptr, "Start the timer of a simulation",
     nullptr, nullptr},
    {"SimTitle", kCmdNeedsTaxa | kCmdHidden, doSimTitleCmd, "", -1, "title", "Give a simulation a title",
     nullptr, nullptr},
};

// Fields: alias, old name (prints the renamed note), shortest accepted prefix,
// command.
constexpr CmdSynonym kVornSynonyms[] = {
    {"?", 0, 1, "Help"},
    {"BaseFreqs", 1, 5, "StateFreq"},
    {"ChgPlot", 1, 3, "Reconstruct"},
    {"DiscardData", 1, 7, "ClearData"},
    {"DnaModel", 1, 6, "SiteModels"},
    {"LenFit", 1, 4, "PScores"},
    {"Likelihoods", 1, 4, "LScores"},
    {"PossPlot", 1, 4, "MPRSets"},
    {"Q", 0, 1, "Quit"},
    {"ShowCharParts", 1, 9, "ShowCPartition"},
    {"ShowCharPtns", 1, 9, "ShowCPartition"},
    {"ShowTaxParts", 1, 8, "ShowTPartition"},
    {"ShowTaxPtns", 1, 8, "ShowTPartition"},
    {"ShowModPtns", 1, 8, "ShowMPartition"},
    {nullptr, 0, 0, nullptr},
};

// The row count is taken from the array itself, so it follows each added or removed row without a
// second edit. It has to be passed along because kVornCmds has no closing row, unlike
// kVornSynonyms, which ends with a row of null pointers. Do not add such a closing row to the
// commands: it would be counted as a command with a null name and a null handler. The division
// works only while kVornCmds is a real array in scope; on a pointer it would give a wrong number.
constexpr uint32_t kVornCmdCount = sizeof kVornCmds / sizeof kVornCmds[0];
// Stops the build when a row is added or dropped without changing this number, so that an
// accidental loss, for example in a merge, is noticed. Adding one command means writing 154 here.
// Rows that share a handler count separately, as Restore and Undelete do, but entries of
// kVornSynonyms do not count at all. The check sees only the total: two swapped rows, or one row
// replaced by another, still pass, although a swap changes the listings. The 15 hidden simulation
// rows from SiteModels to SimTitle stay together after WtSet, so the table as a whole is not
// alphabetical.
static_assert(kVornCmdCount == 153);

} // namespace

// Installs this program's commands and synonyms as the command table. Both arrays sit in the
// unnamed namespace and cannot be named from another source file, so this function is how the rest
// of the program gets at them, and it has to run before any command of this table can be looked
// up. It takes no arguments, returns nothing and reports no failure. The arrays are constants with
// static lifetime, so pointers to them, and to the strings in their rows, stay valid until the
// program ends and nobody has to free them.
void initVornCmdTable() {
    // The commands go over with a count, the synonyms without one, so the end of the synonyms can
    // be told only by the row whose alias is null; a new synonym must go above that row. Its last
    // field must spell the name of a command row, since nothing here checks it at build time. The
    // third field sets how far the alias may be shortened: BaseFreqs with 5 is accepted from
    // "BaseF" on. ShowCharParts and ShowCharPtns share the nine letters "ShowCharP", which does no
    // harm because both lead to ShowCPartition. The entry "Q" settles on Quit although QAge,
    // QScores and QSearch also start with that letter.
    setCommandTable(kVornCmds, kVornCmdCount, kVornSynonyms);
}
