#include "core/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

TEST(Utf8LengthTest, CountsCharactersNotBytes) {
    EXPECT_EQ(Utf8Length(""), 0u);
    EXPECT_EQ(Utf8Length("abc"), 3u);
    EXPECT_EQ(Utf8Length("\xc3\xa9t\xc3\xa9"), 3u);
    EXPECT_EQ(Utf8Length("\xe6\x97\xa5\xe6\x9c\xac"), 2u);
    EXPECT_EQ(Utf8Length("\xf0\x9f\x98\x80!"), 2u);
}

TEST(Utf8LengthTest, CountsLongTextsWhateverWhereTheSequencesFall) {
    // Every prefix of a text of 1- to 4-byte characters: sequences start at every offset of the
    // eight-byte words the count reads, and the tail after the last whole word varies too.
    const std::vector<std::string> characters = {
        "a", "\xc3\xa9", "\xe2\x86\x92", "\xf0\x9f\x98\x80", "~", "\x7f"};
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += characters[size_t(i * 7 % 6)];
    for (size_t length = 0; length <= text.size(); ++length) {
        const std::string_view prefix(text.data(), length);
        // A prefix that ends inside a sequence counts the sequence's lead byte.
        size_t expected = 0;
        for (char byte : prefix)
            expected += (static_cast<unsigned char>(byte) & 0xc0) != 0x80;
        EXPECT_EQ(Utf8Length(prefix), expected) << "prefix of " << length << " bytes";
    }
    EXPECT_EQ(Utf8Length(text), 60u);
}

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
