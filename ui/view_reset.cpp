#include "ui/main_window.h"

void MainWindow::ResetViews() {
    // Gives every list its columns.
    m_fitColumnsPending = true;
}

