// The recent-files list and its Open Recent menu on the headless platform,
// whose store is a text file in the preferences folder.
#include <string>
#include <vector>

#include "src/common/data/criterion.h"
#include "tests/src/gui/program_fixture.h"
#include "zek/gui/headless/headless_editor.h"
#include "zek/gui/platform_app.h"

namespace {

using namespace program_test;

TEST(RecentMenuRows, SortedByNameWithEqualNamesTitledByTheirPaths) {
    const char* home = getHomeDirectoryName();
    ASSERT_NE(home, nullptr);
    const std::string h = home;
    struct Case {
        const char* what;
        std::vector<RecentListing> entries;
        std::vector<std::string> rows; // texts in menu order
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"alphabetical ignoring case",
         {{128, "/data/zeta.nex"}, {129, "/data/Alpha.nex"}, {130, "/data/beta.nex"}},
         {"Alpha.nex", "beta.nex", "zeta.nex"},
         {129, 130, 128}},
        // The format keeps its two closing parentheses.
        {"equal names in two folders",
         {{128, h + "/a/data.nex"}, {129, "/srv/b/DATA.nex"}, {130, "/srv/c.nex"}},
         {"c.nex", "data.nex (~/a/data.nex))", "DATA.nex (/srv/b/DATA.nex))"},
         {130, 128, 129}},
        {"a temporary file by its full path",
         {{128, "/tmp/vorn.AbCd1234/infile.phy"}, {129, "/data/a.nex"}},
         {"/tmp/vorn.AbCd1234/infile.phy", "a.nex"},
         {128, 129}},
    };
    for (const Case& c : cases) {
        std::vector<RecentRow> rows = recentMenuRows(c.entries);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].text, c.rows[i]) << c.what;
            EXPECT_EQ(rows[i].id, c.ids[i]) << c.what;
        }
    }
    EXPECT_TRUE(isTemporaryRecentPath("/tmp/x"));
    EXPECT_FALSE(isTemporaryRecentPath("/tmpfiles/x"));
    EXPECT_FALSE(isTemporaryRecentPath("~/tmp/x"));
}

uint32_t gClock = 1000;
uint32_t fakeClock() {
    return gClock;
}

class RecentFiles : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        gClock = 1000;
        setRecentFilesClock(fakeClock);
    }
    std::string make(const std::string& name, const std::string& text = "#nexus\n") {
        std::string path = scratch_.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeBytes(path, text);
        return path;
    }
    void add(const std::string& path) {
        ++gClock;
        FileSpec file = fileSpecOf(path);
        addToRecentList(&file);
    }
    static std::vector<std::string> rows() {
        std::vector<std::string> texts;
        for (const PlatformMenu::Item& i : findMenuRef(kRecentMenuID)->items)
            texts.push_back(i.text);
        return texts;
    }
    static int rowOf(const std::string& text) {
        std::vector<std::string> r = rows();
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i] == text) return int(i) + 1;
        return 0;
    }
};

TEST_F(RecentFiles, TwentyEntriesTheOldestGivesWayAndAReopenedFileIsNewAgain) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 21; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%02d.nex", i);
        paths.push_back(make(name));
    }
    for (int i = 0; i < 20; ++i)
        add(paths[size_t(i)]);
    EXPECT_EQ(recentDocListSize(), 20);
    std::vector<std::string> menu = rows();
    ASSERT_EQ(menu.size(), 22u);
    EXPECT_EQ(menu[0], "f01.nex");
    EXPECT_EQ(menu[19], "f20.nex");
    EXPECT_TRUE(findMenuRef(kRecentMenuID)->items[20].separator);
    EXPECT_EQ(menu[21], "Clear");

    // f01 is opened again: listed once, now the newest; the menu order stays.
    add(paths[0]);
    EXPECT_EQ(rows(), menu);
    // The 21st file pushes out the oldest time stamp (f02), not the first row.
    add(paths[20]);
    menu = rows();
    EXPECT_EQ(recentDocListSize(), 20);
    EXPECT_EQ(rowOf("f01.nex"), 1);
    EXPECT_EQ(rowOf("f02.nex"), 0);
    EXPECT_EQ(rowOf("f21.nex"), 20);

    // The list outlives the program: rebuilt from the store at the next start.
    finalizeVornMenus();
    ASSERT_EQ(initializeVornMenus(), 0);
    EXPECT_EQ(rows(), menu);
    std::string stored = readBytes(scratch_.file("prefs/VORN Recent Files"));
    EXPECT_NE(stored.find(paths[20]), std::string::npos);
    EXPECT_EQ(stored.find(paths[1]), std::string::npos);

    // A file that is gone disappears when the list is read.
    std::filesystem::remove(paths[4]);
    updateOpenRecentMenu(false);
    EXPECT_EQ(rowOf("f05.nex"), 0);
    EXPECT_EQ(recentDocListSize(), 19);
}

TEST_F(RecentFiles, EqualNamesAreTitledAndTemporaryFilesAreDropped) {
    std::string a = make("one/data.nex");
    std::string b = make("two/data.nex");
    add(a);
    add(b);
    std::vector<std::string> menu = rows();
    ASSERT_EQ(menu.size(), 4u);
    // Both rows name their paths (with "~" for the home folder).
    char shown[256];
    makePathnameForDisplayFromString(a.c_str(), shown, 128);
    EXPECT_EQ(menu[0], "data.nex (" + std::string(shown) + "))");
    makePathnameForDisplayFromString(b.c_str(), shown, 128);
    EXPECT_EQ(menu[1], "data.nex (" + std::string(shown) + "))");

    // A file an external program's run wrote under /tmp shows its full path,
    // and goes at the next start and after such runs.
    char folder[kPathnameBufferSize];
    ASSERT_NE(makeTempDirectory("vorn.", folder), nullptr);
    std::string temp = std::string(folder) + "/outtree";
    writeBytes(temp, "(a,b,c);\n");
    add(temp);
    EXPECT_NE(rowOf(temp), 0);
    EXPECT_EQ(recentDocListSize(), 3);
    updateOpenRecentMenu(true);
    EXPECT_EQ(rowOf(temp), 0);
    EXPECT_EQ(recentDocListSize(), 2);
    add(temp);
    removeTempFilesFromRecentList();
    updateOpenRecentMenu(false);
    EXPECT_EQ(rowOf(temp), 0);
    std::filesystem::remove_all(folder);
}

TEST_F(RecentFiles, ChoicesOpenExecuteRemoveAndClear) {
    std::string edit = make("edit.nex", "#nexus\n[edit me]\n");
    std::string exec = make("exec.nex", "#nexus\nbegin vorn;\nset criterion=likelihood;\nend;\n");
    std::string drop = make("drop.nex");
    std::string gone = make("gone.nex");
    for (const std::string& p : {edit, exec, drop, gone})
        add(p);
    ASSERT_EQ(rows(),
              (std::vector<std::string>{"drop.nex", "edit.nex", "exec.nex", "gone.nex", "-", "Clear"}));

    // A plain choice opens the file in an editor window.
    handleMenuCommand(kRecentMenuID, rowOf("edit.nex"));
    DocInfo* doc = frontEditorDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->name, "edit.nex");
    EXPECT_EQ(hlEditorText(doc), "#nexus\n[edit me]\n");

    // Shift executes it.
    EXPECT_EQ(gCriterion, 0);
    hlSetKeyDown(kKeyShift, true);
    handleMenuCommand(kRecentMenuID, rowOf("exec.nex"));
    hlSetKeyDown(kKeyShift, false);
    EXPECT_EQ(gCriterion, 1) << display();
    DocInfo* executed = getDocRefFromFilename("exec.nex");
    EXPECT_TRUE(executed == nullptr || executed->window == nullptr) << "executed, not opened";

    // Command with Shift drops the row without opening anything.
    hlSetKeyDown(kKeyCommand, true);
    hlSetKeyDown(kKeyShift, true);
    handleMenuCommand(kRecentMenuID, rowOf("drop.nex"));
    hlSetKeyDown(kKeyCommand, false);
    hlSetKeyDown(kKeyShift, false);
    EXPECT_EQ(rowOf("drop.nex"), 0);
    EXPECT_EQ(getDocRefFromFilename("drop.nex"), nullptr);

    // A file that went away after the menu was made: error 148, and the row goes.
    std::filesystem::remove(gone);
    size_t alerts = hlAlerts().size();
    handleMenuCommand(kRecentMenuID, rowOf("gone.nex"));
    EXPECT_EQ(rowOf("gone.nex"), 0);
    std::string reported = display();
    for (size_t i = alerts; i < hlAlerts().size(); ++i)
        reported += hlAlerts()[i].message + "\n";
    EXPECT_NE(reported.find("The original file corresponding to this entry could not be located."),
              std::string::npos)
        << reported;

    // "Clear" empties the list; the File menu's Open Recent is then disabled.
    updateAllMenus();
    EXPECT_TRUE(enabled(kFileMenuID, 102));
    handleMenuCommand(kRecentMenuID, rowOf("Clear"));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(recentDocListSize(), 0);
    updateAllMenus();
    EXPECT_FALSE(enabled(kFileMenuID, 102));
}

} // namespace
