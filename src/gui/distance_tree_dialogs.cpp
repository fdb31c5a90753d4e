// The dialog of the commands that build one tree from distances by
// clustering: neighbor joining (with BioNJ and the constraint the joins must
// respect) or UPGMA, how ties are broken, what is shown and the tree file.
// The echo names the method chosen.
#include <cstdint>

#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/search/clustering_command.h"
#include "src/common/search/constraints.h"
#include "src/common/search/search_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/io/file_names.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"

namespace {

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
    bool upgma;
    bool enforce;
} sNjOpening{};
// The tree file's working name while the dialog is open.
char* sNjTreeFile = nullptr;

void enableClusterItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool nj = !gClusterUPGMAChosen;
    const bool constraints = firstConstraint() != nullptr;
    enableDlgItem(ref, kNjBioNJ, nj);
    enableDlgItem(ref, kNjEnforce, nj && constraints);
    enableDlgItem(ref, kNjConstraint, nj && constraints && srch.enforce);
}

int clusterHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        return initDlgOptionalFile(&clust.writeTreeFile, &sNjTreeFile);
    case kDlgMsgInit:
        sNjOpening = {gClusterUPGMAChosen, srch.enforce};
        initDlgRadioButtonGroup(ref, false, kNjMethodGroup, kNjNJ, kNjUPGMA, 0);
        initDlgRadioButtonGroup(ref, false, kNjTiesGroup, kNjSystematic, kNjRandom, 0);
        if (installConstraintsMenu(dialog, kNjConstraint, getActiveConstraint()) != 0) return 1;
        selectDlgTextItem(ref, kNjSeed);
        return 0;
    case kDlgMsgValuesReplaced:
        makeDefaultTreefileName(sNjTreeFile);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kNjMethodGroup, gClusterUPGMAChosen ? 1 : 0);
        setDlgRadioGroupValue(ref, kNjTiesGroup, clust.breakTies);
        setDlgSeed(dialog, kNjSeed, clust.tieSeed.w[0], clust.tieSeed.w[1], clust.tieSeed.w[2],
                   clust.tieSeed.w[3]);
        checkDlgItem(ref, kNjBioNJ, clust.BioNJ);
        checkDlgItem(ref, kNjEnforce, !gClusterUPGMAChosen && srch.enforce);
        checkDlgItem(ref, kNjShowTree, clust.showTree);
        checkDlgItem(ref, kNjBrLens, clust.brLens);
        checkDlgItem(ref, kNjTreeFile, clust.writeTreeFile);
        enableClusterItems(dialog);
        return 0;
    case kDlgMsgControlChanged:
        gClusterUPGMAChosen = getDlgRadioGroupValue(ref, kNjMethodGroup) == 1;
        if (!gClusterUPGMAChosen) {
            clust.BioNJ = isDlgItemChecked(ref, kNjBioNJ);
            srch.enforce = isDlgItemChecked(ref, kNjEnforce);
        }
        clust.breakTies = getDlgRadioGroupValue(ref, kNjTiesGroup);
        clust.showTree = isDlgItemChecked(ref, kNjShowTree);
        clust.brLens = isDlgItemChecked(ref, kNjBrLens);
        enableClusterItems(dialog);
        return 0;
    case kDlgMsgValidate: {
        if (!gClusterUPGMAChosen && srch.enforce) {
            ConstraintDef* def = firstConstraint();
            for (int p = getDlgPopupMenuValue(ref, kNjConstraint); def != nullptr && p > 1; --p)
                def = def->next;
            if (def != nullptr) setActiveConstraint(def);
            if (activeConstraintType() == int32_t(kConConvexity)) {
                errorMsg(554, kMsg554, "neighbor-joining");
                return 1;
            }
        }
        if (clust.breakTies == kTiesRandom) {
            uint32_t seed[4] = {0, 0, 0, 0};
            bool ok = true;
            getDlgSeed(dialog, kNjSeed, seed, &ok);
            if (!ok) return 1;
            for (int i = 0; i < 4; ++i)
                clust.tieSeed.w[i] = seed[i];
        }
        return 0;
    }
    case kDlgMsgOK:
        dialog->commandName = gClusterUPGMAChosen ? "UPGMA" : "NJ";
        if (gClusterUPGMAChosen) srch.enforce = sNjOpening.enforce;
        if (clust.breakTies == kTiesSystematic) clust.tieSeed = clust.savedTieSeed;
        if (clust.writeTreeFile && gTreefileName != nullptr) copyPathname(sNjTreeFile, gTreefileName);
        return 0;
    case kDlgMsgCancel:
        gClusterUPGMAChosen = sNjOpening.upgma;
        return 0;
    case kDlgMsgCleanUp:
        sNjTreeFile = deallocPathnameBuffer(sNjTreeFile);
        return 0;
    default:
        return 0;
    }
}

// Typing a seed asks for random ties; the seed (one number or four joined
// by colons) is read on OK.
int handleTieSeedItem(DlgInfo* dialog, int item, intptr_t) {
    if (!isDlgEditTextEmpty(dialog, item))
        setDlgRadioGroupValue(getDlgRef(dialog), kNjTiesGroup, kTiesRandom);
    return 0;
}

int handleNjTreeFileBox(DlgInfo* dialog, int item, intptr_t) {
    char proposed[kPathnameBufferSize];
    copyPathname(sNjTreeFile, proposed);
    return dlgSpecifyOptionalFile(dialog, item, "Save treefile as:", proposed, &clust.writeTreeFile,
                                  sNjTreeFile);
}

int handleNjDistanceSettings(DlgInfo*, int, intptr_t) {
    dsetDlg();
    return 0;
}

const DlgItemCmd kClusterItems[] = {
    {kNjDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Neighbor joining/UPGMA")},
    {kNjMethodGroup, nullptr, 0},
    {kNjBioNJ, nullptr, 0},
    {kNjEnforce, nullptr, 0},
    {kNjConstraint, nullptr, 0},
    {kNjTiesGroup, nullptr, 0},
    {kNjSeed, handleTieSeedItem, 0},
    {kNjShowTree, nullptr, 0},
    {kNjBrLens, nullptr, 0},
    {kNjTreeFile, handleNjTreeFileBox, 0},
    {kNjDistances, handleNjDistanceSettings, 0},
};

} // namespace

int clusterDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("NjUpgmaDlg", 0);
    return myModalDialog("NJ_UPGMA", "NJ", clusterHandler, kClusterItems,
                         sizeof kClusterItems / sizeof kClusterItems[0], kListNJ, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

void defineDistanceTreeDialogs() {
    using K = HlKind;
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
}
