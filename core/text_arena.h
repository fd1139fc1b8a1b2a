// Text that never moves once stored: the bytes of many rows side by side, with no allocation of
// its own per row and no room left over between them.
#pragma once

#include "core/prepared_memory.h"

#include <cstddef>
#include <string_view>
#include <vector>

class TextArena {
public:
    // Texts go one after the other into regions of address space this large, which take memory
    // as they fill: so that a text never has to start a new block while room is left in the
    // last one. A text that does not fit in what is left of a region starts the next; one longer
    // than a region gets a region of its own size.
    static constexpr size_t kRegionBytes = size_t(1) << 30;

    // `stepsAhead`: how many steps of memory are given ahead of the texts (see PreparedRegion),
    // fewer for texts that come slowly.
    explicit TextArena(size_t stepsAhead = PreparedRegion::kStepsAhead)
        : m_stepsAhead(stepsAhead) {}

    // Stores `first` and `second` one after the other and gives where they start. The bytes stay
    // where they are until Clear. Throws std::bad_alloc when the system has no memory for them.
    char* Store(std::string_view first, std::string_view second = {});
    // Room for `length` bytes that the caller writes, kept as Store keeps its texts.
    char* Allocate(size_t length);
    // Forgets every text. Keep: the regions of the usual size keep their memory for the texts
    // that come next; otherwise all memory is given back.
    enum class Storage { Keep, Release };
    void Clear(Storage storage);
    // Gives back the memory beyond the texts stored: what was given ahead of them, and what the
    // texts of an earlier load held further on. For the end of a load.
    void GiveBackUnused();

    // Bytes of memory the regions hold, used or not.
    size_t CapacityBytes() const;

    // Where the next text goes, as a count of bytes from the first region's start (the room left
    // at the end of a region included): texts stored later lie at this position or after it.
    size_t Position() const;
    // Gives back the memory of the texts before `position` (a Position() of earlier), which are
    // no longer wanted: regions wholly before it go, and whole pages of the one it is in.
    void GiveBackBefore(size_t position);

private:
    // Makes room for `length` more bytes at m_free, in the region being filled or the next.
    void MakeRoom(size_t length);
    // The bytes of a region that hold texts: the regions before the one being filled are taken
    // up to their end (what is left over there is less than the text that went on).
    size_t UsedBytes(size_t region) const;

    size_t m_stepsAhead;
    std::vector<PreparedRegion> m_regions;
    // Where each region starts, as Position() counts.
    std::vector<size_t> m_regionStarts;
    // Where the last region ends, as Position() counts.
    size_t m_endPosition = 0;
    // The region being filled, and where and how much it can take before MakeRoom is next due.
    size_t m_filling = 0;
    char* m_free = nullptr;
    size_t m_room = 0;
};
