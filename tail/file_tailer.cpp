#include "ui/main_window.h"

void MainWindow::OnIdle(wxIdleEvent&) {
    // Starts monitoring on the second idle pass, then reads what was appended.
}

void MainWindow::StartMonitoring() {
    // Creates the timers and opens the followed file.
}

void MainWindow::ReadAppendedData() {
    // Reads appended blocks and cuts them into lines.
}

void MainWindow::CheckTruncation() {
    // Reopens the file when it shrank or was replaced.
}

void MainWindow::DeliverLine(std::string_view) {
    // Hands one line to the script's handleLine.
}

void MainWindow::FitColumns() {
    // Fits the sash and the column widths to the window.
    m_fitColumnsPending = false;
}

