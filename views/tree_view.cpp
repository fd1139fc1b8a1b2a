// The tree view's part in the window: which search result list shows, the tree step of a
// side-note jump, and the focus-object choice.
#include "ui/main_window.h"

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>

bool MainWindow::IsTreePageCurrent() const {
    const int page = m_viewNotebook->GetSelection();
    if (page == wxNOT_FOUND)
        return false;
    const wxWindow* current = m_viewNotebook->GetPage(size_t(page));
    return current && current->GetName() == "Treeview";
}

void MainWindow::OnViewPageChanged(wxNotebookEvent&) {
    if (!m_started)
        return;
    const bool tree = IsTreePageCurrent();
    m_searchResultList->Show(false);
    m_treeSearchResultList->Show(false);
    (tree ? m_treeSearchResultList : m_searchResultList)->Show(true);
    m_searchPanel->Refresh();
    m_searchSizer->Layout();
}

void MainWindow::FollowSidenoteInTree(int sidenoteRow) {
    const auto link = m_sidenoteTreeItem.find(sidenoteRow);
    m_treeCtrl->Freeze();
    m_treeCtrl->CollapseAll();
    if (link != m_sidenoteTreeItem.end() && link->second.IsOk()) {
        m_treeCtrl->ScrollTo(link->second);
        m_treeCtrl->ScrollLines(-20);
        // Adds to the selection: the tree keeps the items selected before.
        m_treeCtrl->SelectItem(link->second);
    }
    m_treeCtrl->Thaw();
}

void MainWindow::OnFocusObjectSelected(wxCommandEvent&) {
    m_focusObject.clear();
    if (m_focusChoice->GetStringSelection() == _("*** select focus object ***"))
        return;
    const int selection = m_focusChoice->GetSelection();
    // Entries carry the object's name as untyped client data; one without it names nothing.
    if (selection == wxNOT_FOUND || !m_focusChoice->HasClientUntypedData())
        return;
    if (const auto* name = static_cast<const std::string*>(m_focusChoice->GetClientData(selection)))
        m_focusObject = *name;
}
