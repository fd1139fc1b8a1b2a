#include "ui/overview_strip.h"

#include "core/row_level.h"
#include "ui/row_views.h"
#include "ui/search_page.h"
#include "ui/window_ids.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// A mark is drawn this many pixels tall at least, so that one row in a long log still shows.
constexpr int kLeastMarkHeight = 2;
constexpr int kLeastBandHeight = 4;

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

// Of two rows (-1 for none), the one nearer to `middle`.
long Nearer(long row, long other, size_t middle) {
    if (row < 0 || other < 0)
        return std::max(row, other);
    const auto distance = [middle](long each) {
        return each > long(middle) ? each - long(middle) : long(middle) - each;
    };
    return distance(other) < distance(row) ? other : row;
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
    // A second click soon after the first comes as a double click: it goes there as well.
    Bind(wxEVT_LEFT_DCLICK, &OverviewStrip::OnMouse, this);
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
        MarkSortedRows(*found, m_levels.FirstRow(), m_levels.RowCount(), kMatchMark, marks);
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
    // The strip shows the rows kept, the first of them at the top.
    const size_t firstRow = m_levels.FirstRow();
    const auto [firstInView, lastInView] = m_logView.RowsInView();
    if (firstInView >= long(firstRow) && size_t(lastInView) < firstRow + rowCount) {
        const size_t top = PixelsOfRow(size_t(firstInView) - firstRow, pixels, rowCount).first;
        const size_t bottom = PixelsOfRow(size_t(lastInView) - firstRow, pixels, rowCount).last;
        // The rows in view of a long log are a pixel row or less: the band is drawn taller, so
        // that it shows, and moved up where it would reach past the bottom.
        const int height = std::max(int(bottom - top + 1), kLeastBandHeight);
        dc.SetBrush(wxBrush(Colour(kInViewRgb)));
        dc.DrawRectangle(0, std::min(int(top), int(pixels) - height), size.GetWidth(), height);
    }
    const std::vector<PixelLevels> levels = m_levels.CountLevels(pixels);
    for (size_t pixel = 0; pixel < pixels; ++pixel) {
        const PixelLevels& counts = levels[pixel];
        for (const auto& [count, x, rgb] :
             {std::tuple{counts.errors, kErrorColumnX, kErrorRgb},
              std::tuple{counts.warnings, kWarningColumnX, kWarningRgb}}) {
            if (count == 0)
                continue;
            dc.SetBrush(wxBrush(Colour(MarkRgb(rgb, double(count) / counts.rows))));
            dc.DrawRectangle(x, int(pixel), kLevelColumnWidth, kLeastMarkHeight);
        }
    }
    std::vector<uint8_t> matches(pixels, 0);
    for (const std::vector<uint32_t>* found : FoundRows())
        MarkSortedRows(*found, firstRow, rowCount, kMatchMark, matches);
    DrawRuns(dc, matches, kMatchMark, kMatchColumnX, kMatchColumnWidth, Colour(kMatchRgb));
}

uint32_t OverviewStrip::MarkRgb(uint32_t rgb, double share) {
    const double strength =
        kFaintestMark + (1 - kFaintestMark) * std::min(1.0, share / kFullMarkShare);
    uint32_t mixed = 0;
    for (int shift : {16, 8, 0}) {
        const double mark = (rgb >> shift) & 0xff;
        const double background = (kBackgroundRgb >> shift) & 0xff;
        mixed |= uint32_t(std::lround(background + (mark - background) * strength)) << shift;
    }
    return mixed;
}

OverviewStrip::Column OverviewStrip::ColumnAt(int x) {
    if (x >= kMatchColumnX)
        return Column::Matches;
    return x >= kWarningColumnX ? Column::Warnings : Column::Errors;
}

long OverviewStrip::NearestFound(const std::vector<uint32_t>& sortedRows, size_t first, size_t end,
                                 size_t middle) {
    const auto at = std::lower_bound(sortedRows.begin(), sortedRows.end(), middle,
                                     [](uint32_t row, size_t wanted) { return row < wanted; });
    const long after = at != sortedRows.end() && *at < end ? long(*at) : -1;
    const long before = at != sortedRows.begin() && *(at - 1) >= first ? long(*(at - 1)) : -1;
    return Nearer(before, after, middle);
}

long OverviewStrip::RowAt(int y, Column column) const {
    const size_t pixels = size_t(std::max(GetClientSize().GetHeight(), 1));
    const size_t rowCount = m_levels.RowCount();
    if (rowCount == 0)
        return -1;
    const size_t pixel = size_t(std::clamp(y, 0, int(pixels) - 1));
    const std::vector<uint8_t> marks = Marks(pixels);
    // The pixels stand for the rows kept, from the first of them on.
    const size_t firstRow = m_levels.FirstRow();
    const PixelRows here = RowsOfPixel(pixel, pixels, rowCount);
    // A mark is drawn over its own pixel row and the one below, and the stretch of rows it was
    // counted in may reach into the pixel row beside its row's: a click on it means the rows
    // from two pixel rows above to one below.
    const size_t first = firstRow + RowsOfPixel(pixel >= 2 ? pixel - 2 : 0, pixels, rowCount).first;
    const size_t end =
        firstRow + RowsOfPixel(std::min(pixel + 1, pixels - 1), pixels, rowCount).end;
    const size_t middle = firstRow + (here.first + here.end) / 2;
    const uint8_t mark = uint8_t(marks[pixel] | (pixel > 0 ? marks[pixel - 1] : 0));
    long row = -1;
    if (column == Column::Matches && (mark & kMatchMark))
        for (const std::vector<uint32_t>* found : FoundRows())
            row = Nearer(row, NearestFound(*found, first, end, middle), middle);
    const RowLevel wanted = column == Column::Errors ? RowLevel::Error : RowLevel::Warning;
    if (column != Column::Matches &&
        (mark & (wanted == RowLevel::Error ? kErrorMark : kWarningMark))) {
        // The rows of four pixel rows: in a log of ten million some tens of thousands, read in
        // well under a millisecond.
        for (size_t each = first; each < end; ++each)
            if (LevelOfColours(m_rows.LogRowColours(each)) == wanted)
                row = Nearer(row, long(each), middle);
    }
    return row >= 0 ? row : long(firstRow + here.first);
}

void OverviewStrip::OnMouse(wxMouseEvent& event) {
    if (event.LeftDown() || event.LeftDClick()) {
        if (!HasCapture())
            CaptureMouse();
    } else if (event.LeftUp()) {
        if (HasCapture())
            ReleaseMouse();
        return;
    } else if (!event.Dragging() || !HasCapture()) {
        return;
    }
    const long row = RowAt(event.GetY(), ColumnAt(event.GetX()));
    const long shown = m_logView.NearestShownRow(row);
    if (shown >= 0)
        m_jump(shown);
    Refresh(false);
}

void OverviewStrip::OnCaptureLost(wxMouseCaptureLostEvent&) {}
