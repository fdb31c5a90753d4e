// Open and Save dialogs on the headless platform: a chosen file, Cancel
// putting back the options of the accessory panel, paths that cannot be
// written, the standard filter, and the extension switch of Save panels.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/zek/gui/gui_fixture.h"
#include "zek/gui/file_dialogs.h"

namespace {

namespace fs = std::filesystem;
using gui_test::gOpt;
using gui_test::kTestList;

// The format buttons are the consecutive items 3, 4 and 5, so item minus kFormatFirst is the
// format's index 0 to 2, the number kept in gOpt.mode and used to pick the extension. kKeepCheck
// sits just past the run; another format would need a free item number there and another entry in
// kExtensions.
enum PanelItem : int { kFormatFirst = 3, kFormatCount = 3, kKeepCheck = 6 };

// The panel callbacks are plain function pointers and carry no state of the test, so they report
// through these globals. SetUp clears them before each test.
int gInitCalls = 0;
int gFinishCalls = 0;
bool gFinishCancelled = false;

// Checks the button that matches the option's present value: mode 0 checks item 3. The panel
// therefore starts from gOpt, not from a state of its own.
int panelInit(FileDlgData* data) {
    gInitCalls++;
    setFileDlgRadioGrpValue(getDlgRef(data->panel), kFormatFirst, kFormatCount, gOpt.mode);
    return 0;
}

// Only records how the dialog ended. It restores no option, so the old values seen after a Cancel
// come from the dialog code and not from this callback.
int panelFinish(FileDlgData*, bool cancelled) {
    gFinishCalls++;
    gFinishCancelled = cancelled;
    return 0;
}

// The panel's events: a format button chosen changes the option and the
// proposed name's extension.
void panelEvent(FileDlgData* data, int item) {
    // Items outside 3 to 5, such as kKeepCheck, change nothing. The test also keeps the index into
    // kExtensions within 0 to 2.
    if (item < kFormatFirst || item >= kFormatFirst + kFormatCount) return;
    setFileDlgRadioGrpValue(getDlgRef(data->panel), kFormatFirst, kFormatCount, item - kFormatFirst);
    gOpt.mode = item - kFormatFirst;
    static const char* const kExtensions[] = {".nex", ".phy", ".fas"};
    changeFileDlgExtension(data, kExtensions[gOpt.mode]);
}

class FileDialogTest : public gui_test::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        gInitCalls = gFinishCalls = 0;
        gFinishCancelled = false;
        // The process id in the name keeps test programs running at the same time out of each
        // other's folders.
        dir_ = fs::path(::testing::TempDir()) / ("vorn-filedlg-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        hlDefineDialog("ExportPanel", {{kFormatFirst, HlKind::CheckBox, "NEXUS"},
                                       {kFormatFirst + 1, HlKind::CheckBox, "PHYLIP"},
                                       {kFormatFirst + 2, HlKind::CheckBox, "FASTA"},
                                       {kKeepCheck, HlKind::CheckBox, "Keep"}});
    }
    void TearDown() override {
        // A folder without write permission could not be emptied, so its rights come back before
        // the removal. Only one test creates "locked"; in the others the call fails, and ec_ takes
        // the error that would otherwise be thrown.
        fs::permissions(dir_ / "locked", fs::perms::owner_all, fs::perm_options::replace, ec_);
        fs::remove_all(dir_, ec_);
        GuiTest::TearDown();
    }
    FileDlgData* exportDialog() {
        // kTestList names the option list that belongs to this panel, the one whose values a
        // Cancel must put back.
        return createFileDlgData(true, "Export data to:", "ExportPanel", 0, kTestList, panelInit, panelEvent,
                                 panelFinish);
    }
    fs::path dir_;
    std::error_code ec_;
};

TEST_F(FileDialogTest, SavingThroughAPanelSetsItsOptionsAndTheChosenPath) {
    FileDlgData* data = exportDialog();
    ASSERT_NE(data, nullptr);
    const std::string target = (dir_ / "data.phy").string();
    // The script has to be registered before the dialog is opened: mySaveFileDlg runs it while it
    // is working, so the checks inside it see the dialog still open.
    hlExpectFileDialog([&](HlFileDialogDriver& f) {
        EXPECT_TRUE(f.isSave());
        // Only the last component of the path passed in is proposed as the name; the folder part
        // is dropped.
        EXPECT_EQ(f.fileName(), "data.nex");
        EXPECT_TRUE(f.panelChecked(kFormatFirst));
        // Item 4 goes through panelEvent: 4 - 3 = 1 becomes the mode, and kExtensions[1] turns
        // data.nex into data.phy.
        f.panelClick(kFormatFirst + 1);
        EXPECT_EQ(f.fileName(), "data.phy") << "the proposed name follows the format";
        EXPECT_EQ(f.choose(target), 0);
    });
    EXPECT_EQ(mySaveFileDlg(data, nullptr, "/somewhere/data.nex", kSaveDlgText, 0, false), 0);
    EXPECT_EQ(std::string(data->chosenPath), target);
    EXPECT_EQ(gOpt.mode, 1);
    EXPECT_EQ(gInitCalls, 1);
    EXPECT_EQ(gFinishCalls, 1);
    EXPECT_FALSE(gFinishCancelled);
    char cwd[kPathnameBufferSize];
    EXPECT_EQ(fs::path(getCurrentDirString(cwd)), dir_) << "the chosen folder becomes the current directory";
    destroyFileDlgData(data);
}

TEST_F(FileDialogTest, CancellingLeavesEveryOptionOfThePanelAsItWas) {
    // Both values differ from what the script below sets, 2 and 99, so a missing restore would
    // show.
    gOpt.mode = 0;
    gOpt.count = 10;
    FileDlgData* data = exportDialog();
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        // Item 5 writes mode 2 into gOpt at once, not when the dialog is accepted. That is why
        // Cancel has something to undo.
        f.panelClick(kFormatFirst + 2);
        gOpt.count = 99; // anything the panel changed in its option list
        EXPECT_EQ(f.fileName(), "data.fas");
        f.cancel();
    });
    EXPECT_EQ(mySaveFileDlg(data, nullptr, "data.nex", kSaveDlgText, 0, false), -1);
    EXPECT_EQ(gOpt.mode, 0);
    EXPECT_EQ(gOpt.count, 10);
    EXPECT_TRUE(gFinishCancelled);
    destroyFileDlgData(data);
}

TEST_F(FileDialogTest, APathThatCannotBeWrittenIsAnErrorNotACrash) {
    fs::create_directories(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    // The superuser may write whatever the permission bits say, so the locked folder would not be
    // refused. Asking access() finds this out, and the case is then left out here and in the
    // expected errors.
    const bool canWriteAnyway = ::access((dir_ / "locked").c_str(), W_OK) == 0; // running as root
    std::string tooLong = dir_.string() + "/" + std::string(1100, 'x');
    char path[kPathnameBufferSize];

    const struct {
        std::string path;
        int code; // the error reported
    } cases[] = {
        {(dir_ / "no-such-folder" / "out.txt").string(), 172},
        {dir_.string(), 169}, // a folder is no file to write
    };
    for (const auto& c : cases) {
        hlExpectFileDialog([&](HlFileDialogDriver& f) {
            // A result other than 0 means the choice was refused and the dialog is still open. The
            // script must then end it itself, and the call returns -1 as for any Cancel.
            EXPECT_NE(f.choose(c.path), 0) << c.path;
            f.cancel(); // the dialog stayed open; the user gives up
        });
        EXPECT_EQ(dlgSpecifyOutputFile("out.txt", kSaveDlgText, "Save as:", path), -1) << c.path;
    }
    if (!canWriteAnyway) {
        hlExpectFileDialog([&](HlFileDialogDriver& f) {
            EXPECT_NE(f.choose((dir_ / "locked" / "out.txt").string()), 0);
            f.cancel();
        });
        EXPECT_EQ(dlgSpecifyOutputFile("out.txt", kSaveDlgText, "Save as:", path), -1);
    }
    // A path longer than the limit ends the dialog with error 104.
    hlExpectFileDialog([&](HlFileDialogDriver& f) { f.choose(tooLong); });
    // The script never cancels here, and the result is 1, not the -1 of a Cancel: a caller can
    // tell a failed dialog from one the user gave up.
    EXPECT_EQ(dlgSpecifyOutputFile("out.txt", kSaveDlgText, "Save as:", path), 1);
    // The errors come in the order of the calls: the two table cases, the locked folder if it was
    // tried, then the long path. The whole list is compared, so an additional message would fail
    // the test too.
    std::vector<int> expected = {172, 169};
    if (!canWriteAnyway) expected.push_back(169);
    expected.push_back(104);
    EXPECT_EQ(errorsShown(), expected);
}

TEST_F(FileDialogTest, ReplacingAnExistingFileIsAskedFirst) {
    const std::string existing = (dir_ / "trees.tre").string();
    std::ofstream(existing) << "#nexus\n";
    char path[kPathnameBufferSize];
    // The answers are used in the order they are queued: the first choose() is declined, the
    // second accepted. They must be waiting before the dialog runs.
    hlAnswerQuery(false);
    hlAnswerQuery(true);
    hlExpectFileDialog([&](HlFileDialogDriver& f) {
        EXPECT_NE(f.choose(existing), 0) << "declined: the dialog stays open";
        EXPECT_EQ(f.choose(existing), 0);
    });
    EXPECT_EQ(dlgSpecifyOutputFile(nullptr, kSaveDlgText, "Save trees:", path), 0);
    EXPECT_EQ(std::string(path), existing);
    // A fatal check, because the next line reads element 0.
    ASSERT_EQ(hlQueries().size(), 2u);
    EXPECT_EQ(hlQueries()[0].text, "\"trees.tre\" already exists.  Do you want to replace it?");
}

TEST_F(FileDialogTest, TheProposedNameIsUntitledWithoutAPath) {
    // A dialog without an accessory panel: no panel name, no callbacks, and -1 in place of an
    // option list.
    FileDlgData* data = createFileDlgData(true, nullptr, nullptr, 0, -1, nullptr, nullptr, nullptr);
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_EQ(f.fileName(), "Untitled");
        f.cancel();
    });
    EXPECT_EQ(mySaveFileDlg(data, "Save:", nullptr, kSaveDlgText, 0, false), -1);
    destroyFileDlgData(data);
}

TEST_F(FileDialogTest, OpenTheStandardFilterAndTheTypeMenu) {
    for (const char* name : {"a.nex", "b.tre", "c.txt", "d.bin", "e.NEXUS"})
        std::ofstream(dir_ / name) << "x";
    fs::create_directories(dir_ / "sub");
    FileDlgData* data = createFileDlgData(false, "Open:", nullptr, 0, -1, nullptr, nullptr, nullptr);
    useStdVornFileFilter(data);
    const std::string folder = dir_.string();
    hlExpectFileDialog([&](HlFileDialogDriver& f) {
        using V = std::vector<std::string>;
        // Until a type is chosen the list is unfiltered, so even d.bin appears.
        EXPECT_EQ(f.listed(folder), (V{"a.nex", "b.tre", "c.txt", "d.bin", "e.NEXUS", "sub"}));
        f.chooseType(1);
        EXPECT_EQ(f.listed(folder), (V{"a.nex", "b.tre", "c.txt", "e.NEXUS", "sub"}));
        f.chooseType(2);
        // Type 2 keeps e.NEXUS next to a.nex: extensions are compared without regard to case.
        EXPECT_EQ(f.listed(folder), (V{"a.nex", "e.NEXUS", "sub"})) << "folders are always listed";
        f.chooseType(3);
        EXPECT_EQ(f.listed(folder), (V{"b.tre", "sub"}));
        EXPECT_NE(f.choose(folder + "/missing.nex"), 0) << "a file that is not there cannot be opened";
        EXPECT_EQ(f.choose(folder + "/a.nex"), 0);
    });
    EXPECT_EQ(myGetFileDlg(data), 0);
    // An Open dialog leaves its result in chosen.path, while the Save tests above read chosenPath.
    EXPECT_EQ(std::string(data->chosen.path), folder + "/a.nex");
    destroyFileDlgData(data);
}

TEST(FileDialogNames, TheExtensionSwitchReplacesOnlyDataFileExtensions) {
    const struct {
        const char* name;
        const char* extension;
        const char* result;
    } cases[] = {
        {"data.nex", ".phy", "data.phy"},   {"data.backup", ".phy", "data.backup"},
        {"data", ".fas", "data.fas"},       {"data.NEXUS", ".meg", "data.meg"},
        {"run.1.txt", ".nex", "run.1.nex"},
    };
    for (const auto& c : cases) {
        // The name is edited in place and may grow, as "data" does to "data.fas", so it is copied
        // from the literal into a writable buffer of full size.
        char name[kPathnameBufferSize];
        std::snprintf(name, sizeof name, "%s", c.name);
        replaceDataFileExtension(name, c.extension);
        EXPECT_STREQ(name, c.result) << c.name;
    }
}

TEST(FileDialogRadioRuns, NoneCheckedReadsAsTheCount) {
    // This test does not use the fixture, so it must clear the headless state itself, before and
    // after.
    hlReset();
    hlDefineDialog(
        "Runs",
        {{3, HlKind::CheckBox, nullptr}, {4, HlKind::CheckBox, nullptr}, {5, HlKind::CheckBox, nullptr}});
    DlgInfo dialog{};
    ASSERT_EQ(createDlgNative(&dialog, "Runs"), 0);
    // With three buttons the indexes are 0 to 2, so 3 can mean that none is checked without being
    // mistaken for the first button.
    EXPECT_EQ(getFileDlgRadioGrpValue(dialog.dialogRef, 3, 3), 3);
    setFileDlgRadioGrpValue(dialog.dialogRef, 3, 3, 1);
    EXPECT_EQ(getFileDlgRadioGrpValue(dialog.dialogRef, 3, 3), 1);
    EXPECT_FALSE(isDlgItemChecked(dialog.dialogRef, 3));
    disposeDlgWindow(&dialog);
    hlReset();
}

} // namespace
