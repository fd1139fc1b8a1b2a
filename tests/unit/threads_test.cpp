#include "core/threads.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <thread>

namespace {

bool IsBlockedHere(int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

} // namespace

// A thread started while signals are blocked keeps them blocked; the starting thread gets its own
// mask back afterwards, so the process's signals still reach it.
TEST(ThreadsTest, ThreadsStartedMeanwhileLeaveSignalsToTheOthers) {
    ASSERT_FALSE(IsBlockedHere(SIGTERM));
    bool blockedInThread = false;
    {
        const SignalsBlockedForNewThreads signalsBlocked;
        std::thread([&] {
            blockedInThread =
                IsBlockedHere(SIGTERM) && IsBlockedHere(SIGINT) && IsBlockedHere(SIGUSR1);
        }).join();
    }
    EXPECT_TRUE(blockedInThread);
    EXPECT_FALSE(IsBlockedHere(SIGTERM));
    EXPECT_FALSE(IsBlockedHere(SIGINT));
}

// Under taskset or a container's cpuset, the processors counted are those the process may use.
TEST(ThreadsTest, UsableProcessorsAreThoseTheAffinityAllows) {
    std::thread([] {
        cpu_set_t allowed;
        ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        EXPECT_EQ(UsableProcessors(), unsigned(CPU_COUNT(&allowed)));
        int first = 0;
        while (!CPU_ISSET(first, &allowed))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(UsableProcessors(), 1u);
    }).join();
}
