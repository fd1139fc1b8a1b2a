// Decoding a script file's bytes: the encodings it understands, the line ends it gives, and the
// bytes it refuses rather than guesses at; and UTF-8 into the engine's UTF-16.
#include "core/text_decoding.h"

#include "../text_file_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(DecodeTextFileTest, DecodesTheUnderstoodEncodingsIntoLinesEndedByLf) {
    for (const DecodedTextCase& c : DecodedTextCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeTextFile(c.bytes), std::optional<std::string>(c.text));
    }
}

TEST(DecodeTextFileTest, RefusesBytesThatAreNotUnderstoodText) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"Latin-1", "var s = 'caf\xe9';\n"},
        {"UTF-16 LE without a mark", std::string("v\0a\0r\0\n\0", 8)},
        {"UTF-16 BE without a mark", std::string("\0v\0a\0r\0\n", 8)},
        {"UTF-32 LE with a mark", std::string("\xff\xfe\0\0v\0\0\0", 8)},
        {"NUL byte in UTF-8", std::string("a\0b\n", 4)},
        {"UTF-8 mark, then Latin-1", "\xef\xbb\xbf"
                                     "caf\xe9"},
        {"UTF-8 cut in a character", "a\xe2\x82"},
        {"overlong UTF-8", "\xc0\xaf"},
        {"UTF-8 encoded surrogate", "\xed\xa0\x80"},
        {"UTF-16 odd byte count", std::string("\xff\xfe"
                                              "a\0b",
                                              5)},
        {"UTF-16 lone high surrogate", std::string("\xff\xfe\x3d\xd8"
                                                   "a\0",
                                                   6)},
        {"UTF-16 high surrogate at the end", std::string("\xff\xfe\x3d\xd8", 4)},
        {"UTF-16 lone low surrogate", std::string("\xfe\xff\xde\x00", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeTextFile(c.bytes), std::nullopt);
    }
}

} // namespace

TEST(Utf8ToUtf16Test, DecodesWellFormedUtf8) {
    struct Case {
        const char* what;
        std::string utf8;
        std::vector<uint16_t> units;
        bool latin1;
    } cases[] = {
        {"empty", "", {}, true},
        {"ASCII, more than a word",
         "0123456789abc",
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c'},
         true},
        {"two bytes, Latin-1", "caf\xc3\xa9", {'c', 'a', 'f', 0xe9}, true},
        {"two bytes past Latin-1", "\xc4\x80", {0x100}, false},
        {"three bytes", "a\xe2\x86\x92z", {'a', 0x2192, 'z'}, false},
        {"the last before the surrogates", "\xed\x9f\xbf", {0xd7ff}, false},
        {"four bytes: a surrogate pair", "\xf0\x9f\x93\x9c", {0xd83d, 0xdcdc}, false},
        {"the last code point", "\xf4\x8f\xbf\xbf", {0xdbff, 0xdfff}, false},
        {"a sequence across the word's end",
         "1234567\xc3\xa9"
         "89",
         {'1', '2', '3', '4', '5', '6', '7', 0xe9, '8', '9'},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint16_t> units(c.utf8.size() + 1, 7);
        bool latin1 = !c.latin1;
        const std::optional<size_t> count = Utf8ToUtf16(c.utf8, units.data(), latin1);
        ASSERT_TRUE(count);
        EXPECT_EQ(std::vector<uint16_t>(units.begin(), units.begin() + long(*count)), c.units);
        EXPECT_EQ(units[c.utf8.size()], 7) << "written past its room";
        EXPECT_EQ(latin1, c.latin1);
    }
}

TEST(Utf8ToUtf16Test, DecodesASequenceWhereverTheBlocksOfSixteenFall) {
    for (size_t before = 0; before < 40; ++before) {
        SCOPED_TRACE(before);
        const std::string utf8 = std::string(before, 'a') + "\xe2\x86\x92" + std::string(20, 'b');
        std::vector<uint16_t> expected(before, 'a');
        expected.push_back(0x2192);
        expected.insert(expected.end(), 20, 'b');
        std::vector<uint16_t> units(utf8.size());
        bool latin1 = true;
        const std::optional<size_t> count = Utf8ToUtf16(utf8, units.data(), latin1);
        ASSERT_TRUE(count);
        units.resize(*count);
        EXPECT_EQ(units, expected);
        EXPECT_FALSE(latin1);
    }
}

TEST(Utf8ToUtf16Test, RefusesIllFormedUtf8) {
    const char* const cases[] = {
        "\x80",             // a continuation byte alone
        "\xc3",             // cut short
        "\xc3(",            // no continuation
        "\xc0\xaf",         // overlong two bytes
        "\xe0\x80\xaf",     // overlong three bytes
        "\xed\xa0\x80",     // a surrogate
        "\xf0\x80\x80\xaf", // overlong four bytes
        "\xf4\x90\x80\x80", // past U+10FFFF
        "\xf5\x80\x80\x80", // no such lead byte
        "\xe2\x86",         // three bytes cut short
        "ok so far \xff",   // after ASCII
    };
    for (const std::string utf8 : cases) {
        std::vector<uint16_t> units(utf8.size());
        bool latin1 = false;
        EXPECT_FALSE(Utf8ToUtf16(utf8, units.data(), latin1)) << utf8;
    }
}
