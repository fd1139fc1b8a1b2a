/*
 * Sorts rows by time into a fixed window of buckets, and regroups those into fewer bars for
 * drawing. A time outside the bucket last used goes to FindBucket, which shifts the window or,
 * where the span no longer fits, has Rebuild merge it into a larger size; only Clear brings the
 * size down again. Bucket numbers count from the epoch in local time, and subtracting m_origin
 * turns one into an index. LogHistogram supplies each row's time.
 */
#include "core/time_histogram.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kSizeCount = sizeof kBucketSizes / sizeof kBucketSizes[0];

// Division in C++ rounds towards zero, which would put times just before and after the epoch in
// one bucket: -7 / 5 gives -1, and the remainder of -2 takes it down to -2. The divisor must be
// positive.
int64_t FloorDiv(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return quotient - (value % divisor != 0 && value < 0);
}

// Buckets of size `to` hold this many of size `from`.
int64_t Factor(size_t from, size_t to) {
    // `from` must not be the larger size: the result would be 0, and callers divide by it.
    return kBucketSizes[to] / kBucketSizes[from];
}

// The least size from `from` on at which the buckets `lowest` to `highest` of size `from` come to
// no more than `count` (the largest size where none does).
size_t SizeToFit(size_t from, int64_t lowest, int64_t highest, size_t count) {
    size_t size = from;
    // Both ends count, so a difference equal to `count` is one bucket too many: 3 to 4099 is 4097
    // buckets of 1 s, while at 5 s they become 0 to 819 and fit in 4096.
    while (size + 1 < kSizeCount &&
           FloorDiv(highest, Factor(from, size)) - FloorDiv(lowest, Factor(from, size)) >=
               int64_t(count))
        ++size;
    return size;
}

} // namespace

void TimeBucket::Merge(const TimeBucket& other) {
    for (size_t level = 0; level < 3; ++level)
        counts[level] += other.counts[level];
    // kNoRow is the largest value, so an empty bucket never wins here.
    firstRow = std::min(firstRow, other.firstRow);
}

TimeHistogram::TimeHistogram(int32_t alignOffsetSeconds)
    : m_alignMs(int64_t(alignOffsetSeconds) * 1000), m_buckets(kCapacity) {}

void TimeHistogram::SetAlignOffset(int32_t alignOffsetSeconds) {
    if (Empty())
        m_alignMs = int64_t(alignOffsetSeconds) * 1000;
}

void TimeHistogram::Clear() {
    std::fill(m_buckets.begin(), m_buckets.end(), TimeBucket());
    m_size = 0;
    m_origin = m_lowest = m_highest = 0;
    m_used = false;
    // Otherwise Add would put a row of the same time straight into the old bucket, and m_used
    // would stay false.
    ForgetLastBucket();
}

int64_t TimeHistogram::BucketOf(int64_t ms, size_t size) const {
    return FloorDiv(ms + m_alignMs, kBucketSizes[size]);
}

void TimeHistogram::FindBucket(int64_t ms) {
    int64_t bucket = BucketOf(ms, m_size);
    if (!m_used) {
        m_used = true;
        m_origin = m_lowest = m_highest = bucket;
    } else if (bucket < m_origin || bucket >= m_origin + int64_t(kCapacity)) {
        // The least size at which the buckets used and this one fit.
        const int64_t lowest = std::min(m_lowest, bucket);
        const int64_t highest = std::max(m_highest, bucket);
        // This may be the present size, with a factor of 1: the window then only moves.
        const size_t size = SizeToFit(m_size, lowest, highest, kCapacity);
        const int64_t factor = Factor(m_size, size);
        // The room left goes on the side the new time came from: a log read from its start
        // grows upwards, one written newest first downwards.
        const int64_t origin = bucket < m_origin
                                   ? FloorDiv(highest, factor) - int64_t(kCapacity) + 1
                                   : FloorDiv(lowest, factor);
        Rebuild(size, origin);
        // Rebuild changed m_size, so the old number no longer applies.
        bucket = BucketOf(ms, m_size);
    }
    m_lowest = std::min(m_lowest, bucket);
    m_highest = std::max(m_highest, bucket);
    m_last = &m_buckets[size_t(bucket - m_origin)];
    m_lastBegin = bucket * BucketMs() - m_alignMs;
    m_lastEnd = m_lastBegin + BucketMs();
}

void TimeHistogram::Rebuild(size_t size, int64_t origin) {
    const int64_t factor = Factor(m_size, size);
    m_spare.assign(kCapacity, TimeBucket());
    for (int64_t bucket = m_lowest; bucket <= m_highest; ++bucket) {
        const TimeBucket& old = m_buckets[size_t(bucket - m_origin)];
        if (old.firstRow != TimeBucket::kNoRow)
            m_spare[size_t(FloorDiv(bucket, factor) - origin)].Merge(old);
    }
    m_buckets.swap(m_spare);
    // The loop above needs these in the old size, so they are converted only after it.
    m_lowest = FloorDiv(m_lowest, factor);
    m_highest = FloorDiv(m_highest, factor);
    m_size = size;
    m_origin = origin;
    // m_last points into the storage that is now m_spare.
    ForgetLastBucket();
}

HistogramBars TimeHistogram::Bars(size_t maxBars) const {
    HistogramBars view;
    if (!m_used)
        return view;
    // With 0 no size would pass the test in SizeToFit, and it would run on to the largest.
    maxBars = std::max<size_t>(maxBars, 1);
    const size_t size = SizeToFit(m_size, m_lowest, m_highest, maxBars);
    const int64_t factor = Factor(m_size, size);
    const int64_t first = FloorDiv(m_lowest, factor);
    view.bucketMs = kBucketSizes[size];
    view.startMs = first * view.bucketMs - m_alignMs;
    view.alignMs = m_alignMs;
    // This can exceed `maxBars`: buckets -1 and 0 stay apart at every size.
    view.bars.resize(size_t(FloorDiv(m_highest, factor) - first + 1));
    for (int64_t bucket = m_lowest; bucket <= m_highest; ++bucket)
        view.bars[size_t(FloorDiv(bucket, factor) - first)].Merge(
            m_buckets[size_t(bucket - m_origin)]);
    return view;
}

// Until a reader says when rows arrive, they arrive now.
LogHistogram::LogHistogram() : m_context(TimestampContext::Now()) {
    m_histogram.SetAlignOffset(m_context.localOffsetSeconds);
}

void LogHistogram::SetContext(const TimestampContext& context) {
    m_context = context;
    // Ignored once rows are in: later labels are read with the new offset, while the bars keep the
    // old alignment.
    m_histogram.SetAlignOffset(context.localOffsetSeconds);
}

void LogHistogram::Clear() {
    m_histogram.Clear();
    m_lastMs = 0;
    m_hadTimestamp = false;
    m_shape.Forget();
    m_rows = 0;
}

int64_t LogHistogram::TimeOf(std::string_view label) {
    const std::optional<LeadingTimestamp> found = FindLeadingTimestamp(label, m_context);
    // The shape is left alone, so a stack trace does not cost the next stamped row its shortcut.
    if (!found)
        return m_hadTimestamp ? m_lastMs : m_context.nowMs;
    m_hadTimestamp = true;
    m_shape.Keep(label, *found);
    return found->ms;
}
