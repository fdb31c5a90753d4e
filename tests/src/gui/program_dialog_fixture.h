// The program's dialogs on the headless platform, as a test opens them: the
// program's options at their factory values and a data set loaded through
// the real command loop on the command thread, the dialog framework with the
// program's dialog definitions, and the output reaching the display buffer.
// A case opens a dialog on the main thread and then types the command it
// echoed at the prompt, so the two runs can be compared.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "src/common/app/command_table.h"
#include "src/common/app/file_exec.h"
#include "src/common/consensus/consensus_settings.h"
#include "src/common/data/data_info.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/app/general_commands.h"
#include "src/common/app/log_command.h"
#include "src/common/reports/descriptive_output.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/gui/program_dialogs.h"
#include "tests/src/common/data/data_test_environment.h"
#include "tests/src/common/parsimony/pars_fixture.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/gui_front_end.h"
#include "zek/gui/headless/headless.h"
#include "zek/io/aux_output.h"
#include "zek/io/display_buffer.h"
#include "zek/io/log_file.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace dialog_test {

// The folder of this test process's files, removed when the process ends.
// ctest runs the cases side by side, each in a process of its own: files of
// fixed names in one shared folder would be written and read by several
// cases at once.
inline const std::string& tempDir() {
    static const std::string* folder = [] {
        auto* f = new std::string(::testing::TempDir() + "vorn_dialogs_" + std::to_string(getpid()) + "/");
        std::filesystem::create_directories(*f);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(tempDir(), ignored);
        });
        return f;
    }();
    return *folder;
}

inline void ignoreLine(const char*) {}
inline const char* prompt() {
    return "vorn> ";
}
inline int32_t executeText(void* arg) {
    return executeFile(nullptr, nullptr, static_cast<ResizText*>(arg));
}

// Every option value of a list, by keyword, read from the option variables:
// what a dialog left and what the typed command left are compared through
// these.  Options kept by a function (their state is theirs), and hidden
// options and texts without a factory value (a file name given to one
// command) are left out; the list is not saved, so the
// values a dialog or command saved stay as they were.
inline std::vector<std::pair<std::string, std::string>> optionValues(int listId) {
    std::vector<std::pair<std::string, std::string>> values;
    CmdParamList* list = createCmdParamList(listId, 0);
    if (list == nullptr) return values;
    CmdParam* params = getCmdParamListArray(list);
    for (uint32_t i = 0; i < getCmdParamListSize(list); ++i) {
        const CmdParam& p = params[i];
        const int type = p.typeFlags & kParamTypeMask;
        if (p.keyword == nullptr || p.variable == nullptr || type == kParamFxn || type == kParamSeparator)
            continue;
        if (p.valueSize == 0 && ((p.typeFlags & kParamHidden) != 0 || isStringParam(&p))) continue;
        std::string value;
        if (isStringParam(&p)) {
            value = static_cast<const char*>(p.variable);
        } else if (type == kParamYesNo || type == kParamTwoNames) {
            value = std::to_string(*static_cast<const uint8_t*>(p.variable));
        } else if (type == kParamReal || type == kParamRealOrNo) {
            value = std::to_string(*static_cast<const double*>(p.variable));
        } else if (type == kParamSeed) {
            for (int w = 0; w < 4; ++w)
                value += std::to_string(static_cast<const uint32_t*>(p.variable)[w]) + ":";
        } else {
            value = std::to_string(*static_cast<const int32_t*>(p.variable));
        }
        values.emplace_back(p.keyword, value);
    }
    destroyCmdParamList(list);
    return values;
}

// What the taxon dialogs change, compared in place of option values: the
// deleted taxa, the outgroup and the number of trees in memory.
inline std::vector<std::pair<std::string, std::string>> taxonStatus() {
    const DataInfo* data = activeDataInfo();
    if (data == nullptr) return {};
    std::string deleted, outgroup;
    for (uint32_t t = 0; t < data->ntax; ++t) {
        if (isItemInSet(data->deletedTaxa, t)) deleted += std::to_string(t + 1) + " ";
        if (isItemInSet(data->outgroup, t)) outgroup += std::to_string(t + 1) + " ";
    }
    return {
        {"deleted", deleted}, {"outgroup", outgroup}, {"trees", std::to_string(numTreesInMainBuffer(data))}};
}

// What the plot dialog changes: the characters and trees the plots show
// and the kind of plot.
inline std::vector<std::pair<std::string, std::string>> plotSelections() {
    const PlotSelections plot = ::plotSelections();
    std::string chars, trees;
    for (int32_t i = 0; plot.chars != nullptr && i < int32_t(getSetMaxSize(plot.chars)); ++i)
        if (isItemInSet(plot.chars, uint32_t(i))) chars += std::to_string(i + 1) + " ";
    for (int32_t i = 0; plot.trees != nullptr && i < int32_t(getSetMaxSize(plot.trees)); ++i)
        if (isItemInSet(plot.trees, uint32_t(i))) trees += std::to_string(i + 1) + " ";
    return {{"chars", chars}, {"trees", trees}, {"changes", gChangePlot ? "yes" : "no"}};
}

// The log file of the Log dialog's cases, made before the dialog opens so
// that choosing it asks whether to replace it; the echo that replaces it.
inline std::string logPath() {
    return tempDir() + "dialog_log.txt";
}
inline int logFromMenu() {
    if (std::FILE* f = std::fopen(logPath().c_str(), "w")) std::fclose(f);
    const int was = setMenuMode(1);
    const int result = doVornLogCmd();
    setMenuMode(was);
    return result == 0 ? 0 : -1;
}
inline const std::string& logEcho() {
    static const std::string echo = [] {
        char quoted[2100];
        return std::string("Log File=") + nexusizeString(logPath().c_str(), quoted, sizeof quoted) +
               " replace start;";
    }();
    return echo;
}

// What the Log dialog changes: whether a log is open, and its file.
inline std::vector<std::pair<std::string, std::string>> logState() {
    return {{"logging", logFile.logging ? "yes" : "no"}, {"file", logFile.logging ? logFile.name : ""}};
}

class ProgramDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hlReset();
        resetDisplayBuffer();
        resetEventLayerFlags();
        reopenMainEventQueue();
        ASSERT_TRUE(env_.start(ignoreLine));
        initVornCmdTable();
        // The model list the program makes at start-up, before any data.
        ASSERT_EQ(initDefaultModelGroup(), 0);
        outInfo.dBufSize = kDisplayBufFactoryKB;
        ASSERT_EQ(zek_initializeOutputBuffer(), 0);
        GuiProgramHooks program{};
        program.prompt = prompt;
        program.commandDialog = programCommandDialog;
        installGuiFrontEnd(program);
        setOutputNumRows(40);
        zek_initializeDialogs("vorn_dialogs");
        defineProgramDialogs();
        zek_io.errorStop = false;
        // The resampling dialog opens on the method last run, which is the
        // program's state rather than an option's.
        btjkOpt.initJackKnife = false;
        // The filter dialog shows the criteria of the last filter, kept
        // from one test to the next unless cleared.
        fltr = FilterOptions{};
        // Replacing or appending to an existing file is left by the last
        // command that wrote one, in an earlier test too.
        gReplaceFile = gAppendToFile = false;
        taxsetTag[0] = '\0';
    }
    void TearDown() override {
        closeLogFile(true); // a log a case opened
        removeGuiFrontEnd();
        zek_finalizeOutputBuffer();
        resetDisplayBuffer();
        env_.stop();
        hlReset();
    }

    // Runs commands through the command loop on the command thread.
    int32_t run(const std::string& commands) {
        ResizText* text = createResizText(0, false);
        appendResizText(text, commands.data(), uint32_t(commands.size()));
        const int32_t result = runSecondaryThread(executeText, text);
        destroyResizText(text);
        return result;
    }
    // Loads a small DNA data set.
    void loadData(uint32_t nTax = 8, uint32_t nChar = 40) {
        ASSERT_EQ(run("#nexus\nbegin data;\n" + pars_test::randomDna(nTax, nChar, 7, "ACGT")), 0)
            << display();
    }

    static int lineCount() { return displayLineCount(); }
    // The display's lines from line first on.
    static std::vector<std::string> linesFrom(int first) {
        std::vector<std::string> lines;
        char line[kDisplayLineMax + 1];
        for (int i = first; i < displayLineCount(); ++i) {
            getLineFromOutputBuffer(i, line, sizeof line);
            lines.emplace_back(line);
        }
        return lines;
    }
    static std::string display() {
        std::string all;
        for (const auto& l : linesFrom(0))
            all += l + "\n";
        return all;
    }

    DataTestEnvironment env_;
};

} // namespace dialog_test
