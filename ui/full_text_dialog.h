// The whole text of one log row, for reading what the list cuts or scrolls away, and for
// selecting and copying any part of it.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class FullTextDialog : public wxDialog {
public:
    // The title names the row with index `row` by its number, counted from 1 as "Go to row"
    // counts rows, and as the status bar's count ends at the last one.
    FullTextDialog(wxWindow* parent, long row, const wxString& text);

    wxString Text() const;

private:
    wxTextCtrl* m_text;
};
