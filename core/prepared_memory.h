// Memory in chunks whose pages are already there when they are taken. A chunk's pages come from
// the system one fault at a time when they are first written: for a load of a long log, a
// seventh of the time went to those faults, which the reading and the script then waited for. A
// thread of its own takes them instead.
#pragma once

#include <cstddef>
#include <memory>

constexpr size_t kPreparedChunkBytes = size_t(1) << 20;

// A chunk of kPreparedChunkBytes, allocated with new[]: one whose pages were written ahead when
// there is one ready (another is prepared meanwhile), else a fresh one.
std::unique_ptr<char[]> TakePreparedChunk();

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
