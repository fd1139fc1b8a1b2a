// The one way logmon shows a message box: modal and without a parent window.
#pragma once

#include <wx/string.h>

int ShowMessageBox(const wxString& text, const wxString& caption, long style);

// A box captioned "Message" with an OK button, centred, without an icon: how script problems and
// the About text are shown.
void ShowMessage(const wxString& text);
