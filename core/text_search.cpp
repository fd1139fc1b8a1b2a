#include "core/text_search.h"

#include "core/parallel_for.h"
#include "core/rows.h"
#include "core/utf8.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
        const uint32_t code =
            Utf8CodePoint(reinterpret_cast<const unsigned char*>(utf8.data()) + i, length);
        wide.push_back(wchar_t(std::towlower(wint_t(code))));
        i += length;
    }
    return wide;
}

char PlainLowered(char c) {
    return static_cast<unsigned char>(c - 'A') < 26 ? char(c + ('a' - 'A')) : c;
}

// Whether the bytes at `at` are `lowered` (an ASCII text without capitals) with the capitals A
// to Z taken as small letters.
bool HoldsLoweredAt(const char* at, std::string_view lowered) {
    for (size_t i = 0; i < lowered.size(); ++i)
        if (PlainLowered(at[i]) != lowered[i])
            return false;
    return true;
}

// Whether an ASCII text holds `lowered` (an ASCII text without capitals) with its capitals A to
// Z taken as small letters, as the lowered text would: without lowering a copy of it, which took
// longer than the search. Sixteen places are tried at once on the first and the last byte of
// `lowered`, both with the bit of 0x20 set (which makes a capital small and a small letter
// stay), and only a place where both agree is compared whole.
bool HoldsIgnoringAsciiCase(std::string_view text, std::string_view lowered) {
    const size_t length = lowered.size();
    if (length == 0)
        return true;
    if (text.size() < length)
        return false;
    const size_t places = text.size() - length + 1;
    size_t place = 0;
#ifdef __SSE2__
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i first = _mm_set1_epi8(char(lowered.front() | 0x20));
    const __m128i last = _mm_set1_epi8(char(lowered.back() | 0x20));
    for (; place + 16 <= places; place += 16) {
        const __m128i firsts =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&text[place])), caseBit);
        const __m128i lasts = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(&text[place + length - 1])), caseBit);
        for (unsigned both = unsigned(_mm_movemask_epi8(
                 _mm_and_si128(_mm_cmpeq_epi8(firsts, first), _mm_cmpeq_epi8(lasts, last))));
             both != 0; both &= both - 1)
            if (HoldsLoweredAt(&text[place + unsigned(__builtin_ctz(both))], lowered))
                return true;
    }
#endif
    for (; place < places; ++place)
        if (HoldsLoweredAt(&text[place], lowered))
            return true;
    return false;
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

namespace {

// How many copies of an expression the threads that match with it share (see CompiledExpression).
constexpr size_t kExpressionCopies = 16;

// Which of the kExpressionCopies copies of an expression the calling thread matches with: threads
// that come to match one after the other (the matching pool's, the window's) use different ones.
size_t CopyOfThisThread() {
    static std::atomic<size_t> next{0};
    thread_local const size_t copy =
        next.fetch_add(1, std::memory_order_relaxed) % kExpressionCopies;
    return copy;
}

} // namespace

// A compiled expression, and the literals of which any text it matches contains one or more (RE2's
// prefilter gives them, lowered): a text that holds none of them is refused without running the
// expression. Most rows of a log hold none, and running the expression is where the time of a
// filter over a large log goes.
//
// The expression is matched through copies made on first use, one for each thread (or few): one
// RE2 object is thread-safe, but every match takes a lock of its own around the cache of states,
// and threads matching many rows at once then spend a third of their time waiting for it.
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
    ~CompiledExpression() {
        for (std::atomic<re2::RE2*>& copy : m_copies)
            delete copy.load(std::memory_order_acquire);
    }
    CompiledExpression(const CompiledExpression&) = delete;
    CompiledExpression& operator=(const CompiledExpression&) = delete;

    bool IsValid() const { return m_expression->ok(); }
    std::string Error() const { return m_expression->error(); }

    bool Matches(std::string_view text) const {
        if (!m_expression->ok())
            return false;
        const re2::StringPiece piece(text.data(), text.size());
        // Beyond ASCII, ignoring case folds characters that the atoms do not show (the Kelvin
        // sign is a k): such a text goes to the expression itself.
        if (m_needsAtom && IsAscii(text) &&
            std::none_of(m_atoms.begin(), m_atoms.end(), [text](const std::string& atom) {
                return HoldsIgnoringAsciiCase(text, atom);
            }))
            return false;
        return re2::RE2::PartialMatch(piece, ExpressionOfThisThread());
    }

private:
    const re2::RE2& ExpressionOfThisThread() const {
        std::atomic<re2::RE2*>& slot = m_copies[CopyOfThisThread()];
        re2::RE2* copy = slot.load(std::memory_order_acquire);
        if (copy)
            return *copy;
        auto made = std::make_unique<re2::RE2>(m_expression->pattern(), m_expression->options());
        // Another thread of the same copy may have made it first.
        if (slot.compare_exchange_strong(copy, made.get(), std::memory_order_acq_rel))
            return *made.release();
        return *copy;
    }

    std::unique_ptr<re2::RE2> m_expression;
    mutable std::array<std::atomic<re2::RE2*>, kExpressionCopies> m_copies{};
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
        m_plainAsciiLowering = m_asciiLowering && *m_asciiLowering == PlainAsciiLowering();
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
    // A text of ASCII characters is searched byte by byte, without decoding it.
    if (m_plainAsciiLowering) {
        if (IsAscii(utf8Text))
            return HoldsIgnoringAsciiCase(utf8Text, m_searchText);
    } else if (m_asciiLowering) {
        if (const std::optional<std::string_view> lowered =
                LoweredAscii(utf8Text, *m_asciiLowering))
            return lowered->find(m_searchText) != std::string_view::npos;
    }
    return LoweredWide(utf8Text).find(m_loweredSearch) != std::wstring::npos;
}

namespace {

// The rows one item of ParallelFor matches: a few hundred microseconds of an ordinary search.
constexpr size_t kChunkRows = 4096;

// The rows among [begin, end) whose labels `filter` keeps, ascending, appended to `found`. The
// chunks of rows after the first are skipped from `deadline` on; the rows matched are those
// before the returned row.
size_t FindRows(const Rows& rows, size_t begin, size_t end, const LabelFilter& filter,
                std::vector<uint32_t>& found, RowFilter::Clock::time_point deadline) {
    const auto findIn = [&rows, &filter](size_t from, size_t to, std::vector<uint32_t>& into) {
        for (size_t row = from; row < to; ++row)
            if (filter.Keeps(rows.LogRowLabel(row)))
                into.push_back(uint32_t(row));
    };
    if (end <= begin + kChunkRows) {
        findIn(begin, end, found);
        return std::max(begin, end);
    }
    const size_t chunks = (end - begin + kChunkRows - 1) / kChunkRows;
    std::vector<std::vector<uint32_t>> chunkFound(chunks);
    // One byte a chunk, each written by the thread that matched it.
    std::vector<unsigned char> matched(chunks, 0);
    ParallelFor(chunks, [&](size_t chunk) {
        if (chunk > 0 && RowFilter::Clock::now() >= deadline)
            return;
        const size_t from = begin + chunk * kChunkRows;
        findIn(from, std::min(end, from + kChunkRows), chunkFound[chunk]);
        matched[chunk] = 1;
    });
    // A chunk handed out late may have been matched after an earlier one was skipped: only the
    // chunks before the first one skipped count.
    size_t chunk = 0;
    for (; chunk < chunks && matched[chunk]; ++chunk)
        found.insert(found.end(), chunkFound[chunk].begin(), chunkFound[chunk].end());
    return std::min(end, begin + chunk * kChunkRows);
}

} // namespace

long RowFilter::IndexOf(size_t row) const {
    const size_t at = FirstKeptFrom(row);
    return at < m_kept.size() && m_kept[at] == row ? long(at) : -1;
}

size_t RowFilter::FirstKeptFrom(size_t row) const {
    return size_t(std::lower_bound(m_kept.begin(), m_kept.end(), row,
                                   [](uint32_t kept, size_t wanted) { return kept < wanted; }) -
                  m_kept.begin());
}

void RowFilter::MatchTo(const Rows& rows, size_t end) {
    m_seen = FindRows(rows, std::max(m_seen, rows.FirstLogRow()), end, m_filter, m_kept,
                      Clock::time_point::max());
}

bool RowFilter::MatchUntil(const Rows& rows, Clock::time_point deadline) {
    m_seen = FindRows(rows, std::max(m_seen, rows.FirstLogRow()), rows.LogRowCount(), m_filter,
                      m_kept, deadline);
    return m_seen == rows.LogRowCount();
}

void RowFilter::DropBefore(size_t firstRow) {
    m_kept.erase(m_kept.begin(), m_kept.begin() + std::ptrdiff_t(FirstKeptFrom(firstRow)));
    m_seen = std::max(m_seen, firstRow);
}

void RowFilter::Restart() {
    m_kept.clear();
    m_seen = 0;
}

bool RowFilter::Recheck(const Rows& rows, size_t row) {
    if (row >= m_seen)
        return false;
    const auto at = m_kept.begin() + std::ptrdiff_t(FirstKeptFrom(row));
    const bool wasKept = at != m_kept.end() && *at == row;
    if (m_filter.Keeps(rows.LogRowLabel(row)) == wasKept)
        return false;
    if (wasKept)
        m_kept.erase(at);
    else
        m_kept.insert(at, uint32_t(row));
    return true;
}
