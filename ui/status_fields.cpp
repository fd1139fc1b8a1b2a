#include "ui/status_fields.h"

#include "core/log_follower.h"

#include <wx/intl.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr auto kReadSizeRefresh = std::chrono::milliseconds(200);
// Room beside a field's text: the bar's margins and the field's border.
constexpr int kFieldPadding = 12;

wxString StateText(MonitoringState state) {
    switch (state) {
    case MonitoringState::Initializing:
        return _("Initializing");
    case MonitoringState::Monitoring:
        return _("Monitoring log..");
    case MonitoringState::Stopped:
        return _("Stopped monitoring.");
    }
    return wxString();
}

wxString ReadSizeText(bool loading, unsigned blockCounter, unsigned bytes) {
    if (loading)
        return wxString::Format(_("reading block # %05u of %03u bytes"), blockCounter, bytes);
    return wxString::Format(_("reading block of %03u bytes"), bytes);
}

wxString FollowText(size_t shownRows, size_t rows, size_t droppedRows, bool filtered,
                    FollowState state) {
    wxString count =
        filtered
            ? wxString::Format(wxPLURAL("%zu of %zu row", "%zu of %zu rows", rows), shownRows, rows)
            : wxString::Format(wxPLURAL("%zu row", "%zu rows", rows), rows);
    if (droppedRows > 0)
        count = wxString::Format(_("%s (%zu oldest dropped)"), count, droppedRows);
    switch (state) {
    case FollowState::Following:
        return wxString::Format(_("%s, following"), count);
    case FollowState::Paused:
        return wxString::Format(_("%s, paused (End follows)"), count);
    case FollowState::Stopped:
        return wxString::Format(_("%s, stopped"), count);
    }
    return count;
}

} // namespace

StatusFields::StatusFields(wxStatusBar* statusBar) : m_statusBar(statusBar) {
    SetFieldWidths();
}

void StatusFields::SetFieldWidths() {
    const auto widest = [this](std::initializer_list<wxString> texts) {
        int width = 0;
        for (const wxString& text : texts)
            width = std::max(width, m_statusBar->GetTextExtent(text).GetWidth());
        return width + kFieldPadding;
    };
    int widths[kStatusFieldCount];
    widths[kStateField] =
        widest({StateText(MonitoringState::Initializing), StateText(MonitoringState::Monitoring),
                StateText(MonitoringState::Stopped)});
    widths[kPhaseField] = -1;
    // A load's block numbers and a full block; rows up to a million, filtered, scrolled up.
    widths[kReadSizeField] = widest({ReadSizeText(true, 99999, LogFollower::kBlockSize)});
    widths[kFollowField] = widest(
        {FollowText(99999, 999999, m_showsDroppedRows ? 99999999 : 0, true, FollowState::Paused)});
    m_statusBar->SetFieldsCount(kStatusFieldCount, widths);
}

void StatusFields::ShowState(MonitoringState state) {
    Show(kStateField, StateText(state));
}

void StatusFields::Show(StatusField field, const wxString& text) {
    if (m_statusBar->GetStatusText(field) != text)
        m_statusBar->SetStatusText(text, field);
}

wxString StatusFields::Text(StatusField field) const {
    return m_statusBar->GetStatusText(field);
}

void StatusFields::ShowPhase(const wxString& text) {
    if (!m_holdingNotice)
        Show(kPhaseField, text);
}

void StatusFields::ClearPhase() {
    ShowPhase(wxString());
}

void StatusFields::ShowNotice(const wxString& text) {
    m_holdingNotice = true;
    Show(kPhaseField, text);
}

void StatusFields::ClearNotice() {
    m_holdingNotice = false;
    Show(kPhaseField, wxString());
}

void StatusFields::ShowAnswer(const wxString& text) {
    ShowNotice(text);
    m_answer = text;
}

void StatusFields::ClearAnswer() {
    if (m_holdingNotice && !m_answer.empty() && Text(kPhaseField) == m_answer)
        ClearNotice();
    m_answer.clear();
}

void StatusFields::ShowFollowState(size_t shownRows, size_t rows, size_t droppedRows, bool filtered,
                                   FollowState state) {
    // The field is made wide enough for the rows dropped once there are any.
    if (droppedRows > 0 && !m_showsDroppedRows) {
        m_showsDroppedRows = true;
        SetFieldWidths();
    }
    Show(kFollowField, FollowText(shownRows, rows, droppedRows, filtered, state));
}

void StatusFields::ShowReadSize(const PollResult& poll, unsigned blockCounter, bool readGoesOn) {
    if (poll.blocksRead == 0)
        return;
    // Repainting the size for every block of a long read costs as much as handing the block's
    // lines to the script, and a writer at full speed gives thousands of short reads a second; a
    // few times a second is as often as anyone can read it, also over the polls that a long read
    // takes. The first block of a poll, and the last block of a read at its end, are always
    // shown.
    const bool firstOfPoll = poll.blocksRead == 1;
    const bool lastAtEndOfPoll = poll.lastBlockWasShort && !readGoesOn;
    const auto now = std::chrono::steady_clock::now();
    if (!firstOfPoll && !lastAtEndOfPoll && now < m_nextReadSizeShown)
        return;
    m_nextReadSizeShown = now + kReadSizeRefresh;
    Show(kReadSizeField, ReadSizeText(poll.loading, blockCounter, unsigned(poll.lastBlockBytes)));
}

wxString MonitoringSourcesText(size_t sources) {
    return wxString::Format(_("%zu sources.."), sources);
}
