#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zek/io/aux_output.h"

namespace {

std::string contents(const ResizText* t) {
    return std::string(getResizTextBuffer(t), getResizTextLength(t));
}

struct TextGuard {
    ResizText* text;
    explicit TextGuard(ResizText* t) : text(t) {}
    ~TextGuard() { destroyResizText(text); }
};

TEST(ResizTextTest, CapacityDoublesUntilTheTextFits) {
    struct Case {
        uint32_t initial;
        std::vector<uint32_t> pieces; // sizes appended one after another
        uint32_t capacity;
    };
    const Case cases[] = {
        {16, {40}, 64},         // one append larger than twice the capacity
        {16, {16}, 16},         // exactly full: no growth
        {16, {16, 1}, 32},      // one byte over
        {16, {10, 10, 10}, 32}, // growth in the middle of a series
        {1024, {5000}, 8192},
        {0, {5}, 16}, // nothing allocated at creation
        // Large texts move to a mapped block and keep growing there.
        {16, {700000, 700000}, 1u << 21},    // the move in the middle of a series
        {1u << 20, {3u << 20, 5}, 4u << 20}, // mapped from creation
    };
    for (const Case& c : cases) {
        TextGuard g(createResizText(c.initial, false));
        ASSERT_NE(g.text, nullptr);
        std::string expected;
        for (uint32_t n : c.pieces) {
            std::string piece(n, char('a' + expected.size() % 26));
            ASSERT_EQ(ewrite(piece.data(), n, g.text), 0);
            expected += piece;
        }
        EXPECT_EQ(g.text->capacity, c.capacity) << "initial " << c.initial;
        EXPECT_EQ(contents(g.text), expected) << "initial " << c.initial;
    }
}

TEST(ResizTextTest, AppendFormsAgree) {
    TextGuard g(createResizText(4, false));
    EXPECT_EQ(eputs("ab", g.text), 0);
    EXPECT_EQ(eputc('c', g.text), 0);
    EXPECT_EQ(ewrite("de\0f", 4, g.text), 0);       // an explicit count copies NULs too
    EXPECT_EQ(appendResizText(g.text, "gh", 0), 0); // count 0: a C string
    EXPECT_EQ(eprintf(g.text, "[%d|%s]", 42, "x"), 0);
    EXPECT_EQ(contents(g.text), std::string("abcde\0fgh[42|x]", 15));
}

TEST(ResizTextTest, NewlineToCRConvertsEveryAppendForm) {
    TextGuard cr(createResizText(16, true));
    eputs("a\nb", cr.text);
    eputc('\n', cr.text);
    eprintf(cr.text, "%s\n", "c");
    EXPECT_EQ(contents(cr.text), "a\rb\rc\r");

    TextGuard lf(createResizText(16, false));
    eputs("a\nb", lf.text);
    EXPECT_EQ(contents(lf.text), "a\nb");
}

TEST(ResizTextTest, EprintfKeepsAtMost2047Characters) {
    TextGuard g(createResizText(16, false));
    std::string big(3000, 'x');
    EXPECT_EQ(eprintf(g.text, "%s", big.c_str()), 0);
    EXPECT_EQ(getResizTextLength(g.text), 2047u);
}

TEST(ResizTextTest, FailedGrowthIsStickyAndKeepsTheText) {
    TextGuard g(createResizText(16, false));
    ASSERT_EQ(eputs("kept", g.text), 0);
    // A size that cannot be represented fails before anything is read.
    EXPECT_NE(ewrite("x", UINT32_MAX - 2, g.text), 0);
    EXPECT_NE(g.text->error, 0);
    EXPECT_NE(eputs("more", g.text), 0);
    EXPECT_NE(eputc('!', g.text), 0);
    EXPECT_NE(eprintf(g.text, "%d", 7), 0);
    EXPECT_EQ(contents(g.text), "kept");
    // Clearing the text does not clear the error: the builder checks once.
    clearResizText(g.text);
    EXPECT_NE(eputs("again", g.text), 0);
    EXPECT_EQ(getResizTextLength(g.text), 0u);
}

TEST(ResizTextTest, LengthCanOnlyBeSetWithinTheCapacity) {
    TextGuard g(createResizText(8, false));
    eputs("abcdef", g.text);
    EXPECT_EQ(setResizTextLength(g.text, 3), 0);
    EXPECT_EQ(contents(g.text), "abc");
    EXPECT_NE(setResizTextLength(g.text, 9), 0);
    EXPECT_EQ(getResizTextLength(g.text), 3u);
    EXPECT_EQ(destroyResizText(nullptr), nullptr);
}

} // namespace
