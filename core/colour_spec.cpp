/*
 * Turns a colour written as text into three bytes, or into nullopt when the text is no colour. The
 * first characters pick the form: "RGB" or "rgb" leads to the function parser, '#' to the hex
 * parser, and the rest is taken as a name, asked of the caller's lookup first and then of a sorted
 * table of CSS keywords. The form parsers share small helpers that move a position along the text.
 * ColourCache sits in front of all this and remembers the outcome for each text, failures
 * included.
 */
#include "core/colour_spec.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace {

// The characters C's isspace() accepts in the "C" locale, without depending on the locale.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Stops at the first other character or at the end of the text, so callers must check the position
// against the size before they index with it.
void SkipSpaces(std::string_view text, size_t& position) {
    while (position < text.size() && IsCSpace(text[position])) {
        ++position;
    }
}

// Reads a "%d" conversion at `position` (leading spaces, optional sign, at least one digit) and
// clips it to 0..255; digits beyond what could change the clipped result are consumed but ignored.
std::optional<unsigned char> ReadClippedInteger(std::string_view text, size_t& position) {
    SkipSpaces(text, position);
    // One sign at most is taken, and a digit must follow it directly: "+5" is read as 5, while
    // "+-5" and "- 5" fail.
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
        // Clipping at each step keeps the int from overflowing however many digits come: "2999"
        // goes 2, 29, 256 (from 299), 256, and is returned as 255.
        magnitude = std::min(magnitude * 10 + (text[position] - '0'), 256);
    }
    // A negative number is below the range whatever its size, so the magnitude no longer matters.
    if (negative) {
        return static_cast<unsigned char>(0);
    }
    return static_cast<unsigned char>(std::min(magnitude, 255));
}

// Moves past the character only if it matches, and skips no spaces itself. That is why "(1 ,2,3)"
// is refused: after the 1 the position is at a space, not at the comma.
bool ExpectChar(std::string_view text, size_t& position, char expected) {
    if (position < text.size() && text[position] == expected) {
        ++position;
        return true;
    }
    return false;
}

// Follows sscanf(rest, "(%d, %d, %d)", ...) == 3; whatever follows the third number is ignored.
std::optional<Rgb> ParseRgbFunction(std::string_view rest) {
    // "(300, -5, 16" gives 255, 0, 16: the numbers are clipped and the closing bracket is not
    // checked. A space before the opening bracket makes the parse fail.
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

// Gives -1 for anything but a hex digit, which the caller must test before it combines two digits.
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

// "rrggbb", or the short "rgb" that stands for "rrggbb".
std::optional<Rgb> ParseHexTriplet(std::string_view digits) {
    if (digits.size() != 6 && digits.size() != 3) {
        return std::nullopt;
    }
    // With six digits the width is 2, and high and low are neighbours. With three it is 1, so both
    // indexes name the same digit, which doubles it: "f80" gives ff, 88, 00, that is 255, 136, 0.
    const size_t width = digits.size() / 3;
    unsigned char components[3];
    for (size_t index = 0; index < 3; ++index) {
        const int high = HexDigitValue(digits[width * index]);
        const int low = HexDigitValue(digits[width * index + width - 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        components[index] = static_cast<unsigned char>(high * 16 + low);
    }
    return Rgb{components[0], components[1], components[2]};
}

// A name must be in lower case, since the search text is lowered before it is compared. The value
// is packed as 0xrrggbb.
struct NamedColour {
    const char* name;
    uint32_t rgb;
};

// The colour keywords of CSS, in alphabetical order.
constexpr NamedColour kCssColours[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// Runs at compile time for the assertion below. Each name must be strictly greater than the one
// before it, so a repeated name stops the build as well as a misplaced one.
constexpr bool NamesAreInOrder() {
    for (size_t i = 1; i < std::size(kCssColours); ++i) {
        if (!(std::string_view(kCssColours[i - 1].name) < std::string_view(kCssColours[i].name))) {
            return false;
        }
    }
    return true;
}
static_assert(NamesAreInOrder(), "the names are looked up by binary search");

// A CSS colour keyword, in any case.
std::optional<Rgb> CssColour(std::string_view name) {
    constexpr size_t kLongestName = 20; // "lightgoldenrodyellow"
    // This check must come before the copy, because it keeps the copy inside the fixed buffer. A
    // longer keyword added to the table needs a larger limit, or it could never be found.
    if (name.size() > kLongestName) {
        return std::nullopt;
    }
    char lower[kLongestName];
    // Only A to Z are changed, whatever the locale; other bytes stay as they are and then match no
    // keyword. The buffer gets no terminating zero, so the key carries its own length.
    std::transform(name.begin(), name.end(), lower,
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    const std::string_view key(lower, name.size());
    const auto* end = std::end(kCssColours);
    const auto* found = std::lower_bound(
        std::begin(kCssColours), end, key,
        [](const NamedColour& colour, std::string_view text) { return colour.name < text; });
    // The search gives the first name not less than the key, which need not be equal: "grea" lands
    // on "green", and "zebra" on the end.
    if (found == end || found->name != key) {
        return std::nullopt;
    }
    // The casts keep the low eight bits: for orange, 0xffa500, the shifts give 0xff and 0xffa5,
    // and the bytes are 255, 165 and 0.
    return Rgb{static_cast<unsigned char>(found->rgb >> 16),
               static_cast<unsigned char>(found->rgb >> 8), static_cast<unsigned char>(found->rgb)};
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr cuts the count to what is there, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

bool Rgb::operator==(const Rgb& other) const {
    return red == other.red && green == other.green && blue == other.blue;
}

// The prefix settles the form for good: a text that starts with "rgb" or '#' and then fails to
// parse is not tried as a name. Only the two spellings "RGB" and "rgb" count, so "Rgb(1,2,3)" is
// handled as a name.
std::optional<Rgb> ParseColourSpec(std::string_view colourText,
                                   const ColourNameLookup& lookupName) {
    // Also guards the call to front() below, which is undefined on an empty view.
    if (colourText.empty()) {
        return std::nullopt;
    }
    if (StartsWith(colourText, "RGB") || StartsWith(colourText, "rgb")) {
        return ParseRgbFunction(colourText.substr(3));
    }
    if (colourText.front() == '#') {
        return ParseHexTriplet(colourText.substr(1));
    }
    // The toolkit's names keep their values (its "GREEN" is CSS's "lime"); the rest of CSS's
    // names are known too.
    if (lookupName) {
        if (std::optional<Rgb> named = lookupName(colourText)) {
            return named;
        }
    }
    return CssColour(colourText);
}

ColourCache::ColourCache(ColourNameLookup lookupName) : m_lookupName(std::move(lookupName)) {}

// The returned value is the same as ParseColourSpec would give, as long as the lookup keeps its
// answers: a stored result is not asked for again until the cache is emptied. Even a hit writes to
// m_key, so threads must not share a cache without a lock.
std::optional<Rgb> ColourCache::Parse(std::string_view colourText) {
    // One member string serves all lookups, so its storage can be used again instead of building a
    // new key for each call.
    m_key.assign(colourText.data(), colourText.size());
    auto found = m_parsed.find(m_key);
    if (found != m_parsed.end()) {
        // This may be a stored nullopt, which spares a bad colour text from being parsed at each
        // use.
        return found->second;
    }
    std::optional<Rgb> parsed = ParseColourSpec(colourText, m_lookupName);
    // A full cache is emptied whole before the new entry goes in, so it never holds more than
    // kMaxEntries, and texts still in use are parsed once more.
    if (m_parsed.size() >= kMaxEntries) {
        m_parsed.clear();
    }
    m_parsed.emplace(std::string(colourText), parsed);
    return parsed;
}
