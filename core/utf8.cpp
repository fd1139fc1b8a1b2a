#include "core/utf8.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
// The check in blocks of sixteen needs SSSE3's byte shuffle, which the processor is asked for
// when the program starts: a build for any x86-64 runs everywhere.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LOGMON_UTF8_BLOCKS 1
#include <tmmintrin.h>
#else
#define LOGMON_UTF8_BLOCKS 0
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

#if LOGMON_UTF8_BLOCKS
// Asked once, when the program starts (the features are read first, as this may run before the
// compiler's own start-up code has read them).
const bool kHaveSsse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
// The decoding in blocks counts the units it keeps with POPCNT.
const bool kHavePopcnt = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") != 0;
}();

// Sixteen bytes at a time, each byte judged by itself and the three before it with three table
// lookups (the method of Keiser and Lemire, "Validating UTF-8 in less than one instruction per
// byte", 2021). Each bit below names one way a pair of bytes (the one before, this one) is
// ill-formed; a pair is ill-formed when the tables of the first byte's high half, its low half
// and the second byte's high half all have the bit.
constexpr uint8_t kTooShort = 1 << 0;     // a lead, then ASCII or another lead
constexpr uint8_t kTooLong = 1 << 1;      // ASCII, then a continuation
constexpr uint8_t kOverlong3 = 1 << 2;    // E0, then 80..9F
constexpr uint8_t kTooLarge = 1 << 3;     // F4, then 90..BF; F5..FF, then 90..BF
constexpr uint8_t kSurrogate = 1 << 4;    // ED, then A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;    // C0 or C1, then a continuation
constexpr uint8_t kTooLarge1000 = 1 << 6; // F5..FF, then 80..8F
constexpr uint8_t kOverlong4 = 1 << 6;    // F0, then 80..8F
constexpr uint8_t kTwoContinuations = 1 << 7;
// What the low half of the first byte cannot tell apart.
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

__attribute__((target("ssse3"), always_inline)) inline __m128i HighHalves(__m128i bytes) {
    return _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
}

// The bits of the ill-formed pairs in `bytes`, each byte with the one before it (the last of
// `before` for the first), and of a continuation byte where a third or fourth byte is due or
// where none is.
__attribute__((target("ssse3"), always_inline)) inline __m128i BlockErrors(__m128i bytes,
                                                                           __m128i before) {
    const __m128i firstHigh = _mm_setr_epi8(
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        char(kTwoContinuations), char(kTwoContinuations), char(kTwoContinuations),
        char(kTwoContinuations), kTooShort | kOverlong2, kTooShort,
        kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    const __m128i firstLow = _mm_setr_epi8(
        char(kCarry | kOverlong3 | kOverlong2 | kOverlong4), char(kCarry | kOverlong2),
        char(kCarry), char(kCarry), char(kCarry | kTooLarge),
        char(kCarry | kTooLarge | kTooLarge1000), char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000), char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000), char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000), char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000 | kSurrogate),
        char(kCarry | kTooLarge | kTooLarge1000), char(kCarry | kTooLarge | kTooLarge1000));
    const __m128i secondHigh = _mm_setr_epi8(
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        char(kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4),
        char(kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge),
        char(kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge),
        char(kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge), kTooShort,
        kTooShort, kTooShort, kTooShort);
    const __m128i previous1 = _mm_alignr_epi8(bytes, before, 15);
    const __m128i pairs = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(firstHigh, HighHalves(previous1)),
                      _mm_shuffle_epi8(firstLow, _mm_and_si128(previous1, _mm_set1_epi8(0x0F)))),
        _mm_shuffle_epi8(secondHigh, HighHalves(bytes)));
    // A continuation after a continuation is right exactly where a lead two or three bytes back
    // asks for a third or fourth byte: E0..FF two back, F0..FF three back.
    const __m128i previous2 = _mm_alignr_epi8(bytes, before, 14);
    const __m128i previous3 = _mm_alignr_epi8(bytes, before, 13);
    const __m128i thirdDue = _mm_subs_epu8(previous2, _mm_set1_epi8(char(0xE0 - 0x80)));
    const __m128i fourthDue = _mm_subs_epu8(previous3, _mm_set1_epi8(char(0xF0 - 0x80)));
    const __m128i due = _mm_and_si128(_mm_or_si128(thirdDue, fourthDue), _mm_set1_epi8(char(0x80)));
    return _mm_xor_si128(due, pairs);
}

// Nonzero where a lead near the end of `bytes` asks for more bytes than the block has.
__attribute__((target("ssse3"), always_inline)) inline __m128i UnfinishedAtEnd(__m128i bytes) {
    const __m128i lastAllowed = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              char(0xF0 - 1), char(0xE0 - 1), char(0xC0 - 1));
    return _mm_subs_epu8(bytes, lastAllowed);
}

// The last `count` (< 16) of `size` bytes, followed by NUL bytes: ASCII, which ends any character
// cut short. Slid into place from the last sixteen bytes, when there are as many: a copy through
// memory would wait for its stores to reach the cache.
__attribute__((target("ssse3"))) inline __m128i LastBytes(const unsigned char* bytes, size_t size,
                                                          size_t count) {
    if (size >= 16) {
        static const signed char kSlide[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                               11, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1,
                                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        const __m128i ending = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + size - 16));
        return _mm_shuffle_epi8(
            ending, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSlide + 16 - count)));
    }
    alignas(16) unsigned char last[16] = {};
    std::memcpy(last, bytes + size - count, count);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(last));
}

// What the check has found so far, and what it needs of the block before the next.
struct BlockCheck {
    __m128i errors = _mm_setzero_si128();
    __m128i before = _mm_setzero_si128();
    __m128i unfinished = _mm_setzero_si128();

    __attribute__((target("ssse3"), always_inline)) inline void Take(__m128i block) {
        if (_mm_movemask_epi8(block) == 0) {
            // ASCII: only wrong where the block before left a character unfinished.
            errors = _mm_or_si128(errors, unfinished);
            unfinished = _mm_setzero_si128();
        } else {
            errors = _mm_or_si128(errors, BlockErrors(block, before));
            unfinished = UnfinishedAtEnd(block);
        }
        before = block;
    }
};

__attribute__((target("ssse3"))) bool IsValidUtf8InBlocks(const unsigned char* bytes, size_t size) {
    BlockCheck check;
    size_t i = 0;
    for (; size - i >= 16; i += 16)
        check.Take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    if (i != size)
        check.Take(LastBytes(bytes, size, size - i));
    const __m128i errors = _mm_or_si128(check.errors, check.unfinished);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
}
#endif

#ifdef __SSE2__
// Widens all `width` (16, or 8 for the last bytes of a text) bytes loaded into `bytes` to units
// at `out`, and gives how many of them, from the first, are ASCII: those are the units kept. There
// is room for them all: no more units were written than bytes read, and `width` bytes are left.
inline unsigned WidenLeadingAscii(__m128i bytes, unsigned width, uint16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    if (width == 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    const unsigned beyondAscii = unsigned(_mm_movemask_epi8(bytes)) & ((1u << width) - 1);
    return beyondAscii == 0 ? width : unsigned(__builtin_ctz(beyondAscii));
}
#endif

// One character beyond ASCII at `at` decoded to `out`, both moved past it. Text cut in a
// character, as only ill-formed text is, ends in one replacement.
inline void DecodeCharacter(const unsigned char*& at, const unsigned char* end, uint16_t*& out,
                            unsigned& highest) {
    const unsigned lead = *at;
    highest = std::max(highest, lead);
    const ptrdiff_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (end - at < length) {
        *out++ = 0xFFFD;
        at = end;
    } else if (lead < 0xE0) {
        *out++ = uint16_t((lead & 0x1F) << 6 | (at[1] & 0x3F));
        at += 2;
    } else if (lead < 0xF0) {
        *out++ = uint16_t((lead & 0x0F) << 12 | (at[1] & 0x3F) << 6 | (at[2] & 0x3F));
        at += 3;
    } else {
        const uint32_t point = Utf8CodePoint(at, 4) - 0x10000;
        *out++ = uint16_t(0xD800 + (point >> 10));
        *out++ = uint16_t(0xDC00 + (point & 0x3FF));
        at += 4;
    }
}

// Decodes [at, end) to `out`, ASCII eight or sixteen bytes at a time and other characters one by
// one; gives the end of the units. `highest` is raised to the highest lead seen.
uint16_t* DecodeRest(const unsigned char* at, const unsigned char* end, uint16_t* out,
                     unsigned& highest) {
    while (at != end) {
#ifdef __SSE2__
        if (end - at >= 8) {
            const unsigned width = end - at >= 16 ? 16 : 8;
            const __m128i bytes = width == 16
                                      ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))
                                      : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
            const unsigned ascii = WidenLeadingAscii(bytes, width, out);
            at += ascii;
            out += ascii;
            if (ascii == width)
                continue;
        }
#endif
        if (*at < 0x80) {
            *out++ = *at++;
            continue;
        }
        // Characters beyond ASCII often come in runs (a word of another script): one after the
        // other here, without looking for ASCII in between.
        do {
            DecodeCharacter(at, end, out, highest);
        } while (at != end && *at >= 0x80);
    }
    return out;
}

#if LOGMON_UTF8_BLOCKS
// Text that mixes ASCII with characters of two and three bytes, as names and places do, is
// decoded sixteen bytes at a time without a branch on any character: each byte is taken as the
// last of a character together with the two bytes before it, which give the rest of its unit
// when it is a continuation, and the units of the bytes that do end a character are then packed
// together by a byte shuffle. One character at a time, the branches on each lead were
// mispredicted at every change of length.
struct UnitPacking {
    // By a mask of eight 16-bit lanes: the shuffle that moves the lanes in the mask to the front.
    alignas(16) uint8_t shuffles[256][16];
};

constexpr UnitPacking MakeUnitPacking() {
    UnitPacking packing{};
    for (unsigned kept = 0; kept < 256; ++kept) {
        unsigned to = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (kept >> lane & 1) {
                packing.shuffles[kept][2 * to] = uint8_t(2 * lane);
                packing.shuffles[kept][2 * to + 1] = uint8_t(2 * lane + 1);
                ++to;
            }
        }
        for (; to < 8; ++to)
            packing.shuffles[kept][2 * to] = packing.shuffles[kept][2 * to + 1] = 0x80;
    }
    return packing;
}

constexpr UnitPacking kUnitPacking = MakeUnitPacking();

__attribute__((target("ssse3,popcnt"), always_inline)) inline __m128i
ContinuationBytes(__m128i bytes) {
    // As signed bytes, 80..BF are those below -64.
    return _mm_cmplt_epi8(bytes, _mm_set1_epi8(-64));
}

// Writes the units of the characters that end in `kept` lanes of `units`; gives their end.
__attribute__((target("ssse3,popcnt"), always_inline)) inline uint16_t*
PackUnits(__m128i units, unsigned kept, uint16_t* out) {
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kUnitPacking.shuffles[kept]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(units, shuffle));
    return out + __builtin_popcount(kept);
}

// Decodes from `from`, the start of a character, while seventeen bytes are left (the byte after a
// block tells whether its last byte ends a character), and moves `from` to the start of the first
// character not decoded; gives the end of the units. A character of four bytes ends it there. The
// units of a block are written at most sixteen ahead, for which there is room: no more units were
// written than bytes read, and seventeen bytes are left.
__attribute__((target("ssse3,popcnt"))) uint16_t* DecodeBlocks(const unsigned char*& from,
                                                               const unsigned char* end,
                                                               uint16_t* out, unsigned& highest) {
    const unsigned char* at = from;
    const __m128i zero = _mm_setzero_si128();
    const __m128i lastLead = _mm_set1_epi8(char(0xEF));
    __m128i before = zero;
    __m128i highestBytes = zero;
    while (end - at >= 17) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (_mm_movemask_epi8(bytes) == 0) {
            // ASCII: the character before ended before it.
            out += WidenLeadingAscii(bytes, 16, out);
        } else {
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(bytes, lastLead), zero)) != 0xFFFF)
                break;
            highestBytes = _mm_max_epu8(highestBytes, bytes);
            const __m128i oneBefore = _mm_alignr_epi8(bytes, before, 15);
            const __m128i twoBefore = _mm_alignr_epi8(bytes, before, 14);
            const __m128i continuation = ContinuationBytes(bytes);
            // A continuation takes the low six bits of the byte before (of a lead of two bytes,
            // the low five and a zero), and after another continuation the low four of the lead
            // before that; the shifts and masks below keep only those.
            const __m128i middle = _mm_and_si128(continuation, oneBefore);
            const __m128i top =
                _mm_and_si128(_mm_and_si128(continuation, ContinuationBytes(oneBefore)), twoBefore);
            // The seven bits of ASCII, or the six of a continuation, whose seventh is zero.
            const __m128i lowBytes =
                _mm_or_si128(_mm_and_si128(bytes, _mm_set1_epi8(0x7F)),
                             _mm_and_si128(_mm_slli_epi16(middle, 6), _mm_set1_epi8(char(0xC0))));
            const __m128i highBytes =
                _mm_or_si128(_mm_and_si128(_mm_srli_epi16(middle, 2), _mm_set1_epi8(0x0F)),
                             _mm_and_si128(_mm_slli_epi16(top, 4), _mm_set1_epi8(char(0xF0))));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
            const unsigned ends = ~unsigned(_mm_movemask_epi8(ContinuationBytes(after))) & 0xFFFF;
            out = PackUnits(_mm_unpacklo_epi8(lowBytes, highBytes), ends & 0xFF, out);
            out = PackUnits(_mm_unpackhi_epi8(lowBytes, highBytes), ends >> 8, out);
        }
        before = bytes;
        at += 16;
    }
    // Back to the start of the character not decoded, which no unit was written for yet.
    for (int back = 0; back < 3 && at != end && at != from && (*at & 0xC0) == 0x80; ++back)
        --at;
    // A byte above C3 is a lead of a character above 255.
    const __m128i capped = _mm_min_epu8(highestBytes, _mm_set1_epi8(char(0xC3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(capped, highestBytes)) != 0xFFFF)
        highest = std::max(highest, 0xC4u);
    from = at;
    return out;
}
#endif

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
#if LOGMON_UTF8_BLOCKS
    if (kHaveSsse3)
        return IsValidUtf8InBlocks(begin, bytes.size());
#endif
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
    // A character is a byte that is not a continuation byte, whose top two bits are 10.
    size_t continuations = 0;
    size_t i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: as signed bytes, continuation bytes are those below -64. Each block
    // takes one from a byte's counter where it has one; at most 255 blocks before they are added.
    const __m128i zero = _mm_setzero_si128();
    const __m128i belowContinuations = _mm_set1_epi8(-64);
    while (text.size() - i >= 16) {
        const size_t blocks = std::min<size_t>((text.size() - i) / 16, 255);
        __m128i counts = zero;
        for (size_t block = 0; block < blocks; ++block, i += 16) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            counts = _mm_sub_epi8(counts, _mm_cmplt_epi8(bytes, belowContinuations));
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        continuations += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; i < text.size(); ++i)
        continuations += IsContinuationByte(text[i]);
    return text.size() - continuations;
}

std::optional<size_t> Utf8ToUtf16(std::string_view utf8, uint16_t* units, bool& latin1) {
    // Checked first, in blocks, so that the decoding needs to tell sequences only by their lead.
    if (!IsValidUtf8(utf8))
        return std::nullopt;
    return ValidUtf8ToUtf16(utf8, units, latin1);
}

size_t ValidUtf8ToUtf16(std::string_view utf8, uint16_t* units, bool& latin1) {
    const auto* at = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = at + utf8.size();
    uint16_t* out = units;
    unsigned highest = 0;
#if LOGMON_UTF8_BLOCKS
    if (kHaveSsse3 && kHavePopcnt)
        out = DecodeBlocks(at, end, out, highest);
#endif
    out = DecodeRest(at, end, out, highest);
    // Only the leads C2 and C3 begin characters below 256; continuations are below both.
    latin1 = highest < 0xC4;
    return size_t(out - units);
}
