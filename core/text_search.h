// Finding a search text in labels, as the "Custom search" page does.
#pragma once

#include <string>
#include <string_view>

// Finds the search text in UTF-8 texts; when the search ignores case, both are lowered character
// by character (in the C library's locale, as the toolkit's own strings are).
class TextMatcher {
public:
    TextMatcher(std::string_view utf8SearchText, bool caseInsensitive);
    bool Matches(std::string_view utf8Text) const;

private:
    bool m_caseInsensitive;
    std::string m_searchText;     // for a search that keeps case
    std::wstring m_loweredSearch; // for one that ignores it
};
