#include "core/prepared_memory.h"

#include "core/process_memory.h"
#include "core/threads.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

size_t RoundUp(size_t bytes, size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

struct PageRange {
    char* begin = nullptr;
    size_t bytes = 0;

    bool Overlaps(const char* otherBegin, size_t otherBytes) const {
        return begin < otherBegin + otherBytes && otherBegin < begin + bytes;
    }
};

// Gives memory to the pages it is asked to, a step at a time on each of its threads, in the
// order asked, leaving what they hold as it is: the region's owner may write them meanwhile.
class PagePreparer {
public:
    static PagePreparer& Get() {
        // Destroyed at process exit, which stops and joins the threads.
        static PagePreparer s_preparer;
        return s_preparer;
    }

    void Prepare(char* begin, size_t bytes) {
        size_t wakes = 0;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_canPopulate)
                return;
            for (size_t offset = 0; offset < bytes; offset += PreparedRegion::kStepBytes)
                m_pages.push_back(
                    {begin + offset, std::min(PreparedRegion::kStepBytes, bytes - offset)});
            // Waking a thread costs the caller more than a step's faults where they are cheap.
            // A thread that is awake takes the next step when it is done, and one step may wait
            // for the next to come (it is still ahead of the bytes in use): a thread is woken
            // only for the steps beyond those.
            const size_t awake = m_threads.size() - m_waiting;
            if (m_pages.size() > awake + 1)
                wakes = std::min(m_waiting, m_pages.size() - awake - 1);
        }
        for (size_t i = 0; i < wakes; ++i)
            m_wake.notify_one();
    }

    // Drops what is asked for in the range and not done yet, and waits for the parts under way:
    // for before the range is unmapped.
    void Forget(char* begin, size_t bytes) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_pages.erase(
            std::remove_if(m_pages.begin(), m_pages.end(),
                           [&](const PageRange& range) { return range.Overlaps(begin, bytes); }),
            m_pages.end());
        m_populated.wait(lock, [&] {
            return std::none_of(
                m_populating.begin(), m_populating.end(),
                [&](const PageRange& range) { return range.Overlaps(begin, bytes); });
        });
    }

private:
    PagePreparer() : m_populating(ThreadCount()) {
        const SignalsBlockedForNewThreads signalsBlocked;
        // A thread that cannot be started leaves its share to the others; none at all throws.
        for (size_t i = 0; i < m_populating.size(); ++i) {
            try {
                m_threads.emplace_back(&PagePreparer::Run, this, i);
            } catch (const std::system_error&) {
                if (m_threads.empty())
                    throw;
                break;
            }
        }
    }
    ~PagePreparer() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // One for each step given ahead, leaving a processor to the program's own threads.
    static size_t ThreadCount() {
        const size_t processors = UsableProcessors();
        return processors > 1 ? std::min(processors - 1, PreparedRegion::kStepsAhead) : 1;
    }

    void Run(size_t slot) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_waiting;
            m_wake.wait(lock, [this] { return m_stopping || !m_pages.empty(); });
            --m_waiting;
            if (m_stopping)
                return;
            const PageRange range = m_pages.front();
            m_pages.pop_front();
            m_populating[slot] = range;
            lock.unlock();
            // A write fault on each page, which leaves a page that is already there as it is.
            // EINVAL: the system does not know how (before Linux 5.14).
            const bool known =
                madvise(range.begin, range.bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
            lock.lock();
            m_canPopulate = m_canPopulate && known;
            m_populating[slot] = {};
            m_populated.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_populated;
    std::deque<PageRange> m_pages;
    // What each thread is giving memory to.
    std::vector<PageRange> m_populating;
    // Threads waiting for steps to prepare.
    size_t m_waiting = 0;
    bool m_canPopulate = true;
    bool m_stopping = false;
    std::vector<std::thread> m_threads; // last: started once the rest is ready
};

// The preparer, or null where no thread can be had: pages then get their memory when they are
// first written.
PagePreparer* Preparer() {
    try {
        return &PagePreparer::Get();
    } catch (const std::system_error&) {
        return nullptr;
    }
}

// Under a limit on the address space (ulimit -v), the share of what is left that a region may
// reserve, so that the rest of the program (the script engine's heap above all) and the regions
// after it still find room; no limit otherwise.
size_t AddressSpaceShare() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    const size_t mapped = ReadProcessMemory().mappedBytes;
    return size_t(limit.rlim_cur) > mapped ? (size_t(limit.rlim_cur) - mapped) / 32 : 0;
}

} // namespace

PreparedRegion::PreparedRegion(size_t leastBytes, size_t mostBytes, size_t stepsAhead)
    : m_aheadBytes(std::min(stepsAhead, kStepsAhead) * kStepBytes) {
    const size_t least = RoundUp(std::max<size_t>(leastBytes, 1), kStepBytes);
    const size_t most = std::min(mostBytes, AddressSpaceShare());
    // Address space only, which takes no memory.
    for (size_t size = std::max(least, RoundUp(most, kStepBytes));;
         size = std::max(least, RoundUp(size / 2, kStepBytes))) {
        void* base =
            mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base != MAP_FAILED) {
            m_base = static_cast<char*>(base);
            m_reserved = size;
            return;
        }
        if (size == least)
            throw std::bad_alloc();
    }
}

PreparedRegion::~PreparedRegion() {
    Release();
}

PreparedRegion::PreparedRegion(PreparedRegion&& other) noexcept
    : m_base(std::exchange(other.m_base, nullptr)), m_reserved(std::exchange(other.m_reserved, 0)),
      m_writable(std::exchange(other.m_writable, 0)),
      m_prepared(std::exchange(other.m_prepared, 0)),
      m_givenBackBefore(std::exchange(other.m_givenBackBefore, 0)),
      m_aheadBytes(other.m_aheadBytes) {}

PreparedRegion& PreparedRegion::operator=(PreparedRegion&& other) noexcept {
    if (this != &other) {
        Release();
        m_base = std::exchange(other.m_base, nullptr);
        m_reserved = std::exchange(other.m_reserved, 0);
        m_writable = std::exchange(other.m_writable, 0);
        m_prepared = std::exchange(other.m_prepared, 0);
        m_givenBackBefore = std::exchange(other.m_givenBackBefore, 0);
        m_aheadBytes = other.m_aheadBytes;
    }
    return *this;
}

void PreparedRegion::Release() noexcept {
    if (!m_base)
        return;
    if (PagePreparer* preparer = Preparer())
        preparer->Forget(m_base, m_reserved);
    munmap(m_base, m_reserved);
    m_base = nullptr;
    m_reserved = m_writable = m_prepared = m_givenBackBefore = 0;
}

size_t PreparedRegion::Use(size_t bytes) {
    const size_t target = std::min(m_reserved, RoundUp(bytes, kStepBytes) + m_aheadBytes);
    if (target > m_prepared) {
        if (target > m_writable) {
            const size_t writable = std::min(m_reserved, RoundUp(target, kWritableBytes));
            if (mprotect(m_base + m_writable, writable - m_writable, PROT_READ | PROT_WRITE) != 0)
                throw std::bad_alloc();
            m_writable = writable;
        }
        // The bytes up to `bytes` are written at once; what follows is prepared meanwhile.
        const size_t ahead = std::max(m_prepared, RoundUp(bytes, kStepBytes));
        PagePreparer* preparer = ahead < target ? Preparer() : nullptr;
        if (preparer)
            preparer->Prepare(m_base + ahead, target - ahead);
        m_prepared = target;
    }
    // Up to the steps given their pages ahead: going into the first prepares one more.
    return m_prepared == m_reserved ? m_reserved : std::max(bytes, m_prepared - m_aheadBytes);
}

void PreparedRegion::GiveBackFrom(size_t used) {
    const size_t kept = RoundUp(used, size_t(sysconf(_SC_PAGESIZE)));
    if (kept >= m_prepared)
        return;
    if (PagePreparer* preparer = Preparer())
        preparer->Forget(m_base + kept, m_prepared - kept);
    madvise(m_base + kept, m_prepared - kept, MADV_DONTNEED);
    m_prepared = kept;
    m_givenBackBefore = std::min(m_givenBackBefore, kept);
}

void PreparedRegion::GiveBackBefore(size_t bytes) {
    // Only pages written before: those beyond them are given ahead, or have no memory yet.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t end = std::min(bytes, m_prepared) / page * page;
    if (end <= m_givenBackBefore)
        return;
    madvise(m_base + m_givenBackBefore, end - m_givenBackBefore, MADV_DONTNEED);
    m_givenBackBefore = end;
}
