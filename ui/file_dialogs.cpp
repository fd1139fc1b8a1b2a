#include "ui/file_dialogs.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace {

std::string AskForPath(wxWindow* parent, const wxString& caption, const wxString& wildcard,
                       const std::string& currentPath, const wxString& fallbackFolder) {
    // The file names of the toolkit's dialog are converted as the toolkit converts file names;
    // converted back the same way they are the bytes of the file's name.
    const wxFileName current(wxString(currentPath.c_str(), *wxConvFileName));
    const wxString folder = currentPath.empty() ? fallbackFolder : current.GetPath();
    wxFileDialog dialog(parent, caption, folder, wxString(), wildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return std::string();
    const wxCharBuffer bytes = dialog.GetPath().fn_str();
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

} // namespace

std::string AskForLogPath(wxWindow* parent, const std::string& currentPath) {
    return AskForPath(parent, _("Open log"), _("All files (*)|*"), currentPath, "/var/log");
}

std::string AskForScriptPath(wxWindow* parent, const std::string& currentPath) {
    return AskForPath(parent, _("Open script"), _("JavaScript files (*.js)|*.js|All files (*)|*"),
                      currentPath, wxString());
}
