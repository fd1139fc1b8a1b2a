#include "core/prepared_memory.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

struct PageRange {
    char* begin = nullptr;
    size_t bytes = 0;

    bool Overlaps(const char* otherBegin, size_t otherBytes) const {
        return begin < otherBegin + otherBytes && otherBegin < begin + bytes;
    }
};

// Keeps one chunk ready, its pages written once, for the next that is taken; and gives memory to
// the pages it is asked to, in the order asked.
class MemoryPreparer {
public:
    static MemoryPreparer& Get() {
        // Destroyed at process exit, which stops and joins the thread.
        static MemoryPreparer s_preparer;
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

    void Prepare(char* begin, size_t bytes) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_canPopulate)
                return;
            m_pages.push_back({begin, bytes});
        }
        m_wake.notify_one();
    }

    void Forget(char* begin, size_t bytes) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_pages.erase(
            std::remove_if(m_pages.begin(), m_pages.end(),
                           [&](const PageRange& range) { return range.Overlaps(begin, bytes); }),
            m_pages.end());
        m_populated.wait(lock, [&] { return !m_populating.Overlaps(begin, bytes); });
    }

private:
    MemoryPreparer() : m_thread(&MemoryPreparer::Run, this) {}
    ~MemoryPreparer() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(
                lock, [this] { return m_stopping || !m_pages.empty() || (m_wanted && !m_ready); });
            if (m_stopping)
                return;
            // Pages asked for are about to be written; a chunk waits for its next Take.
            if (!m_pages.empty()) {
                m_populating = m_pages.front();
                m_pages.pop_front();
                lock.unlock();
                const bool known = Populate(m_populating);
                lock.lock();
                m_canPopulate = m_canPopulate && known;
                m_populating = {};
                m_populated.notify_all();
                continue;
            }
            lock.unlock();
            std::unique_ptr<char[]> chunk = NewWrittenChunk();
            lock.lock();
            m_ready = std::move(chunk);
            m_wanted = false;
        }
    }

    // False when the system does not know how.
    static bool Populate(const PageRange& range) {
        // A write fault on each page, which leaves a page that is already there as it is.
        return madvise(range.begin, range.bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
    }

    static std::unique_ptr<char[]> NewWrittenChunk() {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        std::unique_ptr<char[]> chunk(new char[kPreparedChunkBytes]);
        for (size_t at = 0; at < kPreparedChunkBytes; at += page)
            chunk[at] = 0;
        return chunk;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_populated;
    std::unique_ptr<char[]> m_ready;
    bool m_wanted = true;
    std::deque<PageRange> m_pages;
    PageRange m_populating;
    bool m_canPopulate = true;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the rest is ready
};

// The preparer, or null where no thread can be had: memory then gets its pages when it is
// first written.
MemoryPreparer* Preparer() {
    try {
        return &MemoryPreparer::Get();
    } catch (const std::system_error&) {
        return nullptr;
    }
}

} // namespace

std::unique_ptr<char[]> TakePreparedChunk() {
    std::unique_ptr<char[]> chunk;
    if (MemoryPreparer* preparer = Preparer())
        chunk = preparer->Take();
    return chunk ? std::move(chunk) : std::unique_ptr<char[]>(new char[kPreparedChunkBytes]);
}

void PreparePages(char* begin, size_t bytes) {
    if (MemoryPreparer* preparer = Preparer())
        preparer->Prepare(begin, bytes);
}

void ForgetPreparedPages(char* begin, size_t bytes) {
    if (MemoryPreparer* preparer = Preparer())
        preparer->Forget(begin, bytes);
}
