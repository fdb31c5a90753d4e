/*
 * Tests the two-circle control: its geometry, the region under a point, the effect of a click and
 * the shading of each value. A click runs through vennGeometry, vennHitTest and vennClick, and the
 * value that results selects the fills. Region bits are shared by these steps: 1 is the right
 * crescent, 2 the lens and 4 the left crescent.
 */
#include "zek/gui/macos/venn_control.h"

#include <gtest/gtest.h>

namespace {

using namespace mac;

TEST(MacVennControlTest, CirclesOfA200By118View) {
    // The circles, 100 across, span 25 to 125 and 75 to 175, leaving 25 on each side; they overlap
    // between 75 and 125.
    VennGeometry g = vennGeometry(200, 118);
    EXPECT_DOUBLE_EQ(g.left.x, 25);
    EXPECT_DOUBLE_EQ(g.right.x, 75);
    EXPECT_DOUBLE_EQ(g.left.y, 16);
    EXPECT_DOUBLE_EQ(g.right.y, 16);
    EXPECT_DOUBLE_EQ(g.left.width, 100);
    EXPECT_DOUBLE_EQ(g.right.height, 100);
    EXPECT_DOUBLE_EQ(vennRightLabelX(200), 125);
}

// Points of the 200 x 118 view: the lens at (100, 66), the left crescent at
// (40, 66), the right one at (160, 66), outside at (5, 5).
TEST(MacVennControlTest, HitTestFollowsTheEnabledRegions) {
    VennGeometry g = vennGeometry(200, 118);
    // A point in the lens whose bit is off goes to an enabled crescent, the right one first: mask
    // 5 gives 1, mask 4 gives 4. A crescent that is off gives 0, as does a point outside, such as
    // y = 10 above the circles.
    struct Case {
        double x, y;
        int enabled;
        int part;
    } cases[] = {
        {100, 66, 7, 2}, {100, 66, 5, 1}, {100, 66, 4, 4}, {100, 66, 0, 0},
        {40, 66, 7, 4},  {40, 66, 3, 0}, // left crescent with its bit disabled
        {160, 66, 7, 1}, {160, 66, 6, 0}, {5, 5, 7, 0},    {100, 10, 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vennHitTest(g, c.x, c.y, c.enabled), c.part) << c.x << "," << c.y << " mask " << c.enabled;
}

TEST(MacVennControlTest, ClicksSwitchTheirRegion) {
    VennGeometry g = vennGeometry(200, 118);
    int value = 0;
    // A click flips its bit, so the second click on the lens takes the value from 2 back to 0.
    value = vennClick(value, vennHitTest(g, 100, 66, 7));
    EXPECT_EQ(value, 2);
    value = vennClick(value, vennHitTest(g, 100, 66, 7));
    EXPECT_EQ(value, 0);
    value = vennClick(value, vennHitTest(g, 40, 66, 3)); // disabled crescent: nothing
    EXPECT_EQ(value, 0);
    value = vennClick(vennClick(value, 1), 4);
    EXPECT_EQ(value, 5);
}

TEST(MacVennControlTest, ShadingOfEachValue) {
    // Regions that form a whole circle share one fill: 3 is right crescent and lens, the right
    // circle. 7 needs both circles, the most any value takes.
    struct Case {
        int value;
        std::size_t count;
        VennFill fills[2];
    } cases[] = {
        {0, 0, {}},
        {1, 1, {kFillRightCrescent}},
        {2, 1, {kFillLens}},
        {3, 1, {kFillRightCircle}},
        {4, 1, {kFillLeftCrescent}},
        {5, 1, {kFillBothCrescents}},
        {6, 1, {kFillLeftCircle}},
        {7, 2, {kFillRightCircle, kFillLeftCircle}},
    };
    for (const Case& c : cases) {
        VennFill out[2];
        // Stops on a wrong count, as the loop below would read entries of out that were not
        // written.
        ASSERT_EQ(vennFills(c.value, out), c.count) << c.value;
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(out[i], c.fills[i]) << c.value;
    }
}

} // namespace
