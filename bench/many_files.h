// Many files followed through one pattern: writers that append to each of them at a steady pace,
// each line carrying the moment it was written, and the tally of what handleLine had of them.
#pragma once

#include "bench/bench_support.h"

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

constexpr int kManyFiles = 100;
constexpr int kManyFilesPerWriter = 5;
constexpr double kManyLinesPerSecondEach = 10000;
constexpr double kManySeconds = 3.0;

// The files "f000.log" ... in `folder`, made empty.
std::vector<std::string> MakeManyFiles(const std::string& folder);

// One thread per kManyFilesPerWriter files; each appends its due lines to each of its files about
// every millisecond, in one write per file, until `seconds` have passed.
class ManyFilesWriters {
public:
    ManyFilesWriters(const std::vector<std::string>& paths, double linesPerSecondEach,
                     double seconds);
    ~ManyFilesWriters();
    bool Done() const { return m_running.load(std::memory_order_acquire) == 0; }
    // Valid once Done().
    const std::vector<long>& Written() const { return m_written; }
    double Seconds() const;

private:
    void Write(size_t firstFile, size_t endFile, double linesPerSecondEach, double seconds);

    std::vector<int> m_files;
    std::vector<long> m_written;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_running{0};
    // When each thread wrote its last lines.
    std::vector<Clock::time_point> m_endedAt;
    Clock::time_point m_start;
};

// What handleLine had of the writers' lines: each line's delay from its write, and per file how
// many came, in order; a line out of order (lost, twice or swapped) is counted as such.
class ManyFilesTally {
public:
    explicit ManyFilesTally(size_t files) : m_next(files, 0) {}
    // Whether `text` was a writer's line; `now` is when handleLine had it.
    bool Note(std::string_view text, Clock::time_point now);
    const std::vector<long>& Delivered() const { return m_next; }
    long OutOfOrder() const { return m_outOfOrder; }
    std::vector<double>& DelaysMs() { return m_delaysMs; }

private:
    std::vector<long> m_next;
    long m_outOfOrder = 0;
    std::vector<double> m_delaysMs;
};

struct ManyFilesFigures {
    int files = 0;
    long written = 0;
    double writerSeconds = 0;
    // From the writers' stop until handleLine had every line.
    double catchUpSeconds = 0;
    double longestPassMs = 0;
    // Sorted.
    std::vector<double> lineDelaysMs;
};

// Beside one of the files alone at the lines per second of them all, and the single file's delays
// to handleLine (sorted) for a line now and then, each measured in the same run.
void PrintManyFiles(const ManyFilesFigures& many, const ManyFilesFigures& oneFast,
                    const std::vector<double>& singleLineDelaysMs);
