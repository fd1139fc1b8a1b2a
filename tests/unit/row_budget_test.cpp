// The row budget: the oldest log rows dropped in blocks at the bound, the indices of the rows kept
// and of their side notes, what counts rows by index after a drop (the filter, the overview, the
// histogram), and the memory of the dropped rows given back.
#include "core/process_memory.h"
#include "core/row_counts.h"
#include "core/row_overview.h"
#include "core/rows.h"
#include "core/text_search.h"
#include "core/time_histogram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Label(size_t row) {
    return "row " + std::to_string(row);
}

int Append(Rows& rows, const std::string& label, RowColours colours = RowColours()) {
    return rows.AppendLogRow(label, std::nullopt, colours);
}

// Counts the drops and checks each one: nothing dropped is still there, nothing kept went.
class DropObserver : public RowsObserver {
public:
    explicit DropObserver(const Rows& rows) : m_rows(rows) {}
    size_t drops = 0;
    size_t lastFirstLogRow = 0;

    void OnLogRowCountChanged(size_t) override {}
    void OnLogRowsEmptied() override {}
    void OnSidenoteRowCountChanged(size_t) override {}
    void OnOldestRowsDropped(size_t firstLogRow, size_t firstSidenoteRow) override {
        ++drops;
        EXPECT_GT(firstLogRow, lastFirstLogRow);
        EXPECT_EQ(firstLogRow, m_rows.FirstLogRow());
        EXPECT_EQ(firstSidenoteRow, m_rows.FirstSidenoteRow());
        lastFirstLogRow = firstLogRow;
    }
    void OnLogRowChanged(size_t) override {}
    void OnSidenoteRowChanged(size_t) override {}

private:
    const Rows& m_rows;
};

class KeepRowsTest : public testing::TestWithParam<size_t> {};

// At most N rows are kept, never much fewer once N were there, the newest ones, with their
// indices and texts; the oldest go in few large steps.
TEST_P(KeepRowsTest, KeepsTheNewestRowsInBlocks) {
    const size_t bound = GetParam();
    Rows rows;
    DropObserver observer(rows);
    rows.SetObserver(&observer);
    rows.SetBudget({bound, 0});
    const size_t total = 3 * bound + 5;
    for (size_t row = 0; row < total; ++row) {
        ASSERT_EQ(Append(rows, Label(row)), int(row));
        ASSERT_LE(rows.KeptLogRowCount(), bound) << "after row " << row;
        if (row < bound)
            ASSERT_EQ(rows.FirstLogRow(), 0u);
        else
            ASSERT_GE(rows.KeptLogRowCount(), bound - bound / 8 - bound / 64) << "after " << row;
    }
    EXPECT_EQ(rows.LogRowCount(), total);
    EXPECT_FALSE(rows.HasLogRow(long(rows.FirstLogRow()) - 1));
    for (size_t row = rows.FirstLogRow(); row < total; ++row) {
        ASSERT_TRUE(rows.HasLogRow(long(row)));
        ASSERT_EQ(rows.LogRowLabel(row), Label(row));
    }
    // An eighth of the rows goes at a time (a row at a time for the smallest bounds).
    EXPECT_LE(observer.drops, bound < 8 ? total : 2 * 8 + 2);
}

INSTANTIATE_TEST_SUITE_P(Bounds, KeepRowsTest, testing::Values(1, 2, 10, 100, 5000, 300000));

TEST(RowBudgetTest, NoBoundKeepsEveryRow) {
    Rows rows;
    rows.SetBudget({0, 0});
    for (size_t row = 0; row < 200000; ++row)
        Append(rows, Label(row));
    EXPECT_EQ(rows.FirstLogRow(), 0u);
    EXPECT_EQ(rows.KeptLogRowCount(), 200000u);
}

// The side notes of the dropped rows go with them; the others keep their indices and links.
TEST(RowBudgetTest, SidenotesOfDroppedRowsGoWithThem) {
    Rows rows;
    rows.SetBudget({100, 0});
    for (int row = 0; row < 1000; ++row) {
        const int index = Append(rows, Label(size_t(row)));
        if (index % 10 == 0)
            rows.AppendSidenoteRow(SidenoteRow{{"note " + std::to_string(index)}, {}, index});
    }
    const size_t first = rows.FirstLogRow();
    ASSERT_GT(first, 0u);
    EXPECT_EQ(rows.SidenoteRowCount(), 100u);
    EXPECT_EQ(rows.FirstSidenoteRow(), (first + 9) / 10);
    EXPECT_FALSE(rows.HasSidenoteRow(long(rows.FirstSidenoteRow()) - 1));
    for (size_t note = rows.FirstSidenoteRow(); note < rows.SidenoteRowCount(); ++note) {
        const SidenoteRowView view = rows.SidenoteRowAt(note);
        EXPECT_EQ(view.logRow, int(note * 10));
        EXPECT_EQ(view.cells[0], "note " + std::to_string(note * 10));
        EXPECT_TRUE(rows.HasLogRow(view.logRow));
    }
}

// A row whose label changed after later rows were stored (the idle notice's) keeps its text
// when the rows before it go.
TEST(RowBudgetTest, AChangedLabelOfAKeptRowSurvivesTheDrop) {
    Rows rows;
    rows.SetBudget({640, 0});
    for (size_t row = 0; row < 600; ++row)
        Append(rows, Label(row));
    rows.SetLogRowLabel(590, std::string(300, 'x'));
    for (size_t row = 600; row < 5000; ++row)
        Append(rows, Label(row));
    ASSERT_GT(rows.FirstLogRow(), 0u);
    for (size_t row = rows.FirstLogRow(); row < 5000; ++row)
        ASSERT_EQ(rows.LogRowLabel(row), Label(row));
    // Clear log after drops: indices start again from 0.
    rows.Clear(Rows::Storage::Keep);
    EXPECT_EQ(rows.FirstLogRow(), 0u);
    EXPECT_EQ(Append(rows, "again"), 0);
    EXPECT_EQ(rows.LogRowLabel(0), "again");
}

// The memory budget keeps the rows, side notes and their texts within it, and holds on to no
// more of the system's memory than that.
TEST(RowBudgetTest, AMemoryBudgetBoundsTheRowsAndGivesTheRestBack) {
    constexpr size_t kBudget = size_t(32) << 20;
    const size_t before = ReadProcessMemory().residentBytes;
    if (before == 0)
        GTEST_SKIP() << "the system does not tell the resident memory";
    Rows rows;
    rows.SetBudget({0, kBudget});
    const std::string text(150, 't');
    // Ten times the budget, a side note for one row in ten.
    size_t row = 0;
    size_t largest = 0;
    for (; row < 2000000; ++row) {
        const int index = Append(rows, text + std::to_string(row));
        if (row % 10 == 0)
            rows.AppendSidenoteRow(SidenoteRow{{"note", text}, {}, index});
        largest = std::max(largest, rows.KeptBytes());
    }
    ASSERT_GT(rows.FirstLogRow(), 0u);
    // Checked as each block starts: a block of rows beyond it at most.
    const size_t blockBytes = (size_t(1) << 16) * (24 + 160 + 20);
    EXPECT_LE(largest, kBudget + blockBytes);
    EXPECT_GE(rows.KeptBytes(), kBudget - kBudget / 8 - blockBytes);
    const size_t held = ReadProcessMemory().residentBytes - before;
    // Some 340 MB went through the store.
    EXPECT_LT(held, kBudget + blockBytes + (size_t(16) << 20));
    EXPECT_EQ(rows.LogRowLabel(row - 1), text + std::to_string(row - 1));
}

// The filter and the search see the rows kept alone, whether they matched them before the drop
// or come to them after it.
TEST(RowBudgetTest, TheFilterKeepsAndFindsOnlyTheRowsKept) {
    Rows rows;
    rows.SetBudget({64, 0});
    for (size_t row = 0; row < 50; ++row)
        Append(rows, row % 2 ? "odd" : "even");
    RowFilter earlier(LabelFilter{TextMatcher("even", {}), false});
    earlier.MatchTo(rows, rows.LogRowCount());
    ASSERT_EQ(earlier.Kept().size(), 25u);
    for (size_t row = 50; row < 200; ++row)
        Append(rows, row % 2 ? "odd" : "even");
    const size_t first = rows.FirstLogRow();
    ASSERT_GT(first, 50u);

    RowFilter later(LabelFilter{TextMatcher("even", {}), false});
    ASSERT_TRUE(later.MatchUntil(rows, RowFilter::Clock::now() + std::chrono::seconds(5)));
    earlier.DropBefore(first);
    earlier.MatchTo(rows, rows.LogRowCount());
    for (const RowFilter* filter : {&earlier, &later}) {
        ASSERT_FALSE(filter->Kept().empty());
        EXPECT_EQ(filter->Kept().front(), first + first % 2);
        EXPECT_EQ(filter->Kept().back(), 198u);
        EXPECT_EQ(filter->Kept().size(), (200 - first + 1) / 2);
        EXPECT_EQ(filter->IndexOf(first - 2), -1);
        EXPECT_EQ(filter->FirstKeptFrom(0), 0u);
        EXPECT_EQ(filter->IndexOf(first + first % 2), 0);
    }
}

// The overview and the histogram count again from the first row kept: the errors and the times
// of the dropped rows are gone from them.
TEST(RowBudgetTest, TheOverviewAndTheHistogramShowTheRowsKept) {
    const RowColours error{RowColours::kSet | 0xffffff, RowColours::kSet | 0xa01010};
    Rows rows;
    rows.SetBudget({1000, 0});
    RowLevelMemo levels;
    RowOverview overview;
    LogHistogram histogram;
    histogram.SetContext(TimestampContext::At(1798957840000 + kDayMs, 0));
    for (size_t row = 0; row < 3000; ++row) {
        // The first thousand rows are errors of 2027-01-02, the rest plain rows of 2027-01-03.
        const bool old = row < 1000;
        Append(rows, std::string(old ? "2027-01-02" : "2027-01-03") + "T06:30:40Z " + Label(row),
               old ? error : RowColours());
        if (rows.FirstLogRow() > overview.FirstRow()) {
            overview.Restart(rows.FirstLogRow());
            histogram.Restart(rows.FirstLogRow());
        }
        CountNewRows(rows, levels, overview, histogram);
    }
    EXPECT_EQ(overview.FirstRow(), rows.FirstLogRow());
    EXPECT_EQ(overview.RowCount(), rows.KeptLogRowCount());
    for (const PixelLevels& pixel : overview.CountLevels(100))
        EXPECT_EQ(pixel.errors, 0u);
    const HistogramBars bars = histogram.Histogram().Bars(100);
    ASSERT_EQ(bars.bars.size(), 1u);
    EXPECT_EQ(bars.bars[0].Total(), rows.KeptLogRowCount());
    EXPECT_EQ(bars.bars[0].firstRow, rows.FirstLogRow());
}

} // namespace
