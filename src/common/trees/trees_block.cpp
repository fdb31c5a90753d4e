/*
 * Reads the tree statements of a TREES block, or of a bare Newick or PHYLIP tree file, and merges
 * them with the trees in memory as the mode asks. loadTrees takes the options, opens the file and
 * finds the block. processTreesBlock then defines taxa if there are none, fills a ReadTreesData
 * and runs readTreesTaskProc over the statements and finishTreesBlk over the result. In the modes
 * that keep trees, the read fills a working copy installed as the main buffer, while the original
 * waits in SavedMemory: an error puts it back, success or canceling destroys it. The reader, the
 * request and several global settings are shared by these steps, so the settings changed for a
 * read are reset at its end.
 */
#include "src/common/trees/trees_block.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_generation.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_reader.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/string_list.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/front_end.h"
#include "zek/io/hooks.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// Indexed by the mode number, so the order must follow the numbering of the modes. loadTrees
// refuses 6 and whatever lies outside 1 to 7, which covers the two empty slots.
const char* const kModeText[] = {
    "",
    "trees from file that are NOT currently in memory",
    "trees from file that are also currently in memory",
    "trees from file (replacing any trees already in memory)",
    "trees currently in memory that are NOT in file",
    "trees either currently in memory or in file (but not both)",
    "",
    "trees in memory plus trees from file",
};

// One read request, zeroed by its creator and passed through the loop and the finishing step. It
// carries the options in, and brings the cancel flag and the count of trees left out back to
// processTreesBlock.
struct ReadTreesData {
    int32_t constraintKind; // 0 ordinary, 1 constraints, -1 backbone constraints
    // Tree statements are numbered from 1 in input order, and skipped ones count too. The range
    // includes both ends.
    int32_t fromTree;
    // A negative value means no upper limit.
    int32_t toTree;
    int32_t mode;
    bool forceRooted;
    bool forceUnrooted;
    bool pruneWithoutAsking;
    // Set when the user stops the read after some tree. The trees read up to then are kept, and
    // processTreesBlock returns 2 instead of 0.
    bool canceled;
    // False for executed blocks, constraints and the harvest. Besides the indented messages it
    // also governs whether further TREES blocks are looked for.
    bool showHeader;
    bool bareNewick;
    bool phylipNames;
    bool eliminateDuplicates;
    // May be cleared at the start of the read, when trees would be added to a buffer whose trees
    // have no lengths.
    bool storeLengths;
    bool storeWeights;
    // Takes effect only together with showHeader.
    bool allBlocks;
    bool verbose;
    bool constraintAppend;
    bool bufferFull;  // the main buffer reached a Maxtrees that cannot grow: later trees are skipped
    uint32_t leftOut; // tree statements skipped because the buffer was full
    // Not owned. When null, a harvest collects into a local list that is lost when the read ends.
    std::vector<std::string>* names; // harvested taxon names
    Tree* tree;
};

// The trees in memory before a read, kept so that an error puts them back.
struct SavedMemory {
    TreeBuf* original; // the main buffer as it was (owned while the read runs)
    // Copy of the global treeInfo from before the read, written back together with the original
    // buffer.
    TreeBufferSettings info;
    bool wasActive; // the original was the explicitly active buffer
};

// A buffer of the same geometry and stores as tb; with trees, holding copies
// of its trees with their branch lengths, weights, scores and names.
TreeBuf* makeWorkingCopy(TreeBuf* tb, bool withTrees) {
    TreeBuf* w =
        createTreeBuffer(tb->origMaxTips, tb->capacity, tb->weights != nullptr, tb->scores != nullptr, 0);
    if (w == nullptr) return nullptr;
    // Lengths are allocated here for a copy that carries trees. An empty copy starts without them,
    // since the trees still to be read decide whether there will be any.
    if (withTrees && tb->branchLengths != nullptr && allocBranchLens(w) != 0) return destroyTreeBuffer(w);
    w->rooted = tb->rooted;
    // An empty copy takes over the geometry, the weight and score stores and the rooting, but
    // nothing that describes particular trees.
    if (!withTrees) return w;
    w->maxTips = tb->maxTips;
    std::memcpy(w->namePrefix, tb->namePrefix, sizeof w->namePrefix);
    w->nameNumberOffset = tb->nameNumberOffset;
    for (uint32_t n = 1; n <= tb->count; ++n) {
        if (appendTreeToBuffer(tb, n, w) != 0) return destroyTreeBuffer(w);
    }
    // With explicit names the prefix is emptied before the names are copied one by one. Trees are
    // numbered from 1 and name slots from 0, so the name of tree 3 goes to slot 2.
    if (tb->haveNames) {
        w->namePrefix[0] = 0;
        for (uint32_t n = 1; n <= tb->count; ++n)
            if (storeTreeName(w, getTreeName(tb, n), n - 1) != 0) return destroyTreeBuffer(w);
    }
    w->maxBrlenDecimals = tb->maxBrlenDecimals;
    w->nonUnitWeights = tb->nonUnitWeights;
    // The support values are one array for the whole buffer, a float per node. They are cloned
    // rather than shared because the two buffers are destroyed separately.
    if (tb->supportValues != nullptr) {
        w->supportValues = static_cast<float*>(cloneArray(tb->supportValues, sizeof(float), tb->maxNodes));
        if (w->supportValues == nullptr) return destroyTreeBuffer(w);
    }
    return w;
}

// Installs w as the main buffer of the active data set in place of old.
void installMainBuffer(TreeBuf* w, TreeBuf* old, bool active) {
    // The main buffer changes in any case, the active one only on request, so that a different
    // buffer chosen as active stays active.
    setMainTreeBuffer(w);
    if (active) setActiveTreeBuffer(w);
    // The species-tree labels and their outgroup belong to the trees in memory.
    w->taxonLabels = old->taxonLabels;
    w->outgroup = old->outgroup;
    // The pointers are moved, not copied. One of the two buffers is destroyed after the read, and
    // it must not still refer to labels that the other one uses.
    old->taxonLabels = nullptr;
    old->outgroup = nullptr;
}

// Puts the saved trees back after a failed read.
void restoreMemory(SavedMemory& saved) {
    // Whatever is the main buffer now, normally the working copy, gives way to the original.
    TreeBuf* w = getMainTreeBuffer(nullptr);
    // Nothing was swapped if the read failed before the copy was installed, or if the mode does
    // not touch the main buffer.
    if (saved.original == nullptr || w == saved.original) return;
    // The original must be installed before w is destroyed: this moves the labels and outgroup
    // back out of w, and keeps the main and active pointers from referring to a destroyed buffer.
    installMainBuffer(saved.original, w, saved.wasActive || getActiveTreeBuffer() == w);
    destroyTreeBuffer(w);
    const int32_t maxtrees = treeInfo.maxtrees;
    treeInfo = saved.info;
    if (uint32_t(maxtrees) != uint32_t(saved.info.maxtrees)) treeInfo.maxtrees = saved.info.maxtrees;
    // The original belongs to the program again, so a second call returns at once and nobody
    // destroys it through the saved state.
    saved.original = nullptr;
}

// ---- harvesting taxon names ---------------------------------------------------

// Scans one description, adding the labels not seen yet to the names.
int harvestDescription(TreeReader* r, std::vector<std::string>& names,
                       std::unordered_map<std::string, int>& index, bool* digitNames) {
    std::string text; // taxon names of any length
    // Where ranges are allowed '-' ends a token, so "1-3" is read as 1 and 3 with the dash
    // skipped. Otherwise the dash stays part of the name.
    const char* punct = r->allowRanges ? "=;:(),-" : "=;:(),";
    // True right after a ')'. The next token there labels the group and is no taxon: in
    // "((a,b)95,c)" the 95 is read and dropped.
    bool afterGroup = false;
    for (;;) {
        const int c = readNextDarkChar(nullptr);
        // The input ended before the description's ';'.
        if (c < 0) return errorMsg(725, kMsg725);
        if (c == ';') return 0;
        if (c == '(' || c == ',') {
            afterGroup = false;
            continue;
        }
        if (c == ')') {
            afterGroup = true;
            continue;
        }
        if (c == ':') {
            // The length after a colon is read and dropped. '-' is not punctuation here, so a
            // negative length or an exponent such as 1e-5 stays one token.
            if (readLongToken(text, nullptr, "=;(),", nullptr, 0) < 0) return 1;
            continue;
        }
        if (c == '-' && r->allowRanges) continue;
        // This character is the first of a label, so it goes back before the whole token is read.
        putCharBack(c);
        if (readLongToken(text, nullptr, punct, nullptr, 0) < 0) return 1;
        const char* token = text.c_str();
        if (afterGroup) { // a group's label
            afterGroup = false;
            continue;
        }
        // With a TRANSLATE table the description holds tokens of the table, and the names they
        // stand for are what must become taxa.
        const char* label = mapStringUsingTransTable(r->transTable, token);
        // Names are compared without regard to case: "Homo" and "HOMO" are one taxon, listed in
        // the spelling met first. The cast to unsigned char is needed because toupper is undefined
        // for negative char values.
        std::string key(label);
        for (char& ch : key)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (index.count(key) != 0) continue;
        // The value is the name's position in the list, taken before the name is added and so
        // counted from 0.
        index.emplace(key, int(names.size()));
        names.emplace_back(label);
        // The flag is only ever raised here, so one all-digit name anywhere in the input is
        // enough.
        if (isAllDigit(label)) *digitNames = true;
    }
}

// Names the tree whose description failed and where the input stands.
void reportTreeInError(const char* name, int number) {
    // After a memory error the text of the tree is not to blame, so no place in the input is
    // named.
    if (memoryErrorHasOccurred()) return;
    showFilePosForError(0);
    myprintf("The error was found in tree \"%s\" (tree %d of the input).\n", name, number);
}

// ---- keeping one tree ---------------------------------------------------------------

// Marks the main buffer as full for the rest of the read, with warning 769
// when Maxtrees cannot grow.
void noteBufferFull(ReadTreesData* request) {
    // The flag makes the warning appear once per read, however many trees are skipped after it.
    if (request->bufferFull) return;
    request->bufferFull = true;
    if (!canIncreaseMaxtrees())
        warningMsg(769, "Processing of Trees block(s) terminated prematurely due to 'Maxtrees' limit.");
    setStatusText("Skipping for end of TREES block...");
}

// Whether a tree statement of this mode would store a tree in the main buffer.
bool modeStoresTrees(int mode) {
    // kKeepMemoryOnly and kKeepNothing are absent because they put no file tree into the buffer. A
    // full buffer therefore does not make the loop skip statements for them.
    return mode == kKeepNotInMemory || mode == kKeepAlsoInMemory || mode == kKeepReplace ||
           mode == kKeepEither || mode == kKeepAdd;
}

// Receives the trees read in mode kKeepNothing, which are not stored. A nonzero return is taken as
// an error and ends the read; with no sink the trees are parsed and dropped.
TreeReadSink gTreeReadSink = nullptr;
void* gTreeReadSinkContext = nullptr;

// Parses one description into the scratch tree, then stores, marks or drops it as the mode asks. A
// tree that is dropped also gives 0; 1 means an error that ends the whole read.
int readAndStoreOrdinaryTree(TreeReader* r, Tree* tree, TreeBuf* main, const char* name, int mode,
                             bool isUtree, const TokenLoc* statementLoc, ReadTreesData* request) {
    double weight = 1.0;
    if (readNextTreeFromStream(r, tree, !isUtree, statementLoc, &weight) != 0) return 1;
    r->treesRead++;
    int k = 0;
    switch (mode) {
    case kKeepNotInMemory:
    case kKeepAlsoInMemory:
    case kKeepEither: {
        // The tree goes into the main buffer first, because the lookup compares a stored tree of
        // one buffer with the trees of another. putTree gives its number from 1; -3 is an error,
        // and other values up to 0 mean that nothing was stored.
        const int stored = putTree(tree, main, request->eliminateDuplicates);
        if (stored == -3) return 1;
        if (stored <= 0) return 0;
        const uint32_t found =
            r->savedTrees != nullptr ? treeInBuffer(main, uint32_t(stored), r->savedTrees) : 0;
        // kKeepAlsoInMemory wants a match in the original; the other two modes want none.
        const bool keep = mode == kKeepAlsoInMemory ? found != 0 : found == 0;
        if (!keep) {
            // The tree just stored is the last one, so lowering the count removes it. The hash
            // table is rebuilt because it may still lead to that entry.
            decrementNumTrees(main);
            rehashTreeBuffer(main, false);
            // The tree is in both places, so neither copy may survive. The file's copy is gone
            // already, and the mark keeps finishTreesBlk from adding the one in memory.
            if (mode == kKeepEither && found != 0) markMatchingTrees(r->savedTrees, tree, r->matchedTrees);
            return 0;
        }
        k = stored;
        break;
    }
    case kKeepReplace:
    case kKeepAdd: {
        const int stored = putTree(tree, main, request->eliminateDuplicates);
        // Zero means the tree was not stored and is no error; it counts as read but not as kept.
        if (stored == 0) return 0;
        if (stored == -3) return 1;
        if (stored < 0) {
            // The statement loop skips the rest of the block.
            noteBufferFull(request);
            request->leftOut++;
            // The tree was parsed, but the totals count it as left out, so it is taken off the
            // number read.
            r->treesRead--;
            return 0;
        }
        k = stored;
        break;
    }
    case kKeepMemoryOnly:
        // Here main holds copies of the trees in memory. Those that match a file tree are marked
        // now and removed by finishTreesBlk.
        markMatchingTrees(main, tree, r->matchedTrees);
        return 0;
    case kKeepNothing:
        // treesRead has been raised already, so the sink sees the first tree as number 1.
        return gTreeReadSink != nullptr
                   ? gTreeReadSink(tree, uint32_t(r->treesRead), weight, gTreeReadSinkContext)
                   : 0;
    default:
        return 0;
    }
    r->treesKept++;
    if (!request->eliminateDuplicates) insertTreeIntoHashTable(main, uint32_t(k));
    // k counts from 1 while the length, weight and name stores count from 0: tree 5 uses slot 4.
    // Lengths are stored only while user branch lengths are in force.
    if (request->storeLengths && haveUserBranchLengths() &&
        storeBranchLengths(main, tree, uint32_t(k - 1), true, r->maxDecimals) != 0)
        return 1;
    if (request->storeWeights && storeTreeWt(main, weight, uint32_t(k - 1)) != 0) return 1;
    if (storeTreeName(main, name, uint32_t(k - 1)) != 0) return 1;
    return 0;
}

// ---- finishing ----------------------------------------------------------------------

int finishTreesBlk(Tree* tree, TreeBuf* main, TreeReader* r, int mode, ReadTreesData* request,
                   TreeBuf* original, const TimeMark* start) {
    // Completes the merge that the statements prepared, reports the counts and applies forced
    // rooting. Each return below must take this indent back, or later output stays shifted.
    if (request->showHeader) indentOutput(2);
    int result = 0;
    uint32_t deleted = 0;
    // If one tree lacked lengths, the lengths of all trees go, since the buffer must not hold them
    // for some trees only.
    if (r->firstMissingLenTree != 0) disposeBranchLens(main);
    // Closes the gaps left by marked trees by moving the others forward. Of four trees with the
    // second marked, 1 stays, 3 moves to 2 and 4 to 3, and the count becomes 3. The set counts
    // trees from 0.
    if (mode == kKeepMemoryOnly) {
        uint32_t kept = 0;
        for (uint32_t n = 1; n <= main->count; ++n) {
            if (isItemInSet(r->matchedTrees, n - 1)) {
                ++deleted;
                continue;
            }
            if (n != kept + 1) moveTrees(main, n, kept + 1, 1, true, false);
            ++kept;
        }
        setNumTreesInBuffer(main, kept);
    } else if (mode == kKeepEither && original != nullptr) {
        // The final size is worked out before anything is added, so the user is asked at most
        // once. With 3 trees kept from the file and 5 in memory, 2 of them marked, the total is 3
        // + 3 = 6.
        uint32_t total = main->count;
        for (uint32_t n = 1; n <= original->count; ++n)
            if (!isItemInSet(r->matchedTrees, n - 1)) ++total;
        if (total > getMaxtreesValue()) {
            // A refusal counts as a failure: result 1 makes processTreesBlock put the original
            // trees back.
            if (!userQuery(true, "OK to reset 'Maxtrees' to %u?", total) ||
                resizeTreeBufferForMaxtrees(total) != 0)
                result = 1;
        }
        for (uint32_t n = 1; result == 0 && n <= original->count; ++n) {
            // Marked trees are in the file too, and are counted as deleted simply by not being
            // appended.
            if (isItemInSet(r->matchedTrees, n - 1)) {
                ++deleted;
                continue;
            }
            if (appendTreeToBuffer(original, n, main) != 0)
                result = 1;
            else if (original->haveNames)
                storeTreeName(main, getTreeName(original, n), main->count - 1);
        }
    }
    if (result != 0) {
        if (request->showHeader) indentOutput(-2);
        return result;
    }
    stopGlobalTimer();
    // processTreesBlock set the source to user or tree file before the read. If it says random or
    // all possible now, trees were generated during the block, and counts of trees read would not
    // describe them.
    const int32_t source = getTreeSource();
    if (source != kSourceRandom && source != kSourceAllPossible) {
        if (request->verbose) {
            const char* suffix = request->canceled ? " before canceling" : "";
            if (request->showHeader) {
                myprintf("%d %s read from file%s\n", r->treesRead, tree_(r->treesRead), suffix);
            } else {
                myprintf("\n%d %s read from TREES block%s; time used = ", r->treesRead, tree_(r->treesRead),
                         suffix);
                showTimeUsed(start, nullptr, 0, nullptr, nullptr);
                myprintf("\n");
            }
            if (request->leftOut > 0)
                myprintf("%u %s not read because the 'Maxtrees' limit was reached\n", request->leftOut,
                         tree_(request->leftOut));
            // When everything in memory is replaced and duplicates stay, this number would only
            // repeat the number read.
            if (!(mode == kKeepReplace && !request->eliminateDuplicates))
                myprintf("%d %s from file kept\n", int(r->treesKept), tree_(r->treesKept));
            if (mode == kKeepMemoryOnly || mode == kKeepEither)
                myprintf("%u %s originally in memory deleted\n", deleted, tree_(deleted));
            if (mode != kKeepReplace && (r->treesBefore != 0 || request->canceled))
                myprintf("%u %s now in memory\n", main->count, tree_(main->count));
        }
        checkMemForBrlenStorage(main, 4);
        if (request->verbose) forceBlankLine();
        if (request->forceRooted || request->forceUnrooted) {
            const bool want = request->forceRooted;
            // The trees are converted only when their rooting differs from the one asked for. An
            // empty buffer has nothing to convert.
            if (main->count > 0 && areTreesRooted(main) != want) {
                result = rootDeroot(tree, activeDataInfo());
                if (result != 0) {
                    if (request->showHeader) indentOutput(-2);
                    return result;
                }
            }
        }
        const DataInfo* data = activeDataInfo();
        // The comparison with the criterion is made only when the data set has characters and the
        // user has not switched this warning off.
        if (wrng.warnRoot && data != nullptr && (data->blockFlags & kDataHasChars) != 0 && main->count > 0 &&
            areTreesRooted(main) != criterionSpecifiesRootedTrees()) {
            if (areTreesRooted(main))
                myprintf(
                    "\nNote: \bInput trees are rooted but current criterion and/or option settings would "
                    "specify unrooted trees.  (You can deroot the trees using the '%s' command.)\n",
                    "DerootTrees");
            else
                myprintf(
                    "\nNote: \bInput trees are unrooted but current criterion and/or option settings would "
                    "specify rooted trees.  (You can root the trees using the '%s' command.)\n",
                    "RootTrees");
        }
        if (r->prunedDeleted) {
            myprintf("\nNote: \bDeleted taxa in tree descriptions were pruned.");
            if (haveUserBranchLengths()) {
                myprintf(
                    "  Branch-lengths have been discarded for this reason.  If you want to preserve the "
                    "branch lengths, you must wait until after the trees have been read in before deleting "
                    "the taxa, then delete the taxa (with pruning).");
                // The lengths belong to the trees as they stood before taxa were pruned, so they
                // are dropped as the note says.
                disposeBranchLens(main);
            }
            myprintf("\n");
            forceBlankLine();
        } else if (r->lengthsSeen && !haveUserBranchLengths()) {
            // The file had lengths but none are in force. Two causes are explained: a tree with
            // gaps, named by its number, or storing switched off. If lengths were left out because
            // the trees in memory had none, no note appears.
            if (getr.storeBrLens && r->firstMissingLenTree != 0) {
                myprintf(
                    "\nNote: \bBranch lengths were not stored because one or more trees contained missing "
                    "branch lengths for at least one branch (the first such tree was tree number %d).\n",
                    r->firstMissingLenTree);
            } else if (!getr.storeBrLens) {
                myprintf(
                    "\nNote: \bInput trees contained branch lengths that were not stored.  If you want to "
                    "keep the branch lengths (at the expense of additional memory usage), you must request "
                    "\"storebrlens=yes\" prior to getting the trees.");
                myprintf(
                    "  This can be done using the \"storebrlens=yes\" option on the %s command (or via an "
                    "equivalent choice from the \"More Options\" subdialog of the \"Get Trees\" menu "
                    "command).",
                    "GetTrees");
                myprintf("  You may also issue a \"set storebrlens=yes\" command within a VORN block or from "
                         "the command line prior to reading in the trees.\n");
            }
            forceBlankLine();
        }
    }
    initTreeStatus(0);
    if (request->showHeader) indentOutput(-2);
    return 0;
}

// ---- the statement loop ---------------------------------------------------------------

// Reads "*", the name and the format of a TREE statement; 0, or 1 after an error.
int readTreeHeader(TreeReader* r, std::string& name, bool* isDefault) {
    *isDefault = false;
    if (peekNextChar(nullptr) == '*') {
        // The peek left the '*' in the input, so it is consumed here before the name is read.
        readNextDarkChar(nullptr);
        *isDefault = true;
    }
    if (readTreeName(name) != 0) return 1;
    char word[32];
    if (readSpecialToken(word, sizeof word, nullptr, "=;", nullptr, 0) < 0) return 1;
    // The reader serves all statements of the input, so the format of the previous tree must not
    // carry over.
    r->ancestorFormat = 0;
    // In "name = (...)" the word is the '=' itself, which is now consumed. In "name STANDARD =
    // (...)" a format word comes first, and the '=' is read at the end.
    if (std::strcmp(word, "=") == 0) return 0;
    if (substringMatches(word, "STANDARD", 5)) {
        // standard format
    } else if (substringMatches(word, "ANCFUNCTION", 5)) {
        // Checked before the description is read, because this format cannot be combined with
        // deleted taxa, unlike ordinary descriptions, which can be pruned.
        if (haveDeletedTaxa(r->dataInfo)) {
            errorMsg(0, "Input of trees as ancestor-functions is not allowed when taxa are deleted.\tYou can "
                        "restore all taxa, read in the trees, and then re-delete the taxa.");
            return 1;
        }
        r->ancestorFormat = 1;
    } else {
        errorMsg(0, "Tree format \"%s\" is unknown.", word);
        return 1;
    }
    return readEqualSign() != 0 ? 1 : 0;
}

// Runs the statement loop for all modes and returns 0 or 1. The reader is handed out as soon as it
// exists, so the caller can destroy it after an error as well; saved is filled only if a working
// copy was installed.
int readTreesTaskProc(ReadTreesData* req, TreeReader** readerOut, TreeBuf* original, SavedMemory* saved) {
    DataInfo* data = activeDataInfo();
    const int mode = req->mode;
    // Constraint reading and harvesting do not store into the main buffer, so they need no working
    // copy.
    const bool keepMode = mode < kModeConstraints;
    TreeBuf* main = getMainTreeBuffer(nullptr);
    // The trees in memory have no lengths, so lengths from the file would cover only part of the
    // merged buffer.
    if ((mode == kKeepEither || mode == kKeepAdd) && !haveUserBranchLengths() && main != nullptr &&
        main->count > 0)
        req->storeLengths = false;
    TreeReader* r = createTreeReader(data, req->storeLengths, req->phylipNames, !req->bareNewick);
    if (r == nullptr) return 1;
    *readerOut = r;
    r->bareNewick = req->bareNewick;
    // Taken before the working copy replaces main, since that copy may start out empty.
    r->treesBefore = main != nullptr ? main->count : 0;
    std::vector<std::string> localNames;
    std::unordered_map<std::string, int> nameIndex;
    bool digitNames = false;
    if (keepMode && main != nullptr) {
        // The read works on a copy: the original stays untouched until the
        // read succeeds, and comes back after an error.
        const bool withTrees = mode == kKeepMemoryOnly || mode == kKeepAdd;
        // These two modes start from the trees in memory. The others start empty, and kKeepEither
        // gets the unmatched trees from memory at the end.
        TreeBuf* w = makeWorkingCopy(main, withTrees);
        if (w == nullptr) return 1;
        // Filled only after the copy succeeded. If it failed, saved.original is still null and
        // restoreMemory has nothing to undo.
        saved->original = main;
        saved->info = treeInfo;
        saved->wasActive = getActiveTreeBuffer() == main;
        installMainBuffer(w, main, saved->wasActive);
        main = w;
        if (mode == kKeepNotInMemory || mode == kKeepAlsoInMemory || mode == kKeepEither) {
            // The trees in memory are looked up in the original, which the
            // saved state owns (the reader lets go of it before it is destroyed).
            rehashTreeBuffer(original, false);
            r->savedTrees = original;
        }
        if (mode == kKeepAlsoInMemory || mode == kKeepMemoryOnly || mode == kKeepEither) {
            // One member for each tree in memory, counted from 0, and at least one so that the set
            // is never created empty.
            r->matchedTrees = createSet(r->treesBefore > 0 ? r->treesBefore : 1);
            if (r->matchedTrees == nullptr) return 1;
        }
        if (mode == kKeepAlsoInMemory) initTreeStatus(0);
        setMaxtreesFixed(!canIncreaseMaxtrees());
        r->pruneDeleted = req->pruneWithoutAsking ? 1 : -1;
        // No trees were carried over, so nothing decides yet whether the buffer has lengths; the
        // flag left by earlier trees must not decide it.
        if (main->count == 0) {
            r->firstLenDecides = 1;
            setHaveUserBranchLengths(false);
        }
    }
    if (req->pruneWithoutAsking) r->pruneDeleted = 1;
    req->canceled = false;
    if (req->fromTree > 1) setStatusText("Looking for tree %d...", req->fromTree);
    // A global setting, which processTreesBlock clears again after the read.
    setForcedTreeRooting(req->forceRooted, req->forceUnrooted);
    Tree* tree = req->tree;
    // Counts the tree statements of the whole read. It is not reset at a new block, so a range
    // such as 3 to 5 can cross blocks.
    int count = 0;
    int result = 0;
    int constraintsAdded = 0;
    char keyword[128];
    std::string name; // a tree's name, of any length
    for (;;) {
        bool isUtree = false;
        bool isDefault = false;
        TokenLoc statementLoc;
        if (!req->bareNewick) {
            if (readSpecialToken(keyword, sizeof keyword, nullptr, nullptr, nullptr, 0) < 0) {
                result = 1;
                break;
            }
            // Empty commands are passed over.
            if (std::strcmp(keyword, ";") == 0) continue;
            if (isEndBlock(keyword)) {
                if (readSemicolon() != 0) {
                    result = 1;
                    break;
                }
                if (req->showHeader && req->allBlocks) {
                    // A TRANSLATE table holds for its own block only, so it is freed before the
                    // next block is looked for. If there is no further block, the loop ends
                    // normally.
                    r->transTable = deallocTransTable(r->transTable);
                    if (findNextTreesBlk() == 0) continue;
                }
                break;
            }
            if (substringMatches(keyword, "TRANSLATE", 5)) {
                TransTable* table = readTransTable(r->labelHash, data, mode == kModeHarvest);
                if (table == nullptr) {
                    result = 1;
                    break;
                }
                // The earlier table is given up only once the new one has been read.
                deallocTransTable(r->transTable);
                r->transTable = table;
                continue;
            }
            if (substringMatches(keyword, "TITLE", 5) || substringMatches(keyword, "LINK", 4) ||
                substringMatches(keyword, "COMMENT", 7)) {
                if (skipRestOfCmd() != 0) {
                    result = 1;
                    break;
                }
                continue;
            }
            if (substringMatches(keyword, "RANDOM", 4) || substringMatches(keyword, "ALL", 3)) {
                // The generated trees replace those read so far.
                const int generated = substringMatches(keyword, "RANDOM", 4)
                                          ? makeRandomTrees(true, nullptr)
                                          : makeAllTrees(true, data, nullptr);
                // A return of -1 is let through like 0; other nonzero values end the read as an
                // error.
                if (generated != 0 && generated != -1) {
                    result = 1;
                    break;
                }
                continue;
            }
            const bool isTree = substringMatches(keyword, "TREE", 4);
            isUtree = substringMatches(keyword, "UTREE", 5);
            if (!isTree && !isUtree) {
                // An unknown command either ends the read or is skipped with a warning, depending
                // on the user's setting.
                if (zek_io.errorStop) {
                    errorMsg(112, kMsg112, "TREES", keyword);
                    result = 1;
                    break;
                }
                warningMsg(112, kMsg112, "TREES", keyword);
                if (skipRestOfCmd() != 0) {
                    result = 1;
                    break;
                }
                continue;
            }
        } else {
            // A bare file has no END command, so the end of the input finishes it without an
            // error.
            const int c = peekNextChar(nullptr);
            if (c < 0) break;
        }
        // A tree statement.
        ++count;
        // With a range of 3 to 5, statements 1 and 2 are skipped unparsed, 3 to 5 are read, and
        // the loop ends on meeting the sixth.
        if (count < req->fromTree) {
            // The two calls report failure differently: skipThru by a negative value,
            // skipRestOfCmd by a nonzero one.
            if (req->bareNewick ? skipThru(';') < 0 : skipRestOfCmd() != 0) {
                result = 1;
                break;
            }
            continue;
        }
        if (req->toTree >= 0 && count > req->toTree) break;
        if (modeStoresTrees(mode) && main != nullptr && (req->bufferFull || isTreeBufferFull(main))) {
            // No room left: the statement is skipped and counted, so that the
            // block is read through to its end and the user learns how many
            // trees were left out.
            noteBufferFull(req);
            req->leftOut++;
            if (req->bareNewick ? skipThru(';') < 0 : skipRestOfCmd() != 0) {
                result = 1;
                break;
            }
            continue;
        }
        if (count == req->fromTree)
            setStatusText(mode == kModeConstraints ? "Reading constraint tree descriptions"
                                                   : "Reading tree descriptions...");
        if (!req->bareNewick) {
            storeTokenLoc(&statementLoc);
            if (readTreeHeader(r, name, &isDefault) != 0) {
                result = 1;
                break;
            }
        } else {
            storeTokenLoc(&statementLoc);
            // Bare trees have no names, so they get the next free number: with 4 trees in the
            // buffer the next is "Tree 5". A tree that is dropped uses up no number.
            if (mode == kModeConstraints)
                name = "Constraint " + std::to_string(numConstraintsDefined() + 1);
            else
                name = "Tree " + std::to_string((main != nullptr ? main->count : 0) + 1);
            r->ancestorFormat = 0;
        }
        if (mode == kModeConstraints) {
            // The starred constraint is the default, or the first one if none is defined yet. A
            // bare file cannot mark one, so it sets no default.
            const bool dflt = req->bareNewick ? false : (isDefault || numConstraintsDefined() == 0);
            if (readAndStoreConstraintTree(r, tree, req->constraintKind < 0, r->ancestorFormat != 0, dflt,
                                           name.c_str()) != 0) {
                reportTreeInError(name.c_str(), count);
                result = 1;
                break;
            }
            ++constraintsAdded;
        } else if (mode == kModeHarvest) {
            if (harvestDescription(r, req->names != nullptr ? *req->names : localNames, nameIndex,
                                   &digitNames) != 0) {
                result = 1;
                break;
            }
        } else {
            if (readAndStoreOrdinaryTree(r, tree, main, name.c_str(), mode, isUtree, &statementLoc, req) !=
                0) {
                reportTreeInError(name.c_str(), count);
                result = 1;
                break;
            }
        }
        // Looked at after a complete tree, so canceling never leaves half a tree in the buffer.
        // The result stays 0 and the flag alone tells the caller.
        if (getAbortedStatus()) {
            req->canceled = true;
            break;
        }
    }
    clearStatusText();
    // Only a harvest can raise digitNames, so other reads leave the data set's flag as it was.
    if (digitNames && data != nullptr) data->digitTaxNames = 1;
    // An error leaves here before the tree lists are dropped, since the caller puts the trees they
    // refer to back.
    if (result != 0) return result;
    if (mode == kModeConstraints) {
        myprintf("\n%d constraint-tree definition(s) loaded from file \"%s\"\n", constraintsAdded,
                 streamPathnameForDisplay(nullptr, 256));
        return 0;
    }
    if (mode == kModeHarvest) return 0;
    if (mode == kKeepReplace) {
        // The trees that were in memory are gone: so are the lists and the
        // special trees that referred to them.
        deleteTreeSets(1);
        deallocSpecialTreeData();
    }
    return 0;
}

// Defines the taxa of the active data set from the tip labels of the
// descriptions ahead (the input is put back where it was).  0, or 1.
int defineImplicitTaxa(uint32_t flags) {
    InputInfo* in = getActiveInput();
    // The descriptions are read twice: once here for the labels, and again by the caller with the
    // taxa in place. This is the position to return to.
    const InputPos start = getInputPos(in);
    const int64_t startLine = in != nullptr ? in->line : 0;
    setStatusText("Harvesting taxon names from tree descriptions...");
    std::vector<std::string> names;
    ReadTreesData req{};
    // The zeroed request leaves showHeader and allBlocks false, so the harvest stops at the end of
    // the current block.
    req.mode = kModeHarvest;
    req.fromTree = 1;
    req.toTree = -1;
    req.bareNewick = (flags & kTreesBareFile) != 0;
    req.names = &names;
    req.tree = nullptr;
    TreeReader* reader = nullptr;
    SavedMemory saved{};
    // The harvest needs no taxa: it reads labels only.
    int result = readTreesTaskProc(&req, &reader, nullptr, &saved);
    destroyTreeReader(reader);
    DataInfo* data = activeDataInfo();
    // Descriptions without a single tip label cannot define taxa.
    if (result == 0 && names.empty()) result = errorMsg(720, kMsg720);
    if (result == 0) {
        data->taxaDefined = 1;
        // The flag set by the harvest is kept aside while the taxa memory is allocated, and put
        // back afterwards.
        const bool digits = data->digitTaxNames != 0;
        if (allocTaxaMemory(data, uint32_t(names.size())) != 0) {
            result = 1;
        } else {
            // Taxa are numbered from 0 in the order in which their names first appear in the
            // descriptions.
            for (uint32_t t = 0; t < names.size() && result == 0; ++t)
                if (storeStringToList(data->taxLabels, names[t].c_str(), t) != 0) result = 1;
            data->digitTaxNames = digits;
        }
        if (result == 0) {
            forceTaxaInitialization(data);
            data->taxaDefined = 1;
            data->taxaOrdered = 0;
            data->blockFlags |= kDataHasTaxa;
        }
    }
    if (result != 0) {
        // Some of the taxa may be defined already, so all of them are purged rather than leaving a
        // partial list.
        purgeData(data, false, true, false);
        return 1;
    }
    (void)startLine;
    setInputPos(in, start);
    return 0;
}

} // namespace

// Asks before trees that were made here and not saved are replaced: true
// to go on.
bool verifyReplaceTrees() {
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    // There is nothing to ask when the warning is off, memory is empty, the trees are saved, or
    // they came from a tree file and so exist there.
    if (!wrng.warnTree || tb == nullptr || tb->count == 0 || areTreesSaved() ||
        getTreeSource() == kSourceTreefile)
        return true;
    return userQuery(true, "Warning.  Current trees have not been saved.  Do you want to proceed anyway?");
}

// Both pointers stay in force until the next call, so the context must live as long as trees may
// be read. A null sink switches this off.
void setTreeReadSink(TreeReadSink sink, void* context) {
    gTreeReadSink = sink;
    gTreeReadSinkContext = context;
}

// Looks for "BEGIN TREES" from the current position. On 0 the input stands after that command,
// ready for the first statement; -1 means there was no such block, 1 that the rest of the command
// could not be read.
int findNextTreesBlk() {
    // Comments passed while searching are not shown. The old setting comes back on all ways out,
    // as the loop is left only by break.
    const int shown = setShowVisibleComments(0);
    char token[13];
    int result = -1;
    for (;;) {
        if (readSpecialToken(token, sizeof token, nullptr, ";./", nullptr, 1) < 0) break;
        if (!substringMatches(token, "BEGIN", 5)) continue;
        if (readSpecialToken(token, sizeof token, nullptr, ";./", nullptr, 1) < 0) break;
        if (!substringMatches(token, "TREES", 4)) continue;
        result = skipRestOfCmd() == 0 ? 0 : 1;
        break;
    }
    setShowVisibleComments(shown);
    return result;
}

// Sets up one read, runs it and cleans up. Returns 0, 1 after an error, or 2 if the user canceled,
// in which case the trees read so far stay in memory.
int processTreesBlock(int mode, uint32_t flags, int fromTree, int toTree, bool allBlocks, bool forceRooted,
                      bool forceUnrooted, bool verbose) {
    // Each return below must put this setting back.
    const int shown = setShowVisibleComments(0);
    DataInfo* data = activeDataInfo();
    if (data == nullptr) {
        setShowVisibleComments(shown);
        return 1;
    }
    if ((data->blockFlags & kDataHasTaxa) == 0) {
        if (wrng.warnTFileNoData &&
            !userQuery(true,
                       "A TREES block was encountered in the absence of an active TAXA or DATA block.  Do "
                       "you want to define an implicit TAXA block using the names found in the treefile?")) {
            setShowVisibleComments(shown);
            return 1;
        }
        // Reads ahead through the block for its labels and returns to the same place, so the read
        // proper starts at the first statement.
        if (defineImplicitTaxa(flags) != 0) {
            setShowVisibleComments(shown);
            return 1;
        }
    }
    ReadTreesData req{};
    req.fromTree = fromTree;
    req.toTree = toTree;
    req.mode = mode;
    req.forceRooted = forceRooted;
    req.forceUnrooted = forceUnrooted;
    req.pruneWithoutAsking = (flags & kTreesPruneDeleted) != 0;
    req.bareNewick = (flags & kTreesBareFile) != 0;
    req.phylipNames = (flags & kTreesPhylipNames) != 0;
    req.eliminateDuplicates = (flags & kTreesEliminateDups) != 0;
    req.storeLengths = (flags & kTreesStoreLengths) != 0;
    req.storeWeights = (flags & kTreesStoreWeights) != 0;
    req.allBlocks = allBlocks;
    req.verbose = verbose;
    // Scratch tree into which each description is parsed before it is stored.
    req.tree = getPrimaryTree();
    TreeBuf* main = getMainTreeBuffer(nullptr);
    if (req.tree == nullptr || main == nullptr) {
        setShowVisibleComments(shown);
        return 1;
    }
    if (mode == kModeConstraints) {
        setStatusText("Loading constraint trees...");
        // Existing constraints go before the file is read, and a failed read does not bring them
        // back: only the trees in memory are saved.
        if (flags & kTreesConstrReplace) deallocAllConstraints();
        req.constraintKind = (flags & kTreesBackbone) ? -1 : 1;
        req.showHeader = false;
    } else {
        setStatusText("Processing TREES block...");
        if (gOutputTextBuffer == nullptr) allocOutputTextBuf();
        clearOutputTextBuf();
        // Only a buffer without a name prefix gets one: trees in memory keep
        // their names ("best1" stays "best1"), whether or not the read succeeds.
        if (mode >= kKeepMemoryOnly && mode <= kKeepAdd) setTreenamePrefix(main, "Tree ", true);
        // With nothing in memory there is nothing to compare with or add to. The local mode and
        // the request must change together, since the code below uses both.
        if (main->count == 0 && mode != kKeepNothing) mode = req.mode = kKeepReplace;
        if (flags & kTreesExecutedBlock) {
            setTreeSource(kSourceUser);
            // A block executed as part of a file ignores the caller's choice of these three:
            // lengths and weights are stored and deleted taxa pruned without a question.
            req.storeLengths = req.storeWeights = req.pruneWithoutAsking = true;
            saveToTreeTextBuf("Tree(s) input to Vorn as user-defined tree(s)\n");
            req.showHeader = false;
        } else {
            setTreeSource(kSourceTreefile);
            req.showHeader = true;
            if (verbose) {
                qprintf("\nProcessing TREES block from file: %s\n", streamPathnameForDisplay(nullptr, 256));
                qprintf("  Keeping: %s\n", kModeText[mode]);
                if (toTree >= 0) qprintf("           (file tree numbers %d through %d)\n", fromTree, toTree);
                if (req.eliminateDuplicates) qprintf("  Duplicate trees will be eliminated\n");
                if (mode != kKeepNotInMemory && mode != kKeepReplace)
                    qprintf("  %u %s originally in memory\n", main->count, tree_(main->count));
            }
        }
    }
    TimeMark start;
    setTimeMark(&start);
    startGlobalTimer();
    TreeReader* reader = nullptr;
    SavedMemory saved{};
    // main is passed as the original. On return the main buffer may be the working copy, so it is
    // fetched anew for the finishing step.
    int result = readTreesTaskProc(&req, &reader, main, &saved);
    if (result == 0 && mode < kModeConstraints)
        result =
            finishTreesBlk(req.tree, getMainTreeBuffer(nullptr), reader, mode, &req, saved.original, &start);
    // An error outranks canceling, so that the saved trees are put back.
    if (req.canceled && result == 0) result = 2;
    if (result == 2 && req.showHeader) myprintf("  Treefile operation canceled.\n");
    if (result == 1 && mode < kModeConstraints) {
        if (req.showHeader) myprintf("  *** Error reading treefile\n");
        restoreMemory(saved);
        initTreeStatus(0);
    } else if (saved.original != nullptr) {
        // Success and canceling both end here: the working copy stays as the main buffer and the
        // old trees are released.
        destroyTreeBuffer(saved.original);
        saved.original = nullptr;
        if (mode == kKeepReplace) setTreesAreSaved(false);
    }
    // Runs on whichever buffer is now the main one, the working copy or the restored original.
    if (mode != kModeHarvest) finishNames(getMainTreeBuffer(nullptr));
    // savedTrees refers to the original, which by now is either destroyed or the main buffer
    // again. The reader must let go of it before it is destroyed itself.
    if (reader != nullptr) reader->savedTrees = nullptr;
    destroyTreeReader(reader);
    // These settings are global, and would otherwise affect the next read.
    setForcedTreeRooting(false, false);
    setMaxtreesFixed(false);
    clearStatusText();
    setShowVisibleComments(shown);
    return result;
}

// For a TREES block met while a file is executed: all its trees replace those in memory.
int processTreesBlock() {
    const int result = processTreesBlock(kKeepReplace, kTreesExecutedBlock, 1, -1, getr.allBlocks,
                                         getr.rooted, getr.unrooted, true);
    return result;
}

// Carries out the commands that read trees or constraints from a file. Returns -1 if the user
// declines or the file has no TREES block, 1 after an error, and otherwise the result of
// processTreesBlock.
int loadTrees(bool constraints) {
    InputInfo* previous = getActiveInput();
    // Cleared so that a range given to an earlier command does not carry over; 0 stands for not
    // given.
    getr.from = getr.to = 0;
    if (constraints) {
        ldCnstrOpt.append = false;
        ldCnstrOpt.asBackbone = false;
    } else {
        getr.rooted = getr.unrooted = false;
    }
    // Chosen from a menu, the Open dialog names the file (opened as chosen)
    // and sets the options; GetTrees asks about unsaved trees before it.
    const int listId = constraints ? kListLoadConstr : kListGetTrees;
    const bool menu = inMenuMode() != 0;
    if (menu && !constraints && !verifyReplaceTrees()) return -1;
    const int dialog = menu ? frontEnd().commandDialog(listId) : kNoCommandDialog;
    // Without a dialog the options come from the command's parameters, even in menu mode. A dialog
    // that returns nonzero ends the command.
    if (dialog != kNoCommandDialog) {
        if (dialog != 0) return 1;
    } else {
        if (getCmdParams(listId, nullptr, nullptr) <= 0) return 1;
        // A typed command asks only after its parameters have been read, so a faulty command does
        // not raise the question.
        if (!menu && !constraints && !verifyReplaceTrees()) return -1;
    }
    if (gTreefileName == nullptr || gTreefileName[0] == '\0') return errorMsg(129, kMsg129);
    const int mode = getr.mode;
    // Valid are 1 to 5 and 7.
    if (mode < 1 || mode > 7 || mode == 6)
        return errorMsg(746, "Mode '%d' for \"%s\" command is invalid.", mode, "GetTrees");
    if (getr.rooted && getr.unrooted)
        return errorMsg(
            747,
            "You cannot specify 'rooted' and 'unrooted' on the \"%s\" command.\tChoose one or the other, "
            "but not both.",
            "GetTrees");
    // Replacing is allowed under a filter because all trees go anyway. The other modes would mix
    // the new trees with hidden ones.
    if (treeFilterInEffect() && mode != kKeepReplace && !constraints) {
        if (!userQuery(true,
                       "This operation is not permitted while trees are filtered.  OK to permanently delete "
                       "trees hidden by filter before proceeding?"))
            return 1;
        // The hidden trees go and the filter ends with them, so the trees
        // about to be read are not hidden by it.
        if (deleteFilteredTrees(false) != 0) return 1;
    }
    InputInfo input;
    std::memset(&input, 0, sizeof input);
    FileSpec dirBuffer;
    // A file chosen in the dialog is opened as chosen, while a typed name is taken relative to the
    // directory of the active input.
    const FileSpec* dir = dialog == kNoCommandDialog ? getActiveInputDirSpec(&dirBuffer) : nullptr;
    if (openInputFile(gTreefileName, 0, dir, &input) != kStreamOpened) {
        // The file that issued the command must be the active input again on failure as well.
        setActiveInput(previous);
        return 1;
    }
    // One level deeper than the file that issued the command, or 1 if there is none.
    input.nestLevel = uint8_t(previous != nullptr ? previous->nestLevel + 1 : 1);
    // A missing or reversed range becomes an open one: 0 and 0 give 1 and -1, 5 and 3 give 5 and
    // -1, while 2 and 10 stay as they are.
    const int first = getr.from < 2 ? 1 : getr.from;
    const int last = getr.to < first ? -1 : getr.to;
    int result = 0;
    uint32_t flags = 0;
    int c = peekNextChar(nullptr);
    // The first visible character tells the format: '(' starts a bare description and a digit a
    // count line, while anything else is searched for a TREES block.
    if (c == '(' || (c >= '0' && c <= '9')) {
        flags |= kTreesBareFile;
        if (c != '(') {
            // The tree count that PHYLIP tree files begin with.
            char line[256];
            while (readNextLine(sizeof line, line) == 1) {
            }
        }
    } else {
        setStatusText("Skipping for Trees block...");
        const int found = findNextTreesBlk();
        if (found != 0) {
            // Only the missing block is reported here; it gives -1, a failure inside the BEGIN
            // command gives 1.
            if (found < 0) errorMsg(707, "File \"%s\" has no TREES block.", streamFilename(input.stream));
            result = found < 0 ? -1 : 1;
        }
    }
    if (result == 0) {
        if (!constraints) {
            if (getr.storeBrLens) flags |= kTreesStoreLengths;
            if (getr.storeTreeWts) flags |= kTreesStoreWeights;
            if (getr.dupTrees) flags |= kTreesEliminateDups;
            if (getr.pruneDelTaxa) flags |= kTreesPruneDeleted;
            result =
                processTreesBlock(mode, flags, first, last, getr.allBlocks, getr.rooted, getr.unrooted, true);
        } else {
            // Append is passed on as its own flag. What matters to the read is the replace flag,
            // which clears the old constraints first.
            flags |= ldCnstrOpt.append ? kTreesConstrAppend : kTreesConstrReplace;
            if (ldCnstrOpt.asBackbone) flags |= kTreesBackbone;
            // Constraints are read with rooting forced to rooted, from one block only and without
            // the summary. The store options of GetTrees do not apply to them.
            result = processTreesBlock(kModeConstraints, flags, first, last, false, true, false, false);
        }
    }
    clearStatusText();
    // Reached on all paths once the file is open, so it is closed and the previous input comes
    // back after errors too.
    closeInputFile(&input);
    setActiveInput(previous);
    // The forced rooting applies to this command only, not to TREES blocks
    // of files executed later.
    getr.rooted = getr.unrooted = false;
    return result;
}
