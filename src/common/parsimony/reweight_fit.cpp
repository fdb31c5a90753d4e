/*
 * Turns how well the characters fit the trees in memory into new character weights. setFitWts
 * first sets every weight to 1 and prepares the data, then scores each listed tree, feeds the
 * per-character steps to charFitValue and combines the results as maximum, minimum or mean.
 * fitWeight scales each combined value, and the new weights are stored only after the last tree.
 */
#include "src/common/parsimony/reweight_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/status_settings.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/io/user_activity.h"

double charFitValue(int index, double minSteps, double steps, double maxSteps) {
    // Tested first because the retention index would divide by zero here. With min 1, steps 2 and
    // max 4 the indices are 1/2 and 2/3, and their product is 1/3.
    if (minSteps == maxSteps) return 1.0;
    const double ci = steps == 0 ? -1 : minSteps / steps;
    const double ri = steps == 0 ? -1 : (maxSteps - steps) / (maxSteps - minSteps);
    switch (index) {
    case kRewtCI:
        return ci;
    case kRewtRI:
        return ri;
    default:
        return steps == 0 ? -1 : ci * ri;
    }
}

double fitWeight(double v, double baseWt, bool truncate) {
    if (baseWt == 1.0) return std::clamp(v, 0.0, 1.0);
    // A fit of 2/3 with base 1000 gives 666 truncated and 667 rounded.
    return truncate ? std::floor(baseWt * v) : std::floor(baseWt * v + 0.5);
}

int setFitWts(DataInfo* data, Tree* tree) {
    RBSet* set = nullptr;
    RBSet* kept = nullptr;
    if (initTreeListSetWithCheck(&set, &kept, true, true) != 0) {
        destroySet(set);
        destroySet(kept);
        return 1;
    }
    struct FreeSets {
        RBSet*& a;
        RBSet*& b;
        ~FreeSets() {
            destroySet(a);
            destroySet(b);
        }
    } freeSets{set, kept};
    const uint32_t nchar = data->nchar;
    // Starting at 1 lets any lower fit take over under the minimum; starting at 0 turns a fit of
    // -1 into 0 under the maximum.
    std::vector<double> acc(nchar, rewt.fit == kRewtFitMinimum ? 1.0 : 0.0);
    setNeedParsPrep(1);
    // Lengths unweighted.
    for (uint32_t c = 0; c < nchar; c++)
        data->weights[c] = CharWeight{1.0f, 0};
    const bool rooted = areTreesRooted(nullptr);
    if (prepareParsimony(data) != 0 || calcLengthBounds(data, rooted) != 0) return 1;
    ParsData* pd = data->parsData;
    uint32_t count = 0;
    const uint32_t nTrees = numTreesInMainBuffer(nullptr);
    for (uint32_t i = 0; i < nTrees; i++) {
        if (!isItemInSet(set, i)) continue;
        // Set items count from 0, getTree from 1.
        if (getTree(nullptr, i + 1, tree) != 0) return 1;
        const std::vector<int32_t> parent = parentsOfTree(tree, pd->nNodes);
        const double len = lengthOfParents(data, parent.data(), pd->nNodes, true);
        if (len == kNoScore) return 1;
        count++;
        for (uint32_t c = 0; c < nchar; c++) {
            const int32_t ex = pd->exemplar[c];
            double m = 0, s = 0, g = 0;
            // Characters that fail this test keep m = s = g = 0, which charFitValue scores as 1
            // through its min = max rule.
            if (ex >= 0 && !(data->charFlags[c] & (kCharExcluded | kCharConstant | kCharEliminated))) {
                m = rewt.minForFit == kRewtMinRange ? pd->minStepsAlt[ex] : pd->minSteps[ex];
                s = pd->treeSteps[ex];
                g = pd->maxSteps[ex];
            }
            const double v = charFitValue(rewt.index, m, s, g);
            if (rewt.fit == kRewtFitMaximum)
                acc[c] = std::max(acc[c], v);
            else if (rewt.fit == kRewtFitMinimum)
                acc[c] = std::min(acc[c], v);
            else
                acc[c] += v;
        }
        if (getAbortedStatus()) return 1;
    }
    for (uint32_t c = 0; c < nchar; c++) {
        const double v = rewt.fit == kRewtFitMean && count > 0 ? acc[c] / count : acc[c];
        data->weights[c] = CharWeight{float(fitWeight(v, rewt.baseWt, rewt.truncate)), 255};
    }
    // The data were prepared with weights of 1, so the flag is raised again for the weights just
    // stored.
    setNeedParsPrep(1);
    forgetLastTreeOptimized();
    return 0;
}
