#include "ui/full_text_dialog.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

FullTextDialog::FullTextDialog(wxWindow* parent, long row, const wxString& text)
    : wxDialog(parent, wxID_ANY, wxString::Format(_("Log row %ld"), row + 1), wxDefaultPosition,
               wxSize(720, 360), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Wrapped, so that a long line reads without scrolling sideways; read-only, so that
    // selecting and copying are all it offers.
    m_text = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP);
    m_text->SetFont(parent->GetFont());
    sizer->Add(m_text, 1, wxEXPAND | wxALL, 8);
    sizer->Add(CreateSeparatedButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
    SetSizer(sizer);
    SetEscapeId(wxID_OK);
    CentreOnParent();
}

wxString FullTextDialog::Text() const {
    return m_text->GetValue();
}
