// Finding the search text in labels, keeping case or ignoring it.
#include "core/text_search.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <clocale>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Switches the C library's character classes for the life of the object; Active() is false
// when the machine lacks the locale.
class ScopedCtypeLocale {
public:
    explicit ScopedCtypeLocale(const char* name) {
        m_previous = std::setlocale(LC_CTYPE, nullptr);
        m_active = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~ScopedCtypeLocale() { std::setlocale(LC_CTYPE, m_previous.c_str()); }
    ScopedCtypeLocale(const ScopedCtypeLocale&) = delete;
    ScopedCtypeLocale& operator=(const ScopedCtypeLocale&) = delete;
    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

struct MatchCase {
    const char* search;
    bool caseInsensitive;
    const char* text;
    bool matches;
};

void ExpectMatches(const MatchCase& c) {
    SCOPED_TRACE(std::string("'") + c.search + "' in '" + c.text + "'" +
                 (c.caseInsensitive ? " ignoring case" : ""));
    EXPECT_EQ(TextMatcher(c.search, MatchOptions{c.caseInsensitive, false}).Matches(c.text),
              c.matches);
}

} // namespace

TEST(TextSearchTest, CaseOptionAndTheEmptyText) {
    const MatchCase cases[] = {
        // The labels of the search page's own case table.
        {"ERROR", false, "ERROR one", true},
        {"ERROR", false, "error two", false},
        {"ERROR", false, "an Error three", false},
        {"ERROR", true, "ERROR one", true},
        {"ERROR", true, "error two", true},
        {"ERROR", true, "an Error three", true},
        {"ERROR", true, "nothing", false},
        {"error", false, "error two", true},
        {"error", false, "ERROR one", false},
        {"eRRoR", true, "an Error three", true},
        {"eRRoR", false, "an Error three", false},
        {"missing", true, "ERROR one", false},
        // The empty text is found in every label, the empty one too.
        {"", false, "nothing", true},
        {"", true, "nothing", true},
        {"", false, "", true},
        {"x", false, "", false},
        {"x", true, "", false},
        // Anywhere in the label, and only whole.
        {"two", false, "error two", true},
        {"row 5", false, "row 59", true},
        {"row 59", false, "row 5", false},
    };
    for (const MatchCase& c : cases)
        ExpectMatches(c);
}

// In the C locale only ASCII letters have a case; other characters must come through the
// decoding unchanged and match only themselves.
TEST(TextSearchTest, NonAsciiTextMatchesCharacterForCharacter) {
    const MatchCase cases[] = {
        {"\xc3\xa9", false, "caf\xc3\xa9", true},                 // é in café
        {"\xc3\xa9", true, "CAF\xc3\xa9", true},                  // é in CAFé
        {"CAF\xc3\xa9", true, "caf\xc3\xa9 noir", true},          // CAFé in café noir
        {"e", true, "caf\xc3\xa9", false},                        // e is not é
        {"\xc3\xa9", true, "cafe", false},                        // é is not e
        {"\xc3\xbc", true, "\xc3\xa4", false},                    // ü is not ä
        {"\xf0\x9d\x84\x9e", true, "a \xf0\x9d\x84\x9e b", true}, // 𝄞 in a 𝄞 b
        {"\xe2\x9c\x93", false,
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x9c\x93",
         true},                                     // ✓
        {"XYZ", true, "\xc3\xa9\xc3\xa9xyz", true}, // xyz after é é
    };
    for (const MatchCase& c : cases)
        ExpectMatches(c);
}

// Where the C library knows the case of other letters (as under the toolkit's locale), ignoring
// case lowers whole characters, never the bytes of one.
TEST(TextSearchTest, IgnoringCaseLowersWholeCharactersInAUtf8Locale) {
    ScopedCtypeLocale locale("C.UTF-8");
    if (!locale.Active())
        GTEST_SKIP() << "no C.UTF-8 locale";
    const MatchCase cases[] = {
        {"\xc3\x89"
         "COLE",
         true,
         "l'\xc3\xa9"
         "cole",
         true}, // ÉCOLE in l'école
        {"\xc3\xa9"
         "cole",
         true,
         "L'\xc3\x89"
         "COLE",
         true}, // école in L'ÉCOLE
        {"\xc3\x89"
         "COLE",
         false,
         "l'\xc3\xa9"
         "cole",
         false},                               // keeping case
        {"\xce\xa3", true, "\xcf\x83", true},  // Σ, σ
        {"\xc3\xa3", true, "\xc3\x83", true},  // ã, Ã
        {"\xc3\xa3", true, "\xc3\xa9", false}, // ã is not é
        {"stra\xc3\x9f"
         "e",
         true,
         "STRA\xc3\x9f"
         "E",
         true}, // ß has no upper case here
    };
    for (const MatchCase& c : cases)
        ExpectMatches(c);
}

// Labels of ASCII characters are lowered several bytes at a time: every character, at every
// place in a word of them and in the bytes after the last whole word, lowers as A to Z alone do.
TEST(TextSearchTest, IgnoringCaseLowersEachAsciiCharacterAtEachPlace) {
    const auto lowered = [](int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (int search = 0x02; search < 0x80; ++search) {
        const std::string searchText(1, char(search));
        for (const bool regex : {false, true}) {
            // As an expression, the character stands for itself.
            const TextMatcher matcher(regex ? "\\x{" + std::to_string(search / 16) +
                                                  "0123456789abcdef"[search % 16] + "}"
                                            : searchText,
                                      MatchOptions{true, regex});
            ASSERT_TRUE(matcher.IsValid()) << search;
            for (int c = 0x02; c < 0x80; ++c)
                for (size_t at = 0; at < 19; ++at) {
                    std::string text(19, '\x01');
                    text[at] = char(c);
                    EXPECT_EQ(matcher.Matches(text), lowered(c) == lowered(search))
                        << "search " << search << " text " << c << " at " << at << " "
                        << (regex ? "expression" : "plain");
                }
        }
    }
}

// A longer search text is found at every place of a label, in whatever case, and not where only
// its first and last characters stand.
TEST(TextSearchTest, IgnoringCaseFindsTheWholeSearchTextAtEachPlace) {
    struct Case {
        const char* search;
        const char* inText;    // as the label holds it
        const char* notInText; // of the same length, differing within
    } cases[] = {
        {"error", "ErRoR", "ErXoR"}, {"Request=0000", "REQUEST=0000", "REQUEST-0000"},
        {"ee", "eE", "e!"},          {"[a]", "[A]", "{A]"},
        {"a b", "A B", "A_B"},       {"x", "X", "y"},
    };
    for (const Case& c : cases)
        for (const bool regex : {false, true})
            for (size_t at = 0; at + std::strlen(c.inText) <= 40; ++at) {
                SCOPED_TRACE(std::string(c.search) + (regex ? " as an expression" : "") + " at " +
                             std::to_string(at));
                const TextMatcher matcher(regex ? "\\Q" + std::string(c.search) + "\\E"
                                                : std::string(c.search),
                                          MatchOptions{true, regex});
                std::string text(40, '.');
                text.replace(at, std::strlen(c.inText), c.inText);
                EXPECT_TRUE(matcher.Matches(text)) << text;
                text.replace(at, std::strlen(c.notInText), c.notInText);
                EXPECT_FALSE(matcher.Matches(text)) << text;
                // A character beyond ASCII elsewhere sends the label the other way, to the same
                // end.
                EXPECT_FALSE(matcher.Matches(text + "\xc3\xa9")) << text;
                text.replace(at, std::strlen(c.inText), c.inText);
                EXPECT_TRUE(matcher.Matches("\xc3\xa9" + text)) << text;
            }
}

// One matcher used from many threads at once (more than it keeps copies of its expression for)
// gives each of them the answers it gives one thread.
TEST(TextSearchTest, AMatcherMatchesTheSameFromManyThreads) {
    const TextMatcher expression("(ERROR|WARN) [a-z]+ [0-9]+ms", MatchOptions{false, true});
    const TextMatcher noLiteral("^[a-z]+ [0-9]{2}$", MatchOptions{true, true});
    const TextMatcher plain("error", MatchOptions{true, false});
    const std::vector<std::string> texts = {"ERROR db 12ms", "WARN http 7ms", "INFO db 12ms",
                                            "error db 12ms", "ab 12",         "AB 12",
                                            "ab 123",        "caf\xc3\xa9",   "",
                                            "ErRoR",         "WARN x ms"};
    std::vector<std::array<bool, 3>> expected;
    for (const std::string& text : texts)
        expected.push_back(
            {expression.Matches(text), noLiteral.Matches(text), plain.Matches(text)});
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 40; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round)
                for (size_t i = 0; i < texts.size(); ++i) {
                    const std::array<bool, 3> got = {expression.Matches(texts[i]),
                                                     noLiteral.Matches(texts[i]),
                                                     plain.Matches(texts[i])};
                    if (got != expected[i])
                        ++wrong;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(expected[0], (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(expected[4], (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(expected[5], (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(expected[3], (std::array<bool, 3>{false, false, true}));
}

TEST(TextSearchTest, RegularExpressionsMatchAnywhereInRe2Syntax) {
    struct Case {
        const char* expression;
        bool caseInsensitive;
        const char* text;
        bool matches;
    } cases[] = {
        {"err(or)?\\b", false, "an error here", true},
        {"err(or)?\\b", false, "an err here", true},
        {"err(or)?\\b", false, "an errand", false},
        {"^row [0-9]+$", false, "row 42", true},
        {"^row [0-9]+$", false, "a row 42", false},
        {"ERROR|WARN", true, "warning: disk", true},
        {"ERROR|WARN", false, "warning: disk", false},
        // A dot is any character, whole: é is one character of UTF-8.
        {"^caf.$", false, "caf\xc3\xa9", true},
        {"a.c", false, "abc", true},
        {"a\\.c", false, "abc", false},
        {"", false, "anything", true},
        // Rows that hold none of the literals an expression needs are refused before it runs:
        // those literals are matched ignoring case, the expression then decides.
        {"fo+.*BAR", false, "foo and BAR", true},
        {"fo+.*BAR", false, "foo and bar", false},
        {"fo+.*BAR", false, "only foo", false},
        {"fo+.*BAR", true, "FOOO and bar", true},
        {"[0-9]", false, "x1", true},
        {"^$", false, "", true},
        // Ignoring case, k is also the Kelvin sign (U+212A), which no literal shows.
        {"kelvin", true,
         "\xe2\x84\xaa"
         "ELVIN",
         true},
        {"(?i)k", false, "\xe2\x84\xaa", true},
        {"(?i)k", false, "K", true},
        // An expression that makes a backtracking engine take exponential time is linear here.
        {"(a+)+$", false, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("/") + c.expression + "/ in '" + c.text + "'");
        const TextMatcher matcher(c.expression, MatchOptions{c.caseInsensitive, true});
        EXPECT_TRUE(matcher.IsValid());
        EXPECT_EQ(matcher.Matches(c.text), c.matches);
    }
    // Characters that are special in an expression are only themselves in a plain search.
    EXPECT_FALSE(TextMatcher("a.c", MatchOptions{false, false}).Matches("abc"));
    EXPECT_TRUE(TextMatcher("a.c", MatchOptions{false, false}).Matches("xa.cx"));
}

TEST(TextSearchTest, AnInvalidExpressionMatchesNothingAndSaysWhy) {
    for (const char* expression : {"err(", "[a-", "a**", "(?<name"}) {
        SCOPED_TRACE(expression);
        const TextMatcher matcher(expression, MatchOptions{false, true});
        EXPECT_FALSE(matcher.IsValid());
        EXPECT_FALSE(matcher.Error().empty());
        EXPECT_FALSE(matcher.Matches(expression));
        EXPECT_FALSE(matcher.Matches("err( [a- a** anything"));
    }
    // The same text as a plain search is valid and finds itself.
    const TextMatcher plain("err(", MatchOptions{false, false});
    EXPECT_TRUE(plain.IsValid());
    EXPECT_TRUE(plain.Matches("an err( here"));
    // A copy keeps the compiled expression.
    const TextMatcher original("^a+$", MatchOptions{false, true});
    const TextMatcher copy = original;
    EXPECT_TRUE(copy.Matches("aaa"));
    EXPECT_FALSE(copy.Matches("aab"));
}
