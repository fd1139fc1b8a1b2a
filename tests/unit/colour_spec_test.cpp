/*
 * Checks how colour strings become RGB values, and the cache that sits in front of that parsing.
 * Both rest on a fake name lookup that counts its calls: the table of forms says for each string
 * whether the lookup is asked, and the cache tests use the count to tell a stored answer from a
 * fresh parse. The lookup points back at its fake, so the fake is declared first and outlives the
 * cache that uses it.
 */
#include "core/colour_spec.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>

// Lets failure messages show colours as numbers.
void PrintTo(const Rgb& colour, std::ostream* out) {
    *out << "Rgb(" << int(colour.red) << ", " << int(colour.green) << ", " << int(colour.blue)
         << ")";
}

namespace {

// Stands in for the toolkit's colour database and counts how often it is asked.
struct FakeColourNames {
    // The value under "Rgb(1,2,3)" differs from the numbers in its name, so a result of 9, 9, 9
    // proves that this mixed-case form went to the lookup. std::less<> lets find take a
    // string_view without building a string.
    std::map<std::string, Rgb, std::less<>> known = {
        {"red", {255, 0, 0}}, {"Rgb(1,2,3)", {9, 9, 9}}, {"green", {0, 255, 0}}};
    int calls = 0;

    ColourNameLookup Lookup() {
        return [this](std::string_view name) -> std::optional<Rgb> {
            // Counted before the search, so a name that isn't found counts as well.
            ++calls;
            auto found = known.find(name);
            if (found == known.end()) {
                return std::nullopt;
            }
            return found->second;
        };
    }
};

struct ColourCase {
    std::string colourText;
    std::optional<Rgb> expected;
    // False also for bad input that starts like a number form: "rgbred" and "#f8" fail without a
    // lookup, as does the empty string.
    bool asksLookup;
};

const std::optional<Rgb> kInvalid = std::nullopt;

// Out-of-range numbers are clamped, so 300 gives 255 and -5 gives 0. Each digit of a short hex
// form is doubled: #f80 is ff, 88, 00.
const ColourCase kColourCases[] = {
    {"RGB(300, -5, 10)", Rgb{255, 0, 10}, false},
    {"rgb(1,2,3)", Rgb{1, 2, 3}, false},
    {"RGB( 1, 2, 3)", Rgb{1, 2, 3}, false},
    {"RGB(1,\t\n 2,  3)", Rgb{1, 2, 3}, false},
    {"RGB(+7,08,255)", Rgb{7, 8, 255}, false},
    {"RGB(1 ,2,3)", kInvalid, false},
    {"RGB(1, 2, 3", Rgb{1, 2, 3}, false},
    {"RGB(1, 2, 3 trailing junk", Rgb{1, 2, 3}, false},
    {"RGB(1, 2)", kInvalid, false},
    {"RGB(1, 2, )", kInvalid, false},
    {"RGB(1, -, 3)", kInvalid, false},
    {"RGB (1, 2, 3)", kInvalid, false},
    {"RGB", kInvalid, false},
    {"rgbred", kInvalid, false},
    {"RGB(99999999999999999999, 256, -99999999999999999999)", Rgb{255, 255, 0}, false},
    {"Rgb(1,2,3)", Rgb{9, 9, 9}, true},
    {"#00ff00", Rgb{0, 255, 0}, false},
    {"#00FF00", Rgb{0, 255, 0}, false},
    {"#1a2B3c", Rgb{0x1a, 0x2b, 0x3c}, false},
    {"#f80", Rgb{0xff, 0x88, 0x00}, false},
    {"#F8a", Rgb{0xff, 0x88, 0xaa}, false},
    {"#f8", kInvalid, false},
    {"#f80g", kInvalid, false},
    {"#00ff0", kInvalid, false},
    {"#00ff00a", kInvalid, false},
    {"#gg0000", kInvalid, false},
    {"#", kInvalid, false},
    {"", kInvalid, false},
    {"red", Rgb{255, 0, 0}, true},
    // The toolkit's value where it knows the name, else CSS's.
    {"green", Rgb{0, 255, 0}, true},
    {"crimson", Rgb{0xdc, 0x14, 0x3c}, true},
    {"DarkRed", Rgb{0x8b, 0x00, 0x00}, true},
    {"LIGHTGOLDENRODYELLOW", Rgb{0xfa, 0xfa, 0xd2}, true},
    {"yellowgreen", Rgb{0x9a, 0xcd, 0x32}, true},
    {"aliceblue", Rgb{0xf0, 0xf8, 0xff}, true},
    {"crimsonx", kInvalid, true},
    {"lightgoldenrodyellowx", kInvalid, true},
    {"no such colour", kInvalid, true},
};

TEST(ColourSpecTest, ParsesEveryForm) {
    for (const ColourCase& colourCase : kColourCases) {
        SCOPED_TRACE("\"" + colourCase.colourText + "\"");
        FakeColourNames names;
        EXPECT_EQ(ParseColourSpec(colourCase.colourText, names.Lookup()), colourCase.expected);
        // A name found only among CSS's, such as crimson, still costs one call, because the lookup
        // is asked first.
        EXPECT_EQ(names.calls, colourCase.asksLookup ? 1 : 0);
    }
}

TEST(ColourSpecTest, WithoutLookupOnlyCssNamesAreKnown) {
    EXPECT_EQ(ParseColourSpec("green", ColourNameLookup()), (Rgb{0, 128, 0}));
    EXPECT_EQ(ParseColourSpec("no such colour", ColourNameLookup()), kInvalid);
    EXPECT_EQ(ParseColourSpec("#ff0000", ColourNameLookup()), (Rgb{255, 0, 0}));
}

TEST(ColourCacheTest, ParsesEachStringOnce) {
    FakeColourNames names;
    ColourCache cache(names.Lookup());
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(cache.Parse("red"), (Rgb{255, 0, 0}));
        EXPECT_EQ(cache.Parse("unknown"), kInvalid);
        EXPECT_EQ(cache.Parse("RGB(1, 2, 3)"), (Rgb{1, 2, 3}));
    }
    // Nine parses make two calls: one for "red" and one for "unknown", whose failure is kept too.
    // The RGB form needs none.
    EXPECT_EQ(names.calls, 2);
    EXPECT_EQ(cache.Size(), 3u);
}

TEST(ColourCacheTest, StaysBoundedByDistinctStrings) {
    FakeColourNames names;
    ColourCache cache(names.Lookup());
    cache.Parse("red");
    for (size_t index = 0; index < 3 * ColourCache::kMaxEntries; ++index) {
        cache.Parse("colour " + std::to_string(index));
        ASSERT_LE(cache.Size(), ColourCache::kMaxEntries);
    }
    // Entries dropped to keep the bound are parsed again, correctly, when next asked for.
    int callsBefore = names.calls;
    // One more call shows that "red", the oldest entry, had been dropped.
    EXPECT_EQ(cache.Parse("red"), (Rgb{255, 0, 0}));
    EXPECT_EQ(names.calls, callsBefore + 1);
}

} // namespace
