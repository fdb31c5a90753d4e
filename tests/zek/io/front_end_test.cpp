// The front-end table: its quiet defaults, and a scripted front end standing
// in for the terminal (typed input through the tokenizer, beeps, questions).
#include "zek/io/front_end.h"

#include <gtest/gtest.h>

#include <string>

#include "zek/cmd/tokenizer.h"
#include "zek/io/hooks.h"
#include "zek/io/sounds.h"
#include "zek/io/stream.h"

namespace {

// A terminal played from a script.
struct Script {
    std::string typed; // what the user types
    size_t pos = 0;
    int beeps = 0;
    int choice = 0; // index queryChoice answers
    std::string asked;
};
Script gScript;

int scriptedReadChar() {
    return gScript.pos < gScript.typed.size() ? static_cast<unsigned char>(gScript.typed[gScript.pos++]) : -1;
}
void scriptedUnreadChar() {
    if (gScript.pos > 0) gScript.pos--;
}
const char* scriptedPrompt() {
    return "script> ";
}
void scriptedBeep() {
    gScript.beeps++;
}
int scriptedChoice(const char* question, const char*, char, const char*) {
    gScript.asked = question;
    return gScript.choice;
}

FrontEnd scriptedFrontEnd() {
    FrontEnd table{};
    table.readChar = scriptedReadChar;
    table.unreadChar = scriptedUnreadChar;
    table.prompt = scriptedPrompt;
    table.beep = scriptedBeep;
    table.queryChoice = scriptedChoice;
    return table;
}

class FrontEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gScript = Script{};
        saved_ = zek_io;
    }
    void TearDown() override {
        setFrontEnd(FrontEnd{});
        zek_io = saved_;
    }
    ZekIOSettings saved_{};
};

TEST_F(FrontEndTest, EmptyTableAnswersQuietlyWithoutATerminal) {
    setFrontEnd(FrontEnd{});
    const FrontEnd& fe = frontEnd();
    EXPECT_EQ(fe.readChar(), -1);
    fe.unreadChar();
    EXPECT_STREQ(fe.prompt(), "");
    fe.beep();
    EXPECT_TRUE(fe.nonInteractive());
    EXPECT_EQ(fe.queryChoice("Which?", nullptr, '2', "123"), 1); // the default letter's index
    EXPECT_EQ(fe.queryChoice("Which?", nullptr, 'x', "123"), 0); // a default outside the list: the first
    EXPECT_EQ(fe.queryInteger("How many?", 7), 7);
}

TEST_F(FrontEndTest, SoundsBeepThroughTheTableWhenTheirSwitchIsOn) {
    struct Case {
        void (*sound)();
        bool errorBeep, queryBeep, notifyBeep;
        int beeps;
    };
    const Case cases[] = {
        {errorSound, true, false, false, 1},        {errorSound, false, true, true, 0},
        {querySound, false, true, false, 1},        {querySound, true, false, true, 0},
        {notificationSound, false, false, true, 1}, {notificationSound, true, true, false, 0},
        {oopsSound, false, false, false, 1}, // always
    };
    setFrontEnd(scriptedFrontEnd());
    for (const Case& c : cases) {
        gScript.beeps = 0;
        zek_io.errorBeep = c.errorBeep;
        zek_io.queryBeep = c.queryBeep;
        zek_io.notifyBeep = c.notifyBeep;
        c.sound();
        EXPECT_EQ(gScript.beeps, c.beeps) << &c - cases;
    }
}

TEST_F(FrontEndTest, TypedInputReachesTheTokenizerThroughTheTable) {
    setFrontEnd(scriptedFrontEnd());
    gScript.typed = "hsearch nreps=3;";
    InputInfo typed{};
    typed.prevInput = getActiveInput();
    typed.batch = false; // the command line
    setActiveInput(&typed);
    char token[64];
    std::string tokens;
    for (int i = 0; i < 5 && readToken(token, sizeof token) >= 0; ++i)
        tokens += std::string(token) + "|";
    setActiveInput(typed.prevInput);
    // The tokenizer stops ahead of "=" and ";" and steps back over them.
    EXPECT_EQ(tokens, "hsearch|nreps|=|3|;|");
}

} // namespace
