// The store behind each list of rows.
#pragma once

#include "core/prepared_memory.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// The rows of one list: appended at the end, read by index. A vector moves all its rows to grow,
// which for a log of millions of rows stalls the window for a third of a second; here rows lie
// in address space reserved for as many rows as a list can have, which takes memory as it fills,
// and never move once stored. Where the address space is limited, it is reserved in segments of
// fewer rows, as many as the rows need. clear() keeps the memory for the rows that come next, as
// a vector keeps its capacity; swapping with an empty store gives the memory back.
//
// The oldest rows may be dropped (DropFront): the others keep their indices, which go on counting
// from the first row ever stored, and the memory of the dropped rows goes back to the system.
template <typename Row> class RowStore {
public:
    // A row's index is an int.
    static constexpr size_t kMaxRows = size_t(INT_MAX) + 1;

    RowStore() = default;
    ~RowStore() { clear(); }
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // The index the next row takes: the rows ever stored since the store was last emptied.
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The index of the oldest row kept: the rows before it were dropped.
    size_t first() const { return m_first; }
    Row& operator[](size_t index) { return *At(index); }
    const Row& operator[](size_t index) const { return *At(index); }
    Row& back() { return (*this)[m_size - 1]; }
    const Row& back() const { return (*this)[m_size - 1]; }

    // Throws std::bad_alloc when the system has no memory for the row.
    void push_back(Row&& row) {
        if (m_size == m_usableRows)
            MakeRoom();
        new (At(m_size)) Row(std::move(row));
        ++m_size;
    }
    void clear() {
        DestroyRows(m_first, m_size);
        m_size = 0;
        m_usableRows = 0;
        // The memory of dropped rows was given back: the store starts afresh.
        if (m_first > 0) {
            m_first = 0;
            m_segments.clear();
            m_segmentShift = 0;
        }
    }
    // Drops the rows before `newFirst` (at most size()): their memory goes back to the system,
    // whole pages of it (a segment all of whose rows were dropped, all of it), and the rows after
    // them keep their indices.
    void DropFront(size_t newFirst) {
        newFirst = std::min(newFirst, m_size);
        if (newFirst <= m_first)
            return;
        DestroyRows(m_first, newFirst);
        m_first = newFirst;
        const size_t segment = newFirst >> m_segmentShift;
        for (size_t before = 0; before < segment; ++before)
            m_segments[before] = PreparedRegion();
        if (segment < m_segments.size())
            m_segments[segment].GiveBackBefore((newFirst - (segment << m_segmentShift)) *
                                               sizeof(Row));
    }
    // Gives back the memory beyond the rows stored: what was given ahead of them, and what the
    // rows of an earlier load held further on.
    void GiveBackUnused() {
        for (size_t segment = 0; segment < m_segments.size(); ++segment) {
            const size_t first = segment << m_segmentShift;
            m_segments[segment].GiveBackFrom(
                m_size > first ? std::min(SegmentRows(), m_size - first) * sizeof(Row) : 0);
        }
        // The next row asks for its memory again.
        m_usableRows = m_size;
    }
    void swap(RowStore& other) noexcept {
        m_segments.swap(other.m_segments);
        std::swap(m_segmentShift, other.m_segmentShift);
        std::swap(m_first, other.m_first);
        std::swap(m_size, other.m_size);
        std::swap(m_usableRows, other.m_usableRows);
    }

private:
    // A row takes a few dozen bytes beside a text of a hundred or more, so the rows fill their
    // memory several times more slowly than the texts do: one step ahead keeps up.
    static constexpr size_t kStepsAhead = 1;

    size_t SegmentRows() const { return size_t(1) << m_segmentShift; }
    Row* At(size_t index) const {
        return reinterpret_cast<Row*>(m_segments[index >> m_segmentShift].Base()) +
               (index & (SegmentRows() - 1));
    }
    void DestroyRows(size_t begin, size_t end) {
        while (begin < end) {
            const size_t segmentEnd = ((begin >> m_segmentShift) + 1) << m_segmentShift;
            const size_t until = std::min(end, segmentEnd);
            std::destroy_n(At(begin), until - begin);
            begin = until;
        }
    }
    void MakeRoom() {
        // Address space is taken at the first row, so that an empty store holds none. The first
        // segment's size, in a power of two of rows, is that of every segment.
        if (m_segments.empty()) {
            m_segments.emplace_back(sizeof(Row), kMaxRows * sizeof(Row), kStepsAhead);
            while (SegmentRows() * 2 * sizeof(Row) <= m_segments[0].ReservedBytes())
                ++m_segmentShift;
        }
        const size_t segment = m_size >> m_segmentShift;
        if (segment == m_segments.size())
            m_segments.emplace_back(SegmentRows() * sizeof(Row), SegmentRows() * sizeof(Row),
                                    kStepsAhead);
        const size_t first = segment << m_segmentShift;
        const size_t usable = m_segments[segment].Use((m_size - first + 1) * sizeof(Row));
        m_usableRows = first + std::min(SegmentRows(), usable / sizeof(Row));
    }

    std::vector<PreparedRegion> m_segments;
    size_t m_segmentShift = 0;
    size_t m_first = 0;
    size_t m_size = 0;
    // Rows that fit before MakeRoom is due again.
    size_t m_usableRows = 0;
};
