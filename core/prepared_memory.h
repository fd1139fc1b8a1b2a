// Memory whose pages are already there when it is used. A page gets its memory from the system
// one fault at a time when it is first written: for a load of a long log, a seventh of the time
// went to those faults, which the reading and the script then waited for. Threads of their own
// take them instead.
#pragma once

#include <cstddef>

// Address space reserved in one piece and given memory from its start as it fills, so that what
// is stored there never moves and leaves no room unused between the blocks of a growing store.
// The steps after the bytes in use are given their pages ahead, by the preparing threads; where
// the system cannot do that, a page gets its memory when it is first written.
class PreparedRegion {
public:
    // Memory is given this much at a time.
    static constexpr size_t kStepBytes = size_t(128) << 10;
    // How much is given ahead of the step in use, in steps that up to as many preparing threads
    // take at once: where a first fault costs much (memory the host of a virtual machine has
    // taken back takes some 10 us a page), one thread gives no more than half a gigabyte a
    // second, less than a load writes.
    // A region that fills more slowly (the rows beside their texts) may take fewer.
    static constexpr size_t kStepsAhead = 4;
    static constexpr size_t kAheadBytes = kStepsAhead * kStepBytes;
    // The region is made writable this much at a time: each change of a mapping waits for the
    // preparing threads to finish the steps they are on.
    static constexpr size_t kWritableBytes = size_t(64) << 20;

    // No address space yet.
    PreparedRegion() = default;
    // Reserves `mostBytes` of address space, or less where the address space is limited, but at
    // least `leastBytes`, and gives `stepsAhead` steps (at most kStepsAhead) their pages ahead of
    // the bytes in use. No memory is taken until Use. Throws std::bad_alloc.
    PreparedRegion(size_t leastBytes, size_t mostBytes, size_t stepsAhead = kStepsAhead);
    ~PreparedRegion();
    PreparedRegion(PreparedRegion&& other) noexcept;
    PreparedRegion& operator=(PreparedRegion&& other) noexcept;

    char* Base() const { return m_base; }
    size_t ReservedBytes() const { return m_reserved; }
    // The first bytes, which have their memory or are being given it.
    size_t PreparedBytes() const { return m_prepared; }
    // Gives the first `bytes` (at most ReservedBytes) their memory, and the steps after them
    // ahead. Gives how many of the first bytes may be used before Use is due again: at least
    // `bytes`. Throws std::bad_alloc when the system has no memory for them.
    size_t Use(size_t bytes);
    // Gives back the memory of the bytes from `used` on, given ahead or left from earlier use;
    // Use gives them memory again.
    void GiveBackFrom(size_t used);
    // Gives back the memory of the whole pages among the first `bytes`, whose contents are no
    // longer wanted (the oldest rows of a bounded log); they read as zeros if touched again.
    void GiveBackBefore(size_t bytes);

private:
    void Release() noexcept;

    char* m_base = nullptr;
    size_t m_reserved = 0;
    size_t m_writable = 0; // the first bytes, which may take memory
    size_t m_prepared = 0;
    // The first bytes whose memory GiveBackBefore gave back.
    size_t m_givenBackBefore = 0;
    size_t m_aheadBytes = kAheadBytes;
};
