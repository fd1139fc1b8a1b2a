/*
 * Reads the filter controls into a LabelFilter and writes a given filter back into them. Each read
 * also re-marks the text field, while the last applied filter is a copy that later edits leave
 * alone.
 */
#include "ui/filter_bar.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

namespace {

const wxColour kInvalidFieldBackground(255, 205, 205);

} // namespace

void ShowMatcherValidity(wxTextCtrl* field, const TextMatcher& matcher) {
    field->SetBackgroundColour(matcher.IsValid() ? wxNullColour : kInvalidFieldBackground);
    field->Refresh();
    if (matcher.IsValid())
        field->UnsetToolTip();
    else
        field->SetToolTip(wxString::FromUTF8(matcher.Error()));
}

std::optional<LabelFilter> FilterBar::ReadFilter() const {
    const std::string text = m_controls.text->GetValue().utf8_string();
    const MatchOptions match{m_controls.caseInsensitive->GetValue(),
                             m_controls.regularExpression->GetValue()};
    const LabelFilter filter{TextMatcher(text, match), m_controls.invert->GetValue()};
    // Marked before the check for an empty text, so that emptying the field renews its marking
    // too.
    ShowMatcherValidity(m_controls.text, filter.matcher);
    if (text.empty())
        return std::nullopt;
    return filter;
}

void FilterBar::Show(const std::string& utf8Text, const FilterOptions& options) {
    // ChangeValue, unlike SetValue, sends no text event, which would otherwise arrive while the
    // options are still the old ones.
    m_controls.text->ChangeValue(wxString::FromUTF8(utf8Text));
    m_controls.caseInsensitive->SetValue(options.match.caseInsensitive);
    m_controls.regularExpression->SetValue(options.match.regularExpression);
    m_controls.invert->SetValue(options.invert);
}

void FilterBar::NoteApplied(const LabelFilter& filter) {
    // The text comes from the field, so this must run while the field still holds what `filter`
    // was read from.
    m_lastApplied = Applied{filter, m_controls.text->GetValue()};
}

void FilterBar::FocusText() {
    m_controls.text->SetFocus();
    m_controls.text->SelectAll();
}
