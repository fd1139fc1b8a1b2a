#include "ui/status_fields.h"

#include "core/log_follower.h"

#include <wx/intl.h>
#include <wx/statusbr.h>

namespace {

constexpr auto kReadSizeRefresh = std::chrono::milliseconds(200);

} // namespace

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

void StatusFields::ShowFollowState(size_t shownRows, size_t rows, bool filtered,
                                   FollowState state) {
    const wxString count =
        filtered
            ? wxString::Format(wxPLURAL("%zu of %zu row", "%zu of %zu rows", rows), shownRows, rows)
            : wxString::Format(wxPLURAL("%zu row", "%zu rows", rows), rows);
    wxString text;
    switch (state) {
    case FollowState::Following:
        text = wxString::Format(_("%s, following"), count);
        break;
    case FollowState::Paused:
        text = wxString::Format(_("%s, paused (End follows)"), count);
        break;
    case FollowState::Stopped:
        text = wxString::Format(_("%s, stopped"), count);
        break;
    }
    Show(kFollowField, text);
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
    const unsigned bytes = unsigned(poll.lastBlockBytes);
    if (poll.loading)
        Show(kReadSizeField,
             wxString::Format(_("reading block # %05u of %03u bytes"), blockCounter, bytes));
    else
        Show(kReadSizeField, wxString::Format(_("reading block of %03u bytes"), bytes));
}
