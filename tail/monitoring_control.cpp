// "Reload log" and "Stop tailing file".
#include "ui/main_window.h"

#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

void MainWindow::OnReloadLog(wxCommandEvent&) {
    m_sidenoteRowCount = 0;
    m_resultCount = 0;
    m_treeResultCount = 0;
    m_rowCount = 0;
    // A line read only in part is read again whole.
    m_pendingLine.Reset();

    m_treeCtrl->DeleteAllItems();
    m_messagesItem = wxTreeItemId();
    m_focusObject.clear();
    m_sidenoteTreeItem.clear();

    for (wxListCtrl* list : {m_outboundList, m_inboundList, m_replayerLogList,
                             static_cast<wxListCtrl*>(m_sidenoteList), m_errorList,
                             static_cast<wxListCtrl*>(m_logList)})
        list->ClearAll();
    // The rows go with the lists that showed them.
    m_logRows.clear();
    m_sidenoteRows.clear();
    m_noticeLogRow = -1;
    m_noticeSidenoteRow = -1;

    if (m_wakeTimer)
        m_wakeTimer->Stop();
    if (m_idleTimer)
        m_idleTimer->Stop();
    ResetViews();
    m_tailHandle.Close();
    // The next idle pass starts again; once an open has succeeded, every later one reads the file
    // from its start.
    m_started = false;
    m_initializing = true;
}

void MainWindow::OnStopTailing(wxCommandEvent&) {
    // The idle passes go on; with no file open they read nothing, unless the file shrinks.
    m_tailHandle.Close();
    m_statusBar->SetStatusText(_("Stopped monitoring."), 0);
}
