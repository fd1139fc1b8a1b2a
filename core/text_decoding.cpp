/*
 * Turns the bytes of a file into UTF-8 with LF line ends, or refuses them whole. ToUtf8 picks the
 * encoding by the mark at the start and drops the mark, and WithLfLineEnds then rewrites the line
 * ends. The search for NUL comes between the two, on the decoded text, because plain ASCII in
 * UTF-16 has a zero in every second byte.
 */
#include "core/text_decoding.h"

#include "core/utf8.h"

#include <cstdint>

namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// Expects no surrogates; Utf16ToUtf8 refuses or joins them first. 0x20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(uint32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | codePoint >> 6);
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | codePoint >> 12);
        out += char(0x80 | (codePoint >> 6 & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | codePoint >> 18);
        out += char(0x80 | (codePoint >> 12 & 0x3F));
        out += char(0x80 | (codePoint >> 6 & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

// UTF-16 units after the mark, as UTF-8; nullopt for an odd byte count or a surrogate that is not
// one half of a pair.
std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto unitAt = [&](size_t index) {
        const auto first = uint8_t(bytes[index]);
        const auto second = uint8_t(bytes[index + 1]);
        return bigEndian ? uint32_t(first << 8 | second) : uint32_t(second << 8 | first);
    };
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t unit = unitAt(i);
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The second half of the pair takes bytes i + 2 and i + 3, so both must exist.
            if (i + 3 >= bytes.size())
                return std::nullopt;
            const uint32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        AppendUtf8(unit, text);
    }
    return text;
}

std::optional<std::string> ToUtf8(std::string_view bytes) {
    if (StartsWith(bytes, kUtf8ByteOrderMark))
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    else if (StartsWith(bytes, kUtf16LeMark))
        return Utf16ToUtf8(bytes.substr(kUtf16LeMark.size()), false);
    else if (StartsWith(bytes, kUtf16BeMark))
        return Utf16ToUtf8(bytes.substr(kUtf16BeMark.size()), true);
    if (!IsValidUtf8(bytes))
        return std::nullopt;
    return std::string(bytes);
}

std::string WithLfLineEnds(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            lines += text[i];
            continue;
        }
        lines += '\n';
        // The LF of a CR LF is skipped, so "a\r\nb\rc" becomes "a\nb\nc\n".
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    // An empty text stays empty instead of becoming one blank line.
    if (!lines.empty() && lines.back() != '\n')
        lines += '\n';
    return lines;
}

} // namespace

std::optional<std::string> DecodeTextFile(std::string_view bytes) {
    const std::optional<std::string> text = ToUtf8(bytes);
    // UTF-32 LE with a mark starts FF FE 00 00, is read as UTF-16 LE and is refused here at the
    // latest.
    if (!text || text->find('\0') != std::string::npos)
        return std::nullopt;
    return WithLfLineEnds(*text);
}
