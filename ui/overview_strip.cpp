#include "ui/overview_strip.h"

#include "core/row_level.h"
#include "ui/row_views.h"
#include "ui/search_page.h"
#include "ui/window_ids.h"

#include <algorithm>

namespace {

// A mark is drawn this many pixels tall at least, so that one row in a long log still shows.
constexpr int kLeastMarkHeight = 2;

// Draws a rectangle in the column for each run of pixel rows that has `mark`.
void DrawRuns(wxDC& dc, const std::vector<uint8_t>& marks, uint8_t mark, int x, int width,
              const wxColour& colour) {
    dc.SetBrush(wxBrush(colour));
    const int pixels = int(marks.size());
    for (int y = 0; y < pixels;) {
        if (!(marks[size_t(y)] & mark)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < pixels && (marks[size_t(y)] & mark))
            ++y;
        dc.DrawRectangle(x, top, width, std::max(y - top, kLeastMarkHeight));
    }
}

} // namespace

bool OverviewStrip::Shown::operator==(const Shown& other) const {
    return rows == other.rows && found == other.found && kept == other.kept &&
           filtered == other.filtered && inView == other.inView && height == other.height;
}

OverviewStrip::OverviewStrip(wxWindow* parent, wxWindowID id, const Rows& rows,
                             const RowOverview& levels, const LogView& logView,
                             const SearchPage& search, std::function<void(long row)> jump)
    : SummaryStrip(parent, id, wxSize(kWidth, -1), ID_OVERVIEW_TIMER), m_rows(rows),
      m_levels(levels), m_logView(logView), m_search(search), m_jump(std::move(jump)) {
    SetName("Overview");
    SetToolTip(_("Where the errors (red), warnings (amber) and the rows found or kept by the "
                 "filter (blue) are in the whole log; click to go there"));
    Bind(wxEVT_LEFT_DOWN, &OverviewStrip::OnMouse, this);
    Bind(wxEVT_MOTION, &OverviewStrip::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &OverviewStrip::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &OverviewStrip::OnCaptureLost, this);
}

OverviewStrip::~OverviewStrip() {
    if (HasCapture())
        ReleaseMouse();
}

std::vector<const std::vector<uint32_t>*> OverviewStrip::FoundRows() const {
    std::vector<const std::vector<uint32_t>*> found = {&m_search.ResultRows()};
    if (const std::vector<uint32_t>* kept = m_logView.KeptRows())
        found.push_back(kept);
    return found;
}

std::vector<uint8_t> OverviewStrip::Marks(size_t pixels) const {
    std::vector<uint8_t> marks(pixels, 0);
    m_levels.MarkLevels(marks);
    for (const std::vector<uint32_t>* found : FoundRows())
        MarkSortedRows(*found, m_levels.RowCount(), kMatchMark, marks);
    return marks;
}

OverviewStrip::Shown OverviewStrip::WhatIsShown() const {
    const std::vector<uint32_t>* kept = m_logView.KeptRows();
    return Shown{m_levels.RowCount(), m_search.ResultRows().size(), kept ? kept->size() : 0,
                 kept != nullptr,     m_logView.RowsInView(),       GetClientSize().GetHeight()};
}

void OverviewStrip::Paint(wxDC& dc) {
    m_painted = WhatIsShown();
    Draw(dc, GetClientSize());
}

void OverviewStrip::Draw(wxDC& dc, const wxSize& size) const {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Colour(kBackgroundRgb)));
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
    const size_t pixels = size_t(std::max(size.GetHeight(), 0));
    const size_t rowCount = m_levels.RowCount();
    if (pixels == 0 || rowCount == 0)
        return;
    const auto [firstInView, lastInView] = m_logView.RowsInView();
    if (firstInView >= 0 && size_t(lastInView) < rowCount) {
        const size_t top = PixelsOfRow(size_t(firstInView), pixels, rowCount).first;
        const size_t bottom = PixelsOfRow(size_t(lastInView), pixels, rowCount).last;
        dc.SetBrush(wxBrush(Colour(kInViewRgb)));
        dc.DrawRectangle(0, int(top), size.GetWidth(), int(bottom - top + 1));
    }
    const std::vector<uint8_t> marks = Marks(pixels);
    // An error outweighs a warning in the same pixel row.
    DrawRuns(dc, marks, kWarningMark, kLevelColumnX, kLevelColumnWidth, Colour(kWarningRgb));
    DrawRuns(dc, marks, kErrorMark, kLevelColumnX, kLevelColumnWidth, Colour(kErrorRgb));
    DrawRuns(dc, marks, kMatchMark, kMatchColumnX, kMatchColumnWidth, Colour(kMatchRgb));
}

long OverviewStrip::FirstFound(const std::vector<uint32_t>& sortedRows, size_t first, size_t end) {
    const auto at = std::lower_bound(sortedRows.begin(), sortedRows.end(), first,
                                     [](uint32_t row, size_t wanted) { return row < wanted; });
    return at != sortedRows.end() && *at < end ? long(*at) : -1;
}

long OverviewStrip::RowAt(int y, bool matchColumn) const {
    const size_t pixels = size_t(std::max(GetClientSize().GetHeight(), 1));
    const size_t rowCount = m_levels.RowCount();
    if (rowCount == 0)
        return -1;
    const size_t pixel = size_t(std::clamp(y, 0, int(pixels) - 1));
    const std::vector<uint8_t> marks = Marks(pixels);
    // A mark is drawn over its own pixel row and the one below: a click there means it too.
    for (const size_t at : {pixel, pixel == 0 ? pixel : pixel - 1}) {
        const PixelRows rows = RowsOfPixel(at, pixels, rowCount);
        if (matchColumn && (marks[at] & kMatchMark)) {
            long first = -1;
            for (const std::vector<uint32_t>* found : FoundRows()) {
                const long row = FirstFound(*found, rows.first, rows.end);
                if (row >= 0 && (first < 0 || row < first))
                    first = row;
            }
            if (first >= 0)
                return first;
        }
        if (!matchColumn && (marks[at] & (kErrorMark | kWarningMark))) {
            // The rows of one pixel row: a few thousand at most in a log of ten million.
            const RowLevel wanted = marks[at] & kErrorMark ? RowLevel::Error : RowLevel::Warning;
            for (size_t row = rows.first; row < rows.end; ++row)
                if (LevelOfColours(m_rows.LogRowColours(row)) == wanted)
                    return long(row);
        }
    }
    return long(RowsOfPixel(pixel, pixels, rowCount).first);
}

void OverviewStrip::OnMouse(wxMouseEvent& event) {
    if (event.LeftDown()) {
        if (!HasCapture())
            CaptureMouse();
    } else if (event.LeftUp()) {
        if (HasCapture())
            ReleaseMouse();
        return;
    } else if (!event.Dragging() || !HasCapture()) {
        return;
    }
    const long row = RowAt(event.GetY(), event.GetX() >= kMatchColumnX);
    const long shown = m_logView.NearestShownRow(row);
    if (shown >= 0)
        m_jump(shown);
    Refresh(false);
}

void OverviewStrip::OnCaptureLost(wxMouseCaptureLostEvent&) {}
