/*
 * Appends text to an existing log, from a child process or from threads of its own, while a caller
 * polls how far it has got. The threaded writers open the file and start their thread in the
 * constructor; the destructor joins the thread before it closes the descriptor. Plain results are
 * written first and then published by a release store on an atomic, so a reader must check that
 * atomic before using them.
 */
#include "bench/writers.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// O_APPEND puts each write at the current end of the file, so several writers can share one log.
// Without O_CREAT the file must already exist.
int OpenForAppending(const std::string& path) {
    const int file = open(path.c_str(), O_WRONLY | O_APPEND);
    if (file < 0)
        Fail("could not append to " + path);
    return file;
}

} // namespace

FloodWriter::FloodWriter(const std::string& logWriter, const std::string& path, double seconds)
    : m_process({logWriter, "flood", path, std::to_string(seconds)}) {}

// The child's output is parsed once, on the first call after its exit; later calls return straight
// from m_done.
bool FloodWriter::Done() {
    if (m_done || !m_process.HasExited())
        return m_done;
    unsigned long written = 0;
    if (std::sscanf(m_process.Output().c_str(), "%lu lines in %lf", &written, &m_seconds) != 2)
        Fail("log_writer flood said nothing");
    m_written = long(written);
    m_done = true;
    return true;
}

PacedWriter::PacedWriter(const std::string& path, const std::string& source, double linesPerSecond,
                         double seconds)
    : m_source(source) {
    // Offsets of the line starts: "a\nbc\n" gives 0 and 2, and the push after the loop adds 5 as
    // the end. The source must hold at least one line and end in a newline.
    for (size_t at = 0; at < source.size();) {
        m_lineStarts.push_back(at);
        at = source.find('\n', at) + 1;
    }
    m_lineStarts.push_back(source.size());
    m_file = OpenForAppending(path);
    m_thread = std::thread([this, linesPerSecond, seconds] { Write(linesPerSecond, seconds); });
}

PacedWriter::~PacedWriter() {
    m_thread.join();
    close(m_file);
}

void PacedWriter::Write(double linesPerSecond, double seconds) {
    const size_t lines = m_lineStarts.size() - 1;
    const auto start = Clock::now();
    long written = 0;
    size_t next = 0;
    for (;;) {
        const double elapsed = ::Seconds(Clock::now() - start);
        // The target counts from the start, so a late wake-up is made up by the next slice: at
        // 1000 lines/s, 250 are due after 0.25 s. Capping the time fixes the total.
        const long due = long(std::min(elapsed, seconds) * linesPerSecond);
        while (written < due) {
            // A slice stops at the end of the source and goes on from its start: with 100 lines,
            // next at 90 and 30 due, it writes 10, then 20.
            const size_t count = std::min<size_t>(size_t(due - written), lines - next);
            const size_t from = m_lineStarts[next];
            const size_t to = m_lineStarts[next + count];
            if (write(m_file, m_source.data() + from, to - from) != ssize_t(to - from))
                Fail("short write");
            written += long(count);
            next = (next + count) % lines;
            m_written.store(written, std::memory_order_release);
        }
        if (elapsed >= seconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_seconds = ::Seconds(Clock::now() - start);
    m_done.store(true, std::memory_order_release);
}

DelayProber::DelayProber(const std::string& path, int probes) : m_appendedAt(size_t(probes)) {
    m_file = OpenForAppending(path);
    m_thread = std::thread([this, probes] { Probe(probes); });
}

DelayProber::~DelayProber() {
    m_thread.join();
    close(m_file);
}

void DelayProber::Probe(int probes) {
    std::mt19937 random(std::random_device{}());
    for (int i = 0; i < probes; ++i) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(kGapMinMs + random() % (kGapMaxMs - kGapMinMs + 1)));
        char line[128];
        const int length = std::snprintf(
            line, sizeof line,
            "2026-12-21 08:15:02.123 INFO  [bench] probe %d: one line while all is quiet\n", i);
        // The vector got its full size in the constructor, so it never moves while another thread
        // reads the entries below m_appended.
        m_appendedAt[size_t(i)] = Clock::now();
        if (write(m_file, line, size_t(length)) != length)
            Fail("short write");
        m_appended.store(i + 1, std::memory_order_release);
    }
}

BurstWriter::BurstWriter(const std::string& path, const std::string& text) : m_text(text) {
    m_file = OpenForAppending(path);
    m_thread = std::thread([this] { Write(); });
}

BurstWriter::~BurstWriter() {
    m_thread.join();
    close(m_file);
}

void BurstWriter::Write() {
    const auto start = Clock::now();
    // One call writes it all unless the kernel cuts it (at 2 GiB, or on a signal).
    for (size_t done = 0; done < m_text.size();) {
        const ssize_t count = write(m_file, m_text.data() + done, m_text.size() - done);
        if (count <= 0)
            Fail("the burst could not be written");
        done += size_t(count);
    }
    m_seconds = ::Seconds(Clock::now() - start);
    m_done.store(true, std::memory_order_release);
}
