/*
 * Derives the window's rectangle from the display's size alone, sizes first, then offsets.
 */
#include "core/placement.h"

namespace {

constexpr double kGoldenRatio = 0.61803398875;

int GoldenPart(int length) {
    return static_cast<int>(length * kGoldenRatio);
}

} // namespace

WindowPlacement PlaceMainWindow(int displayWidth, int displayHeight) {
    WindowPlacement placement;
    placement.width = GoldenPart(displayWidth);
    placement.height = GoldenPart(displayHeight);
    // On 1920 x 1080 the window is 1186 x 667 at (367, 206); an odd spare pixel falls below.
    placement.x = (displayWidth - placement.width) / 2;
    placement.y = (displayHeight - placement.height) / 2;
    return placement;
}
