// The benchmark's report: each figure beside its baseline of the same run, then the targets.
#include "bench/figures.h"
#include "bench/writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

namespace {

// Targets of the program, as the table reports them.
constexpr double kReloadTargetSeconds = 1.0; // for a million lines
// Bytes a row may take beyond its text: after a Reload, and after a burst while following once
// its memory was given back.
constexpr double kRowBytesTarget = 40;
// How much faster than lnav's headless load of the same file a colouring reload is to be.
constexpr double kLnavSpeedupTarget = 1.5;
// Judged against the better delivery rate of the flood and the 500k writer. The verdict also asks
// that the 500k run caught up within kPassTargetMs.
constexpr double kFollowTargetLinesPerSecond = 500000;
// For the single longest delay from an append to its row, so one slow line is enough to miss it.
constexpr double kDelayTargetMs = 150;
// For the median delay to handleLine; the median to the row in the list has its own, wider limit
// below.
constexpr double kLineDelayMedianTargetMs = 5;
constexpr double kRowDelayMedianTargetMs = 20;
// Shared by both delays, to handleLine and to the row: the 99th percentile of each is held to it.
constexpr double kDelay99TargetMs = 50;
// Used twice: for the longest idle pass of the following runs, and for how long the 500k writer's
// run may take to catch up.
constexpr double kPassTargetMs = 200;
constexpr double kFilterTargetSeconds = 1.0; // for a million rows
// Held against the worst ratio among the filters and the regular-expression search, not against
// their average.
constexpr double kGrepRatioTarget = 5;
// The non-ASCII log against the ASCII one of as many lines and bytes.
constexpr double kNonAsciiRatioTarget = 1.3;
// Ten times the lines in at most this many times the time and memory.
constexpr double kManyLinesRatioTarget = 10.5;
// "Clear log" gives back all but this share of what the rows held; a later Reload's peak stays
// within this share of the first reload's growth above it.
constexpr double kClearKeepsShareTarget = 0.10;
// A share of the first reload's peak growth, not of its whole resident size: a growth of 100 MiB
// allows later peaks 2 MiB more.
constexpr double kPeakGrowthShareTarget = 0.02;
// Following at a million lines a second: at most this share of the lines behind when the writer
// stops, and caught up within kFastCatchUpTargetMs.
constexpr double kFastBehindShareTarget = 0.01;
constexpr double kFastCatchUpTargetMs = 100;
// For the worst key press, not the median, both while following with End pressed and while reading
// 10x the lines.
constexpr double kKeyAnswerTargetMs = 100;

// Divides figures held in bytes. Resident sizes and peaks are held in KiB and go through KiBToMiB
// instead; mixing the two puts a figure out by a factor of 1024.
constexpr double kMiB = 1048576.0;

// Callers pass the comparison itself, done on unrounded values, so a figure can print equal to its
// limit and still be NOT MET. A NaN compared with a limit gives false and reads NOT MET too.
const char* Verdict(bool met) {
    return met ? "met" : "NOT MET";
}

// Converts before dividing, so the fraction is kept: 1536 gives 1.5. Differences may be passed as
// well, and a negative one keeps its sign: -512 gives -0.5.
double KiBToMiB(long kib) {
    return double(kib) / 1024;
}

// Gives numbers as text, so that a column can hold either a number or a word such as "-" or "lost"
// under one %s. Text beyond 31 characters would be cut by snprintf, not overflow the buffer.
std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "-" where the baseline was not measured (lnav or glogg not installed).
std::string RatioOrDash(double seconds, double baseline, int decimals = 1) {
    // A baseline of 0 stands for one not measured, and testing it first keeps it out of the
    // division. 3 s against a baseline of 2 s gives "1.5". Callers use c_str() on the returned
    // temporary within the printf call, which is as long as it lives.
    return baseline > 0 ? Fixed(seconds / baseline, decimals) : "-";
}

// A time in milliseconds, or "lost" for a key press the window never had.
std::string MsOrLost(double ms) {
    // An infinite time is the mark of a lost press. It has to be caught before Fixed, which would
    // print it as "inf".
    return std::isinf(ms) ? "lost" : Fixed(ms, 1);
}

// The column widths here have to stay the same as in PrintReadRow, which prints the lines below
// this heading.
void PrintReadHeader(const std::string& title, const FileFigures& file) {
    std::printf("%s: %ld lines, %.1f MB\n", title.c_str(), file.lines, file.megabytes);
    std::printf("  %-46s %8s %11s %7s %8s %9s %7s %8s\n", "", "seconds", "lines/s", "MB/s",
                "x wc -l", "x tail|wc", "x lnav", "x glogg");
}

// The rates come from the whole file's lines and megabytes, so `seconds` has to be the time for
// all of `file`: 1,000,000 lines in 0.5 s print as 2000000 lines/s. The wc and tail times are
// divided by directly and must be above zero; lnav's and glogg's may be 0 and then show "-".
void PrintReadRow(const char* name, double seconds, const FileFigures& file) {
    std::printf("  %-46s %8.3f %11.0f %7.1f %8.1f %9.1f %7s %8s\n", name, seconds,
                double(file.lines) / seconds, file.megabytes / seconds, seconds / file.wc,
                seconds / file.tailWc, RatioOrDash(seconds, file.lnav).c_str(),
                RatioOrDash(seconds, file.glogg.seconds).c_str());
}

// The baselines go through the same row printer as the program's own figures, so each shows 1.0 in
// its own column and its distance from the others in the rest.
void PrintBaselineRows(const FileFigures& file) {
    PrintReadRow("wc -l (baseline)", file.wc, file);
    PrintReadRow("tail -n +1 | wc -l (baseline)", file.tailWc, file);
    // A peer that was not measured has 0 seconds, for which the rates would divide by zero, so its
    // row is left out.
    if (file.lnav > 0)
        PrintReadRow("lnav, headless load and count (peer)", file.lnav, file);
    if (file.glogg.seconds > 0) {
        PrintReadRow("glogg, from its start until indexed (peer)", file.glogg.seconds, file);
        std::printf("    glogg's peak memory (VmHWM, the whole process): %.1f MiB\n",
                    KiBToMiB(file.glogg.peakKiB));
    }
}

// Each row is set against the main log's baselines, f.ascii, whether the script counts or colours
// and whether the log was reloaded or opened.
void PrintMainReading(const Figures& f) {
    PrintReadHeader("Reading the whole log", f.ascii);
    PrintBaselineRows(f.ascii);
    if (f.gloggEmpty.seconds > 0)
        std::printf("    glogg started on an empty log, its start-up alone: %.3f s, %.1f MiB\n",
                    f.gloggEmpty.seconds, KiBToMiB(f.gloggEmpty.peakKiB));
    PrintReadRow("Reload, handleLine counting lines", f.counting.seconds, f.ascii);
    PrintReadRow("Reload, colouring script (first)", f.colouringFirst.seconds, f.ascii);
    // The best of the repeated reloads. The burst is compared with their median instead, from
    // f.againSeconds, so the two figures may differ.
    PrintReadRow("Reload, colouring script (again, best of 3)", f.colouringAgain.seconds, f.ascii);
    PrintReadRow("Reload after Clear log, colouring script", f.clear.reload.seconds, f.ascii);
    PrintReadRow("Open log, colouring script (best of 3)", f.asciiOpen.seconds, f.ascii);
    // Each part is timed in a run of its own, so the two need not add up to the time of a reload.
    std::printf("  parts of a reload, each alone:\n");
    PrintReadRow("  file layer + line assembler, no script", f.splitOnly, f.ascii);
    PrintReadRow("  handleLine calls, no file", f.callsOnly, f.ascii);
    // The loop without log() is taken off first, and the rest is spread over the main log's line
    // count: 0.35 s against 0.05 s over 1,000,000 lines gives 300 ns a row.
    std::printf("  log() from a script loop: %.0f ns per row beyond the loop itself (%.3f s vs "
                "%.3f s)\n",
                (f.loopWithLog - f.loopWithoutLog) / double(f.ascii.lines) * 1e9, f.loopWithLog,
                f.loopWithoutLog);
    // The time outside is the reload's whole time less the sum of its passes: 0.800 s with 0.750 s
    // in passes leaves 50.0 ms.
    std::printf("  idle passes of the first colouring reload: %d, longest %.1f ms, %.1f ms "
                "outside them\n\n",
                f.colouringFirst.passes.count, f.colouringFirst.passes.longest * 1000,
                (f.colouringFirst.seconds - f.colouringFirst.passes.total) * 1000);
}

// Besides its own table, this sets the log against the ASCII one, for the program and for wc, lnav
// and glogg alike, so that a slowdown the other tools share can be told from one of the program's
// own.
void PrintNonAsciiReading(const Figures& f) {
    PrintReadHeader("Reading a log with non-ASCII text in every line", f.utf8);
    PrintBaselineRows(f.utf8);
    PrintReadRow("Open log, colouring script (best of 3)", f.utf8Open.seconds, f.utf8);
    std::printf("  x the main log's Open log, in turn with it: %.2f (%.3f s vs %.3f s); wc -l "
                "x %.2f, lnav x %s, glogg x %s\n\n",
                f.utf8Open.seconds / f.asciiOpen.seconds, f.utf8Open.seconds, f.asciiOpen.seconds,
                f.utf8.wc / f.ascii.wc, RatioOrDash(f.utf8.lnav, f.ascii.lnav, 2).c_str(),
                RatioOrDash(f.utf8.glogg.seconds, f.ascii.glogg.seconds, 2).c_str());
}

// Gives two ratios because the reads ran under different conditions: freshMain was read in a fresh
// process as this file was, while the first reload ran in the benchmark's main run. The first
// ratio is the like-for-like one, and is 1.00 when `large` is freshMain itself.
void PrintLargeReading(const std::string& title, const LargeFileFigures& large, const Figures& f) {
    PrintReadHeader(title, large.file);
    PrintBaselineRows(large.file);
    PrintReadRow("Open log in a fresh process, colouring script", large.open.seconds, large.file);
    std::printf("  x the main log's lines read so: %.2f (%.3f s vs %.3f s), x the first reload "
                "here: %.2f, for %.1fx the lines, %.1fx the bytes; longest idle pass %.1f ms\n\n",
                large.open.seconds / f.freshMain.open.seconds, large.open.seconds,
                f.freshMain.open.seconds, large.open.seconds / f.colouringFirst.seconds,
                double(large.file.lines) / double(f.ascii.lines),
                large.file.megabytes / f.ascii.megabytes, large.open.passes.longest * 1000);
}

void PrintFreshReadings(const Figures& f) {
    // A quick run does no reads in fresh processes, and PrintLargeReading divides by their times,
    // so this has to come before any of the calls below.
    if (f.quick)
        return;
    std::printf("The main log and each large file, read whole by \"Open log\" in a benchmark "
                "process of its own\n");
    // Comes first as the yardstick: the two readings after it are given as multiples of this one.
    PrintLargeReading("Reading a log of as many lines as the main log's", f.freshMain, f);
    PrintLargeReading("Reading 10x the lines", f.manyLines, f);
    PrintLargeReading("Reading long lines", f.longLines, f);
}

// Widths have to match the two heading lines in PrintMemory. The MiB columns are growth over the
// size before the read, text included; the last two columns are bytes a row with the text taken
// off.
void PrintMemoryRow(const char* name, const MemoryFigures& memory) {
    std::printf("  %-42s %9ld %9.1f %9.1f %9.1f %11.1f %9.1f\n", name, memory.rows,
                memory.textBytes / kMiB, memory.PeakGrowthBytes() / kMiB,
                memory.HeldGrowthBytes() / kMiB, memory.PeakBytesPerRow(),
                memory.HeldBytesPerRow());
}

// Shows whether memory grows in step with the rows: with 10.0 times the rows, a growth near 10 is
// linear and one well above it is not. `main` has to be the fresh-process read, so that both start
// from a like process.
void PrintGrowthAgainstFresh(const MemoryFigures& memory, const MemoryFigures& main) {
    std::printf("    x as many lines as the main log's: %.1f rows, peak growth %.2f, held growth "
                "%.2f\n",
                double(memory.rows) / double(main.rows),
                memory.PeakGrowthBytes() / main.PeakGrowthBytes(),
                memory.HeldGrowthBytes() / main.HeldGrowthBytes());
}

// What reading the file costs with no rows at all: the baseline of the rows' own cost.
void PrintWithoutRows(const MemoryFigures& memory, const LargeFileFigures& withRows) {
    // The lines are taken from the file, as the read measured in `memory` made no rows to divide
    // by. `withRows` serves for this count alone.
    const double lines = double(withRows.file.lines);
    std::printf("    the same file through a script that only counts lines, no row: peak +%.1f "
                "MiB, held +%.1f MiB (%.1f and %.1f B a line; both reads the median of three "
                "processes)\n",
                memory.PeakGrowthBytes() / kMiB, memory.HeldGrowthBytes() / kMiB,
                memory.PeakGrowthBytes() / lines, memory.HeldGrowthBytes() / lines);
}

// Prints the table first, then the resident sizes around Clear log, then the peaks. The table's
// rows are growths, while the lines below it give absolute sizes, with the differences beside
// them.
void PrintMemory(const Figures& f) {
    std::printf("Memory of reading a whole file, from the resident size just before (each text "
                "byte counted once)\n");
    std::printf("  %-42s %9s %9s %9s %9s %11s %9s\n", "", "rows", "text MiB", "peak +MiB",
                "held +MiB", "B/row peak", "B/row held");
    std::printf("  %-42s %9s %9s %9s %9s %11s %9s\n", "", "", "", "", "", "beyond text", "beyond");
    PrintMemoryRow("main log, first colouring reload", f.firstReload);
    // These reads ran in fresh processes, which a quick run leaves out; the first reload's row and
    // the lines on Clear log are printed in either case.
    if (!f.quick) {
        PrintMemoryRow("as many lines, Open log in a fresh process", f.freshMain.memory);
        PrintMemoryRow("10x the lines, the same", f.manyLines.memory);
        PrintGrowthAgainstFresh(f.manyLines.memory, f.freshMain.memory);
        PrintMemoryRow("long lines, the same", f.longLines.memory);
        PrintWithoutRows(f.longLinesWithoutRows, f.longLines);
    }
    const ClearFigures& clear = f.clear;
    // Printed beside the kept share, to show the amount that the percentage refers to.
    const double heldMiB = f.firstReload.HeldGrowthBytes() / kMiB;
    std::printf("  resident before the first reload %.1f MiB, once it was over %.1f MiB\n",
                KiBToMiB(f.firstReload.residentBeforeKiB),
                KiBToMiB(f.firstReload.residentAfterKiB));
    // Two differences from one size: what was given back counts down from just before Clear log,
    // what remains counts up from before the first reload. With 100 MiB at first, 300 before Clear
    // log and 110 after it, 190 were given back and 10 remain.
    std::printf("  Clear log after the reloads: resident %.1f -> %.1f MiB, %.1f MiB given back; "
                "%.1f MiB above the level before the first reload (%.0f%% of the %.1f MiB its "
                "rows held)\n",
                KiBToMiB(clear.residentBeforeKiB), KiBToMiB(clear.residentAfterKiB),
                KiBToMiB(clear.residentBeforeKiB - clear.residentAfterKiB),
                KiBToMiB(clear.residentAfterKiB - f.firstReload.residentBeforeKiB),
                100 * f.ClearKeptShare(), heldMiB);
    // The + flag prints the sign either way, so a later peak below the first one's shows as a
    // negative rise.
    std::printf("  peaks: first reload %.1f MiB; the three reloads over its rows %.1f MiB "
                "(%+.1f); the Reload after Clear log %.1f MiB (%+.1f)\n\n",
                KiBToMiB(f.firstReload.peakKiB), KiBToMiB(f.reloadsOverRowsPeakKiB),
                KiBToMiB(f.ReloadsPeakRiseKiB()), KiBToMiB(clear.reloadPeakKiB),
                KiBToMiB(f.ClearReloadPeakRiseKiB()));
}

// Passes are kept in seconds and shown in milliseconds. The grep time is a divisor and must be
// above zero.
void PrintMatchRow(const MatchFigures& match) {
    std::printf("  %-40s %8ld %8.3f %8.3f %7.1f %9.1f\n", match.name.c_str(), match.matches,
                match.seconds, match.grepSeconds, match.seconds / match.grepSeconds,
                match.passes.longest * 1000);
}

// The headings are written out by hand rather than by format widths, so a change to a width in
// PrintMatchRow has to be made in them too.
void PrintMatching(const Figures& f) {
    std::printf(
        "Filtering and searching the rows        matching  seconds  grep -c  x grep  longest\n");
    std::printf("                                                                           pass "
                "(ms)\n");
    for (const MatchFigures& filter : f.filters)
        PrintMatchRow(filter);
    PrintMatchRow(f.regexSearch);
    std::printf("\n");
}

// The ratio is lines delivered a second over lines written a second: 950,000 against 1,000,000
// gives 0.95, so below 1 the rows fell behind the writer. BehindShare is a fraction, made a
// percentage here.
void PrintFollowRow(const char* name, const FollowFigures& follow) {
    std::printf("  %-42s %10.0f %11.0f %6.2f %9ld %7.2f %9.0f %8.1f\n", name,
                follow.WrittenPerSecond(), follow.DeliveredPerSecond(),
                follow.DeliveredPerSecond() / follow.WrittenPerSecond(), follow.BehindAtEnd(),
                100 * follow.BehindShare(), follow.catchUpSeconds * 1000,
                follow.passes.longest * 1000);
}

// Gives the time from the write's start and from its end, but sets only the time after the end
// against the reloads, which have no write of the log in them.
void PrintBurst(const Figures& f) {
    const BurstFigures& burst = f.burst;
    const double againMedian = Median(f.againSeconds);
    std::printf("  burst: the log's %ld lines (%.1f MB) appended in one write of %.0f ms: every "
                "line a row %.3f s after the write's start, %.3f s after its end: %.2fx the "
                "Reload (again, median of 3: %.3f s), %.2fx the first Reload; longest idle pass "
                "%.1f ms\n",
                burst.lines, burst.megabytes, burst.writeSeconds * 1000, burst.rowsSeconds,
                burst.AfterWriteSeconds(), burst.AfterWriteSeconds() / againMedian, againMedian,
                burst.AfterWriteSeconds() / f.colouringFirst.seconds, burst.passes.longest * 1000);
    // The same calculation at two moments: with the resident size once the lines were delivered,
    // and with the smaller or equal size wanted once memory was given back. The latter is the one
    // the target is judged on.
    std::printf("  burst's memory beyond its rows' texts (%.1f MiB): %.1f bytes a row once every "
                "line was a row, %.1f held after the window gave it back %.0f ms later "
                "(the first Reload holds %.1f)\n",
                burst.textBytes / kMiB, burst.BytesPerRowBeyondText(burst.residentDeliveredKiB),
                burst.BytesPerRowBeyondText(burst.residentGivenBackKiB),
                burst.giveBackSeconds * 1000, f.firstReload.HeldBytesPerRow());
}

// Both lists must be sorted in ascending order, which PrintReport does: the longest delay is read
// as the last element. The row delays must not be empty, as back() has no meaning then.
void PrintDelays(const std::vector<double>& lineDelays, const std::vector<double>& rowDelays) {
    std::printf("  delay from an append (%zu lines appended at random moments, %d to %d ms "
                "apart; the fallback wake-up timer ticks every 100 ms):\n",
                rowDelays.size(), DelayProber::kGapMinMs, DelayProber::kGapMaxMs);
    // Percentile takes thousandths: 500 is the median, 900 the 90th percentile and 990 the 99th.
    std::printf("    to handleLine             median %6.2f ms, 99%% %6.2f ms\n",
                Percentile(lineDelays, 500), Percentile(lineDelays, 990));
    std::printf("    to its row in the list    median %6.2f ms, 99%% %6.2f ms, 90%% %.1f ms, "
                "longest %.1f ms\n\n",
                Percentile(rowDelays, 500), Percentile(rowDelays, 990), Percentile(rowDelays, 900),
                rowDelays.back());
}

void PrintFollowing(const Figures& f, const std::vector<double>& lineDelays,
                    const std::vector<double>& rowDelays) {
    std::printf("Following, colouring script                  written/s delivered/s  ratio   "
                "behind at end  catch-up   longest\n");
    // The doubled percent sign prints as one, so the columns after it sit one place further left
    // in the output than they do here.
    std::printf("                                                                            "
                "(lines)     %%      (ms) pass (ms)\n");
    PrintFollowRow("log_writer flood, as fast as it can", f.flood);
    PrintFollowRow("writer thread, 500k lines/s", f.paced);
    PrintFollowRow("writer thread, 1M lines/s", f.fastPaced);
    PrintFollowRow("writer thread, 1M lines/s, End every 0.5 s", f.fastPacedWithKeys);
    PrintBurst(f);
    PrintDelays(lineDelays, rowDelays);
}

// The worst time is set against the median of the idle window, not of the same run, to show what
// the load adds: 12 ms against an idle median of 4 ms prints 3.0. An infinite worst prints "lost"
// and, for the ratio, "-".
void PrintKeyRow(const char* name, const KeyFigures& keys, const KeyFigures& idle) {
    std::printf(
        "  %-42s %7d %8zu %5d %6d %9.1f %9s %9s\n", name, keys.Presses(), keys.answersMs.size(),
        keys.lost, keys.strays, keys.MedianMs(), MsOrLost(keys.WorstMs()).c_str(),
        std::isinf(keys.WorstMs()) ? "-" : Fixed(keys.WorstMs() / idle.MedianMs(), 1).c_str());
}

void PrintKeys(const Figures& f) {
    std::printf("Key presses (End, through the X server; until the frame's key hook has it)\n");
    std::printf("  %-42s %7s %8s %5s %6s %9s %9s %9s\n", "", "presses", "answered", "lost", "stray",
                "median ms", "worst ms", "worst x");
    std::printf("  %-42s %7s %8s %5s %6s %9s %9s %9s\n", "", "", "", "", "", "", "", "idle med.");
    // The idle figures are passed as their own baseline, so the last column here is their worst
    // over their own median.
    PrintKeyRow("window idle, one every 0.2 s (baseline)", f.idleKeys, f.idleKeys);
    PrintKeyRow("following at 1M lines/s, one every 0.5 s", f.followingKeys, f.idleKeys);
    if (!f.quick)
        PrintKeyRow("reading 10x the lines, to the filter field", f.manyLines.keys, f.idleKeys);
    std::printf("\n");
}

// glogg's time runs from its start, which its start-up on an empty log shows beside it: the
// verdict takes the whole time, as a person starting glogg on the file waits for it.
void PrintGloggTarget(const Figures& f) {
    const IdleLoad& glogg = f.ascii.glogg;
    // No time to compare with: the target counts as not met rather than being skipped, and
    // returning here keeps the zero out of the ratio below.
    if (glogg.seconds == 0) {
        std::printf("  reload with colours no slower than glogg's indexing: glogg is not "
                    "installed  NOT MET\n");
        return;
    }
    // The ratio is a speed-up, glogg's time over the reload's: 2.0 s against 0.8 s prints 2.50x.
    // The verdict compares the seconds themselves.
    std::printf("  reload with colours no slower than glogg's indexing: %.2fx as fast (%.3f s vs "
                "%.3f s from glogg's start; %.3f s on an empty log)  %s\n",
                glogg.seconds / f.colouringFirst.seconds, f.colouringFirst.seconds, glogg.seconds,
                f.gloggEmpty.seconds, Verdict(f.colouringFirst.seconds <= glogg.seconds));
}

// Shared by the measured line and the "skipped" line of a quick run, so that the target has one
// wording in both.
constexpr char kLongRowBytes[] =
    "long lines: memory per row beyond its text, less the same read with no rows,";

// What a row takes beyond its text, at the peak of a read and once it was over, against the
// target: `what` names the figure, `more` ends the line.
void PrintRowBytesTarget(const std::string& what, double peakRow, double heldRow,
                         const std::string& more = std::string()) {
    // Both figures have to be within the limit: 39 at the peak but 41 held is NOT MET.
    std::printf("  %s <= %.0f bytes: %.1f at the peak, %.1f held%s  %s\n", what.c_str(),
                kRowBytesTarget, peakRow, heldRow, more.c_str(),
                Verdict(peakRow <= kRowBytesTarget && heldRow <= kRowBytesTarget));
}

// The long lines' target is judged on what the rows themselves take: less what the same read
// takes with no rows. Their hundred thousand rows share the cost of reading a file through the
// engine at all (its heap, the code it pages in, the read-ahead: some 4 to 6 MiB, 40 to 60 B a
// row), which the million rows of the main log spread ten times as thinly.
void PrintLongRowBytesTarget(const MemoryFigures& withRows, const MemoryFigures& withoutRows) {
    // The growth without rows is spread over the row count of the read that had them, since the
    // other read has none: 5 MiB over 100,000 rows is 52.4 bytes a row, which takes a figure of
    // 85.0 down to 32.6.
    const double rows = double(withRows.rows);
    char withCost[64];
    // Keeps the figures before the deduction on the same line, so that the size of what was taken
    // off stays visible.
    std::snprintf(withCost, sizeof withCost, " (%.1f and %.1f not less it)",
                  withRows.PeakBytesPerRow(), withRows.HeldBytesPerRow());
    PrintRowBytesTarget(
        kLongRowBytes, withRows.PeakBytesPerRow() - withoutRows.PeakGrowthBytes() / rows,
        withRows.HeldBytesPerRow() - withoutRows.HeldGrowthBytes() / rows, withCost);
}

// The targets of the main log, which every run measures.
void PrintMainTargets(const Figures& f, const std::vector<double>& lineDelays,
                      const std::vector<double>& rowDelays) {
    // Scales a time to a million lines, on the footing that it grows in step with them: for a log
    // of 2,000,000 lines the factor is 0.5, and a reload of 1.6 s counts as 0.8 s.
    const double perMillion = 1e6 / double(f.ascii.lines);
    const double reloadPerMillion = f.colouringFirst.seconds * perMillion;
    std::printf("  reload of a million lines with colours <= %.1f s: %.3f s  %s\n",
                kReloadTargetSeconds, reloadPerMillion,
                Verdict(reloadPerMillion <= kReloadTargetSeconds));
    // As with glogg, a missing lnav makes the target NOT MET instead of dropping it from the list.
    if (f.ascii.lnav > 0) {
        const double speedup = f.ascii.lnav / f.colouringFirst.seconds;
        std::printf("  reload with colours >= %.1fx as fast as lnav's load: %.2fx (%.3f s vs "
                    "%.3f s)  %s\n",
                    kLnavSpeedupTarget, speedup, f.colouringFirst.seconds, f.ascii.lnav,
                    Verdict(speedup >= kLnavSpeedupTarget));
    } else {
        std::printf("  reload with colours >= %.1fx as fast as lnav's load: lnav is not "
                    "installed  NOT MET\n",
                    kLnavSpeedupTarget);
    }
    PrintGloggTarget(f);
    // The main log's figures are judged as they are, without the deduction made for the long
    // lines.
    PrintRowBytesTarget("memory per row beyond its text", f.firstReload.PeakBytesPerRow(),
                        f.firstReload.HeldBytesPerRow());
    const double utf8Ratio = f.utf8Open.seconds / f.asciiOpen.seconds;
    std::printf("  non-ASCII log read whole <= %.1fx the ASCII one: %.2fx (%.3f s vs %.3f s)  %s\n",
                kNonAsciiRatioTarget, utf8Ratio, f.utf8Open.seconds, f.asciiOpen.seconds,
                Verdict(utf8Ratio <= kNonAsciiRatioTarget));

    const double keptShare = f.ClearKeptShare();
    std::printf("  Clear log gives back all but <= %.0f%% of the rows' memory: %.1f%% kept (%.1f "
                "MiB given back)  %s\n",
                100 * kClearKeepsShareTarget, 100 * keptShare,
                KiBToMiB(f.clear.residentBeforeKiB - f.clear.residentAfterKiB),
                Verdict(keptShare <= kClearKeepsShareTarget));
    // The growth is in bytes and the rises are in KiB, hence the division: 2 % of 100 MiB is 2048
    // KiB.
    const double allowedKiB = kPeakGrowthShareTarget * f.firstReload.PeakGrowthBytes() / 1024;
    // The verdict takes the larger of the two rises, so both have to keep within the allowance; a
    // peak below the first one's is negative and passes.
    const long laterRiseKiB = std::max(f.ReloadsPeakRiseKiB(), f.ClearReloadPeakRiseKiB());
    std::printf("  later Reloads keep the first one's peak (+<= %.1f MiB): %+.1f MiB over the "
                "rows, %+.1f MiB after Clear log  %s\n",
                allowedKiB / 1024, KiBToMiB(f.ReloadsPeakRiseKiB()),
                KiBToMiB(f.ClearReloadPeakRiseKiB()), Verdict(double(laterRiseKiB) <= allowedKiB));

    const double againMedian = Median(f.againSeconds);
    std::printf("  burst of the log's lines while following <= the Reload of them, from the "
                "end of its write: %.3f s vs %.3f s (%.2fx)  %s\n",
                f.burst.AfterWriteSeconds(), againMedian, f.burst.AfterWriteSeconds() / againMedian,
                Verdict(f.burst.AfterWriteSeconds() <= againMedian));

    // Uses the size after the memory was given back, as the target is for what stays held; the
    // size at delivery appears only in the following section.
    const double burstHeld = f.burst.BytesPerRowBeyondText(f.burst.residentGivenBackKiB);
    std::printf("  memory held after a burst while following <= %.0f bytes a row beyond the "
                "text: %.1f (a Reload %.1f)  %s\n",
                kRowBytesTarget, burstHeld, f.firstReload.HeldBytesPerRow(),
                Verdict(burstHeld <= kRowBytesTarget));

    // Either run may supply the rate, as the flood has no pace set for it while the other writer
    // aims at the target's own rate. Keeping up is judged on the paced run alone, so the printed
    // rate and catch-up time may come from different runs.
    const double followRate = std::max(f.flood.DeliveredPerSecond(), f.paced.DeliveredPerSecond());
    const bool keptUp = f.paced.catchUpSeconds * 1000 <= kPassTargetMs;
    std::printf("  following >= %.0f lines/s without falling behind: %.0f lines/s, caught up %.0f "
                "ms after the 500k writer stopped  %s\n",
                kFollowTargetLinesPerSecond, followRate, f.paced.catchUpSeconds * 1000,
                Verdict(followRate >= kFollowTargetLinesPerSecond && keptUp));
    // One rule for both runs at a million lines a second, with and without key presses: few lines
    // behind when the writer stops, and a short catch-up. Either one over its limit fails the run.
    const auto fastFollowMet = [](const FollowFigures& follow) {
        return follow.BehindShare() <= kFastBehindShareTarget &&
               follow.catchUpSeconds * 1000 <= kFastCatchUpTargetMs;
    };
    std::printf("  following 1M lines/s: <= %.0f%% behind when the writer stops, caught up <= %.0f "
                "ms: %.2f%%, %.0f ms  %s\n",
                100 * kFastBehindShareTarget, kFastCatchUpTargetMs, 100 * f.fastPaced.BehindShare(),
                f.fastPaced.catchUpSeconds * 1000, Verdict(fastFollowMet(f.fastPaced)));
    const FollowFigures& withKeys = f.fastPacedWithKeys;
    // A lost press makes the worst time infinite, which no limit admits, so a single lost key
    // fails this target even if the following itself was fast enough.
    std::printf(
        "  the same with End every 0.5 s, every key answered <= %.0f ms: %.2f%%, %.0f ms, "
        "worst key %s ms  %s\n",
        kKeyAnswerTargetMs, 100 * withKeys.BehindShare(), withKeys.catchUpSeconds * 1000,
        MsOrLost(f.followingKeys.WorstMs()).c_str(),
        Verdict(fastFollowMet(withKeys) && f.followingKeys.WorstMs() <= kKeyAnswerTargetMs));

    const double medianLineDelay = Percentile(lineDelays, 500);
    const double p99LineDelay = Percentile(lineDelays, 990);
    const double medianDelay = Percentile(rowDelays, 500);
    const double p99Delay = Percentile(rowDelays, 990);
    std::printf(
        "  appended line to handleLine: median <= %.0f ms, 99%% <= %.0f ms: %.2f ms, "
        "%.2f ms  %s\n",
        kLineDelayMedianTargetMs, kDelay99TargetMs, medianLineDelay, p99LineDelay,
        Verdict(medianLineDelay <= kLineDelayMedianTargetMs && p99LineDelay <= kDelay99TargetMs));
    std::printf("  appended line in the list: median <= %.0f ms, 99%% <= %.0f ms: %.2f ms, "
                "%.2f ms  %s\n",
                kRowDelayMedianTargetMs, kDelay99TargetMs, medianDelay, p99Delay,
                Verdict(medianDelay <= kRowDelayMedianTargetMs && p99Delay <= kDelay99TargetMs));
    std::printf("  appended line in the list <= %.0f ms: longest %.1f ms  %s\n", kDelayTargetMs,
                rowDelays.back(), Verdict(rowDelays.back() <= kDelayTargetMs));
    // Taken over the burst and the four runs of the table; a new following run has to be added to
    // this list to count. The passes are in seconds, so the result is multiplied to milliseconds.
    const double longestPass =
        std::max({f.burst.passes.longest, f.flood.passes.longest, f.paced.passes.longest,
                  f.fastPaced.passes.longest, f.fastPacedWithKeys.passes.longest}) *
        1000;
    std::printf("  idle pass while following <= %.0f ms: longest %.1f ms  %s\n", kPassTargetMs,
                longestPass, Verdict(longestPass <= kPassTargetMs));
    // The search is the starting value for the worst ratio but is left out of the slowest filter:
    // it is held to the grep target and not to the seconds. The filters' times are scaled to a
    // million rows first.
    double slowestFilter = 0, worstRatio = f.regexSearch.seconds / f.regexSearch.grepSeconds;
    for (const MatchFigures& filter : f.filters) {
        slowestFilter = std::max(slowestFilter, filter.seconds * perMillion);
        worstRatio = std::max(worstRatio, filter.seconds / filter.grepSeconds);
    }
    std::printf("  filter of a million rows <= %.1f s: slowest %.3f s  %s\n", kFilterTargetSeconds,
                slowestFilter, Verdict(slowestFilter <= kFilterTargetSeconds));
    std::printf("  filter and regular-expression search <= %.0fx grep -c: worst %.1fx  %s\n",
                kGrepRatioTarget, worstRatio, Verdict(worstRatio <= kGrepRatioTarget));
}

// The targets of the large files; "skipped" where --quick left them out.
void PrintLargeTargets(const Figures& f) {
    const LargeFileFigures& many = f.manyLines;
    // Names each large-file target as skipped, so that a quick run's list does not pass over them
    // in silence, and returns before the ratios, whose figures it did not measure.
    if (f.quick) {
        std::printf("  10x the lines <= %.1fx the time and memory of the main log: skipped "
                    "(--quick)\n",
                    kManyLinesRatioTarget);
        std::printf("  input answered <= %.0f ms while reading 10x the lines: skipped (--quick)\n",
                    kKeyAnswerTargetMs);
        std::printf("  %s <= %.0f bytes: skipped (--quick)\n", kLongRowBytes, kRowBytesTarget);
        return;
    }
    // The fresh-process read of the main log is the base for all three ratios, rather than the
    // first reload, so that both sides start from a new process.
    const MemoryFigures& main = f.freshMain.memory;
    const double timeRatio = many.open.seconds / f.freshMain.open.seconds;
    const double peakRatio = many.memory.PeakGrowthBytes() / main.PeakGrowthBytes();
    const double heldRatio = many.memory.HeldGrowthBytes() / main.HeldGrowthBytes();
    // Time, peak and held memory each have to pass: ratios of 9.80, 10.20 and 10.60 are NOT MET
    // because of the last.
    std::printf("  10x the lines <= %.1fx the time and memory of the main log: time %.2fx, peak "
                "%.2fx, held %.2fx  %s\n",
                kManyLinesRatioTarget, timeRatio, peakRatio, heldRatio,
                Verdict(timeRatio <= kManyLinesRatioTarget && peakRatio <= kManyLinesRatioTarget &&
                        heldRatio <= kManyLinesRatioTarget));
    std::printf("  input answered <= %.0f ms while reading 10x the lines: worst %s ms of %d "
                "presses  %s\n",
                kKeyAnswerTargetMs, MsOrLost(many.keys.WorstMs()).c_str(), many.keys.Presses(),
                Verdict(many.keys.WorstMs() <= kKeyAnswerTargetMs));
    PrintLongRowBytesTarget(f.longLines.memory, f.longLinesWithoutRows);
}

} // namespace

// Prints the figures in sections and then the targets judged on them. It measures nothing itself,
// so `f` has to be filled beforehand, with at least one row delay.
void PrintReport(const Figures& f) {
    // `f` is const and keeps its delays in the order they came, so copies are sorted. The sorted
    // copies are what the sections and the targets below must be given.
    std::vector<double> lineDelays = f.lineDelaysMs;
    std::sort(lineDelays.begin(), lineDelays.end());
    std::vector<double> rowDelays = f.rowDelaysMs;
    std::sort(rowDelays.begin(), rowDelays.end());

    char date[32];
    // std::localtime returns a pointer to storage shared by the process, so its result is used at
    // once and not kept. The date takes 10 characters and fits the buffer easily.
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    // hardware_concurrency is a hint and may be 0 where the number of CPUs cannot be found.
    std::printf("logmon benchmark, %s: %ld lines, %.1f MB, %u CPUs%s\n", date, f.ascii.lines,
                f.ascii.megabytes, std::thread::hardware_concurrency(),
                f.quick ? " (--quick: no large files, no reads in fresh processes)" : "");
    std::printf("load average (1, 5, 15 min) at the start %s, at the end %s\n\n",
                f.loadAtStart.c_str(), f.loadAtEnd.c_str());

    PrintMainReading(f);
    PrintNonAsciiReading(f);
    PrintFreshReadings(f);
    PrintScriptCosts(f.scriptCosts);
    PrintMemory(f);
    PrintMatching(f);
    PrintFollowing(f, lineDelays, rowDelays);
    PrintKeys(f);

    std::printf("Targets\n");
    // Takes the same sorted delays as the section on following, so the percentiles judged here are
    // the ones printed there.
    PrintMainTargets(f, lineDelays, rowDelays);
    PrintScriptCostTargets(f.scriptCosts);
    PrintLargeTargets(f);
}
