/*
 * Both public dialogs run through AskForPath, which turns the current path into a start folder,
 * shows a modal dialog and returns the choice as bytes.
 */
#include "ui/file_dialogs.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace {

std::string AskForPath(wxWindow* parent, const wxString& caption, const wxString& wildcard,
                       const std::string& currentPath, const wxString& fallbackFolder) {
    const wxFileName current(ToolkitFileName(currentPath));
    // With no current path there is no folder to take, so the fallback serves; "/var/log/syslog"
    // starts the dialog in "/var/log".
    const wxString folder = currentPath.empty() ? fallbackFolder : current.GetPath();
    wxFileDialog dialog(parent, caption, folder, wxString(), wildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return std::string();
    return PathBytes(dialog.GetPath());
}

} // namespace

wxString ToolkitFileName(const std::string& path) {
    return wxString(path.c_str(), *wxConvFileName);
}

std::string PathBytes(const wxString& fileName) {
    // Keeps the converted bytes alive while the string is built from them. Building a std::string
    // from a null pointer is undefined, so a null buffer gives "".
    const wxCharBuffer bytes = fileName.fn_str();
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

std::string AskForLogPath(wxWindow* parent, const std::string& currentPath) {
    return AskForPath(parent, _("Open log"), _("All files (*)|*"), currentPath, "/var/log");
}

std::string AskForScriptPath(wxWindow* parent, const std::string& currentPath) {
    return AskForPath(parent, _("Open script"), _("JavaScript files (*.js)|*.js|All files (*)|*"),
                      currentPath, wxString());
}
