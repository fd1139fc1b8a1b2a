#include "../seeded_random.h"
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

TEST(Utf8LengthTest, CountsCharactersNotBytes) {
    EXPECT_EQ(Utf8Length(""), 0u);
    EXPECT_EQ(Utf8Length("abc"), 3u);
    EXPECT_EQ(Utf8Length("\xc3\xa9t\xc3\xa9"), 3u);
    EXPECT_EQ(Utf8Length("\xe6\x97\xa5\xe6\x9c\xac"), 2u);
    EXPECT_EQ(Utf8Length("\xf0\x9f\x98\x80!"), 2u);
}

TEST(Utf8LengthTest, CountsLongTextsWhateverWhereTheSequencesFall) {
    // Every prefix of a text of 1- to 4-byte characters: sequences start at every offset of the
    // sixteen-byte blocks the count reads, and the tail after the last whole block varies too.
    const std::vector<std::string> characters = {
        "a", "\xc3\xa9", "\xe2\x86\x92", "\xf0\x9f\x98\x80", "~", "\x7f", "\xef\xbf\xbd"};
    std::string text;
    for (size_t i = 0; i < 60; ++i)
        text += characters[i * 5 % characters.size()];
    for (size_t length = 0; length <= text.size(); ++length) {
        const std::string_view prefix(text.data(), length);
        // A prefix that ends inside a sequence counts the sequence's lead byte.
        size_t expected = 0;
        for (char byte : prefix)
            expected += (static_cast<unsigned char>(byte) & 0xc0) != 0x80;
        EXPECT_EQ(Utf8Length(prefix), expected) << "prefix of " << length << " bytes";
    }
    EXPECT_EQ(Utf8Length(text), 60u);
    // Texts counted over many blocks of sixteen: the counts are added up every 255 blocks at
    // most, before a byte's counter could overflow.
    std::string longText;
    for (size_t i = 0; i < 20000; ++i)
        longText += characters[i * 5 % characters.size()];
    EXPECT_EQ(Utf8Length(longText), 20000u);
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

namespace {

// Well-formedness as one sequence after the other, by the classification the repair uses.
bool WellFormedByEachSequence(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        const Utf8Sequence sequence = ClassifyUtf8Sequence(bytes + at, text.size() - at);
        if (!sequence.wellFormed)
            return false;
        at += sequence.length;
    }
    return true;
}

// Bytes where the classes of lead, continuation and ASCII bytes change, and a few inside them.
const unsigned char kTellingBytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                       0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xDF, 0xE0, 0xE1, 0xEC,
                                       0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (unsigned char byte : bytes)
        hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15], hex += ' ';
    return hex;
}

// `piece` alone and with ASCII around it, at the places where it meets the ends of the blocks of
// sixteen the check reads.
void ExpectJudgedAsEachSequence(const std::string& piece) {
    ASSERT_EQ(IsValidUtf8(piece), WellFormedByEachSequence(piece)) << Hex(piece) << "alone";
    for (size_t before : {0, 1, 12, 13, 14, 15, 16, 17, 29, 31}) {
        for (size_t after : {0, 1, 17}) {
            const std::string text = std::string(before, 'a') + piece + std::string(after, 'z');
            ASSERT_EQ(IsValidUtf8(text), WellFormedByEachSequence(text))
                << Hex(piece) << "after " << before << " bytes, before " << after;
        }
    }
}

} // namespace

TEST(IsValidUtf8Test, JudgesEveryPairOfBytesAsTheSequencesDo) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string pair{char(first), char(second)};
            ExpectJudgedAsEachSequence(pair);
            ExpectJudgedAsEachSequence(pair.substr(0, 1));
        }
    }
}

TEST(IsValidUtf8Test, JudgesLongerSequencesOfTellingBytesAsTheSequencesDo) {
    // Telling leads, second, third and fourth bytes: what the pairs leave to the check of third
    // and fourth bytes.
    for (unsigned char lead : kTellingBytes) {
        for (unsigned char second : kTellingBytes) {
            for (unsigned char third : kTellingBytes) {
                for (unsigned char fourth : {0x41, 0x80, 0xBF, 0xC2}) {
                    const std::string piece{char(lead), char(second), char(third), char(fourth)};
                    ExpectJudgedAsEachSequence(piece);
                    ExpectJudgedAsEachSequence(piece.substr(0, 3));
                }
            }
        }
    }
}

TEST(IsValidUtf8Test, JudgesTextsOfRandomTellingBytesAsTheSequencesDo) {
    // Mostly valid characters, so that an error is often the only one in its text.
    const std::vector<std::string> characters = {"a",
                                                 " ",
                                                 "\xc3\xa9",
                                                 "\xe2\x86\x92",
                                                 "\xe6\x9d\xb1",
                                                 "\xf0\x9f\x98\x80",
                                                 "\xed\x9f\xbf",
                                                 "\xef\xbf\xbd"};
    SeededRandom random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const uint32_t pieces = random.Below(60);
        for (uint32_t i = 0; i < pieces; ++i) {
            if (random.Below(20) == 0)
                text += char(kTellingBytes[random.Below(sizeof kTellingBytes)]);
            else
                text += characters[random.Below(uint32_t(characters.size()))];
        }
        ASSERT_EQ(IsValidUtf8(text), WellFormedByEachSequence(text)) << "round " << round;
    }
}

TEST(Utf8ToUtf16Test, DecodesRunsOfCharactersOfEveryLengthWhereverTheyFall) {
    // A run of characters beyond ASCII is decoded one after the other: runs of mixed lengths,
    // ending at the end of the text or before ASCII.
    struct Character {
        std::string utf8;
        std::vector<uint16_t> units;
    };
    const Character characters[] = {{"\xc3\xa9", {0xe9}},
                                    {"\xe6\x9d\xb1", {0x6771}},
                                    {"\xf0\x9f\x98\x80", {0xd83d, 0xde00}},
                                    {"\xc4\x80", {0x100}}};
    for (size_t run = 1; run <= 6; ++run) {
        for (size_t before = 0; before < 20; ++before) {
            for (const char* after : {"", "x", "0123456789abcdef"}) {
                std::string utf8(before, 'a');
                std::vector<uint16_t> expected(before, 'a');
                bool latin1 = true;
                for (size_t i = 0; i < run; ++i) {
                    const Character& character = characters[(i + before) % 4];
                    utf8 += character.utf8;
                    expected.insert(expected.end(), character.units.begin(), character.units.end());
                    latin1 = latin1 && character.units[0] < 0x100;
                }
                for (const char* c = after; *c; ++c)
                    expected.push_back(uint16_t(*c));
                utf8 += after;
                SCOPED_TRACE(testing::Message() << run << " characters after " << before);
                std::vector<uint16_t> units(utf8.size());
                bool decodedLatin1 = !latin1;
                const std::optional<size_t> count = Utf8ToUtf16(utf8, units.data(), decodedLatin1);
                ASSERT_TRUE(count);
                units.resize(*count);
                EXPECT_EQ(units, expected);
                EXPECT_EQ(decodedLatin1, latin1);
            }
        }
    }
}

TEST(ValidUtf8ToUtf16Test, DecodesAsTheCheckingDecoderAndStaysWithinIllFormedText) {
    const std::string valid = "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80 0123456789abcdef";
    std::vector<uint16_t> checked(valid.size()), trusted(valid.size());
    bool checkedLatin1 = true, trustedLatin1 = true;
    const std::optional<size_t> count = Utf8ToUtf16(valid, checked.data(), checkedLatin1);
    ASSERT_TRUE(count);
    ASSERT_EQ(ValidUtf8ToUtf16(valid, trusted.data(), trustedLatin1), *count);
    EXPECT_EQ(trusted, checked);
    EXPECT_EQ(trustedLatin1, checkedLatin1);
    // A text cut in a character, as only ill-formed text is: no more units than bytes, and the
    // cut character one replacement.
    for (const std::string cut : {"ab\xc3", "ab\xe2\x86", "ab\xf0\x9f\x98", "\xf4"}) {
        std::vector<uint16_t> units(cut.size());
        bool latin1 = true;
        const size_t written = ValidUtf8ToUtf16(cut, units.data(), latin1);
        ASSERT_LE(written, cut.size());
        ASSERT_GE(written, 1u);
        EXPECT_EQ(units[written - 1], 0xFFFD) << cut;
    }
}

TEST(ValidUtf8ToUtf16Test, DecodesRandomMixturesAsEachCharacterDoes) {
    // Lines of many characters of every length, with runs of ASCII long and short between them,
    // so that characters fall across every boundary of the blocks the decoding reads.
    struct Character {
        std::string utf8;
        std::vector<uint16_t> units;
    };
    const Character characters[] = {{"a", {'a'}},
                                    {"\x7f", {0x7f}},
                                    {"\xc2\x80", {0x80}},
                                    {"\xc3\xbf", {0xff}},
                                    {"\xc4\x80", {0x100}},
                                    {"\xdf\xbf", {0x7ff}},
                                    {"\xe0\xa0\x80", {0x800}},
                                    {"\xe2\x86\x92", {0x2192}},
                                    {"\xed\x9f\xbf", {0xd7ff}},
                                    {"\xef\xbf\xbf", {0xffff}},
                                    {"\xf0\x90\x80\x80", {0xd800, 0xdc00}},
                                    {"\xf4\x8f\xbf\xbf", {0xdbff, 0xdfff}}};
    constexpr size_t kCount = sizeof characters / sizeof characters[0];
    SeededRandom random(2024);
    for (int round = 0; round < 20000; ++round) {
        // Some lines have no four-byte character, which the fastest decoding leaves to another.
        const uint32_t kinds = random.Below(3) == 0 ? kCount : kCount - 2;
        // Only Latin-1 in some, so that the engine is told to keep a byte a character.
        const uint32_t highest = random.Below(4) == 0 ? 4 : kinds;
        std::string utf8;
        std::vector<uint16_t> expected;
        const uint32_t pieces = random.Below(80);
        for (uint32_t i = 0; i < pieces; ++i) {
            const Character& character =
                random.Below(3) == 0 ? characters[0] : characters[random.Below(highest)];
            for (uint32_t repeat = random.Below(4) == 0 ? random.Below(20) : 1; repeat > 0;
                 --repeat) {
                utf8 += character.utf8;
                expected.insert(expected.end(), character.units.begin(), character.units.end());
            }
        }
        const bool latin1 = std::all_of(expected.begin(), expected.end(),
                                        [](uint16_t unit) { return unit < 0x100; });
        std::vector<uint16_t> units(utf8.size() + 1, 0xAAAA);
        bool decodedLatin1 = !latin1;
        const size_t count = ValidUtf8ToUtf16(utf8, units.data(), decodedLatin1);
        ASSERT_EQ(std::vector<uint16_t>(units.begin(), units.begin() + count), expected)
            << "round " << round << ": " << Hex(utf8);
        ASSERT_EQ(decodedLatin1, latin1) << "round " << round;
        ASSERT_EQ(units[utf8.size()], 0xAAAA) << "wrote past the room for the units";
    }
}

TEST(ValidUtf8ToUtf16Test, ReadsNothingPastTheEndOfIllFormedText) {
    // Texts that end where readable memory does: a read past the end would fault.
    const long page = sysconf(_SC_PAGESIZE);
    void* mapped =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* pageEnd = static_cast<char*>(mapped) + page;
    ASSERT_EQ(mprotect(pageEnd, page, PROT_NONE), 0);
    SeededRandom random(77);
    std::vector<uint16_t> units(128);
    for (int round = 0; round < 20000; ++round) {
        const size_t size = random.Below(100);
        char* text = pageEnd - size;
        for (size_t i = 0; i < size; ++i)
            text[i] =
                random.Below(2) ? char(kTellingBytes[random.Below(sizeof kTellingBytes)]) : 'a';
        bool latin1 = true;
        ASSERT_LE(ValidUtf8ToUtf16(std::string_view(text, size), units.data(), latin1), size)
            << "round " << round;
    }
    munmap(mapped, 2 * page);
}
