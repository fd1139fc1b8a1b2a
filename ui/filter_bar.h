// The filter above the log list: its text and its options, read as the filter they make, and
// the marking of a text that is not a valid expression.
#pragma once

#include "core/text_search.h"

#include <wx/string.h>

#include <optional>
#include <string>

class wxCheckBox;
class wxTextCtrl;

// A search or filter field says whether its text makes a valid matcher: a red-ish background and
// RE2's reason as its tooltip when not, its usual look when it does.
void ShowMatcherValidity(wxTextCtrl* field, const TextMatcher& matcher);

struct FilterControls {
    wxTextCtrl* text;
    wxCheckBox* caseInsensitive;
    wxCheckBox* regularExpression;
    wxCheckBox* invert;
};

class FilterBar {
public:
    explicit FilterBar(const FilterControls& controls) : m_controls(controls) {}

    // The filter the controls ask for: none for an empty text, one whose matcher is invalid for
    // an expression that does not compile. Marks the field accordingly.
    std::optional<LabelFilter> ReadFilter() const;
    // Puts this text and these options into the controls, as typing and ticking them would,
    // without the events they send.
    void Show(const std::string& utf8Text, const FilterOptions& options);
    // The keyboard goes to the filter text, all of it selected, so that typing replaces it.
    void FocusText();
    wxTextCtrl* Text() const { return m_controls.text; }

    // The filter the list was last given with a text, and that text: what the keys that move to
    // the next or previous filter match look for, also once the field is emptied again.
    struct Applied {
        LabelFilter filter;
        wxString text;
    };
    void NoteApplied(const LabelFilter& filter);
    const std::optional<Applied>& LastApplied() const { return m_lastApplied; }

private:
    FilterControls m_controls;
    std::optional<Applied> m_lastApplied;
};
