// Closing, resizing and "Exit": the handlers that belong to the window itself.
#include "ui/main_window.h"

#include <wx/timer.h>

void MainWindow::OnCloseWindow(wxCloseEvent&) {
    if (m_wakeTimer)
        m_wakeTimer->Stop();
    if (m_idleTimer)
        m_idleTimer->Stop();
    // Never vetoed, and nothing is asked.
    Destroy();
}

void MainWindow::OnSize(wxSizeEvent& event) {
    if (event.GetEventObject() == this)
        m_fitColumnsPending = true;
    event.Skip();
}

void MainWindow::OnMenuExit(wxCommandEvent&) {
    Close(false);
}
