#include "core/colour_spec.h"

#include <algorithm>
#include <utility>

namespace {

// The characters C's isspace() accepts in the "C" locale, without depending on the locale.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

void SkipSpaces(std::string_view text, size_t& position) {
    while (position < text.size() && IsCSpace(text[position])) {
        ++position;
    }
}

// Reads a "%d" conversion at `position` (leading spaces, optional sign, at least one digit) and
// clips it to 0..255; digits beyond what could change the clipped result are consumed but ignored.
std::optional<unsigned char> ReadClippedInteger(std::string_view text, size_t& position) {
    SkipSpaces(text, position);
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    if (position >= text.size() || !IsDecimalDigit(text[position])) {
        return std::nullopt;
    }
    int magnitude = 0;
    for (; position < text.size() && IsDecimalDigit(text[position]); ++position) {
        magnitude = std::min(magnitude * 10 + (text[position] - '0'), 256);
    }
    if (negative) {
        return static_cast<unsigned char>(0);
    }
    return static_cast<unsigned char>(std::min(magnitude, 255));
}

bool ExpectChar(std::string_view text, size_t& position, char expected) {
    if (position < text.size() && text[position] == expected) {
        ++position;
        return true;
    }
    return false;
}

// Follows sscanf(rest, "(%d, %d, %d)", ...) == 3; whatever follows the third number is ignored.
std::optional<Rgb> ParseRgbFunction(std::string_view rest) {
    size_t position = 0;
    if (!ExpectChar(rest, position, '(')) {
        return std::nullopt;
    }
    unsigned char components[3];
    for (int index = 0; index < 3; ++index) {
        // The format's ", " allows spaces after the comma; %d skips them anyway.
        if (index > 0 && !ExpectChar(rest, position, ',')) {
            return std::nullopt;
        }
        std::optional<unsigned char> component = ReadClippedInteger(rest, position);
        if (!component) {
            return std::nullopt;
        }
        components[index] = *component;
    }
    return Rgb{components[0], components[1], components[2]};
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "rrggbb": exactly six hexadecimal digits.
std::optional<Rgb> ParseHexTriplet(std::string_view digits) {
    if (digits.size() != 6) {
        return std::nullopt;
    }
    unsigned char components[3];
    for (int index = 0; index < 3; ++index) {
        int high = HexDigitValue(digits[2 * index]);
        int low = HexDigitValue(digits[2 * index + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        components[index] = static_cast<unsigned char>(high * 16 + low);
    }
    return Rgb{components[0], components[1], components[2]};
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

bool Rgb::operator==(const Rgb& other) const {
    return red == other.red && green == other.green && blue == other.blue;
}

std::optional<Rgb> ParseColourSpec(std::string_view colourText,
                                   const ColourNameLookup& lookupName) {
    if (colourText.empty()) {
        return std::nullopt;
    }
    if (StartsWith(colourText, "RGB") || StartsWith(colourText, "rgb")) {
        return ParseRgbFunction(colourText.substr(3));
    }
    if (colourText.front() == '#') {
        return ParseHexTriplet(colourText.substr(1));
    }
    if (!lookupName) {
        return std::nullopt;
    }
    return lookupName(colourText);
}

ColourCache::ColourCache(ColourNameLookup lookupName) : m_lookupName(std::move(lookupName)) {}

std::optional<Rgb> ColourCache::Parse(std::string_view colourText) {
    m_key.assign(colourText.data(), colourText.size());
    auto found = m_parsed.find(m_key);
    if (found != m_parsed.end()) {
        return found->second;
    }
    std::optional<Rgb> parsed = ParseColourSpec(colourText, m_lookupName);
    if (m_parsed.size() >= kMaxEntries) {
        m_parsed.clear();
    }
    m_parsed.emplace(std::string(colourText), parsed);
    return parsed;
}
