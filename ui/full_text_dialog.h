// The whole text of one log row, for reading what the list cuts or scrolls away, and for
// selecting and copying any part of it.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class FullTextDialog : public wxDialog {
public:
    // `rowIndex` names the row in the title.
    FullTextDialog(wxWindow* parent, long rowIndex, const wxString& text);

    wxString Text() const;

private:
    wxTextCtrl* m_text;
};
