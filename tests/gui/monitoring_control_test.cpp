// "Reload log" and "Stop tailing file" on a followed file.
#include "tail_test_support.h"

#include "ui/row_views.h"
#include "ui/tree_view.h"

#include <wx/choice.h>
#include <wx/notebook.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Logs every line and adds a side note for it, so that reload has rows to empty.
const char kRowsScript[] = "function handleLine(row, text) {\n"
                           "  rows.push(row); seen.push(text);\n"
                           "  sidenote(log(text), [text]);\n"
                           "}\n";

// Each test puts a log and a recording script into a temporary directory, opens a main window on
// them and then drives it by hand. Commands arrive as menu events and file reading advances in
// idle passes, so a test can look at the state between a command and the pass that carries it out.
// What the script recorded in `seen` and `rows` is then compared with the window's lists, status
// fields and timer. The helpers that use `m_window` need a window opened first.
class MonitoringControlTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the window is closed while `m_dir` and
    // `m_focusName` still exist.
    void TearDown() override { CloseMainWindow(m_window); }

    // Both files are written before the window opens on them. With the default start position the
    // text in `logText` is skipped: the script sees only lines appended later, or the whole file
    // after a reload. `extraScript` can replace `handleLine`.
    void Open(const std::string& logText, const std::string& extraScript = "",
              StartPosition start = StartPosition::FileEnd) {
        WriteFile(LogPath(), logText);
        WriteFile(m_dir.File("record.js"), RecordingScript(extraScript));
        m_window = OpenMainWindow(LogPath(), m_dir.File("record.js"), start);
        SendIdlePasses(m_window, 2);
    }
    // The leading `::` picks the free helper; without it the name would find this member, which
    // takes one argument.
    void AppendAndPoll(const std::string& bytes) { ::AppendAndPoll(m_window, LogPath(), bytes); }
    void Command(int id) { SendCommand(m_window, id); }
    // Selects a focus-choice entry that names `m_focusName`, as the user does.
    void ChooseFocusObject() {
        wxChoice* choice = FindControl<wxChoice>(m_window, ID_FOCUS_CHOICE);
        ASSERT_NE(choice, nullptr);
        // The entry keeps the bare address of `m_focusName` as its client data, not a copy of the
        // string.
        const int entry = choice->Append(wxString::FromUTF8(m_focusName), &m_focusName);
        // Setting the selection in code sends no event, so the choice event is built and
        // dispatched by hand below.
        choice->SetSelection(entry);
        wxCommandEvent chosen(wxEVT_CHOICE, ID_FOCUS_CHOICE);
        chosen.SetEventObject(choice);
        chosen.SetInt(entry);
        m_window->ProcessWindowEvent(chosen);
    }
    // Empties only the script's own arrays. They survive a reload, so without this call lines seen
    // before it would stand in front of those read again.
    void ForgetSeen() { EvalInWindow(m_window, "seen = []; rows = []"); }
    std::string Rows() { return EvalInWindow(m_window, "JSON.stringify(rows)"); }

    std::string LogPath() const { return m_dir.File("app.log"); }

    TempDir m_dir;
    // The client data of the focus-choice entry; it outlives the window.
    std::string m_focusName = "object";
    MainWindow* m_window = nullptr;
};

} // namespace

TEST_F(MonitoringControlTest, ReloadEmptiesTheViewsAndReadsTheFileFromItsStart) {
    Open("one\ntwo\n", kRowsScript);
    // "par" has no line feed yet, so it is held back: one line is delivered, giving one row and
    // one side note.
    AppendAndPoll("three\npar");
    ASSERT_EQ(Seen(m_window), R"(["three"])");
    ASSERT_EQ(m_window->GetRows().SidenoteRowCount(), 1u);
    ChooseFocusObject();
    ASSERT_EQ(m_window->GetTreeView().FocusObject(), "object");
    // The control pointers are taken before the reload and used after it: the same controls must
    // be emptied and filled again.
    RowListCtrl* logList = m_window->GetLogView().List();
    RowListCtrl* sidenoteList = m_window->GetSidenoteView().List();
    wxTreeCtrl* tree = m_window->GetTreeView().Tree();
    const int logColumns = logList->GetColumnCount();

    // The command itself only empties the window and prepares a new start. No idle pass may run
    // before the checks below, or the file would already be read again.
    Command(ID_TOOL_RELOAD_LOG);
    EXPECT_FALSE(m_window->IsStarted());
    EXPECT_TRUE(m_window->IsInitializing());
    EXPECT_FALSE(m_window->GetWakeTimer()->IsRunning());
    EXPECT_EQ(m_window->GetRows().LogRowCount(), 0u);
    EXPECT_EQ(m_window->GetRows().SidenoteRowCount(), 0u);
    EXPECT_EQ(logList->GetItemCount(), 0);
    EXPECT_EQ(sidenoteList->GetItemCount(), 0);
    EXPECT_EQ(logList->GetColumnCount(), logColumns) << "the columns come back";
    EXPECT_EQ(tree->GetCount(), 0u);
    EXPECT_EQ(m_window->GetTreeView().FocusObject(), "");

    ForgetSeen();
    SendIdlePasses(m_window);
    // The partial "par" read before is dropped and read again whole with its line feed.
    EXPECT_EQ(Seen(m_window), R"(["one","two","three"])");
    // Row numbers start again from 0 instead of continuing after the dropped rows.
    EXPECT_EQ(Rows(), "[0,1,2]");
    EXPECT_EQ(m_window->GetRows().LogRowCount(), 3u);
    EXPECT_EQ(logList->GetItemCount(), 3);
    EXPECT_EQ(m_window->GetRows().SidenoteRowCount(), 3u);
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
    EXPECT_TRUE(m_window->GetWakeTimer()->IsRunning());
    EXPECT_EQ(tree->GetItemText(m_window->GetTreeView().MessagesItem()), "messages");
    // The count includes nested items, so "messages" is the only item below the root and the focus
    // object has left nothing behind.
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem()), 1u);

    // The file now ends in "par" plus "tial" and a line feed. The reloaded window must again have
    // held back the unfinished "par" to deliver one whole line as row 3.
    AppendAndPoll("tial\n");
    EXPECT_EQ(Seen(m_window), R"(["one","two","three","partial"])");
    EXPECT_EQ(Rows(), "[0,1,2,3]");
}

TEST_F(MonitoringControlTest, ReloadPassShowsItsProgressWhileItReads) {
    // The window starts at the file's end, so opening it runs none of these lines and the throw
    // comes only with the reload. The text is pushed before the throw, so the failing line is
    // recorded too.
    Open("first\nstop here\nlast\n", "handleLine = function (row, text) {\n"
                                     "  seen.push(text);\n"
                                     "  if (text == 'stop here') throw 'stopped';\n"
                                     "};\n");
    // Taken before the reload, because the block read in that pass is expected to carry the next
    // number.
    const unsigned blocksBefore = FollowerOf(*m_window)->BlockCounter();
    Command(ID_TOOL_RELOAD_LOG);
    // The box opens in the middle of the pass: its state is what the user sees meanwhile.
    wxTEST_DIALOG(
        SendIdlePasses(m_window), ExpectScriptMessageWhileOpen("stopped", [&] {
            EXPECT_EQ(StatusText(m_window, 0), "Initializing");
            EXPECT_EQ(StatusText(m_window, 1), "Loading file contents");
            // The whole file fits in one block: 6 + 10 + 5 = 21 bytes, line feeds included.
            EXPECT_EQ(StatusText(m_window, 2),
                      wxString::Format("reading block # %05u of 021 bytes", blocksBefore + 1)
                          .utf8_string());
            EXPECT_FALSE(FindControl<wxNotebook>(m_window, ID_VIEW_NOTEBOOK)->IsShown());
            EXPECT_FALSE(FindControl<wxNotebook>(m_window, ID_MESSAGE_NOTEBOOK)->IsShown());
            EXPECT_TRUE(m_window->GetTreeView().Tree()->IsFrozen());
        }));
    // The exception ends only its own call: "last" is still delivered.
    EXPECT_EQ(Seen(m_window), R"(["first","stop here","last"])");
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
    EXPECT_EQ(StatusText(m_window, 1), "");
    EXPECT_EQ(StatusText(m_window, 2), "");
    EXPECT_TRUE(FindControl<wxNotebook>(m_window, ID_VIEW_NOTEBOOK)->IsShown());
    EXPECT_FALSE(m_window->GetTreeView().Tree()->IsFrozen());
}

// The script hears when the rows start again, after the old ones are gone: a row it logs then
// comes first.
TEST_F(MonitoringControlTest, HandleResetHearsReloadAndClearLogAfterTheRowsAreGone) {
    // Nothing has been seen when the reload resets, hence "reload 0"; the two lines read
    // afterwards make it "clear 2". `handleReset` empties `seen` itself, so the test needs no
    // `ForgetSeen`.
    Open("a\nb\n", "var resets = [];\n"
                   "function handleReset(reason) {\n"
                   "  resets.push(reason + ' ' + seen.length);\n"
                   "  seen = [];\n"
                   "  log('reset: ' + reason);\n"
                   "}\n"
                   "handleLine = function (row, text) { seen.push(text); log(text); };\n");
    Command(ID_TOOL_RELOAD_LOG);
    SendIdlePasses(m_window, 2);
    EXPECT_EQ(Seen(m_window), R"(["a","b"])");
    // The `::` is needed because the fixture's `Rows()` hides the type of the same name.
    const ::Rows& rows = m_window->GetRows();
    ASSERT_EQ(rows.LogRowCount(), 3u);
    EXPECT_EQ(rows.LogRowLabel(0), "reset: reload");
    EXPECT_EQ(rows.LogRowLabel(1), "a");
    // Clearing does not read the file again, so the row logged by `handleReset` is the only one
    // left.
    Command(ID_TOOL_CLEAR_LOG);
    ASSERT_EQ(rows.LogRowCount(), 1u);
    EXPECT_EQ(rows.LogRowLabel(0), "reset: clear");
    EXPECT_EQ(EvalInWindow(m_window, "JSON.stringify(resets)"), R"(["reload 0","clear 2"])");
}

TEST_F(MonitoringControlTest, TwoReloadsInARowReadTheFileOnce) {
    Open("a\nb\n");
    Command(ID_TOOL_RELOAD_LOG);
    // The second command comes before any idle pass, while the first reload is still waiting to
    // read.
    Command(ID_TOOL_RELOAD_LOG);
    SendIdlePasses(m_window, 2);
    EXPECT_EQ(Seen(m_window), R"(["a","b"])");
}

TEST_F(MonitoringControlTest, ReloadAfterAFailedStartOpensAtTheEnd) {
    // `Open` is not used here because it would create the log, and the first attempt to open it
    // has to fail.
    WriteFile(m_dir.File("record.js"), RecordingScript());
    m_window = OpenMainWindow(LogPath(), m_dir.File("record.js"));
    // The window counts as started even though the file could not be opened; the loop runs until
    // then, with the message box expected on the way.
    wxTEST_DIALOG(RunProgramLoopUntil([this] { return m_window->IsStarted(); }),
                  ExpectMessageBox("Runtime error",
                                   "could not open that file\n\n[The program will continue to "
                                   "run, but you are advised to save your work.]"));
    WriteFile(LogPath(), "written before the file was found\n");
    Command(ID_TOOL_RELOAD_LOG);
    SendIdlePasses(m_window);
    EXPECT_TRUE(IsFileOpen(*m_window));
    // This is the first open that succeeded: what the file held is skipped.
    EXPECT_EQ(Seen(m_window), "[]");
    AppendAndPoll("appended\n");
    EXPECT_EQ(Seen(m_window), R"(["appended"])");
}

TEST_F(MonitoringControlTest, StoppedWindowReadsOnlyAfterTheFileShrinks) {
    Open("");
    Command(ID_TOOL_STOP_TAILING);
    EXPECT_FALSE(IsFileOpen(*m_window));
    EXPECT_TRUE(m_window->GetWakeTimer()->IsRunning()) << "idle passes go on";
    EXPECT_EQ(StatusText(m_window, 0), "Stopped monitoring.");
    EXPECT_EQ(StatusText(m_window, 3), "0 rows, stopped");

    AppendAndPoll("ignored\n");
    SendIdlePasses(m_window);
    EXPECT_EQ(Seen(m_window), "[]");
    EXPECT_EQ(StatusText(m_window, 0), "Stopped monitoring.");

    // The file drops from the 8 bytes of "ignored" to none, and the idle pass must come before the
    // next append. With 17 new bytes already written, the file would look as if it had only grown.
    WriteFile(LogPath(), "");
    SendIdlePasses(m_window);
    AppendAndPoll("after truncation\n");
    EXPECT_EQ(StatusText(m_window, 1), "Warning file truncated, resetting file handle");
    EXPECT_EQ(Seen(m_window), R"(["after truncation"])");
    // Lines are delivered again after the truncation, yet the window still reports itself as
    // stopped.
    EXPECT_EQ(StatusText(m_window, 0), "Stopped monitoring.");
    // The truncation's divider is the one row.
    EXPECT_EQ(StatusText(m_window, 3), "1 row, stopped");

    // A second stop only says so again.
    Command(ID_TOOL_STOP_TAILING);
    Command(ID_TOOL_STOP_TAILING);
    EXPECT_EQ(StatusText(m_window, 0), "Stopped monitoring.");
}

TEST_F(MonitoringControlTest, ReloadAfterStopReadsTheWholeFile) {
    Open("a\n", kRowsScript);
    AppendAndPoll("b\n");
    Command(ID_TOOL_STOP_TAILING);
    // Only "b" was logged, as "a" was in the file before the window opened at its end.
    EXPECT_EQ(StatusText(m_window, 3), "1 row, stopped");
    ForgetSeen();
    Command(ID_TOOL_RELOAD_LOG);
    SendIdlePasses(m_window);
    EXPECT_EQ(Seen(m_window), R"(["a","b"])");
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
    EXPECT_EQ(StatusText(m_window, 3), "2 rows, following");
    AppendAndPoll("c\n");
    EXPECT_EQ(Seen(m_window), R"(["a","b","c"])");
}

TEST_F(MonitoringControlTest, StopInTheMiddleOfALoadStopsAtOnce) {
    std::string backlog;
    for (int i = 0; i < 3000; ++i)
        backlog += "line " + std::to_string(i) + "\n";
    // `Date.now()` counts whole milliseconds, so each call spins until the clock's next tick. The
    // 3000 lines then need some three seconds, which leaves the load unfinished after the few
    // passes run here.
    const char slowScript[] = "var slowHandle = handleLine;\n"
                              "handleLine = function (row, text) {\n"
                              "    var until = Date.now() + 0.2; while (Date.now() < until) {}\n"
                              "    slowHandle(row, text);\n"
                              "};\n";
    // The load of a window that starts at the file's start, and that of a reload.
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "a reload" : "the start");
        // The second turn has to close the first turn's window, since `TearDown` closes only the
        // one `m_window` holds last. On the first turn the pointer is still null.
        CloseMainWindow(m_window);
        // For the reload turn the window opens at the file's end, so every line counted later
        // comes from the reload.
        Open(backlog, slowScript, reload ? StartPosition::FileEnd : StartPosition::FileStart);
        if (reload) {
            Command(ID_TOOL_RELOAD_LOG);
            SendIdlePasses(m_window);
        }
        ASSERT_TRUE(m_window->IsInitializing());
        Command(ID_TOOL_STOP_TAILING);
        const std::string seenAtStop = EvalInWindow(m_window, "seen.length");
        // The two bounds show that Stop fell in the middle of the load, neither before its first
        // line nor after its last.
        EXPECT_GT(std::stoi(seenAtStop), 0);
        EXPECT_LT(std::stoi(seenAtStop), 3000);
        EXPECT_FALSE(m_window->IsInitializing());
        SendIdlePasses(m_window, 5);
        EXPECT_EQ(EvalInWindow(m_window, "seen.length"), seenAtStop) << "delivered after Stop";
        EXPECT_EQ(StatusText(m_window, 0), "Stopped monitoring.");
        EXPECT_EQ(StatusText(m_window, 1), "");
        EXPECT_EQ(StatusText(m_window, 3), "0 rows, stopped") << "the script logs no row";
        EXPECT_TRUE(FindControl<wxNotebook>(m_window, ID_VIEW_NOTEBOOK)->IsShown());
        EXPECT_TRUE(FindControl<wxNotebook>(m_window, ID_MESSAGE_NOTEBOOK)->IsShown());
    }
}

TEST_F(MonitoringControlTest, AStreamIsNotReadAgainByReload) {
    const std::string fifo = m_dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteFile(m_dir.File("record.js"), RecordingScript());
    m_window = OpenMainWindow(fifo, m_dir.File("record.js"));
    // These passes must open the reading end first: a non-blocking open for writing fails on a
    // FIFO that has no reader.
    SendIdlePasses(m_window, 2);
    ASSERT_TRUE(FollowerOf(*m_window)->IsStream());
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "streamed\n", 9), 9);
    ASSERT_TRUE(WaitUntil([this] { return Seen(m_window) == R"(["streamed"])"; }));
    Command(ID_TOOL_RELOAD_LOG);
    EXPECT_EQ(StatusText(m_window, 1), "A stream cannot be read again: Reload does nothing");
    EXPECT_TRUE(m_window->IsStarted());
    // The writer stayed open across the command, so this line arriving after "streamed" shows that
    // the stream was neither closed nor restarted.
    ASSERT_EQ(write(writer, "more\n", 5), 5);
    // Closing the only writer is what gives the reader its end of file; "more" must still be
    // delivered.
    close(writer);
    ASSERT_TRUE(WaitUntil([this] { return Seen(m_window) == R"(["streamed","more"])"; }));
    EXPECT_TRUE(WaitUntil(
        [this] { return StatusText(m_window, 1) == "End of stream: the writer closed it"; }));
}
