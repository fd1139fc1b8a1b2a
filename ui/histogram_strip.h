// The histogram above the log list: the rows over time, a bar for each bucket of time, errors
// (red) at the foot of each bar, then warnings (amber), then the other rows; the bucket size and
// times along the axis. A click on a bar goes to its first row, and the tooltip gives its time
// and counts.
//
// It draws from the buckets of core/time_histogram.h (see SummaryStrip).
#pragma once

#include "core/time_histogram.h"
#include "ui/summary_strip.h"

#include <wx/dc.h>

#include <functional>

class HistogramStrip : public SummaryStrip {
public:
    static constexpr int kHeight = 72;
    // The narrowest a bar is drawn: how many buckets the strip's width holds.
    static constexpr int kLeastBarWidth = 4;
    // The colours of the strip beyond those of SummaryStrip, 0xRRGGBB: the bars' rows of no
    // level, the axis and the texts.
    static constexpr uint32_t kOtherRgb = 0x5a82b4;
    static constexpr uint32_t kAxisRgb = 0x5a5a5a;
    static constexpr uint32_t kTextRgb = 0xc8c8c8;
    // The margins: a line of text above the bars for the bucket size, one below for the times.
    static constexpr int kTopMargin = 14;
    static constexpr int kAxisHeight = 14;
    static constexpr int kSideMargin = 4;

    // `jump` goes to a log row.
    HistogramStrip(wxWindow* parent, wxWindowID id, const LogHistogram& histogram,
                   std::function<void(long row)> jump);
    ~HistogramStrip() override;

    // The bars as a strip `width` pixels wide shows them.
    HistogramBars Bars(int width) const;
    HistogramBars Bars() const { return Bars(GetClientSize().GetWidth()); }
    // The bar at `x` (an index into Bars().bars), or -1 where the strip has none.
    long BarAt(int x) const;
    // Draws the strip as it is now on `dc`, `size` large: what a paint draws.
    void Draw(wxDC& dc, const wxSize& size) const;

private:
    struct Shown {
        size_t rows = 0;
        wxSize size;
        bool operator==(const Shown& other) const {
            return rows == other.rows && size == other.size;
        }
    };
    Shown WhatIsShown() const;
    bool HasChanged() const override { return !(WhatIsShown() == m_painted); }
    void Paint(wxDC& dc) override;
    static wxRect BarArea(const wxSize& size);

    static void DrawBars(wxDC& dc, const HistogramBars& view, const wxRect& area);
    static void DrawAxis(wxDC& dc, const HistogramBars& view, const wxRect& area, int width);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);

    const LogHistogram& m_histogram;
    std::function<void(long row)> m_jump;
    Shown m_painted;
    long m_tipBar = -2;
};

// How a bucket size reads: "1 s", "5 min", "3 h", "2 days".
wxString BucketSizeText(int64_t bucketMs);
