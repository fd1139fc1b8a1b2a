#include "core/text_arena.h"

#include "core/prepared_memory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

size_t RoundUp(size_t bytes, size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

TextArena::~TextArena() {
    Clear(Storage::Release);
}

char* TextArena::Store(std::string_view first, std::string_view second) {
    char* at = Allocate(first.size() + second.size());
    if (!first.empty())
        std::memcpy(at, first.data(), first.size());
    if (!second.empty())
        std::memcpy(at + first.size(), second.data(), second.size());
    return at;
}

char* TextArena::Allocate(size_t length) {
    if (length > m_room)
        MakeRoom(length);
    char* at = m_free;
    m_free += length;
    m_room -= length;
    return at;
}

void TextArena::MakeRoom(size_t length) {
    for (;;) {
        if (m_filling == m_regions.size())
            m_regions.push_back(Reserve(length));
        Region& region = m_regions[m_filling];
        if (!m_free)
            m_free = region.base;
        const size_t used = size_t(m_free - region.base);
        if (length <= region.reserved - used) {
            Prepare(region, used + length);
            // Up to the step given its pages ahead: going into it prepares the one after.
            const size_t end = region.prepared == region.reserved
                                   ? region.reserved
                                   : std::max(used + length, region.prepared - kStepBytes);
            m_room = end - used;
            return;
        }
        // What is left of this region stays unused: less than this one text.
        ++m_filling;
        m_free = nullptr;
    }
}

void TextArena::Prepare(Region& region, size_t needed) {
    const size_t target = std::min(region.reserved, RoundUp(needed, kStepBytes) + kStepBytes);
    if (target <= region.prepared)
        return;
    if (target > region.writable) {
        const size_t writable = std::min(region.reserved, RoundUp(target, kWritableBytes));
        if (mprotect(region.base + region.writable, writable - region.writable,
                     PROT_READ | PROT_WRITE) != 0)
            throw std::bad_alloc();
        region.writable = writable;
    }
    // The bytes up to `needed` are written at once; what follows is prepared meanwhile.
    char* const ahead = region.base + std::max(region.prepared, RoundUp(needed, kStepBytes));
    if (ahead < region.base + target)
        PreparePages(ahead, size_t(region.base + target - ahead));
    region.prepared = target;
}

TextArena::Region TextArena::Reserve(size_t atLeast) {
    const size_t least = RoundUp(std::max<size_t>(atLeast, 1), kStepBytes);
    // Address space only: no memory is taken until a step is prepared. Where the address space
    // is limited, a smaller region will do.
    for (size_t size = std::max(least, kRegionBytes);; size = std::max(least, size / 2)) {
        void* base =
            mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base != MAP_FAILED)
            return {static_cast<char*>(base), size, 0, 0};
        if (size == least)
            throw std::bad_alloc();
    }
}

void TextArena::Unmap(const Region& region) {
    ForgetPreparedPages(region.base, region.reserved);
    munmap(region.base, region.reserved);
}

void TextArena::Clear(Storage storage) {
    const auto gone = [storage](const Region& region) {
        return storage == Storage::Release || region.reserved > kRegionBytes;
    };
    for (const Region& region : m_regions)
        if (gone(region))
            Unmap(region);
    m_regions.erase(std::remove_if(m_regions.begin(), m_regions.end(), gone), m_regions.end());
    if (storage == Storage::Release)
        m_regions.shrink_to_fit();
    m_filling = 0;
    m_free = nullptr;
    m_room = 0;
}

size_t TextArena::CapacityBytes() const {
    size_t bytes = 0;
    for (const Region& region : m_regions)
        bytes += region.prepared;
    return bytes;
}
