/*
 * Runs the user commands on the trees in memory. The short handlers forward to one worker function
 * and hand back its result unchanged; loading and saving share a worker between two commands, told
 * apart by a bool. TreeInfo and MRCALabels do their work here: the first only reads the main tree
 * buffer and treeInfo and prints a summary, the second parses its own token stream and installs
 * named taxon sets. Both return 0 on success and a failure status otherwise.
 */
#include "src/common/trees/tree_commands.h"

#include <cstring>
#include <iterator>

#include "src/common/data/char_lists.h"
#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_writer.h"
#include "src/common/trees/trees_block.h"
#include "src/common/trees/user_tree.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

int doGetTreesCmd() {
    return loadTrees(false);
}
int doLoadConstrCmd() {
    return loadTrees(true);
}
int doRootTreesCmd() {
    return rootTreesCommand();
}
int doDerootTreesCmd() {
    return derootTreesCommand();
}
int doUserTreeCmd() {
    return userTreeCommand();
}
int doTreeWtsCmd() {
    return treeWtsCommand();
}
// TreeInfo: how many trees are in memory, whether they are rooted, the tree
// filter and where the trees came from.
int doTreeInfoCmd() {
    // Outside menu mode the command must end with its semicolon; if that read fails, 1 is returned
    // before anything is printed.
    if (!inMenuMode() && readSemicolon() != 0) return 1;
    const uint32_t count = numTreesInMainBuffer(nullptr);
    if (count == 0) {
        myprintf("\nThere are no trees in memory");
        myprintf("\n");
        return 0;
    }
    myprintf("\n%d %s %s in memory\n", int(count), areTreesRooted(nullptr) ? "rooted" : "unrooted",
             tree_(count));
    if (treeFilterInEffect()) {
        uint32_t hidden = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (!treePassesFilter(i)) ++hidden;
        myprintf("%d trees hidden by filter\n", int(hidden));
    } else {
        myprintf("No tree filter in effect\n");
    }
    static constexpr const char* kSources[] = {"user defined",
                                               "heuristic search",
                                               "branch-and-bound search",
                                               "exhaustive search",
                                               "neighbor joining",
                                               "UPGMA",
                                               "input from treefile",
                                               "random",
                                               "all possible",
                                               "quartet puzzling",
                                               "star decomposition"};
    // The low six bits index kSources, so the order of that table must match the source codes. For
    // example 0x41 gives index 1 with bit 0x40 set and prints "bootstrap consensus (heuristic
    // search)". A code past the end of the table prints an empty name.
    const int code = treeInfo.treeSource & 0x3F;
    const char* source = code < int(std::size(kSources)) ? kSources[code] : "";
    myprintf("Source of trees: ");
    if (treeInfo.treeSource & 0xC0)
        myprintf("%s consensus (%s)", (treeInfo.treeSource & 0x40) ? "bootstrap" : "jackknife", source);
    else
        myprintf("%s", source);
    myprintf("\n");
    return 0;
}
int doMatrixRepCmd() {
    return saveTreesToFile(activeDataInfo(), true);
}
int doSaveTreesCmd() {
    return saveTreesToFile(activeDataInfo(), false);
}
// MRCALabels name ":" taxon-list ["," name ":" taxon-list] ... ";": each
// entry names the most recent common ancestor of its taxa (an MRCA set).
int doMRCALabelsCmd() {
    DataInfo* data = activeDataInfo();
    for (;;) {
        char name[128];
        if (readSpecialToken(name, sizeof name, nullptr, ":;,", nullptr, 0) < 0) return 1;
        if (isTokenSemicolon(name)) return 0;
        // A comma met where a name is expected only separates two entries, so the loop goes on to
        // the next token.
        if (std::strcmp(name, ",") == 0) continue;
        // Until installMRCAset is reached this function owns obj, so the failure exits below
        // destroy it first. Entries installed earlier in the same command stay installed when a
        // later one fails.
        NexObj* obj = createNexObj(name, kNexMRCAset);
        if (obj == nullptr) return 1;
        char colon[128];
        if (readSpecialToken(colon, sizeof colon, nullptr, ":;,", nullptr, 0) < 0) {
            destroyNexObj(obj, kNexMRCAset);
            return 1;
        }
        if (std::strcmp(colon, ":") != 0) {
            destroyNexObj(obj, kNexMRCAset);
            return errorMsg(
                203,
                "Expecting colon (:) found '%c'.\tIt is possible that this is a downstream effect of "
                "an earlier formatting mistake.",
                colon[0]);
        }
        // The taxa are read straight into the set that belongs to obj, so a list that fails
        // halfway leaves a partly filled set that must go with it.
        if (readTaxaList(data, ",;", getNexObjSet(obj, false), nullptr) != 0) {
            destroyNexObj(obj, kNexMRCAset);
            return 1;
        }
        installMRCAset(obj);
    }
}
