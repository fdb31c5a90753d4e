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

// Quit: asks to quit (doQuit with the from-command flag) and returns 0; the
// command loop ends when it sees that a quit is in progress.
int doQuitCmd();

// The tree-colouring commands of the console build: the first use of each in
// a run prints a note that it is ignored without a GUI; the rest of the
// statement is skipped and the result is 0.
int doTaxColorCmd();
int doTipColorCmd();
int doSubtreeColorCmd();

// Stand-ins: each prints that its command is not available yet and returns 1.
int doAgreeCmd();
int doAllTreesCmd();
int doAncStatesCmd();
int doAssumeCmd();
int doAstralCmd();
int doAutoModelCmd();
int doAutoPartCmd();
int doBandbCmd();
int beginBySubsetGroup();
int doBootstrapCmd();
int doCharPartitionCmd();
int doCharsetCmd();
int doCheckVersionCmd();
int doClearDataCmd();
int doClearTreesCmd();
int doClockCheckerCmd();
int doCodonUsageCmd();
int doCondenseCmd();
int defineConstraint();
int doContreeCmd();
int doCountSwapsCmd();
int doCStatusCmd();
int doCTypeCmd();
int doDConSeqCmd();
int doDefaultsCmd();
int doDeleteCmd();
int doDerootTreesCmd();
int doDescribeTreesCmd();
int doDnaRecodeCmd();
int doDScoresCmd();
int doDsetCmd();
int doEditCmd();
int endBySubsetGroup();
int doExcludeCmd();
int doExportCmd();
int doExsetCmd();
int doFactoryCmd();
int doFastTreeCmd();
int doFilterCmd();
int showFileStatus();
int doGammaPlotCmd();
int doGarliCmd();
int doGenerateTreesCmd();
int doGetTreesCmd();
int doHelpCmd();
int doPartHomTest();
int doHSearchCmd();
int doIncludeCmd();
int doIngroupCmd();
int doJackknifeCmd();
int doLeaveCmd();
int doLoadConstrCmd();
int doLScoresCmd();
int doLsetCmd();
int doManualCmd();
int doMapTaxLabelsCmd();
int doMatrixRepCmd();
int doMissDataCmd();
int doModPartitionCmd();
int doModProjectCmd();
int doPossPlotCmd();
int doMRCALabelsCmd();
int doNJCmd();
int doNSFilterCmd();
int doOrthoFilterCmd();
int doOutgroupCmd();
int doPairDiffCmd();
int doPastralCmd();
int doPatFitTest();
int doPatternFreqCmd();
int doPermuteCmd();
int doPScoresCmd();
int doPsetCmd();
int doPuzzleCmd();
int doQAgeCmd();
int doQScoresCmd();
int doQSearchCmd();
int doRandTreesCmd();
int doRatesetCmd();
int doRaxmlCmd();
int doChgPlotCmd();
int doMergeTaxaCmd();
int doResetCmd();
int doRestoreCmd();
int doReverseFilterCmd();
int doReweightCmd();
int doRootTreesCmd();
int doSaveAssumCmd();
int doExportDistCmd();
int doSaveTreesCmd();
int doSetCmd();
int doShowAncStatesCmd();
int doShowCharPtnsCmd();
int doShowConstraintsCmd();
int doShowDistCmd();
int doShowMatrixCmd();
int doShowModelCmd();
int doShowModPtnsCmd();
int doShowRatesetsCmd();
int doShowTaxPtnsCmd();
int doShowTreesCmd();
int doShowUsrTypesCmd();
int doSortTreesCmd();
int doStarDecompCmd();
int doStateFreqCmd();
int doSumTreesCmd();
int doSurfCheckCmd();
int doSVDQuartetsCmd();
int doTaxPartitionCmd();
int doTaxsetCmd();
int doTimeCmd();
int importFile();
int doTreeDistCmd();
int doTreeInfoCmd();
int doTreeWtsCmd();
int doTStatusCmd();
int doTypesetCmd();
int doUPGMACmd();
int doUserTreeCmd();
int doUsertypeCmd();
int doWeightsCmd();
int doWtsetCmd();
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
