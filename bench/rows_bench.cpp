// How fast the real window takes rows from a script, and what a row costs in memory.
//
//   logmon_rows_bench [ROWS]      (default 1000000; needs an X display, Xvfb will do)
//
// A script builds realistic log lines of about 130 bytes and hands each to `log` with one of a
// few colour pairs. The same loop calling an empty function instead of `log` is timed first, so
// that what the row store and the list add can be told from what the script itself costs. Peak
// memory (the process's maximum resident size) is read before and after the fill; what it grew
// by, less the bytes of the labels themselves, is what the store spends per row. Last comes the
// first repaint of the full list.
#include "app/app.h"
#include "script/script_host.h"
#include "ui/main_window.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/imagxpm.h>
#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

const char kScript[] = R"js(
function handleLine(row, text) {}
function getColumns() { return [["Time", 170], ["Level", 60], ["Message", 400]]; }

var levels = ["ERROR", "WARN ", "INFO ", "DEBUG"];
var colours = [["#ff5050", "#400000"], ["#ffd050", "#302000"], ["white", "black"],
               ["RGB(160, 160, 200)", "#000020"]];
function line(i) {
    return "2026-12-21 08:15:" + (10 + i % 50) + "." + (100 + i % 900) + " " + levels[i & 3] +
        " [billing-" + (i % 7) + "] payment declined for order " + (1000000 + i) +
        " customer " + (i % 9973) + " amount 12.50 EUR gateway=adyen retry 3 of 5";
}
var last;
function sink(text, colour, background) { last = text; }
function fillBaseline(n) {
    for (var i = 0; i < n; ++i) { var c = colours[i & 3]; sink(line(i), c[0], c[1]); }
}
function fill(n) {
    for (var i = 0; i < n; ++i) { var c = colours[i & 3]; log(line(i), c[0], c[1]); }
}
)js";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Compiles and runs `code` in the window's script context; the time it took.
double RunTimed(MainWindow& window, const std::string& code) {
    ScriptScope scope(window);
    v8::TryCatch tryCatch(scope.Isolate());
    const auto start = std::chrono::steady_clock::now();
    v8::Local<v8::Script> script;
    if (!v8::Script::Compile(scope.Context(), ToV8String(scope.Isolate(), code)).ToLocal(&script) ||
        script->Run(scope.Context()).IsEmpty()) {
        std::fprintf(stderr, "script failed: %s\n",
                     ToWxString(scope.Isolate(), tryCatch.Exception()).utf8_string().c_str());
        std::exit(1);
    }
    return Seconds(start);
}

void RunBenchmark(MainWindow& window, long rows) {
    const std::string count = std::to_string(rows);
    const double baseline = RunTimed(window, "fillBaseline(" + count + ")");
    const long peakBefore = PeakResidentKiB();
    const double filled = RunTimed(window, "fill(" + count + ")");
    const long peakAfter = PeakResidentKiB();

    size_t textBytes = 0;
    for (const LogRow& row : window.m_logRows)
        textBytes += row.label.size() + (row.hasFullText ? row.fullText.size() : 0);

    const auto paintStart = std::chrono::steady_clock::now();
    wxTheApp->ProcessIdle();
    window.m_logList->Refresh();
    window.m_logList->Update();
    const double firstPaint = Seconds(paintStart);

    const double grownBytes = double(peakAfter - peakBefore) * 1024.0;
    std::printf("rows in the list: %d (list count %d)\n", window.m_rowCount,
                window.m_logList->GetItemCount());
    std::printf("%-28s %12s %12s\n", "", "seconds", "rows/s");
    std::printf("%-28s %12.3f %12.0f\n", "script loop, empty function", baseline, rows / baseline);
    std::printf("%-28s %12.3f %12.0f\n", "script loop calling log()", filled, rows / filled);
    std::printf("%-28s %12.2f\n", "time ratio log / empty", filled / baseline);
    std::printf("%-28s %12.1f\n", "log() cost per row (ns)", (filled - baseline) / rows * 1e9);
    std::printf("peak resident size: %.1f MiB before the fill, %.1f MiB after\n",
                peakBefore / 1024.0, peakAfter / 1024.0);
    std::printf("label bytes: %.1f MiB (%.1f per row)\n", textBytes / 1048576.0,
                double(textBytes) / rows);
    std::printf("peak growth per row beyond its text: %.1f bytes\n",
                (grownBytes - double(textBytes)) / rows);
    std::printf("first repaint of the full list: %.1f ms\n", firstPaint * 1000.0);
}

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        m_rows = argc > 1 ? std::atol(argv[1].utf8_string().c_str()) : 1000000;
        if (m_rows <= 0)
            return false;
        wxImage::AddHandler(new wxXPMHandler);
        delete wxLog::SetActiveTarget(new wxLogStderr);
        m_dir =
            std::filesystem::temp_directory_path() / ("logmon-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "bench.log");
        std::ofstream(m_dir / "bench.js") << kScript;

        auto* window = new MainWindow(wxString::FromUTF8((m_dir / "bench.log").string()),
                                      wxString::FromUTF8((m_dir / "bench.js").string()));
        PlaceAndShow(*window);
        CallAfter([this, window] {
            // Monitoring starts on the second idle pass, as it does in the program.
            for (int i = 0; i < 3; ++i) {
                wxYield();
                ProcessIdle();
            }
            RunBenchmark(*window, m_rows);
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
    long m_rows = 0;
    std::filesystem::path m_dir;
};

} // namespace

wxIMPLEMENT_APP(BenchApp);
