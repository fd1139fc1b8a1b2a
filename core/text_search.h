// Finding a search text in labels, as the "Custom search" page and the log filter do.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CompiledExpression;
class Rows;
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
    // Whether m_asciiLowering lowers the capitals A to Z alone, as it does but in odd locales.
    bool m_plainAsciiLowering = false;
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

// The rows of a log that a LabelFilter keeps, found from the first row on over as many calls as
// it takes, and then among the rows appended since: the rows the log filter shows, and those a
// search finds. Within each call a large range of rows is matched in chunks on several threads
// (ParallelFor), and put together in row order: no row may change meanwhile.
class RowFilter {
public:
    using Clock = std::chrono::steady_clock;

    explicit RowFilter(LabelFilter filter) : m_filter(std::move(filter)) {}

    // The rows kept, ascending, among the first SeenRows() rows of the log.
    const std::vector<uint32_t>& Kept() const { return m_kept; }
    size_t SeenRows() const { return m_seen; }
    // The position among the kept rows of `row`, or -1 for a row not kept (or not seen yet).
    long IndexOf(size_t row) const;
    // The position of the first kept row from `row` on; Kept().size() when there is none.
    size_t FirstKeptFrom(size_t row) const;

    // Matches the rows not seen yet, up to `end`. Since the last call rows may only have been
    // appended, or emptied and Restart called.
    void MatchTo(const Rows& rows, size_t end);
    // Matches the rows not seen yet until `deadline` has passed, which it overruns by at most
    // the time a few thousand rows take; it matches some rows even when the deadline is past.
    // True when it has seen every row.
    bool MatchUntil(const Rows& rows, Clock::time_point deadline);
    // The log was emptied: the filter keeps nothing and sees every row from the first again.
    void Restart();
    // The rows before `firstRow` were dropped: they are no longer kept, nor looked at.
    void DropBefore(size_t firstRow);
    // A seen row changed in place and is kept or dropped anew; true when that changed whether it
    // is kept.
    bool Recheck(const Rows& rows, size_t row);

private:
    LabelFilter m_filter;
    std::vector<uint32_t> m_kept;
    size_t m_seen = 0;
};
