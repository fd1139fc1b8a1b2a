// The three buttons of the script editor. They work on the script file named at start-up and
// never ask for another.
#include "ui/main_window.h"

#include <wx/file.h>
#include <wx/textctrl.h>

void MainWindow::OnLoadScript(wxCommandEvent&) {
    // Unsaved edits are dropped; the running script stays as it is until a reload.
    ReadScriptFile();
}

void MainWindow::OnSaveScript(wxCommandEvent&) {
    // The toolkit reports a file that cannot be opened or written in its own log.
    wxFile file;
    if (!file.Open(wxString::FromUTF8(m_scriptPath), wxFile::write))
        return;
    const std::string bytes = m_scriptText->GetValue().utf8_string();
    if (!bytes.empty())
        file.Write(bytes.data(), bytes.size());
    file.Flush();
    file.Close();
}

void MainWindow::OnReloadScript(wxCommandEvent&) {
    // Same context: what the new text does not define keeps its earlier value.
    LoadScript();
}
