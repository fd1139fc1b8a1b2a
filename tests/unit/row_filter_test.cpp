// The rows a filter or a search finds among the log rows, matched on several threads: the same
// rows, in the same order, as matching each row in turn on one thread, however the work is cut
// into slices and whatever rows arrive between them.
#include "core/rows.h"
#include "core/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = RowFilter::Clock;

// Labels like a log's, with levels in several cases, characters beyond ASCII (some of which
// lower to ASCII letters in a UTF-8 locale: the dotted capital I, the Kelvin sign), empty
// labels, and long ones whose only level stands beyond the 511 characters a label is read as.
std::vector<std::string> LogLabels(size_t count, unsigned seed) {
    static const char* const kLevels[] = {"ERROR", "error", "Error", "WARN",  "warn",
                                          "INFO",  "INFO",  "INFO",  "DEBUG", "TRACE"};
    static const char* const kWords[] = {"caf\xc3\xa9",
                                         "\xc3\x89"
                                         "COLE",
                                         "\xc4\xb0NFO",
                                         "\xe2\x84\xaa"
                                         "ELVIN",
                                         "stra\xc3\x9f"
                                         "e",
                                         "\xe6\x97\xa5\xe5\xbf\x97",
                                         "took 1234ms",
                                         "took 5ms",
                                         "request=42",
                                         "pool exhausted"};
    std::mt19937 random(seed);
    std::vector<std::string> labels;
    for (size_t i = 0; i < count; ++i) {
        const unsigned kind = random() % 100;
        if (kind == 0) {
            labels.emplace_back();
            continue;
        }
        std::string label = "2026-12-21 08:15:02." + std::to_string(i % 1000) + " ";
        if (kind == 1) {
            label += std::string(600, 'x') + " ERROR late";
        } else {
            label += kLevels[random() % 10];
            for (unsigned words = random() % 4; words > 0; --words)
                label += std::string(" ") + kWords[random() % 10];
        }
        labels.push_back(label);
    }
    return labels;
}

void Append(Rows& rows, const std::vector<std::string>& labels) {
    for (const std::string& label : labels)
        rows.AppendLogRow(label, std::nullopt, RowColours());
}

// Each row in turn, on this thread alone.
std::vector<uint32_t> SeriallyKept(const Rows& rows, const LabelFilter& filter) {
    std::vector<uint32_t> kept;
    for (size_t row = 0; row < rows.LogRowCount(); ++row)
        if (filter.Keeps(rows.LogRowLabel(row)))
            kept.push_back(uint32_t(row));
    return kept;
}

// Matches with past deadlines, one slice a call, until the filter has seen every row; each call
// matches some rows.
void MatchInSlices(RowFilter& filter, const Rows& rows) {
    for (;;) {
        const size_t seenBefore = filter.SeenRows();
        if (filter.MatchUntil(rows, Clock::now() - std::chrono::seconds(1)))
            return;
        ASSERT_GT(filter.SeenRows(), seenBefore);
    }
}

// IndexOf and FirstKeptFrom agree with Kept() for every row.
void ExpectPositionsAgree(const RowFilter& filter, size_t rowCount) {
    const std::vector<uint32_t>& kept = filter.Kept();
    size_t next = 0;
    for (size_t row = 0; row < rowCount; ++row) {
        EXPECT_EQ(filter.FirstKeptFrom(row), next) << row;
        const bool isKept = next < kept.size() && kept[next] == row;
        EXPECT_EQ(filter.IndexOf(row), isKept ? long(next) : -1) << row;
        if (isKept)
            ++next;
    }
    EXPECT_EQ(filter.FirstKeptFrom(rowCount), kept.size());
}

// How many of the test labels (LogLabels) a case keeps.
enum class Share { Some, None, All };

struct FilterCase {
    const char* text;
    bool caseInsensitive, regex, invert;
    Share share;
};

const FilterCase kFilterCases[] = {
    {"ERROR", false, false, false, Share::Some},
    {"error", true, false, false, Share::Some},
    {"ERROR|WARN", false, true, false, Share::Some},
    {"error|warn", true, true, false, Share::Some},
    {"INFO", false, false, true, Share::Some},
    {"info", true, false, true, Share::Some},
    {"warn", true, true, true, Share::Some},
    {"\xc3\xa9", true, false, false, Share::Some},   // é, beyond ASCII
    {"\xc3\x89", false, false, false, Share::Some},  // É
    {"kelvin", true, true, false, Share::Some},      // also the Kelvin sign
    {"[0-9]{4}ms", false, true, false, Share::Some}, // no literal to look for first
    {"^$", false, true, false, Share::Some},         // the empty labels
    {"", false, false, false, Share::All},
    {"", false, false, true, Share::None},
    {"late", false, false, false, Share::None},       // only beyond the first 511 characters
    {"x{600} error", true, true, false, Share::None}, // likewise
    {"took (1|5)", false, true, true, Share::Some},
    {"ERROR(", false, true, false, Share::None},          // invalid
    {"ERROR(", false, true, true, Share::All},            // invalid, inverted
    {"\xe6\x97\xa5", false, false, false, Share::Some},   // 日
    {"STRA\xc3\x9f", true, false, false, Share::Some},    // ß
    {"(?i)\xc4\xb0nfo", false, true, false, Share::Some}, // İNFO
};

LabelFilter MakeFilter(const FilterCase& c) {
    return LabelFilter{TextMatcher(c.text, MatchOptions{c.caseInsensitive, c.regex}), c.invert};
}

std::string Describe(const FilterCase& c) {
    return std::string("'") + c.text + "'" + (c.caseInsensitive ? " ignoring case" : "") +
           (c.regex ? " as an expression" : "") + (c.invert ? " inverted" : "");
}

} // namespace

TEST(RowFilterTest, KeepsWhatMatchingEachRowInTurnKeeps) {
    for (size_t count :
         {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(30011)}) {
        Rows rows;
        Append(rows, LogLabels(count, unsigned(count)));
        for (const FilterCase& c : kFilterCases) {
            SCOPED_TRACE(Describe(c) + " over " + std::to_string(count) + " rows");
            const std::vector<uint32_t> expected = SeriallyKept(rows, MakeFilter(c));

            RowFilter whole(MakeFilter(c));
            EXPECT_TRUE(whole.MatchUntil(rows, Clock::time_point::max()));
            EXPECT_EQ(whole.SeenRows(), count);
            EXPECT_EQ(whole.Kept(), expected);
            ExpectPositionsAgree(whole, count);

            RowFilter sliced(MakeFilter(c));
            MatchInSlices(sliced, rows);
            EXPECT_EQ(sliced.Kept(), expected);

            RowFilter upTo(MakeFilter(c));
            upTo.MatchTo(rows, count / 3);
            EXPECT_EQ(upTo.SeenRows(), count / 3);
            upTo.MatchTo(rows, count);
            EXPECT_EQ(upTo.Kept(), expected);
        }
    }
}

// The test labels hold rows of each kind, so that the cases above find some rows but not all.
TEST(RowFilterTest, TheTestLabelsHoldRowsOfEachKind) {
    Rows rows;
    Append(rows, LogLabels(30011, 30011));
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(Describe(c));
        const size_t kept = SeriallyKept(rows, MakeFilter(c)).size();
        switch (c.share) {
        case Share::None:
            EXPECT_EQ(kept, 0u);
            break;
        case Share::All:
            EXPECT_EQ(kept, rows.LogRowCount());
            break;
        case Share::Some:
            EXPECT_GT(kept, 0u);
            EXPECT_LT(kept, rows.LogRowCount());
            break;
        }
    }
}

TEST(RowFilterTest, RowsAppendedBetweenSlicesAndAfterAreMatchedInOrder) {
    const std::vector<std::string> labels = LogLabels(25000, 7);
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(Describe(c));
        Rows rows;
        Append(rows, std::vector<std::string>(labels.begin(), labels.begin() + 10000));
        RowFilter filter(MakeFilter(c));
        EXPECT_FALSE(filter.MatchUntil(rows, Clock::now() - std::chrono::seconds(1)));
        Append(rows, std::vector<std::string>(labels.begin() + 10000, labels.begin() + 24000));
        MatchInSlices(filter, rows);
        // As the view matches rows that come once the filter has seen all: one at a time.
        for (size_t i = 24000; i < labels.size(); ++i) {
            rows.AppendLogRow(labels[i], std::nullopt, RowColours());
            filter.MatchTo(rows, rows.LogRowCount());
        }
        EXPECT_EQ(filter.SeenRows(), labels.size());
        EXPECT_EQ(filter.Kept(), SeriallyKept(rows, MakeFilter(c)));

        // Emptied and filled anew.
        rows.Clear(Rows::Storage::Keep);
        filter.Restart();
        EXPECT_TRUE(filter.Kept().empty());
        Append(rows, LogLabels(9000, 8));
        EXPECT_TRUE(filter.MatchUntil(rows, Clock::time_point::max()));
        EXPECT_EQ(filter.Kept(), SeriallyKept(rows, MakeFilter(c)));
    }
}

TEST(RowFilterTest, ARowChangedInPlaceIsKeptOrDroppedAnew) {
    Rows rows;
    Append(rows, LogLabels(12000, 3));
    RowFilter filter(LabelFilter{TextMatcher("quiet for", MatchOptions()), false});
    filter.MatchTo(rows, 10000);
    const std::vector<uint32_t> before = filter.Kept();
    EXPECT_TRUE(before.empty());

    rows.SetLogRowLabel(5000, "quiet for 3 s");
    EXPECT_TRUE(filter.Recheck(rows, 5000));
    EXPECT_EQ(filter.Kept(), std::vector<uint32_t>{5000});
    rows.SetLogRowLabel(5000, "quiet for 4 s");
    EXPECT_FALSE(filter.Recheck(rows, 5000));
    rows.SetLogRowLabel(20, "quiet for 1 s");
    EXPECT_TRUE(filter.Recheck(rows, 20));
    EXPECT_EQ(filter.Kept(), (std::vector<uint32_t>{20, 5000}));
    rows.SetLogRowLabel(5000, "busy");
    EXPECT_TRUE(filter.Recheck(rows, 5000));
    EXPECT_EQ(filter.Kept(), std::vector<uint32_t>{20});
    // A row the filter has not reached yet waits for it.
    rows.SetLogRowLabel(11000, "quiet for 9 s");
    EXPECT_FALSE(filter.Recheck(rows, 11000));
    EXPECT_EQ(filter.Kept(), std::vector<uint32_t>{20});
    filter.MatchTo(rows, rows.LogRowCount());
    EXPECT_EQ(filter.Kept(), (std::vector<uint32_t>{20, 11000}));
}

// As a search matches: the rows up to any row first, then those after it as the log grows; each
// step keeps what matching each row in turn keeps.
TEST(RowFilterTest, MatchingUpToAnyRowAndThenTheRestKeepsWhatEachRowInTurnKeeps) {
    Rows rows;
    Append(rows, LogLabels(30011, 11));
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(Describe(c));
        const std::vector<uint32_t> expected = SeriallyKept(rows, MakeFilter(c));
        for (size_t first : {size_t(0), size_t(1), size_t(5000), size_t(30010), size_t(30011)}) {
            SCOPED_TRACE(first);
            RowFilter filter(MakeFilter(c));
            filter.MatchTo(rows, first);
            EXPECT_EQ(filter.SeenRows(), first);
            EXPECT_EQ(filter.Kept(),
                      std::vector<uint32_t>(
                          expected.begin(),
                          std::lower_bound(expected.begin(), expected.end(), uint32_t(first))));
            filter.MatchTo(rows, rows.LogRowCount());
            EXPECT_EQ(filter.Kept(), expected);
        }
    }
}
