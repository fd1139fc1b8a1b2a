#include "core/text_search.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace {

// Decodes UTF-8 as the program's texts are (always valid: they come through the script engine
// or the toolkit), lowering each character. A stray byte stands for itself.
std::wstring LoweredWide(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        if (lead < 0x80 || lead < 0xc0 || i + length > utf8.size()) {
            wide.push_back(wchar_t(std::towlower(wint_t(lead))));
            ++i;
            continue;
        }
        char32_t code = lead & (0x7f >> length);
        for (size_t k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
        wide.push_back(wchar_t(std::towlower(wint_t(code))));
        i += length;
    }
    return wide;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// `text` with each of its bytes lowered through `lower`, in a buffer of the calling thread that
// the next call reuses, or nothing for a text with characters beyond ASCII. One pass over the
// label and a search in the copy are faster than comparing byte by byte through the table.
std::optional<std::string_view> LoweredAscii(std::string_view text, const AsciiLowering& lower) {
    thread_local std::string buffer;
    buffer.resize(text.size());
    char* out = buffer.data();
    unsigned char seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        seen |= c;
        out[i] = lower[c & 0x7f];
    }
    if (seen & 0x80)
        return std::nullopt;
    return std::string_view(buffer);
}

// The C library's lowering of the ASCII characters, or nothing where it lowers one of them to
// a character beyond ASCII (the capital I of a Turkish locale): a text of ASCII characters
// alone can then be lowered byte by byte, as LoweredWide would lower it.
std::optional<AsciiLowering> LocaleAsciiLowering() {
    AsciiLowering lower{};
    for (unsigned c = 0; c < 0x80; ++c) {
        const wint_t lowered = std::towlower(wint_t(c));
        if (lowered >= 0x80)
            return std::nullopt;
        lower[c] = char(lowered);
    }
    return lower;
}

AsciiLowering PlainAsciiLowering() {
    AsciiLowering lower{};
    for (unsigned c = 0; c < 0x80; ++c)
        lower[c] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

} // namespace

// A compiled expression, and the literals of which any text it matches contains one or more (RE2's
// prefilter gives them, lowered): a text that holds none of them is refused without running the
// expression. Most rows of a log hold none, and running the expression is where the time of a
// filter over a large log goes.
class CompiledExpression {
public:
    CompiledExpression(std::string_view pattern, bool caseInsensitive) {
        re2::RE2::Options options;
        options.set_case_sensitive(!caseInsensitive);
        // The error is shown beside the field; RE2 would also write it to standard error.
        options.set_log_errors(false);
        const re2::StringPiece piece(pattern.data(), pattern.size());
        m_expression = std::make_unique<re2::RE2>(piece, options);
        if (!m_expression->ok())
            return;
        re2::FilteredRE2 filtered;
        int id = 0;
        filtered.Add(piece, options, &id);
        filtered.Compile(&m_atoms);
        // Whether a text that holds none of the atoms can match: the atoms' tree is true or
        // false as a whole, and with no atom found it is false unless the expression needs none.
        std::vector<int> potentials;
        filtered.AllPotentials({}, &potentials);
        m_needsAtom = potentials.empty() &&
                      std::all_of(m_atoms.begin(), m_atoms.end(),
                                  [](const std::string& atom) { return IsAscii(atom); });
    }

    bool IsValid() const { return m_expression->ok(); }
    std::string Error() const { return m_expression->error(); }

    bool Matches(std::string_view text) const {
        if (!m_expression->ok())
            return false;
        const re2::StringPiece piece(text.data(), text.size());
        // Beyond ASCII, ignoring case folds characters that the atoms do not show (the Kelvin
        // sign is a k): such a text goes to the expression itself.
        if (m_needsAtom) {
            const std::optional<std::string_view> lowered = LoweredAscii(text, kPlainLowering);
            if (lowered &&
                std::none_of(m_atoms.begin(), m_atoms.end(), [&lowered](const std::string& atom) {
                    return lowered->find(atom) != std::string_view::npos;
                }))
                return false;
        }
        return re2::RE2::PartialMatch(piece, *m_expression);
    }

private:
    static inline const AsciiLowering kPlainLowering = PlainAsciiLowering();

    std::unique_ptr<re2::RE2> m_expression;
    // Lowered ASCII texts; when m_needsAtom, any text the expression matches holds some of them.
    std::vector<std::string> m_atoms;
    bool m_needsAtom = false;
};

TextMatcher::TextMatcher(std::string_view utf8SearchText, MatchOptions options)
    : m_options(options) {
    if (options.regularExpression) {
        m_expression =
            std::make_shared<const CompiledExpression>(utf8SearchText, options.caseInsensitive);
        if (!m_expression->IsValid())
            m_error = m_expression->Error();
    } else if (options.caseInsensitive) {
        m_loweredSearch = LoweredWide(utf8SearchText);
        m_asciiLowering = LocaleAsciiLowering();
        if (m_asciiLowering && IsAscii(utf8SearchText))
            for (wchar_t c : m_loweredSearch)
                m_searchText.push_back(char(c));
        else
            m_asciiLowering.reset();
    } else {
        m_searchText = utf8SearchText;
    }
}

TextMatcher::~TextMatcher() = default;
TextMatcher::TextMatcher(const TextMatcher&) = default;
TextMatcher& TextMatcher::operator=(const TextMatcher&) = default;

bool TextMatcher::Matches(std::string_view utf8Text) const {
    if (m_expression)
        return m_expression->Matches(utf8Text);
    if (!m_options.caseInsensitive)
        return utf8Text.find(m_searchText) != std::string_view::npos;
    // A text of ASCII characters lowers byte by byte, without decoding it.
    if (m_asciiLowering)
        if (const std::optional<std::string_view> lowered =
                LoweredAscii(utf8Text, *m_asciiLowering))
            return lowered->find(m_searchText) != std::string_view::npos;
    return LoweredWide(utf8Text).find(m_loweredSearch) != std::wstring::npos;
}
