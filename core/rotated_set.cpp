#include "core/rotated_set.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

constexpr std::string_view kCompressionSuffixes[] = {".gz", ".zst", ".bz2", ".xz"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The digits at the start of `text` taken as a number, `count` of them (all there are when 0);
// nullopt when there are fewer, none, or too many to hold.
std::optional<uint64_t> TakeNumber(std::string_view& text, size_t count = 0) {
    size_t length = 0;
    while (length < text.size() && IsDigit(text[length]) && (count == 0 || length < count))
        ++length;
    if (length == 0 || (count != 0 && length != count) || length > 19)
        return std::nullopt;
    uint64_t number = 0;
    for (size_t i = 0; i < length; ++i)
        number = number * 10 + uint64_t(text[i] - '0');
    text.remove_prefix(length);
    return number;
}

// A date stamp that makes up all of `text`: YYYYMMDD or YYYY-MM-DD, then groups of digits,
// each after an optional separator.
std::optional<std::vector<uint64_t>> DateStamp(std::string_view text) {
    const std::optional<uint64_t> year = TakeNumber(text, 4);
    if (!year)
        return std::nullopt;
    const bool dashed = !text.empty() && text.front() == '-';
    if (dashed)
        text.remove_prefix(1);
    const std::optional<uint64_t> month = TakeNumber(text, 2);
    if (!month || (dashed && (text.empty() || text.front() != '-')))
        return std::nullopt;
    if (dashed)
        text.remove_prefix(1);
    const std::optional<uint64_t> day = TakeNumber(text, 2);
    if (!day || *year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    std::vector<uint64_t> stamp{*year, *month, *day};
    // An hour and more run on as two digits each (2027010210); after a separator, any group.
    while (!text.empty()) {
        const bool separated = text.front() == '-' || text.front() == '_' || text.front() == '.' ||
                               text.front() == ':' || text.front() == 'T';
        if (separated)
            text.remove_prefix(1);
        const std::optional<uint64_t> more = TakeNumber(text, separated ? 0 : 2);
        if (!more)
            return std::nullopt;
        stamp.push_back(*more);
    }
    return stamp;
}

bool IsRotationSeparator(char c) {
    return c == '.' || c == '-' || c == '_';
}

// Reads a rotation suffix at the end of `name` into `place`, with `place.base` the name without
// it; false when the name ends in none.
bool TakeRotationSuffix(std::string_view name, RotationPlace& place) {
    // The earliest separator that begins a date running to the end, so that a date's own dashes
    // and further numbers are part of it.
    for (size_t at = 1; at + 1 < name.size(); ++at) {
        if (!IsRotationSeparator(name[at]) || !IsDigit(name[at + 1]))
            continue;
        if (std::optional<std::vector<uint64_t>> stamp = DateStamp(name.substr(at + 1))) {
            place.kind = RotationPlace::Kind::Dated;
            place.stamp = std::move(*stamp);
            place.base = std::string(name.substr(0, at));
            return true;
        }
    }
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::string_view digits = name.substr(dot + 1);
    const std::optional<uint64_t> number = TakeNumber(digits);
    if (!number || !digits.empty())
        return false;
    place.kind = RotationPlace::Kind::Numbered;
    place.number = *number;
    place.base = std::string(name.substr(0, dot));
    return true;
}

std::tuple<const std::string&, int, uint64_t, const std::vector<uint64_t>&, bool>
OrderKey(const RotationPlace& place) {
    // Oldest first: numbered (larger numbers first), dated, live; compressed first among equals.
    const int kindOrder = place.kind == RotationPlace::Kind::Numbered ? 0
                          : place.kind == RotationPlace::Kind::Dated  ? 1
                                                                      : 2;
    return {place.base, kindOrder, ~place.number, place.stamp, !place.compressed};
}

} // namespace

RotationPlace PlaceInRotation(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    RotationPlace place;
    for (const std::string_view suffix : kCompressionSuffixes) {
        if (EndsWith(name, suffix) && name.size() > suffix.size()) {
            name.remove_suffix(suffix.size());
            place.compressed = true;
            break;
        }
    }
    if (TakeRotationSuffix(name, place))
        return place;
    // The suffix before the file's own extension: app.1.log, app-20270102.log.
    const size_t dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
    if (dot != 0 && extension.size() > 1 && !IsDigit(extension[1]) &&
        TakeRotationSuffix(name.substr(0, dot), place)) {
        place.base += extension;
        return place;
    }
    place = RotationPlace{std::string(name), RotationPlace::Kind::Live, 0, {}, place.compressed};
    return place;
}

std::vector<std::string> OrderRotatedSet(std::vector<std::string> paths) {
    std::vector<std::pair<RotationPlace, std::string>> placed;
    placed.reserve(paths.size());
    for (std::string& path : paths)
        placed.emplace_back(PlaceInRotation(path), std::move(path));
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        return OrderKey(a.first) < OrderKey(b.first);
    });
    paths.clear();
    for (auto& [place, path] : placed)
        paths.push_back(std::move(path));
    return paths;
}
