#include "ui/main_window.h"

void MainWindow::OnSearch(wxCommandEvent&) {
    Search();
}

void MainWindow::Search() {
    // Lists the log rows and tree items that contain the search text.
}

void MainWindow::OnSearchResultSelected(wxListEvent&) {
    // Selects the log rows of the selected results.
}

void MainWindow::OnTreeResultSelected(wxListEvent&) {
    // Selects the tree items of the selected results.
}

void MainWindow::OnCustomFunction(wxCommandEvent&) {
    // Shows the script's HTML page for "Action 1".
}

