#include "src/common/app/by_subset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/taxon_status.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/thread/command_thread.h"

namespace {

constexpr const char* kBeginName = "BeginBySubset";
constexpr const char* kEndName = "EndBySubset";
constexpr uint32_t kEndMinAbbrev = 5; // "endby" is the shortest form of the end marker

// The active group.  The partition is looked up by name for every subset, so
// that a command in the group that redefines it cannot leave a stale object.
struct BySubsetInfo {
    DataInfo* data;       // the active data set at BeginBySubset
    char* partitionName;  // the partition's name (own copy, any length)
    RBSet* savedExcluded; // excluded characters at BeginBySubset
    RBSet* savedDeleted;  // deleted taxa at BeginBySubset
    InputInfo* input;     // the input that holds the group
    InputPos groupStart;  // just after the BeginBySubset statement
    InputPos groupEnd;    // just before the EndBySubset statement
    int32_t currentSubset;
    uint32_t subsetCount;
    int32_t skippedSubsets;
    int32_t firstSkipped;
    uint8_t taxaDeleted; // taxa were deleted for the current subset
};

BySubsetInfo* g_bsi = nullptr;

const SetPtn* groupPartition(const BySubsetInfo* info) {
    return getNexPtn(findMatchingCharPartition(info->partitionName));
}

// Puts the deleted taxa of the start back, when they differ.
void restoreDeletedTaxa(BySubsetInfo* info) {
    DataInfo* data = info->data;
    if (data->deletedTaxa == nullptr || areSetsEqual(data->deletedTaxa, info->savedDeleted)) return;
    RBSet* previous = cloneSet(data->deletedTaxa);
    if (previous == nullptr) return;
    copySet(info->savedDeleted, data->deletedTaxa);
    finishTaxMove(previous, data->deletedTaxa, data, false, false, false, false, false, false);
    destroySet(previous);
}

// Restores exclusions and deletions (when the data set is still the one the
// group began with) and frees the record.
void cleanUp() {
    BySubsetInfo* info = g_bsi;
    if (info == nullptr) return;
    g_bsi = nullptr;
    if (info->data == activeDataInfo() && info->data != nullptr) {
        if (info->savedExcluded != nullptr) {
            restoreExclusionStatus(info->savedExcluded, info->data);
            updateExcludedCharSet(info->data);
            afterCharInclusionChange(info->data);
        }
        if (info->savedDeleted != nullptr) restoreDeletedTaxa(info);
    }
    destroySet(info->savedExcluded);
    destroySet(info->savedDeleted);
    deallocBlock(info->partitionName);
    deallocBlock(info);
}

// Prepares the current subset: its characters alone included, the taxa
// without data in it deleted, the banner printed.  A subset without included
// characters moves the input to the end marker.  0, or 1 on failure.
int32_t bySubsetThreadProc(void* arg) {
    auto* info = static_cast<BySubsetInfo*>(arg);
    DataInfo* data = info->data;
    info->taxaDeleted = 0;
    setInputPos(info->input, info->groupStart);
    restoreExclusionStatus(info->savedExcluded, data);
    updateExcludedCharSet(data);
    const SetPtn* ptn = groupPartition(info);
    if (ptn == nullptr || numPtnSubsets(ptn) != info->subsetCount)
        return errorMsg(0, "Character partition '%s' was changed while the '%s' command group was running.",
                        info->partitionName, kBeginName);
    const uint32_t subset = uint32_t(info->currentSubset);
    const char* subsetName = getPtnSubsetName(ptn, subset);

    if (countIncludedCharsInPtnSubset(ptn, data, subset) == 0) {
        if (bySubOpt.warnNoData == 2)
            warningMsg(0, "No characters (sites) are included for '%s' subset '%s'", info->partitionName,
                       subsetName);
        if (info->skippedSubsets++ == 0) info->firstSkipped = info->currentSubset;
        setInputPos(info->input, info->groupEnd);
        return afterCharInclusionChange(data);
    }
    includeCharSubsetOnly(ptn, data, int32_t(subset), info->savedExcluded);
    updateExcludedCharSet(data);
    if (afterCharInclusionChange(data) != 0) return 1;

    const std::string banner = std::string("+  \"By subset\" analysis: '") + info->partitionName +
                               "' subset '" + subsetName + "' (" + std::to_string(info->currentSubset + 1) +
                               " of " + std::to_string(info->subsetCount) + ")  +";
    // The rules span the banner, or the line when long names make it wrap.
    const std::string rule(std::min(banner.size(), size_t(std::max(1, getOutputLineLength()))), '+');
    myprintf("\n%s", rule.c_str());
    myprintf("\n%s\n", banner.c_str());
    myprintf("%s\n", rule.c_str());
    myprintf("\nIncluded characters = \b");
    putPtnSubsetMembers(ptn, subset, myprintf, data->nchar, -1, "", ", ", nullptr, 0, 1);
    putNewline();

    const uint32_t included = countIncludedCharsInPtnSubset(ptn, data, subset);
    RBSet* previous = cloneSet(data->deletedTaxa);
    if (previous == nullptr) return 1;
    for (uint32_t i = 0; i < data->nActive; ++i)
        if (countMissingStatesPtnSubset(data, int(i), ptn, subset) == included)
            addItemToSet(data->deletedTaxa, uint32_t(data->activeToStored[i]));
    int result = 0;
    if (!areSetsEqual(previous, data->deletedTaxa)) {
        myprintf("\nSome taxa have missing data for all characters, and will therefore be deleted for this "
                 "subset.\n");
        bool committed = false;
        result = finishTaxMove(previous, data->deletedTaxa, data, false, false, false, false, false, false,
                               &committed);
        if (!committed) copySet(previous, data->deletedTaxa);
        info->taxaDeleted = committed ? 1 : 0;
        if (result < 0 || result == kTaxMoveCancelled) result = 1;
    }
    destroySet(previous);
    return result;
}

// Scans from the group start to the end marker; false at the end of input.
bool findGroupEnd(BySubsetInfo* info) {
    char word[32];
    char token[32];
    for (;;) {
        info->groupEnd = getInputPos(info->input);
        if (readSpecialToken(word, sizeof word, nullptr, nullptr, nullptr, 1) < 0) return false;
        if (isTokenSemicolon(word)) continue;
        if (std::strlen(word) >= kEndMinAbbrev && substringMatches(word, kEndName, kEndMinAbbrev))
            return true;
        do {
            if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 1) < 0) return false;
        } while (!isTokenSemicolon(token));
    }
}

} // namespace

bool bySubsetGroupActive() {
    return g_bsi != nullptr;
}

int beginBySubsetGroup() {
    bySubsetPartition = nullptr;
    if (getCmdParams(kListBySubset, nullptr, nullptr) == 0) return 1;
    if (bySubsetPartition == nullptr)
        return errorMsg(
            0,
            "No character partition was specified in the '%s' command.\tUse the option \"%s=<name>\" to "
            "set the character-partition to a previously defined partition.\n",
            kBeginName, "charPartition");
    InputInfo* input = getActiveInput();
    if (input == nullptr || (input->stream == nullptr && !input->inMemory))
        return errorMsg(0, "The %s command may only be used from within a file or an editor window.",
                        kBeginName);
    // A second group would take the place of the running one and lose its
    // saved exclusions.
    if (g_bsi != nullptr)
        return errorMsg(
            0,
            "A '%s' command group cannot contain another one.\tEnd the running group with '%s' before "
            "starting a new one.",
            kBeginName, kEndName);

    DataInfo* data = activeDataInfo();
    auto* info = static_cast<BySubsetInfo*>(allocBlock(sizeof(BySubsetInfo)));
    if (info == nullptr) return 1;
    g_bsi = info;
    info->data = data;
    info->partitionName = cloneString(bySubsetPartition->name);
    info->input = input;
    info->subsetCount = numNexObjSubsets(bySubsetPartition);
    info->firstSkipped = -1;
    info->savedExcluded = saveExclusionStatus(data);
    info->savedDeleted = data->deletedTaxa != nullptr ? cloneSet(data->deletedTaxa) : createSet(data->ntax);
    if (info->partitionName == nullptr || info->savedExcluded == nullptr || info->savedDeleted == nullptr) {
        cleanUp();
        return 1;
    }

    info->groupStart = getInputPos(input);
    const int showComments = setShowVisibleComments(0);
    const bool found = findGroupEnd(info);
    setShowVisibleComments(showComments);
    if (!found) {
        cleanUp();
        return errorMsg(
            0,
            "No '%s' command was found.\tThe command-group started at '%s' must be terminated by a "
            "matching '%s'.",
            kEndName, kBeginName, kEndName);
    }
    setInputPos(input, info->groupStart);
    info->currentSubset = 0;
    if (info->subsetCount == 0 || runSecondaryThread(bySubsetThreadProc, info) != 0) {
        cleanUp();
        return 1;
    }
    return 0;
}

int endBySubsetGroup() {
    if (skipRestOfCmd() != 0) return 1;
    BySubsetInfo* info = g_bsi;
    if (info == nullptr || getActiveInput() != info->input) return 0;
    if (info->data != activeDataInfo()) {
        cleanUp();
        return errorMsg(0, "The active data set was replaced while the '%s' command group was running.",
                        kBeginName);
    }
    if (info->taxaDeleted || !areSetsEqual(info->data->deletedTaxa, info->savedDeleted))
        restoreDeletedTaxa(info);
    if (++info->currentSubset < int32_t(info->subsetCount)) {
        const int result = runSecondaryThread(bySubsetThreadProc, info);
        if (result != 0) cleanUp();
        return result;
    }
    if (info->skippedSubsets > 0 && bySubOpt.warnNoData >= 1) {
        const SetPtn* ptn = groupPartition(info);
        myprintf("\nNote: \b%d subset(s) contained no data and were skipped in the iteration over partition "
                 "subsets (the first such subset was '%s').\n",
                 info->skippedSubsets,
                 ptn != nullptr ? getPtnSubsetName(ptn, uint32_t(info->firstSkipped)) : "(unknown)");
    }
    cleanUp();
    return 0;
}

void deallocBySubsetInfo() {
    cleanUp();
}
