// The application: its command line, and the reporting of exceptions that escape event handlers.
#include "../sidenote_texts.h"
#include "gui_test_support.h"

#include "app/app.h"
#include "core/row_level.h"
#include "core/rows.h"
#include "ui/main_window.h"
#include "ui/script_page.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/timer.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace {

R11UzerApp& App() {
    return *static_cast<R11UzerApp*>(wxTheApp);
}

// The program's arguments for its OnInit, for the life of the object.
class ProgramArguments {
public:
    explicit ProgramArguments(std::vector<std::string> args) {
        SetProgramArguments(std::move(args));
    }
    ~ProgramArguments() { SetProgramArguments({}); }
};

struct ProcessResult {
    int status = -1;
    std::string output;
};

// Runs the real program with the arguments and standard error joined to standard output.
ProcessResult RunProgram(const std::string& arguments) {
    const char* binary = getenv("LOGMON_BINARY");
    if (!binary)
        return {};
    ProcessResult result;
    FILE* pipe =
        popen(("timeout 20 " + std::string(binary) + " " + arguments + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The log rows once the window has read what its file held when it started; -1 when it did not
// finish.
long RowsOnceLoaded(MainWindow& window) {
    if (!WaitUntil([&] { return window.IsStarted() && !window.IsInitializing(); }))
        return -1;
    return long(window.GetRows().LogRowCount());
}

// What each test's log holds before the program starts.
const char kTwoLinesBefore[] = "there before the start\nand this too\n";

} // namespace

TEST(CommandLineTest, UsageErrorsAndHelpOpenNoWindow) {
    ASSERT_NE(getenv("LOGMON_BINARY"), nullptr) << "run through ctest, which names the program";
    struct Case {
        const char* arguments;
        bool success;
    } cases[] = {
        {"", false},       {"--script x.js", false},
        {"--tail", false}, {"--bogus --tail x.log", false},
        {"--help", true},  {"--help --tail x.log", true},
        {"-h", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProcessResult result = RunProgram(c.arguments);
        // The program would block in its main loop had it opened a window; it ends at once.
        if (c.success)
            EXPECT_EQ(result.status, 0);
        else
            EXPECT_NE(result.status, 0);
        EXPECT_NE(result.output.find("--tail"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("the file to tail"), std::string::npos) << result.output;
    }
}

TEST(CommandLineTest, OnInitWithoutTailCreatesNoWindow) {
    ProgramArguments arguments({"logmon", "--script", "x.js"});
    ASSERT_EQ(g_mainWindow, nullptr);
    EXPECT_FALSE(App().R11UzerApp::OnInit());
    EXPECT_EQ(g_mainWindow, nullptr);
}

TEST(CommandLineTest, TailAloneOpensTheWindowWithAnEmptyScriptPath) {
    TempDir dir;
    WriteFile(dir.File("app.log"), kTwoLinesBefore);
    ProgramArguments arguments({"logmon", "--tail", dir.File("app.log")});
    bool opened = false;
    wxTEST_DIALOG(opened = App().R11UzerApp::OnInit(),
                  ExpectScriptMessage("Could not find the handleLine() function in script!"),
                  ExpectScriptMessage("Could not find the getColumns() function in script!"));
    ASSERT_TRUE(opened);
    MainWindow* window = g_mainWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FollowedPath(*window), dir.File("app.log"));
    EXPECT_EQ(window->GetScriptPage().Path(), "");
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(window->IsMaximized());
    // --tail starts at the end: what the file held is not shown.
    EXPECT_EQ(RowsOnceLoaded(*window), 0);
    CloseMainWindow(window);
    EXPECT_EQ(g_mainWindow, nullptr);
}

TEST(CommandLineTest, ValuesAfterAnEqualsSignAndShortForms) {
    TempDir dir;
    WriteFile(dir.File("a.log"), "");
    WriteFile(dir.File("s.js"),
              "function handleLine(r, t) {}\nfunction getColumns() { return []; }\n");
    ProgramArguments arguments({"logmon", "-t", dir.File("a.log"), "--script=" + dir.File("s.js")});
    ASSERT_TRUE(App().R11UzerApp::OnInit());
    MainWindow* window = g_mainWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FollowedPath(*window), dir.File("a.log"));
    EXPECT_EQ(window->GetScriptPage().Path(), dir.File("s.js"));
    CloseMainWindow(window);
}

TEST(CommandLineTest, AFileNamedAloneIsShownThroughTheDefaultScript) {
    TempDir dir;
    WriteFile(dir.File("app.log"), "2027-01-03 10:00:00.000 INFO started\n"
                                   "2027-01-03 10:01:00.000 ERROR [main] disk full\n");
    ProgramArguments arguments({"logmon", dir.File("app.log")});
    // The default script has both entry points: no box.
    ASSERT_TRUE(App().R11UzerApp::OnInit());
    MainWindow* window = g_mainWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FollowedPath(*window), dir.File("app.log"));
    // The build tree's copy, beside the programs.
    const std::string script = window->GetScriptPage().Path();
    EXPECT_NE(script.find("/share/logmon/default.js"), std::string::npos) << script;
    EXPECT_EQ(ReadFile(script), ReadFile(std::string(LOGMON_TEST_SOURCE_DIR) + "/res/default.js"));

    // Named alone, the file is shown whole, and then followed.
    EXPECT_EQ(RowsOnceLoaded(*window), 2);
    AppendFile(dir.File("app.log"),
               "Jan 03 10:02:00 web1 app[12]: warning: slow\nterrorist is no error word\n");
    EXPECT_TRUE(WaitUntil([&] { return window->GetRows().LogRowCount() == 4; }));
    const Rows& rows = window->GetRows();
    EXPECT_EQ(rows.LogRowLabel(1), "2027-01-03 10:01:00.000 ERROR [main] disk full");
    const RowLevel levels[] = {RowLevel::None, RowLevel::Error, RowLevel::Warning, RowLevel::None};
    for (size_t row = 0; row < 4; ++row)
        EXPECT_EQ(LevelOfColours(rows.LogRowAt(row).colours), levels[row]) << row;
    // Plain rows: white on the list's black, as `log` without colours gives.
    EXPECT_EQ(rows.LogRowAt(3).colours.text, RowColours::kSet | 0xffffffu);
    EXPECT_EQ(rows.LogRowAt(3).colours.background, 0u);
    ASSERT_EQ(rows.SidenoteRowCount(), 2u);
    // Cells as the side-note list keeps them, each with a space after it.
    EXPECT_EQ(rows.SidenoteRowAt(0).logRow, 1);
    EXPECT_EQ(
        CellStrings(rows.SidenoteRowAt(0)),
        (std::vector<std::string>{"2027-01-03 10:01:00.000 ", "error ", "main ", "disk full "}));
    EXPECT_EQ(CellStrings(rows.SidenoteRowAt(1)),
              (std::vector<std::string>{"Jan 03 10:02:00 ", "warning ", "app ", "warning: slow "}));
    CloseMainWindow(window);
}

namespace {

// The command line of the desktop entry's Exec key, as a menu starts it: its field code for a
// file ("%f") dropped, or replaced by `file`.
std::vector<std::string> DesktopEntryCommand(const std::string& file = "") {
    const std::string entry = ReadFile(std::string(LOGMON_TEST_SOURCE_DIR) + "/res/logmon.desktop");
    const size_t exec = entry.find("\nExec=");
    std::istringstream line(entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6));
    std::vector<std::string> args;
    for (std::string word; line >> word;) {
        if (word == "%f" && file.empty())
            continue;
        args.push_back(word == "%f" ? file : word);
    }
    return args;
}

} // namespace

TEST(CommandLineTest, TheDesktopEntryShowsAFileThroughTheDefaultScript) {
    TempDir dir;
    WriteFile(dir.File("opened.log"), kTwoLinesBefore);
    ProgramArguments arguments(DesktopEntryCommand(dir.File("opened.log")));
    ASSERT_TRUE(App().R11UzerApp::OnInit());
    MainWindow* window = g_mainWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FollowedPath(*window), dir.File("opened.log"));
    EXPECT_NE(window->GetScriptPage().Path().find("default.js"), std::string::npos);
    EXPECT_EQ(RowsOnceLoaded(*window), 2) << "the file is shown whole";
    CloseMainWindow(window);
}

TEST(CommandLineTest, TheDesktopEntryAsksForTheFileWhenItNamesNone) {
    TempDir dir;
    WriteFile(dir.File("chosen.log"), kTwoLinesBefore);
    ProgramArguments arguments(DesktopEntryCommand());
    bool opened = false;
    wxTEST_DIALOG(opened = App().R11UzerApp::OnInit(), ChooseFile(dir.File("chosen.log")));
    ASSERT_TRUE(opened);
    MainWindow* window = g_mainWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FollowedPath(*window), dir.File("chosen.log"));
    EXPECT_NE(window->GetScriptPage().Path().find("default.js"), std::string::npos);
    EXPECT_EQ(RowsOnceLoaded(*window), 2) << "the file picked is shown whole";
    CloseMainWindow(window);

    // Cancelled: no window, and the program ends without complaint.
    wxTEST_DIALOG(opened = App().R11UzerApp::OnInit(), ChooseFile(""));
    EXPECT_FALSE(opened);
    EXPECT_EQ(g_mainWindow, nullptr);
    EXPECT_TRUE(OpenedNoWindowOnPurpose());
}

namespace {

// Runs one step per tick of a timer, a real event handler, inside the program's main loop, and
// ends the loop after the last step. A step that throws ends the loop it ran in; OnRun then
// reports the exception and, for a runtime error, runs the loop again, where the next tick
// comes.
class StepRunner : public wxEvtHandler {
public:
    explicit StepRunner(std::vector<std::function<void()>> steps) : m_steps(std::move(steps)) {
        Bind(wxEVT_TIMER, &StepRunner::OnTick, this);
        m_timer.StartOnce(10);
    }

private:
    void OnTick(wxTimerEvent&) {
        if (m_next == m_steps.size()) {
            wxTheApp->ExitMainLoop();
            return;
        }
        const auto step = m_steps[m_next++];
        m_timer.StartOnce(10);
        step();
    }

    wxTimer m_timer{this};
    std::vector<std::function<void()>> m_steps;
    size_t m_next = 0;
};

int RunMainLoopThrowing(std::vector<std::function<void()>> steps) {
    StepRunner runner(std::move(steps));
    return App().R11UzerApp::OnRun();
}

const char kAdvice[] = "\n\n[The program will continue to run, but you are advised to save your "
                       "work.]";

} // namespace

TEST(MainLoopExceptionTest, RuntimeErrorsAreReportedAndTheLoopGoesOn) {
    int status = -1;
    bool ranAfterBoth = false;
    wxTEST_DIALOG(status = RunMainLoopThrowing({[] { throw std::runtime_error("x"); },
                                                [] { throw std::overflow_error("second"); },
                                                [&ranAfterBoth] { ranAfterBoth = true; }}),
                  ExpectMessageBox("Runtime error", wxString("x") + kAdvice),
                  ExpectMessageBox("Runtime error", wxString("second") + kAdvice));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ranAfterBoth);
}

TEST(MainLoopExceptionTest, RuntimeErrorTextIsTakenAsUtf8) {
    wxTEST_DIALOG(RunMainLoopThrowing({[] { throw std::runtime_error("caf\xc3\xa9"); }}),
                  ExpectMessageBox("Runtime error", wxString::FromUTF8("caf\xc3\xa9") + kAdvice));
}

TEST(MainLoopExceptionTest, AnyOtherExceptionEndsTheLoopWithStatusZero) {
    int status = -1;
    bool ranAfter = false;
    wxTEST_DIALOG(status =
                      RunMainLoopThrowing({[] { throw 42; }, [&ranAfter] { ranAfter = true; }}),
                  ExpectMessageBox("Unknown error",
                                   "The program encountered an unknown exception. The program "
                                   "will try to continue, but you (try to save your work and) "
                                   "restart."));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(ranAfter);
}
