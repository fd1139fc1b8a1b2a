#include "core/timestamp.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMsPerDay = kSecondsPerDay * 1000;
constexpr int64_t kEarliestMs = DaysFromCivil(1971, 1, 1) * kMsPerDay;
constexpr int64_t kLatestMs = DaysFromCivil(3000, 1, 1) * kMsPerDay;
// A number is taken for a time only within these years: a field named "time" may hold a duration
// or a count (123456789 would be 1973).
constexpr int64_t kEarliestEpochMs = DaysFromCivil(2000, 1, 1) * kMsPerDay;
constexpr int64_t kLatestEpochMs = DaysFromCivil(2100, 1, 1) * kMsPerDay;
// The longest run of digits read as a fraction of a second (nanoseconds).
constexpr size_t kMostFractionDigits = 9;
// Before a JSON or logfmt field, and the host of an access log line: how far to look.
constexpr size_t kLongestHost = 64;

// The bytes looked at, read with bounds checks that fail rather than read beyond them.
struct Text {
    const char* bytes;
    size_t size;

    bool Is(size_t i, char c) const { return i < size && bytes[i] == c; }
    bool IsDigit(size_t i) const { return i < size && unsigned(bytes[i] - '0') < 10; }
    // The `count` digits at `i`.
    bool Number(size_t i, size_t count, int* value) const {
        if (i + count > size)
            return false;
        int result = 0;
        for (size_t k = 0; k < count; ++k) {
            const unsigned digit = unsigned(bytes[i + k] - '0');
            if (digit > 9)
                return false;
            result = result * 10 + int(digit);
        }
        *value = result;
        return true;
    }
    // One or two digits at `i` (a day of the month), and where they end.
    size_t ShortNumber(size_t i, int* value) const {
        if (!IsDigit(i))
            return 0;
        *value = bytes[i] - '0';
        if (!IsDigit(i + 1))
            return i + 1;
        *value = *value * 10 + (bytes[i + 1] - '0');
        return i + 2;
    }
    bool StartsWith(size_t i, std::string_view word) const {
        return i + word.size() <= size && std::memcmp(bytes + i, word.data(), word.size()) == 0;
    }
};

// A timestamp's fields as read, before they become a time.
struct Fields {
    int year = 0; // 0: not in the text
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ms = 0;
    bool hasZone = false;
    int zoneSeconds = 0;
    size_t secondsBegin = 0;
    size_t fractionBegin = 0;
    size_t fractionEnd = 0;
};

// The month of an English three-letter name at `i` (1 to 12), or 0.
int MonthAt(const Text& text, size_t i) {
    static constexpr const char kNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (i + 3 > text.size)
        return 0;
    for (int month = 0; month < 12; ++month)
        if (std::memcmp(text.bytes + i, kNames + 3 * month, 3) == 0)
            return month + 1;
    return 0;
}

// `hh:mm:ss` at `i`, then a fraction after `.` or `,`; returns where it ends, or 0.
size_t ParseClock(const Text& text, size_t i, Fields* fields) {
    if (!text.Number(i, 2, &fields->hour) || !text.Is(i + 2, ':') ||
        !text.Number(i + 3, 2, &fields->minute) || !text.Is(i + 5, ':') ||
        !text.Number(i + 6, 2, &fields->second))
        return 0;
    fields->secondsBegin = i + 6;
    i += 8;
    fields->fractionBegin = fields->fractionEnd = i;
    if ((text.Is(i, '.') || text.Is(i, ',')) && text.IsDigit(i + 1)) {
        size_t end = i + 1;
        int ms = 0;
        while (text.IsDigit(end) && end - (i + 1) < kMostFractionDigits) {
            if (end - (i + 1) < 3)
                ms = ms * 10 + (text.bytes[end] - '0');
            ++end;
        }
        for (size_t digits = end - (i + 1); digits < 3; ++digits)
            ms *= 10;
        fields->ms = ms;
        fields->fractionBegin = i + 1;
        fields->fractionEnd = end;
        i = end;
    }
    return i;
}

// A zone at `i`, `Z`, `+hh:mm`, `+hhmm` or `+hh`, where there is one; returns where it ends.
size_t ParseZone(const Text& text, size_t i, Fields* fields) {
    if (text.Is(i, 'Z') || text.Is(i, 'z')) {
        fields->hasZone = true;
        return i + 1;
    }
    int hours = 0;
    int minutes = 0;
    if (!(text.Is(i, '+') || text.Is(i, '-')) || !text.Number(i + 1, 2, &hours))
        return i;
    size_t end = i + 3;
    if (text.Is(end, ':') && text.Number(end + 1, 2, &minutes))
        end += 3;
    else if (text.Number(end, 2, &minutes))
        end += 2;
    if (hours > 23 || minutes > 59)
        return i;
    fields->hasZone = true;
    fields->zoneSeconds = (text.bytes[i] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return end;
}

// `yyyy-mm-dd`, `yyyy/mm/dd`, then `T` or a space and the clock, and a zone after a `-` date;
// returns where it ends, or 0.
size_t ParseIso(const Text& text, size_t i, Fields* fields) {
    if (!text.Number(i, 4, &fields->year))
        return 0;
    const char separator = i + 4 < text.size ? text.bytes[i + 4] : 0;
    if ((separator != '-' && separator != '/') || !text.Number(i + 5, 2, &fields->month) ||
        !text.Is(i + 7, separator) || !text.Number(i + 8, 2, &fields->day) ||
        !(text.Is(i + 10, 'T') || text.Is(i + 10, ' ')))
        return 0;
    const size_t end = ParseClock(text, i + 11, fields);
    if (end == 0 || separator == '/')
        return end;
    return ParseZone(text, end, fields);
}

// RFC 3164's `Mmm dd hh:mm:ss`, the day padded with a space or a zero.
size_t ParseSyslogDate(const Text& text, size_t i, Fields* fields) {
    fields->month = MonthAt(text, i);
    if (fields->month == 0 || !text.Is(i + 3, ' '))
        return 0;
    size_t day = i + 4;
    if (text.Is(day, ' '))
        ++day;
    const size_t dayEnd = text.ShortNumber(day, &fields->day);
    if (dayEnd == 0 || !text.Is(dayEnd, ' '))
        return 0;
    return ParseClock(text, dayEnd + 1, fields);
}

// Apache's error log, after its `[`: `Sun Jan 03 06:30:40.123456 2027]`.
size_t ParseApacheDate(const Text& text, size_t i, Fields* fields) {
    if (!text.Is(i + 3, ' '))
        return 0;
    const size_t clockEnd = ParseSyslogDate(text, i + 4, fields);
    if (clockEnd == 0 || !text.Is(clockEnd, ' ') || !text.Number(clockEnd + 1, 4, &fields->year) ||
        !text.Is(clockEnd + 5, ']'))
        return 0;
    return clockEnd + 6;
}

// The common log format's time, after its `[`: `03/Jan/2027:06:30:40 +0000]`.
size_t ParseAccessLogDate(const Text& text, size_t i, Fields* fields) {
    if (!text.Number(i, 2, &fields->day) || !text.Is(i + 2, '/') ||
        (fields->month = MonthAt(text, i + 3)) == 0 || !text.Is(i + 6, '/') ||
        !text.Number(i + 7, 4, &fields->year) || !text.Is(i + 11, ':'))
        return 0;
    const size_t clockEnd = ParseClock(text, i + 12, fields);
    if (clockEnd == 0 || !text.Is(clockEnd, ' '))
        return 0;
    const size_t zoneEnd = ParseZone(text, clockEnd + 1, fields);
    if (zoneEnd == clockEnd + 1 || !text.Is(zoneEnd, ']'))
        return 0;
    return zoneEnd + 1;
}

// glog and klog: `E0103 06:30:40.123456`, the level's letter first.
size_t ParseGlogDate(const Text& text, Fields* fields) {
    if (!text.Number(1, 2, &fields->month) || !text.Number(3, 2, &fields->day) || !text.Is(5, ' '))
        return 0;
    return ParseClock(text, 6, fields);
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsValidDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1] &&
           (month != 2 || day < 29 || IsLeapYear(year));
}

// The time of the fields in a given year, or none where that year has no such day.
std::optional<int64_t> MsInYear(const Fields& fields, int year, int32_t offsetSeconds) {
    if (!IsValidDate(year, fields.month, fields.day))
        return std::nullopt;
    const int64_t seconds =
        DaysFromCivil(year, unsigned(fields.month), unsigned(fields.day)) * kSecondsPerDay +
        fields.hour * 3600 + fields.minute * 60 + fields.second - offsetSeconds;
    return seconds * 1000 + fields.ms;
}

// The time of the fields: without a zone in local time, without a year in the latest year that
// puts it no more than a day after the time of reading (a line of 31 December read on 1 January
// is of the year before; one of 1 January read late on 31 December, the next).
std::optional<int64_t> FieldsMs(const Fields& fields, const TimestampContext& context) {
    // A leap second is taken for the last second of its minute.
    if (fields.hour > 23 || fields.minute > 59 || fields.second > 60)
        return std::nullopt;
    const int32_t offset = fields.hasZone ? fields.zoneSeconds : context.localOffsetSeconds;
    if (fields.year != 0)
        return MsInYear(fields, fields.year, offset);
    for (int year = context.nowYear + 1; year >= context.nowYear - 1; --year) {
        const std::optional<int64_t> ms = MsInYear(fields, year, offset);
        if (ms && *ms <= context.nowMs + kMsPerDay)
            return ms;
    }
    // 29 February read in a year that is not a leap year.
    for (int year = context.nowYear - 2; year >= context.nowYear - 8; --year)
        if (IsLeapYear(year))
            return MsInYear(fields, year, offset);
    return std::nullopt;
}

// The seconds: a clock's two digits, or the last two of a count of seconds.
struct SecondsPlace {
    size_t begin;
    int most;
};

std::optional<LeadingTimestamp> Found(const Text& text, size_t end, std::optional<int64_t> ms,
                                      SecondsPlace seconds, size_t fractionBegin,
                                      size_t fractionEnd) {
    if (end == 0 || !ms || *ms < kEarliestMs || *ms >= kLatestMs)
        return std::nullopt;
    LeadingTimestamp found;
    found.ms = *ms;
    found.secondsBegin = uint16_t(seconds.begin);
    found.mostSeconds = uint8_t(seconds.most);
    found.fractionBegin = uint16_t(fractionBegin);
    found.fractionEnd = uint16_t(fractionEnd);
    found.shapeEnd = uint16_t(std::min(end + 1, text.size));
    return found;
}

std::optional<LeadingTimestamp> FoundFields(const Text& text, size_t end, const Fields& fields,
                                            const TimestampContext& context) {
    if (end == 0)
        return std::nullopt;
    return Found(text, end, FieldsMs(fields, context), SecondsPlace{fields.secondsBegin, 60},
                 fields.fractionBegin, fields.fractionEnd);
}

// A number of epoch seconds, milliseconds, microseconds or nanoseconds (told by its count of
// digits) at `i`, with a fraction where it has one.
std::optional<LeadingTimestamp> ParseEpoch(const Text& text, size_t i) {
    size_t end = i;
    uint64_t whole = 0;
    while (text.IsDigit(end) && end - i < 19)
        whole = whole * 10 + unsigned(text.bytes[end++] - '0');
    const size_t digits = end - i;
    if (digits < 9 || text.IsDigit(end))
        return std::nullopt;
    // Seconds have up to 11 digits; each three more are a thousandth of the unit before.
    const size_t thousandths = digits <= 11 ? 0 : (digits - 9) / 3;
    uint64_t ms = whole * 1000;
    if (thousandths > 0) {
        ms = whole;
        for (size_t k = 1; k < thousandths; ++k)
            ms /= 1000;
    }
    if (int64_t(ms) < kEarliestEpochMs || int64_t(ms) >= kLatestEpochMs)
        return std::nullopt;
    // The digits after the seconds vary from line to line, and so does a fraction.
    const size_t secondsEnd = end - 3 * thousandths;
    const SecondsPlace seconds{secondsEnd - 2, 99};
    if (!text.Is(end, '.') || !text.IsDigit(end + 1))
        return Found(text, end, int64_t(ms), seconds, secondsEnd, end);
    size_t fractionEnd = end + 1;
    int fractionMs = 0;
    while (text.IsDigit(fractionEnd) && fractionEnd - end <= kMostFractionDigits) {
        if (fractionEnd - end <= 3)
            fractionMs = fractionMs * 10 + (text.bytes[fractionEnd] - '0');
        ++fractionEnd;
    }
    if (thousandths > 0) // the point stands within the varying part: no shape to share
        return Found(text, fractionEnd, int64_t(ms), seconds, secondsEnd, fractionEnd);
    for (size_t shown = fractionEnd - end - 1; shown < 3; ++shown)
        fractionMs *= 10;
    return Found(text, fractionEnd, int64_t(ms) + fractionMs, seconds, end + 1, fractionEnd);
}

// A field's value: an ISO text or an epoch number, in quotes or not.
std::optional<LeadingTimestamp> ParseFieldValue(const Text& text, size_t i,
                                                const TimestampContext& context) {
    if (text.Is(i, '"'))
        ++i;
    if (!text.IsDigit(i))
        return std::nullopt;
    Fields fields;
    const size_t isoEnd = ParseIso(text, i, &fields);
    if (isoEnd != 0)
        return FoundFields(text, isoEnd, fields, context);
    return ParseEpoch(text, i);
}

// A JSON object's `"ts"`, `"time"`, `"timestamp"` or `"@timestamp"` field.
std::optional<LeadingTimestamp> ParseJson(const Text& text, const TimestampContext& context) {
    for (size_t i = 1; i < text.size; ++i) {
        const void* quote = std::memchr(text.bytes + i, '"', text.size - i);
        if (!quote)
            return std::nullopt;
        i = size_t(static_cast<const char*>(quote) - text.bytes) + 1;
        size_t keyEnd = 0;
        for (std::string_view key : {"ts\"", "time\"", "timestamp\"", "@timestamp\""})
            if (text.StartsWith(i, key))
                keyEnd = i + key.size();
        if (keyEnd == 0)
            continue;
        while (text.Is(keyEnd, ' '))
            ++keyEnd;
        if (!text.Is(keyEnd, ':'))
            continue;
        ++keyEnd;
        while (text.Is(keyEnd, ' '))
            ++keyEnd;
        return ParseFieldValue(text, keyEnd, context);
    }
    return std::nullopt;
}

// A logfmt line's `time=` or `ts=` field: at the start, or after a space.
std::optional<LeadingTimestamp> ParseLogfmt(const Text& text, const TimestampContext& context) {
    for (size_t i = 0; i < text.size;) {
        for (std::string_view key : {"time=", "ts="})
            if (text.StartsWith(i, key))
                return ParseFieldValue(text, i + key.size(), context);
        const void* space = std::memchr(text.bytes + i, ' ', text.size - i);
        if (!space)
            break;
        i = size_t(static_cast<const char*>(space) - text.bytes) + 1;
    }
    return std::nullopt;
}

// An access log's `host ident user [time]`: the ident is nearly always `-`, which tells such a
// line from text at the cost of one short look for the first space.
std::optional<LeadingTimestamp> ParseAccessLog(const Text& text, size_t hostEnd,
                                               const TimestampContext& context) {
    if (!text.Is(hostEnd + 1, '-') || !text.Is(hostEnd + 2, ' '))
        return std::nullopt;
    const size_t userBegin = hostEnd + 3;
    const size_t searched = std::min(text.size, userBegin + kLongestHost) - userBegin;
    const void* space = std::memchr(text.bytes + userBegin, ' ', searched);
    if (!space)
        return std::nullopt;
    const size_t bracket = size_t(static_cast<const char*>(space) - text.bytes) + 1;
    Fields fields;
    if (!text.Is(bracket, '['))
        return std::nullopt;
    return FoundFields(text, ParseAccessLogDate(text, bracket + 1, &fields), fields, context);
}

// A line that starts with a letter: RFC 3164, glog, logfmt, or an access log's host name.
std::optional<LeadingTimestamp> ParseFromLetter(const Text& text, const TimestampContext& context) {
    Fields fields;
    const char first = text.bytes[0];
    if ((first == 'I' || first == 'W' || first == 'E' || first == 'F') && text.IsDigit(1))
        return FoundFields(text, ParseGlogDate(text, &fields), fields, context);
    if (first >= 'A' && first <= 'S' && text.Is(3, ' '))
        if (const size_t end = ParseSyslogDate(text, 0, &fields))
            return FoundFields(text, end, fields, context);
    // The first word: a logfmt key ends at `=`, a host at a space.
    const size_t searched = std::min(text.size, kLongestHost);
    for (size_t i = 1; i < searched; ++i) {
        if (text.bytes[i] == '=')
            return ParseLogfmt(text, context);
        if (text.bytes[i] == ' ')
            return ParseAccessLog(text, i, context);
    }
    return std::nullopt;
}

// A line that starts with a digit: ISO 8601, nginx, or an access log's address.
std::optional<LeadingTimestamp> ParseFromDigit(const Text& text, const TimestampContext& context) {
    Fields fields;
    if (text.IsDigit(3) && (text.Is(4, '-') || text.Is(4, '/')))
        return FoundFields(text, ParseIso(text, 0, &fields), fields, context);
    const void* space = std::memchr(text.bytes, ' ', std::min(text.size, kLongestHost));
    if (!space)
        return std::nullopt;
    return ParseAccessLog(text, size_t(static_cast<const char*>(space) - text.bytes), context);
}

// After `<PRI>`: RFC 5424's version and ISO time, an RFC 3164 date, or an ISO time.
std::optional<LeadingTimestamp> ParseSyslog(const Text& text, const TimestampContext& context) {
    size_t i = 1;
    while (i < 4 && text.IsDigit(i))
        ++i;
    if (i == 1 || !text.Is(i, '>'))
        return std::nullopt;
    ++i;
    if (text.Is(i, '1') && text.Is(i + 1, ' '))
        i += 2;
    Fields fields;
    size_t end = text.IsDigit(i) ? ParseIso(text, i, &fields) : ParseSyslogDate(text, i, &fields);
    return FoundFields(text, end, fields, context);
}

// After `[`: Apache's error log, the common log format's time alone, or an ISO time.
std::optional<LeadingTimestamp> ParseBracketed(const Text& text, const TimestampContext& context) {
    Fields fields;
    size_t end = 0;
    if (!text.IsDigit(1)) {
        end = ParseApacheDate(text, 1, &fields);
    } else if (text.Is(3, '/')) {
        end = ParseAccessLogDate(text, 1, &fields);
    } else {
        end = ParseIso(text, 1, &fields);
        if (end != 0 && text.Is(end, ']'))
            ++end;
    }
    return FoundFields(text, end, fields, context);
}

} // namespace

TimestampContext TimestampContext::At(int64_t nowMs, int32_t localOffsetSeconds) {
    TimestampContext context;
    context.nowMs = nowMs;
    context.localOffsetSeconds = localOffsetSeconds;
    // The year of the local day, from the day count (the inverse of DaysFromCivil).
    int64_t days = (nowMs / 1000 + localOffsetSeconds) / kSecondsPerDay;
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    context.nowYear = int(int64_t(yearOfEra) + era * 400 + (shiftedMonth >= 10 ? 1 : 0));
    return context;
}

TimestampContext TimestampContext::Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return At(int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000, int32_t(local.tm_gmtoff));
}

std::optional<LeadingTimestamp> FindLeadingTimestamp(std::string_view line,
                                                     const TimestampContext& context) {
    if (line.size() < 8)
        return std::nullopt;
    const Text text{line.data(), std::min(line.size(), kTimestampPrefixBytes)};
    const char first = line[0];
    if (unsigned(first - '0') < 10)
        return ParseFromDigit(text, context);
    if (unsigned((first | 0x20) - 'a') < 26)
        return ParseFromLetter(text, context);
    switch (first) {
    case '<':
        return ParseSyslog(text, context);
    case '[':
        return ParseBracketed(text, context);
    case '{':
        return ParseJson(text, context);
    default:
        return std::nullopt;
    }
}

void TimestampShape::Keep(std::string_view line, const LeadingTimestamp& found) {
    m_shape = found;
    m_lineSize = line.size();
    m_words = 0;
    m_minuteMs = found.ms - found.ms % 1000 - found.SecondsOf(line.data()) * int64_t(1000);
    const size_t end = found.shapeEnd;
    if (end < 8)
        return;
    for (size_t at = 0; at < end; at += 8) {
        const size_t wordAt = std::min(at, end - 8);
        uint64_t mask = ~uint64_t(0);
        const auto leaveOut = [&](size_t from, size_t to) {
            for (size_t i = std::max(from, wordAt); i < std::min(to, wordAt + 8); ++i)
                reinterpret_cast<unsigned char*>(&mask)[i - wordAt] = 0;
        };
        leaveOut(found.secondsBegin, found.secondsBegin + 2u);
        leaveOut(found.fractionBegin, found.fractionEnd);
        uint64_t word;
        std::memcpy(&word, line.data() + wordAt, 8);
        m_wordAt[m_words] = uint16_t(wordAt);
        m_wordMask[m_words] = mask;
        m_wordBytes[m_words] = word & mask;
        ++m_words;
    }
}
