#include "ui/main_window.h"

bool MainWindow::IsTreePageCurrent() const {
    return false;
}

void MainWindow::OnViewPageChanged(wxNotebookEvent&) {
    // Shows the search result list that fits the current page.
}

void MainWindow::FollowSidenoteInTree(int) {
    // Selects the tree item linked to a side-note row.
}

void MainWindow::OnFocusObjectSelected(wxCommandEvent&) {
    // Remembers the chosen focus object.
}

