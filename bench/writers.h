// What appends to the followed log while the window follows it: log_writer flood as fast as it
// can, and threads at a steady rate, one line now and then, or a large block at once.
#pragma once

#include "bench/bench_support.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// log_writer flood, at `logWriter`, appending to a file as fast as it can for `seconds` in a
// process of its own.
class FloodWriter {
public:
    FloodWriter(const std::string& logWriter, const std::string& path, double seconds);

    // Once it has exited; from then on Written and Seconds are what it said it did.
    bool Done();
    long Written() const { return m_written; }
    double Seconds() const { return m_seconds; }

private:
    ChildProcess m_process;
    bool m_done = false;
    long m_written = 0;
    double m_seconds = 0;
};

// Appends whole lines of `source` to a file at a steady rate, a slice every 10 ms, cycling
// through them, for `seconds`.
class PacedWriter {
public:
    PacedWriter(const std::string& path, const std::string& source, double linesPerSecond,
                double seconds);
    ~PacedWriter();

    long Written() const { return m_written.load(std::memory_order_acquire); }
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    double Seconds() const { return m_seconds; }

private:
    void Write(double linesPerSecond, double seconds);

    const std::string& m_source;
    std::vector<size_t> m_lineStarts;
    int m_file = -1;
    std::atomic<long> m_written{0};
    std::atomic<bool> m_done{false};
    double m_seconds = 0;
    std::thread m_thread;
};

// Appends one line at a time at random moments, kGapMinMs to kGapMaxMs apart, and notes the
// moment just before each write: the line cannot be read any earlier, so that no delay is counted
// short. At that spacing the window may still be drawing the row of the line before, and the idle
// passes that come with the drawing pick some lines up early: without change notification the
// delays come out shorter than the half timer tick of a window left quiet.
class DelayProber {
public:
    static constexpr int kGapMinMs = 5;
    static constexpr int kGapMaxMs = 30;

    DelayProber(const std::string& path, int probes);
    ~DelayProber();

    int Appended() const { return m_appended.load(std::memory_order_acquire); }
    Clock::time_point AppendedAt(int probe) const { return m_appendedAt[size_t(probe)]; }

private:
    void Probe(int probes);

    std::vector<Clock::time_point> m_appendedAt;
    int m_file = -1;
    std::atomic<int> m_appended{0};
    std::thread m_thread;
};

// Appends all of `text` to a file in one write, as a program that dumps a large buffer does.
class BurstWriter {
public:
    BurstWriter(const std::string& path, const std::string& text);
    ~BurstWriter();

    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // How long the write took; known once Done.
    double Seconds() const { return m_seconds; }

private:
    void Write();

    const std::string& m_text;
    int m_file = -1;
    std::atomic<bool> m_done{false};
    double m_seconds = 0;
    std::thread m_thread;
};
