// Text that never moves once stored: the bytes of many rows side by side in large chunks, with
// no allocation of its own per row.
#pragma once

#include "core/prepared_memory.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class TextArena {
public:
    // Chunks hold this much; a text longer than a quarter of it gets a chunk of its own size, so
    // that no chunk is left mostly empty.
    static constexpr size_t kChunkBytes = kPreparedChunkBytes;

    // Stores `first` and `second` one after the other and gives where they start. The bytes stay
    // where they are until Clear.
    char* Store(std::string_view first, std::string_view second = {});
    // Forgets every text. Keep: the chunks of the usual size stay for the texts that come next;
    // otherwise all memory is given back.
    enum class Storage { Keep, Release };
    void Clear(Storage storage);

    // Bytes held in chunks, used or not.
    size_t CapacityBytes() const { return m_capacity; }

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        size_t size;
    };
    char* Allocate(size_t length);

    std::vector<Chunk> m_chunks;
    // Chunks of the usual size emptied by a Clear, used again before any new one.
    std::vector<Chunk> m_spare;
    char* m_free = nullptr;
    size_t m_room = 0;
    size_t m_capacity = 0;
};
