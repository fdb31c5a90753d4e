/*
 * Checks the rules behind application events on macOS as plain functions of numbers and text, so
 * no window or event loop is needed. The cases cover key states, command text received from
 * elsewhere, the routing of menu commands, combo box areas, requests for attention and event loop
 * waits. Most of them sit at the edges of a range, where a changed comparison would show first.
 * The tests share no state and can run in any order.
 */
#include "zek/gui/macos/app_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace mac;

TEST(MacAppEventsTest, KeyMapBits) {
    uint8_t map[16] = {};
    // Key code n is bit n % 8 of byte n / 8: 55 is bit 7 of byte 6, and 58 is bit 2 of byte 7. The
    // 16 bytes cover codes 0 to 127, so 128 and -1 must read as not pressed instead of reaching
    // outside the map.
    map[55 / 8] |= 1 << (55 % 8); // Command
    map[58 / 8] |= 1 << (58 % 8); // Option
    map[15] |= 0x80;              // code 127
    struct Case {
        int code;
        bool down;
    } cases[] = {{kKeyCommand, true}, {kKeyShift, false}, {kKeyOption, true}, {127, true},
                 {0, false},          {128, false},       {-1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(keyMapHasKey(map, c.code), c.down) << c.code;
}

// Command text from another program: 300 characters run as their first 253.
TEST(MacAppEventsTest, CommandTextIsCutToTheCommandLine) {
    char out[256];
    std::string text(300, 'h');
    EXPECT_EQ(commandTextFromEvent(text.c_str(), text.size(), out), 253u);
    EXPECT_EQ(std::strlen(out), 253u);
    EXPECT_EQ(commandTextFromEvent("hsearch", 7, out), 7u);
    EXPECT_STREQ(out, "hsearch");
    // A null text counts as empty whatever length comes with it, and the buffer is still
    // terminated, replacing the earlier "hsearch".
    EXPECT_EQ(commandTextFromEvent(nullptr, 5, out), 0u);
    EXPECT_STREQ(out, "");
}

TEST(MacAppEventsTest, RequiredParameterCheckAndCommandRoutes) {
    EXPECT_EQ(requiredParamsCheck(-1701), 0);
    // The result is turned round: success becomes -1708 and -1701 becomes success, while another
    // error such as -50 passes through unchanged.
    EXPECT_EQ(requiredParamsCheck(0), -1708);
    EXPECT_EQ(requiredParamsCheck(-50), -50);

    struct Case {
        uint32_t command;
        int menu;
        CommandRoute route;
    } cases[] = {
        {0x71756974u, 0, CommandRoute::kQuit}, // 'quit'
        {0x71756974u, 5, CommandRoute::kQuit},
        {0x61626f75u, 1, CommandRoute::kMenuCommand}, // any command from menu 1
        {0, 214, CommandRoute::kMenuCommand},
        {0, 215, CommandRoute::kPassOn},
        {0, 0, CommandRoute::kPassOn},
    };
    // The quit command wins whatever the menu is. Otherwise the menu number decides: 1 and 214 are
    // handled, while 0 and 215 are passed on.
    for (const Case& c : cases)
        EXPECT_EQ(routeCommand(c.command, c.menu), c.route) << c.menu;
    EXPECT_TRUE(menuUpdateAllowed(0, 0));
    EXPECT_TRUE(menuUpdateAllowed(3, 214));
    EXPECT_FALSE(menuUpdateAllowed(1, 5));
    EXPECT_FALSE(menuUpdateAllowed(2, 5));
    EXPECT_FALSE(menuUpdateAllowed(0, 1024));
}

TEST(MacAppEventsTest, ComboAreasAttentionAndWaits) {
    // The text area is the width less 16, 200 - 16 = 184, and the arrow begins where it ends, at
    // 10 + 184 = 194.
    ComboAreas a = comboBoxTrackingAreas({10, 20, 200, 22});
    EXPECT_DOUBLE_EQ(a.text.x, 10);
    EXPECT_DOUBLE_EQ(a.text.width, 184);
    EXPECT_DOUBLE_EQ(a.arrow.x, 194);
    EXPECT_DOUBLE_EQ(a.arrow.width, 17);
    EXPECT_DOUBLE_EQ(a.arrow.height, 22);

    EXPECT_EQ(attentionFor(true, true), Attention::kNone);
    EXPECT_EQ(attentionFor(false, true), Attention::kCritical);
    EXPECT_EQ(attentionFor(false, false), Attention::kInformational);

    EXPECT_EQ(eventLoopWaitSeconds(true, 100), -1.0);
    EXPECT_DOUBLE_EQ(eventLoopWaitSeconds(false, 250), 0.25);
    // A wait of -1 is taken as an unsigned 32-bit count of milliseconds, 4294967295. Only a true
    // first argument gives the result -1.0.
    EXPECT_DOUBLE_EQ(eventLoopWaitSeconds(false, -1), 4294967295.0 / 1000.0);
}

} // namespace
