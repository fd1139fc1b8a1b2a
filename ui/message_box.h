// The one way logmon shows a message box: modal and without a parent window.
#pragma once

#include "script/script_services.h"

#include <wx/string.h>

int ShowMessageBox(const wxString& text, const wxString& caption, long style);

// A box captioned "Message" with an OK button, centred, without an icon: how script problems and
// the About text are shown.
void ShowMessage(const wxString& text);

// A box captioned "Error" with an OK button: a file the program could not read or write, or would
// not write because that could destroy what it holds.
void ShowFileProblem(const wxString& text);
// The system's text for an errno value, for such a box.
wxString ErrorText(int error);

// Script problems, each in a "Message" box.
class MessageBoxErrorSink : public ScriptErrorSink {
public:
    void ReportScriptError(const std::string& utf8Message) override;
};
