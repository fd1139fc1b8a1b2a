// What the benchmark needs that knows nothing of the window: clocks, child processes, files, and
// the process's own memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration);
double Milliseconds(Clock::duration duration);
Clock::duration DurationOf(double seconds);
// The value that `perMille` thousandths of the sorted values do not exceed.
double Percentile(const std::vector<double>& sorted, size_t perMille);
// The median of values in any order.
double Median(std::vector<double> values);

[[noreturn]] void Fail(const std::string& what);

// The resident size now, and the highest it has been since the last ResetPeakResident (or since
// the start), in KiB. The kernel's peak can be reset; getrusage's can not, so that only the first
// of several large reads could be measured with it.
long ResidentKiB();
long PeakResidentKiB();
void ResetPeakResident();

// /proc/loadavg's averages over 1, 5 and 15 minutes.
std::string LoadAverage();

// Runs a shell command line and gives its wall time; its first output line goes to `output`.
double RunTimed(const std::string& command, std::string& output);
// The best of a few runs of a command that prints a line count, which has to be
// `expectedLines`: the file is in the page cache after the first run, as it is for the window.
double BestOf(int runs, const std::string& command, long expectedLines);

// A child process whose standard output is kept.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool HasExited();
    std::string Output();

private:
    std::string m_name;
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_exited = false;
};

// The first `count` lines of a file, each with its line feed.
std::string ReadLines(const std::string& path, long count);
// The lines of a file at the given indices (ascending), without their line feeds; fails when the
// file has fewer lines.
std::vector<std::string> LinesAt(const std::string& path, const std::vector<long>& indices);
