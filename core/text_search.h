// Finding a search text in labels, as the "Custom search" page and the log filter do.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CompiledExpression;
// What each ASCII character lowers to, by its code.
using AsciiLowering = std::array<char, 128>;

// How a search text is read: as the text itself, or as a regular expression in RE2's syntax, which
// runs in time linear in the label whatever the expression (no backtracking), so that a filter
// typed over a million rows cannot stall the window.
struct MatchOptions {
    bool caseInsensitive = false;
    bool regularExpression = false;
};

// Finds the search text in UTF-8 texts; when a plain search ignores case, both are lowered
// character by character (in the C library's locale, as the toolkit's own strings are). An
// expression that does not compile matches nothing and says why in Error().
class TextMatcher {
public:
    TextMatcher(std::string_view utf8SearchText, MatchOptions options);
    ~TextMatcher();
    TextMatcher(const TextMatcher&);
    TextMatcher& operator=(const TextMatcher&);

    bool Matches(std::string_view utf8Text) const;
    bool IsValid() const { return m_error.empty(); }
    // RE2's own words for what is wrong with the expression; empty when it is valid.
    const std::string& Error() const { return m_error; }

private:
    MatchOptions m_options;
    // For a plain search that keeps case; lowered, for one that ignores case in ASCII texts.
    std::string m_searchText;
    std::wstring m_loweredSearch; // for a search that ignores case
    // Set when the search text is ASCII and the locale lowers ASCII within ASCII.
    std::optional<AsciiLowering> m_asciiLowering;
    // Shared by copies: a compiled expression is immutable and thread-safe.
    std::shared_ptr<const CompiledExpression> m_expression;
    std::string m_error;
};

// How the log filter reads its text: as a search does, and with `invert` keeping the rows that do
// not match instead of those that do.
struct FilterOptions {
    MatchOptions match;
    bool invert = false;
};

// What the log filter keeps of the rows.
struct LabelFilter {
    TextMatcher matcher;
    bool invert = false;

    bool Keeps(std::string_view utf8Label) const { return matcher.Matches(utf8Label) != invert; }
};
