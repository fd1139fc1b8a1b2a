/*
 * Finds the moment a process finished its work by polling the run time the kernel keeps for its
 * threads. WaitUntilIdle puts two questions to each sample: the rise since the sample before tells
 * whether the process is busy now, and the rise over the kept stretch tells whether it has gone
 * idle. The time it returns lies before that quiet stretch, so the waiting is not part of the
 * measurement.
 */
#include "bench/idle_clock.h"

#include <cstdio>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

long long RunNanoseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (!folder)
        return -1;
    long long sum = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        // A thread that ended between the listing and the read has nothing more to add.
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        long long runNs = 0;
        if (stat >> runNs)
            sum += runNs;
    }
    closedir(folder);
    return sum;
}

ResidentMemory ResidentMemoryOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    ResidentMemory memory;
    std::string key;
    long value = 0;
    while (status >> key) {
        // Other words, units included, are read and dropped; a key that is missing leaves its
        // field at 0.
        if (key == "VmRSS:" && status >> value)
            memory.nowKiB = value;
        else if (key == "VmHWM:" && status >> value)
            memory.peakKiB = value;
    }
    return memory;
}

Clock::time_point WaitUntilIdle(pid_t pid, double timeoutSeconds,
                                const std::function<void()>& eachSample) {
    const Clock::time_point start = Clock::now();
    // The samples of the last quiet stretch and one before it, oldest first.
    std::deque<std::pair<Clock::time_point, long long>> samples;
    samples.emplace_back(start, RunNanoseconds(pid));
    Clock::time_point lastBusy = start;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const Clock::time_point now = Clock::now();
        const long long runNs = RunNanoseconds(pid);
        if (runNs < 0)
            Fail("process " + std::to_string(pid) + " ended while it was timed");
        const auto& [before, beforeNs] = samples.back();
        // For samples 2 ms apart the limit is 0.5 ms of run time; it grows with the real gap, as a
        // sleep may last longer.
        if (double(runNs - beforeNs) > kBusyShare * 1e9 * Seconds(now - before))
            lastBusy = now;
        samples.emplace_back(now, runNs);
        if (eachSample)
            eachSample();
        // Keeps at the front the newest sample that is at least kQuietSeconds old, the one the
        // idle test compares with.
        while (samples.size() > 2 && now - samples[1].first >= DurationOf(kQuietSeconds))
            samples.pop_front();
        if (now - samples.front().first >= DurationOf(kQuietSeconds) &&
            runNs - samples.front().second <= kIdleToleranceNs)
            return lastBusy;
        if (now - start > DurationOf(timeoutSeconds))
            Fail("process " + std::to_string(pid) + " still busy after " +
                 std::to_string(timeoutSeconds) + " s");
    }
}
