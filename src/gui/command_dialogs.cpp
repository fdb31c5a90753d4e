// The dialogs that commands chosen from a menu show in place of reading
// their options: the front end asks for one by the command's option list.
#include "src/common/app/command_table.h"
#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraints.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/io/front_end.h"
#include "zek/thread/command_thread.h"

namespace {

int sRequestedList = -1;

int32_t showRequestedDialog() {
    return programCommandDialog(sRequestedList);
}

int hsearchDialog() {
    return swapDlg(false);
}

// The commands whose dialog replaces reading their options, with the data
// they need.
struct CommandDialog {
    int listId;
    const char* command;
    uint32_t needs;
    int (*show)();
};
constexpr uint32_t kCharactersOrDistances = kCmdNeedsCharacters | kCmdNeedsDistances;
const CommandDialog kCommandDialogs[] = {
    {kListHSearch, "HSearch", kCharactersOrDistances, hsearchDialog},
    {kListBandB, "BandB", kCharactersOrDistances, bandbDlg},
    {kListAllTrees, "AllTrees", kCharactersOrDistances, allTreesDlg},
    {kListRandTrees, "RandTrees", kCharactersOrDistances, randtreesDlg},
    {kListCondense, "Condense", kCmdNeedsCharacters, condenseDlg},
    {kListMergeTaxa, "MergeTaxa", kCmdNeedsCharacters, mergeTaxaDlg},
    {kListPScores, "PScores", kCmdNeedsCharacters, pscoresDlg},
    {kListLScores, "LScores", kCmdNeedsCharacters, lscoresDlg},
    {kListDScores, "DScores", kCharactersOrDistances, dScoresDlg},
    {kListShowTrees, "ShowTrees", 0, showTreesDlg},
    // Resampling (the method is chosen in the dialog), tree descriptions and the characters.
    {kListBootstrap, "Bootstrap", kCmdNeedsCharacters, bootJackCommandDlg},
    {kListJackknife, "Jackknife", kCmdNeedsCharacters, bootJackCommandDlg},
    {kListDescribeTrees, "DescribeTrees", 0, describeTreesDlg},
    {kListReweight, "Reweight", kCmdNeedsCharacters, reweightDlg},
    {kListCStatus, "CStatus", kCmdNeedsCharacters, showCStatusDlg},
    {kListTStatus, "TStatus", kCmdNeedsTaxa, showTStatusDlg},
    // The model-judging likelihood commands and the tree and distance commands.
    {kListGammaPlot, "GammaPlot", 0, gammaPlotDlg},
    {kListAutoModel, "AutoModel", kCmdNeedsCharacters, autoModelDlg},
    {kListAutopartition, "Autopartition", kCmdNeedsTaxa, autoPartitionDlg},
    {kListClockChecker, "ClockChecker", kCmdNeedsCharacters, clockCheckerDlg},
    {kListNJ, "NJ", kCharactersOrDistances, clusterDlg},
    // The character, taxon and assumption commands.
    {kListReconstruct, "Reconstruct", kCmdNeedsCharacters, showReconDlg},
    {kListLog, "Log", 0, logDlg},
    {kListSaveAssum, "SaveAssum", kCmdNeedsCharacters, saveAssumDlg},

    // The tree file and tree comparison commands.
    {kDialogShowConstr, "ShowConstr", kCmdNeedsTaxa, showConstraintsDlg},
    {kListGetTrees, "GetTrees", 0, getTreesDlg},
    {kListLoadConstr, "LoadConstr", kCmdNeedsTaxa, loadConstrDlg},
    {kListSaveTrees, "SaveTrees", kCmdNeedsTaxa, saveTreesDlg},
    {kListMatrixRep, "MatrixRep", kCmdNeedsTaxa, matrixRepDlg},
    {kListConTree, "ConTree", kCmdNeedsTaxa, conTreeDlg},
    {kListTreeDist, "TreeDist", kCmdNeedsTaxa, treeDistDlg},
    {kListAgree, "Agree", kCmdNeedsTaxa, agreeDlg},
    {kListFilter, "Filter", kCmdNeedsTaxa, filterDlg},
    {kListGenerateTrees, "GenerateTrees", kCmdNeedsTaxa, generateTreesDlg},

    // The distance, quartet, import and export commands.
    {kListPuzzle, "Puzzle", kCmdNeedsCharacters, puzzleDlg},
    {kListToNexus, "ToNEXUS", 0, importDlg},
    {kListExport, "Export", kCmdNeedsCharacters, exportDlg},
    {kListStarDecomp, "StarDecomp", kCharactersOrDistances, starDecompDlg},
    {kListSaveDist, "SaveDist", kCharactersOrDistances, saveDistDlg},
    {kListPairDiff, "PairDiff", kCmdNeedsCharacters, pairDiffsDlg},
    {kListPermute, "Permute", kCmdNeedsCharacters, ptpDlg},
    {kListHomPart, "HomPart", kCmdNeedsCharacters, homPartDlg},
    {kListSVDQuartets, "SVDQuartets", kCmdNeedsCharacters, svdQuartetsDlg},
};

} // namespace

int programCommandDialog(int optionListId) {
    if (inSecondaryThread()) {
        sRequestedList = optionListId;
        return runFunctionFromMainThread(showRequestedDialog);
    }
    if (checkKeyDown(kKeyShift)) return kNoCommandDialog;
    for (const CommandDialog& d : kCommandDialogs) {
        if (d.listId != optionListId) continue;
        // Without the data the command needs, it says so as the typed
        // command does, and shows nothing.
        if (!cmdDataAvailable(d.needs, activeDataBlockFlags())) {
            reportMissingDataBlocks(d.command, d.needs);
            return 1;
        }
        return d.show() == 0 ? 0 : 1;
    }
    return kNoCommandDialog;
}
