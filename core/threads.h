// What the program's own threads have in common: the processors they may use, and the signals
// they leave to the threads that were there before them.
#pragma once

#include <signal.h>

// The processors this process may run on (taskset, a container's cpuset), which the hardware's
// count of threads does not see.
unsigned UsableProcessors();

// Blocks every signal on the calling thread while it lives. A thread started meanwhile inherits
// the mask, so that signals meant for the process go to the threads that were there before.
class SignalsBlockedForNewThreads {
public:
    SignalsBlockedForNewThreads();
    ~SignalsBlockedForNewThreads();
    SignalsBlockedForNewThreads(const SignalsBlockedForNewThreads&) = delete;
    SignalsBlockedForNewThreads& operator=(const SignalsBlockedForNewThreads&) = delete;

private:
    sigset_t m_previous;
};
