// Character types and weights: CType in list form with "remainder", the
// type names shown, user types checked against the characters' states, the
// Weights command in list, vector and scaled forms, its errors (after which
// the previous weights are back), and saving and restoring around temporary
// changes.
#include "tests/src/common/data/status_fixture.h"

#include <cmath>
#include <memory>

#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "zek/base/int_set.h"

namespace {

using status_test::gLines;
using status_test::StatusTest;

// Eight characters: 1-3 with three states, 4 four states, 5 constant, 6 all
// missing, 7 with a polymorphic cell, 8 eliminated.
constexpr const char* kEightChars =
    "dimensions ntax=4 nchar=8; format symbols=\"0123\"; eliminate 8;\n"
    "matrix\n a 0120 0?01\n b 1231 0?11\n c 2302 0?(01)1\n d 0013 0?11\n;\nend;\n";

class CharTypesTest : public StatusTest {
  protected:
    int ctype(const std::string& text) {
        return run(text, [] { return setCharTypes(nullptr, data(), false); });
    }
    int weights(const std::string& text) {
        return run(text, [] { return setCharWts(nullptr, data(), -1, false); });
    }
    // The type name of every character, separated by blanks.
    static std::string types() {
        std::string s;
        for (uint32_t c = 0; c < data()->nchar; ++c) {
            const char* name = getCharTypeString(data(), c);
            s += std::string(name != nullptr ? name : "(null)") + " ";
        }
        return s;
    }
    static std::string weightTexts() {
        std::string s;
        char buffer[64];
        for (uint32_t c = 0; c < data()->nchar; ++c) {
            const CharWeight& w = data()->weights[c];
            s += std::string(formatCharWt(w.wt, w.decimals, buffer, sizeof buffer)) + " ";
        }
        return s;
    }
};

TEST_F(CharTypesTest, TypesInListForm) {
    const struct {
        const char* text;
        const char* types;
    } cases[] = {
        {"ord: 1-5, unord: remainder;", "Ord Ord Ord Ord Ord Unord Unord Unord "},
        {"Dollo.dn: 1, irrev.UP: 2, Wagner: 3, DOLLO: 4;",
         "Dollo.Dn Irrev.Up Ord Dollo.Up Unord Unord Unord Unord "},
        // "remainder" after a first list names only the characters not typed yet.
        {"irrev.dn: 2-7\\2, ord: remainder;", "Ord Irrev.Dn Ord Irrev.Dn Ord Irrev.Dn Ord Unord "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        load(kEightChars);
        EXPECT_EQ(ctype(c.text), 0) << status_test::StatusTest::output();
        EXPECT_EQ(output(), "");
        EXPECT_EQ(types(), c.types);
        EXPECT_EQ(data()->charWork3->size, 0u);
    }
}

TEST_F(CharTypesTest, TypeErrorsKeepWhatWasTypedBefore) {
    const struct {
        const char* text;
        int error;
        const char* types;
    } cases[] = {
        {"foo: 1;", 414, "Unord Unord Unord Unord Unord Unord Unord Unord "},
        {"ord 1;", 203, "Unord Unord Unord Unord Unord Unord Unord Unord "},
        {"ord: 1, dollo: 99;", 408, "Ord Unord Unord Unord Unord Unord Unord Unord "},
        {"ord: 1, unord 2;", 203, "Ord Unord Unord Unord Unord Unord Unord Unord "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        load(kEightChars);
        EXPECT_EQ(ctype(c.text), 1);
        EXPECT_EQ(errorNumbers(), std::vector<int>{c.error});
        EXPECT_EQ(types(), c.types);
    }
    load(kEightChars);
    EXPECT_EQ(ctype("ord: 1"), 1) << "the input ends before the semicolon";
}

// The shown direction of Dollo and irreversible types depends on whether the
// character has an ancestral state.
TEST_F(CharTypesTest, DirectionShownWithAncestralState) {
    load(kEightChars);
    ASSERT_EQ(ctype("dollo.dn: 1, irrev: 2;"), 0);
    EXPECT_STREQ(getCharTypeString(data(), 0), "Dollo.Dn");
    data()->ancStates[0] = 0;
    data()->ancStates[1] = 1;
    EXPECT_STREQ(getCharTypeString(data(), 0), "Dollo(Dn)");
    EXPECT_STREQ(getCharTypeString(data(), 1), "Irrev(Up)");
}

// A user type as the UserType command leaves it, with the fields the type
// assignment reads; it stays in the data set's list while the test runs.
class UserTypeList {
  public:
    ~UserTypeList() { unlink(); }
    void add(DataInfo* data, const char* name, const char* symbols, bool stateTree) {
        data_ = data;
        auto type = std::make_unique<UserType>();
        auto text = std::make_unique<std::string>(symbols);
        auto label = std::make_unique<std::string>(name);
        type->name = label->data();
        type->symbols = text->data();
        type->nstates = uint8_t(text->size());
        type->root = stateTree ? &root_ : nullptr;
        type->next = data->userTypeList;
        data->userTypeList = type.get();
        types_.push_back(std::move(type));
        symbols_.push_back(std::move(text));
        names_.push_back(std::move(label));
    }
    // The list goes before the data set is purged (the types are not its own).
    void unlink() {
        if (data_ != nullptr) data_->userTypeList = nullptr;
        data_ = nullptr;
    }

  private:
    DataInfo* data_ = nullptr;
    CSTreeNode root_{};
    std::vector<std::unique_ptr<UserType>> types_;
    std::vector<std::unique_ptr<std::string>> symbols_;
    std::vector<std::unique_ptr<std::string>> names_;
};

TEST_F(CharTypesTest, UserTypesMustDefineTheObservedStates) {
    load(kEightChars);
    UserTypeList userTypes;
    userTypes.add(data(), "stm012", "012", false);
    userTypes.add(data(), "tree", "*201", true);

    // Character 4 shows states 0-3: 3 is not in the stepmatrix.
    EXPECT_EQ(ctype("stm012: 4;"), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{412});
    EXPECT_NE(
        output().find("Character 4 is not compatible with usertype \"stm012\" (state '3' is not defined"),
        std::string::npos)
        << output();
    // Character 5 (constant 0) fits; character 6 is entirely missing and takes any user type.
    EXPECT_EQ(ctype("STM012: 5 6;"), 0) << output();
    EXPECT_STREQ(getCharTypeString(data(), 4), "stm012");
    EXPECT_EQ(data()->charFlags[5] & kCharTypeMask, kCharStepMatrix);
    EXPECT_EQ(checkAllStmCompat(data(), false), 0);

    // A character-state tree on a character with a polymorphic cell is refused
    // and the character keeps its type and user type.
    EXPECT_EQ(ctype("tree: 7;"), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{417});
    EXPECT_EQ(data()->charFlags[6] & kCharTypeMask, kCharUnordered);
    EXPECT_EQ(data()->userTypes[6], nullptr);
    EXPECT_EQ(ctype("tree: 5;"), 0);
    EXPECT_EQ(data()->charFlags[4] & kCharTypeMask, kCharOrdered | kCharStateTree);
    EXPECT_STREQ(getCharTypeString(data(), 4), "tree");
    userTypes.unlink();
}

TEST_F(CharTypesTest, SavedTypesComeBackWithoutUndoingExclusion) {
    load(kEightChars);
    ASSERT_EQ(ctype("ord: 1-3;"), 0);
    ASSERT_EQ(saveCharTypes(data()), 0);
    ASSERT_EQ(ctype("dollo: all;"), 0);
    data()->charFlags[1] |= kCharExcluded;
    restoreCharTypes(data(), true);
    EXPECT_EQ(types(), "Ord Ord Ord Unord Unord Unord Unord Unord ");
    EXPECT_TRUE(data()->charFlags[1] & kCharExcluded);
    EXPECT_EQ(data()->savedTypes, nullptr);
}

TEST_F(CharTypesTest, WeightsInListAndVectorForm) {
    const struct {
        const char* text;
        const char* weights;
    } cases[] = {
        {"2: 1-3;", "2 2 2 1 1 1 1 1 "},
        {"2.50: 1, 0: 2 3, 7: remainder;", "2.50 0 0 7 7 7 7 7 "},
        {"vector 1 2 3 4 5 6 7 0.5;", "1 2 3 4 5 6 7 0.5 "},
        // Scaled weights with the factory base weight: 1/(states - 1); the
        // constant and the all-missing characters get 0.
        {"scale: 1 4-6;", "0.50000000 1 1 0.33333334 0 0 1 1 "},
        {"scale baseWt=10: 4, 3: 5;", "1 1 1 3 3 1 1 1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        load(kEightChars);
        baseWt = 1.0;
        EXPECT_EQ(weights(c.text), 0) << output();
        EXPECT_EQ(weightTexts(), c.weights);
    }
    baseWt = 1.0;
}

TEST_F(CharTypesTest, FailedWeightsPutThePreviousWeightsBack) {
    const struct {
        const char* text;
        int error;
        const char* message;
    } cases[] = {
        {"-1: 2;", 413, "Character weight \"-1\" is not valid."},
        {"5: 1, -0.5: 2;", 413, "Character weights may not be negative."},
        {"1e21: 2;", 405, "Character weights may not exceed 1e+20."},
        {"x: 2;", 413, "Character weight \"x\" is not valid."},
        {"nan: 2;", 413, "Character weight \"nan\" is not valid."},
        {"5 2;", 203, "Expecting colon (:) found '2'."},
        {"vector 1 2;", 118, "Unexpected semicolon (;)."},
        {"vexter 1;", 413, "Character weight \"vexter\" is not valid."},
        {"scale: 1, 2: 99;", 408, "Character number \"99\" is invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        load(kEightChars);
        ASSERT_EQ(weights("3: 8;"), 0);
        getNexObjs()->curWtset = &getNexObjs()->equalWts;
        EXPECT_EQ(weights(c.text), 1);
        EXPECT_EQ(errorNumbers(), std::vector<int>{c.error});
        EXPECT_NE(output().find(c.message), std::string::npos) << output();
        EXPECT_EQ(weightTexts(), "1 1 1 1 1 1 1 3 ");
        EXPECT_EQ(getNexObjs()->curWtset, nullptr) << "no weight set is current after Weights";
        EXPECT_EQ(data()->savedWts, nullptr);
    }
}

TEST_F(CharTypesTest, WeightTokens) {
    const struct {
        const char* token;
        float weight;
        int decimals;
    } good[] = {{"2", 2.0f, 0},
                {"2.50", 2.5f, 2},
                {"0.125", 0.125f, 3},
                {"16777216", 16777216.0f, 0},
                {"-0", 0.0f, 0}};
    for (const auto& g : good) {
        SCOPED_TRACE(g.token);
        CharWeight w{};
        EXPECT_EQ(makeCharWtFromString(g.token, &w), 0);
        EXPECT_EQ(w.wt, g.weight);
        EXPECT_FALSE(std::signbit(w.wt));
        EXPECT_EQ(w.decimals, g.decimals);
    }
    char buffer[32];
    EXPECT_STREQ(formatCharWt(1.0 / 3.0, kComputedWtDecimals, buffer, sizeof buffer), "0.33333333");
    EXPECT_STREQ(formatCharWt(2.5, 2, buffer, sizeof buffer), "2.50");
    EXPECT_STREQ(formatCharWt(7, 0, buffer, sizeof buffer), "7");
}

// A temporary weight change (resampling, reweighting) is undone with the
// weight set that was current before it.
TEST_F(CharTypesTest, SavedWeightsComeBackWithTheirWeightSet) {
    load(kEightChars);
    ASSERT_EQ(weights("4: 1;"), 0);
    getNexObjs()->curWtset = &getNexObjs()->equalWts;
    ASSERT_EQ(saveWeights(data()), 0);
    data()->weights[0] = CharWeight{9.0f, 0};
    afterWtsChange(nullptr, data());
    setPatternWeightsValid(true);
    restoreWeights(data());
    EXPECT_EQ(weightTexts(), "4 1 1 1 1 1 1 1 ");
    EXPECT_EQ(getNexObjs()->curWtset, &getNexObjs()->equalWts);
    EXPECT_FALSE(arePatternWeightsValid());
    deallocSavedWeights(data());
    EXPECT_EQ(data()->savedWts, nullptr);
}

} // namespace
