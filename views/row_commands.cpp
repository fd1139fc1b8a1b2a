// The commands on rows: copying, clearing, the jump from a side note to its log row, collapsing
// the tree, the external editor and the About box.
#include "core/user_files.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "views/list_rows.h"

#include <wx/clipbrd.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {

// The editor is started directly with the path as its one argument: no command interpreter
// reads the path, so quotes, '&' or ';' in it are only characters of a file name.
void OpenInEditor(const std::string& path) {
    const std::string editor = FindExecutableOnPath("gvim");
    if (editor.empty()) {
        // The toolkit starts a missing program without a word (the child process fails after
        // the fork), so the program says it in the toolkit's way.
        wxLogError(_("Could not start the editor: \"gvim\" was not found on PATH."));
        return;
    }
    const char* const argv[] = {editor.c_str(), path.c_str(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC);
}

// The tree lists "messages" at its top level (below its hidden root).
bool HoldsTopLevelItem(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    const wxTreeItemId root = tree.GetRootItem();
    if (!item.IsOk() || !root.IsOk())
        return false;
    if (item == root)
        return true;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(root, cookie); child.IsOk();
         child = tree.GetNextSibling(child))
        if (child == item)
            return true;
    return false;
}

} // namespace

void MainWindow::OnCopySelectedLines(wxCommandEvent&) {
    CopySelectedLines();
}

void MainWindow::CopySelectedLines() {
    wxString text;
    if (IsTreePageCurrent()) {
        wxArrayTreeItemIds items;
        m_treeCtrl->GetSelections(items);
        for (const wxTreeItemId item : items)
            text << m_treeCtrl->GetItemText(item) << "\r\n";
    } else {
        for (long row : SelectedRows(*m_logList)) {
            const LogRow& logRow = m_logRows[row];
            text << (logRow.hasFullText ? wxString::FromUTF8(logRow.fullText) : LogRowLabel(row))
                 << "\r\n";
        }
    }
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    }
}

void MainWindow::OnClearLog(wxCommandEvent&) {
    ClearLog();
}

void MainWindow::ClearLog() {
    // A large log gives its memory back.
    decltype(m_logRows)().swap(m_logRows);
    m_sidenoteRows.clear();
    m_searchResults.clear();
    m_rowCount = 0;
    m_sidenoteRowCount = 0;
    m_resultCount = 0;
    m_treeResultCount = 0;
    m_sidenoteTreeItem.clear();
    for (RowListCtrl* list : {m_logList, m_sidenoteList, m_searchResultList}) {
        list->ClearAll();
        list->SyncRowCount(0);
    }
    for (wxListCtrl* list : {m_outboundList, m_inboundList, m_replayerLogList, m_errorList})
        list->ClearAll();
    // The tree result list keeps its rows until the next search.
    ResetViews();
}

void MainWindow::OnClearMessages(wxCommandEvent&) {
    m_sidenoteTreeItem.clear();
    m_sidenoteRows.clear();
    m_sidenoteRowCount = 0;
    m_sidenoteList->ClearAll();
    m_sidenoteList->SyncRowCount(0);
    for (wxListCtrl* list : {m_outboundList, m_inboundList, m_replayerLogList, m_errorList})
        list->ClearAll();
    // Lists that kept their columns (the log and the result lists) get no second set.
    ResetViews();
    m_resultCount = 0;
    m_treeResultCount = 0;
}

void MainWindow::OnSidenoteSelected(wxListEvent&) {
    for (long sidenoteRow : SelectedRows(*m_sidenoteList)) {
        FollowSidenoteInTree(int(sidenoteRow));
        const int row = m_sidenoteRows[sidenoteRow].logRow;
        ScrollToLogRow(row);
        // Only the row of the previous jump is deselected; rows the user selected stay so.
        if (m_lastJumpRow != -1)
            SetRowState(*m_logList, m_lastJumpRow, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        SetRowState(*m_logList, row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        m_lastJumpRow = row;
    }
}

void MainWindow::OnCollapseAll(wxCommandEvent&) {
    m_treeCtrl->Freeze();
    m_treeCtrl->CollapseAll();
    if (HoldsTopLevelItem(*m_treeCtrl, m_messagesItem))
        m_treeCtrl->ScrollTo(m_messagesItem);
    m_treeCtrl->Thaw();
}

void MainWindow::OnOpenLogInEditor(wxCommandEvent&) {
    OpenInEditor(m_tailPath);
}

void MainWindow::OnOpenScriptInEditor(wxCommandEvent&) {
    OpenInEditor(m_scriptPath);
}

void MainWindow::OnAbout(wxCommandEvent&) {
    ShowMessage(_("Logfile monitor: follows a log file and lets a script colour its lines. "
                  "Written by the logmon developers."));
}
