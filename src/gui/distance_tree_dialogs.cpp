// The dialogs of the distance commands: neighbor joining (with BioNJ and
// the constraint the joins must respect) or UPGMA, how ties are broken, what
// is shown and the tree file (the echo names the method chosen); the star
// decomposition's ties; and the Save dialog of the distance matrix with its
// format and the options of the file written.
#include <cstdint>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/show_dist.h"
#include "src/common/search/clustering_command.h"
#include "src/common/search/constraints.h"
#include "src/common/search/search_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/option_listing.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"

namespace {

// These numbers must match the item numbers that defineDistanceTreeDialogs gives "NJ_UPGMA". The
// gaps at 10 and 14 are static texts there, which the code never addresses.
enum ClusterItem : int {
    kNjDefaults = 3,
    kNjNJ = 4,
    kNjUPGMA = 5,
    kNjMethodGroup = 6,
    kNjBioNJ = 7,
    kNjEnforce = 8,
    kNjConstraint = 9,
    kNjSystematic = 11,
    kNjRandom = 12,
    kNjTiesGroup = 13,
    kNjSeed = 15,
    kNjShowTree = 16,
    kNjBrLens = 17,
    kNjTreeFile = 18,
    kNjDistances = 19,
};

// What the dialog opened with: Cancel puts the method back, and UPGMA keeps
// the constraint setting it cannot use.
struct ClusterOpening {
    // Taken from gClusterUPGMAChosen at Init. Cancel restores it, and so does OK when the dialog
    // served a resampling command.
    bool upgma;
    // Put back into srch.enforce on OK if UPGMA ended up chosen, undoing ticks made while NJ was
    // selected.
    bool enforce;
} sNjOpening{};
// The tree file's working name while the dialog is open.
char* sNjTreeFile = nullptr;

// Opened for the replicates of a bootstrap or jackknife analysis: the
// method and its options are those of the replicates, ties are broken by
// the resampling's own generator, nothing is shown or written per tree, and
// the echo is the resampling command (its options as its own dialog left
// them) with these options after a "/".
struct ClusterResampling {
    // True only while clusterResamplingDlg is running clusterDlg; the handler and
    // enableClusterItems branch on it.
    bool active;
    CmdParamList* held; // the resampling command's options, saved when its dialog opened
    const char* command;
} sNjResampling{};

// Works from the globals, not from the controls, so a caller must store a changed choice before
// calling. The constraint box needs NJ and at least one defined constraint; the pop-up also needs
// the box to be on.
void enableClusterItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool nj = !gClusterUPGMAChosen;
    const bool constraints = firstConstraint() != nullptr;
    enableDlgItem(ref, kNjBioNJ, nj);
    enableDlgItem(ref, kNjEnforce, nj && constraints);
    enableDlgItem(ref, kNjConstraint, nj && constraints && srch.enforce);
    const bool single = !sNjResampling.active;
    // These six items concern a single tree's ties and output. They are greyed for replicates,
    // whose ties are broken by the resampling's generator and whose trees are not shown.
    enableDlgItemList(dialog, single, kNjSystematic, kNjRandom, kNjSeed, kNjShowTree, kNjBrLens, kNjTreeFile,
                      0);
}

// Installed as the dialog's echo function at Init in resampling mode. The order matters: the first
// call writes the resampling command with its held options, and the second passes no command name
// because it only continues that line after the slash.
void outputDlgNJBootjackCmd(DlgInfo* dialog) {
    outputMenuCmdEquiv(sNjResampling.held, sNjResampling.command, true, 0);
    outputMenuCmdEquiv(dialog->savedParams, nullptr, false, '/');
}

// Typing a seed asks for random ties (the parameter is the ties' radio
// group); the seed (one number or four joined by colons) is read on OK.
int handleTieSeedItem(DlgInfo* dialog, int item, intptr_t tiesGroup) {
    // An empty field leaves the ties choice alone, so clearing the seed does not switch a
    // systematic choice to random.
    if (!isDlgEditTextEmpty(dialog, item))
        setDlgRadioGroupValue(getDlgRef(dialog), int(tiesGroup), kTiesRandom);
    return 0;
}

// Most choices go into the globals as soon as a control changes, so that enabling can follow them.
// Validate then reads the constraint and the seed and returns 1 to refuse, while OK and Cancel
// settle which values are kept or put back.
int clusterHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        // The working name is set up here and released at CleanUp. Edits go to this copy, so
        // gTreefileName stays untouched until OK.
        return initDlgOptionalFile(&clust.writeTreeFile, &sNjTreeFile);
    case kDlgMsgInit:
        // This must come before the resampling branch below overwrites gClusterUPGMAChosen;
        // otherwise OK and Cancel would restore the replicates' method into the NJ command's
        // setting.
        sNjOpening = {gClusterUPGMAChosen, srch.enforce};
        if (sNjResampling.active) {
            // The global is borrowed for the replicates' method, so the rest of the handler needs
            // just one variable. A search other than kBtjkUPGMA opens the dialog with neighbor
            // joining selected.
            gClusterUPGMAChosen = btjkOpt.search == kBtjkUPGMA;
            setDlgFlags(dialog, kDlgFlagSlashOptions);
            dialog->echoFxn = outputDlgNJBootjackCmd;
        }
        // A group's value is the zero-based position in this button list: NJ is 0 and UPGMA is 1,
        // which the tests against 1 further down rely on. Reordering the buttons would swap the
        // methods.
        initDlgRadioButtonGroup(ref, false, kNjMethodGroup, kNjNJ, kNjUPGMA, 0);
        initDlgRadioButtonGroup(ref, false, kNjTiesGroup, kNjSystematic, kNjRandom, 0);
        if (installConstraintsMenu(dialog, kNjConstraint, getActiveConstraint()) != 0) return 1;
        selectDlgTextItem(ref, kNjSeed);
        return 0;
    case kDlgMsgValuesReplaced:
        // When the dialog's values are replaced as a whole, the working name is made anew from the
        // default rather than kept from an earlier choice.
        makeDefaultTreefileName(sNjTreeFile);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kNjMethodGroup, gClusterUPGMAChosen ? 1 : 0);
        // Replicates show random ties whatever clust.breakTies holds; the stored value is not
        // changed by showing this.
        setDlgRadioGroupValue(ref, kNjTiesGroup, sNjResampling.active ? int(kTiesRandom) : clust.breakTies);
        setDlgSeed(dialog, kNjSeed, clust.tieSeed.w[0], clust.tieSeed.w[1], clust.tieSeed.w[2],
                   clust.tieSeed.w[3]);
        checkDlgItem(ref, kNjBioNJ, clust.BioNJ);
        // Under UPGMA the box appears unticked even if srch.enforce is set, because the constraint
        // cannot be used with that method.
        checkDlgItem(ref, kNjEnforce, !gClusterUPGMAChosen && srch.enforce);
        // Shown unticked for replicates, while clust.showTree itself keeps the NJ command's
        // choice; the branch lengths box below works the same way.
        checkDlgItem(ref, kNjShowTree, clust.showTree && !sNjResampling.active);
        checkDlgItem(ref, kNjBrLens, clust.brLens && !sNjResampling.active);
        checkDlgItem(ref, kNjTreeFile, clust.writeTreeFile);
        enableClusterItems(dialog);
        return 0;
    case kDlgMsgControlChanged:
        // The method is read first because the next test and enableClusterItems depend on it.
        gClusterUPGMAChosen = getDlgRadioGroupValue(ref, kNjMethodGroup) == 1;
        // Under UPGMA these two boxes are disabled and do not show a choice of the user, so the
        // stored values are left as they are.
        if (!gClusterUPGMAChosen) {
            clust.BioNJ = isDlgItemChecked(ref, kNjBioNJ);
            srch.enforce = isDlgItemChecked(ref, kNjEnforce);
        }
        // In resampling mode these controls display forced values; reading them back would
        // overwrite the NJ command's own settings. The tree file box is absent here because
        // handleNjTreeFileBox passes its flag on directly.
        if (!sNjResampling.active) {
            clust.breakTies = getDlgRadioGroupValue(ref, kNjTiesGroup);
            clust.showTree = isDlgItemChecked(ref, kNjShowTree);
            clust.brLens = isDlgItemChecked(ref, kNjBrLens);
        }
        enableClusterItems(dialog);
        return 0;
    case kDlgMsgValidate: {
        // The constraint matters only if the joins will respect it, so UPGMA or an unticked box
        // skips both the choice and the type check.
        if (!gClusterUPGMAChosen && srch.enforce) {
            ConstraintDef* def = firstConstraint();
            // Menu positions count from 1 along the linked list. With position 3 the loop steps at
            // p = 3 and p = 2 and stops on the third definition; position 1 keeps the first.
            // Running off the end gives null, and the active constraint then stays as it was.
            for (int p = getDlgPopupMenuValue(ref, kNjConstraint); def != nullptr && p > 1; --p)
                def = def->next;
            if (def != nullptr) setActiveConstraint(def);
            // Tested after the chosen definition has become active, so the check applies to the
            // new choice. A convexity constraint is refused and the dialog does not accept OK.
            if (activeConstraintType() == int32_t(kConConvexity)) {
                errorMsg(554, kMsg554, "neighbor-joining");
                return 1;
            }
        }
        // The seed is read only when it will be used: systematic ties ignore the field, and
        // replicates take their random numbers from the resampling. An unreadable seed refuses OK.
        if (!sNjResampling.active && clust.breakTies == kTiesRandom &&
            !readDlgSeed(dialog, kNjSeed, &clust.tieSeed))
            return 1;
        return 0;
    }
    case kDlgMsgOK:
        // This branch returns early, so in resampling mode no command name is set and neither the
        // seed nor the tree file name is touched.
        if (sNjResampling.active) {
            // The method is the replicates'; the NJ command keeps its own.
            btjkOpt.search = gClusterUPGMAChosen ? kBtjkUPGMA : kBtjkNJ;
            if (gClusterUPGMAChosen) srch.enforce = sNjOpening.enforce;
            // Must follow the assignment to btjkOpt.search, which reads the borrowed global. For
            // example, if the NJ command stood at neighbor joining and the user picks UPGMA here,
            // the search becomes kBtjkUPGMA and the global returns to false.
            gClusterUPGMAChosen = sNjOpening.upgma;
            return 0;
        }
        // clusterDlg opens the dialog under the name "NJ"; this replaces it so that the echoed
        // command matches the method chosen.
        dialog->commandName = gClusterUPGMAChosen ? "UPGMA" : "NJ";
        if (gClusterUPGMAChosen) srch.enforce = sNjOpening.enforce;
        // With systematic ties Validate did not read the seed field, and the seed goes back to its
        // saved value.
        if (clust.breakTies == kTiesSystematic) clust.tieSeed = clust.savedTieSeed;
        // The working name reaches the global only here, and only with the box on; otherwise the
        // earlier tree file name stands.
        if (clust.writeTreeFile && gTreefileName != nullptr) copyPathname(sNjTreeFile, gTreefileName);
        return 0;
    case kDlgMsgCancel:
        // Correct in both modes, since Init recorded the value before any borrowing.
        gClusterUPGMAChosen = sNjOpening.upgma;
        return 0;
    case kDlgMsgCleanUp:
        sNjTreeFile = deallocPathnameBuffer(sNjTreeFile);
        return 0;
    default:
        return 0;
    }
}

int handleNjTreeFileBox(DlgInfo* dialog, int item, intptr_t) {
    char proposed[kPathnameBufferSize];
    // The proposal is a separate copy because sNjTreeFile is also passed as the place for the
    // result.
    copyPathname(sNjTreeFile, proposed);
    return dlgSpecifyOptionalFile(dialog, item, "Save treefile as:", proposed, &clust.writeTreeFile,
                                  sNjTreeFile);
}

int handleNjDistanceSettings(DlgInfo*, int, intptr_t) {
    dsetDlg();
    return 0;
}

// Pairs item numbers with their handlers and one parameter for each. Items with a null handler are
// dealt with in clusterHandler. The seed row passes its ties group, which lets the star
// decomposition dialog share handleTieSeedItem.
const DlgItemCmd kClusterItems[] = {
    {kNjDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Neighbor joining/UPGMA")},
    {kNjMethodGroup, nullptr, 0},
    {kNjBioNJ, nullptr, 0},
    {kNjEnforce, nullptr, 0},
    {kNjConstraint, nullptr, 0},
    {kNjTiesGroup, nullptr, 0},
    {kNjSeed, handleTieSeedItem, kNjTiesGroup},
    {kNjShowTree, nullptr, 0},
    {kNjBrLens, nullptr, 0},
    {kNjTreeFile, handleNjTreeFileBox, 0},
    {kNjDistances, handleNjDistanceSettings, 0},
};

// ---- star decomposition -------------------------------------------------------

enum StarDecompItem : int {
    // Numbered as in the "StarDecomp" definition; 3 and 7 are its static texts.
    kSdSystematic = 4,
    kSdRandom = 5,
    kSdTiesGroup = 6,
    kSdSeed = 8,
};

// The ties choice is stored as soon as it changes, whereas the seed is read only at Validate.
int starDecompHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kSdTiesGroup, kSdSystematic, kSdRandom, 0);
        setDlgSeed(dialog, kSdSeed, starDcmp.tieSeed.w[0], starDcmp.tieSeed.w[1], starDcmp.tieSeed.w[2],
                   starDcmp.tieSeed.w[3]);
        selectDlgTextItem(ref, kSdSeed);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kSdTiesGroup, starDcmp.breakTies);
        return 0;
    case kDlgMsgControlChanged:
        starDcmp.breakTies = getDlgRadioGroupValue(ref, kSdTiesGroup);
        return 0;
    case kDlgMsgValidate:
        // The && skips reading the seed when ties are systematic, so a malformed entry in the
        // field cannot block OK in that case. With random ties an unreadable seed returns 1.
        return starDcmp.breakTies == kTiesRandom && !readDlgSeed(dialog, kSdSeed, &starDcmp.tieSeed) ? 1 : 0;
    default:
        return 0;
    }
}

const DlgItemCmd kStarDecompItems[] = {
    {kSdTiesGroup, nullptr, 0},
    {kSdSeed, handleTieSeedItem, kSdTiesGroup},
};

// ---- the distance matrix saved to a file ------------------------------------------

enum SaveDistPanelItem : int { kSdpFormat = 4, kSdpOptions = 5, kSdpHelp = 6 };
// Numbered as in the "SaveDistOptions" definition; 3, 7 and 13 are static texts.
enum SaveDistOptionsItem : int {
    kSdoTwiceMax = 4,
    kSdoAsterisk = 5,
    kSdoUndefinedGroup = 6,
    kSdoLower = 8,
    kSdoUpper = 9,
    kSdoBoth = 10,
    kSdoTriangleGroup = 11,
    kSdoDiagonal = 12,
    kSdoDecimals = 14,
};

// The diagonal is always written with both triangles: the box is shown
// ticked and cannot be changed then.
void showDiagonalBox(DialogRef ref, int triangle) {
    const bool both = triangle == kTriangleBoth;
    // Only the display is forced; saveDist.diagonal is not written. If it is false, choosing Both
    // shows a tick, and going back to Lower shows the box empty and enabled again.
    checkDlgItem(ref, kSdoDiagonal, both || saveDist.diagonal);
    enableDlgItem(ref, kSdoDiagonal, !both);
}

// Unlike the cluster dialog, the choices here stay in the controls until Validate. A triangle
// change before that only updates the diagonal box.
int distOptsDlgHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kSdoUndefinedGroup, kSdoTwiceMax, kSdoAsterisk, 0);
        initDlgRadioButtonGroup(ref, false, kSdoTriangleGroup, kSdoLower, kSdoUpper, kSdoBoth, 0);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kSdoUndefinedGroup, saveDist.undefined);
        setDlgRadioGroupValue(ref, kSdoTriangleGroup, saveDist.triangle);
        setDlgInt(dialog, kSdoDecimals, saveDist.ndecimals);
        showDiagonalBox(ref, saveDist.triangle);
        return 0;
    case kDlgMsgControlChanged:
        // Leaving "both", the box shows the stored choice again.
        if (getDlgRadioGroupValue(ref, kSdoTriangleGroup) == kTriangleBoth)
            showDiagonalBox(ref, kTriangleBoth);
        else if (!isDlgItemEnabled(ref, kSdoDiagonal))
            showDiagonalBox(ref, kTriangleLower);
        return 0;
    case kDlgMsgValidate: {
        double decimals = 0;
        // Read before anything is stored, so a refused number leaves all four settings unchanged.
        if (readDlgNumberField(dialog, -1, kSdoDecimals, "ndecimals", true, &decimals) != 0) return 1;
        saveDist.undefined = uint8_t(getDlgRadioGroupValue(ref, kSdoUndefinedGroup));
        saveDist.triangle = getDlgRadioGroupValue(ref, kSdoTriangleGroup);
        // Under Both the tick is forced and not the user's choice, so the stored diagonal setting
        // is kept for a later single triangle.
        if (saveDist.triangle != kTriangleBoth) saveDist.diagonal = isDlgItemChecked(ref, kSdoDiagonal);
        saveDist.ndecimals = int32_t(decimals);
        return 0;
    }
    default:
        return 0;
    }
}

const DlgItemCmd kSaveDistOptionItems[] = {
    {kSdoUndefinedGroup, nullptr, 0},
    {kSdoTriangleGroup, nullptr, 0},
    {kSdoDiagonal, nullptr, 0},
    {kSdoDecimals, wholeNumberEntry, 0},
};

// No command name is passed, since these options belong to the SaveDist command that saveDistDlg
// echoes. Both dialogs use the same option list, kListSaveDist.
int saveDistOptionsDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("SaveDistOpt", 0);
    return myModalDialog("SaveDistOptions", nullptr, distOptsDlgHandler, kSaveDistOptionItems,
                         sizeof kSaveDistOptionItems / sizeof kSaveDistOptionItems[0], kListSaveDist, 0,
                         kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

// The names must stand in the order of the format values, because the menu position is the format
// plus 1: "NEXUS" at position 3 is format 2. Without a panel there is nothing to fill in, and that
// counts as success.
int initSaveDistDlg(FileDlgData* data) {
    static const char* const kFormats[] = {"One-column", "Tab-delimited text", "NEXUS", "PHYLIP 3.x",
                                           "Relaxed PHYLIP"};
    DialogRef ref = getDlgRef(data->panel);
    if (ref == nullptr) return 0;
    // The count must agree with the number of names in kFormats.
    if (initDlgPopupMenu(ref, kSdpFormat, kFormats, 5) != 0) return 1;
    setDlgPopupMenuValue(ref, kSdpFormat, saveDist.format + 1);
    return 0;
}

// Another format renames the proposed file with the format's extension; the
// options dialog may change the format too (its Defaults), so the pop-up
// shows it again afterwards.
void handleSaveDistEvent(FileDlgData* data, int item) {
    DialogRef ref = getDlgRef(data->panel);
    if (ref == nullptr) return;
    switch (item) {
    case kSdpFormat: {
        const int format = getDlgPopupMenuValue(ref, kSdpFormat) - 1;
        // Out-of-range positions are ignored. Picking the current format again is ignored too, so
        // the proposed file name is not touched needlessly.
        if (format < kDistFmtOneColumn || format > kDistFmtRelPhylip || format == saveDist.format) return;
        // Stored at once, without waiting for Save, so the options dialog opens with the format
        // now selected.
        saveDist.format = format;
        changeFileDlgExtension(data, saveDistExtension(format));
        return;
    }
    case kSdpOptions:
        saveDistOptionsDlg();
        setDlgPopupMenuValue(ref, kSdpFormat, saveDist.format + 1);
        return;
    case kSdpHelp:
        showHelpTopic("SAVEDIST");
        return;
    default:
        return;
    }
}

} // namespace

// Any nonzero result of the modal dialog becomes 1, so callers need only tell 0 from 1.
int starDecompDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("StarDecompDlg", 0);
    return myModalDialog("StarDecomp", "StarDecomp", starDecompHandler, kStarDecompItems,
                         sizeof kStarDecompItems / sizeof kStarDecompItems[0], kListStarDecomp, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

int saveDistDlg() {
    // The path buffer is both the proposed name and the place where the chosen one is stored, so
    // without it there is nothing to work with.
    if (gDistancesFile.path == nullptr) return 1;
    FileDlgData* data = createFileDlgData(true, "Save distance matrix as:", "SaveDistances", 0, kListSaveDist,
                                          initSaveDistDlg, handleSaveDistEvent, nullptr);
    if (data == nullptr) return 1;
    const int result = mySaveFileDlg(data, nullptr, gDistancesFile.path, kSaveDlgText, 0, false);
    if (result == 0) {
        // Done only after a successful Save; any other result leaves the distances file name and
        // its default mark as they were.
        copyPathname(data->chosenPath, gDistancesFile.path);
        gDistancesFile.isDefault = false;
        // The Save dialog has asked whether an existing file is replaced:
        // the command (and its echo typed later) does not ask again.
        gReplaceFile = true;
        // Must come before destroyFileDlgData, because the saved options are reached through the
        // dialog data's panel.
        outputMenuCmdEquiv(data->panel->savedParams, "SaveDist", false, 0);
    }
    // Reached after success and failure alike, so data created above is released on both paths.
    destroyFileDlgData(data);
    return result == 0 ? 0 : 1;
}

// Runs the ordinary cluster dialog in resampling mode. Only the pointers are kept, so the options
// and the command name must stay valid until this returns.
int clusterResamplingDlg(CmdParamList* resamplingOptions, const char* command) {
    sNjResampling = {true, resamplingOptions, command};
    const int result = clusterDlg();
    // Clears the flag and both pointers whatever the result, so that a later plain NJ dialog does
    // not open in resampling mode.
    sNjResampling = {};
    return result;
}

// Serves the NJ and UPGMA commands, and the replicates when entered through clusterResamplingDlg.
// It returns 0 for success and 1 for any other result.
int clusterDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("NjUpgmaDlg", 0);
    return myModalDialog("NJ_UPGMA", "NJ", clusterHandler, kClusterItems,
                         sizeof kClusterItems / sizeof kClusterItems[0], kListNJ, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

// The dialog names must equal the strings given to myModalDialog and createFileDlgData, and the
// item numbers must equal the enums above. Changing a number here means changing its enum value as
// well.
void defineDistanceTreeDialogs() {
    using K = HlKind;
    // Items 6 and 13 are the radio groups, which draw no label of their own; clusterHandler ties
    // the buttons to them at Init.
    hlDefineDialog("NJ_UPGMA", {{3, K::PushButton, "Defaults..."},
                                {4, K::RadioButton, "Neighbor joining"},
                                {5, K::RadioButton, "UPGMA"},
                                {6, K::RadioGroup, nullptr},
                                {7, K::CheckBox, "Use BioNJ"},
                                {8, K::CheckBox, "Enforce constraint:"},
                                {9, K::Popup, nullptr},
                                {10, K::StaticText, "Ties (if encountered) will be broken:"},
                                {11, K::RadioButton, "Systematically"},
                                {12, K::RadioButton, "Randomly"},
                                {13, K::RadioGroup, nullptr},
                                {14, K::StaticText, "Random number seed:"},
                                {15, K::EditText, nullptr},
                                {16, K::CheckBox, "Show tree"},
                                {17, K::CheckBox, "Print branch lengths"},
                                {18, K::CheckBox, "Write tree to file..."},
                                {19, K::PushButton, "Distance Settings..."}});
    hlDefineDialog("StarDecomp", {{3, K::StaticText, "Ties (if encountered) will be broken:"},
                                  {4, K::RadioButton, "Systematically"},
                                  {5, K::RadioButton, "Randomly"},
                                  {6, K::RadioGroup, nullptr},
                                  {7, K::StaticText, "Random number seed:"},
                                  {8, K::EditText, nullptr}});
    // Only the items added to the file dialog are listed; they reach the code through data->panel.
    hlDefineDialog("SaveDistances", {{3, K::StaticText, "Format:"},
                                     {4, K::Popup, nullptr},
                                     {5, K::PushButton, "Options..."},
                                     {6, K::PushButton, "Help"}});
    hlDefineDialog("SaveDistOptions", {{3, K::StaticText, "Undefined distances:"},
                                       {4, K::RadioButton, "Twice the largest distance"},
                                       {5, K::RadioButton, "Asterisk (*)"},
                                       {6, K::RadioGroup, nullptr},
                                       {7, K::StaticText, "Triangle:"},
                                       {8, K::RadioButton, "Lower"},
                                       {9, K::RadioButton, "Upper"},
                                       {10, K::RadioButton, "Both"},
                                       {11, K::RadioGroup, nullptr},
                                       {12, K::CheckBox, "Include diagonal"},
                                       {13, K::StaticText, "Number of decimal places:"},
                                       {14, K::EditText, nullptr}});
}
