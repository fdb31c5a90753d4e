// The PScores command: the tree list and options of the command line, the
// score file, and the trees in memory handed to the PScores engine.
#include "src/common/data/option_list_ids.h"
#include "src/common/parsimony/pscores_command.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/parsimony/pars_checks.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/pscores.h"
#include "src/common/data/criterion.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "zek/base/int_set.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/front_end.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// The tree source over the main buffer: each listed tree taken out into a
// work tree and written as a parent array over the packed nodes (record i
// of the tree is packed node i).
struct BufferSource {
    Tree* tree;
    std::vector<uint32_t> numbers;
};

int loadFromBuffer(void* context, uint32_t pos, int32_t* parent, uint32_t nNodes) {
    BufferSource* src = static_cast<BufferSource*>(context);
    if (getTree(nullptr, src->numbers[pos], src->tree) != 0) return 1;
    const std::vector<int32_t> parents = parentsOfTree(src->tree, nNodes);
    std::copy(parents.begin(), parents.end(), parent);
    return 0;
}

} // namespace

int pscoresCommand() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    const bool rooted = areTreesRooted(nullptr);
    if (checkMinTaxa(rooted ? 2 : 3, nullptr, nullptr) != 0) return 1;
    if (checkCharStatusUpdate(data) != 0) return 1;
    if (!rooted && haveDirectedChars(data)) {
        errorMsg(701, kMsg701);
        return 1;
    }
    RBSet** listVar = &gTreeSets[kTreeSetScores];
    RBSet* kept = nullptr;
    if (const int r = initTreeListSetWithCheck(listVar, &kept, true, true); r != 0) return r < 0 ? 1 : r;
    // No included characters: reported once, and there is nothing to score.
    uint32_t included = 0;
    for (uint32_t c = 0; c < data->nchar; c++)
        if (!(data->charFlags[c] & kCharExcluded)) included++;
    if (included == 0) {
        destroySet(kept);
        errorMsg(435, kMsg435);
        return 1;
    }
    // The scores are parsimony scores whatever the criterion: the data are
    // prepared and the trees scored as under parsimony until the end.
    const int savedCriterion = setOptimalityCriterion(kCriterionParsimony, false);
    // The options of one invocation; the score file's name is given anew
    // each time and the name before the command comes back afterwards.
    char savedName[sizeof sfopt.name];
    std::strcpy(savedName, sfopt.name[0] != '\0' ? sfopt.name : kDefaultScoreFilename);
    sfopt.name[0] = '\0';
    gSortTreesByScore = false;
    gReplaceFile = false;
    gAppendToFile = false;
    sfopt.displayOut = true;
    int result = 0;
    // Chosen from a menu, the dialog sets the trees and the options; typed,
    // they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListPScores) : kNoCommandDialog;
    if (dialog != kNoCommandDialog
            ? dialog != 0
            : getTreeList(*listVar, true, false) != 0 || getCmdParams(kListPScores, nullptr, nullptr) <= 0) {
        if (kept != nullptr) copySet(kept, *listVar);
        result = 1;
    }
    const bool toFile = sfopt.name[0] != '\0';
    sfopt.saveToFile = toFile;
    AuxOut* writer = nullptr;
    AuxOut* previous = nullptr;
    if (result == 0 && toFile) {
        writer = openAuxOutStream(sfopt.name, gReplaceFile ? kReplaceYes : kReplaceAsk, gAppendToFile);
        if (writer == nullptr)
            result = 1;
        else
            previous = setActiveAuxOut(writer);
    } else if (result == 0 && !sfopt.displayOut) {
        errorMsg(920, kMsg920);
        result = getAbortedStatus() != 0 ? 2 : 1;
    }
    if (result == 0) {
        gParsPrepLevel = std::max<uint32_t>(gParsPrepLevel, 1);
        if (prepareParsimony(data) != 0) result = 1;
    }
    if (result == 0) {
        BufferSource src{createTreeN(data->nActive, data->ntax, 0), {}};
        std::vector<int32_t> shown;
        for (uint32_t i = 0; i < numTreesInMainBuffer(nullptr); i++)
            if (isItemInSet(*listVar, i)) {
                src.numbers.push_back(i + 1);
                shown.push_back(int32_t(i + 1));
            }
        if (src.tree == nullptr) {
            result = 1;
        } else {
            const PScoresTreeSource trees{uint32_t(src.numbers.size()), shown.data(), rooted, &src,
                                          loadFromBuffer};
            result = pscoresRun(data, trees, toFile);
            destroyTree(src.tree, 1);
        }
    }
    if (writer != nullptr) {
        setActiveAuxOut(previous);
        result |= closeAuxOutStream(writer) != 0 ? 1 : 0;
    }
    destroySet(kept);
    forgetLastTreeOptimized();
    setOptimalityCriterion(savedCriterion, false);
    std::strcpy(sfopt.name, savedName);
    return result;
}
