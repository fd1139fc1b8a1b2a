/*
 * Checks SeekNearest, which searches the positions from begin up to, but not including, end and
 * returns the match nearest to where it starts: the lowest going Down, the highest going Up, or
 * nullopt. The first test compares answers around a few fixed matches, the second counts the calls
 * of the predicate, and the third fills a long range with matches.
 */
#include "core/row_seek.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <vector>

namespace {

std::optional<size_t> Seek(size_t begin, size_t end, SeekDirection direction,
                           const std::set<size_t>& matching) {
    // The set is captured by reference and only read, so calls from several threads at once need
    // no lock.
    return SeekNearest(begin, end, direction,
                       [&matching](size_t at) { return matching.count(at) > 0; });
}

} // namespace

TEST(SeekNearestTest, FindsTheNearestMatchInTheRangeInEitherDirection) {
    // Chunks are 8192 positions: the cases cross their edges and the waves after the first.
    const std::set<size_t> matching = {3, 8191, 8192, 40000, 1'000'000, 1'000'001};
    // A match on a bound shows which bound counts: from 8192 Down finds 8192 itself, while up to
    // 8192 Up finds 8191.
    struct Case {
        size_t begin, end;
        SeekDirection direction;
        std::optional<size_t> found;
    } cases[] = {
        {0, 2'000'000, SeekDirection::Down, 3},
        {4, 2'000'000, SeekDirection::Down, 8191},
        {8192, 2'000'000, SeekDirection::Down, 8192},
        {8193, 2'000'000, SeekDirection::Down, 40000},
        {40001, 2'000'000, SeekDirection::Down, 1'000'000},
        {1'000'002, 2'000'000, SeekDirection::Down, std::nullopt},
        // The end is not in the range.
        {4, 8191, SeekDirection::Down, std::nullopt},
        {0, 2'000'000, SeekDirection::Up, 1'000'001},
        {0, 1'000'001, SeekDirection::Up, 1'000'000},
        {0, 1'000'000, SeekDirection::Up, 40000},
        {0, 40000, SeekDirection::Up, 8192},
        {0, 8192, SeekDirection::Up, 8191},
        {0, 3, SeekDirection::Up, std::nullopt},
        {4, 8191, SeekDirection::Up, std::nullopt},
        // An empty range, and one given backwards.
        {5, 5, SeekDirection::Down, std::nullopt},
        {9, 2, SeekDirection::Up, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.begin) + ".." + std::to_string(c.end) +
                     (c.direction == SeekDirection::Down ? " down" : " up"));
        EXPECT_EQ(Seek(c.begin, c.end, c.direction, matching), c.found);
    }
}

TEST(SeekNearestTest, AMatchNearbyIsFoundWithoutLookingFar) {
    // Atomic because the predicate may run on several threads, where a plain counter would be a
    // data race.
    std::atomic<size_t> looked{0};
    const auto matches = [&looked](size_t at) {
        ++looked;
        return at % 1000 == 999;
    };
    EXPECT_EQ(SeekNearest(5'000'000, 50'000'000, SeekDirection::Down, matches), 5'000'999u);
    // 5'000'999 is the 1000th position from the start, so the limit leaves no room for looks past
    // the match.
    EXPECT_LE(looked.load(), 1000u);
    looked = 0;
    EXPECT_EQ(SeekNearest(0, 5'000'000, SeekDirection::Up, matches), 4'999'999u);
    // Up begins at end - 1, here 4'999'999, which already matches.
    EXPECT_EQ(looked.load(), 1u);
}

TEST(SeekNearestTest, AmongManyChunksWithMatchesTheNearestWins) {
    // Every chunk of the far waves has a match, found by threads in any order: the nearest one is
    // the answer, in both directions.
    const size_t count = 30'000'000;
    const size_t firstMatch = 100'000;
    const auto matches = [&](size_t at) { return at >= firstMatch && at % 5000 == 0; };
    EXPECT_EQ(SeekNearest(0, count, SeekDirection::Down, matches), firstMatch);
    // The end is left out, so the highest multiple of 5000 in the range is 29'995'000.
    EXPECT_EQ(SeekNearest(0, count, SeekDirection::Up, matches), count - 5000);
    EXPECT_EQ(SeekNearest(0, firstMatch, SeekDirection::Up, matches), std::nullopt);
}
