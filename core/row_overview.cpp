#include "core/row_overview.h"

#include <algorithm>

PixelRows RowsOfPixel(size_t pixel, size_t pixels, size_t rowCount) {
    if (pixels == 0 || rowCount == 0)
        return {};
    // 64 bits hold rows by pixels for any log a row index of 32 bits can name.
    const size_t first = size_t(uint64_t(pixel) * rowCount / pixels);
    const size_t end = size_t(uint64_t(pixel + 1) * rowCount / pixels);
    return {first, std::max(end, first + 1)};
}

PixelSpan PixelsOfRow(size_t row, size_t pixels, size_t rowCount) {
    if (pixels == 0 || rowCount == 0)
        return {};
    const auto ceilDiv = [](uint64_t a, uint64_t b) { return size_t((a + b - 1) / b); };
    // The last pixel whose rows begin at or before the row; with fewer rows than pixels the row
    // also has the pixels from ceil(row * pixels / rowCount) on.
    const size_t last = ceilDiv(uint64_t(row + 1) * pixels, rowCount) - 1;
    return {std::min(last, ceilDiv(uint64_t(row) * pixels, rowCount)), last};
}

void RowOverview::MergePairs() {
    for (size_t bucket = 0; bucket < kBuckets / 2; ++bucket) {
        const Counts& first = m_buckets[2 * bucket];
        const Counts& second = m_buckets[2 * bucket + 1];
        m_buckets[bucket] = {first.errors + second.errors, first.warnings + second.warnings};
    }
    std::fill(m_buckets.begin() + kBuckets / 2, m_buckets.end(), Counts());
    ++m_shift;
}

void RowOverview::Clear() {
    m_buckets.fill(Counts());
    m_firstRow = 0;
    m_rowCount = 0;
    m_shift = 0;
}

std::vector<PixelLevels> RowOverview::CountLevels(size_t pixels) const {
    std::vector<PixelLevels> levels(pixels);
    for (size_t pixel = 0; pixel < pixels && m_rowCount > 0; ++pixel) {
        const PixelRows rows = RowsOfPixel(pixel, pixels, m_rowCount);
        // Each pixel reads the buckets its rows touch: a bucket is read by at most the pixels it
        // spans and one more, so all of them take O(buckets + pixels).
        const size_t lastBucket = (rows.end - 1) >> m_shift;
        for (size_t bucket = rows.first >> m_shift; bucket <= lastBucket; ++bucket) {
            levels[pixel].errors += m_buckets[bucket].errors;
            levels[pixel].warnings += m_buckets[bucket].warnings;
        }
        const size_t end = std::min(m_rowCount, (lastBucket + 1) << m_shift);
        levels[pixel].rows = uint32_t(end - ((rows.first >> m_shift) << m_shift));
    }
    return levels;
}

void RowOverview::MarkLevels(std::vector<uint8_t>& marks) const {
    const std::vector<PixelLevels> levels = CountLevels(marks.size());
    for (size_t pixel = 0; pixel < marks.size(); ++pixel)
        marks[pixel] |= uint8_t((levels[pixel].errors ? kErrorMark : 0) |
                                (levels[pixel].warnings ? kWarningMark : 0));
}

void MarkSortedRows(const std::vector<uint32_t>& sortedRows, size_t firstRow, size_t rowCount,
                    uint8_t mark, std::vector<uint8_t>& marks) {
    const size_t pixels = marks.size();
    auto from = sortedRows.begin();
    for (size_t pixel = 0; pixel < pixels && from != sortedRows.end(); ++pixel) {
        const PixelRows rows = RowsOfPixel(pixel, pixels, rowCount);
        from = std::lower_bound(from, sortedRows.end(), firstRow + rows.first,
                                [](uint32_t row, size_t wanted) { return row < wanted; });
        if (from != sortedRows.end() && *from < firstRow + rows.end)
            marks[pixel] |= mark;
    }
}
