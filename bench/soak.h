// The soak: following a busy log for a long time within the row budget. A writer appends
// numbered lines at a steady rate and rotates the file by renaming it, as logrotate's create mode
// does; the window keeps at most a million rows; every line must reach handleLine once and in
// order, and the memory the process holds must stay flat once the rows reach the bound.
#pragma once

#include "bench/bench_support.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

constexpr double kSoakLinesPerSecond = 50000;
// At most: a soak shorter than four times this rotates four times.
constexpr double kSoakRotationSeconds = 300;
constexpr double kSoakSampleSeconds = 10;
constexpr size_t kSoakKeepRows = 1000000;
constexpr double kSoakMinutes = 30;
constexpr double kQuickSoakMinutes = 1;
// Flat: every sample after the bound was first reached within this share of their mean.
constexpr double kSoakFlatShare = 0.05;

// Appends numbered lines of some 120 bytes to `path` at a steady rate, a slice every 10 ms, for
// `seconds`; every `rotationSeconds` it renames the file to `path`.1 (over the one before) and
// goes on in a new file at `path`. One line in a hundred is a warning, one in three hundred an
// error, so that the side notes, the overview and the histogram have something to keep.
class SoakWriter {
public:
    SoakWriter(const std::string& path, double linesPerSecond, double seconds,
               double rotationSeconds);
    ~SoakWriter();

    bool Done() const { return m_done.load(std::memory_order_acquire); }
    long Written() const { return m_written.load(std::memory_order_acquire); }
    int Rotations() const { return m_rotations.load(std::memory_order_acquire); }

private:
    void Write(double linesPerSecond, double seconds, double rotationSeconds);
    void Rotate();

    std::string m_path;
    int m_file = -1;
    std::atomic<long> m_written{0};
    std::atomic<int> m_rotations{0};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// What handleLine had of the writer's lines: how many, the number of the next one due, the lines
// it never had (the gaps between the numbers) and those it had again or out of order. Holds
// nothing per line.
class SoakTally {
public:
    // Whether `text` was one of the writer's lines.
    bool Note(std::string_view text);
    long Had() const { return m_had; }
    long Next() const { return m_next; }
    long Lost() const { return m_lost; }
    long Repeated() const { return m_repeated; }

private:
    long m_had = 0;
    long m_next = 0;
    long m_lost = 0;
    long m_repeated = 0;
};

struct SoakSample {
    double seconds = 0;
    size_t residentBytes = 0;
    size_t keptRows = 0;
    size_t droppedRows = 0;
    long linesHad = 0;
};

struct SoakFigures {
    double minutes = 0;
    double rotationSeconds = 0;
    long written = 0;
    int rotations = 0;
    long had = 0;
    long lost = 0;
    long repeated = 0;
    // From the writer's end to handleLine's having its last line.
    double catchUpSeconds = 0;
    std::vector<SoakSample> samples;
};

// The samples from the first one taken after rows were first dropped: what must be flat.
struct SoakFlatness {
    size_t samples = 0;
    double meanBytes = 0;
    size_t leastBytes = 0;
    size_t mostBytes = 0;
    // The larger distance of the least and the most from the mean, as a share of it.
    double deviation = 0;
};
SoakFlatness FlatnessOf(const std::vector<SoakSample>& samples);

void PrintSoak(const SoakFigures& soak);
