// Handlers of the command table whose commands do not exist in this version
// yet, and the few services of modules still to come that the table needs.
//
// Each command's real handler belongs to the module that owns the command;
// when that module arrives, its handler's line here and in
// command_stand_ins.cpp goes, and the table includes the module's header.
#pragma once

#include <cstdint>

// The block-presence flags of the active data set (1 TAXA, 2 CHARACTERS,
// 4 DISTANCES, ...).  No data set can be loaded yet: always 0.
uint32_t activeDataBlockFlags();

// The tree-colouring commands of the console build: the first use of each in
// a run prints a note that it is ignored without a GUI; the rest of the
// statement is skipped and the result is 0.
int doTaxColorCmd();
int doTipColorCmd();
int doSubtreeColorCmd();

// Services of subsystems still to come that the thin handlers of the general
// commands forward to.  Each prints that the running command is not available
// yet and returns 1.
struct NexObj;
struct DataInfo;
int charPlot(int plotKind, const char* commandName);                    // Reconstruct, MPRSets
int showDataMatrix(int kind, bool showStatus);                           // ShowMatrix
int doClustering(int method);                                            // UPGMA
// Tree buffer: whether the trees in memory were saved since they were made.
// No trees can be kept yet: always true.

// Stand-ins: each prints that its command is not available yet and returns 1.
int doAgreeCmd();
int doAllTreesCmd();
int doAstralCmd();
int doAutoModelCmd();
int doAutoPartCmd();
int doBandbCmd();
int doBootstrapCmd();
int doCheckVersionCmd();
#include "src/common/trees/tree_status.h"
int doClockCheckerCmd();
int doCondenseCmd();
int defineConstraint();
int doContreeCmd();
int doCountSwapsCmd();
int doCStatusCmd();
int doDConSeqCmd();
int doDerootTreesCmd();
int doDescribeTreesCmd();
int doDnaRecodeCmd();
int doDScoresCmd();
int doExportCmd();
int doFastTreeCmd();
int doFilterCmd();
int doGammaPlotCmd();
int doGarliCmd();
int doGenerateTreesCmd();
int doGetTreesCmd();
int doPartHomTest();
int doHSearchCmd();
int doJackknifeCmd();
int doLoadConstrCmd();
int doLScoresCmd();
int doLsetCmd();
int doMatrixRepCmd();
int doMissDataCmd();
int doModPartitionCmd();
int doModProjectCmd();
int doMRCALabelsCmd();
int doNJCmd();
int doNSFilterCmd();
int doOrthoFilterCmd();
int doPastralCmd();
int doPatFitTest();
int doPatternFreqCmd();
int doPermuteCmd();
int doPScoresCmd();
int doPuzzleCmd();
int doQAgeCmd();
int doQScoresCmd();
int doQSearchCmd();
int doRandTreesCmd();
int doRaxmlCmd();
int doMergeTaxaCmd();
int doReverseFilterCmd();
int doReweightCmd();
int doRootTreesCmd();
int doSaveTreesCmd();
int doShowConstraintsCmd();
int doShowModelCmd();
int doShowModPtnsCmd();
int doShowTreesCmd();
int doSortTreesCmd();
int doStarDecompCmd();
int doSumTreesCmd();
int doSurfCheckCmd();
int doSVDQuartetsCmd();
int importFile();
int doTreeDistCmd();
int doTreeInfoCmd();
int doTreeWtsCmd();
int doTStatusCmd();
int doUserTreeCmd();
int doSiteModelsCmd();
int beginSimLoop();
int endSimLoop();
int doTrueTreeCmd();
int doLocalModelCmd();
int doLocalRateCmd();
int doLocalPopsizeCmd();
int doMigProbCmd();
int doMigRateCmd();
int doSimDataCmd();
int tallySimResults();
int makeYuleTrees();
int makeYangRannalaTrees();
int setSimTimer();
int doSimTitleCmd();
