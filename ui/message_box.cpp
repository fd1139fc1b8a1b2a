#include "ui/message_box.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <cstring>

int ShowMessageBox(const wxString& text, const wxString& caption, long style) {
    return wxMessageBox(text, caption, style, nullptr);
}

void ShowMessage(const wxString& text) {
    ShowMessageBox(text, _("Message"), wxOK | wxCENTRE | wxICON_NONE);
}

void ShowFileProblem(const wxString& text) {
    ShowMessageBox(text, _("Error"), wxOK | wxCENTRE | wxICON_ERROR);
}

wxString ErrorText(int error) {
    return wxString::FromUTF8(std::strerror(error));
}

void MessageBoxErrorSink::ReportScriptError(const std::string& utf8Message) {
    ShowMessage(wxString::FromUTF8(utf8Message));
}
