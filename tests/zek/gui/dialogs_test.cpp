// The dialog framework on a small test dialog built from an item table: the
// handler's messages 0 to 9 in their order, item commands, panes, Cancel
// putting every changed option value back, validation that keeps the dialog
// open, and the echo of the equivalent command after OK.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/zek/gui/gui_fixture.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"

namespace {

using gui_test::gOpt;
using gui_test::kTestList;

// The order matters: a pane is a range of item numbers, kCount to kNote and kLabel to
// kSliderValue. An item placed between those ends joins that pane. kTabs lies between the two
// ranges and the buttons after them, so they belong to neither.
enum Item : int {
    kCount = 3,
    kFast = 4,
    kMode = 5,
    kNote = 6, // a label: not in the item table
    kTabs = 7,
    kLabel = 8,
    kSlider = 9,
    kSliderValue = 10,
    kBumpButton = 11,
    kNested = 12,
    kHelp = 13,
    kSeed = 14,
};

// What the handlers observed, kept outside the dialog so a test can read it after the dialog has
// closed. The fixture replaces it before each test.
struct Seen {
    std::vector<std::pair<int, intptr_t>> messages;
    // Set by a test before the dialog runs; it makes the handler refuse the first message.
    bool refusePrepare = false;
    int sliderCalls = 0;
    int bumpCalls = 0;
};
Seen gSeen;

constexpr int32_t kMaxCount = 1000;

// Copies the slider's position into the label beside it. It runs once during set-up, which is why
// the label already reads "50", and again for each position of a drag.
void sliderChanged(DlgSlider* slider, ControlRef control) {
    gSeen.sliderCalls++;
    char text[16];
    std::snprintf(text, sizeof text, "%d", getSliderPosition(control));
    setDlgStaticText(getDlgRef(slider->dialog), kSliderValue, text);
}

int testHandler(DlgInfo* dialog, int message, intptr_t argument) {
    // Recorded before the switch, so refused messages and those without a case also appear in the
    // trace.
    gSeen.messages.emplace_back(message, argument);
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        return gSeen.refusePrepare ? 1 : 0;
    case kDlgMsgInit: {
        static const char* const kModes[] = {"Rapid", "Careful", "Thorough"};
        if (initDlgPopupMenu(ref, kMode, kModes, 3) != 0) return 1;
        // The range is 0 to 100 and the start value 50; the drag test relies on 100 being the
        // upper end.
        return setupDlgSliderCtl(dialog, kSlider, sliderChanged, 0, 100, 50);
    }
    case kDlgMsgSetControls:
        setDlgInt(dialog, kCount, gOpt.count);
        checkDlgItem(ref, kFast, gOpt.fast != 0);
        // Popup items count from 1 and modes from 0, so mode 1 is item 2, "Careful". The reverse
        // step is taken when a control changes.
        setDlgPopupMenuValue(ref, kMode, gOpt.mode + 1);
        setDlgEditText(ref, kLabel, gOpt.label);
        setDlgSeed(dialog, kSeed, gOpt.seed[0], gOpt.seed[1], gOpt.seed[2], gOpt.seed[3]);
        return 0;
    case kDlgMsgControlChanged: {
        // Only values the options accept are taken; the rest is reported at
        // validation, so a refused OK leaves the option as it was.
        const int32_t count = getDlgInt(dialog, kCount);
        // An entry such as "12x" reads as the invalid sentinel, which also lies outside 1 to 1000,
        // so this one test keeps both bad numbers and bad text out of the option.
        if (count >= 1 && count <= kMaxCount) gOpt.count = count;
        gOpt.fast = isDlgItemChecked(ref, kFast) ? 1 : 0;
        gOpt.mode = getDlgPopupMenuValue(ref, kMode) - 1;
        getDlgText(dialog, kLabel, gOpt.label);
        // The mode can be picked only while fast is off, so this has to run after fast has been
        // read back.
        enableDlgItem(ref, kMode, gOpt.fast == 0);
        return 0;
    }
    case kDlgMsgValidate: {
        const int32_t count = getDlgInt(dialog, kCount);
        if (count < 1 || count > kMaxCount) {
            // The error quotes the field's text, not the number read from it, so the user sees
            // "12x" and not a sentinel.
            char text[kDlgTextSize];
            errMsgBadParamValue("count", getDlgText(dialog, kCount, text),
                                "The value must be between 1 and 1000.");
            selectDlgTextItem(ref, kCount);
            // A nonzero result refuses the OK: the dialog stays open and message 7 is not sent.
            return 1;
        }
        bool seedOK = false;
        uint32_t seed[4];
        // getDlgSeed shows the error and selects the field itself, so the handler only passes the
        // failure on; a second report here would break the test that expects exactly one error.
        getDlgSeed(dialog, kSeed, seed, &seedOK);
        return seedOK ? 0 : 1;
    }
    case kDlgMsgOK:
        // This becomes the result of myModalDialog, distinct from -1 for Cancel and 1 for a dialog
        // that was not shown.
        return 42;
    case kDlgMsgCleanUp:
        // Clean-up also follows a refusal at message 0, when the slider was never set up, so this
        // call must cope with that.
        disposeDlgSliderOrScrollbar(dialog, kSlider);
        return 0;
    default:
        return 0;
    }
}

// The parameter comes from the item table, so each click adds 5. The weight has no control in the
// dialog; Cancel can restore it only from saved option values, not by refilling fields.
int bumpHandler(DlgInfo*, int, intptr_t parameter) {
    gSeen.bumpCalls++;
    gOpt.weight += double(parameter); // an item handler that changes an option itself
    return 0;
}

int nestedHandler(DlgInfo*, int, intptr_t);

// An entry with a null handler still makes its item report changes through message 5. The label,
// the slider's text, Help and the seed field have no entry; the seed is read only at validation.
const DlgItemCmd kItems[] = {
    {kCount, nullptr, 0},        {kFast, nullptr, 0},   {kMode, nullptr, 0},
    {kTabs, swapDlgPanes, 0},    {kLabel, nullptr, 0},  {kBumpButton, bumpHandler, 5},
    {kNested, nestedHandler, 0}, {kSlider, nullptr, 0},
};

// Both are globals because the dialog works on them while it runs, and a test reads the current
// pane from gPanes after it has closed.
DlgPaneRange gRanges[2];
DlgPaneInfo gPanes;

void defineTestDialog() {
    hlDefineDialog("TestDlg",
                   {{kCount, HlKind::EditText, nullptr},
                    {kFast, HlKind::CheckBox, "Fast"},
                    {kMode, HlKind::Popup, nullptr},
                    {kNote, HlKind::StaticText, "Note"},
                    {kTabs, HlKind::Tab, nullptr},
                    {kLabel, HlKind::EditText, nullptr},
                    {kSlider, HlKind::Slider, nullptr},
                    {kSliderValue, HlKind::StaticText, nullptr},
                    {kBumpButton, HlKind::PushButton, "Bump"},
                    {kNested, HlKind::PushButton, "More..."},
                    {kHelp, HlKind::PushButton, "Help"},
                    {kSeed, HlKind::EditText, nullptr}},
                   kHelp);
    hlDefineDialog("NestedDlg", {{3, HlKind::EditText, nullptr}});
}

// The pane data is filled in anew on each call, since a run leaves its last chosen pane in it. The
// result is 42 for OK, -1 for Cancel and 1 if the dialog is refused.
int runTestDialog(const char* commandName = "TestCmd", uint32_t flags = 0, int currentPane = 0) {
    gRanges[0] = {kCount, kNote, 0};
    gRanges[1] = {kLabel, kSliderValue, 0};
    gPanes = {gRanges, 2, int16_t(currentPane), kTabs};
    const DlgHelpInfo help = setDlgHelpInfo("TestTopic", kHelp);
    return myModalDialog("TestDlg", commandName, testHandler, kItems, sizeof kItems / sizeof kItems[0],
                         kTestList, 0, kDlgItemOK, kDlgItemCancel, &help, &gPanes, 0, flags, nullptr);
}

int nestedDlgHandler(DlgInfo*, int message, intptr_t) {
    // Changes an option from inside the inner dialog's OK, so the outer dialog's Cancel has to
    // undo a change that another dialog had already accepted.
    if (message == kDlgMsgOK) gOpt.weight = 555.0;
    return 0;
}

int nestedHandler(DlgInfo*, int, intptr_t) {
    // The script has to be registered before the inner dialog starts, because the modal call
    // returns only once that dialog is closed. An inner OK gives 0; other results are turned into
    // 1.
    hlExpectDialog("NestedDlg", [](HlDialogDriver& d) { d.pressOK(); });
    return myModalDialog("NestedDlg", nullptr, nestedDlgHandler, nullptr, 0, -1, 0, kDlgItemOK,
                         kDlgItemCancel, nullptr, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

// The messages the handler received, as a compact text: "0 1 4 2 5 ...",
// argument 1 of message 5 written "5+".
std::string messageTrace() {
    std::string out;
    for (const auto& [m, a] : gSeen.messages)
        out +=
            (out.empty() ? "" : " ") + std::to_string(m) + (m == kDlgMsgControlChanged && a == 1 ? "+" : "");
    return out;
}

class DialogTest : public gui_test::GuiTest {
  protected:
    void SetUp() override {
        // Base set-up comes first; the dialogs are defined only after it has run.
        GuiTest::SetUp();
        gSeen = Seen{};
        defineTestDialog();
    }
};

TEST_F(DialogTest, OKRunsTheMessagesInOrderAndEchoesTheEquivalentCommand) {
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        EXPECT_EQ(d.text(kCount), "10");
        EXPECT_EQ(d.popupText(kMode, 2), "Careful");
        d.setText(kCount, "20");
        d.click(kFast);
        EXPECT_FALSE(d.enabled(kMode)) << "message 5 follows each change";
        // Turning fast off again enables the popup for the pick below. It also brings fast back to
        // its old value, which keeps it out of the echo.
        d.click(kFast);
        d.pick(kMode, 2);
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(runTestDialog(), 42);
    // The four plain 5s are the text change, the two clicks and the pick. Pressing OK then adds 5
    // with argument 1 both before and after validation, then 7 for OK and 9 for clean-up.
    EXPECT_EQ(messageTrace(), "0 1 4 2 5 5 5 5 5+ 6 5+ 7 9");
    EXPECT_EQ(gOpt.count, 20);
    EXPECT_EQ(gOpt.mode, 1);
    EXPECT_EQ(gOpt.fast, 0);
    // The echo repeats the dialog as typed text: only the changed options.
    EXPECT_NE(displayText().find("vorn> TestCmd count=20 mode=careful;\n"), std::string::npos)
        << displayText();
    EXPECT_EQ(hlUnscriptedCount(), 0);
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(hlLiveWindowCount(), 0) << "the dialog's window is gone";
}

TEST_F(DialogTest, CancelPutsBackEveryValueChangedInTheDialog) {
    std::snprintf(gOpt.label, sizeof gOpt.label, "%s", "before");
    gOpt.seed[0] = 7;
    // A copy of the whole structure, taken after the label and seed were set, so the checks
    // compare with the values the dialog started from.
    const gui_test::TestOptions before = gOpt;
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        d.setText(kCount, "99");
        d.click(kFast);
        d.choosePane(1);
        d.setText(kLabel, "changed");
        d.click(kBumpButton); // an item handler changes an option itself
        d.choosePane(0);
        d.click(kNested); // so does a nested dialog
        // The nested dialog has replaced the bumped weight with 555 while the outer one is still
        // open. This proves the change was made, so the later check really tests that it was
        // undone.
        EXPECT_EQ(gOpt.weight, 555.0);
        d.pressCancel();
    });
    EXPECT_EQ(runTestDialog(), -1);
    EXPECT_EQ(gSeen.bumpCalls, 1);
    EXPECT_EQ(gOpt.count, before.count);
    EXPECT_EQ(gOpt.fast, before.fast);
    EXPECT_EQ(gOpt.mode, before.mode);
    EXPECT_STREQ(gOpt.label, "before");
    EXPECT_EQ(gOpt.seed[0], 7u);
    EXPECT_EQ(gOpt.weight, before.weight);
    const std::string trace = messageTrace();
    EXPECT_EQ(trace.substr(trace.size() - 3), "8 9");
    // Searching for one character is enough because message numbers have a single digit; a 7 would
    // mean that the OK message was sent.
    EXPECT_EQ(trace.find('7'), std::string::npos) << trace;
    EXPECT_EQ(displayText().find("TestCmd"), std::string::npos) << "no echo after Cancel";
}

TEST_F(DialogTest, AValueOutOfRangeIsRefusedAndTheDialogStaysOpenWithTheOldValue) {
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        d.setText(kCount, "5000");
        EXPECT_FALSE(d.pressOK());
        EXPECT_TRUE(d.open());
        EXPECT_EQ(gOpt.count, 10) << "the option keeps its value";
        EXPECT_EQ(d.focus(), kCount) << "the bad field is selected";
        EXPECT_EQ(d.text(kCount), "5000") << "what the user typed stays to be corrected";
        // Not a number at all, so it takes the same refusal as 5000 and causes the second of the
        // two 141 errors.
        d.setText(kCount, "12x");
        EXPECT_FALSE(d.pressOK());
        d.setText(kCount, "500");
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(runTestDialog(), 42);
    EXPECT_EQ(gOpt.count, 500);
    EXPECT_EQ(errorsShown(), (std::vector<int>{141, 141}));
    EXPECT_NE(displayText().find("Invalid value specified for 'count': \"5000\"."), std::string::npos)
        << displayText();
    // Message 7 only once, after the correction.
    const std::string trace = messageTrace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '7'), 1) << trace;
}

TEST_F(DialogTest, ABadSeedIsReportedAndKeepsTheDialogOpen) {
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        // The second word is not a number, so the whole seed is refused although the first word is
        // valid.
        d.setText(kSeed, "1:x");
        EXPECT_FALSE(d.pressOK());
        EXPECT_EQ(d.focus(), kSeed);
        d.setText(kSeed, "1:2:3:4");
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(runTestDialog(), 42);
    EXPECT_EQ(errorsShown(), (std::vector<int>{140}));
}

TEST_F(DialogTest, AnItemOutsideTheTableRunsNothing) {
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        // Counted inside the script, after the opening messages, so the differences below come
        // from the clicks alone.
        const size_t before = gSeen.messages.size();
        d.click(kNote);
        EXPECT_EQ(gSeen.messages.size(), before) << "no message 5 for a label";
        d.click(kBumpButton);
        EXPECT_EQ(gSeen.messages.size(), before + 1);
        EXPECT_EQ(gSeen.messages.back().first, int(kDlgMsgControlChanged));
        d.pressCancel();
    });
    runTestDialog();
    EXPECT_EQ(gSeen.bumpCalls, 1);
}

TEST_F(DialogTest, ARefusalAtMessageZeroShowsNothingButStillCleansUp) {
    gSeen.refusePrepare = true;
    // This script must never run: the refusal comes before the dialog is shown, which the empty
    // list of dialogs run confirms.
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) { d.pressOK(); });
    EXPECT_EQ(runTestDialog(), 1);
    EXPECT_EQ(messageTrace(), "0 9");
    EXPECT_TRUE(hlDialogsRun().empty());
    // A definition that does not exist: not shown either.
    EXPECT_EQ(myModalDialog("NoSuchDlg", nullptr, testHandler, nullptr, 0, -1, 0, 1, 2, nullptr, nullptr, 0,
                            0, nullptr),
              1);
}

TEST_F(DialogTest, PanesShowOnlyTheCurrentPaneAndKeepEachPanesFocus) {
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        // The dialog is opened on pane 1, and tab values count from 1.
        EXPECT_EQ(d.value(kTabs), 2) << "tab value = current pane + 1";
        EXPECT_TRUE(d.visible(kLabel));
        EXPECT_FALSE(d.visible(kCount));
        // Typing puts the focus on kLabel, which the pane has to remember while pane 0 is shown.
        d.setText(kLabel, "x");
        d.choosePane(0);
        EXPECT_TRUE(d.visible(kCount));
        EXPECT_FALSE(d.visible(kLabel));
        d.setText(kCount, "11");
        d.choosePane(1);
        EXPECT_EQ(d.focus(), kLabel) << "the pane's last focused item";
        d.choosePane(0);
        EXPECT_EQ(d.focus(), kCount);
        d.pressOK();
    });
    EXPECT_EQ(runTestDialog("TestCmd", 0, 1), 42);
    // The last pane chosen is written back to the caller's structure, replacing the 1 it was
    // opened with.
    EXPECT_EQ(gPanes.currentPane, 0);
}

TEST_F(DialogTest, WithoutACommandNameNothingIsEchoed) {
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        d.setText(kCount, "33");
        d.pressOK();
    });
    EXPECT_EQ(runTestDialog(nullptr), 42);
    EXPECT_EQ(displayText().find("count=33"), std::string::npos) << displayText();
}

TEST_F(DialogTest, EchoFormsFollowTheDialogFlags) {
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        d.setText(kCount, "44");
        d.pressOK();
    });
    // A command whose options follow a list: the dialog prints the name and
    // the list itself, the echo adds "/" and the options, unterminated.
    runTestDialog("TestCmd", kDlgFlagNoSemicolon | kDlgFlagSlashOptions);
    // The echo has no semicolon and leaves its line open; the newline ends it, so the check can
    // require that nothing follows "count=44".
    putNewline();
    EXPECT_NE(displayText().find(" / count=44\n"), std::string::npos) << displayText();
    EXPECT_EQ(displayText().find("count=44;"), std::string::npos);
}

TEST_F(DialogTest, SliderTrackingCallsTheChangeFunctionWhileDragging) {
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        EXPECT_EQ(gSeen.sliderCalls, 1) << "called once at set-up to show the initial value";
        EXPECT_EQ(d.text(kSliderValue), "50");
        // The slider belongs to pane 1, which must be current before it can be dragged.
        d.choosePane(1);
        d.drag(kSlider, {10, 20, 130});
        // One call at set-up and one for each of the three positions make four; the last position,
        // 130, is limited to 100.
        EXPECT_EQ(gSeen.sliderCalls, 4);
        EXPECT_EQ(d.text(kSliderValue), "100") << "clamped to the slider's range";
        d.pressCancel();
    });
    runTestDialog();
}

TEST_F(DialogTest, HelpCancelKeysAndSuppressedEvents) {
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        d.pressHelp();
        EXPECT_TRUE(d.open());
        suppressDlgEvents(true);
        d.click(kBumpButton);
        EXPECT_EQ(gSeen.bumpCalls, 0) << "a click while events are suppressed beeps and is ignored";
        d.pressCancelKey();
        EXPECT_EQ(getAbortedStatus(), 1) << "a cancel key sets the interrupt flag instead";
        EXPECT_TRUE(d.open());
        suppressDlgEvents(false);
        // The cancel key pressed during suppression left the interrupt flag set. It is cleared
        // here so that the next key is tested as an ordinary cancel.
        setAbortedStatus(0);
        d.pressCancelKey();
    });
    EXPECT_EQ(runTestDialog(), -1);
    EXPECT_EQ(hlHelpTopicsShown(), (std::vector<std::string>{"TestTopic"}));
    EXPECT_FALSE(hlSoundsPlayed().empty());

    // With flag 0x40 a cancel key closes a single-button dialog as OK,
    // without validation.
    gSeen = Seen{};
    hlExpectDialog("TestDlg", [](HlDialogDriver& d) {
        // Validation would refuse 0, so a result of 42 together with a trace without a 6 shows
        // that it was skipped.
        d.setText(kCount, "0");
        d.pressCancelKey();
    });
    EXPECT_EQ(runTestDialog("TestCmd", kDlgFlagCancelKeys), 42);
    EXPECT_EQ(messageTrace().find('6'), std::string::npos) << messageTrace();
}

// No script is registered, so the test run answers the dialog with Cancel instead of waiting: the
// result is -1 and the count option keeps its 10.
TEST_F(DialogTest, AnUnscriptedDialogIsCancelledAndCounted) {
    EXPECT_EQ(runTestDialog(), -1);
    EXPECT_EQ(hlUnscriptedCount(), 1);
    EXPECT_EQ(gOpt.count, 10);
}

} // namespace
