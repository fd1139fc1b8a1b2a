// The overview strip beside the log list's scroll bar: the whole log from top to bottom, in three
// columns of marks: where the errors (red) and the warnings (amber) are, each stronger where they
// are more of the rows at its height, and where the rows the search found or the filter keeps
// are (blue); a lighter band for the rows in view. A click, or a drag, goes there.
//
// It draws from the summaries of core/row_overview.h (see SummaryStrip).
#pragma once

#include "core/row_overview.h"
#include "ui/summary_strip.h"

#include <wx/dc.h>

#include <cstdint>
#include <functional>
#include <vector>

class LogView;
class Rows;
class SearchPage;

class OverviewStrip : public SummaryStrip {
public:
    static constexpr int kWidth = 14;
    // The columns of the strip, from its left edge: errors, warnings, then the rows found.
    enum class Column { Errors, Warnings, Matches };
    static constexpr int kLevelColumnWidth = 4;
    static constexpr int kMatchColumnWidth = 3;
    static constexpr int kErrorColumnX = 1;
    static constexpr int kWarningColumnX = 5;
    static constexpr int kMatchColumnX = 10;
    // A level's mark is drawn at full strength where its rows are this share of the rows a pixel
    // row stands for or more, and fainter down to kFaintestMark for fewer: a stretch of errors
    // stands out from errors spread thinly through a long log.
    static constexpr double kFullMarkShare = 0.05;
    static constexpr double kFaintestMark = 0.5;
    // The colours of the strip beyond those of SummaryStrip, 0xRRGGBB.
    static constexpr uint32_t kInViewRgb = 0x5f5f5f;
    static constexpr uint32_t kMatchRgb = 0x00d2ff;

    // `jump` goes to a log row, one the list shows.
    OverviewStrip(wxWindow* parent, wxWindowID id, const Rows& rows, const RowOverview& levels,
                  const LogView& logView, const SearchPage& search,
                  std::function<void(long row)> jump);
    ~OverviewStrip() override;

    // The marks of each of `pixels` pixel rows (OverviewMark bits), as the strip draws them.
    std::vector<uint8_t> Marks(size_t pixels) const;
    // Draws the strip as it is now on `dc`, `size` large: what a paint draws.
    void Draw(wxDC& dc, const wxSize& size) const;
    // The row a click at `y` in `column` goes to, before it is taken to the nearest row shown:
    // on a mark, the row of its kind nearest to the click, else the first row of the pixel row.
    long RowAt(int y, Column column) const;
    // The column at `x` from the strip's left edge.
    static Column ColumnAt(int x);
    // The colour of a mark of `rgb` for a share of the pixel row's rows.
    static uint32_t MarkRgb(uint32_t rgb, double share);

private:
    // What the strip showed at its last paint, to tell whether it must paint again.
    struct Shown {
        size_t rows = 0;
        size_t found = 0;
        size_t kept = 0;
        bool filtered = false;
        std::pair<long, long> inView{-1, -1};
        int height = 0;
        bool operator==(const Shown& other) const;
    };
    Shown WhatIsShown() const;
    bool HasChanged() const override { return !(WhatIsShown() == m_painted); }
    void Paint(wxDC& dc) override;

    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    // The rows the search found, and those the filter keeps.
    std::vector<const std::vector<uint32_t>*> FoundRows() const;
    // The one of `sortedRows` among [first, end) nearest to `middle`, or -1.
    static long NearestFound(const std::vector<uint32_t>& sortedRows, size_t first, size_t end,
                             size_t middle);

    const Rows& m_rows;
    const RowOverview& m_levels;
    const LogView& m_logView;
    const SearchPage& m_search;
    std::function<void(long row)> m_jump;
    Shown m_painted;
};
