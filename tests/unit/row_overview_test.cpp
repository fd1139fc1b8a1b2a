// The overview strip's summaries: which rows a pixel row stands for, the error and warning marks
// across the merges of the buckets, and the marks of found rows.
#include "core/row_overview.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr RowColours kErrorColours{RowColours::kSet | 0xffffff, RowColours::kSet | 0xa01010};
constexpr RowColours kWarningColours{RowColours::kSet | 0xffd24a, 0};
constexpr RowColours kPlainColours{RowColours::kSet | 0xffffff, 0};
// Green text: a colour that is no level, between the rows that are, so that the level of the
// row before is never the answer by chance.
constexpr RowColours kGreenColours{RowColours::kSet | 0x00ff00, 0};

// `count` rows, plain or green by turns, but those named in `levels`.
void AppendRows(Rows& rows, size_t count, const std::map<size_t, RowLevel>& levels) {
    const size_t first = rows.LogRowCount();
    for (size_t row = first; row < first + count; ++row) {
        const auto level = levels.find(row);
        RowColours colours = row % 2 ? kGreenColours : kPlainColours;
        if (level != levels.end())
            colours = level->second == RowLevel::Error ? kErrorColours : kWarningColours;
        rows.AppendLogRow("row " + std::to_string(row), std::nullopt, colours);
    }
}

// Counts the rows added since the last count, each by the level of its colours.
void CatchUp(RowOverview& overview, const Rows& rows) {
    for (size_t row = overview.RowCount(); row < rows.LogRowCount(); ++row)
        overview.Add(LevelOfColours(rows.LogRowColours(row)));
}

std::set<size_t> PixelsWith(const std::vector<uint8_t>& marks, uint8_t mark) {
    std::set<size_t> pixels;
    for (size_t pixel = 0; pixel < marks.size(); ++pixel)
        if (marks[pixel] & mark)
            pixels.insert(pixel);
    return pixels;
}

// The pixels a row with `mark` must mark, and the pixels a mark may fall on: its own, and one
// either side, where the row's bucket reaches into the neighbouring pixel.
void ExpectMarksAt(const std::vector<uint8_t>& marks, uint8_t mark, size_t rowCount,
                   const std::vector<size_t>& markedRows) {
    std::set<size_t> near;
    for (size_t row : markedRows) {
        const PixelSpan span = PixelsOfRow(row, marks.size(), rowCount);
        for (size_t pixel = span.first; pixel <= span.last; ++pixel) {
            EXPECT_TRUE(marks[pixel] & mark) << "row " << row << " at pixel " << pixel;
            near.insert(pixel);
        }
        near.insert(span.first == 0 ? 0 : span.first - 1);
        near.insert(span.last + 1);
    }
    for (size_t pixel : PixelsWith(marks, mark))
        EXPECT_TRUE(near.count(pixel)) << "a stray mark at pixel " << pixel;
}

struct SizeCase {
    size_t pixels;
    size_t rowCount;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.rowCount << " rows on " << c.pixels << " pixels";
}

class PixelRowsTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PixelRowsTest, PixelsCoverEveryRowInOrderAndEachRowFindsItsPixels) {
    const auto [pixels, rowCount] = GetParam();
    size_t nextRow = 0;
    for (size_t pixel = 0; pixel < pixels; ++pixel) {
        const PixelRows rows = RowsOfPixel(pixel, pixels, rowCount);
        ASSERT_LT(rows.first, rows.end) << "pixel " << pixel;
        // In order and without a gap: the same row again (a row taller than a pixel) or the next.
        ASSERT_TRUE(rows.first == nextRow || rows.first + 1 == nextRow) << "pixel " << pixel;
        nextRow = rows.end;
        for (size_t row = rows.first; row < rows.end; ++row) {
            const PixelSpan span = PixelsOfRow(row, pixels, rowCount);
            ASSERT_LE(span.first, pixel) << "row " << row;
            ASSERT_GE(span.last, pixel) << "row " << row;
        }
    }
    EXPECT_EQ(nextRow, rowCount);
    EXPECT_EQ(PixelsOfRow(0, pixels, rowCount).first, 0u);
    EXPECT_EQ(PixelsOfRow(rowCount - 1, pixels, rowCount).last, pixels - 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelRowsTest,
                         testing::Values(SizeCase{10, 1}, SizeCase{10, 3}, SizeCase{7, 7},
                                         SizeCase{2, 3}, SizeCase{600, 599}, SizeCase{600, 601},
                                         SizeCase{700, 10'000'000}, SizeCase{3, 1000}));

TEST(PixelRowsTest, NoRowsOrNoPixelsStandForNothing) {
    EXPECT_EQ(RowsOfPixel(0, 10, 0).end, 0u);
    EXPECT_EQ(RowsOfPixel(0, 0, 10).end, 0u);
}

class RowOverviewTest : public testing::TestWithParam<SizeCase> {};

// Errors and warnings at the first row, the last one and between them, in logs of every size
// from one row to many merges of the buckets.
TEST_P(RowOverviewTest, MarksErrorsAndWarningsAtTheirRows) {
    const auto [pixels, rowCount] = GetParam();
    std::vector<size_t> errors = {0, rowCount - 1};
    std::vector<size_t> warnings;
    std::map<size_t, RowLevel> levels = {{0, RowLevel::Error}, {rowCount - 1, RowLevel::Error}};
    if (rowCount > 4) {
        errors.push_back(rowCount / 3);
        warnings = {rowCount / 2, rowCount / 2 + 1};
        levels.insert({{rowCount / 3, RowLevel::Error},
                       {rowCount / 2, RowLevel::Warning},
                       {rowCount / 2 + 1, RowLevel::Warning}});
    }
    Rows rows;
    RowOverview overview;
    // Counted in steps, as rows arrive between the views' updates.
    AppendRows(rows, rowCount / 2, levels);
    CatchUp(overview, rows);
    AppendRows(rows, rowCount - rowCount / 2, levels);
    CatchUp(overview, rows);

    ASSERT_EQ(overview.RowCount(), rowCount);
    EXPECT_LE(overview.RowsPerBucket() * RowOverview::kBuckets,
              2 * std::max<size_t>(rowCount, RowOverview::kBuckets));
    std::vector<uint8_t> marks(pixels, 0);
    overview.MarkLevels(marks);
    ExpectMarksAt(marks, kErrorMark, rowCount, errors);
    ExpectMarksAt(marks, kWarningMark, rowCount, warnings);
    EXPECT_EQ(PixelsWith(marks, kMatchMark).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RowOverviewTest,
    testing::Values(SizeCase{500, 1}, SizeCase{500, 100}, SizeCase{500, RowOverview::kBuckets},
                    SizeCase{500, RowOverview::kBuckets + 1},
                    SizeCase{700, 10 * RowOverview::kBuckets + 3},
                    SizeCase{RowOverview::kBuckets + 100, 3 * RowOverview::kBuckets}));

TEST(RowOverviewTest, BucketsMergeInPairsAsTheRowsOutgrowThem) {
    Rows rows;
    RowOverview overview;
    AppendRows(rows, RowOverview::kBuckets, {});
    CatchUp(overview, rows);
    EXPECT_EQ(overview.RowsPerBucket(), 1u);
    AppendRows(rows, 1, {});
    CatchUp(overview, rows);
    EXPECT_EQ(overview.RowsPerBucket(), 2u);
    AppendRows(rows, 2 * RowOverview::kBuckets, {});
    CatchUp(overview, rows);
    EXPECT_EQ(overview.RowsPerBucket(), 4u);
}

TEST(RowOverviewTest, CountsTheRowsErrorsAndWarningsOfEachPixelRow) {
    // Twice the rows of the buckets: each counts two rows, and each pixel row 128 rows.
    Rows rows;
    std::map<size_t, RowLevel> levels = {{5000, RowLevel::Error}, {5001, RowLevel::Warning}};
    for (size_t row = 1000; row < 1100; ++row)
        levels[row] = RowLevel::Error;
    AppendRows(rows, 2 * RowOverview::kBuckets, levels);
    RowOverview overview;
    CatchUp(overview, rows);
    const std::vector<PixelLevels> counts = overview.CountLevels(64);
    // Rows 896 to 1023, 1024 to 1151, and 4992 to 5119.
    const std::map<size_t, std::pair<uint32_t, uint32_t>> expected = {
        {7, {24, 0}}, {8, {76, 0}}, {39, {1, 1}}};
    for (size_t pixel = 0; pixel < counts.size(); ++pixel) {
        SCOPED_TRACE(pixel);
        EXPECT_EQ(counts[pixel].rows, 128u);
        const auto wanted = expected.find(pixel);
        const auto [errors, warnings] =
            wanted == expected.end() ? std::pair<uint32_t, uint32_t>{0, 0} : wanted->second;
        EXPECT_EQ(counts[pixel].errors, errors);
        EXPECT_EQ(counts[pixel].warnings, warnings);
    }
}

TEST(RowOverviewTest, AnEmptyLogMarksNothing) {
    RowOverview overview;
    std::vector<uint8_t> marks(100, 0);
    overview.MarkLevels(marks);
    EXPECT_EQ(marks, std::vector<uint8_t>(100, 0));
}

TEST(RowOverviewTest, AfterClearOnlyTheRowsThatComeAreMarked) {
    Rows rows;
    RowOverview overview;
    AppendRows(rows, 3 * RowOverview::kBuckets, {{10, RowLevel::Error}, {9000, RowLevel::Warning}});
    CatchUp(overview, rows);
    rows.Clear(Rows::Storage::Keep);
    overview.Clear();
    EXPECT_EQ(overview.RowCount(), 0u);
    EXPECT_EQ(overview.RowsPerBucket(), 1u);
    AppendRows(rows, 50, {{40, RowLevel::Warning}});
    CatchUp(overview, rows);

    std::vector<uint8_t> marks(50, 0);
    overview.MarkLevels(marks);
    EXPECT_EQ(PixelsWith(marks, kErrorMark), std::set<size_t>{});
    EXPECT_EQ(PixelsWith(marks, kWarningMark), std::set<size_t>{40});
}

TEST(RowOverviewTest, ARowChangedInPlaceKeepsItsMark) {
    // The idle notice changes its row's label, never its colours: the level counted stays.
    Rows rows;
    RowOverview overview;
    AppendRows(rows, 20, {{5, RowLevel::Error}});
    CatchUp(overview, rows);
    rows.SetLogRowLabel(5, "no longer an error word");
    CatchUp(overview, rows);
    std::vector<uint8_t> marks(20, 0);
    overview.MarkLevels(marks);
    EXPECT_EQ(PixelsWith(marks, kErrorMark), std::set<size_t>{5});
}

struct FoundCase {
    const char* what;
    std::vector<uint32_t> found;
    size_t rowCount;
    size_t pixels;
    std::set<size_t> marked;
};

void PrintTo(const FoundCase& c, std::ostream* out) {
    *out << c.what;
}

class MarkSortedRowsTest : public testing::TestWithParam<FoundCase> {};

TEST_P(MarkSortedRowsTest, MarksThePixelsOfTheRowsFound) {
    const FoundCase& c = GetParam();
    std::vector<uint8_t> marks(c.pixels, kErrorMark);
    MarkSortedRows(c.found, 0, c.rowCount, kMatchMark, marks);
    EXPECT_EQ(PixelsWith(marks, kMatchMark), c.marked);
    // The marks of another kind stay.
    EXPECT_EQ(PixelsWith(marks, kErrorMark).size(), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkSortedRowsTest,
    testing::Values(FoundCase{"nothing found", {}, 1000, 10, {}},
                    FoundCase{"one row per pixel", {0, 3, 9}, 10, 10, {0, 3, 9}},
                    FoundCase{
                        "a hundred rows per pixel", {0, 99, 100, 555, 999}, 1000, 10, {0, 1, 5, 9}},
                    FoundCase{"rows taller than a pixel", {1}, 4, 8, {2, 3}},
                    FoundCase{"many found in one pixel", {500, 501, 502, 503}, 1000, 10, {5}},
                    FoundCase{"every row found", {0, 1, 2, 3, 4, 5}, 6, 3, {0, 1, 2}}));

} // namespace
