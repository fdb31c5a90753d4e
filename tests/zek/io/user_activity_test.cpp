#include "zek/io/user_activity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int gAnswer = 1;
int gQueries = 0;
std::string gLastQuestion;

int scriptedQuery(bool, const char* text) {
    gQueries++;
    gLastQuestion = text;
    return gAnswer;
}

class UserActivityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gQueries = 0;
        setUserActivityFrontEnd(UserActivityFrontEnd{});
        setLongOperationStatus(0);
        setAbortedStatus(0);
    }
    void TearDown() override { setUserActivityFrontEnd(UserActivityFrontEnd{}); }
};

TEST_F(UserActivityTest, AQuestionThatCannotBeAskedNeverMeansYes) {
    EXPECT_FALSE(userQuery(true, "Replace %s?", "x.log"));
    // Without a front end the alert takes the cancel button, or the last one.
    EXPECT_EQ(myStandardAlert(kAlertChoice, "m", "e", "t", "Replace", "Cancel", "Append", 1, 2), 2);
    EXPECT_EQ(myStandardAlert(kAlertNote, "m", "e", "t", "Replace", "Append", nullptr, 1, 0), 2);
}

TEST_F(UserActivityTest, BusyModeClearsTheInterruptFlagOnEntryAndOnLeavingTheOutermostLevel) {
    setAbortedStatus(1);
    setBusyMode(1);
    EXPECT_EQ(getAbortedStatus(), 0);
    setBusyMode(1);
    setAbortedStatus(1);
    setBusyMode(0); // inner level: the flag stays for the outer loop to see
    EXPECT_EQ(getAbortedStatus(), 1);
    EXPECT_TRUE(inBusyMode());
    setBusyMode(0);
    EXPECT_EQ(getAbortedStatus(), 0);
    EXPECT_FALSE(inBusyMode());
    setBusyMode(0); // never below zero
    EXPECT_FALSE(inBusyMode());
}

TEST_F(UserActivityTest, ConfirmAbortRequest) {
    UserActivityFrontEnd frontEnd{};
    frontEnd.queryAlert = scriptedQuery;
    setUserActivityFrontEnd(frontEnd);

    // Outside a long operation: stop without asking.
    setAbortedStatus(1);
    EXPECT_TRUE(confirmAbortRequest());
    EXPECT_EQ(gQueries, 0);

    // Inside one: ask; No clears the flag and the work goes on.
    setLongOperationStatus(1);
    gAnswer = 0;
    EXPECT_FALSE(confirmAbortRequest());
    EXPECT_EQ(getAbortedStatus(), 0);
    EXPECT_EQ(gLastQuestion, "Do you really want to stop the search?");

    // Yes is remembered for the rest of the operation.
    setAbortedStatus(1);
    gAnswer = 1;
    EXPECT_TRUE(confirmAbortRequest());
    EXPECT_TRUE(confirmAbortRequest());
    EXPECT_EQ(gQueries, 2);

    // Busy mode starts a new episode: ask again.
    setBusyMode(1);
    setAbortedStatus(1);
    EXPECT_TRUE(confirmAbortRequest());
    EXPECT_EQ(gQueries, 3);
    setBusyMode(0);
}

} // namespace
