// The menu commands that have no tool: opening another log or script, the search field, going to
// a row and following the end of the log again.
#include "ui/main_window.h"

#include "script/script_host.h"
#include "ui/file_dialogs.h"
#include "ui/header_strip.h"
#include "ui/row_views.h"
#include "ui/script_page.h"
#include "ui/search_page.h"

#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/textdlg.h>
#include <wx/valtext.h>

#include <algorithm>

namespace {

void ShowPageOf(wxNotebook* notebook, wxWindow* page) {
    const int index = notebook->FindPage(page);
    if (index != wxNOT_FOUND && notebook->GetSelection() != index)
        notebook->SetSelection(size_t(index));
}

} // namespace

void MainWindow::OnOpenLog(wxCommandEvent&) {
    const std::string path = AskForLogPath(this, m_follower.Path());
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
    m_header->ShowMonitoring(m_follower.Path(), m_scriptPath);
    // The rows were made by the script before; a stream cannot be read again and keeps them.
    if (!m_follower.IsStream())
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
    if (rows == 0)
        return;
    // Rows are counted from 1 here, as a person counts them.
    const std::vector<long> selected = m_logView->SelectedRows();
    wxTextEntryDialog dialog(this, wxString::Format(_("Row number (1 to %zu):"), rows),
                             _("Go to row"),
                             wxString::Format("%ld", selected.empty() ? 1 : selected[0] + 1));
    dialog.SetTextValidator(wxFILTER_DIGITS);
    unsigned long number = 0;
    if (dialog.ShowModal() == wxID_OK && dialog.GetValue().ToULong(&number))
        GoToRow(long(std::min<unsigned long>(std::max<unsigned long>(number, 1), rows)) - 1);
}

void MainWindow::GoToRow(long row) {
    const long rows = long(m_rows.LogRowCount());
    if (rows == 0)
        return;
    row = std::clamp(row, 0L, rows - 1);
    ShowPageOf(m_viewNotebook, m_logView->List());
    m_logView->DeselectAll();
    m_logView->ScrollToRow(int(row));
    m_logView->Select(int(row));
    m_logView->List()->SetFocus();
}

void MainWindow::OnFollowEnd(wxCommandEvent&) {
    FollowEnd();
}

void MainWindow::FollowEnd() {
    const long rows = long(m_rows.LogRowCount());
    ShowPageOf(m_viewNotebook, m_logView->List());
    if (rows > 0)
        m_logView->List()->EnsureVisible(rows - 1);
    ShowFollowState();
}
