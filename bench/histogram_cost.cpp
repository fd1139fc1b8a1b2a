/*
 * Times how long a LogHistogram takes to count the rows of a load and to give the bars for one
 * paint, then prints those times as shares of the load. The rows are counted once straight from
 * the row store and then from small copies of its first rows, which are repeated until the wanted
 * number is reached. Copies with rewritten timestamps show what counting costs when neighbouring
 * rows share less of their time. One histogram serves all the measurements, so each count clears
 * it first and the bars reflect whichever count ran last.
 */
#include "bench/histogram_cost.h"

#include "bench/bench_support.h"

#include "core/rows.h"
#include "core/time_histogram.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// The histogram's share of the budget that it and the overview strip have together (5 % of a
// load).
constexpr double kCountShareTarget = 0.04;
constexpr double kBarsTargetSeconds = 0.001;
// 250 bars, one for every 4 pixels of the strip.
constexpr size_t kStripBars = 1000 / 4;
// 16,384 rows; a load with fewer is copied whole.
constexpr size_t kCachedRows = 1 << 14;
constexpr int kRuns = 3;

// The first rows' labels and colours; with `stepSeconds`, each label's timestamp set that many
// seconds after the row before's.
struct CachedRows {
    // Filled in step, so one index serves both vectors.
    std::vector<std::string> labels;
    std::vector<RowColours> colours;
};

CachedRows CopyFirstRows(const Rows& rows, int stepSeconds = 0) {
    CachedRows copy;
    const size_t count = std::min(rows.LogRowCount(), kCachedRows);
    for (size_t row = 0; row < count; ++row) {
        std::string label(rows.LogRowStoredLabel(row));
        // "2026-12-21 08:15:02.123 ...": the clock of the first line, and the clock of the row.
        if (stepSeconds > 0 && label.size() >= 19) {
            // Row 60 lies one minute after row 0 with a step of 1, and 3,660 seconds after it with
            // a step of 61.
            const std::time_t seconds = std::time_t(1798956000 + int64_t(row) * stepSeconds);
            std::tm local{};
            gmtime_r(&seconds, &local);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
            // Only the 19 characters of date and time are exchanged; fractions of a second and the
            // rest of the label stay. A shorter label is copied as it is.
            label.replace(0, 19, stamp);
        }
        copy.labels.push_back(std::move(label));
        copy.colours.push_back(rows.LogRowColours(row));
    }
    return copy;
}

// Each row's level found as the window finds it, once for the histogram and the overview strip.
void CountCopies(LogHistogram& histogram, const CachedRows& copy, size_t rows) {
    // A new memo for each call, so no run profits from the levels an earlier one found.
    RowLevelMemo levels;
    histogram.Clear();
    for (size_t row = 0, at = 0; row < rows; ++row) {
        histogram.AddRow(uint32_t(row), copy.labels[at], levels.LevelOf(copy.colours[at]));
        // Wraps without a division in the timed loop. With a full copy, row 16,384 takes label 0
        // again, so the timestamps jump back there. The copy must hold at least one row.
        if (++at == copy.labels.size())
            at = 0;
    }
}

} // namespace

HistogramCost MeasureHistogramCost(const Rows& rows) {
    HistogramCost cost;
    cost.rows = long(rows.LogRowCount());
    // Without rows the copies would be empty, and CountCopies reads their first element before it
    // checks the index.
    if (cost.rows == 0)
        return cost;
    auto histogram = std::make_unique<LogHistogram>();
    histogram->SetContext(TimestampContext::Now());
    cost.countSeconds = BestTimeOf(kRuns, [&] {
        RowLevelMemo levels;
        // Each of the three runs has to start empty, or the later ones would add the same rows to
        // the earlier counts.
        histogram->Clear();
        for (size_t row = 0; row < rows.LogRowCount(); ++row)
            histogram->AddRow(uint32_t(row), rows.LogRowStoredLabel(row),
                              levels.LevelOf(rows.LogRowColours(row)));
    });
    // Copied before the clock starts, so that only the counting is timed.
    const CachedRows asTheyCome = CopyFirstRows(rows);
    const auto start = Clock::now();
    CountCopies(*histogram, asTheyCome, rows.LogRowCount() * 10);
    cost.countTenTimesSeconds = Seconds(Clock::now() - start);
    // Has to stay ahead of the next CountCopies, which clears the buckets of the ten times as many
    // rows read here.
    cost.barsSeconds = BestTimeOf(kRuns, [&] { histogram->Histogram().Bars(kStripBars); });
    const CachedRows secondApart = CopyFirstRows(rows, 1);
    cost.secondApartSeconds =
        BestTimeOf(kRuns, [&] { CountCopies(*histogram, secondApart, rows.LogRowCount()); });
    const CachedRows minuteApart = CopyFirstRows(rows, 61);
    cost.minuteApartSeconds =
        BestTimeOf(kRuns, [&] { CountCopies(*histogram, minuteApart, rows.LogRowCount()); });
    return cost;
}

void PrintHistogramCost(const HistogramCost& cost, double loadSeconds, double tenTimesLoadSeconds) {
    std::printf("\nHistogram (the rows over time, from the timestamp each label starts with)\n");
    const double share = cost.countSeconds / loadSeconds;
    std::printf("  counting %ld rows, read back from memory: %.1f ms (%.1f ns a row), %.2f %% of "
                "their reload (%.3f s)\n",
                cost.rows, cost.countSeconds * 1e3, cost.countSeconds * 1e9 / double(cost.rows),
                share * 100, loadSeconds);
    // Where the larger load was not measured, ten times the small one stands in: a load of 0.5 s
    // gives 5 s, and 0.1 s of counting is then 2 %, within the 4 % target.
    const double tenTimesLoad = tenTimesLoadSeconds > 0 ? tenTimesLoadSeconds : 10 * loadSeconds;
    const double tenTimesShare = cost.countTenTimesSeconds / tenTimesLoad;
    std::printf("  counting %ld rows as they come, in the cache: %.1f ms (%.1f ns a row), %.2f %% "
                "of %s (%.3f s)\n",
                cost.rows * 10, cost.countTenTimesSeconds * 1e3,
                cost.countTenTimesSeconds * 1e9 / double(cost.rows * 10), tenTimesShare * 100,
                tenTimesLoadSeconds > 0 ? "reading 10x the lines" : "ten reloads", tenTimesLoad);
    std::printf("  rows a second apart (their seconds read, their minute parsed once): %.1f ns a "
                "row, %.2f %% of the reload\n",
                cost.secondApartSeconds * 1e9 / double(cost.rows),
                cost.secondApartSeconds / loadSeconds * 100);
    std::printf("  rows a minute apart (every one parsed): %.1f ns a row, %.2f %% of the reload\n",
                cost.minuteApartSeconds * 1e9 / double(cost.rows),
                cost.minuteApartSeconds / loadSeconds * 100);
    std::printf("  the bars of a strip of %zu bars: %.3f ms\n", kStripBars, cost.barsSeconds * 1e3);
    // Judged by the count from the cached copy, not by the one read back from memory.
    std::printf("  counting as the rows come <= %.0f %% of the load: %.2f %%  %s\n",
                kCountShareTarget * 100, tenTimesShare * 100,
                tenTimesShare <= kCountShareTarget ? "met" : "NOT MET");
    std::printf("  a paint's bars <= %.0f ms: %.3f ms  %s\n", kBarsTargetSeconds * 1e3,
                cost.barsSeconds * 1e3, cost.barsSeconds <= kBarsTargetSeconds ? "met" : "NOT MET");
}
