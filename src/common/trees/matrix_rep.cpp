/*
 * Writes each chosen tree as a block of binary characters, one per node, in a transposed NEXUS
 * matrix. The trees are walked twice, because the header needs the total number of rows before the
 * first row can be written: the first pass counts, the second builds a bit set of tips for each
 * node and prints it. Row counts and branch lengths gathered in the second pass then become the
 * character sets and weights of the ASSUMPTIONS block. Both passes must load trees the same way
 * and in the same order, or the header, ranges and weights would no longer fit the rows.
 */
#include "src/common/trees/matrix_rep.h"

#include <cstring>
#include <string>
#include <algorithm>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/io/aux_output.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// Loads tree n and puts it in the form its rows are written from: a rooted
// tree as it is, an unrooted one rerooted at its first fork.
void loadForRows(TreeBuf* tb, uint32_t n, Tree* tree) {
    // n counts from 1 here, while the set of trees counts from 0; the callers add the 1.
    getTree(tb, n, tree);
    if ((tree->flags & TREE_ROOTED) == 0) rerootAtFirstFork(tree);
    // Must come after the rerooting, which changes the order of the nodes that the row loops
    // follow through next and prev.
    setTraversalSeq(tree);
}

// The first node of the rows (the root's first child) and, for rooted trees,
// the root record's only child is included: the sequence from the root
// record's first child.
TreeNode* firstRowNode(Tree* tree) {
    // Starting past the root gives the root itself no row; on a rooted tree it would be a
    // character with 1 for every taxon present.
    return tree->root->firstChild;
}

} // namespace

int writeMatrixRep(DataInfo* data, const RBSet* set, uint32_t* written) {
    *written = 0;
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    // The shared primary tree serves as work space. Its earlier contents are lost, and afterwards
    // it holds the last tree loaded.
    Tree* tree = getPrimaryTree();
    const uint32_t ntax = data->nActive;
    setStatusText("Saving trees in matrix representation...");
    // Lengths become weights only when the option is on, user lengths are accepted, the trees are
    // not a bootstrap or jackknife consensus, and the buffer stores lengths.
    const bool brlenWeights =
        mrep.brlenWts && haveUserBranchLengths() && !treeIsBootJackContree() && treeBufHasBranchLengths(tb);
    // First pass: the number of rows and the largest internal node number.
    uint64_t nchar = 0;
    int32_t largestInternal = 0;
    SetIter it;
    for (int32_t i = setIterFirst(set, &it); i >= 0; i = setIterNext(&it)) {
        if (getAbortedStatus()) {
            myprintf("\nOutput of matrix representation canceled by user.\n");
            clearStatusText();
            return 2;
        }
        // The same loading as in the second pass, so that the nodes counted here are exactly the
        // rows written later.
        loadForRows(tb, uint32_t(i) + 1, tree);
        for (TreeNode* v = firstRowNode(tree); v != nullptr; v = v->next) {
            ++nchar;
            if (v->firstChild != nullptr) largestInternal = std::max(largestInternal, nodeNum(tree, v));
        }
    }
    // Row-label width.
    char buf[256];
    // The 5 is the length of "node_": with 23 as the largest internal number the label needs 2 + 5
    // = 7 columns. Taxon names are measured in their NEXUS form, since quoting can lengthen them.
    int width = numDigits(uint32_t(largestInternal)) + 5;
    for (uint32_t k = 0; k < ntax; ++k)
        width = std::max(width, int(std::strlen(nexusizeString(getTaxLabel(data, int(k)), buf, sizeof buf))));
    auxPutNEXUS();
    auxPrintf("Begin data;\n\tDimensions ntax=%u nchar=%llu;\n", ntax,
              static_cast<unsigned long long>(nchar));
    auxPuts("\tFormat transpose;\n\tTaxlabels\n");
    for (uint32_t k = 0; k < ntax; ++k)
        auxPrintf("\t\t%s\n", nexusizeString(getTaxLabel(data, int(k)), buf, sizeof buf));
    auxPuts("\t\t;\n\tFormat transpose;\n\tMatrix\n");
    std::vector<uint32_t> rows;
    std::vector<std::vector<double>> weights;
    // One bit per taxon, rounded up to whole words: 64 taxa take one word, 65 take two.
    const uint32_t words = (ntax + 63) / 64;
    std::vector<uint64_t> below;
    std::string line;
    for (int32_t i = setIterFirst(set, &it); i >= 0; i = setIterNext(&it)) {
        if (getAbortedStatus()) {
            myprintf("\nOutput of matrix representation canceled by user.\n");
            clearStatusText();
            return 2;
        }
        const uint32_t n = uint32_t(i) + 1;
        auxPrintf("\n[Tree %u]\n", n);
        loadForRows(tb, n, tree);
        // Tips below each node, children before parents.
        below.assign(size_t(tree->numNodes) * words, 0);
        // A node's position in the tree's node array selects its words, so the pointer must point
        // into tree->nodes.
        auto bits = [&](const TreeNode* v) { return &below[size_t(v - tree->nodes) * words]; };
        for (TreeNode* v = tree->seqTail; v != nullptr; v = v->prev) {
            uint64_t* b = bits(v);
            if (v->firstChild == nullptr) {
                // A tip's number is its taxon index: taxon 70 sets bit 6 of word 1. The range test
                // keeps a stray number from writing outside the node's words.
                const int32_t k = v->number;
                if (k >= 0 && uint32_t(k) < ntax) b[k / 64] |= uint64_t(1) << (k % 64);
            } else {
                for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
                    const uint64_t* cb = bits(c);
                    for (uint32_t w = 0; w < words; ++w)
                        b[w] |= cb[w];
                }
            }
        }
        // The reference set: every tip on the tree.
        std::vector<uint64_t> all(words, 0);
        for (TreeNode* v = firstRowNode(tree); v != nullptr; v = v->next)
            for (uint32_t w = 0; w < words; ++w)
                all[w] |= bits(v)[w];
        uint32_t count = 0;
        std::vector<double> treeWeights;
        for (TreeNode* v = firstRowNode(tree); v != nullptr; v = v->next) {
            line.clear();
            if (v->firstChild == nullptr) {
                nexusizeString(getTaxLabel(data, v->number), buf, sizeof buf);
                auxPrintf("%-*s ", width, buf);
            } else {
                auxPrintf("node_%-*d ", width - 5, nodeNum(tree, v));
            }
            const uint64_t* b = bits(v);
            for (uint32_t k = 0; k < ntax; ++k) {
                const uint64_t mask = uint64_t(1) << (k % 64);
                // Absence from the tree is tested first. With four taxa and a tree holding just
                // the first three, the node joining the first two gives the row 110?.
                line.push_back((all[k / 64] & mask) == 0 ? '?' : (b[k / 64] & mask) != 0 ? '1' : '0');
            }
            line.push_back('\n');
            auxPuts(line.c_str());
            // Pushed in the same loop that prints the rows, so weight and character keep the same
            // position.
            if (brlenWeights) treeWeights.push_back(v->brlen);
            ++count;
        }
        rows.push_back(count);
        weights.push_back(std::move(treeWeights));
        ++*written;
    }
    auxPuts("\t;\nEnd;\n");
    // A single tree without weights needs no ASSUMPTIONS block, as its one character set would be
    // the whole matrix.
    if (brlenWeights || rows.size() > 1) {
        auxPuts("\nBegin assumptions;\n");
        if (rows.size() > 1) {
            uint64_t start = 1;
            size_t j = 0;
            // Walks the set in the order of the second pass, so rows[j] belongs to tree i. Trees
            // with 7 and 5 rows get the ranges 1-7 and 8-12. The set names use the tree number in
            // memory, not the position in the output.
            for (int32_t i = setIterFirst(set, &it); i >= 0; i = setIterNext(&it), ++j) {
                auxPrintf("\tCharset tree%d = %llu-%llu;\n", i + 1, static_cast<unsigned long long>(start),
                          static_cast<unsigned long long>(start + rows[j] - 1));
                start += rows[j];
            }
        }
        if (brlenWeights) {
            auxPuts("\tWtset brlens (vector) =");
            // The line break per tree is only layout; together the values form one vector with an
            // entry for every character.
            for (const std::vector<double>& w : weights) {
                auxPuts("\n\t");
                for (double x : w)
                    auxPrintf(" %g", x);
            }
            auxPuts(";\n");
        }
        auxPuts("End;\n");
    }
    clearStatusText();
    return 0;
}
