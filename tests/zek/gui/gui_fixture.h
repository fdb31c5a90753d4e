// The graphical layer on the headless platform, as a test starts it: the
// output engine feeding the display buffer, the graphical front end and
// command-thread host installed, the dialog framework empty, and a small
// option list of the test's own (list kTestList) for dialogs to edit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/cursors.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/gui_front_end.h"
#include "zek/gui/headless/headless.h"
#include "zek/gui/main_window.h"
#include "zek/io/display_buffer.h"
#include "zek/io/hooks.h"
#include "zek/io/log_file.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace gui_test {

constexpr int kTestList = 7;

// The option variables of the test list.
struct TestOptions {
    // One variable for each kind of parameter the traverser below describes. The types must match
    // the calls there, which receive the addresses of these fields.
    int32_t count;
    uint8_t fast;
    int32_t mode;
    char label[kParamTextSize];
    uint32_t seed[4];
    double weight;
};
// Being inline, this is one object shared by every source file of the test program, so values
// would carry over between tests if SetUp did not reset them.
inline TestOptions gOpt;

inline int testTraverser(int listId, CmdParamList* list) {
    list->failed = 0;
    // List 0 visits the options as well as kTestList does. Any other list touches nothing and
    // returns 0, with failed already cleared.
    if (listId != kTestList && listId != 0) return 0;
    do_Int_Parm("Test", "count", kParamInt, kParamFactory, &gOpt.count, 10, nullptr, nullptr, "", list);
    do_Bool_Parm("Test", "fast", kParamYesNo, kParamFactory, &gOpt.fast, 0, nullptr, nullptr, "", list);
    // The choices are packed into one literal, separated by NUL characters and closed by an empty
    // name. A new choice goes before that empty name.
    do_Int_Parm("Test", "mode", kParamEnum, kParamFactory, &gOpt.mode, 0, nullptr,
                "rapid\0careful\0thorough\0\0", "", list);
    do_String_Parm("label", "Test", kParamText, kParamFactory, gOpt.label, "none", nullptr, "<text>", "",
                   list);
    do_Seed_Parm("Test", "seed", kParamSeed, kParamFactory, &gOpt.seed, 0, nullptr, "", list);
    do_Flt_Parm("Test", "weight", kParamReal, kParamFactory, &gOpt.weight, 1.0, nullptr, "", list);
    return list->failed;
}

inline const char* testPrompt() {
    return "vorn> ";
}

// Puts the process-wide state of the output, message, dialog and option code into a known
// condition before each test and gives back the replaced hooks afterwards. A derived fixture must
// call this SetUp first and this TearDown last, as its own additions rely on the state set here.
class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hlReset();
        resetOutputEngine();
        resetMessages();
        resetDisplayBuffer();
        resetEventLayerFlags();
        resetCursorState();
        reopenMainEventQueue();
        // The three hooks are saved before init_zek_io installs others; saved later, TearDown
        // would put back the test's own functions.
        savedPrintf_ = zek_printf;
        savedError_ = zek_errorMsg;
        savedWarning_ = zek_warningMsg;
        init_zek_io(myprintf, errorMsg, warningMsg);
        zek_initializeCmdOptions();
        previousTraverser_ = setCmdParamTraverser(testTraverser);
        // Follows the traverser's installation, since gOpt is reached through it: count becomes
        // 10, mode 0 and weight 1.0.
        setCmdParamValsToFactorySettings(kTestList, 1);
        outInfo.dBufSize = kDisplayBufFactoryKB;
        // The size set just above must be there before the buffer is created. If this check fails,
        // the test body is skipped but TearDown still runs.
        ASSERT_EQ(zek_initializeOutputBuffer(), 0);
        GuiProgramHooks program{};
        program.prompt = testPrompt;
        installGuiFrontEnd(program);
        setOutputNumRows(40);
        zek_initializeDialogs("vorn_dialogs");
        setAbortedStatus(0);
        clearMemoryErrorStatus();
    }

    void TearDown() override {
        // The front end goes before the output buffer it shows, the reverse of the order in SetUp.
        removeGuiFrontEnd();
        zek_finalizeOutputBuffer();
        resetDisplayBuffer();
        hlReset();
        resetOutputEngine();
        resetMessages();
        resetCursorState();
        setCmdParamTraverser(previousTraverser_);
        zek_printf = savedPrintf_;
        zek_errorMsg = savedError_;
        zek_warningMsg = savedWarning_;
        setAbortedStatus(0);
    }

    // Every line of the display buffer, oldest first.
    static std::vector<std::string> displayLines() {
        std::vector<std::string> lines;
        const int n = displayLineCount();
        // One character more than the longest line, for the terminating NUL.
        char text[kDisplayLineMax + 1];
        for (int i = 0; i < n; ++i) {
            getLineFromOutputBuffer(i, text, sizeof text);
            lines.emplace_back(text);
        }
        return lines;
    }
    static std::string displayText() {
        std::string all;
        for (const auto& l : displayLines())
            all += l + "\n";
        return all;
    }
    // The error numbers shown in the display, in order.
    static std::vector<int> errorsShown() {
        std::vector<int> codes;
        for (const auto& l : displayLines()) {
            int n = 0;
            // Only lines that start with the error prefix count: "Error(#172)" gives 172. Warnings
            // and ordinary output fail the match and are skipped.
            if (std::sscanf(l.c_str(), "Error(#%d)", &n) == 1) codes.push_back(n);
        }
        return codes;
    }

  private:
    CmdParamTraverser previousTraverser_ = nullptr;
    ZekPrintfFxn savedPrintf_ = nullptr;
    ZekMsgFxn savedError_ = nullptr;
    ZekMsgFxn savedWarning_ = nullptr;
};

} // namespace gui_test
