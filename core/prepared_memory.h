// Memory whose pages are already there when it is used. A page gets its memory from the system
// one fault at a time when it is first written: for a load of a long log, a seventh of the time
// went to those faults, which the reading and the script then waited for. A thread of its own
// takes them instead.
#pragma once

#include <cstddef>
#include <memory>

constexpr size_t kPreparedChunkBytes = size_t(1) << 20;

// A chunk of kPreparedChunkBytes, allocated with new[]: one whose pages were written ahead when
// there is one ready (another is prepared meanwhile), else a fresh one.
std::unique_ptr<char[]> TakePreparedChunk();

// Has the preparing thread give the pages of [begin, begin + bytes), which the caller has mapped
// and will write later, their memory as a first write would, leaving what they hold as it is;
// the caller may write them meanwhile. Where the system cannot do that, a page gets its memory
// when it is first written. `begin` and `bytes` are whole pages.
void PreparePages(char* begin, size_t bytes);
// Drops what PreparePages was asked for in [begin, begin + bytes) and is not done yet, and waits
// for the part under way: for before those pages are unmapped.
void ForgetPreparedPages(char* begin, size_t bytes);

// For a container whose storage is one allocation of at most a chunk, such as a vector given its
// whole capacity at once: it takes a prepared chunk for it. Larger allocations are plain ones.
template <typename T> struct PreparedChunkAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    PreparedChunkAllocator() = default;
    template <typename U> PreparedChunkAllocator(const PreparedChunkAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        const size_t bytes = count * sizeof(T);
        char* memory =
            bytes <= kPreparedChunkBytes ? TakePreparedChunk().release() : new char[bytes];
        return reinterpret_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t) noexcept { delete[] reinterpret_cast<char*>(memory); }

    template <typename U> bool operator==(const PreparedChunkAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U> bool operator!=(const PreparedChunkAllocator<U>&) const noexcept {
        return false;
    }
};
