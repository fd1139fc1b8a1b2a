/*
 * Checks how log rows are counted into bars of time, by level and with the first row of each bar.
 * TimeHistogram is handed times directly, while LogHistogram is handed the text of rows, settles
 * each row's time from its timestamp, the row before or the reading time last set, and counts it
 * in the histogram that Histogram() returns. The tests add rows, ask Bars() for at most a given
 * number of bars, and compare the bars' size, start, counts and first rows. Times are mostly
 * offsets from kSix, a whole UTC hour, so the expected starts can be written out exactly. Each
 * test builds its own histogram, so none depends on another.
 */
#include "core/time_histogram.h"

#include "tests/seeded_random.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// 2027-01-03 06:00:00 UTC.
constexpr int64_t kSix = 1798956000000;

// Summing over the whole view shows that no row was lost or counted twice when buckets were merged
// into bars.
uint32_t TotalOf(const HistogramBars& view) {
    uint32_t total = 0;
    for (const TimeBucket& bar : view.bars)
        total += bar.Total();
    return total;
}

// The rows fall at 0.1, 0.9, 2.5 and 2.999 s, so seconds 0 and 2 hold two each. Second 1 still
// gets a bar, with no rows and kNoRow as its first, so that a bar's index gives its time. The view
// starts on the whole second, not at the first row's 100 ms.
TEST(TimeHistogramTest, CountsRowsPerSecondByLevel) {
    TimeHistogram histogram;
    EXPECT_TRUE(histogram.Empty());
    EXPECT_TRUE(histogram.Bars(100).bars.empty());
    histogram.Add(kSix + 100, RowLevel::None, 0);
    histogram.Add(kSix + 900, RowLevel::Error, 1);
    histogram.Add(kSix + 2500, RowLevel::Warning, 2);
    histogram.Add(kSix + 2999, RowLevel::None, 3);
    const HistogramBars view = histogram.Bars(100);
    EXPECT_EQ(view.bucketMs, kSecondMs);
    EXPECT_EQ(view.startMs, kSix);
    ASSERT_EQ(view.bars.size(), 3u);
    EXPECT_EQ(view.bars[0].Count(RowLevel::None), 1u);
    EXPECT_EQ(view.bars[0].Count(RowLevel::Error), 1u);
    EXPECT_EQ(view.bars[0].firstRow, 0u);
    EXPECT_EQ(view.bars[1].Total(), 0u);
    EXPECT_EQ(view.bars[1].firstRow, TimeBucket::kNoRow);
    EXPECT_EQ(view.bars[2].Count(RowLevel::Warning), 1u);
    EXPECT_EQ(view.bars[2].Count(RowLevel::None), 1u);
    EXPECT_EQ(view.bars[2].firstRow, 2u);
}

// The bars' size is the least of the sizes that fits the span into the bars there are room for.
struct SpanCase {
    // Distance from the first row to the last. Both ends need a bar, so 59 s takes 60 bars of a
    // second and 60 s takes 61.
    int64_t spanMs;
    size_t maxBars;
    int64_t bucketMs;
};

class BucketSizeTest : public testing::TestWithParam<SpanCase> {};

TEST_P(BucketSizeTest, FitsTheSpanIntoTheBars) {
    TimeHistogram histogram;
    histogram.Add(kSix, RowLevel::None, 0);
    histogram.Add(kSix + GetParam().spanMs, RowLevel::None, 1);
    const HistogramBars view = histogram.Bars(GetParam().maxBars);
    EXPECT_EQ(view.bucketMs, GetParam().bucketMs);
    EXPECT_LE(view.bars.size(), GetParam().maxBars);
    EXPECT_EQ(TotalOf(view), 2u);
}

// With 60 bars, a span of 60 s no longer fits bars of a second and moves to 5 s, which needs 13.
// Ten minutes in 30 bars takes 30 s, giving 21. Two days in 200 bars takes 15 minutes, giving 193.
// A span of 0 still has one bar, which holds both rows.
INSTANTIATE_TEST_SUITE_P(Spans, BucketSizeTest,
                         testing::Values(SpanCase{0, 1, kSecondMs},
                                         SpanCase{59 * kSecondMs, 60, kSecondMs},
                                         SpanCase{60 * kSecondMs, 60, 5 * kSecondMs},
                                         SpanCase{10 * kMinuteMs, 300, 5 * kSecondMs},
                                         SpanCase{10 * kMinuteMs, 30, 30 * kSecondMs},
                                         SpanCase{3 * kHourMs, 300, kMinuteMs},
                                         SpanCase{3 * kHourMs, 10, 30 * kMinuteMs},
                                         SpanCase{2 * kDayMs, 200, 15 * kMinuteMs},
                                         SpanCase{2 * kDayMs, 10, 6 * kHourMs},
                                         SpanCase{30 * kDayMs, 100, 12 * kHourMs},
                                         SpanCase{400 * kDayMs, 300, 2 * kDayMs}));

// A span beyond the buckets kept merges them into larger ones, keeping every count and the
// first row of each, whichever order the times come in.
TEST(TimeHistogramTest, MergesBucketsAsTheSpanGrows) {
    TimeHistogram histogram;
    // A row every 10 s for 20 hours: 7,200 rows, beyond the buckets of a second (4,096).
    const int rows = 7200;
    // Levels repeat every three rows and an hour holds 360 rows, a multiple of three, so each hour
    // gets 120 rows of each level.
    for (int row = 0; row < rows; ++row)
        histogram.Add(kSix + int64_t(row) * 10 * kSecondMs, RowLevel(row % 3), uint32_t(row));
    // The last row is 71,990 s after the first; spread over 4,096 buckets that needs more than 17
    // s each. At 30 s the rows take 2,400 buckets.
    EXPECT_EQ(histogram.BucketMs(), 30 * kSecondMs);
    // Twenty hours fit 24 bars by the hour, whereas half hours would need 40, so the kept buckets
    // are merged once more for the view.
    const HistogramBars hours = histogram.Bars(24);
    EXPECT_EQ(hours.bucketMs, kHourMs);
    ASSERT_EQ(hours.bars.size(), 20u);
    for (size_t hour = 0; hour < 20; ++hour) {
        EXPECT_EQ(hours.bars[hour].Total(), 360u) << hour;
        EXPECT_EQ(hours.bars[hour].Count(RowLevel::Error), 120u) << hour;
        EXPECT_EQ(hours.bars[hour].firstRow, hour * 360) << hour;
    }
}

TEST(TimeHistogramTest, TakesTimesOutOfOrder) {
    // The same rows, with their times shuffled: each bucket's count and least row as an ordered
    // count gives them.
    SeededRandom random(24);
    std::map<int64_t, std::pair<uint32_t, uint32_t>> expected; // minute: count, least row
    TimeHistogram histogram;
    for (uint32_t row = 0; row < 20000; ++row) {
        // Within three days either side, reaching back before the first row's time.
        const int64_t ms =
            kSix - 3 * kDayMs + int64_t(random.Below(6 * 86400)) * kSecondMs + random.Below(1000);
        histogram.Add(ms, RowLevel::None, row);
        // The key is the number of whole hours since three days before kSix. It is never negative,
        // so the division always rounds down. Rows are added in rising order, so the row stored
        // with an hour's first entry is already its least and later rows only raise the count.
        auto [place, added] = expected.try_emplace((ms - kSix + 3 * kDayMs) / kHourMs, 1, row);
        if (!added)
            ++place->second.first;
    }
    const HistogramBars view = histogram.Bars(200);
    ASSERT_EQ(view.bucketMs, kHourMs);
    // Turns the view's start into the same hour number as the map's keys, so that bar i matches
    // key firstHour + i even if the earliest hours drew no rows.
    const int64_t firstHour = (view.startMs - kSix + 3 * kDayMs) / kHourMs;
    for (size_t bar = 0; bar < view.bars.size(); ++bar) {
        const auto found = expected.find(firstHour + int64_t(bar));
        if (found == expected.end()) {
            EXPECT_EQ(view.bars[bar].Total(), 0u);
            continue;
        }
        EXPECT_EQ(view.bars[bar].Total(), found->second.first) << bar;
        EXPECT_EQ(view.bars[bar].firstRow, found->second.second) << bar;
    }
    // The loop visits only the bars in the view, so an expected hour that had no bar would pass
    // unnoticed there; the total catches it.
    EXPECT_EQ(TotalOf(view), 20000u);
}

// Each row is a second earlier than the one before, so the span grows only downwards. Its 3,000
// seconds fit the 4,096 buckets, so the size must stay at one second. The oldest bar comes first
// and holds the row added last, 2999.
TEST(TimeHistogramTest, KeepsRoomBelowForALogWrittenNewestFirst) {
    TimeHistogram histogram;
    for (uint32_t row = 0; row < 3000; ++row)
        histogram.Add(kSix - int64_t(row) * kSecondMs, RowLevel::None, row);
    EXPECT_EQ(histogram.BucketMs(), kSecondMs);
    const HistogramBars view = histogram.Bars(4096);
    ASSERT_EQ(view.bars.size(), 3000u);
    EXPECT_EQ(view.startMs, kSix - 2999 * kSecondMs);
    EXPECT_EQ(view.bars.front().firstRow, 2999u);
    EXPECT_EQ(view.bars.back().firstRow, 0u);
}

// In local time the rows are at 07:00 and 12:30, which takes the six hours from 07:00 to 12:00.
// Hours aligned on UTC would run from 05:00 to 11:00, seven bars, and would not fit the six asked
// for.
TEST(TimeHistogramTest, AlignsBucketsOnLocalTime) {
    // An hour's bucket begins on the local hour: 05:30 UTC is 07:00 in a zone of +01:30.
    TimeHistogram histogram(5400);
    histogram.Add(kSix - 30 * kMinuteMs + 10, RowLevel::None, 0);
    histogram.Add(kSix + 5 * kHourMs, RowLevel::None, 1);
    const HistogramBars view = histogram.Bars(6);
    ASSERT_EQ(view.bucketMs, kHourMs);
    EXPECT_EQ(view.startMs, kSix - 30 * kMinuteMs);
}

// The two rows 300 days apart force large buckets. After Clear the size must be back to a second,
// and neither the old errors nor the old first row may show up in the new bar.
TEST(TimeHistogramTest, ClearForgetsEverything) {
    TimeHistogram histogram;
    histogram.Add(kSix, RowLevel::Error, 5);
    histogram.Add(kSix + 300 * kDayMs, RowLevel::Error, 6);
    histogram.Clear();
    EXPECT_TRUE(histogram.Empty());
    histogram.Add(kSix, RowLevel::None, 0);
    const HistogramBars view = histogram.Bars(100);
    EXPECT_EQ(view.bucketMs, kSecondMs);
    ASSERT_EQ(view.bars.size(), 1u);
    EXPECT_EQ(view.bars[0].Count(RowLevel::Error), 0u);
    EXPECT_EQ(view.bars[0].firstRow, 0u);
}

constexpr RowLevel kPlain = RowLevel::None;
constexpr RowLevel kError = RowLevel::Error;
constexpr RowLevel kWarning = RowLevel::Warning;

// The offset of 0 makes a timestamp without a zone count as UTC.
TimestampContext ReadAt(int64_t ms) {
    return TimestampContext::At(ms, 0);
}

// The rows of a file of known times: 3 lines in minute 1, 5 in minute 2, none in minute 3, 2 in
// minute 4, with a stack trace's lines that belong to the line before.
TEST(LogHistogramTest, CountsTheRowsOfEachMinute) {
    LogHistogram histogram;
    // The reading time is a day after the rows, so a row that wrongly took it would stretch the
    // span far beyond the four minutes expected.
    histogram.SetContext(ReadAt(kSix + kDayMs));
    const std::vector<std::pair<std::string, RowLevel>> rows = {
        {"2027-01-03T06:01:00.100Z INFO start", kPlain},
        {"2027-01-03T06:01:00.200Z INFO same second", kPlain},
        {"2027-01-03T06:01:59.999Z WARN slow", kWarning},
        {"2027-01-03T06:02:00.000Z ERROR failed", kError},
        {"java.lang.IllegalStateException: boom", kError},
        {"\tat com.example.Main.run(Main.java:10)", kError},
        {"2027-01-03T06:02:30.000Z INFO retry", kPlain},
        {"2027-01-03T06:02:59.000Z INFO ok", kPlain},
        {"2027-01-03T06:04:00.000Z INFO later", kPlain},
        {"2027-01-03T06:04:01.000Z INFO done", kPlain},
    };
    for (size_t row = 0; row < rows.size(); ++row)
        histogram.AddRow(uint32_t(row), rows[row].first, rows[row].second);
    EXPECT_EQ(histogram.Rows(), rows.size());
    const HistogramBars view = histogram.Histogram().Bars(4);
    ASSERT_EQ(view.bucketMs, kMinuteMs);
    EXPECT_EQ(view.startMs, kSix + kMinuteMs);
    ASSERT_EQ(view.bars.size(), 4u);
    // Rows 4 and 5 have no timestamp and take the time of row 3, 06:02:00. That brings minute 2 to
    // five rows, three of them errors.
    const uint32_t totals[] = {3, 5, 0, 2};
    const uint32_t firstRows[] = {0, 3, TimeBucket::kNoRow, 8};
    for (size_t minute = 0; minute < 4; ++minute) {
        EXPECT_EQ(view.bars[minute].Total(), totals[minute]) << minute;
        EXPECT_EQ(view.bars[minute].firstRow, firstRows[minute]) << minute;
    }
    EXPECT_EQ(view.bars[0].Count(RowLevel::Warning), 1u);
    EXPECT_EQ(view.bars[1].Count(RowLevel::Error), 3u);
}

// Rows a second apart share the minute of the row before and are told their own second from
// its digits; a row of another minute or hour is parsed.
TEST(LogHistogramTest, ReadsTheSecondsOfRowsOfTheSameMinute) {
    LogHistogram histogram;
    histogram.SetContext(ReadAt(kSix + kDayMs));
    char label[64];
    for (int second = 0; second < 150; ++second) {
        // The rows run from 06:00:00 to 06:02:29, crossing a minute at rows 60 and 120. The
        // milliseconds vary too and fall from 994 to 1 at row 143, which must not affect the
        // second a row is counted in.
        std::snprintf(label, sizeof label, "2027-01-03T06:%02d:%02d.%03dZ row", second / 60,
                      second % 60, second * 7 % 1000);
        histogram.AddRow(uint32_t(second), label, kPlain);
    }
    const HistogramBars view = histogram.Histogram().Bars(TimeHistogram::kCapacity);
    ASSERT_EQ(view.bucketMs, kSecondMs);
    EXPECT_EQ(view.startMs, kSix);
    ASSERT_EQ(view.bars.size(), 150u);
    for (size_t second = 0; second < 150; ++second) {
        EXPECT_EQ(view.bars[second].Total(), 1u) << second;
        EXPECT_EQ(view.bars[second].firstRow, second) << second;
    }
}

// A row whose start matches the row before's up to the second but not its zone, or whose
// timestamp runs on, is parsed afresh, not taken for the same second.
TEST(LogHistogramTest, ParsesARowWhoseTimestampDiffersBeyondTheSecond) {
    LogHistogram histogram;
    histogram.SetContext(ReadAt(kSix + kDayMs));
    histogram.AddRow(0, "2027-01-03T06:00:00.100+00:00 a", kPlain);
    histogram.AddRow(1, "2027-01-03T06:00:00.200+01:00 b", kPlain);
    histogram.AddRow(2, "2027-01-03T06:00:00", kPlain);
    histogram.AddRow(3, "2027-01-03T06:00:00Z", kPlain);
    const HistogramBars view = histogram.Histogram().Bars(100);
    // Row 1 is 05:00 UTC because of its +01:00, while the other three are 06:00 UTC. That hour
    // takes 61 bars of a minute, since 30 s would need 121 and only 100 are allowed.
    ASSERT_EQ(view.bucketMs, kMinuteMs);
    EXPECT_EQ(view.startMs, kSix - kHourMs);
    ASSERT_EQ(view.bars.size(), 61u);
    EXPECT_EQ(view.bars.front().Total(), 1u);
    EXPECT_EQ(view.bars.front().firstRow, 1u);
    EXPECT_EQ(view.bars.back().Total(), 3u);
}

TEST(LogHistogramTest, RowsBeforeAnyReadingTimeArriveNow) {
    // A script logs rows as it starts, before any line is read.
    const int64_t before = TimestampContext::Now().nowMs;
    LogHistogram histogram;
    histogram.AddRow(0, "a row of the script's start", kPlain);
    const HistogramBars view = histogram.Histogram().Bars(100);
    ASSERT_EQ(view.bars.size(), 1u);
    // The bar begins on a whole second, so the time taken beforehand is rounded down before
    // comparing.
    EXPECT_GE(view.startMs, before / kSecondMs * kSecondMs);
    EXPECT_LE(view.startMs, TimestampContext::Now().nowMs);
}

TEST(LogHistogramTest, RowsWithoutTimestampsTakeTheTimeTheyArrived) {
    LogHistogram histogram;
    histogram.SetContext(ReadAt(kSix));
    histogram.AddRow(0, "no time here", kPlain);
    histogram.AddRow(1, "none here either", kError);
    // No row so far had a timestamp to pass on, so the third row takes the new reading time and
    // lands 10 s later, in the eleventh bar.
    histogram.SetContext(ReadAt(kSix + 10 * kSecondMs));
    histogram.AddRow(2, "a third", kPlain);
    HistogramBars view = histogram.Histogram().Bars(100);
    ASSERT_EQ(view.bars.size(), 11u);
    EXPECT_EQ(view.startMs, kSix);
    EXPECT_EQ(view.bars.front().Total(), 2u);
    EXPECT_EQ(view.bars.front().Count(RowLevel::Error), 1u);
    EXPECT_EQ(view.bars.back().firstRow, 2u);

    // Clear drops the rows and their count, yet the next row lands at kSix + 10 s without another
    // SetContext.
    histogram.Clear();
    EXPECT_EQ(histogram.Rows(), 0u);
    EXPECT_TRUE(histogram.Histogram().Empty());
    histogram.AddRow(0, "after the clear", kWarning);
    view = histogram.Histogram().Bars(100);
    ASSERT_EQ(view.bars.size(), 1u);
    EXPECT_EQ(view.startMs, kSix + 10 * kSecondMs);
    EXPECT_EQ(view.bars[0].Count(RowLevel::Warning), 1u);
}

} // namespace
