// The histogram strip above the log list: the rows of each bucket of time as the strip shows
// them, a click on a bar, and the rows emptied.
#include "view_test_support.h"

#include "ui/histogram_strip.h"

#include <map>

namespace {

// Rows of known times, the level words coloured as errors: 3 in minute 1, 5 in minute 2
// (two of them errors), none in minute 3, 2 in minute 4, then 300 in minute 6, so that the first
// rows are far above the end of the list.
constexpr char kKnownTimes[] = R"js(
function row(minute, second, text, error) {
    var time = "2027-01-03T06:0" + minute + ":" + (second < 10 ? "0" : "") + second + ".250Z ";
    if (error)
        log(time + text, "#ffffff", "#a01010");
    else
        log(time + text);
}
row(1, 0, "a"); row(1, 20, "b"); row(1, 59, "c");
row(2, 0, "d"); row(2, 0, "e", true); row(2, 30, "f"); row(2, 31, "g", true); row(2, 59, "h");
row(4, 1, "i"); row(4, 2, "j");
for (var i = 0; i < 300; ++i) row(6, i % 60, "k" + i);
)js";

// 2027-01-03 06:00 UTC.
constexpr int64_t kSixMs = 1798956000000;

class HistogramTest : public ViewTest {
protected:
    HistogramStrip& Strip() const { return m_window->GetHistogramStrip(); }
    // The rows and errors of each minute after 06:00, from the bars the strip shows.
    std::map<int64_t, std::pair<uint32_t, uint32_t>> PerMinute() const {
        const HistogramBars view = Strip().Bars();
        EXPECT_EQ(kMinuteMs % view.bucketMs, 0) << view.bucketMs;
        std::map<int64_t, std::pair<uint32_t, uint32_t>> minutes;
        for (size_t bar = 0; bar < view.bars.size(); ++bar) {
            if (view.bars[bar].Total() == 0)
                continue;
            auto& [rows, errors] =
                minutes[(view.startMs + int64_t(bar) * view.bucketMs - kSixMs) / kMinuteMs];
            rows += view.bars[bar].Total();
            errors += view.bars[bar].Count(RowLevel::Error);
        }
        return minutes;
    }
    // Clicks the strip at the first pixel of the bar that holds this time.
    void ClickAt(int64_t ms) {
        const HistogramBars view = Strip().Bars();
        const long wanted = long((ms - view.startMs) / view.bucketMs);
        int x = 0;
        while (x < Strip().GetClientSize().GetWidth() && Strip().BarAt(x) != wanted)
            ++x;
        ASSERT_EQ(Strip().BarAt(x), wanted) << "no pixel shows bar " << wanted;
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        click.m_x = x;
        click.m_y = HistogramStrip::kHeight / 2;
        click.SetEventObject(&Strip());
        Strip().GetEventHandler()->ProcessEvent(click);
        RunIdlePasses();
    }
    long CurrentRow() const {
        return m_window->GetLogView().RowOfItem(
            LogList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
    }
    bool ShowsRow(long row) const {
        const long top = LogList()->GetTopItem();
        return top <= row && row < top + LogList()->GetCountPerPage();
    }
};

} // namespace

TEST_F(HistogramTest, ShowsTheRowsOfEachMinuteByLevel) {
    Open();
    EXPECT_TRUE(Strip().Bars().bars.empty());
    Eval(kKnownTimes);
    using Minutes = std::map<int64_t, std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(PerMinute(), (Minutes{{1, {3, 0}}, {2, {5, 2}}, {4, {2, 0}}, {6, {300, 0}}}));
    // The bars fill the strip's width, no narrower than its least bar width.
    const HistogramBars view = Strip().Bars();
    EXPECT_LE(view.bars.size() * HistogramStrip::kLeastBarWidth,
              size_t(Strip().GetClientSize().GetWidth()));
    EXPECT_GT(view.bars.size(), 0u);
    EXPECT_EQ(view.startMs, kSixMs + kMinuteMs);
}

TEST_F(HistogramTest, AClickOnABarGoesToItsFirstRow) {
    Open();
    Eval(kKnownTimes);
    RunIdlePasses();
    ASSERT_FALSE(ShowsRow(3)) << "the list should show its end";
    // Minute 2's first row is row 3 ("d").
    ClickAt(kSixMs + 2 * kMinuteMs);
    EXPECT_EQ(m_window->GetLogView().SelectedRows(), std::vector<long>{3});
    EXPECT_EQ(CurrentRow(), 3);
    EXPECT_TRUE(WaitUntil([&] { return ShowsRow(3); }, 3000));
    // A bar of no rows goes on to the next rows in time: minute 3 to minute 4's first row.
    ClickAt(kSixMs + 3 * kMinuteMs + 30 * kSecondMs);
    EXPECT_EQ(m_window->GetLogView().SelectedRows(), std::vector<long>{8});
    // Under a filter that hides it, the row is shown among its neighbours.
    m_window->SetFilter("k1", FilterOptions{});
    RunIdlePasses();
    ClickAt(kSixMs + kMinuteMs);
    EXPECT_EQ(m_window->GetLogView().SelectedRows(), std::vector<long>{0});
    EXPECT_FALSE(m_window->GetLogView().IsFiltered());
}

TEST_F(HistogramTest, ClearLogEmptiesIt) {
    Open();
    Eval(kKnownTimes);
    ASSERT_FALSE(Strip().Bars().bars.empty());
    m_window->ClearLog();
    RunIdlePasses();
    EXPECT_TRUE(Strip().Bars().bars.empty());
    // The rows that come after count from the start again.
    Eval("log('2027-01-03T06:09:00Z again')");
    const HistogramBars view = Strip().Bars();
    ASSERT_EQ(view.bars.size(), 1u);
    EXPECT_EQ(view.startMs, kSixMs + 9 * kMinuteMs);
    EXPECT_EQ(view.bars[0].firstRow, 0u);
}
