/*
 * Carries the figures of a fresh process as one line of text, which FormatFreshRead writes and
 * ParseFreshRead reads back by position. The two have to keep the same fields in the same order.
 * The file member is not on the line and so keeps its defaults after parsing.
 */
#include "bench/figures.h"

#include <iomanip>
#include <limits>
#include <sstream>

namespace {

constexpr const char* kFreshReadTag = "fresh-read";

} // namespace

std::string FormatFreshRead(const LargeFileFigures& figures) {
    std::ostringstream line;
    // With max_digits10 digits each finite double reads back as exactly the same value.
    line << std::setprecision(std::numeric_limits<double>::max_digits10) << kFreshReadTag << ' '
         << figures.open.seconds << ' ' << figures.open.passes.count << ' '
         << figures.open.passes.longest << ' ' << figures.open.passes.total << ' '
         << figures.memory.rows << ' ' << figures.memory.textBytes << ' '
         << figures.memory.residentBeforeKiB << ' ' << figures.memory.peakKiB << ' '
         << figures.memory.residentAfterKiB << ' ' << figures.keys.lost << ' '
         << figures.keys.strays << ' ' << figures.keys.answersMs.size();
    for (const double answer : figures.keys.answersMs)
        line << ' ' << answer;
    line << '\n';
    return line.str();
}

LargeFileFigures ParseFreshRead(const std::string& line) {
    std::istringstream in(line);
    std::string tag;
    LargeFileFigures figures;
    size_t answers = 0;
    in >> tag >> figures.open.seconds >> figures.open.passes.count >> figures.open.passes.longest >>
        figures.open.passes.total >> figures.memory.rows >> figures.memory.textBytes >>
        figures.memory.residentBeforeKiB >> figures.memory.peakKiB >>
        figures.memory.residentAfterKiB >> figures.keys.lost >> figures.keys.strays >> answers;
    // The count written before the answers says how many follow; a failed read ends the loop
    // early, and the check below then reports the line.
    for (size_t i = 0; i < answers && in; ++i)
        in >> figures.keys.answersMs.emplace_back();
    if (!in || tag != kFreshReadTag)
        Fail("the fresh process's figures cannot be read: " + line);
    return figures;
}
