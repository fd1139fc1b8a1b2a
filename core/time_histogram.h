// The log over time: how many rows fell in each bucket of time, stacked by level, for the
// histogram above the log list.
//
// TimeHistogram keeps the buckets: at most kCapacity of them, of a size that grows with the span
// of time the rows cover (buckets merge into the next size up), so that its memory is bounded
// whatever the log. LogHistogram feeds it the rows as they arrive, with the time of each from
// the timestamp its label starts with; a row is added in a few nanoseconds, as most rows share
// the minute of the row before and are told so, and their seconds read, without being parsed.
#pragma once

#include "core/row_level.h"
#include "core/rows.h"
#include "core/timestamp.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// The sizes a bucket can have, in ms: each a whole multiple of the one before, so that the
// buckets of one size merge whole into those of the next.
constexpr int64_t kSecondMs = 1000;
constexpr int64_t kMinuteMs = 60 * kSecondMs;
constexpr int64_t kHourMs = 60 * kMinuteMs;
constexpr int64_t kDayMs = 24 * kHourMs;
constexpr int64_t kBucketSizes[] = {
    kSecondMs,      5 * kSecondMs,  10 * kSecondMs, 30 * kSecondMs, kMinuteMs,      5 * kMinuteMs,
    15 * kMinuteMs, 30 * kMinuteMs, kHourMs,        3 * kHourMs,    6 * kHourMs,    12 * kHourMs,
    kDayMs,         2 * kDayMs,     4 * kDayMs,     8 * kDayMs,     16 * kDayMs,    32 * kDayMs,
    64 * kDayMs,    128 * kDayMs,   256 * kDayMs,   512 * kDayMs,   1024 * kDayMs,  2048 * kDayMs,
    4096 * kDayMs,  8192 * kDayMs,  16384 * kDayMs, 32768 * kDayMs, 65536 * kDayMs, 131072 * kDayMs,
    262144 * kDayMs};

struct TimeBucket {
    static constexpr uint32_t kNoRow = UINT32_MAX;
    uint32_t counts[3] = {}; // by RowLevel: none, warning, error
    uint32_t firstRow = kNoRow;

    uint32_t Total() const { return counts[0] + counts[1] + counts[2]; }
    uint32_t Count(RowLevel level) const { return counts[size_t(level)]; }
    void Merge(const TimeBucket& other);
};

// What a strip of bars shows: consecutive buckets of one size from the first row's to the
// last's.
struct HistogramBars {
    int64_t bucketMs = 0;
    int64_t startMs = 0; // where the first bar begins, ms since the epoch (UTC)
    int64_t alignMs = 0; // the offset of the local time the bars begin on whole sizes of
    std::vector<TimeBucket> bars;
};

class TimeHistogram {
public:
    static constexpr size_t kCapacity = 4096;

    // Bucket boundaries fall on whole sizes of local time (an hour's bucket begins on the hour,
    // a day's at local midnight), `alignOffsetSeconds` east of UTC.
    explicit TimeHistogram(int32_t alignOffsetSeconds = 0);

    // A row at this time; times may come in any order. A bucket's first row is the least row
    // added to it.
    void Add(int64_t ms, RowLevel level, uint32_t row) {
        if (ms < m_lastBegin || ms >= m_lastEnd)
            FindBucket(ms);
        TimeBucket& bucket = *m_last;
        ++bucket.counts[size_t(level)];
        if (row < bucket.firstRow)
            bucket.firstRow = row;
    }
    void Clear();
    // Takes effect while the histogram is empty: the buckets of rows added keep their bounds.
    void SetAlignOffset(int32_t alignOffsetSeconds);

    bool Empty() const { return !m_used; }
    int64_t BucketMs() const { return kBucketSizes[m_size]; }
    // The buckets from the first one used to the last, of size BucketMs() or, where more than
    // `maxBars` of them would be needed, of the least size that needs no more than that.
    HistogramBars Bars(size_t maxBars) const;

private:
    // Makes m_last the bucket of `ms`, merging buckets or moving them where it has no place.
    void FindBucket(int64_t ms);
    int64_t BucketOf(int64_t ms, size_t size) const;
    // Puts the buckets used into a layout of this size with this first bucket.
    void Rebuild(size_t size, int64_t origin);
    void ForgetLastBucket() {
        m_last = nullptr;
        m_lastBegin = m_lastEnd = 0;
    }

    int64_t m_alignMs;
    size_t m_size = 0;    // into kBucketSizes
    int64_t m_origin = 0; // the bucket number of m_buckets[0], counted from the epoch
    int64_t m_lowest = 0; // the bucket numbers used, while m_used
    int64_t m_highest = 0;
    bool m_used = false;
    std::vector<TimeBucket> m_buckets;
    std::vector<TimeBucket> m_spare;
    // The bucket of the last row, and the times it covers: the next row is nearly always there.
    TimeBucket* m_last = nullptr;
    int64_t m_lastBegin = 0;
    int64_t m_lastEnd = 0;
};

// The log rows over time, fed a row at a time as they are appended. A row's time is that of the
// timestamp its label starts with; a row without one (a stack trace's lines, a divider) belongs
// with the row before it, and until a row has had one, rows take the time they arrived.
class LogHistogram {
public:
    LogHistogram();

    // When rows arrive from now on, and the local zone: set as each batch of lines is read.
    void SetContext(const TimestampContext& context);
    // Adds the next row, with its label and level (CountNewRows in core/row_counts.h feeds it
    // every row as it is added, so that its label is read while it is still in the cache).
    void AddRow(uint32_t row, std::string_view label, RowLevel level) {
        if (!m_shape.SecondOf(label, &m_lastMs))
            m_lastMs = TimeOf(label);
        m_histogram.Add(m_lastMs, level, row);
        ++m_rows;
    }
    void Clear();
    // The rows before `firstRow` were dropped: the histogram starts again from it.
    void Restart(size_t firstRow) {
        Clear();
        m_rows = firstRow;
    }
    const TimeHistogram& Histogram() const { return m_histogram; }
    // The row the next AddRow adds: the rows before it were added or dropped.
    size_t Rows() const { return m_rows; }

private:
    int64_t TimeOf(std::string_view label);
    TimestampContext m_context;
    TimeHistogram m_histogram;
    int64_t m_lastMs = 0;
    bool m_hadTimestamp = false;
    TimestampShape m_shape;
    size_t m_rows = 0;
};
