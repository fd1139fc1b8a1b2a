#include "core/text_arena.h"

#include "core/prepared_memory.h"

#include <cstring>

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
        m_chunks.push_back({TakePreparedChunk(), kChunkBytes});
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
