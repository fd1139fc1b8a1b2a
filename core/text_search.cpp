#include "core/text_search.h"

#include <re2/re2.h>

#include <cwctype>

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

std::shared_ptr<const re2::RE2> CompileExpression(std::string_view pattern, bool caseInsensitive) {
    re2::RE2::Options options;
    options.set_case_sensitive(!caseInsensitive);
    // The error is shown beside the field; RE2 would also write it to standard error.
    options.set_log_errors(false);
    return std::make_shared<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()),
                                            options);
}

} // namespace

TextMatcher::TextMatcher(std::string_view utf8SearchText, MatchOptions options)
    : m_options(options) {
    if (options.regularExpression) {
        m_expression = CompileExpression(utf8SearchText, options.caseInsensitive);
        if (!m_expression->ok())
            m_error = m_expression->error();
    } else if (options.caseInsensitive) {
        m_loweredSearch = LoweredWide(utf8SearchText);
    } else {
        m_searchText = utf8SearchText;
    }
}

TextMatcher::~TextMatcher() = default;
TextMatcher::TextMatcher(const TextMatcher&) = default;
TextMatcher& TextMatcher::operator=(const TextMatcher&) = default;

bool TextMatcher::Matches(std::string_view utf8Text) const {
    if (m_expression)
        return m_expression->ok() &&
               re2::RE2::PartialMatch(re2::StringPiece(utf8Text.data(), utf8Text.size()),
                                      *m_expression);
    if (!m_options.caseInsensitive)
        return utf8Text.find(m_searchText) != std::string_view::npos;
    return LoweredWide(utf8Text).find(m_loweredSearch) != std::wstring::npos;
}
