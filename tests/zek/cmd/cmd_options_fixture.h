// Test fixture for the option mechanism: a small declaration table of its
// own, an in-memory input for the option text, and the output captured line
// by line.
#pragma once

#include <gtest/gtest.h>

#include "zek/io/text_input.h"

#include <cstring>
#include <string>
#include <vector>

#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/output_capture.h"
#include "zek/io/stream.h"

namespace cmd_options_test {

// The variables the test lists bind to.
struct Vars {
    uint8_t showTree, showAll, twoNames;
    int32_t status, stepSize, all, dStatus, method, limit, symbol, measure, longEnum, companion;
    double rate, pinv;
    uint32_t seed[4];
    char title[kParamTextSize];
    char path[kParamLongTextSize];
    int32_t longKeyword;
};
inline Vars gVars;

// Apply functions: the values they saw, and whether to refuse.
inline std::vector<std::string> gApplied;
inline bool gRefuseLimit = false;
// Stays -1 until limitApply runs, so "not called" can be told from a status of 0.
inline int32_t gStatusSeenByLimitApply = -1;

inline int recordApply(CmdParam* p) {
    gApplied.push_back(p->keyword);
    return 0;
}
// Records its call before deciding, so a refused limit still appears in gApplied. The copy of
// status shows whether the other options of the line were stored by then.
inline int limitApply(CmdParam* p) {
    gApplied.push_back(p->keyword);
    gStatusSeenByLimitApply = gVars.status;
    return gRefuseLimit ? 1 : 0;
}

// A function option holding an int: reads one token as a number.
inline int gFxnValue = 0, gFxnSaved = 0;
inline bool gRefuseCreate = false;
// The option has no bound variable, so its handler does the work itself: read, save, restore,
// compare and format. A nonzero answer means refusal for the created and read messages, but
// "differs" for the changed message.
inline int fxnHandler(int message, CmdParam*, void* arg) {
    switch (message) {
    case kParamMsgCreated:
        return gRefuseCreate ? 1 : 0;
    case kParamMsgRead: {
        char token[32];
        if (readToken(token, sizeof token) < 0) return 1;
        gFxnValue = std::atoi(token);
        return 0;
    }
    // Formats the saved number, not the live one: with gFxnValue 5 and gFxnSaved 0 the text is "0"
    // until a save message copies the 5.
    case kParamMsgText:
        *static_cast<const char**>(arg) = makeCurDefaultString("%d", gFxnSaved);
        return 0;
    case kParamMsgValueList:
        std::strcpy(cmdOpt.scratch, "<count>");
        return 0;
    case kParamMsgSave:
        gFxnSaved = gFxnValue;
        return 0;
    case kParamMsgRestore:
        gFxnValue = gFxnSaved;
        return 0;
    case kParamMsgChanged:
        return gFxnValue != gFxnSaved;
    case kParamMsgFactory:
        gFxnValue = 7;
        return 0;
    default:
        return 0;
    }
}

constexpr int kMainList = 1;     // every type
constexpr int kListingList = 2;  // for the option table
constexpr int kEmptyList = 3;    // declares nothing
constexpr int kIncludedList = 4; // included by kListingList
constexpr int kFailingList = 5;  // a handler refuses to prepare

// Zero bytes separate the names, and a name's position is its value: none 0, NNI 1, SPR 2, TBR 3.
// The written final \0 and the literal's own terminator form the empty name that ends the list.
constexpr const char* kMethodNames = "none\0NNI\0SPR\0TBR\0";
// Counted from 0, pathlength is 6; moving it means changing the byte after \b in kMetricNames too.
constexpr const char* kMeasureNames = "rfSymDiff\0agD1\0agreement\0ABC\0matching\0KF\0pathlength\0";
// The hidden alias lacks "KF": its "pathlength" is a synonym for the visible
// option's value 6, so both names mean one metric.
constexpr const char* kMetricNames = "rfSymDiff\0agD1\0agreement\0ABC\0matching\0\b\x06"
                                     "pathlength\0";

// Declaration order is visible to the tests: settings are listed in it, apply functions run in it,
// and a lookup by variable takes the first match.
inline int testTraverser(int listId, CmdParamList* list) {
    list->failed = 0;
    Vars& v = gVars;
    switch (listId) {
    case kMainList:
        do_Bool_Parm("G", "showTree", kParamYesNo, kParamFactory, &v.showTree, 1, nullptr, nullptr, nullptr,
                     list);
        do_Bool_Parm("G", "showAll", kParamYesNo, 0, &v.showAll, 0, nullptr, nullptr, nullptr, list);
        do_Int_Parm("G", "status", kParamInt, 0, &v.status, 0, recordApply, nullptr, nullptr, list);
        // Shares "st" with status: "st" picks the visible status, while "ste" reaches this hidden
        // option.
        do_Int_Parm("G", "stepSize", kParamInt, kParamHidden, &v.stepSize, 0, nullptr, nullptr, nullptr,
                    list);
        do_Int_Parm("G", "all", kParamEnumYesNo, 0, &v.all, 0, nullptr, "no\0sets\0trees\0both\0", nullptr,
                    list);
        do_Int_Parm("G", "dStatus", kParamIntOrWord, kParamFactory, &v.dStatus, 60, nullptr, "none\0",
                    nullptr, list);
        do_Int_Parm("G", "method", kParamEnum, kParamFactory, &v.method, 3, nullptr, kMethodNames, nullptr,
                    list);
        // One variable holds both forms: the bare keyword stores 1, while "limit=no" and "nolimit"
        // store 0, which is why 0 is shown as "No".
        do_Int_Parm("G", "limit", kParamIntOrNo, 0, &v.limit, 0, limitApply, nullptr, nullptr, list);
        do_Int_Parm("G", "symbol", kParamChar, 0, &v.symbol, 0, nullptr, nullptr, nullptr, list);
        do_Flt_Parm("G", "rate", kParamReal, kParamFactory, &v.rate, 0.5, nullptr, nullptr, list);
        do_Flt_Parm("G", "pinv", kParamRealOrNo, 0, &v.pinv, 0.0, nullptr, nullptr, list);
        do_Seed_Parm("G", "seed", kParamSeed, kParamFactory, &v.seed, 0, nullptr, nullptr, list);
        // Text, function and separator declarations take the keyword or heading first and the
        // group second, the reverse of the number and yes/no helpers. Both are strings, so their
        // types would not reveal a swap.
        do_String_Parm("title", "G", kParamText, kParamFactory, v.title, "untitled", nullptr, "<title>",
                       nullptr, list);
        do_String_Parm("path", "G", kParamLongText, 0, v.path, nullptr, nullptr, "<file>", nullptr, list);
        do_Bool_Parm("G", "twoNames", kParamTwoNames, 0, &v.twoNames, 0, nullptr, "left\0right\0", nullptr,
                     list);
        do_Int_Parm("G", "measure", kParamEnum, 0, &v.measure, 0, nullptr, kMeasureNames, nullptr, list);
        // Shares v.measure with the option above and must follow it, since a lookup by variable
        // returns the first option bound to the address.
        do_Int_Parm("G", "metric", kParamEnum, kParamHidden, &v.measure, 0, nullptr, kMetricNames, nullptr,
                    list);
        do_Fxn_Parm("count", "G", kParamFxn, kParamFactory, nullptr, fxnHandler, nullptr, nullptr, nullptr,
                    list);
        do_Int_Parm("G", "abcdefghijklmnopq", kParamInt, 0, &v.longKeyword, 0, nullptr, nullptr, nullptr,
                    list);
        do_Gen_Parm(nullptr, nullptr, kParamCompanion, kParamHidden, &v.companion, nullptr, 0, nullptr,
                    nullptr, nullptr, list);
        do_Int_Parm("G", "store", kParamInt, kParamStoreOnly | kParamHidden, &v.status, 0, nullptr, nullptr,
                    nullptr, list);
        break;
    case kListingList:
        do_Bool_Parm("L", "showTree", kParamYesNo, 0, &v.showTree, 0, nullptr, nullptr,
                     "showTree\tDraw the tree.\n", list);
        do_Separator("More options", "L", kParamSeparator, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                     list);
        do_Int_Parm("L", "longEnum", kParamEnum, 0, &v.longEnum, 0, nullptr,
                    "alphaValue\0betaValue\0gammaValue\0deltaValue\0epsilonValue\0zetaValue\0", nullptr,
                    list);
        do_Int_Parm("L", "limit", kParamIntOrNo, kParamNonpersistent, &v.limit, 0, nullptr, nullptr,
                    "Plain first line.\nyes\tUse a limit.\nno\tNo limit at all.\n", list);
        do_Int_Parm("L", "stepSize", kParamInt, kParamHidden, &v.stepSize, 0, nullptr, nullptr, "Hidden.\n",
                    list);
        // Adds the other list's declarations to the same CmdParamList, so its path option, with
        // group "I", follows the ones above.
        forwardTraverseCmdParamList(kIncludedList, list);
        break;
    case kIncludedList:
        do_String_Parm("path", "I", kParamLongText, kParamNoValue, v.path, nullptr, nullptr, "<file>",
                       nullptr, list);
        break;
    case kFailingList:
        do_Bool_Parm("F", "showTree", kParamYesNo, 0, &v.showTree, 0, nullptr, nullptr, nullptr, list);
        do_Fxn_Parm("count", "F", kParamFxn, 0, nullptr, fxnHandler, nullptr, nullptr, nullptr, list);
        break;
    default:
        break;
    }
    return list->failed;
}

// Puts testTraverser in place for one test and gives the earlier hooks back afterwards. Tests
// usually call parse(), which opens the text, clears the captured lines and runs getCmdParams, and
// then look at gVars, gLines() or firstMessage().
class CmdOptionsTest : public output_test::OutputFixture {
  protected:
    void SetUp() override {
        OutputFixture::SetUp();
        zek_initializeParser(1);
        ASSERT_EQ(zek_initializeCmdOptions(), 0);
        previous_ = setCmdParamTraverser(testTraverser);
        previousUsage_ = setCmdUsageFxn(nullptr);
        // cmdOpt is global, so a setting left by an earlier test would change the output.
        cmdOpt.showAbbrev = false;
        cmdOpt.cmdEntry = nullptr;
        resetVars();
    }
    void TearDown() override {
        closeInput();
        setCmdParamTraverser(previous_);
        setCmdUsageFxn(previousUsage_);
        zek_finalizeCmdOptions();
        cmdOpt.showAbbrev = false;
        zek_initializeParser(1);
        OutputFixture::TearDown();
    }

    // status, method, rate and title start away from zero, so a restored variable can be told from
    // a cleared one. Tests with several parses call this between them.
    static void resetVars() {
        gVars = Vars{};
        gVars.status = 11;
        gVars.method = 3;
        gVars.rate = 0.5;
        std::strcpy(gVars.title, "before");
        gApplied.clear();
        gRefuseLimit = false;
        gRefuseCreate = false;
        gStatusSeenByLimitApply = -1;
        gFxnValue = gFxnSaved = 0;
    }

    // Makes text the active input.
    void open(const std::string& text) { ASSERT_TRUE(textInput_.open(text)); }
    void closeInput() { textInput_.close(); }

    // Parses text as the options of a list.
    int parse(const std::string& text, int listId = kMainList, const char* terminators = nullptr,
              const char* context = nullptr) {
        open(text);
        gLines().clear();
        // The result is the terminator that ended the options, 0 after an error, or -1 after a
        // usage request.
        return getCmdParams(listId, terminators, context);
    }

    static std::vector<std::string>& gLines() { return output_test::gLines; }

    // The output as one text, lines joined by '\n'.
    static std::string output() {
        std::string all;
        for (const std::string& line : output_test::gLines)
            all += line + "\n";
        return all;
    }

    // The first line starting with "Error(#" or "Warning", or "".
    static std::string firstMessage() {
        // rfind at position 0 matches only the start of a line, so "Error" must lead, while
        // "Warning" may stand anywhere in it.
        for (const std::string& line : output_test::gLines)
            if (line.rfind("Error", 0) == 0 || line.find("Warning") != std::string::npos) return line;
        return "";
    }

  private:
    CmdParamTraverser previous_ = nullptr;
    CmdUsageFxn previousUsage_ = nullptr;
    TextInput textInput_;
};

} // namespace cmd_options_test
