// The dialogs of commands on a list of the trees in memory: the tree score
// dialogs (the outputs to produce, the criterion's settings in a nested
// dialog that echoes nothing, the scores saved to a text file) and Show
// Trees.  The echo is the command with its tree list, then the changed
// options after "/".  Each dialog's client data is the command's tree set.
#include <cstdint>

#include <cstdio>

#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/parsimony/pscores.h"
#include "src/common/parsimony/pscores_command.h"
#include "src/common/reports/tree_description.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/base/int_set.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/file_names.h"

namespace {

// The working copy of the score file's name while a dialog is open.
char* sScoreFile = nullptr;

// What the score dialogs share: the tree list and its "All" button, the
// score file's box and "Suppress main display output".
struct ScoreItems {
    // Item numbers differ from dialog to dialog, so the shared functions take them from here.
    // Dialogs without a score file put 0 in saveBox and suppress.
    int list, all, saveBox, suppress;
    // Reaches handleScoreFileBox through the item table's integer parameter; null where there is
    // no score file box.
    const char* prompt;
};

// The shared code fetches this list as getDlgList(dialog, 0), so a dialog must create it before
// any other list.
int createScoreTreeList(DlgInfo* dialog, const ScoreItems& items) {
    return createDlgTreeList(dialog, items.list);
}

// OK only with a tree selected and the scores going somewhere; "All" unless
// every tree is selected.
void enableScoreItems(DlgInfo* dialog, const ScoreItems& items, bool somethingToDo) {
    DlgList* list = getDlgList(dialog, 0);
    // anySelected and allSelected are read from the list just below, so they have to be brought up
    // to date first.
    if (list != nullptr) updateSelectionFlags(list);
    const bool any = list != nullptr && list->anySelected;
    // The caller adds its own condition through somethingToDo. For example, with a tree selected,
    // no file and the display output on, OK still stays off if somethingToDo is false.
    enableDlgItem(getDlgRef(dialog), kDlgItemOK,
                  any && (sfopt.saveToFile || sfopt.displayOut) && somethingToDo);
    enableDlgItem(getDlgRef(dialog), items.all, list != nullptr && !list->allSelected);
    // Suppressing the display makes sense only while the scores go to a file; otherwise they would
    // go nowhere.
    enableDlgItem(getDlgRef(dialog), items.suppress, sfopt.saveToFile);
}

// The selected trees become the score commands' list; the file name is
// taken when the box is checked.  0, or 1 when memory runs out.
int acceptScoreItems(DlgInfo* dialog) {
    // A missing list or tree set is also answered with 1. The tree set is built before the file
    // name is taken, so a failure there leaves the name in sfopt as it was.
    DlgList* list = getDlgList(dialog, 0);
    if (list == nullptr || dlgTreeSet(dialog) == nullptr) return 1;
    if (makeSetFromDlgList(list, dlgTreeSet(dialog), true) != 0) return 1;
    // Changes to the name are made in the working copy, and the setting receives them only at this
    // point.
    if (sfopt.saveToFile) copyPathname(sScoreFile, sfopt.name);
    return 0;
}

// The messages every score dialog answers alike (the score file's working
// name, the trees chosen); -1 for the others.
int sharedScoreMessage(DlgInfo* dialog, int message) {
    // The score handlers call this first and return any result of 0 or more at once, so the
    // messages listed here do not reach their own switch statements. A failure such as 1 is passed
    // on the same way.
    switch (message) {
    case kDlgMsgPrepare:
        return initDlgOptionalFile(&sfopt.saveToFile, &sScoreFile);
    case kDlgMsgValuesReplaced:
        // When the values have been replaced, for instance by defaults, the working name goes back
        // to the default file name as well.
        copyPathname(getDefaultScoreFilename(), sScoreFile);
        return 0;
    case kDlgMsgOK:
        return acceptScoreItems(dialog);
    case kDlgMsgCleanUp:
        // The result is stored back in the static pointer, so that it does not go on holding the
        // address of the released buffer.
        sScoreFile = deallocPathnameBuffer(sScoreFile);
        return 0;
    default:
        return -1;
    }
}

// Common to the kDlgMsgInit step of the three score dialogs: it sets the echo function that writes
// the tree list, then fills the list. The result of creating the list becomes the handler's
// answer.
int initScoreDialog(DlgInfo* dialog, const ScoreItems& items) {
    dialog->echoFxn = dlgTreeListEcho;
    return createScoreTreeList(dialog, items);
}

// The score file's box asks for the file (the parameter is the prompt).
int handleScoreFileBox(DlgInfo* dialog, int item, intptr_t prompt) {
    // The prompt travels as an integer in the item table and is turned back into a pointer here.
    // It must therefore point to text that outlives the dialog, as the string literals in the
    // ScoreItems constants do.
    return dlgSpecifyOptionalFile(dialog, item, reinterpret_cast<const char*>(prompt),
                                  getDefaultScoreFilename(), &sfopt.saveToFile, sScoreFile);
}

// A check box of a score dialog and the option it shows.
struct ScoreBox {
    // One table of these drives both directions, showScoreBoxes and readScoreBoxes, so an option
    // added to a table is shown and read back without further code.
    int item;
    bool* value;
};

// The option boxes, the score file's box and "Suppress main display output".
template <size_t N> void showScoreBoxes(DialogRef ref, const ScoreBox (&boxes)[N], const ScoreItems& items) {
    // The array's length is deduced from the argument, so a table can grow without a separate
    // count to keep in step.
    for (const ScoreBox& b : boxes)
        checkDlgItem(ref, b.item, *b.value);
    checkDlgItem(ref, items.saveBox, sfopt.saveToFile);
    // The box is the opposite of the setting: checked means that displayOut is false.
    checkDlgItem(ref, items.suppress, !sfopt.displayOut);
}

template <size_t N> void readScoreBoxes(DialogRef ref, const ScoreBox (&boxes)[N], const ScoreItems& items) {
    for (const ScoreBox& b : boxes)
        *b.value = isDlgItemChecked(ref, b.item);
    // Display output can be off only while a file is being written. With the box checked and
    // saveToFile on, this gives false || false, so the display is off; with saveToFile off it
    // gives false || true, and the display comes back on.
    sfopt.displayOut = !isDlgItemChecked(ref, items.suppress) || !sfopt.saveToFile;
}

// ---- Parsimony Scores -------------------------------------------------------------------

enum PScoresItem : int {
    // Items 9, 10 and 11 are the buttons of kPsSingleGroup. kPsTL to kPsGfit must stay
    // consecutive, because pscoresHandler enables them by counting from one to the other.
    kPsDefaults = 3,
    kPsOverall = 4,
    kPsKH = 6,
    kPsNonparam = 7,
    kPsRange = 12,
    kPsTL = 14,
    kPsCI = 15,
    kPsRI = 16,
    kPsRC = 17,
    kPsHI = 18,
    kPsGfit = 19,
    kPsAll = 21,
    kPsTrees = 22,
    kPsDetails = 23,
    kPsSort = 24,
    kPsMeans = 25,
    kPsSave = 26,
    kPsSuppress = 27,
    kPsSettings = 28,
    kPsSingleGroup = 30,
};

const ScoreItems kPsItems{kPsTrees, kPsAll, kPsSave, kPsSuppress, "Save parsimony scores to:"};

// The sort box and the radio group are missing on purpose, since pscoresHandler shows and reads
// them itself. A box added here must point to a bool.
const ScoreBox kPsBoxes[] = {{kPsOverall, &pars.overall},
                             {kPsKH, &pars.KHTest},
                             {kPsNonparam, &pars.nonparamTest},
                             {kPsDetails, &pars.testDetails},
                             {kPsRange, &pars.range},
                             {kPsTL, &pars.TL},
                             {kPsCI, &pars.CI},
                             {kPsRI, &pars.RI},
                             {kPsRC, &pars.RC},
                             {kPsHI, &pars.HI},
                             {kPsGfit, &pars.Gfit},
                             {kPsMeans, &pars.means}};

int pscoresHandler(DlgInfo* dialog, int message, intptr_t) {
    // Preparing, replaced values, OK and clean-up end here; the switch below sees only the
    // remaining messages.
    if (const int shared = sharedScoreMessage(dialog, message); shared >= 0) return shared;
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        // Buttons 9 to 11 act as one group whose value is kept in pars.single; the value 0 turns
        // the range box off below.
        initDlgRadioButtonGroup(ref, false, kPsSingleGroup, 9, 10, 11, 0);
        return initScoreDialog(dialog, kPsItems);
    case kDlgMsgSetControls:
        showScoreBoxes(ref, kPsBoxes, kPsItems);
        setDlgRadioGroupValue(ref, kPsSingleGroup, pars.single);
        checkDlgItem(ref, kPsSort, gSortTreesByScore);
        break;
    case kDlgMsgControlChanged:
        readScoreBoxes(ref, kPsBoxes, kPsItems);
        pars.single = getDlgRadioGroupValue(ref, kPsSingleGroup);
        gSortTreesByScore = isDlgItemChecked(ref, kPsSort);
        break;
    default:
        // Leaving here matters: only the two messages that break out of the switch go on to the
        // enabling rules, which rely on settings and selection being current.
        return 0;
    }
    // Enabling after messages 4 and 5.
    DlgList* list = getDlgList(dialog, 0);
    // The tests compare trees with one another, so they need more than one selected row.
    const bool several = list != nullptr && multipleRowsSelected(list);
    enableDlgItemList(dialog, several, kPsKH, kPsNonparam, 0);
    // The details belong to the nonparametric test, so the box follows that option as well as the
    // number of trees.
    enableDlgItem(ref, kPsDetails, several && pars.nonparamTest);
    enableDlgItem(ref, kPsRange, pars.single != 0);
    // Counts through items 14 to 19, the measures from kPsTL to kPsGfit, which are enabled only
    // when overall scores are wanted.
    for (int item = kPsTL; item <= kPsGfit; ++item)
        enableDlgItem(ref, item, pars.overall);
    // A test left checked does not count while only one tree is selected. With one tree, KHTest
    // on, and both overall and single off, tests and measures are both false and OK is disabled.
    const bool tests = several && (pars.KHTest || pars.nonparamTest);
    // A measure needs a place to be reported, overall or for single characters, and also something
    // to report: the length or one of the other measures. With overall on but TL off, the answer
    // rests on haveNonLengthMeasures().
    const bool measures = (pars.overall || pars.single != 0) && (pars.TL || haveNonLengthMeasures());
    enableScoreItems(dialog, kPsItems, tests || measures);
    return 0;
}

// The settings dialog acts on its own; its result is not passed on, so cancelling it leaves this
// dialog open and unaffected.
int handleParsSettingsButton(DlgInfo*, int, intptr_t) {
    psetDlg();
    return 0;
}

// Entries with a null function are controls that pscoresHandler reads for itself. The details,
// range, sort and means boxes have no entry, and none of the enabling rules in that handler tests
// their values.
const DlgItemCmd kPsCommands[] = {
    {kPsDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Parsimony scores")},
    {kPsAll, handleSelectAllButton, 0},
    {kPsTrees, handleDlgTreeList, 0},
    {kPsSave, handleScoreFileBox, reinterpret_cast<intptr_t>(kPsItems.prompt)},
    {kPsSettings, handleParsSettingsButton, 0},
    {kPsOverall, nullptr, 0},
    {kPsKH, nullptr, 0},
    {kPsNonparam, nullptr, 0},
    {kPsSingleGroup, nullptr, 0},
    {kPsSuppress, nullptr, 0},
    {kPsTL, nullptr, 0},
    {kPsCI, nullptr, 0},
    {kPsRI, nullptr, 0},
    {kPsRC, nullptr, 0},
    {kPsHI, nullptr, 0},
    {kPsGfit, nullptr, 0},
};

// ---- Distance Scores ---------------------------------------------------------------------

enum DScoresItem : int {
    // Unlike the parsimony dialog there is no item for defaults, and kDsDesign and kDsExpDist each
    // ask for a file of their own.
    kDsAll = 4,
    kDsTrees = 5,
    kDsSettings = 6,
    kDsSave = 7,
    kDsSuppress = 8,
    kDsLsDetails = 9,
    kDsDesign = 10,
    kDsExpDist = 11,
};

const ScoreItems kDsItems{kDsTrees, kDsAll, kDsSave, kDsSuppress, "Save distance scores to:"};
// The design matrix and expected distance boxes are not listed, because their flags are tied to
// file names and are handled through dlgSpecifyOptionalFile.
const ScoreBox kDsBoxes[] = {{kDsLsDetails, &dist.lsDetails}};
// Like sScoreFile, these are working copies that exist from kDlgMsgPrepare to kDlgMsgCleanUp, and
// their names reach the distance settings at OK.
char* sDesignFile = nullptr;
char* sExpDistFile = nullptr;

// This handler looks at a message twice: first for its two extra files, then through
// sharedScoreMessage. The first switch therefore breaks rather than returns, or the score file and
// the tree list would be skipped.
int dscoresHandler(DlgInfo* dialog, int message, intptr_t) {
    // The design matrix's and the expected distances' files first.
    switch (message) {
    case kDlgMsgPrepare:
        // If either buffer cannot be set up the handler answers 1 at once, without going on to
        // prepare the score file.
        if (initDlgOptionalFile(&dist.pref_writeDsgn, &sDesignFile) != 0 ||
            initDlgOptionalFile(&dist.pref_writeExpD, &sExpDistFile) != 0)
            return 1;
        break;
    case kDlgMsgOK:
        // A name is taken only for a file that is to be written, so an unchecked box leaves the
        // earlier name in the settings.
        if (dist.pref_writeDsgn) copyPathname(sDesignFile, dist.designFile);
        if (dist.pref_writeExpD) copyPathname(sExpDistFile, dist.expDistFile);
        break;
    case kDlgMsgCleanUp:
        sDesignFile = deallocPathnameBuffer(sDesignFile);
        sExpDistFile = deallocPathnameBuffer(sExpDistFile);
        break;
    default:
        break;
    }
    if (const int shared = sharedScoreMessage(dialog, message); shared >= 0) return shared;
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        return initScoreDialog(dialog, kDsItems);
    case kDlgMsgSetControls:
        showScoreBoxes(ref, kDsBoxes, kDsItems);
        checkDlgItem(ref, kDsDesign, dist.pref_writeDsgn);
        checkDlgItem(ref, kDsExpDist, dist.pref_writeExpD);
        break;
    case kDlgMsgControlChanged:
        // Only the table's box and the suppress box are read here; the flags of the two matrix
        // files are passed by address to dlgSpecifyOptionalFile when their boxes are used.
        readScoreBoxes(ref, kDsBoxes, kDsItems);
        break;
    default:
        return 0;
    }
    // Distance scores need no further option to be worth running, so OK depends just on the tree
    // selection and the output.
    enableScoreItems(dialog, kDsItems, true);
    return 0;
}

// Works as handleScoreFileBox does, but with its own prompt, suggested file name, flag and working
// copy. The name put in sDesignFile is copied to the settings at OK.
int handleDesignMatrixItem(DlgInfo* dialog, int item, intptr_t) {
    return dlgSpecifyOptionalFile(dialog, item, "Save design matrix to:", "design_matrix.txt",
                                  &dist.pref_writeDsgn, sDesignFile);
}
int handleExpDistMatrixItem(DlgInfo* dialog, int item, intptr_t) {
    return dlgSpecifyOptionalFile(dialog, item, "Save expected distances to:", "expected_distances.txt",
                                  &dist.pref_writeExpD, sExpDistFile);
}
int handleDistSettingsButton(DlgInfo*, int, intptr_t) {
    dsetDlg();
    return 0;
}

// The least-squares details box has no entry: nothing else in the dialog depends on it, and its
// value is read with the other controls.
const DlgItemCmd kDsCommands[] = {
    {kDsAll, handleSelectAllButton, 0},
    {kDsTrees, handleDlgTreeList, 0},
    {kDsSettings, handleDistSettingsButton, 0},
    {kDsSave, handleScoreFileBox, reinterpret_cast<intptr_t>(kDsItems.prompt)},
    {kDsDesign, handleDesignMatrixItem, 0},
    {kDsExpDist, handleExpDistMatrixItem, 0},
    {kDsSuppress, nullptr, 0},
};

// ---- Likelihood Scores -------------------------------------------------------------------

enum LScoresItem : int {
    // Item 9 has no constant, as the code does not address it. The handler names its items one by
    // one, so this numbering need not have unbroken ranges.
    kLsAll = 4,
    kLsTrees = 5,
    kLsSettings = 6,
    kLsSort = 7,
    kLsUnconstr = 8,
    kLsAIC = 10,
    kLsAICc = 11,
    kLsBIC = 12,
    kLsSiteLikes = 13,
    kLsCategLikes = 14,
    kLsStoreAsWts = 15,
    kLsSave = 16,
    kLsSuppress = 17,
    kLsTopologyTests = 18,
};

const ScoreItems kLsItems{kLsTrees, kLsAll, kLsSave, kLsSuppress, "Save likelihood scores to:"};

// The sort option is the same global that the parsimony dialog uses, so a change made in one
// dialog shows up in the other.
const ScoreBox kLsBoxes[] = {{kLsSort, &gSortTreesByScore},
                             {kLsUnconstr, &lscOpt.unconstr},
                             {kLsAIC, &lscOpt.AIC},
                             {kLsAICc, &lscOpt.AICc},
                             {kLsBIC, &lscOpt.BIC},
                             {kLsSiteLikes, &lscOpt.siteLikes},
                             {kLsCategLikes, &lscOpt.categLikes},
                             {kLsStoreAsWts, &lscOpt.storeAsWts}};

int lscoresHandler(DlgInfo* dialog, int message, intptr_t) {
    if (const int shared = sharedScoreMessage(dialog, message); shared >= 0) return shared;
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        return initScoreDialog(dialog, kLsItems);
    case kDlgMsgSetControls:
        showScoreBoxes(ref, kLsBoxes, kLsItems);
        break;
    case kDlgMsgControlChanged:
        readScoreBoxes(ref, kLsBoxes, kLsItems);
        break;
    default:
        return 0;
    }
    // Under the parsimony approximation the items below that concern site likelihoods, weights,
    // the score file and the topology tests are switched off.
    const bool exact = !lscOpt.parsApprox;
    // Category likelihoods also depend on the site likelihoods being asked for, so this box has a
    // rule of its own.
    enableDlgItem(ref, kLsCategLikes, lscOpt.siteLikes && exact);
    enableDlgItemList(dialog, exact, kLsSiteLikes, kLsStoreAsWts, kLsSave, kLsTopologyTests, 0);
    enableScoreItems(dialog, kLsItems, true);
    // This must come after enableScoreItems, which sets the same item from saveToFile alone. With
    // a file chosen and parsApprox on, that call enables the box and this line disables it again.
    enableDlgItem(ref, kLsSuppress, sfopt.saveToFile && exact);
    return 0;
}

int handleLSettingsButton(DlgInfo*, int, intptr_t) {
    lsetDlg();
    return 0;
}

// ---- Likelihood-based topology tests --------------------------------------------------------

enum TopologyTestItem : int {
    // kTtRELL to kTtSeed, 16 to 20, are enabled as one run that takes in the unnamed items 17 and
    // 19, so an unrelated control must not be numbered between them.
    kTtDefaults = 3,
    kTtKH = 4,
    kTtNullLabel = 5,
    kTtNullGroup = 8,
    kTtTailLabel = 9,
    kTtTailGroup = 12,
    kTtSH = 14,
    kTtAU = 15,
    kTtRELL = 16,
    kTtReps = 18,
    kTtSeed = 20,
};

// The boxes and radio groups are written to lscOpt as soon as they change, whereas the replicate
// count and the seed are typed values and wait for kDlgMsgValidate.
int skhTestHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kTtNullGroup, 6, 7, 0);
        initDlgRadioButtonGroup(ref, false, kTtTailGroup, 10, 11, 0);
        setDlgSeed(dialog, kTtSeed, lscOpt.seed.w[0], lscOpt.seed.w[1], lscOpt.seed.w[2], lscOpt.seed.w[3]);
        return 0;
    case kDlgMsgSetControls:
        checkDlgItem(ref, kTtKH, lscOpt.KHTest != kKHTestNone);
        checkDlgItem(ref, kTtSH, lscOpt.SHTest);
        checkDlgItem(ref, kTtAU, lscOpt.AUTest);
        checkDlgItem(ref, kTtRELL, lscOpt.RELL);
        // The group's values lie one below those of KHTest: a group value of 1 is stored as 2 and
        // shown as 1 again. With no KH test there is nothing to subtract from, so the group shows
        // 0.
        setDlgRadioGroupValue(ref, kTtNullGroup, lscOpt.KHTest == kKHTestNone ? 0 : lscOpt.KHTest - 1);
        setDlgRadioGroupValue(ref, kTtTailGroup, lscOpt.tailKH);
        setDlgInt(dialog, kTtReps, lscOpt.bootReps);
        setActiveTextItem(dialog, kTtReps);
        break;
    case kDlgMsgControlChanged:
        // One setting holds both the box and the group, so unchecking the box also drops the
        // chosen null distribution; the group is read only while the box is checked.
        lscOpt.KHTest =
            isDlgItemChecked(ref, kTtKH) ? getDlgRadioGroupValue(ref, kTtNullGroup) + 1 : kKHTestNone;
        lscOpt.SHTest = isDlgItemChecked(ref, kTtSH);
        lscOpt.AUTest = isDlgItemChecked(ref, kTtAU);
        lscOpt.RELL = isDlgItemChecked(ref, kTtRELL);
        lscOpt.tailKH = getDlgRadioGroupValue(ref, kTtTailGroup);
        break;
    case kDlgMsgValidate: {
        bool ok = false;
        // Both fields are read into local variables first, so that a refused entry leaves seed and
        // count in lscOpt as they were.
        uint32_t seed[4] = {};
        getDlgSeed(dialog, kTtSeed, seed, &ok);
        if (!ok) return 1;
        double reps = 0;
        if (readDlgNumberField(dialog, -1, kTtReps, "bootReps", true, &reps) != 0) return 1;
        // The field can hold a readable number that is still too small: 0 is refused with a
        // message, 1 is accepted.
        if (reps < 1) {
            char text[kDlgTextSize];
            errMsgBadParamValue("bootReps", getDlgText(dialog, kTtReps, text),
                                "The value must be at least 1.");
            return refuseDlgField(dialog, -1, kTtReps);
        }
        // Reached only when seed and count have both passed, so the two settings change together.
        for (int w = 0; w < 4; ++w)
            lscOpt.seed.w[w] = seed[w];
        lscOpt.bootReps = int32_t(reps);
        return 0;
    }
    default:
        return 0;
    }
    // The null distribution and the tails belong to the KH test, so their labels and groups follow
    // its box.
    const bool kh = lscOpt.KHTest != kKHTestNone;
    enableDlgItemList(dialog, kh, kTtNullLabel, kTtNullGroup, kTtTailLabel, kTtTailGroup, 0);
    // Replicates and seed matter only to methods that resample. A KH test with another null
    // distribution, and neither SH nor AU, leaves items 16 to 20 disabled.
    const bool resampling = lscOpt.KHTest == kKHTestBootstrap || lscOpt.SHTest || lscOpt.AUTest;
    for (int item = kTtRELL; item <= kTtSeed; ++item)
        enableDlgItem(ref, item, resampling);
    return 0;
}

// The replicate field has an entry function, while its lower limit is checked at validation. The
// tail group has no entry, as no enabling rule depends on it.
const DlgItemCmd kTtCommands[] = {
    {kTtDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Topology-test")},
    {kTtReps, wholeNumberEntry, 0},
    {kTtKH, nullptr, 0},
    {kTtNullGroup, nullptr, 0},
    {kTtSH, nullptr, 0},
    {kTtAU, nullptr, 0},
    {kTtRELL, nullptr, 0},
};

// Opened as a nested dialog with no command name, no option list (-1) and no tree set, because its
// handler writes straight into the likelihood settings.
int handleTopolTestsButton(DlgInfo*, int, intptr_t) {
    const DlgHelpInfo help = setDlgHelpInfo("SKHTestsDlg", 21);
    myModalDialog("SKHTests", nullptr, skhTestHandler, kTtCommands,
                  sizeof kTtCommands / sizeof kTtCommands[0], -1, 0, kDlgItemOK, kDlgItemCancel, &help,
                  nullptr, 0, 0, nullptr);
    return 0;
}

// The site likelihood box is listed because the category likelihood box depends on it. Most of the
// plain option boxes have no entry and are read together by readScoreBoxes.
const DlgItemCmd kLsCommands[] = {
    {kLsAll, handleSelectAllButton, 0},
    {kLsTrees, handleDlgTreeList, 0},
    {kLsSave, handleScoreFileBox, reinterpret_cast<intptr_t>(kLsItems.prompt)},
    {kLsSettings, handleLSettingsButton, 0},
    {kLsTopologyTests, handleTopolTestsButton, 0},
    {kLsSiteLikes, nullptr, 0},
    {kLsSuppress, nullptr, 0},
};

// ---- Show Trees ------------------------------------------------------------------------

enum ShowTreesItem : int { kStAll = 3, kStTrees = 4, kStRooting = 5, kStDrawing = 6, kStUserBrLens = 7 };

// Only the list and the "All" button exist in this dialog. Do not hand this constant to
// enableScoreItems or showScoreBoxes, which would address item 0.
const ScoreItems kStItems{kStTrees, kStAll, 0, 0, nullptr};

int showTreesHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        dialog->echoFxn = dlgTreeListEcho;
        // Rooting options have a use only for unrooted trees, so the button is off when the trees
        // are already rooted. This is decided once, when the dialog opens.
        enableDlgItem(ref, kStRooting, !areTreesRooted(nullptr));
        return createScoreTreeList(dialog, kStItems);
    case kDlgMsgSetControls:
        checkDlgItem(ref, kStUserBrLens, treeDraw.userBrLens);
        break;
    case kDlgMsgControlChanged:
        treeDraw.userBrLens = isDlgItemChecked(ref, kStUserBrLens);
        break;
    case kDlgMsgOK:
        return acceptScoreItems(dialog);
    default:
        return 0;
    }
    DlgList* list = getDlgList(dialog, 0);
    // The flags are refreshed here as in enableScoreItems, but OK needs nothing more than a
    // selected tree, since no output destination is involved.
    if (list != nullptr) updateSelectionFlags(list);
    enableDlgItem(ref, kDlgItemOK, list != nullptr && list->anySelected);
    enableDlgItem(ref, kStAll, list != nullptr && !list->allSelected);
    return 0;
}

// The user-branch-length box has no entry; its value is read by showTreesHandler with the other
// changes.
const DlgItemCmd kStCommands[] = {
    {kStAll, handleSelectAllButton, 0},
    {kStTrees, handleDlgTreeList, 0},
    {kStRooting, handleRootingButton, 0},
    {kStDrawing, handleTreeDrawOptsButton, 0},
};

// ---- Describe Trees --------------------------------------------------------------------

enum DescribeItem : int {
    // Items 10 to 12 and 15 to 17 have no constants and appear as numbers in kDtFlags and
    // kDtCommands; renumbering the dialog means changing those tables too.
    kDtDefaults = 3,
    kDtAll = 5,
    kDtTrees = 6,
    kDtRooting = 7,
    kDtDrawing = 8,
    kDtBrLens = 9,
    kDtTerminal = 13,
    kDtInternal = 14,
    kDtHomoplasy = 18,
    kDtCladogram = 20,
    kDtPhylogram = 21,
    kDtLabelNode = 22,
};

// The boxes that map one to one onto a flag.
const struct {
    // The other boxes cannot be listed: brLens is a number, two pairs of boxes share one option
    // each, and the node-label box is handled separately in the handler.
    int item;
    bool* flag;
} kDtFlags[] = {{10, &describe.chgList},  {11, &describe.diagnose}, {12, &describe.apoList},
                {15, &describe.mprSets},  {16, &describe.fValue},   {17, &describe.patristic},
                {18, &describe.homoplasy}};

// Two boxes as the bits of a none/first/second/Both option.
int32_t bothBits(DialogRef ref, int first, int second) {
    // The first box gives 1 and the second gives 2: only the second checked is 2, both are 1 | 2 =
    // 3, neither is 0. The handler tests the same bits when it shows the boxes.
    return (isDlgItemChecked(ref, first) ? 1 : 0) | (isDlgItemChecked(ref, second) ? 2 : 0);
}

// On a change, bit 0 of the argument decides how much is read: an argument of 2 updates the plot
// option alone, while 1 or 3 updates all of the options.
int describeTreesHandler(DlgInfo* dialog, int message, intptr_t argument) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        dialog->echoFxn = dlgTreeListEcho;
        enableDlgItem(ref, kDtRooting, !areTreesRooted(nullptr));
        // With only user branch lengths to describe, nothing is reconstructed.
        for (int item = kDtBrLens + 1; item <= kDtHomoplasy; ++item)
            enableDlgItem(ref, item, !mustUseUserBranchLens());
        return createScoreTreeList(dialog, ScoreItems{kDtTrees, kDtAll, 0, 0, nullptr});
    case kDlgMsgSetControls:
        // Any nonzero value of brLens is shown as checked, although reading the box back can store
        // only 1 or 0.
        checkDlgItem(ref, kDtBrLens, describe.brLens != 0);
        for (const auto& f : kDtFlags)
            checkDlgItem(ref, f.item, *f.flag);
        checkDlgItem(ref, kDtTerminal, (describe.xout & 1) != 0);
        checkDlgItem(ref, kDtInternal, (describe.xout & 2) != 0);
        checkDlgItem(ref, kDtCladogram, (describe.plot & 1) != 0);
        checkDlgItem(ref, kDtPhylogram, (describe.plot & 2) != 0);
        checkDlgItem(ref, kDtLabelNode, describe.labelNode);
        break;
    case kDlgMsgControlChanged:
        describe.plot = bothBits(ref, kDtCladogram, kDtPhylogram);
        if ((argument & 1) != 0) {
            // A sums-only table shown checked becomes the full table.
            describe.brLens = isDlgItemChecked(ref, kDtBrLens) ? 1 : 0;
            for (const auto& f : kDtFlags)
                *f.flag = isDlgItemChecked(ref, f.item);
            describe.xout = bothBits(ref, kDtTerminal, kDtInternal);
            describe.labelNode = isDlgItemChecked(ref, kDtLabelNode);
        }
        break;
    case kDlgMsgOK: {
        DlgList* list = getDlgList(dialog, 0);
        // The handler answers 1 both for a missing list and for a tree set that could not be
        // built.
        return list == nullptr || makeSetFromDlgList(list, dlgTreeSet(dialog), true) != 0 ? 1 : 0;
    }
    default:
        return 0;
    }
    // Node labels need a drawn tree, so the box is on if either plot is checked. The boxes
    // themselves are read here, which holds for both messages that arrive at this point.
    enableDlgItem(ref, kDtLabelNode, bothBits(ref, kDtCladogram, kDtPhylogram) != 0);
    DlgList* list = getDlgList(dialog, 0);
    if (list != nullptr) updateSelectionFlags(list);
    enableDlgItem(ref, kDlgItemOK, list != nullptr && list->anySelected);
    enableDlgItem(ref, kDtAll, list != nullptr && !list->allSelected);
    return 0;
}

// The drawing and rooting buttons use the same functions as in Show Trees, so options set there
// are common to both dialogs.
const DlgItemCmd kDtCommands[] = {
    {kDtDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Tree description")},
    {kDtAll, handleSelectAllButton, 0},
    {kDtTrees, handleDlgTreeList, 0},
    {kDtRooting, handleRootingButton, 0},
    {kDtDrawing, handleTreeDrawOptsButton, 0},
    {9, nullptr, 0},
    {10, nullptr, 0},
    {11, nullptr, 0},
    {12, nullptr, 0},
    {kDtTerminal, nullptr, 0},
    {kDtInternal, nullptr, 0},
    {15, nullptr, 0},
    {16, nullptr, 0},
    {17, nullptr, 0},
    {kDtHomoplasy, nullptr, 0},
    {kDtCladogram, nullptr, 0},
    {kDtPhylogram, nullptr, 0},
    {kDtLabelNode, nullptr, 0},
};

} // namespace

int describeTreesDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("DescribeTrees", 24);
    // The last argument is what dlgTreeSet returns in the handler. Show Trees passes the same set,
    // so the trees accepted in either dialog replace those of the other.
    return myModalDialog("DescribeTrees", "DescribeTrees", describeTreesHandler, kDtCommands,
                         sizeof kDtCommands / sizeof kDtCommands[0], kListDescribeTrees, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, &gTreeSets[kTreeSetDescribe]);
}

int showTreesDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("ShowTrees", 8);
    return myModalDialog("ShowTrees", "ShowTrees", showTreesHandler, kStCommands,
                         sizeof kStCommands / sizeof kStCommands[0], kListShowTrees, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, &gTreeSets[kTreeSetDescribe]);
}

int dScoresDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("DScores", 12);
    // The three score dialogs share kTreeSetScores, so a selection accepted in one is also the
    // tree set handed to the next.
    return myModalDialog("DScores", "DScores", dscoresHandler, kDsCommands,
                         sizeof kDsCommands / sizeof kDsCommands[0], kListDScores, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, &gTreeSets[kTreeSetScores]);
}

int lscoresDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("LScoresDlg", 19);
    // With one model defined the command reads the likelihood settings too,
    // so that what the nested settings dialog changes is in the echo.
    const int list = countModels() == 1 ? kListLScoresOneModel : kListLScores;
    // Besides the option list, chosen when the dialog opens, the call follows the same pattern as
    // the other score dialogs; the item count comes from the table's size and needs no upkeep.
    return myModalDialog("LScores", "LScores", lscoresHandler, kLsCommands,
                         sizeof kLsCommands / sizeof kLsCommands[0], list, 1, kDlgItemOK, kDlgItemCancel,
                         &help, nullptr, 0, 0, &gTreeSets[kTreeSetScores]);
}

int pscoresDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("PScoresDlg", 29);
    // The handler and the item table must belong together, as both use the PScoresItem numbers.
    return myModalDialog("PScores", "PScores", pscoresHandler, kPsCommands,
                         sizeof kPsCommands / sizeof kPsCommands[0], kListPScores, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, &gTreeSets[kTreeSetScores]);
}
