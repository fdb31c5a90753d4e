/*
 * Checks the option mechanism against the fixture's small lists: option text goes in through
 * parse(), and the returned terminator, the stored variables and the captured output are compared.
 * A parameter table covers single texts; separate tests cover terminators, apply functions, usage
 * requests, lists built directly, factory values and value formatting. A recurring rule is that an
 * error or a usage request undoes the options stored earlier in the same text. Tests that create a
 * list also destroy it, and they set the variables before the call that formats or saves them.
 */
#include "zek/cmd/cmd_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/zek/cmd/cmd_options_fixture.h"
#include "zek/cmd/option_listing.h"

namespace cmd_options_test {
namespace {

// ---- parsing: one option text, the result, and the values it leaves ---------

struct ParseCase {
    // Becomes the last part of the test's name, so it must be unique in the table and free of
    // blanks and punctuation.
    const char* name;
    const char* text;
    int result;                  // getCmdParams' result
    // Only a prefix is compared, so "Error(#141)" is enough where the wording does not matter.
    const char* message;         // prefix of the first error or warning line ("" none)
    // Called after the parse, so it reads the final values, not those present when the table was
    // built.
    std::function<bool()> check; // the values afterwards
};

// GoogleTest prints the parameter of a case through this operator; without it the output would be
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ParseCase& c) {
    return os << c.name;
}

// WithParamInterface is added by itself because the fixture already brings in testing::Test, which
// TestWithParam would bring in a second time.
class ParseTest : public CmdOptionsTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTest, StoresOrRejects) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(parse(c.text), c.result) << output();
    std::string message = firstMessage();
    // An empty prefix would match any line, so "no message" is checked as equality instead.
    if (c.message[0] == '\0')
        EXPECT_EQ(message, "") << output();
    else
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << output();
    EXPECT_TRUE(c.check()) << output();
}

// At namespace scope the table's lambdas can use it without a capture, and const keeps a mistyped
// check such as v.status = 4 from compiling.
const Vars& v = gVars;
// Describes the state resetVars leaves for these six variables; cases about rate, symbol or seed
// values bring their own check.
bool unchanged() {
    return v.showTree == 0 && v.status == 11 && v.stepSize == 0 && v.limit == 0 && v.method == 3 &&
           std::strcmp(v.title, "before") == 0;
}

// An abbreviation must single out one value: "of" means no and "ye" means yes, but "o" begins both
// on and off and is refused. Among keywords a visible match beats a hidden one, so "st=5" sets
// status although stepSize fits too. In laterErrorRestoresAll six options are read before rate=bad
// fails, and status is back at 11, method at 3 and title at "before".
INSTANTIATE_TEST_SUITE_P(
    Options, ParseTest,
    ::testing::Values(
        // yes/no: bare keyword, "no" prefix, values and their abbreviations
        ParseCase{"bareYes", "showTree;", ';', "", [] { return v.showTree == 1; }},
        ParseCase{"noPrefix", "showTree noshowTree;", ';', "", [] { return v.showTree == 0; }},
        ParseCase{"valueNo", "showTree=no;", ';', "", [] { return v.showTree == 0; }},
        ParseCase{"valueOf", "showTree=yes showTree=of;", ';', "", [] { return v.showTree == 0; }},
        ParseCase{"valueYe", "showTree=ye;", ';', "", [] { return v.showTree == 1; }},
        ParseCase{"valueOn", "showTree=ON;", ';', "", [] { return v.showTree == 1; }},
        ParseCase{"valueO", "showTree=o;", 0, "Error(#141): Invalid value specified for 'showTree': \"o\".",
                  unchanged},
        // keywords: abbreviations, ambiguity, exact matches, hidden options
        ParseCase{"uniquePrefix", "showT;", ';', "", [] { return v.showTree == 1; }},
        ParseCase{"ambiguous", "show;", 0,
                  "Error(#145): Ambiguous keyword abbreviation: show (showAll showTree)", unchanged},
        ParseCase{"caseIgnored", "STATUS=4;", ';', "", [] { return v.status == 4; }},
        ParseCase{"visibleBeatsLaterHidden", "st=5;", ';', "",
                  [] { return v.status == 5 && v.stepSize == 0; }},
        ParseCase{"onlyHiddenMatches", "ste=6;", ';', "", [] { return v.stepSize == 6 && v.status == 11; }},
        ParseCase{"hiddenExact", "stepSize=7;", ';', "", [] { return v.stepSize == 7; }},
        ParseCase{"noPrefixAbbreviated", "showTree nosh;", 0,
                  "Error(#145): Ambiguous keyword abbreviation: nosh (showAll showTree)", unchanged},
        ParseCase{"longKeywordCut", "abcdefghijklmnopq=3;", ';', "", [] { return v.longKeyword == 3; }},
        ParseCase{"unknownKeyword", "status=3 bogus=1;", 0,
                  "Error(#143): Keyword \"bogus\" is not recognized.", unchanged},
        ParseCase{"storeOnlyIsNoKeyword", "store=3;", 0, "Error(#143)", unchanged},
        ParseCase{"oldSlash", "/ status=2;", ';', "", [] { return v.status == 2; }},
        // enumerations
        ParseCase{"enumYesNoBare", "all;", ';', "", [] { return v.all == 1; }},
        ParseCase{"enumYesNoNo", "all noall;", ';', "", [] { return v.all == 0; }},
        ParseCase{"enumAbbrev", "all=t;", ';', "", [] { return v.all == 2; }},
        ParseCase{"enumAbbrev2", "all=bo;", ';', "", [] { return v.all == 3; }},
        ParseCase{"enumExactWinsOverPrefix", "method=none;", ';', "", [] { return v.method == 0; }},
        ParseCase{"enumAmbiguous", "method=n;", 0,
                  "Error(#142): Abbreviation \"n\" for method value is ambiguous.", unchanged},
        ParseCase{"enumUnknown", "method=xyz;", 0, "Error(#141)", unchanged},
        ParseCase{"enumNeedsValue", "method;", 0, "Error(#146): The 'method' option requires a value field.",
                  unchanged},
        ParseCase{"twoNamesSecond", "twoNames=r;", ';', "", [] { return v.twoNames == 1; }},
        // integers, words, "no"
        ParseCase{"intOrWordWord", "dStatus=none;", ';', "", [] { return v.dStatus == 0; }},
        ParseCase{"intOrWordAbbrev", "dStatus=n;", ';', "", [] { return v.dStatus == 0; }},
        ParseCase{"intOrWordNumber", "dStatus=30;", ';', "", [] { return v.dStatus == 30; }},
        ParseCase{"intMalformed", "status=3x;", 0, "Error(#141)", unchanged},
        ParseCase{"intOrNoBare", "limit;", ';', "", [] { return v.limit == 1; }},
        ParseCase{"intOrNoNo", "limit=12 limit=No;", ';', "", [] { return v.limit == 0; }},
        ParseCase{"intOrNoNegated", "limit=12 nolimit;", ';', "", [] { return v.limit == 0; }},
        // reals
        ParseCase{"real", "rate=1.5e-2;", ';', "", [] { return v.rate == 0.015; }},
        ParseCase{"realNeedsValue", "rate;", 0, "Error(#146)", [] { return v.rate == 0.5; }},
        ParseCase{"realOrNo", "pinv=0.25 pinv=no;", ';', "", [] { return v.pinv == 0.0; }},
        ParseCase{"realOrNoNegated", "pinv=0.25 nopinv;", ';', "", [] { return v.pinv == 0.0; }},
        ParseCase{"realMalformed", "rate=abc;", 0, "Error(#141)", [] { return v.rate == 0.5; }},
        // characters, texts, seeds
        ParseCase{"charQuestionMarkIsAValue", "symbol=?;", ';', "", [] { return v.symbol == '?'; }},
        ParseCase{"charTooLong", "symbol=ab;", 0, "Error(#141)", [] { return v.symbol == 0; }},
        ParseCase{"quotedText", "title='a b';", ';', "", [] { return std::strcmp(v.title, "a b") == 0; }},
        ParseCase{"textUnderscoreBecomesBlank", "title=a_b;", ';', "",
                  [] { return std::strcmp(v.title, "a b") == 0; }},
        ParseCase{"longTextKeepsUnderscores", "path=dir/my_file.tre;", ';', "",
                  [] { return std::strcmp(v.path, "dir/my_file.tre") == 0; }},
        ParseCase{"textTooLong",
                  "title='"
                  "0123456789012345678901234567890123456789012345678901234567890123456789"
                  "0123456789012345678901234567890123456789012345678901234567890123456789"
                  "0123456789012345678901234567890123456789012345678901234567890123456789"
                  "0123456789012345678901234567890123456789012345678901234567890123456789';",
                  0, "Error(#141)", unchanged},
        ParseCase{"seedFour", "seed=1:2:3:4;", ';', "",
                  [] { return v.seed[0] == 1 && v.seed[1] == 2 && v.seed[2] == 3 && v.seed[3] == 4; }},
        ParseCase{"seedOne", "seed=99;", ';', "", [] { return v.seed[0] == 99 && v.seed[1] == 0; }},
        ParseCase{"seedBad", "seed=1:2;", 0, "Error(#140): Invalid seed specification: \"1:2\".",
                  [] { return v.seed[0] == 0; }},
        // function options
        ParseCase{"function", "count=42;", ';', "", [] { return gFxnValue == 42; }},
        ParseCase{"functionRestoredOnError", "count=42 status=x;", 0, "Error(#141)",
                  [] { return gFxnValue == 0 && v.status == 11; }},
        // a failure after stored options restores all of them
        ParseCase{"manyOptionsAtOnce", "showTree status=5 limit=3 title=xy method=SPR rate=2 symbol=x;", ';',
                  "", [] { return v.symbol == 'x' && v.method == 2; }},
        ParseCase{"laterErrorRestoresAll",
                  "showTree status=5 limit=3 title=xy method=SPR stepSize=4 rate=bad;", 0, "Error(#141)",
                  unchanged},
        ParseCase{"endOfInputRestores", "status=5", 0, "Error(#115)", unchanged}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// ---- terminators and unknown keywords with a context ---------------------------

TEST_F(CmdOptionsTest, TerminatorsArePunctuationAndTheResult) {
    // With '/' among the terminators the number ends at 3 and the slash is the result; " rest" is
    // not read as options.
    EXPECT_EQ(parse("limit=3/ rest", kMainList, ";/"), '/');
    EXPECT_EQ(gVars.limit, 3);
    // A list without options still accepts its terminator, but a keyword is an error.
    EXPECT_EQ(parse(";", kEmptyList), ';');
    EXPECT_EQ(parse("x;", kEmptyList), 0);
}

// A file name keeps its slashes even where a slash ends the options (the
// options of a search follow it): absolute and relative names alike, and a
// quoted one with blanks; only a slash at the very end is that end.
TEST_F(CmdOptionsTest, FileNamesKeepTheirSlashesWhereASlashEndsTheOptions) {
    const struct {
        const char* text;
        int result;
        const char* path;
    } cases[] = {
        {"path=/abs/dir/x.tre status=2 / rest", '/', "/abs/dir/x.tre"},
        {"path=rel/dir/x.tre;", ';', "rel/dir/x.tre"},
        {"path='/dir with blanks/x y.tre' status=2/ rest", '/', "/dir with blanks/x y.tre"},
        {"path=~/x.tre/ rest", '/', "~/x.tre"},
        {"path=/abs/x_y.tre/rest /", '/', "/abs/x_y.tre/rest"}, // a name may hold what follows a slash
    };
    for (const auto& c : cases) {
        // SetUp resets only once per test, so a path or status left by the previous text could
        // hide a value that was not stored.
        resetVars();
        EXPECT_EQ(parse(c.text, kMainList, ";/"), c.result) << c.text << "\n" << output();
        EXPECT_STREQ(gVars.path, c.path) << c.text;
    }
    // The options after such a slash are read as after any other.
    resetVars();
    EXPECT_EQ(parse("path=a/b.tre/ status=4;", kMainList, ";/"), '/');
    // Called directly because parse() would open a new text; this call continues behind the slash
    // with " status=4;".
    EXPECT_EQ(getCmdParams(kMainList, ";/", nullptr), ';') << output();
    EXPECT_STREQ(gVars.path, "a/b.tre");
    EXPECT_EQ(gVars.status, 4);
}

TEST_F(CmdOptionsTest, UnknownKeywordWithContextIsSkippedWithItsValue) {
    // The quoted value is skipped as one unit, so its ';' does not end the options. "other" has no
    // value to skip, and limit is then read as usual.
    EXPECT_EQ(parse("bogus=\"a b; c\" other limit=3;", kMainList, nullptr, "in test"), ';') << output();
    EXPECT_EQ(gVars.limit, 3);
    int warnings = 0;
    for (const std::string& line : gLines())
        if (line.find("Warning") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 2) << output();
    EXPECT_NE(output().find("Unrecognized keyword \"bogus\" in test."), std::string::npos) << output();
}

// ---- apply functions -----------------------------------------------------------

TEST_F(CmdOptionsTest, ApplyFunctionsRunAfterTheWholeLineInListOrder) {
    // The text names limit first, but status is declared earlier in kMainList and is therefore
    // applied first.
    EXPECT_EQ(parse("limit=2 status=9;"), ';');
    EXPECT_EQ(gApplied, (std::vector<std::string>{"status", "limit"}));
    EXPECT_EQ(gStatusSeenByLimitApply, 9); // the later option was already stored
}

TEST_F(CmdOptionsTest, RefusingApplyFunctionRestoresEveryValue) {
    // status comes before limit in the list, so its apply function has already accepted when limit
    // refuses; its value must be undone all the same.
    gRefuseLimit = true;
    EXPECT_EQ(parse("status=9 limit=2 showTree;"), 0);
    EXPECT_EQ(gVars.status, 11);
    EXPECT_EQ(gVars.limit, 0);
    EXPECT_EQ(gVars.showTree, 0);
}

// ---- usage requests --------------------------------------------------------------

TEST_F(CmdOptionsTest, ValueQuestionMarkShowsUsageAndChangesNothing) {
    // status=5 is read before the question mark and must be undone; -1 sets a usage request apart
    // from an error's 0.
    EXPECT_EQ(parse("status=5 method=?;"), -1);
    EXPECT_EQ(gVars.status, 11);
    EXPECT_EQ(gLines(),
              (std::vector<std::string>{"", "Usage: method = none|NNI|SPR|TBR (current default = TBR)"}));
}

TEST_F(CmdOptionsTest, UsageShowsDistinguishingPrefixesWithShowAbbrev) {
    cmdOpt.showAbbrev = true;
    EXPECT_EQ(parse("method=?;"), -1);
    // Capitals mark the shortest unique prefix: metric shares "met" with method, hence METH, and
    // none and NNI share "n", hence NO and NN.
    EXPECT_EQ(gLines(),
              (std::vector<std::string>{"", "Usage: METHod = NOne|NNi|Spr|Tbr (current default = TBR)"}));
}

TEST_F(CmdOptionsTest, FunctionOptionUsageUsesItsHandlersList) {
    // The handler formats gFxnSaved, which is still 0 here, so the expected 5 shows that the parse
    // sends the save message before it asks for the text.
    gFxnValue = 5;
    EXPECT_EQ(parse("count=?;"), -1);
    EXPECT_EQ(gLines(), (std::vector<std::string>{"", "Usage: count = <count> (current default = 5)"}));
    EXPECT_EQ(gFxnValue, 5);
}

TEST_F(CmdOptionsTest, QuestionMarkKeywordShowsTheOptionTable) {
    gVars.limit = 3;
    EXPECT_EQ(parse("limit=8 ?;", kListingList), -1);
    ASSERT_GE(gLines().size(), 2u);
    EXPECT_EQ(gLines()[1], "Available options:");
    // limit=8 stood before the '?' and must not survive the usage request.
    EXPECT_EQ(gVars.limit, 3);
}

// ---- hidden aliases with fewer value names ---------------------------------------

TEST_F(CmdOptionsTest, HiddenAliasNamesTheSameValuesAsTheVisibleOption) {
    // By position pathlength would be 5 in kMetricNames; the byte after \b makes it 6, its value
    // in kMeasureNames.
    ASSERT_EQ(parse("metric=pathlength;"), ';') << output();
    EXPECT_EQ(gVars.measure, 6);
    // With 0 as second argument the list holds hidden options too, which the lookup of metric
    // needs. The test owns the list until destroyCmdParamList.
    CmdParamList* list = createCmdParamList(kMainList, 0);
    ASSERT_NE(list, nullptr);
    CmdParam* measure = findMatchingCmdParam("G", "measure", list);
    CmdParam* metric = findMatchingCmdParam("G", "metric", list);
    char text[kParamDisplaySize];
    EXPECT_STREQ(curDefltString(measure, 0, text), "pathlength");
    EXPECT_STREQ(curDefltString(metric, 0, text), "pathlength");
    EXPECT_STREQ(typeString(metric, text), "rfSymDiff|agD1|agreement|ABC|matching"); // synonyms never shown
    destroyCmdParamList(list);
    ASSERT_EQ(parse("metric=matching;"), ';');
    EXPECT_EQ(gVars.measure, 4);
}

// Needs no fixture, since the names are passed as an argument. An exact match comes first, then a
// unique prefix; -2 means ambiguous, as "n" fits none and NNI, and -1 means no match, which
// includes empty text.
TEST(ParamValueNum, ExactNamePrefixAmbiguityAndSynonyms) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"NNI", 1}, {"nni", 1}, {"s", 2}, {"n", -2}, {"none", 0}, {"x", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(paramValueNum(kMethodNames, c.text), c.value) << c.text;
    // A later synonym does not make a prefix ambiguous; an exact synonym wins.
    EXPECT_EQ(paramValueNum("alpha\0\b\x05"
                            "alps\0",
                            "alp"),
              0);
    // The literal is split after \x05 because 'a' is a hex digit: written in one piece, \x05a
    // would be read as a single character and the synonym's value would be lost.
    EXPECT_EQ(paramValueNum("alpha\0\b\x05"
                            "alps\0",
                            "alps"),
              5);
    EXPECT_STREQ(enumValue(kMethodNames, 2), "SPR");
    // The values run from 0 to 3, so 4 is the first one without a name and gives a null pointer.
    EXPECT_EQ(enumValue(kMethodNames, 4), nullptr);
}

// ---- list building, saving, factory values, lookups -----------------------------

TEST_F(CmdOptionsTest, SettingsOnlyListKeepsPersistentStoredOptions) {
    CmdParamList* all = createCmdParamList(kMainList, 0);
    // The 1 keeps only the options declared with kParamFactory, in declaration order.
    CmdParamList* settings = createCmdParamList(kMainList, 1);
    ASSERT_NE(all, nullptr);
    ASSERT_NE(settings, nullptr);
    // Hidden, store-only and keywordless entries count too, so a new declaration in kMainList
    // changes this number.
    EXPECT_EQ(getCmdParamListSize(all), 21u);
    std::vector<std::string> keywords;
    for (uint32_t i = 0; i < getCmdParamListSize(settings); ++i)
        keywords.push_back(getCmdParamListArray(settings)[i].keyword);
    EXPECT_EQ(keywords,
              (std::vector<std::string>{"showTree", "dStatus", "method", "rate", "seed", "title", "count"}));
    destroyCmdParamList(all);
    destroyCmdParamList(settings);
}

TEST_F(CmdOptionsTest, RefusedPreparationFailsTheListAndTheParse) {
    // fxnHandler now answers 1 to the created message, which fails the whole list and not just its
    // own option.
    gRefuseCreate = true;
    EXPECT_EQ(createCmdParamList(kFailingList, 0), nullptr);
    EXPECT_EQ(parse("showTree;", kFailingList), 0);
    EXPECT_EQ(gVars.showTree, 0);
}

TEST_F(CmdOptionsTest, FactorySettingsSetPersistentOptionsOnly) {
    // The start values differ from the factory values, so an option that is passed over would
    // show.
    gVars.showTree = 0;
    gVars.dStatus = 5;
    gVars.method = 0;
    gVars.rate = 9.0;
    gVars.status = 42;
    gVars.seed[0] = 77;
    std::strcpy(gVars.title, "changed");
    // With 1 only the settings are reset. status and limit, which have the apply functions, are
    // not among them, so gApplied stays empty.
    EXPECT_EQ(setCmdParamValsToFactorySettings(kMainList, 1), 0);
    EXPECT_EQ(gVars.showTree, 1);
    EXPECT_EQ(gVars.dStatus, 60);
    EXPECT_EQ(gVars.method, 3);
    EXPECT_EQ(gVars.rate, 0.5);
    EXPECT_EQ(gVars.seed[0], 0u);
    EXPECT_STREQ(gVars.title, "untitled");
    EXPECT_EQ(gFxnValue, 7);
    EXPECT_EQ(gVars.status, 42); // no factory value
    EXPECT_TRUE(gApplied.empty());
    // With 0 the whole list is processed, so the apply functions of status and limit run, in list
    // order.
    EXPECT_EQ(setCmdParamValsToFactorySettings(kMainList, 0), 0);
    EXPECT_EQ(gApplied, (std::vector<std::string>{"status", "limit"}));
}

TEST_F(CmdOptionsTest, ChangedComparesWithTheSavedValues) {
    // Takes the copy that cmdParamChanged compares the live variables with, so it has to be made
    // before the changes below.
    CmdParamList* list = allocAndSaveParamVals(kMainList);
    ASSERT_NE(list, nullptr);
    CmdParam* rate = findMatchingCmdParam("G", "rate", list);
    CmdParam* title = findMatchingCmdParam("G", "title", list);
    EXPECT_FALSE(cmdParamChanged(rate));
    EXPECT_FALSE(cmdParamChanged(title));
    gVars.rate = 0.25;
    std::strcpy(gVars.title, "other");
    EXPECT_TRUE(cmdParamChanged(rate));
    EXPECT_TRUE(cmdParamChanged(title));
    restoreCmdParamVals(list);
    EXPECT_EQ(gVars.rate, 0.5);
    EXPECT_STREQ(gVars.title, "before");
    destroyCmdParamList(list);
}

TEST_F(CmdOptionsTest, LookupsByVariable) {
    EXPECT_STREQ(optionName(kMainList, &gVars.method), "method");
    EXPECT_STREQ(optionEnumString(kMainList, &gVars.method, 1), "NNI");
    EXPECT_STREQ(optionName(kMainList, &gVars.measure), "measure"); // the first option bound to it
    // count is declared with a null variable pointer, so no option is bound to this address.
    EXPECT_STREQ(optionName(kMainList, &gFxnValue), "unknown");
    EXPECT_STREQ(optionEnumString(kMainList, &gVars.method, 9), "unknown");
}

// ---- values as text ----------------------------------------------------------------

TEST_F(CmdOptionsTest, TypeAndValueTexts) {
    // Zeros select the special texts: "No" for limit and pinv, "none" for dStatus and
    // "(undefined)" for symbol. The emptied title gives "(none)".
    gVars.symbol = 0;
    gVars.limit = 0;
    gVars.pinv = 0.0;
    gVars.seed[0] = 1;
    gVars.seed[1] = 2;
    gVars.seed[2] = 3;
    gVars.seed[3] = 4;
    gVars.dStatus = 0;
    gVars.title[0] = '\0';
    CmdParamList* list = createCmdParamList(kMainList, 0);
    ASSERT_NE(list, nullptr);
    struct Case {
        const char* keyword;
        const char* type;
        const char* value;
    } cases[] = {
        {"showTree", "no|yes", "no"},          {"status", "<integer-value>", "11"},
        {"all", "no|sets|trees|both", "no"},   {"dStatus", "<integer-value>|none", "none"},
        {"limit", "<integer-value>|No", "No"}, {"rate", "<real-value>", "0.5"},
        {"pinv", "<real-value>|No", "No"},     {"symbol", "<single-character-value>", "(undefined)"},
        {"title", "<title>", "(none)"},        {"seed", "<int> or <int:int:int:int>", "1:2:3:4"},
        {"twoNames", "left|right", "left"},    {"count", "<count>", "0"},
    };
    char text[kParamDisplaySize];
    for (const Case& c : cases) {
        CmdParam* p = findMatchingCmdParam("G", c.keyword, list);
        ASSERT_NE(p, nullptr) << c.keyword;
        EXPECT_STREQ(typeString(p, text), c.type) << c.keyword;
        EXPECT_STREQ(curDefltString(p, 0, text), c.value) << c.keyword;
    }
    destroyCmdParamList(list);
}

TEST_F(CmdOptionsTest, KeywordDisplayWithShowAbbrev) {
    CmdParamList* list = createCmdParamList(kMainList, 0);
    ASSERT_NE(list, nullptr);
    cmdOpt.showAbbrev = true;
    char out[kParamKeywordChars + 1];
    // showAll also begins with "show", so the T is needed as well; no other keyword in the list
    // begins with "r".
    EXPECT_STREQ(keywordForDisplay(list, findMatchingCmdParam("G", "showTree", list), out), "SHOWTree");
    EXPECT_STREQ(keywordForDisplay(list, findMatchingCmdParam("G", "rate", list), out), "Rate");
    // "all" shares the "a", so two letters are capitals; the text stops after 15 of the 17
    // characters.
    EXPECT_STREQ(keywordForDisplay(list, findMatchingCmdParam("G", "abcdefghijklmnopq", list), out),
                 "ABcdefghijklmno");
    cmdOpt.showAbbrev = false;
    EXPECT_STREQ(keywordForDisplay(list, findMatchingCmdParam("G", "showTree", list), out), "showTree");
    destroyCmdParamList(list);
}

// ---- ready-made functions ----------------------------------------------------------

struct FakeEntry {
    // The "Demo" in the expected note is read through cmdOpt.cmdEntry, which accepts the address
    // of this local type, so name should stay at the start of the struct.
    const char* name;
};

TEST_F(CmdOptionsTest, UnsupportedOptionIsReportedAndCleared) {
    FakeEntry entry{"Demo"};
    cmdOpt.cmdEntry = &entry;
    CmdParamList* list = createCmdParamList(kMainList, 0);
    ASSERT_NE(list, nullptr);
    CmdParam* status = findMatchingCmdParam("G", "status", list);
    // A value of 0 counts as not used, so nothing is reported.
    gVars.status = 0;
    gLines().clear();
    EXPECT_EQ(outputUnsupportedMsg(status), 0);
    EXPECT_TRUE(gLines().empty());
    gVars.status = 4;
    // A 4 counts as used: the note is written and the variable set to 0. The result is still 0,
    // which from an apply function means acceptance.
    EXPECT_EQ(outputUnsupportedMsg(status), 0);
    EXPECT_EQ(gVars.status, 0);
    EXPECT_EQ(gLines(),
              (std::vector<std::string>{
                  "", "NOTE: The status option in the Demo command is no longer supported and has been "
                      "ignored."}));
    destroyCmdParamList(list);
    // entry is about to go out of scope, and cmdOpt would otherwise keep its address.
    cmdOpt.cmdEntry = nullptr;
}

TEST_F(CmdOptionsTest, DefaultStringIsReplacedOrAppended) {
    // makeCurDefaultString starts the text over, while printfToDefaultString adds to its end:
    // "3-x" grows to "3-x+4", and then "new" replaces it.
    EXPECT_STREQ(makeCurDefaultString("%d-%s", 3, "x"), "3-x");
    EXPECT_STREQ(printfToDefaultString("+%d", 4), "3-x+4");
    EXPECT_STREQ(makeCurDefaultString("%s", "new"), "new");
}

} // namespace
} // namespace cmd_options_test
