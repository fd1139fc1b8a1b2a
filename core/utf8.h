// UTF-8 as the program keeps all its text: checking it, repairing it, counting its characters and
// decoding it into UTF-16. Every line of a log passes through here at least twice, so the common
// cases (ASCII, a few characters beyond it) go many bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// The byte-order mark a UTF-8 file may begin with: no text of the file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// True when no byte is above 127: text that reads the same as ASCII, Latin-1 and UTF-8, so that it
// can be handed between encodings by copying. Inline: it runs for every line.
inline bool IsAscii(std::string_view bytes);

// True when `bytes` is well-formed UTF-8: no overlong form, surrogate, code point past U+10FFFF
// or sequence cut short.
bool IsValidUtf8(std::string_view bytes);

// Replaces each maximal ill-formed subpart of `bytes` with U+FFFD, leaving well-formed UTF-8 as is.
std::string ToValidUtf8(std::string_view bytes);
// The same, appended to `out`.
void AppendValidUtf8(std::string_view bytes, std::string& out);

// The first `maxChars` characters (code points) of UTF-8 text.
std::string_view Utf8Prefix(std::string_view text, size_t maxChars);
// The number of characters (code points) of UTF-8 text.
size_t Utf8Length(std::string_view text);

// The UTF-16 code units of well-formed UTF-8, written to `units` (room for as many units as
// `utf8` has bytes, which is never too few); their count, with `latin1` telling whether every one
// is below 256 (the engine then keeps the string in a byte a character). std::nullopt, with
// `units` unspecified, when `utf8` is not well-formed.
std::optional<size_t> Utf8ToUtf16(std::string_view utf8, uint16_t* units, bool& latin1);
// The same for text known to be well-formed (a line from the line assembler), not checked again.
// Of ill-formed text the units are unspecified, but never more than it has bytes, and nothing
// past its end is read.
size_t ValidUtf8ToUtf16(std::string_view utf8, uint16_t* units, bool& latin1);

struct Utf8Sequence {
    size_t length; // when ill-formed: the length of its maximal subpart, at least 1
    bool wellFormed;
};

// Classifies the UTF-8 sequence that starts at `bytes` (available > 0). The allowed range of the
// second byte excludes overlong forms (after E0, F0), surrogates (after ED) and code points above
// U+10FFFF (after F4); an ill-formed sequence ends at the first byte that cannot continue it.
inline Utf8Sequence ClassifyUtf8Sequence(const unsigned char* bytes, size_t available) {
    unsigned char lead = bytes[0];
    if (lead < 0x80) {
        return {1, true};
    }
    size_t continuations;
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xBF;
    if (lead < 0xC2) {
        return {1, false};
    } else if (lead < 0xE0) {
        continuations = 1;
    } else if (lead < 0xF0) {
        continuations = 2;
        secondMin = lead == 0xE0 ? 0xA0 : 0x80;
        secondMax = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead < 0xF5) {
        continuations = 3;
        secondMin = lead == 0xF0 ? 0x90 : 0x80;
        secondMax = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false};
    }
    if (available < 2 || bytes[1] < secondMin || bytes[1] > secondMax) {
        return {1, false};
    }
    for (size_t index = 2; index <= continuations; ++index) {
        if (index >= available || (bytes[index] & 0xC0) != 0x80) {
            return {index, false};
        }
    }
    return {continuations + 1, true};
}

// The code point of a well-formed sequence of `length` bytes at `bytes`.
inline uint32_t Utf8CodePoint(const unsigned char* bytes, size_t length) {
    uint32_t value = bytes[0] & (0x7f >> length);
    for (size_t i = 1; i < length; ++i)
        value = value << 6 | (bytes[i] & 0x3f);
    return value;
}

inline bool IsAscii(std::string_view bytes) {
    constexpr uint64_t highBits = 0x8080808080808080ull;
    const char* cursor = bytes.data();
    const size_t size = bytes.size();
    if (size < 8) {
        unsigned char seen = 0;
        for (size_t i = 0; i < size; ++i) {
            seen |= static_cast<unsigned char>(cursor[i]);
        }
        return seen < 0x80;
    }
    // Four words at a time, then single words; the last word may overlap the one before it.
    const char* const lastWord = cursor + size - 8;
    uint64_t seen = 0;
    for (; lastWord - cursor >= 32; cursor += 32) {
        uint64_t words[4];
        std::memcpy(words, cursor, sizeof words);
        seen |= words[0] | words[1] | words[2] | words[3];
    }
    for (; cursor < lastWord; cursor += 8) {
        uint64_t word;
        std::memcpy(&word, cursor, sizeof word);
        seen |= word;
    }
    uint64_t word;
    std::memcpy(&word, lastWord, sizeof word);
    return ((seen | word) & highBits) == 0;
}
