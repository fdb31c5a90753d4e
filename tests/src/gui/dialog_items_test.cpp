// The program's dialog items: the Change Defaults button (message 3, the
// controls refilled, the settings store written or read) and the optional
// output file behind a check box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "src/gui/dialog_items.h"
#include "tests/zek/gui/gui_fixture.h"
#include "zek/cmd/settings_store.h"
#include "zek/gui/dialog_controls.h"
#include "zek/io/file_names.h"

namespace {

namespace fs = std::filesystem;
using gui_test::gOpt;
using gui_test::kTestList;

// Item numbers of the Parent dialog. The ChangeDefaults dialog numbers its own items, so 4 is the
// push button here and a radio button there.
enum Item : int { kCount = 3, kDefaults = 4, kWriteFile = 5 };

// Log of the messages the parent handler received, in order, each followed by a space so that a
// run of them can be searched for as text.
std::string gMessages;
bool gWriteFile = false;
char* gFilePath = nullptr;

int parentHandler(DlgInfo* dialog, int message, intptr_t argument) {
    // A control change whose argument is 1 is marked with a plus, which sets it apart from other
    // changes in the log: "5+ " instead of "5 ".
    gMessages +=
        std::to_string(message) + (message == kDlgMsgControlChanged && argument == 1 ? "+" : "") + " ";
    switch (message) {
    case kDlgMsgPrepare:
        // Runs before the controls are filled. It takes the addresses of both globals, since it
        // switches the flag off and provides the path buffer that writeFileItem later passes by
        // value.
        return initDlgOptionalFile(&gWriteFile, &gFilePath);
    case kDlgMsgSetControls:
        setDlgInt(dialog, kCount, gOpt.count);
        return 0;
    case kDlgMsgControlChanged:
        // The typed count goes into the option as soon as it is valid, so Change Defaults can save
        // it before OK. An invalid, zero or negative entry leaves the previous count in place.
        if (const int32_t c = getDlgInt(dialog, kCount); c > 0 && c != kDlgIntInvalid) gOpt.count = c;
        return 0;
    default:
        return 0;
    }
}

int writeFileItem(DlgInfo* dialog, int item, intptr_t) {
    return dlgSpecifyOptionalFile(dialog, item, "Write scores to:", "scores.txt", &gWriteFile, gFilePath);
}

// The last column is an integer argument for the item's handler; for Change Defaults it carries a
// pointer to the command name, a literal that lives as long as the program.
const DlgItemCmd kItems[] = {{kCount, nullptr, 0},
                             {kDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("TestCmd")},
                             {kWriteFile, writeFileItem, 0}};

int runParent() {
    return myModalDialog("Parent", "TestCmd", parentHandler, kItems, 3, kTestList, 0, kDlgItemOK,
                         kDlgItemCancel, nullptr, nullptr, 0, 0, nullptr);
}

// Chooses an action in the Change Defaults dialog and confirms it.
HlDialogScript chooseAction(int radioItem, bool alsoReset = false) {
    // Captured by value, because the script runs after this function has returned.
    return [radioItem, alsoReset](HlDialogDriver& d) {
        EXPECT_EQ(d.text(3), "TestCmd options:");
        // Checked before any click: item 8 has to be disabled at first, and the radio button must
        // be chosen before the box can be ticked.
        EXPECT_FALSE(d.enabled(8)) << "the reset box only goes with the factory action";
        d.click(radioItem);
        if (alsoReset) d.click(8);
        d.pressOK();
    };
}

// The parent's handlers are plain functions that share state through the globals above, so each
// test resets those globals and gets an empty preferences folder.
class DialogItemsTest : public gui_test::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        gMessages.clear();
        // Starts as true so that the test can see the opening dialog turn it off.
        gWriteFile = true;
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        dir_ = fs::path(::testing::TempDir()) / ("vorn-items-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setPreferencesFolder((dir_ / "prefs").c_str());
        hlDefineDialog("Parent", {{kCount, HlKind::EditText, nullptr},
                                  {kDefaults, HlKind::PushButton, "Change Defaults..."},
                                  {kWriteFile, HlKind::CheckBox, "Write to file"}});
        hlDefineDialog("ChangeDefaults", {{3, HlKind::StaticText, nullptr},
                                          {4, HlKind::RadioButton, "Save"},
                                          {5, HlKind::RadioButton, "Restore startup"},
                                          {6, HlKind::RadioButton, "Restore factory"},
                                          {7, HlKind::RadioGroup, nullptr},
                                          {8, HlKind::CheckBox, "Also reset"}});
    }
    void TearDown() override {
        // The path buffer outlives the dialog, as a test reads it after runParent returns, so it
        // is released here.
        gFilePath = deallocPathnameBuffer(gFilePath);
        resetSettingsStore();
        fs::remove_all(dir_);
        GuiTest::TearDown();
    }
    // The whole settings file as text. A file that does not exist reads as an empty string, just
    // like an empty one.
    std::string store() {
        std::ifstream in(dir_ / "prefs" / "VORN Preferences");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(DialogItemsTest, ChangeDefaultsSavesAndRestoresTheCommandsOptions) {
    // Save the typed value as the start-up default.
    hlExpectDialog("Parent", [](HlDialogDriver& d) {
        d.setText(kCount, "25");
        // The nested script is queued before the click, because the click itself opens the second
        // dialog and returns only when that one has closed.
        hlExpectDialog("ChangeDefaults", chooseAction(4));
        d.click(kDefaults);
        d.pressCancel();
    });
    runParent();
    EXPECT_EQ(store(), "Test.count=25\n");
    // The count went from 10 to 25 and back to 10, while the store keeps 25.
    EXPECT_EQ(gOpt.count, 10) << "the command's Cancel still puts its values back";

    // Restoring the factory settings replaces the values and refills the
    // controls; the parent hears message 3.
    gMessages.clear();
    hlExpectDialog("Parent", [](HlDialogDriver& d) {
        d.setText(kCount, "60");
        hlExpectDialog("ChangeDefaults", chooseAction(6));
        d.click(kDefaults);
        // The factory value 10 has replaced the typed 60; the next restore then brings back the 25
        // saved by the first dialog.
        EXPECT_EQ(d.text(kCount), "10");
        // Restoring the start-up defaults takes the stored value.
        hlExpectDialog("ChangeDefaults", chooseAction(5));
        d.click(kDefaults);
        EXPECT_EQ(d.text(kCount), "25");
        d.pressOK();
    });
    runParent();
    EXPECT_EQ(gOpt.count, 25);
    // The three entries must follow each other directly; messages before or after them do not
    // matter.
    EXPECT_NE(gMessages.find("5+ 3 4 "), std::string::npos) << gMessages;
    EXPECT_EQ(store(), "Test.count=25\n") << "restoring does not write the store";

    // Factory settings with the reset box remove the stored value.
    hlExpectDialog("Parent", [](HlDialogDriver& d) {
        hlExpectDialog("ChangeDefaults", chooseAction(6, true));
        d.click(kDefaults);
        d.pressOK();
    });
    runParent();
    EXPECT_EQ(store(), "");
    // The count was 25 when this dialog opened, and OK keeps the factory value.
    EXPECT_EQ(gOpt.count, 10);
}

TEST_F(DialogItemsTest, AnOptionalFileIsAskedForAndDroppedWhenTheSaveIsCancelled) {
    const std::string target = (dir_ / "out.txt").string();
    hlExpectDialog("Parent", [&](HlDialogDriver& d) {
        EXPECT_FALSE(d.checked(kWriteFile));
        EXPECT_FALSE(gWriteFile) << "off each time the dialog opens";
        hlExpectFileDialog([](HlFileDialogDriver& f) {
            EXPECT_EQ(f.fileName(), "scores.txt");
            f.cancel();
        });
        // The click ticks the box and asks for a file; cancelling that question unticks it again.
        d.click(kWriteFile);
        EXPECT_FALSE(d.checked(kWriteFile));
        EXPECT_FALSE(gWriteFile);
        // Queued only after the first file dialog has been answered, so each click meets its own
        // script.
        hlExpectFileDialog([&](HlFileDialogDriver& f) { f.choose(target); });
        d.click(kWriteFile);
        EXPECT_TRUE(d.checked(kWriteFile));
        d.pressOK();
    });
    runParent();
    EXPECT_TRUE(gWriteFile);
    EXPECT_EQ(std::string(gFilePath), target);
}

} // namespace
