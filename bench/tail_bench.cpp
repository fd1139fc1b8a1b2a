// How fast the real window takes a log from its bytes to the script's handleLine.
//
//   logmon_tail_bench [LINES]     (default 1000000; needs an X display, Xvfb will do)
//
// log_writer (next to this program) writes a log of realistic lines of about 120 bytes. The
// window follows it with a script whose handleLine does nothing; "Reload log" then reads the
// whole file in one idle pass, which is timed. In the same run, for comparison: the file layer
// and the line assembler alone on the same file (no script), the engine calls alone (the same
// number of handleLine calls on one fixed line, no file), and `wc -l` on the same file as a
// child process.
#include "app/app.h"
#include "core/line_assembler.h"
#include "core/tail_file.h"
#include "script/script_host.h"
#include "ui/main_window.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/imagxpm.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kScript[] = "function handleLine(row, text) {}\n"
                       "function getColumns() { return []; }\n";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs a command line and gives its wall time; its first output line goes to `output`.
double RunTimed(const std::string& command, std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[256] = "";
    if (!pipe || !fgets(buffer, sizeof buffer, pipe)) {
        std::fprintf(stderr, "could not run: %s\n", command.c_str());
        std::exit(1);
    }
    const int status = pclose(pipe);
    const double seconds = Seconds(start);
    if (status != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    output = buffer;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return seconds;
}

// The file layer and the line assembler on the whole file, with nothing done per line.
double SplitOnly(const std::string& path, long& lines) {
    const auto start = std::chrono::steady_clock::now();
    TailFile file;
    if (!file.Open(path))
        std::exit(1);
    std::vector<char> buffer(500000);
    LineAssembler assembler;
    lines = 0;
    long long count;
    while ((count = file.Read(buffer.data(), buffer.size())) > 0)
        assembler.Feed(buffer.data(), size_t(count), [&lines](std::string_view) { ++lines; });
    return Seconds(start);
}

// `calls` handleLine calls on one line, as the tailer makes them, without the file.
double CallsOnly(MainWindow& window, long calls) {
    const std::string line(119, 'x');
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i)
        window.DeliverLine(line);
    return Seconds(start);
}

// "Reload log" and the one idle pass that reads the file whole through handleLine.
double ReloadPass(MainWindow& window) {
    wxCommandEvent reload(wxEVT_MENU, ID_TOOL_RELOAD_LOG);
    window.ProcessWindowEvent(reload);
    const auto start = std::chrono::steady_clock::now();
    wxIdleEvent idle;
    window.ProcessWindowEvent(idle);
    return Seconds(start);
}

void RunBenchmark(MainWindow& window, const std::string& logPath, long lines) {
    std::string wcOutput;
    const double wc = RunTimed("wc -l " + logPath, wcOutput);
    long split = 0;
    const double splitOnly = SplitOnly(logPath, split);
    const double callsOnly = CallsOnly(window, lines);
    const double reload = ReloadPass(window);
    const double megabytes = double(std::filesystem::file_size(logPath)) / 1e6;

    std::printf("file: %ld lines, %.1f MB; wc -l says: %s; the assembler cut %ld lines\n", lines,
                megabytes, wcOutput.c_str(), split);
    std::printf("%-40s %10s %14s %10s\n", "", "seconds", "lines/s", "vs wc -l");
    const struct {
        const char* name;
        double seconds;
    } rows[] = {
        {"wc -l (child process)", wc},
        {"file layer + line assembler, no script", splitOnly},
        {"handleLine calls alone, no file", callsOnly},
        {"bytes -> lines -> handleLine (Reload)", reload},
    };
    for (const auto& row : rows)
        std::printf("%-40s %10.3f %14.0f %9.1fx\n", row.name, row.seconds, lines / row.seconds,
                    row.seconds / wc);
    std::printf("block counter after the reload pass: %u\n", window.m_blockCounter);
}

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        m_lines = argc > 1 ? std::atol(argv[1].utf8_string().c_str()) : 1000000;
        if (m_lines <= 0)
            return false;
        wxImage::AddHandler(new wxXPMHandler);
        delete wxLog::SetActiveTarget(new wxLogStderr);
        m_dir = std::filesystem::temp_directory_path() /
                ("logmon-tail-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        const std::string logPath = (m_dir / "bench.log").string();
        std::ofstream(m_dir / "bench.js") << kScript;

        const std::filesystem::path writer =
            std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string())
                .parent_path() /
            "log_writer";
        std::string ignored;
        const double written = RunTimed(writer.string() + " fill " + logPath + " " +
                                            std::to_string(m_lines) + " && echo done",
                                        ignored);
        std::printf("log_writer wrote the log in %.2f s\n", written);

        auto* window = new MainWindow(wxString::FromUTF8(logPath),
                                      wxString::FromUTF8((m_dir / "bench.js").string()));
        PlaceAndShow(*window);
        CallAfter([this, window, logPath] {
            // Following starts on the second idle pass, at the end of the file.
            for (int i = 0; i < 3; ++i) {
                wxYield();
                ProcessIdle();
            }
            RunBenchmark(*window, logPath, m_lines);
            window->Destroy();
            ExitMainLoop();
        });
        return true;
    }
    int OnExit() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        return wxApp::OnExit();
    }

private:
    long m_lines = 0;
    std::filesystem::path m_dir;
};

} // namespace

wxIMPLEMENT_APP(BenchApp);
