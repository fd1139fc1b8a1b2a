#include "ui/main_window.h"

void MainWindow::OnLoadScript(wxCommandEvent&) {
    // Reads the script file into the editor.
}

void MainWindow::OnSaveScript(wxCommandEvent&) {
    // Writes the editor's text to the script file.
}

void MainWindow::OnReloadScript(wxCommandEvent&) {
    // Runs the editor's text again in the same context.
}

