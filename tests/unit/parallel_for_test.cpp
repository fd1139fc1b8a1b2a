// ParallelFor: every item once, on the pool's threads and the caller's, exceptions brought back
// to the caller, and jobs within jobs or beside them.
#include "core/parallel_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// How many times each item ran, counted from any thread.
class ItemCounts {
public:
    explicit ItemCounts(size_t count) : m_counts(new std::atomic<int>[count]), m_size(count) {
        for (size_t i = 0; i < count; ++i)
            m_counts[i] = 0;
    }
    void Ran(size_t item) { m_counts[item].fetch_add(1); }
    // The items that did not run exactly once.
    std::vector<size_t> NotOnce() const {
        std::vector<size_t> items;
        for (size_t i = 0; i < m_size; ++i)
            if (m_counts[i].load() != 1)
                items.push_back(i);
        return items;
    }
    int Count(size_t item) const { return m_counts[item].load(); }

private:
    std::unique_ptr<std::atomic<int>[]> m_counts;
    size_t m_size;
};

// Waits, for at most ten seconds, until `done` holds.
template <typename Done> bool WaitUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(ParallelForTest, RunsEveryItemExactlyOnce) {
    const size_t threads = ParallelThreads();
    for (size_t count :
         {size_t(0), size_t(1), size_t(2), threads, threads + 1, size_t(1000), size_t(100003)}) {
        SCOPED_TRACE(count);
        ItemCounts counts(count);
        ParallelFor(count, [&counts](size_t item) { counts.Ran(item); });
        EXPECT_EQ(counts.NotOnce(), std::vector<size_t>());
    }
}

TEST(ParallelForTest, ZeroItemsCallNothing) {
    bool called = false;
    ParallelFor(0, [&called](size_t) { called = true; });
    EXPECT_FALSE(called);
}

// One worker fewer than the processors the process may use (under taskset, only those), at most
// eight.
TEST(ParallelForTest, ThePoolHasUpToEightWorkersBesideTheCaller) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const size_t processors = size_t(CPU_COUNT(&allowed));
    const size_t workers = std::min<size_t>(processors > 1 ? processors - 1 : 0, 8);
    EXPECT_EQ(ParallelThreads(), workers + 1);
}

// Where the machine has more than one thread, items run on more than one: the first item to
// start waits until an item runs on another thread.
TEST(ParallelForTest, ItemsRunOnSeveralThreadsAtOnce) {
    if (ParallelThreads() < 2)
        GTEST_SKIP() << "the pool has no workers on this machine";
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<bool> first{true};
    std::atomic<bool> metAnother{false};
    ParallelFor(64, [&](size_t) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
            if (threads.size() > 1)
                metAnother = true;
        }
        if (first.exchange(false)) {
            EXPECT_TRUE(WaitUntil([&] { return metAnother.load(); }));
        }
    });
    EXPECT_GT(threads.size(), 1u);
}

TEST(ParallelForTest, AnItemsExceptionReachesTheCallerAndThePoolStillWorks) {
    for (size_t count : {size_t(1), size_t(50), size_t(10000)}) {
        SCOPED_TRACE(count);
        ItemCounts counts(count);
        const size_t throwing = count / 2;
        try {
            ParallelFor(count, [&](size_t item) {
                counts.Ran(item);
                if (item == throwing)
                    throw std::runtime_error("item " + std::to_string(item));
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "item " + std::to_string(throwing));
        }
        // Items after it may be skipped, none runs twice.
        EXPECT_EQ(counts.Count(throwing), 1);
        for (size_t item = 0; item < count; ++item)
            EXPECT_LE(counts.Count(item), 1) << item;

        ItemCounts again(count);
        ParallelFor(count, [&again](size_t item) { again.Ran(item); });
        EXPECT_EQ(again.NotOnce(), std::vector<size_t>());
    }
}

// Of several throwing items, the caller gets one of their exceptions.
TEST(ParallelForTest, OfSeveralExceptionsOneReachesTheCaller) {
    try {
        ParallelFor(1000, [](size_t item) {
            if (item % 3 == 0)
                throw std::out_of_range(std::to_string(item));
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(std::stoul(error.what()) % 3, 0u) << error.what();
    }
}

// A job started by an item runs whole on that item's thread.
TEST(ParallelForTest, AJobWithinAnItemRunsOnItsThread) {
    constexpr size_t kOuter = 40, kInner = 300;
    ItemCounts counts(kOuter * kInner);
    std::atomic<int> elsewhere{0};
    ParallelFor(kOuter, [&](size_t outer) {
        const std::thread::id thread = std::this_thread::get_id();
        ParallelFor(kInner, [&](size_t inner) {
            counts.Ran(outer * kInner + inner);
            if (std::this_thread::get_id() != thread)
                ++elsewhere;
        });
    });
    EXPECT_EQ(counts.NotOnce(), std::vector<size_t>());
    EXPECT_EQ(elsewhere.load(), 0);
}

// Jobs from several threads at once, and one after the other from the same thread.
TEST(ParallelForTest, JobsSideBySideAndInSeriesEachRunEveryItemOnce) {
    constexpr size_t kCallers = 4, kJobs = 50, kItems = 2000;
    std::vector<std::unique_ptr<ItemCounts>> counts;
    for (size_t i = 0; i < kCallers * kJobs; ++i)
        counts.push_back(std::make_unique<ItemCounts>(kItems));
    std::vector<std::thread> callers;
    for (size_t caller = 0; caller < kCallers; ++caller)
        callers.emplace_back([&counts, caller] {
            for (size_t job = 0; job < kJobs; ++job) {
                ItemCounts& jobCounts = *counts[caller * kJobs + job];
                ParallelFor(kItems, [&jobCounts](size_t item) { jobCounts.Ran(item); });
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i]->NotOnce(), std::vector<size_t>()) << "job " << i;
}
