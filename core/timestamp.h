// The time a log line was written, from the timestamp at its start.
//
// The usual formats of logs are recognised (see FindLeadingTimestamp). A line is looked at only
// within its first kTimestampPrefixBytes bytes, nothing is allocated, and a line that cannot
// start with a timestamp is turned away by its first byte or two, so that the recogniser can run
// on every line of a large log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

// What a line's text may leave out, known to the reader instead.
struct TimestampContext {
    // When the line is read, in ms since the epoch (UTC): a timestamp without a year (RFC 3164,
    // glog) takes the year that puts it no more than a day after this.
    int64_t nowMs = 0;
    // Local time minus UTC: a timestamp without a zone is local time.
    int32_t localOffsetSeconds = 0;
    // The local year of nowMs.
    int nowYear = 1970;

    static TimestampContext At(int64_t nowMs, int32_t localOffsetSeconds);
    // The system's time and local zone now.
    static TimestampContext Now();
};

// A timestamp found at the start of a line, and how the time of another line of its shape can be
// known without parsing it: when the other line's bytes [0, shapeEnd) are this line's but for the
// two digits at secondsBegin (the seconds, 00 to mostSeconds) and the digits of the fraction
// [fractionBegin, fractionEnd), it holds this time's minute and its own seconds (the fraction
// varies from line to line; a zone may follow it). shapeEnd takes in the byte after the timestamp
// where the line has one, so that a longer timestamp is not taken for this one.
struct LeadingTimestamp {
    int64_t ms = 0; // since the epoch, UTC
    uint16_t secondsBegin = 0;
    uint16_t fractionBegin = 0;
    uint16_t fractionEnd = 0;
    uint16_t shapeEnd = 0;
    // 60 for a clock's seconds (a leap second), 99 for the last digits of a count of seconds.
    uint8_t mostSeconds = 60;

    // The seconds of `line`, of this timestamp's shape, at secondsBegin.
    int SecondsOf(const char* line) const {
        return (line[secondsBegin] - '0') * 10 + (line[secondsBegin + 1] - '0');
    }
};

// The most bytes of a line that are looked at: a timestamp stands within them.
constexpr size_t kTimestampPrefixBytes = 512;

// The timestamp that `line` starts with, in any of these formats:
// - ISO 8601 / RFC 3339: `2027-01-03T06:30:40Z`, `2027-01-03 06:30:40,123`, a fraction of up to
//   nine digits, a zone `Z`, `+01:00`, `+0100` or `+01` (the journal's short-iso
//   `2027-01-03T06:30:40+0000`), or none for local time; also inside `[...]`;
// - nginx's error log `2027/01/03 06:30:40` (local time);
// - syslog: RFC 5424 `<PRI>1 2027-01-03T06:30:40.123Z`, RFC 3164 `Jan  3 06:30:40` (and the
//   journal's short format), either after `<PRI>` or without one (local time, year inferred);
// - the common and combined log formats: `host ident user [03/Jan/2027:06:30:40 +0000]`;
// - Apache's error log: `[Sun Jan 03 06:30:40.123456 2027]` (local time);
// - glog and klog: `E0103 06:30:40.123456` (local time, year inferred);
// - JSON lines: a `"ts"`, `"time"`, `"timestamp"` or `"@timestamp"` field holding epoch
//   seconds, milliseconds, microseconds or nanoseconds (by the number of digits; from 2000 to
//   2099), or an ISO text;
// - logfmt: a `time=` or `ts=` field holding the same.
// Times before 1971 or from the year 3000 on are taken for no timestamp, and epoch numbers only
// from 2000 to 2099.
std::optional<LeadingTimestamp> FindLeadingTimestamp(std::string_view line,
                                                     const TimestampContext& context);

// The shape of the last timestamp found, so that the time of a line of the same shape is known
// without parsing it: most lines of a log share their minute with the line before. A line is
// compared with the shape eight bytes at a time, the seconds and the fraction masked out.
class TimestampShape {
public:
    // Keeps the shape of `found`, the timestamp that `line` starts with.
    void Keep(std::string_view line, const LeadingTimestamp& found);
    void Forget() { m_words = 0; }

    // The time of `line` to the second (its minute the kept one's, its own seconds), when it has
    // the shape kept.
    bool SecondOf(std::string_view line, int64_t* ms) const {
        const size_t end = m_shape.shapeEnd;
        // A timestamp that ended its line is shared only by a line that ends there too.
        if (m_words == 0 || line.size() < end || (end == m_lineSize && line.size() != end))
            return false;
        for (size_t k = 0; k < m_words; ++k) {
            uint64_t word;
            std::memcpy(&word, line.data() + m_wordAt[k], 8);
            if ((word & m_wordMask[k]) != m_wordBytes[k])
                return false;
        }
        for (size_t i = m_shape.fractionBegin; i < m_shape.fractionEnd; ++i)
            if (unsigned(line[i] - '0') > 9)
                return false;
        const char* seconds = line.data() + m_shape.secondsBegin;
        if (unsigned(seconds[0] - '0') > 9 || unsigned(seconds[1] - '0') > 9)
            return false;
        const int value = m_shape.SecondsOf(line.data());
        if (value > m_shape.mostSeconds)
            return false;
        *ms = m_minuteMs + value * int64_t(1000);
        return true;
    }
    // The same to the millisecond: the first three digits of its fraction are the ms.
    bool TimeOf(std::string_view line, int64_t* ms) const {
        if (!SecondOf(line, ms))
            return false;
        int fraction = 0;
        for (size_t i = m_shape.fractionBegin; i < size_t(m_shape.fractionBegin) + 3; ++i)
            fraction = fraction * 10 + (i < m_shape.fractionEnd ? line[i] - '0' : 0);
        *ms += fraction;
        return true;
    }

private:
    static constexpr size_t kMostWords = kTimestampPrefixBytes / 8;
    LeadingTimestamp m_shape;
    size_t m_lineSize = 0;
    // The bytes of each word at m_wordAt[k], masked to leave out the seconds and the fraction,
    // are m_wordBytes[k]; the last word may overlap the one before, so that no byte beyond the
    // shape is compared. 0 words: no shape.
    size_t m_words = 0;
    int64_t m_minuteMs = 0;
    uint16_t m_wordAt[kMostWords];
    uint64_t m_wordMask[kMostWords];
    uint64_t m_wordBytes[kMostWords];
};

// The time alone, in ms since the epoch (UTC).
inline std::optional<int64_t> ParseLeadingTimestamp(std::string_view line,
                                                    const TimestampContext& context) {
    const std::optional<LeadingTimestamp> found = FindLeadingTimestamp(line, context);
    return found ? std::optional<int64_t>(found->ms) : std::nullopt;
}

// Days from 1970-01-01 to this date of the proleptic Gregorian calendar (month 1 to 12).
constexpr int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + int64_t(dayOfEra) - 719468;
}
