#include "bench/overview_cost.h"

#include "bench/bench_support.h"
#include "core/row_overview.h"
#include "core/rows.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The strip's share of the budget that it and the histogram have together (5 % of a load).
constexpr double kCountShareTarget = 0.01;
constexpr double kMarksTargetSeconds = 0.001;
constexpr size_t kPixels = 1000;
constexpr int kRuns = 3;

} // namespace

OverviewCost MeasureOverviewCost(const Rows& rows) {
    OverviewCost cost;
    cost.rows = long(rows.LogRowCount());
    if (cost.rows == 0)
        return cost;
    // The summary is 32 kB: on the heap, as the window's is within its frame.
    auto overview = std::make_unique<RowOverview>();
    // Each row's level found as the window finds it, once for the strip and the histogram.
    RowLevelMemo rowLevels;
    cost.countSeconds = BestTimeOf(kRuns, [&] {
        overview->Clear();
        for (size_t row = 0; row < rows.LogRowCount(); ++row)
            overview->Add(rowLevels.LevelOf(rows.LogRowColours(row)));
    });
    // A power of two, so that picking a row's colours takes no division.
    size_t cachedRows = 1 << 14;
    while (cachedRows > rows.LogRowCount())
        cachedRows /= 2;
    std::vector<RowColours> colours;
    for (size_t row = 0; row < cachedRows; ++row)
        colours.push_back(rows.LogRowColours(row));
    const size_t tenTimes = rows.LogRowCount() * 10;
    const auto start = Clock::now();
    overview->Clear();
    for (size_t row = 0; row < tenTimes; ++row)
        overview->Add(rowLevels.LevelOf(colours[row & (cachedRows - 1)]));
    cost.countTenTimesSeconds = Seconds(Clock::now() - start);

    std::vector<uint32_t> found;
    for (size_t row = 0; row < overview->RowCount(); row += 10)
        found.push_back(uint32_t(row));
    cost.marksSeconds = BestTimeOf(kRuns, [&] {
        const std::vector<PixelLevels> levels = overview->CountLevels(kPixels);
        std::vector<uint8_t> matches(kPixels, 0);
        MarkSortedRows(found, 0, overview->RowCount(), kMatchMark, matches);
    });
    return cost;
}

void PrintOverviewCost(const OverviewCost& cost, double loadSeconds, double tenTimesLoadSeconds) {
    std::printf("\nOverview strip (the summaries the strip beside the log list is drawn from)\n");
    const double share = cost.countSeconds / loadSeconds;
    std::printf("  counting the levels of %ld rows, read back from memory: %.1f ms, %.2f %% of "
                "their reload (%.3f s)\n",
                cost.rows, cost.countSeconds * 1e3, share * 100, loadSeconds);
    // Ten times the lines: against their own load where it was measured, else ten reloads.
    const double tenTimesLoad = tenTimesLoadSeconds > 0 ? tenTimesLoadSeconds : 10 * loadSeconds;
    const double tenTimesShare = cost.countTenTimesSeconds / tenTimesLoad;
    std::printf("  counting %ld rows as they come, in the cache: %.1f ms, %.2f %% of %s (%.3f s)\n",
                cost.rows * 10, cost.countTenTimesSeconds * 1e3, tenTimesShare * 100,
                tenTimesLoadSeconds > 0 ? "reading 10x the lines" : "ten reloads", tenTimesLoad);
    std::printf("  the marks of %zu pixel rows over %ld rows, one in ten found: %.3f ms\n", kPixels,
                cost.rows * 10, cost.marksSeconds * 1e3);
    std::printf("  counting as the rows come <= %.0f %% of the load: %.2f %%  %s\n",
                kCountShareTarget * 100, tenTimesShare * 100,
                tenTimesShare <= kCountShareTarget ? "met" : "NOT MET");
    std::printf("  a paint's marks <= %.0f ms: %.3f ms  %s\n", kMarksTargetSeconds * 1e3,
                cost.marksSeconds * 1e3,
                cost.marksSeconds <= kMarksTargetSeconds ? "met" : "NOT MET");
}
