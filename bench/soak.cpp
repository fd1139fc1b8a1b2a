/*
 * Writes numbered log lines at a steady rate from a thread of its own, renaming the file away at
 * intervals, and checks what arrives at the other end. The number in each line links the two
 * sides: SoakWriter counts up without gaps, and SoakTally reads the numbers back to find lines
 * lost or repeated. Progress is published through atomics, while the file descriptor belongs to
 * the writer thread until it is joined. FlatnessOf then judges memory from the samples, and
 * PrintSoak reports it all.
 */
#include "bench/soak.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// AppendLine spells out the same text in its format; the two must change together, or Note()
// recognises no line.
constexpr std::string_view kTag = "[soak] line ";

// "2027-01-03 10:15:02.123 INFO  [soak] line 123: ...", the level at byte 24 as the benchmark's
// colouring script reads it.
void AppendLine(std::string& out, const char* time, long index) {
    const char* level = index % 300 == 7 ? "ERROR" : index % 100 == 3 ? "WARN " : "INFO ";
    char line[200];
    // snprintf returns the length the whole line needs even when it cuts it, so a longer text
    // needs a larger buffer.
    const int length = std::snprintf(line, sizeof line,
                                     "%s %s [soak] line %ld: a service that logs steadily, "
                                     "day and night, at fifty thousand lines a second\n",
                                     time, level, index);
    out.append(line, size_t(length));
}

// The local wall time to the millisecond, as the lines of a slice carry it.
void FormatNow(char (&time)[32]) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const size_t length = std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(time + length, sizeof time - length, ".%03ld", now.tv_nsec / 1000000);
}

} // namespace

SoakWriter::SoakWriter(const std::string& path, double linesPerSecond, double seconds,
                       double rotationSeconds)
    : m_path(path) {
    m_file = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (m_file < 0)
        Fail("could not append to " + path);
    // The thread starts only once the file is open, and copies the arguments because it outlives
    // the constructor.
    m_thread = std::thread([=, this] { Write(linesPerSecond, seconds, rotationSeconds); });
}

// Waits until the writer has run its full time, as nothing stops it early; only then is the
// descriptor free to close.
SoakWriter::~SoakWriter() {
    m_thread.join();
    close(m_file);
}

// Runs on the writer thread between batches, so no line is split across two files. The rename
// replaces an earlier ".1", leaving one old file at most.
void SoakWriter::Rotate() {
    close(m_file);
    if (std::rename(m_path.c_str(), (m_path + ".1").c_str()) != 0)
        Fail("could not rename " + m_path);
    m_file = open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC, 0644);
    if (m_file < 0)
        Fail("could not make " + m_path + " again");
    m_rotations.fetch_add(1, std::memory_order_acq_rel);
}

void SoakWriter::Write(double linesPerSecond, double seconds, double rotationSeconds) {
    const Clock::time_point start = Clock::now();
    std::string lines;
    long written = 0;
    for (;;) {
        const double elapsed = ::Seconds(Clock::now() - start);
        // With 60 s between rotations the first falls due at 60 s and the second at 120 s; none
        // happens once the time is up.
        if (elapsed >= rotationSeconds * (Rotations() + 1) && elapsed < seconds)
            Rotate();
        // Reckoned from the start rather than per pass, so late wake-ups don't add up: at 50,000
        // lines a second, 10.2 s makes 510,000 due, and a late pass writes a larger batch.
        const long due = long(std::min(elapsed, seconds) * linesPerSecond);
        char time[32];
        FormatNow(time);
        lines.clear();
        for (long index = written; index < due; ++index)
            AppendLine(lines, time, index);
        if (write(m_file, lines.data(), lines.size()) != ssize_t(lines.size()))
            Fail("short write");
        written = due;
        // Stored after the write, so whoever loads this count with acquire finds that many lines
        // already written.
        m_written.store(written, std::memory_order_release);
        if (elapsed >= seconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_done.store(true, std::memory_order_release);
}

bool SoakTally::Note(std::string_view text) {
    const size_t tag = text.find(kTag);
    if (tag == std::string_view::npos)
        return false;
    // from_chars leaves the value alone when it finds no number, so -1 marks a tag without one.
    long index = -1;
    std::from_chars(text.data() + tag + kTag.size(), text.data() + text.size(), index);
    if (index < 0)
        return false;
    ++m_had;
    if (index >= m_next) {
        m_lost += index - m_next;
        m_next = index + 1;
    } else {
        ++m_repeated;
    }
    return true;
}

// Looks only at samples from the first with dropped rows onwards, since memory is expected to grow
// until then. Without such a sample the count stays 0, which PrintSoak checks before giving a
// verdict.
SoakFlatness FlatnessOf(const std::vector<SoakSample>& samples) {
    SoakFlatness flat;
    const auto bound = std::find_if(samples.begin(), samples.end(), [](const SoakSample& sample) {
        return sample.droppedRows > 0;
    });
    if (bound == samples.end())
        return flat;
    double sum = 0;
    flat.leastBytes = bound->residentBytes;
    for (auto sample = bound; sample != samples.end(); ++sample) {
        sum += double(sample->residentBytes);
        flat.leastBytes = std::min(flat.leastBytes, sample->residentBytes);
        flat.mostBytes = std::max(flat.mostBytes, sample->residentBytes);
        ++flat.samples;
    }
    flat.meanBytes = sum / double(flat.samples);
    // The farther of the two extremes, as a share of the mean: 96, 98 and 106 have a mean of 100,
    // so 6 above outweighs 4 below and gives 0.06.
    flat.deviation = std::max(double(flat.mostBytes) - flat.meanBytes,
                              flat.meanBytes - double(flat.leastBytes)) /
                     flat.meanBytes;
    return flat;
}

void PrintSoak(const SoakFigures& soak) {
    constexpr double kMiB = 1024.0 * 1024.0;
    std::printf("Soak: %.0f lines/s for %.1f min into one file renamed away every %.0f s "
                "(%d rotations), --keep-rows %zu, colouring script\n",
                kSoakLinesPerSecond, soak.minutes, soak.rotationSeconds, soak.rotations,
                kSoakKeepRows);
    std::printf("  %ld lines written; handleLine had %ld: %ld lost, %ld twice or out of order; "
                "the last one %.2f s after the writer's end\n",
                soak.written, soak.had, soak.lost, soak.repeated, soak.catchUpSeconds);
    std::printf("  %8s %14s %10s %12s %12s\n", "time s", "resident MiB", "rows kept",
                "rows dropped", "lines had");
    for (const SoakSample& sample : soak.samples)
        std::printf("  %8.0f %14.1f %10zu %12zu %12ld\n", sample.seconds,
                    double(sample.residentBytes) / kMiB, sample.keptRows, sample.droppedRows,
                    sample.linesHad);
    const SoakFlatness flat = FlatnessOf(soak.samples);
    if (flat.samples == 0) {
        std::printf("  the rows never reached the bound: no flatness to judge\n");
        return;
    }
    std::printf("  after the bound was first reached (%zu samples): %.1f to %.1f MiB, mean %.1f, "
                "within +-%.1f %% of the mean (target +-%.0f %%: %s)\n",
                flat.samples, double(flat.leastBytes) / kMiB, double(flat.mostBytes) / kMiB,
                flat.meanBytes / kMiB, flat.deviation * 100, kSoakFlatShare * 100,
                flat.deviation <= kSoakFlatShare ? "met" : "NOT met");
}
