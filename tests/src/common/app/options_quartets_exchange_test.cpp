// The option lists of the quartet, import/export, external-program and
// simulation commands, built from the program's own declaration table: their
// shape, hidden synonyms and companions, parsing into the settings records,
// and factory settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "src/common/app/option_type_sizes.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/general_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/option_list_ids.h"
#include "tests/src/common/app/option_test_support.h"
#include "src/common/data/data_settings.h"
#include "src/common/exchange/external_program_settings.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/simulation/simulation_settings.h"
#include "tests/zek/cmd/cmd_options_fixture.h"

namespace {

using option_tests::ParseCase;
using option_tests::parseCaseName;

using option_tests::factorySizeOf;
using option_tests::isEnumType;

using cmd_options_test::CmdOptionsTest;

// An id added to this array or the next is picked up through areaLists() by the shape test, the
// list-zero test, scrambleArea() and the factory test, with no other change. The parsing cases and
// the inclusion table name their lists themselves and have to be extended by hand.
constexpr int kQuartetLists[] = {kListPuzzle,      kListSVDQuartets, kListReadQmc, kListQAge,
                                 kListQuartetData, kListQSearch,     kListPAstral, kListDConSeq};
constexpr int kExchangeLists[] = {kListToNexus,        kListExport,     kListRAxMLSearch, kListGarliSearch,
                                  kListFastTreeSearch, kListAstral,     kListTrueTree,    kListSimData,
                                  kListBeginSim,       kListResultsFile};

// Joins both arrays into a fresh vector, quartet lists first. A list that is part of another
// appears here in its own right and again inside its includer, so the loops over these ids can
// visit the same declaration more than once.
std::vector<int> areaLists() {
    std::vector<int> ids(std::begin(kQuartetLists), std::end(kQuartetLists));
    ids.insert(ids.end(), std::begin(kExchangeLists), std::end(kExchangeLists));
    return ids;
}

// The option list of the program's table for one list id, freed on scope exit.
struct BuiltList {
    // Creation may yield null. size() then reports 0, so index loops simply do nothing; tests that
    // need a real list therefore assert on the pointer or the size first, or an absent list would
    // pass unnoticed.
    explicit BuiltList(int id) : list(createCmdParamList(id, 0)) {}
    ~BuiltList() { destroyCmdParamList(list); }
    // The object owns the list and frees it in its destructor, so a copy would free the same list
    // a second time.
    BuiltList(const BuiltList&) = delete;
    BuiltList& operator=(const BuiltList&) = delete;

    uint32_t size() const { return list != nullptr ? list->count : 0; }
    // No bounds or null check: the index must be below size(), which also rules out a null list.
    CmdParam& operator[](uint32_t i) const { return list->items[i]; }
    // The match is exact and case-sensitive, with no abbreviations. Separators are passed over
    // because they carry a keyword too and could otherwise be taken for an option. The pointer
    // returned points into the list and dies with this object; null means no such option.
    CmdParam* find(const char* keyword) const {
        for (uint32_t i = 0; i < size(); ++i) {
            const char* k = list->items[i].keyword;
            if (k != nullptr && paramType(list->items[i]) != kParamSeparator && std::strcmp(k, keyword) == 0)
                return &list->items[i];
        }
        return nullptr;
    }
    // Gives one entry per item, separators and companions included, with an empty string for a
    // missing keyword, so positions in the vector equal positions in the list. The strings are
    // copies, which lets a caller take them from a temporary BuiltList.
    std::vector<std::string> keywords() const {
        std::vector<std::string> all;
        for (uint32_t i = 0; i < size(); ++i)
            all.push_back(list->items[i].keyword != nullptr ? list->items[i].keyword : "");
        return all;
    }
    // typeFlags holds the type and the option flags in one integer. The mask has to be applied
    // before comparing with a type constant, since a single flag bit would make the comparison
    // fail.
    static int paramType(const CmdParam& p) { return p.typeFlags & kParamTypeMask; }

    CmdParamList* list;
};

// Value names of an enumeration, each with the value it stands for.
struct NamedValue {
    std::string name;
    // For an ordinary name this is its position in the list; for a synonym it is the byte stored
    // in the entry.
    int value;
    bool synonym;
};
// Reads a run of NUL-terminated entries that ends at an empty one; null gives an empty result. An
// ordinary entry is just the name. A synonym is the marker, a value byte, then the name. For
// example "no", "standard", marker + 1 + "yes" gives no=0, standard=1 and yes=1 as a synonym. The
// index also advances over synonyms.
std::vector<NamedValue> namesOf(const char* names) {
    std::vector<NamedValue> out;
    int index = 0;
    for (const char* e = names; e != nullptr && *e != '\0'; e += std::strlen(e) + 1, ++index) {
        // With a value byte of 0 the entry ends right after the marker, so it falls to the other
        // branch and is kept as an ordinary name beginning with the marker. The shape test looks
        // for exactly that. The cast to unsigned char keeps values above 127 from turning
        // negative.
        if (e[0] == kValueSynonym && e[1] != '\0')
            out.push_back({e + 2, static_cast<unsigned char>(e[1]), true});
        else
            out.push_back({e, index, false});
    }
    return out;
}

// Common fixture of the list tests and, through AreaParseTest, of the parsing cases. The traverser
// is installed after the base set-up, so it is the one in force when a test body starts, whatever
// the base chose.
class AreaOptionsTest : public CmdOptionsTest {
  protected:
    void SetUp() override {
        CmdOptionsTest::SetUp();
        setCmdParamTraverser(traverseCmdParamList);
    }
};

// ---- the shape of every list --------------------------------------------------

TEST_F(AreaOptionsTest, EveryListIsWellFormed) {
    for (int id : areaLists()) {
        SCOPED_TRACE("list " + std::to_string(id));
        BuiltList list(id);
        // ASSERT leaves the test at the first list that is null or empty, because the checks below
        // would run zero times on it and prove nothing.
        ASSERT_NE(list.list, nullptr);
        ASSERT_GT(list.size(), 0u);
        std::set<std::string> seen;
        for (uint32_t i = 0; i < list.size(); ++i) {
            const CmdParam& p = list[i];
            int type = BuiltList::paramType(p);
            // Companions are skipped before the keyword checks, so they may go without a keyword.
            // Separators are skipped only after them: they need a non-empty keyword, but it may
            // repeat and is not entered in the set of seen names.
            if (type == kParamCompanion) continue;
            ASSERT_NE(p.keyword, nullptr);
            ASSERT_NE(p.keyword[0], '\0');
            if (type == kParamSeparator) continue;
            SCOPED_TRACE(p.keyword);
            // Keywords are compared in lower case, so two that differ only in capitals count as a
            // duplicate within the list. The set is new for each list; the same keyword in
            // different lists is allowed.
            std::string lower = p.keyword;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(seen.insert(lower).second) << "keyword declared twice";
            // An option may carry either of these flags or neither, but not both.
            EXPECT_FALSE((p.typeFlags & kParamFactory) && (p.typeFlags & kParamNonpersistent));
            // The rule runs one way: a store-only option must be hidden, while a hidden option
            // need not be store-only.
            if (p.typeFlags & kParamStoreOnly) {
                EXPECT_TRUE(p.typeFlags & kParamHidden);
            }
            if (type == kParamFxn) {
                EXPECT_NE(p.handler, nullptr);
            }
            if (isEnumType(type)) {
                std::vector<NamedValue> names = namesOf(p.valueNames);
                // Synonyms are left out of this count, so an enumeration with one real name and
                // several synonyms still fails the minimum of two.
                int ordinary = 0;
                for (const NamedValue& n : names) {
                    EXPECT_FALSE(n.name.empty());
                    ordinary += n.synonym ? 0 : 1;
                }
                EXPECT_GE(ordinary, 2);
                // A two-name option must have exactly two ordinary names; further spellings are
                // possible only as synonyms.
                if (type == kParamTwoNames) {
                    EXPECT_EQ(ordinary, 2);
                }
                // A synonym for value 0 cannot be written: its value byte would end the entry.
                for (const NamedValue& n : names) {
                    EXPECT_NE(n.name[0], kValueSynonym) << "broken synonym";
                }
            }
            if (!(p.typeFlags & kParamFactory)) continue;
            if (type == kParamFxn) continue; // the handler holds the factory value
            // A text option's factory value is a pointer to a string, so only its presence is
            // checked; the fixed-size comparison below does not apply.
            if (type == kParamText || type == kParamLongText) {
                EXPECT_NE(p.factoryValue.text, nullptr);
                continue;
            }
            // A size of 0 or less marks a type that has no fixed-size factory value. The declared
            // valueSize must then agree with the type, because the factory test overwrites and
            // compares exactly that many bytes.
            ASSERT_GT(factorySizeOf(type), 0) << "type " << type << " cannot carry a factory value";
            EXPECT_EQ(p.valueSize, factorySizeOf(type));
            if (isEnumType(type)) {
                // The value has to be read from the union member that fits the type: a byte for
                // two-name options, a 32-bit integer for the other enumerations. It must also have
                // a name, or the factory setting could not be shown by name.
                int value = type == kParamTwoNames ? p.factoryValue.byte : p.factoryValue.i32;
                EXPECT_NE(enumNameForValue(p.valueNames, value), nullptr) << "factory value " << value;
            }
        }
    }
}

// Every option of the area is reached by list 0 (the table that factory
// settings and lookups by variable use), once.
TEST_F(AreaOptionsTest, ListZeroReachesEveryOptionOnce) {
    BuiltList all(kOptListAll);
    ASSERT_NE(all.list, nullptr);
    for (int id : areaLists()) {
        BuiltList list(id);
        ASSERT_NE(list.list, nullptr);
        for (uint32_t i = 0; i < list.size(); ++i) {
            const CmdParam& p = list[i];
            // Separators are headings rather than options, so they take no part in the count.
            if (BuiltList::paramType(p) == kParamSeparator) continue;
            int found = 0;
            for (uint32_t j = 0; j < all.size(); ++j) {
                const CmdParam& q = all[j];
                // The keyword alone does not identify an option, since names such as seed and
                // nthreads occur in several lists. Variable, handler, flags and group must agree
                // as well. Groups are compared by pointer first, which also covers two nulls, and
                // then by content.
                if (q.variable == p.variable && q.handler == p.handler && q.typeFlags == p.typeFlags &&
                    q.keyword != nullptr && std::strcmp(q.keyword, p.keyword) == 0 &&
                    (q.group == p.group || (q.group && p.group && std::strcmp(q.group, p.group) == 0)))
                    ++found;
            }
            // A count of 0 means list zero lacks the option; 2 or more means it reaches the same
            // declaration by more than one route.
            EXPECT_EQ(found, 1) << "list " << id << " option " << p.keyword;
        }
    }
}

// An included list's options appear, in their own order, at the point of
// inclusion.
TEST_F(AreaOptionsTest, IncludedListsAppearWhereDeclared) {
    struct Include {
        int list, included;
        const char* before; // the includer's option just before them
        const char* after;  // the includer's option just after them, or null at the end
    };
    // Inclusion nests: list 120 ends with list 121 after pseudocount, and list 117 takes in list
    // 120 after keepQuartets. In list 117 the options of 121 therefore also come before plus2.
    const Include cases[] = {
        {65, 10, "treeFile", "dstatus"},     {117, 120, "keepQuartets", "plus2"},
        {120, 121, "pseudocount", nullptr},  {130, 10, "outFile", nullptr},
        {95, 110, "revtransToDNA", nullptr}, {147, 10, "name", "output"},
    };
    for (const Include& c : cases) {
        SCOPED_TRACE(std::to_string(c.list) + " includes " + std::to_string(c.included));
        std::vector<std::string> outer = BuiltList(c.list).keywords();
        std::vector<std::string> inner = BuiltList(c.included).keywords();
        auto at = std::find(outer.begin(), outer.end(), c.before);
        ASSERT_NE(at, outer.end());
        ++at;
        // std::equal is given only the start of the outer range, so enough entries must remain
        // there or it would read past the end.
        ASSERT_GE(outer.end() - at, static_cast<std::ptrdiff_t>(inner.size()));
        EXPECT_TRUE(std::equal(inner.begin(), inner.end(), at));
        if (c.after != nullptr)
            EXPECT_EQ(*(at + static_cast<std::ptrdiff_t>(inner.size())), c.after);
        else
            EXPECT_EQ(at + static_cast<std::ptrdiff_t>(inner.size()), outer.end());
    }
    // Lists that are parts of others still declare options of their own.
    EXPECT_GT(BuiltList(kListQAge).size(), BuiltList(kListQuartetData).size());
}

// Hidden synonyms and hidden options are never shown in a value list.
TEST_F(AreaOptionsTest, HiddenValuesAreNotListed) {
    char buffer[kParamDisplaySize];
    struct Shown {
        int list;
        const char* keyword;
        const char* text;
    };
    // The whole text is compared, so a leaked synonym fails the case. DNA is accepted for dataType
    // and yes for bootstrap in the parsing cases below, yet neither appears here.
    const Shown cases[] = {
        {94, "dataType", "nucleotide|protein|restSite|standard|distance"},
        {117, "bootstrap", "no|standard|multilocus"},
        {122, "localSearch", "none|NNI|SPR|TBR"},
        {143, "showTrueTrees", "no|topology|brlens"},
        {95, "charsPerLine", "<integer-value>|All"},
    };
    for (const Shown& c : cases) {
        BuiltList list(c.list);
        CmdParam* p = list.find(c.keyword);
        ASSERT_NE(p, nullptr) << c.keyword;
        EXPECT_STREQ(typeString(p, buffer), c.text);
    }
    BuiltList svdq(kListSVDQuartets);
    // Hidden options are still items of the list, which is why find() returns them; only the flag
    // sets them apart.
    for (const char* hidden : {"partition", "speciesTree", "pref_saveQrtFile"}) {
        CmdParam* p = svdq.find(hidden);
        ASSERT_NE(p, nullptr) << hidden;
        EXPECT_TRUE(p->typeFlags & kParamHidden) << hidden;
    }
    // `partition` and `taxpartition` are two names for one setting.
    EXPECT_EQ(svdq.find("partition")->variable, svdq.find("taxpartition")->variable);
}

// ---- parsing into the settings records ------------------------------------------

class AreaParseTest : public AreaOptionsTest, public ::testing::WithParamInterface<ParseCase> {};

// Runs in three steps: prepare the records, parse the text against one list, then inspect the
// records. The expected result is ';' for a command read to its end and 0 for one that fails. Both
// checks are EXPECT, so the stored values are examined even when the result is wrong.
TEST_P(AreaParseTest, StoresWhatTheDeclarationsSay) {
    const ParseCase& c = GetParam();
    if (c.before) c.before();
    EXPECT_EQ(parse(c.text, c.list), c.result) << output();
    EXPECT_TRUE(c.check()) << output();
}

// For cases that need no starting value and work from whatever the fixture's set-up left in the
// records.
void noop() {}

// Where a case sets a starting value for a successful parse, it differs from the expected one, so
// a parse that stores nothing cannot pass: bootstrapBare starts at 0 and must end at standard. For
// failing commands the starting values must survive: errorRestoresAll reads nPuzzles=5 before
// cutoffPct=x fails, and nPuzzles must be 1000 again.
INSTANTIATE_TEST_SUITE_P(
    Options, AreaParseTest,
    ::testing::Values(
        // SVDQuartets: yes is a hidden synonym of standard; the bare keyword is standard too
        ParseCase{"bootstrapYes", kListSVDQuartets, "bootstrap=yes;", ';', [] { svdqOpt.bootstrap = 2; },
                  [] { return svdqOpt.bootstrap == kSvdqBootStandard; }},
        ParseCase{"bootstrapBare", kListSVDQuartets, "bootstrap;", ';', [] { svdqOpt.bootstrap = 0; },
                  [] { return svdqOpt.bootstrap == kSvdqBootStandard; }},
        ParseCase{"bootstrapNo", kListSVDQuartets, "nobootstrap;", ';', [] { svdqOpt.bootstrap = 2; },
                  [] { return svdqOpt.bootstrap == kSvdqBootNo; }},
        ParseCase{"bootstrapMulti", kListSVDQuartets, "bootstrap=multi;", ';', noop,
                  [] { return svdqOpt.bootstrap == kSvdqBootMultilocus; }},
        ParseCase{"partitionIsTaxpartition", kListSVDQuartets, "partition=spp;", ';', noop,
                  [] { return std::strcmp(svdqOpt.taxpartition, "spp") == 0; }},
        // SVDQuartets accepts the QAge options and the quartet-data option
        ParseCase{"qageThroughSvdq", kListSVDQuartets, "method=ML4 ambigs=missing nlociForMC=7;", ';', noop,
                  [] {
                      // One command fills two records: method and nlociForMC go to qAgeOpt, while
                      // ambigs goes to qopt.
                      return qAgeOpt.method == kQAgeML4 && qopt.ambigs == kAmbigsMissing &&
                             qAgeOpt.nlociForMC == 7;
                  }},
        ParseCase{"speciesTreeSetsNothing", kListSVDQuartets, "speciesTree=yes plus2;", ';', noop,
                  [] { return svdqOpt.plus2; }},
        // ToNEXUS: DNA is a hidden synonym of nucleotide and never ambiguous
        ParseCase{"dataTypeDNA", kListToNexus, "dataType=DNA;", ';', [] { imprt.dataType = kImportProtein; },
                  [] { return imprt.dataType == kImportNucleotide; }},
        ParseCase{"dataTypeDn", kListToNexus, "dataType=dn;", ';', [] { imprt.dataType = kImportStandard; },
                  [] { return imprt.dataType == kImportNucleotide; }},
        ParseCase{"dataTypeD", kListToNexus, "dataType=d;", ';', noop,
                  [] { return imprt.dataType == kImportDistance; }},
        ParseCase{"symbols", kListToNexus, "missSymbol=N identSymbol=x replace;", ';', noop,
                  [] { return imprt.missSymbol == 'N' && imprt.identSymbol == 'x' && gReplaceFile; }},
        // QSearch
        ParseCase{"localSearchBare", kListQSearch, "localSearch;", ';', noop,
                  [] { return qopt.localSearch == kQLocalNNI; }},
        ParseCase{"words", kListQSearch, "maxSplitsB=unlimited nthreads=auto qfmPtn=reaz;", ';',
                  [] { qopt.maxSplitsB = qopt.nthreads = 9; },
                  [] { return qopt.maxSplitsB == 0 && qopt.nthreads == 0 && qopt.qfmPtn == kQfmPtnReaz; }},
        ParseCase{"qmcExec", kListQSearch, "qmcExec='/opt/q mc' nthreads=3;", ';', noop,
                  [] { return std::strcmp(qopt.qmcExec, "/opt/q mc") == 0 && qopt.nthreads == 3; }},
        // Puzzle
        ParseCase{"dstatusNone", kListPuzzle, "dstatus=none penalties=full;", ';', [] { puzOpt.dstatus = 5; },
                  [] { return puzOpt.dstatus == 0 && puzOpt.penalties == kPenaltiesFull; }},
        ParseCase{"errorRestoresAll", kListPuzzle, "nPuzzles=5 cutoffPct=x;", 0,
                  [] { puzOpt.nPuzzles = 1000, puzOpt.cutoffPct = 5; },
                  [] { return puzOpt.nPuzzles == 1000 && puzOpt.cutoffPct == 5; }},
        // Export
        ParseCase{"exportWords", kListExport, "charsPerLine=all nexusBlocks=taxa ordPhylip=u;", ';', noop,
                  [] { return exprt.charsPerLine == 0 && nexOpt.nexusBlocks == 1 && exprt.ordPhylip == 2; }},
        // GarliSearch: f1x4 and f3x4 share a prefix
        ParseCase{"garliAmbiguous", kListGarliSearch, "stateFreq=f;", 0, [] { garliOpt.stateFreq = 1; },
                  [] { return garliOpt.stateFreq == 1; }},
        ParseCase{"garliValues", kListGarliSearch, "stateFreq=f1 seed=42 scorethresh=0.5;", ';', noop,
                  [] {
                      // "f1" is enough to tell f1x4 from f3x4, whereas the bare "f" of the
                      // previous case fits both and is refused. 0.5 has an exact binary form, so
                      // plain equality is sound.
                      return garliOpt.stateFreq == kGarliFreqF1x4 && garliOpt.seed == 42 &&
                             garliOpt.scorethresh == 0.5;
                  }},
        // Simulation blocks
        ParseCase{"trueTree", kListTrueTree, "showTrueTrees showGeneTrees=brlens mu=2e-9 source=fixedY;", ';',
                  noop,
                  [] {
                      // The bare showTrueTrees stores topology, while showGeneTrees takes the
                      // value it is given, so the two settings must stay independent. The keyword
                      // mu ends up in simOpt.mutRate.
                      return simOpt.showTrueTrees == kShowTreesTopology &&
                             simOpt.showGeneTrees == kShowTreesBrlens && simOpt.mutRate == 2e-9 &&
                             simOpt.source == kSourceFixedYule;
                  }},
        ParseCase{
            "trueTreeSeed", 143, "seed=1:2:3:4;", ';', noop,
            [] { return simOpt.treeSeed.w[0] == 1 && simOpt.treeSeed.w[3] == 4 && simOpt.seed.w[0] == 0; }},
        ParseCase{"resultsFile", kListResultsFile, "name=out.txt output=means KFdistance append;", ';', noop,
                  [] {
                      return std::strcmp(simOpt.resultsName, "out.txt") == 0 &&
                             simOpt.output == kOutputMeansOnly && simOpt.KFdistance && gAppendToFile;
                  }},
        // DConSeq writes its file name into the score-file record
        ParseCase{"dconOutFile", kListDConSeq, "outFile=d.txt showSubsets;", ';', noop,
                  [] { return std::strcmp(sfopt.name, "d.txt") == 0 && dconOpt.showSubsets; }}),
    parseCaseName);

// ---- factory settings -------------------------------------------------------------

// Overwrites the value of every option of the area that has a factory value.
void scrambleArea() {
    // p.variable points at the settings records, not into the list, so what is written here
    // outlasts each BuiltList.
    for (int id : areaLists()) {
        BuiltList list(id);
        for (uint32_t i = 0; i < list.size(); ++i) {
            CmdParam& p = list[i];
            if (!(p.typeFlags & kParamFactory) || p.variable == nullptr) continue;
            int type = BuiltList::paramType(p);
            // Text gets a short terminated string so that it stays readable as a C string. Other
            // types have valueSize bytes set to 0x5A, so a four-byte integer becomes 0x5A5A5A5A,
            // or 1515870810. Function options are left alone, as their handler holds the factory
            // value.
            if (type == kParamText || type == kParamLongText)
                std::strcpy(static_cast<char*>(p.variable), "junk");
            else if (type != kParamFxn)
                std::memset(p.variable, 0x5A, static_cast<size_t>(p.valueSize));
        }
    }
}

TEST_F(AreaOptionsTest, FactoryRestoresEveryOption) {
    scrambleArea();
    // scrambleArea() skips function options, so three of them are given other values by a real
    // command. The ASSERT matters: had the command failed, they might still hold their factory
    // values and the later checks would prove nothing.
    ASSERT_EQ(parse("nthreads=3 theta=0.2 loci=genes;", 117), ';') << output();
    factorySettings(0);

    for (int id : areaLists()) {
        BuiltList list(id);
        ASSERT_NE(list.list, nullptr);
        for (uint32_t i = 0; i < list.size(); ++i) {
            CmdParam& p = list[i];
            int type = BuiltList::paramType(p);
            // Selects the same options as scrambleArea(), so each value compared here was
            // overwritten beforehand and can match only if factorySettings() put it back.
            if (!(p.typeFlags & kParamFactory) || p.variable == nullptr || type == kParamFxn) continue;
            SCOPED_TRACE(std::to_string(id) + " " + p.keyword);
            if (type == kParamText || type == kParamLongText)
                EXPECT_STREQ(static_cast<const char*>(p.variable), p.factoryValue.text);
            else
                EXPECT_EQ(std::memcmp(p.variable, p.factoryValue.raw, static_cast<size_t>(p.valueSize)), 0);
        }
    }

    // The function options with factory values, as the listing shows them.
    BuiltList svdq(kListSVDQuartets);
    // Taken after factorySettings(), so the values it finds are the restored ones and not the 3,
    // 0.2 and genes parsed above.
    saveOriginalCmdParamVals(svdq.list);
    char buffer[kParamDisplaySize];
    EXPECT_STREQ(curDefltString(svdq.find("nthreads"), 1, buffer), "auto");
    EXPECT_STREQ(curDefltString(svdq.find("theta"), 1, buffer), "estimate");
    EXPECT_STREQ(curDefltString(svdq.find("loci"), 1, buffer), "(none)");

    // A sample of the declared factory values.
    EXPECT_EQ(puzOpt.nPuzzles, 1000);
    // The loop above compares the records with the table itself and would still pass if a
    // declaration changed. These literals pin the declared values, so a deliberate change of a
    // factory setting has to be made here too.
    EXPECT_EQ(puzOpt.dstatus, 0);
    EXPECT_EQ(svdqOpt.evalQuartets, kSvdqEvalRandom);
    EXPECT_EQ(svdqOpt.nquartets, 100000.0);
    EXPECT_EQ(svdqOpt.seed.w[0], 0u);
    EXPECT_EQ(qopt.ambigs, kAmbigsDistribute);
    EXPECT_EQ(qopt.qfmPtn, kQfmPtnA);
    // The factory limit is a real number, 500; the word unlimited is stored as 0, as the QSearch
    // parsing case shows.
    EXPECT_EQ(qopt.maxSplitsB, 500);
    EXPECT_STREQ(qopt.qmcExec, "qmc");
    // 0.1 has no exact binary form; the comparison holds because the stored value and the literal
    // are the same double, with no arithmetic in between. The same goes for 0.002 and 1e-08 below.
    EXPECT_EQ(qAgeOpt.userTheta, 0.1);
    EXPECT_TRUE(qAgeOpt.estTheta);
    EXPECT_EQ(imprt.format, kImportRelPhylip);
    EXPECT_EQ(imprt.gapSymbol, '-');
    EXPECT_EQ(imprt.missSymbol, '?');
    EXPECT_EQ(exprt.ordPhylip, kOrdBinCode);
    EXPECT_EQ(exprt.charsPerLine, 100);
    EXPECT_STREQ(raxmlOpt.executable, "raxmlHPC");
    EXPECT_STREQ(garliOpt.executable, "garli");
    EXPECT_STREQ(fstTrOpt.executable, "fasttree");
    EXPECT_STREQ(astralOpt.executable, "astral");
    EXPECT_EQ(garliOpt.stateFreq, kGarliFreqF3x4);
    EXPECT_EQ(garliOpt.stopGen, 5000000);
    EXPECT_EQ(garliOpt.brlenweight, 0.002);
    EXPECT_EQ(simOpt.Ne, 1000000.0);
    EXPECT_EQ(simOpt.mutRate, 1e-08);
}

} // namespace
