#include "zek/base/string_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "zek/base/memory.h"

namespace {

// ---------------------------------------------------------------------------
// StringList

TEST(StringList, StoreReplaceAndClearSlots) {
    EXPECT_EQ(createStringList(0), nullptr);
    StringList* list = createStringList(3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(numStringListItems(list), 3u);
    EXPECT_EQ(getStringFromList(list, 1), nullptr);

    char text[] = "alpha";
    EXPECT_EQ(storeStringToList(list, text, 1), 0);
    text[0] = 'X'; // the list keeps its own copy
    EXPECT_STREQ(getStringFromList(list, 1), "alpha");
    EXPECT_EQ(storeStringToList(list, "beta", 1), 0); // old text freed (checked by the leak sanitizer)
    EXPECT_STREQ(getStringListArray(list)[1], "beta");
    EXPECT_EQ(storeStringToList(list, nullptr, 1), 0);
    EXPECT_EQ(getStringFromList(list, 1), nullptr);

    // Out-of-range slots and a null list are refused without writing.
    EXPECT_EQ(storeStringToList(list, "gamma", 3), 1);
    EXPECT_EQ(getStringFromList(list, 3), nullptr);
    EXPECT_EQ(storeStringToList(nullptr, "gamma", 0), 1);
    EXPECT_EQ(getStringFromList(nullptr, 0), nullptr);
    EXPECT_EQ(getStringListArray(nullptr), nullptr);
    EXPECT_EQ(numStringListItems(nullptr), 0u);

    EXPECT_EQ(storeStringToList(list, "last", 2), 0);
    EXPECT_EQ(destroyStringList(list), nullptr);
    EXPECT_EQ(destroyStringList(nullptr), nullptr);
}

StringList* makeList(std::initializer_list<const char*> texts) {
    StringList* list = createStringList(static_cast<uint32_t>(texts.size()));
    uint32_t i = 0;
    for (const char* t : texts)
        storeStringToList(list, t, i++);
    return list;
}

TEST(StringList, CombineMovesTextsAndFreesTheRest) {
    StringList* a = makeList({"a0", "a1", "a2"});
    StringList* b = makeList({"b0", "b1"});
    char* a1 = getStringFromList(a, 1);
    char* b0 = getStringFromList(b, 0);

    // Takes two of a's three texts (the third is freed) and both of b's.
    StringList* c = combineStringLists(a, 2, b, 2);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(numStringListItems(c), 4u);
    const char* expected[] = {"a0", "a1", "b0", "b1"};
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_STREQ(getStringFromList(c, i), expected[i]) << i;
    EXPECT_EQ(getStringFromList(c, 1), a1); // pointers moved, not copied
    EXPECT_EQ(getStringFromList(c, 2), b0);

    // A null first list gives just the second list's texts; a count beyond a
    // list's own slots leaves empty slots instead of reading past its array.
    StringList* d = makeList({"d0"});
    StringList* e = combineStringLists(nullptr, 0, d, 2);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(numStringListItems(e), 2u);
    EXPECT_STREQ(getStringFromList(e, 0), "d0");
    EXPECT_EQ(getStringFromList(e, 1), nullptr);

    destroyStringList(c);
    destroyStringList(e);
}

// ---------------------------------------------------------------------------
// StringRing

// Texts from the oldest entry to the newest, walking forwards.
std::vector<std::string> forwards(const StringRing* ring) {
    std::vector<std::string> out;
    if (getStringRingLen(ring) == 0) return out;
    uint32_t pos = 0;
    do {
        out.emplace_back(getStringAtPos(ring, pos));
        pos = stringRingSucc(ring, pos);
    } while (pos != 0 && out.size() < 1000);
    return out;
}

// Texts from the newest entry to the oldest, walking backwards.
std::vector<std::string> backwards(const StringRing* ring) {
    std::vector<std::string> out;
    if (getStringRingLen(ring) == 0) return out;
    uint32_t pos = stringRingPred(ring, 0);
    for (;;) {
        out.emplace_back(getStringAtPos(ring, pos));
        if (pos == 0 || out.size() >= 1000) break;
        pos = stringRingPred(ring, pos);
    }
    return out;
}

using Texts = std::vector<std::string>;

class StringRingTest : public ::testing::Test {
  protected:
    void TearDown() override { destroyStringRing(ring); }
    void make(uint32_t size, std::initializer_list<const char*> texts) {
        ring = createStringRing(size);
        ASSERT_NE(ring, nullptr);
        for (const char* t : texts)
            pushString(ring, t);
    }
    StringRing* ring = nullptr;
};

TEST_F(StringRingTest, DropsExactlyTheOldestEntriesNeeded) {
    make(20, {"aaa", "bbb", "cc"}); // 6 + 6 + 5 bytes: 3 free
    EXPECT_EQ(getStringRingLen(ring), 17u);
    pushString(ring, "d"); // needs 4: one byte short, so only "aaa" goes
    EXPECT_EQ(forwards(ring), (Texts{"bbb", "cc", "d"}));
    EXPECT_EQ(getStringRingLen(ring), 15u);
    EXPECT_STREQ(getCurrentString(ring), "d");

    pushString(ring, "xxxxxxxxx"); // needs 12 with 5 free: "bbb" and "cc" go
    EXPECT_EQ(forwards(ring), (Texts{"d", "xxxxxxxxx"}));
    EXPECT_EQ(getStringRingLen(ring), 16u);
    EXPECT_EQ(getStringRingPos(ring), 4u);

    pushString(ring, "0123456789abcdef"); // fills the whole ring
    EXPECT_EQ(forwards(ring), (Texts{"0123456789abcdef"}));
    EXPECT_EQ(getStringRingLen(ring), 19u);
}

TEST_F(StringRingTest, WalksBothWaysAndWraps) {
    make(64, {"one", "two", "three"});
    EXPECT_EQ(forwards(ring), (Texts{"one", "two", "three"}));
    EXPECT_EQ(backwards(ring), (Texts{"three", "two", "one"}));
    uint32_t newest = getLastStringRingPos(ring);
    EXPECT_EQ(newest, 12u);
    EXPECT_EQ(stringRingPred(ring, 0), newest);  // backwards from the oldest wraps to the newest
    EXPECT_EQ(stringRingSucc(ring, newest), 0u); // forwards from the newest wraps to the oldest
    EXPECT_EQ(stringRingSucc(ring, 0), 6u);
    EXPECT_EQ(stringRingPred(ring, 6), 0u);
    setStringRingPos(ring, 6);
    EXPECT_STREQ(getCurrentString(ring), "two");
}

TEST_F(StringRingTest, EmptyRing) {
    make(32, {});
    EXPECT_EQ(getStringRingLen(ring), 0u);
    EXPECT_EQ(getLastStringRingPos(ring), 0u);
    EXPECT_EQ(stringRingPred(ring, 0), 0u);
    EXPECT_EQ(stringRingSucc(ring, 0), 0u);
    EXPECT_EQ(getCurrentString(ring), nullptr);
    EXPECT_EQ(popString(ring), nullptr);
    deleteCurrentString(ring);
    EXPECT_EQ(getStringRingLen(ring), 0u);
    EXPECT_EQ(getStringRingLen(nullptr), 0u);
}

TEST_F(StringRingTest, PopCutsAtTheCurrentEntry) {
    make(32, {"solo"});
    EXPECT_STREQ(popString(ring), "solo");
    EXPECT_EQ(getStringRingLen(ring), 0u);
    EXPECT_EQ(getStringRingPos(ring), 0u);
    EXPECT_EQ(popString(ring), nullptr);

    emptyStringRing(ring);
    for (const char* t : {"a", "bb", "ccc"})
        pushString(ring, t);
    setStringRingPos(ring, stringRingSucc(ring, 0)); // "bb"
    EXPECT_STREQ(popString(ring), "bb");             // "bb" and "ccc" leave use
    EXPECT_EQ(forwards(ring), (Texts{"a"}));
    EXPECT_EQ(getStringRingPos(ring), 0u);
    EXPECT_STREQ(popString(ring), "a");
    EXPECT_EQ(getStringRingLen(ring), 0u);
}

TEST_F(StringRingTest, DeleteCurrentEntry) {
    make(64, {"a", "bb", "ccc", "dddd"});
    // Newest: its predecessor becomes current.
    deleteCurrentString(ring);
    EXPECT_EQ(forwards(ring), (Texts{"a", "bb", "ccc"}));
    EXPECT_STREQ(getCurrentString(ring), "ccc");
    // Middle: later entries move down; current stays, now on the next-newer entry.
    setStringRingPos(ring, 4); // "bb"
    deleteCurrentString(ring);
    EXPECT_EQ(forwards(ring), (Texts{"a", "ccc"}));
    EXPECT_EQ(backwards(ring), (Texts{"ccc", "a"}));
    EXPECT_EQ(getStringRingPos(ring), 4u);
    EXPECT_STREQ(getCurrentString(ring), "ccc");
    // Oldest, then the only one left.
    setStringRingPos(ring, 0);
    deleteCurrentString(ring);
    EXPECT_EQ(forwards(ring), (Texts{"ccc"}));
    EXPECT_EQ(getStringRingPos(ring), 0u);
    deleteCurrentString(ring);
    EXPECT_EQ(getStringRingLen(ring), 0u);
    EXPECT_EQ(getStringRingPos(ring), 0u);
}

TEST_F(StringRingTest, OverlongTextsAreCutToFit) {
    make(10, {});
    pushString(ring, "abcdefghijkl"); // 7 characters fit in 10 bytes
    EXPECT_EQ(forwards(ring), (Texts{"abcdefg"}));
    destroyStringRing(ring);

    make(1024, {});
    std::string longText(300, 'q');
    pushString(ring, longText.c_str());
    pushString(ring, "next");
    EXPECT_EQ(forwards(ring), (Texts{std::string(kStringRingMaxText, 'q'), "next"}));
    EXPECT_EQ(backwards(ring), (Texts{"next", std::string(kStringRingMaxText, 'q')}));
    destroyStringRing(ring);

    make(2, {"x"}); // too small for any entry: nothing stored
    EXPECT_EQ(getStringRingLen(ring), 0u);
}

TEST_F(StringRingTest, MatchesAQueueModelUnderManyPushes) {
    // Every push must leave exactly the newest texts that fit, in order.
    const uint32_t size = 97;
    make(size, {});
    std::deque<std::string> model;
    uint32_t modelBytes = 0;
    uint32_t state = 12345;
    for (int step = 0; step < 500; step++) {
        state = state * 1103515245u + 12345u;
        std::string text((state >> 16) % 40, static_cast<char>('a' + step % 26));
        pushString(ring, text.c_str());
        model.push_back(text);
        modelBytes += static_cast<uint32_t>(text.size()) + 3;
        while (modelBytes > size) {
            modelBytes -= static_cast<uint32_t>(model.front().size()) + 3;
            model.pop_front();
        }
        ASSERT_EQ(forwards(ring), Texts(model.begin(), model.end())) << "step " << step;
        ASSERT_EQ(getStringRingLen(ring), modelBytes);
        ASSERT_EQ(getStringRingPos(ring), getLastStringRingPos(ring));
    }
}

} // namespace
