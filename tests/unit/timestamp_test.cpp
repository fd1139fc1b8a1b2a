#include "core/timestamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

// Read on 2027-01-03 at 12:00 UTC, in a zone one hour ahead of UTC.
constexpr int64_t kNow = 1798977600000;
constexpr int32_t kLocalOffset = 3600;
// 2027-01-03 06:30:40 UTC, and the same clock time in the local zone.
constexpr int64_t kUtc = 1798957840000;
constexpr int64_t kLocal = kUtc - kLocalOffset * 1000;
constexpr int64_t kNone = -1;

TimestampContext Context(int64_t nowMs = kNow) {
    return TimestampContext::At(nowMs, kLocalOffset);
}

struct TimestampCase {
    const char* line;
    int64_t ms; // kNone: no timestamp
};

void PrintTo(const TimestampCase& c, std::ostream* out) {
    *out << c.line;
}

class TimestampFormatTest : public testing::TestWithParam<TimestampCase> {};

TEST_P(TimestampFormatTest, GivesTheTimeTheLineStartsWith) {
    const std::optional<int64_t> ms = ParseLeadingTimestamp(GetParam().line, Context());
    if (GetParam().ms == kNone)
        EXPECT_FALSE(ms) << *ms;
    else
        EXPECT_EQ(ms, GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TimestampFormatTest,
    testing::Values(
        // ISO 8601 / RFC 3339 and the application loggers that write it.
        TimestampCase{"2027-01-03T06:30:40Z GET /", kUtc},
        TimestampCase{"2027-01-03T06:30:40z", kUtc},
        TimestampCase{"2027-01-03 06:30:40,123 INFO  [main] org.example.App - started",
                      kLocal + 123},
        TimestampCase{"2027-01-03 06:30:40.123 ERROR [billing] card declined", kLocal + 123},
        TimestampCase{"2027-01-03T06:30:40.123456Z level=info", kUtc + 123},
        TimestampCase{"2027-01-03T06:30:40.123456789Z", kUtc + 123},
        TimestampCase{"2027-01-03T06:30:40.5Z", kUtc + 500},
        TimestampCase{"2027-01-03T07:30:40+01:00 up", kUtc},
        TimestampCase{"2027-01-03T01:00:40-05:30 up", kUtc},
        TimestampCase{"2027-01-03T07:30:40.250+0100", kUtc + 250},
        TimestampCase{"2027-01-03T07:30:40+01 up", kUtc},
        // The journal's short-iso, and Python's logging.
        TimestampCase{"2027-01-03T06:30:40+0000 web1 sshd[811]: Accepted publickey", kUtc},
        TimestampCase{"2027-01-03 06:30:40,123 - urllib3 - WARNING - retrying", kLocal + 123},
        // Bracketed, as many applications write it.
        TimestampCase{"[2027-01-03 06:30:40] production.ERROR: oops", kLocal},
        TimestampCase{"[2027-01-03T06:30:40.123Z] info", kUtc + 123},
        // nginx's error log.
        TimestampCase{"2027/01/03 06:30:40 [error] 1234#0: *5 open() failed", kLocal},
        // Syslog: RFC 5424, RFC 3164 with and without a priority, the journal's short format.
        TimestampCase{"<34>1 2027-01-03T06:30:40.003Z mymachine su - ID47 - su failed", kUtc + 3},
        TimestampCase{"<165>1 2027-01-03T07:30:40+01:00 host app - - - hello", kUtc},
        TimestampCase{"<13>Jan  3 06:30:40 host app: hello", kLocal},
        TimestampCase{"<13>2027-01-03T06:30:40Z host app: hello", kUtc},
        TimestampCase{"Jan  3 06:30:40 web1 kernel: [ 0.000000] Linux version", kLocal},
        TimestampCase{"Jan 03 06:30:40 web1 systemd[1]: Started Session 4.", kLocal},
        // The common and combined log formats, over IPv4, IPv6 and a host name.
        TimestampCase{"192.168.1.20 - - [03/Jan/2027:06:30:40 +0000] \"GET / HTTP/1.1\" 200 512",
                      kUtc},
        TimestampCase{"2001:db8::1 - frank [03/Jan/2027:07:30:40 +0100] \"GET /a HTTP/2\" 404 0",
                      kUtc},
        TimestampCase{"web1.example.com - - [03/Jan/2027:01:30:40 -0500] \"POST /api\" 500 9",
                      kUtc},
        TimestampCase{"[03/Jan/2027:06:30:40 +0000] GET /", kUtc},
        // Apache's error log.
        TimestampCase{"[Sun Jan 03 06:30:40.123456 2027] [core:error] [pid 42] AH00037",
                      kLocal + 123},
        TimestampCase{"[Sun Jan 03 06:30:40 2027] [error] [client 1.2.3.4] denied", kLocal},
        // glog and klog.
        TimestampCase{"E0103 06:30:40.123456    1234 server.go:42] dial tcp: refused",
                      kLocal + 123},
        TimestampCase{"I0103 06:30:40.000001 1 main.cc:1] start", kLocal},
        // JSON lines: epoch seconds, milliseconds, micro- and nanoseconds, and ISO text.
        TimestampCase{"{\"ts\":1798957840.123,\"level\":\"info\",\"msg\":\"hi\"}", kUtc + 123},
        TimestampCase{"{\"level\":\"error\",\"ts\":1798957840,\"msg\":\"x\"}", kUtc},
        TimestampCase{"{\"time\":1798957840123,\"msg\":\"x\"}", kUtc + 123},
        TimestampCase{"{\"time\": 1798957840123456, \"msg\": \"x\"}", kUtc + 123},
        TimestampCase{"{\"timestamp\":1798957840123456789}", kUtc + 123},
        TimestampCase{"{\"timestamp\":\"2027-01-03T06:30:40.123Z\",\"level\":\"WARN\"}",
                      kUtc + 123},
        TimestampCase{"{\"@timestamp\":\"2027-01-03T07:30:40+01:00\",\"message\":\"x\"}", kUtc},
        TimestampCase{"{\"msg\":\"ts is late\",\"time\" : \"2027-01-03 06:30:40\"}", kLocal},
        // logfmt.
        TimestampCase{"time=2027-01-03T06:30:40Z level=info msg=\"started\"", kUtc},
        TimestampCase{"level=warn ts=2027-01-03T06:30:40.123Z caller=main.go:9", kUtc + 123},
        TimestampCase{"level=info ts=1798957840.5 msg=x", kUtc + 500},
        TimestampCase{"t=2 time=\"2027-01-03T06:30:40Z\" msg=x", kUtc},
        // No timestamp.
        TimestampCase{"", kNone}, TimestampCase{"hello world, nothing to see", kNone},
        TimestampCase{"ERROR something failed", kNone},
        TimestampCase{"Error 0103: no time here", kNone},
        TimestampCase{"May the force be with you", kNone},
        TimestampCase{"12345 - 678 not an access log line", kNone},
        TimestampCase{"2027-13-03T06:30:40Z month 13", kNone},
        TimestampCase{"2027-02-29T06:30:40Z not a leap year", kNone},
        TimestampCase{"2027-01-03T24:30:40Z hour 24", kNone},
        TimestampCase{"2027-01-03 06:30 no seconds", kNone},
        TimestampCase{"1969-12-31T23:59:59Z before 1971", kNone},
        TimestampCase{"{\"ts\":0,\"msg\":\"zero\"}", kNone},
        TimestampCase{"{\"msg\":\"query\",\"time\":123456789}", kNone}, // a duration
        TimestampCase{"{\"time\":4102444800}", kNone},                  // 2100
        TimestampCase{"level=info time=946684799999 msg=x", kNone},     // 1999 in ms
        TimestampCase{"{\"level\":\"info\",\"msg\":\"no time\"}", kNone},
        TimestampCase{"<34>1 - host app - - - no time", kNone},
        TimestampCase{"[Sun Jan 03 06:30:40 2027 unclosed", kNone},
        TimestampCase{"host - - [03/Jan/2027:06:30:40] no zone", kNone},
        TimestampCase{"\x01\x02\xff\xfe binary bytes 2027-01-03T06:30:40Z", kNone}));

// A year the text leaves out is the one that puts the line no more than a day after its reading.
struct YearCase {
    const char* what;
    const char* now; // UTC, as ISO text
    const char* line;
    int64_t ms;
};

void PrintTo(const YearCase& c, std::ostream* out) {
    *out << c.what;
}

class InferredYearTest : public testing::TestWithParam<YearCase> {};

TEST_P(InferredYearTest, PutsTheLineNoMoreThanADayAhead) {
    const int64_t now = *ParseLeadingTimestamp(GetParam().now, Context());
    EXPECT_EQ(ParseLeadingTimestamp(GetParam().line, Context(now)), GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(
    Years, InferredYearTest,
    testing::Values(YearCase{"this year", "2027-01-03T12:00:00Z", "Jan  3 06:30:40 h a: x", kLocal},
                    // 2026-12-31 23:59:59 local, read just after the new year.
                    YearCase{"December read in January", "2027-01-01T00:05:00Z",
                             "Dec 31 23:59:59 h a: x", 1798757999000},
                    // 2027-01-01 00:10 local, read on New Year's Eve by a clock a little behind.
                    YearCase{"January read late in December", "2026-12-31T22:30:00Z",
                             "Jan  1 00:10:00 h a: x", 1798758600000},
                    // Two days ahead of its reading: last year's.
                    YearCase{"beyond a day ahead", "2027-01-03T12:00:00Z", "Jan  5 06:00:00 h a: x",
                             1767589200000},
                    // Less than a day ahead: this year's.
                    YearCase{"within a day ahead", "2027-01-03T12:00:00Z", "Jan  4 06:00:00 h a: x",
                             1799038800000},
                    YearCase{"glog across the new year", "2027-01-01T00:05:00Z",
                             "W1231 23:59:59.000000 1 a.cc:1] x", 1798757999000},
                    // 2024-02-29 10:00 local: the last leap year.
                    YearCase{"29 February in a year without one", "2027-03-01T12:00:00Z",
                             "Feb 29 10:00:00 h a: x", 1709197200000}));

TEST(TimestampContextTest, TakesTheLocalYear) {
    // 2026-12-31 23:30 UTC is already 2027 an hour east.
    EXPECT_EQ(TimestampContext::At(1798759800000, 3600).nowYear, 2027);
    EXPECT_EQ(TimestampContext::At(1798759800000, 0).nowYear, 2026);
    EXPECT_EQ(TimestampContext::At(0, 0).nowYear, 1970);
    EXPECT_EQ(TimestampContext::At(951782400000, 0).nowYear, 2000); // 2000-02-29
}

// Another line of the same shape holds the same minute, and its own seconds; the shape must not
// take in what can change the time otherwise.
struct ShapeCase {
    const char* line;
    const char* other;
    bool sameShape;
};

void PrintTo(const ShapeCase& c, std::ostream* out) {
    *out << c.line << " / " << c.other;
}

// The time of `other` to the second as the shape of `line` gives it, where it has that shape.
std::optional<int64_t> TimeByShape(std::string_view line, std::string_view other,
                                   const LeadingTimestamp& shape) {
    if (other.size() < shape.shapeEnd)
        return std::nullopt;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i < shape.shapeEnd; ++i) {
        const bool seconds = i >= shape.secondsBegin && i < shape.secondsBegin + 2u;
        const bool fraction = i >= shape.fractionBegin && i < shape.fractionEnd;
        if ((seconds || fraction) ? !isDigit(other[i]) : other[i] != line[i])
            return std::nullopt;
    }
    if (shape.SecondsOf(other.data()) > shape.mostSeconds)
        return std::nullopt;
    return (shape.ms / 1000 - shape.SecondsOf(line.data()) + shape.SecondsOf(other.data())) * 1000;
}

class TimestampShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(TimestampShapeTest, SaysWhenAnotherLineHasTheSameMinute) {
    const std::optional<LeadingTimestamp> found = FindLeadingTimestamp(GetParam().line, Context());
    ASSERT_TRUE(found);
    const std::optional<int64_t> byShape = TimeByShape(GetParam().line, GetParam().other, *found);
    EXPECT_EQ(byShape.has_value(), GetParam().sameShape);
    // Whatever the shape says must hold.
    const std::optional<int64_t> other = ParseLeadingTimestamp(GetParam().other, Context());
    if (byShape) {
        ASSERT_TRUE(other);
        EXPECT_EQ(*byShape, *other / 1000 * 1000);
    }
    // TimestampShape says the same, and to the millisecond gives what parsing gives.
    TimestampShape shape;
    shape.Keep(GetParam().line, *found);
    int64_t second = 0;
    int64_t ms = 0;
    EXPECT_EQ(shape.SecondOf(GetParam().other, &second), GetParam().sameShape);
    EXPECT_EQ(shape.TimeOf(GetParam().other, &ms), GetParam().sameShape);
    if (GetParam().sameShape) {
        EXPECT_EQ(second, *byShape);
        EXPECT_EQ(ms, *other);
    }
    shape.Forget();
    EXPECT_FALSE(shape.SecondOf(GetParam().line, &second));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TimestampShapeTest,
    testing::Values(
        ShapeCase{"2027-01-03 06:30:40.123 INFO a", "2027-01-03 06:30:40.999 WARN b", true},
        ShapeCase{"2027-01-03 06:30:40.123 INFO a", "2027-01-03 06:30:41.123 INFO a", true},
        ShapeCase{"2027-01-03 06:30:40.123 INFO a", "2027-01-03 06:30:59.000 INFO a", true},
        ShapeCase{"2027-01-03 06:30:40.123 INFO a", "2027-01-03 06:31:00.000 INFO a", false},
        ShapeCase{"2027-01-03 06:30:40.123 INFO a", "2027-01-03 06:30:4x.000 INFO a", false},
        ShapeCase{"2027-01-03 06:30:40.123 INFO a", "2027-01-03 06:30:61.000 INFO a", false},
        ShapeCase{"2027-01-03T06:30:40.123+01:00 a", "2027-01-03T06:30:52.456+01:00 b", true},
        ShapeCase{"2027-01-03T06:30:40.123+01:00 a", "2027-01-03T06:30:40.123+02:00 a", false},
        ShapeCase{"2027-01-03 06:30:40 INFO", "2027-01-03 06:30:40Z INFO", false},
        ShapeCase{"2027-01-03 06:30:40.12 x", "2027-01-03 06:30:40.123 x", false},
        ShapeCase{"Jan  3 06:30:40 host a: x", "Jan  3 06:30:07 other b: y", true},
        ShapeCase{"Jan  3 06:30:40 host a: x", "Jan  4 06:30:40 host a: x", false},
        ShapeCase{"E0103 06:30:40.123456 1 a.cc:1] x", "I0103 06:30:41.000001 1 b.cc:2] y", false},
        ShapeCase{"E0103 06:30:40.123456 1 a.cc:1] x", "E0103 06:30:41.000001 1 b.cc:2] y", true},
        ShapeCase{"{\"ts\":1798957840123,\"m\":1}", "{\"ts\":1798957840999,\"m\":2}", true},
        ShapeCase{"{\"ts\":1798957840123,\"m\":1}", "{\"ts\":1798957899123,\"m\":1}", true},
        ShapeCase{"{\"ts\":1798957840123,\"m\":1}", "{\"ts\":1798957940123,\"m\":1}", false},
        ShapeCase{"{\"ts\":1798957840.1,\"m\":1}", "{\"ts\":1798957877.2,\"m\":1}", true},
        ShapeCase{"1.2.3.4 - - [03/Jan/2027:06:30:40 +0000] \"GET\"",
                  "1.2.3.4 - - [03/Jan/2027:06:30:45 +0000] \"GET\"", true},
        ShapeCase{"1.2.3.4 - - [03/Jan/2027:06:30:40 +0000] \"GET\"",
                  "1.2.3.4 - - [03/Jan/2027:06:30:40 +0100] \"GET\"", false}));

// Only a bounded prefix is looked at: a long line costs what its start costs.
TEST(TimestampTest, LooksOnlyAtTheLinesStart) {
    std::string json =
        "{\"msg\":\"" + std::string(kTimestampPrefixBytes, 'x') + "\",\"ts\":1798957840}";
    EXPECT_FALSE(ParseLeadingTimestamp(json, Context()));
    std::string iso = "2027-01-03T06:30:40Z " + std::string(100000, 'y');
    EXPECT_EQ(ParseLeadingTimestamp(iso, Context()), kUtc);
    // A line cut right after its timestamp has no byte after it for the shape.
    const std::optional<LeadingTimestamp> bare =
        FindLeadingTimestamp("2027-01-03T06:30:40Z", Context());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->shapeEnd, std::strlen("2027-01-03T06:30:40Z"));
}

} // namespace
