// The order of a rotated log's files from their names: tables of the sets logrotate makes.
#include "core/rotated_set.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Paths = std::vector<std::string>;

// Each case hands OrderRotatedSet a list that is not yet in the expected order, so returning the
// input unchanged would fail every one. Higher numbers are older while later dates are newer, so
// numbers run downwards, dates upwards, and the live file closes its set.
TEST(RotatedSetTest, OrdersEachKindOfSetOldestFirst) {
    const struct {
        const char* name;
        Paths given;
        // Numbers have to be compared by value: as text "10" would sort below "2", yet
        // app.log.10.gz is older than app.log.9.gz. Where two dates are equal, what follows them
        // decides, so 1767300000 comes before 1767348000 on 20270102.
        Paths oldestFirst;
    } cases[] = {
        {"numbered, compressed from the second on (delaycompress)",
         {"app.log", "app.log.1", "app.log.2.gz", "app.log.3.gz"},
         {"app.log.3.gz", "app.log.2.gz", "app.log.1", "app.log"}},
        {"numbers compared as numbers",
         {"app.log.2.gz", "app.log.10.gz", "app.log", "app.log.9.gz", "app.log.1"},
         {"app.log.10.gz", "app.log.9.gz", "app.log.2.gz", "app.log.1", "app.log"}},
        {"no extension, every format of compression",
         {"syslog.1.zst", "syslog", "syslog.3.xz", "syslog.2.bz2"},
         {"syslog.3.xz", "syslog.2.bz2", "syslog.1.zst", "syslog"}},
        {"dateext",
         {"app.log", "app.log-20270102.gz", "app.log-20261231.gz", "app.log-20270101"},
         {"app.log-20261231.gz", "app.log-20270101", "app.log-20270102.gz", "app.log"}},
        {"dates with an hour, and with dashes",
         {"app.log.2027-01-02", "app.log.2026-12-31", "app.log"},
         {"app.log.2026-12-31", "app.log.2027-01-02", "app.log"}},
        {"dateformat with an hour",
         {"app.log-2027010210", "app.log-2027010209.gz", "app.log-2027010123.gz"},
         {"app.log-2027010123.gz", "app.log-2027010209.gz", "app.log-2027010210"}},
        {"dateformat with seconds since the epoch",
         {"app.log-20270102-1767348000", "app.log-20270102-1767300000",
          "app.log-20270101-1767250000"},
         {"app.log-20270101-1767250000", "app.log-20270102-1767300000",
          "app.log-20270102-1767348000"}},
        {"the suffix before the extension",
         {"app.log", "app-20270102.log", "app-20270101.log.gz"},
         {"app-20270101.log.gz", "app-20270102.log", "app.log"}},
        {"numbered before the extension",
         {"app.2.log.gz", "app.log", "app.1.log"},
         {"app.2.log.gz", "app.1.log", "app.log"}},
        {"numbered files are older than dated ones",
         {"app.log", "app.log-20270102", "app.log.1"},
         {"app.log.1", "app.log-20270102", "app.log"}},
        {"a compressed live file before the plain one",
         {"app.log", "app.log.gz"},
         {"app.log.gz", "app.log"}},
        {"full paths, folders not looked at",
         {"/var/log/nginx/access.log", "/var/log/nginx/access.log.1",
          "/var/log/nginx/access.log.2.gz"},
         {"/var/log/nginx/access.log.2.gz", "/var/log/nginx/access.log.1",
          "/var/log/nginx/access.log"}},
        {"two sets stay apart, each in its order",
         {"error.log", "access.log.1", "error.log.1", "access.log"},
         {"access.log.1", "access.log", "error.log.1", "error.log"}},
    };
    // Whole lists are compared, so a path lost or repeated fails as well as one out of place.
    for (const auto& c : cases)
        EXPECT_EQ(OrderRotatedSet(c.given), c.oldestFirst) << c.name;
}

// Covers the parsing of a single name, without any ordering.
TEST(RotatedSetTest, PlacesNamesInTheirSet) {
    using Kind = RotationPlace::Kind;
    const struct {
        const char* path;
        // What is left once folder, compression ending and rotation suffix are gone:
        // /var/log/app.log.12.gz gives app.log, and app-20270102.log closes up to app.log too,
        // which puts both spellings in the same set. A suffix that is not accepted stays part of
        // the base, and so does one that would leave nothing, as in ".1" and ".gz".
        const char* base;
        Kind kind;
        // Independent of the kind: app.log.gz is compressed and still Live.
        bool compressed;
    } cases[] = {
        {"app.log", "app.log", Kind::Live, false},
        {"app.log.1", "app.log", Kind::Numbered, false},
        {"/var/log/app.log.12.gz", "app.log", Kind::Numbered, true},
        {"app.log-20270102.gz", "app.log", Kind::Dated, true},
        {"app.log_2027-01-02", "app.log", Kind::Dated, false},
        {"app-20270102.log", "app.log", Kind::Dated, false},
        {"app.1.log", "app.log", Kind::Numbered, false},
        {"app.log.gz", "app.log", Kind::Live, true},
        // No month 13, no day 40, a year too early, a date cut short: no rotation suffix.
        {"app.log-20271302", "app.log-20271302", Kind::Live, false},
        {"app.log-20270140", "app.log-20270140", Kind::Live, false},
        {"app.log-18991231", "app.log-18991231", Kind::Live, false},
        {"app.log-2027-01", "app.log-2027-01", Kind::Live, false},
        {"access-2027.log", "access-2027.log", Kind::Live, false},
        {"web1.log", "web1.log", Kind::Live, false},
        {".1", ".1", Kind::Live, false},
        {".gz", ".gz", Kind::Live, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const RotationPlace place = PlaceInRotation(c.path);
        EXPECT_EQ(place.base, c.base);
        EXPECT_EQ(place.kind, c.kind);
        EXPECT_EQ(place.compressed, c.compressed);
    }
    // The table has no column for number or stamp, so they are checked here. The 7 is found
    // although .gz follows it.
    EXPECT_EQ(PlaceInRotation("app.log.7.gz").number, 7u);
    // The stamp holds one element for each part, the largest unit first, with 01 read as 1;
    // vectors compare element by element, so stamps of the same form compare in order of time.
    EXPECT_EQ(PlaceInRotation("app.log-20270102-1767300000").stamp,
              (std::vector<uint64_t>{2027, 1, 2, 1767300000}));
    // Dashes, the T and the colon all separate parts, so hour and minute become elements of their
    // own.
    EXPECT_EQ(PlaceInRotation("app.log.2027-01-02T10:30").stamp,
              (std::vector<uint64_t>{2027, 1, 2, 10, 30}));
}

} // namespace
