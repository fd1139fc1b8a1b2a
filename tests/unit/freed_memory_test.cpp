// When a burst of lines while following gives its memory back.
#include "core/freed_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

// One call of AfterPass and the answer it must give. The passes of a case share one BurstGiveBack,
// so their order matters: lines counted in one pass can make a later one due.
struct Pass {
    int atMs;
    size_t lines;
    // A pass without lines is idle only when this is true too: in the first case the one at 150 ms
    // is not due, the one at 250 ms is.
    bool caughtUp;
    bool due;
};

} // namespace

TEST(BurstGiveBackTest, ComesAtTheFirstIdlePassAfterABurstAndAtMostOnceAnInterval) {
    // Keep this even: the first case adds two halves, and an odd value would lose a line to
    // integer division and fall short of a burst.
    constexpr size_t kBurst = BurstGiveBack::kBurstLines;
    // Counts from the last give-back, with the bound included: after one at 100 ms, interval + 50
    // is too early and interval + 100 is due.
    const int interval =
        int(std::chrono::duration_cast<milliseconds>(BurstGiveBack::kLeastInterval).count());
    struct Case {
        const char* what;
        bool loadEndsAtStart; // a load's own give-back at 0 ms
        std::vector<Pass> passes;
    } cases[] = {
        {"a burst over passes, then an idle one",
         false,
         {{0, kBurst / 2, false, false},
          {50, kBurst / 2, true, false},
          {150, 0, false, false},
          {250, 0, true, true},
          {350, 0, true, false}}},
        {"fewer lines than a burst",
         false,
         {{0, kBurst - 1, true, false}, {100, 0, true, false}, {10000, 0, true, false}}},
        {"a steady writer: no pass is idle",
         false,
         {{0, kBurst, true, false}, {100, kBurst, true, false}, {20000, 10, true, false}}},
        {"a second burst within the interval waits for its end",
         false,
         {{0, kBurst, true, false},
          {100, 0, true, true},
          {200, kBurst, true, false},
          {300, 0, true, false},
          {interval + 50, 0, true, false},
          {interval + 100, 0, true, true}}},
        {"the lines before a load's give-back are its",
         true,
         {{100, 0, true, false}, {interval + 100, 0, true, false}}},
        {"a burst right after a load's give-back has its own",
         true,
         {{100, kBurst, true, false}, {200, 0, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fixed origin instead of the real clock, so the passes need no waiting.
        const BurstGiveBack::Clock::time_point start;
        BurstGiveBack giveBack;
        if (c.loadEndsAtStart) {
            giveBack.AfterPass(kBurst, false, start);
            giveBack.ForgetLines();
        }
        for (const Pass& pass : c.passes) {
            SCOPED_TRACE(pass.atMs);
            EXPECT_EQ(
                giveBack.AfterPass(pass.lines, pass.caughtUp, start + milliseconds(pass.atMs)),
                pass.due);
        }
    }
}
