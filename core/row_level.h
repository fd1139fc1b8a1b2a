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

#include <cstdint>

enum class RowLevel : uint8_t { None, Warning, Error };

// The level one packed colour (RowColours::kSet | 0xRRGGBB, or 0 for unset) stands for.
RowLevel LevelOfColour(uint32_t packedColour);

// The level of a row with these colours: its background's, else its text colour's.
RowLevel LevelOfColours(const RowColours& colours);
