// The store behind each list: rows appended in memory that grows under them and never moves.
#include "core/row_store.h"

#include "core/process_memory.h"
#include "core/text_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

TEST(RowStoreTest, RowsAreReadBackByIndexAndNeverMove) {
    // Enough rows for several of the steps in which the store takes memory, the last of them
    // only partly filled.
    constexpr size_t kStep = PreparedRegion::kStepBytes / sizeof(std::string);
    constexpr size_t kRows = 3 * kStep + 100;
    RowStore<std::string> store;
    EXPECT_TRUE(store.empty());
    store.push_back("row 0");
    const std::string* first = &store[0];
    for (size_t i = 1; i < kRows; ++i)
        store.push_back("row " + std::to_string(i));
    ASSERT_EQ(store.size(), kRows);
    EXPECT_EQ(&store[0], first) << "a row moved when the store grew";
    for (size_t i : {size_t(0), kStep - 1, kStep, 2 * kStep + 7, kRows - 1})
        EXPECT_EQ(store[i], "row " + std::to_string(i));
    EXPECT_EQ(store.back(), "row " + std::to_string(kRows - 1));
    store.back() = "changed";
    EXPECT_EQ(store[kRows - 1], "changed");

    // Giving back the memory beyond the rows keeps them, and rows go on being appended.
    store.GiveBackUnused();
    EXPECT_EQ(store[kStep], "row " + std::to_string(kStep));
    store.push_back("after");
    EXPECT_EQ(store[kRows], "after");
    EXPECT_EQ(store[kRows - 1], "changed");

    // Emptied, the store takes rows again from index 0.
    store.clear();
    EXPECT_TRUE(store.empty());
    store.push_back("again 0");
    store.push_back("again 1");
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store[0], "again 0");
    EXPECT_EQ(store.back(), "again 1");

    // Swapped with an empty store, the rows go with it.
    RowStore<std::string> other;
    other.swap(store);
    EXPECT_TRUE(store.empty());
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[1], "again 1");
    store.push_back("fresh");
    EXPECT_EQ(store[0], "fresh");
    EXPECT_EQ(other[0], "again 0");
}

// A region gives the steps after the bytes in use their pages ahead: as many as it was made for
// (at most the usual number), and one step more each time the bytes in use reach into them.
TEST(PreparedRegionTest, PreparesAsManyStepsAheadAsItWasMadeFor) {
    constexpr size_t kStep = PreparedRegion::kStepBytes;
    for (size_t stepsAhead : {size_t(1), size_t(2), PreparedRegion::kStepsAhead, size_t(9)}) {
        SCOPED_TRACE(stepsAhead);
        const size_t ahead = std::min(stepsAhead, PreparedRegion::kStepsAhead) * kStep;
        PreparedRegion region(kStep, 64 * kStep, stepsAhead);
        const size_t usable = region.Use(1);
        EXPECT_EQ(region.PreparedBytes(), kStep + ahead);
        EXPECT_EQ(usable, kStep);
        region.Base()[usable - 1] = 'x';
        // Going into the steps given ahead gives one more.
        EXPECT_EQ(region.Use(usable + 1), 2 * kStep);
        EXPECT_EQ(region.PreparedBytes(), 2 * kStep + ahead);
        region.GiveBackFrom(kStep + 1);
        EXPECT_EQ(region.Base()[usable - 1], 'x');
        EXPECT_LT(region.PreparedBytes(), 2 * kStep);
    }
}

// A store reserves address space for as many rows as a list can have (tens of GiB). Where the
// address space is limited (ulimit -v), it reserves a small share of it at a time and still takes
// every row, and so does the text arena; what the rest of the program allocates still fits.
TEST(RowStoreDeathTest, StoresTakeRowsWithinALimitedAddressSpace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto fillWithinLimit = [] {
        const size_t mapped = ReadProcessMemory().mappedBytes;
        if (mapped == 0)
            std::exit(2);
        const rlimit limit{mapped + (size_t(512) << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            std::exit(3);
        // Rows for several of the segments such a limit allows (some 16 MiB each).
        constexpr int kRows = 1500000;
        RowStore<std::string> store;
        for (int i = 0; i < kRows; ++i)
            store.push_back("row " + std::to_string(i));
        TextArena arena;
        const std::string text(100000, 't');
        std::vector<const char*> stored;
        for (int i = 0; i < 1000; ++i)
            stored.push_back(arena.Store(text));
        const std::vector<char> allocated(size_t(64) << 20, 'a');
        bool intact = allocated.back() == 'a';
        for (int i : {0, kRows / 3, kRows / 2, kRows - 1})
            intact = intact && store[size_t(i)] == "row " + std::to_string(i);
        for (const char* at : stored)
            intact = intact && std::string_view(at, text.size()) == text;
        // Emptied, the segments take rows again from index 0.
        store.clear();
        store.push_back("again");
        intact = intact && store.size() == 1 && store[0] == "again";
        std::exit(intact ? 0 : 1);
    };
    EXPECT_EXIT(fillWithinLimit(), testing::ExitedWithCode(0), "");
}
