#include "core/line_assembler.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const std::string kReplacement = "\xEF\xBF\xBD";

// Feeds `chunks` one after the other and collects the completed lines.
Lines FeedChunks(LineAssembler& assembler, const std::vector<std::string>& chunks) {
    Lines lines;
    for (const std::string& chunk : chunks) {
        assembler.Feed(chunk.data(), chunk.size(),
                       [&](std::string_view line) { lines.emplace_back(line); });
    }
    return lines;
}

Lines FeedChunks(const std::vector<std::string>& chunks) {
    LineAssembler assembler;
    return FeedChunks(assembler, chunks);
}

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    Lines lines;
    std::string pending;
};

class LineSplittingTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplittingTest, GivesLinesAndKeepsTheRest) {
    const SplitCase& splitCase = GetParam();
    LineAssembler assembler;
    EXPECT_EQ(FeedChunks(assembler, splitCase.chunks), splitCase.lines);
    EXPECT_EQ(assembler.Pending(), splitCase.pending);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplittingTest,
    ::testing::Values(
        SplitCase{"CrLf", {"a\r\nb\r\n"}, {"a", "b"}, ""},
        SplitCase{"LineCompletedByLaterFeed", {"x", "\n"}, {"x"}, ""},
        SplitCase{"EmptyLines", {"\n\n"}, {"", ""}, ""},
        SplitCase{"CrInTheMiddleDropped", {"ab\rcd\n"}, {"abcd"}, ""},
        SplitCase{"CrInLongLineDropped", {"0123456\r89abcdef\n"}, {"012345689abcdef"}, ""},
        SplitCase{"NulInLongLineDropped",
                  {std::string("0123456\0\r9abcdef\n", 17)},
                  {"01234569abcdef"},
                  ""},
        SplitCase{"LoneCrIsNoLineEnd", {"a\rb\r"}, {}, "ab"},
        SplitCase{"NulDropped", {std::string("a\0b\n\0", 5)}, {"ab"}, ""},
        SplitCase{"CrInsideUtf8Line", {"\xC3\xA9\r\xC3\xA9\n"}, {"\xC3\xA9\xC3\xA9"}, ""},
        SplitCase{"NulEndingUtf8Line", {std::string("\xC3\xA9\0\n", 4)}, {"\xC3\xA9"}, ""},
        SplitCase{"CrAndNulOnlyLine", {std::string("\r\0\r\n", 4)}, {""}, ""},
        SplitCase{"PartialLineAcrossManyFeeds",
                  {"par", "ti", "al", " line\nnext"},
                  {"partial line"},
                  "next"},
        SplitCase{"CrLfSplitAcrossFeeds", {"one\r", "\ntwo\r"}, {"one"}, "two"},
        SplitCase{
            "LongCleanAsciiLine", {std::string(100, 'q') + "\n"}, {std::string(100, 'q')}, ""},
        // Pending bytes are handed over raw; validation happens when the line completes.
        SplitCase{"InvalidBytesPendingUnchanged", {"caf\xe9"}, {}, "caf\xe9"},
        SplitCase{
            "InvalidBytesReplacedOnCompletion", {"caf\xe9", "\r\n"}, {"caf" + kReplacement}, ""}),
    [](const ::testing::TestParamInfo<SplitCase>& testCase) { return testCase.param.name; });

TEST(LineAssemblerTest, EverySplitPointGivesTheSameLines) {
    const std::string input = "first line\r\nsecond \xC3\xA9t\xC3\xA9\n\n"
                              "emoji \xF0\x9F\x98\x80 end\r\nbad \x80 byte\n" +
                              std::string("with\0nul\n", 9) + "tail";
    const Lines expected = {"first line",
                            "second \xC3\xA9t\xC3\xA9",
                            "",
                            "emoji \xF0\x9F\x98\x80 end",
                            "bad " + kReplacement + " byte",
                            "withnul"};
    for (size_t first = 0; first <= input.size(); ++first) {
        for (size_t second = first; second <= input.size(); ++second) {
            SCOPED_TRACE("split at " + std::to_string(first) + " and " + std::to_string(second));
            LineAssembler assembler;
            Lines lines =
                FeedChunks(assembler, {input.substr(0, first), input.substr(first, second - first),
                                       input.substr(second)});
            ASSERT_EQ(lines, expected);
            ASSERT_EQ(assembler.Pending(), "tail");
        }
    }
}

TEST(LineAssemblerTest, ResetDropsThePartialLine) {
    LineAssembler assembler;
    EXPECT_EQ(FeedChunks(assembler, {"done\nhalf"}), Lines{"done"});
    assembler.Reset();
    EXPECT_EQ(assembler.Pending(), "");
    EXPECT_EQ(FeedChunks(assembler, {"new\n"}), Lines{"new"});
}

TEST(LineAssemblerTest, LargeInputInBlocksEqualsOneFeed) {
    std::string input;
    for (int number = 0; input.size() < 1200000; ++number) {
        input += "line " + std::to_string(number) + (number % 3 == 0 ? " \xC3\xA9\r\n" : "\n");
    }
    input.resize(1200000);
    LineAssembler whole;
    const Lines expected = FeedChunks(whole, {input});

    std::vector<std::string> blocks;
    for (size_t offset = 0; offset < input.size(); offset += 500000) {
        blocks.push_back(input.substr(offset, 500000));
    }
    ASSERT_EQ(blocks.size(), 3u);
    LineAssembler blockwise;
    EXPECT_EQ(FeedChunks(blockwise, blocks), expected);
    EXPECT_EQ(blockwise.Pending(), whole.Pending());
}

TEST(LineAssemblerTest, FeedWhileStopsAfterTheRefusedLineAndLeavesTheRest) {
    // A partial line from an earlier feed, a CR LF line end, UTF-8, an empty line and a partial
    // line at the end.
    const std::string earlier = "zero\npar";
    const std::string input = "tial\r\ntwo \xC3\xA9\n\nfour\nfive";
    const Lines expected = {"zero", "partial", "two \xC3\xA9", "", "four"};
    for (int linesPerCall = 1; linesPerCall <= 3; ++linesPerCall) {
        SCOPED_TRACE(std::to_string(linesPerCall) + " lines per call");
        LineAssembler assembler;
        Lines lines = FeedChunks(assembler, {earlier});
        size_t offset = 0;
        while (offset < input.size()) {
            int taken = 0;
            const size_t used = assembler.FeedWhile(input.data() + offset, input.size() - offset,
                                                    [&](std::string_view line) {
                                                        lines.emplace_back(line);
                                                        return ++taken < linesPerCall;
                                                    });
            ASSERT_GT(used, 0u);
            ASSERT_LE(used, input.size() - offset);
            offset += used;
            if (offset < input.size()) {
                // Stopped: right after the line feed of the line that was refused.
                EXPECT_EQ(taken, linesPerCall);
                EXPECT_EQ(input[offset - 1], '\n');
            }
        }
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(assembler.Pending(), "five");
    }
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string valid;
};

// Expected values follow Python's bytes.decode("utf-8", "replace"): one U+FFFD per maximal
// ill-formed subpart.
const Utf8Case kUtf8Cases[] = {
    {"Ascii", "plain text", "plain text"},
    {"LoneContinuation", "\x80", kReplacement},
    {"TwoStrayContinuations", "a\x80\x80z", "a" + kReplacement + kReplacement + "z"},
    {"TruncatedTwoByteAtEnd", "abc\xC3", "abc" + kReplacement},
    {"TruncatedThreeByteAtEnd", "\xE2\x82", kReplacement},
    {"TruncatedThreeByteBeforeAscii", "\xE2\x82x", kReplacement + "x"},
    {"TruncatedFourByte", "\xF0\x9F\x98", kReplacement},
    {"LeadBeforeValidSequence", "\xC2\xC2\xA9", kReplacement + "\xC2\xA9"},
    {"OverlongC0", "\xC0\xAF", kReplacement + kReplacement},
    {"OverlongC1", "\xC1\xBF", kReplacement + kReplacement},
    {"OverlongThreeByte", "\xE0\x80\x80", kReplacement + kReplacement + kReplacement},
    {"OverlongFourByte", "\xF0\x80\x80\x80",
     kReplacement + kReplacement + kReplacement + kReplacement},
    {"Surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
    {"AboveMaximumCodePoint", "\xF4\x90\x80\x80",
     kReplacement + kReplacement + kReplacement + kReplacement},
    {"LeadF5", "\xF5\x80", kReplacement + kReplacement},
    {"FiveByteForm", "\xF8\x88\x80\x80\x80",
     kReplacement + kReplacement + kReplacement + kReplacement + kReplacement},
    {"ByteFF", "\xFF\xFE", kReplacement + kReplacement},
    {"Latin1", "caf\xE9", "caf" + kReplacement},
    {"SmallestThreeByte", "\xE0\xA0\x80", "\xE0\xA0\x80"},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
    {"FirstAfterSurrogates", "\xEE\x80\x80", "\xEE\x80\x80"},
    {"SmallestFourByte", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
    {"LargestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"Emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"InvalidAfterLongAsciiRun", "0123456789abcdef\x80", "0123456789abcdef" + kReplacement},
};

TEST(Utf8Test, ReplacesEachMaximalIllFormedSubpart) {
    for (const Utf8Case& utf8Case : kUtf8Cases) {
        SCOPED_TRACE(utf8Case.name);
        EXPECT_EQ(ToValidUtf8(utf8Case.bytes), utf8Case.valid);
        EXPECT_EQ(IsValidUtf8(utf8Case.bytes), utf8Case.bytes == utf8Case.valid);
    }
}

TEST(Utf8Test, CompletedLinesAreRepaired) {
    for (const Utf8Case& utf8Case : kUtf8Cases) {
        SCOPED_TRACE(utf8Case.name);
        EXPECT_EQ(FeedChunks({"x" + utf8Case.bytes + "\n"}), Lines{"x" + utf8Case.valid});
    }
}

TEST(Utf8Test, IsAsciiFindsAByteAbove127AnywhereInTheText) {
    EXPECT_TRUE(IsAscii(""));
    const char controls[] = "\x7f\x01 plain text of more than eight bytes, and NUL";
    EXPECT_TRUE(IsAscii(std::string_view(controls, sizeof controls)));
    // Every position of texts short and long enough for each way the scan takes its bytes.
    for (const size_t length : {1, 7, 8, 9, 21, 40, 41, 75}) {
        const std::string plain(length, 'a');
        EXPECT_TRUE(IsAscii(plain)) << length;
        for (size_t at = 0; at < length; ++at) {
            for (const char byte : {'\x80', '\xc3', '\xff'}) {
                std::string text = plain;
                text[at] = byte;
                EXPECT_FALSE(IsAscii(text)) << "byte " << int(static_cast<unsigned char>(byte))
                                            << " at " << at << " of " << length;
            }
        }
    }
}

} // namespace
