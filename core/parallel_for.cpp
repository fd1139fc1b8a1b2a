#include "core/parallel_for.h"

#include "core/threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kMaxWorkers = 8;

// True on the pool's workers, and on a calling thread while it runs a job's items.
thread_local bool t_inJob = false;

// One call of ParallelFor: the items not yet handed out and the first exception thrown.
class Job {
public:
    Job(size_t count, const std::function<void(size_t)>& fn) : m_count(count), m_fn(fn) {}

    // Runs items until none is left.
    void Run() {
        for (size_t item; (item = m_next.fetch_add(1, std::memory_order_relaxed)) < m_count;) {
            try {
                m_fn(item);
            } catch (...) {
                Fail(std::current_exception());
            }
        }
    }

    void RethrowError() {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    void Fail(std::exception_ptr error) {
        {
            std::lock_guard<std::mutex> lock(m_errorMutex);
            if (!m_error)
                m_error = std::move(error);
        }
        // No item starts after this: those already running end as they will.
        m_next.store(m_count, std::memory_order_relaxed);
    }

    const size_t m_count;
    const std::function<void(size_t)>& m_fn;
    std::atomic<size_t> m_next{0};
    std::mutex m_errorMutex;
    std::exception_ptr m_error;
};

class WorkerPool {
public:
    static WorkerPool& Instance() {
        static WorkerPool pool;
        return pool;
    }

    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    size_t Threads() const { return size_t(m_wantedWorkers.load(std::memory_order_relaxed)) + 1; }

    // Runs the job on the workers and the calling thread; false, with nothing run, when another
    // job holds the pool.
    bool TryRun(Job& job) {
        std::unique_lock<std::mutex> running(m_runMutex, std::try_to_lock);
        if (!running.owns_lock())
            return false;
        StartWorkers();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = &job;
            ++m_generation;
        }
        m_wake.notify_all();
        job.Run();
        // A worker that has not taken the job by now finds nothing left in it: it is taken away,
        // and the job (on the caller's stack) outlives every worker that did take it.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_job = nullptr;
        m_jobEnded.wait(lock, [this] { return m_busyWorkers == 0; });
        return true;
    }

private:
    WorkerPool() {
        const unsigned processors = UsableProcessors();
        m_wantedWorkers = std::min(processors > 1 ? processors - 1 : 0, kMaxWorkers);
    }

    // Called with m_runMutex held.
    void StartWorkers() {
        const unsigned wanted = m_wantedWorkers.load(std::memory_order_relaxed);
        if (m_workers.size() == wanted)
            return;
        const SignalsBlockedForNewThreads signalsBlocked;
        try {
            while (m_workers.size() < wanted)
                m_workers.emplace_back([this] { WorkerLoop(); });
        } catch (const std::system_error&) {
            // The machine gives no more threads: jobs run on those there are.
            m_wantedWorkers.store(unsigned(m_workers.size()), std::memory_order_relaxed);
        }
    }

    void WorkerLoop() {
        t_inJob = true;
        uint64_t seenGeneration = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] {
                return m_stopping || (m_job != nullptr && m_generation != seenGeneration);
            });
            if (m_stopping)
                return;
            seenGeneration = m_generation;
            Job* job = m_job;
            ++m_busyWorkers;
            lock.unlock();
            job->Run();
            lock.lock();
            if (--m_busyWorkers == 0)
                m_jobEnded.notify_all();
        }
    }

    std::atomic<unsigned> m_wantedWorkers{0};
    // Held by the job that runs on the pool; guards m_workers.
    std::mutex m_runMutex;
    std::vector<std::thread> m_workers;

    // Guards what follows.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_jobEnded;
    Job* m_job = nullptr;
    uint64_t m_generation = 0;
    unsigned m_busyWorkers = 0;
    bool m_stopping = false;
};

// Marks the calling thread as running a job's items for its lifetime.
class InJob {
public:
    InJob() : m_outer(t_inJob) { t_inJob = true; }
    ~InJob() { t_inJob = m_outer; }
    InJob(const InJob&) = delete;
    InJob& operator=(const InJob&) = delete;

private:
    bool m_outer;
};

} // namespace

void ParallelFor(size_t count, const std::function<void(size_t)>& fn) {
    if (count == 0)
        return;
    const bool nested = t_inJob;
    InJob inJob;
    Job job(count, fn);
    if (count == 1 || nested || ParallelThreads() == 1 || !WorkerPool::Instance().TryRun(job))
        job.Run();
    job.RethrowError();
}

size_t ParallelThreads() {
    return WorkerPool::Instance().Threads();
}
