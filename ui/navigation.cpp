// Moving through the log: the keys that go to the next or previous error, warning, search match
// or filter match, selecting every row, and Esc, which clears the filter.
#include "ui/main_window.h"

#include "core/row_level.h"
#include "ui/filter_bar.h"
#include "ui/row_views.h"
#include "ui/search_page.h"
#include "ui/status_fields.h"

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <cctype>
#include <memory>
#include <vector>

namespace {

// Where the command of a letter key is kept: 'A' to 'Z', then Shift+'A' to Shift+'Z'; -1 for
// any other key.
int LetterSlot(int upperCaseCode, bool shift) {
    if (upperCaseCode < 'A' || upperCaseCode > 'Z')
        return -1;
    return upperCaseCode - 'A' + (shift ? 26 : 0);
}

// The keys the list takes for its search for a row by its first characters, which reads the text
// of every row from the current one on: some seconds for ten million rows, to find rows that
// mostly begin with a time stamp.
bool StartsRowSearch(const wxKeyEvent& key) {
    const int code = key.GetKeyCode();
    return !key.HasModifiers() && code > 0 && code < 128 &&
           (std::isalnum(code) || code == '_' || code == '+' || code == '*' || code == '-');
}

bool IsPlainEscape(const wxKeyEvent& key) {
    return key.GetKeyCode() == WXK_ESCAPE && !key.HasAnyModifiers();
}

// What the status bar says when a seek finds nothing; `fromRow` is -1 when it looked at every
// row shown.
wxString NotFoundText(const wxString& what, SeekDirection direction, long fromRow, bool filtered) {
    if (fromRow < 0)
        return wxString::Format(filtered ? _("No %s among the rows shown") : _("No %s in the log"),
                                what);
    return wxString::Format(direction == SeekDirection::Down ? _("No %s below row %ld")
                                                             : _("No %s above row %ld"),
                            what, fromRow + 1);
}

} // namespace

void MainWindow::OnSeekRow(wxCommandEvent& event) {
    // The identifiers go in pairs, next and previous, in the order of the targets.
    constexpr SeekTarget kTargets[] = {SeekTarget::Error, SeekTarget::Warning,
                                       SeekTarget::SearchMatch, SeekTarget::FilterMatch};
    const int step = event.GetId() - ID_MENU_NEXT_ERROR;
    SeekRow(kTargets[step / 2], step % 2 ? SeekDirection::Up : SeekDirection::Down);
}

std::optional<MainWindow::SeekTest> MainWindow::SeekTestOf(SeekTarget target) {
    switch (target) {
    case SeekTarget::Error:
    case SeekTarget::Warning: {
        const RowLevel level = target == SeekTarget::Error ? RowLevel::Error : RowLevel::Warning;
        return SeekTest{[this, level](size_t row) {
                            return LevelOfColours(m_rows.LogRowColours(row)) == level;
                        },
                        target == SeekTarget::Error ? _("error") : _("warning")};
    }
    case SeekTarget::SearchMatch: {
        std::optional<TextMatcher> matcher = m_searchPage->TypedMatcher();
        if (!matcher) {
            m_statusFields->ShowAnswer(
                _("No search text: type one on the page \"Custom search\" (Ctrl+F)"));
            return std::nullopt;
        }
        if (!matcher->IsValid()) {
            m_statusFields->ShowAnswer(
                wxString::Format(_("The search text is not a valid expression: %s"),
                                 wxString::FromUTF8(matcher->Error())));
            return std::nullopt;
        }
        return SeekTest{[this, found = std::move(*matcher)](size_t row) {
                            return found.Matches(m_rows.LogRowLabel(row));
                        },
                        wxString::Format(_("match of \"%s\""), m_searchPage->SearchText())};
    }
    case SeekTarget::FilterMatch: {
        const std::optional<FilterBar::Applied>& applied = m_filterBar->LastApplied();
        if (!applied) {
            m_statusFields->ShowAnswer(
                _("No filter text: type one into the field \"Filter:\" (Ctrl+L)"));
            return std::nullopt;
        }
        const wxString what =
            wxString::Format(_("row that the filter \"%s\" shows"), applied->text);
        // Under the filter every row shown is one it kept: its result answers, without matching
        // the rows again.
        if (m_logView->IsFiltered())
            return SeekTest{[](size_t) { return true; }, what};
        return SeekTest{[this, filter = applied->filter](size_t row) {
                            return filter.Keeps(m_rows.LogRowLabel(row));
                        },
                        what};
    }
    }
    return std::nullopt;
}

void MainWindow::SeekRow(SeekTarget target, SeekDirection direction) {
    const std::optional<SeekTest> test = SeekTestOf(target);
    if (!test)
        return;
    const LogView& view = *m_logView;
    const long current = view.CurrentItem();
    size_t begin = 0;
    size_t end = view.ShownRowCount();
    if (current >= 0 && direction == SeekDirection::Down)
        begin = size_t(current) + 1;
    else if (current >= 0)
        end = size_t(current);
    // The rows are matched on several threads; nothing changes them meanwhile.
    const std::optional<size_t> found =
        SeekNearest(begin, end, direction, [&view, &test](size_t item) {
            return test->matches(size_t(view.RowOfItem(long(item))));
        });
    if (!found) {
        m_statusFields->ShowAnswer(NotFoundText(
            test->what, direction, current >= 0 ? view.RowOfItem(current) : -1, view.IsFiltered()));
        return;
    }
    m_statusFields->ClearAnswer();
    ShowLogPage();
    JumpToRow(view.RowOfItem(long(*found)), JumpSelection::Alone);
}

void MainWindow::OnSelectAll(wxCommandEvent&) {
    m_logView->SelectAll();
}

void MainWindow::ClearFilter() {
    // The options stay as they are for the next text typed.
    m_filterBar->Text()->ChangeValue(wxString());
    ApplyFilterField();
}

void MainWindow::MapLetterCommands(const wxMenuBar& menuBar) {
    m_letterCommands.fill(wxID_NONE);
    for (size_t menu = 0; menu < menuBar.GetMenuCount(); ++menu)
        for (const wxMenuItem* item : menuBar.GetMenu(menu)->GetMenuItems()) {
            std::vector<wxAcceleratorEntry> keys(item->GetExtraAccels().begin(),
                                                 item->GetExtraAccels().end());
            if (const std::unique_ptr<wxAcceleratorEntry> accel{item->GetAccel()})
                keys.push_back(*accel);
            for (const wxAcceleratorEntry& entry : keys) {
                const int flags = entry.GetFlags();
                if (flags != wxACCEL_NORMAL && flags != wxACCEL_SHIFT)
                    continue;
                if (const int slot = LetterSlot(entry.GetKeyCode(), flags == wxACCEL_SHIFT);
                    slot >= 0 && m_letterCommands[size_t(slot)] == wxID_NONE)
                    m_letterCommands[size_t(slot)] = item->GetId();
            }
        }
}

int MainWindow::CommandOfLetter(const wxKeyEvent& key) const {
    const int code = key.GetKeyCode();
    if (code < 0 || code > 127 || !std::isalpha(code) || key.HasModifiers())
        return wxID_NONE;
    const int slot = LetterSlot(std::toupper(code), key.ShiftDown());
    return slot >= 0 ? m_letterCommands[size_t(slot)] : wxID_NONE;
}

void MainWindow::OnLogListChar(wxKeyEvent& event) {
    if (IsPlainEscape(event)) {
        ClearFilter();
        return;
    }
    const int command = CommandOfLetter(event);
    if (command == wxID_NONE) {
        if (!StartsRowSearch(event))
            event.Skip();
        return;
    }
    wxCommandEvent menuEvent(wxEVT_MENU, command);
    menuEvent.SetEventObject(this);
    ProcessWindowEvent(menuEvent);
}

void MainWindow::OnFilterFieldKey(wxKeyEvent& event) {
    if (IsPlainEscape(event))
        ClearFilter();
    else
        event.Skip();
}
