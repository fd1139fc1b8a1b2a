// When a process has finished what it was doing, as someone watching its CPU sees it: the run
// time of all its threads (the scheduler's own count, in nanoseconds) stops rising. A GUI that has
// loaded a file and painted its rows goes quiet; its load is over at the last moment its run time
// rose.
#pragma once

#include "bench/bench_support.h"

#include <functional>
#include <sys/types.h>

// The sum of /proc/PID/task/*/schedstat's run times; -1 once the process is gone.
long long RunNanoseconds(pid_t pid);

// What /proc/PID/status says of its resident memory now (VmRSS) and at its highest (VmHWM), KiB.
struct ResidentMemory {
    long nowKiB = 0;
    long peakKiB = 0;
};
ResidentMemory ResidentMemoryOf(pid_t pid);

// A process is busy while its run time rises at more than a quarter of a processor between two
// samples, and idle once it has risen by no more than kIdleToleranceNs over kQuietSeconds: the
// window's timers wake it some 17 times a second for a few milliseconds a second in all, which is
// no work.
constexpr double kQuietSeconds = 0.3;
constexpr long long kIdleToleranceNs = 3000000;
constexpr double kBusyShare = 0.25;

// Samples `pid` every 2 ms until it is idle and gives the end of the last sample in which it was
// busy (the first sample's start if it never was). `eachSample` runs after every sample (to watch
// the display, say). Fails when the process ends or is still busy after `timeoutSeconds`.
Clock::time_point WaitUntilIdle(pid_t pid, double timeoutSeconds,
                                const std::function<void()>& eachSample = {});
