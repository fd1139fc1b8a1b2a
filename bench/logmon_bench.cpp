// How fast the real window reads, colours and follows a log, measured in one run against `wc -l`
// and `tail -n +1 | wc -l` on the same file.
//
//   logmon_bench [LINES]     (default 1000000; needs an X display: `make bench` gives it one)
//
// log_writer (next to this program) writes a log of LINES realistic lines of about 120 bytes. The
// window is made as the program makes it, on that log and a script that colours every row by its
// level and adds a side note for each error. Only the toolkit's event loop drives it: the
// window's own idle passes and timers read and deliver every line. The benchmark looks at the
// window after each idle pass, which it also times, and never runs a pass itself.
//
//   Reload      "Reload log" reads the whole file through the colouring script: first into fresh
//               memory, which also gives the peak memory and what a row costs beyond its text,
//               then three times more over the rows of the one before (the best is shown), then
//               through a handleLine that only counts lines.
//   Parts       what a reload is made of, each alone: the file layer and the line assembler with
//               no script, handleLine calls with no file, and `log` called from a script loop.
//   Following   log_writer flood appends as fast as it can for a few seconds, then a writer thread
//               appends at a steady 500k lines per second: what the window delivered against what
//               was written, how far behind it was when the writer stopped, and how long it took
//               to catch up.
//   Delay       single lines appended at random moments while the window is idle: the time until
//               the script's handleLine is called with the line, and until its row is in the list
//               after the idle pass.
//   Idle pass   the longest idle pass of the reload and of the following: the longest time the
//               window gives no answer to input.
//   Filter      the log filter over the million reloaded rows, in each of its modes, from setting
//               it until the list shows its last match (over idle passes of about 20 ms), and a
//               search with a regular expression; each against grep counting the same lines.
#include "app/app.h"
#include "core/line_assembler.h"
#include "core/tail_file.h"
#include "script/script_context.h"
#include "script/script_host.h"
#include "ui/main_window.h"
#include "ui/row_views.h"
#include "ui/search_page.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/imagxpm.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFloodSeconds = 3.0;
constexpr double kPacedSeconds = 3.0;
constexpr double kPacedLinesPerSecond = 500000;
constexpr int kDelayProbes = 200;
constexpr int kProbeGapMinMs = 5;
constexpr int kProbeGapMaxMs = 30;

// Targets of the program, as the table reports them.
constexpr double kReloadTargetSeconds = 1.0; // for a million lines
constexpr double kRowBytesTarget = 40;
// How much faster than lnav's headless load of the same file a colouring reload is to be.
constexpr double kLnavSpeedupTarget = 1.5;
constexpr double kFollowTargetLinesPerSecond = 500000;
constexpr double kDelayTargetMs = 150;
constexpr double kLineDelayMedianTargetMs = 5;
constexpr double kRowDelayMedianTargetMs = 20;
constexpr double kDelay99TargetMs = 50;
constexpr double kPassTargetMs = 200;
constexpr double kFilterTargetSeconds = 1.0; // for a million rows
constexpr double kGrepRatioTarget = 5;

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

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The value that `perMille` thousandths of the sorted values do not exceed.
double Percentile(const std::vector<double>& sorted, size_t perMille) {
    return sorted[std::min(sorted.size() - 1, sorted.size() * perMille / 1000)];
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "logmon_bench: %s\n", what.c_str());
    std::exit(1);
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The resident size now, in KiB.
long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    if (statm)
        std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs a shell command line and gives its wall time; its first output line goes to `output`.
double RunTimed(const std::string& command, std::string& output) {
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[256] = "";
    if (!pipe || !fgets(buffer, sizeof buffer, pipe))
        Fail("could not run: " + command);
    const int status = pclose(pipe);
    const double seconds = Seconds(Clock::now() - start);
    if (status != 0)
        Fail("failed: " + command);
    output = buffer;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return seconds;
}

// The best of a few runs: the file is in the page cache after the first, as it is for the window.
double BestOf(int runs, const std::string& command, long expectedLines) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        std::string output;
        best = std::min(best, RunTimed(command, output));
        if (std::atol(output.c_str()) != expectedLines)
            Fail(command + " counted " + output);
    }
    return best;
}

// A child process whose standard output is kept.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            Fail("no pipe");
        m_pid = fork();
        if (m_pid == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(pipeEnds[1]);
        m_output = pipeEnds[0];
        if (m_pid < 0)
            Fail("could not start " + argv[0]);
    }
    ~ChildProcess() { close(m_output); }

    bool HasExited() {
        int status = 0;
        if (!m_exited && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                Fail("the writer failed");
        }
        return m_exited;
    }
    std::string Output() {
        std::string text;
        char buffer[4096];
        ssize_t count;
        while ((count = read(m_output, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(count));
        return text;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_exited = false;
};

// Appends whole lines of `source` to a file at a steady rate, a slice every 10 ms, cycling
// through them, for `seconds`.
class PacedWriter {
public:
    PacedWriter(const std::string& path, const std::string& source, double linesPerSecond,
                double seconds)
        : m_source(source) {
        for (size_t at = 0; at < source.size();) {
            m_lineStarts.push_back(at);
            at = source.find('\n', at) + 1;
        }
        m_lineStarts.push_back(source.size());
        m_file = open(path.c_str(), O_WRONLY | O_APPEND);
        if (m_file < 0)
            Fail("could not append to " + path);
        m_thread = std::thread([this, linesPerSecond, seconds] { Write(linesPerSecond, seconds); });
    }
    ~PacedWriter() {
        m_thread.join();
        close(m_file);
    }

    long Written() const { return m_written.load(std::memory_order_acquire); }
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    double Seconds() const { return m_seconds; }

private:
    void Write(double linesPerSecond, double seconds) {
        const size_t lines = m_lineStarts.size() - 1;
        const auto start = Clock::now();
        long written = 0;
        size_t next = 0;
        for (;;) {
            const double elapsed = ::Seconds(Clock::now() - start);
            const long due = long(std::min(elapsed, seconds) * linesPerSecond);
            while (written < due) {
                const size_t count = std::min<size_t>(size_t(due - written), lines - next);
                const size_t from = m_lineStarts[next];
                const size_t to = m_lineStarts[next + count];
                if (write(m_file, m_source.data() + from, to - from) != ssize_t(to - from))
                    Fail("short write");
                written += long(count);
                next = (next + count) % lines;
                m_written.store(written, std::memory_order_release);
            }
            if (elapsed >= seconds)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_seconds = ::Seconds(Clock::now() - start);
        m_done.store(true, std::memory_order_release);
    }

    const std::string& m_source;
    std::vector<size_t> m_lineStarts;
    int m_file = -1;
    std::atomic<long> m_written{0};
    std::atomic<bool> m_done{false};
    double m_seconds = 0;
    std::thread m_thread;
};

// Appends one line at a time at random moments, kProbeGapMinMs to kProbeGapMaxMs apart, and notes
// the moment just before each write: the line cannot be read any earlier, so that no delay is
// counted short. At that spacing the window may still be drawing the row of the line before, and
// the idle passes that come with the drawing pick some lines up early: without change
// notification the delays come out shorter than the half timer tick of a window left quiet.
class DelayProber {
public:
    DelayProber(const std::string& path, int probes) : m_appendedAt(size_t(probes)) {
        m_file = open(path.c_str(), O_WRONLY | O_APPEND);
        if (m_file < 0)
            Fail("could not append to " + path);
        m_thread = std::thread([this, probes] { Probe(probes); });
    }
    ~DelayProber() {
        m_thread.join();
        close(m_file);
    }

    int Appended() const { return m_appended.load(std::memory_order_acquire); }
    Clock::time_point AppendedAt(int probe) const { return m_appendedAt[size_t(probe)]; }

private:
    void Probe(int probes) {
        std::mt19937 random(std::random_device{}());
        for (int i = 0; i < probes; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(
                kProbeGapMinMs + random() % (kProbeGapMaxMs - kProbeGapMinMs + 1)));
            char line[128];
            const int length = std::snprintf(
                line, sizeof line,
                "2026-12-21 08:15:02.123 INFO  [bench] probe %d: one line while all is quiet\n", i);
            m_appendedAt[size_t(i)] = Clock::now();
            if (write(m_file, line, size_t(length)) != length)
                Fail("short write");
            m_appended.store(i + 1, std::memory_order_release);
        }
    }

    std::vector<Clock::time_point> m_appendedAt;
    int m_file = -1;
    std::atomic<int> m_appended{0};
    std::thread m_thread;
};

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
};

// A filter or search over the reloaded rows and grep counting the same lines of the file.
struct MatchFigures {
    std::string name;
    double seconds = 0;
    double grepSeconds = 0;
    long matches = 0;
    PassStats passes;
};

struct Figures {
    long lines = 0;
    double megabytes = 0;
    double wc = 0;
    double tailWc = 0;
    // lnav's headless load and count of the same file; 0 where lnav is not installed.
    double lnav = 0;
    ReloadFigures colouringFirst, colouringAgain, counting;
    long peakBeforeKiB = 0, peakAfterKiB = 0;
    // Resident just before the first colouring reload and once it is over.
    long residentBeforeKiB = 0, residentAfterKiB = 0;
    double textBytes = 0;
    double splitOnly = 0;
    double callsOnly = 0;
    double loopWithoutLog = 0, loopWithLog = 0;
    FollowFigures flood, paced;
    std::vector<MatchFigures> filters;
    MatchFigures regexSearch;
    // For each probe line, from its append: until handleLine had it, until its row was in the list.
    std::vector<double> lineDelaysMs, rowDelaysMs;
};

std::filesystem::path ExecutableFolder() {
    return std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string())
        .parent_path();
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

// The first `count` lines of a file, each with its line feed.
std::string ReadLines(const std::string& path, long count) {
    std::ifstream in(path, std::ios::binary);
    std::string lines;
    std::string line;
    for (long i = 0; i < count && std::getline(in, line); ++i)
        lines.append(line).push_back('\n');
    return lines;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    bool ProcessIdle() override;

private:
    // Runs the toolkit's event loop until `done` holds after an idle pass.
    void RunUntil(const std::function<bool()>& done, double timeoutSeconds, const char* what);
    void WaitForPasses(int passes);
    ReloadFigures Reload(long expectedRows);
    void OnReloadCommand(wxCommandEvent& event);
    void SwitchScript(const std::string& text);
    FollowFigures FollowFlood();
    FollowFigures FollowPaced(const std::string& source);
    void InstallLineClock();
    static void OnLineSeen(const v8::FunctionCallbackInfo<v8::Value>& info);
    void MeasureDelays();
    // The rows of `grep`'s count, in the best of three, and the time the window took for them.
    MatchFigures TimeFilter(const std::string& name, const std::string& text,
                            const FilterOptions& options, const std::string& grep);
    MatchFigures TimeRegexSearch(const std::string& expression, const std::string& grep);
    long GrepCount(const std::string& grep, MatchFigures& figures) const;
    void Print() const;

    MainWindow* m_window = nullptr;
    std::filesystem::path m_dir;
    std::string m_logPath;
    Figures m_figures;

    wxEventLoopBase* m_loop = nullptr;
    std::function<bool()> m_done;
    Clock::time_point m_deadline;
    const char* m_waitingFor = "";
    PassStats m_passes;
    Clock::time_point m_lastPassEnd;
    bool m_reloadSeen = false;
    // When handleLine was called with each probe line; the clock's zero until it was.
    std::vector<Clock::time_point> m_lineSeenAt;
};

bool BenchApp::OnInit() {
    m_figures.lines = argc > 1 ? std::atol(argv[1].utf8_string().c_str()) : 1000000;
    if (m_figures.lines <= 0)
        return false;
    wxImage::AddHandler(new wxXPMHandler);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    m_dir = std::filesystem::temp_directory_path() / ("logmon-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_dir);
    m_logPath = (m_dir / "bench.log").string();
    std::ofstream(m_dir / "bench.js") << kColouringScript;

    std::string ignored;
    const std::string writer = (ExecutableFolder() / "log_writer").string();
    RunTimed(writer + " fill " + m_logPath + " " + std::to_string(m_figures.lines) + " && echo ok",
             ignored);
    m_figures.megabytes = double(std::filesystem::file_size(m_logPath)) / 1e6;

    m_window = new MainWindow(m_logPath, (m_dir / "bench.js").string());
    m_window->Bind(wxEVT_MENU, &BenchApp::OnReloadCommand, this, ID_TOOL_RELOAD_LOG);
    PlaceAndShow(*m_window);
    return true;
}

int BenchApp::OnExit() {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
    return wxApp::OnExit();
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
    m_deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(timeoutSeconds));
    loop.Run();
    m_loop = nullptr;
    m_done = nullptr;
}

void BenchApp::WaitForPasses(int passes) {
    const int until = m_passes.count + passes;
    RunUntil([this, until] { return m_passes.count >= until; }, 10, "idle passes");
}

void BenchApp::OnReloadCommand(wxCommandEvent& event) {
    m_reloadSeen = true;
    event.Skip();
}

ReloadFigures BenchApp::Reload(long expectedRows) {
    m_reloadSeen = false;
    m_passes = PassStats();
    const auto start = Clock::now();
    // As a click on the tool sends it.
    m_window->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, ID_TOOL_RELOAD_LOG));
    RunUntil([this] { return m_reloadSeen && !m_window->IsInitializing(); }, 120, "the reload");
    ReloadFigures figures;
    figures.seconds = Seconds(m_lastPassEnd - start);
    figures.passes = m_passes;
    if (expectedRows >= 0 && int(m_window->GetRows().LogRowCount()) != expectedRows)
        Fail("the reload gave " + std::to_string(int(m_window->GetRows().LogRowCount())) + " rows");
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

FollowFigures BenchApp::FollowFlood() {
    FollowFigures figures;
    const int rowsBefore = int(m_window->GetRows().LogRowCount());
    m_passes = PassStats();
    const auto start = Clock::now();
    ChildProcess writer({(ExecutableFolder() / "log_writer").string(), "flood", m_logPath,
                         std::to_string(kFloodSeconds)});
    Clock::time_point stoppedAt;
    RunUntil(
        [&] {
            if (!writer.HasExited())
                return false;
            stoppedAt = m_lastPassEnd;
            figures.deliveredWhileWriting = int(m_window->GetRows().LogRowCount()) - rowsBefore;
            return true;
        },
        kFloodSeconds + 30, "log_writer flood");
    figures.secondsWhileWriting = Seconds(stoppedAt - start);
    unsigned long written = 0;
    if (std::sscanf(writer.Output().c_str(), "%lu lines in %lf", &written,
                    &figures.writerSeconds) != 2)
        Fail("log_writer flood said nothing");
    figures.written = long(written);
    RunUntil([&] { return int(m_window->GetRows().LogRowCount()) - rowsBefore >= figures.written; },
             120, "the window to catch up with log_writer flood");
    figures.catchUpSeconds = Seconds(m_lastPassEnd - stoppedAt);
    figures.passes = m_passes;
    return figures;
}

FollowFigures BenchApp::FollowPaced(const std::string& source) {
    FollowFigures figures;
    const int rowsBefore = int(m_window->GetRows().LogRowCount());
    m_passes = PassStats();
    const auto start = Clock::now();
    PacedWriter writer(m_logPath, source, kPacedLinesPerSecond, kPacedSeconds);
    Clock::time_point stoppedAt;
    RunUntil(
        [&] {
            if (!writer.Done())
                return false;
            stoppedAt = m_lastPassEnd;
            figures.deliveredWhileWriting = int(m_window->GetRows().LogRowCount()) - rowsBefore;
            return true;
        },
        kPacedSeconds + 30, "the paced writer");
    figures.secondsWhileWriting = Seconds(stoppedAt - start);
    figures.written = writer.Written();
    figures.writerSeconds = writer.Seconds();
    RunUntil([&] { return int(m_window->GetRows().LogRowCount()) - rowsBefore >= figures.written; },
             120, "the window to catch up with the paced writer");
    figures.catchUpSeconds = Seconds(m_lastPassEnd - stoppedAt);
    figures.passes = m_passes;
    return figures;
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
    const size_t at = text.find("] probe ");
    if (at == std::string::npos)
        return;
    const long probe = std::atol(text.c_str() + at + std::strlen("] probe "));
    if (probe >= 0 && size_t(probe) < app.m_lineSeenAt.size() &&
        app.m_lineSeenAt[size_t(probe)] == Clock::time_point())
        app.m_lineSeenAt[size_t(probe)] = now;
}

void BenchApp::MeasureDelays() {
    InstallLineClock();
    SwitchScript(std::string(kColouringScript) + kNotingScript);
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
        kDelayProbes * kProbeGapMaxMs / 1000.0 + 10, "the probe lines");
    for (int i = 0; i < kDelayProbes; ++i) {
        if (m_lineSeenAt[size_t(i)] == Clock::time_point())
            Fail("handleLine never had probe line " + std::to_string(i));
        m_figures.lineDelaysMs.push_back(
            Milliseconds(m_lineSeenAt[size_t(i)] - prober.AppendedAt(i)));
    }
}

int BenchApp::OnRun() {
    Figures& f = m_figures;
    // Following starts on the second idle pass, at the end of the file.
    RunUntil([this] { return m_window->IsStarted() && !m_window->IsInitializing(); }, 10,
             "following to start");

    const std::string wc = "wc -l < " + m_logPath;
    f.wc = BestOf(3, wc, f.lines);
    f.tailWc = BestOf(3, "tail -n +1 " + m_logPath + " | " + "wc -l", f.lines);
    if (std::system("command -v lnav >/dev/null") == 0)
        f.lnav =
            BestOf(3, "lnav -n -c ';SELECT count(*) FROM all_logs' " + m_logPath + " | tail -n 1",
                   f.lines);
    f.splitOnly = SplitOnly(m_logPath, f.lines);

    f.peakBeforeKiB = PeakResidentKiB();
    f.residentBeforeKiB = ResidentKiB();
    f.colouringFirst = Reload(f.lines);
    f.peakAfterKiB = PeakResidentKiB();
    f.residentAfterKiB = ResidentKiB();
    const Rows& rows = m_window->GetRows();
    for (size_t i = 0; i < rows.LogRowCount(); ++i) {
        const LogRowView row = rows.LogRowAt(i);
        f.textBytes += double(row.label.size() + (row.fullText ? row.fullText->size() : 0));
    }
    for (size_t i = 0; i < rows.SidenoteRowCount(); ++i)
        for (const std::string& cell : rows.SidenoteRowAt(i).cells)
            f.textBytes += double(cell.size());
    // Again with the rows of the one before to free, and memory to reuse; the best of three.
    f.colouringAgain = Reload(f.lines);
    for (int i = 0; i < 2; ++i) {
        const ReloadFigures again = Reload(f.lines);
        if (again.seconds < f.colouringAgain.seconds)
            f.colouringAgain = again;
    }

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

    SwitchScript(kCountingScript);
    f.counting = Reload(0);
    RunInWindow(*m_window,
                "if (lines !== " + std::to_string(f.lines) + ") throw 'counted ' + lines;");
    {
        const std::string line(119, 'x');
        const auto start = Clock::now();
        for (long i = 0; i < f.lines; ++i)
            m_window->GetScript().HandleLine(int(m_window->GetRows().LogRowCount()), line);
        f.callsOnly = Seconds(Clock::now() - start);
    }

    SwitchScript(kColouringScript);
    f.flood = FollowFlood();
    f.paced = FollowPaced(ReadLines(m_logPath, 100000));
    MeasureDelays();

    RunInWindow(*m_window, kLogLoops);
    const std::string count = std::to_string(f.lines);
    f.loopWithoutLog = RunInWindow(*m_window, "loopWithoutLog(" + count + ")");
    f.loopWithLog = RunInWindow(*m_window, "loopWithLog(" + count + ")");

    m_window->Destroy();
    WaitForPasses(2);
    Print();
    return 0;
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
    figures.matches = long(m_window->GetSearchPage().Results().size());
    if (figures.matches != expected)
        Fail("the search found " + std::to_string(figures.matches) + " rows where grep counted " +
             std::to_string(expected));
    return figures;
}

void PrintMatchRow(const MatchFigures& match) {
    std::printf("  %-40s %8ld %8.3f %8.3f %7.1f %9.1f\n", match.name.c_str(), match.matches,
                match.seconds, match.grepSeconds, match.seconds / match.grepSeconds,
                match.passes.longest * 1000);
}

void PrintReadRow(const char* name, double seconds, const Figures& f) {
    std::printf("  %-44s %8.3f %12.0f %8.1f %9.1f\n", name, seconds, f.lines / seconds,
                seconds / f.wc, seconds / f.tailWc);
}

void PrintFollowRow(const char* name, const FollowFigures& follow) {
    std::printf("  %-36s %11.0f %11.0f %7.2f %10ld %9.0f %8.1f\n", name, follow.WrittenPerSecond(),
                follow.DeliveredPerSecond(),
                follow.DeliveredPerSecond() / follow.WrittenPerSecond(), follow.BehindAtEnd(),
                follow.catchUpSeconds * 1000, follow.passes.longest * 1000);
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT MET";
}

void BenchApp::Print() const {
    const Figures& f = m_figures;
    const double perMillion = 1e6 / f.lines;
    const double rowBytes =
        (double(f.peakAfterKiB - f.peakBeforeKiB) * 1024 - f.textBytes) / f.lines;
    const double heldRowBytes =
        (double(f.residentAfterKiB - f.residentBeforeKiB) * 1024 - f.textBytes) / f.lines;

    std::vector<double> lineDelays = f.lineDelaysMs;
    std::sort(lineDelays.begin(), lineDelays.end());
    const double medianLineDelay = Percentile(lineDelays, 500);
    const double p99LineDelay = Percentile(lineDelays, 990);
    std::vector<double> delays = f.rowDelaysMs;
    std::sort(delays.begin(), delays.end());
    const double medianDelay = Percentile(delays, 500);
    const double p90Delay = Percentile(delays, 900);
    const double p99Delay = Percentile(delays, 990);
    const double longestDelay = delays.back();

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    std::printf("logmon benchmark, %s: %ld lines, %.1f MB, %u CPUs\n\n", date, f.lines, f.megabytes,
                std::thread::hardware_concurrency());

    std::printf("Reading the whole file                           seconds      lines/s  x wc -l  "
                "x tail|wc\n");
    PrintReadRow("wc -l (baseline)", f.wc, f);
    PrintReadRow("tail -n +1 | wc -l (baseline)", f.tailWc, f);
    if (f.lnav > 0)
        PrintReadRow("lnav, headless load and count (peer)", f.lnav, f);
    PrintReadRow("Reload, handleLine counting lines", f.counting.seconds, f);
    PrintReadRow("Reload, colouring script (first)", f.colouringFirst.seconds, f);
    PrintReadRow("Reload, colouring script (again, best of 3)", f.colouringAgain.seconds, f);
    std::printf("  parts of a reload, each alone:\n");
    PrintReadRow("  file layer + line assembler, no script", f.splitOnly, f);
    PrintReadRow("  handleLine calls, no file", f.callsOnly, f);
    std::printf("  log() from a script loop: %.0f ns per row beyond the loop itself (%.3f s vs "
                "%.3f s)\n",
                (f.loopWithLog - f.loopWithoutLog) / f.lines * 1e9, f.loopWithLog,
                f.loopWithoutLog);
    std::printf("  idle passes of the first colouring reload: %d, longest %.1f ms, %.1f ms "
                "outside them\n\n",
                f.colouringFirst.passes.count, f.colouringFirst.passes.longest * 1000,
                (f.colouringFirst.seconds - f.colouringFirst.passes.total) * 1000);

    std::printf("Memory of the first colouring reload\n");
    std::printf("  peak resident size before %.1f MiB, after %.1f MiB; text of the rows %.1f MiB\n",
                f.peakBeforeKiB / 1024.0, f.peakAfterKiB / 1024.0, f.textBytes / 1048576.0);
    std::printf("  per row: %.1f bytes of text, %.1f bytes beyond it at the peak\n",
                f.textBytes / f.lines, rowBytes);
    std::printf("  resident before %.1f MiB, once the reload is over %.1f MiB: %.1f bytes a row "
                "beyond its text\n\n",
                f.residentBeforeKiB / 1024.0, f.residentAfterKiB / 1024.0, heldRowBytes);

    std::printf(
        "Filtering and searching the rows        matching  seconds  grep -c  x grep  longest\n");
    std::printf("                                                                           pass "
                "(ms)\n");
    for (const MatchFigures& filter : f.filters)
        PrintMatchRow(filter);
    PrintMatchRow(f.regexSearch);
    std::printf("\n");

    std::printf("Following, colouring script          written/s delivered/s   ratio  behind at "
                "end  catch-up  longest\n");
    std::printf("                                                                       (lines)   "
                "    (ms) pass (ms)\n");
    PrintFollowRow("log_writer flood, as fast as it can", f.flood);
    PrintFollowRow("writer thread, 500k lines/s", f.paced);
    std::printf("  delay from an append (%zu lines appended at random moments, %d to %d ms "
                "apart; the fallback wake-up timer ticks every 100 ms):\n",
                delays.size(), kProbeGapMinMs, kProbeGapMaxMs);
    std::printf("    to handleLine             median %6.2f ms, 99%% %6.2f ms\n", medianLineDelay,
                p99LineDelay);
    std::printf("    to its row in the list    median %6.2f ms, 99%% %6.2f ms, 90%% %.1f ms, "
                "longest %.1f ms\n\n",
                medianDelay, p99Delay, p90Delay, longestDelay);

    const double reloadPerMillion = f.colouringFirst.seconds * perMillion;
    const double followRate = std::max(f.flood.DeliveredPerSecond(), f.paced.DeliveredPerSecond());
    const bool keptUp = f.paced.catchUpSeconds * 1000 <= kPassTargetMs;
    const double longestPass = std::max(f.flood.passes.longest, f.paced.passes.longest) * 1000;
    std::printf("Targets\n");
    std::printf("  reload of a million lines with colours <= %.1f s: %.3f s  %s\n",
                kReloadTargetSeconds, reloadPerMillion,
                Verdict(reloadPerMillion <= kReloadTargetSeconds));
    if (f.lnav > 0) {
        const double speedup = f.lnav / f.colouringFirst.seconds;
        std::printf("  reload with colours >= %.1fx as fast as lnav's load: %.2fx (%.3f s vs "
                    "%.3f s)  %s\n",
                    kLnavSpeedupTarget, speedup, f.colouringFirst.seconds, f.lnav,
                    Verdict(speedup >= kLnavSpeedupTarget));
    }
    std::printf("  memory per row beyond its text <= %.0f bytes: %.1f at the peak, %.1f held  %s\n",
                kRowBytesTarget, rowBytes, heldRowBytes,
                Verdict(rowBytes <= kRowBytesTarget && heldRowBytes <= kRowBytesTarget));
    std::printf("  following >= %.0f lines/s without falling behind: %.0f lines/s, caught up %.0f "
                "ms after the 500k writer stopped  %s\n",
                kFollowTargetLinesPerSecond, followRate, f.paced.catchUpSeconds * 1000,
                Verdict(followRate >= kFollowTargetLinesPerSecond && keptUp));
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
                longestDelay, Verdict(longestDelay <= kDelayTargetMs));
    std::printf("  idle pass while following <= %.0f ms: longest %.1f ms  %s\n", kPassTargetMs,
                longestPass, Verdict(longestPass <= kPassTargetMs));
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

} // namespace

wxIMPLEMENT_APP(BenchApp);
