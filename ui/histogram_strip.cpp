/*
 * Draws the rows over time as stacked bars above a labelled time axis, and turns a mouse position
 * back into a bar. Painting, clicking and hovering each ask the histogram afresh for bars that fit
 * the width, so an index is good only for the same width and the same rows. Times are kept in
 * milliseconds since the epoch; the axis shifts them by the view's alignment to find round local
 * times, and shifts them back to place and write them.
 */
#include "ui/histogram_strip.h"

#include "ui/window_ids.h"

#include <wx/datetime.h>
#include <wx/intl.h>

#include <algorithm>
#include <iterator>

namespace {

// Times along the axis stand at least this far apart.
constexpr int kLeastLabelSpacing = 60;
// A level with rows in a bar shows at least this many pixels of it, so that one error among
// thousands of rows still shows.
constexpr int kLeastLevelHeight = 2;

wxString LocalTime(int64_t ms, const char* format) {
    return wxDateTime(wxLongLong(ms)).Format(format, wxDateTime::Local);
}

// The format of times apart by `ms`: to the second, the minute, or the day.
const char* TimeFormat(int64_t ms) {
    if (ms < kMinuteMs)
        return "%H:%M:%S";
    if (ms < kDayMs)
        return "%H:%M";
    return "%Y-%m-%d";
}

wxString CountsText(const TimeBucket& bar) {
    return wxString::Format(_("%u rows: %u errors, %u warnings"), bar.Total(),
                            bar.Count(RowLevel::Error), bar.Count(RowLevel::Warning));
}

} // namespace

// The size in the largest unit it reaches. The division drops a remainder, so 90 seconds would
// read as 1 min.
wxString BucketSizeText(int64_t bucketMs) {
    if (bucketMs < kMinuteMs)
        return wxString::Format(_("%lld s"), (long long)(bucketMs / kSecondMs));
    if (bucketMs < kHourMs)
        return wxString::Format(_("%lld min"), (long long)(bucketMs / kMinuteMs));
    if (bucketMs < kDayMs)
        return wxString::Format(_("%lld h"), (long long)(bucketMs / kHourMs));
    if (bucketMs == kDayMs)
        return _("1 day");
    return wxString::Format(_("%lld days"), (long long)(bucketMs / kDayMs));
}

// The histogram is kept by reference and must outlive the strip.
HistogramStrip::HistogramStrip(wxWindow* parent, wxWindowID id, const LogHistogram& histogram,
                               std::function<void(long row)> jump)
    : SummaryStrip(parent, id, wxSize(-1, kHeight), ID_HISTOGRAM_TIMER), m_histogram(histogram),
      m_jump(std::move(jump)) {
    SetName("Histogram");
    SetFont(wxFont(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    Bind(wxEVT_LEFT_DOWN, &HistogramStrip::OnLeftDown, this);
    Bind(wxEVT_MOTION, &HistogramStrip::OnMotion, this);
}

HistogramStrip::~HistogramStrip() = default;

// The margins come off each side: a strip of 800 by 72 leaves 792 by 44. Neither side goes below
// 1, as the width is a divisor elsewhere.
wxRect HistogramStrip::BarArea(const wxSize& size) {
    return wxRect(kSideMargin, kTopMargin, std::max(size.GetWidth() - 2 * kSideMargin, 1),
                  std::max(size.GetHeight() - kTopMargin - kAxisHeight, 1));
}

// Only the width matters here: 800 pixels leave 792, which hold 198 bars of the least width.
HistogramBars HistogramStrip::Bars(int width) const {
    return m_histogram.Histogram().Bars(
        size_t(BarArea(wxSize(width, kHeight)).GetWidth() / kLeastBarWidth));
}

long HistogramStrip::BarAt(int x) const {
    const HistogramBars view = Bars();
    const wxRect area = BarArea(GetClientSize());
    if (view.bars.empty() || x < area.GetLeft() || x > area.GetRight())
        return -1;
    // Scales the offset into the area to an index: with 100 bars on 792 pixels, x = 400 gives 396
    // * 100 / 792 = 50.
    return std::min(long(view.bars.size()) - 1,
                    long(x - area.GetLeft()) * long(view.bars.size()) / area.GetWidth());
}

HistogramStrip::Shown HistogramStrip::WhatIsShown() const {
    return Shown{m_histogram.Rows(), GetClientSize()};
}

void HistogramStrip::Paint(wxDC& dc) {
    // Noted at each paint, since HasChanged compares the present row count and size with it.
    m_painted = WhatIsShown();
    Draw(dc, GetClientSize());
}

void HistogramStrip::Draw(wxDC& dc, const wxSize& size) const {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Colour(kBackgroundRgb)));
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
    dc.SetFont(GetFont());
    dc.SetTextForeground(Colour(kTextRgb));
    const HistogramBars view = Bars(size.GetWidth());
    // Leaving here also keeps DrawBars and DrawAxis from dividing by zero bars.
    if (view.bars.empty()) {
        dc.DrawText(_("Rows over time: none yet"), kSideMargin, 1);
        return;
    }
    const int64_t endMs = view.startMs + int64_t(view.bars.size()) * view.bucketMs;
    dc.DrawText(wxString::Format(_("Rows per %s, %s to %s"), BucketSizeText(view.bucketMs),
                                 LocalTime(view.startMs, "%Y-%m-%d %H:%M:%S"),
                                 LocalTime(endMs, "%Y-%m-%d %H:%M:%S")),
                kSideMargin, 1);
    const wxRect area = BarArea(size);
    DrawBars(dc, view, area);
    DrawAxis(dc, view, area, size.GetWidth());
}

void HistogramStrip::DrawBars(wxDC& dc, const HistogramBars& view, const wxRect& area) {
    // Starts at 1, so that the heights below never divide by zero.
    uint32_t most = 1;
    for (const TimeBucket& bar : view.bars)
        most = std::max(most, bar.Total());
    const double barWidth = double(area.GetWidth()) / double(view.bars.size());
    // Bars narrower than 4 pixels stand without a gap, which would take too much of them.
    const int gap = barWidth >= 4 ? 1 : 0;
    for (size_t i = 0; i < view.bars.size(); ++i) {
        const TimeBucket& bar = view.bars[i];
        if (bar.Total() == 0)
            continue;
        const int left = area.GetLeft() + int(double(i) * barWidth);
        // The width runs to where the next bar starts, so rounding never adds up across the strip.
        // At 7.92 pixels a bar, the first starts at 4 and is 6 wide, the second starts at 11 and
        // is 7 wide, each followed by a gap of 1.
        const int width = std::max(area.GetLeft() + int(double(i + 1) * barWidth) - left - gap, 1);
        // Errors at the foot, then warnings, then the rest, each as tall as its share.
        int bottom = area.GetBottom() + 1;
        for (const auto& [level, colour] :
             {std::pair{RowLevel::Error, kErrorRgb}, std::pair{RowLevel::Warning, kWarningRgb},
              std::pair{RowLevel::None, kOtherRgb}}) {
            const uint32_t count = bar.Count(level);
            if (count == 0)
                continue;
            const int least = level == RowLevel::None ? 1 : kLeastLevelHeight;
            // The fullest bar sets the scale. One error where the fullest bar has 1000 rows comes
            // to 0 of 44 pixels and is raised to 2.
            const int height = std::max(int(double(count) * area.GetHeight() / most + 0.5), least);
            dc.SetBrush(wxBrush(Colour(colour)));
            dc.DrawRectangle(left, bottom - height, width, height);
            bottom -= height;
        }
    }
}

void HistogramStrip::DrawAxis(wxDC& dc, const HistogramBars& view, const wxRect& area, int width) {
    dc.SetPen(wxPen(Colour(kAxisRgb)));
    dc.DrawLine(area.GetLeft(), area.GetBottom() + 1, area.GetRight() + 1, area.GetBottom() + 1);
    const int64_t spanMs = int64_t(view.bars.size()) * view.bucketMs;
    const double pixelsPerMs = double(area.GetWidth()) / double(spanMs);
    // Times at whole multiples of the least bucket size that leaves room between them; bars of
    // the same sizes begin there too.
    int64_t spacingMs = view.bucketMs;
    for (int64_t size : kBucketSizes) {
        // Set before the test, so that the last size stands when none leaves enough room. At 4
        // pixels a minute, a size needs at least 15 minutes to pass.
        spacingMs = size;
        if (size >= view.bucketMs && double(size) * pixelsPerMs >= kLeastLabelSpacing)
            break;
    }
    // The first multiple of the spacing in local time at or after the first bar's start.
    const int64_t localStart = view.startMs + view.alignMs;
    // Rounds up by adding one when there is a remainder: with a spacing of 15 minutes, 10:07 goes
    // to 10:15, while 10:15 stays.
    int64_t local = (localStart / spacingMs + (localStart % spacingMs != 0)) * spacingMs;
    // Far enough to the left that the first label is never taken for an overlap, even at 0.
    int lastRight = -kLeastLabelSpacing;
    for (; local <= localStart + spanMs; local += spacingMs) {
        // Back from local to epoch time, because LocalTime applies the time zone itself.
        const int64_t ms = local - view.alignMs;
        const int x = area.GetLeft() + int(double(ms - view.startMs) * pixelsPerMs + 0.5);
        // The tick is drawn even when its label is left out below for lack of room.
        dc.DrawLine(x, area.GetBottom() + 1, x, area.GetBottom() + 4);
        // A day's first label within a day says which day.
        const bool midnight = spacingMs < kDayMs && local % kDayMs == 0;
        const wxString text = LocalTime(ms, midnight ? "%b %d" : TimeFormat(spacingMs));
        const int textWidth = dc.GetTextExtent(text).GetWidth();
        // Centred on the tick but kept inside the strip: a text 30 wide at x = 4 starts at 0
        // instead of -11. The inner max keeps the upper bound from falling below the lower one,
        // which std::clamp requires.
        const int left = std::clamp(x - textWidth / 2, 0, std::max(width - textWidth, 0));
        if (left < lastRight + 6)
            continue;
        dc.DrawText(text, left, area.GetBottom() + 3);
        lastRight = left + textWidth;
    }
}

void HistogramStrip::OnLeftDown(wxMouseEvent& event) {
    const HistogramBars view = Bars();
    long bar = BarAt(event.GetX());
    if (bar < 0)
        return;
    // A gap goes to the next rows in time.
    while (size_t(bar) < view.bars.size() && view.bars[size_t(bar)].firstRow == TimeBucket::kNoRow)
        ++bar;
    // When the gap reaches to the last bar there is no later row, and the click does nothing.
    if (size_t(bar) < view.bars.size())
        m_jump(long(view.bars[size_t(bar)].firstRow));
}

void HistogramStrip::OnMotion(wxMouseEvent& event) {
    const long bar = BarAt(event.GetX());
    // The tooltip is rebuilt only when the pointer reaches another bar. The field starts at -2,
    // which BarAt never returns, so the first motion always passes.
    if (bar == m_tipBar)
        return;
    m_tipBar = bar;
    if (bar < 0) {
        UnsetToolTip();
        return;
    }
    const HistogramBars view = Bars();
    const int64_t begin = view.startMs + bar * view.bucketMs;
    SetToolTip(wxString::Format(_("%s to %s: %s; click to go to its first row"),
                                LocalTime(begin, "%Y-%m-%d %H:%M:%S"),
                                LocalTime(begin + view.bucketMs, TimeFormat(view.bucketMs)),
                                CountsText(view.bars[size_t(bar)])));
}
