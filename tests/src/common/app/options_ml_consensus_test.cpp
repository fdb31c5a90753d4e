// The option lists of the likelihood commands and of the consensus,
// resampling and tree-comparison commands, built from the program's own
// declaration table: the shape of every list and of its includes, hidden
// keywords and hidden values as the parser reads them, listings, and factory
// settings.

#include <gtest/gtest.h>

#include <cctype>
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
#include "src/common/consensus/consensus_settings.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "tests/zek/cmd/cmd_options_fixture.h"

namespace {

using option_tests::ParseCase;

using option_tests::factorySizeOf;
using option_tests::isEnumType;

using cmd_options_test::CmdOptionsTest;

constexpr int kLikelihoodLists[] = {kListLSet,
                                    kListLScores,
                                    kListLScoresOneModel,
                                    kListLSetModelName,
                                    kListLikelihoodSettings,
                                    kListGammaPlot,
                                    kListSurfCheck,
                                    kListRateVariants,
                                    kListAutoModel,
                                    kListClockChecker,
                                    kListOrthoFilter,
                                    kListAutopartition,
                                    kListLSetDialogModelName,
                                    kListPatFitTest};
constexpr int kConsensusLists[] = {kListAgree,     kListBootJack,  kListBootstrapOnly,    kListJackknifeOnly,
                                   kListBootstrap, kListJackknife, kListResamplingDialog, kListHomPart,
                                   kListPermute,   kListTreeDist,  kListConTree,          kListSumTrees};
// Lists of other areas that lists of this area include.
constexpr int kForeignIncludes[] = {6, 8, 10, 19, 82};

std::vector<int> areaLists() {
    std::vector<int> ids(std::begin(kLikelihoodLists), std::end(kLikelihoodLists));
    ids.insert(ids.end(), std::begin(kConsensusLists), std::end(kConsensusLists));
    return ids;
}

int typeOf(const CmdParam& p) {
    return p.typeFlags & kParamTypeMask;
}

// A list built from the program's table, freed on scope exit.
class Built {
  public:
    explicit Built(int id) : list_(createCmdParamList(id, 0)) {}
    ~Built() { destroyCmdParamList(list_); }
    Built(const Built&) = delete;
    Built& operator=(const Built&) = delete;

    bool ok() const { return list_ != nullptr; }
    CmdParamList* list() const { return list_; }
    uint32_t size() const { return list_ != nullptr ? list_->count : 0; }
    CmdParam& operator[](uint32_t i) const { return list_->items[i]; }
    // The option with this keyword (separators are not options), or null.
    CmdParam* find(const char* keyword) const {
        for (uint32_t i = 0; i < size(); ++i) {
            CmdParam& p = list_->items[i];
            if (p.keyword != nullptr && typeOf(p) != kParamSeparator && std::strcmp(p.keyword, keyword) == 0)
                return &p;
        }
        return nullptr;
    }

  private:
    CmdParamList* list_;
};

// Two records are the same declaration: keyword, group, variable, handler and
// type with flags.
bool sameDeclaration(const CmdParam& a, const CmdParam& b) {
    auto sameText = [](const char* x, const char* y) {
        return x == y || (x != nullptr && y != nullptr && std::strcmp(x, y) == 0);
    };
    return sameText(a.keyword, b.keyword) && sameText(a.group, b.group) && a.variable == b.variable &&
           a.handler == b.handler && a.typeFlags == b.typeFlags;
}

// The records of a list, as copies (the list is freed).
std::vector<CmdParam> recordsOf(int id) {
    Built list(id);
    std::vector<CmdParam> out;
    for (uint32_t i = 0; i < list.size(); ++i)
        out.push_back(list[i]);
    return out;
}

std::string nameOf(const CmdParam& p) {
    return p.keyword != nullptr ? p.keyword : "(no keyword)";
}

bool isEnumeration(int type) {
    return type == kParamTwoNames || type == kParamEnum || type == kParamEnumYesNo;
}

bool contains(const std::vector<CmdParam>& records, const CmdParam& p) {
    for (const CmdParam& q : records)
        if (sameDeclaration(p, q)) return true;
    return false;
}

// The records that lists of this area include from other areas.
std::vector<CmdParam> foreignRecords() {
    std::vector<CmdParam> out;
    for (int id : kForeignIncludes)
        for (const CmdParam& p : recordsOf(id))
            out.push_back(p);
    return out;
}

class MlConsensusOptionsTest : public CmdOptionsTest {
  protected:
    void SetUp() override {
        CmdOptionsTest::SetUp();
        setCmdParamTraverser(traverseCmdParamList);
        // The apply function of `ncat` checks it on every parse of a list that
        // holds it: it starts at its factory value.
        ml.ncat = 4;
    }
};

// ---- the shape of the lists ----------------------------------------------------

// Every list builds; no keyword is accepted twice in one list (keywords match
// without regard to case; settings-store entries are not keywords); every
// value name is a name; every persistent option of this area carries a
// factory value of its own type, and an enumeration's factory value has a
// name.
TEST_F(MlConsensusOptionsTest, EveryListIsWellFormed) {
    const std::vector<CmdParam> foreign = foreignRecords();
    auto isForeign = [&](const CmdParam& p) { return contains(foreign, p); };

    for (int id : areaLists()) {
        SCOPED_TRACE("list " + std::to_string(id));
        Built list(id);
        ASSERT_TRUE(list.ok());
        ASSERT_GT(list.size(), 0u);
        std::set<std::string> keywords;
        for (uint32_t i = 0; i < list.size(); ++i) {
            const CmdParam& p = list[i];
            const int type = typeOf(p);
            if (type == kParamCompanion) {
                EXPECT_EQ(p.keyword, nullptr);
            }
            if (p.keyword == nullptr) {
                // A value without a keyword is only saved, restored and reset
                // with the list, and is never listed.
                EXPECT_TRUE(p.typeFlags & kParamHidden) << "record " << i;
                continue;
            }
            ASSERT_NE(p.keyword[0], '\0');
            if (type == kParamSeparator) continue;
            SCOPED_TRACE(p.keyword);
            if (!(p.typeFlags & kParamStoreOnly)) {
                std::string lower = p.keyword;
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                EXPECT_TRUE(keywords.insert(lower).second) << "keyword accepted twice";
            }
            if (isForeign(p)) continue;
            if (p.typeFlags & kParamStoreOnly) {
                EXPECT_TRUE(p.typeFlags & kParamFactory);
            }
            if (type == kParamFxn) {
                EXPECT_NE(p.handler, nullptr);
            }
            if (isEnumeration(type)) {
                int ordinary = 0;
                for (const char* e = p.valueNames; e != nullptr && *e != '\0'; e += std::strlen(e) + 1) {
                    const bool synonym = e[0] == kValueSynonym;
                    const char* name = synonym ? e + 2 : e;
                    EXPECT_NE(name[0], '\0') << "an empty value name";
                    if (synonym) {
                        EXPECT_NE(e[1], '\0') << "a synonym stands for no value";
                    }
                    ordinary += synonym ? 0 : 1;
                }
                EXPECT_GE(ordinary, 2);
            }
            if (!(p.typeFlags & kParamFactory) || type == kParamFxn) continue;
            ASSERT_GT(factorySizeOf(type), 0) << "a persistent option of type " << type;
            EXPECT_EQ(p.valueSize, factorySizeOf(type));
            if (isEnumeration(type)) {
                const int v = type == kParamTwoNames ? p.factoryValue.byte : p.factoryValue.i32;
                EXPECT_NE(enumNameForValue(p.valueNames, v), nullptr) << "factory value " << v;
            }
        }
    }
}

// Lists made of other lists hold those lists' records in order, and the
// likelihood settings are the 102 declarations of list 89.
TEST_F(MlConsensusOptionsTest, CompositeListsConcatenateTheirParts) {
    struct Composite {
        int id;
        std::vector<int> parts; // -1 stands for the one separator of the composite itself
    };
    const Composite cases[] = {
        {85, {88, 89}}, {87, {86, -1, 89}}, {56, {54, 53}}, {57, {55, 53}}, {58, {54, 55, 53}},
    };
    for (const Composite& c : cases) {
        SCOPED_TRACE("list " + std::to_string(c.id));
        std::vector<CmdParam> whole = recordsOf(c.id);
        size_t at = 0;
        for (int part : c.parts) {
            if (part < 0) {
                ASSERT_LT(at, whole.size());
                EXPECT_EQ(typeOf(whole[at++]), kParamSeparator);
                continue;
            }
            for (const CmdParam& p : recordsOf(part)) {
                ASSERT_LT(at, whole.size());
                EXPECT_TRUE(sameDeclaration(whole[at], p)) << "record " << at << " of part " << part;
                ++at;
            }
        }
        EXPECT_EQ(at, whole.size());
    }
    EXPECT_EQ(recordsOf(89).size(), 102u);
}

// An included list appears right after the includer's option named here.
TEST_F(MlConsensusOptionsTest, IncludesAppearAtTheirPlace) {
    struct Include {
        int id, included;
        const char* after;
    };
    const Include cases[] = {
        {46, 10, "treefile"},    {53, 10, "brLens"}, {64, 6, "constraints"}, {76, 10, "file"},
        {81, 10, "saveSupport"}, {99, 10, "toler"},  {114, 113, "modelset"}, {134, 113, "modelset"},
    };
    for (const Include& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " includes " + std::to_string(c.included));
        std::vector<CmdParam> outer = recordsOf(c.id);
        std::vector<CmdParam> inner = recordsOf(c.included);
        size_t at = 0;
        while (at < outer.size() &&
               (outer[at].keyword == nullptr || std::strcmp(outer[at].keyword, c.after) != 0))
            ++at;
        ASSERT_LT(at, outer.size());
        ++at;
        ASSERT_LE(at + inner.size(), outer.size());
        for (size_t i = 0; i < inner.size(); ++i)
            EXPECT_TRUE(sameDeclaration(outer[at + i], inner[i])) << i;
    }
    // ConTree: replace/append, then tree compression, then rooting.
    std::vector<CmdParam> contree = recordsOf(81);
    std::vector<std::string> names;
    for (const CmdParam& p : contree)
        names.push_back(p.keyword != nullptr ? p.keyword : "");
    std::vector<std::string> expected = {"saveSupport", "replace",       "append", "tCompress", "rootMethod",
                                         "outRoot",     "forcePolytomy", "save",   "cutoff",    "file"};
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(expected.size()), names.end()),
              expected);
}

// List 0 (factory settings, lookups by variable) reaches every declaration of
// the area exactly once.  (Other areas' lists that these include are theirs
// to check: the same declaration may stand in several of their lists.)
TEST_F(MlConsensusOptionsTest, ListZeroReachesEveryDeclarationOnce) {
    std::vector<CmdParam> all = recordsOf(kOptListAll);
    ASSERT_FALSE(all.empty());
    const std::vector<CmdParam> foreign = foreignRecords();
    for (int id : areaLists()) {
        for (const CmdParam& p : recordsOf(id)) {
            if (contains(foreign, p)) continue;
            int found = 0;
            for (const CmdParam& q : all)
                found += sameDeclaration(p, q) ? 1 : 0;
            // Separators and companions have no identity of their own beyond
            // their place; every other record must be there once.
            if (typeOf(p) == kParamSeparator || typeOf(p) == kParamCompanion)
                EXPECT_GE(found, 1) << "list " << id;
            else
                EXPECT_EQ(found, 1) << "list " << id << " option " << nameOf(p);
        }
    }
}

// ---- reading options ------------------------------------------------------------------

class MlConsensusParseTest : public MlConsensusOptionsTest,
                             public ::testing::WithParamInterface<ParseCase> {};

TEST_P(MlConsensusParseTest, StoresWhatTheDeclarationsSay) {
    const ParseCase& c = GetParam();
    if (c.before) c.before();
    EXPECT_EQ(parse(c.text, c.list), c.result) << output();
    EXPECT_TRUE(c.check()) << output();
}

bool textIs(const char* buffer, const char* text) {
    return std::strcmp(buffer, text) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Options, MlConsensusParseTest,
    ::testing::Values(
        // ConTree: hidden `cutoff` and `file` set `percent` and `treeFile`
        ParseCase{"contreeCutoff", kListConTree, "cutoff=60;", ';', [] { conOpt.percent = 50; },
                  [] { return conOpt.percent == 60; }},
        ParseCase{"contreeFile", kListConTree, "file=cons.tre nostrict majRule;", ';',
                  [] { conOpt.strict = true; },
                  [] { return textIs(conOpt.treeFile, "cons.tre") && !conOpt.strict && conOpt.majRule; }},
        ParseCase{"contreeSupport", kListConTree, "saveSupport=both;", ';', [] { conOpt.saveSupport = 0; },
                  [] { return conOpt.saveSupport == 3; }},
        // A later error puts back what earlier options stored
        ParseCase{"contreeErrorRestores", kListConTree, "percent=70 strict=maybe;", 0,
                  [] { conOpt.percent = 50, conOpt.strict = true; },
                  [] { return conOpt.percent == 50 && conOpt.strict; }},
        // TreeDist: hidden `compare` and `fromTree` set `refTree`
        ParseCase{"treedistCompare", kListTreeDist, "compare=3;", ';', [] { tdOpt.refTree = 0; },
                  [] { return tdOpt.refTree == 3; }},
        ParseCase{"treedistFromTree", kListTreeDist, "fromTree=4 nofd;", ';',
                  [] { tdOpt.refTree = 0, tdOpt.FD = true; }, [] { return tdOpt.refTree == 4 && !tdOpt.FD; }},
        // Bootstrap: retired weightings are hidden values: repeatCnt becomes
        // proportional, ignore is refused (529) and the value stays;
        // hidden keywords share settings
        ParseCase{"bootWtsRepeatCnt", kListBootstrap, "wts=repeatCnt;", ';', [] { btjkOpt.wts = 1; },
                  [] { return btjkOpt.wts == kBtjkWtsProportional; }},
        ParseCase{"bootWtsIgnore", kListBootstrap, "wts=ignore;", 0, [] { btjkOpt.wts = 1; },
                  [] { return btjkOpt.wts == kBtjkWtsSimple; }},
        ParseCase{"bootWtsAbbreviated", kListBootstrap, "wts=s;", ';', [] { btjkOpt.wts = 0; },
                  [] { return btjkOpt.wts == kBtjkWtsSimple; }},
        ParseCase{"bootSeedNames", kListBootstrap, "bseed=7;", ';', [] { btjkOpt.seed = RNGSeed{}; },
                  [] { return btjkOpt.seed.w[0] == 7 && btjkOpt.seed.w[1] == 0; }},
        ParseCase{"bootMethodFmtFile", kListBootstrap, "method=nj fmt=newick file=reps.tre brLens;", ';',
                  [] { btjkOpt.search = 0, btjkOpt.format = 0, btjkOpt.brLens = 0; },
                  [] {
                      return btjkOpt.search == kBtjkNJ && btjkOpt.format == 3 && btjkOpt.brLens == 1 &&
                             textIs(btjkOpt.treeFile, "reps.tre");
                  }},
        // `nchar`: "current" (any abbreviation) is 0, a count is kept, and
        // anything else is error 522 with the previous value in force
        ParseCase{"bootNcharCount", kListBootstrap, "nchar=250;", ';', [] { btjkOpt.nchar = 0; },
                  [] { return btjkOpt.nchar == 250; }},
        ParseCase{"bootNcharCurrent", kListBootstrap, "nchar=cur;", ';', [] { btjkOpt.nchar = 9; },
                  [] { return btjkOpt.nchar == 0; }},
        ParseCase{"bootNcharRefused", kListBootstrap, "nchar=0;", 0, [] { btjkOpt.nchar = 9; },
                  [] { return btjkOpt.nchar == 9; }},
        // Jackknife: `JSeed` is the same seed; Bootstrap knows no `PctDelete`
        ParseCase{"jackSeed", kListJackknife, "JSeed=1:2:3:4 PctDelete=37.5 Resample=jac;", ';',
                  [] { btjkOpt.seed = RNGSeed{}, btjkOpt.Resample = 0; },
                  [] {
                      return btjkOpt.seed.w[0] == 1 && btjkOpt.seed.w[3] == 4 && btjkOpt.PctDelete == 37.5 &&
                             btjkOpt.Resample == 1;
                  }},
        ParseCase{"bootHasNoPctDelete", kListBootstrap, "PctDelete=30;", 0, [] { btjkOpt.PctDelete = 50; },
                  [] { return btjkOpt.PctDelete == 50; }},
        // Agree: `file` is `treefile`; `all` alone means sets
        ParseCase{"agreeAll", kListAgree, "all file=agree.tre;", ';', [] { agree.all = 0; },
                  [] { return agree.all == kAgreeAllSets && textIs(agree.treefile, "agree.tre"); }},
        ParseCase{"agreeAllTrees", kListAgree, "all=t;", ';', [] { agree.all = 0; },
                  [] { return agree.all == kAgreeAllTrees; }},
        // LSet: `model` is hidden but accepted; NST stores the index of its name
        ParseCase{"lsetModel", kListLSet, "model=JC nst=6 rates=gamma;", ';', [] { ml.model[0] = '\0'; },
                  [] { return textIs(ml.model, "JC") && ml.NST == kNst6 && ml.rates == kRatesGamma; }},
        ParseCase{"lsetBareEnums", kListLSet, "zeroLenTest precision=double nthreads=auto;", ';',
                  [] { ml.zeroLenTest = 0, ml.precision = 1, ml.nthreads = 4; },
                  [] { return ml.zeroLenTest == kZeroLenFull && ml.precision == 0 && ml.nthreads == 0; }},
        ParseCase{"lsetSettingsOnlyRefused", kListLSet, "userTratio=3;", 0, [] { ml.userTratio = 2; },
                  [] { return ml.userTratio == 2; }},
        // The likelihood function options read their values into `ml`
        ParseCase{"lsetFunctionOption", kListLSet, "tratio=estimate shape=0.7;", ';',
                  [] { ml.estTratio = false, ml.userTratio = 2.0, ml.userGammaShape = 0.5; },
                  [] { return ml.estTratio && ml.userTratio == 2.0 && ml.userGammaShape == 0.7; }},
        // LScores reads the LSet options only through list 87
        ParseCase{"lscoresOldForm", kListLScoresOneModel, "ncat=8 KHTest siteLikes;", ';',
                  [] { ml.ncat = 4, lscOpt.KHTest = 0, lscOpt.siteLikes = false; },
                  [] { return ml.ncat == 8 && lscOpt.KHTest == kKHTestNormal && lscOpt.siteLikes; }},
        ParseCase{"lscoresNoLSet", kListLScores, "ncat=8;", 0, [] { ml.ncat = 4; },
                  [] { return ml.ncat == 4; }},
        ParseCase{"lscoresTail", kListLScores, "tailKH=1 estSiteRates;", ';', [] { lscOpt.tailKH = 1; },
                  [] { return lscOpt.tailKH == 0 && lscOpt.estSiteRates; }},
        // GammaPlot writes the LSet values
        ParseCase{"gammaPlot", kListGammaPlot, "shape=0.7 repRate=median apply;", ';',
                  [] { ml.userGammaShape = 0.5, ml.repRate = 0, ml.apply = false; },
                  [] { return ml.userGammaShape == 0.7 && ml.repRate == 1 && ml.apply; }},
        // Model selection: the bare enumerations
        ParseCase{"autoModelLset", kListAutoModel, "lset noIplusG;", ';',
                  [] { autoMod.lset = 0, autoMod.IplusG = true; },
                  [] { return autoMod.lset == 1 && !autoMod.IplusG; }},
        ParseCase{"autoPartSchemes", kListAutopartition, "showSchemes modSel=late modelset=GTR;", ';',
                  [] { autoPartOpt.showSchemes = 0, autoPartOpt.modSel = 0, autoPartOpt.modelset = 0; },
                  [] {
                      return autoPartOpt.showSchemes == 1 && autoPartOpt.modSel == 1 &&
                             autoPartOpt.modelset == 4;
                  }},
        ParseCase{"clockExclude", kListClockChecker, "exclude=aicc lrtThreshold=0.01;", ';',
                  [] { clkChkOpt.exclude = 0; },
                  [] { return clkChkOpt.exclude == 3 && clkChkOpt.lrtThreshold == 0.01; }},
        ParseCase{"surfCheck", kListSurfCheck, "treeNum=2 file=surf.txt replace;", ';',
                  [] { gReplaceFile = false; },
                  [] { return surfChk.treeNum == 2 && textIs(surfChk.file, "surf.txt") && gReplaceFile; }},
        ParseCase{"sumTrees", kListSumTrees, "filename='my trees.tre' norelBurnin;", ';',
                  [] { sumTrOpt.relBurnin = true; },
                  [] { return textIs(sumTrOpt.filename, "my trees.tre") && !sumTrOpt.relBurnin; }}));

// The hidden `metric` of TreeDist sets the variable of `measure`: every name
// it accepts must select the measure that `measure` selects by that name.
TEST_F(MlConsensusOptionsTest, MetricMeansWhatMeasureMeans) {
    const char* names[] = {"rfSymDiff",  "agD1", "agreement", "ABC", "matching", "KF",
                           "pathlength", "path", "Mat",       "agr", "rf"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        tdOpt.measure = -1;
        ASSERT_EQ(parse(std::string("measure=") + name + ";", 76), ';') << output();
        const int32_t byMeasure = tdOpt.measure;
        tdOpt.measure = -1;
        ASSERT_EQ(parse(std::string("metric=") + name + ";", 76), ';') << output();
        EXPECT_EQ(tdOpt.measure, byMeasure);
    }
    tdOpt.measure = -1;
    ASSERT_EQ(parse("metric=pathlength;", 76), ';');
    EXPECT_EQ(tdOpt.measure, kTdPathLength);

    // `metric` lists its own names; KF, which it kept as a hidden synonym,
    // still shows by its name.
    Built list(kListTreeDist);
    char buffer[kParamDisplaySize];
    CmdParam* metric = list.find("metric");
    ASSERT_NE(metric, nullptr);
    EXPECT_TRUE(metric->typeFlags & kParamHidden);
    EXPECT_STREQ(typeString(metric, buffer), "rfSymDiff|agD1|agreement|ABC|matching|pathlength");
    tdOpt.measure = kTdKF;
    EXPECT_STREQ(curDefltString(metric, 0, buffer), "KF");
    EXPECT_STREQ(curDefltString(list.find("measure"), 0, buffer), "KF");
}

// Listings show hidden values never and factory values as their names.
TEST_F(MlConsensusOptionsTest, ListingsShowDeclaredValues) {
    setCmdParamValsToFactorySettings(kOptListAll, 1);
    char buffer[kParamDisplaySize];
    struct Shown {
        int list;
        const char* keyword;
        const char* type;
        const char* current;
    };
    const Shown cases[] = {
        {85, "NST", "1|2|6", "2"},
        {85, "bfgsM", "<integer-value>", "-1"},
        {85, "nthreads", "<integer-value>|auto", "1"},
        {85, "scoreDigits", "<integer-value>|auto", "auto"},
        {85, "zeroLenTest", "no|full|crude", "no"},
        {85, "clRescale", "<real-value>", "1e-20"},
        {86, "tailKH", "1|2", "2"},
        {56, "wts", "proportional|simple", "proportional"},
        {56, "format", "Nexus|altNexus|Freqpars|Newick|Hennig|Phylip", "(none)"},
        {57, "PctDelete", "<real-value>", "50"},
        {81, "saveSupport", "no|brlens|nodeLabels|Both", "nodeLabels"},
        {76, "plDistAlg", "N3|N2|Bryant", "Bryant"},
        {114, "lset", "no|AIC|AICc|BIC|DT", "AICc"},
        {134, "criterion", "AIC|AICc|BIC", "BIC"},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.keyword);
        Built list(c.list);
        CmdParam* p = list.find(c.keyword);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(typeString(p, buffer), c.type);
        EXPECT_STREQ(curDefltString(p, 0, buffer), c.current);
    }
}

// ---- factory settings --------------------------------------------------------------

// `factory` puts back every option of the area that has a factory value,
// function options included, and leaves the others alone.
TEST_F(MlConsensusOptionsTest, FactoryRestoresEveryOption) {
    // Values for the function options with factory values, then every
    // other persistent option overwritten.
    ASSERT_EQ(parse("baseFreq=equal approxLim=3;", 85), ';') << output();
    ml.useBeagle = kBeagleCPU; // refused when typed: no such library here
    ASSERT_EQ(parse("partition=genes;", 59), ';') << output();
    for (int id : areaLists()) {
        Built list(id);
        for (uint32_t i = 0; i < list.size(); ++i) {
            CmdParam& p = list[i];
            const int type = typeOf(p);
            if (!(p.typeFlags & kParamFactory) || p.variable == nullptr || type == kParamFxn) continue;
            if (p.valueSize == 1) // a yes/no value must stay 0 or 1
                *static_cast<uint8_t*>(p.variable) = static_cast<uint8_t>(p.factoryValue.byte ^ 1);
            else
                std::memset(p.variable, 0x5A, static_cast<size_t>(p.valueSize));
        }
    }
    btjkOpt.format = 4; // no factory value
    tdOpt.measure = kTdKF;

    factorySettings(0);

    for (int id : areaLists()) {
        Built list(id);
        ASSERT_TRUE(list.ok());
        for (uint32_t i = 0; i < list.size(); ++i) {
            CmdParam& p = list[i];
            const int type = typeOf(p);
            if (!(p.typeFlags & kParamFactory) || p.variable == nullptr) continue;
            SCOPED_TRACE(std::to_string(id) + " " + nameOf(p));
            if (type == kParamFxn) {
                if (p.handler == keepOptionTextHandler || p.handler == keepOptionTextFactoryHandler)
                    EXPECT_STREQ(static_cast<KeptOptionText*>(p.variable)->text, "");
            } else
                EXPECT_EQ(std::memcmp(p.variable, p.factoryValue.raw, static_cast<size_t>(p.valueSize)), 0);
        }
    }
    EXPECT_EQ(btjkOpt.format, 4);

    // The factory values themselves, where their names or codes matter.
    EXPECT_EQ(ml.NST, kNst2);
    EXPECT_EQ(ml.baseFreqMode, kFreqEmpirical);
    EXPECT_EQ(ml.approxLim, 5.0);
    EXPECT_TRUE(ml.useApproxLim);
    EXPECT_EQ(ml.useBeagle, kBeagleNo);
    EXPECT_EQ(ml.condVar, kCondVarAuto);
    EXPECT_EQ(ml.precision, 1);
    EXPECT_EQ(ml.nthreads, 1);
    EXPECT_EQ(ml.bfgsM, -1);
    EXPECT_EQ(ml.bfgsTol, -1.0);
    EXPECT_EQ(ml.cGT, 5);
    EXPECT_EQ(ml.aaRMatrixType, 1);
    EXPECT_EQ(ml.userTratio, 2.0);
    EXPECT_EQ(ml.userGammaShape, 0.5);
    EXPECT_EQ(ml.clRescale, 1e-20);
    EXPECT_TRUE(ml.lCollapse && ml.vectorize && ml.fastStep && ml.adjustAppLim);
    EXPECT_EQ(lscOpt.tailKH, 1);
    EXPECT_EQ(lscOpt.bootReps, 10000);
    EXPECT_TRUE(lscOpt.RELL);
    EXPECT_EQ(lscOpt.seed.w[0], 0u);
    EXPECT_EQ(autoMod.lset, 2);
    EXPECT_EQ(autoMod.modelset, 2);
    EXPECT_TRUE(autoMod.AICc && autoMod.BIC && !autoMod.AIC && autoMod.IplusG);
    EXPECT_EQ(autoPartOpt.method, 1);
    EXPECT_EQ(autoPartOpt.criterion, 2);
    EXPECT_EQ(autoPartOpt.stateFreq, 1);
    EXPECT_EQ(clkChkOpt.xicThreshold, 2.0);
    EXPECT_EQ(ofltOpt.maxParaRem, 1);
    EXPECT_EQ(patfitOpt.maxsteps, 3);
    EXPECT_EQ(surfChk.toler, 1e-07);
    EXPECT_EQ(agree.all, kAgreeAllNo);
    EXPECT_TRUE(agree.showTree);
    EXPECT_EQ(btjkOpt.nreps, 100);
    EXPECT_EQ(btjkOpt.conLevel, 50);
    EXPECT_EQ(btjkOpt.cutoffPct, 5);
    EXPECT_EQ(btjkOpt.PctDelete, 50.0);
    EXPECT_EQ(btjkOpt.nchar, 0);
    EXPECT_EQ(homOpt.nreps, 100);
    EXPECT_EQ(permOpt.nreps, 100);
    EXPECT_EQ(tdOpt.measure, kTdRfSymDiff);
    EXPECT_EQ(tdOpt.plDistAlg, 2);
    EXPECT_TRUE(tdOpt.FD && tdOpt.showAll && !tdOpt.errorRates);
    EXPECT_EQ(conOpt.percent, 50);
    EXPECT_EQ(conOpt.saveSupport, 2);
    EXPECT_TRUE(conOpt.strict && conOpt.grpFreq && conOpt.showTree && !conOpt.majRule);
    EXPECT_TRUE(sumTrOpt.relBurnin);
}

} // namespace
