/*
 * Times the jump to the next error in two cases: among rows that hold none, so that each row shown
 * has to be looked at, and from the first row with an error close by. The first time is then
 * scaled to ten million rows and held against the target.
 */
#include "bench/seek_cost.h"

#include "ui/main_window.h"
#include "ui/row_views.h"
#include "ui/status_fields.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// A look through ten million rows with no error must not be felt as the window stopping.
constexpr double kTenMillionTargetSeconds = 0.1;
constexpr int kRuns = 3;

// Seconds of the fastest of kRuns seeks. A negative fromRow starts with nothing selected; the
// start is set again before each run, outside the timed part, because a seek that finds a row may
// move it.
double BestSeek(MainWindow& window, long fromRow) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        if (fromRow >= 0)
            window.GoToRow(fromRow);
        else
            window.GetLogView().DeselectAll();
        const auto start = Clock::now();
        window.SeekRow(MainWindow::SeekTarget::Error, SeekDirection::Down);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

SeekCost MeasureSeekCost(MainWindow& window) {
    SeekCost cost;
    LogView& view = window.GetLogView();
    window.SetFilter("ERROR", FilterOptions{{}, true});
    // The far deadline lets the filter get through the rows before they are counted.
    view.ContinueFilter(Clock::now() + std::chrono::hours(1));
    cost.rowsShown = long(view.ShownRowCount());
    cost.noneSeconds = BestSeek(window, -1);
    // The status text shows whether the seek really came up empty; otherwise the time would not
    // stand for a full look.
    const wxString answer = window.GetStatusFields().Text(kPhaseField);
    if (answer != "No error among the rows shown")
        std::printf("seek: the look for an error where there is none said \"%s\"\n",
                    answer.utf8_string().c_str());
    window.SetFilter("", FilterOptions());
    cost.nearSeconds = BestSeek(window, 0);
    return cost;
}

void PrintSeekCost(const SeekCost& cost) {
    std::printf("\nNext error (E)\n");
    const double perRow = cost.rowsShown > 0 ? cost.noneSeconds / double(cost.rowsShown) : 0;
    std::printf("  among %ld rows shown with none: %.1f ms (%.2f ns a row; ten million rows: "
                "%.0f ms)\n",
                cost.rowsShown, cost.noneSeconds * 1e3, perRow * 1e9, perRow * 1e7 * 1e3);
    std::printf("  from the first row to an error a few rows below: %.3f ms\n",
                cost.nearSeconds * 1e3);
    // For example, 10 ms over 2,000,000 rows is 5 ns a row, so 50 ms for ten million, within the
    // target.
    std::printf("  ten million rows with none <= %.0f ms: %.0f ms  %s\n",
                kTenMillionTargetSeconds * 1e3, perRow * 1e7 * 1e3,
                perRow * 1e7 <= kTenMillionTargetSeconds ? "met" : "NOT MET");
}
