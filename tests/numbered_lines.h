// Numbered log lines for the tests of following: easy to count, and to tell apart when one is
// lost, doubled or joined to another.
#pragma once

#include <cstddef>
#include <string>

// Line `number` of NumberedLines: the prefix and the number, padded with dots to `width`.
inline std::string NumberedLine(const std::string& prefix, int number, size_t width = 0) {
    std::string line = prefix + std::to_string(number);
    if (line.size() < width)
        line.append(width - line.size(), '.');
    return line;
}

// `count` lines numbered from 0, each ended by a line feed.
inline std::string NumberedLines(const std::string& prefix, int count, size_t width = 0) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += NumberedLine(prefix, i, width) + "\n";
    return lines;
}
