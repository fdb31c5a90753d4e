/*
 * Writes the trees in memory to a file as NEXUS, Newick, Hennig86, Phylip or FreqPars text, or as
 * a matrix representation, and supplies the tree-description writer used for that. saveTreesToFile
 * settles the options and the set of trees before it opens the output, then loads each tree into
 * the primary tree and passes it to write1Tree. That function roots the tree as asked, fills a
 * DescrSettings and lets recOutputDescr walk the nodes, or copies the stored record straight out
 * when nothing has to change. All text goes through the active auxiliary output, so an output
 * stream must be open before any of the writing functions is called. The option values live in the
 * shared svtr, which is partly reset at the start of each run.
 */
#include "src/common/trees/tree_writer.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/export_labels.h"
#include "src/common/trees/matrix_rep.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_reader.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "src/common/trees/tree_scores.h"
#include "zek/base/int_set.h"
#include "zek/base/string_list.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/front_end.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// Branch-length modes of the writer.
constexpr int kLensNone = 0;
constexpr int kLensComputed = 1;
constexpr int kLensUser = 2;

// Indexed by the format code itself, so the order must follow the codes. The entries are read only
// for formats that are not NEXUS, which is why the first two may be null.
const char* const kFormatSummary[] = {nullptr, nullptr, "FreqPars", "raw Newick", "Hennig86", "Phylip"};

char* nexusLabel(const char* label, char* buf, size_t size) {
    return nexusizeString(label, buf, size);
}

// A Newick or PHYLIP label that still holds a character Newick readers give
// a meaning to (a quote, a colon, a bracket) is quoted, with quotes doubled,
// so that other programs read the name back instead of failing on it.
char* quoteForNewick(char* buf, size_t size) {
    // A label with none of these characters is returned untouched. Otherwise the quoted form is
    // built in a separate string, because it is longer than its source, and then copied back over
    // the buffer: O'B becomes 'O''B'.
    if (std::strpbrk(buf, "':[]") == nullptr) return buf;
    std::string quoted = "'";
    for (const char* p = buf; *p != '\0'; ++p) {
        if (*p == '\'') quoted += '\'';
        quoted += *p;
    }
    quoted += '\'';
    strcpy_n(buf, quoted.c_str(), size);
    return buf;
}

char* newickLabel(const char* label, char* buf, size_t size) {
    return quoteForNewick(newickTreeLabel(label, buf, size), size);
}

char* phylipLabelForTrees(const char* label, char* buf, size_t size) {
    return quoteForNewick(phylipTreeLabel(label, buf, size), size);
}

TreeLabelFxn labelFunctionFor(int format) {
    switch (format) {
    case kTreeFmtNewick:
        return newickLabel;
    case kTreeFmtHennig:
        return hennigLabel;
    case kTreeFmtPhylip:
        return phylipLabelForTrees;
    default:
        return nexusLabel;
    }
}

bool isNexusFormat(int format) {
    return format == kTreeFmtNexus || format == kTreeFmtAltNexus;
}

// Reset by saveTreesToFile before its loop, raised by write1Tree for each tree that FreqPars
// output has to skip, and reported once the file is closed.
uint32_t gNonBinaryTreesFound = 0;

// The decimals of user-supplied lengths: as many as the most precise length
// read had.  Lengths drawn by the simulators and tree generators were never
// text and are stored with no count of decimals (the largest int, "full
// precision"); they are written as computed lengths are, not with every
// digit the formatter can give.
int userLengthDecimals(const TreeBuf* tb) {
    const int decimals = getMaxBranchLenDecimals(tb);
    // The -1 is the mark that writeLength turns into 8 decimals.
    return decimals == INT_MAX ? -1 : decimals;
}

// Writes ":length" after a node. Kind 0 writes nothing, kind 2 puts the support value in the place
// of the length, and any other kind writes the branch length. A node without an ancestor has no
// branch, so it gets a length only when it is the top of the description and forceRootLength is
// set.
void writeLength(const TreeNode* v, const DescrSettings* s, bool top) {
    if (s->lengthKind == 0) return;
    if (!(v->anc != nullptr || (top && s->forceRootLength))) return;
    auxPutc(':');
    if (s->lengthKind == 2) {
        char text[16];
        std::snprintf(text, sizeof text, "%.3f", double(v->support));
        auxPuts(stripTrailingZeros(text));
    } else {
        const int decimals = s->decimals == -1 ? 8 : s->decimals;
        // A missing length is written as zero, so that the marker value never reaches the file as
        // a number.
        const double length = v->brlen == kMissingBrlen ? 0.0 : v->brlen;
        auxPuts(brLenToString(length, s->criterion, 0, decimals));
    }
}

void writeTip(const TreeNode* v, const DescrSettings* s) {
    const int k = v->number;
    if (s->numbers) {
        // Taxa are stored from 0 but written from 1, which matches the numbering writeTransTable
        // gives in the Translate table.
        auxPutInt(k + 1);
        return;
    }
    // The name list of the tree buffer comes first; the data's own label serves when there is no
    // list or the list has no entry for this taxon.
    const char* label = nullptr;
    if (s->nameList != nullptr) label = getStringFromList(s->nameList, uint32_t(k));
    if (label == nullptr) label = getTaxLabel(s->data, k);
    // Room for a quoted label with every quote doubled: names have any length.
    std::vector<char> buf(2 * std::strlen(label) + 3);
    // The buffer size covers the worst case of a label made of quotes only: two characters for
    // each one, two enclosing quotes and the terminating null. A 3-character label gets 9 bytes.
    auxPuts(s->labelOut != nullptr ? s->labelOut(label, buf.data(), buf.size())
                                   : nexusizeString(label, buf.data(), buf.size()));
}

// The FreqPars line of a binary tree: ancestor numbers + 1 in the
// ancestor-function form, rooted at the last taxon.
int writeFreqParsTree(Tree* tree) {
    // The caller must have checked that the tree is binary and holds every taxon, at least three
    // of them: the table sizes below depend on it. The tree is rerooted in place. For four taxa
    // joined as ((1,2),3,4) the line reads 5 5 6 6 6: taxa 1 and 2 hang on node 5, taxa 3 and 4 on
    // node 6, and node 5 on node 6.
    const uint32_t n = tree->nTips;
    // The root of a rooted binary tree is one internal node more than the numbering allows for, so
    // it is removed first.
    if (tree->flags & TREE_ROOTED) derootTree(tree, nullptr, 1);
    TreeNode* last = tree->tips + (n - 1);
    rerootTree(tree, last, 1);
    // Internal nodes numbered n.. in postorder: the node next to the last
    // taxon comes last.
    std::vector<TreeNode*> order;
    // Each internal node is pushed twice in effect: first unmarked, to open it, then marked, to be
    // numbered after all its descendants. Tips are dropped as they come off the stack.
    std::vector<std::pair<TreeNode*, bool>> stack{{last->firstChild, false}};
    while (!stack.empty()) {
        auto [v, done] = stack.back();
        stack.pop_back();
        if (v->firstChild == nullptr) continue;
        if (done) {
            order.push_back(v);
            continue;
        }
        stack.push_back({v, true});
        std::vector<TreeNode*> kids;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            kids.push_back(c);
        // Pushed in reverse so that the first child comes off the stack first and the numbering
        // runs from left to right.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back({*it, false});
    }
    std::vector<int32_t> number(2 * size_t(n) + 1, -1);
    // Tips and internal nodes are both addressed by their offset in tree->nodes, so one table can
    // hold the numbers of both.
    auto idx = [tree](const TreeNode* v) { return size_t(v - tree->nodes); };
    for (uint32_t k = 0; k < n; ++k)
        number[idx(tree->tips + k)] = int32_t(k);
    for (size_t i = 0; i < order.size(); ++i)
        number[idx(order[i])] = int32_t(n + i);
    // The highest node number, counted from 1. With n taxa there are n - 2 internal nodes,
    // numbered n + 1 to 2n - 2; for n = 4 these are 5 and 6.
    const uint32_t top = 2 * n - 2;
    const int width = numDigits(top) + 1;
    // One entry for each branch of an unrooted binary tree: n for the taxa and n - 3 for the
    // internal nodes, so 5 entries for n = 4.
    std::vector<uint32_t> entry(2 * size_t(n) - 3, 0);
    for (uint32_t k = 0; k < n; ++k) {
        TreeNode* v = tree->tips + k;
        // The last taxon is the root here and has no ancestor to look up. Its neighbour is the
        // last node in postorder, which carries the highest number.
        entry[k] = v == last ? top : uint32_t(number[idx(v->anc)]) + 1;
    }
    // Stops one short of the end: the last node in postorder hangs on the last taxon, and that
    // branch is already given by the taxon's own entry.
    for (size_t i = 0; i + 1 < order.size(); ++i)
        entry[n + i] = uint32_t(number[idx(order[i]->anc)]) + 1;
    for (uint32_t e : entry)
        auxPrintf("%*u", width, e);
    auxPutc('\n');
    return auxFileError() ? 1 : 0;
}

// One tree with its line prefix and line end.
int write1Tree(Tree* tree, DataInfo* data, bool rooted, bool fast, uint32_t n, int format, int lensMode,
               bool last, const char* prefix) {
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    if (format == kTreeFmtFreqpars) {
        // FreqPars takes binary trees of every taxon only.
        if (tree->tipsOnTree != tree->nTips || tree->nTips < 3 ||
            (!isTreeBinary(tree) && determineIfTreeIsBinary(tree) == 0)) {
            // A skipped tree is not an error. Returning 0 lets the save go on with the next one,
            // and nothing has been written for this one yet.
            ++gNonBinaryTreesFound;
            return 0;
        }
        return writeFreqParsTree(tree);
    }
    if (prefix != nullptr) auxPuts(prefix);
    if (fast) {
        if (fastTreeSave(tb, data, n, format == kTreeFmtNexus) != 0) return 1;
    } else {
        const bool userLens = lensMode == kLensUser;
        // Taken before the tree is optimized, since that step can root it; the choices below
        // depend on how the tree was stored.
        const bool storedRooted = (tree->flags & TREE_ROOTED) != 0;
        if (lensMode == kLensComputed) {
            // Scored, rooted for output and given the reconstructed lengths.
            const int r = optimizeAndRootTree(tree, data, int(n), false, false);
            if (r != 0) return r;
        }
        TreeNode* root = tree->root;
        const bool oneChild = root->firstChild != nullptr && root->firstChild->nextSib == nullptr;
        const bool twoChildren = root->firstChild != nullptr && root->firstChild->nextSib != nullptr &&
                                 root->firstChild->nextSib->nextSib == nullptr;
        // With computed lengths optimizeAndRootTree has already done the rooting, so only the
        // other two modes root the tree here.
        if (!storedRooted && rooted) {
            if (lensMode != kLensComputed) {
                const int r = rootTree(tree, data, int(n), false, false, userLens);
                if (r != 0) return r;
            }
        } else if (!storedRooted) {
            // An unrooted tree should not be written with a root that splits it in two or hangs
            // from a single node, so the root is moved to a fork first. A tree that is stored
            // rooted is left as it is.
            if (twoChildren)
                rerootAtInternalNode(tree);
            else if (oneChild)
                rerootAtFirstFork(tree);
        }
        DescrSettings s{};
        s.data = data;
        s.tree = tree;
        s.lengthKind = lensMode != kLensNone ? 1 : 0;
        // Only computed lengths belong to a criterion. User lengths, and trees without lengths,
        // pass INT_MAX instead.
        s.criterion = lensMode == kLensComputed ? 4 : INT_MAX;
        s.decimals = lensMode == kLensComputed ? svtr.maxDecimals : userLengthDecimals(tb);
        s.separator = format == kTreeFmtHennig ? ' ' : ',';
        s.numbers = format == kTreeFmtNexus;
        s.forceRootLength = rooted;
        s.labelOut = labelFunctionFor(format);
        s.nameList = getTreeBufNameList(tb);
        TreeNode* top = tree->root;
        // A root with a single child would put a needless pair of parentheses around the whole
        // tree, so the description starts at that child.
        if (top->firstChild != nullptr && top->firstChild->nextSib == nullptr) top = top->firstChild;
        if (recOutputDescr(top, &s) != 0) return 1;
    }
    // In a Hennig86 file the trees form one list: each is closed by "*" and only the last by ";".
    // Three trees therefore end in "*", "*" and ";". In the other formats handled here each tree
    // ends with ";".
    auxPuts(format == kTreeFmtHennig && !last ? "*\n" : ";\n");
    return auxFileError() ? 1 : 0;
}

} // namespace

// Walks the subtree with an explicit stack instead of recursion, so a very deep tree cannot
// exhaust the call stack. The stack holds the groups whose parenthesis is still open. For
// ((A,B),C) it opens two groups, writes A and B, closes the inner group, moves on to its sibling C
// and closes the outer one. Returns 1 if the output is in error, else 0.
int recOutputDescr(TreeNode* node, const DescrSettings* s) {
    std::vector<TreeNode*> stack;
    TreeNode* v = node;
    for (;;) {
        if (v->firstChild != nullptr) {
            auxPutc('(');
            stack.push_back(v);
            v = v->firstChild;
            continue;
        }
        writeTip(v, s);
        writeLength(v, s, v == node);
        // Climb until a node with a further sibling (or the top is closed).
        for (;;) {
            // An empty stack here means that the starting node was itself a tip and is now
            // written.
            if (stack.empty()) return auxFileError() ? 1 : 0;
            if (v->nextSib != nullptr) {
                auxPutc(s->separator);
                v = v->nextSib;
                break;
            }
            v = stack.back();
            stack.pop_back();
            auxPutc(')');
            // The top node is no group: it takes no support label.
            if (s->supportLabels && v != node) {
                char text[16];
                std::snprintf(text, sizeof text, "%.3f", double(v->support));
                auxPuts(stripTrailingZeros(text));
            }
            // The support label has to come before the length, as in ")0.95:0.1".
            writeLength(v, s, v == node);
            // Tested before the loop looks at siblings again, so that siblings of the starting
            // node are not drawn into the description.
            if (v == node) return auxFileError() ? 1 : 0;
        }
    }
}

// Sets up recOutputDescr for callers outside the save command. It uses the active data and the
// names of the main tree buffer, and writes neither a prefix nor a closing semicolon; both are
// left to the caller.
int outputTreeDescription(Tree* tree, bool forceRootLength, int lengthKind, bool supportLabels, int criterion,
                          bool numbers, char separator, int decimals, TreeLabelFxn labelOut) {
    DescrSettings s{};
    s.data = activeDataInfo();
    s.tree = tree;
    s.lengthKind = lengthKind;
    s.criterion = criterion;
    s.decimals = decimals;
    s.separator = separator;
    s.supportLabels = supportLabels;
    s.numbers = numbers;
    s.forceRootLength = forceRootLength;
    s.labelOut = labelOut;
    s.nameList = getTreeBufNameList(getMainTreeBuffer(nullptr));
    TreeNode* top = tree->root;
    if (top->firstChild != nullptr && top->firstChild->nextSib == nullptr) top = top->firstChild;
    return recOutputDescr(top, &s);
}

void writeTransTable(const DataInfo* data) {
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    StringList* list = getTreeBufNameList(tb);
    // With a name list the table covers every name in it, not just the active taxa, because the
    // numbers in the trees are positions in that list.
    const uint32_t n = list != nullptr ? numStringListItems(list) : data->nActive;
    auxPuts("\tTranslate\n");
    for (uint32_t i = 1; i <= n; ++i) {
        const char* label = taxLabelForMainTreeBuf(data, int(i - 1));
        std::vector<char> buf(2 * std::strlen(label) + 3);
        auxMPuts("\t\t", std::to_string(i).c_str(), " ", nexusizeString(label, buf.data(), buf.size()),
                 i < n ? ",\n" : "\n", nullptr);
    }
    auxPuts("\t\t;\n");
}

// Writes the head of a NEXUS tree file and leaves the trees block open. The caller adds the trees
// and the closing "End;".
void auxPutTreesBlkCmd(bool taxaBlock, bool storeCommand, const DataInfo* data) {
    auxPutNEXUS();
    if (taxaBlock) {
        auxPrintf("Begin taxa;\n\tDimensions ntax=%u;\n\tTaxlabels\n", data->nActive);
        for (uint32_t i = 0; i < data->nActive; ++i) {
            const char* label = taxLabelForMainTreeBuf(data, int(i));
            std::vector<char> buf(2 * std::strlen(label) + 3);
            auxMPuts("\t\t", nexusizeString(label, buf.data(), buf.size()), "\n", nullptr);
        }
        auxPuts("\t\t;\nEnd;\n");
    }
    // Placed ahead of the trees block, so that the setting is already on when the program reads
    // the trees back.
    if (storeCommand) auxPuts("\nBegin vorn;\n\tSet storebrlens=y;\nEnd;\n");
    auxPrintf("\nBegin trees;  [Treefile saved %s]\n", getDateTimeString());
}

namespace {

// The file's comment text lives for one run: only the dialog fills it.
struct CommentTextForRun {
    char text[kSaveTreesTextSize] = "";
    // svtr.text points into this object only while it lives. The destructor clears the pointer on
    // every way out of saveTreesToFile, so it never outlasts the buffer.
    CommentTextForRun() { svtr.text = text; }
    ~CommentTextForRun() { svtr.text = nullptr; }
};

// The comment of a NEXUS tree file as "[!text]".  A bracket of the text that
// would end the comment early (a "]" with no "[" before it) or leave it open
// (a "[" never closed) becomes a parenthesis, so that the file still reads;
// nested comments in brackets stay.
void putNexusComment(const char* text) {
    // Holds the positions of the brackets still open. A "]" closes the latest of them, and
    // whatever is left at the end was never closed. So "a]b[c" becomes "a)b(c", while "a[b]c"
    // stays as it is.
    std::string comment(text);
    std::vector<size_t> open;
    for (size_t i = 0; i < comment.size(); ++i) {
        if (comment[i] == '[') {
            open.push_back(i);
        } else if (comment[i] == ']') {
            if (open.empty())
                comment[i] = ')';
            else
                open.pop_back();
        }
    }
    for (size_t i : open)
        comment[i] = '(';
    auxMPuts("[!", comment.c_str(), "]\n", nullptr);
}

} // namespace

// Runs both SaveTrees and MatrixRep. Returns 0 on success and also when there was nothing to save,
// and 1 when the command was cancelled or failed. The checks on lengths and rooting come before
// the file is opened, so a refused request does not touch an existing file.
int saveTreesToFile(DataInfo* data, bool matrixRep) {
    const char* command = matrixRep ? "MatrixRep" : "SaveTrees";
    const CommentTextForRun comment;
    // The name prefix, the range and the replace and append choices hold for one command only;
    // without this reset the values of the previous command would apply again.
    svtr.prefix[0] = '\0';
    svtr.from = svtr.to = 0;
    gReplaceFile = gAppendToFile = false;
    const bool isBootJack = treeIsBootJackContree();
    const bool hasData = (data->blockFlags & (kDataHasChars | kDataHasDistances)) != 0;
    if (!matrixRep && !isBootJack) {
        // A length setting kept from an earlier command is dropped quietly when it can no longer
        // be met. This happens before the options are read, so a request made in this command
        // survives and gets a proper error message further down.
        if (svtr.brLens == kSaveBrLensUser ? !haveUserBranchLengths() : !hasData) svtr.brLens = kSaveBrLensNo;
    }
    initTreefileName(nullptr);
    // Chosen from a menu, either command asks for the file in a Save dialog
    // that also sets the options.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(matrixRep ? kListMatrixRep : kListSaveTrees)
                                    : kNoCommandDialog;
    // A result of kNoCommandDialog means that no dialog was shown and the options come from the
    // command line. Any other non-zero result from the dialog ends the command.
    if (dialog != kNoCommandDialog) {
        if (dialog != 0) return 1;
    } else if (getCmdParams(matrixRep ? kListMatrixRep : kListSaveTrees, nullptr, nullptr) <= 0) {
        return 1;
    }
    if (gTreefileName == nullptr || gTreefileName[0] == '\0') return errorMsg(129, kMsg129);
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    if (tb == nullptr || tb->count == 0) {
        myprintf("\nNo trees in memory; \"%s\" command ignored.\n", command);
        return 0;
    }
    const bool firstOnly = matrixRep ? mrep.firstOnly != 0 : svtr.firstOnly != 0;
    // Zero or less means that no limit was given, so the range defaults to the first and the last
    // tree in memory.
    uint32_t first = uint32_t(svtr.from > 0 ? svtr.from : 1);
    uint32_t last = uint32_t(svtr.to > 0 ? svtr.to : int32_t(tb->count));
    if (matrixRep) {
        first = 1;
        last = tb->count;
    }
    // A bootstrap or jackknife consensus is saved as tree 1 alone, whatever range was asked for.
    if (isBootJack || firstOnly) first = last = 1;
    RBSet* set = nullptr;
    // A positive code is a failure; a negative one ends the command without an error. The set is
    // owned by this function and must be destroyed on each way out.
    if (const int r = makeTreeListSetWithinRange(&set, first, last); r != 0) {
        destroySet(set);
        return r > 0 ? 1 : 0;
    }
    if (isSetEmpty(set)) {
        destroySet(set);
        myprintf("\nNo trees exist in the specified range.\n");
        return 0;
    }
    int result = 0;
    AuxOut* writer = nullptr;
    if (!matrixRep && !isBootJack) {
        if (svtr.brLens == kSaveBrLensUser && !haveUserBranchLengths())
            result = errorMsg(780, "Saving of trees with user-defined branch-lengths was requested but no "
                                   "user-defined branch lengths are available.\t");
        else if (svtr.brLens == kSaveBrLensYes && !hasData)
            result = errorMsg(
                781, "Branch lengths cannot be saved because no character or distance data are "
                     "available.\tIf user-defined branch lengths are available and you want to include "
                     "them in the saved trees, specify \"brlens=user\" or use the equivalent GUI "
                     "setting.");
        else if (svtr.root && !areTreesRooted(tb) && checkRootingOption(data) != 0)
            result = 1;
    }
    if (result != 0) {
        destroySet(set);
        return 1;
    }
    writer = openAuxOutStream(gTreefileName, replaceChoice(&gReplaceFile), gAppendToFile);
    if (writer == nullptr) {
        destroySet(set);
        return 1;
    }
    const bool append = gAppendToFile;
    char display[256];
    // Copied now because the messages that use the name are printed after the stream has been
    // closed.
    std::snprintf(display, sizeof display, "%s", auxPathnameForDisplay(writer, 256));
    uint32_t processed = 0;
    if (matrixRep) {
        result = writeMatrixRep(data, set, &processed);
        if (result == 0 && auxFileError()) result = 1;
        if (result != 0)
            discardAuxOutStream(writer);
        else if (closeAuxOutStream(writer) != 0)
            result = 1;
        // Cleared so that the check at the end of the function does not close the stream a second
        // time.
        writer = nullptr;
        if (result == 0) {
            myprintf("\nMatrix representation for %u %s %s to file \"%s\"\n", processed, tree_(processed),
                     append ? "appended" : "saved", display);
            setTreesAreSaved(true);
        }
    } else {
        const int format = svtr.format;
        // Hennig86 and FreqPars files are written without branch lengths, whatever the setting
        // says.
        const int lensMode = isNexusFormat(format) || format == kTreeFmtNewick || format == kTreeFmtPhylip
                                 ? (svtr.brLens == kSaveBrLensUser  ? kLensUser
                                    : svtr.brLens == kSaveBrLensYes ? kLensComputed
                                                                    : kLensNone)
                                 : kLensNone;
        const uint32_t nSet = getSetSize(set);
        if (isNexusFormat(format)) {
            auxPutTreesBlkCmd(svtr.taxaBlk, svtr.setStoreCmd && svtr.brLens != kSaveBrLensNo, data);
            auxPuts("[!");
            const char* dataFile = getDataFileName();
            if (dataFile != nullptr && dataFile[0] != '\0') auxPrintf("\n>Data file = %s\n", dataFile);
            auxPuts(getOutputTextBuf());
            auxPuts("]\n");
            if (svtr.text != nullptr && svtr.text[0] != '\0') putNexusComment(svtr.text);
        } else if (format == kTreeFmtHennig) {
            if (svtr.text != nullptr && svtr.text[0] != '\0') auxMPuts("quote '", svtr.text, "';\n", nullptr);
            auxPrintf("tread\n'%u tree(s) from VORN'\n", nSet);
        }
        gNonBinaryTreesFound = 0;
        Tree* tree = getPrimaryTree();
        const bool treesRooted = areTreesRooted(tb);
        // The stored record can be written directly only if no lengths are wanted and no unrooted
        // tree has to be rooted. In that case the loop does not unpack the trees at all.
        const bool fast = isNexusFormat(format) && !(svtr.root && !treesRooted) && lensMode == kLensNone;
        // One letter serves for the whole file: R when the trees are stored rooted or are rooted
        // for output, else U.
        const char letter = treesRooted || svtr.root ? 'R' : 'U';
        setStatusText("Saving trees...");
        // Only this format writes taxa as numbers, so only it needs the table that maps them back
        // to names.
        if (format == kTreeFmtNexus) writeTransTable(data);
        SetIter it;
        // Lets write1Tree know which tree closes the Hennig86 list.
        int32_t lastMember = largestSetMember(set);
        for (int32_t i = setIterFirst(set, &it); i >= 0 && result == 0; i = setIterNext(&it)) {
            // Set members count from 0 and trees from 1, so member 4 is tree 5.
            const uint32_t n = uint32_t(i) + 1;
            if (!fast && getTree(tb, n, tree) != 0) {
                result = 1;
                break;
            }
            std::string prefixBuf; // "tree NAME = [&R] ...", the name whole
            const char* prefix = nullptr;
            if (isNexusFormat(format)) {
                std::string name;
                if (treeBufHasNames(tb))
                    name = getTreeName(tb, n);
                else
                    name = std::string(svtr.prefix[0] != '\0' ? svtr.prefix : "VORN_") + std::to_string(n);
                // A name of letters, digits and underscores is written as it
                // is (the made-up names read "VORN_3"); others are quoted.
                bool plain = !name.empty();
                for (const char* p = name.c_str(); *p != '\0' && plain; ++p)
                    plain = std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '.';
                // A full stop also counts as plain. An empty name does not, and goes through
                // nexusizedName too.
                if (!plain) name = nexusizedName(name.c_str());
                prefixBuf = "tree " + name + " = [&" + letter + "] ";
                // Equal weights that add up to 1 over the saved set: with four trees each one gets
                // "[&W 1/4]".
                if (svtr.treeWts) prefixBuf += nSet == 1 ? "[&W 1] " : "[&W 1/" + std::to_string(nSet) + "] ";
                prefix = prefixBuf.c_str();
            }
            const int r =
                write1Tree(tree, data, svtr.root, fast, n, format, lensMode, i == lastMember, prefix);
            ++processed;
            if (r == 1) {
                result = 1;
                break;
            }
            if (r != 0) break;
            if (getAbortedStatus()) {
                auxPuts("[!Treefile output aborted by user]\n");
                break;
            }
        }
        clearStatusText();
        if (result == 0) {
            // Closes the trees block that auxPutTreesBlkCmd opened, or ends the Hennig86 tree
            // list. After a failure this is skipped, since the output is discarded anyway.
            if (isNexusFormat(format))
                auxPuts("End;\n");
            else if (format == kTreeFmtHennig)
                auxPuts("\nprocedure /;\n");
        }
        if (result == 0 && auxFileError()) result = 1;
        // A failed save leaves no partial TREES block behind: an appended
        // file is cut back to what it held before.
        if (result != 0)
            discardAuxOutStream(writer);
        else if (closeAuxOutStream(writer) != 0)
            result = 1;
        writer = nullptr;
        if (result == 0) {
            myprintf("\n%u %s %s to file \"%s\"", processed, tree_(processed), append ? "appended" : "saved",
                     display);
            if (!isNexusFormat(format)) myprintf(" in %s format", kFormatSummary[format]);
            myprintf("\n");
            if (format == kTreeFmtFreqpars && gNonBinaryTreesFound > 0)
                myprintf("Note: %u nonbinary %s not written to file (not accepted by FreqPars).\n",
                         gNonBinaryTreesFound, tree_(gNonBinaryTreesFound));
            // Reached only once the stream has closed without an error, so a failed write does not
            // mark the trees as saved.
            setTreesAreSaved(true);
        }
    }
    if (writer != nullptr && closeAuxOutStream(writer) != 0) result = 1;
    destroySet(set);
    return result;
}
