// Routing of option-list ids to the areas that declare them, and list 0.

#include "src/common/app/option_decls.h"

#include <array>
#include <initializer_list>

#include "src/common/app/command_loop.h"
#include "src/common/app/command_table.h"
#include "src/common/data/option_list_ids.h"
#include "zek/cmd/option_listing.h"

namespace {

// None must keep the value zero: the routing table starts out zero-filled, and that is how an
// unrouted id is recognised. A new area needs a route call below and a case in optionAreaOfList.
enum class Area : uint8_t {
    None,
    Set,
    Data,
    Trees,
    Search,
    Distance,
    Likelihood,
    Consensus,
    Quartets,
    Exchange
};

// Reports a list id routed to two areas: not a constant expression, so the
// table below fails to compile.
void listRoutedTwice() {}

// Built entirely at compile time, so a bad entry stops the build instead of misrouting a command.
// The array has a place for each id from 0 to kMaxOptionListId; an id beyond that is an
// out-of-range access, which a constant expression does not allow either. Entry 0 stays None
// because list 0 is not an area's list.
constexpr auto kAreaOfList = [] {
    std::array<Area, kMaxOptionListId + 1> areas{};
    auto route = [&](Area area, std::initializer_list<int> ids) {
        for (int id : ids) {
            // An id repeated inside one area is caught as well, since its first entry has already
            // replaced None.
            if (areas[id] != Area::None) listRoutedTwice();
            areas[id] = area;
        }
    };
    route(Area::Set,
          {kListRooting, kListReplace, kListReplaceAppend, kListCharMatrix, kListSearchStatus, kListSearchEnd,
           kListMaxtrees, kListNexus, kListSemigraphics, kListTreeCompress, kListTaxonNumbers,
           kListTreeDrawing, kListWarnings, kListTreeStore, kListSet, kListShowMatrix, kListQuit});
    route(Area::Data, {1,
                       2,
                       3,
                       kListDataDimensions,
                       kListCharFormat,
                       kListCharOptions,
                       kListTaxaDimensions,
                       kListCharsDimensions,
                       kListDistDimensions,
                       kListDistFormat,
                       kListLog,
                       kListAssume,
                       kListAssumOptions,
                       kListSaveAssum,
                       kListExcludeInclude,
                       kListReweight,
                       kListWeights,
                       kListCStatus,
                       kListMissData,
                       kListDelete,
                       kListUndelete,
                       kListOutgroup,
                       kListTStatus,
                       kListShowPartitions,
                       kListMegaFormat,
                       kListGenCode,
                       kListCodonUsage,
                       kListDnaRecode,
                       kListModProject,
                       kListCheckVersion,
                       kListClearTrees,
                       kListBySubset,
                       kListNSFilter,
                       kListMergeTaxa});
    route(Area::Trees,
          {kListRandTrees, kListGenerateTrees, kListAllStatement, kListRandomStatement, kListGetTrees,
           kListLoadConstr, kListRootTrees, kListSaveTrees, kListMatrixRep, kListCondense, kListShowTrees,
           kListDescribeTrees, kListFilter, 102, 103, 105, kListYule, kListYangRannala});
    route(Area::Search,
          {kListConstraints, kListLooseConvex, kListSearchConstraints, kListAncestor, kListMulPars, kListKeep,
           kListWriteCurTree, kListFreqDist, kListBandB, kListAllTrees, kListHSearch, kListReconstruct,
           kListMPRSets, kListTreeScores, kListPSet, kListPScores});
    route(Area::Distance, {kListClustering, kListNJ, kListUPGMA, kListStarDecomp, kListDSet, kListDScores,
                           kListPairDiff, kListSaveDist});
    route(Area::Likelihood,
          {kListLSet, kListLScores, kListLScoresOneModel, kListLSetModelName, kListLikelihoodSettings,
           kListGammaPlot, kListSurfCheck, kListRateVariants, kListAutoModel, kListClockChecker,
           kListOrthoFilter, kListAutopartition, kListLSetDialogModelName, kListPatFitTest});
    route(Area::Consensus,
          {kListAgree, kListBootJack, kListBootstrapOnly, kListJackknifeOnly, kListBootstrap, kListJackknife,
           kListResamplingDialog, kListHomPart, kListPermute, kListTreeDist, kListConTree, kListSumTrees});
    route(Area::Quartets, {kListPuzzle, kListSVDQuartets, kListReadQmc, kListQAge, kListQuartetData,
                           kListQSearch, kListPAstral, kListDConSeq});
    route(Area::Exchange, {kListToNexus, kListExport, kListRAxMLSearch, kListGarliSearch, kListFastTreeSearch,
                           kListAstral, kListTrueTree, kListSimData, kListBeginSim, kListResultsFile});
    return areas;
}();

// True while list 0 is being traversed: includes are skipped.
bool gTraversingAll = false;
// There is one slot, so installing a second function replaces the first.
ExtraOptionDeclFxn gExtraDecls = nullptr;

// An id that no area claims declares nothing and is not an error.
void declareList(int listId, CmdParamList* list) {
    if (OptionAreaFxn area = optionAreaOfList(listId)) area(listId, list);
}

// The usage of the running command followed by its option table, for a "?"
// among the options.  The values shown are those from before the command.
void showRunningCommandUsage(CmdParamList* list) {
    // The entry recorded in cmdOpt goes first; the command loop's current command is the fallback.
    // With neither, just the option table is shown.
    const auto* entry = static_cast<const CmdTableEntry*>(cmdOpt.cmdEntry);
    if (entry == nullptr) entry = currentCommand();
    if (entry != nullptr) showCmdUsageLine(entry);
    showCmdParamSettings(list, 1);
}

} // namespace

OptionAreaFxn optionAreaOfList(int listId) {
    // The range test has to come before the table access: 0, negative ids and ids from 162 up all
    // give null here.
    if (listId <= 0 || listId > kMaxOptionListId) return nullptr;
    switch (kAreaOfList[static_cast<size_t>(listId)]) {
    case Area::Set:
        return declareSetOptions;
    case Area::Data:
        return declareDataOptions;
    case Area::Trees:
        return declareTreeOptions;
    case Area::Search:
        return declareSearchOptions;
    case Area::Distance:
        return declareDistanceOptions;
    case Area::Likelihood:
        return declareLikelihoodOptions;
    case Area::Consensus:
        return declareConsensusOptions;
    case Area::Quartets:
        return declareQuartetOptions;
    case Area::Exchange:
        return declareExchangeOptions;
    case Area::None:
        break;
    }
    return nullptr;
}

// The failure mark is cleared first and read last, so the result covers the table's own
// declarations, the included lists and the extra ones of this traversal.
int traverseCmdParamList(int listId, CmdParamList* list) {
    list->failed = 0;
    // The flag is saved and put back so that traversals can nest. If list 24 were traversed while
    // list 0 is in progress, its includes would work normally, and skipping would resume for list
    // 0 afterwards.
    bool outer = gTraversingAll;
    gTraversingAll = listId == kOptListAll;
    if (listId == kOptListAll) {
        // Lists made up of includes alone, such as Bootstrap (56), add nothing here; their options
        // come from the lists they include, each visited under its own id.
        for (int id = 1; id <= kMaxOptionListId; ++id)
            declareList(id, list);
    } else {
        declareList(listId, list);
    }
    // This runs before the flag is restored, so includes made by the extra function are skipped
    // for list 0 too.
    if (gExtraDecls != nullptr) gExtraDecls(listId, list);
    gTraversingAll = outer;
    return list->failed;
}

void setExtraOptionDeclarations(ExtraOptionDeclFxn fxn) {
    gExtraDecls = fxn;
}

void includeCmdParamList(int listId, CmdParamList* list) {
    // An include goes straight to the area function rather than through traverseCmdParamList,
    // which would clear a failure already recorded for the outer list. It also means the extra
    // declarations are called with the outer list's id and not again for the included one.
    if (!gTraversingAll) declareList(listId, list);
}

// The option mechanism reaches this table through the two function pointers set here, so zek/cmd
// does not depend on the program's own lists.
void installOptionDeclarations() {
    setCmdParamTraverser(traverseCmdParamList);
    setCmdUsageFxn(showRunningCommandUsage);
}
