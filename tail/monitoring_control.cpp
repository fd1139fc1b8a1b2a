#include "ui/main_window.h"

void MainWindow::OnReloadLog(wxCommandEvent&) {
    // Empties the views and reads the whole file again.
}

void MainWindow::OnStopTailing(wxCommandEvent&) {
    // Closes the followed file.
}

