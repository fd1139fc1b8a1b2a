#include "core/row_level.h"

#include <algorithm>

namespace {

constexpr int kErrorHueReach = 15;   // degrees either side of red
constexpr int kWarningHueLast = 70;  // amber, orange and yellow: up to here
constexpr int kLeastSaturation = 64; // of 255: 0.25
constexpr int kLeastValue = 38;      // of 255: 0.15

} // namespace

RowLevel LevelOfColour(uint32_t packedColour) {
    if (!(packedColour & RowColours::kSet))
        return RowLevel::None;
    const int red = (packedColour >> 16) & 0xff;
    const int green = (packedColour >> 8) & 0xff;
    const int blue = packedColour & 0xff;
    const int most = std::max({red, green, blue});
    const int least = std::min({red, green, blue});
    const int spread = most - least;
    // Saturation spread / most below 0.25, or a value too dark to read as a colour.
    if (most < kLeastValue || spread * 255 < kLeastSaturation * most)
        return RowLevel::None;
    // Hue in degrees, from the channel that is largest.
    int hue;
    if (most == red)
        hue = (60 * (green - blue) / spread + 360) % 360;
    else if (most == green)
        hue = 120 + 60 * (blue - red) / spread;
    else
        hue = 240 + 60 * (red - green) / spread;
    if (hue <= kErrorHueReach || hue >= 360 - kErrorHueReach)
        return RowLevel::Error;
    if (hue <= kWarningHueLast)
        return RowLevel::Warning;
    return RowLevel::None;
}

RowLevel LevelOfColours(const RowColours& colours) {
    const RowLevel byBackground = LevelOfColour(colours.background);
    return byBackground != RowLevel::None ? byBackground : LevelOfColour(colours.text);
}
