// What the strips beside and above the log list share: each is drawn from summaries kept as the
// rows arrive, never from the rows themselves, and repaints from a timer, a few times a second
// at most, when what it would show differs from what it painted last, so that rows that stream
// in cost it nothing per row.
#pragma once

#include <wx/colour.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <cstdint>

class wxDC;

class SummaryStrip : public wxWindow {
public:
    // The colours of the strips, 0xRRGGBB: their background, and the marks of errors and
    // warnings.
    static constexpr uint32_t kBackgroundRgb = 0x282828;
    static constexpr uint32_t kErrorRgb = 0xff2828;
    static constexpr uint32_t kWarningRgb = 0xffb000;
    // How often at most a strip repaints for rows that arrive or a view that changed.
    static constexpr int kRepaintIntervalMs = 250;

    static wxColour Colour(uint32_t rgb);

    // What the strip shows changed in a way its next look would miss (the log emptied, a search
    // anew): it repaints at its next tick.
    void Invalidate() { m_invalid = true; }

protected:
    // `size`: the strip's least size, -1 where it takes what its sizer gives.
    SummaryStrip(wxWindow* parent, wxWindowID id, const wxSize& size, wxWindowID timerId);
    ~SummaryStrip() override;

    // Whether what the strip would show now differs from what its last paint showed.
    virtual bool HasChanged() const = 0;
    // Draws the strip at its size and notes what it shows, for HasChanged.
    virtual void Paint(wxDC& dc) = 0;

private:
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);

    wxTimer m_timer;
    bool m_invalid = true;
};
