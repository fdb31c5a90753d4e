/*
 * Connects the command handlers to the routines that do the work, returning each routine's result
 * unchanged; the kept `start` text also passes through here to the heuristic search.
 */
#include "src/common/search/search_commands.h"

#include "src/common/search/bandb.h"
#include "src/common/search/generate_trees.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/rand_trees.h"
#include "src/common/search/sort_trees.h"
#include "src/common/search/tree_filter.h"
#include "zek/cmd/cmd_options.h"

// `sizeof` yields the buffer's capacity only while `text` is an array member, not a pointer.
int doHSearchCmd() {
    return hsearchCommand(gStarterOptionText.text, sizeof gStarterOptionText.text);
}
// Shares its routine with doAllTreesCmd; only the first argument, false here, tells them apart.
int doBandbCmd() {
    return exactTreeSearch(false, 0);
}
int doAllTreesCmd() {
    return exactTreeSearch(true, 0);
}
int doSortTreesCmd() {
    return sortTreesCommand();
}
int doRandTreesCmd() {
    return randTreesCommand();
}
int doGenerateTreesCmd() {
    return generateTreesCommand();
}
int doFilterCmd() {
    return filterCommand();
}
int doReverseFilterCmd() {
    return reverseFilterCommand();
}

KeptOptionText gStarterOptionText; // the `start` text, read by hsearchCommand

// Forwards every message unchanged, adding only this option's factory text.
int getStarterOptions(int message, CmdParam* param, void* arg) {
    return keepOptionTextWithFactory(message, param, arg, "Stepwise");
}
