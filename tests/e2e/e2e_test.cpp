// The real program, driven the way a user drives it: started on a real file and script, lines
// appended to the file, keys pressed and clicks made with xdotool, and the results read where a
// user finds them: the clipboard (xclip) and the HTML page of "Action 1".
#include "e2e_session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace e2e;

TEST_F(LogmonSession, LinesAppendedAfterStartArriveInOrder) {
    AppendFile(m_log, "written before the start\n");
    Start();
    AppendFile(m_log, Lines(0, 500, "line "));
    AppendFile(m_log, "tail without a line feed");
    std::this_thread::sleep_for(200ms);
    AppendFile(m_log, Lines(500, 1000, " completed; line "));
    Report report = WaitForLines(1000);
    std::vector<std::string> expected = Expected(0, 500, "line ");
    expected.push_back("tail without a line feed completed; line 500");
    for (const std::string& line : Expected(501, 1000, " completed; line "))
        expected.push_back(line);
    EXPECT_EQ(report.seen, expected);
    EXPECT_EQ(report.rows, 1000);
}

namespace {

// The recording script with each line as its source's name and its text.
const std::string kSourceRecordingScript = std::string(kRecordingScript) +
                                           "function handleLine(row, text, source) {\n"
                                           "  seen.push(source.name + '|' + text); log(text);\n"
                                           "}\n";

// The lines the script saw, each source's in their order, by the source's name.
std::map<std::string, std::vector<std::string>> LinesBySource(const Report& report) {
    std::map<std::string, std::vector<std::string>> bySource;
    for (const std::string& line : report.seen)
        bySource[line.substr(0, line.find('|'))].push_back(line.substr(line.find('|') + 1));
    return bySource;
}

} // namespace

TEST_F(LogmonSession, ThreeFilesAndAPatternGiveEveryLineOnce) {
    // Three files named (one from its end), and a pattern whose folder gets a new file later.
    const std::string a = m_dir + "/a.log";
    const std::string b = m_dir + "/b.log";
    std::filesystem::create_directory(m_dir + "/svc");
    const std::string first = m_dir + "/svc/one.log";
    AppendFile(a, Lines(0, 50, "a "));
    AppendFile(b, Lines(0, 50, "b "));
    AppendFile(m_log, "before the start, not shown\n");
    AppendFile(first, Lines(0, 50, "one "));
    std::ofstream(m_script) << kSourceRecordingScript;
    Start({a, b, "--tail", m_log, m_dir + "/svc/*.log", "--script", m_script});
    ASSERT_EQ(WaitForLines(150).seen.size(), 150u);
    const std::string later = m_dir + "/svc/two.log";
    for (int round = 0; round < 4; ++round) {
        const int from = 50 + round * 50;
        AppendFile(a, Lines(from, from + 50, "a "));
        AppendFile(b, Lines(from, from + 50, "b "));
        AppendFile(m_log, Lines(from, from + 50, "app "));
        AppendFile(first, Lines(from, from + 50, "one "));
        if (round == 1)
            AppendFile(later, Lines(0, 100, "two "));
        std::this_thread::sleep_for(100ms);
    }
    // 50 before the start in each of a, b and one; 200 more in each, and in app.log; 100 in
    // two.log.
    const Report report = WaitForLines(150 + 4 * 200 + 100);
    std::map<std::string, std::vector<std::string>> bySource = LinesBySource(report);
    EXPECT_EQ(bySource["a.log"], Expected(0, 250, "a "));
    EXPECT_EQ(bySource["b.log"], Expected(0, 250, "b "));
    EXPECT_EQ(bySource["one.log"], Expected(0, 250, "one "));
    EXPECT_EQ(bySource["app.log"], Expected(50, 250, "app "));
    EXPECT_EQ(bySource["two.log"], Expected(0, 100, "two "));
    EXPECT_EQ(bySource.size(), 5u) << "no line of another kind";
    // The lines and the new file's divider row.
    EXPECT_EQ(report.rows, int(report.seen.size()) + 1);
}

// The system has no inotify watch to give: started in a user namespace of its own whose limit
// on watches is 0, the program reads every file at every pass and finds a pattern's new file by
// looking at the pattern every 0.5 s, each line once.
TEST_F(LogmonSession, WithoutInotifyWatchesEveryLineComesOnceAndNewFilesAreFound) {
    std::string unshare = Shell("command -v unshare");
    while (!unshare.empty() && unshare.back() == '\n')
        unshare.pop_back();
    const std::string noWatches =
        "echo 0 > /proc/sys/user/max_inotify_watches && exec \"$0\" \"$@\"";
    int status = -1;
    if (!unshare.empty())
        Shell(unshare + " -Ur sh -c '" + noWatches + "' true 2>/dev/null", &status);
    if (status != 0)
        GTEST_SKIP() << "no user namespace with inotify limits of its own here";
    m_launcher = {unshare, "-Ur", "sh", "-c", noWatches};
    const std::string a = m_dir + "/a.log";
    std::filesystem::create_directory(m_dir + "/svc");
    const std::string one = m_dir + "/svc/one.log";
    AppendFile(a, Lines(0, 50, "a "));
    AppendFile(one, Lines(0, 50, "one "));
    std::ofstream(m_script) << kSourceRecordingScript;
    Start({a, m_dir + "/svc/*.log", "--script", m_script});
    ASSERT_EQ(WaitForLines(100).seen.size(), 100u);
    // The program holds no watch indeed.
    EXPECT_EQ(Shell("cat /proc/" + std::to_string(m_pid) +
                    "/fdinfo/* 2>/dev/null | grep -c "
                    "'^inotify wd:'"),
              "0\n");
    const std::string two = m_dir + "/svc/two.log";
    for (int round = 0; round < 4; ++round) {
        const int from = 50 + round * 50;
        AppendFile(a, Lines(from, from + 50, "a "));
        AppendFile(one, Lines(from, from + 50, "one "));
        if (round == 1)
            AppendFile(two, Lines(0, 100, "two "));
        std::this_thread::sleep_for(100ms);
    }
    const Report report = WaitForLines(2 * 250 + 100);
    std::map<std::string, std::vector<std::string>> bySource = LinesBySource(report);
    EXPECT_EQ(bySource["a.log"], Expected(0, 250, "a "));
    EXPECT_EQ(bySource["one.log"], Expected(0, 250, "one "));
    EXPECT_EQ(bySource["two.log"], Expected(0, 100, "two "));
    EXPECT_EQ(bySource.size(), 3u) << "no line of another kind";
}

TEST_F(LogmonSession, RenameRotationWhileWritingLosesNoLine) {
    Start();
    AppendFile(m_log, Lines(0, 300, "a"));
    ASSERT_EQ(WaitForLines(300).seen.size(), 300u);
    // The writer renames the log away, writes a last burst to the old file, then goes on in a
    // new file of the same name: all before logmon polls again.
    std::filesystem::rename(m_log, m_log + ".1");
    AppendFile(m_log + ".1", Lines(300, 400, "a"));
    AppendFile(m_log, Lines(400, 600, "a"));
    const Report report = WaitForLines(600);
    EXPECT_EQ(report.seen, Expected(0, 600, "a"));
}

TEST_F(LogmonSession, CopyTruncateStartsAgainFromTheTop) {
    Start();
    AppendFile(m_log, Lines(0, 200, "b"));
    ASSERT_EQ(WaitForLines(200).seen.size(), 200u);
    std::filesystem::copy_file(m_log, m_log + ".1");
    std::filesystem::resize_file(m_log, 0);
    std::this_thread::sleep_for(300ms);
    AppendFile(m_log, Lines(200, 300, "b"));
    const Report report = WaitForLines(300);
    EXPECT_EQ(report.seen, Expected(0, 300, "b"));
}

TEST_F(LogmonSession, ReloadReadsTheWholeFileAgain) {
    AppendFile(m_log, Lines(0, 10, "old "));
    Start();
    AppendFile(m_log, Lines(0, 5, "new "));
    ASSERT_EQ(WaitForLines(5).seen.size(), 5u);
    Click(kToolX, kReloadToolY);
    const Report report = WaitForLines(20);
    std::vector<std::string> expected = Expected(0, 5, "new ");
    for (const std::string& line : Expected(0, 10, "old "))
        expected.push_back(line);
    for (const std::string& line : Expected(0, 5, "new "))
        expected.push_back(line);
    EXPECT_EQ(report.seen, expected);
    EXPECT_EQ(report.rows, 15) << "the log list holds the file once";
}

TEST_F(LogmonSession, AFileNamedAloneIsShownWholeAndWithTailOnlyWhatComesAfter) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool whole;
    } cases[] = {
        {"named alone", {m_log, "--script", m_script}, true},
        {"named with --tail", {"--tail", m_log, "--script", m_script}, false},
    };
    // Few enough for the page of "Action 1" that lists them to show at once.
    constexpr int kBefore = 3000;
    AppendFile(m_log, Lines(0, kBefore, "before "));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.arguments);
        std::vector<std::string> expected;
        if (c.whole) {
            expected = Expected(0, kBefore, "before ");
            // Shown without a key: the rows are there before anything is appended.
            EXPECT_EQ(WaitForLines(kBefore).seen, expected);
        }
        AppendFile(m_log, Lines(0, 3, "after "));
        for (const std::string& line : Expected(0, 3, "after "))
            expected.push_back(line);
        const Report report = WaitForLines(expected.size());
        EXPECT_EQ(report.seen, expected);
        EXPECT_EQ(report.rows, int(expected.size()));
        Keys("ctrl+q");
        EXPECT_EQ(WaitForExit(), 0);
        StopProgram();
        std::ofstream(m_log) << Lines(0, kBefore, "before ");
    }
}

TEST_F(LogmonSession, AFileNamedAloneIsShownWholeThroughTheDefaultScript) {
    AppendFile(m_log, Lines(0, 4, "line "));
    Start({m_log});
    // Every row of the file is in the list at once: a click on the first and a Shift+click on the
    // last select them all.
    AppendFile(m_log, "appended\n");
    std::this_thread::sleep_for(300ms);
    Click(kLogRowX, kFirstLogRowY);
    Shell("xdotool keydown shift");
    Click(kLogRowX, kFirstLogRowY + 4 * kLogRowHeight);
    Shell("xdotool keyup shift");
    Keys("ctrl+c");
    EXPECT_EQ(WaitForClipboard(), "line 0\r\nline 1\r\nline 2\r\nline 3\r\nappended\r\n");
}

TEST_F(LogmonSession, StartingShowingEveryPageAndResizingWriteNoToolkitWarning) {
    AppendFile(m_log, Lines(0, 2000, "line "));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"a file named alone, through the default script", {m_log}},
        {"--tail with a script", {"--tail", m_log, "--script", m_script}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.arguments);
        // Every page of both notebooks, as a user looks at them.
        Click(kScriptTabX, kViewTabY);
        Click(kActionPageTabX, kViewTabY);
        Click(kCustomSearchTabX, kCustomSearchTabY);
        Click(kMessagesTabX, kCustomSearchTabY);
        Click(kColorviewTabX, kViewTabY);
        // As a maximise and a restore resize it.
        for (const char* size : {"1920 1080", "1186 667"}) {
            Shell("xdotool windowsize " + m_window + " " + size);
            std::this_thread::sleep_for(300ms);
        }
        Keys("ctrl+q");
        EXPECT_EQ(WaitForExit(), 0);
        StopProgram();
        const std::string errors = ReadFile(ErrorPath());
        for (const char* warning : {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-"})
            EXPECT_EQ(errors.find(warning), std::string::npos) << errors;
    }
}

TEST_F(LogmonSession, CopySelectedLinesPutsTheirTextsOnTheClipboard) {
    Start();
    AppendFile(m_log, Lines(0, 10, "row "));
    ASSERT_EQ(WaitForLines(10).seen.size(), 10u);
    Click(kLogRowX, kFirstLogRowY + 2 * kLogRowHeight);
    Shell("xdotool keydown shift");
    Click(kLogRowX, kFirstLogRowY + 4 * kLogRowHeight);
    Shell("xdotool keyup shift");
    Keys("ctrl+c");
    const std::string clipboard = WaitForClipboard();
    EXPECT_EQ(clipboard, "row 2\r\nrow 3\r\nrow 4\r\n");
    const Report report = WaitForReport([](const Report& r) { return r.valid; });
    EXPECT_EQ(report.selected, 2);
}

TEST_F(LogmonSession, SearchWithEnterAndAClickOnAResultSelectsTheLogRow) {
    Start();
    AppendFile(m_log, Lines(0, 30, "plain ") + "the needle line\n" + Lines(30, 40, "plain "));
    ASSERT_EQ(WaitForLines(41).seen.size(), 41u);
    Click(kCustomSearchTabX, kCustomSearchTabY);
    Click(kSearchFieldX, kSearchFieldY);
    Shell("xdotool type --delay 20 needle");
    Keys("Return");
    std::this_thread::sleep_for(300ms);
    Click(kFirstResultX, kFirstResultY);
    const Report report = WaitForReport([](const Report& r) { return r.selected >= 0; }, 5s);
    EXPECT_EQ(report.selected, 30);
    Keys("ctrl+c");
    const std::string clipboard = WaitForClipboard();
    EXPECT_EQ(clipboard, "the needle line\r\n");
}

TEST_F(LogmonSession, ClosingTheWindowEndsTheProgramWithStatusZero) {
    Start();
    AppendFile(m_log, "one line\n");
    ASSERT_EQ(WaitForLines(1).seen.size(), 1u);
    Keys("alt+F4");
    EXPECT_EQ(WaitForExit(), 0);
}

namespace {

// Records, for every line, the index its handleLine call was given (the index the next log row
// takes) and the line's number; logs the line. "Action 1" reports "row:number" pairs.
const char kNumberingScript[] = R"js(
var seen = [];
function handleLine(row, text) { seen.push(row + ":" + text.split(" ")[1]); log(text); }
function getColumns() { return [["Text", 300]]; }
function getCustomFunc1(rows, selected) {
    return "<html><body><pre>\n@@rows=" + rows + " selected=" + selected + "\n@@seen\n" +
           seen.join("\n") + "\n@@end\n</pre></body></html>";
}
)js";

// Appends "n <number>" lines through a descriptor of its own, as a daemon writes its log, until
// stopped; Reopen() makes it open the path again (what a daemon does when told its log was
// rotated), Pause() holds it between two lines.
class NumberedWriter {
public:
    explicit NumberedWriter(std::string path) : m_path(std::move(path)) {
        m_thread = std::thread([this] { Write(); });
    }
    ~NumberedWriter() { Stop(); }
    void Pause() { m_mutex.lock(); }
    void Resume() { m_mutex.unlock(); }
    void ReopenWhilePaused() {
        if (m_file)
            std::fclose(m_file);
        m_file = std::fopen(m_path.c_str(), "a");
    }
    int Stop() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        return m_written;
    }

private:
    void Write() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_file = std::fopen(m_path.c_str(), "a");
        }
        while (!m_stop) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (int i = 0; i < 10 && m_file; ++i)
                    std::fprintf(m_file, "n %d\n", m_written++);
                if (m_file)
                    std::fflush(m_file);
            }
            std::this_thread::sleep_for(1ms);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_file)
            std::fclose(m_file);
    }

    std::string m_path;
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    std::atomic<bool> m_stop{false};
    int m_written = 0;
    std::thread m_thread;
};

// What came of a NumberedWriter's lines recorded by kNumberingScript.
struct NumberedLines {
    bool complete = false; // the last line written arrived
    int dividers = 0;      // divider rows among the lines
    int lost = 0;          // lines that never arrived
};

class NumberedSession : public LogmonSession {
protected:
    // Waits until the last of `written` lines has arrived, or nothing more comes, and checks
    // that every line arrived once and in order, and that a line is missing only where logmon
    // put a divider row (the script sees it as a row index that jumps).
    NumberedLines WaitForNumberedLines(int written) {
        NumberedLines result;
        // Settled once the last line written, or nothing more, has arrived.
        size_t lastCount = 0;
        Report report;
        for (int i = 0; i < 50; ++i) {
            report = WaitForReport([](const Report& r) { return r.valid; });
            EXPECT_TRUE(report.valid);
            const std::string lastEntry = ":" + std::to_string(written - 1);
            const bool last =
                !report.seen.empty() && report.seen.back().size() >= lastEntry.size() &&
                report.seen.back().compare(report.seen.back().size() - lastEntry.size(),
                                           lastEntry.size(), lastEntry) == 0;
            if (last || (i > 5 && report.seen.size() == lastCount))
                break;
            lastCount = report.seen.size();
            std::this_thread::sleep_for(200ms);
        }
        int previousRow = -1;
        int previousNumber = -1;
        for (const std::string& entry : report.seen) {
            SCOPED_TRACE(entry);
            int row = 0;
            int number = 0;
            if (std::sscanf(entry.c_str(), "%d:%d", &row, &number) != 2) {
                ADD_FAILURE() << "not a numbered line";
                break;
            }
            if (number <= previousNumber) {
                ADD_FAILURE() << "a line came twice or out of order";
                break;
            }
            const int rowsBetween = row - previousRow - 1;
            EXPECT_GE(rowsBetween, 0);
            result.dividers += rowsBetween;
            if (number != previousNumber + 1) {
                EXPECT_EQ(rowsBetween, 1) << "lines " << previousNumber + 1 << " to " << number - 1
                                          << " are missing with no divider at their place";
                result.lost += number - previousNumber - 1;
            }
            previousRow = row;
            previousNumber = number;
        }
        result.complete = previousNumber == written - 1;
        return result;
    }
};

} // namespace

TEST_F(NumberedSession, RotationsWhileWritingLoseNoLineWithoutADividerAtTheGap) {
    std::ofstream(m_script) << kNumberingScript;
    Start();
    NumberedWriter writer(m_log);
    // Three renames (the writer is told to reopen, as by a postrotate signal) and three
    // copy-truncates (the writer writes on, unaware), a few hundred milliseconds apart.
    constexpr int kRotations = 6;
    for (int rotation = 0; rotation < kRotations; ++rotation) {
        std::this_thread::sleep_for(300ms);
        const std::string rotated = m_log + "." + std::to_string(rotation);
        if (rotation % 2 == 0) {
            writer.Pause();
            ASSERT_EQ(std::rename(m_log.c_str(), rotated.c_str()), 0);
            std::ofstream(m_log) << "";
            writer.ReopenWhilePaused();
            writer.Resume();
        } else {
            std::filesystem::copy_file(m_log, rotated);
            std::filesystem::resize_file(m_log, 0);
        }
    }
    std::this_thread::sleep_for(300ms);
    const int written = writer.Stop();
    ASSERT_GT(written, 1000);

    const NumberedLines lines = WaitForNumberedLines(written);
    EXPECT_TRUE(lines.complete) << "the last line written did not arrive";
    const int dividers = lines.dividers;
    const int lost = lines.lost;
    EXPECT_EQ(dividers, kRotations) << "one divider for each rotation";
    // Only a copy-truncate can lose lines, those written in the instant before it.
    EXPECT_LT(lost, written / 20) << lost << " of " << written << " lines lost";
    std::printf("%d lines written, %d lost, %d dividers\n", written, lost, dividers);
}

namespace {

// The logrotate program, where Debian puts it even when it is not on PATH; "" when it is missing.
std::string LogrotateBinary() {
    std::string found = Shell("command -v logrotate 2>/dev/null");
    while (!found.empty() && found.back() == '\n')
        found.pop_back();
    for (const char* candidate : {"/usr/sbin/logrotate", "/sbin/logrotate"})
        if (found.empty() && access(candidate, X_OK) == 0)
            found = candidate;
    return found;
}

struct RotationCase {
    const char* name;
    const char* method;  // logrotate's directive
    bool writerReopens;  // create: the writer opens the new file after each rotation
    bool linesMayBeLost; // copytruncate destroys what is written between its copy and truncation
};

// Names the case in test listings.
void PrintTo(const RotationCase& mode, std::ostream* out) {
    *out << mode.name;
}

class RotationUnderPattern : public NumberedSession,
                             public ::testing::WithParamInterface<RotationCase> {};

} // namespace

TEST_P(RotationUnderPattern, LogrotateWithCompressAndDelaycompressReadsNoLineTwice) {
    const RotationCase& mode = GetParam();
    const std::string logrotate = LogrotateBinary();
    if (logrotate.empty())
        GTEST_SKIP() << "logrotate is not installed (scripts/install-deps installs it)";
    // logrotate's own configuration and state, where the pattern does not look.
    const std::string rotateDir = m_dir + "/rotate";
    std::filesystem::create_directory(rotateDir);
    const std::string config = rotateDir + "/app.conf";
    const std::string state = rotateDir + "/state";
    std::ofstream(config) << m_log << " {\n  rotate 20\n  " << mode.method
                          << "\n  compress\n  delaycompress\n  missingok\n}\n";
    std::ofstream(m_script) << kNumberingScript;
    // The rotated set's pattern: app.log, app.log.1 and the compressed app.log.2.gz ...
    Start({m_dir + "/*.log*", "--script", m_script});
    NumberedWriter writer(m_log);
    std::string rotateOutput;
    for (int rotation = 0; rotation < 4; ++rotation) {
        std::this_thread::sleep_for(500ms);
        int status = -1;
        rotateOutput += Shell(logrotate + " -f -s " + state + " " + config + " 2>&1", &status);
        ASSERT_EQ(status, 0) << rotateOutput;
        if (mode.writerReopens) {
            // What a postrotate signal makes a daemon do, a moment after the rename.
            writer.Pause();
            writer.ReopenWhilePaused();
            writer.Resume();
        }
    }
    std::this_thread::sleep_for(500ms);
    const int written = writer.Stop();
    ASSERT_TRUE(std::filesystem::exists(m_log + ".4.gz"))
        << "no compressed history: " << rotateOutput;

    // A file that appeared with the last rotation is looked at within a second or so: a
    // compressed one read again would bring its lines after the last line written.
    std::this_thread::sleep_for(1500ms);
    const NumberedLines lines = WaitForNumberedLines(written);
    EXPECT_TRUE(lines.complete) << "the last line written did not arrive";
    if (!mode.linesMayBeLost) {
        EXPECT_EQ(lines.lost, 0);
    }
    std::printf("%d lines written, %d lost, %d dividers\n", written, lines.lost, lines.dividers);
}

INSTANTIATE_TEST_SUITE_P(
    Logrotate, RotationUnderPattern,
    ::testing::Values(RotationCase{"Create", "create", true, false},
                      RotationCase{"Copytruncate", "copytruncate", false, true}),
    [](const ::testing::TestParamInfo<RotationCase>& param) { return param.param.name; });

TEST_F(LogmonSession, NamesThatTheLocaleCannotDecodeAreFollowedUnderTheCLocale) {
    // The C locale knows no character beyond ASCII: the paths are the bytes given.
    SetEnvironment("LC_ALL", "C");
    struct Case {
        const char* name;
        std::string log;
        std::string script;
    } cases[] = {
        {"UTF-8 names", "\xc3\xa9.log", "\xc3\xa9.js"},
        {"a Latin-1 name, not UTF-8", "caf\xe9.log", "record.js"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log = m_dir + "/" + c.log;
        const std::string script = m_dir + "/" + c.script;
        std::ofstream(script) << kRecordingScript;
        std::ofstream(m_log) << "";
        Start({m_log, "--script", script});
        AppendFile(m_log, Lines(0, 3, "line "));
        EXPECT_EQ(WaitForLines(3).seen, Expected(0, 3, "line "));
        Keys("ctrl+q");
        EXPECT_EQ(WaitForExit(), 0);
    }
}

namespace {

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program without a display, its standard output and error kept apart.
Finished RunWithoutDisplay(const std::string& arguments) {
    const char* binary = getenv("LOGMON_BINARY");
    if (!binary)
        return {};
    char errPath[] = "/tmp/logmon-e2e-err-XXXXXX";
    const int errFile = mkstemp(errPath);
    close(errFile);
    Finished finished;
    finished.out = Shell("env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 " + std::string(binary) +
                             " " + arguments + " 2>" + errPath,
                         &finished.status);
    finished.err = ReadFile(errPath);
    unlink(errPath);
    return finished;
}

} // namespace

TEST(CommandLineWithoutDisplayTest, HelpVersionAndUsageErrorsNeedNoDisplay) {
    ASSERT_NE(getenv("LOGMON_BINARY"), nullptr) << "run through ctest, which names the program";
    const Finished help = RunWithoutDisplay("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: logmon ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("the file to tail"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const Finished version = RunWithoutDisplay("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "logmon " LOGMON_TEST_VERSION "\n");
    EXPECT_EQ(version.err, "");

    const Finished noFile = RunWithoutDisplay("--script x.js");
    EXPECT_EQ(noFile.status, 2);
    EXPECT_EQ(noFile.out, "");
    EXPECT_EQ(noFile.err.rfind("No file to follow", 0), 0u) << noFile.err;
    EXPECT_NE(noFile.err.find("Usage: logmon "), std::string::npos) << noFile.err;
}

namespace {

// The lines the demo writer wrote into `path` once it holds every level, or after `timeout`.
std::string DemoLinesWithEveryLevel(const std::string& path, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        text = ReadFile(path);
        bool all = true;
        for (const char* level : {" INFO ", " DEBUG ", " WARN ", " ERROR "})
            all = all && text.find(level) != std::string::npos;
        if (all)
            break;
        std::this_thread::sleep_for(100ms);
    }
    return text;
}

// A line without its time stamp (date, time): what the writer chose to say.
std::string Message(const std::string& text) {
    const std::string firstLine = text.substr(0, text.find('\n'));
    size_t space = firstLine.find(' ');
    space = space == std::string::npos ? space : firstLine.find(' ', space + 1);
    return space == std::string::npos ? firstLine : firstLine.substr(space);
}

// The folder of the program ctest names, where the build puts its tools too; "" outside ctest.
std::string BuildFolder() {
    const char* binary = getenv("LOGMON_BINARY");
    return binary != nullptr ? std::filesystem::path(binary).parent_path().string() : "";
}

// A folder of its own under /tmp ("" when none could be made), removed with all it holds when it
// goes out of scope.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/logmon-e2e-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

TEST(DemoWriterTest, EveryLevelWithinTheFirstSecondsAndOtherLinesOnEveryRun) {
    const std::string build = BuildFolder();
    ASSERT_FALSE(build.empty()) << "run through ctest, which names the program";
    // The build puts the writer beside the program.
    const std::string writer = build + "/log_writer";
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const std::string& dir = scratch.Path();
    std::vector<std::string> texts;
    for (const char* name : {"/first.log", "/second.log"}) {
        const std::string path = dir + name;
        const pid_t pid = Spawn({writer, "demo", path});
        ASSERT_GT(pid, 0);
        const auto started = std::chrono::steady_clock::now();
        texts.push_back(DemoLinesWithEveryLevel(path, 20s));
        const auto took = std::chrono::steady_clock::now() - started;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        SCOPED_TRACE(texts.back());
        for (const char* level : {" INFO ", " DEBUG ", " WARN ", " ERROR "})
            EXPECT_NE(texts.back().find(level), std::string::npos) << level;
        EXPECT_LT(took, 20s);
    }
    // Seeded from the clock: the two runs say other things.
    EXPECT_NE(Message(texts[0]), Message(texts[1]));
}

TEST_F(LogmonSession, AScriptErrorBoxIsTitledMessage) {
    std::ofstream(m_script) << "throw 'broken at load';\n";
    SpawnProgram({"--tail", m_log, "--script", m_script});
    EXPECT_FALSE(WaitForWindow("Message").empty()) << "no window titled \"Message\"";
}

TEST_F(LogmonSession, HeaderTextsStayDarkOnTheWhiteStripInADarkTheme) {
    // A dark theme draws labels near-white; the strip behind them stays white.
    SetEnvironment("GTK_THEME", "Adwaita:dark");
    Start();
    // The monitored path, left-aligned after its caption in the strip below the menu bar; the
    // darkest pixel there is the text's.
    const std::string darkest = Shell("import -window " + m_window +
                                      " -crop 90x24+168+30 -colorspace gray "
                                      "-format '%[fx:minima]' info: 2>/dev/null");
    ASSERT_FALSE(darkest.empty()) << "no snapshot of the window";
    EXPECT_LT(std::stod(darkest), 0.3) << "the path is drawn too light to read on white";
}

namespace {

// The colours of the overview strip beside the log list (ui/overview_strip.h), 0xRRGGBB.
constexpr uint32_t kStripBackground = 0x282828;
constexpr uint32_t kStripInView = 0x5f5f5f;
constexpr uint32_t kStripError = 0xff2828;
constexpr uint32_t kStripWarning = 0xffb000;
constexpr uint32_t kStripMatch = 0x00d2ff;
// From the strip's left edge: a column of the errors' marks, one of the warnings' and one of
// the matches'.
constexpr int kStripErrorX = 2;
constexpr int kStripWarningX = 6;
constexpr int kStripMatchX = 11;
// A level's mark is drawn fainter where its rows are few among those of its pixel row: down to
// this share of the way from the background to its colour.
constexpr double kStripFaintestMark = 0.5;

// Errors on red, warnings in amber, as a script colours its rows.
const char kLevelScript[] = R"js(
function handleLine(row, text) {
    if (text.indexOf('ERROR') >= 0) log(text, 'white', '#a01010');
    else if (text.indexOf('WARN') >= 0) log(text, '#ffd24a', 'black');
    else log(text);
}
function getColumns() { return [["Text", 300]]; }
)js";

// A window's pixels, 0xRRGGBB, as `import` takes them from the X server.
struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Snapshot TakeSnapshot(const std::string& window, const std::string& path) {
    Snapshot snapshot;
    Shell("import -window " + window + " -depth 8 " + path + " 2>/dev/null");
    std::istringstream in(ReadFile(path));
    std::string magic;
    int maximum = 0;
    in >> magic >> snapshot.width >> snapshot.height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || snapshot.width <= 0 || snapshot.height <= 0)
        return Snapshot();
    for (int i = 0; i < snapshot.width * snapshot.height; ++i) {
        const uint32_t red = uint32_t(in.get()), green = uint32_t(in.get());
        snapshot.pixels.push_back(red << 16 | green << 8 | uint32_t(in.get()));
    }
    return in ? snapshot : Snapshot();
}

// Where the strip is in a snapshot: its left column is all background or the band of the rows
// in view, from its top to its bottom.
struct StripPlace {
    int x = -1;
    int top = 0;
    int height = 0;
};

StripPlace FindStrip(const Snapshot& snapshot) {
    StripPlace place;
    for (int x = 0; x < snapshot.width; ++x) {
        for (int y = 0; y < snapshot.height;) {
            const auto isStrip = [&](int at) {
                const uint32_t pixel = snapshot.At(x, at);
                return pixel == kStripBackground || pixel == kStripInView;
            };
            if (!isStrip(y)) {
                ++y;
                continue;
            }
            const int top = y;
            while (y < snapshot.height && isStrip(y))
                ++y;
            if (y - top > place.height)
                place = {x, top, y - top};
        }
        if (place.height >= 100)
            return place;
    }
    return StripPlace();
}

// Whether `pixel` is a mark of `colour` at any of the strengths the strip draws.
bool IsMark(uint32_t pixel, uint32_t colour) {
    for (int shift : {16, 8, 0}) {
        const double value = pixel >> shift & 0xff, full = colour >> shift & 0xff;
        const double background = kStripBackground >> shift & 0xff;
        const double faintest = background + (full - background) * kStripFaintestMark;
        if (value < std::min(full, faintest) - 1.5 || value > std::max(full, faintest) + 1.5)
            return false;
    }
    return true;
}

// The heights within the strip at which its column at `x` has a mark of `colour`.
std::vector<int> HeightsOf(const Snapshot& snapshot, const StripPlace& strip, int x,
                           uint32_t colour) {
    std::vector<int> heights;
    for (int y = 0; y < strip.height; ++y)
        if (IsMark(snapshot.At(strip.x + x, strip.top + y), colour))
            heights.push_back(y);
    return heights;
}

// Each of `rows` has a mark within two pixels of its height, and every mark is within two pixels
// of one of them.
void ExpectMarksAtRows(const std::vector<int>& heights, const std::vector<int>& rows, int rowCount,
                       int stripHeight) {
    const auto near = [&](int height, int row) {
        const double rowTop = double(row) * stripHeight / rowCount;
        const double rowBottom = double(row + 1) * stripHeight / rowCount;
        return height >= rowTop - 2 && height <= rowBottom + 2;
    };
    for (int row : rows)
        EXPECT_TRUE(std::any_of(heights.begin(), heights.end(),
                                [&](int height) { return near(height, row); }))
            << "no mark for row " << row;
    for (int height : heights)
        EXPECT_TRUE(
            std::any_of(rows.begin(), rows.end(), [&](int row) { return near(height, row); }))
            << "a mark at " << height << " of " << stripHeight << " stands for no such row";
}

// The colour of the histogram's rows of no level (ui/histogram_strip.h); its errors and
// warnings are the overview strip's colours.
constexpr uint32_t kHistogramOther = 0x5a82b4;

// A bar of the histogram as drawn: the columns it takes, its height and that of its errors.
struct DrawnBar {
    int left = 0;
    int right = 0;
    int height = 0;
    int errors = 0;
};

// The histogram's bars, from their colours above the view notebook's tabs (the overview strip
// beside the list, in the same colours, stands below them).
std::vector<DrawnBar> HistogramBars(const Snapshot& snapshot) {
    constexpr int kLeftOfToolBar = 50;
    std::vector<DrawnBar> bars;
    bool inBar = false;
    for (int x = kLeftOfToolBar; x < snapshot.width; ++x) {
        int height = 0;
        int errors = 0;
        for (int y = 0; y < kViewTabY - 10 && y < snapshot.height; ++y) {
            const uint32_t pixel = snapshot.At(x, y);
            errors += pixel == kStripError;
            height += pixel == kStripError || pixel == kStripWarning || pixel == kHistogramOther;
        }
        if (height == 0) {
            inBar = false;
            continue;
        }
        if (!inBar)
            bars.push_back(DrawnBar{x, x, height, errors});
        inBar = true;
        bars.back().right = x;
        bars.back().height = std::max(bars.back().height, height);
        bars.back().errors = std::max(bars.back().errors, errors);
    }
    return bars;
}

} // namespace

TEST_F(LogmonSession, TheOverviewStripMarksErrorsWarningsAndMatchesWhereTheyAreAndAClickGoesThere) {
    constexpr int kLines = 400;
    const std::vector<int> errors = {100, 300}, warnings = {200}, needles = {250, 380};
    std::string text;
    for (int line = 0; line < kLines; ++line) {
        const auto has = [line](const std::vector<int>& rows) {
            return std::find(rows.begin(), rows.end(), line) != rows.end();
        };
        text += "line " + std::to_string(line) +
                (has(errors)     ? " ERROR"
                 : has(warnings) ? " WARN"
                                 : "") +
                (has(needles) ? " needle" : "") + "\n";
    }
    AppendFile(m_log, text);
    std::ofstream(m_script) << kLevelScript;
    Start({m_log, "--script", m_script});
    const std::string snapshotPath = m_dir + "/window.ppm";
    Snapshot snapshot;
    StripPlace strip;
    // The strip repaints a few times a second once the rows are there.
    for (int i = 0; i < 50; ++i) {
        snapshot = TakeSnapshot(m_window, snapshotPath);
        strip = FindStrip(snapshot);
        if (strip.x >= 0 && HeightsOf(snapshot, strip, kStripErrorX, kStripError).size() >= 2)
            break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_GE(strip.x, 0) << "no overview strip in the window";
    ExpectMarksAtRows(HeightsOf(snapshot, strip, kStripErrorX, kStripError), errors, kLines,
                      strip.height);
    ExpectMarksAtRows(HeightsOf(snapshot, strip, kStripWarningX, kStripWarning), warnings, kLines,
                      strip.height);
    EXPECT_TRUE(HeightsOf(snapshot, strip, kStripMatchX, kStripMatch).empty());

    Click(kCustomSearchTabX, kCustomSearchTabY);
    Click(kSearchFieldX, kSearchFieldY);
    Shell("xdotool type --delay 20 needle");
    Keys("Return");
    std::vector<int> matches;
    for (int i = 0; i < 25 && matches.size() < needles.size() * 2; ++i) {
        std::this_thread::sleep_for(200ms);
        matches = HeightsOf(TakeSnapshot(m_window, snapshotPath), strip, kStripMatchX, kStripMatch);
    }
    ExpectMarksAtRows(matches, needles, kLines, strip.height);

    // A click on the second error's mark selects its row: copied, it is that line.
    const std::vector<int> marks = HeightsOf(snapshot, strip, kStripErrorX, kStripError);
    Click(strip.x + kStripErrorX, strip.top + marks.back());
    std::this_thread::sleep_for(300ms);
    Keys("ctrl+c");
    EXPECT_EQ(WaitForClipboard(), "line 300 ERROR\r\n");
}

TEST_F(LogmonSession, TheHistogramShowsTheRowsOfEachHourAndAClickGoesToTheFirst) {
    // 3 lines at six, 5 at seven (two of them errors), none at eight, 2 at nine.
    std::ofstream(m_log) << "2027-01-03T06:00:10Z INFO a\n"
                            "2027-01-03T06:00:20Z INFO b\n"
                            "2027-01-03T06:00:30Z INFO c\n"
                            "2027-01-03T07:00:10Z INFO d\n"
                            "2027-01-03T07:00:11Z ERROR e\n"
                            "2027-01-03T07:00:12Z INFO f\n"
                            "2027-01-03T07:00:13Z ERROR g\n"
                            "2027-01-03T07:00:14Z INFO h\n"
                            "2027-01-03T09:00:10Z INFO i\n"
                            "2027-01-03T09:00:20Z INFO j\n";
    std::ofstream(m_script) << kLevelScript;
    Start({m_log, "--script", m_script});
    std::vector<DrawnBar> bars;
    // The strip repaints a few times a second.
    for (int attempt = 0; attempt < 40 && bars.size() != 3; ++attempt) {
        std::this_thread::sleep_for(100ms);
        bars = HistogramBars(TakeSnapshot(m_window, m_dir + "/window.ppm"));
    }
    ASSERT_EQ(bars.size(), 3u) << "the bars of six, seven and nine o'clock";
    // The tallest bar is the five rows' and has the two errors at its foot; the others are as
    // tall as their share of it.
    const int five = bars[1].height;
    EXPECT_GT(five, 30);
    EXPECT_NEAR(bars[0].height, five * 3 / 5.0, 2);
    EXPECT_NEAR(bars[2].height, five * 2 / 5.0, 2);
    EXPECT_NEAR(bars[1].errors, five * 2 / 5.0, 2);
    EXPECT_EQ(bars[0].errors, 0);
    EXPECT_EQ(bars[2].errors, 0);
    // An hour from the first to the second, two from the second to the third.
    const double hour = bars[1].left - bars[0].left;
    EXPECT_NEAR(bars[2].left - bars[1].left, 2 * hour, 0.1 * hour);

    Click((bars[1].left + bars[1].right) / 2, kViewTabY - 40);
    Keys("ctrl+c");
    EXPECT_EQ(WaitForClipboard(), "2027-01-03T07:00:10Z INFO d\r\n");
}

TEST(ScreenshotScriptTest, TakesTheWindowAtItsDefaultSizeTheSameOnEveryRun) {
    const std::string build = BuildFolder();
    ASSERT_FALSE(build.empty()) << "run through ctest, which names the program";
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const std::string& dir = scratch.Path();
    std::vector<std::string> shots;
    for (const char* name : {"/first.png", "/second.png"}) {
        const std::string shot = dir + name;
        int status = -1;
        const std::string said = Shell(std::string(LOGMON_TEST_SOURCE_DIR) +
                                           "/scripts/screenshot " + build + " " + shot + " 2>&1",
                                       &status);
        EXPECT_EQ(status, 0) << said;
        shots.push_back(ReadFile(shot));
        // The window alone, at the size it opens with on a display of 1920 x 1080.
        EXPECT_EQ(Shell("identify -format '%wx%h' " + shot), "1186x667");
        // Coloured rows and side notes, not an empty or half-drawn window.
        EXPECT_GT(std::stoi("0" + Shell("convert " + shot + " -format '%k' info:")), 200);
    }
    EXPECT_FALSE(shots[0].empty());
    EXPECT_TRUE(shots[0] == shots[1]) << "two runs took different pictures";
}

namespace {

constexpr int kCopyToolY = 80;

} // namespace

// The keys that move through the log, with the real keyboard, and a selection of 70 of the 78
// rows a filter shows, which clearing the filter keeps: each read back through the clipboard.
TEST_F(LogmonSession, ErrorKeysF3AndASelectionAcrossTheFilterAreWhatCopyGives) {
    constexpr int kLines = 5000;
    std::string text;
    // 78 errors, at 10 + 64k; warnings at 25 + 50k but where an error is; two needles.
    for (int line = 0; line < kLines; ++line)
        text += "line " + std::to_string(line) +
                (line % 64 == 10   ? " ERROR"
                 : line % 50 == 25 ? " WARN"
                                   : "") +
                (line == 1000 || line == 1500 ? " needle" : "") + "\n";
    AppendFile(m_log, text);
    std::ofstream(m_script) << kLevelScript;
    Start({m_log, "--script", m_script});
    const auto copied = [&](const std::string& how) {
        Shell("printf '' | xclip -selection clipboard >/dev/null 2>&1");
        if (how == "tool")
            Click(kToolX, kCopyToolY);
        else
            Keys("ctrl+c");
        return WaitForClipboard();
    };
    const auto goToRow = [&](int number) {
        Keys("ctrl+g");
        const std::string dialog = WaitForWindow("Go to row");
        ASSERT_FALSE(dialog.empty());
        Shell("xdotool windowfocus --sync " + dialog + " key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 " + std::to_string(number));
        Shell("xdotool key Return");
        for (int i = 0;
             i < 50 && !Shell("xdotool search --onlyvisible --name '^Go to row$'").empty(); ++i)
            std::this_thread::sleep_for(50ms);
    };
    // Once the file is read, Go to row reaches its last row.
    std::string last;
    for (int i = 0; i < 20 && last != "line 4999\r\n"; ++i) {
        goToRow(kLines);
        last = copied("keys");
    }
    ASSERT_EQ(last, "line 4999\r\n");

    goToRow(1);
    const std::pair<const char*, const char*> steps[] = {
        {"e", "line 10 ERROR\r\n"},       {"e", "line 74 ERROR\r\n"},
        {"shift+e", "line 10 ERROR\r\n"}, {"w", "line 25 WARN\r\n"},
        {"shift+w", "line 25 WARN\r\n"},  {"shift+e", "line 10 ERROR\r\n"},
    };
    for (const auto& [key, row] : steps) {
        SCOPED_TRACE(key);
        Keys(key);
        EXPECT_EQ(copied("keys"), row);
    }

    // F3 in the search field, before "Search" is pressed; copied with the tool.
    Click(kCustomSearchTabX, kCustomSearchTabY);
    Click(kSearchFieldX, kSearchFieldY);
    Shell("xdotool type --delay 20 needle");
    const std::pair<const char*, const char*> matches[] = {
        {"F3", "line 1000 needle\r\n"},
        {"F3", "line 1500 needle\r\n"},
        {"shift+F3", "line 1000 needle\r\n"},
    };
    for (const auto& [key, row] : matches) {
        SCOPED_TRACE(key);
        Keys(key);
        EXPECT_EQ(copied("tool"), row);
    }

    // Filter ERROR: 78 rows. From the first, 8 down, Shift+End selects the last 70 of them; Esc
    // clears the filter, and the same 70 rows are what Copy gives.
    Keys("ctrl+l");
    Shell("xdotool type --delay 20 ERROR");
    std::this_thread::sleep_for(300ms);
    Click(kLogRowX, kFirstLogRowY);
    Keys("Home Down Down Down Down Down Down Down Down shift+End");
    std::string expected;
    for (int k = 8; k < 78; ++k)
        expected += "line " + std::to_string(10 + 64 * k) + " ERROR\r\n";
    EXPECT_EQ(copied("keys"), expected);
    Keys("Escape");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(copied("keys"), expected);
}

namespace {

// The backgrounds the default script (res/default.js) gives an error's and a warning's rows.
constexpr uint32_t kDefaultErrorBackground = 0xb71c1c;
constexpr uint32_t kDefaultWarningBackground = 0xffd54f;

// How many pixels of the log row `row` (counted from the first in view) are `colour`, along a
// line through its middle across the log list.
int PixelsOfRow(const Snapshot& snapshot, int row, uint32_t colour) {
    const int y = kFirstLogRowY + row * kLogRowHeight;
    int count = 0;
    for (int x = 20; x < 480 && y < snapshot.height; ++x)
        count += snapshot.At(x, y) == colour ? 1 : 0;
    return count;
}

} // namespace

TEST_F(LogmonSession, TheDefaultScriptDrawsErrorsOnRedAndWarningsOnYellowInEachFormat) {
    // Lines as programs write them, and lines that only look like errors.
    const std::pair<const char*, uint32_t> lines[] = {
        {"<11>Jan  3 06:30:40 web1 sshd[812]: error: kex_exchange_identification: Connection "
         "closed by remote host",
         kDefaultErrorBackground},
        {"Jan 03 06:30:40 web1 dpkg[123]: status installed libgpg-error0:amd64 1.46-1", 0},
        {"203.0.113.9 - - [03/Jan/2027:06:30:40 +0000] \"GET /api/errors HTTP/1.1\" 200 512 \"-\" "
         "\"curl/8.0\"",
         0},
        {"203.0.113.9 - - [03/Jan/2027:06:30:40 +0000] \"POST /api/checkout HTTP/1.1\" 503 0 \"-\" "
         "\"curl/8.0\"",
         kDefaultErrorBackground},
        {"        error_page 500 502 503 504 /50x.html;", 0},
        {"{\"level\":40,\"time\":1798957840123,\"pid\":4242,\"hostname\":\"web1\",\"msg\":"
         "\"slow\"}",
         kDefaultWarningBackground},
        {"2027-01-03 06:30:40.123 INFO [main] c.e.App - error rate back to 0.1%", 0},
        {"time=2027-01-03T06:30:40.123Z level=ERROR msg=\"connection refused\"",
         kDefaultErrorBackground},
    };
    std::string text;
    for (const auto& [line, colour] : lines)
        text += std::string(line) + "\n";
    AppendFile(m_log, text);
    Start({m_log});
    const std::string snapshotPath = m_dir + "/window.ppm";
    Snapshot snapshot;
    for (int i = 0; i < 50; ++i) {
        snapshot = TakeSnapshot(m_window, snapshotPath);
        if (snapshot.height > 0 && PixelsOfRow(snapshot, 7, kDefaultErrorBackground) > 0)
            break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_GT(snapshot.height, 0) << "no snapshot of the window";
    for (size_t row = 0; row < std::size(lines); ++row) {
        SCOPED_TRACE(lines[row].first);
        const int red = PixelsOfRow(snapshot, int(row), kDefaultErrorBackground);
        const int yellow = PixelsOfRow(snapshot, int(row), kDefaultWarningBackground);
        // Much of the row is its background, the rest its text.
        if (lines[row].second == kDefaultErrorBackground)
            EXPECT_GT(red, 100);
        else
            EXPECT_EQ(red, 0);
        if (lines[row].second == kDefaultWarningBackground)
            EXPECT_GT(yellow, 100);
        else
            EXPECT_EQ(yellow, 0);
    }
}
