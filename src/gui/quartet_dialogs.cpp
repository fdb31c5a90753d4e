// The dialogs of the quartet analyses.  SVDQuartets: which quartets are
// scored, what follows the scoring, the bootstrap, the species the tips
// belong to, the files written, the rank of the flattenings and the
// experimental settings.  Files are chosen with check boxes, each asking for
// its file; the echo names every file chosen, since a typed command writes
// only the files it names.  Puzzle: the puzzling steps, the seed, the
// consensus output and the file of the step trees.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/data/criterion.h"
#include "src/common/quartets/quartet_commands.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/base/processor.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"

namespace {

// Runs two modal dialogs, one over svdqOpt, qopt and gSvdqThreads and one over puzOpt, each
// through a handler that answers the dialog's messages. Check boxes and radio groups are copied to
// the options when a control changes, typed numbers when the dialog is validated, and the species
// partition, the thread text and the puzzle file name at OK. The echo functions change the saved
// parameter values first, so that chosen files are named in the command shown. The item numbers
// must agree with the tables in defineQuartetDialogs, which describe the dialogs under the names
// used to open them.
enum SvdqItem : int {
    kSqDefaults = 3,
    kSqAll = 4,
    kSqRandom = 5,
    kSqEvalGroup = 6,
    kSqNquartets = 7,
    kSqPreferAll = 8,
    kSqQFM = 10,
    kSqCurTrees = 11,
    kSqNoTree = 12,
    kSqTreeInfGroup = 13,
    kSqBootstrap = 14,
    kSqNreps = 16,
    kSqSeed = 18,
    kSqSpecies = 19,
    kSqTaxPartition = 20,
    kSqQuartetFile = 21,
    kSqQMC = 22,
    kSqQFMFormat = 23,
    kSqFormatGroup = 24,
    kSqMrpFile = 25,
    kSqTreeFile = 26,
    kSqCoalescent = 28,
    kSqShared = 29,
    kSqGivenRank = 30,
    kSqRankGroup = 31,
    kSqRank = 32,
    kSqAmbigMissing = 34,
    kSqAmbigDistribute = 35,
    kSqAmbigGroup = 36,
    kSqPlus2 = 37,
    kSqShowScores = 38,
    kSqShowSV = 39,
    kSqThreads = 41,
    kSqPhysical = 42,
};

NexObj* taxPartitionList() {
    return getNexObjs()->taxPartitions;
}

// The option holds a name and not a pointer, so the partition is looked up afresh at each call,
// without regard to case. An empty name, "none" and a name that matches no stored partition all
// give null; a partition actually called "none" can therefore not be found here.
NexObj* chosenTaxPartition() {
    const char* name = svdqOpt.taxpartition;
    if (name[0] == '\0' || strcasecmp(name, "none") == 0) return nullptr;
    for (NexObj* p = taxPartitionList(); p != nullptr; p = p->next)
        if (strcasecmp(p->name, name) == 0) return p;
    return nullptr;
}

// The data are tested first, so the tree buffer is not asked about when there are no data.
bool treesInMemory() {
    return activeDataInfo() != nullptr && numTreesInMainBuffer(activeDataInfo()) > 0;
}

int statesOfData() {
    return modelNumStates(activeDataInfo());
}

// Works from the state of the controls, so it must run after they have been set. It changes what
// can be used and leaves the values alone.
void enableSvdqItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    enableDlgItem(ref, kSqCurTrees, treesInMemory());
    const bool partitions = taxPartitionList() != nullptr;
    enableDlgItem(ref, kSqSpecies, partitions);
    // The pop-up needs both a partition to offer and the species box checked.
    enableDlgItem(ref, kSqTaxPartition, partitions && isDlgItemChecked(ref, kSqSpecies));
    enableDlgItem(ref, kSqShowSV, isDlgItemChecked(ref, kSqShowScores));
    // The two format buttons describe the quartets file and are of use just while that file is to
    // be written.
    enableDlgItemList(dialog, isDlgItemChecked(ref, kSqQuartetFile), kSqQMC, kSqQFMFormat, 0);
}

// The file boxes: each asks for its file when checked.
struct FileBox {
    int item;
    // Points into svdqOpt, so a change through the table is a change of the option itself.
    bool* flag;
    // Must have room for kParamLongTextSize characters, the size handleSvdqFileBox writes with.
    char* name;
    // The option's name in the command, by which svdqEcho finds the saved value.
    const char* keyword;
    const char* prompt;
};
// The places of the rows are the indexes 0, 1 and 2 that kSvdqItems passes to handleSvdqFileBox,
// so a change of order here must be made there too.
const FileBox kFileBoxes[] = {
    {kSqQuartetFile, &svdqOpt.saveQrtFile, svdqOpt.qfile, "qfile", "Save quartets information to:"},
    {kSqMrpFile, &svdqOpt.saveMrpFile, svdqOpt.mrpFile, "mrpFile", "Save MRP file to:"},
    {kSqTreeFile, &svdqOpt.saveBtrFile, svdqOpt.treeFile, "treeFile", "Save bootstrap-replicate trees to:"},
};

// The index picks the row of kFileBoxes. The present name is offered as the proposal, and the flag
// says afterwards whether a file is to be written.
int handleSvdqFileBox(DlgInfo* dialog, int item, intptr_t index) {
    const FileBox& box = kFileBoxes[index];
    char path[kPathnameBufferSize] = "";
    dlgSpecifyOptionalFile(dialog, item, box.prompt, box.name, box.flag, path);
    if (*box.flag) {
        // The path is collected in a buffer of its own and copied just when the flag is set, so
        // this step leaves the earlier name in place otherwise. A path longer than the option's
        // buffer is cut to fit.
        std::snprintf(box.name, kParamLongTextSize, "%s", path);
        // The Save dialog asked about replacing an existing file.
        gReplaceFile = true;
    }
    return 0;
}

// Typing a count chooses random quartets; typing replicates checks the
// bootstrap box; typing a rank chooses the given rank.
int handleSvdqTyping(DlgInfo* dialog, int item, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    // Clearing a field changes no choice; the boxes and buttons follow when there is text in it.
    if (isDlgEditTextEmpty(dialog, item)) return 0;
    if (item == kSqNquartets) setDlgRadioGroupValue(ref, kSqEvalGroup, kSvdqEvalRandom);
    if (item == kSqNreps) checkDlgItem(ref, kSqBootstrap, true);
    // Value 2 is the third button of the rank group, kSqGivenRank.
    if (item == kSqRank) setDlgRadioGroupValue(ref, kSqRankGroup, 2);
    return 0;
}

// Divides the logical processors by the threads per core: 16 logical processors with 2 threads per
// core give 8. A count of 0 or less gives 1, and threads per core of 0 or less are taken as 1 to
// avoid dividing by zero. The result goes into the field and reaches the option at OK.
int handlePhysicalProcessors(DlgInfo* dialog, int, intptr_t) {
    int threadsPerCore = 1;
    const int logical = countProcessors(&threadsPerCore);
    setDlgInt(dialog, kSqThreads, logical > 0 ? logical / (threadsPerCore > 0 ? threadsPerCore : 1) : 1);
    return 0;
}

// The echo names the files of the boxes checked, as the typed command
// must, and the rest of the options changed.
void svdqEcho(DlgInfo* dialog) {
    // Emptying the saved value makes it differ from the chosen name, so the option counts as
    // changed even when the same file was used before. The change is made in the dialog's saved
    // values and not in svdqOpt, whose names are still needed.
    for (const FileBox& box : kFileBoxes)
        if (*box.flag)
            if (CmdParam* p = findMatchingCmdParam("SVDQuart", box.keyword, dialog->savedParams))
                if (p->savedValue.text != nullptr) p->savedValue.text[0] = '\0';
    outputMenuCmdEquiv(dialog->savedParams, dialog->commandName, false, 0);
}

// Loads svdqOpt into the controls and takes it back in stages. The 1 returned for a field that
// cannot be read keeps the later steps of the same validation from running.
int svdqHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        // The files must be chosen anew each time the dialog is prepared; their names are kept as
        // proposals. The last flag has no control in this dialog, so nothing here turns it on
        // again.
        svdqOpt.saveQrtFile = svdqOpt.saveMrpFile = svdqOpt.saveBtrFile = svdqOpt.writeFrobD = false;
        return 0;
    case kDlgMsgInit:
        // The order of the buttons fixes the group's values, counted from 0. Most groups store
        // that value in the option unchanged, so changing the order of the buttons would change
        // the meaning of the stored settings.
        initDlgRadioButtonGroup(ref, false, kSqEvalGroup, kSqAll, kSqRandom, 0);
        initDlgRadioButtonGroup(ref, false, kSqTreeInfGroup, kSqQFM, kSqCurTrees, kSqNoTree, 0);
        initDlgRadioButtonGroup(ref, false, kSqFormatGroup, kSqQMC, kSqQFMFormat, 0);
        // The rank group stands for two options: its values 0 and 1 are tree models, while 2 means
        // that the rank is taken from the field.
        initDlgRadioButtonGroup(ref, false, kSqRankGroup, kSqCoalescent, kSqShared, kSqGivenRank, 0);
        initDlgRadioButtonGroup(ref, false, kSqAmbigGroup, kSqAmbigMissing, kSqAmbigDistribute, 0);
        dialog->echoFxn = svdqEcho;
        // The pop-up starts on the partition the option names, and its result is the result of the
        // whole set-up.
        return makeNexObjDlgPopupMenu(dialog, kSqTaxPartition, taxPartitionList(), chosenTaxPartition());
    case kDlgMsgSetControls: {
        setDlgRadioGroupValue(ref, kSqEvalGroup, svdqOpt.evalQuartets);
        setDlgDouble(dialog, kSqNquartets, svdqOpt.nquartets, 12);
        checkDlgItem(ref, kSqPreferAll, svdqOpt.preferAllQ);
        // Without trees in memory there are none to score: QFM instead.
        if (svdqOpt.treeInf == kSvdqTreeInfCurTrees && !treesInMemory()) svdqOpt.treeInf = kSvdqTreeInfQFM;
        setDlgRadioGroupValue(ref, kSqTreeInfGroup, svdqOpt.treeInf);
        checkDlgItem(ref, kSqBootstrap, svdqOpt.bootstrap != kSvdqBootNo);
        setDlgInt(dialog, kSqNreps, svdqOpt.nreps);
        setDlgSeed(dialog, kSqSeed, svdqOpt.seed.w[0], svdqOpt.seed.w[1], svdqOpt.seed.w[2],
                   svdqOpt.seed.w[3]);
        // No separate flag holds the state of this box: it is checked when the option's name finds
        // a stored partition.
        checkDlgItem(ref, kSqSpecies, chosenTaxPartition() != nullptr);
        setDlgRadioGroupValue(ref, kSqFormatGroup, svdqOpt.qformat);
        for (const FileBox& box : kFileBoxes)
            checkDlgItem(ref, box.item, *box.flag);
        // A nonzero forced rank takes precedence over the tree model. With forceRank 10 the third
        // button is chosen and the field shows 10; with forceRank 0 and treemodel 1 the choice is
        // "Shared tree".
        setDlgRadioGroupValue(ref, kSqRankGroup, svdqOpt.forceRank != 0 ? 2 : svdqOpt.treemodel);
        if (svdqOpt.forceRank != 0) setDlgInt(dialog, kSqRank, svdqOpt.forceRank);
        setDlgRadioGroupValue(ref, kSqAmbigGroup, qopt.ambigs);
        checkDlgItem(ref, kSqPlus2, svdqOpt.plus2);
        checkDlgItem(ref, kSqShowScores, svdqOpt.showScores);
        checkDlgItem(ref, kSqShowSV, svdqOpt.showSV);
        // The thread setting is kept as text because it may be the word "auto" as well as a
        // number.
        setDlgEditText(ref, kSqThreads, gSvdqThreads.text);
        // Comes last because it reads the boxes set above.
        enableSvdqItems(dialog);
        return 0;
    }
    case kDlgMsgControlChanged: {
        svdqOpt.evalQuartets = getDlgRadioGroupValue(ref, kSqEvalGroup);
        svdqOpt.preferAllQ = isDlgItemChecked(ref, kSqPreferAll);
        svdqOpt.treeInf = getDlgRadioGroupValue(ref, kSqTreeInfGroup);
        // A multilocus bootstrap stays one while the box stays checked.
        if (!isDlgItemChecked(ref, kSqBootstrap))
            svdqOpt.bootstrap = kSvdqBootNo;
        else if (svdqOpt.bootstrap == kSvdqBootNo)
            svdqOpt.bootstrap = kSvdqBootStandard;
        svdqOpt.qformat = uint8_t(getDlgRadioGroupValue(ref, kSqFormatGroup));
        // Either of the first two buttons stores the tree model and clears the forced rank, which
        // would otherwise win when the controls are next set. The third button changes nothing
        // yet: its rank is stored once the field has been validated.
        const int rank = getDlgRadioGroupValue(ref, kSqRankGroup);
        if (rank < 2) {
            svdqOpt.treemodel = uint8_t(rank);
            svdqOpt.forceRank = 0;
        }
        qopt.ambigs = uint8_t(getDlgRadioGroupValue(ref, kSqAmbigGroup));
        svdqOpt.plus2 = isDlgItemChecked(ref, kSqPlus2);
        svdqOpt.showScores = isDlgItemChecked(ref, kSqShowScores);
        // The box for singular values may still be checked while it is disabled, so the option
        // also depends on the scores being shown.
        svdqOpt.showSV = svdqOpt.showScores && isDlgItemChecked(ref, kSqShowSV);
        enableSvdqItems(dialog);
        return 0;
    }
    case kDlgMsgValidate: {
        double value = 0;
        // The count is required for random quartets. When all quartets are evaluated the field may
        // be empty, which keeps the old count, but a number left in it is still checked and
        // stored.
        if (svdqOpt.evalQuartets == kSvdqEvalRandom || !isDlgEditTextEmpty(dialog, kSqNquartets)) {
            if (readDlgNumberField(dialog, -1, kSqNquartets, "nquartets", false, &value) != 0) return 1;
            svdqOpt.nquartets = value;
        }
        // Without a bootstrap the field is not read, so nothing in it can keep the dialog open and
        // the old number of replicates stays.
        if (svdqOpt.bootstrap != kSvdqBootNo) {
            if (readDlgNumberField(dialog, -1, kSqNreps, "nreps", true, &value) != 0) return 1;
            svdqOpt.nreps = int32_t(value);
        }
        // The seed is read into local words first, so one that cannot be read leaves the stored
        // seed whole.
        uint32_t words[4] = {0, 0, 0, 0};
        bool ok = true;
        getDlgSeed(dialog, kSqSeed, words, &ok);
        if (!ok) return 1;
        for (int i = 0; i < 4; ++i)
            svdqOpt.seed.w[i] = words[i];
        if (getDlgRadioGroupValue(ref, kSqRankGroup) == 2) {
            // The flattening of a quartet has k * k rows and columns for k states, and the largest
            // rank accepted is one less: 15 for 4 states, 3 for 2 states. Four states are assumed
            // when the data give no count.
            const int k = statesOfData() > 0 ? statesOfData() : 4;
            const uint32_t most = uint32_t(k * k - 1);
            if (readDlgNumberField(dialog, -1, kSqRank, "forceRank", true, &value) != 0) return 1;
            // The field reader delivers a number without knowing this limit, which depends on the
            // data, so the range is tested here and the field is refused after the message.
            if (value < 1 || value > most) {
                errorMsg(0, "Rank value must be between 1 and %u.", most);
                return refuseDlgField(dialog, -1, kSqRank);
            }
            svdqOpt.forceRank = int32_t(value);
        }
        char threads[256];
        // The word "auto" is accepted in upper or lower case; other text must be a number. The
        // number read is just a check, since the text itself is stored at OK.
        getDlgText(dialog, kSqThreads, threads);
        if (strcasecmp(threads, "auto") != 0 &&
            readDlgNumberField(dialog, -1, kSqThreads, "nthreads", true, &value) != 0)
            return 1;
        return 0;
    }
    case kDlgMsgOK: {
        // An unchecked species box counts as no partition, whatever row the pop-up shows.
        NexObj* partition =
            isDlgItemChecked(ref, kSqSpecies)
                ? nexObjAtMenuValue(taxPartitionList(), getDlgPopupMenuValue(ref, kSqTaxPartition))
                : nullptr;
        // The name is rewritten just when the choice differs from the partition it already stands
        // for. A name typed as "SPECIES" for a partition "species" thus stays as it was typed, and
        // choosing none leaves an empty name empty.
        if (partition != chosenTaxPartition())
            std::snprintf(svdqOpt.taxpartition, sizeof svdqOpt.taxpartition, "%s",
                          partition != nullptr ? partition->name : "none");
        char threads[256];
        getDlgText(dialog, kSqThreads, threads);
        // Compared without regard to case, so "Auto" in the field leaves a stored "auto" as it is.
        if (strcasecmp(threads, gSvdqThreads.text) != 0)
            std::snprintf(gSvdqThreads.text, sizeof gSvdqThreads.text, "%s", threads);
        return 0;
    }
    default:
        return 0;
    }
}

// Radio groups are listed by the group's item and not by their buttons. The last column is the
// function's argument: the command name for the defaults, the row of kFileBoxes for the three file
// boxes. Rows with a null function are dealt with by svdqHandler alone.
const DlgItemCmd kSvdqItems[] = {
    {kSqDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("SVDQuartets")},
    {kSqEvalGroup, nullptr, 0},
    {kSqNquartets, handleSvdqTyping, 0},
    {kSqPreferAll, nullptr, 0},
    {kSqTreeInfGroup, nullptr, 0},
    {kSqBootstrap, nullptr, 0},
    {kSqNreps, handleSvdqTyping, 0},
    {kSqSeed, nullptr, 0},
    {kSqSpecies, nullptr, 0},
    {kSqTaxPartition, nullptr, 0},
    {kSqQuartetFile, handleSvdqFileBox, 0},
    {kSqFormatGroup, nullptr, 0},
    {kSqMrpFile, handleSvdqFileBox, 1},
    {kSqTreeFile, handleSvdqFileBox, 2},
    {kSqRankGroup, nullptr, 0},
    {kSqRank, handleSvdqTyping, 0},
    {kSqAmbigGroup, nullptr, 0},
    {kSqPlus2, nullptr, 0},
    {kSqShowScores, nullptr, 0},
    {kSqShowSV, nullptr, 0},
    {kSqThreads, nullptr, 0},
    {kSqPhysical, handlePhysicalProcessors, 0},
};

// ---- quartet puzzling ---------------------------------------------------------------

enum PuzzleItem : int {
    // The values are the item numbers of the "Puzzle" table in defineQuartetDialogs. Its items 4,
    // 6 and 8 are fixed labels and need no name here.
    kPzDefaults = 3,
    kPzSteps = 5,
    kPzSeed = 7,
    kPzCutoff = 9,
    kPzApproximate = 10,
    kPzShowTree = 11,
    kPzGroupFreqs = 12,
    kPzSaveTrees = 13,
    kPzTreeFile = 14,
    kPzFileName = 15,
};

// The file the step trees go to when the box is ticked: the remembered name
// until the user chooses another.
char sPuzzleTreeFile[kParamLongTextSize];

// Must be called after sPuzzleTreeFile changes while the controls are on view, since the label
// holds a copy of the text. Nothing is read back from the label.
void showPuzzleTreeFile(DlgInfo* dialog) {
    setDlgStaticText(getDlgRef(dialog), kPzFileName, sPuzzleTreeFile);
}

// The file button asks for the file and, when one is chosen, ticks the box.
int handlePuzzleTreefileButton(DlgInfo* dialog, int, intptr_t) {
    char path[kPathnameBufferSize] = "";
    const char* proposed = sPuzzleTreeFile[0] != '\0' ? sPuzzleTreeFile : kPuzzleDefaultTreeFile;
    // A nonzero result means that no file was chosen; the remembered name, the box and the label
    // then stay as they were.
    if (dlgSpecifyOutputFile(proposed, kSaveDlgText, "Save trees to:", path) != 0) return 0;
    std::snprintf(sPuzzleTreeFile, sizeof sPuzzleTreeFile, "%s", path);
    // The Save dialog asked about replacing an existing file.
    gReplaceFile = true;
    // This sets the control; puzOpt.saveToFile takes its value from the box when the handler is
    // told of a changed control.
    checkDlgItem(getDlgRef(dialog), kPzSaveTrees, true);
    showPuzzleTreeFile(dialog);
    return 0;
}

// The step trees' file is always named in the echo when they are saved,
// since a typed command saves them only to a file it names.
void puzzleEcho(DlgInfo* dialog) {
    // The saved name is emptied so that it differs from the chosen one and treeFile is listed even
    // when the file is the same as before. When no trees are saved the name is left out of this
    // treatment.
    if (puzOpt.saveToFile)
        if (CmdParam* p = findMatchingCmdParam("Puzzle", "treeFile", dialog->savedParams))
            if (p->savedValue.text != nullptr) p->savedValue.text[0] = '\0';
    outputMenuCmdEquiv(dialog->savedParams, dialog->commandName, false, 0);
}

// Keeps the tree file's name in sPuzzleTreeFile while the dialog is open and stores it in puzOpt
// at OK, unlike the check boxes, which reach puzOpt as they change.
int puzzleHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        // Starts from the file of the option, or from the default name when there is none, so the
        // label and the Save dialog have a name to show.
        std::snprintf(sPuzzleTreeFile, sizeof sPuzzleTreeFile, "%s",
                      puzOpt.treeFile[0] != '\0' ? puzOpt.treeFile : kPuzzleDefaultTreeFile);
        return 0;
    case kDlgMsgInit:
        dialog->echoFxn = puzzleEcho;
        // The number of puzzling steps is the first field to type in.
        setActiveTextItem(dialog, kPzSteps);
        return 0;
    case kDlgMsgValuesReplaced:
        // The defaults name no file: the proposed one comes back.
        std::snprintf(sPuzzleTreeFile, sizeof sPuzzleTreeFile, "%s", kPuzzleDefaultTreeFile);
        return 0;
    // Also shows the file name again, which brings the label into line with the buffer after it
    // has been filled or replaced.
    case kDlgMsgSetControls:
        setDlgInt(dialog, kPzSteps, puzOpt.nPuzzles);
        setDlgSeed(dialog, kPzSeed, puzOpt.seed.w[0], puzOpt.seed.w[1], puzOpt.seed.w[2], puzOpt.seed.w[3]);
        setDlgInt(dialog, kPzCutoff, puzOpt.cutoffPct);
        checkDlgItem(ref, kPzApproximate, puzOpt.useApproxLim);
        // Approximate likelihoods matter only to quartets scored by likelihood.
        enableDlgItem(ref, kPzApproximate, currentTraits().likelihoodRun);
        checkDlgItem(ref, kPzShowTree, puzOpt.showTree);
        checkDlgItem(ref, kPzGroupFreqs, puzOpt.grpFreq);
        checkDlgItem(ref, kPzSaveTrees, puzOpt.saveToFile);
        showPuzzleTreeFile(dialog);
        return 0;
    // Just the check boxes are taken here. A number or seed may be half typed at this moment, so
    // these wait for validation.
    case kDlgMsgControlChanged:
        puzOpt.useApproxLim = isDlgItemChecked(ref, kPzApproximate);
        puzOpt.showTree = isDlgItemChecked(ref, kPzShowTree);
        puzOpt.grpFreq = isDlgItemChecked(ref, kPzGroupFreqs);
        puzOpt.saveToFile = isDlgItemChecked(ref, kPzSaveTrees);
        return 0;
    case kDlgMsgValidate: {
        double steps = 0;
        double cutoff = 0;
        if (readDlgNumberField(dialog, -1, kPzSteps, "nPuzzles", true, &steps) != 0) return 1;
        // Zero is a readable number, so it needs a test of its own with its own message.
        if (steps == 0) {
            errorMsg(535, "You must specify a nonzero value for the number of puzzling steps.");
            return refuseDlgField(dialog, -1, kPzSteps);
        }
        // Steps, seed and cutoff are held in local variables until the last check has passed.
        RNGSeed seed{};
        if (!readDlgSeed(dialog, kPzSeed, &seed)) return 1;
        if (readDlgNumberField(dialog, -1, kPzCutoff, "cutoffPct", true, &cutoff) != 0) return 1;
        // Model parameters estimated during puzzling are refused before the
        // dialog closes, while the user can still change the settings.
        bool estimated = false;
        // The question arises just for likelihood scores with data present, and not when the
        // option permits estimation.
        if (currentTraits().likelihoodRun && !puzOpt.allowParEst && activeDataInfo() != nullptr) {
            // A nonzero result means that the question could not be answered; the validation then
            // fails before the value of estimated is looked at.
            if (puzzleEstimatesModelParms(activeDataInfo(), &estimated) != 0) return 1;
            if (estimated) {
                errorMsg(564, "Estimation of model parameters (other than branch lengths) is not allowed "
                              "during quartet puzzling. You should estimate them separately and then fix "
                              "them for the puzzling analysis.");
                return 1;
            }
        }
        // Stored after all the checks, so a refusal over the cutoff or the model leaves the
        // earlier steps, seed and cutoff in puzOpt.
        puzOpt.nPuzzles = int32_t(steps);
        puzOpt.seed = seed;
        puzOpt.cutoffPct = int32_t(cutoff);
        return 0;
    }
    case kDlgMsgOK:
        // The name reaches the option just when trees are to be saved. Choosing a file and then
        // clearing the box leaves the option's earlier file name in place.
        if (puzOpt.saveToFile) std::snprintf(puzOpt.treeFile, sizeof puzOpt.treeFile, "%s", sPuzzleTreeFile);
        return 0;
    default:
        return 0;
    }
}

// The steps and the cutoff share a function that looks after their typed text, while the seed is
// checked at validation. The file name has no row because it is a label and takes no input.
const DlgItemCmd kPuzzleItems[] = {
    {kPzDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Puzzle")},
    {kPzSteps, wholeNumberEntry, 0},
    {kPzSeed, nullptr, 0},
    {kPzCutoff, wholeNumberEntry, 0},
    {kPzApproximate, nullptr, 0},
    {kPzShowTree, nullptr, 0},
    {kPzGroupFreqs, nullptr, 0},
    {kPzSaveTrees, nullptr, 0},
    {kPzTreeFile, handlePuzzleTreefileButton, 0},
};

} // namespace

// Any nonzero result of the dialog is reported as 1, so callers need to tell just 0 from 1. The
// null after the help is where psetDlg passes its panes; this dialog has none.
int puzzleDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("PuzzleDlg", 0);
    return myModalDialog("Puzzle", "Puzzle", puzzleHandler, kPuzzleItems,
                         sizeof kPuzzleItems / sizeof kPuzzleItems[0], kListPuzzle, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

// Gives 0 or 1 in the same way as puzzleDlg and also has no panes. The table's length is computed
// from the array, so a row added to kSvdqItems is passed along without further change.
int svdQuartetsDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("SVDQuartetsDlg", 0);
    return myModalDialog("SVDQuartets", "SVDQuartets", svdqHandler, kSvdqItems,
                         sizeof kSvdqItems / sizeof kSvdqItems[0], kListSVDQuartets, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

// The numbers are written out here and again in the two enums, and nothing checks one against the
// other: moving an item means changing both. A null text marks an item without fixed wording, such
// as an edit field, a radio group or a pop-up.
void defineQuartetDialogs() {
    using K = HlKind;
    // A radio group has an item of its own, numbered after its buttons: group 6 follows buttons 4
    // and 5, and group 13 follows 10 to 12. Its buttons are joined to it by the handler's set-up
    // and not by this table.
    hlDefineDialog("SVDQuartets", {{3, K::PushButton, "Defaults..."},
                                   {4, K::RadioButton, "Evaluate all possible quartets"},
                                   {5, K::RadioButton, "Evaluate random quartets:"},
                                   {6, K::RadioGroup, nullptr},
                                   {7, K::EditText, nullptr},
                                   {8, K::CheckBox, "Evaluate all quartets when there are not more"},
                                   {9, K::StaticText, "Tree inference:"},
                                   {10, K::RadioButton, "QFM quartet assembly"},
                                   {11, K::RadioButton, "Score trees in memory"},
                                   {12, K::RadioButton, "None"},
                                   {13, K::RadioGroup, nullptr},
                                   {14, K::CheckBox, "Perform bootstrap analysis"},
                                   {15, K::StaticText, "Replicates:"},
                                   {16, K::EditText, nullptr},
                                   {17, K::StaticText, "Random number seed:"},
                                   {18, K::EditText, nullptr},
                                   {19, K::CheckBox, "Assign tips to species:"},
                                   {20, K::Popup, nullptr},
                                   {21, K::CheckBox, "Write quartets to file..."},
                                   {22, K::RadioButton, "QMC"},
                                   {23, K::RadioButton, "QFM"},
                                   {24, K::RadioGroup, nullptr},
                                   {25, K::CheckBox, "Write MRP file..."},
                                   {26, K::CheckBox, "Write bootstrap trees..."},
                                   {27, K::StaticText, "Rank:"},
                                   {28, K::RadioButton, "Multispecies coalescent"},
                                   {29, K::RadioButton, "Shared tree"},
                                   {30, K::RadioButton, "Use rank:"},
                                   {31, K::RadioGroup, nullptr},
                                   {32, K::EditText, nullptr},
                                   {33, K::StaticText, "Ambiguities:"},
                                   {34, K::RadioButton, "Treat as missing"},
                                   {35, K::RadioButton, "Distribute"},
                                   {36, K::RadioGroup, nullptr},
                                   {37, K::CheckBox, "Two-sided normalization"},
                                   {38, K::CheckBox, "Show quartet scores"},
                                   {39, K::CheckBox, "Show singular values"},
                                   {40, K::StaticText, "Number of threads:"},
                                   {41, K::EditText, nullptr},
                                   {42, K::PushButton, "Physical processors"}});
    // Item 15 has no text because showPuzzleTreeFile fills it with the name of the tree file while
    // the dialog runs.
    hlDefineDialog("Puzzle", {{3, K::PushButton, "Defaults..."},
                              {4, K::StaticText, "Number of puzzling steps:"},
                              {5, K::EditText, nullptr},
                              {6, K::StaticText, "Random number seed:"},
                              {7, K::EditText, nullptr},
                              {8, K::StaticText, "Show groups with frequency above (%):"},
                              {9, K::EditText, nullptr},
                              {10, K::CheckBox, "Use approximate likelihoods for quartets"},
                              {11, K::CheckBox, "Show consensus tree"},
                              {12, K::CheckBox, "Show table of group frequencies"},
                              {13, K::CheckBox, "Save trees from each puzzling step"},
                              {14, K::PushButton, "Tree File..."},
                              {15, K::StaticText, nullptr}});
}
