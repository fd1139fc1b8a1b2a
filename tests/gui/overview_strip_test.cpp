// The overview strip beside the log list: its marks drawn at the heights of the rows that are
// errors, warnings and search or filter matches, a click that goes to the row under it (the
// nearest one shown under a filter), and the marks of a log emptied and of rows a live search
// adds.
#include "view_test_support.h"

#include "ui/overview_strip.h"
#include "ui/search_page.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <set>

namespace {

constexpr int kRows = 1000;
// Errors on the examples' dark red, a warning in amber text; every other row white on black.
constexpr long kErrorRows[] = {100, 600};
constexpr long kWarningRow = 300;
constexpr char kColouredRows[] = R"(
for (var i = 0; i < 1000; ++i)
    log('row ' + i, i == 300 ? '#ffd24a' : 'white', i == 100 || i == 600 ? '#a01010' : 'black');
)";

class OverviewStripTest : public ViewTest {
protected:
    OverviewStrip& Strip() const { return m_window->GetOverviewStrip(); }
    void OpenOnColouredRows() {
        Open();
        Eval(kColouredRows);
        RunIdlePasses(2);
    }
    void SearchFor(const std::string& text) {
        Find<wxTextCtrl>(ID_SEARCH_TEXT)->SetValue(wxString::FromUTF8(text));
        wxCommandEvent click(wxEVT_BUTTON, ID_SEARCH_BUTTON);
        click.SetEventObject(Find<wxButton>(ID_SEARCH_BUTTON));
        Find<wxButton>(ID_SEARCH_BUTTON)->GetEventHandler()->ProcessEvent(click);
    }
    // The strip as it paints itself, `height` pixels tall.
    wxImage Drawn(int height) const {
        wxBitmap bitmap(OverviewStrip::kWidth, height, 24);
        {
            wxMemoryDC dc(bitmap);
            Strip().Draw(dc, wxSize(OverviewStrip::kWidth, height));
        }
        return bitmap.ConvertToImage();
    }
    // Whether `pixel` is a mark of `rgb`, at any strength the strip draws one.
    static bool IsMark(uint32_t pixel, uint32_t rgb) {
        for (int shift : {16, 8, 0}) {
            const int value = int(pixel >> shift & 0xff), full = int(rgb >> shift & 0xff);
            const int faintest = int(OverviewStrip::MarkRgb(rgb, 0) >> shift & 0xff);
            if (value < std::min(full, faintest) - 1 || value > std::max(full, faintest) + 1)
                return false;
        }
        return true;
    }
    static uint32_t PixelAt(const wxImage& image, int x, int y) {
        return uint32_t(image.GetRed(x, y)) << 16 | uint32_t(image.GetGreen(x, y)) << 8 |
               image.GetBlue(x, y);
    }
    // The heights at which the column at `x` of the drawing has a mark of `rgb`.
    static std::set<int> HeightsOf(const wxImage& image, int x, uint32_t rgb) {
        std::set<int> heights;
        for (int y = 0; y < image.GetHeight(); ++y)
            if (IsMark(PixelAt(image, x, y), rgb))
                heights.insert(y);
        return heights;
    }
    // Each of `rows` is drawn at its height, and nothing is drawn more than a pixel or two from
    // one of them.
    static void ExpectAtRows(const std::set<int>& heights, const std::vector<long>& rows,
                             size_t rowCount, int height) {
        std::set<int> near;
        for (long row : rows) {
            const PixelSpan span = PixelsOfRow(size_t(row), size_t(height), rowCount);
            EXPECT_TRUE(heights.count(int(span.first))) << "row " << row << " at " << span.first;
            for (int y = int(span.first) - 1; y <= int(span.last) + 2; ++y)
                near.insert(y);
        }
        for (int y : heights)
            EXPECT_TRUE(near.count(y)) << "a mark at " << y << " stands for no such row";
    }
    // Clicks the strip's column at `y` from its top, through the X server.
    void ClickStripAtHeight(int y, int columnX) {
        const wxRect strip = Strip().GetScreenRect();
        m_window->Raise();
        RunIdlePasses(2);
        wxUIActionSimulator mouse;
        mouse.MouseMove(strip.x + columnX, strip.y + y);
        RunIdlePasses();
        mouse.MouseClick();
    }
    // Clicks the strip's column at the height of `row`.
    void ClickStripAt(long row, int columnX) {
        const size_t height = size_t(Strip().GetClientSize().GetHeight());
        const PixelSpan span = PixelsOfRow(size_t(row), height, m_window->GetRows().LogRowCount());
        ClickStripAtHeight(int(span.first), columnX);
    }
};

constexpr int kErrorX = OverviewStrip::kErrorColumnX + 1;
constexpr int kWarningX = OverviewStrip::kWarningColumnX + 1;
constexpr int kMatchX = OverviewStrip::kMatchColumnX + 1;

} // namespace

TEST_F(OverviewStripTest, DrawsErrorsWarningsAndSearchMatchesAtTheirRows) {
    OpenOnColouredRows();
    // "row 45" is in rows 45 and 450 to 459.
    SearchFor("row 45");
    ASSERT_EQ(m_window->GetSearchPage().ResultRows().size(), 11u);
    for (int height : {200, 464, 1500}) {
        SCOPED_TRACE(height);
        const wxImage image = Drawn(height);
        ExpectAtRows(HeightsOf(image, kErrorX, OverviewStrip::kErrorRgb),
                     {std::begin(kErrorRows), std::end(kErrorRows)}, kRows, height);
        ExpectAtRows(HeightsOf(image, kWarningX, OverviewStrip::kWarningRgb), {kWarningRow}, kRows,
                     height);
        ExpectAtRows(HeightsOf(image, kMatchX, OverviewStrip::kMatchRgb),
                     {45, 450, 451, 452, 453, 454, 455, 456, 457, 458, 459}, kRows, height);
        // Each kind keeps to its column.
        for (int x : {kWarningX, kMatchX})
            EXPECT_TRUE(HeightsOf(image, x, OverviewStrip::kErrorRgb).empty()) << x;
        for (int x : {kErrorX, kMatchX})
            EXPECT_TRUE(HeightsOf(image, x, OverviewStrip::kWarningRgb).empty()) << x;
        for (int x : {kErrorX, kWarningX})
            EXPECT_TRUE(HeightsOf(image, x, OverviewStrip::kMatchRgb).empty()) << x;
    }
}

TEST_F(OverviewStripTest, MarksTheRowsTheFilterKeepsAndThoseALiveSearchAdds) {
    OpenOnColouredRows();
    m_window->SetFilter("row 99", FilterOptions());
    RunIdlePasses(2);
    SearchFor("new match");
    Eval("log('a new match'); log('plain'); log('another new match');");
    RunIdlePasses();
    const size_t rowCount = kRows + 3;
    const std::vector<uint8_t> marks = Strip().Marks(rowCount);
    std::set<size_t> matched;
    for (size_t pixel = 0; pixel < marks.size(); ++pixel)
        if (marks[pixel] & kMatchMark)
            matched.insert(pixel);
    // One pixel a row: the filter's rows 99 and 990 to 999, the search's rows 1000 and 1002.
    std::set<size_t> expected = {99, 1000, 1002};
    for (size_t row = 990; row < 1000; ++row)
        expected.insert(row);
    EXPECT_EQ(matched, expected);
}

TEST_F(OverviewStripTest, AClickAnywhereOnAMarkSelectsItsRowAndShowsIt) {
    // More rows than the summary has stretches, which then count two rows each: a stretch may
    // mark the pixel row beside its row's.
    Open();
    constexpr long kManyRows = 10000;
    const std::vector<long> errors = {2577, 7001};
    Eval("for (var i = 0; i < 10000; ++i)"
         "    log('row ' + i, 'white', i == 2577 || i == 7001 ? '#a01010' : 'black');");
    RunIdlePasses(2);
    ASSERT_EQ(m_window->GetRows().LogRowCount(), size_t(kManyRows));
    const int height = Strip().GetClientSize().GetHeight();
    const std::set<int> marked = HeightsOf(Drawn(height), kErrorX, OverviewStrip::kErrorRgb);
    ASSERT_FALSE(marked.empty());
    for (int y : marked) {
        SCOPED_TRACE(y);
        const long error = y < height / 2 ? errors[0] : errors[1];
        m_window->GetLogView().DeselectAll();
        LogList()->EnsureVisible(0);
        ClickStripAtHeight(y, kErrorX);
        ASSERT_TRUE(WaitUntil([&] { return SelectedLogRows() == std::vector<long>{error}; }))
            << testing::PrintToString(SelectedLogRows());
        // Current and in view.
        EXPECT_EQ(LogList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), error);
        const long top = LogList()->GetTopItem();
        EXPECT_LE(top, error);
        EXPECT_GT(top + LogList()->GetCountPerPage(), error);
    }
}

TEST_F(OverviewStripTest, UnderAFilterAClickGoesToTheNearestRowShown) {
    OpenOnColouredRows();
    // Rows 6, 60 to 69 and 600 to 699 are shown; the warning at 300 is nearer to 69.
    m_window->SetFilter("row 6", FilterOptions());
    RunIdlePasses(2);
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetLogView().IsFilterDone(); }));
    ClickStripAt(kWarningRow, kWarningX);
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetLogView().SelectedRows().size() == 1; }));
    EXPECT_EQ(m_window->GetLogView().SelectedRows(), std::vector<long>{69});
    EXPECT_TRUE(m_window->GetLogView().IsFiltered()) << "the jump kept the filter";
}

TEST_F(OverviewStripTest, ADragGoesAlongWithThePointerAndEndsWhereItIsLetGo) {
    OpenOnColouredRows();
    const wxRect strip = Strip().GetScreenRect();
    // In the match column, where no row is marked: each height goes to its own row.
    const auto rowAt = [&](int y) {
        return long(RowsOfPixel(size_t(y), size_t(strip.height), kRows).first);
    };
    const int from = strip.height / 4, to = strip.height * 3 / 4;
    m_window->Raise();
    RunIdlePasses(2);
    wxUIActionSimulator mouse;
    mouse.MouseMove(strip.x + kMatchX, strip.y + from);
    RunIdlePasses();
    mouse.MouseDown();
    ASSERT_TRUE(WaitUntil([&] { return SelectedLogRows() == std::vector<long>{rowAt(from)}; }))
        << testing::PrintToString(SelectedLogRows());
    // Beyond the strip's side, the capture keeps the drag going.
    mouse.MouseMove(strip.x + strip.width + 40, strip.y + to);
    EXPECT_TRUE(WaitUntil([&] { return SelectedLogRows() == std::vector<long>{rowAt(to)}; }))
        << testing::PrintToString(SelectedLogRows());
    mouse.MouseUp();
    RunIdlePasses();
    // Let go, the pointer moves on without taking the selection along.
    mouse.MouseMove(strip.x + kMatchX, strip.y + from);
    RunIdlePasses(3);
    EXPECT_EQ(SelectedLogRows(), std::vector<long>{rowAt(to)});
}

TEST_F(OverviewStripTest, AStretchOfErrorsIsDrawnStrongerThanErrorsSpreadThinly) {
    // Rows 2000 to 2099 are all errors; beyond them, one row in fifty.
    Open();
    Eval(
        "for (var i = 0; i < 10000; ++i)"
        "    log('row ' + i, 'white', (i >= 2000 && i < 2100) || i % 50 == 25 ? 'red' : 'black');");
    RunIdlePasses(2);
    constexpr int kHeight = 100;
    const wxImage image = Drawn(kHeight);
    // A hundred rows a pixel row: the stretch's, and two where the errors are thin.
    EXPECT_EQ(PixelAt(image, kErrorX, 20), OverviewStrip::kErrorRgb);
    for (int y : {50, 80}) {
        const uint32_t thin = PixelAt(image, kErrorX, y);
        EXPECT_TRUE(IsMark(thin, OverviewStrip::kErrorRgb)) << y;
        EXPECT_LT(thin >> 16, OverviewStrip::kErrorRgb >> 16) << y << ": not fainter";
    }
}

TEST_F(OverviewStripTest, AnEmptiedLogMarksOnlyTheRowsThatComeAfter) {
    OpenOnColouredRows();
    Command(ID_TOOL_CLEAR_LOG);
    RunIdlePasses();
    EXPECT_EQ(Strip().Marks(100), std::vector<uint8_t>(100, 0));
    Eval("log('fine'); log('bad', 'white', 'red'); log('fine');");
    RunIdlePasses();
    EXPECT_EQ(Strip().Marks(3), (std::vector<uint8_t>{0, kErrorMark, 0}));
}
