// The program's dialogs: each edits the options of one command, shows their
// current values, and on OK echoes the equivalent command and runs it.  Each
// returns the dialog framework's result: the result of message 7 after OK,
// -1 after Cancel, 1 when the dialog could not be shown.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"

struct CmdParamList;
struct DlgInfo;

// Parsimony Settings (option list of PSet, five panes).
int psetDlg();

// Parsimony Scores: the trees to score (the score commands' tree list), the
// outputs, the parsimony settings (nested) and the score file; echoes PScores
// with its tree list.
int pscoresDlg();
// Likelihood Scores: the same pattern, with the likelihood settings and the
// topology tests in nested dialogs.
int lscoresDlg();
// Distance Scores: the same pattern, with the distance settings nested and
// the design matrix and expected distances saved to files of their own.
int dScoresDlg();
// Show Trees: the trees to show, user branch lengths, and the rooting and
// tree-drawing options in nested dialogs; echoes ShowTrees with its list.
int showTreesDlg();
// Describe Trees: the same choice of trees, and the tables and plots the
// description prints; echoes DescribeTrees with its list.
int describeTreesDlg();

// Distance Settings (option list of DSet, five panes; the custom distance's
// classes in a dialog of their own).
int dsetDlg();

// Rooting Options (the rooting options; echoes Set, or nothing when opened
// for RootTrees or from another dialog).
int rootingDlg(bool doingRootTrees);
// The Options menu's "Rooting...".
int doRootingOptionsCmd();
// The item command of the tree dialogs' "Rooting..." buttons: 0.
int handleRootingButton(DlgInfo* dialog, int item, intptr_t parameter);

// The preference dialogs of the Options menu (each echoes Set; tree drawing
// echoes nothing inside another dialog).
int nexusOptsDlg();
int treeDrawingOptsDlg();
int charMatrixFmtDlg();
int semigrafDlg();
int warnPrefsDlg();
// The default mode (echoes Set defaultMode; the mode is off while it is open).
int defaultModeDlg();
// The item command of the tree dialogs' "Tree Drawing Options..." buttons: 0.
int handleTreeDrawOptsButton(DlgInfo* dialog, int item, intptr_t parameter);

// The dialog of a command chosen from a menu, by its option list (the front
// end's commandDialog): 0 after OK, 1 after Cancel or when the command has
// no data to work on (reported as the typed command reports it),
// kNoCommandDialog for a list without a dialog or with Shift held.  Shown
// on the main thread whichever thread asks.
int programCommandDialog(int optionListId);
// The dialogs of Condense and MergeTaxa: 0 after OK, 1 after Cancel.
int condenseDlg();
int mergeTaxaDlg();
void defineTreeCommandDialogs();
// GammaPlot: the shape (with the last estimate as "Previous"), the number
// of categories, their representative rate, and whether the values stay as
// the likelihood settings.
int gammaPlotDlg();
// AutoModel: the criteria, the model to apply, the model set, the families
// of rate variation, the outputs and the trees to evaluate.
int autoModelDlg();
// Autopartition: the partition of minimal subsets, the search, criterion,
// model set, rate variation, frequencies, model selection, outputs and the
// tree to use.
int autoPartitionDlg();
// ClockChecker: the trees to evaluate, the comparisons, and the subsets of a
// character partition with the rule that excludes non-clocklike ones.
int clockCheckerDlg();
void defineAnalysisDialogs();
// NJ/UPGMA: the method (neighbor joining, with BioNJ and a constraint, or
// UPGMA), how ties are broken, what is shown and the tree file; echoes NJ
// or UPGMA as chosen.
int clusterDlg();
void defineDistanceTreeDialogs();
// "Reset All Options..." (the start-up defaults or the factory settings);
// echoes Factory and then resets as chosen.
void defineResetOptionsDialog();

// Bootstrap/Jackknife Analysis (the resampling options; echoes Bootstrap
// or Jackknife, left open for the options of the replicates' search).
int bootjackDlg();
// What a Bootstrap or Jackknife chosen from a menu shows: that dialog, then
// the dialog of the replicates' heuristic or branch-and-bound search, whose
// options end the echo after a "/".  A cancelled search dialog cancels both.
// 0 after OK, else the framework's result.
int bootJackCommandDlg();
void defineSupportDialogs();

// Reweight Characters (echoes Reweight) and Show Character Status (echoes
// CStatus), each over its command's options.
int reweightDlg();
int showCStatusDlg();
// Show Taxon Status (echoes TStatus): the brief summary or the full details,
// and whether the table shows the deleted taxa.
int showTStatusDlg();
void defineCharacterDialogs();

// The character, taxon and assumption dialogs.
// Show Reconstructions: the characters and trees plotted and the kind of
// plot; echoes Reconstruct or MPRSets as chosen.
int showReconDlg();
// Log Output (log_dialog.cpp): logging on or off, the file, the screen output
// and the display buffer's contents; echoes Log (after Set monitor when the
// screen setting changed).
int logDlg();
void defineLogDialog();
// Delete Taxa (mode 0) and Define Outgroup (mode 1) live in taxon_dialogs.cpp
// with the question about the trees in memory that deleting taxa asks.
void defineTaxonDialogs();
// Pairwise Base Differences (echoes PairDiff): the taxa whose pairs are
// compared and the short and long formats.
int pairDiffsDlg();
// Set Maxtrees (maxtrees_dialog.cpp): the bound on the trees in memory and the
// rule for when it is hit; echoes Set.
void defineMaxtreesDialog();
// SaveAssum chosen from a menu: the Save dialog of the assumptions file;
// echoes SaveAssum with the file.  0, or 1 when cancelled.
int saveAssumDlg();

// The tree file and tree comparison dialogs.
// Show Constraints: the constraint definitions ShowConstr prints (the
// active one chosen at opening); echoes ShowConstr naming them, or "all".
int showConstraintsDlg();
// Get Trees and Load Constraints: the Open dialog of the tree file, whose
// panel forces the trees' rooting and opens the tree-reading options (the
// trees kept chosen in a diagram of the trees in memory and in the file),
// or appends the constraint trees and reads them as backbones; each echoes
// its command naming the file chosen.
int getTreesDlg();
int loadConstrDlg();
// Save Trees: the Save dialog of the tree file with the format and the
// options of the file written (branch lengths, support values, the range of
// trees, a comment); echoes SaveTrees naming the file chosen.
int saveTreesDlg();
// Save Matrix Representation: the Save dialog of the matrix file with all
// trees or the first and the two kinds of weights; echoes MatrixRep naming
// the file chosen.
int matrixRepDlg();
void defineTreeIODialogs();
// Consensus trees: the trees, the kinds of consensus, the majority-rule
// threshold and table, the support values written, the outputs and the
// tree file; echoes ConTree with its tree list.
int conTreeDlg();
// Tree distances: all pairs or to a reference tree, the measure, the
// outputs and the file; echoes TreeDist with its tree list.
int treeDistDlg();
// Agreement subtrees: whether all optimal ones are output and how, the
// diagrams and the tree file; echoes Agree with its tree list.
int agreeDlg();
void defineTreeCompareDialogs();
// The query before rooting every tree in memory ("Rooting Options..." for
// how); echoes RootTrees with the rooting options changed.
int rootingQueryDlg();
void defineTreeFileDialogs();
// Generate Trees: random trees (equiprobable or Markovian), every possible
// tree, or the tip labels of one tree permuted, with their count, seed,
// rooting and constraint; echoes GenerateTrees with the method.
int generateTreesDlg();
// The tree filter: the criteria the trees kept must meet and what happens
// to the others; echoes Filter with every criterion it applies.
int filterDlg();
void defineFilterDialog();

// The distance, quartet, import and export dialogs.
// Puzzle: the number of puzzling steps, the seed, the consensus output and
// whether the step trees are saved, with a button that asks for their file;
// echoes Puzzle (naming the file when the trees are saved).
int puzzleDlg();
// Import chosen from a menu: the Open dialog "Import Data" with the format,
// data type, interleaving, special symbols and distance-matrix shape of
// ToNEXUS in its panel; echoes ToNEXUS with the file chosen.  Export: the
// Save dialog "Export file as:" with the format, line breaks, interleaving,
// NEXUS blocks and characters per line in its panel, then the question of
// how characters of more than two states are written when the format
// needs it; echoes Export with the file chosen.  0 after OK, else the file
// dialog's result (negative after a Cancel).
int importDlg();
int exportDlg();
// Opens a converted text in a new untitled editor window, on the main
// thread whichever thread asks: 0, or 1 when it cannot.
struct ResizText;
int openTextInNewEditorDoc(ResizText* text);
void defineExchangeDialogs();
// The splash window of start-up (the logo, the version line and the notice
// line), and its removal once start-up has finished, not before it has been
// up for a second.  Without its definition nothing is shown and the removal
// returns at once.
void showSplashWindow();
void removeSplashWindow();
// StarDecomp: how ties are broken and the seed of random ties.
int starDecompDlg();
// SaveDist: the Save dialog of the distance matrix ("Save distance matrix
// as:") with the format pop-up and the file options in a dialog of their
// own; echoes SaveDist with the file chosen.
int saveDistDlg();
// Permute: the test (PTP, T-PTP with its constraint tree, "compare-2" with
// two), the replicates' search, the taxa whose states are shuffled, the
// number of replicates and the seed; echoes Permute.
int ptpDlg();
// HomPart: the number of replicates, the search, the seed and the character
// partition; echoes HomPart.
int homPartDlg();
void defineReplicatedTestDialogs();
// The NJ/UPGMA dialog for the replicates of a bootstrap or jackknife
// analysis: the method and its options; echoes the resampling command with
// its options changed since resamplingOptions were saved, then this
// dialog's after a "/".
struct CmdParamList;
int clusterResamplingDlg(CmdParamList* resamplingOptions, const char* command);
// SVDQuartets: the quartets scored, the tree inference, the bootstrap, the
// species partition, the files written (chosen with check boxes), the rank,
// the ambiguities and threads; echoes SVDQuartets naming the files chosen.
int svdQuartetsDlg();
void defineQuartetDialogs();
// The about box's definitions, with its information-and-credits page and
// the citation dialog (aboutVornDlg runs them).
void defineAboutDialogs();

// The definitions of the program's dialogs as item tables (their items by
// number, kind and caption), from which the platform makes the dialogs.
// Called once at start-up (and by tests after a platform reset).
void defineProgramDialogs();

// The dialogs and windows the menus open that other parts of the graphical
// layer build, and the few command-layer functions of the graphical build
// that the menus call.
int searchPrefsDlg();
// The start-up preferences: saved to the settings store, echo nothing.
int startupPrefsDlg();
void defineStartupPrefsDialog();
// The option list of the start-up settings (group "Startup", kept in the
// settings store only), and their declarations among the options of listId
// (the whole table and that list).
constexpr int kListStartupPrefs = 1;
void declareStartupOptions(int listId, CmdParamList* list);
// The option list of the editor's default font, size and tab width (group
// "EditorFontTabs", kept in the settings store only and written back at
// every end that cleans up), and their declarations among the options of
// listId.
constexpr int kListEditorFont = 2;
void declareEditorFontOptions(int listId, CmdParamList* list);
int resetOptionsDlg();
int setMaxtreesDlg(int minimum, const char* setLabel);
int excludeCharDlg();
int setCharTypesDlg();
int setCharWtsDlg();
int chooseAssumDlg();
int taxStatusDlg(int mode);
int lsetDlg();
int doRootDerootMenuCmd();
int graphicalTreePlot(int which);
int doChangeDirectoryCmd();
int aboutVornDlg();
// The active search status window, or null.
WindowRef getActiveStatusWindow();
