// Following the log: real files in a temporary folder, real idle passes, and a script that
// records what it is handed.
#include "../numbered_lines.h"
#include "tail_test_support.h"

#include "ui/row_views.h"
#include "ui/tree_view.h"

#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <regex>
#include <unistd.h>

namespace {

class FileTailerTest : public ::testing::Test {
protected:
    void TearDown() override { CloseMainWindow(m_window); }

    // Opens the window on a log holding `logText` and runs the passes that start following.
    void Open(const std::string& logText = "", const std::string& script = RecordingScript()) {
        WriteFile(LogPath(), logText);
        OpenOnExistingLog(script);
    }
    void OpenOnExistingLog(const std::string& script = RecordingScript()) {
        WriteFile(ScriptPath(), script);
        m_window = OpenMainWindow(LogPath(), ScriptPath());
        // The first pass is ignored; the second starts following.
        SendIdlePasses(m_window, 2);
    }
    void AppendAndPoll(const std::string& bytes) { ::AppendAndPoll(m_window, LogPath(), bytes); }

    std::string LogPath() const { return m_dir.File("app.log"); }
    std::string ScriptPath() const { return m_dir.File("record.js"); }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

const char kTruncationWarning[] = "Warning file truncated, resetting file handle";
const char kReplaced[] = "File replaced (rotated): reading the new file from its start";

} // namespace

TEST_F(FileTailerTest, SecondIdlePassStartsFollowingAtTheEnd) {
    WriteFile(LogPath(), "there before the start\n");
    WriteFile(ScriptPath(), RecordingScript());
    m_window = OpenMainWindow(LogPath(), ScriptPath());
    wxTextCtrl* serverText = FindControl<wxTextCtrl>(m_window, ID_SERVER_TEXT);
    wxTextCtrl* passwordText = FindControl<wxTextCtrl>(m_window, ID_PASSWORD_TEXT);
    ASSERT_NE(serverText, nullptr);
    ASSERT_NE(passwordText, nullptr);
    serverText->SetValue("server");
    passwordText->SetValue("secret");

    SendIdlePasses(m_window);
    EXPECT_FALSE(m_window->IsStarted());
    EXPECT_EQ(m_window->GetWakeTimer(), nullptr);
    EXPECT_FALSE(IsFileOpen(*m_window));

    SendIdlePasses(m_window);
    EXPECT_TRUE(m_window->IsStarted());
    EXPECT_FALSE(m_window->IsInitializing());
    EXPECT_TRUE(IsFileOpen(*m_window));
    ASSERT_NE(m_window->GetWakeTimer(), nullptr);
    EXPECT_TRUE(m_window->GetWakeTimer()->IsRunning());
    EXPECT_EQ(m_window->GetWakeTimer()->GetInterval(), 100);
    ASSERT_NE(m_window->GetIdleTimer(), nullptr);
    EXPECT_FALSE(m_window->GetIdleTimer()->IsRunning()) << "the script has no getIdleSidenote";
    // The one read of the initial-load pass found nothing: the file was opened at its end.
    EXPECT_EQ(FollowerOf(*m_window)->BlockCounter(), 1u);
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
    EXPECT_EQ(StatusText(m_window, 1), "");
    EXPECT_EQ(StatusText(m_window, 2), "");
    EXPECT_TRUE(FindControl<wxNotebook>(m_window, ID_VIEW_NOTEBOOK)->IsShown());
    EXPECT_TRUE(FindControl<wxNotebook>(m_window, ID_MESSAGE_NOTEBOOK)->IsShown());
    wxTreeCtrl* tree = m_window->GetTreeView().Tree();
    const wxTreeItemId messages = m_window->GetTreeView().MessagesItem();
    EXPECT_FALSE(tree->IsFrozen());
    ASSERT_TRUE(messages.IsOk());
    EXPECT_EQ(tree->GetItemText(messages), "messages");
    EXPECT_EQ(tree->GetItemParent(messages), tree->GetRootItem());
    EXPECT_EQ(
        FindControl<wxStaticText>(m_window, ID_MONITORED_FILE_LABEL)->GetLabel().utf8_string(),
        LogPath());
    EXPECT_EQ(FindControl<wxStaticText>(m_window, ID_ACTIVE_SCRIPT_LABEL)->GetLabel().utf8_string(),
              ScriptPath());
    EXPECT_EQ(serverText->GetValue(), "");
    EXPECT_EQ(passwordText->GetValue(), "");

    SendIdlePasses(m_window);
    EXPECT_EQ(StatusText(m_window, 2), "reading block of 000 bytes");
    AppendAndPoll("after the start\n");
    EXPECT_EQ(Seen(m_window), R"(["after the start"])");
    EXPECT_EQ(StatusText(m_window, 2), "reading block of 016 bytes");
}

TEST_F(FileTailerTest, BytesAreCutIntoLines) {
    struct Case {
        const char* name;
        std::vector<std::string> appends; // each followed by a poll
        const char* lines;
    } cases[] = {
        {"CR LF line ends", {"a\r\nb\r\n"}, R"(["a","b"])"},
        {"a carriage return inside a line", {"mid\rdle\n"}, R"(["middle"])"},
        {"a partial line waits for its line feed", {"x", "", "y\n"}, R"(["xy"])"},
        {"two line feeds", {"\n\n"}, R"(["",""])"},
        {"NUL bytes", {std::string("nul\0byte\n", 9)}, R"(["nulbyte"])"},
        {"UTF-8",
         {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9c\n"},
         "[\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9c\"]"},
        {"a character split between two polls", {"\xe2\x82", "\xac\n"}, "[\"\xe2\x82\xac\"]"},
        {"bytes that are not UTF-8",
         {"bad \xff\xc3 end \xe2\x82\n"},
         "[\"bad \xef\xbf\xbd\xef\xbf\xbd end \xef\xbf\xbd\"]"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EvalInWindow(m_window, "seen = []");
        for (const std::string& bytes : c.appends) {
            EXPECT_EQ(Seen(m_window), "[]") << "delivered before its line feed";
            AppendAndPoll(bytes);
        }
        EXPECT_EQ(Seen(m_window), c.lines);
    }
}

TEST_F(FileTailerTest, BacklogIsReadInFullBlocksWithinOnePass) {
    // 10000 lines of 120 bytes: 1,200,000 bytes, with lines across the block boundaries.
    std::string backlog;
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        char line[121];
        snprintf(line, sizeof line, "%05d %0113d\n", i, i);
        backlog += line;
        expected += std::string(line, 119) + (i + 1 < 10000 ? "|" : "");
    }
    ASSERT_EQ(backlog.size(), 1200000u);
    Open();
    AppendAndPoll(backlog);
    EXPECT_EQ(EvalInWindow(m_window, "seen.length"), "10000");
    EXPECT_TRUE(EvalInWindow(m_window, "seen.join('|')") == expected);
    EXPECT_EQ(StatusText(m_window, 2), "reading block of 200000 bytes");
}

TEST_F(FileTailerTest, TruncatedFileIsReadAgainFromItsStart) {
    struct Case {
        const char* name;
        const char* beforeTruncation;
        const char* afterTruncation;
        const char* lines;
    } cases[] = {
        {"to nothing", "one\ntwo\n", "z\n", R"(["z"])"},
        // The partial line is handed over as it was, never joined to the new first line.
        {"keeping a partial line", "one\npar", "tial\n", R"(["par","tial"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        AppendAndPoll(c.beforeTruncation);
        EvalInWindow(m_window, "seen = []");
        const size_t rowsBefore = m_window->GetRows().LogRowCount();
        WriteFile(LogPath(), "");
        SendIdlePasses(m_window);
        EXPECT_EQ(StatusText(m_window, 1), kTruncationWarning);
        // A divider row marks the place; the script never sees it.
        ASSERT_EQ(m_window->GetRows().LogRowCount(), rowsBefore + 1);
        EXPECT_EQ(m_window->GetRows().LogRowAt(rowsBefore).label,
                  "--- File truncated: reading it again from its start; lines written just "
                  "before it may be lost ---");
        AppendAndPoll(c.afterTruncation);
        EXPECT_EQ(Seen(m_window), c.lines);
        EXPECT_EQ(StatusText(m_window, 1), kTruncationWarning) << "the warning stays";
        CloseMainWindow(m_window);
    }
}

TEST_F(FileTailerTest, RotationByRenameLosesNoLine) {
    struct Case {
        const char* name;
        std::string newFile;
        std::string lines;
    } cases[] = {
        {"new file smaller", "new 1\n", R"(["old 1","old 2","old 3","new 1"])"},
        // No smaller size gives this one away; only that the path names another file.
        {"new file already larger", "new 1 " + std::string(100, 'n') + "\nnew 2\n",
         R"(["old 1","old 2","old 3","new 1 )" + std::string(100, 'n') + R"(","new 2"])"},
    };
    // Every line a row too, so that the divider's place among them shows.
    const std::string loggingScript =
        RecordingScript("var record = handleLine;\n"
                        "handleLine = function (row, text) { record(row, text); log(text); };\n");
    const auto labels = [this] {
        std::string text;
        for (size_t i = 0; i < m_window->GetRows().LogRowCount(); ++i)
            text += (i ? "|" : "") + std::string(m_window->GetRows().LogRowAt(i).label);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open("", loggingScript);
        AppendAndPoll("old 1\n");
        // Written after the last poll, before and after the rename, through the writer's
        // own descriptor of the old file.
        FILE* writer = fopen(LogPath().c_str(), "a");
        ASSERT_NE(writer, nullptr);
        fputs("old 2\n", writer);
        fflush(writer);
        ASSERT_EQ(rename(LogPath().c_str(), m_dir.File("app.log.1").c_str()), 0);
        fputs("old 3\n", writer);
        fclose(writer);
        WriteFile(LogPath(), c.newFile);
        SendIdlePasses(m_window);
        EXPECT_EQ(Seen(m_window), c.lines);
        EXPECT_EQ(StatusText(m_window, 1), kReplaced);
        // The old file's last lines, the divider and the new file's lines came in one pass: the
        // divider stands after the rows of the lines before it.
        const std::string newLines = c.newFile.substr(0, c.newFile.size() - 1);
        EXPECT_EQ(labels(), "old 1|old 2|old 3|--- " + std::string(kReplaced) + " ---|" +
                                std::regex_replace(newLines, std::regex("\n"), "|"));
        // Following goes on in the new file.
        EvalInWindow(m_window, "seen = []");
        AppendAndPoll("new 3\n");
        EXPECT_EQ(Seen(m_window), R"(["new 3"])");
        CloseMainWindow(m_window);
    }
}

// Each fate of the file has its own words in the status bar and its own divider row, and the
// words stay until the next news: deleted (and waited for without a word per pass), back again,
// replaced by another file, truncated.
TEST_F(FileTailerTest, EachFateOfTheFileIsToldInTheStatusBarAndByADivider) {
    const std::string deleted = LogPath() + " was deleted; waiting for it to come back";
    const std::string back = "Opened " + LogPath() + ": reading it from its start";
    const std::string truncated = "File truncated: reading it again from its start; lines "
                                  "written just before it may be lost";
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string status;
        std::string divider;
    } steps[] = {
        {"deleted", [&] { ASSERT_EQ(unlink(LogPath().c_str()), 0); }, deleted, deleted},
        {"still gone", [] {}, deleted, ""},
        {"back", [&] { WriteFile(LogPath(), "back 1\n"); }, back, back},
        {"replaced",
         [&] {
             WriteFile(m_dir.File("next"), "next 1\n");
             ASSERT_EQ(rename(m_dir.File("next").c_str(), LogPath().c_str()), 0);
         },
         kReplaced, kReplaced},
        {"truncated", [&] { WriteFile(LogPath(), ""); }, kTruncationWarning, truncated},
    };
    Open();
    AppendAndPoll("old 1\n");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t rowsBefore = m_window->GetRows().LogRowCount();
        step.change();
        SendIdlePasses(m_window, 2);
        EXPECT_EQ(StatusText(m_window, 1), step.status);
        // The recording script logs no rows: a divider is the only row a step can add.
        const size_t dividers = step.divider.empty() ? 0 : 1;
        ASSERT_EQ(m_window->GetRows().LogRowCount(), rowsBefore + dividers);
        if (dividers) {
            EXPECT_EQ(m_window->GetRows().LogRowAt(rowsBefore).label,
                      "--- " + step.divider + " ---");
        }
    }
    AppendAndPoll("last\n");
    EXPECT_EQ(Seen(m_window), R"(["old 1","back 1","next 1","last"])");
}

TEST_F(FileTailerTest, AStreamOfOnlyNulBytesIsToldInTheStatusBar) {
    WriteFile(ScriptPath(), RecordingScript());
    m_window = OpenMainWindow("/dev/zero", ScriptPath());
    SendIdlePasses(m_window, 3);
    EXPECT_EQ(StatusText(m_window, 1),
              "The stream gives only NUL bytes: read at 1 MiB a second until text comes");
    EXPECT_EQ(Seen(m_window), "[]");
}

TEST_F(FileTailerTest, GrowingPastTwoGibibytesIsNoTruncation) {
    // A line, then a hole up to just below 2 GiB: sparse, so it costs no disk.
    constexpr off_t kBelowTwoGibibytes = (off_t(1) << 31) - 10;
    WriteFile(LogPath(), "first line\n");
    ASSERT_EQ(truncate(LogPath().c_str(), kBelowTwoGibibytes), 0);
    OpenOnExistingLog();
    SendIdlePasses(m_window);
    ASSERT_EQ(FollowerOf(*m_window)->LastFileSize(), kBelowTwoGibibytes);

    AppendAndPoll("past two gibibytes\n");
    EXPECT_EQ(FollowerOf(*m_window)->LastFileSize(), kBelowTwoGibibytes + 19);
    EXPECT_NE(StatusText(m_window, 1), kTruncationWarning);
    // Taken for truncated, the file would be read again from "first line".
    EXPECT_EQ(Seen(m_window), R"(["past two gibibytes"])");
}

TEST_F(FileTailerTest, MissingFileIsReportedOnceAndTheWindowGoesOn) {
    WriteFile(ScriptPath(), RecordingScript());
    m_window = OpenMainWindow(LogPath(), ScriptPath());
    bool monitoring = false;
    wxTEST_DIALOG(monitoring = RunProgramLoopUntil(
                      [this] { return StatusText(m_window, 0) == "Monitoring log.."; }),
                  ExpectMessageBox("Runtime error",
                                   "could not open that file\n\n[The program will continue to "
                                   "run, but you are advised to save your work.]"));
    EXPECT_TRUE(monitoring);
    EXPECT_TRUE(m_window->IsStarted());
    EXPECT_FALSE(IsFileOpen(*m_window));
    EXPECT_FALSE(m_window->GetTreeView().Tree()->IsFrozen());
    EXPECT_TRUE(FindControl<wxNotebook>(m_window, ID_VIEW_NOTEBOOK)->IsShown());
    EXPECT_TRUE(FindControl<wxNotebook>(m_window, ID_MESSAGE_NOTEBOOK)->IsShown());
    ASSERT_NE(m_window->GetWakeTimer(), nullptr);
    EXPECT_TRUE(m_window->GetWakeTimer()->IsRunning());

    // Every pass tries again and says why it cannot; a file that appears is followed from its
    // start.
    EXPECT_EQ(StatusText(m_window, 1),
              "Cannot open " + LogPath() + ": No such file or directory; trying again");
    // The header names the file that was asked for.
    EXPECT_EQ(
        FindControl<wxStaticText>(m_window, ID_MONITORED_FILE_LABEL)->GetLabel().utf8_string(),
        LogPath());
    WriteFile(LogPath(), "first line\n");
    SendIdlePasses(m_window);
    EXPECT_TRUE(IsFileOpen(*m_window));
    EXPECT_EQ(Seen(m_window), R"(["first line"])");
    EXPECT_EQ(StatusText(m_window, 1), "Opened " + LogPath() + ": reading it from its start");
}

TEST_F(FileTailerTest, FirstArgumentIsTheIndexOfTheNextLogRow) {
    struct Case {
        const char* name;
        const char* handleLine;
        const char* rows;
    } cases[] = {
        {"a script that logs every line",
         "function handleLine(row, text) { rows.push(row); "
         "log(text); }",
         "[0,1,2]"},
        {"a script that never logs", "function handleLine(row, text) { rows.push(row); }",
         "[0,0,0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open("",
             std::string("var rows = [];\nfunction getColumns() { return []; }\n") + c.handleLine);
        AppendAndPoll("a\nb\nc\n");
        EXPECT_EQ(EvalInWindow(m_window, "JSON.stringify(rows)"), c.rows);
        CloseMainWindow(m_window);
    }
}

TEST_F(FileTailerTest, ScriptErrorReportsTheLineAndDeliveryGoesOnAfterTheBox) {
    Open("", RecordingScript() + "handleLine = function (row, text) {\n"
                                 "  seen.push(text);\n"
                                 "  if (text == 'bad') throw 'refused ' + text;\n"
                                 "};\n");
    std::string seenWhileOpen;
    wxTEST_DIALOG(AppendAndPoll("a\nbad\nc\n"), ExpectScriptMessageWhileOpen("refused bad", [&] {
                      // The box's own event loop runs idle passes; none may read meanwhile.
                      AppendFile(LogPath(), "d\n");
                      SendIdlePasses(m_window, 3);
                      RunIdlePasses(3);
                      seenWhileOpen = Seen(m_window);
                  }));
    EXPECT_EQ(seenWhileOpen, R"(["a","bad"])");
    EXPECT_EQ(Seen(m_window), R"(["a","bad","c"])");
    SendIdlePasses(m_window);
    EXPECT_EQ(Seen(m_window), R"(["a","bad","c","d"])");
}

TEST_F(FileTailerTest, AppendedLineArrivesWithoutAnyOtherEvent) {
    Open("", RecordingScript() +
                 "var deliveredAt = [];\n"
                 "handleLine = function (row, text) { deliveredAt.push(Date.now()); "
                 "seen.push(text); };\n");
    RunEventLoopFor(200);
    const long long appendedAt = NowMs();
    AppendFile(LogPath(), "quiet line\n");
    // Only the program's own wake-up timer can bring the idle pass that reads the line.
    RunEventLoopFor(1000);
    ASSERT_EQ(Seen(m_window), R"(["quiet line"])");
    const long long latency = std::stoll(EvalInWindow(m_window, "deliveredAt[0]")) - appendedAt;
    EXPECT_LT(latency, 300);
}

TEST_F(FileTailerTest, FittingGivesTheSpareWidthToTheWidestColumns) {
    Open();
    RowListCtrl* log = m_window->GetLogView().List();
    RowListCtrl* sidenotes = m_window->GetSidenoteView().List();
    log->ClearAll();
    log->InsertColumn(0, "Message", wxLIST_FORMAT_LEFT, 900);
    sidenotes->ClearAll();
    // A view reset of a list without columns: the script's getColumns gives none, and the next
    // fit picks the column that takes the room anew.
    m_window->ResetViews();
    ASSERT_EQ(sidenotes->GetColumnCount(), 0);
    ASSERT_EQ(m_window->GetSidenoteView().StretchedColumn(), -1);
    ASSERT_TRUE(m_window->IsColumnFitPending());
    // Two columns share the largest width: the first of them takes the room.
    const int widths[] = {100, 300, 300, 50};
    for (int i = 0; i < 4; ++i)
        sidenotes->InsertColumn(i, "c", wxLIST_FORMAT_LEFT, widths[i]);
    SendIdlePasses(m_window);

    EXPECT_FALSE(m_window->IsColumnFitPending());
    EXPECT_EQ(m_window->GetSidenoteView().StretchedColumn(), 1);
    EXPECT_EQ(m_window->GetSplitter()->GetSashPosition(), m_window->GetClientSize().GetWidth() / 2);
    EXPECT_EQ(log->GetColumnWidth(0), std::max(log->GetClientSize().GetWidth() - 30, 0));
    // The room the others leave, but never less than 200 px or a third of the list.
    const auto stretched = [sidenotes](int others) {
        const int width = sidenotes->GetClientSize().GetWidth();
        return std::max(width - others - 30, std::min(200, width / 3));
    };
    EXPECT_EQ(sidenotes->GetColumnWidth(0), 100);
    EXPECT_EQ(sidenotes->GetColumnWidth(1), stretched(450));
    EXPECT_EQ(sidenotes->GetColumnWidth(2), 300);
    EXPECT_EQ(sidenotes->GetColumnWidth(3), 50);

    // GTK sizes notebook pages later: a list that changed width since is fitted again, with the
    // same column taking the room, and the sash stays where it is.
    m_window->GetSplitter()->SetSashPosition(400);
    const wxSize size = sidenotes->GetSize();
    sidenotes->SetSize(size.GetWidth() + 100, size.GetHeight());
    SendIdlePasses(m_window);
    EXPECT_EQ(m_window->GetSplitter()->GetSashPosition(), 400);
    EXPECT_EQ(sidenotes->GetColumnWidth(1), stretched(450));
    EXPECT_EQ(sidenotes->GetColumnWidth(2), 300);

    // A narrow list squeezes the stretched column below the others; a later resize of the frame
    // still gives the room to it, not to the column that is now the widest.
    sidenotes->SetSize(600, size.GetHeight());
    SendIdlePasses(m_window);
    ASSERT_LT(sidenotes->GetColumnWidth(1), 300);
    sidenotes->SetSize(800, size.GetHeight());
    // A size event of the frame asks for a full fit.
    wxSizeEvent resized(m_window->GetSize());
    resized.SetEventObject(m_window);
    m_window->ProcessWindowEvent(resized);
    ASSERT_TRUE(m_window->IsColumnFitPending());
    SendIdlePasses(m_window);
    EXPECT_EQ(sidenotes->GetColumnWidth(1), stretched(450));
    EXPECT_EQ(sidenotes->GetColumnWidth(2), 300);
}

namespace {

// A recording script whose handleLine takes at least a millisecond a line, so that a few hundred
// lines are more than one idle pass delivers.
const char kSlowHandleLine[] = "handleLine = function (row, text) {\n"
                               "  var until = Date.now() + 1;\n"
                               "  while (Date.now() <= until) {}\n"
                               "  seen.push(text);\n"
                               "};\n";

// The lines of NumberedLines as the recording script reports them, and then `more`.
std::string SeenJson(const std::string& prefix, int count, const std::string& more = "",
                     size_t width = 0) {
    std::string json = "[";
    for (int i = 0; i < count; ++i)
        json += (i ? ",\"" : "\"") + NumberedLine(prefix, i, width) + "\"";
    return json + more + "]";
}

int SeenCount(MainWindow* window) {
    return std::stoi(EvalInWindow(window, "seen.length"));
}

// Sends idle passes until one no longer asks for another; `afterPass` runs after each pass that
// does, with its number (from 1). Gives the number of passes.
int PassUntilDelivered(MainWindow* window, const std::function<void(int)>& afterPass) {
    for (int pass = 1; pass <= 100; ++pass) {
        wxIdleEvent idle;
        window->ProcessWindowEvent(idle);
        if (!idle.MoreRequested())
            return pass;
        afterPass(pass);
    }
    ADD_FAILURE() << "still delivering after 100 passes";
    return 100;
}

} // namespace

TEST_F(FileTailerTest, ABacklogTooLongForOnePassGoesOnInTheNextPassesInOrder) {
    Open("", RecordingScript(kSlowHandleLine));
    AppendFile(LogPath(), NumberedLines("old ", 300));
    int seenBefore = 0;
    const int passes = PassUntilDelivered(m_window, [&](int pass) {
        const int seen = SeenCount(m_window);
        EXPECT_GT(seen, seenBefore) << "pass " << pass << " delivered nothing";
        EXPECT_LT(seen, 301) << "pass " << pass << " asked for more with everything delivered";
        seenBefore = seen;
        // What arrives meanwhile waits for the rest of the backlog.
        if (pass == 1)
            AppendFile(LogPath(), "appended meanwhile\n");
    });
    EXPECT_GT(passes, 2);
    EXPECT_EQ(Seen(m_window), SeenJson("old ", 300, ",\"appended meanwhile\""));
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
}

TEST_F(FileTailerTest, ALongReloadStartsAfreshAndStaysInitializingUntilItsLastPass) {
    Open("", RecordingScript(kSlowHandleLine));
    AppendFile(LogPath(), NumberedLines("line ", 300));
    // A reload in the middle of a backlog reads the file again from its start, and only that.
    SendIdlePasses(m_window);
    ASSERT_LT(SeenCount(m_window), 300);
    EvalInWindow(m_window, "seen = []");
    wxCommandEvent reload(wxEVT_MENU, ID_TOOL_RELOAD_LOG);
    m_window->ProcessWindowEvent(reload);
    const int passes = PassUntilDelivered(m_window, [&](int pass) {
        SCOPED_TRACE("after pass " + std::to_string(pass));
        EXPECT_TRUE(m_window->IsInitializing());
        EXPECT_EQ(StatusText(m_window, 0), "Initializing");
        EXPECT_EQ(StatusText(m_window, 1), "Loading file contents");
        EXPECT_FALSE(FindControl<wxNotebook>(m_window, ID_VIEW_NOTEBOOK)->IsShown());
        EXPECT_FALSE(FindControl<wxNotebook>(m_window, ID_MESSAGE_NOTEBOOK)->IsShown());
        EXPECT_FALSE(m_window->GetTreeView().Tree()->IsFrozen())
            << "the tree is frozen only within a pass";
    });
    EXPECT_GT(passes, 2);
    EXPECT_EQ(Seen(m_window), SeenJson("line ", 300));
    EXPECT_FALSE(m_window->IsInitializing());
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
    EXPECT_TRUE(FindControl<wxNotebook>(m_window, ID_VIEW_NOTEBOOK)->IsShown());
    EXPECT_TRUE(FindControl<wxNotebook>(m_window, ID_MESSAGE_NOTEBOOK)->IsShown());
}

TEST_F(FileTailerTest, RotationDuringALongBacklogReadsTheOldFileToItsEndFirst) {
    // 600,000 bytes: when the file is renamed, the first pass has not delivered all of the first
    // block, and the second block is still unread in the old file.
    constexpr size_t kWidth = 1999;
    Open("", RecordingScript(kSlowHandleLine));
    AppendFile(LogPath(), NumberedLines("old ", 300, kWidth));
    const int passes = PassUntilDelivered(m_window, [&](int pass) {
        if (pass != 1)
            return;
        ASSERT_LT(SeenCount(m_window), 250);
        ASSERT_EQ(rename(LogPath().c_str(), m_dir.File("app.log.1").c_str()), 0);
        WriteFile(LogPath(), "new 0\n");
    });
    EXPECT_GT(passes, 2);
    EXPECT_TRUE(Seen(m_window) == SeenJson("old ", 300, ",\"new 0\"", kWidth));
    EXPECT_EQ(SeenCount(m_window), 301);
    EXPECT_EQ(StatusText(m_window, 1), kReplaced);
    AppendAndPoll("new 1\n");
    EXPECT_EQ(EvalInWindow(m_window, "seen.slice(-2).join()"), "new 0,new 1");
}

// A truncation that destroys what was not read ahead yet says how much, in bytes and in lines as
// long as the file's lines so far: here a writer 6 MB past the 64 MiB read ahead of a slow script.
TEST_F(FileTailerTest, ATruncationSaysHowManyBytesAndLinesItDestroyed) {
    Open("", RecordingScript(kSlowHandleLine));
    const std::string line = std::string(99, 'x') + "\n";
    std::string lines;
    for (int i = 0; i < 700000; ++i)
        lines += line;
    AppendFile(LogPath(), lines);
    SendIdlePasses(m_window);
    const int64_t delivered = std::stoll(EvalInWindow(m_window, "seen.length"));
    ASSERT_GT(delivered, 0);
    WriteFile(LogPath(), "");
    SendIdlePasses(m_window);
    const std::string status = StatusText(m_window, 1);
    std::smatch counts;
    ASSERT_TRUE(std::regex_match(
        status, counts,
        std::regex("File truncated: reading it again from its start; lines written just before it "
                   "may be lost; at least ([0-9]+) bytes not read yet were lost, some ([0-9]+) "
                   "lines")))
        << status;
    const long long lost = std::stoll(counts[1]);
    // At least what lay beyond the fullest read-ahead, which ends at a block's end past the lines
    // delivered; at most all that was not delivered, where the read-ahead had not caught up (a
    // loaded machine).
    const long long written = 70000000;
    EXPECT_GE(lost, written - (64 << 20) - 500000 - delivered * 100);
    EXPECT_LE(lost, written - delivered * 100);
    EXPECT_EQ(std::stoll(counts[2]), (lost + 50) / 100);
}

TEST_F(FileTailerTest, TruncationDuringALoadIsShownRatherThanTheLoadingPhase) {
    Open("", RecordingScript(kSlowHandleLine));
    AppendFile(LogPath(), NumberedLines("old ", 300));
    wxCommandEvent reload(wxEVT_MENU, ID_TOOL_RELOAD_LOG);
    m_window->ProcessWindowEvent(reload);
    SendIdlePasses(m_window);
    ASSERT_TRUE(m_window->IsInitializing());
    EXPECT_EQ(StatusText(m_window, 1), "Loading file contents");

    // Shorter than before: truncated and written anew while the load goes on.
    WriteFile(LogPath(), NumberedLines("new ", 200));
    SendIdlePasses(m_window);
    ASSERT_TRUE(m_window->IsInitializing()) << "the pass read the whole file";
    EXPECT_EQ(StatusText(m_window, 0), "Initializing");
    EXPECT_EQ(StatusText(m_window, 1), kTruncationWarning);

    PassUntilDelivered(m_window, [](int) {});
    EXPECT_EQ(EvalInWindow(m_window, "JSON.stringify(seen.slice(-200))"), SeenJson("new ", 200));
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
}

TEST_F(FileTailerTest, ARewriteIsToldInTheStatusBarAndStaysThere) {
    Open();
    AppendAndPoll("old 1\nold 2\n");
    // Written again from its start past its old size, in one write: the change notice's read
    // could otherwise see the file empty in between and tell a truncation.
    const int file = open(LogPath().c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    const std::string refill = "new 1\nnew 2\nnew 3\n";
    ASSERT_EQ(pwrite(file, refill.data(), refill.size(), 0), ssize_t(refill.size()));
    close(file);
    SendIdlePasses(m_window);
    const std::string rewritten = "File emptied and written again: reading it again from its "
                                  "start; lines written just before may be lost";
    EXPECT_EQ(StatusText(m_window, 1), rewritten);
    // The recording script logs no rows: the divider is the only one.
    ASSERT_EQ(m_window->GetRows().LogRowCount(), 1u);
    EXPECT_EQ(m_window->GetRows().LogRowAt(0).label, "--- " + rewritten + " ---");
    AppendAndPoll("new 4\n");
    EXPECT_EQ(StatusText(m_window, 1), rewritten);
}

// The memory a burst took is given back as at the end of a load, once the follower is idle
// after it: not in the passes that deliver it, and not for a few lines after it.
TEST_F(FileTailerTest, ABurstGivesItsMemoryBackAtTheFirstIdlePassAfterIt) {
    Open("",
         "function handleLine(row, text) { log(text); }\nfunction getColumns() { return []; }\n");
    const unsigned afterLoad = m_window->MemoryGiveBacks();
    const int lines = int(BurstGiveBack::kBurstLines) + 1000;
    AppendFile(LogPath(), NumberedLines("burst ", lines, 60));
    PassUntilDelivered(m_window, [&](int pass) {
        EXPECT_EQ(m_window->MemoryGiveBacks(), afterLoad) << "pass " << pass;
    });
    ASSERT_EQ(m_window->GetRows().LogRowCount(), size_t(lines));
    EXPECT_EQ(m_window->MemoryGiveBacks(), afterLoad) << "the last pass delivered lines";
    EXPECT_GT(FollowerOf(*m_window)->KeptBlockCount(), 0u);
    SendIdlePasses(m_window);
    EXPECT_EQ(m_window->MemoryGiveBacks(), afterLoad + 1);
    EXPECT_EQ(FollowerOf(*m_window)->KeptBlockCount(), 0u) << "the read blocks are given back";
    AppendAndPoll("after\n");
    SendIdlePasses(m_window, 2);
    EXPECT_EQ(m_window->MemoryGiveBacks(), afterLoad + 1);
}
