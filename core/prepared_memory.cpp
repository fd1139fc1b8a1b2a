#include "core/prepared_memory.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Keeps one chunk ready, its pages written once, for the next that is taken.
class ChunkPreparer {
public:
    static ChunkPreparer& Get() {
        // Destroyed at process exit, which stops and joins the thread.
        static ChunkPreparer s_preparer;
        return s_preparer;
    }

    // A chunk of kPreparedChunkBytes whose pages are in memory, or null when none is ready
    // yet; the next one is prepared meanwhile.
    std::unique_ptr<char[]> Take() {
        std::unique_ptr<char[]> chunk;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            chunk = std::move(m_ready);
            m_wanted = true;
        }
        m_wake.notify_one();
        return chunk;
    }

private:
    ChunkPreparer() : m_thread(&ChunkPreparer::Run, this) {}
    ~ChunkPreparer() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void Run() {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || (m_wanted && !m_ready); });
            if (m_stopping)
                return;
            lock.unlock();
            std::unique_ptr<char[]> chunk(new char[kPreparedChunkBytes]);
            for (size_t at = 0; at < kPreparedChunkBytes; at += page)
                chunk[at] = 0;
            lock.lock();
            m_ready = std::move(chunk);
            m_wanted = false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<char[]> m_ready;
    bool m_wanted = true;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace

std::unique_ptr<char[]> TakePreparedChunk() {
    std::unique_ptr<char[]> chunk;
    try {
        chunk = ChunkPreparer::Get().Take();
    } catch (const std::system_error&) {
        // No thread to be had: the chunk's own faults it is.
    }
    return chunk ? std::move(chunk) : std::unique_ptr<char[]>(new char[kPreparedChunkBytes]);
}
