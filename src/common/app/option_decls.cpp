// Routing of option-list ids to the areas that declare them, and list 0.

#include "src/common/app/option_decls.h"

#include <array>
#include <initializer_list>

#include "src/common/app/command_loop.h"
#include "src/common/app/command_table.h"
#include "zek/cmd/option_listing.h"

namespace {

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

constexpr auto kAreaOfList = [] {
    std::array<Area, kMaxOptionListId + 1> areas{};
    auto route = [&](Area area, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (areas[id] != Area::None) listRoutedTwice();
            areas[id] = area;
        }
    };
    route(Area::Set, {8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 101});
    route(Area::Data, {1,  2,  3,  25, 26, 27, 28, 29,  30,  31,  32,  33,  34,  35,  36,  37,  38,
                       39, 40, 42, 43, 44, 45, 98, 108, 109, 110, 111, 112, 115, 116, 123, 133, 161});
    route(Area::Trees, {66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 77, 78, 96, 102, 103, 105, 148, 149});
    route(Area::Search, {5, 6, 7, 14, 15, 47, 48, 49, 50, 51, 52, 79, 80, 82, 83, 84});
    route(Area::Distance, {60, 61, 62, 63, 90, 91, 92, 93});
    route(Area::Likelihood, {85, 86, 87, 88, 89, 97, 99, 113, 114, 118, 129, 134, 140, 155});
    route(Area::Consensus, {46, 53, 54, 55, 56, 57, 58, 59, 64, 76, 81, 107});
    route(Area::Quartets, {65, 117, 119, 120, 121, 122, 128, 130});
    route(Area::Exchange, {94, 95, 124, 125, 126, 127, 143, 144, 145, 147});
    return areas;
}();

// True while list 0 is being traversed: includes are skipped.
bool gTraversingAll = false;

void declareList(int listId, CmdParamList* list) {
    if (OptionAreaFxn area = optionAreaOfList(listId)) area(listId, list);
}

// The usage of the running command followed by its option table, for a "?"
// among the options.  The values shown are those from before the command.
void showRunningCommandUsage(CmdParamList* list) {
    const auto* entry = static_cast<const CmdTableEntry*>(cmdOpt.cmdEntry);
    if (entry == nullptr) entry = currentCommand();
    if (entry != nullptr) showCmdUsageLine(entry);
    showCmdParamSettings(list, 1);
}

} // namespace

OptionAreaFxn optionAreaOfList(int listId) {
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

int traverseCmdParamList(int listId, CmdParamList* list) {
    list->failed = 0;
    bool outer = gTraversingAll;
    gTraversingAll = listId == kOptListAll;
    if (listId == kOptListAll) {
        for (int id = 1; id <= kMaxOptionListId; ++id)
            declareList(id, list);
    } else {
        declareList(listId, list);
    }
    gTraversingAll = outer;
    return list->failed;
}

void includeCmdParamList(int listId, CmdParamList* list) {
    if (!gTraversingAll) declareList(listId, list);
}

void installOptionDeclarations() {
    setCmdParamTraverser(traverseCmdParamList);
    setCmdUsageFxn(showRunningCommandUsage);
}
