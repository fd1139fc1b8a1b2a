#include "core/utf8.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The length of the longest well-formed UTF-8 prefix of [begin, end).
size_t WellFormedPrefixLength(const unsigned char* begin, const unsigned char* end) {
    constexpr uint64_t highBits = 0x8080808080808080ull;
    const unsigned char* cursor = begin;
    while (cursor != end) {
        if (end - cursor >= 8) {
            uint64_t word;
            std::memcpy(&word, cursor, sizeof word);
            const uint64_t high = word & highBits;
            if (high == 0) {
                cursor += 8;
                continue;
            }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // The ASCII bytes before the first that is not: the first byte is the lowest.
            cursor += __builtin_ctzll(high) / 8;
#endif
        }
        if (*cursor < 0x80) {
            ++cursor;
            continue;
        }
        Utf8Sequence sequence = ClassifyUtf8Sequence(cursor, static_cast<size_t>(end - cursor));
        if (!sequence.wellFormed) {
            break;
        }
        cursor += sequence.length;
    }
    return static_cast<size_t>(cursor - begin);
}

} // namespace

void AppendValidUtf8(std::string_view bytes, std::string& out) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = cursor + bytes.size();
    while (cursor != end) {
        size_t wellFormed = WellFormedPrefixLength(cursor, end);
        out.append(reinterpret_cast<const char*>(cursor), wellFormed);
        cursor += wellFormed;
        if (cursor == end) {
            break;
        }
        out += kReplacementCharacter;
        cursor += ClassifyUtf8Sequence(cursor, static_cast<size_t>(end - cursor)).length;
    }
}

std::string ToValidUtf8(std::string_view bytes) {
    std::string valid;
    valid.reserve(bytes.size());
    AppendValidUtf8(bytes, valid);
    return valid;
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    return WellFormedPrefixLength(begin, begin + bytes.size()) == bytes.size();
}

std::string_view Utf8Prefix(std::string_view text, size_t maxChars) {
    if (text.size() <= maxChars)
        return text;
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsContinuationByte(text[i]) && chars++ == maxChars)
            return text.substr(0, i);
    return text;
}

size_t Utf8Length(std::string_view text) {
    // Eight bytes at a time: a continuation byte is the one whose top two bits are 10.
    constexpr uint64_t kTopBits = 0x8080808080808080;
    size_t continuations = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // One bit a continuation byte, at the bottom of its byte: the multiplication adds the
        // eight bytes up into the top one.
        const uint64_t ones = (word & ~(word << 1) & kTopBits) >> 7;
        continuations += size_t((ones * 0x0101010101010101ull) >> 56);
    }
    for (; i < text.size(); ++i)
        continuations += IsContinuationByte(text[i]);
    return text.size() - continuations;
}

std::optional<size_t> Utf8ToUtf16(std::string_view utf8, uint16_t* units, bool& latin1) {
    const auto* at = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = at + utf8.size();
    uint16_t* out = units;
    uint32_t highest = 0;
    while (at != end) {
#ifdef __SSE2__
        if (end - at >= 16) {
            // All sixteen are widened; those up to the first byte beyond ASCII are kept. There is
            // room: no more units were written than bytes read, and sixteen bytes are left.
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            const unsigned beyondAscii = unsigned(_mm_movemask_epi8(bytes));
            const unsigned ascii = beyondAscii == 0 ? 16 : unsigned(__builtin_ctz(beyondAscii));
            at += ascii;
            out += ascii;
            if (ascii == 16)
                continue;
        } else if (end - at >= 8) {
            // The same for the last few bytes of a line, eight at a time.
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
            const unsigned beyondAscii = unsigned(_mm_movemask_epi8(bytes)) & 0xff;
            const unsigned ascii = beyondAscii == 0 ? 8 : unsigned(__builtin_ctz(beyondAscii));
            at += ascii;
            out += ascii;
            if (ascii == 8)
                continue;
        }
#endif
        if (*at < 0x80) {
            *out++ = *at++;
            continue;
        }
        const Utf8Sequence sequence = ClassifyUtf8Sequence(at, size_t(end - at));
        if (!sequence.wellFormed)
            return std::nullopt;
        const uint32_t point = Utf8CodePoint(at, sequence.length);
        at += sequence.length;
        highest = std::max(highest, point);
        if (point < 0x10000) {
            *out++ = uint16_t(point);
        } else {
            *out++ = uint16_t(0xd800 + ((point - 0x10000) >> 10));
            *out++ = uint16_t(0xdc00 + ((point - 0x10000) & 0x3ff));
        }
    }
    latin1 = highest < 0x100;
    return size_t(out - units);
}
