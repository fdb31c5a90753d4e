// The whole declaration table at once: every option list that a command of
// the command table names, and every list the program uses without a command
// (block commands, sub-lists, dialogs), checked against list 0 (the table
// that factory settings and lookups by variable use), and the Factory command
// restoring every declared setting.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/common/app/command_table.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/general_commands.h"
#include "src/common/app/general_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/app/option_type_sizes.h"
#include "src/common/search/search_command_settings.h"
#include "tests/zek/cmd/cmd_options_fixture.h"

namespace {

using option_tests::factorySizeOf;
using option_tests::isEnumType;

// Lists that no command names: the commands of NEXUS blocks, the Weights
// command, dialogs, LScores with one model, the genetic-code options, and the
// lists that serve only as parts of others.
constexpr int kUnnamedLists[] = {1,
                                 2,
                                 3,
                                 kListConstraints,
                                 kListLooseConvex,
                                 kListSearchConstraints,
                                 kListRooting,
                                 kListReplace,
                                 kListReplaceAppend,
                                 kListCharMatrix,
                                 kListSearchStatus,
                                 kListSearchEnd,
                                 kListAncestor,
                                 kListMulPars,
                                 kListMaxtrees,
                                 kListNexus,
                                 kListSemigraphics,
                                 kListTreeCompress,
                                 kListTaxonNumbers,
                                 kListTreeDrawing,
                                 kListWarnings,
                                 kListTreeStore,
                                 kListDataDimensions,
                                 kListCharFormat,
                                 kListCharOptions,
                                 kListTaxaDimensions,
                                 kListCharsDimensions,
                                 kListDistDimensions,
                                 kListDistFormat,
                                 kListAssumOptions,
                                 kListWeights,
                                 kListKeep,
                                 kListWriteCurTree,
                                 kListFreqDist,
                                 kListBootJack,
                                 kListBootstrapOnly,
                                 kListJackknifeOnly,
                                 kListResamplingDialog,
                                 kListClustering,
                                 kListAllStatement,
                                 kListRandomStatement,
                                 kListTreeScores,
                                 kListLScoresOneModel,
                                 kListLSetModelName,
                                 kListLikelihoodSettings,
                                 102,
                                 103,
                                 105,
                                 kListMegaFormat,
                                 kListGenCode,
                                 kListRateVariants,
                                 kListReadQmc,
                                 kListQuartetData,
                                 kListLSetDialogModelName,
                                 kListResultsFile};

// The lists each list includes (directly), where the options of the included
// list appear in its own order.  The tree-plot dialog's list 105 (lists 103
// and 8) declares nothing in the console build, like the plot lists 102 and
// 103 themselves.
const std::map<int, std::vector<int>> kIncludes = {
    {3, {2}},
    {7, {5, 6}},
    {10, {9}},
    {13, {12}},
    {15, {14}},
    {21, {18, 19, 20}},
    {24, {8, 13, 14, 16, 17, 21, 22, 23, 41}},
    {35, {9}}, // its `replace` is list 9's record, not one of its own
    {41, {11}},
    {42, {43}},
    {46, {10, 19}},
    {47, {48}},
    {49, {9}},
    {50, {7, 12, 15, 47, 49}},
    {51, {7, 12, 15, 49}},
    {52, {7, 12, 15, 47}},
    {53, {10}},
    {56, {53, 54}},
    {57, {53, 55}},
    {58, {53, 54, 55}},
    {60, {10, 90}},
    {61, {5, 60}},
    {62, {60}},
    {64, {6}},
    {65, {10}},
    {66, {14, 49}},
    {70, {23}},
    {72, {8}},
    {73, {10}},
    {74, {10}},
    {76, {10}},
    {77, {8, 21}},
    {78, {8, 11, 21}},
    {79, {19}},
    {80, {19}},
    {81, {8, 10, 19}},
    {82, {10}},
    {84, {82, 83}},
    {85, {88, 89}},
    {86, {82}},
    {87, {86, 89}},
    {91, {82, 90}},
    {93, {10}},
    {95, {110}},
    {96, {6}},
    {99, {10}},
    {103, {102}},

    {110, {109}},
    {111, {110}},
    {112, {110}},
    {114, {113}},
    {117, {120}},
    {120, {121}},
    {130, {10}},
    {134, {113}},
    {147, {10}},
    {149, {148}},
};

// The one list a command names that declares nothing.
constexpr int kPythonList = 151;

// List 0 of the Linux build: the console build's declarations and the hidden
// address of the update server, less SaveAssum's `replace`, which SaveAssum
// reaches through list 9 (see kIncludes).
constexpr uint32_t kListZeroCount = 874;

int typeOf(const CmdParam& p) {
    return p.typeFlags & kParamTypeMask;
}
bool sameText(const char* a, const char* b) {
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}
// One declaration: the same record wherever a list reaches it.
bool sameDeclaration(const CmdParam& a, const CmdParam& b) {
    return a.typeFlags == b.typeFlags && a.variable == b.variable && a.handler == b.handler &&
           a.applyFxn == b.applyFxn && sameText(a.keyword, b.keyword) && sameText(a.group, b.group);
}
std::string lower(const char* text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value names of an enumeration: each entry's text (a hidden synonym
// without its two leading bytes) and whether it is a synonym.
struct ValueName {
    std::string name;
    bool synonym;
};
std::vector<ValueName> valueNames(const char* names) {
    std::vector<ValueName> out;
    for (const char* e = names; e != nullptr && *e != '\0'; e += std::strlen(e) + 1) {
        bool synonym = e[0] == kValueSynonym;
        out.push_back({synonym ? (e[1] != '\0' ? e + 2 : "") : e, synonym});
    }
    return out;
}

// A list built from the program's table, freed on scope exit.
struct Built {
    explicit Built(int id) : list(createCmdParamList(id, 0)) {}
    ~Built() { destroyCmdParamList(list); }
    Built(const Built&) = delete;
    Built& operator=(const Built&) = delete;
    uint32_t size() const { return list != nullptr ? list->count : 0; }
    CmdParam& operator[](uint32_t i) const { return list->items[i]; }
    CmdParamList* list;
};

class OptionTableWalkTest : public cmd_options_test::CmdOptionsTest {
  protected:
    void SetUp() override {
        CmdOptionsTest::SetUp();
        installOptionDeclarations();
        initVornCmdTable();
        factorySettings(1);
    }
    void TearDown() override {
        factorySettings(1);
        CmdOptionsTest::TearDown();
    }

    // Every list id walked: those the command table names and the others.
    static std::set<int> walkedLists() {
        std::set<int> ids(std::begin(kUnnamedLists), std::end(kUnnamedLists));
        for (int id : commandLists())
            ids.insert(id);
        return ids;
    }
    static std::set<int> commandLists() {
        std::set<int> ids;
        const CmdTable* table = getCmdTable();
        for (uint32_t i = 0; i < table->count; ++i)
            if (table->entries[i].optionListId >= 0) ids.insert(table->entries[i].optionListId);
        return ids;
    }
};

TEST_F(OptionTableWalkTest, EveryListIsWellFormedAndReachesOnlyDeclarationsOfListZero) {
    Built all(kOptListAll);
    ASSERT_NE(all.list, nullptr);
    for (int id : walkedLists()) {
        SCOPED_TRACE("list " + std::to_string(id));
        Built list(id);
        ASSERT_NE(list.list, nullptr);
        std::set<std::string> keywords;
        for (uint32_t i = 0; i < list.size(); ++i) {
            const CmdParam& p = list[i];
            int type = typeOf(p);
            bool found = false;
            for (uint32_t j = 0; j < all.size() && !found; ++j)
                found = sameDeclaration(p, all[j]);
            EXPECT_TRUE(found) << (p.keyword != nullptr ? p.keyword : "(companion)") << " is not in list 0";
            if (type == kParamSeparator) continue;
            if (p.keyword == nullptr) {
                // A value saved and restored with the list, never typed.
                EXPECT_TRUE(p.typeFlags & kParamHidden);
                continue;
            }
            SCOPED_TRACE(p.keyword);
            // Settings-store keys are not keywords of the command.
            if (!(p.typeFlags & kParamStoreOnly)) {
                EXPECT_TRUE(keywords.insert(lower(p.keyword)).second) << "keyword declared twice";
            }
            if (isEnumType(type)) {
                int ordinary = 0;
                for (const ValueName& v : valueNames(p.valueNames)) {
                    EXPECT_FALSE(v.name.empty()) << "empty value name";
                    ordinary += v.synonym ? 0 : 1;
                }
                EXPECT_GE(ordinary, 2);
            }
        }
    }
}

TEST_F(OptionTableWalkTest, PersistentOptionsCarryAFactoryValueOfTheirType) {
    Built all(kOptListAll);
    ASSERT_NE(all.list, nullptr);
    for (uint32_t i = 0; i < all.size(); ++i) {
        const CmdParam& p = all[i];
        int type = typeOf(p);
        if (!(p.typeFlags & kParamFactory)) continue;
        SCOPED_TRACE(p.keyword != nullptr ? p.keyword : "(companion)");
        if (type == kParamFxn) {
            EXPECT_NE(p.handler, nullptr); // the handler holds the factory value
        } else if (type == kParamText || type == kParamLongText) {
            EXPECT_NE(p.factoryValue.text, nullptr);
        } else {
            ASSERT_GT(factorySizeOf(type), 0) << "type " << type << " cannot carry a factory value";
            EXPECT_EQ(p.valueSize, factorySizeOf(type));
            if (isEnumType(type)) {
                int value = type == kParamTwoNames ? p.factoryValue.byte : p.factoryValue.i32;
                EXPECT_NE(enumNameForValue(p.valueNames, value), nullptr) << "factory value " << value;
            }
        }
    }
}

// List 0 visits every list once, each with its own declarations only: its
// size is the sum over the lists of what each declares beyond its includes.
TEST_F(OptionTableWalkTest, ListZeroHoldsEachListsOwnDeclarationsOnce) {
    std::map<int, int32_t> size;
    for (int id = 1; id <= kMaxOptionListId; ++id) {
        Built list(id);
        ASSERT_NE(list.list, nullptr) << id;
        size[id] = static_cast<int32_t>(list.size());
    }
    int64_t own = 0;
    for (const auto& [id, n] : size) {
        int32_t mine = n;
        auto includes = kIncludes.find(id);
        if (includes != kIncludes.end())
            for (int included : includes->second)
                mine -= size[included];
        EXPECT_GE(mine, 0) << "list " << id << " is smaller than its includes";
        own += mine;
    }
    Built all(kOptListAll);
    ASSERT_NE(all.list, nullptr);
    EXPECT_EQ(static_cast<int64_t>(all.size()), own);
    EXPECT_EQ(all.size(), kListZeroCount);

    // A list id outside the walked ones declares nothing; every command's list
    // but Python's declares something.
    std::set<int> walked = walkedLists();
    for (const auto& [id, n] : size) {
        if (walked.count(id) == 0) {
            EXPECT_EQ(n, 0) << "list " << id << " is used by nothing";
        }
    }
    for (int id : commandLists()) {
        if (id != kPythonList) {
            EXPECT_GT(size[id], 0) << "list " << id;
        }
    }
    EXPECT_EQ(size[kPythonList], 0);
}

// ---- Factory -------------------------------------------------------------------

// Sets the variable of a persistent option to a valid value other than its
// factory value.
void changeValue(CmdParam& p) {
    int type = typeOf(p);
    switch (type) {
    case kParamYesNo:
    case kParamTwoNames:
        *static_cast<uint8_t*>(p.variable) = p.factoryValue.byte ? 0 : 1;
        break;
    case kParamEnum:
    case kParamEnumYesNo: {
        int names = static_cast<int>(valueNames(p.valueNames).size());
        *static_cast<int32_t*>(p.variable) = (p.factoryValue.i32 + 1) % names;
        break;
    }
    case kParamInt:
    case kParamIntOrWord:
    case kParamIntOrNo:
        *static_cast<int32_t*>(p.variable) = p.factoryValue.i32 + 3;
        break;
    case kParamChar:
        *static_cast<int32_t*>(p.variable) = p.factoryValue.i32 == 'x' ? 'y' : 'x';
        break;
    case kParamReal:
    case kParamRealOrNo:
        *static_cast<double*>(p.variable) = p.factoryValue.real + 0.25;
        break;
    case kParamSeed: {
        auto* seed = static_cast<uint32_t*>(p.variable);
        seed[0] = p.factoryValue.seed[0] + 12345;
        break;
    }
    case kParamText:
    case kParamLongText:
        std::strcpy(static_cast<char*>(p.variable), "changed");
        break;
    default:
        break;
    }
}

bool hasFactoryValue(const CmdParam& p) {
    return p.typeFlags & kParamFactory && typeOf(p) != kParamFxn && p.variable != nullptr;
}

TEST_F(OptionTableWalkTest, FactoryRestoresEveryPersistentOptionAndKeepsTheOthers) {
    {
        Built all(kOptListAll);
        ASSERT_NE(all.list, nullptr);
        for (uint32_t i = 0; i < all.size(); ++i)
            if (hasFactoryValue(all[i])) changeValue(all[i]);
    }
    // Options without a factory value keep what they were given.
    ASSERT_EQ(parse("retain;", 52), ';') << output();
    gReplaceFile = true;

    open(";");
    gLines().clear();
    EXPECT_EQ(doFactoryCmd(), 0);
    EXPECT_NE(output().find("All options have been set to factory defaults."), std::string::npos) << output();

    Built all(kOptListAll);
    ASSERT_NE(all.list, nullptr);
    int checked = 0;
    for (uint32_t i = 0; i < all.size(); ++i) {
        const CmdParam& p = all[i];
        if (!hasFactoryValue(p)) continue;
        SCOPED_TRACE(std::string(p.keyword != nullptr ? p.keyword : "(companion)") + " of group " +
                     (p.group != nullptr ? p.group : "(none)"));
        int type = typeOf(p);
        if (type == kParamText || type == kParamLongText)
            EXPECT_STREQ(static_cast<const char*>(p.variable), p.factoryValue.text);
        else
            EXPECT_EQ(std::memcmp(p.variable, p.factoryValue.raw, static_cast<size_t>(p.valueSize)), 0);
        ++checked;
    }
    EXPECT_GT(checked, 500);
    EXPECT_TRUE(hs.retain);
    EXPECT_TRUE(gReplaceFile);
    gReplaceFile = false;
    hs.retain = false;
}

} // namespace
