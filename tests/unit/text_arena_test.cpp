#include "core/text_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Fills an arena with `count` texts that name `owner` and their place, and reads them all back.
bool FillAndCheck(char owner, size_t count) {
    TextArena arena;
    std::vector<std::string_view> stored;
    for (size_t i = 0; i < count; ++i) {
        const std::string text = std::string(100, owner) + std::to_string(i);
        stored.emplace_back(arena.Store(text), text.size());
    }
    for (size_t i = 0; i < count; ++i)
        if (stored[i] != std::string(100, owner) + std::to_string(i))
            return false;
    return true;
}

} // namespace

// Threads of their own give the arenas' pages their memory ahead: arenas filled on several
// threads at once never share memory, and every text reads back as stored.
TEST(TextArenaTest, ArenasFilledAtOnceKeepTheirOwnTexts) {
    // About forty steps each.
    constexpr size_t kTexts = 40 * PreparedRegion::kStepBytes / 110;
    std::vector<char> intact(4, false);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < intact.size(); ++t)
        threads.emplace_back([&intact, t] { intact[t] = FillAndCheck(char('a' + t), kTexts); });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < intact.size(); ++t)
        EXPECT_TRUE(intact[t]) << "arena " << t;
}

// Texts lie back to back, also across the steps in which the arena takes memory: no room is
// left over between them, whatever their length.
TEST(TextArenaTest, TextsFollowOneAnotherWithNoRoomBetween) {
    for (const size_t length :
         {size_t(1), size_t(10000), size_t(333333), 3 * PreparedRegion::kStepBytes}) {
        SCOPED_TRACE(length);
        TextArena arena;
        const size_t count = std::max<size_t>(3, 5 * PreparedRegion::kStepBytes / length);
        std::vector<const char*> starts;
        for (size_t i = 0; i < count; ++i)
            starts.push_back(arena.Store(std::string(length - 1, char('a' + i % 26)), "\n"));
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) {
                ASSERT_EQ(starts[i], starts[i - 1] + length) << "text " << i;
            }
            ASSERT_EQ(std::string_view(starts[i], length),
                      std::string(length - 1, char('a' + i % 26)) + "\n")
                << "text " << i;
        }
        // The memory taken is the texts', the rest of the last step and what is given ahead.
        EXPECT_LE(arena.CapacityBytes(),
                  count * length + PreparedRegion::kStepBytes + PreparedRegion::kAheadBytes);
    }
}

TEST(TextArenaTest, ClearKeepsOrGivesBackTheMemory) {
    TextArena arena;
    const std::string text(1000, 'x');
    const size_t count = 3 * PreparedRegion::kStepBytes / text.size();
    const char* first = arena.Store(text);
    for (size_t i = 1; i < count; ++i)
        arena.Store(text);
    const size_t held = arena.CapacityBytes();
    EXPECT_GE(held, 3 * PreparedRegion::kStepBytes);
    arena.Clear(TextArena::Storage::Keep);
    EXPECT_EQ(arena.CapacityBytes(), held);
    // The kept memory takes the next texts, from its start: no more memory.
    EXPECT_EQ(arena.Store(text), first);
    for (size_t i = 1; i < count; ++i)
        EXPECT_EQ(std::string_view(arena.Store(text), text.size()), text);
    EXPECT_EQ(arena.CapacityBytes(), held);
    arena.Clear(TextArena::Storage::Release);
    EXPECT_EQ(arena.CapacityBytes(), 0u);
    // And it stores again after giving everything back.
    EXPECT_EQ(std::string_view(arena.Store(text), text.size()), text);
}

// At the end of a load the arena keeps memory for its texts only: not what it was given ahead of
// them, nor what the texts of an earlier, longer load held. Texts stored afterwards go on where
// the last one ended.
TEST(TextArenaTest, GivingBackTheUnusedMemoryKeepsTheTextsAndWhereTheNextGoes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const auto roundUp = [page](size_t bytes) { return (bytes + page - 1) / page * page; };
    TextArena arena;
    const std::string text(1000, 'x');
    const size_t count = 5 * PreparedRegion::kStepBytes / text.size();
    const char* last = nullptr;
    for (size_t i = 0; i < count; ++i)
        last = arena.Store(text);
    ASSERT_GT(arena.CapacityBytes(), roundUp(count * text.size()));
    arena.GiveBackUnused();
    EXPECT_EQ(arena.CapacityBytes(), roundUp(count * text.size()));
    EXPECT_EQ(std::string_view(last, text.size()), text);
    const char* next = arena.Store("after");
    EXPECT_EQ(next, last + text.size());
    EXPECT_EQ(std::string_view(next, 5), "after");

    // A shorter load over the kept memory.
    arena.Clear(TextArena::Storage::Keep);
    const char* first = arena.Store(text);
    arena.Store(text);
    arena.GiveBackUnused();
    EXPECT_EQ(arena.CapacityBytes(), roundUp(2 * text.size()));
    EXPECT_EQ(std::string_view(first, text.size()), text);
    EXPECT_EQ(std::string_view(arena.Store(text), text.size()), text);
}
