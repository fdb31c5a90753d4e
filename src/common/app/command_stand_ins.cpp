// Stand-ins for the commands that do not exist in this version yet, and the
// console forms of the tree-colouring commands.

#include "src/common/app/command_stand_ins.h"

#include "src/common/app/command_loop.h"
#include "src/common/app/command_table.h"
#include "src/common/data/data_info.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_prompts.h"
#include "zek/io/output.h"

namespace {

constexpr const char* kNotAvailableFmt = "\nThe %s command is not available in this version yet.\n";

// Reports that the command served by handler is not available; result 1.
int reportStandIn(CmdHandler handler) {
    myprintf(kNotAvailableFmt, commandName(handler));
    return 1;
}

// Prints the note for a tree-colouring command on its first use in the run,
// skips the rest of the statement and returns 0.
int ignoreGuiCommand(const char* name, bool* noted) {
    if (!*noted) {
        noteIgnoredGUICommand(name);
        *noted = true;
    }
    skipRestOfCmd();
    return 0;
}

bool gTaxColorNoted = false;
bool gTipColorNoted = false;
bool gSubtreeColorNoted = false;

} // namespace

uint32_t activeDataBlockFlags() {
    const DataInfo* data = activeDataInfo();
    return data != nullptr ? data->blockFlags : 0;
}

namespace {

// Reports that the running command is not available; result 1.
int reportServiceStandIn() {
    const CmdTableEntry* entry = currentCommand();
    myprintf(kNotAvailableFmt, entry != nullptr ? entry->name : "(unknown)");
    return 1;
}

} // namespace

int charPlot(int, const char*) {
    return reportServiceStandIn();
}
int showDataMatrix(int, bool) {
    return reportServiceStandIn();
}
int doClustering(int) {
    return reportServiceStandIn();
}

int doTaxColorCmd() {
    return ignoreGuiCommand("TaxColor", &gTaxColorNoted);
}
int doTipColorCmd() {
    return ignoreGuiCommand("TipColor", &gTipColorNoted);
}
int doSubtreeColorCmd() {
    return ignoreGuiCommand("SubtreeColor", &gSubtreeColorNoted);
}

#define VORN_STAND_IN(handler)                                                                               \
    int handler() {                                                                                          \
        return reportStandIn(handler);                                                                       \
    }

VORN_STAND_IN(doAgreeCmd)
VORN_STAND_IN(doAllTreesCmd)
VORN_STAND_IN(doAstralCmd)
VORN_STAND_IN(doAutoModelCmd)
VORN_STAND_IN(doAutoPartCmd)
VORN_STAND_IN(doBandbCmd)
VORN_STAND_IN(doBootstrapCmd)
VORN_STAND_IN(doCheckVersionCmd)
VORN_STAND_IN(doClockCheckerCmd)
VORN_STAND_IN(doCondenseCmd)
VORN_STAND_IN(defineConstraint)
VORN_STAND_IN(doContreeCmd)
VORN_STAND_IN(doCountSwapsCmd)
VORN_STAND_IN(doCStatusCmd)
VORN_STAND_IN(doDConSeqCmd)
VORN_STAND_IN(doDerootTreesCmd)
VORN_STAND_IN(doDescribeTreesCmd)
VORN_STAND_IN(doDnaRecodeCmd)
VORN_STAND_IN(doDScoresCmd)
// doDsetCmd: real, in src/common/distance/distance_settings.cpp
// doExecCmd: real, in file_exec.cpp
// doExportCmd: real, in src/common/exchange/export_command.cpp
VORN_STAND_IN(doFastTreeCmd)
VORN_STAND_IN(doFilterCmd)
VORN_STAND_IN(doGammaPlotCmd)
VORN_STAND_IN(doGarliCmd)
VORN_STAND_IN(doGenerateTreesCmd)
VORN_STAND_IN(doGetTreesCmd)
VORN_STAND_IN(doPartHomTest)
VORN_STAND_IN(doHSearchCmd)
VORN_STAND_IN(doJackknifeCmd)
VORN_STAND_IN(doLoadConstrCmd)
VORN_STAND_IN(doLScoresCmd)
VORN_STAND_IN(doLsetCmd)
VORN_STAND_IN(doMatrixRepCmd)
VORN_STAND_IN(doMissDataCmd)
VORN_STAND_IN(doModPartitionCmd)
VORN_STAND_IN(doModProjectCmd)
VORN_STAND_IN(doMRCALabelsCmd)
VORN_STAND_IN(doNJCmd)
VORN_STAND_IN(doNSFilterCmd)
VORN_STAND_IN(doOrthoFilterCmd)
// doPairDiffCmd: real, in src/common/distance/pair_diff.cpp
VORN_STAND_IN(doPastralCmd)
VORN_STAND_IN(doPatFitTest)
VORN_STAND_IN(doPatternFreqCmd)
VORN_STAND_IN(doPermuteCmd)
VORN_STAND_IN(doPScoresCmd)
VORN_STAND_IN(doPuzzleCmd)
// doPythonCmd: real, in python_commands.cpp
VORN_STAND_IN(doQAgeCmd)
VORN_STAND_IN(doQScoresCmd)
VORN_STAND_IN(doQSearchCmd)
VORN_STAND_IN(doRandTreesCmd)
VORN_STAND_IN(doRaxmlCmd)
VORN_STAND_IN(doMergeTaxaCmd)
VORN_STAND_IN(doReverseFilterCmd)
VORN_STAND_IN(doReweightCmd)
VORN_STAND_IN(doRootTreesCmd)
// doExportDistCmd: real, in src/common/distance/show_dist.cpp
VORN_STAND_IN(doSaveTreesCmd)
VORN_STAND_IN(doShowConstraintsCmd)
// doShowDistCmd: real, in src/common/distance/show_dist.cpp
VORN_STAND_IN(doShowModelCmd)
VORN_STAND_IN(doShowModPtnsCmd)
VORN_STAND_IN(doShowTreesCmd)
VORN_STAND_IN(doSortTreesCmd)
VORN_STAND_IN(doStarDecompCmd)
VORN_STAND_IN(doSumTreesCmd)
VORN_STAND_IN(doSurfCheckCmd)
VORN_STAND_IN(doSVDQuartetsCmd)
// importFile: real, in src/common/exchange/import_command.cpp
VORN_STAND_IN(doTreeDistCmd)
VORN_STAND_IN(doTreeInfoCmd)
VORN_STAND_IN(doTreeWtsCmd)
VORN_STAND_IN(doTStatusCmd)
VORN_STAND_IN(doUserTreeCmd)
VORN_STAND_IN(doSiteModelsCmd)
VORN_STAND_IN(beginSimLoop)
VORN_STAND_IN(endSimLoop)
VORN_STAND_IN(doTrueTreeCmd)
VORN_STAND_IN(doLocalModelCmd)
VORN_STAND_IN(doLocalRateCmd)
VORN_STAND_IN(doLocalPopsizeCmd)
VORN_STAND_IN(doMigProbCmd)
VORN_STAND_IN(doMigRateCmd)
VORN_STAND_IN(doSimDataCmd)
VORN_STAND_IN(tallySimResults)
VORN_STAND_IN(makeYuleTrees)
VORN_STAND_IN(makeYangRannalaTrees)
VORN_STAND_IN(setSimTimer)
VORN_STAND_IN(doSimTitleCmd)

#undef VORN_STAND_IN
