/*
 * Timer ticks only request a repaint; the drawing happens in the paint event, which hands a
 * buffered DC to the derived class's Paint.
 */
#include "ui/summary_strip.h"

#include "core/rows.h"
#include "ui/row_list.h"

#include <wx/dcbuffer.h>

wxColour SummaryStrip::Colour(uint32_t rgb) {
    return UnpackColour(RowColours::kSet | rgb);
}

SummaryStrip::SummaryStrip(wxWindow* parent, wxWindowID id, const wxSize& size, wxWindowID timerId)
    : wxWindow(parent, id, wxDefaultPosition, size, wxFULL_REPAINT_ON_RESIZE),
      m_timer(this, timerId) {
    SetMinSize(size);
    // wxAutoBufferedPaintDC in OnPaint needs this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &SummaryStrip::OnPaint, this);
    Bind(wxEVT_TIMER, &SummaryStrip::OnTimer, this, timerId);
    m_timer.Start(kRepaintIntervalMs);
}

SummaryStrip::~SummaryStrip() {
    m_timer.Stop();
}

void SummaryStrip::OnTimer(wxTimerEvent&) {
    // While the strip is hidden, m_invalid stays set for a later tick.
    if (!IsShownOnScreen())
        return;
    if (m_invalid || HasChanged())
        Refresh(false);
}

void SummaryStrip::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Cleared before Paint, so an Invalidate during painting still brings another repaint.
    m_invalid = false;
    Paint(dc);
}
