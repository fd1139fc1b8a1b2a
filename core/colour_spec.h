#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct Rgb {
    unsigned char red, green, blue;
    bool operator==(const Rgb& other) const;
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};

using ColourNameLookup = std::function<std::optional<Rgb>(std::string_view name)>;

// Parses the colour strings scripts may use: "RGB(r, g, b)" or "rgb(r, g, b)" with each component
// clipped to 0..255, "#rrggbb" or "#rgb", or otherwise a colour name: resolved by lookupName
// (which may be empty) where it knows the name, else one of CSS's colour keywords in any case.
// Returns nullopt for an invalid colour.
std::optional<Rgb> ParseColourSpec(std::string_view colourText, const ColourNameLookup& lookupName);

// Memoises ParseColourSpec, because scripts pass the same few colour strings for every line. The
// cache is emptied once it holds kMaxEntries strings, so a script that builds a new string per
// line cannot grow it without limit. Not thread-safe.
class ColourCache {
public:
    static constexpr size_t kMaxEntries = 4096;

    explicit ColourCache(ColourNameLookup lookupName);
    std::optional<Rgb> Parse(std::string_view colourText);
    size_t Size() const { return m_parsed.size(); }

private:
    ColourNameLookup m_lookupName;
    std::unordered_map<std::string, std::optional<Rgb>> m_parsed;
    // Reused for every lookup so that a cache hit does not allocate.
    std::string m_key;
};
