// How fast the real window reads, colours and follows a log, and what memory it takes, measured
// in one run against `wc -l`, `tail -n +1 | wc -l`, lnav and glogg on the same files: the machine
// is shared, so every figure stands beside a baseline taken in the same run.
//
//   logmon_bench [--quick] [LINES]   (default 1000000; needs an X display: `make bench` gives
//                                    it one; --quick leaves out the reads in fresh processes:
//                                    the two large files and a log like the main one)
//   logmon_bench --script-costs [LINES]
//                                    only the default script's cost beside its baselines
//   logmon_bench --many-files [LINES]
//                                    only the delay to handleLine for one file and for 100
//                                    files followed through a pattern
//   logmon_bench --user-loads [--quick] [LINES]
//                                    only the loads as a user sees them (see User loads) and
//                                    the delays to handleLine of a user's scripts
//   logmon_bench --user-load FILE SCRIPT TALLY
//                                    what the benchmark starts for each of those: a window on
//                                    FILE through SCRIPT, made as logmon makes it, which writes
//                                    its rows' tally to TALLY on SIGUSR1
//   logmon_bench --journal [LINES]   only the journal: a folder of LINES entries read whole
//                                    beside journalctl, and the delay of a collected entry
//   logmon_bench --read-whole FILE LINES [--keys] [--counting]
//                                    what the benchmark starts for each large file: opens FILE,
//                                    checks its rows (with --counting: that a script that only
//                                    counts lines had them all), prints the figures on one line
//
// log_writer (next to this program) writes a log of LINES realistic lines of about 120 bytes, and
// the same lines with non-ASCII text in each. The window is made as the program makes it, on that
// log and a script that colours every row by its level and adds a side note for each error. Only
// the toolkit's event loop drives it: the window's own idle passes and timers read and deliver
// every line. The benchmark looks at the window after each idle pass, which it also times, and
// never runs a pass itself.
//
//   Reload      "Reload log" reads the whole file through the colouring script: first into fresh
//               memory, which also gives the peak memory and what a row costs beyond its text,
//               then three times more over the rows of the one before (the best is shown), then
//               through a handleLine that only counts lines.
//   Non-ASCII   "Open log" of the non-ASCII file and of the main log in turn, three times each.
//   Clear       "Clear log": the memory it gives back, and the peak of a Reload after it.
//   Parts       what a reload is made of, each alone: the file layer and the line assembler with
//               no script, handleLine calls with no file, and `log` called from a script loop.
//   Scripts     "Open log" of the main log and of a log of mixed formats (log_writer fill-mixed)
//               through the default script, a script that only calls log(text) and a user's
//               regular-expression script, in turn; the default script's cost against log(text).
//   Filter      the log filter over the million reloaded rows, in each of its modes, from setting
//               it until the list shows its last match (over idle passes of about 20 ms), and a
//               search with a regular expression; each against grep counting the same lines.
//   Burst       the log's whole content appended in one write while the window follows it: the
//               time until every line is a row, from the end of the write (when the file holds
//               them all, as it does for a Reload), against the Reload of the same lines.
//   Following   log_writer flood appends as fast as it can for a few seconds, then a writer thread
//               appends at a steady 500k and 1M lines per second: what the window delivered
//               against what was written, how far behind it was when the writer stopped, and how
//               long it took to catch up. The 1M run again with a key pressed every half second.
//   Keys        the End key pressed through the X server from a thread of its own (as a person
//               at the keyboard presses it, whatever the window is busy with): the time until the
//               window's key handler has it, while idle (the baseline), while following, and while
//               the window reads the file of 10x the lines.
//   Delay       single lines appended at random moments while the window is idle: the time until
//               the script's handleLine is called with the line, and until its row is in the list
//               after the idle pass.
//   Many files  100 files in one folder, followed by a new window through the pattern "DIR/*.log",
//               appended to at once at 10k lines/s each (a writer thread per 5 files), each line
//               carrying the steady clock's time of its write: the delay from the write until
//               handleLine has the line (median, 99%), beside the one file's delay above, and
//               every line had once, in order, in each file.
//   Journal     (where systemd-journal-remote is installed) a folder of as many entries as the
//               log has lines, of three machines, written by systemd-journal-remote from the
//               export format: a new window on --journal-dir DIR, Reloaded through a script that
//               logs every entry and through one that only counts them, beside `journalctl
//               --directory DIR -q -o short-iso | wc -l`; then entries sent one at a time at
//               random moments through systemd-journal-upload to a systemd-journal-remote on
//               loopback, whose folder a new window follows: the delay from the hand-over to the
//               uploader until handleLine has the entry, beside `journalctl -f` on the same
//               folder in the same run.
//   Idle pass   the longest idle pass of the reload and of the following: the longest time the
//               window gives no answer to input.
//   Overview    what the overview strip's summaries cost: counting the levels of the reloaded
//               rows one at a time, and of ten times as many, beside the loads of as many lines,
//               and the marks a paint of the strip reads.
//   Histogram   what the histogram's counting costs: the reloaded rows counted one at a time, and
//               ten times as many as they come, beside the loads of as many lines; rows a
//               second apart and a minute apart (each one parsed); the bars a paint reads.
//   User loads  the main log, its non-ASCII twin and (left out with --quick) 10x the lines, each
//               read by a window in a process of its own through the default script, the demo
//               script, a user's regex script and the cheap colouring script above: from the
//               process's start and from F5 until its CPU is idle with the rows painted, beside
//               glogg (start to idle) and lnav's headless load, in turn; every window's rows
//               checked. The delays to handleLine of the user's scripts, for single lines and
//               inside a flood of 1M lines/s.
//   Large files (left out with --quick) 10x the lines, and a tenth of the lines at 10 kB each,
//               each read by "Open log" in a benchmark process of its own, whose heap has held
//               no rows (the heap of one that has keeps their memory resident), beside a log of
//               the main log's lines read the same way: time against the baselines and that log,
//               and memory per row beyond its text. The process presses keys while it reads
//               10x the lines.
#include "app/app.h"
#include "bench/bench_support.h"
#include "bench/figures.h"
#include "bench/histogram_cost.h"
#include "bench/journal_cost.h"
#include "bench/key_prober.h"
#include "bench/many_files.h"
#include "bench/overview_cost.h"
#include "bench/seek_cost.h"
#include "bench/soak.h"
#include "bench/user_loads.h"
#include "bench/writers.h"
#include "core/line_assembler.h"
#include "core/paths.h"
#include "core/process_memory.h"
#include "core/tail_file.h"
#include "core/user_files.h"
#include "script/script_context.h"
#include "script/script_host.h"
#include "ui/main_window.h"
#include "ui/row_views.h"
#include "ui/search_page.h"

#include <X11/keysym.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/imagxpm.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Colours by level, as a user's script would, and a side note for each error. The level stands at
// a fixed place after the time stamp: "2026-12-21 08:15:02.123 ERROR [billing] ...".
const char kColouringScript[] = R"js(
var colours = {
    E: ["#ffffff", "#a01010"],
    W: ["#ffd24a", "#3a2c00"],
    I: ["#d8f0d8", "#000000"],
    D: ["#7f8fa6", "#000000"]
};
var plain = ["#c0c0c0", "#000000"];
function getColumns() { return [["Time", 175], ["Level", 50], ["Message", 500]]; }
function handleLine(row, text) {
    var level = text.charAt(24);
    var c = colours[level] || plain;
    var index = log(text, c[0], c[1]);
    if (level === "E")
        sidenote(index, [text.substr(0, 23), "ERROR", text.substr(30)], "#800000");
}
)js";

// For the delay probes: the colouring script, with handleLine first telling the benchmark that it
// has the line (benchLineSeen, see BenchApp::InstallLineClock).
const char kNotingScript[] = R"js(
var colourLine = handleLine;
handleLine = function (row, text) {
    benchLineSeen(text);
    colourLine(row, text);
};
)js";

const char kCountingScript[] = "var lines = 0;\n"
                               "function handleLine(row, text) { ++lines; }\n";

// What a fresh process that makes no rows runs: a window's first script gives its columns.
const char kCountingStartScript[] =
    "function getColumns() { return [[\"Time\", 175], [\"Level\", 50], [\"Message\", 500]]; }\n";

// Loops in the script itself, so that what `log` costs can be told from what a call costs.
const char kLogLoops[] = R"js(
function benchLine(i) {
    return "2026-12-21 08:15:" + (10 + i % 50) + "." + (100 + i % 900) + " INFO  [billing-" +
        (i % 7) + "] payment accepted for order " + (1000000 + i) + " customer " + (i % 9973) +
        " amount 12.50 EUR gateway=adyen";
}
var benchSink;
function sink(text, colour, background) { benchSink = text; }
function loopWithoutLog(n) {
    for (var i = 0; i < n; ++i) { var c = colours.I; sink(benchLine(i), c[0], c[1]); }
}
function loopWithLog(n) {
    for (var i = 0; i < n; ++i) { var c = colours.I; log(benchLine(i), c[0], c[1]); }
}
)js";

// The benchmark's files; removed however the benchmark ends, a failure included: its large
// files take gigabytes.
std::filesystem::path g_benchDir;

void RemoveBenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(g_benchDir, ignored);
}

std::filesystem::path ExecutableFolder() {
    return std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string())
        .parent_path();
}

// log_writer, next to this program: the benchmark's source of log lines.
std::string LogWriterPath() {
    return (ExecutableFolder() / "log_writer").string();
}

// Runs log_writer with these arguments, for a file it fills.
void RunLogWriter(const std::string& arguments) {
    std::string ignored;
    RunTimed(LogWriterPath() + " " + arguments + " && echo ok", ignored);
}

// Keeps the faster of two measurements of the same thing (a ReloadFigures, an IdleLoad), with all
// its figures; a best of 0 seconds is none yet.
template <typename Measured> void KeepFaster(Measured& best, const Measured& candidate) {
    if (best.seconds == 0 || candidate.seconds < best.seconds)
        best = candidate;
}

// How long glogg's CPU has to stand still before its load counts as done: longer than any pause
// of its indexing, which reads and counts without waiting for anything.
constexpr double kGloggIdleSeconds = 0.5;

// glogg on `path`, from its start until it had indexed the file and its CPU went idle. It starts
// in a HOME of its own, made for this run in the benchmark's folder, so that it restores no
// earlier session and asks nothing; -m keeps it from handing the file to another glogg, -n from
// loading a session.
IdleLoad GloggLoad(const std::string& path) {
    std::string dir = (g_benchDir / "glogg-XXXXXX").string();
    // mkdtemp's folder is private (0700), as Qt wants XDG_RUNTIME_DIR to be.
    if (!mkdtemp(dir.data()))
        Fail("no folder for glogg's HOME");
    const IdleLoad load =
        TimeUntilIdle({"/usr/bin/env", "HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/.config",
                       "XDG_RUNTIME_DIR=" + dir, "glogg", "-m", "-n", path},
                      kGloggIdleSeconds, 300);
    std::filesystem::remove_all(dir);
    return load;
}

IdleLoad BestGloggLoad(int runs, const std::string& path) {
    IdleLoad best;
    for (int i = 0; i < runs; ++i)
        KeepFaster(best, GloggLoad(path));
    return best;
}

// The peers run at most twice: on a large file one run takes seconds.
constexpr int kPeerRuns = 2;

// Reads of the long lines, with rows and without, whose memory is taken as the median.
constexpr int kMemoryReads = 3;

// The median growth at the peak and the median growth held, each on its own.
MemoryFigures MedianMemory(const std::vector<MemoryFigures>& reads) {
    std::vector<double> peaks, helds;
    for (const MemoryFigures& read : reads) {
        peaks.push_back(double(read.peakKiB - read.residentBeforeKiB));
        helds.push_back(double(read.residentAfterKiB - read.residentBeforeKiB));
    }
    MemoryFigures median = reads.front();
    median.peakKiB = median.residentBeforeKiB + long(Median(peaks));
    median.residentAfterKiB = median.residentBeforeKiB + long(Median(helds));
    return median;
}

// The baselines on a file of `lines` lines: `runs` of each, the best kept.
FileFigures MeasureBaselines(const std::string& path, long lines, int runs) {
    FileFigures file;
    file.lines = lines;
    file.megabytes = double(std::filesystem::file_size(path)) / 1e6;
    file.wc = BestOf(runs, "wc -l < " + path, lines);
    file.tailWc = BestOf(runs, "tail -n +1 " + path + " | wc -l", lines);
    if (IsInstalled("lnav"))
        file.lnav =
            BestOf(std::min(runs, kPeerRuns),
                   "lnav -n -c ';SELECT count(*) FROM all_logs' " + path + " | tail -n 1", lines);
    if (IsInstalled("glogg"))
        file.glogg = BestGloggLoad(std::min(runs, kPeerRuns), path);
    return file;
}

// The bytes of the rows' texts, each stored byte once: a full text that begins with its label
// holds the label.
double RowTextBytes(const Rows& rows) {
    double bytes = 0;
    for (size_t i = 0; i < rows.LogRowCount(); ++i) {
        const LogRowView row = rows.LogRowAt(i);
        const bool sharesLabel = row.fullText && row.fullText->data() == row.label.data();
        bytes += double(sharesLabel ? 0 : row.label.size());
        bytes += double(row.fullText ? row.fullText->size() : 0);
    }
    for (size_t i = 0; i < rows.SidenoteRowCount(); ++i) {
        const SidenoteCells cells = rows.SidenoteRowAt(i).cells;
        for (size_t cell = 0; cell < cells.size(); ++cell)
            bytes += double(cells[cell].size());
    }
    return bytes;
}

// The rows from `firstRow` on are the lines of a file of `lines` lines, byte for byte: its first,
// middle and last lines are checked.
void CheckRowsAreLines(const Rows& rows, size_t firstRow, const std::string& path, long lines) {
    const std::vector<long> indices = {0, lines / 2, lines - 1};
    const std::vector<std::string> expected = LinesAt(path, indices);
    for (size_t i = 0; i < indices.size(); ++i) {
        const size_t row = firstRow + size_t(indices[i]);
        if (!rows.HasLogRow(long(row)) || rows.LogRowCopyText(row) != expected[i])
            Fail("row " + std::to_string(row) + " is not line " + std::to_string(indices[i]) +
                 " of " + path);
    }
}

// The non-ASCII log is what it is meant to be: `lines` lines of valid UTF-8, each with two- and
// three-byte sequences.
void CheckEveryLineMixesUtf8(const std::string& path, long lines) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    long count = 0;
    for (; std::getline(in, line); ++count) {
        const auto leadsOf = [&line](unsigned char mask, unsigned char lead) {
            return std::count_if(line.begin(), line.end(), [=](char c) {
                return (static_cast<unsigned char>(c) & mask) == lead;
            });
        };
        if (!IsValidUtf8(line) || leadsOf(0xe0, 0xc0) == 0 || leadsOf(0xf0, 0xe0) == 0)
            Fail("line " + std::to_string(count) + " of " + path +
                 " is not UTF-8 with two- and three-byte sequences: " + line);
    }
    if (count != lines)
        Fail(path + " has " + std::to_string(count) + " lines");
}

// Compiles and runs `code` in the window's script context; the time it took.
double RunInWindow(MainWindow& window, const std::string& code) {
    ScriptScope scope(window.GetScript().Context());
    v8::TryCatch tryCatch(scope.Isolate());
    const auto start = Clock::now();
    v8::Local<v8::Script> script;
    if (!v8::Script::Compile(scope.Context(), ToV8String(scope.Isolate(), code)).ToLocal(&script) ||
        script->Run(scope.Context()).IsEmpty()) {
        std::string error;
        ToUtf8(scope.Isolate(), tryCatch.Exception(), error);
        Fail("script failed: " + error);
    }
    return Seconds(Clock::now() - start);
}

// The file layer and the line assembler on the whole file, with nothing done per line.
double SplitOnly(const std::string& path, long expectedLines) {
    const auto start = Clock::now();
    TailFile file;
    if (!file.Open(path))
        Fail("could not open " + path);
    std::vector<char> buffer(500000);
    LineAssembler assembler;
    long lines = 0;
    long long count;
    while ((count = file.Read(buffer.data(), buffer.size())) > 0)
        assembler.Feed(buffer.data(), size_t(count), [&lines](std::string_view) { ++lines; });
    if (lines != expectedLines)
        Fail("the assembler cut " + std::to_string(lines) + " lines");
    return Seconds(Clock::now() - start);
}

class BenchApp : public wxApp {
public:
    // Before the toolkit starts, as logmon's main does.
    BenchApp() { PrepareToolkit(); }
    bool OnInit() override;
    int OnRun() override;
    bool ProcessIdle() override;

private:
    bool ParseArguments();
    // The commands and keys the benchmark waits for, hooked on the window, which is then shown.
    void HookAndShowWindow();
    // Runs the toolkit's event loop until `done` holds after an idle pass.
    void RunUntil(const std::function<bool()>& done, double timeoutSeconds, const char* what);
    void WaitForPasses(int passes);
    void RunFor(double seconds);

    // Reading whole files. `expectedRows` < 0: any number of rows.
    ReloadFigures ReadWhole(const std::function<void()>& command, long expectedRows);
    ReloadFigures Reload(long expectedRows);
    ReloadFigures Open(const std::string& path, long expectedRows);
    // The memory that `read` takes, from the resident size before it, and the rows it leaves.
    MemoryFigures MeasureMemory(const std::function<void()>& read);
    void OnCommandSeen(wxCommandEvent& event);
    // "Clear log", as its tool sends it.
    void ClearLog();
    void MeasureReloads();
    void CompareNonAscii();
    void ClearAndReload();
    void MeasureParts();
    // The default script, a log(text) script and a user's regex script on the main log and on
    // a log of mixed formats, each file read by "Open log"; the main log is followed after.
    void MeasureScriptCosts();
    ScriptCost MeasureScriptCost(const std::string& name, const std::string& path,
                                 const std::string& defaultScript);
    // Fails unless the counting script counted every line of the log.
    void CheckLinesCounted();
    // The main log and the large files, each read whole by a benchmark process of its own.
    void MeasureFreshReads();
    // A file of `lines` lines that log_writer fills (`log_writer MODE PATH COUNT...`), read in a
    // fresh process; deleted afterwards. A file whose size is known (`bytes`, not 0) is checked
    // before it is read. With `withoutRows`, it is also read through a script that only counts
    // its lines, and what that did to memory goes there.
    LargeFileFigures ReadLargeFile(const std::string& name, const std::string& writerMode,
                                   const std::string& writerCounts, long lines, bool pressKeys,
                                   uintmax_t bytes = 0, MemoryFigures* withoutRows = nullptr);
    // In a new benchmark process, which opens `path` and prints its figures: the memory that
    // reading the file takes shows only in a process that has not held rows before, since the
    // heap of one that has keeps the memory they gave back.
    // `options`: --keys, --counting (of RunFreshRead).
    LargeFileFigures ReadInFreshProcess(const std::string& path, long lines,
                                        const std::vector<std::string>& options);
    // What such a process does, given --read-whole: its figures go to the standard output.
    void RunFreshRead();

    void SwitchScript(const std::string& text);
    // The burst, the flood and the paced writers, and the keys while idle between them.
    void MeasureFollowing();
    // Appends `text`, the lines the main log was filled with, in one write.
    BurstFigures AppendBurst(const std::string& text);
    // Follows what a writer appends (a Writer made of `writerArguments`, which writes for about
    // `writerSeconds`) until it has stopped and the window has a row of each line it wrote. With
    // `keys`, the End key is pressed while the writer writes, and its figures go there.
    template <typename Writer, typename... WriterArguments>
    FollowFigures Follow(const std::string& writerName, double writerSeconds, KeyFigures* keys,
                         const WriterArguments&... writerArguments);
    FollowFigures FollowFlood();
    FollowFigures FollowPaced(const std::string& source, double linesPerSecond, double seconds,
                              KeyFigures* keys = nullptr);

    // Key presses: `keyboardTo` gets the keyboard, a prober presses End, the frame's key hook
    // tells the prober when the window has a press.
    void StartKeys(KeyProber& prober, double intervalSeconds, wxWindow* keyboardTo);
    KeyFigures FinishKeys(KeyProber& prober);
    KeyFigures ProbeKeysWhileIdle();
    void OnCharHook(wxKeyEvent& event);

    void InstallLineClock();
    static void OnLineSeen(const v8::FunctionCallbackInfo<v8::Value>& info);
    void MeasureDelays(const std::string& script = kColouringScript);
    // The loads of the user's scripts in processes of their own, and their delays.
    void MeasureUserLoads();
    std::vector<UserScript> WriteUserScripts();
    // From the append of each line of a writer at 1M lines/s into the file `name` until
    // handleLine had it, through `script`.
    void MeasureFloodDelays(DelayFigures& delays, const std::string& script,
                            const std::string& name);
    // Given --user-load: this process is a window of those loads.
    bool StartUserLoadWindow();
    // Closes the window and opens one on the pattern of the many files (it is the window from
    // then on).
    void MeasureManyFiles();
    // Closes the window and opens one on `names`, the window from then on, once it follows them.
    void OpenWindowOn(const std::vector<SourceName>& names, const char* what);
    // A folder of journal files read whole, and a collector's entries followed.
    void MeasureJournal();
    void MeasureJournalDelays();
    // Follows the soak's writer for m_soakMinutes with --keep-rows kSoakKeepRows: every line
    // had once and in order, the resident memory sampled every kSoakSampleSeconds.
    void MeasureSoak();
    // Writers append to each of `paths` (files the window follows) at `linesPerSecondEach`.
    ManyFilesFigures FollowManyFiles(const std::vector<std::string>& paths,
                                     double linesPerSecondEach);
    void MeasureFilters();
    // The rows of `grep`'s count, in the best of three, and the time the window took for them.
    MatchFigures TimeFilter(const std::string& name, const std::string& text,
                            const FilterOptions& options, const std::string& grep);
    MatchFigures TimeRegexSearch(const std::string& expression, const std::string& grep);
    long GrepCount(const std::string& grep, MatchFigures& figures) const;

    MainWindow* m_window = nullptr;
    std::filesystem::path m_dir;
    std::string m_logPath;
    std::string m_utf8Path;
    // The log a fresh process's window starts on, before it opens the file it measures.
    std::string m_emptyPath;
    long m_lines = 1000000;
    // Given --read-whole: the file this process reads whole, and whether it presses keys.
    std::string m_freshReadPath;
    bool m_freshReadKeys = false;
    // Given --counting as well: its script only counts the lines, and makes no row.
    bool m_freshReadCounting = false;
    // Given --user-load: the file, the script and the tally's path of the window; given
    // --user-loads, only those loads are measured.
    std::string m_userLoadPath, m_userLoadScript, m_userLoadTally;
    bool m_userLoadsOnly = false;
    long m_reloadsSeen = 0;
    std::vector<FileLoads> m_userLoads;
    std::vector<DelayFigures> m_userDelays;
    // Given --script-costs: only the scripts' costs are measured and reported.
    bool m_scriptCostsOnly = false;
    // Given --many-files: only the delays to handleLine, for one file and for many.
    bool m_manyFilesOnly = false;
    // Given --journal: only the journal.
    bool m_journalOnly = false;
    JournalFigures m_journal;
    ManyFilesFigures m_manyFiles;
    // One of those files alone, at the lines per second of them all.
    ManyFilesFigures m_oneOfManyFiles;
    // What handleLine had of the many files' lines, while they are measured.
    ManyFilesTally* m_manyTally = nullptr;
    // The soak's length (0: none), whether it alone is run, what handleLine had of its lines
    // while it runs, and its figures.
    double m_soakMinutes = -1;
    bool m_soakOnly = false;
    SoakTally* m_soakTally = nullptr;
    SoakFigures m_soak;
    Figures m_figures;

    wxEventLoopBase* m_loop = nullptr;
    std::function<bool()> m_done;
    Clock::time_point m_deadline;
    const char* m_waitingFor = "";
    PassStats m_passes;
    Clock::time_point m_lastPassEnd;
    bool m_commandSeen = false;
    KeyProber* m_keyProber = nullptr;
    // When handleLine was called with each probe line; the clock's zero until it was.
    std::vector<Clock::time_point> m_lineSeenAt;
};

bool BenchApp::ParseArguments() {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i].utf8_string();
        if (argument == "--quick")
            m_figures.quick = true;
        else if (argument == "--read-whole" && i + 1 < argc)
            m_freshReadPath = argv[++i].utf8_string();
        else if (argument == "--user-load" && i + 3 < argc) {
            m_userLoadPath = argv[++i].utf8_string();
            m_userLoadScript = argv[++i].utf8_string();
            m_userLoadTally = argv[++i].utf8_string();
        } else if (argument == "--user-loads")
            m_userLoadsOnly = true;
        else if (argument == "--script-costs")
            m_scriptCostsOnly = true;
        else if (argument == "--many-files")
            m_manyFilesOnly = true;
        else if (argument == "--journal")
            m_journalOnly = true;
        else if (argument == "--keys")
            m_freshReadKeys = true;
        else if (argument == "--counting")
            m_freshReadCounting = true;
        else if (argument == "--soak")
            m_soakOnly = true;
        else if (argument == "--soak-minutes" && i + 1 < argc &&
                 (m_soakMinutes = std::atof(argv[++i].utf8_string().c_str())) >= 0)
            continue;
        else if ((m_lines = std::atol(argument.c_str())) <= 0) {
            std::fprintf(stderr, "usage: logmon_bench [--quick | --script-costs | --many-files | "
                                 "--user-loads | --journal | --soak] [--soak-minutes M] [LINES]\n");
            return false;
        }
    }
    if (m_soakMinutes < 0)
        m_soakMinutes = m_figures.quick ? kQuickSoakMinutes : kSoakMinutes;
    return true;
}

bool BenchApp::OnInit() {
    if (!ParseArguments())
        return false;
    m_figures.loadAtStart = LoadAverage();
    wxImage::AddHandler(new wxXPMHandler);
    if (!m_userLoadPath.empty())
        return StartUserLoadWindow();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    m_dir = std::filesystem::temp_directory_path() / ("logmon-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_dir);
    g_benchDir = m_dir;
    std::atexit(RemoveBenchDir);
    m_logPath = (m_dir / "bench.log").string();
    m_utf8Path = (m_dir / "bench-utf8.log").string();
    m_emptyPath = (m_dir / "empty.log").string();
    std::ofstream(m_dir / "bench.js")
        << (m_freshReadCounting ? std::string(kCountingStartScript) + kCountingScript
                                : std::string(kColouringScript));
    std::ofstream{m_emptyPath};
    if (m_freshReadPath.empty()) {
        RunLogWriter("fill " + m_logPath + " " + std::to_string(m_lines));
        RunLogWriter("fill-utf8 " + m_utf8Path + " " + std::to_string(m_lines));
    }

    m_window = new MainWindow(m_freshReadPath.empty() ? m_logPath : m_emptyPath,
                              StartPosition::FileEnd, (m_dir / "bench.js").string());
    HookAndShowWindow();
    return true;
}

void BenchApp::HookAndShowWindow() {
    m_window->Bind(wxEVT_MENU, &BenchApp::OnCommandSeen, this, ID_TOOL_RELOAD_LOG);
    m_window->Bind(wxEVT_MENU, &BenchApp::OnCommandSeen, this, ID_TOOL_CLEAR_LOG);
    m_window->Bind(wxEVT_CHAR_HOOK, &BenchApp::OnCharHook, this);
    PlaceAndShow(*m_window);
}

bool BenchApp::ProcessIdle() {
    const auto start = Clock::now();
    const bool more = wxApp::ProcessIdle();
    m_lastPassEnd = Clock::now();
    m_passes.Add(Seconds(m_lastPassEnd - start));
    if (m_loop && m_done) {
        if (m_done())
            m_loop->Exit();
        else if (m_lastPassEnd > m_deadline)
            Fail(std::string("timed out waiting for ") + m_waitingFor);
    }
    return more;
}

void BenchApp::RunUntil(const std::function<bool()>& done, double timeoutSeconds,
                        const char* what) {
    wxGUIEventLoop loop;
    m_loop = &loop;
    m_done = done;
    m_waitingFor = what;
    m_deadline = Clock::now() + DurationOf(timeoutSeconds);
    loop.Run();
    m_loop = nullptr;
    m_done = nullptr;
}

void BenchApp::WaitForPasses(int passes) {
    const int until = m_passes.count + passes;
    RunUntil([this, until] { return m_passes.count >= until; }, 10, "idle passes");
}

void BenchApp::RunFor(double seconds) {
    const Clock::time_point end = Clock::now() + DurationOf(seconds);
    RunUntil([end] { return Clock::now() >= end; }, seconds + 10, "time to pass");
}

void BenchApp::OnCommandSeen(wxCommandEvent& event) {
    m_commandSeen = true;
    event.Skip();
}

ReloadFigures BenchApp::ReadWhole(const std::function<void()>& command, long expectedRows) {
    m_commandSeen = false;
    m_passes = PassStats();
    const auto start = Clock::now();
    command();
    RunUntil([this] { return m_commandSeen && !m_window->IsInitializing(); }, 300,
             "the file to be read");
    ReloadFigures figures;
    figures.seconds = Seconds(m_lastPassEnd - start);
    figures.passes = m_passes;
    const long rows = long(m_window->GetRows().LogRowCount());
    if (expectedRows >= 0 && rows != expectedRows)
        Fail("reading " + m_window->GetSourceNames().front().text + " whole gave " +
             std::to_string(rows) + " rows for " + std::to_string(expectedRows) + " lines");
    return figures;
}

ReloadFigures BenchApp::Reload(long expectedRows) {
    return ReadWhole(
        [this] {
            // As a click on the tool sends it.
            m_window->GetEventHandler()->QueueEvent(
                new wxCommandEvent(wxEVT_MENU, ID_TOOL_RELOAD_LOG));
        },
        expectedRows);
}

ReloadFigures BenchApp::Open(const std::string& path, long expectedRows) {
    return ReadWhole(
        [this, path] {
            // As "Open log..." does once its dialog has the path.
            m_window->CallAfter([this, path] {
                m_window->OpenLog(path);
                m_commandSeen = true;
            });
        },
        expectedRows);
}

MemoryFigures BenchApp::MeasureMemory(const std::function<void()>& read) {
    MemoryFigures memory;
    ResetPeakResident();
    memory.residentBeforeKiB = ResidentKiB();
    read();
    memory.peakKiB = PeakResidentKiB();
    memory.residentAfterKiB = ResidentKiB();
    memory.rows = long(m_window->GetRows().LogRowCount());
    memory.textBytes = RowTextBytes(m_window->GetRows());
    return memory;
}

void BenchApp::ClearLog() {
    m_commandSeen = false;
    m_window->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, ID_TOOL_CLEAR_LOG));
    RunUntil([this] { return m_commandSeen; }, 30, "Clear log");
    if (m_window->GetRows().LogRowCount() != 0)
        Fail("Clear log left " + std::to_string(m_window->GetRows().LogRowCount()) + " rows");
}

void BenchApp::MeasureReloads() {
    Figures& f = m_figures;
    f.ascii = MeasureBaselines(m_logPath, m_lines, 3);
    if (IsInstalled("glogg"))
        f.gloggEmpty = BestGloggLoad(kPeerRuns, m_emptyPath);
    f.splitOnly = SplitOnly(m_logPath, m_lines);
    f.firstReload = MeasureMemory([&] { f.colouringFirst = Reload(m_lines); });
    CheckRowsAreLines(m_window->GetRows(), 0, m_logPath, m_lines);
    // Again with the rows of the one before to free, and memory to reuse; the best of three.
    ResetPeakResident();
    for (int i = 0; i < 3; ++i) {
        const ReloadFigures again = Reload(m_lines);
        f.againSeconds.push_back(again.seconds);
        KeepFaster(f.colouringAgain, again);
    }
    f.reloadsOverRowsPeakKiB = PeakResidentKiB();
}

void BenchApp::CompareNonAscii() {
    Figures& f = m_figures;
    CheckEveryLineMixesUtf8(m_utf8Path, m_lines);
    f.utf8 = MeasureBaselines(m_utf8Path, m_lines, 3);
    // In turn, so that the machine's load changes both alike; the main log is followed after.
    for (int i = 0; i < 3; ++i) {
        KeepFaster(f.utf8Open, Open(m_utf8Path, m_lines));
        if (i == 0)
            CheckRowsAreLines(m_window->GetRows(), 0, m_utf8Path, m_lines);
        KeepFaster(f.asciiOpen, Open(m_logPath, m_lines));
    }
}

void BenchApp::ClearAndReload() {
    ClearFigures& clear = m_figures.clear;
    clear.residentBeforeKiB = ResidentKiB();
    ClearLog();
    clear.residentAfterKiB = ResidentKiB();
    ResetPeakResident();
    clear.reload = Reload(m_lines);
    clear.reloadPeakKiB = PeakResidentKiB();
}

void BenchApp::CheckLinesCounted() {
    RunInWindow(*m_window,
                "if (lines !== " + std::to_string(m_lines) + ") throw 'counted ' + lines;");
}

void BenchApp::MeasureParts() {
    Figures& f = m_figures;
    SwitchScript(kCountingScript);
    f.counting = Reload(0);
    CheckLinesCounted();
    const std::string line(119, 'x');
    const auto start = Clock::now();
    for (long i = 0; i < m_lines; ++i)
        m_window->GetScript().HandleLine(int(m_window->GetRows().LogRowCount()), line);
    f.callsOnly = Seconds(Clock::now() - start);
}

ScriptCost BenchApp::MeasureScriptCost(const std::string& name, const std::string& path,
                                       const std::string& defaultScript) {
    ScriptCost cost;
    cost.file = name;
    cost.lines = m_lines;
    const auto bestOpen = [this, &path](double& best, const std::string& script) {
        SwitchScript(script);
        const double seconds = Open(path, m_lines).seconds;
        if (best == 0 || seconds < best)
            best = seconds;
    };
    // In turn, so that the machine's load changes all three alike.
    for (int round = 0; round < 3; ++round) {
        bestOpen(cost.logOnlySeconds, kLogOnlyScript);
        bestOpen(cost.defaultSeconds, defaultScript);
        bestOpen(cost.defaultWithoutNotesSeconds, defaultScript + kWithoutSidenotes);
        bestOpen(cost.userRegexSeconds, kUserRegexScript);
    }
    return cost;
}

void BenchApp::MeasureScriptCosts() {
    const FileRead defaultScript = ReadWholeFile(FindDefaultScript(ExecutablePath()));
    if (defaultScript.status != FileRead::Status::Read)
        Fail("no default script beside the benchmark");
    const std::string mixedPath = (m_dir / "mixed.log").string();
    RunLogWriter("fill-mixed " + mixedPath + " " + std::to_string(m_lines));
    m_figures.scriptCosts.push_back(
        MeasureScriptCost("mixed formats", mixedPath, defaultScript.bytes));
    m_figures.scriptCosts.push_back(
        MeasureScriptCost("the main log", m_logPath, defaultScript.bytes));
    std::filesystem::remove(mixedPath);
}

LargeFileFigures BenchApp::ReadLargeFile(const std::string& name, const std::string& writerMode,
                                         const std::string& writerCounts, long lines,
                                         bool pressKeys, uintmax_t bytes,
                                         MemoryFigures* withoutRows) {
    const std::string path = (m_dir / name).string();
    RunLogWriter(writerMode + " " + path + " " + writerCounts);
    if (bytes != 0 && std::filesystem::file_size(path) != bytes)
        Fail(path + " was not " + std::to_string(bytes) + " bytes");
    const FileFigures baselines = MeasureBaselines(path, lines, 2);
    LargeFileFigures figures = ReadInFreshProcess(
        path, lines, pressKeys ? std::vector<std::string>{"--keys"} : std::vector<std::string>{});
    figures.file = baselines;
    if (withoutRows) {
        // The rows' own memory is the difference of two reads, each of which varies by up to
        // 1.5 MiB at the peak from process to process: each is the median of three, taken in
        // turn.
        std::vector<MemoryFigures> with = {figures.memory}, without;
        for (int i = 0; i < kMemoryReads; ++i) {
            without.push_back(ReadInFreshProcess(path, lines, {"--counting"}).memory);
            if (i + 1 < kMemoryReads)
                with.push_back(ReadInFreshProcess(path, lines, {}).memory);
        }
        figures.memory = MedianMemory(with);
        *withoutRows = MedianMemory(without);
    }
    std::filesystem::remove(path);
    return figures;
}

LargeFileFigures BenchApp::ReadInFreshProcess(const std::string& path, long lines,
                                              const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {wxStandardPaths::Get().GetExecutablePath().utf8_string(),
                                          "--read-whole", path, std::to_string(lines)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ChildProcess reader(arguments);
    const std::string output = reader.Output();
    while (!reader.HasExited())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ParseFreshRead(output);
}

void BenchApp::MeasureFreshReads() {
    Figures& f = m_figures;
    // The main log has grown by now: a log of as many lines as it had, read just before the
    // large files and in the same way, is what they are measured against.
    f.freshMain = ReadLargeFile("main-again.log", "fill", std::to_string(m_lines), m_lines, false);
    const long many = m_lines * kManyLinesFactor;
    f.manyLines = ReadLargeFile("many.log", "fill", std::to_string(many), many, true);
    const long longLines = std::max(1L, m_lines / kLongLinesDivisor);
    f.longLines = ReadLargeFile("long.log", "fill-long",
                                std::to_string(longLines) + " " + std::to_string(kLongLineBytes),
                                longLines, false, uintmax_t(longLines) * uintmax_t(kLongLineBytes),
                                &f.longLinesWithoutRows);
}

void BenchApp::RunFreshRead() {
    LargeFileFigures figures;
    std::optional<KeyProber> prober;
    // The filter field: a load hides the log list, and a hidden control loses the keyboard.
    if (m_freshReadKeys)
        StartKeys(prober.emplace(XK_End), kKeyIntervalSeconds,
                  m_window->FindWindow(ID_FILTER_TEXT));
    const long rows = m_freshReadCounting ? 0 : m_lines;
    figures.memory = MeasureMemory([&] { figures.open = Open(m_freshReadPath, rows); });
    if (prober)
        figures.keys = FinishKeys(*prober);
    if (m_freshReadCounting)
        CheckLinesCounted();
    else
        CheckRowsAreLines(m_window->GetRows(), 0, m_freshReadPath, m_lines);
    std::fputs(FormatFreshRead(figures).c_str(), stdout);
    std::fflush(stdout);
}

int BenchApp::OnRun() {
    if (!m_userLoadPath.empty())
        return wxApp::OnRun();
    Figures& f = m_figures;
    // Following starts on the second idle pass, at the end of the file.
    RunUntil([this] { return m_window->IsStarted() && !m_window->IsInitializing(); }, 10,
             "following to start");
    if (!m_freshReadPath.empty()) {
        RunFreshRead();
        m_window->Destroy();
        WaitForPasses(2);
        return 0;
    }

    if (m_scriptCostsOnly) {
        MeasureScriptCosts();
        m_window->Destroy();
        WaitForPasses(2);
        PrintScriptCosts(f.scriptCosts);
        PrintScriptCostTargets(f.scriptCosts);
        return 0;
    }
    if (m_userLoadsOnly) {
        MeasureUserLoads();
        m_window->Destroy();
        WaitForPasses(2);
        PrintUserLoads(m_userLoads, m_userDelays, f.loadAtStart, LoadAverage());
        return 0;
    }
    if (m_journalOnly) {
        MeasureJournal();
        m_window->Destroy();
        WaitForPasses(2);
        PrintJournal(m_journal);
        return 0;
    }
    if (m_soakOnly) {
        MeasureSoak();
        m_window->Destroy();
        WaitForPasses(2);
        std::printf("load average (1, 5, 15 min) at the start %s, at the end %s\n\n",
                    f.loadAtStart.c_str(), LoadAverage().c_str());
        PrintSoak(m_soak);
        return 0;
    }
    if (m_manyFilesOnly) {
        MeasureDelays();
        MeasureManyFiles();
        m_window->Destroy();
        WaitForPasses(2);
        std::vector<double> single = f.lineDelaysMs;
        std::sort(single.begin(), single.end());
        std::printf("load average (1, 5, 15 min) at the start %s, at the end %s\n\n",
                    f.loadAtStart.c_str(), LoadAverage().c_str());
        PrintManyFiles(m_manyFiles, m_oneOfManyFiles, single);
        return 0;
    }
    MeasureReloads();
    const OverviewCost overview = MeasureOverviewCost(m_window->GetRows());
    const HistogramCost histogram = MeasureHistogramCost(m_window->GetRows());
    CompareNonAscii();
    ClearAndReload();
    MeasureFilters();
    const SeekCost seek = MeasureSeekCost(*m_window);
    MeasureParts();
    MeasureScriptCosts();

    MeasureFollowing();
    MeasureDelays();

    RunInWindow(*m_window, kLogLoops);
    const std::string count = std::to_string(m_lines);
    f.loopWithoutLog = RunInWindow(*m_window, "loopWithoutLog(" + count + ")");
    f.loopWithLog = RunInWindow(*m_window, "loopWithLog(" + count + ")");
    if (!f.quick)
        MeasureFreshReads();
    MeasureUserLoads();
    MeasureManyFiles();
    MeasureJournal();
    if (m_soakMinutes > 0)
        MeasureSoak();

    m_window->Destroy();
    WaitForPasses(2);
    f.loadAtEnd = LoadAverage();
    PrintReport(f);
    PrintOverviewCost(overview, f.colouringAgain.seconds, f.quick ? 0 : f.manyLines.open.seconds);
    PrintHistogramCost(histogram, f.colouringAgain.seconds, f.quick ? 0 : f.manyLines.open.seconds);
    PrintSeekCost(seek);
    std::printf("\n");
    std::vector<double> single = f.lineDelaysMs;
    std::sort(single.begin(), single.end());
    PrintManyFiles(m_manyFiles, m_oneOfManyFiles, single);
    PrintUserLoads(m_userLoads, m_userDelays, f.loadAtStart, f.loadAtEnd);
    PrintJournal(m_journal);
    if (m_soakMinutes > 0) {
        std::printf("\n");
        PrintSoak(m_soak);
    }
    return 0;
}

void BenchApp::MeasureFilters() {
    Figures& f = m_figures;
    f.filters.push_back(TimeFilter("plain \"ERROR\"", "ERROR", FilterOptions(), "grep -c ERROR"));
    f.filters.push_back(TimeFilter("case-insensitive \"error\"", "error",
                                   FilterOptions{{true, false}, false}, "grep -ci error"));
    f.filters.push_back(TimeFilter("regular expression \"ERROR|WARN\"", "ERROR|WARN",
                                   FilterOptions{{false, true}, false}, "grep -cE 'ERROR|WARN'"));
    f.filters.push_back(
        TimeFilter("inverted \"INFO\"", "INFO", FilterOptions{{}, true}, "grep -vc INFO"));
    m_window->SetFilter("", FilterOptions());
    f.regexSearch = TimeRegexSearch("^[^ ]+ [^ ]+ (ERROR|WARN) +\\[[a-z]+\\]",
                                    "grep -cE '^[^ ]+ [^ ]+ (ERROR|WARN) +\\[[a-z]+\\]'");
}

long BenchApp::GrepCount(const std::string& grep, MatchFigures& figures) const {
    const std::string command = grep + " " + m_logPath;
    std::string output;
    RunTimed(command, output);
    const long count = std::atol(output.c_str());
    figures.grepSeconds = BestOf(3, command, count);
    return count;
}

MatchFigures BenchApp::TimeFilter(const std::string& name, const std::string& text,
                                  const FilterOptions& options, const std::string& grep) {
    MatchFigures figures;
    figures.name = name;
    const long expected = GrepCount(grep, figures);
    m_passes = PassStats();
    const auto start = Clock::now();
    const std::string error = m_window->SetFilter(text, options);
    if (!error.empty())
        Fail("the filter " + name + " was refused: " + error);
    RunUntil([this] { return m_window->GetLogView().IsFilterDone(); }, 60, "the filter");
    figures.seconds = Seconds(m_lastPassEnd - start);
    figures.passes = m_passes;
    figures.matches = long(m_window->GetLogView().ShownRowCount());
    if (figures.matches != expected)
        Fail("the filter " + name + " showed " + std::to_string(figures.matches) +
             " rows where grep counted " + std::to_string(expected));
    return figures;
}

MatchFigures BenchApp::TimeRegexSearch(const std::string& expression, const std::string& grep) {
    MatchFigures figures;
    figures.name = "search, regular expression";
    const long expected = GrepCount(grep, figures);
    static_cast<wxTextCtrl*>(m_window->FindWindow(ID_SEARCH_TEXT))->ChangeValue(expression);
    static_cast<wxCheckBox*>(m_window->FindWindow(ID_REGEX_CHECK))->SetValue(true);
    const auto start = Clock::now();
    m_window->Search();
    figures.seconds = Seconds(Clock::now() - start);
    figures.matches = long(m_window->GetSearchPage().ResultRows().size());
    if (figures.matches != expected)
        Fail("the search found " + std::to_string(figures.matches) + " rows where grep counted " +
             std::to_string(expected));
    return figures;
}

// Puts `text` into the script editor and presses "Reload script", as a user would.
void BenchApp::SwitchScript(const std::string& text) {
    static_cast<wxTextCtrl*>(wxWindow::FindWindowById(ID_SCRIPT_TEXT, m_window))
        ->SetValue(wxString::FromUTF8(text));
    m_window->GetEventHandler()->QueueEvent(
        new wxCommandEvent(wxEVT_BUTTON, ID_RELOAD_SCRIPT_BUTTON));
    WaitForPasses(2);
}

void BenchApp::MeasureFollowing() {
    Figures& f = m_figures;
    SwitchScript(kColouringScript);
    // The writers append what the main log still holds, the lines it was filled with: the burst
    // all of them, the paced writers the first of them. Its whole text, 120 MB for a million
    // lines, is held for the burst alone.
    std::string pacedSource;
    {
        const FileRead read = ReadWholeFile(m_logPath);
        if (read.status != FileRead::Status::Read)
            Fail("could not read " + m_logPath);
        f.burst = AppendBurst(read.bytes);
        pacedSource = FirstLines(read.bytes, kPacedSourceLines);
    }
    f.flood = FollowFlood();
    f.paced = FollowPaced(pacedSource, kPacedLinesPerSecond, kPacedSeconds);
    f.fastPaced = FollowPaced(pacedSource, kFastPacedLinesPerSecond, kFastPacedSeconds);
    f.idleKeys = ProbeKeysWhileIdle();
    f.fastPacedWithKeys =
        FollowPaced(pacedSource, kFastPacedLinesPerSecond, kFastPacedSeconds, &f.followingKeys);
}

BurstFigures BenchApp::AppendBurst(const std::string& text) {
    BurstFigures figures;
    figures.lines = m_lines;
    figures.megabytes = double(text.size()) / 1e6;
    const size_t rowsBefore = m_window->GetRows().LogRowCount();
    const size_t rowsWanted = rowsBefore + size_t(m_lines);
    const double textBefore = RowTextBytes(m_window->GetRows());
    const unsigned giveBacksBefore = m_window->MemoryGiveBacks();
    figures.residentBeforeKiB = ResidentKiB();
    m_passes = PassStats();
    const auto start = Clock::now();
    {
        BurstWriter writer(m_logPath, text);
        RunUntil([&] { return writer.Done() && m_window->GetRows().LogRowCount() >= rowsWanted; },
                 120, "the rows of the burst");
        figures.writeSeconds = writer.Seconds();
    }
    figures.rowsSeconds = Seconds(m_lastPassEnd - start);
    figures.passes = m_passes;
    figures.residentDeliveredKiB = ResidentKiB();
    figures.textBytes = RowTextBytes(m_window->GetRows()) - textBefore;
    // The window gives the burst's memory back by itself once it finds the follower idle.
    const auto delivered = Clock::now();
    RunUntil([&] { return m_window->MemoryGiveBacks() > giveBacksBefore; }, 30,
             "the memory of the burst given back");
    figures.giveBackSeconds = Seconds(Clock::now() - delivered);
    figures.residentGivenBackKiB = ResidentKiB();
    if (m_window->GetRows().LogRowCount() != rowsWanted)
        Fail("the burst of " + std::to_string(m_lines) + " lines gave " +
             std::to_string(m_window->GetRows().LogRowCount() - rowsBefore) + " rows");
    CheckRowsAreLines(m_window->GetRows(), rowsBefore, m_logPath, m_lines);
    return figures;
}

template <typename Writer, typename... WriterArguments>
FollowFigures BenchApp::Follow(const std::string& writerName, double writerSeconds,
                               KeyFigures* keys, const WriterArguments&... writerArguments) {
    FollowFigures figures;
    std::optional<KeyProber> prober;
    if (keys)
        StartKeys(prober.emplace(XK_End), kKeyIntervalSeconds, m_window->GetLogView().List());
    const long rowsBefore = long(m_window->GetRows().LogRowCount());
    const auto newRows = [&] { return long(m_window->GetRows().LogRowCount()) - rowsBefore; };
    m_passes = PassStats();
    const auto start = Clock::now();
    Writer writer(writerArguments...);
    Clock::time_point stoppedAt;
    RunUntil(
        [&] {
            if (!writer.Done())
                return false;
            stoppedAt = m_lastPassEnd;
            figures.deliveredWhileWriting = newRows();
            return true;
        },
        writerSeconds + 30, writerName.c_str());
    if (prober)
        prober->StopPressing();
    figures.secondsWhileWriting = Seconds(stoppedAt - start);
    figures.written = writer.Written();
    figures.writerSeconds = writer.Seconds();
    RunUntil([&] { return newRows() >= figures.written; }, 120,
             ("the window to catch up with " + writerName).c_str());
    figures.catchUpSeconds = Seconds(m_lastPassEnd - stoppedAt);
    figures.passes = m_passes;
    if (newRows() != figures.written)
        Fail(writerName + " wrote " + std::to_string(figures.written) +
             " lines and the window made " + std::to_string(newRows()) + " rows of them");
    if (prober)
        *keys = FinishKeys(*prober);
    return figures;
}

FollowFigures BenchApp::FollowFlood() {
    return Follow<FloodWriter>("log_writer flood", kFloodSeconds, nullptr, LogWriterPath(),
                               m_logPath, kFloodSeconds);
}

FollowFigures BenchApp::FollowPaced(const std::string& source, double linesPerSecond,
                                    double seconds, KeyFigures* keys) {
    return Follow<PacedWriter>("the paced writer", seconds, keys, m_logPath, source, linesPerSecond,
                               seconds);
}

void BenchApp::StartKeys(KeyProber& prober, double intervalSeconds, wxWindow* keyboardTo) {
    // With no window manager on the display, raising the frame is what gives it the keyboard.
    m_window->Raise();
    keyboardTo->SetFocus();
    WaitForPasses(3);
    m_keyProber = &prober;
    prober.Start(DurationOf(intervalSeconds));
}

KeyFigures BenchApp::FinishKeys(KeyProber& prober) {
    prober.StopPressing();
    RunUntil([&] { return !prober.Waiting(); }, 10, "the last key press");
    const KeyFigures figures = prober.Finish();
    m_keyProber = nullptr;
    if (figures.answersMs.empty())
        Fail("no key press reached the window's key handler: the window does not have the "
             "keyboard");
    return figures;
}

KeyFigures BenchApp::ProbeKeysWhileIdle() {
    KeyProber prober(XK_End);
    StartKeys(prober, kIdleKeyIntervalSeconds, m_window->GetLogView().List());
    RunFor(kIdleKeySeconds);
    const KeyFigures figures = FinishKeys(prober);
    if (figures.lost > 0)
        Fail(std::to_string(figures.lost) + " of " + std::to_string(figures.Presses()) +
             " key presses never reached the idle window");
    return figures;
}

void BenchApp::OnCharHook(wxKeyEvent& event) {
    if (m_keyProber && event.GetKeyCode() == WXK_END)
        m_keyProber->Answered();
    // The window goes on to handle the key as it always does.
    event.Skip();
}

// Gives the script benchLineSeen(text), which notes when handleLine had the probe line `text`.
// The moment is read from the steady clock in C++, the clock the prober notes its appends on, at
// a resolution of nanoseconds: Date.now() in the script would give the wall clock in whole
// milliseconds, too coarse for delays of about a millisecond, and the row count the benchmark
// sees after each idle pass only gives the end of the pass that delivered the line.
void BenchApp::InstallLineClock() {
    ScriptScope scope(m_window->GetScript().Context());
    v8::Isolate* isolate = scope.Isolate();
    v8::Local<v8::Function> function;
    if (!v8::Function::New(scope.Context(), &BenchApp::OnLineSeen, v8::External::New(isolate, this))
             .ToLocal(&function) ||
        !scope.Context()
             ->Global()
             ->Set(scope.Context(), ToV8String(isolate, "benchLineSeen"), function)
             .FromMaybe(false))
        Fail("could not give the script benchLineSeen");
}

void BenchApp::OnLineSeen(const v8::FunctionCallbackInfo<v8::Value>& info) {
    const Clock::time_point now = Clock::now();
    BenchApp& app = *static_cast<BenchApp*>(info.Data().As<v8::External>()->Value());
    std::string text;
    if (info.Length() < 1 || !ToUtf8(info.GetIsolate(), info[0], text))
        return;
    if (app.m_manyTally && app.m_manyTally->Note(text, now))
        return;
    if (app.m_soakTally && app.m_soakTally->Note(text))
        return;
    const size_t at = text.find("] probe ");
    if (at == std::string::npos)
        return;
    const long probe = std::atol(text.c_str() + at + std::strlen("] probe "));
    if (probe >= 0 && size_t(probe) < app.m_lineSeenAt.size() &&
        app.m_lineSeenAt[size_t(probe)] == Clock::time_point())
        app.m_lineSeenAt[size_t(probe)] = now;
}

void BenchApp::MeasureDelays(const std::string& script) {
    InstallLineClock();
    SwitchScript(script + kNotingScript);
    WaitForPasses(3);
    m_lineSeenAt.assign(kDelayProbes, Clock::time_point());
    const int rowsBefore = int(m_window->GetRows().LogRowCount());
    DelayProber prober(m_logPath, kDelayProbes);
    int seen = 0;
    RunUntil(
        [&] {
            const int appended = prober.Appended();
            const int rows = m_window->GetLogView().List()->GetItemCount() - rowsBefore;
            for (; seen < appended && seen < rows; ++seen)
                m_figures.rowDelaysMs.push_back(
                    Milliseconds(m_lastPassEnd - prober.AppendedAt(seen)));
            return seen == kDelayProbes;
        },
        kDelayProbes * DelayProber::kGapMaxMs / 1000.0 + 10, "the probe lines");
    for (int i = 0; i < kDelayProbes; ++i) {
        if (m_lineSeenAt[size_t(i)] == Clock::time_point())
            Fail("handleLine never had probe line " + std::to_string(i));
        m_figures.lineDelaysMs.push_back(
            Milliseconds(m_lineSeenAt[size_t(i)] - prober.AppendedAt(i)));
    }
}

void BenchApp::MeasureManyFiles() {
    const std::filesystem::path folder = m_dir / "many";
    std::filesystem::create_directories(folder);
    const std::vector<std::string> paths = MakeManyFiles(folder.string());
    // The pattern as a user quotes it on the command line, for the window to expand.
    OpenWindowOn({SourceName{(folder / "*.log").string(), StartPosition::FileEnd}},
                 "the many files to be followed");
    InstallLineClock();
    SwitchScript(std::string(kColouringScript) + kNotingScript);
    WaitForPasses(3);
    m_manyFiles = FollowManyFiles(paths, kManyLinesPerSecondEach);
    m_oneOfManyFiles = FollowManyFiles({paths.front()}, kManyLinesPerSecondEach * kManyFiles);
}

ManyFilesFigures BenchApp::FollowManyFiles(const std::vector<std::string>& paths,
                                           double linesPerSecondEach) {
    ManyFilesTally tally(paths.size());
    m_manyTally = &tally;
    m_passes = PassStats();
    ManyFilesFigures figures;
    figures.files = int(paths.size());
    {
        ManyFilesWriters writers(paths, linesPerSecondEach, kManySeconds);
        Clock::time_point stoppedAt;
        RunUntil(
            [&] {
                stoppedAt = m_lastPassEnd;
                return writers.Done();
            },
            kManySeconds + 30, "the writers of the many files");
        for (long written : writers.Written())
            figures.written += written;
        figures.writerSeconds = writers.Seconds();
        const auto allHad = [&] {
            for (size_t i = 0; i < paths.size(); ++i)
                if (tally.Delivered()[i] < writers.Written()[i])
                    return false;
            return true;
        };
        RunUntil(allHad, 120, "handleLine to have every line of the many files");
        figures.catchUpSeconds = Seconds(m_lastPassEnd - stoppedAt);
        // Passes after the last line: a line had twice would show here.
        WaitForPasses(5);
        for (size_t i = 0; i < paths.size(); ++i)
            if (tally.Delivered()[i] != writers.Written()[i])
                Fail(paths[i] + ": " + std::to_string(writers.Written()[i]) +
                     " lines written, handleLine had up to line " +
                     std::to_string(tally.Delivered()[i]));
    }
    m_manyTally = nullptr;
    if (tally.OutOfOrder() > 0 || long(tally.DelaysMs().size()) != figures.written)
        Fail("handleLine had " + std::to_string(tally.DelaysMs().size()) + " lines of the " +
             std::to_string(figures.written) + " written, " + std::to_string(tally.OutOfOrder()) +
             " of them out of order");
    figures.longestPassMs = m_passes.longest * 1000;
    figures.lineDelaysMs = std::move(tally.DelaysMs());
    std::sort(figures.lineDelaysMs.begin(), figures.lineDelaysMs.end());
    return figures;
}

bool BenchApp::StartUserLoadWindow() {
    // As logmon makes its window for a log named on its command line.
    m_window =
        new MainWindow({SourceName{m_userLoadPath, StartPosition::FileStart}}, m_userLoadScript);
    m_window->Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            ++m_reloadsSeen;
            event.Skip();
        },
        ID_TOOL_RELOAD_LOG);
    ServeRowTallies(*m_window, m_userLoadTally, m_reloadsSeen);
    PlaceAndShow(*m_window);
    return true;
}

std::vector<UserScript> BenchApp::WriteUserScripts() {
    const std::string defaultScript = FindDefaultScript(ExecutablePath());
    if (defaultScript.empty())
        Fail("no default script beside the benchmark");
    const std::string regexPath = (m_dir / "user-regex.js").string();
    const std::string cheapPath = (m_dir / "char-at.js").string();
    std::ofstream(regexPath) << kUserRegexScript;
    std::ofstream(cheapPath) << kColouringScript;
    return {{"default script", defaultScript, true},
            {"examples/demo.js", LOGMON_SOURCE_DIR "/examples/demo.js", true},
            {"regex script", regexPath, false},
            {"cheap: text.charAt(24)", cheapPath, false}};
}

void BenchApp::MeasureUserLoads() {
    const std::vector<UserScript> scripts = WriteUserScripts();
    const std::string count = std::to_string(m_lines);
    const std::string ascii = (m_dir / "user.log").string();
    const std::string utf8 = (m_dir / "user-utf8.log").string();
    RunLogWriter("fill " + ascii + " " + count);
    RunLogWriter("fill-utf8 " + utf8 + " " + count);
    std::vector<UserLoadFile> files = {DescribeLoadFile(count + " lines", ascii, 3),
                                       DescribeLoadFile(count + " non-ASCII lines", utf8, 3)};
    const std::string many = (m_dir / "user-many.log").string();
    if (!m_figures.quick) {
        const std::string manyCount = std::to_string(m_lines * kManyLinesFactor);
        RunLogWriter("fill " + many + " " + manyCount);
        files.push_back(DescribeLoadFile(manyCount + " lines", many, 2));
    }
    const std::string bench = wxStandardPaths::Get().GetExecutablePath().utf8_string();
    m_userLoads = TimeUserLoads(bench, m_dir.string(), files, scripts);
    for (const UserLoadFile& file : files)
        std::filesystem::remove(file.path);

    // The delays, for single lines while the window follows the main log, then inside floods
    // into files of their own. The demo script's idle notice would show among single lines.
    const std::vector<double> keptLineDelays = m_figures.lineDelaysMs;
    const std::vector<double> keptRowDelays = m_figures.rowDelaysMs;
    std::vector<std::string> texts;
    for (const UserScript& script : scripts) {
        if (script.name == "examples/demo.js")
            continue;
        texts.push_back(ReadWholeFile(script.path).bytes);
        m_figures.lineDelaysMs.clear();
        MeasureDelays(texts.back());
        DelayFigures delays;
        delays.script = script.name;
        delays.singleMs = m_figures.lineDelaysMs;
        std::sort(delays.singleMs.begin(), delays.singleMs.end());
        m_userDelays.push_back(std::move(delays));
    }
    m_figures.lineDelaysMs = keptLineDelays;
    m_figures.rowDelaysMs = keptRowDelays;
    for (size_t i = 0; i < m_userDelays.size(); ++i)
        MeasureFloodDelays(m_userDelays[i], texts[i], "flood-" + std::to_string(i) + ".log");
}

void BenchApp::MeasureFloodDelays(DelayFigures& delays, const std::string& script,
                                  const std::string& name) {
    const std::string path = (m_dir / name).string();
    std::ofstream{path};
    Open(path, 0);
    InstallLineClock();
    SwitchScript(script + kNotingScript);
    WaitForPasses(3);
    const ManyFilesFigures flood = FollowManyFiles({path}, kFastPacedLinesPerSecond);
    delays.floodMs = flood.lineDelaysMs;
    delays.floodLinesPerSecond = double(flood.written) / flood.writerSeconds;
}
void BenchApp::OpenWindowOn(const std::vector<SourceName>& names, const char* what) {
    m_window->Destroy();
    WaitForPasses(2);
    m_window = new MainWindow(names, (m_dir / "bench.js").string());
    HookAndShowWindow();
    RunUntil([this] { return m_window->IsStarted() && !m_window->IsInitializing(); }, 10, what);
}

void BenchApp::MeasureJournal() {
    if (JournalRemoteFolder().empty() || !IsInstalled("journalctl"))
        return;
    JournalFigures& j = m_journal;
    j.entries = m_lines;
    const std::string folder = (m_dir / "journal").string();
    j.makeSeconds = MakeJournalFolder(folder, m_lines);
    const std::string journalctl = "journalctl --directory " + folder + " -q -o short-iso";
    j.journalctlSeconds = BestOf(3, journalctl + " | wc -l", m_lines);
    OpenWindowOn({SourceName{folder, StartPosition::FileEnd, JournalSelection{folder, {}}}},
                 "the journal folder to be followed");
    SwitchScript(kLogOnlyScript);
    ReloadFigures reload;
    for (int i = 0; i < 3; ++i)
        KeepFaster(reload, Reload(m_lines));
    j.reloadSeconds = reload.seconds;
    // Its first and last rows are what journalctl prints first and last.
    std::string first, last;
    RunTimed(journalctl + " | head -n 1", first);
    RunTimed(journalctl + " | tail -n 1", last);
    const Rows& rows = m_window->GetRows();
    if (rows.LogRowCopyText(0) != first || rows.LogRowCopyText(size_t(m_lines - 1)) != last)
        Fail("the journal's rows are not journalctl's lines: " +
             std::string(rows.LogRowCopyText(0)) + " against " + first);
    SwitchScript(kCountingScript);
    ReloadFigures counting;
    for (int i = 0; i < 3; ++i) {
        RunInWindow(*m_window, "lines = 0;");
        KeepFaster(counting, Reload(0));
        CheckLinesCounted();
    }
    j.countingReloadSeconds = counting.seconds;
    std::filesystem::remove_all(folder);
    MeasureJournalDelays();
}

void BenchApp::MeasureJournalDelays() {
    JournalFigures& j = m_journal;
    const std::string folder = (m_dir / "journal-live").string();
    JournalProber prober(folder);
    prober.SendFirst();
    OpenWindowOn({SourceName{folder, StartPosition::FileEnd, JournalSelection{folder, {}}}},
                 "the collector's folder to be followed");
    InstallLineClock();
    SwitchScript(std::string(kLogOnlyScript) + kNotingScript);
    WaitForPasses(3);
    m_lineSeenAt.assign(kJournalProbes, Clock::time_point());
    prober.Start(kJournalProbes);
    const auto allHad = [&] {
        for (const Clock::time_point& at : m_lineSeenAt)
            if (at == Clock::time_point())
                return false;
        return prober.Sent() == kJournalProbes && prober.JournalctlHadAll();
    };
    RunUntil(allHad, kJournalProbes * DelayProber::kGapMaxMs / 1000.0 + 10,
             "handleLine and journalctl to have every probe entry");
    for (int i = 0; i < kJournalProbes; ++i) {
        j.delaysMs.push_back(Milliseconds(m_lineSeenAt[size_t(i)] - prober.SentAt(i)));
        j.journalctlDelaysMs.push_back(Milliseconds(prober.JournalctlHadAt(i) - prober.SentAt(i)));
    }
    std::sort(j.delaysMs.begin(), j.delaysMs.end());
    std::sort(j.journalctlDelaysMs.begin(), j.journalctlDelaysMs.end());
}

void BenchApp::MeasureSoak() {
    const std::string path = (m_dir / "soak.log").string();
    std::ofstream{path};
    OpenWindowOn({SourceName{path, StartPosition::FileEnd}}, "the soak's file to be followed");
    // Before the first row: the file is followed from its end.
    m_window->SetRowBudget({kSoakKeepRows, 0});
    InstallLineClock();
    SwitchScript(std::string(kColouringScript) + kNotingScript);
    WaitForPasses(3);

    SoakTally tally;
    m_soakTally = &tally;
    m_soak = SoakFigures();
    m_soak.minutes = m_soakMinutes;
    const Clock::time_point start = Clock::now();
    const auto sample = [&] {
        const Rows& rows = m_window->GetRows();
        m_soak.samples.push_back({Seconds(Clock::now() - start), ReadProcessMemory().residentBytes,
                                  rows.KeptLogRowCount(), rows.FirstLogRow(), tally.Had()});
    };
    {
        // A short soak rotates too: four times at least.
        m_soak.rotationSeconds = std::min(kSoakRotationSeconds, m_soakMinutes * 60 / 4);
        SoakWriter writer(path, kSoakLinesPerSecond, m_soakMinutes * 60, m_soak.rotationSeconds);
        double nextSample = 0;
        Clock::time_point stoppedAt;
        RunUntil(
            [&] {
                if (Seconds(Clock::now() - start) >= nextSample) {
                    sample();
                    nextSample += kSoakSampleSeconds;
                }
                stoppedAt = m_lastPassEnd;
                return writer.Done();
            },
            m_soakMinutes * 60 + 60, "the soak's writer");
        m_soak.written = writer.Written();
        m_soak.rotations = writer.Rotations();
        RunUntil([&] { return tally.Next() >= m_soak.written; }, 120,
                 "handleLine to have every line of the soak");
        m_soak.catchUpSeconds = Seconds(m_lastPassEnd - stoppedAt);
        // Passes after the last line: a line had twice would show here.
        WaitForPasses(5);
        sample();
    }
    m_soakTally = nullptr;
    m_soak.had = tally.Had();
    m_soak.lost = tally.Lost();
    m_soak.repeated = tally.Repeated();
    if (m_soak.had != m_soak.written || m_soak.lost > 0 || m_soak.repeated > 0) {
        PrintSoak(m_soak);
        Fail("the soak's lines: " + std::to_string(m_soak.written) + " written, " +
             std::to_string(m_soak.had) + " had");
    }
}

} // namespace

wxIMPLEMENT_APP(BenchApp);
