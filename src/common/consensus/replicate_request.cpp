/*
 * Reads the command text of a replicated test, or lets a menu dialog set its options. The current
 * search settings are saved first; the test's own options are then parsed, and the terminator
 * found decides whether search options follow. The failure exits of the text path go through one
 * lambda that puts both groups of settings back.
 */
#include "src/common/consensus/replicate_request.h"

#include <cstdio>

#include "src/common/data/option_list_ids.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/search_commands.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

int readReplicateSearchRequest(int ownList, const int32_t& exactSearch, const char* testName,
                               HSearchStart* start, const std::function<void()>& restoreOwn) {
    // Chosen from a menu, the command's dialog sets its options (Cancel
    // puts them back); the replicates' searches keep theirs.
    if (inMenuMode()) {
        // Without a dialog for this command, control falls through to reading the text.
        if (const int dialog = frontEnd().commandDialog(ownList); dialog != kNoCommandDialog) {
            *start = HSearchStart{kStartStepwise, 0, 0};
            return dialog == 0 ? 0 : 1;
        }
    }
    CmdParamList* savedHeuristic = allocAndSaveParamVals(kListHSearch);
    CmdParamList* savedExact = allocAndSaveParamVals(kListBandB);
    const auto forget = [&]() {
        destroyCmdParamList(savedHeuristic);
        destroyCmdParamList(savedExact);
    };
    // Frees the saved lists only after restoring from them.
    const auto fail = [&](int result) {
        restoreOwn();
        if (savedHeuristic != nullptr) restoreCmdParamVals(savedHeuristic);
        if (savedExact != nullptr) restoreCmdParamVals(savedExact);
        forget();
        return result;
    };
    // Clears a start method left by an earlier command, which would otherwise be parsed below as
    // if given here.
    std::snprintf(gStarterOptionText.text, sizeof gStarterOptionText.text, "Stepwise");
    int c = peekNextChar(nullptr);
    if (c != '/' && c != ';') {
        const int read = getCmdParams(ownList, "/;", nullptr);
        if (read <= 0) return fail(read < 0 ? -1 : 1);
        c = read;
    } else {
        // The character was only peeked at, so it still has to be consumed.
        readNextDarkChar(nullptr);
    }
    *start = HSearchStart{kStartStepwise, 0, 0};
    if (c == '/') {
        // exactSearch is a reference so that this test sees the value that the options just read
        // may have changed.
        if (exactSearch == 1) {
            if (getCmdParams(kListBandB, nullptr, nullptr) <= 0) return fail(1);
        } else {
            if (getCmdParams(kListHSearch, nullptr, nullptr) <= 0) return fail(1);
            if (parseStartText(gStarterOptionText.text, start) != 0) return fail(1);
            if (start->kind != kStartStepwise)
                return fail(errorMsg(
                    0, "The searches of a %s start by stepwise addition; \"start=%s\" cannot be used.",
                    testName, gStarterOptionText.text));
        }
    }
    forget();
    return 0;
}
