// The commands on rows: copying, "Clear log" and "Clear messages", the jump from a side note to
// its log row, and opening the log or the script in the editor.
#include "view_test_support.h"

#include "ui/search_page.h"
#include "ui/tree_view.h"

#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>

namespace {

std::vector<std::string> ColumnTitles(wxListCtrl* list) {
    std::vector<std::string> titles;
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, item);
        titles.push_back(item.GetText().utf8_string());
    }
    return titles;
}

using Titles = std::vector<std::string>;

// The toolkit's error reports while the object lives.
class LoggedErrors : public wxLog {
public:
    LoggedErrors() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LoggedErrors() override { wxLog::SetActiveTarget(m_previous); }
    std::vector<std::string> errors;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        if (level == wxLOG_Error)
            errors.push_back(text.utf8_string());
    }

private:
    wxLog* m_previous;
};

// Makes `dir` the current folder for the life of the object.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::string& dir)
        : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCurrentDir() { std::filesystem::current_path(m_previous); }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::filesystem::path m_previous;
};

class RowCommandsTest : public ViewTest {
protected:
    std::string Cell(long row, long column) {
        return SidenoteList()->GetItemText(row, column).utf8_string();
    }
    // Selects a side-note row the way a click does: the list reports the selection.
    void SelectSidenote(long row) {
        SidenoteList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // A few of each kind of row, so that the clear commands have something to clear.
    void FillViews() {
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetTreeView().MessagesItem().IsOk(); }));
        TreeView& tree = m_window->GetTreeView();
        tree.Tree()->AppendItem(tree.MessagesItem(), "row 1 in the tree");
        LogRows(12);
        Eval("sidenote(3, ['a']); sidenote(5, ['b']);");
        Find<wxTextCtrl>(ID_SEARCH_TEXT)->SetValue("row 1");
        m_window->Search();
    }
    void ExpectColumns(const std::vector<std::pair<wxListCtrl*, Titles>>& expected) {
        for (const auto& [list, titles] : expected)
            EXPECT_EQ(ColumnTitles(list), titles) << list->GetId();
    }
    std::vector<std::pair<wxListCtrl*, Titles>> FixedColumns() const {
        return {
            {LogList(), {"Message"}},
            {SidenoteList(), {"Time", "Level", "Text"}},
            {ResultList(), {"Thread", "Results"}},
            {TreeResultList(), {"Thread", "Results"}},
            {Find<wxListCtrl>(ID_OUTBOUND_LIST), {"Timestamp", "MTID", "Thread", "Outbound"}},
            {Find<wxListCtrl>(ID_INBOUND_LIST), {"Timestamp", "MTID", "Thread", "Inbound"}},
            {Find<wxListCtrl>(ID_REPLAYER_LOG_LIST), {"Timestamp", "MTID", "Replayer log"}},
            {Find<wxListCtrl>(ID_ERROR_LIST), {"Timestamp", "Thread", "Error"}},
        };
    }
    RowListCtrl* ResultList() const { return m_window->GetSearchPage().ResultList(); }
    RowListCtrl* TreeResultList() const { return m_window->GetSearchPage().TreeResultList(); }
    // One tick of the idle-notice timer: a quiet log gets its notice row.
    void IdleTick() {
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetIdleTimer() != nullptr; }));
        wxTimerEvent tick(*m_window->GetIdleTimer());
        m_window->ProcessWindowEvent(tick);
    }
};

} // namespace

TEST_F(RowCommandsTest, CopyGivesFullTextsEachEndedByCrLf) {
    Open();
    Eval("log(['shown', 'full text'])");
    // A row without a full text, as the idle notice adds them, copies as its label.
    IdleTick();
    ASSERT_EQ(m_window->GetRows().LogRowCount(), 2u);
    Eval("log('x'.repeat(600)); log(['only']); log('not selected'); log('Grüße');");
    SelectLogRows({0, 1, 2, 3, 5});

    Command(ID_MENU_COPY);
    EXPECT_EQ(ClipboardText(), "full text\r\n"
                               "No messages for 2.000000 seconds..\r\n" +
                                   std::string(600, 'x') + "\r\n" + "\r\n" + "Grüße\r\n");
}

TEST_F(RowCommandsTest, CopyWithoutSelectionGivesEmptyText) {
    Open();
    LogRows(3);
    Command(ID_TOOL_COPY);
    EXPECT_EQ(ClipboardText().value_or("(no text)"), "");
}

TEST_F(RowCommandsTest, ClearLogEmptiesTheLogAndLeavesTheColumns) {
    Open();
    FillViews();
    ASSERT_EQ(TreeResultList()->GetItemCount(), 1);

    Command(ID_TOOL_CLEAR_LOG);
    ExpectColumns(FixedColumns());
    EXPECT_EQ(LogList()->GetItemCount(), 0);
    EXPECT_EQ(SidenoteList()->GetItemCount(), 0);
    EXPECT_EQ(ResultList()->GetItemCount(), 0);
    // The tree results stay until the next search.
    EXPECT_EQ(TreeResultList()->GetItemCount(), 1);
    EXPECT_EQ(m_window->GetRows().LogRowCount(), 0u);
    EXPECT_EQ(m_window->GetRows().SidenoteRowCount(), 0u);

    EXPECT_EQ(Eval("log('again')"), "0");
    Eval("sidenote(0, ['new'])");
    EXPECT_EQ(Cell(0, 0), "new ");
    EXPECT_EQ(SidenoteList()->GetItemCount(), 1);

    // The menu item does the same, and the columns still come once.
    Command(ID_MENU_CLEAR_LOG);
    ExpectColumns(FixedColumns());
    EXPECT_EQ(LogList()->GetItemCount(), 0);
}

TEST_F(RowCommandsTest, ReloadEmptiesBothSearchResultListsAndKeepsTheirColumns) {
    Open();
    FillViews();
    ASSERT_GT(ResultList()->GetItemCount(), 0);
    ASSERT_EQ(TreeResultList()->GetItemCount(), 1);
    Command(ID_TOOL_RELOAD_LOG);
    EXPECT_EQ(ResultList()->GetItemCount(), 0);
    EXPECT_EQ(TreeResultList()->GetItemCount(), 0);
    EXPECT_TRUE(m_window->GetSearchPage().ResultRows().empty());
    EXPECT_TRUE(m_window->GetSearchPage().TreeResults().empty());
    ExpectColumns(FixedColumns());
}

TEST_F(RowCommandsTest, ClearMessagesEmptiesOnlyTheSideNotes) {
    Open();
    FillViews();
    const int results = ResultList()->GetItemCount();
    ASSERT_GT(results, 0);

    Command(ID_TOOL_CLEAR_MESSAGES);
    ExpectColumns(FixedColumns());
    EXPECT_EQ(LogList()->GetItemCount(), 12);
    EXPECT_EQ(LogList()->GetItemText(11, 0), "row 11");
    EXPECT_EQ(SidenoteList()->GetItemCount(), 0);
    // The results stay, and still show their rows.
    EXPECT_EQ(ResultList()->GetItemCount(), results);
    EXPECT_EQ(ResultList()->GetItemText(0, 1), "row 1");

    Eval("sidenote(11, ['fresh'])");
    EXPECT_EQ(m_window->GetRows().SidenoteRowCount(), 1u);
    EXPECT_EQ(Cell(0, 0), "fresh ");
    EXPECT_EQ(Eval("log('row 12')"), "12");
}

TEST_F(RowCommandsTest, SidenoteJumpScrollsToAndSelectsItsLogRow) {
    Open();
    LogRows(100);
    Eval("sidenote(50, ['far']); sidenote(90, ['near']); sidenote(7000, ['nowhere']);");
    RunIdlePasses();
    ASSERT_GT(LogList()->GetCountPerPage(), 10) << "the view must show the rows";
    SelectLogRows({10});

    // A row far above the last one ends up some 20 rows below the top of the view, with rows
    // below it in view.
    SelectSidenote(0);
    const long page = LogList()->GetCountPerPage();
    EXPECT_EQ(LogList()->GetTopItem(), 50 - std::min(20L, page - 6));
    EXPECT_EQ(SelectedLogRows(), (std::vector<long>{10, 50}));

    // Each selected side note jumps in turn; only the previous jump's row is deselected, the
    // user's own selection stays.
    SelectSidenote(1);
    const long top = LogList()->GetTopItem();
    EXPECT_LE(top, 90);
    EXPECT_GT(top + LogList()->GetCountPerPage(), 90);
    EXPECT_EQ(SelectedLogRows(), (std::vector<long>{10, 90}));
    EXPECT_EQ(m_window->GetLogView().LastJumpRow(), 90);

    // A link to a row the log does not have selects nothing and moves nothing.
    SidenoteList()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    SidenoteList()->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    SelectSidenote(2);
    EXPECT_EQ(SelectedLogRows(), (std::vector<long>{10}));
    EXPECT_EQ(m_window->GetLogView().LastJumpRow(), 7000);
}

// The jump before "Clear log" went to a row that is gone: the next jump leaves the row of the new
// log at its index as the user selected it.
TEST_F(RowCommandsTest, AJumpAfterClearLogKeepsTheUsersSelection) {
    Open();
    LogRows(12);
    Eval("sidenote(3, ['before']);");
    SelectSidenote(0);
    ASSERT_EQ(SelectedLogRows(), std::vector<long>{3});
    Command(ID_TOOL_CLEAR_LOG);
    LogRows(12);
    Eval("sidenote(5, ['after']);");
    SelectLogRows({3});
    SelectSidenote(0);
    EXPECT_EQ(SelectedLogRows(), (std::vector<long>{3, 5}));
}

TEST_F(RowCommandsTest, APlainClickAfterAJumpSelectsOnlyTheClickedRow) {
    Open();
    LogRows(100);
    Eval("sidenote(90, ['near']);");
    RunIdlePasses();
    const std::pair<const char*, std::function<void()>> jumps[] = {
        {"side note", [&] { SelectSidenote(0); }},
        {"search result",
         [&] {
             Find<wxTextCtrl>(ID_SEARCH_TEXT)->SetValue("row 90");
             m_window->Search();
             ResultList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
         }},
    };
    long rowBelowTop = 2;
    for (const auto& [way, jump] : jumps) {
        SCOPED_TRACE(way);
        jump();
        ASSERT_EQ(SelectedLogRows(), (std::vector<long>{90}));
        // Not where the click before was, which would make the two a double click.
        const long clicked = LogList()->GetTopItem() + rowBelowTop;
        rowBelowTop += 3;
        ASSERT_NE(clicked, 90);
        wxRect rect;
        ASSERT_TRUE(LogList()->GetItemRect(clicked, rect));
        wxUIActionSimulator simulator;
        simulator.MouseMove(
            LogList()->ClientToScreen(rect.GetPosition() + wxPoint(40, rect.height / 2)));
        simulator.MouseClick();
        EXPECT_TRUE(
            WaitUntil([&] { return SelectedLogRows() == std::vector<long>{clicked}; }, 3000))
            << ::testing::PrintToString(SelectedLogRows()) << " selected";
    }
}

TEST_F(RowCommandsTest, EditorGetsThePathAsOneArgument) {
    const std::string bin = m_dir.File("bin");
    mkdir(bin.c_str(), 0755);
    const std::string record = m_dir.File("gvim-arguments");
    WriteRecordingProgram(bin + "/gvim", record);
    ScopedEnv path("PATH", bin);
    const std::string logName = "my log 'one' \"two\" & three; $(four).log";
    const std::string scriptName = "the script `x` \\ y.js";
    Open("", logName, scriptName);

    Command(ID_TOOL_OPEN_LOG);
    const std::string logArgument = "[--]\n[" + m_dir.File(logName) + "]\n";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(record) == logArgument; })) << ReadFile(record);

    Command(ID_TOOL_OPEN_SCRIPT);
    const std::string both = logArgument + "[--]\n[" + m_dir.File(scriptName) + "]\n";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(record) == both; })) << ReadFile(record);
}

// A log or script named like an option or a command of the editor ("-c!cmd", "+!cmd") is opened
// as a file. The stand-in for gvim records its arguments and then hands them to a real vim in
// batch mode, where one taken as a command would run and make its file.
TEST_F(RowCommandsTest, APathLikeAnEditorOptionIsOpenedAsAFileNotRun) {
    const std::string bin = m_dir.File("bin");
    mkdir(bin.c_str(), 0755);
    const std::string record = m_dir.File("gvim-arguments");
    WriteFile(bin + "/gvim",
              "#!/bin/sh\n"
              "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> '" +
                  record +
                  "'\n"
                  "if command -v vim >/dev/null; then\n"
                  "    vim -es -N -u NONE -i NONE \"$@\" </dev/null >/dev/null 2>&1\n"
                  "fi\n"
                  "echo '(done)' >> '" +
                  record + "'\n");
    chmod((bin + "/gvim").c_str(), 0755);
    ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    const std::string logName = "-c!touch made-by-the-log-path";
    const std::string scriptName = "+!touch made-by-the-script-path";
    WriteFile(m_dir.File(logName), "");
    WriteFile(m_dir.File(scriptName),
              std::string("function handleLine(row, text) {}\n") + kViewColumns);
    // Relative paths, as the user gave them on the command line, in the folder they name.
    ScopedCurrentDir inTestDir(m_dir.Path());
    m_window = OpenMainWindow(logName, scriptName);
    RunIdlePasses();

    Command(ID_TOOL_OPEN_LOG);
    const std::string logRun = "[--]\n[" + logName + "]\n(done)\n";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(record) == logRun; })) << ReadFile(record);
    Command(ID_TOOL_OPEN_SCRIPT);
    const std::string bothRuns = logRun + "[--]\n[" + scriptName + "]\n(done)\n";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(record) == bothRuns; })) << ReadFile(record);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("made-by-the-log-path")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("made-by-the-script-path")));
    CloseMainWindow(m_window);
}

TEST_F(RowCommandsTest, MissingEditorIsReportedByTheToolkit) {
    const std::string empty = m_dir.File("empty");
    mkdir(empty.c_str(), 0755);
    ScopedEnv path("PATH", empty);
    Open();
    LoggedErrors logged;
    Command(ID_TOOL_OPEN_LOG);
    ASSERT_EQ(logged.errors.size(), 1u);
    EXPECT_NE(logged.errors[0].find("gvim"), std::string::npos) << logged.errors[0];
}
