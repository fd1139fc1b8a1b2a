// The report of the loads as a user sees them: each program's times (the spread of the rounds),
// the ratios of the medians, and the verdict on each target.
#include "bench/user_loads.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

// Targets, as ratios measured in the same run.
constexpr double kFasterThanGlogg = 1.3;
constexpr double kFasterThanLnav = 2.0;
constexpr double kNonAsciiOverAscii = 1.3;
constexpr double kMemoryOverGlogg = 1.2;
// Unlike the four above, these two are absolute limits in milliseconds, not ratios. The labels in
// PrintDelayTargets spell out the same numbers as text, as the other labels do for their ratios,
// so a limit and its label have to change together.
constexpr double kFloodMedianMs = 5;
constexpr double kFloodP99Ms = 20;

// Picks one figure out of each run, keeping the order of the rounds. A peer that was not installed
// has no runs and gives an empty vector, which Spread prints as "-" and MedianOr0 turns into 0.
std::vector<double> Of(const std::vector<ProcessLoad>& runs,
                       const std::function<double(const ProcessLoad&)>& figure) {
    std::vector<double> values;
    for (const ProcessLoad& run : runs)
        values.push_back(figure(run));
    return values;
}

double StartToIdle(const ProcessLoad& run) {
    return run.startToIdleSeconds;
}
// Only meaningful for logmon's windows: LoadInGlogg never sets this field, so it stays 0 for
// glogg's runs.
double Reload(const ProcessLoad& run) {
    return run.reloadSeconds;
}
double Mapped(const ProcessLoad& run) {
    return run.mappedSeconds;
}
double ResidentMiB(const ProcessLoad& run) {
    return double(run.memory.nowKiB) / 1024;
}

// "0.123-0.145" (the spread), or "-" where there is nothing.
std::string Spread(const std::vector<double>& values, const char* format = "%.3f") {
    // With no values minmax_element returns the end iterator twice, and reading through it below
    // would be undefined.
    if (values.empty())
        return "-";
    // A single round prints its value on both sides, as in "0.123-0.123".
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char low_[32], high_[32];
    // `format` must take exactly one double; the callers pass "%.3f" for seconds and "%.0f" for
    // MiB.
    std::snprintf(low_, sizeof low_, format, *low);
    std::snprintf(high_, sizeof high_, format, *high);
    return std::string(low_) + "-" + high_;
}

// 0 stands for "not measured". The callers test a peer's median for > 0 before dividing by it, so
// a missing peer ends as ratio 0 in PrintTarget.
double MedianOr0(const std::vector<double>& values) {
    return values.empty() ? 0 : Median(values);
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT MET";
}

// `ratio` is to be at least (or, with `atMost`, at most) `target`; nothing to say without a peer.
void PrintTarget(const std::string& what, double ratio, double target, bool atMost = false) {
    if (ratio <= 0) {
        std::printf("  %-72s  (no peer figure)\n", what.c_str());
        return;
    }
    // The limit itself counts as met in both directions. The verdict uses the unrounded ratio:
    // 1.297 against at least 1.3 prints as 1.30x and still says NOT MET.
    std::printf("  %-72s %6.2fx  %s\n", what.c_str(), ratio,
                Verdict(atMost ? ratio <= target : ratio >= target));
}

void PrintFile(const FileLoads& loads) {
    const UserLoadFile& file = loads.file;
    std::printf("%s: %ld lines, %ld errors, %ld warnings, %d rounds in turn\n", file.name.c_str(),
                file.lines, file.errors, file.warnings, file.rounds);
    std::printf("  %-36s %16s %16s %14s %12s\n", "", "start to idle s", "F5 to idle s", "mapped s",
                "RSS MiB");
    // Only a time is kept for lnav, so its other columns stay blank.
    std::printf("  %-36s %16s %16s %14s %12s\n", "lnav (headless load, to its exit)",
                Spread(loads.lnavSeconds).c_str(), "", "", "");
    std::printf("  %-36s %16s %16s %14s %12s\n", "glogg (start to idle)",
                Spread(Of(loads.glogg, StartToIdle)).c_str(), "",
                Spread(Of(loads.glogg, Mapped)).c_str(),
                Spread(Of(loads.glogg, ResidentMiB), "%.0f").c_str());
    for (const ScriptLoads& script : loads.scripts)
        std::printf("  %-36s %16s %16s %14s %12s\n", ("logmon, " + script.script.name).c_str(),
                    Spread(Of(script.runs, StartToIdle)).c_str(),
                    Spread(Of(script.runs, Reload)).c_str(),
                    Spread(Of(script.runs, Mapped)).c_str(),
                    Spread(Of(script.runs, ResidentMiB), "%.0f").c_str());
    // The file's own counts can stand for every window's here, because LoadInWindow passes each
    // tally to CheckTally, which calls Fail on any difference.
    std::printf("  (each window checked after F5: %ld rows, by their colours %ld errors and %ld "
                "warnings, and its script's side notes)\n\n",
                file.lines, file.errors, file.warnings);
}

// Peer median / logmon median: how many times as fast logmon is.
double TimesAsFast(double peer, const std::vector<double>& logmon) {
    // A peer at 2.6 s against a logmon median of 2.0 s gives 1.3. Without a peer figure the result
    // is 0, which PrintTarget reports as such.
    return peer > 0 ? peer / MedianOr0(logmon) : 0;
}

void PrintSpeedTargets(const FileLoads& loads) {
    // The peers have no reload figure, so their start to idle is the yardstick for logmon's F5 as
    // well as for its start.
    const double glogg = MedianOr0(Of(loads.glogg, StartToIdle));
    const double lnav = MedianOr0(loads.lnavSeconds);
    for (const ScriptLoads& script : loads.scripts) {
        const std::string on = loads.file.name + ", " + script.script.name;
        const std::vector<double> fresh = Of(script.runs, StartToIdle);
        const std::vector<double> reload = Of(script.runs, Reload);
        PrintTarget(on + ": start to idle x glogg (>= 1.3)", TimesAsFast(glogg, fresh),
                    kFasterThanGlogg);
        PrintTarget(on + ": F5 to idle x glogg (>= 1.3)", TimesAsFast(glogg, reload),
                    kFasterThanGlogg);
        PrintTarget(on + ": start to idle x lnav (>= 2)", TimesAsFast(lnav, fresh),
                    kFasterThanLnav);
        PrintTarget(on + ": F5 to idle x lnav (>= 2)", TimesAsFast(lnav, reload), kFasterThanLnav);
    }
}

void PrintNonAsciiTargets(const FileLoads& ascii, const FileLoads& other) {
    // Pairing by index works because TimeUserLoads fills `scripts` in the same order for every
    // file.
    for (size_t i = 0; i < ascii.scripts.size() && i < other.scripts.size(); ++i) {
        const std::string name = ascii.scripts[i].script.name;
        // Here the ratio is a cost, so lower is better: 0.60 s over 0.50 s is 1.2 and meets the
        // target.
        PrintTarget("non-ASCII / ASCII, " + name + ", F5 to idle (<= 1.3)",
                    MedianOr0(Of(other.scripts[i].runs, Reload)) /
                        MedianOr0(Of(ascii.scripts[i].runs, Reload)),
                    kNonAsciiOverAscii, true);
        PrintTarget("non-ASCII / ASCII, " + name + ", start to idle (<= 1.3)",
                    MedianOr0(Of(other.scripts[i].runs, StartToIdle)) /
                        MedianOr0(Of(ascii.scripts[i].runs, StartToIdle)),
                    kNonAsciiOverAscii, true);
    }
}

void PrintMemoryAndStartTargets(const FileLoads& loads) {
    const double gloggMiB = MedianOr0(Of(loads.glogg, ResidentMiB));
    const double gloggMapped = MedianOr0(Of(loads.glogg, Mapped));
    for (const ScriptLoads& script : loads.scripts) {
        const std::string name = script.script.name;
        // Logmon's figure is on top, the reverse of TimesAsFast, hence the upper limit. The test
        // for > 0 avoids dividing by zero when glogg did not run.
        PrintTarget("resident after " + loads.file.name + " / glogg's, " + name + " (<= 1.2)",
                    gloggMiB > 0 ? MedianOr0(Of(script.runs, ResidentMiB)) / gloggMiB : 0,
                    kMemoryOverGlogg, true);
        PrintTarget("start to window mapped / glogg's, " + name + " (<= 1)",
                    gloggMapped > 0 ? MedianOr0(Of(script.runs, Mapped)) / gloggMapped : 0, 1.0,
                    true);
    }
}

void PrintDelays(const std::vector<DelayFigures>& delays) {
    for (const DelayFigures& delay : delays) {
        // The 990 given to Percentile is in thousandths, printed as the 99th.
        std::printf("append -> handleLine, %s: single lines median %.2f ms, 99th %.2f ms; inside "
                    "a flood of %.2f M lines/s median %.2f ms, 99th %.2f ms (%zu lines)\n",
                    delay.script.c_str(), Median(delay.singleMs), Percentile(delay.singleMs, 990),
                    delay.floodLinesPerSecond / 1e6, Median(delay.floodMs),
                    Percentile(delay.floodMs, 990), delay.floodMs.size());
    }
}

void PrintDelayTargets(const std::vector<DelayFigures>& delays) {
    for (const DelayFigures& delay : delays) {
        // Only the flood delays are judged; those of single lines are just printed by PrintDelays.
        const double median = Median(delay.floodMs), p99 = Percentile(delay.floodMs, 990);
        std::printf("  %-72s %6.2fms %s\n",
                    ("flood append -> handleLine median, " + delay.script + " (<= 5 ms)").c_str(),
                    median, Verdict(median <= kFloodMedianMs));
        std::printf("  %-72s %6.2fms %s\n",
                    ("flood append -> handleLine 99th, " + delay.script + " (<= 20 ms)").c_str(),
                    p99, Verdict(p99 <= kFloodP99Ms));
    }
}

} // namespace

void PrintUserLoads(const std::vector<FileLoads>& loads, const std::vector<DelayFigures>& delays,
                    const std::string& loadAtStart, const std::string& loadAtEnd) {
    std::printf("\nLoads as a user sees them: a window in a process of its own, timed by its CPU "
                "(idle: run time up by <= %.0f ms over %.0f ms)\n",
                double(kIdleToleranceNs) / 1e6, kQuietSeconds * 1000);
    std::printf("load average (1, 5, 15 min) at the start %s, at the end %s; %u cores\n\n",
                loadAtStart.c_str(), loadAtEnd.c_str(), std::thread::hardware_concurrency());
    for (const FileLoads& file : loads)
        PrintFile(file);
    PrintDelays(delays);
    std::printf("\nTargets (medians of the rounds, ratios within this run):\n");
    // The second log is the non-ASCII one and has no speed targets against the peers; it is judged
    // against the first log below. Logs from the third on are compared with the peers like the
    // first.
    for (size_t i = 0; i < loads.size(); ++i)
        if (i != 1)
            PrintSpeedTargets(loads[i]);
    if (loads.size() > 1)
        PrintNonAsciiTargets(loads[0], loads[1]);
    // Memory and time to the mapped window are judged on the main log alone.
    if (!loads.empty())
        PrintMemoryAndStartTargets(loads[0]);
    PrintDelayTargets(delays);
}
