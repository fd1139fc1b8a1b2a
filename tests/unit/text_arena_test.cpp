#include "core/text_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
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

// Chunks come from a thread that prepares them ahead: arenas filled on several threads at once
// never share one, and every text reads back as stored.
TEST(TextArenaTest, ArenasFilledAtOnceKeepTheirOwnTexts) {
    // About forty chunks each.
    constexpr size_t kTexts = 40 * TextArena::kChunkBytes / 110;
    std::vector<char> intact(4, false);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < intact.size(); ++t)
        threads.emplace_back([&intact, t] { intact[t] = FillAndCheck(char('a' + t), kTexts); });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < intact.size(); ++t)
        EXPECT_TRUE(intact[t]) << "arena " << t;
}

TEST(TextArenaTest, ClearKeepsOrGivesBackTheChunks) {
    TextArena arena;
    const std::string text(1000, 'x');
    for (size_t i = 0; i < 3 * TextArena::kChunkBytes / text.size(); ++i)
        arena.Store(text);
    const size_t held = arena.CapacityBytes();
    EXPECT_GE(held, 3 * TextArena::kChunkBytes);
    arena.Clear(TextArena::Storage::Keep);
    EXPECT_EQ(arena.CapacityBytes(), held);
    // The kept chunks take the next texts: no more memory.
    for (size_t i = 0; i < 3 * TextArena::kChunkBytes / text.size(); ++i)
        EXPECT_EQ(std::string_view(arena.Store(text), text.size()), text);
    EXPECT_EQ(arena.CapacityBytes(), held);
    arena.Clear(TextArena::Storage::Release);
    EXPECT_EQ(arena.CapacityBytes(), 0u);
}
