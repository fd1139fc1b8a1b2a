#include "ui/message_box.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

int ShowMessageBox(const wxString& text, const wxString& caption, long style) {
    return wxMessageBox(text, caption, style, nullptr);
}

void ShowMessage(const wxString& text) {
    ShowMessageBox(text, _("Message"), wxOK | wxCENTRE | wxICON_NONE);
}

void MessageBoxErrorSink::ReportScriptError(const std::string& utf8Message) {
    ShowMessage(wxString::FromUTF8(utf8Message));
}
