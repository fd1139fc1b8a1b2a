// Memory the program freed, given back to the system.
#pragma once

#include <chrono>
#include <cstddef>

// The allocator keeps freed memory for reuse that may never come: what the side notes of a large
// log held after "Clear log", the read blocks of a long load once it is over. This gives the free
// pages back; it takes a few milliseconds, so it is for the end of such work, not for each step.
void ReturnFreedMemory();

// When the memory that a burst of lines took while following is given back as at the end of a
// load (the script engine's garbage collected, the read-ahead blocks returned, the allocator
// trimmed). That takes some milliseconds, and more with a large script heap: it waits for a pass
// that finds the follower idle after at least kBurstLines lines, and comes at most once every
// kLeastInterval, so that a steady writer, whose passes are never idle, never pays it, and bursts
// one after another pay it seldom.
class BurstGiveBack {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kBurstLines = 100000;
    static constexpr Clock::duration kLeastInterval = std::chrono::seconds(5);

    // After a read pass while following: the lines it delivered, and whether it caught up with
    // what was read; one that caught up delivering nothing finds the follower idle. True when the
    // give-back is due now; it then counts as done.
    bool AfterPass(size_t linesDelivered, bool caughtUp, Clock::time_point now);
    // The memory was given back otherwise, at the end of a load: the lines so far were its. The
    // interval is only between bursts' give-backs.
    void ForgetLines() { m_linesSince = 0; }

private:
    size_t m_linesSince = 0;
    bool m_doneOnce = false;
    Clock::time_point m_lastDone;
};
