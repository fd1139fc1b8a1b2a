// What one run of the benchmark measured, and the settings both its phases and its report use.
#pragma once

#include "bench/bench_support.h"
#include "bench/key_prober.h"
#include "bench/script_cost.h"

#include <algorithm>
#include <string>
#include <vector>

constexpr double kFloodSeconds = 3.0;
constexpr double kPacedSeconds = 3.0;
constexpr double kPacedLinesPerSecond = 500000;
// The paced writers cycle through so many of the main log's first lines.
constexpr long kPacedSourceLines = 100000;
constexpr double kFastPacedSeconds = 4.0;
constexpr double kFastPacedLinesPerSecond = 1000000;
constexpr int kDelayProbes = 200;
// A key press every half second while the window is busy; faster while it is idle, where the
// presses only give the baseline.
constexpr double kKeyIntervalSeconds = 0.5;
constexpr double kIdleKeyIntervalSeconds = 0.2;
constexpr double kIdleKeySeconds = 2.5;
// The large files: so many times the lines of the main log, and long lines of so many bytes,
// one tenth as many as the main log's.
constexpr long kManyLinesFactor = 10;
constexpr long kLongLineBytes = 10000;
constexpr long kLongLinesDivisor = 10;

// Idle passes: how many, and the longest.
struct PassStats {
    int count = 0;
    double longest = 0;
    double total = 0;
    void Add(double seconds) {
        ++count;
        longest = std::max(longest, seconds);
        total += seconds;
    }
};

struct ReloadFigures {
    double seconds = 0;
    PassStats passes;
};

struct FollowFigures {
    long written = 0;
    double writerSeconds = 0;
    long deliveredWhileWriting = 0;
    double secondsWhileWriting = 0;
    double catchUpSeconds = 0;
    PassStats passes;

    double WrittenPerSecond() const { return written / writerSeconds; }
    double DeliveredPerSecond() const { return deliveredWhileWriting / secondsWhileWriting; }
    long BehindAtEnd() const { return written - deliveredWhileWriting; }
    double BehindShare() const { return double(BehindAtEnd()) / double(written); }
};

// The whole content of the log appended in one write while the window follows it.
struct BurstFigures {
    long lines = 0;
    double megabytes = 0;
    double writeSeconds = 0;
    // From the start of the write until every line was a row.
    double rowsSeconds = 0;
    // From the end of the write, when the file held every line, as it does for a Reload; the
    // write itself is the writer's time, one write() of the whole text.
    double AfterWriteSeconds() const { return rowsSeconds - writeSeconds; }
    PassStats passes;
    // Resident memory before the write, once every line was a row, and once the window gave back
    // what the burst no longer holds (seconds after the last row); the burst's rows' texts.
    long residentBeforeKiB = 0;
    long residentDeliveredKiB = 0;
    long residentGivenBackKiB = 0;
    double giveBackSeconds = 0;
    double textBytes = 0;
    double BytesPerRowBeyondText(long residentKiB) const {
        return (double(residentKiB - residentBeforeKiB) * 1024 - textBytes) / double(lines);
    }
};

// A filter or search over the reloaded rows and grep counting the same lines of the file.
struct MatchFigures {
    std::string name;
    double seconds = 0;
    double grepSeconds = 0;
    long matches = 0;
    PassStats passes;
};

// A file the window reads whole, and what the baselines take to read it.
struct FileFigures {
    long lines = 0;
    double megabytes = 0;
    double wc = 0;
    double tailWc = 0;
    // lnav's headless load and count of the same file; 0 where lnav is not installed.
    double lnav = 0;
    // glogg started on the file, until it had indexed it; 0 seconds where glogg is not installed.
    IdleLoad glogg;
};

// What reading a file whole did to the process's memory, from the resident size just before.
struct MemoryFigures {
    long rows = 0;
    // The rows' texts, each stored byte counted once.
    double textBytes = 0;
    long residentBeforeKiB = 0;
    long peakKiB = 0;
    long residentAfterKiB = 0;

    double PeakGrowthBytes() const { return double(peakKiB - residentBeforeKiB) * 1024; }
    double HeldGrowthBytes() const { return double(residentAfterKiB - residentBeforeKiB) * 1024; }
    double PeakBytesPerRow() const { return (PeakGrowthBytes() - textBytes) / double(rows); }
    double HeldBytesPerRow() const { return (HeldGrowthBytes() - textBytes) / double(rows); }
};

// A file read whole by "Open log" in a benchmark process of its own, whose window started on an
// empty log.
struct LargeFileFigures {
    FileFigures file;
    ReloadFigures open;
    MemoryFigures memory;
    // Presses while it was read, where the phase pressed keys.
    KeyFigures keys;
};

// "Clear log" after the reloads, and a Reload after it.
struct ClearFigures {
    long residentBeforeKiB = 0;
    long residentAfterKiB = 0;
    ReloadFigures reload;
    // The peak of the Reload after the Clear, measured from the Clear.
    long reloadPeakKiB = 0;
};

struct Figures {
    // --quick: no fresh process reads the main log or the large files, and their figures stay 0.
    bool quick = false;
    std::string loadAtStart, loadAtEnd;
    FileFigures ascii, utf8;
    // glogg started on an empty log: its start-up, which its time for a file includes.
    IdleLoad gloggEmpty;
    ReloadFigures colouringFirst, colouringAgain, counting;
    // Each of the reloads over the rows of the one before.
    std::vector<double> againSeconds;
    MemoryFigures firstReload;
    // The highest resident size from the end of the first reload to the end of the reloads over
    // its rows.
    long reloadsOverRowsPeakKiB = 0;
    // "Open log" of the non-ASCII file and of the main log, in turn: the best of each.
    ReloadFigures utf8Open, asciiOpen;
    ClearFigures clear;
    // Of what the first reload's rows held, the share still resident after Clear log.
    double ClearKeptShare() const {
        return double(clear.residentAfterKiB - firstReload.residentBeforeKiB) * 1024 /
               firstReload.HeldGrowthBytes();
    }
    // How far the peaks of the reloads over the rows, and of the Reload after Clear log, rose
    // above the first reload's.
    long ReloadsPeakRiseKiB() const { return reloadsOverRowsPeakKiB - firstReload.peakKiB; }
    long ClearReloadPeakRiseKiB() const { return clear.reloadPeakKiB - firstReload.peakKiB; }
    double splitOnly = 0;
    double callsOnly = 0;
    double loopWithoutLog = 0, loopWithLog = 0;
    BurstFigures burst;
    FollowFigures flood, paced, fastPaced, fastPacedWithKeys;
    KeyFigures idleKeys, followingKeys;
    std::vector<MatchFigures> filters;
    MatchFigures regexSearch;
    // For each probe line, from its append: until handleLine had it, until its row was in the list.
    std::vector<double> lineDelaysMs, rowDelaysMs;
    // The main log read as the large files are, for what they are measured against.
    LargeFileFigures freshMain, manyLines, longLines;
    // The long lines through a script that only counts them: what reading costs with no rows.
    MemoryFigures longLinesWithoutRows;
    // The main log and a log of mixed formats through the default script and its baselines.
    std::vector<ScriptCost> scriptCosts;
};

// What a fresh process hands back: its figures on one line, and read back from it.
std::string FormatFreshRead(const LargeFileFigures& figures);
LargeFileFigures ParseFreshRead(const std::string& line);

void PrintReport(const Figures& figures);
