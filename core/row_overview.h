// What the overview strip beside the log list draws: where in the whole log the errors, the
// warnings and the rows a search or the filter found lie, one answer per pixel row of the strip.
//
// The strip must stay cheap for ten million rows, so nothing here walks the rows when it is
// drawn. The levels are counted as rows arrive into a fixed number of buckets, each covering
// 2^k consecutive rows: when the rows outgrow the buckets, neighbouring pairs merge and k grows.
// A drawing of H pixel rows reads the buckets in O(buckets + H). The found rows need no counting
// of their own: the search and the filter keep them in row order, and each pixel row looks for
// one among its rows by a binary search.
#pragma once

#include "core/row_level.h"
#include "core/rows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// What one pixel row of the strip marks, as bits.
enum OverviewMark : uint8_t { kErrorMark = 1, kWarningMark = 2, kMatchMark = 4 };

// The rows that pixel row `pixel` of `pixels` stands for when they show `rowCount` rows top to
// bottom: [first, end). With fewer rows than pixels a row takes several pixel rows, each of them
// standing for it alone; with none, the range is empty.
struct PixelRows {
    size_t first = 0;
    size_t end = 0;
};
PixelRows RowsOfPixel(size_t pixel, size_t pixels, size_t rowCount);
// The pixel rows that stand for `row` of `rowCount` rows: first to last, both included; the
// inverse of RowsOfPixel. `row` must be one of the rows.
struct PixelSpan {
    size_t first = 0;
    size_t last = 0;
};
PixelSpan PixelsOfRow(size_t row, size_t pixels, size_t rowCount);

// What the rows one pixel row of the strip stands for hold: the rows of the stretches its rows
// touch, and how many of them are errors and warnings.
struct PixelLevels {
    uint32_t rows = 0;
    uint32_t errors = 0;
    uint32_t warnings = 0;
};

// The counts of errors and warnings along the log, kept as rows are added.
class RowOverview {
public:
    static constexpr size_t kBuckets = 4096;

    // Counts the next row, of this level (CountNewRows in core/row_counts.h feeds it every row
    // as it is added). Inline, for it runs for every row: most rows are neither errors nor
    // warnings and touch no bucket.
    void Add(RowLevel level) {
        if ((m_rowCount >> m_shift) == kBuckets)
            MergePairs();
        if (level != RowLevel::None)
            Count(m_buckets[m_rowCount >> m_shift], level);
        ++m_rowCount;
    }
    // A row changed in place needs nothing: the idle notice changes a row's label, never its
    // colours, so its level stays as it was counted.

    // The log was emptied.
    void Clear();
    // The rows before `firstRow` were dropped: the counts start again from it.
    void Restart(size_t firstRow) {
        Clear();
        m_firstRow = firstRow;
    }

    // The rows counted, from FirstRow() on: position i is row FirstRow() + i.
    size_t FirstRow() const { return m_firstRow; }
    size_t RowCount() const { return m_rowCount; }
    size_t RowsPerBucket() const { return size_t(1) << m_shift; }
    // The levels of each of `pixels` pixel rows showing every row counted, top to bottom.
    std::vector<PixelLevels> CountLevels(size_t pixels) const;
    // Ors kErrorMark and kWarningMark into each of the pixel rows of `marks` that has errors or
    // warnings.
    void MarkLevels(std::vector<uint8_t>& marks) const;

private:
    struct Counts {
        uint32_t errors = 0;
        uint32_t warnings = 0;
    };

    void MergePairs();
    static void Count(Counts& counts, RowLevel level) {
        counts.errors += level == RowLevel::Error;
        counts.warnings += level == RowLevel::Warning;
    }

    std::array<Counts, kBuckets> m_buckets{};
    size_t m_firstRow = 0;
    size_t m_rowCount = 0;
    unsigned m_shift = 0; // each bucket covers 2^m_shift rows
};

// Ors `mark` into each pixel row of `marks` (showing `rowCount` rows from `firstRow` on) that
// stands for one of `sortedRows` (ascending row indices, as RowFilter keeps them).
void MarkSortedRows(const std::vector<uint32_t>& sortedRows, size_t firstRow, size_t rowCount,
                    uint8_t mark, std::vector<uint8_t>& marks);
