/*
 * Generates a steady log load over many files and measures how late and how completely its lines
 * are delivered. MakeManyFiles creates the files, and the ManyFilesWriters constructor opens them
 * and starts the threads at once. Each line carries its file number, its index and a steady clock
 * time, which ManyFilesTally::Note parses back to find gaps, repeats and delays without sharing
 * state with the writers. Written() and Seconds() must wait until Done() is true, since the
 * threads update their data without a lock.
 */
#include "bench/many_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

// Must match the text AppendLine puts right after the three-digit file number, because Note finds
// all its fields relative to it.
constexpr std::string_view kTag = "] many ";

long long NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// "... [f007] many 123 at 456: ..." — file 7's line 123, written at 456 ns of the steady clock.
void AppendLine(std::string& out, size_t file, long index, long long writtenAt) {
    // Even the widest numbers fit in 160 characters, so the length snprintf returns is what was
    // really stored.
    char line[160];
    const int length = std::snprintf(line, sizeof line,
                                     "2026-12-21 08:15:02.123 INFO  [f%03zu] many %ld at %lld: "
                                     "one of many files written at once\n",
                                     file, index, writtenAt);
    out.append(line, size_t(length));
}

} // namespace

std::vector<std::string> MakeManyFiles(const std::string& folder) {
    std::vector<std::string> paths;
    for (int i = 0; i < kManyFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/f%03d.log", i);
        paths.push_back(folder + name);
        // The temporary stream creates or truncates the file and closes it at once; the writers
        // later open it without O_CREAT.
        std::ofstream{paths.back()};
    }
    return paths;
}

ManyFilesWriters::ManyFilesWriters(const std::vector<std::string>& paths, double linesPerSecondEach,
                                   double seconds)
    : m_written(paths.size(), 0) {
    for (const std::string& path : paths) {
        m_files.push_back(open(path.c_str(), O_WRONLY | O_APPEND));
        if (m_files.back() < 0)
            Fail("could not append to " + path);
    }
    // Rounds up, so 7 files at 5 per writer get 2 slots. Sized before any thread starts, as a
    // later resize could move slots being written.
    m_endedAt.resize((paths.size() + kManyFilesPerWriter - 1) / kManyFilesPerWriter);
    m_start = Clock::now();
    for (size_t first = 0; first < paths.size(); first += kManyFilesPerWriter) {
        const size_t end = std::min(paths.size(), first + kManyFilesPerWriter);
        m_running.fetch_add(1);
        const size_t thread = m_threads.size();
        m_threads.emplace_back([=, this] {
            Write(first, end, linesPerSecondEach, seconds);
            m_endedAt[thread] = Clock::now();
            // Comes after the thread's last writes to m_written and m_endedAt; paired with the
            // acquire load in Done(), it makes them visible to whoever sees zero.
            m_running.fetch_sub(1, std::memory_order_acq_rel);
        });
    }
}

ManyFilesWriters::~ManyFilesWriters() {
    for (std::thread& thread : m_threads)
        thread.join();
    for (int file : m_files)
        close(file);
}

void ManyFilesWriters::Write(size_t firstFile, size_t endFile, double linesPerSecondEach,
                             double seconds) {
    std::string lines;
    for (;;) {
        const double elapsed = ::Seconds(Clock::now() - m_start);
        // Counted from the start, not per pass, so a late wake-up is made up for. At 10000
        // lines/s, 0.0015 s makes 15 lines due, and 3.002 s of a 3 s run still gives 30000.
        const long due = long(std::min(elapsed, seconds) * linesPerSecondEach);
        for (size_t file = firstFile; file < endFile; ++file) {
            lines.clear();
            const long long now = NowNanoseconds();
            for (long index = m_written[file]; index < due; ++index)
                AppendLine(lines, file, index, now);
            if (write(m_files[file], lines.data(), lines.size()) != ssize_t(lines.size()))
                Fail("short write");
            m_written[file] = due;
        }
        if (elapsed >= seconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

double ManyFilesWriters::Seconds() const {
    // Takes the thread that finished last; needs at least one file, or there is no element to
    // read.
    return ::Seconds(*std::max_element(m_endedAt.begin(), m_endedAt.end()) - m_start);
}

bool ManyFilesTally::Note(std::string_view text, Clock::time_point now) {
    const size_t tag = text.find(kTag);
    if (tag == std::string_view::npos || tag < 4)
        return false;
    size_t file = 0;
    long index = 0;
    long long writtenAt = 0;
    const char* end = text.data() + text.size();
    std::from_chars(text.data() + tag - 3, text.data() + tag, file);
    const auto afterIndex = std::from_chars(text.data() + tag + kTag.size(), end, index);
    std::from_chars(afterIndex.ptr + std::strlen(" at "), end, writtenAt);
    if (file >= m_next.size())
        return false;
    if (index != m_next[file])
        ++m_outOfOrder;
    // Never moves back: with 5 expected, a 7 counts as out of order and makes 8 next; a late 6
    // counts again and leaves 8.
    m_next[file] = std::max(m_next[file], index + 1);
    m_delaysMs.push_back(double(now.time_since_epoch().count() - writtenAt) / 1e6);
    return true;
}

void PrintManyFiles(const ManyFilesFigures& many, const ManyFilesFigures& oneFast,
                    const std::vector<double>& singleLineDelaysMs) {
    const double perSecond = many.written / many.writerSeconds;
    std::printf("Many files: %d files in one folder followed through \"DIR/*.log\", colouring "
                "script\n",
                many.files);
    std::printf("  %ld lines written in %.2f s, %.0f lines/s each (%.0f in all), %d files per "
                "writer thread; every line had once, in order, in each file\n",
                many.written, many.writerSeconds, perSecond / many.files, perSecond,
                kManyFilesPerWriter);
    std::printf("  delay from an append to handleLine                         caught up  longest\n");
    std::printf("                                                             after stop    pass\n");
    const auto row = [](const char* name, const ManyFilesFigures& f) {
        // Percentile takes thousandths here, so 990 is the 99th percentile.
        const std::vector<double>& d = f.lineDelaysMs;
        std::printf("    %-33s median %6.2f ms, 99%% %6.2f ms  %6.0f ms %6.1f ms\n", name,
                    Percentile(d, 500), Percentile(d, 990), f.catchUpSeconds * 1000,
                    f.longestPassMs);
    };
    row("all files, 10k lines/s each", many);
    char oneName[64];
    std::snprintf(oneName, sizeof oneName, "one of them alone, %.0fk lines/s",
                  oneFast.written / oneFast.writerSeconds / 1000);
    row(oneName, oneFast);
    std::printf("    %-33s median %6.2f ms, 99%% %6.2f ms\n\n", "one file, a line now and then",
                Percentile(singleLineDelaysMs, 500), Percentile(singleLineDelaysMs, 990));
}
