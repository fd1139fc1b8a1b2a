// The histogram above the log list: the rows over time, a bar for each bucket of time, errors
// (red) at the foot of each bar, then warnings (amber), then the other rows; the bucket size and
// times along the axis. A click on a bar goes to its first row, and the tooltip gives its time
// and counts.
//
// It draws from the buckets of core/time_histogram.h, never from the rows themselves, and
// repaints from a timer a few times a second at most, when the rows counted or its size have
// changed: rows that stream in cost it nothing per row.
#pragma once

#include "core/time_histogram.h"

#include <wx/timer.h>
#include <wx/window.h>

#include <functional>

class HistogramStrip : public wxWindow {
public:
    static constexpr int kHeight = 72;
    // The narrowest a bar is drawn: how many buckets the strip's width holds.
    static constexpr int kLeastBarWidth = 4;
    static constexpr int kRepaintIntervalMs = 250;

    // `jump` goes to a log row.
    HistogramStrip(wxWindow* parent, wxWindowID id, const LogHistogram& histogram,
                   std::function<void(long row)> jump);
    ~HistogramStrip() override;

    // The bars as the strip's width shows them.
    HistogramBars Bars() const;
    // The bar at `x` (an index into Bars().bars), or -1 where the strip has none.
    long BarAt(int x) const;
    // The rows were emptied: the strip repaints at its next tick.
    void Invalidate() { m_invalid = true; }

private:
    struct Shown {
        size_t rows = 0;
        wxSize size;
        bool operator==(const Shown& other) const {
            return rows == other.rows && size == other.size;
        }
    };
    Shown WhatIsShown() const;
    wxRect BarArea() const;

    void OnPaint(wxPaintEvent& event);
    void DrawBars(wxDC& dc, const HistogramBars& view, const wxRect& area);
    void DrawAxis(wxDC& dc, const HistogramBars& view, const wxRect& area);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);

    const LogHistogram& m_histogram;
    std::function<void(long row)> m_jump;
    wxTimer m_timer;
    Shown m_painted;
    bool m_invalid = true;
    long m_tipBar = -2;
};

// How a bucket size reads: "1 s", "5 min", "3 h", "2 days".
wxString BucketSizeText(int64_t bucketMs);
