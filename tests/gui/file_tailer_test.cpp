// Following the log: real files in a temporary folder, real idle passes, and a script that
// records what it is handed.
#include "tail_test_support.h"

#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
    void AppendAndPoll(const std::string& bytes) {
        AppendFile(LogPath(), bytes);
        SendIdlePasses(m_window);
    }

    std::string LogPath() const { return m_dir.File("app.log"); }
    std::string ScriptPath() const { return m_dir.File("record.js"); }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

const char kTruncationWarning[] = "Warning file truncated, resetting file handle";

} // namespace

TEST_F(FileTailerTest, SecondIdlePassStartsFollowingAtTheEnd) {
    WriteFile(LogPath(), "there before the start\n");
    WriteFile(ScriptPath(), RecordingScript());
    m_window = OpenMainWindow(LogPath(), ScriptPath());
    m_window->m_serverText->SetValue("server");
    m_window->m_passwordText->SetValue("secret");

    SendIdlePasses(m_window);
    EXPECT_FALSE(m_window->m_started);
    EXPECT_EQ(m_window->m_wakeTimer, nullptr);
    EXPECT_FALSE(m_window->m_tailHandle.IsOpen());

    SendIdlePasses(m_window);
    EXPECT_TRUE(m_window->m_started);
    EXPECT_FALSE(m_window->m_initializing);
    EXPECT_TRUE(m_window->m_tailHandle.IsOpen());
    ASSERT_NE(m_window->m_wakeTimer, nullptr);
    EXPECT_TRUE(m_window->m_wakeTimer->IsRunning());
    EXPECT_EQ(m_window->m_wakeTimer->GetInterval(), 100);
    ASSERT_NE(m_window->m_idleTimer, nullptr);
    EXPECT_FALSE(m_window->m_idleTimer->IsRunning()) << "the script has no getIdleSidenote";
    // The one read of the initial-load pass found nothing: the file was opened at its end.
    EXPECT_EQ(m_window->m_blockCounter, 1u);
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
    EXPECT_EQ(StatusText(m_window, 1), "");
    EXPECT_EQ(StatusText(m_window, 2), "");
    EXPECT_TRUE(m_window->m_viewNotebook->IsShown());
    EXPECT_TRUE(m_window->m_messageNotebook->IsShown());
    EXPECT_FALSE(m_window->m_treeCtrl->IsFrozen());
    ASSERT_TRUE(m_window->m_messagesItem.IsOk());
    EXPECT_EQ(m_window->m_treeCtrl->GetItemText(m_window->m_messagesItem), "messages");
    EXPECT_EQ(m_window->m_treeCtrl->GetItemParent(m_window->m_messagesItem),
              m_window->m_treeCtrl->GetRootItem());
    EXPECT_EQ(m_window->m_monitoredFileLabel->GetLabel().utf8_string(), LogPath());
    EXPECT_EQ(m_window->m_activeScriptLabel->GetLabel().utf8_string(), ScriptPath());
    EXPECT_EQ(m_window->m_serverText->GetValue(), "");
    EXPECT_EQ(m_window->m_passwordText->GetValue(), "");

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
        {"keeping a partial line", "one\npar", "tial\n", R"(["partial"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        AppendAndPoll(c.beforeTruncation);
        EvalInWindow(m_window, "seen = []");
        WriteFile(LogPath(), "");
        SendIdlePasses(m_window);
        EXPECT_EQ(StatusText(m_window, 1), kTruncationWarning);
        AppendAndPoll(c.afterTruncation);
        EXPECT_EQ(Seen(m_window), c.lines);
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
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
        EXPECT_EQ(StatusText(m_window, 1), kTruncationWarning);
        // Following goes on in the new file.
        EvalInWindow(m_window, "seen = []");
        AppendAndPoll("new 3\n");
        EXPECT_EQ(Seen(m_window), R"(["new 3"])");
        CloseMainWindow(m_window);
    }
}

TEST_F(FileTailerTest, GrowingPastTwoGibibytesIsNoTruncation) {
    // A line, then a hole up to just below 2 GiB: sparse, so it costs no disk.
    constexpr off_t kBelowTwoGibibytes = (off_t(1) << 31) - 10;
    WriteFile(LogPath(), "first line\n");
    ASSERT_EQ(truncate(LogPath().c_str(), kBelowTwoGibibytes), 0);
    OpenOnExistingLog();
    SendIdlePasses(m_window);
    ASSERT_EQ(m_window->m_lastFileSize, kBelowTwoGibibytes);

    AppendAndPoll("past two gibibytes\n");
    EXPECT_EQ(m_window->m_lastFileSize, kBelowTwoGibibytes + 19);
    EXPECT_NE(StatusText(m_window, 1), kTruncationWarning);
    // Taken for truncated, the file would be read again from "first line".
    EXPECT_EQ(Seen(m_window), R"(["past two gibibytes"])");
}

namespace {

// Makes a file that this process may read but cannot open for writing: read-only by its mode,
// or for root, which writes whatever the mode says, append-only. Undone on destruction.
class UnwritableFile {
public:
    explicit UnwritableFile(const std::string& path) : m_path(path) {
        if (geteuid() == 0)
            m_appendOnly = SetAppendOnly(true);
        else
            chmod(path.c_str(), 0444);
    }
    ~UnwritableFile() {
        if (m_appendOnly)
            SetAppendOnly(false);
        chmod(m_path.c_str(), 0644);
    }
    bool OpensForWriting() const {
        const int descriptor = open(m_path.c_str(), O_RDWR);
        if (descriptor >= 0)
            close(descriptor);
        return descriptor >= 0;
    }
    // Lets the test's own writer append: an append-only file takes appends as it is.
    void AllowAppending() {
        if (!m_appendOnly)
            chmod(m_path.c_str(), 0644);
    }

private:
    bool SetAppendOnly(bool on) {
        const int descriptor = open(m_path.c_str(), O_RDONLY);
        int flags = 0;
        bool done = descriptor >= 0 && ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = done && ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        if (descriptor >= 0)
            close(descriptor);
        return done;
    }

    std::string m_path;
    bool m_appendOnly = false;
};

} // namespace

TEST_F(FileTailerTest, LogThatMayNotBeWrittenIsFollowed) {
    WriteFile(LogPath(), "");
    UnwritableFile unwritable(LogPath());
    if (unwritable.OpensForWriting())
        GTEST_SKIP() << "this file system lets the test open the file for writing anyway";
    OpenOnExistingLog();
    EXPECT_TRUE(m_window->m_tailHandle.IsOpen());
    unwritable.AllowAppending();
    AppendAndPoll("readable\n");
    EXPECT_EQ(Seen(m_window), R"(["readable"])");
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
    EXPECT_TRUE(m_window->m_started);
    EXPECT_FALSE(m_window->m_tailHandle.IsOpen());
    EXPECT_FALSE(m_window->m_treeCtrl->IsFrozen());
    EXPECT_TRUE(m_window->m_viewNotebook->IsShown());
    EXPECT_TRUE(m_window->m_messageNotebook->IsShown());
    ASSERT_NE(m_window->m_wakeTimer, nullptr);
    EXPECT_TRUE(m_window->m_wakeTimer->IsRunning());

    // The start is not tried again; a file that appears and then shrinks is followed from its
    // start.
    WriteFile(LogPath(), "longer line\n");
    SendIdlePasses(m_window);
    EXPECT_FALSE(m_window->m_tailHandle.IsOpen());
    WriteFile(LogPath(), "short\n");
    SendIdlePasses(m_window);
    EXPECT_TRUE(m_window->m_tailHandle.IsOpen());
    EXPECT_EQ(Seen(m_window), R"(["short"])");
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
    RowListCtrl* log = m_window->m_logList;
    RowListCtrl* sidenotes = m_window->m_sidenoteList;
    log->ClearAll();
    log->InsertColumn(0, "Message", wxLIST_FORMAT_LEFT, 900);
    sidenotes->ClearAll();
    // Two columns share the largest width: the first of them takes the room.
    const int widths[] = {100, 300, 300, 50};
    for (int i = 0; i < 4; ++i)
        sidenotes->InsertColumn(i, "c", wxLIST_FORMAT_LEFT, widths[i]);
    // New columns, as a view reset makes them.
    m_window->m_stretchedSidenoteColumn = -1;
    m_window->m_fitColumnsPending = true;
    SendIdlePasses(m_window);

    EXPECT_FALSE(m_window->m_fitColumnsPending);
    EXPECT_EQ(m_window->m_splitter->GetSashPosition(), m_window->GetClientSize().GetWidth() / 2);
    EXPECT_EQ(log->GetColumnWidth(0), std::max(log->GetClientSize().GetWidth() - 30, 0));
    const int room = sidenotes->GetClientSize().GetWidth() - 750 - 30 + 300;
    EXPECT_EQ(sidenotes->GetColumnWidth(0), 100);
    EXPECT_EQ(sidenotes->GetColumnWidth(1), std::max(room, 0));
    EXPECT_EQ(sidenotes->GetColumnWidth(2), 300);
    EXPECT_EQ(sidenotes->GetColumnWidth(3), 50);

    // GTK sizes notebook pages later: a list that changed width since is fitted again, with the
    // same column taking the room, and the sash stays where it is.
    m_window->m_splitter->SetSashPosition(400);
    const wxSize size = sidenotes->GetSize();
    sidenotes->SetSize(size.GetWidth() + 100, size.GetHeight());
    SendIdlePasses(m_window);
    EXPECT_EQ(m_window->m_splitter->GetSashPosition(), 400);
    EXPECT_EQ(sidenotes->GetColumnWidth(1),
              std::max(sidenotes->GetClientSize().GetWidth() - 450 - 30, 0));
    EXPECT_EQ(sidenotes->GetColumnWidth(2), 300);

    // A narrow list squeezes the stretched column below the others; a later resize of the frame
    // still gives the room to it, not to the column that is now the widest.
    sidenotes->SetSize(600, size.GetHeight());
    SendIdlePasses(m_window);
    ASSERT_LT(sidenotes->GetColumnWidth(1), 300);
    sidenotes->SetSize(800, size.GetHeight());
    m_window->m_fitColumnsPending = true;
    SendIdlePasses(m_window);
    EXPECT_EQ(sidenotes->GetColumnWidth(1),
              std::max(sidenotes->GetClientSize().GetWidth() - 450 - 30, 0));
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

// Line `number` of NumberedLines: the prefix and the number, padded with dots to `width`.
std::string NumberedLine(const std::string& prefix, int number, size_t width) {
    std::string line = prefix + std::to_string(number);
    if (line.size() < width)
        line.append(width - line.size(), '.');
    return line;
}

std::string NumberedLines(const std::string& prefix, int count, size_t width = 0) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += NumberedLine(prefix, i, width) + "\n";
    return lines;
}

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
        EXPECT_TRUE(m_window->m_initializing);
        EXPECT_EQ(StatusText(m_window, 0), "Initializing");
        EXPECT_EQ(StatusText(m_window, 1), "Loading file contents");
        EXPECT_FALSE(m_window->m_viewNotebook->IsShown());
        EXPECT_FALSE(m_window->m_messageNotebook->IsShown());
        EXPECT_FALSE(m_window->m_treeCtrl->IsFrozen()) << "the tree is frozen only within a pass";
    });
    EXPECT_GT(passes, 2);
    EXPECT_EQ(Seen(m_window), SeenJson("line ", 300));
    EXPECT_FALSE(m_window->m_initializing);
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
    EXPECT_TRUE(m_window->m_viewNotebook->IsShown());
    EXPECT_TRUE(m_window->m_messageNotebook->IsShown());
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
    EXPECT_EQ(StatusText(m_window, 1), kTruncationWarning);
    AppendAndPoll("new 1\n");
    EXPECT_EQ(EvalInWindow(m_window, "seen.slice(-2).join()"), "new 0,new 1");
}
