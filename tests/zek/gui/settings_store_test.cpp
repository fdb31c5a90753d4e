// The settings store in its text-file form over the program's own option
// declarations, and the stored command history: changed options are
// written, read back at the next start and applied; a damaged or unreadable
// store is reported, the factory values are used and nothing of it is lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/trees/tree_settings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/command_line.h"
#include "zek/cmd/settings_store.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

namespace fs = std::filesystem;

std::string gOut;
void capture(const char* line) {
    gOut += line;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One "run" of the program: the options start from their factory values,
// then the store is applied.
void startRun() {
    factorySettings(1);
    applyUserPreferences();
}

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetOutputEngine();
        resetMessages();
        setOutputLineSink(capture);
        init_zek_io(myprintf, errorMsg, warningMsg);
        zek_setAppName("VORN");
        ASSERT_EQ(zek_initializeCmdOptions(), 0);
        installOptionDeclarations();
        ASSERT_EQ(zek_initializeCmdRecall(), 0);
        ASSERT_EQ(allocCmdLine(), 0);
        dir_ = fs::path(::testing::TempDir()) / ("vorn-prefs-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        setPreferencesFolder((dir_ / "prefs").c_str());
        store_ = dir_ / "prefs" / "VORN Preferences";
        factorySettings(1);
        gOut.clear();
    }
    void TearDown() override {
        factorySettings(1);
        resetSettingsStore();
        deleteAllCmdStrings();
        zek_finalizeCmdRecall();
        fs::remove_all(dir_);
        setOutputLineSink(nullptr);
        resetOutputEngine();
        resetMessages();
    }
    fs::path dir_;
    fs::path store_;
};

TEST_F(SettingsStoreTest, ChangedOptionsAreWrittenReadBackAndApplied) {
    // With no store every option keeps its factory value.
    startRun();
    EXPECT_EQ(treeInfo.maxtrees, 100);
    EXPECT_FALSE(lastSettingsReadReport().opened);

    treeInfo.maxtrees = 500;
    treeInfo.increase = kIncreaseAuto;
    ASSERT_EQ(updateSettingsFile(0, true, false), 0);
    const std::string written = fileText(store_);
    EXPECT_NE(written.find("Search.maxtrees=500\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Search.increase=auto\n"), std::string::npos) << written;
    // Only options that differ from their factory values are stored.
    EXPECT_EQ(written.find("=no\n"
                           "Search.maxtrees"),
              std::string::npos);
    size_t lines = 0;
    for (char c : written)
        lines += c == '\n';
    EXPECT_EQ(lines, 2u) << written;

    // The next start applies them.
    startRun();
    EXPECT_EQ(treeInfo.maxtrees, 500);
    EXPECT_EQ(treeInfo.increase, kIncreaseAuto);
    EXPECT_EQ(lastSettingsReadReport().linesApplied, 2);
    EXPECT_EQ(lastSettingsReadReport().linesIgnored, 0);

    // Set back to its factory value, an option leaves the store at the next
    // rewrite; the other stored lines stay.
    treeInfo.maxtrees = 100;
    ASSERT_EQ(updateSettingsFile(0, false, true), 0);
    EXPECT_EQ(fileText(store_), "Search.increase=auto\n");
}

TEST_F(SettingsStoreTest, ADamagedStoreIsReportedAndLosesNothing) {
    fs::create_directories(store_.parent_path());
    const std::string damaged = "Search.maxtrees=250\n"
                                "garbage without a dot\n"
                                "Search.maxtrees=notanumber\n"
                                "No.such=option\n"
                                "Search.=x\n"
                                "Search.increase=\n" +
                                std::string(300, 'z') + "\n" + "\x01\x02\xff binary\n";
    std::ofstream(store_, std::ios::binary) << damaged;
    startRun();
    EXPECT_EQ(treeInfo.maxtrees, 250) << "the good line is applied";
    EXPECT_EQ(treeInfo.increase, kIncreasePrompt) << "a bad value leaves the factory value";
    // Every other line is ignored, the long one as three pieces of 127.
    EXPECT_EQ(lastSettingsReadReport().linesApplied, 1);
    EXPECT_EQ(lastSettingsReadReport().linesIgnored, 9);
    EXPECT_NE(gOut.find("Warning: 9 lines of the settings store"), std::string::npos) << gOut;

    // Rewriting keeps a copy of what it could not use.
    treeInfo.maxtrees = 300;
    ASSERT_EQ(updateSettingsFile(0, false, true), 0);
    EXPECT_EQ(fileText(store_), "Search.maxtrees=300\n");
    EXPECT_EQ(fileText(store_.string() + ".old"), damaged);
}

TEST_F(SettingsStoreTest, AnUnreadableStoreIsReportedAndNeverOverwritten) {
    // A store that cannot be read as a file (a folder in its place; a
    // permission would not stop a test run as root).
    fs::create_directories(store_ / "inside");
    treeInfo.maxtrees = 700;
    startRun();
    EXPECT_EQ(treeInfo.maxtrees, 100) << "factory values are used";
    EXPECT_NE(gOut.find("Error(#181): VORN's \"Preferences\" file is either damaged or inaccessible"),
              std::string::npos)
        << gOut;
    treeInfo.maxtrees = 700;
    EXPECT_EQ(updateSettingsFile(0, false, true), 1) << "what it holds cannot be read: it is not replaced";
    EXPECT_TRUE(fs::is_directory(store_ / "inside"));
}

TEST_F(SettingsStoreTest, TheCommandHistoryComesBackInItsOrder) {
    EXPECT_EQ(loadCmdStrings(nullptr), 0) << "no stored history: an empty ring";
    EXPECT_EQ(cmdHistoryCount(), 0);
    for (const char* command : {"execute finch.nex;", "hsearch;", "describetrees 1/ plot=phylogram;"})
        storeCmdString(command);
    ASSERT_EQ(saveCmdStrings(getHistoryFileName()), 0);
    EXPECT_EQ(fileText(dir_ / "prefs" / "VORN CommandHistory"),
              "execute finch.nex;\nhsearch;\ndescribetrees 1/ plot=phylogram;\n");

    deleteAllCmdStrings();
    ASSERT_EQ(loadCmdStrings(getHistoryFileName()), 0);
    ASSERT_EQ(cmdHistoryCount(), 3);
    EXPECT_STREQ(cmdHistoryString(0), "execute finch.nex;");
    EXPECT_STREQ(cmdHistoryString(2), "describetrees 1/ plot=phylogram;");
    // After a restart the most recent command is recalled first.
    EXPECT_STREQ(showPrevCmdString(), "describetrees 1/ plot=phylogram;");
    EXPECT_STREQ(showPrevCmdString(), "hsearch;");
}

} // namespace
