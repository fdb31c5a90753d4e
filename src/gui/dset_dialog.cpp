// The Distance Settings dialog over the options of DSet: the distance chosen
// by class from pop-ups that follow the data, and on five panes the
// objective function, negative branch lengths, rate variation, missing and
// ambiguous data and the other settings; the custom distance's classes in a
// small dialog of their own.
#include <cstdint>

#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/io/messages.h"

namespace {

// Item numbers of the main dialog. The numbers from 101 up fall into the five pane ranges listed
// in dsetDlg, while those up to 16 lie outside the panes. A group has a number of its own beside
// those of its buttons, which initializeDSetDlg ties to it, so a renumbered item must be changed
// in both places.
enum Item : int {
    kDefaults = 3,
    kHelp = 4,
    kClassStandard = 6,
    kClassDna = 7,
    kClassRestriction = 8,
    kClassUser = 9,
    kClassGroup = 10,
    kStdMenu = 11,
    kDnaMenu = 12,
    kRestMenu = 13,
    kLengthLabel = 14,
    kLength = 15,
    kTabs = 16,
    kUserWeights = 104,
    kObjectiveGroup = 107,
    kPowerGroup = 111,
    kPower = 112,
    kPexp = 113,
    kNegGroup = 203,
    kNegScoreGroup = 207,
    kDCollapse = 208,
    kPInvar = 302,
    kRemoveGroup = 305,
    kEstFreqGroup = 308,
    kRatesGroup = 312,
    kShape = 313,
    kMissGroup = 404,
    kSubstGroup = 506,
    kUndefMult = 508,
    kPsdkGroup = 512,
    kPsdAddK = 514,
    kPrecision = 518,
};

// The order is fixed by handleStdDistMenu, which stores the position itself as the distance: the
// first entry stores 1 and the second 2.
const char* const kStdNames[] = {"Total character difference", "Mean character difference"};
// The order must follow the distance codes, because dnaDistanceAt adds 2 to the position: entry 1
// gives 3 and entry 14 gives 16. An entry inserted in the middle would shift the meaning of those
// after it.
const char* const kDnaNames[] = {"Absolute",
                                 "Uncorrected (\"p\")",
                                 "Jukes-Cantor",
                                 "F81",
                                 "Tajima-Nei",
                                 "Kimura 2-parameter",
                                 "F84",
                                 "HKY85",
                                 "Kimura 3-parameter",
                                 "Tamura-Nei",
                                 "General time-reversible",
                                 "Custom EIr...",
                                 "Maximum-likelihood",
                                 "LogDet/paralinear"};
// The first four entries keep the positions they have in kDnaNames, so the same offset of 2 serves
// them. Positions 5 and 6 do not line up and are mapped by name in dnaDistanceAt and
// selectDistancePopups.
const char* const kDnaRYNames[] = {"Absolute", "Uncorrected (\"p\")", "Jukes-Cantor",
                                   "F81",      "Maximum-likelihood",  "LogDet/paralinear"};
// Positions here turn into distance codes by adding 16, so the three entries stand for 17, 18 and
// 19.
const char* const kRestNames[] = {"Upholt", "Nei-Li (sites)", "Nei-Li (fragments)"};

// Tells which of the two DNA lists the pop-up holds. initializeDSetDlg sets it before filling the
// pop-up, and the conversions between position and distance in both directions depend on it
// matching the list shown.
bool gDnaRYcoded = false;

// A range test, so it relies on the codes of the DNA distances being contiguous from kDistAbs to
// kDistLogDet.
bool isDnaDistance(uint32_t d) {
    return d >= kDistAbs && d <= kDistLogDet;
}
bool isRestrictionDistance(uint32_t d) {
    return d >= kDistUpholt && d <= kDistNeiLiFrag;
}

// The distance of a DNA/RNA pop-up position (from 1).
uint32_t dnaDistanceAt(int position) {
    // With the full list position 8, HKY85, gives 10. With the RY list positions 1 to 4 use the
    // same sum, so position 4, F81, gives 6, while 5 and 6 are named outright.
    if (!gDnaRYcoded) return uint32_t(position + 2);
    return position <= 4 ? uint32_t(position + 2) : position == 5 ? kDistML : kDistLogDet;
}

int customDistDlg();

// Choosing from a pop-up also moves the class button to that pop-up's class, so that the button
// and dist.distance agree. The other two pop-up handlers do the same with classes 1 and 2.
int handleStdDistMenu(DlgInfo* dialog, int item, intptr_t) {
    dist.distance = uint32_t(getDlgPopupMenuValue(getDlgRef(dialog), item));
    setDlgRadioGroupValue(getDlgRef(dialog), kClassGroup, 0);
    return 0;
}

int handleDnaDistMenu(DlgInfo* dialog, int item, intptr_t) {
    dist.distance = dnaDistanceAt(getDlgPopupMenuValue(getDlgRef(dialog), item));
    setDlgRadioGroupValue(getDlgRef(dialog), kClassGroup, 1);
    // The classes are asked for as soon as the custom distance is picked. The result is not looked
    // at, so this handler leaves the distance as chosen however the small dialog ends.
    if (dist.distance == kDistCustom) customDistDlg();
    return 0;
}

int handleRestDistMenu(DlgInfo* dialog, int item, intptr_t) {
    dist.distance = uint32_t(getDlgPopupMenuValue(getDlgRef(dialog), item) + 16);
    setDlgRadioGroupValue(getDlgRef(dialog), kClassGroup, 2);
    return 0;
}

// Clicking a class takes up whatever its pop-up currently shows. The conversions must stay the
// same as in the three pop-up handlers, or a click on the class would store another distance than
// the pop-up did.
int handleDistClassClick(DlgInfo* dialog, int, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (getDlgRadioGroupValue(ref, kClassGroup)) {
    case 0:
        dist.distance = uint32_t(getDlgPopupMenuValue(ref, kStdMenu));
        break;
    case 1:
        dist.distance = dnaDistanceAt(getDlgPopupMenuValue(ref, kDnaMenu));
        break;
    case 2:
        dist.distance = uint32_t(getDlgPopupMenuValue(ref, kRestMenu) + 16);
        break;
    // The fourth button has no pop-up, so the class alone decides the distance.
    default:
        dist.distance = kDistUser;
        break;
    }
    return 0;
}

// Moves the typing focus to the number that goes with the objective: position 1 needs a power,
// position 2 an exponent. The other positions leave the active field alone.
int handleObjRadioGroup(DlgInfo* dialog, int item, intptr_t) {
    const int value = getDlgRadioGroupValue(getDlgRef(dialog), item);
    if (value == 1) setActiveTextItem(dialog, kPower);
    if (value == 2) setActiveTextItem(dialog, kPexp);
    return 0;
}

// Typing a power, an exponent or a shape chooses what it belongs to.
const TypedValueChoice kPowerChoice{kEntryReal, kPowerGroup, 2};
// Position 2 of the objective group is the exponential weighting, which showValues and readValues
// pair with kLsWtsExpo.
const TypedValueChoice kExpoPowerChoice{kEntryReal, kObjectiveGroup, 2};
// A typed shape selects position 1 of the rates group, the second of its two buttons.
const TypedValueChoice kShapeChoice{kEntryReal, kRatesGroup, 1};

// An emptied field counts as zero, so the two groups on removing sites become available once the
// field holds a nonzero number.
int handlePInvValue(DlgInfo* dialog, int item, intptr_t) {
    forceValidEntry(dialog, item, kEntryReal);
    const double p = getDlgDouble(dialog, item);
    enableDlgItemList(dialog, p != 0.0 && p != kDlgDoubleEmptied, kRemoveGroup, kEstFreqGroup, 0);
    return 0;
}

// Runs after showValues and after readValues. The order matters because the test on negative
// branch lengths looks at dist and not at the control, so dist must already hold the current
// choice.
void enableItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool weighted = getDlgRadioGroupValue(ref, kObjectiveGroup) == 1;
    enableDlgItemList(dialog, weighted, kPowerGroup, kPower, 0);
    enableDlgItem(ref, kNegScoreGroup, dist.negBrLen != kNegProhibit);
    const double p = getDlgDouble(dialog, kPInvar);
    const bool removing = p != 0.0 && p != kDlgDoubleEmptied;
    enableDlgItem(ref, kRemoveGroup, removing);
    // Needs both a nonzero proportion and position 1 of the remove group, which readValues stores
    // as removeFreq 0.
    enableDlgItem(ref, kEstFreqGroup, removing && getDlgRadioGroupValue(ref, kRemoveGroup) == 1);
}

// The pop-ups' positions for the stored distance.
void selectDistancePopups(DialogRef ref) {
    // Keeps the distance as it was on entry, since dist.distance may be replaced below while the
    // remaining tests still need the old value.
    const uint32_t d = dist.distance;
    // A pop-up whose class does not hold the stored distance rests on position 1, so a later click
    // on that class finds a valid choice.
    setDlgPopupMenuValue(ref, kStdMenu, d == kDistTotal || d == kDistMean ? int(d) : 1);
    int dnaPosition = 1;
    if (isDnaDistance(d)) {
        if (!gDnaRYcoded)
            dnaPosition = int(d) - 2;
        else if (d >= kDistTajNei && d <= kDistCustom) {
            // The distances from Tajima-Nei to the custom one have no entry in the RY list. A
            // stored one is replaced by the uncorrected distance, in dist as well as in the
            // pop-up: HKY85, code 10, becomes kDistP at position 2.
            dist.distance = kDistP;
            dnaPosition = 2;
        } else
            dnaPosition = d == kDistML ? 5 : d == kDistLogDet ? 6 : int(d) - 2;
    }
    setDlgPopupMenuValue(ref, kDnaMenu, dnaPosition);
    setDlgPopupMenuValue(ref, kRestMenu, isRestrictionDistance(d) ? int(d) - 16 : 1);
}

// Prepares the data, fills the pop-ups and sets up the groups; a nonzero return reports failure.
// The pop-ups must be filled before selectDistancePopups sets their positions, and the RY flag
// must be known before either.
int initializeDSetDlg(DlgInfo* dialog, DataInfo* data) {
    DialogRef ref = getDlgRef(dialog);
    const uint32_t flags = activeDataBlockFlags();
    const bool chars = (flags & kDataHasChars) != 0;
    // Character data are prepared before data is examined for its symbols and coding. Without
    // characters this step is skipped and the class buttons that need them are disabled below.
    if (chars && prepareData(kCriterionDistance, 0, true) != 0) return 1;
    if (dialog->enclosing != nullptr) dialog->commandName = nullptr;
    // Restriction distances need exactly the symbols 0 and 1 in that order; a third symbol, or the
    // same two reversed, leaves the class disabled.
    const bool binary =
        chars && data != nullptr && data->nsym == 2 && data->symbols[0] == '0' && data->symbols[1] == '1';
    const bool nucleotide = chars && (flags & kDataIsNucleotide) != 0;
    // The coding is asked about only for nucleotide data, so for other data the flag is reset to
    // false and does not linger from an earlier opening.
    gDnaRYcoded = nucleotide && isRYCoding(data);
    if (initDlgPopupMenu(ref, kStdMenu, kStdNames, 2) != 0) return 1;
    // The count must match the list passed with it, 6 for the RY list and 14 for the full one.
    if (gDnaRYcoded ? initDlgPopupMenu(ref, kDnaMenu, kDnaRYNames, 6) != 0
                    : initDlgPopupMenu(ref, kDnaMenu, kDnaNames, 14) != 0)
        return 1;
    if (initDlgPopupMenu(ref, kRestMenu, kRestNames, 3) != 0) return 1;
    selectDistancePopups(ref);
    enableDlgItemList(dialog, chars, kClassStandard, kStdMenu, 0);
    enableDlgItemList(dialog, nucleotide, kDnaMenu, kClassDna, 0);
    enableDlgItemList(dialog, binary, kClassRestriction, kRestMenu, kLengthLabel, kLength, 0);
    enableDlgItem(ref, kClassUser, (flags & kDataHasDistances) != 0);
    enableDlgItem(ref, kUserWeights, (flags & kDataHasDistances) != 0);
    // The place of a button in its list, counted from 0, is the value of the group, and 0 ends the
    // list. Reordering the numbers would change what showValues and readValues mean by a value.
    initDlgRadioButtonGroup(ref, false, kNegGroup, 201, 202, 0);
    initDlgRadioButtonGroup(ref, false, kNegScoreGroup, 204, 205, 206, 0);
    initDlgRadioButtonGroup(ref, false, kPsdkGroup, 510, 511, 0);
    initDlgRadioButtonGroup(ref, false, kClassGroup, 6, 7, 8, 9, 0);
    initDlgRadioButtonGroup(ref, false, kMissGroup, 402, 403, 0);
    initDlgRadioButtonGroup(ref, false, kSubstGroup, 502, 503, 504, 505, 0);
    initDlgRadioButtonGroup(ref, false, kObjectiveGroup, 101, 102, 103, 104, 105, 106, 0);
    initDlgRadioButtonGroup(ref, false, kPowerGroup, 108, 109, 110, 0);
    initDlgRadioButtonGroup(ref, false, kRemoveGroup, 303, 304, 0);
    initDlgRadioButtonGroup(ref, false, kEstFreqGroup, 306, 307, 0);
    initDlgRadioButtonGroup(ref, false, kRatesGroup, 310, 311, 0);
    enableDlgItemList(dialog, dist.pInvar != 0.0, kRemoveGroup, kEstFreqGroup, 0);
    return 0;
}

// Copies dist into the controls. Its conversions are the reverse of those in readValues, so a
// change to one usually needs the matching change in the other.
void showValues(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const uint32_t flags = activeDataBlockFlags();
    int distClass = 0;
    if (isDnaDistance(dist.distance))
        distClass = 1;
    else if (isRestrictionDistance(dist.distance))
        distClass = 2;
    else if ((flags & kDataHasDistances) != 0)
        distClass = 3;
    setDlgRadioGroupValue(ref, kClassGroup, distClass);
    setDlgInt(dialog, kLength, dist.recSeqLen);
    setDlgRadioGroupValue(ref, kMissGroup, dist.missDist);
    setDlgRadioGroupValue(ref, kSubstGroup, dist.subst);
    setDlgRadioGroupValue(ref, kPsdkGroup, dist.psdk);
    setDlgDouble(dialog, kUndefMult, dist.undefMult, 6);
    setDlgInt(dialog, kPsdAddK, dist.psdAddK);
    setDlgInt(dialog, kPrecision, dist.precision);
    // Folds three settings into one button position: the criterion decides 4 and 5, then the kind
    // of weights decides 2 and 3, and standard weights split on whether the power is zero.
    int objective = 0;
    if (dist.objective == kObjBME)
        objective = 4;
    else if (dist.objective == kObjME)
        objective = 5;
    else if (dist.lsWts == kLsWtsExpo)
        objective = 2;
    else if (dist.lsWts == kLsWtsUser)
        objective = 3;
    else
        objective = dist.power != 0.0 ? 1 : 0;
    setDlgRadioGroupValue(ref, kObjectiveGroup, objective);
    // Powers 1 and 2 have buttons of their own and any other value falls to the typed one. A power
    // of 1.5 thus shows objective 1, power button 2 and 1.5 in the field.
    setDlgRadioGroupValue(ref, kPowerGroup, dist.power == 1.0 ? 0 : dist.power == 2.0 ? 1 : 2);
    setDlgDouble(dialog, kPower, dist.power, 8);
    setDlgDouble(dialog, kPexp, dist.pexp, 8);
    setActiveTextItem(dialog, objective == 2 ? kPexp : kPower);
    setDlgRadioGroupValue(ref, kNegGroup, dist.negBrLen != kNegProhibit ? 1 : 0);
    // Where negative lengths are allowed the stored value is one more than the button position, so
    // 3 selects the third button. When they are prohibited the group rests on its first button.
    setDlgRadioGroupValue(ref, kNegScoreGroup, dist.negBrLen != kNegProhibit ? dist.negBrLen - 1 : 0);
    checkDlgItem(ref, kDCollapse, dist.dCollapse);
    setDlgDouble(dialog, kPInvar, dist.pInvar, 8);
    setDlgDouble(dialog, kShape, dist.shape, 8);
    // The sense is reversed between button and setting: removeFreq 0 is position 1, and any other
    // value position 0.
    setDlgRadioGroupValue(ref, kRemoveGroup, dist.removeFreq == 0 ? 1 : 0);
    setDlgRadioGroupValue(ref, kEstFreqGroup, dist.estFreq);
    setDlgRadioGroupValue(ref, kRatesGroup, dist.rates);
}

// Copies the controls into dist while the user works. The sequence length, the proportion of
// invariable sites and the shape are not taken here; they wait for validation in dsetHandler.
void readValues(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    dist.missDist = getDlgRadioGroupValue(ref, kMissGroup);
    dist.subst = getDlgRadioGroupValue(ref, kSubstGroup);
    dist.psdk = getDlgRadioGroupValue(ref, kPsdkGroup);
    // Fields are taken only when they hold a number; validation reports the
    // rest.
    if (const double u = getDlgDouble(dialog, kUndefMult); u != kDlgDoubleEmptied) dist.undefMult = u;
    if (const int32_t k = getDlgInt(dialog, kPsdAddK); k != kDlgIntInvalid) dist.psdAddK = k;
    if (const int32_t p = getDlgInt(dialog, kPrecision); p != kDlgIntInvalid) dist.precision = p;
    switch (getDlgRadioGroupValue(ref, kObjectiveGroup)) {
    case 4:
        dist.objective = kObjBME;
        break;
    case 5:
        dist.objective = kObjME;
        break;
    // The remaining positions, 0 to 3, share the least-squares criterion and differ in weights, so
    // the same group value is looked at again.
    default:
        dist.objective = kObjLsFit;
        switch (getDlgRadioGroupValue(ref, kObjectiveGroup)) {
        case 0:
            dist.power = 0.0;
            break;
        case 1: {
            dist.lsWts = kLsWtsStd;
            // Buttons 0 and 1 stand for powers 1 and 2; with the third the field is read, and an
            // empty field leaves the previous power in place.
            const int choice = getDlgRadioGroupValue(ref, kPowerGroup);
            if (choice == 0)
                dist.power = 1.0;
            else if (choice == 1)
                dist.power = 2.0;
            else if (const double p = getDlgDouble(dialog, kPower); p != kDlgDoubleEmptied)
                dist.power = p;
            break;
        }
        case 2:
            dist.lsWts = kLsWtsExpo;
            if (const double p = getDlgDouble(dialog, kPexp); p != kDlgDoubleEmptied) dist.pexp = p;
            break;
        case 3:
            dist.lsWts = kLsWtsUser;
            break;
        default:
            break;
        }
    }
    // Joins two groups into one value: the first decides whether negative lengths are prohibited,
    // and otherwise the position in the second plus 1 is stored, so its last button gives 3.
    dist.negBrLen = getDlgRadioGroupValue(ref, kNegGroup) == 0
                        ? kNegProhibit
                        : getDlgRadioGroupValue(ref, kNegScoreGroup) + 1;
    dist.dCollapse = isDlgItemChecked(ref, kDCollapse);
    dist.removeFreq = getDlgRadioGroupValue(ref, kRemoveGroup) == 1 ? 0 : 1;
    dist.estFreq = getDlgRadioGroupValue(ref, kEstFreqGroup);
    dist.rates = getDlgRadioGroupValue(ref, kRatesGroup);
}

int dsetHandler(DlgInfo* dialog, int message, intptr_t) {
    switch (message) {
    case kDlgMsgInit:
        return initializeDSetDlg(dialog, activeDataInfo());
    case kDlgMsgSetControls:
        showValues(dialog);
        enableItems(dialog);
        return 0;
    case kDlgMsgControlChanged:
        readValues(dialog);
        enableItems(dialog);
        return 0;
    // Fields are checked one by one and the first bad one stops the check. The number after dialog
    // is the pane holding the field, counted from 0, with -1 for a field outside the panes.
    case kDlgMsgValidate: {
        double length = 0, p = 0, s = 0, u = 0, k = 0, decimals = 0;
        if (readDlgNumberField(dialog, -1, kLength, "recSeqLen", true, &length) != 0) return 1;
        if (readDlgNumberField(dialog, 4, kUndefMult, "undefMult", false, &u) != 0) return 1;
        if (readDlgNumberField(dialog, 4, kPsdAddK, "psdAddK", true, &k) != 0) return 1;
        if (readDlgNumberField(dialog, 4, kPrecision, "precision", true, &decimals) != 0) return 1;
        const int objective = getDlgRadioGroupValue(getDlgRef(dialog), kObjectiveGroup);
        double unused = 0;
        // The power matters only with the weighted objective and the typed-power button, so a bad
        // number left in the field is not reported otherwise. The exponent below is treated
        // likewise.
        if (objective == 1 && getDlgRadioGroupValue(getDlgRef(dialog), kPowerGroup) == 2 &&
            readDlgNumberField(dialog, 0, kPower, "power", false, &unused) != 0)
            return 1;
        if (objective == 2 && readDlgNumberField(dialog, 0, kPexp, "pexp", false, &unused) != 0) return 1;
        if (readDlgNumberField(dialog, 2, kPInvar, "pInvar", false, &p) != 0) return 1;
        // Zero is accepted and means no invariable sites; 1 is refused, as no site would be left
        // to vary.
        if (p < 0.0 || p >= 1.0) {
            showErrorMsg(818,
                         "Proportion of invariable sites ('PInvar') must be greater than or equal to 0 and "
                         "less than 1.");
            return refuseDlgField(dialog, 2, kPInvar);
        }
        if (readDlgNumberField(dialog, 2, kShape, "shape", false, &s) != 0) return 1;
        if (checkGammaShape(s) != 0) return refuseDlgField(dialog, 2, kShape);
        // These three are stored only after the checks have passed, so a refused field leaves
        // their earlier values untouched.
        dist.recSeqLen = int32_t(length);
        dist.pInvar = p;
        dist.shape = s;
        return 0;
    }
    case kDlgMsgOK:
        return runAuxFunctions(dialog->savedParams) != 0 ? 1 : 0;
    default:
        return 0;
    }
}

// Ties items to handlers and their arguments. The groups without a handler still have their state
// read by readValues. The table's length is computed in dsetDlg, so rows can be added freely.
const DlgItemCmd kItems[] = {
    {kStdMenu, handleStdDistMenu, 0},
    {kDnaMenu, handleDnaDistMenu, 0},
    {kRestMenu, handleRestDistMenu, 0},
    {kClassGroup, handleDistClassClick, 0},
    {kLength, wholeNumberEntry, 0},
    {kObjectiveGroup, handleObjRadioGroup, 0},
    {kPower, handleTypedValueChoice, typedValueChoice(kPowerChoice)},
    {kPexp, handleTypedValueChoice, typedValueChoice(kExpoPowerChoice)},
    {kPInvar, handlePInvValue, 0},
    {kShape, handleTypedValueChoice, typedValueChoice(kShapeChoice)},
    {kTabs, swapDlgPanes, 0},
    {kDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Distance")},
    {kPowerGroup, nullptr, 0},
    {kNegGroup, nullptr, 0},
    {kRemoveGroup, nullptr, 0},
};

// ---- the custom distance's classes ----------------------------------------------------

constexpr int kBaseFreqGroup = 61;

// Edits dist.substClass and dist.baseFreq directly as the controls change. It has no validation
// step of its own, and the base frequency setting is simply the position of the button, 0 or 1.
int customDistHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initSubstClassRows(dialog);
        initDlgRadioButtonGroup(ref, false, kBaseFreqGroup, 59, 60, 0);
        return 0;
    case kDlgMsgSetControls:
        showSubstClassRows(dialog, dist.substClass);
        setDlgRadioGroupValue(ref, kBaseFreqGroup, dist.baseFreq);
        return 0;
    case kDlgMsgControlChanged:
        readSubstClassRows(dialog, dist.substClass);
        dist.baseFreq = getDlgRadioGroupValue(ref, kBaseFreqGroup);
        return 0;
    default:
        return 0;
    }
}

// Opened from the DNA pop-up's handler while the main dialog is up. It passes no item table, so
// customDistHandler does the work alone.
int customDistDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("CustomDist", 62);
    return myModalDialog("CustomDist", nullptr, customDistHandler, nullptr, 0, -1, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

} // namespace

int dsetDlg() {
    // The pane information is static because panes points to ranges; both are filled afresh at
    // each opening.
    static DlgPaneRange ranges[5];
    static DlgPaneInfo panes;
    // The first two numbers bound the items of a pane and the third names a text field in it, or 0
    // where none is given. The order of the entries is the pane numbering used in the validation
    // of dsetHandler, so fields of the fifth pane are reported with 4.
    ranges[0] = {101, 113, kPower};
    ranges[1] = {201, 208, 0};
    ranges[2] = {301, 313, kShape};
    ranges[3] = {401, 404, 0};
    ranges[4] = {501, 519, kUndefMult};
    panes = {ranges, 5, 0, kTabs};
    const DlgHelpInfo help = setDlgHelpInfo("DistSettings", kHelp);
    return myModalDialog("DSet", "DSet", dsetHandler, kItems, sizeof kItems / sizeof kItems[0], kListDSet, 0,
                         kDlgItemOK, kDlgItemCancel, &help, &panes, 0, 0, nullptr);
}
