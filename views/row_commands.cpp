#include "ui/main_window.h"

void MainWindow::OnCopySelectedLines(wxCommandEvent&) {
    CopySelectedLines();
}

void MainWindow::CopySelectedLines() {
    // Copies the full texts of the selected rows.
}

void MainWindow::OnClearLog(wxCommandEvent&) {
    ClearLog();
}

void MainWindow::ClearLog() {
    // Empties the log, the side notes and the search results.
}

void MainWindow::OnClearMessages(wxCommandEvent&) {
    // Empties the side-note list.
}

void MainWindow::OnSidenoteSelected(wxListEvent&) {
    // Jumps to the log row of the selected side note.
}

void MainWindow::OnCollapseAll(wxCommandEvent&) {
    // Collapses the tree view.
}

void MainWindow::OnOpenLogInEditor(wxCommandEvent&) {
    // Opens the followed file in gvim.
}

void MainWindow::OnOpenScriptInEditor(wxCommandEvent&) {
    // Opens the script file in gvim.
}

void MainWindow::OnAbout(wxCommandEvent&) {
    // Shows the About box.
}

