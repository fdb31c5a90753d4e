// The hidden Yule and YangRannala commands: trees in memory replaced by
// clock trees drawn from the pure-birth process, or from the birth-death
// process with sampling under the simulation settings' rates.
#include <algorithm>
#include <climits>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/simulation/simulation_settings.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

namespace {

// Returns 0 once the requested trees are stored, 1 on an error and 2 when the user stops the run.
// Trees stored before a failure or stop inside the loop are not taken back here.
int makeClockTrees(bool birthDeath) {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || data->ntax == 0)
        return errorMsg(768,
                        "Number of taxa for which trees are to be generated has not been defined (use TAXA "
                        "block).");
    // Cleared before parsing, so a count left by an earlier command cannot carry over; at 0 the
    // loop below stores nothing.
    treeGen.ntrees = 0;
    if (birthDeath) {
        simOpt.lambda = 1;
        simOpt.mu = 0;
        simOpt.rho = 1;
    }
    const char* context = zek_io.errorStop ? nullptr
                          : birthDeath     ? "in YangRannala command of simulation block"
                                           : "in YULE command of simulation block";
    if (getCmdParams(birthDeath ? kListYangRannala : kListYule, nullptr, context) <= 0) return 1;
    RNGSeed seed = treeGen.seed;
    // A first seed word of 0 asks for a drawn seed. It goes into the local copy, so treeGen.seed
    // keeps its 0.
    if (seed.w[0] == 0) makeInitialSeedValue(&seed.w[0], 0x7FFFFFFE);
    RNGState rng = initRNG(seed);
    const uint32_t n = data->nActive;
    std::vector<double> times(birthDeath ? std::max<uint32_t>(n, 1) : 0);
    // The memory check and the working tree come before clearTrees, so a failure in either returns
    // with the old trees still in place.
    if (checkMemoryForTrees(treeGen.ntrees, n) != 0) return 1;
    Tree* tree = createTreeN(std::max<uint32_t>(n, 2), data->ntax, 0);
    if (tree == nullptr) return 1;
    clearTrees(0, 0, 0);
    setRootededness(nullptr, true);
    setTreeSource(kSourceRandom);
    setHaveUserBranchLengths(true);
    setFltScore(INT32_MAX);
    int result = 0;
    for (uint32_t k = 0; k < treeGen.ntrees; k++) {
        // One Tree object serves every round, so the root of the previous draw is dropped first.
        tree->root = nullptr;
        simulateYuleTree(tree, n, birthDeath, &rng, simOpt.lambda, simOpt.mu, simOpt.rho, 1.0, times.data());
        // Tested before putTree, so the tree of an interrupted draw is not stored.
        if (getAbortedStatus() != 0) {
            result = 2;
            break;
        }
        TreeBuf* main = getMainTreeBuffer(nullptr);
        const int slot = putTree(tree, nullptr, 0);
        // putTree counts slots from 1 and the lengths are indexed from 0: slot 1 stores at index
        // 0.
        if (slot < 1 || storeBranchLengths(main, tree, uint32_t(slot - 1), true, INT32_MAX) != 0) {
            result = 1;
            break;
        }
    }
    // The breaks above also arrive here, so the working tree is freed on each outcome.
    destroyTree(tree, 0);
    initTreeStatus(0);
    return result;
}

} // namespace

int makeYuleTrees() {
    return makeClockTrees(false);
}

int makeYangRannalaTrees() {
    return makeClockTrees(true);
}
