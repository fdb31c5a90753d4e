// The declaration table of Set and its shared lists, list 0, the factory
// settings and the shared apply functions.
#include "src/common/app/option_decls.h"
#include "src/common/data/option_list_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "src/common/app/factory_settings.h"
#include "src/common/app/general_settings.h"
#include "src/common/search/constraints.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_settings.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree_settings.h"
#include "zek/base/random.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_io.h"
#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"
#include "zek/io/output_capture.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

using Keywords = std::vector<std::string>;

// The separator headings sit in list 24 as records whose keyword is the whole heading text, so the
// comparison covers them like options. Rewording or moving a heading in the declarations has to be
// matched here.
const char* const kSep1 = "Optimality criterion, general search settings, etc.";
const char* const kSep2 = "Options for Nexus file input/output";
const char* const kSep3 = "Options for tree rooting and input/output";
const char* const kSep4 = "Warning/error settings";
const char* const kSep5 = "Options for matrix output";
const char* const kSep6 = "Options for tree drawing";
const char* const kSep7 = "Miscellaneous settings";

// The lists declared with Set, each in its order.  List 14 (ancestors in
// parsimony) belongs to the search area; its options are left out of list
// 24 before comparing.
struct ListCase {
    int id;
    // Expected keywords with included lists written out flat: list 41, for example, is
    // showExcluded followed by the four keywords of list 11.
    Keywords keywords;
};

// Many options appear under several ids because lists include one another; warnTSave is in 22, 101
// and 24. A new shared option therefore has to be added to each row whose list reaches it, at the
// position where the include places it.
const ListCase kSetAreaLists[] = {
    {8, {"rootMethod", "outRoot", "forcePolytomy"}},
    {9, {"replace"}},
    {10, {"replace", "append"}},
    {11, {"cmLabels", "cmShowEq", "cmColWidth", "cmCstatus"}},
    {41, {"showExcluded", "cmLabels", "cmShowEq", "cmColWidth", "cmCstatus"}},
    {12, {"statusWin", "dStatus"}},
    {13, {"statusWin", "dStatus", "autoClose", "notifyBeep"}},
    {16, {"maxtrees", "increase", "autoInc"}},
    {17, {"allDigLab", "allowPunct", "nexusBlocks", "taxlabMatch", "underscores", "hashComments"}},
    {18, {"semiGraph"}},
    {19, {"tCompress"}},
    {20, {"showTaxNum"}},
    {21, {"semiGraph", "tOrder", "tCompress", "showTaxNum", "taxLabels"}},
    {22,
     {"warnReset", "warnTree", "warnTSave", "warnBlkName", "warnRoot", "warnRedef", "warnTFileNoData",
      "errorStop", "errorBeep", "queryBeep"}},
    {23, {"storeBrLens", "storeTreeWts"}},
    {101, {"warnTSave"}},
    {24, {kSep1,          "criterion",       "maxtrees",    "increase",      "autoInc",     "initSeeds",
          "constraints",  "statusWin",       "dStatus",     "autoClose",     "notifyBeep",  kSep2,
          "allDigLab",    "allowPunct",      "nexusBlocks", "taxlabMatch",   "underscores", "hashComments",
          kSep3,          "rootMethod",      "outRoot",     "forcePolytomy", "storeBrLens", "storeTreeWts",
          kSep4,          "warnReset",       "warnTree",    "warnTSave",     "warnBlkName", "warnRoot",
          "warnRedef",    "warnTFileNoData", "errorStop",   "errorBeep",     "queryBeep",   kSep5,
          "showExcluded", "cmLabels",        "cmShowEq",    "cmColWidth",    "cmCstatus",   kSep6,
          "semiGraph",    "tOrder",          "tCompress",   "showTaxNum",    "taxLabels",   kSep7,
          "monitor",      "flushLog",        "dataStorage", "defaultMode",   "showAbbrev",  "outwidth",
          "pause",        "fLock",           "rng",         "randExp",       "msTaxa",      "opt",
          "stepMatrix",   "ignore",          "allowEnd",    "visNotif",      "checkEvts",   "background"}},
};

// A record's identity across lists.
using RecordKey = std::tuple<std::string, std::string, const void*, int32_t>;
// The address of the target variable is part of the key, so two options with the same group and
// keyword but different targets count as different records. Null names become empty strings
// because std::string cannot be built from a null pointer.
RecordKey keyOf(const CmdParam& p) {
    return {p.group != nullptr ? p.group : "", p.keyword != nullptr ? p.keyword : "", p.variable,
            p.typeFlags};
}

// Gives the keywords as a set, dropping order and duplicates, which is enough for the membership
// test in the list 24 comparison. A list that cannot be created yields an empty set.
std::set<std::string> keywordsOfList(int id) {
    std::set<std::string> out;
    CmdParamList* list = createCmdParamList(id, 0);
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i)
        if (list->items[i].keyword != nullptr) out.insert(list->items[i].keyword);
    destroyCmdParamList(list);
    return out;
}

// Gives each test a parser in factory state and lets it feed text through an in-memory input. The
// input_, text_ and opened_ members change together: open() fills them, closeInput() releases
// them, and opened_ tells whether there is anything to release.
class OptionDeclsTest : public output_test::OutputFixture {
  protected:
    void SetUp() override {
        OutputFixture::SetUp();
        // The parser and the command options are set up before factorySettings writes values into
        // the option variables.
        zek_initializeParser(1);
        zek_initializeCmdOptions();
        factorySettings(1);
        // With no command entry, messages name the command as "(unknown)", which the
        // visNotifIgnored case relies on. Pause and default mode are then set explicitly, so every
        // test starts from pause off and default mode 0.
        cmdOpt.cmdEntry = nullptr;
        setConsolePauseMode(kPauseNo);
        setDefaultMode(0);
    }
    void TearDown() override {
        // The input is closed first, while the parser state it is linked into still exists; the
        // rest undoes SetUp in reverse order.
        closeInput();
        zek_finalizeCmdOptions();
        OutputFixture::TearDown();
    }

    // Replaces the current input with the given text. It returns void because the ASSERT macros
    // leave the function with a plain return.
    void open(const std::string& text) {
        closeInput();
        text_ = createResizText(0, false);
        ASSERT_NE(text_, nullptr);
        ASSERT_EQ(appendResizText(text_, text.data(), uint32_t(text.size())), 0);
        // A full reset keeps positions and links of the previous text from leaking into the next
        // parse; a test may call set() several times.
        input_ = InputInfo{};
        // The input only borrows the buffer; text_ remains the pointer through which closeInput()
        // destroys it.
        input_.text = text_;
        input_.inMemory = true;
        input_.lineEnding = kLineEndLF;
        initInputStatus(&input_);
        opened_ = true;
    }
    // May be called repeatedly: without an open input it returns at once, so open() and TearDown()
    // both call it unconditionally.
    void closeInput() {
        if (!opened_) return;
        // Unlinks the input before its text is destroyed, so the active input never points at a
        // released buffer. If another input is active by now, it is left in place.
        if (getActiveInput() == &input_) setActiveInput(input_.prevInput);
        text_ = destroyResizText(text_);
        opened_ = false;
    }
    // Parses text as the options of Set.
    int set(const std::string& text) {
        // The return value is that of the parser: the tests expect ';' for an accepted line, 0 for
        // a refused one and -1 when a usage request such as "rootMethod=?" ended it. Captured
        // lines are cleared just before parsing, so gLines afterwards holds the output of this
        // call alone.
        open(text);
        output_test::gLines.clear();
        return getCmdParams(kOptListSet, nullptr, nullptr);
    }
    // Joins the captured lines for use as a failure message.
    static std::string output() {
        std::string all;
        for (const std::string& line : output_test::gLines)
            all += line + "\n";
        return all;
    }

  private:
    InputInfo input_{};
    ResizText* text_ = nullptr;
    bool opened_ = false;
};

TEST_F(OptionDeclsTest, SetAreaListsDeclareTheirOptionsInOrderWithTheirIncludes) {
    // Fetched once, up front, and used to filter list 24 only; the other lists are compared
    // complete.
    std::set<std::string> searchArea = keywordsOfList(kListAncestor);
    for (const ListCase& c : kSetAreaLists) {
        CmdParamList* list = createCmdParamList(c.id, 0);
        ASSERT_NE(list, nullptr) << c.id;
        // Collected in declaration order, so a swapped pair of options fails as surely as a lost
        // one.
        Keywords got;
        for (uint32_t i = 0; i < list->count; ++i)
            if (c.id != kOptListSet || searchArea.count(list->items[i].keyword) == 0)
                got.push_back(list->items[i].keyword);
        EXPECT_EQ(got, c.keywords) << "list " << c.id;
        destroyCmdParamList(list);
    }
}

// Flags are compared for equality, not tested bit by bit, so an extra mark fails too. The rows for
// outwidth and pause pin down that these two carry no factory mark, while rng and ignore have to
// stay hidden.
TEST_F(OptionDeclsTest, GroupsAndMarksOfSharedOptions) {
    CmdParamList* list = createCmdParamList(kOptListSet, 0);
    ASSERT_NE(list, nullptr);
    struct Case {
        const char* group;
        const char* keyword;
        int32_t typeFlags;
    } cases[] = {
        {"Settings", "criterion", kParamEnum | kParamFactory},
        {"Rooting", "rootMethod", kParamEnum | kParamFactory},
        {"Search", "increase", kParamEnumYesNo | kParamFactory},
        {"Stat", "dStatus", kParamIntOrWord | kParamFactory},
        {"Search", "notifyBeep", kParamYesNo | kParamFactory},
        {"Nexus", "underscores", kParamTwoNames | kParamFactory},
        {"WarnErr", "errorStop", kParamYesNo | kParamFactory},
        {"DrawTree", "semiGraph", kParamYesNo | kParamFactory},
        {"ShowMatrix", "showExcluded", kParamYesNo | kParamFactory},
        {"CharMat", "cmColWidth", kParamInt | kParamFactory},
        {"Store", "storeTreeWts", kParamYesNo | kParamFactory},
        {"Settings", "outwidth", kParamIntOrWord | kParamNonpersistent},
        {"Settings", "pause", kParamEnumYesNo},
        {"Settings", "fLock", kParamYesNo | kParamFactory},
        {"Settings", "rng", kParamEnum | kParamFactory | kParamHidden},
        {"Settings", "ignore", kParamFxn | kParamHidden},
    };
    for (const Case& c : cases) {
        CmdParam* p = findMatchingCmdParam(c.group, c.keyword, list);
        ASSERT_NE(p, nullptr) << c.keyword;
        EXPECT_EQ(p->typeFlags, c.typeFlags) << c.keyword;
    }
    // A keyword outside the table gives null; the dropModeUnknown case below shows the same
    // keyword refused on a command line with error 143.
    EXPECT_EQ(findMatchingCmdParam("Settings", "dropMode", list), nullptr);
    destroyCmdParamList(list);
}

TEST_F(OptionDeclsTest, ListZeroReachesEachDeclarationOfTheSetAreaOnce) {
    CmdParamList* all = createCmdParamList(kOptListAll, 0);
    ASSERT_NE(all, nullptr);
    // A multiset keeps repeated keys, so the count below tells a record that is absent (0) from
    // one reached twice (2). A plain set would hide the second case.
    std::multiset<RecordKey> inAll;
    for (uint32_t i = 0; i < all->count; ++i)
        inAll.insert(keyOf(all->items[i]));
    // Lists overlap, so the same record is looked up more than once: cmLabels is checked through
    // 11, 41 and 24, and each time list 0 must hold exactly one record with that key.
    for (const ListCase& c : kSetAreaLists) {
        CmdParamList* list = createCmdParamList(c.id, 0);
        ASSERT_NE(list, nullptr);
        for (uint32_t i = 0; i < list->count; ++i)
            EXPECT_EQ(inAll.count(keyOf(list->items[i])), 1u)
                << "list " << c.id << " " << list->items[i].keyword;
        destroyCmdParamList(list);
    }
    destroyCmdParamList(all);
}

// Calls the traversal directly on a zeroed list in its counting pass. An id without declarations
// has to return 0 and leave the total at 0, and this includes a negative id.
TEST_F(OptionDeclsTest, UnroutedListsDeclareNothing) {
    for (int id : {4, 151, 162, -1}) {
        CmdParamList list{};
        list.countingPass = 1;
        EXPECT_EQ(traverseCmdParamList(id, &list), 0);
        EXPECT_EQ(list.total, 0u) << id;
    }
}

TEST_F(OptionDeclsTest, FactorySettingsRestorePersistentValuesAndKeepTheOthers) {
    // Each value assigned here differs from the factory value expected below, for example maxtrees
    // 5 against 100, so a check can pass only if the reset really wrote the variable. A new line
    // in this block needs the same care.
    rooting.rootMethod = kRootMidpoint;
    treeInfo.maxtrees = 5;
    treeInfo.increase = kIncreaseNo;
    dataParam.dataStorage = 0;
    rngSettings.kind = kRNGMinStd;
    rngSettings.expMethod = kRandExpInversion;
    srch.dStatus = 0;
    wrng.warnRoot = false;
    wrng.warnTFileNoData = true;
    nexOpt.taxlabMatch = 0;
    pars.stepMatrix = 0;
    cmFmt.cmColWidth = 7;
    zek_io.errorStop = false;
    cmdOpt.showAbbrev = true;
    gReplaceFile = true; // no factory value
    factorySettings(0);
    EXPECT_EQ(rooting.rootMethod, kRootOutgroup);
    EXPECT_EQ(treeInfo.maxtrees, 100);
    EXPECT_EQ(treeInfo.increase, kIncreasePrompt);
    EXPECT_EQ(dataParam.dataStorage, 1);
    EXPECT_EQ(rngSettings.kind, kRNGKiss);
    EXPECT_EQ(rngSettings.expMethod, kRandExpZiggurat);
    EXPECT_EQ(srch.dStatus, 60);
    EXPECT_TRUE(wrng.warnRoot);
    EXPECT_FALSE(wrng.warnTFileNoData);
    EXPECT_EQ(nexOpt.taxlabMatch, 1);
    EXPECT_EQ(pars.stepMatrix, 2);
    EXPECT_EQ(cmFmt.cmColWidth, 1);
    EXPECT_TRUE(zek_io.errorStop);
    EXPECT_FALSE(cmdOpt.showAbbrev);
    // Starts out true and must remain true, which shows that the reset touches only options that
    // have a factory value.
    EXPECT_TRUE(gReplaceFile);
}

// ---- Set command lines ------------------------------------------------------

struct SetCase {
    // Also becomes the suffix of the generated test name, so it has to be unique within the suite
    // and limited to letters, digits and underscores.
    const char* name;
    const char* text;
    int result;
    const char* firstLine; // the first output line after the leading blank one ("" none)
    // Runs after the parse and reads the global settings, so it sees the state the line left
    // behind.
    std::function<bool()> check;
};

// GoogleTest finds this operator through the type's namespace and prints the case name; without it
// a failing parameter would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const SetCase& c) {
    return os << c.name;
}

// Every case gets its own fixture object and its own SetUp, so a setting changed by one line is
// back at its factory value before the next case.
class SetLineTest : public OptionDeclsTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetLineTest, ParsesAgainstListTwentyFour) {
    const SetCase& c = GetParam();
    EXPECT_EQ(set(c.text), c.result) << output();
    std::string first = output_test::gLines.size() > 1 ? output_test::gLines[1] : "";
    EXPECT_EQ(first, c.firstLine) << output();
    EXPECT_TRUE(c.check()) << output();
}

// Several cases pin down that a line takes effect as a whole. In "maxtrees=500 rootMethod=bogus;"
// the first option is valid, yet the error in the second makes the result 0 and maxtrees is still
// 100; a usage request does the same with result -1, and pause leaves the console mode alone if a
// later option fails. Within an accepted line the last mention wins: "increase=no increase;" ends
// at prompt, the value of the bare keyword. A "no" prefix switches a yes/no option off, as in
// "nowarnRoot".
INSTANTIATE_TEST_SUITE_P(
    Set, SetLineTest,
    ::testing::Values(
        SetCase{"warnRootO", "warnRoot=o;", 0, "Error(#141): Invalid value specified for 'warnRoot': \"o\".",
                [] { return wrng.warnRoot; }},
        SetCase{"noWarnRoot", "nowarnRoot;", ';', "", [] { return !wrng.warnRoot; }},
        SetCase{"warnAmbiguous", "warn=no;", 0,
                "Error(#145): Ambiguous keyword abbreviation: warn (warnTree warnReset)",
                [] { return wrng.warnReset && wrng.warnTree; }},
        SetCase{"laterErrorKeepsMaxtrees", "maxtrees=500 rootMethod=bogus;", 0,
                "Error(#141): Invalid value specified for 'rootMethod': \"bogus\".",
                [] { return treeInfo.maxtrees == 100 && rooting.rootMethod == kRootOutgroup; }},
        SetCase{"usageChangesNothing", "maxtrees=500 rootMethod=?;", -1,
                "Usage: rootMethod = outgroup|lundberg|midpoint (current default = outgroup)",
                [] { return treeInfo.maxtrees == 100; }},
        SetCase{"increaseAloneIsPrompt", "increase=no increase;", ';', "",
                [] { return treeInfo.increase == kIncreasePrompt; }},
        SetCase{"criterionNeedsValue", "criterion;", 0,
                "Error(#146): The 'criterion' option requires a value field.",
                [] { return gCriterion == kCriterionParsimony; }},
        SetCase{"criterionDistance", "criterion=dist;", ';', "Optimality criterion set to distance.",
                [] { return gCriterion == kCriterionDistance; }},
        SetCase{"dropModeUnknown", "dropMode=edit;", 0,
                "Error(#143): Keyword \"dropMode\" is not recognized.", [] { return true; }},
        SetCase{
            "ignoreRejected", "ignore=cons;", 0,
            "Error(#346): The IGNORE option is no longer available. Exclude characters using the predefined",
            [] { return true; }},
        SetCase{"visNotifIgnored", "visNotif=no maxtrees=7;", ';',
                "NOTE: The 'visNotif' option in the (unknown) command is now ignored. Please update your "
                "input file",
                [] { return treeInfo.maxtrees == 7; }},
        SetCase{"hiddenStepMatrix", "stepMatrix=obs;", ';', "", [] { return pars.stepMatrix == 0; }},
        SetCase{"rngLegacy", "rng=legacy randExp=inv;", ';', "",
                [] { return rngSettings.kind == kRNGMinStd && rngSettings.expMethod == kRandExpInversion; }},
        SetCase{"dStatusNone", "dStatus=none;", ';', "", [] { return srch.dStatus == 0; }},
        SetCase{"dataStorageFull", "dataStorage=full;", ';', "", [] { return dataParam.dataStorage == 0; }},
        SetCase{"pauseMsg", "pause=msg;", ';', "", [] { return getConsolePauseMode() == kPauseMsg; }},
        SetCase{"pauseAloneIsSilent", "pause;", ';', "",
                [] { return getConsolePauseMode() == kPauseSilent; }},
        SetCase{"pauseErrorLeavesConsoleAlone", "pause=beep maxtrees=x;", 0,
                "Error(#141): Invalid value specified "
                "for 'maxtrees': \"x\".",
                [] { return getConsolePauseMode() == kPauseNo; }},
        SetCase{"defaultModeOff", "nodefaultMode;", ';', "", [] { return inDefaultMode() == 0; }},
        SetCase{"underscoresKeep", "underscores=keep;", ';', "",
                [] { return gSettings.keepUnderscores == 1; }}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

TEST_F(OptionDeclsTest, DefaultModeOptionShowsTheModeKeptElsewhere) {
    // The mode is changed behind the parser's back, through its own setter. The option must pick
    // up this current value: the unrelated Set must not write an older one back, and the usage
    // text must report "yes".
    setDefaultMode(1);
    EXPECT_EQ(set("maxtrees=3;"), ';');
    EXPECT_EQ(inDefaultMode(), 1); // an unrelated Set leaves it
    EXPECT_EQ(set("defaultMode=?;"), -1);
    EXPECT_EQ(output_test::gLines.at(1), "Usage: defaultMode = no|yes (current default = yes)");
    EXPECT_EQ(set("defaultMode=no;"), ';');
    EXPECT_EQ(inDefaultMode(), 0);
}

TEST_F(OptionDeclsTest, InitSeedsIsReportedAsUnsupported) {
    // The message takes the command name from this entry, so "Set" appears in the expected note
    // instead of "(unknown)".
    struct {
        const char* name;
    } entry{"Set"};
    cmdOpt.cmdEntry = &entry;
    EXPECT_EQ(set("initSeeds=5;"), ';');
    EXPECT_EQ(output_test::gLines.at(1),
              "NOTE: The initSeeds option in the Set command is no longer supported and has been ignored.");
    EXPECT_EQ(set("initSeeds=clock;"), ';');
    // The word clock is accepted in silence, without even the leading blank line, whereas a number
    // gives the note.
    EXPECT_EQ(output_test::gLines.size(), 0u);
    // The entry is a local object, so the global pointer must be cleared before the function
    // returns.
    cmdOpt.cmdEntry = nullptr;
}

// The `constraints` option names a defined constraint and makes it the
// active one; an unknown name is error 711 and leaves the active one as it was.
TEST_F(OptionDeclsTest, ConstraintsOptionActivatesADefinedConstraint) {
    ConstraintDef defs[2]{};
    std::strcpy(defs[0].name, "myCon");
    std::strcpy(defs[1].name, "other");
    // The two definitions form a chain, and the null link that ends it comes from the value
    // initialisation of the array.
    defs[0].next = &defs[1];
    conInfo = ConInfo{&defs[0], &defs[1], nullptr, &defs[0], 2};
    // The name is typed in capitals on purpose: matching ignores case, and the usage text below
    // shows the definition's own spelling, "other".
    EXPECT_EQ(set("constraints=OTHER;"), ';');
    EXPECT_EQ(getActiveConstraint(), &defs[1]);
    EXPECT_EQ(set("constraints=?;"), -1);
    EXPECT_EQ(output_test::gLines.at(1), "Usage: constraints = <constraint-name> (current default = other)");
    EXPECT_EQ(set("constraints=nosuch;"), 0);
    EXPECT_EQ(getActiveConstraint(), &defs[1]);
    // Here the constraint name is valid and the error comes from maxtrees, so this checks that
    // activation waits until the rest of the line has been accepted.
    EXPECT_EQ(set("constraints=myCon maxtrees=x;"), 0);
    EXPECT_EQ(getActiveConstraint(), &defs[1]); // the whole line is refused
    // Drops the pointers to the local definitions, and also prepares the last check: with no
    // constraint defined, a name that worked before is refused.
    conInfo = ConInfo{};
    EXPECT_EQ(set("constraints=myCon;"), 0);
}

// ---- shared apply functions -------------------------------------------------

CmdParam realParam(double* variable, double saved) {
    CmdParam p{};
    p.keyword = "x";
    p.typeFlags = kParamReal;
    p.variable = variable;
    // The saved value is what the check functions compare with and fall back to. The record only
    // points at the caller's double, which must outlive it.
    p.savedValue.real = saved;
    return p;
}

TEST_F(OptionDeclsTest, GammaShapeAndPinvarChecks) {
    // The rows mark the edges of both ranges: gamma shape must be above 0 and may equal 500, while
    // pinvar may equal 0 but must stay below 1. In the row with -1.0 twice, the value equals the
    // saved one and passes although it is out of range.
    struct Case {
        int (*check)(CmdParam*);
        double saved, value;
        int result;
        const char* error; // first output line after the blank one ("" none)
    } cases[] = {
        {checkGammaShapeValue, 0.5, 0.0, 1, "Error(#805): Gamma shape parameter must be greater than 0."},
        {checkGammaShapeValue, 0.5, 501.0, 1,
         "Error(#806): Gamma shape parameter exceeds maximum allowed (=500)"},
        {checkGammaShapeValue, 0.5, 500.0, 0, ""},
        {checkGammaShapeValue, -1.0, -1.0, 0, ""}, // an unchanged value is not tested
        {checkPinvarValue, 0.2, 1.0, 1,
         "Error(#818): Proportion of invariable sites ('PInvar') must be greater than or equal to 0 and "
         "less"},
        {checkPinvarValue, 0.2, -0.1, 1,
         "Error(#818): Proportion of invariable sites ('PInvar') must be greater than or equal to 0 and "
         "less"},
        {checkPinvarValue, 0.2, 0.0, 0, ""},
        {checkPinvarValue, 0.2, 0.99, 0, ""},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, because the check writes through the pointer when it refuses
        // a value.
        double value = c.value;
        CmdParam p = realParam(&value, c.saved);
        output_test::gLines.clear();
        EXPECT_EQ(c.check(&p), c.result) << c.value;
        // A refused value is replaced by the saved one: with 0.5 saved, 501 returns 1 and the
        // variable reads 0.5 again. An accepted value stays as given.
        EXPECT_EQ(value, c.result ? c.saved : c.value) << c.value;
        std::string first = output_test::gLines.size() > 1 ? output_test::gLines[1] : "";
        // Compares only as many characters as the expected text has. An empty expectation would
        // match anything this way, so silence is tested separately below.
        EXPECT_EQ(first.substr(0, std::strlen(c.error)), c.error) << c.value;
        if (c.error[0] == '\0') {
            EXPECT_TRUE(output_test::gLines.empty()) << c.value;
        }
    }
}

TEST_F(OptionDeclsTest, RetiredSaveOptionIsClearedWhileACommandRuns) {
    uint8_t save = 1;
    CmdParam p{};
    p.keyword = "save";
    p.typeFlags = kParamYesNo;
    p.variable = &save;
    // SetUp left the command entry null, so this call must neither fail nor change the option.
    EXPECT_EQ(saveGone(&p), 0);
    EXPECT_EQ(save, 1); // no command running
    struct {
        const char* name;
    } entry{"Agree"};
    // With an entry in place the same call clears the flag and prints a note naming the command;
    // the return value stays 0, so an old command line that still uses the option is not refused.
    cmdOpt.cmdEntry = &entry;
    output_test::gLines.clear();
    EXPECT_EQ(saveGone(&p), 0);
    EXPECT_EQ(save, 0);
    // Stops the test before index 1 is read if the blank line and the note were not both written.
    ASSERT_GE(output_test::gLines.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the note open.
    EXPECT_EQ(output_test::gLines[1].rfind("NOTE: The 'Save' option in the Agree command is now ignored", 0),
              0u);
    cmdOpt.cmdEntry = nullptr;
}

TEST_F(OptionDeclsTest, OptionalFileSaveTakesTheDefaultIntoAnEmptyBuffer) {
    char buffer[1024] = "";
    // The result tells whether a file name was already there: false for the empty buffer, which
    // then receives the default, and true on the second call, where "out.tre" is kept and
    // "other.tre" is ignored.
    EXPECT_FALSE(checkOptionalFileSave(buffer, "out.tre"));
    EXPECT_STREQ(buffer, "out.tre");
    EXPECT_TRUE(checkOptionalFileSave(buffer, "other.tre"));
    EXPECT_STREQ(buffer, "out.tre");
}

} // namespace
