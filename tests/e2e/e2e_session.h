// What the end-to-end tests share: the real program started on a display of its own and driven
// as a user drives it, the files it follows written to, and what its script saw read back from the
// page of "Action 1".
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// The script of every session: it logs every line and reports what it received through
// "Action 1", between markers that the tests look for.
inline constexpr char kRecordingScript[] = R"js(
var seen = [];
function handleLine(row, text) { seen.push(text); log(text); }
function getColumns() { return [["Text", 300]]; }
function getCustomFunc1(rows, selected) {
    return "<html><body><pre>\n@@rows=" + rows + " selected=" + selected + "\n@@seen\n" +
           seen.join("\n") + "\n@@end\n</pre></body></html>";
}
)js";

// The command's standard output; its exit status in `status` when asked for (-1 when it did not
// exit).
std::string Shell(const std::string& command, int* status = nullptr);

// Starts args[0] with the arguments after it and this process's environment, its standard error
// written to `errorPath` when one is given; -1 when it could not be started.
pid_t Spawn(std::vector<std::string> args, const std::string& errorPath = "");

std::string ReadFile(const std::string& path);
void AppendFile(const std::string& path, const std::string& bytes);
// The lines prefix + from ... prefix + (to - 1), each with its line feed.
std::string Lines(int from, int to, const std::string& prefix);
// The same lines as a list, without line feeds: what the script sees of them.
std::vector<std::string> Expected(int from, int to, const std::string& prefix);

// What the script reported through "Action 1".
struct Report {
    bool valid = false;
    int rows = -1;
    int selected = -2;
    std::vector<std::string> seen;
};

Report ParseReport(const std::string& page);

// Where things are in the window, in pixels from its top-left corner, as GTK lays it out on the
// test display (1186 x 667: without a window manager the window keeps its restored size).
constexpr int kToolX = 22;
constexpr int kColorviewTabX = 112;
constexpr int kScriptTabX = 195;
constexpr int kActionPageTabX = 265;
constexpr int kViewTabY = 222; // below the histogram
constexpr int kMessagesTabX = 683;
constexpr int kReloadToolY = 150;
constexpr int kCustomSearchTabX = 796;
constexpr int kCustomSearchTabY = 85;
constexpr int kSearchFieldX = 946;
constexpr int kSearchFieldY = 124;
constexpr int kFirstResultX = 800;
constexpr int kFirstResultY = 228;
constexpr int kLogRowX = 200;
constexpr int kFirstLogRowY = 274; // below the filter field, its options and the histogram
constexpr int kLogRowHeight = 19;

class LogmonSession : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/logmon-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_log = m_dir + "/app.log";
        m_script = m_dir + "/record.js";
        std::ofstream(m_script) << kRecordingScript;
        std::ofstream(m_log) << "";
        std::filesystem::create_directory(m_dir + "/bin");
        setenv("XDG_CACHE_HOME", (m_dir + "/cache").c_str(), 1);
    }

    void TearDown() override {
        StopProgram();
        for (const auto& [name, value] : m_savedEnvironment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    void StopProgram() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    // Starts the program with these arguments, without waiting for its window; its standard
    // error goes to ErrorPath().
    void SpawnProgram(const std::vector<std::string>& arguments) {
        const char* binary = getenv("LOGMON_BINARY");
        ASSERT_NE(binary, nullptr) << "run through ctest, which names the program";
        std::vector<std::string> args = m_launcher;
        args.push_back(binary);
        args.insert(args.end(), arguments.begin(), arguments.end());
        m_pid = Spawn(args, ErrorPath());
        ASSERT_GT(m_pid, 0);
    }
    std::string ErrorPath() const { return m_dir + "/stderr.txt"; }

    // The first visible window whose title is `title` as X has it, once it is there (up to 20 s);
    // "" when none comes.
    static std::string WaitForWindow(const std::string& title) {
        std::string window = Shell("timeout 20 xdotool search --sync --onlyvisible --name '^" +
                                   title + "$' | head -n 1");
        while (!window.empty() && window.back() == '\n')
            window.pop_back();
        return window;
    }

    // Sets a variable of the environment the program starts with, for the rest of the test.
    void SetEnvironment(const std::string& name, const std::string& value) {
        const char* old = getenv(name.c_str());
        m_savedEnvironment.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    void Start() { Start({"--tail", m_log, "--script", m_script}); }

    void Start(const std::vector<std::string>& arguments) {
        SpawnProgram(arguments);
        m_window = WaitForWindow("Logfile monitor");
        ASSERT_FALSE(m_window.empty()) << "the window did not open";
        // The window is shown before monitoring starts; let the first idle passes run.
        std::this_thread::sleep_for(500ms);
        Focus();
    }

    void Focus() { Shell("xdotool windowfocus --sync " + m_window + " 2>/dev/null"); }

    void Keys(const std::string& keys) {
        Focus();
        Shell("xdotool key --clearmodifiers " + keys);
    }

    // Clicks at a point of the window, in pixels from its top-left corner.
    void Click(int x, int y) {
        Shell("xdotool mousemove --window " + m_window + " " + std::to_string(x) + " " +
              std::to_string(y) + " click 1");
    }

    std::string PagePath() const { return m_dir + "/cache/logmon/temp.html"; }

    // Presses Alt+1 until the script's report satisfies `done`; gives the last report.
    Report WaitForReport(const std::function<bool(const Report&)>& done,
                         std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        Report report;
        while (std::chrono::steady_clock::now() < deadline) {
            std::filesystem::remove(PagePath());
            Keys("alt+1");
            for (int i = 0; i < 20 && !std::filesystem::exists(PagePath()); ++i)
                std::this_thread::sleep_for(10ms);
            report = ParseReport(ReadFile(PagePath()));
            // Action 1 brought its page to the front: the log list comes back, as a click on its
            // tab brings it.
            Click(kColorviewTabX, kViewTabY);
            if (report.valid && done(report))
                return report;
            std::this_thread::sleep_for(100ms);
        }
        return report;
    }

    Report WaitForLines(size_t count) {
        return WaitForReport([count](const Report& r) { return r.seen.size() >= count; });
    }

    // The clipboard's text once something is on it (up to 2.5 s).
    std::string WaitForClipboard() {
        std::string text;
        for (int i = 0; i < 50 && text.empty(); ++i) {
            std::this_thread::sleep_for(50ms);
            text = Shell("timeout 5 xclip -o -selection clipboard 2>/dev/null");
        }
        return text;
    }

    int WaitForExit(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    std::string m_dir;
    std::string m_log;
    std::string m_script;
    pid_t m_pid = -1;
    std::string m_window;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnvironment;
    // What the program is started through, when a test sets it: a command (its path first) that
    // ends by running the program with the arguments after it.
    std::vector<std::string> m_launcher;
};

} // namespace e2e
