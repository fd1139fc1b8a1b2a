// What a log row's colours say about it: an error, a warning, or neither.
//
// logmon knows no log format; the script says what a line is by how it colours its row. The
// keys that move from error to error, the overview strip beside the log list and anything else
// that asks "is this row an error?" read the answer from the row's stored colours, so that they
// work with every script, old ones included:
// - a background of a clear red (hue within 15 degrees of red) is an error, one of amber, orange
//   or yellow (hue 16 to 70 degrees) a warning;
// - a row whose background says neither is judged by its text colour the same way;
// - greys, pale tints and near-black colours (saturation below 0.25 or value below 0.15) say
//   nothing, so the long-row grey, white text and the list's default are no level.
#pragma once

#include "core/rows.h"

#include <array>
#include <cstddef>
#include <cstdint>

enum class RowLevel : uint8_t { None, Warning, Error };

// The level one packed colour (RowColours::kSet | 0xRRGGBB, or 0 for unset) stands for.
RowLevel LevelOfColour(uint32_t packedColour);

// The level of a row with these colours: its background's, else its text colour's.
RowLevel LevelOfColours(const RowColours& colours);

// The levels of the colours seen, for the paths that ask for the level of every row: a script
// gives a few pairs of colours to all its rows, and the level of a pair takes a little
// arithmetic. A memo of two ways in each of 32 sets, looked up without a branch on which way
// holds the pair: rows of two levels in turn would cost a branch mispredicted each time. An
// empty way holds the unset colours, whose level is none.
class RowLevelMemo {
public:
    RowLevel LevelOf(const RowColours& colours) {
        const uint64_t key = uint64_t(colours.text) << 32 | colours.background;
        Way* ways = &m_ways[2 * size_t((key * 0x9e3779b97f4a7c15u) >> 59)];
        const RowLevel level = ways[0].key == key ? ways[0].level : ways[1].level;
        if (ways[0].key != key && ways[1].key != key) {
            ways[1] = ways[0];
            ways[0] = Way{key, LevelOfColours(colours)};
            return ways[0].level;
        }
        return level;
    }

private:
    struct Way {
        uint64_t key = 0; // text << 32 | background
        RowLevel level = RowLevel::None;
    };
    std::array<Way, 64> m_ways{};
};
