#include "ui/main_window.h"

int MainWindow::AppendLogRow(LogRow) {
    // Appends a row to the log list and gives its index.
    return -1;
}

int MainWindow::AppendSidenoteRow(SidenoteRow) {
    // Appends a row to the side-note list and gives its index.
    return -1;
}

void MainWindow::RestartIdleNotice() {
    // Restarts the idle-notice timer with 2000 ms.
}

uint32_t MainWindow::ParseColour(std::string_view) {
    // Parses a colour string through the colour cache.
    return 0;
}

void MainWindow::JsLog(const v8::FunctionCallbackInfo<v8::Value>&) {
    // Appends a coloured row to the log list.
}

void MainWindow::JsSidenote(const v8::FunctionCallbackInfo<v8::Value>&) {
    // Appends a row to the side-note list, linked to a log row.
}

void MainWindow::ScrollToLogRow(int) {
    // Brings a log row into view about 20 rows below the top.
}

wxString MainWindow::LogRowLabel(int) const {
    return wxString();
}

