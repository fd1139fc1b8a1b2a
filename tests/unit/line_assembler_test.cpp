/*
 * Checks how LineAssembler cuts fed bytes into lines, and how the free functions FindPlainLines,
 * ToValidUtf8, IsValidUtf8 and IsAscii scan bytes. Many of the tests send their chunks through
 * FeedChunks, which copies the completed lines into a vector, and then compare Pending for the
 * bytes still waiting for a line feed. ForEveryTwoSplits repeats a check for each way of cutting
 * an input in three, so that a result can't depend on where feeds end. The cap tests also read
 * CutLines and DroppedBytes, which run on over an assembler's life, and the capacity tests watch
 * the buffer memory through CapacityBytes. State carries over from feed to feed, so cases that
 * must not affect each other each build their own assembler.
 */
#include "../seeded_random.h"
#include "core/line_assembler.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

using Lines = std::vector<std::string>;

// U+FFFD as UTF-8, three bytes long. One bad byte thus grows to three when a line is repaired,
// which the cap and capacity cases below count on.
const std::string kReplacement = "\xEF\xBF\xBD";

// How a feed is told of the lines a reader found plain.
enum class Judged { No, Yes };

// Feeds `chunks` one after the other and collects the completed lines; with Judged::Yes each with
// the range of plain lines that FindPlainLines finds in it.
Lines FeedChunks(LineAssembler& assembler, const std::vector<std::string>& chunks,
                 Judged judged = Judged::No) {
    Lines lines;
    for (const std::string& chunk : chunks) {
        // Returning true for each line means FeedWhile is never told to stop, so its count of used
        // bytes can be ignored here. The line is copied because the view may point into the chunk
        // or into buffers that the assembler uses again.
        const auto onLine = [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        };
        if (judged == Judged::Yes) {
            // The search sees one chunk at a time, so the range it gives counts from the start of
            // that chunk. The same chunk.data() is therefore passed as the base along with the
            // range.
            const PlainLines plain = FindPlainLines(chunk.data(), chunk.size());
            assembler.FeedWhile(chunk.data(), chunk.size(), onLine, chunk.data(), &plain);
        } else {
            assembler.FeedWhile(chunk.data(), chunk.size(), onLine);
        }
    }
    return lines;
}

// Calls check(parts, judged) for every split of `input` into three parts, each split fed as it is
// and with the plain lines that a reader found in each part, which must change nothing.
template <typename Check> void ForEveryTwoSplits(const std::string& input, Check check) {
    for (const Judged judged : {Judged::No, Judged::Yes}) {
        // Both cut points run from 0 to the input's size, and the second may equal the first, so
        // empty parts are fed too. An input of n bytes gives (n + 1)(n + 2) / 2 splits: 10 for
        // three bytes, and each is run twice, once per Judged value.
        for (size_t first = 0; first <= input.size(); ++first) {
            for (size_t second = first; second <= input.size(); ++second) {
                SCOPED_TRACE("split at " + std::to_string(first) + " and " +
                             std::to_string(second) + (judged == Judged::Yes ? ", judged" : ""));
                check({input.substr(0, first), input.substr(first, second - first),
                       input.substr(second)},
                      judged);
                // An ASSERT inside `check` returns from that callable and not from these loops.
                // Without this test one broken split would be followed by a failure for nearly
                // every other split.
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

// Uses a new assembler that is gone on return, and any partial line with it. It suits inputs that
// end in a line feed, where nothing is left to look at.
Lines FeedChunks(const std::vector<std::string>& chunks) {
    LineAssembler assembler;
    return FeedChunks(assembler, chunks);
}

// One row of the splitting table: `lines` is what the chunks complete and `pending` what Pending()
// gives after the last chunk. `name` becomes part of the test's name, so it must be unique and
// made of letters and digits.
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

// Inputs with a NUL byte are built with an explicit length, since a string made from the bare
// literal would end at the first NUL. In CrLfSplitAcrossFeeds the carriage return of "one\r" is
// dropped at once, so the line feed that opens the next chunk completes "one", and "two" is
// pending without its own carriage return.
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
    // The splits of this input fall inside two- and four-byte characters, between CR and LF,
    // beside an empty line, and next to an invalid byte and a NUL. The explicit length 9 keeps the
    // text after the NUL.
    const std::string input = "first line\r\nsecond \xC3\xA9t\xC3\xA9\n\n"
                              "emoji \xF0\x9F\x98\x80 end\r\nbad \x80 byte\n" +
                              std::string("with\0nul\n", 9) + "tail";
    // "tail" is missing here because no line feed follows it. It has to show up in Pending()
    // instead.
    const Lines expected = {"first line",
                            "second \xC3\xA9t\xC3\xA9",
                            "",
                            "emoji \xF0\x9F\x98\x80 end",
                            "bad " + kReplacement + " byte",
                            "withnul"};
    ForEveryTwoSplits(input, [&](const std::vector<std::string>& parts, Judged judged) {
        LineAssembler assembler;
        ASSERT_EQ(FeedChunks(assembler, parts, judged), expected);
        ASSERT_EQ(assembler.Pending(), "tail");
    });
}

// Each input ends in a line feed, so the test can expect an empty Pending() for every row.
struct MarkCase {
    const char* name;
    std::string input;
    Lines lines;
};

// Each input fed after ExpectByteOrderMark, split every way, with and without the reader's notes
// of its plain lines.
TEST(LineAssemblerTest, DropsAByteOrderMarkOnlyWhereTheFileStarts) {
    const std::string mark = "\xEF\xBB\xBF";
    // Two ordinary lines to follow the marks, so that unsplit input holds a whole line after its
    // first line feed. Only then does FindPlainLines have a range to report, and the mark handling
    // is tried together with it.
    const std::string plainLines = "second line\nthird line\n";
    // In "start of a mark" the bytes EF BB look like a mark until x arrives, and must then come
    // back as text. They are one cut-off character, so they give one replacement and not two. In
    // "second mark is text" the first mark uses up the expectation, so the next one stays in the
    // line.
    const MarkCase cases[] = {
        {"mark then lines", mark + "first\n" + plainLines, {"first", "second line", "third line"}},
        {"mark then a line feed", mark + "\n" + plainLines, {"", "second line", "third line"}},
        {"mark then non-ASCII", mark + "\xC3\xA9t\xC3\xA9\n", {"\xC3\xA9t\xC3\xA9"}},
        {"second mark is text", mark + mark + "x\n", {mark + "x"}},
        {"mark on a later line is text", "a\n" + mark + "b\n", {"a", mark + "b"}},
        {"start of a mark",
         "\xEF\xBBx\n" + plainLines,
         {kReplacement + "x", "second line", "third line"}},
        {"first byte of a mark", "\xEF\n", {kReplacement}},
        {"no mark", plainLines, {"second line", "third line"}},
    };
    for (const MarkCase& markCase : cases) {
        SCOPED_TRACE(markCase.name);
        ForEveryTwoSplits(markCase.input,
                          [&](const std::vector<std::string>& parts, Judged judged) {
                              LineAssembler assembler;
                              // Has to come before the first byte is fed: the expectation is about
                              // the start of the file, and each split begins a new one.
                              assembler.ExpectByteOrderMark();
                              ASSERT_EQ(FeedChunks(assembler, parts, judged), markCase.lines);
                              ASSERT_EQ(assembler.Pending(), "");
                          });
    }
}

TEST(LineAssemblerTest, AByteOrderMarkIsTextUnlessExpected) {
    const std::string markLine = "\xEF\xBB\xBFx\n";
    LineAssembler assembler;
    EXPECT_EQ(FeedChunks(assembler, {markLine}), Lines{"\xEF\xBB\xBFx"});
    // Expected with a partial line, it would be in the middle of that line.
    FeedChunks(assembler, {"part"});
    // "part" is pending at this point, so the call has no effect on the mark that follows, and its
    // three bytes end up in the middle of the joined line.
    assembler.ExpectByteOrderMark();
    EXPECT_EQ(FeedChunks(assembler, {markLine}), Lines{"part\xEF\xBB\xBFx"});
    // Reset forgets the expectation, and a mark's first bytes seen so far.
    assembler.ExpectByteOrderMark();
    // The line before was completed, so this time the mark is expected and its first two bytes are
    // taken as a possible start. Had Reset kept them or the expectation, the full mark fed next
    // would not come out as plain text.
    FeedChunks(assembler, {"\xEF\xBB"});
    assembler.Reset();
    EXPECT_EQ(FeedChunks(assembler, {markLine}), Lines{"\xEF\xBB\xBFx"});
}

// The range starts just after the block's first line feed and ends at its last, which is outside
// it. In "ab\ncd\n\nef\ngh" the first line feed is at 2 and the last at 9, giving 3 to 9. One byte
// that isn't plain inside the range empties all of it, while bytes before the first or after the
// last line feed have no say, as their lines are not whole in the block.
TEST(PlainLinesTest, SpanTheWholeLinesAfterTheFirstLineFeedWhenTheyAllArePlain) {
    struct Case {
        const char* what;
        std::string block;
        size_t begin, end; // equal when none
    } cases[] = {
        {"no line feed", "abc", 0, 0},
        {"one line feed: no line begins and ends in the block", "abc\ndef", 0, 0},
        {"lines between the first and the last line feed", "ab\ncd\n\nef\ngh", 3, 9},
        {"characters beyond ASCII", "a\n\xC3\xA9t\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80\nz", 2, 16},
        {"what precedes the first line feed is not judged", "\xA9\r\0x\nab\ncd"s, 5, 7},
        {"nor what follows the last", "x\nab\n\r\0\xE2\x86"s, 2, 4},
        {"CRLF lines", "x\r\nab\r\ncd\r\n\r\nz", 3, 12},
        {"CRLF lines beyond ASCII", "x\n\xC3\xA9\r\nab\r\n\xE2\x86\x92\r\n", 2, 14},
        {"a carriage return not before a line feed", "x\nab\rc\ncd\n", 0, 0},
        {"the same beyond ASCII", "x\n\xC3\xA9\r\na\rb\ncd\n", 0, 0},
        {"a carriage return before another", "x\nab\r\r\ncd\n", 0, 0},
        {"a NUL byte", "x\na\0b\ncd\n"s, 0, 0},
        {"ill-formed UTF-8", "x\nab\xC3\ncd\n", 0, 0},
        {"a character cut by a line feed", "x\n\xE2\x86\n\x92\n", 0, 0},
    };
    for (const Case& c : cases) {
        const PlainLines plain = FindPlainLines(c.block.data(), c.block.size());
        // An empty range may sit at any offset, so both ends are turned into 0 before they are
        // compared with the table's 0, 0.
        EXPECT_EQ(plain.begin == plain.end ? 0 : plain.begin, c.begin) << c.what;
        EXPECT_EQ(plain.begin == plain.end ? 0 : plain.end, c.end) << c.what;
    }
}

TEST(PlainLinesTest, NoteEveryLineFeedTheyEndWith) {
    // Blocks of random lines, ASCII or not, LF or CRLF, long and short, so that line feeds fall at
    // every place of the sixteen-byte steps and before and after the first byte beyond ASCII.
    const std::vector<std::string> pieces = {
        "a", "0123456789abcdef", "\xC3\xA9", "\xE2\x86\x92", "\n", "\r\n", " "};
    SeededRandom random(99);
    for (int round = 0; round < 5000; ++round) {
        std::string block;
        for (uint32_t i = random.Below(120); i > 0; --i)
            block += pieces[random.Below(uint32_t(pieces.size()))];
        const PlainLines plain = FindPlainLines(block.data(), block.size());
        // Each piece is well-formed UTF-8 and has a carriage return only right before a line feed,
        // so everything between the first and last line feed is plain. Two simple searches are
        // then enough to work out the expected range.
        const size_t first = block.find('\n');
        const size_t last = block.rfind('\n');
        // With one line feed, `first` equals `last`. With two side by side, as in "a\n\nb", the
        // range would run from 2 to 2. Both count as empty, and then the values of begin and end
        // don't matter, just that they are equal. "\n\r\n" is not such a case: its range 1 to 2
        // holds the carriage return.
        if (first == std::string::npos || first + 1 >= last) {
            ASSERT_EQ(plain.begin, plain.end) << "round " << round;
            continue;
        }
        ASSERT_EQ(plain.begin, first + 1) << "round " << round;
        ASSERT_EQ(plain.end, last) << "round " << round;
        std::vector<uint32_t> expected;
        // The list of line feeds leaves out the first one but includes the last, although `end`
        // excludes it. For "a\nbb\nc\n" the range is 2 to 6 and the list is 4, 6, counted from the
        // start of the block.
        for (size_t at = first + 1; at <= last; ++at)
            if (block[at] == '\n')
                expected.push_back(uint32_t(at));
        ASSERT_EQ(plain.lineFeeds, expected) << "round " << round;
    }
}

TEST(LineAssemblerTest, DropsCarriageReturnsAndNulBytesWhereverTheyFall) {
    // The scans read sixteen bytes at a time: a dropped byte at every place of lines shorter and
    // longer than a few blocks, in a plain line, after a character beyond ASCII (the line's rest
    // is scanned again) and in a line completed across two feeds.
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (const char dropped : {'\r', '\0'}) {
                for (const std::string& before : {""s, "\xC3\xA9"s}) {
                    std::string line = before + std::string(length, 'a');
                    // Overwrites an 'a' and adds nothing, so the expected line is one byte
                    // shorter. With length 3, at 1 and '\r' the input "a\ra" must give "aa"; with
                    // length 1 the result is `before` alone, which may be empty.
                    line[before.size() + at] = dropped;
                    std::string expected = line;
                    expected.erase(before.size() + at, 1);
                    SCOPED_TRACE(testing::Message()
                                 << "byte " << int(dropped) << " at " << at << " of " << length
                                 << " after '" << before << "'");
                    ASSERT_EQ(FeedChunks({line + "\n"}), Lines{expected});
                    // Cutting after the first byte splits the two-byte character when there is
                    // one. Without it and with length 1, the second feed is the line feed alone.
                    ASSERT_EQ(FeedChunks({line.substr(0, 1), line.substr(1) + "\n"}),
                              Lines{expected});
                }
            }
        }
    }
}

TEST(LineAssemblerTest, ResetDropsThePartialLine) {
    LineAssembler assembler;
    EXPECT_EQ(FeedChunks(assembler, {"done\nhalf"}), Lines{"done"});
    assembler.Reset();
    EXPECT_EQ(assembler.Pending(), "");
    // If Reset had kept "half", this line would come out as "halfnew".
    EXPECT_EQ(FeedChunks(assembler, {"new\n"}), Lines{"new"});
}

TEST(LineAssemblerTest, LargeInputInBlocksEqualsOneFeed) {
    std::string input;
    for (int number = 0; input.size() < 1200000; ++number) {
        // Every third line has a character beyond ASCII and a CR LF end, so lines of both kinds
        // lie all along the input and around the block borders.
        input += "line " + std::to_string(number) + (number % 3 == 0 ? " \xC3\xA9\r\n" : "\n");
    }
    // Cuts the text to an exact size wherever that falls, which may leave a partial line. That is
    // why Pending() is compared below as well as the lines.
    input.resize(1200000);
    LineAssembler whole;
    const Lines expected = FeedChunks(whole, {input});

    std::vector<std::string> blocks;
    for (size_t offset = 0; offset < input.size(); offset += 500000) {
        blocks.push_back(input.substr(offset, 500000));
    }
    // 1,200,000 bytes make blocks of 500,000, 500,000 and 200,000. The check makes sure that the
    // comparison really covers borders between blocks.
    ASSERT_EQ(blocks.size(), 3u);
    LineAssembler blockwise;
    EXPECT_EQ(FeedChunks(blockwise, blocks), expected);
    EXPECT_EQ(blockwise.Pending(), whole.Pending());
}

TEST(LineAssemblerTest, FeedWhileStopsAfterTheRefusedLineAndLeavesTheRest) {
    // A partial line from an earlier feed, a CR LF line end, UTF-8, an empty line and a partial
    // line at the end.
    const std::string earlier = "zero\npar";
    // Its first four bytes finish "par" from the earlier feed. With two lines per call the calls
    // stop at offsets 13 and 19, and a third call takes "five" to the end at 23 without completing
    // a line.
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
                                                        // False on the line that reaches the limit. That
                                                        // line has been delivered and counts as used, so the
                                                        // next call must start after it and not repeat it.
                                                        return ++taken < linesPerCall;
                                                    });
            // The loop moves on by `used`, so a call that took nothing would make it run forever.
            // ASSERT leaves the test instead.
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

// One row of the cap table. `maxLineBytes` limits the bytes kept before any repair, and `cutLines`
// also counts a line that is still pending. `droppedBytes` counts text beyond the cap, but no
// carriage returns or NUL bytes, since these are dropped from any line.
struct CutCase {
    const char* name;
    size_t maxLineBytes;
    std::vector<std::string> chunks;
    Lines lines;
    std::string pending;
    uint64_t cutLines;
    uint64_t droppedBytes;
};

class LineCapTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(LineCapTest, CutsLinesLongerThanTheCap) {
    const CutCase& cutCase = GetParam();
    LineAssembler assembler(cutCase.maxLineBytes);
    EXPECT_EQ(FeedChunks(assembler, cutCase.chunks), cutCase.lines);
    EXPECT_EQ(assembler.Pending(), cutCase.pending);
    EXPECT_EQ(assembler.CutLines(), cutCase.cutLines);
    EXPECT_EQ(assembler.DroppedBytes(), cutCase.droppedBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineCapTest,
    ::testing::Values(
        CutCase{"ExactCap", 8, {"12345678\n"}, {"12345678"}, "", 0, 0},
        CutCase{"OneOver", 8, {"123456789\n"}, {"12345678"}, "", 1, 1},
        CutCase{"ExactCapAcrossFeeds", 8, {"1234", "5678", "\n"}, {"12345678"}, "", 0, 0},
        CutCase{"OneOverAcrossFeeds", 8, {"1234", "5678", "9\n"}, {"12345678"}, "", 1, 1},
        CutCase{"CutOverSeveralFeeds",
                8,
                {"1234", "5678", "9abc", "defg", "h\n"},
                {"12345678"},
                "",
                1,
                9},
        CutCase{"TwoByteCharacterOverTheCap", 8, {"1234567\xC3\xA9\n"}, {"1234567"}, "", 1, 2},
        CutCase{
            "CharacterOverTheCapAcrossFeeds", 8, {"1234567\xC3", "\xA9\n"}, {"1234567"}, "", 1, 2},
        CutCase{
            "ThreeByteCharacterCutAfterOne", 8, {"1234567\xE2\x82\xAC\n"}, {"1234567"}, "", 1, 3},
        CutCase{"ThreeByteCharacterCutAfterTwo", 8, {"123456\xE2\x82\xAC\n"}, {"123456"}, "", 1, 3},
        CutCase{
            "FourByteCharacterOverTheCap", 8, {"123456\xF0\x9F\x98\x80x\n"}, {"123456"}, "", 1, 5},
        CutCase{"CharacterEndingAtTheCapKept",
                8,
                {"12345\xE2\x82\xAC", "x\n"},
                {"12345\xE2\x82\xAC"},
                "",
                1,
                1},
        // Only a character the cut splits is taken off; an invalid byte at the cap is repaired.
        CutCase{"InvalidByteAtTheCapKept",
                8,
                {"1234567\xFFzz\n"},
                {"1234567" + kReplacement},
                "",
                1,
                2},
        CutCase{
            "CapSmallerThanACharacter", 2, {"\xF0\x9F\x98\x80", "x\nab\n"}, {"", "ab"}, "", 1, 5},
        CutCase{"CrAndNulNotCounted",
                8,
                {"12\r34\0"
                 "56\r78\r\n"s},
                {"12345678"},
                "",
                0,
                0},
        CutCase{"CrAndNulInTheDroppedPartNotCounted",
                4,
                {"1234\r5\r6\0"
                 "7\r\n"s},
                {"1234"},
                "",
                1,
                3},
        CutCase{"LineAfterACutLineIsWhole",
                4,
                {"123456\nab\n1234\n12345\n\n"},
                {"1234", "ab", "1234", "1234", ""},
                "",
                2,
                3},
        CutCase{"CrOnlyLineEndsKeepOnlyTheCap",
                8,
                {"line one\rline two\r", "line three\r"},
                {},
                "line one",
                1,
                18},
        CutCase{"PartialLineBeingCut", 4, {"ab", "cdef", "gh"}, {}, "abcd", 1, 4}),
    [](const ::testing::TestParamInfo<CutCase>& testCase) { return testCase.param.name; });

TEST(LineCapTest, EverySplitPointGivesTheSameCutLines) {
    // Lines of exactly eight bytes stand beside longer ones. "ab\r\0cdefgh" has ten bytes before
    // its line end but eight of text, so it is not cut.
    const std::string input = "short\r\n"
                              "12345678\n"
                              "1234567\xC3\xA9\n" +
                              "ab\r\0cdefgh\r\n"s +
                              "123456789abc\n"
                              "\xF0\x9F\x98\x80\xF0\x9F\x98\x80x\n"
                              "bad\xFF\xFF\xFF\xFFzz\n"
                              "tail-long";
    const Lines expected = {"short",
                            "12345678",
                            "1234567",
                            "abcdefgh",
                            "12345678",
                            "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                            "bad" + kReplacement + kReplacement + kReplacement + kReplacement +
                                "z"};
    ForEveryTwoSplits(input, [&](const std::vector<std::string>& parts, Judged judged) {
        LineAssembler assembler(8);
        ASSERT_EQ(FeedChunks(assembler, parts, judged), expected);
        ASSERT_EQ(assembler.Pending(), "tail-lon");
        // The five are the line with C3 A9 (2 bytes dropped), "123456789abc" (4), the two emoji
        // with x (1), the "bad" line (1) and the pending "tail-long" (1), 9 bytes in all. No split
        // may count a line twice or miss a byte.
        ASSERT_EQ(assembler.CutLines(), 5u);
        ASSERT_EQ(assembler.DroppedBytes(), 9u);
    });
}

TEST(LineCapTest, LineFeedlessInputStaysWithinTheCap) {
    // A log with CR-only line ends is one line that never ends.
    constexpr size_t kCap = 1024;
    LineAssembler assembler(kCap);
    std::string block;
    while (block.size() < 65536) {
        block += "a line that ends in a carriage return only\r";
    }
    uint64_t textBytes = 0;
    for (int count = 0; count < 160; ++count) {
        // The block has no line feed, so a call of this callback is itself the failure.
        assembler.Feed(block.data(), block.size(), [](std::string_view) { ADD_FAILURE(); });
        // Adds up the text alone, as carriage returns don't count as dropped. A block is 1525
        // repeats of 43 bytes, of which 42 are text: 64,050 bytes, or 10,248,000 over the 160
        // feeds, and all but the 1024 kept must be reported as dropped.
        textBytes +=
            block.size() - static_cast<size_t>(std::count(block.begin(), block.end(), '\r'));
        // Checked after each feed, so a buffer that grew for a moment beyond the feed and was
        // trimmed at the end of the test would still be noticed. The bound leaves room for more
        // than one buffer and for spare capacity.
        ASSERT_LE(assembler.CapacityBytes(), 4 * kCap);
    }
    EXPECT_EQ(assembler.Pending().size(), kCap);
    EXPECT_EQ(assembler.CutLines(), 1u);
    EXPECT_EQ(assembler.DroppedBytes(), textBytes - kCap);
}

TEST(LineCapTest, DefaultCapIs64MiB) {
    constexpr size_t kCap = size_t{64} << 20;
    LineAssembler assembler;
    const std::string block(1 << 20, 'a');
    // The condition is <=, so 65 blocks of 1 MiB are fed, one more than the cap holds. That extra
    // block is the whole of DroppedBytes below.
    for (size_t fed = 0; fed <= kCap; fed += block.size()) {
        assembler.Feed(block.data(), block.size(), [](std::string_view) { ADD_FAILURE(); });
    }
    EXPECT_EQ(assembler.Pending().size(), kCap);
    size_t length = 0;
    bool allA = false;
    assembler.Feed("\nnext\n", 6, [&](std::string_view line) {
        // A length of 0 marks the first call, which is the cut line. Just its size and whether it
        // is all 'a' are kept, which avoids a copy of 64 MiB and a failure message of that size.
        if (length == 0) {
            length = line.size();
            allA = line.find_first_not_of('a') == std::string_view::npos;
        } else {
            EXPECT_EQ(line, "next");
        }
    });
    EXPECT_EQ(length, kCap);
    EXPECT_TRUE(allA);
    EXPECT_EQ(assembler.CutLines(), 1u);
    EXPECT_EQ(assembler.DroppedBytes(), block.size());
    // The cut line was far above the size of lines whose memory is kept.
    EXPECT_LT(assembler.CapacityBytes(), 1024u);
}

TEST(LineCapTest, ResetEndsTheCutButKeepsTheCounts) {
    LineAssembler assembler(4);
    EXPECT_EQ(FeedChunks(assembler, {"123456"}), Lines{});
    assembler.Reset();
    EXPECT_EQ(assembler.Pending(), "");
    // The earlier cut must be over here, or these bytes would be dropped as more of the same long
    // line. The 2 dropped bytes were counted while "123456" was still pending, and Reset leaves
    // them counted.
    EXPECT_EQ(FeedChunks(assembler, {"xy", "z\n"}), Lines{"xyz"});
    EXPECT_EQ(assembler.CutLines(), 1u);
    EXPECT_EQ(assembler.DroppedBytes(), 2u);
}

TEST(LineCapTest, FeedWhileStopsAndGoesOnAcrossCutLines) {
    // The partial line from the earlier feed is already being cut when the input comes.
    const std::string earlier = "zero\n0123456";
    // With a cap of 4, "789" belongs to the line already being cut and must be dropped although it
    // comes in a later call. The "\r\n" line is empty and is still delivered.
    const std::string input = "789\nxy\nlonglonglong\n\r\nz\ntail-too-long";
    const Lines expected = {"zero", "0123", "xy", "long", "", "z"};
    for (int linesPerCall = 1; linesPerCall <= 3; ++linesPerCall) {
        SCOPED_TRACE(std::to_string(linesPerCall) + " lines per call");
        LineAssembler assembler(4);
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
            offset += used;
            if (offset < input.size()) {
                EXPECT_EQ(input[offset - 1], '\n');
            }
        }
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(assembler.Pending(), "tail");
        EXPECT_EQ(assembler.CutLines(), 3u);
        // "0123456789" loses 6 bytes, 3 of them in the earlier feed, "longlonglong" loses 8 and
        // the pending "tail-too-long" 9. Stopping between lines must not change these sums.
        EXPECT_EQ(assembler.DroppedBytes(), 6u + 8u + 9u);
    }
}

TEST(LineAssemblerTest, PlainLinesAreHandedOverInPlaceAgainAfterAPartialLine) {
    // The view of a plain line points into the fed bytes: no copy. What came before it may have
    // gone through the assembler's buffers, but that must not last.
    struct Case {
        const char* name;
        std::vector<std::string> before;
        bool reset;
    };
    const Case cases[] = {
        {"JoinedLine", {"par", "tial\n"}, false},
        {"CutLine", {"123456789\n"}, false},
        {"CutPartialLine", {"12", "3456789", "\n"}, false},
        {"ResetPartialLine", {"partial"}, true},
        {"ResetCutLine", {"123456789"}, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The cap of 8 is what makes the nine digits in `before` a cut line, while "partial" with
        // seven bytes stays below it.
        LineAssembler assembler(8);
        FeedChunks(assembler, testCase.before);
        if (testCase.reset) {
            assembler.Reset();
        }
        const std::string chunk = "plain\nplain\n";
        int count = 0;
        assembler.Feed(chunk.data(), chunk.size(), [&](std::string_view line) {
            EXPECT_EQ(line, "plain");
            // "plain\n" is six bytes long, so line number `count` starts at 6 * count. Comparing
            // addresses shows that the view lies in the chunk itself, which equal text could not.
            EXPECT_EQ(line.data(), chunk.data() + 6 * count);
            ++count;
        });
        EXPECT_EQ(count, 2);
    }
}

struct CapacityCase {
    const char* name;
    std::string line; // fed in two halves, so that it is joined in the assembler's buffers
    bool givenBack;
};

TEST(LineAssemblerCapacityTest, BuffersGiveBackTheMemoryOfLinesLongerThan1MiB) {
    constexpr size_t kMiB = size_t{1} << 20;
    // The size that counts is that of the finished line. Half a MiB of FF bytes grows to 1.5 MiB
    // when repaired and is over the limit, while 1 MiB of text with three carriage returns is
    // exactly 1 MiB once they are dropped and is not.
    const CapacityCase cases[] = {
        {"Exactly1MiB", std::string(kMiB, 'a'), false},
        {"OneByteOver1MiB", std::string(kMiB + 1, 'a'), true},
        {"Over1MiBOnlyWhenRepaired", std::string(kMiB / 2, '\xFF'), true},
        {"Over1MiBBeforeCarriageReturnsAreDropped", std::string(kMiB, 'a') + "\r\r\r", false},
    };
    for (const CapacityCase& capacityCase : cases) {
        SCOPED_TRACE(capacityCase.name);
        LineAssembler assembler;
        const std::string& line = capacityCase.line;
        const size_t half = line.size() / 2;
        assembler.Feed(line.data(), half, [](std::string_view) { ADD_FAILURE(); });
        assembler.Feed(line.data() + half, line.size() - half, [](std::string_view) {});
        // A small line that needs the buffers comes in the same feed, after the long one.
        Lines lines;
        // The first byte completes the long line. "a\rb" can't be handed over in place because of
        // the carriage return inside it, so the buffers are used once more right after the long
        // line, and the memory is measured after that.
        assembler.Feed("\na\rb\n", 5, [&](std::string_view got) { lines.emplace_back(got); });
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_GE(lines[0].size(), kMiB);
        EXPECT_EQ(lines[1], "ab");
        if (capacityCase.givenBack) {
            EXPECT_LT(assembler.CapacityBytes(), 1024u);
        } else {
            EXPECT_GE(assembler.CapacityBytes(), kMiB);
        }
    }
}

TEST(LineAssemblerCapacityTest, SmallLinesKeepTheBuffers) {
    LineAssembler assembler;
    const std::string big(200000, 'b');
    FeedChunks(assembler, {big, big, "\n"});
    // The 400,000-byte line was joined in the buffers and is below 1 MiB, so its memory is
    // expected to stay.
    const size_t capacity = assembler.CapacityBytes();
    EXPECT_GE(capacity, 2 * big.size());
    // Lines that need the buffers: joined across feeds, with a carriage return inside, repaired.
    for (int count = 0; count < 100; ++count) {
        EXPECT_EQ(FeedChunks(assembler, {"joined ", "line\n", "a\rb\n", "caf\xE9\n"}),
                  (Lines{"joined line", "ab", "caf" + kReplacement}));
    }
    // Equal, not just at least: the small lines must neither give the memory back nor make the
    // buffers grow.
    EXPECT_EQ(assembler.CapacityBytes(), capacity);
}

TEST(LineAssemblerCapacityTest, ResetGivesBackTheMemoryOfThePartialLine) {
    LineAssembler assembler;
    const std::string big(3 << 20, 'b');
    FeedChunks(assembler, {big});
    EXPECT_GE(assembler.CapacityBytes(), big.size());
    assembler.Reset();
    // Three MiB were pending without ever becoming a line, so here the memory has to go back
    // through Reset and not through the end of a long line.
    EXPECT_LT(assembler.CapacityBytes(), 1024u);
    EXPECT_EQ(FeedChunks(assembler, {"a", "b\n"}), Lines{"ab"});
}

// `valid` is the text after repair. It equals `bytes` exactly where the input is already
// well-formed, so one table serves both the repair and the validity check.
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
        // The same table through the assembler. None of its inputs holds a CR, LF or NUL, so
        // repair is the sole change a line goes through. A sequence cut off at the end of `bytes`
        // is now followed by the line feed, which must not be taken as part of it.
        EXPECT_EQ(FeedChunks({"x" + utf8Case.bytes + "\n"}), Lines{"x" + utf8Case.valid});
    }
}

TEST(Utf8Test, IsAsciiFindsAByteAbove127AnywhereInTheText) {
    EXPECT_TRUE(IsAscii(""));
    const char controls[] = "\x7f\x01 plain text of more than eight bytes, and NUL";
    // sizeof takes in the literal's closing NUL, so the view ends in a NUL byte and has 7F, the
    // highest ASCII value, at its front.
    EXPECT_TRUE(IsAscii(std::string_view(controls, sizeof controls)));
    // Every position of texts short and long enough for each way the scan takes its bytes.
    for (const size_t length : {1, 7, 8, 9, 21, 40, 41, 75}) {
        const std::string plain(length, 'a');
        EXPECT_TRUE(IsAscii(plain)) << length;
        for (size_t at = 0; at < length; ++at) {
            // The lowest and the highest byte above 127 and one between them. The scan has to go
            // by the top bit alone, whether or not the byte could occur in UTF-8.
            for (const char byte : {'\x80', '\xc3', '\xff'}) {
                std::string text = plain;
                text[at] = byte;
                // char may be signed, and '\x80' would then print as -128; the cast to unsigned
                // char makes it 128.
                EXPECT_FALSE(IsAscii(text)) << "byte " << int(static_cast<unsigned char>(byte))
                                            << " at " << at << " of " << length;
            }
        }
    }
}

} // namespace
