// The SumTrees command: how often each distinct topology occurs among the
// trees in memory, their majority-rule consensus with the frequency of each
// group, and the topologies listed by frequency.
#include "src/common/data/option_list_ids.h"
#include "src/common/consensus/consensus_commands.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/consensus_trees.h"
#include "src/common/data/data_info.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/tree_status.h"
#include "src/common/trees/trees_block.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/stream.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

namespace {

// The distinct topologies met so far: each stored once in a private buffer
// whose tree weight is its count, with the position of its first tree.
struct SumTreesState {
    // Null until the first tree of a file has arrived or the trees in memory are about to be read.
    // doSumTreesCmd frees it, also after a failure.
    TreeBuf* distinct = nullptr;
    // Entry i belongs to tree i of the buffer, so a position is added exactly when a new topology
    // is stored.
    std::vector<uint32_t> firstPos;
    // Trees counted, repeats included; the denominator of the relative frequencies.
    uint32_t read = 0;
};

// Counts one tree at position pos (from 1).  0, or 1 when it cannot be
// stored.
int countTree(SumTreesState* st, Tree* tree, uint32_t pos) {
    // The result tells three cases apart: 0 for a topology already stored, a positive number (from
    // 1) for a new one, negative for failure. Trees A, B, A leave weights 2 and 1, first positions
    // 1 and 2, and a read count of 3.
    const int r = putTree(tree, st->distinct, 1);
    st->read++;
    if (r == 0) {
        // The match is numbered from 1 and the weights are indexed from 0, hence the subtraction.
        const int32_t match = getMatchingTree(st->distinct);
        incrementTreeWt(st->distinct, uint32_t(match) - 1, 1.0);
        return 0;
    }
    if (r < 0) return errorMsg(0, "Not enough memory to store tree %u.", pos);
    st->firstPos.push_back(pos);
    return storeTreeWt(st->distinct, 1.0, uint32_t(r) - 1) != 0 ? errorMsg(0, "Not enough memory.") : 0;
}

// The table of topologies by decreasing count (ties: first met first).
void showTreeFrequencies(const SumTreesState& st) {
    const uint32_t m = numTreesInBuffer(st.distinct);
    std::vector<uint32_t> order(m);
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> count(m);
    for (uint32_t i = 0; i < m; i++)
        count[i] = getTreeWeight(st.distinct, i);
    // Sorts indices, not trees, so firstPos and the counts stay aligned with the buffer. Stability
    // settles the ties: counts 1, 3, 3 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return count[a] > count[b]; });
    myprintf("\nTree frequencies:\n");
    // After sorting, the first count is the largest; if it is 1, no topology was repeated and the
    // table would say nothing.
    if (m == 0 || count[order[0]] <= 1.0) {
        myprintf("\n  All %u trees are unique.\n", m);
        return;
    }
    myprintf("%58s%16s\n", "Relative", "Cumulative");
    myprintf("%10s%16s%16s%16s%16s\n", "Tree", "(first) pos", "frequency", "frequency", "frequency");
    tableLine(74, 0);
    const double total = double(st.read);
    double cumulative = 0;
    for (uint32_t r = 0; r < m; r++) {
        const uint32_t i = order[r];
        // From the first count of 1 onward the rest are singles too. More than 20 of them are
        // condensed into one line, while 20 or fewer are listed. With 30 topologies of which 5
        // were repeated, the line reports 25.
        if (count[i] <= 1.0 && m - r > 20) {
            myprintf("\n%10u additional trees were each found one time each.\n", m - r);
            break;
        }
        // Counts 5, 3 and 2 of 10 trees show cumulative values 0.5, 0.8 and 1.
        cumulative += count[i];
        myprintf("%10u%16u%16.12g%16.4f%16.4f\n", r + 1, st.firstPos[i], count[i], count[i] / total,
                 cumulative / total);
    }
}

// The trees in memory, in order.
int countTreesInMemory(SumTreesState* st, DataInfo* data) {
    if (noTreesAvailable(true, 0, nullptr) != 0) return 1;
    TreeBuf* main = getMainTreeBuffer(nullptr);
    myprintf("\nSummarizing trees in memory\n\n");
    const uint32_t n = getTreeBufMaxTips(main);
    st->distinct = createTreeBuffer(n, 64, 1);
    Tree* tree = createTreeN(n, data->ntax, 1);
    int result = 0;
    if (st->distinct == nullptr || tree == nullptr) {
        result = errorMsg(0, "Not enough memory to summarize the trees.");
    } else {
        // The buffer takes over the rootedness of the source before any tree is stored in it.
        setRootededness(st->distinct, areTreesRooted(main));
        const uint32_t count = numTreesInBuffer(main);
        for (uint32_t pos = 1; pos <= count && result == 0; pos++) {
            // A stop by the user is told apart from an error (1) by the value 2, and skips the
            // consensus and the table.
            if (getAbortedStatus() != 0) {
                result = 2;
                break;
            }
            getTree(main, pos, tree);
            result = countTree(st, tree, pos);
        }
    }
    // Just the scratch tree goes; the buffer of distinct topologies passes to the caller through
    // st.
    destroyTree(tree, 1);
    return result;
}

// Each tree of a file as the TREES-block reader reads it.
int sinkTree(Tree* tree, uint32_t number, double /*weight*/, void* context) {
    auto* st = static_cast<SumTreesState*>(context);
    // The buffer is made on the first tree, because its size and rootedness are taken from that
    // tree. A block without trees leaves it null, which countTreesOfFile reports.
    if (st->distinct == nullptr) {
        st->distinct = createTreeBuffer(tree->maxTips, 64, 1);
        if (st->distinct == nullptr) return errorMsg(0, "Not enough memory to summarize the trees.");
        setRootededness(st->distinct, (tree->flags & TREE_ROOTED) != 0);
    }
    // A nonzero result signals the reader that the tree was not counted.
    if (getAbortedStatus() != 0) return 1;
    return countTree(st, tree, number);
}

// The trees of the first TREES block of the file named by the options.  The
// taxa of the data set are replaced by those of the trees, once the file is
// known to hold a TREES block.
int countTreesOfFile(SumTreesState* st) {
    // Remembered so that both ways out, after a failed opening and at the end, make the earlier
    // input active again.
    InputInfo* previous = getActiveInput();
    InputInfo input;
    std::memset(&input, 0, sizeof input);
    FileSpec dirBuffer;
    const FileSpec* dir = getActiveInputDirSpec(&dirBuffer);
    if (openInputFile(sumTrOpt.filename, 0, dir, &input) != kStreamOpened) {
        setActiveInput(previous);
        return 1;
    }
    input.nestLevel = uint8_t(previous != nullptr ? previous->nestLevel + 1 : 1);
    myprintf("\nInvoking SUMT on file '%s'\n", sumTrOpt.filename);
    int result = 0;
    const int found = findNextTreesBlk();
    if (found != 0) {
        if (found < 0) errorMsg(707, "File \"%s\" has no TREES block.", streamFilename(input.stream));
        result = 1;
    }
    if (result == 0) {
        DataInfo* data = activeDataInfo();
        // Comes after the search for the block, so a file without one leaves the data set as it
        // was.
        if ((data->blockFlags & kDataHasTaxa) != 0) purgeData(data, false, true, false);
        setTreeReadSink(sinkTree, st);
        result = processTreesBlock(kKeepNothing, kTreesNoProgress, 1, -1, false, false, false, false);
        // The sink points into a local of doSumTreesCmd. Leaving it installed would send the trees
        // of a later TREES block to an object that no longer exists.
        setTreeReadSink(nullptr, nullptr);
        if (result == 0 && st->distinct == nullptr) result = errorMsg(0, "The TREES block holds no trees.");
    }
    if (result == 0) {
        DataInfo* data = activeDataInfo();
        myprintf("%u taxa included in first tree.  Names are:\n", data->nActive);
        for (uint32_t t = 0; t < data->nActive; t++)
            myprintf("  %s\n", getTaxLabel(data, int(t)));
    }
    closeInputFile(&input);
    setActiveInput(previous);
    return result;
}

} // namespace

int doSumTreesCmd() {
    // Cleared before parsing, so a name left from an earlier command cannot be reused; a name
    // still empty afterwards selects the trees in memory.
    sumTrOpt.filename[0] = '\0';
    if (getCmdParams(kListSumTrees, nullptr, nullptr) <= 0) return 1;
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    SumTreesState st;
    int result = 0;
    if (sumTrOpt.filename[0] != '\0') {
        result = countTreesOfFile(&st);
        // Fetched again because reading the file may have replaced the taxa.
        data = activeDataInfo();
    } else {
        result = countTreesInMemory(&st, data);
    }
    TreeBuf* distinct = st.distinct;
    const uint32_t n = distinct != nullptr ? getTreeBufMaxTips(distinct) : 0;
    Tree* tree = result == 0 ? createTreeN(n, data->ntax, 1) : nullptr;
    if (result == 0 && (tree == nullptr || allocSpecialTreeData(1) != 0))
        result = errorMsg(0, "Not enough memory to summarize the trees.");
    ConsensusRun run;
    run.kind = kConSumTrees;
    // The distinct topologies stand in for the trees they represent, with their counts as weights:
    // of two topologies met 9 and 1 times, the groups found only in the first have frequency 90%.
    run.useTreeWts = true;
    run.le50 = true;
    run.trees = distinct;
    if (result == 0) {
        run.which.resize(numTreesInBuffer(distinct));
        // Tree numbers count from 1: three topologies give 1, 2, 3.
        std::iota(run.which.begin(), run.which.end(), 1u);
        result = majRuleConsensus(&run, data, tree);
    }
    if (result == 0) {
        saveSpecialTree(tree, kConSumTrees);
        // When groups were not counted as rooted, the consensus still needs a root before it can
        // be drawn.
        if (!run.rootedCount) result = rootTree(tree, data, 0, false, true, false);
    }
    if (result == 0) {
        setTraversalSeq(tree);
        myprintf("\nMajority-rule consensus:\n\n");
        drawTree(tree, kDiagramSupport, 0, true, data);
        showTreeFrequencies(st);
    }
    // Reached on success and failure alike once the state exists, so the steps above record their
    // result instead of returning early.
    destroySplitsTable(run.table);
    destroySplitsList(run.selected);
    destroyTree(tree, 1);
    destroyTreeBuffer(st.distinct);
    return result;
}
