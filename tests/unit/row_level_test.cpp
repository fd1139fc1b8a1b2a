/*
 * Checks how packed colours are read as a RowLevel, first one colour at a time, then as the pair
 * of text and background that a row carries. Each entry of the table runs as a test of its own,
 * which passes the packed value to LevelOfColour and compares the answer. The last test gives
 * whole pairs to LevelOfColours and pins which of the two colours decides.
 */
#include "core/row_level.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Adds the bit that tells a given colour from none, so Set(0x000000) is black while a bare 0 is no
// colour.
uint32_t Set(uint32_t rgb) {
    return RowColours::kSet | rgb;
}

struct ColourCase {
    const char* what;
    uint32_t packed;
    RowLevel level;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ColourCase; a
// failing case then prints its name.
void PrintTo(const ColourCase& c, std::ostream* out) {
    *out << c.what;
}

class ColourLevelTest : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourLevelTest, GivesTheLevelTheColourStandsFor) {
    EXPECT_EQ(LevelOfColour(GetParam().packed), GetParam().level);
}

// The table pins the edges of the levels: 0xffff00 is still Warning but 0xa0ff00 is None, and
// 0x200000 has the hue of pure red yet is None for its darkness.
INSTANTIATE_TEST_SUITE_P(
    Colours, ColourLevelTest,
    testing::Values(
        ColourCase{"unset", 0, RowLevel::None},
        ColourCase{"unset bits with a red value", 0xff0000, RowLevel::None},
        ColourCase{"pure red", Set(0xff0000), RowLevel::Error},
        ColourCase{"the examples' dark red background", Set(0xa01010), RowLevel::Error},
        ColourCase{"crimson, just past red", Set(0xdc143c), RowLevel::Error},
        ColourCase{"light red, as the default script's side note", Set(0xffb4b4), RowLevel::Error},
        ColourCase{"orange", Set(0xff8000), RowLevel::Warning},
        ColourCase{"amber text of the examples", Set(0xffd24a), RowLevel::Warning},
        ColourCase{"the examples' dark amber background", Set(0x3a2c00), RowLevel::Warning},
        ColourCase{"yellow", Set(0xffff00), RowLevel::Warning},
        ColourCase{"yellow-green, past yellow", Set(0xa0ff00), RowLevel::None},
        ColourCase{"green", Set(0x00ff00), RowLevel::None},
        ColourCase{"blue", Set(0x0000ff), RowLevel::None},
        ColourCase{"magenta", Set(0xff00ff), RowLevel::None},
        ColourCase{"white", Set(0xffffff), RowLevel::None},
        ColourCase{"the long-row grey", kLongRowBackground, RowLevel::None},
        ColourCase{"a pale green tint", Set(0xd8f0d8), RowLevel::None},
        ColourCase{"a red too dark to read as a colour", Set(0x200000), RowLevel::None},
        ColourCase{"black", Set(0x000000), RowLevel::None}));

TEST(RowLevelTest, TheBackgroundSpeaksFirstAndTheTextColourWhenItSaysNothing) {
    // White on red: an error, whatever the text.
    EXPECT_EQ(LevelOfColours({Set(0xffffff), Set(0xa01010)}), RowLevel::Error);
    // Amber text on red: the background wins.
    EXPECT_EQ(LevelOfColours({Set(0xffd24a), Set(0xc00000)}), RowLevel::Error);
    // Red text on black or on no background of its own.
    EXPECT_EQ(LevelOfColours({Set(0xff3030), Set(0x000000)}), RowLevel::Error);
    EXPECT_EQ(LevelOfColours({Set(0xffd24a), 0}), RowLevel::Warning);
    // Neither says anything.
    EXPECT_EQ(LevelOfColours({kDefaultLogTextColour, kLongRowBackground}), RowLevel::None);
    EXPECT_EQ(LevelOfColours({}), RowLevel::None);
}

} // namespace
