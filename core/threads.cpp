/*
 * Works out the processors open to the caller from its CPU affinity, and swaps the calling
 * thread's signal mask for the length of a scope.
 */
#include "core/threads.h"

#include <pthread.h>
#include <sched.h>
#include <thread>

unsigned UsableProcessors() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return unsigned(CPU_COUNT(&allowed));
    // Reached when the affinity call fails; it may return 0.
    return std::thread::hardware_concurrency();
}

SignalsBlockedForNewThreads::SignalsBlockedForNewThreads() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &m_previous);
}

SignalsBlockedForNewThreads::~SignalsBlockedForNewThreads() {
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}
