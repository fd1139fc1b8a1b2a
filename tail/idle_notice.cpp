#include "ui/main_window.h"

void MainWindow::OnIdleTimer(wxTimerEvent&) {
    // Adds or updates the "No messages" notice rows.
}

