// The one way logmon shows a message box: modal and without a parent window.
#pragma once

#include "script/script_services.h"

#include <wx/string.h>

int ShowMessageBox(const wxString& text, const wxString& caption, long style);

// A box captioned "Message" with an OK button, centred, without an icon: how script problems and
// the About text are shown.
void ShowMessage(const wxString& text);

// Script problems, each in a "Message" box.
class MessageBoxErrorSink : public ScriptErrorSink {
public:
    void ReportScriptError(const std::string& utf8Message) override;
};
