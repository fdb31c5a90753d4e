// The option lists of the tree, search, parsimony and distance commands,
// built from the program's own declaration table: the keywords each list
// reaches, in order; the shape of every declaration; second names and hidden
// values parsed into the settings records; the value checks of DSet; and
// factory settings.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/app/option_type_sizes.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/general_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/option_list_ids.h"
#include "tests/src/common/app/option_test_support.h"
#include "src/common/distance/show_dist.h"
#include "src/common/search/constraints.h"
#include "src/common/search/search_commands.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/simulation/simulation_settings.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_settings.h"
#include "tests/zek/cmd/cmd_options_fixture.h"
#include "zek/cmd/option_listing.h"

namespace {

using option_tests::ParseCase;
using option_tests::parseCaseName;

using option_tests::factorySizeOf;
using option_tests::isEnumType;

using cmd_options_test::CmdOptionsTest;

// Every list of the area; the tree-plot lists (102, 103, 105) belong to the
// graphical builds and declare nothing here.
constexpr int kAreaLists[] = {kListConstraints,
                              kListLooseConvex,
                              kListSearchConstraints,
                              kListAncestor,
                              kListMulPars,
                              kListKeep,
                              kListWriteCurTree,
                              kListFreqDist,
                              kListBandB,
                              kListAllTrees,
                              kListHSearch,
                              kListReconstruct,
                              kListMPRSets,
                              kListTreeScores,
                              kListPSet,
                              kListPScores,
                              kListRandTrees,
                              kListGenerateTrees,
                              kListAllStatement,
                              kListRandomStatement,
                              kListGetTrees,
                              kListLoadConstr,
                              kListRootTrees,
                              kListSaveTrees,
                              kListMatrixRep,
                              kListCondense,
                              kListShowTrees,
                              kListDescribeTrees,
                              kListFilter,
                              kListYule,
                              kListYangRannala,
                              kListClustering,
                              kListNJ,
                              kListUPGMA,
                              kListStarDecomp,
                              kListDSet,
                              kListDScores,
                              kListPairDiff,
                              kListSaveDist,
                              102,
                              103,
                              105};

// The option list of the program's table for one list id, freed on scope exit.
struct BuiltList {
    // createCmdParamList may hand back null, and size(), find() and keywords() then treat the list
    // as empty. References and pointers taken from the list point into its own items, so they must
    // not outlive this object.
    explicit BuiltList(int id) : list(createCmdParamList(id, 0)) {}
    ~BuiltList() { destroyCmdParamList(list); }
    // A copy would pass the same pointer to destroyCmdParamList a second time, so copying and
    // assignment are deleted.
    BuiltList(const BuiltList&) = delete;
    BuiltList& operator=(const BuiltList&) = delete;

    // Returning 0 for a null list lets the loops over a BuiltList run without a null check of
    // their own.
    uint32_t size() const { return list != nullptr ? list->count : 0; }
    // There is no check of the index or of a null list here, so i must be below size(). The method
    // is const but gives a mutable CmdParam, because const covers the pointer and not the items
    // behind it.
    CmdParam& operator[](uint32_t i) const { return list->items[i]; }
    // The first option with this keyword (separators are not options).
    CmdParam* find(const char* keyword) const {
        // The match is exact in case, so callers spell a keyword as it is declared, for example
        // "BioNJ". When a keyword occurs twice, as pref_saveToFile does in list 51, the earlier
        // one is returned. Hidden and store-only options are found as well.
        for (uint32_t i = 0; i < size(); ++i) {
            const CmdParam& p = list->items[i];
            // The null test has to come before strcmp, which needs two valid strings. Separators
            // are ruled out by type because they carry a keyword of their own, as
            // EveryDeclarationIsWellFormed demands.
            if (p.keyword != nullptr && typeOf(p) != kParamSeparator && std::strcmp(p.keyword, keyword) == 0)
                return &list->items[i];
        }
        // Null stands both for an unknown keyword and for a list that could not be built. A caller
        // has to check it, or be sure that the keyword is in the list.
        return nullptr;
    }
    // The keywords in list order, "--" for a separator.
    std::string keywords() const {
        // The text is built for an exact comparison with kExpectedKeywords, so the spacing and the
        // order of the items matter.
        std::string all;
        for (uint32_t i = 0; i < size(); ++i) {
            const CmdParam& p = list->items[i];
            // The space goes in front of an item once something has been written, so the text
            // neither starts nor ends with one.
            if (!all.empty()) all += ' ';
            // The separator test comes first so that a separator's own keyword never shows. A
            // missing keyword becomes "?", which turns up as a mismatch in the comparison, where
            // appending a null pointer would be undefined.
            all += typeOf(p) == kParamSeparator ? "--" : p.keyword != nullptr ? p.keyword : "?";
        }
        return all;
    }
    // typeFlags holds the type code together with flag bits such as kParamHidden and
    // kParamFactory. Comparing the unmasked field with a type constant would fail as soon as an
    // option has a flag set.
    static int typeOf(const CmdParam& p) { return p.typeFlags & kParamTypeMask; }

    // Owned by this object and released in the destructor. The tests also read it directly, to
    // check for null and to pass the list to showCmdParamSettings.
    CmdParamList* list;
};

// Used to compare keywords without regard to case. text must not be null, since it goes straight
// into a std::string.
std::string lower(const char* text) {
    std::string out = text;
    // The cast to unsigned char below is needed because std::tolower is undefined for negative
    // values other than EOF, which a plain char can hold.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The result is a new string; the declaration's keyword itself is left as it was.
    return out;
}

// Base of all the tests here, plain and parameterized. It adds the traverser to what
// CmdOptionsTest prepares.
class TsdOptionsTest : public CmdOptionsTest {
  protected:
    void SetUp() override {
        // The base class goes first, so that the traverser set on the next line is the one in
        // force when the test body starts.
        CmdOptionsTest::SetUp();
        // googletest calls SetUp before each test, so a test does not depend on a traverser left
        // behind by an earlier one.
        setCmdParamTraverser(traverseCmdParamList);
    }
};

// ---- what every list reaches --------------------------------------------------

// The keywords each list reaches, in order, with the lists it includes in
// place ("--" a separator).
constexpr const char* kDSetKeywords =
    "distance objective lsWts power pexp pInvar rates shape removeFreq estFreq allSitesMean subst recSeqLen "
    "class cAC cAG cAT cCG cCT cGT baseFreq missDist negBrLen undefMult dCollapse psdk psdAddK precision "
    "sMaxPass delta sDelta logIter maxPass";
// Used for list 83 and again as the tail of list 84, so a change to these options is made once and
// both rows follow.
constexpr const char* kPSetKeywords = "collapse msTaxa opt stepMatrix includeAnc ancStates threshold "
                                      "goloboff gK gUninf gPeeWee minForFit gapMode";
// Starts the rows of lists 60 and 62 and follows "enforce constraints" in list 61. The closing
// "--" is the separator before the distance options, so the rows add just a space and
// kDSetKeywords.
constexpr const char* kClusterKeywords =
    "BioNJ showTree breakTies tieSeed treefile pref_saveFile replace append brLens --";

// One row of the expected table. keywords is a std::string and not a plain pointer because several
// rows are joined from shared pieces.
struct ListKeywords {
    int list;
    std::string keywords;
};

// The rows need not follow the order of kAreaLists, but there must be as many of them. An empty
// text means the list must have no options. Small lists recur inside larger ones: the two keywords
// of list 14 end list 15, and the four of list 15 appear in 50, 51 and 52, so a new option in a
// small list can change several rows.
const ListKeywords kExpectedKeywords[] = {
    {5, "enforce constraints"},
    {6, "looseConvex"},
    {7, "enforce constraints converse looseConvex"},
    {14, "includeAnc ancStates"},
    {15, "mulPars collapse includeAnc ancStates"},
    {47, "keep mulTrees writeCurTree"},
    {48, "writeCurTree"},
    {49, "fdClasses fdFile file pref_saveToFile replace"},
    {50,
     "upBound keep mulTrees writeCurTree enforce constraints converse looseConvex fdOnly fdType fdClasses "
     "fdFile file pref_saveToFile replace addSeq statusWin dStatus mulPars collapse includeAnc ancStates"},
    {51, "keep enforce constraints converse looseConvex scoreFile fd fdClasses fdFile file pref_saveToFile "
         "replace statusWin dStatus mulPars collapse includeAnc ancStates pref_saveToFile"},
    {52, "swap ecr keep mulTrees writeCurTree enforce constraints converse looseConvex reconLimit nchuck "
         "chuckScore start addSeq nreps rseed rstatus saveReps refTax hold nbest allSwap useNonMin steepest "
         "abortRep retain statusWin dStatus randomize timeLimit rearrLimit limitPerRep mulPars collapse "
         "includeAnc ancStates chuckLen"},
    {79, "tCompress trees opt"},
    {80, "tCompress trees"},
    {82, "sortTrees scoreFile replace append displayOut pref_saveToFile"},
    {83, kPSetKeywords},
    {84, std::string(
             "overall single range TL CI RI RC HI Gfit compatibility cmpList KHTest nonparamTest "
             "testDetails means total sortTrees scoreFile replace append displayOut pref_saveToFile -- ") +
             kPSetKeywords},
    {66,
     "nreps seed fdType fdClasses fdFile file pref_saveToFile replace scoreFile tseed includeAnc ancStates "
     "saveFD"},
    {67, "all random permuteTips model ntrees seed rooted nonbinary treeNum constraints converse"},
    {68, "unrooted ntax model nonbinary"},
    {69, "ntrees seed unrooted model ntax"},
    {70,
     "file from to mode allBlocks rooted unrooted dupTrees pruneDelTaxa storeBrLens storeTreeWts warnTree"},
    {71, "file append asBackbone"},
    {72, "rootMethod outRoot forcePolytomy userBrLens"},
    {73, "file format root treeWts brLens taxaBlk setStoreCmd supportValues maxDecimals trees from to prefix "
         "replace append fmt saveBootP"},
    {74, "trees file supportWts brlenWts replace append"},
    {75, "collapse delDupes"},
    {77, "semiGraph tOrder tCompress showTaxNum taxLabels rootMethod outRoot forcePolytomy userBrLens"},
    {78,
     "plot rootMethod outRoot forcePolytomy brLens labelNode xout mprSets apoList chgList patristic "
     "homoplasy fValue diagnose semiGraph tOrder tCompress showTaxNum taxLabels cmLabels cmShowEq "
     "cmColWidth cmCstatus ancStates links cSPoss opt -- file showAmbigs interleaved charsPerLine replace"},
    {96,
     "reverse best maxScore minScore numLE numGE constraints looseConvex SD from lessResolved binary taxset "
     "permdel always off purge"},
    {102, ""},
    {103, ""},
    {105, ""},
    {148, "ntrees seed"},
    {149, "ntrees seed lambda mu rho"},
    {60, std::string(kClusterKeywords) + " " + kDSetKeywords},
    {61, std::string("enforce constraints ") + kClusterKeywords + " " + kDSetKeywords},
    {62, std::string(kClusterKeywords) + " " + kDSetKeywords},
    {63, "breakTies tieSeed"},
    {90, kDSetKeywords},
    {91, std::string(
             "-- sortTrees scoreFile replace append displayOut pref_saveToFile lsDetails pplot designFile "
             "pref_writeDsgn expDistFile pref_writeExpD -- ") +
             kDSetKeywords},
    {92, "shortFmt longFmt"},
    {93, "format file triangle diagonal undefined ndecimals replace append"},
};

TEST_F(TsdOptionsTest, EveryListReachesItsKeywordsInOrder) {
    // Ties the two tables together by their length: a list added to kAreaLists without a row here
    // would otherwise go unchecked. The ids themselves are not compared, so exchanging one id for
    // another has to be done in both places.
    ASSERT_EQ(std::size(kExpectedKeywords), std::size(kAreaLists));
    for (const ListKeywords& c : kExpectedKeywords) {
        // The trace adds the list id to a failure, which the bare keyword texts would not reveal.
        SCOPED_TRACE("list " + std::to_string(c.list));
        BuiltList list(c.list);
        // size() is 0 for a null list as well as for one without items, so either counts as empty.
        // The branch must leave before the null check below, which a null list would fail.
        if (c.keywords.empty()) {
            EXPECT_EQ(list.size(), 0u);
            continue;
        }
        // Without this check a null list would show up as an empty keyword text, which hides the
        // cause. As an ASSERT it ends the test, so the lists after it are not examined.
        ASSERT_NE(list.list, nullptr);
        // One string comparison covers the set of keywords, their order and the places of the
        // separators.
        EXPECT_EQ(list.keywords(), c.keywords);
    }
}

// Checks the declarations as data, without parsing anything. Other tests build on the result:
// scrambleArea and FactoryRestoresEveryOption use valueSize as a byte count on the variable, which
// is sound only if it agrees with the type as checked here.
TEST_F(TsdOptionsTest, EveryDeclarationIsWellFormed) {
    for (int id : kAreaLists) {
        SCOPED_TRACE("list " + std::to_string(id));
        BuiltList list(id);
        // Both sets start empty for each list, so the same keyword may recur in different lists.
        // Keeping them apart lets a store-only option share its name with a command option.
        std::set<std::string> commandKeywords; // accepted by the command
        std::set<std::string> storeKeys;       // settings-store only: group and keyword
        for (uint32_t i = 0; i < list.size(); ++i) {
            const CmdParam& p = list[i];
            int type = BuiltList::typeOf(p);
            // These two checks stand before the separator test, so separators need a keyword with
            // some text too. They are ASSERTs because the code below reads the keyword as a
            // string.
            ASSERT_NE(p.keyword, nullptr);
            ASSERT_NE(p.keyword[0], '\0');
            if (type == kParamSeparator) continue;
            SCOPED_TRACE(p.keyword);
            // Store-only options are not accepted in a command, so they are not held to unique
            // keywords. Group and keyword together must be unique instead, which is how list 51
            // can hold pref_saveToFile twice.
            if (p.typeFlags & kParamStoreOnly) {
                // A store-only option that was not hidden would appear in the table of '?'
                // although typing it gives an error.
                EXPECT_TRUE(p.typeFlags & kParamHidden);
                EXPECT_TRUE(
                    storeKeys.insert(std::string(p.group != nullptr ? p.group : "") + "." + p.keyword).second)
                    << "settings key declared twice";
            } else {
                // insert().second is false when the entry was already there. Lowering the case
                // first makes two keywords that differ in capitals alone, such as "Hold" and
                // "hold", count as the same.
                EXPECT_TRUE(commandKeywords.insert(lower(p.keyword)).second) << "keyword declared twice";
            }
            // A handler option does its work through a function, so it needs a handler and may
            // have no variable. The other types write straight to their variable and cannot do
            // without one.
            if (type == kParamFxn) {
                EXPECT_NE(p.handler, nullptr);
            } else {
                EXPECT_NE(p.variable, nullptr) << "an option that sets nothing";
            }
            if (isEnumType(type)) {
                int ordinary = 0;
                // valueNames is a run of strings, each with its own terminator, closed by an empty
                // one. Adding strlen + 1 steps to the next name: with "no" and "yes" the starts
                // are at offsets 0 and 3, and the empty string at 7 ends the loop. A null pointer
                // skips the loop and leaves ordinary at 0, which the counts below reject.
                for (const char* e = p.valueNames; e != nullptr && *e != '\0'; e += std::strlen(e) + 1) {
                    // A name that begins with kValueSynonym is a further name for a value; its
                    // text starts two characters in. It is left out of the count, since it adds no
                    // value of its own.
                    bool synonym = e[0] == kValueSynonym;
                    // Comparing with a std::string makes this a test of the text; two plain
                    // pointers would be compared by address.
                    EXPECT_NE(synonym ? e + 2 : e, std::string()) << "an empty value name";
                    ordinary += synonym ? 0 : 1;
                }
                // A two-name option is kept in one byte as 0 or 1, so a third ordinary name would
                // have no value to stand for. Other enumerated types need at least two names to
                // offer a choice.
                if (type == kParamTwoNames) {
                    EXPECT_EQ(ordinary, 2);
                } else {
                    EXPECT_GE(ordinary, 2);
                }
            }
            // For this type valueNames gives the word shown and accepted in place of the number 0,
            // so it cannot be left null.
            if (type == kParamIntOrWord) {
                EXPECT_NE(p.valueNames, nullptr) << "the word that stands for 0";
            }
            // The rest concerns stored factory values. Handler options are left out because their
            // value is kept by the handler; `start`, for one, is checked through its text in
            // FactoryRestoresEveryOption.
            if (!(p.typeFlags & kParamFactory) || type == kParamFxn) continue;
            // A size of 0 or less means the type has no factory form. The ASSERT stops here
            // because comparing valueSize with such a size would mean nothing.
            ASSERT_GT(factorySizeOf(type), 0) << "type " << type << " cannot carry a factory value";
            // valueSize is the number of bytes compared and overwritten in the variable. Too large
            // a size would reach into neighbouring data, too small a one would leave part of the
            // value unchecked.
            EXPECT_EQ(p.valueSize, factorySizeOf(type));
            if (isEnumType(type)) {
                // The type decides which member of factoryValue holds the number: byte for two
                // names, i32 for the other enumerated types.
                int value = type == kParamTwoNames ? p.factoryValue.byte : p.factoryValue.i32;
                // A factory value must be one of the named values, or the listing would have no
                // word for it.
                EXPECT_NE(enumNameForValue(p.valueNames, value), nullptr) << "factory value " << value;
            }
        }
    }
}

// List 0 (factory settings, lookups by variable) reaches every declaration of
// the area once, whichever lists include it.
TEST_F(TsdOptionsTest, ListZeroReachesEveryDeclarationOnce) {
    BuiltList all(kOptListAll);
    ASSERT_NE(all.list, nullptr);
    // Null-tolerant comparison of two texts. Equal pointers, two nulls included, match at once; a
    // null against a text does not match, and strcmp runs only when both are present.
    auto same = [](const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); };
    for (int id : kAreaLists) {
        BuiltList list(id);
        for (uint32_t i = 0; i < list.size(); ++i) {
            const CmdParam& p = list[i];
            // Separators carry no setting, so how often one occurs in list 0 says nothing.
            if (BuiltList::typeOf(p) == kParamSeparator) continue;
            // The loop counts all the matches and does not stop at the first, so a declaration
            // that is missing (0) and one that is doubled (2) both show as a wrong count.
            int found = 0;
            for (uint32_t j = 0; j < all.size(); ++j) {
                const CmdParam& q = all[j];
                // The chain of comparisons yields 0 or 1 and is added to found. The keyword alone
                // would not do, as `nreps` occurs in both list 52 and list 66; the variable,
                // handler, flags and group tell such options apart.
                found += q.variable == p.variable && q.handler == p.handler && q.typeFlags == p.typeFlags &&
                         same(q.keyword, p.keyword) && same(q.group, p.group);
            }
            // Reconstruct and MPRSets each declare the same `trees` option.
            int declared = (id == 79 || id == 80) && std::strcmp(p.keyword, "trees") == 0 ? 2 : 1;
            EXPECT_EQ(found, declared) << "list " << id << " option " << p.keyword;
        }
    }
}

// Two keywords for one setting are bound to one variable.
TEST_F(TsdOptionsTest, SecondNamesShareTheirVariable) {
    struct Pair {
        int list;
        const char* first;
        const char* second;
    };
    // Order within a pair matters: second must be the hidden name, because the loop tests its
    // flag. first may be hidden too, as maxPass and delta are.
    const Pair pairs[] = {
        {73, "format", "fmt"},          {73, "supportValues", "saveBootP"},
        {52, "chuckScore", "chuckLen"}, {52, "mulTrees", "mulPars"},
        {49, "fdFile", "file"},         {66, "seed", "tseed"},
        {84, "overall", "total"},       {78, "brLens", "links"},
        {78, "mprSets", "cSPoss"},      {90, "maxPass", "sMaxPass"},
        {90, "delta", "sDelta"},
    };
    for (const Pair& c : pairs) {
        BuiltList list(c.list);
        CmdParam* first = list.find(c.first);
        CmdParam* second = list.find(c.second);
        // Both results are checked before the lines below dereference them.
        ASSERT_NE(first, nullptr) << c.first;
        ASSERT_NE(second, nullptr) << c.second;
        // Addresses are compared, not values, since two variables could hold equal values by
        // chance. With one variable the later name in a command wins: in the case retiredPasses,
        // sMaxPass=4 followed by maxPass=3 leaves 3.
        EXPECT_EQ(first->variable, second->variable) << c.first << " and " << c.second;
        EXPECT_TRUE(second->typeFlags & kParamHidden) << c.second;
    }
}

// What the option table of '?' shows: hidden options are left out, type-3
// options show their word, and nonpersistent options carry the mark.
TEST_F(TsdOptionsTest, TablesShowWhatTheDeclarationsSay) {
    // One buffer serves all the calls, so each text is compared before the next call can overwrite
    // it.
    char buffer[kParamDisplaySize];
    BuiltList hsearch(kListHSearch);
    EXPECT_STREQ(typeString(hsearch.find("reconLimit"), buffer), "<integer-value>|infinity");
    EXPECT_STREQ(typeString(hsearch.find("nbest"), buffer), "<integer-value>|all");
    EXPECT_STREQ(typeString(hsearch.find("hold"), buffer), "<integer-value>|No");
    // find() is dereferenced without a check here and further down, so these keywords must be in
    // their lists. kExpectedKeywords names them all.
    EXPECT_TRUE(hsearch.find("start")->typeFlags & kParamNonpersistent);
    EXPECT_TRUE(hsearch.find("retain")->typeFlags & kParamNonpersistent);

    BuiltList dset(kListDSet);
    EXPECT_STREQ(typeString(dset.find("distance"), buffer),
                 "user|total|mean|abs|P|JC|F81|TajNei|K2P|F84|HKY85|K3P|TamNei|GTR|custom|ML|logDet|Upholt|"
                 "NeiLiSite|NeiLiFrag");
    for (const char* hidden : {"cAC", "cGT", "sMaxPass", "delta", "sDelta", "logIter", "maxPass"})
        EXPECT_TRUE(dset.find(hidden)->typeFlags & kParamHidden) << hidden;
    // Unlike the other hidden options of the loop above, this one is also barred from commands;
    // the parse case storeOnlyClass gets Error(#143) for it.
    EXPECT_TRUE(dset.find("cAC")->typeFlags & kParamStoreOnly);

    BuiltList gettrees(kListGetTrees);
    for (const char* hidden : {"rooted", "unrooted"}) {
        const CmdParam* p = gettrees.find(hidden);
        // Masking the three flags and comparing with all three demands that they are all set. A
        // plain truth test of the masked value would pass with just one of them.
        EXPECT_EQ(p->typeFlags & (kParamHidden | kParamNonpersistent | kParamFactory),
                  kParamHidden | kParamNonpersistent | kParamFactory)
            << hidden;
        EXPECT_EQ(p->factoryValue.byte, 0) << hidden;
    }

    // Lines from earlier calls are dropped, so that the searches below see this table alone.
    output_test::gLines.clear();
    showCmdParamSettings(gettrees.list, 1);
    std::string table = output();
    // "rooted" is also part of "unrooted", so one search covers both hidden options. For the same
    // reason it would fail if a visible entry of this table contained that text.
    EXPECT_EQ(table.find("rooted"), std::string::npos) << table;
    // Shows that a table was printed at all; empty output would pass the search above.
    EXPECT_NE(table.find("pruneDelTaxa"), std::string::npos) << table;
}

// ---- parsing into the settings records ------------------------------------------

class TsdParseTest : public TsdOptionsTest, public ::testing::WithParamInterface<ParseCase> {};

// Runs one case: prepare the variables, parse the text against the list, check the result, then
// the stored values, then the first message. In these cases the result is ';' for a command that
// was accepted to its end and 0 for one that was refused.
TEST_P(TsdParseTest, StoresWhatTheDeclarationsSay) {
    const ParseCase& c = GetParam();
    // Runs before the parse and usually gives the variable a value other than the expected one, so
    // that a parse that stored nothing cannot pass.
    if (c.before) c.before();
    EXPECT_EQ(parse(c.text, c.list), c.result) << output();
    EXPECT_TRUE(c.check()) << output();
    std::string message = firstMessage();
    // Cases that leave out the message expect none, so an accepted command that prints a complaint
    // fails as well.
    if (c.message[0] == '\0') {
        EXPECT_EQ(message, "") << output();
    } else {
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        // The case gives the error number, such as "Error(#141)", and the wording after it is free
        // to change.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << output();
    }
}

// Stands in for the preparation step in cases that need none.
void noop() {}

// googletest builds the test names from parseCaseName, and they must be unique within one
// instantiation and made of letters, digits and underscores. Note the difference between a bare
// option and one with a value: `supportValues` alone selects kSupportBrlens, while
// `supportValues=` takes a named value.
INSTANTIATE_TEST_SUITE_P(
    Trees, TsdParseTest,
    ::testing::Values(
        // SaveTrees: the hidden second names set the same values
        ParseCase{"fmtIsFormat", kListSaveTrees, "fmt=newick;", ';', noop,
                  [] { return svtr.format == kTreeFmtNewick; }},
        ParseCase{"formatAbbreviated", kListSaveTrees, "format=alt;", ';', noop,
                  [] { return svtr.format == kTreeFmtAltNexus; }},
        ParseCase{"saveBootPIsSupportValues", kListSaveTrees, "saveBootP=both;", ';', noop,
                  [] { return svtr.supportValues == kSupportBoth; }},
        ParseCase{"supportValuesBare", kListSaveTrees, "supportValues;", ';',
                  [] { svtr.supportValues = kSupportNo; },
                  [] { return svtr.supportValues == kSupportBrlens; }},
        ParseCase{"saveTreesRange", kListSaveTrees, "brLens=user trees=first from=2 to=5 prefix=tr append;",
                  ';', noop,
                  [] {
                      // `trees=first` is stored as firstOnly = 1, next to the range in from and
                      // to. `append` is not a field of svtr; it sets the global gAppendToFile.
                      return svtr.brLens == kSaveBrLensUser && svtr.firstOnly == 1 && svtr.from == 2 &&
                             svtr.to == 5 && std::strcmp(svtr.prefix, "tr") == 0 && gAppendToFile;
                  }},
        ParseCase{"saveTreesBadFormat", kListSaveTrees, "root format=xyz;", 0,
                  [] {
                      // `root` is valid and comes before the bad value, yet the check expects it
                      // to be still false. A refused command must undo the options it had already
                      // taken, not just skip the faulty one.
                      svtr.root = false;
                      svtr.format = 0;
                  },
                  [] { return !svtr.root && svtr.format == 0; }, "Error(#141)"},
        // DescribeTrees: `links` has only no and yes, `cSPoss` is `mprSets`
        ParseCase{"linksIsBrLens", kListDescribeTrees, "links;", ';', [] { describe.brLens = 0; },
                  [] { return describe.brLens == kDescribeBrLensYes; }},
        ParseCase{"linksHasNoSumOnly", kListDescribeTrees, "links=sumOnly;", 0, [] { describe.brLens = 0; },
                  [] { return describe.brLens == 0; }, "Error(#141)"},
        ParseCase{"cSPossIsMprSets", kListDescribeTrees, "cSPoss plot xout=both charsPerLine=all;", ';',
                  [] { describe.charsPerLine = 60; },
                  [] {
                      // `charsPerLine=all` is stored as 0, replacing the 60 set beforehand. Bare
                      // `plot` selects kDescribeFirst.
                      return describe.mprSets && describe.plot == kDescribeFirst &&
                             describe.xout == kDescribeBoth && describe.charsPerLine == 0;
                  }},
        ParseCase{"describeOptSetsPars", kListDescribeTrees, "opt=delTran file=anc.txt replace;", ';', noop,
                  [] { return pars.opt == 1 && std::strcmp(specialFlnam, "anc.txt") == 0 && gReplaceFile; }},
        // RandTrees: `tseed` is `seed`
        ParseCase{
            "tseedIsSeed", 66, "tseed=7 nreps=50 fdType=bar;", ';', noop,
            [] { return evalRand.seed.w[0] == 7 && evalRand.nreps == 50 && evalRand.fdType == kFdBarChart; }},
        // GetTrees: hidden options are accepted
        ParseCase{"getTreesHidden", kListGetTrees, "rooted unrooted mode=7 dupTrees=elim from=2;", ';', noop,
                  [] {
                      // `dupTrees=elim` is stored as the number 1. The bare options `rooted` and
                      // `unrooted` are separate flags, and giving both is accepted.
                      return getr.rooted && getr.unrooted && getr.mode == 7 && getr.dupTrees == 1 &&
                             getr.from == 2;
                  }},
        // GenerateTrees and its generators
        ParseCase{"generateTrees", kListGenerateTrees, "all model=mark ntrees=5;", ';', noop,
                  [] { return treeGen.all && treeGen.model == kGenMarkovian && treeGen.ntrees == 5; }},
        ParseCase{"allTreesGenerator", kListAllStatement, "model=unl ntax=6;", ';', noop,
                  [] { return treeGen.unlabelledAll == 1 && treeGen.ntax == 6; }},
        ParseCase{"randomGeneratorUnlabelled", kListRandomStatement, "model=u;", ';', noop,
                  [] { return treeGen.model == kGenUnlabelled; }},
        ParseCase{"yangRannala", kListYangRannala, "ntrees=5 seed=3 lambda=2 mu=0.5 rho=0.9;", ';', noop,
                  [] {
                      // A seed given as one number goes into the first word, w[0]. The comparisons
                      // are exact: 2 and 0.5 have an exact binary form, while 0.9 has none, so the
                      // parser must arrive at the same double as the literal.
                      return treeGen.ntrees == 5 && treeGen.seed.w[0] == 3 && simOpt.lambda == 2.0 &&
                             simOpt.mu == 0.5 && simOpt.rho == 0.9;
                  }},
        // Condense and Filter
        ParseCase{"condenseBare", kListCondense, "collapse nodelDupes;", ';', [] { condenseDelDupes = true; },
                  [] { return condenseCollapse == kCollapseMaxBrlen && !condenseDelDupes; }},
        ParseCase{"filter", kListFilter, "off purge maxScore=10.5 taxset=grp looseConvex;", ';', noop,
                  [] {
                      // The options land in different places: off, purge and maxScore in fltr, the
                      // taxset name in taxsetTag, and looseConvex in srch, where the search
                      // commands keep theirs.
                      return fltr.off && fltr.purge && fltr.maxScore == 10.5 &&
                             std::strcmp(taxsetTag, "grp") == 0 && srch.looseConvex == 1;
                  }}),
    parseCaseName);

// Three ways to reach a value are covered for several options: a word (`reconLimit=infinity` gives
// 0), the bare keyword (`hold` gives 1), and a "no" in front (`noswap` gives kSwapNone). In
// hsearchErrorRestoresAll, nreps=3 is accepted first, but the bad `hold=x` brings it back to 10.
INSTANTIATE_TEST_SUITE_P(
    Search, TsdParseTest,
    ::testing::Values(
        // HSearch: infinity and no stand for 0; hold alone is 1
        ParseCase{"reconLimitInfinity", kListHSearch, "reconLimit=infinity;", ';', [] { hs.reconLimit = 8; },
                  [] { return hs.reconLimit == 0; }},
        ParseCase{"reconLimitAbbreviated", kListHSearch, "reconLimit=inf;", ';', [] { hs.reconLimit = 8; },
                  [] { return hs.reconLimit == 0; }},
        ParseCase{"reconLimitNo", kListHSearch, "reconLimit=no;", ';', [] { hs.reconLimit = 8; },
                  [] { return hs.reconLimit == 0; }},
        ParseCase{"reconLimitNumber", kListHSearch, "reconLimit=12;", ';', noop,
                  [] { return hs.reconLimit == 12; }},
        ParseCase{"holdBare", kListHSearch, "hold;", ';', [] { hs.hold = 5; }, [] { return hs.hold == 1; }},
        ParseCase{"holdNo", kListHSearch, "hold=no;", ';', [] { hs.hold = 5; }, [] { return hs.hold == 0; }},
        ParseCase{"nbestAll", kListHSearch, "nbest=all timeLimit=none;", ';',
                  [] { hs.nbest = hs.timeLimit = 4; }, [] { return hs.nbest == 0 && hs.timeLimit == 0; }},
        ParseCase{"chuckLenIsChuckScore", kListHSearch, "chuckLen=12.5;", ';', noop,
                  [] { return hs.chuckScore == 12.5; }},
        ParseCase{"swapBare", kListHSearch, "swap;", ';', [] { hs.swap = kSwapTBR; },
                  [] { return hs.swap == kSwapNNI; }},
        ParseCase{"swapNo", kListHSearch, "noswap;", ';', [] { hs.swap = kSwapTBR; },
                  [] { return hs.swap == kSwapNone; }},
        ParseCase{"mulParsIsMulTrees", kListHSearch, "mulPars=no randomize=trees;", ';',
                  [] { srch.mulTrees = true; },
                  [] { return !srch.mulTrees && hs.randomize == kRandomizeTrees; }},
        ParseCase{"startKept", kListHSearch, "start=current rseed=1:2:3:4;", ';', noop,
                  [] {
                      // `start` keeps its text as typed, so a string is compared. The four parts
                      // of `rseed=1:2:3:4` fill w[0] to w[3]; checking the first and the last
                      // shows that none was dropped or reversed.
                      return std::strcmp(gStarterOptionText.text, "current") == 0 && hs.rseed.w[0] == 1 &&
                             hs.rseed.w[3] == 4;
                  }},
        ParseCase{"hsearchErrorRestoresAll", kListHSearch, "nreps=3 hold=x;", 0,
                  [] { hs.nreps = 10, hs.hold = 1; }, [] { return hs.nreps == 10 && hs.hold == 1; },
                  "Error(#141)"},
        // BandB and AllTrees
        ParseCase{"bandb", kListBandB, "keep=no upBound=12 fdOnly file=d.txt addSeq=kmax;", ';',
                  [] { srch.keep = 3; },
                  [] {
                      // `keep=no` is stored as 0.0 in place of the 3 set beforehand. `file` is the
                      // hidden second name of `fdFile`, which is why the name arrives in
                      // fdopt.fdFile.
                      return srch.keep == 0.0 && bbex.upBound == 12.0 && srch.fdOnly &&
                             std::strcmp(fdopt.fdFile, "d.txt") == 0 && bbex.addSeq == kExactKMaxMini;
                  }},
        ParseCase{"allTreesFdBare", kListAllTrees, "fd scoreFile=s.txt;", ';', [] { bbex.fd = kExactFdNone; },
                  [] { return bbex.fd == kExactFdHistogram && std::strcmp(sfopt.name, "s.txt") == 0; }},
        ParseCase{"allTreesNoFd", kListAllTrees, "nofd;", ';', [] { bbex.fd = kExactFdHistogram; },
                  [] { return bbex.fd == kExactFdNone; }},
        ParseCase{"storeOnlyIsNoKeyword", kListAllTrees, "pref_saveToFile;", 0, noop,
                  [] { return !sfopt.saveToFile; }, "Error(#143)"},
        // PSet and PScores
        ParseCase{"pset", kListPSet,
                  "nocollapse gK=3 threshold=none gUninf=incl minForFit=range gapMode=new;", ';',
                  [] { pars.threshold = 4; },
                  [] {
                      // `threshold=none` is stored as 0, so the 4 set beforehand has to disappear.
                      // The words incl, range and new are each stored as 1 in their own field.
                      return pars.collapse == kCollapseNo && pars.gK == 3 && pars.threshold == 0 &&
                             pars.gUninf == 1 && pars.minForFit == 1 && pars.gapMode == 1;
                  }},
        ParseCase{"psetHasNoIndel", kListPSet, "gapMode=indel;", 0, [] { pars.gapMode = 0; },
                  [] { return pars.gapMode == 0; }, "Error(#141)"},
        ParseCase{"totalIsOverall", kListPScores, "total=no single CI;", ';', [] { pars.overall = true; },
                  [] { return !pars.overall && pars.single == 1 && pars.CI; }},
        ParseCase{"pscoresTakesPSet", kListPScores, "opt=minF sortTrees displayOut=no;", ';', noop,
                  [] { return pars.opt == 2 && gSortTreesByScore && !sfopt.displayOut; }},
        // Reconstruct: the tree list is kept by its handler; MPRSets has no `opt`
        ParseCase{"reconstruct", kListReconstruct, "trees=3 opt=delTran tCompress;", ';', noop,
                  [] {
                      // The tree list stays text, so "3" is compared as a string. `opt=delTran`
                      // gives 1 here, and pscoresTakesPSet expects 2 for `opt=minF`.
                      return std::strcmp(gTreeList1stText.text, "3") == 0 && pars.opt == 1 &&
                             treeDraw.tCompress;
                  }},
        ParseCase{"mprSetsHasNoOpt", kListMPRSets, "opt=delTran;", 0, [] { pars.opt = 0; },
                  [] { return pars.opt == 0; }, "Error(#143)"}),
    parseCaseName);

// Names may be shortened while they stay unique: "k" begins both K2P and K3P and gives
// Error(#142). The range cases sit on either side of a limit: pInvar takes 0.99 but not 1, and
// shape takes 500 but neither 501 nor 0. In shapeTooLarge the old shape stays, and `rates=gamma`
// after the error has no effect.
INSTANTIATE_TEST_SUITE_P(
    Distance, TsdParseTest,
    ::testing::Values(
        ParseCase{"retiredPasses", kListDSet, "sMaxPass=4 maxPass=3;", ';', [] { felsMaxPasses = -1; },
                  [] { return felsMaxPasses == 3; }},
        ParseCase{"retiredDelta", kListDSet, "delta=0.5 sDelta=0.25 logIter;", ';',
                  [] { felsMaxDelta = -1.0, lsIterProg = -1; },
                  [] { return felsMaxDelta == 0.25 && lsIterProg == 1; }},
        ParseCase{"distanceNames", kListDSet, "distance=jc negBrLen=setabs psdk=1 baseFreq=eq;", ';', noop,
                  [] {
                      // Case does not matter in value names, so "jc" finds JC. `baseFreq=eq` gives
                      // 0, which differs from the factory value 1.
                      return dist.distance == kDistJC && dist.negBrLen == kNegSetAbsVal &&
                             dist.psdk == kPsdK1 && dist.baseFreq == 0;
                  }},
        ParseCase{"distanceAmbiguous", kListDSet, "distance=k;", 0, [] { dist.distance = kDistP; },
                  [] { return dist.distance == kDistP; }, "Error(#142)"},
        ParseCase{"storeOnlyClass", kListDSet, "cAC=2;", 0, noop, [] { return dist.substClass[0] == 0; },
                  "Error(#143)"},
        ParseCase{"pInvarOne", kListDSet, "pInvar=1;", 0, [] { dist.pInvar = 0.25; },
                  [] { return dist.pInvar == 0.25; }, "Error(#818)"},
        ParseCase{"pInvarBelowOne", kListDSet, "pInvar=0.99;", ';', noop, [] { return dist.pInvar == 0.99; }},
        ParseCase{"shapeZero", kListDSet, "shape=0;", 0, [] { dist.shape = 0.5; },
                  [] { return dist.shape == 0.5; }, "Error(#805)"},
        ParseCase{"shapeTooLarge", kListDSet, "shape=501 rates=gamma;", 0, [] { dist.shape = 0.5; },
                  [] { return dist.shape == 0.5 && dist.rates == 0; }, "Error(#806)"},
        ParseCase{"shapeLargest", kListDSet, "shape=500;", ';', [] { dist.shape = 0.5; },
                  [] { return dist.shape == 500.0; }},
        // NJ and DScores take every DSet option
        ParseCase{"njTakesDSet", kListNJ, "distance=K2P BioNJ breakTies=rand enforce;", ';', noop,
                  [] {
                      // One command writes to three records, because the NJ list takes in the
                      // distance and the constraint options: dist, clust and srch.
                      return dist.distance == kDistK2P && clust.BioNJ && clust.breakTies == kTiesRandom &&
                             srch.enforce;
                  }},
        ParseCase{"upgmaHasNoConstraints", kListUPGMA, "enforce;", 0, [] { srch.enforce = false; },
                  [] { return !srch.enforce; }, "Error(#143)"},
        ParseCase{"dscores", kListDScores, "lsDetails designFile=d.nex objective=BME;", ';', noop,
                  [] {
                      // `designFile` is copied or kept as text in dist, so it is compared with
                      // strcmp, while `objective=BME` becomes the value kObjBME.
                      return dist.lsDetails && std::strcmp(dist.designFile, "d.nex") == 0 &&
                             dist.objective == kObjBME;
                  }},
        ParseCase{"starDecomp", kListStarDecomp, "breakTies=random tieSeed=9;", ';', noop,
                  [] { return starDcmp.breakTies == kTiesRandom && starDcmp.tieSeed.w[0] == 9; }},
        ParseCase{"saveDist", kListSaveDist, "format=phylip undefined=ast triangle=both file=out.dist;", ';',
                  noop,
                  [] {
                      // The file name is kept in gDistancesFile, not in saveDist. isDefault must
                      // be cleared along with it, and path is tested for null before strcmp reads
                      // it.
                      return saveDist.format == kDistFmtPhylip && saveDist.undefined == 1 &&
                             saveDist.triangle == kTriangleBoth && gDistancesFile.path != nullptr &&
                             !gDistancesFile.isDefault && std::strcmp(gDistancesFile.path, "out.dist") == 0;
                  }},
        ParseCase{"pairDiff", kListPairDiff, "shortFmt nolongFmt;", ';', [] { pairDiff.longFmt = true; },
                  [] { return pairDiff.shortFmt && !pairDiff.longFmt; }}),
    parseCaseName);

// `reconLimit` given as infinity stores 0, which lists as infinity.
TEST_F(TsdOptionsTest, ReconLimitInfinityListsAsInfinity) {
    // Starting from 8 makes sure that the 0 behind "infinity" comes from the parse.
    hs.reconLimit = 8;
    ASSERT_EQ(parse("reconLimit=infinity;", 52), ';') << output();
    BuiltList hsearch(kListHSearch);
    char buffer[kParamDisplaySize];
    // The text is made from the variable's value at the time of the call. That is why the list
    // built above can be used again after the direct assignment below and then shows "3".
    EXPECT_STREQ(curDefltString(hsearch.find("reconLimit"), 0, buffer), "infinity");
    hs.reconLimit = 3;
    EXPECT_STREQ(curDefltString(hsearch.find("reconLimit"), 0, buffer), "3");
}

// ---- factory settings -------------------------------------------------------------

// Gives every option of the area that has a factory value some other value.
void scrambleArea() {
    // Variables reached through several lists are written more than once. That does no harm,
    // because the new value depends on the factory value and not on the current one; simply
    // flipping the current value would put it back on the second visit.
    for (int id : kAreaLists) {
        BuiltList list(id);
        for (uint32_t i = 0; i < list.size(); ++i) {
            CmdParam& p = list[i];
            // Options without a factory value are left alone, as factory settings would have
            // nothing to restore them to.
            if (!(p.typeFlags & kParamFactory) || p.variable == nullptr) continue;
            int type = BuiltList::typeOf(p);
            // What a handler option keeps is known to its handler alone, so it is not overwritten
            // as raw bytes.
            if (type == kParamFxn) continue;
            // One-byte values are turned from 1 to 0 or from 0 to 1, since the variable can be a
            // bool and must hold nothing else. Wider values get the byte 0x5A throughout; a
            // four-byte integer becomes 1515870810, far from the factory values checked below.
            if (p.valueSize == 1) // yes/no and two names: the other value
                *static_cast<uint8_t*>(p.variable) = p.factoryValue.byte != 0 ? 0 : 1;
            else
                std::memset(p.variable, 0x5A, static_cast<size_t>(p.valueSize));
        }
    }
}

// Spoils the settings, restores them, and then checks twice: first against the declarations, byte
// by byte, then against literal values.
TEST_F(TsdOptionsTest, FactoryRestoresEveryOption) {
    scrambleArea();
    // `start` is kept as text by its handler, which scrambleArea passes over, so it is changed
    // through a command instead.
    ASSERT_EQ(parse("start=current;", 52), ';') << output();
    factorySettings(0);

    for (int id : kAreaLists) {
        BuiltList list(id);
        for (uint32_t i = 0; i < list.size(); ++i) {
            CmdParam& p = list[i];
            int type = BuiltList::typeOf(p);
            // The same conditions as in scrambleArea, so the options compared are the ones that
            // were overwritten.
            if (!(p.typeFlags & kParamFactory) || p.variable == nullptr || type == kParamFxn) continue;
            SCOPED_TRACE(std::to_string(id) + " " + p.keyword);
            // Comparing raw bytes works for all the types alike, without picking a member of
            // factoryValue. It relies on valueSize being right for the type.
            EXPECT_EQ(std::memcmp(p.variable, p.factoryValue.raw, static_cast<size_t>(p.valueSize)), 0);
        }
    }

    // The factory values themselves, as the declarations give them.
    EXPECT_EQ(hs.swap, kSwapTBR);
    // The loop above takes its expected values from the declarations, so a factory value altered
    // there would still pass it. These literals catch such a change, and an intended one has to be
    // repeated here.
    EXPECT_EQ(hs.reconLimit, 8);
    EXPECT_EQ(hs.hold, 1);
    EXPECT_EQ(hs.nreps, 10);
    // The one check in this test for an option set through a handler, since the loop skips them.
    // It also shows that the "current" parsed above is gone.
    EXPECT_STREQ(gStarterOptionText.text, "Stepwise");
    // 0.0 is the value that `keep=no` stores.
    EXPECT_EQ(srch.keep, 0.0);
    EXPECT_TRUE(srch.mulTrees);
    EXPECT_EQ(fdopt.fdClasses, 20);
    EXPECT_EQ(bbex.fd, kExactFdHistogram);
    EXPECT_EQ(pars.collapse, kCollapseMaxBrlen);
    EXPECT_EQ(pars.stepMatrix, 2);
    EXPECT_EQ(pars.gK, 2);
    EXPECT_TRUE(pars.overall);
    EXPECT_TRUE(pars.TL);
    EXPECT_TRUE(sfopt.displayOut);
    // The u suffix keeps the comparison with an unsigned count free of sign warnings.
    EXPECT_EQ(evalRand.nreps, 1000u);
    EXPECT_EQ(treeGen.ntrees, 100u);
    EXPECT_EQ(getr.mode, 3);
    EXPECT_EQ(svtr.supportValues, kSupportBrlens);
    EXPECT_EQ(svtr.maxDecimals, 6);
    EXPECT_TRUE(mrep.supportWts);
    // A variable of its own, apart from pars.collapse, although both have the same factory value.
    EXPECT_EQ(condenseCollapse, kCollapseMaxBrlen);
    EXPECT_EQ(describe.plot, kDescribeFirst);
    EXPECT_TRUE(describe.labelNode);
    EXPECT_EQ(dist.distance, kDistP);
    // Exact comparison is fine here, because 0.5 and 2.0 have exact binary forms.
    EXPECT_EQ(dist.shape, 0.5);
    EXPECT_EQ(dist.undefMult, 2.0);
    EXPECT_EQ(dist.baseFreq, 1);
    EXPECT_EQ(dist.negBrLen, kNegSetZero);
    EXPECT_EQ(dist.psdk, kPsdKNBranches);
    EXPECT_EQ(dist.precision, 5);
    EXPECT_EQ(dist.recSeqLen, 6);
    EXPECT_TRUE(dist.allSitesMean);
    EXPECT_TRUE(clust.showTree);
    EXPECT_TRUE(pairDiff.longFmt);
    EXPECT_EQ(saveDist.ndecimals, 8);
}

} // namespace
