#include "core/text_arena.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// A chunk's pages come from the system one fault at a time when they are first written: for a
// load of a long log, a seventh of the time went to those faults, which the reading and the
// script then waited for. A thread of its own takes them instead: it keeps one chunk ready, its
// pages written once, for the next arena that needs a chunk.
class ChunkPreparer {
public:
    static ChunkPreparer& Get() {
        // Destroyed at process exit, which stops and joins the thread.
        static ChunkPreparer s_preparer;
        return s_preparer;
    }

    // A chunk of TextArena::kChunkBytes whose pages are in memory, or null when none is ready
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
            std::unique_ptr<char[]> chunk(new char[TextArena::kChunkBytes]);
            for (size_t at = 0; at < TextArena::kChunkBytes; at += page)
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

std::unique_ptr<char[]> NewChunk() {
    std::unique_ptr<char[]> chunk;
    try {
        chunk = ChunkPreparer::Get().Take();
    } catch (const std::system_error&) {
        // No thread to be had: the chunk's own faults it is.
    }
    return chunk ? std::move(chunk) : std::unique_ptr<char[]>(new char[TextArena::kChunkBytes]);
}

} // namespace

char* TextArena::Store(std::string_view first, std::string_view second) {
    char* at = Allocate(first.size() + second.size());
    if (!first.empty())
        std::memcpy(at, first.data(), first.size());
    if (!second.empty())
        std::memcpy(at + first.size(), second.data(), second.size());
    return at;
}

char* TextArena::Allocate(size_t length) {
    if (length <= m_room) {
        char* at = m_free;
        m_free += length;
        m_room -= length;
        return at;
    }
    if (length > kChunkBytes / 4) {
        // Kept apart, so that the chunk being filled goes on being filled.
        m_chunks.push_back({std::unique_ptr<char[]>(new char[length]), length});
        m_capacity += length;
        return m_chunks.back().bytes.get();
    }
    if (!m_spare.empty()) {
        m_chunks.push_back(std::move(m_spare.back()));
        m_spare.pop_back();
    } else {
        m_chunks.push_back({NewChunk(), kChunkBytes});
        m_capacity += kChunkBytes;
    }
    m_free = m_chunks.back().bytes.get() + length;
    m_room = kChunkBytes - length;
    return m_chunks.back().bytes.get();
}

void TextArena::Clear(Storage storage) {
    for (Chunk& chunk : m_chunks) {
        if (storage == Storage::Keep && chunk.size == kChunkBytes)
            m_spare.push_back(std::move(chunk));
        else
            m_capacity -= chunk.size;
    }
    m_chunks.clear();
    if (storage == Storage::Release) {
        for (const Chunk& chunk : m_spare)
            m_capacity -= chunk.size;
        m_spare.clear();
        m_spare.shrink_to_fit();
        m_chunks.shrink_to_fit();
    }
    m_free = nullptr;
    m_room = 0;
}
