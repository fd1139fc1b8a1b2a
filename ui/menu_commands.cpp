// The menu commands that have no tool: opening another log or script, the search field, going to
// a row and following the end of the log again.
#include "ui/main_window.h"

#include "script/script_host.h"
#include "ui/file_dialogs.h"
#include "ui/filter_bar.h"
#include "ui/header_strip.h"
#include "ui/overview_strip.h"
#include "ui/row_views.h"
#include "ui/script_page.h"
#include "ui/search_page.h"
#include "ui/status_fields.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/valtext.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

// How long one pass of the filter runs before the window answers input again.
constexpr auto kFilterSlice = std::chrono::milliseconds(20);

// Brings to the front the page that holds `window` (the page itself, or a window on it).
void ShowPageOf(wxNotebook* notebook, wxWindow* window) {
    wxWindow* page = window;
    while (page && page->GetParent() != notebook)
        page = page->GetParent();
    const int index = page ? notebook->FindPage(page) : wxNOT_FOUND;
    if (index != wxNOT_FOUND && notebook->GetSelection() != index)
        notebook->SetSelection(size_t(index));
}

} // namespace

void MainWindow::OnOpenLog(wxCommandEvent&) {
    const std::string path = AskForLogPath(this, m_sourceNames.front().text);
    if (!path.empty())
        OpenLog(path);
}

void MainWindow::OnOpenScript(wxCommandEvent&) {
    const std::string path = AskForScriptPath(this, m_scriptPath);
    if (!path.empty())
        OpenScript(path);
}

void MainWindow::OpenScript(const std::string& path) {
    m_scriptPath = path;
    m_scriptPage->ReadScriptFile();
    LoadScript();
    m_header->ShowMonitoring(HeaderPath(), m_scriptPath);
    // The rows were made by the script before; a stream cannot be read again and keeps them.
    if (!m_sources || !m_sources->OnlyStreams())
        ReloadLog();
}

void MainWindow::OnFind(wxCommandEvent&) {
    FocusSearchField();
}

void MainWindow::FocusSearchField() {
    ShowPageOf(m_messageNotebook, m_searchPage->Panel());
    m_searchPage->FocusSearchText();
}

void MainWindow::OnGoToRow(wxCommandEvent&) {
    const size_t rows = m_rows.LogRowCount();
    if (m_rows.KeptLogRowCount() == 0)
        return;
    // Rows are counted from 1 here, as a person counts them; from the first kept once the oldest
    // were dropped.
    const std::vector<long> selected = m_logView->SelectedRows();
    const size_t first = m_rows.FirstLogRow() + 1;
    wxTextEntryDialog dialog(
        this, wxString::Format(_("Row number (%zu to %zu):"), first, rows), _("Go to row"),
        wxString::Format("%ld", selected.empty() ? long(first) : selected[0] + 1));
    dialog.SetTextValidator(wxFILTER_DIGITS);
    unsigned long number = 0;
    // GoToRow takes 0 and a number beyond the rows to the nearest row; only a number beyond what
    // a row index can hold is held back here.
    if (dialog.ShowModal() == wxID_OK && dialog.GetValue().ToULong(&number))
        GoToRow(long(std::min<unsigned long>(number, LONG_MAX)) - 1);
}

void MainWindow::GoToRow(long row) {
    const long rows = long(m_rows.LogRowCount());
    if (m_rows.KeptLogRowCount() == 0)
        return;
    ShowLogPage();
    JumpToRow(std::clamp(row, 0L, rows - 1), JumpSelection::Alone);
    // A command of the keyboard: the keys that follow move on in the list from the row.
    m_logView->List()->SetFocus();
}

void MainWindow::JumpToRow(long row, JumpSelection selection) {
    // A row dropped for the budget: the oldest kept stands in for it, and the status bar says so.
    const long first = long(m_rows.FirstLogRow());
    if (row >= 0 && row < first && m_rows.KeptLogRowCount() > 0) {
        m_statusFields->ShowAnswer(wxString::Format(
            _("Row %ld was dropped with the oldest rows: row %ld is the first kept"), row + 1,
            first + 1));
        row = first;
    }
    if (m_rows.HasLogRow(row) && !m_logView->IsRowShown(row))
        ClearFilter();
    m_logView->ScrollToRow(int(row));
    switch (selection) {
    case JumpSelection::Alone:
        m_logView->DeselectAll();
        m_logView->Select(int(row));
        break;
    case JumpSelection::Beside:
        m_logView->Select(int(row));
        break;
    case JumpSelection::InPlaceOfLastJump:
        m_logView->SelectJumpTarget(int(row));
        break;
    }
}

void MainWindow::ShowLogPage() {
    ShowPageOf(m_viewNotebook, m_logView->List());
}

void MainWindow::OnFollowEnd(wxCommandEvent&) {
    FollowEnd();
}

void MainWindow::FollowEnd() {
    ShowLogPage();
    m_logView->ScrollToEnd();
}

void MainWindow::OnFocusFilter(wxCommandEvent&) {
    FocusFilterField();
}

void MainWindow::FocusFilterField() {
    ShowLogPage();
    m_filterBar->FocusText();
}

void MainWindow::OnFilterChanged(wxCommandEvent&) {
    ApplyFilterField();
}

std::string MainWindow::SetFilter(const std::string& utf8Text, const FilterOptions& options) {
    m_filterBar->Show(utf8Text, options);
    return ApplyFilterField();
}

std::string MainWindow::ApplyFilterField() {
    std::optional<LabelFilter> filter = m_filterBar->ReadFilter();
    if (filter && !filter->matcher.IsValid())
        return filter->matcher.Error();
    if (filter)
        m_filterBar->NoteApplied(*filter);
    // Without a filter before or after there is nothing to apply.
    if (filter || m_logView->IsFiltered()) {
        m_logView->SetFilter(std::move(filter));
        m_logView->ContinueFilter(std::chrono::steady_clock::now() + kFilterSlice);
        m_overviewStrip->Invalidate();
        // What is left is filtered on idle passes.
        wxWakeUpIdle();
    }
    return std::string();
}

void MainWindow::ContinueFilter(wxIdleEvent& event) {
    if (!m_logView->ContinueFilter(std::chrono::steady_clock::now() + kFilterSlice))
        event.RequestMore();
}
