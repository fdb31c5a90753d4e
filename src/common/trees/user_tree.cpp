/*
 * Replaces the trees in memory with one typed tree, and shows or sets the weights of the trees in
 * memory. Both commands work on the main tree buffer. A typed description is first parsed in full
 * into the primary tree; only then is the buffer cleared and the tree put in, followed by its
 * branch lengths. New weights are likewise collected and checked first, then stored by tree
 * position once the closing semicolon has been read. The weight table only reads the buffer.
 */
#include "src/common/trees/user_tree.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_reader.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"

namespace {} // namespace

// The reader made here belongs to this function, so each return after its creation must destroy it
// and clear the status text.
int userTreeCommand() {
    DataInfo* data = activeDataInfo();
    TreeReader* r = createTreeReader(data, false, false, true);
    if (r == nullptr) return 1;
    r->pruneDeleted = 1;
    setStatusText("Reading user-tree...");
    bool rootedWord = false, unrootedWord = false;
    // Only a first letter r or u is taken for a rooting word; anything else, such as an opening
    // parenthesis, ends the loop and is left in the input for readTree.
    for (int words = 0; words < 2; ++words) {
        const int c = peekNextChar(nullptr);
        if (c != 'r' && c != 'R' && c != 'u' && c != 'U') break;
        char token[16];
        if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 0) < 0) {
            destroyTreeReader(r);
            clearStatusText();
            return 1;
        }
        if (substringMatches(token, "rooted", 1))
            rootedWord = true;
        else if (substringMatches(token, "unrooted", 1))
            unrootedWord = true;
        else {
            errorMsg(0, "Expecting 'rooted', 'unrooted' or a tree description, found \"%s\".", token);
            destroyTreeReader(r);
            clearStatusText();
            return 1;
        }
    }
    bool rooted;
    // If both words were typed, "rooted" wins. With neither, the tree is rooted when there are no
    // character data or when nonreversible characters are included, and unrooted otherwise.
    if (rootedWord)
        rooted = true;
    else if (unrootedWord)
        rooted = false;
    else if ((data->blockFlags & kDataHasChars) == 0)
        rooted = true;
    else
        rooted = nonRevCharsIncluded();
    r->bareNewick = 1;
    Tree* tree = getPrimaryTree();
    if (rooted)
        tree->flags |= TREE_ROOTED;
    else
        tree->flags &= ~TREE_ROOTED;
    if (tree == nullptr || readTree(tree, r, false) != 0) {
        destroyTreeReader(r);
        clearStatusText();
        return 1;
    }
    // The parsed tree gets the rooting chosen above before it is stored, since the buffer is given
    // the same setting below.
    if (rooted)
        tree->flags |= TREE_ROOTED;
    else
        derootTree(tree, nullptr, r->lengthsSeen);
    // The failures above return before this point, so a description that cannot be read does not
    // clear the trees in memory.
    clearTrees(0, 0, 0);
    TreeBuf* main = getMainTreeBuffer(nullptr);
    setRootededness(main, rooted);
    int result = putTree(tree, main, 0) > 0 ? 0 : 1;
    if (gOutputTextBuffer == nullptr) allocOutputTextBuf();
    clearOutputTextBuf();
    saveToTreeTextBuf("Tree(s) input to Vorn as user-defined tree(s)\n");
    initTreeStatus(0);
    setTreeSource(kSourceUser);
    if (result == 0 && r->lengthsSeen) {
        // The lengths typed are kept with the tree, as a tree file's are;
        // lengths not given count as 0.
        setHaveUserBranchLengths(true);
        // Index 0 is the typed tree, the first one put into the buffer after it was cleared.
        if (storeBranchLengths(main, tree, 0, true, r->maxDecimals) != 0) result = 1;
        setMaxBranchLenDecimals(main, r->maxDecimals);
    }
    // The inserted text completes the word: "a " gives "a rooted tree" and "an un" gives "an
    // unrooted tree".
    if (result == 0)
        myprintf("\nTree successfully read and is now stored as %srooted tree.\n", rooted ? "a " : "an un");
    destroyTreeReader(r);
    clearStatusText();
    return result;
}

int showTreeWts() {
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    if (tb == nullptr || tb->count == 0) {
        myprintf("\nNo trees in memory\n");
        return 0;
    }
    if (!haveNonunitTreeWeights(tb)) {
        myprintf("\nAll trees are equally weighted\n");
        return 0;
    }
    // Trees hidden by the filter are left out, but the others keep their buffer numbers: if only
    // indices 1 and 4 pass, the heads read 2 and 5.
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < tb->count; ++i)
        if (treePassesFilter(i)) listed.push_back(i);
    int width = numDigits(uint32_t(listed.size()));
    std::vector<std::string> texts;
    for (uint32_t i : listed) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", getTreeWeight(tb, i));
        texts.emplace_back(text);
        width = std::max(width, int(std::strlen(text)));
    }
    // A column takes the width plus the two blanks in the formats below, and 7 is the length of
    // the row heads "Tree   " and "Weight ".
    int columns = maxOutputColumns(width + 2, 7, nullptr);
    // With a step of 0 the loop over the rows would never end.
    if (columns < 1) columns = 1;
    myprintf("\nCurrent tree weights:\n");
    setOutputActive(true);
    for (size_t start = 0; start < listed.size(); start += size_t(columns)) {
        const size_t end = std::min(listed.size(), start + size_t(columns));
        myprintf("\nTree   ");
        for (size_t j = start; j < end; ++j)
            myprintf("  %*u", width, listed[j] + 1);
        myprintf("\nWeight ");
        for (size_t j = start; j < end; ++j)
            myprintf("  %*s", width, texts[j].c_str());
        myprintf("\n");
    }
    setOutputActive(false);
    return 0;
}

// Either shows the table or takes a list of weights, each a number or a fraction, matched to the
// trees by position.
int treeWtsCommand() {
    if (const int r = noTreesAvailable(false, 0, nullptr); r != 0) return r == 1 ? 1 : 0;
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    char token[32];
    if (readSpecialToken(token, sizeof token, nullptr, "/;", nullptr, 0) < 0) return 1;
    if (token[0] != ';' && substringMatches(token, "Show", 1)) {
        showTreeWts();
        if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 0) < 0) return 1;
        if (std::strcmp(token, ";") != 0) return errorMsg(119, kMsg119, token);
        return 0;
    }
    // The list is stored by position over the whole buffer, not over the trees that pass a filter.
    if (treeFilterInEffect())
        return errorMsg(777,
                        "Specification of tree weights is not allowed while a tree filter is in effect.");
    if (std::strcmp(token, ";") == 0)
        return errorMsg(778, "You must specify either 'Show' or a list of tree weights.");
    // Every weight is read and checked before any is stored: a list with an
    // error (one weight too many included) changes nothing.
    const uint32_t ntrees = tb->count;
    std::vector<double> weights;
    for (;;) {
        TokenLoc weightLoc;
        storeTokenLoc(&weightLoc);
        double w = 0;
        if (stringToDouble(token, &w) != 0) return errorMsg(771, kMsg771, token);
        const int c = readNextDarkChar(nullptr);
        // A fraction is divided at once: "1/4" is stored as 0.25. A zero denominator is refused
        // before the division.
        if (c == '/') {
            char denominator[32];
            if (readSpecialToken(denominator, sizeof denominator, nullptr, "];/", nullptr, 0) < 0) return 1;
            if (std::strcmp(denominator, ";") == 0) return errorMsg(772, kMsg772, token);
            double d = 0;
            if (stringToDouble(denominator, &d) != 0 || d == 0) return errorMsg(771, kMsg771, denominator);
            w /= d;
        } else if (c >= 0) {
            // The character was read only to look for a slash, so it goes back to start the next
            // token; a negative value is no character to put back.
            putCharBack(c);
        }
        // The sign is tested on the quotient. The input has moved past the weight by now, so its
        // saved location is restored for the message.
        if (w < 0) {
            resetTokenLoc(&weightLoc);
            return errorMsg(770, kMsg770, token);
        }
        weights.push_back(w);
        if (readSpecialToken(token, sizeof token, nullptr, "/;", nullptr, 0) < 0) return 1;
        // With three trees, "1 2 3 4;" stops here at the 4, before anything is stored.
        if (weights.size() == ntrees && std::strcmp(token, ";") != 0) return errorMsg(119, kMsg119, token);
        if (std::strcmp(token, ";") == 0) break;
    }
    // Trees beyond the end of the list get 1, replacing any earlier weight: with four trees, "2
    // 1/2;" gives 2, 0.5, 1, 1.
    for (uint32_t i = 0; i < ntrees; ++i)
        if (storeTreeWt(tb, i < weights.size() ? weights[i] : 1.0, i) != 0) return 1;
    if (weights.size() < ntrees) {
        char supplied[48];
        if (weights.size() == 1)
            std::snprintf(supplied, sizeof supplied, "one weight was");
        else
            std::snprintf(supplied, sizeof supplied, "%u weights were", uint32_t(weights.size()));
        warningMsg(779,
                   "%d trees currently exist but only %s supplied. Remaining weights have been set to 1.",
                   int(ntrees), supplied);
    }
    return 0;
}
