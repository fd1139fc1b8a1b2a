/*
 * Checks PlaceMainWindow against a table of display sizes, comparing both the window's size and
 * its offset, so a window of the right size in the wrong place also fails.
 */
#include "core/placement.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// For 1366x768 the width is trunc(844.2) = 844, which leaves 522 and an x of 261; an odd remainder
// is halved downwards, as 1080 - 667 = 413 gives a y of 206.
struct PlacementCase {
    int displayWidth, displayHeight;
    WindowPlacement expected;
};

// Worked by hand: side = trunc(side * 0.61803398875), offset = (display - side) / 2.
const PlacementCase kPlacementCases[] = {
    {1920, 1080, {1186, 667, 367, 206}},
    {1024, 768, {632, 474, 196, 147}},
    {3840, 2160, {2373, 1334, 733, 413}},
    {1366, 768, {844, 474, 261, 147}},
};

TEST(PlacementTest, GoldenRatioCentredWindow) {
    for (const PlacementCase& placementCase : kPlacementCases) {
        // The checks below don't stop the loop, so a failure has to say which display it belongs
        // to.
        SCOPED_TRACE(std::to_string(placementCase.displayWidth) + "x" +
                     std::to_string(placementCase.displayHeight));
        WindowPlacement placement =
            PlaceMainWindow(placementCase.displayWidth, placementCase.displayHeight);
        EXPECT_EQ(placement.width, placementCase.expected.width);
        EXPECT_EQ(placement.height, placementCase.expected.height);
        EXPECT_EQ(placement.x, placementCase.expected.x);
        EXPECT_EQ(placement.y, placementCase.expected.y);
    }
}

} // namespace
