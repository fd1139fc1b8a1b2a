// What the benchmark needs that knows nothing of the window: clocks, child processes, files, and
// the process's own memory.
#pragma once

#include <algorithm>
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
// of several large reads could be measured with it. PeakResidentKiB reads another process's peak
// given its id.
long ResidentKiB();
long PeakResidentKiB(const std::string& process = "self");
void ResetPeakResident();
// The CPU time a process has used, in user and system mode, over all its threads, in clock ticks.
long CpuTicks(pid_t pid);

// /proc/loadavg's averages over 1, 5 and 15 minutes.
std::string LoadAverage();

// Runs a shell command line and gives its wall time; its first output line goes to `output`.
double RunTimed(const std::string& command, std::string& output);
// The best of a few runs of a command that prints a line count, which has to be
// `expectedLines`: the file is in the page cache after the first run, as it is for the window.
double BestOf(int runs, const std::string& command, long expectedLines);

// The least wall time of `runs` calls of `measured`.
template <typename Measured> double BestTimeOf(int runs, const Measured& measured) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        measured();
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

// Whether `command` is on the PATH.
bool IsInstalled(const std::string& command);

// A child process whose standard output is kept; its standard error goes to `errorPath`, where
// one is given, or to the benchmark's.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& errorPath = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // Its standard output, for a reader of what a process that runs on prints as it comes.
    int OutputDescriptor() const { return m_output; }
    bool HasExited();
    std::string Output();
    // Ends a process that runs until it is told to, as a GUI does, and waits for it.
    void Stop();

private:
    std::string m_name;
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_exited = false;
};

// A program that loads the file it is started on and then waits, as a GUI does: from its start
// until its CPU time last rose, once it has stood still for `idleSeconds`, and its peak memory
// then. It is ended afterwards.
struct IdleLoad {
    double seconds = 0;
    long peakKiB = 0;
};
IdleLoad TimeUntilIdle(const std::vector<std::string>& argv, double idleSeconds,
                       double timeoutSeconds);

// The first `count` lines of `text`, each with its line feed; all of it where it has fewer.
std::string FirstLines(const std::string& text, long count);
// The lines of a file at the given indices (ascending), without their line feeds; fails when the
// file has fewer lines.
std::vector<std::string> LinesAt(const std::string& path, const std::vector<long>& indices);
