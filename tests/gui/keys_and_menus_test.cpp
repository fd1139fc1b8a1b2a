// The standard keys and the menu commands without a tool: opening another log or script, F5,
// Ctrl+F, Ctrl+G, End, and the status field that says whether the log list follows new rows.
#include "tail_test_support.h"

#include "ui/header_strip.h"
#include "ui/row_views.h"
#include "ui/script_page.h"
#include "ui/search_page.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include <algorithm>

namespace {

// Logs every line as it is.
const char kLoggingScript[] = "function handleLine(row, text) { seen.push(text); log(text); }\n";

std::string NumberedLines(int count, const std::string& prefix = "line ") {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

bool HasLabel(const wxWindow* window, const std::string& text) {
    for (const wxWindow* child : window->GetChildren()) {
        const auto* label = dynamic_cast<const wxStaticText*>(child);
        if ((label && label->GetLabel().utf8_string() == text) || HasLabel(child, text))
            return true;
    }
    return false;
}

// Answers the "Go to row" dialog with `typed`, after checking what it asks.
class AnswerGoToRow : public wxExpectModalBase<wxTextEntryDialog, AnswerGoToRow> {
public:
    AnswerGoToRow(const std::string& prompt, const std::string& typed)
        : m_prompt(prompt), m_typed(typed) {
        m_description = "the \"Go to row\" dialog";
    }

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override {
        EXPECT_EQ(dialog->GetTitle().utf8_string(), "Go to row");
        EXPECT_TRUE(HasLabel(dialog, m_prompt)) << m_prompt;
        dialog->SetValue(wxString::FromUTF8(m_typed));
        return wxID_OK;
    }

private:
    std::string m_prompt;
    std::string m_typed;
};

class KeysAndMenusTest : public ::testing::Test {
protected:
    void TearDown() override { CloseMainWindow(m_window); }

    // A window on a log of `lines` numbered lines, read whole (as by a reload) and shown.
    void Open(int lines) {
        WriteFile(LogPath(), "");
        WriteFile(m_dir.File("log.js"), RecordingScript(kLoggingScript));
        m_window = OpenMainWindow(LogPath(), m_dir.File("log.js"));
        SendIdlePasses(m_window, 2);
        AppendAndPoll(NumberedLines(lines));
        ASSERT_EQ(m_window->GetRows().LogRowCount(), size_t(lines));
        ForgetSeen();
        LetTheListSettle();
    }
    void AppendAndPoll(const std::string& bytes) { ::AppendAndPoll(m_window, LogPath(), bytes); }
    void Command(int id) { SendCommand(m_window, id); }
    // Presses a key as the user does, with the keyboard in `focus`.
    void PressKey(wxWindow* focus, int key, int modifiers = wxMOD_NONE) {
        ::PressKey(m_window, focus, key, modifiers);
    }
    // The list scrolls to follow its rows when idle.
    void LetTheListSettle() {
        RunIdlePasses(3);
        SendIdlePasses(m_window);
    }
    void ForgetSeen() { EvalInWindow(m_window, "seen = []"); }
    RowListCtrl* LogList() const { return m_window->GetLogView().List(); }
    std::string HeaderText(int id) const {
        return FindControl<wxStaticText>(m_window, id)->GetLabel().utf8_string();
    }
    std::string LogPath() const { return m_dir.File("app.log"); }
    std::string FollowText() const { return StatusText(m_window, kFollowField); }
    bool ShowsRow(long row) const {
        const long top = LogList()->GetTopItem();
        return top <= row && row < top + LogList()->GetCountPerPage();
    }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

} // namespace

TEST_F(KeysAndMenusTest, OpenLogFollowsTheChosenFileFromItsStart) {
    Open(3);
    const std::string other = m_dir.File("other.log");
    WriteFile(other, "other 1\nother 2\n");
    wxTEST_DIALOG(Command(ID_MENU_OPEN_LOG), ChooseFile(other));
    SendIdlePasses(m_window, 2);
    EXPECT_EQ(FollowedPath(*m_window), other);
    EXPECT_EQ(HeaderText(ID_MONITORED_FILE_LABEL), other);
    // Read whole, as a reload reads, in place of the rows of the first file.
    EXPECT_EQ(Seen(m_window), R"(["other 1","other 2"])");
    EXPECT_EQ(m_window->GetRows().LogRowCount(), 2u);
    AppendFile(LogPath(), "to the first file\n");
    AppendAndPoll("");
    AppendFile(other, "other 3\n");
    SendIdlePasses(m_window);
    EXPECT_EQ(Seen(m_window), R"(["other 1","other 2","other 3"])");

    // A cancelled dialog changes nothing.
    wxTEST_DIALOG(Command(ID_MENU_OPEN_LOG), ChooseFile(""));
    SendIdlePasses(m_window);
    EXPECT_EQ(FollowedPath(*m_window), other);
    EXPECT_EQ(m_window->GetRows().LogRowCount(), 3u);
}

TEST_F(KeysAndMenusTest, OpenScriptRunsTheChosenScriptOnTheWholeLog) {
    Open(2);
    const std::string script = m_dir.File("other.js");
    WriteFile(script, "function handleLine(row, text) { log('new: ' + text); }\n"
                      "function getColumns() { return [['Only', 100]]; }\n");
    wxTEST_DIALOG(Command(ID_MENU_OPEN_SCRIPT), ChooseFile(script));
    SendIdlePasses(m_window, 2);
    EXPECT_EQ(m_window->GetScriptPage().Path(), script);
    EXPECT_EQ(m_window->GetScriptPage().TextUtf8(), ReadFile(script));
    EXPECT_EQ(HeaderText(ID_ACTIVE_SCRIPT_LABEL), script);
    ASSERT_EQ(m_window->GetRows().LogRowCount(), 2u);
    EXPECT_EQ(m_window->GetRows().LogRowLabel(0), "new: line 1");
    EXPECT_EQ(m_window->GetRows().LogRowLabel(1), "new: line 2");
    // The side-note list has the new script's columns.
    ASSERT_EQ(m_window->GetSidenoteView().List()->GetColumnCount(), 1);
}

TEST_F(KeysAndMenusTest, F5ReloadsTheLogAndTheKeyboardStaysInTheList) {
    Open(3);
    PressKey(LogList(), WXK_F5);
    SendIdlePasses(m_window, 2);
    EXPECT_EQ(Seen(m_window), R"(["line 1","line 2","line 3"])");
    EXPECT_EQ(m_window->GetRows().LogRowCount(), 3u);
    // The views were hidden while the log was read again, which took the focus from the list.
    EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == LogList(); }, 3000))
        << "the keyboard is nowhere";
}

TEST_F(KeysAndMenusTest, CtrlGSelectsAndShowsTheRowTyped) {
    Open(300);
    struct Case {
        const char* typed;
        long row;
    } cases[] = {{"40", 39}, {"1", 0}, {"999", 299}, {"0", 0}, {"9999999999999999999", 299}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        wxTEST_DIALOG(PressKey(LogList(), 'G', wxMOD_CONTROL),
                      AnswerGoToRow("Row number (1 to 300):", c.typed));
        EXPECT_EQ(m_window->GetLogView().SelectedRows(), std::vector<long>{c.row});
        EXPECT_TRUE(WaitUntil([&] { return ShowsRow(c.row); }, 3000));
    }
}

TEST_F(KeysAndMenusTest, CtrlFPutsTheKeyboardInTheSearchField) {
    Open(3);
    auto* searchText = FindControl<wxTextCtrl>(m_window, ID_SEARCH_TEXT);
    searchText->ChangeValue("old text");
    PressKey(LogList(), 'F', wxMOD_CONTROL);
    EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == searchText; }, 3000));
    auto* messages = FindControl<wxNotebook>(m_window, ID_MESSAGE_NOTEBOOK);
    EXPECT_EQ(messages->GetPage(size_t(messages->GetSelection())),
              m_window->GetSearchPage().Panel());
    // Typing replaces the old text.
    wxUIActionSimulator().Text("new");
    EXPECT_TRUE(WaitUntil([&] { return searchText->GetValue() == "new"; }, 3000))
        << searchText->GetValue().utf8_string();
}

TEST_F(KeysAndMenusTest, TheStatusSaysWhetherTheListFollowsNewRows) {
    Open(200);
    EXPECT_EQ(FollowText(), "200 rows, following");
    // Scrolled up to older rows, the list stays where it is while rows come.
    LogList()->EnsureVisible(0);
    LetTheListSettle();
    EXPECT_EQ(FollowText(), "200 rows, paused (End follows)");
    AppendAndPoll(NumberedLines(1, "more "));
    LetTheListSettle();
    EXPECT_EQ(FollowText(), "201 rows, paused (End follows)");
    EXPECT_TRUE(ShowsRow(0));
}

TEST_F(KeysAndMenusTest, EndShowsTheLastRowAndTheListFollowsAgainExceptInATextField) {
    Open(200);
    auto* searchText = FindControl<wxTextCtrl>(m_window, ID_SEARCH_TEXT);
    auto* searchButton = FindControl<wxButton>(m_window, ID_SEARCH_BUTTON);
    m_window->FocusSearchField();
    searchText->ChangeValue("abc");
    struct Case {
        const char* focus;
        wxWindow* window;
        bool follows;
    } cases[] = {
        // In a text field End moves the caret, as it always does.
        {"search field", searchText, false},
        {"search button", searchButton, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        LogList()->EnsureVisible(0);
        LetTheListSettle();
        ASSERT_EQ(FollowText(), "200 rows, paused (End follows)");
        searchText->SetInsertionPoint(0);
        PressKey(c.window, WXK_END);
        LetTheListSettle();
        EXPECT_EQ(ShowsRow(199), c.follows);
        EXPECT_EQ(FollowText(),
                  c.follows ? "200 rows, following" : "200 rows, paused (End follows)");
        if (!c.follows) {
            EXPECT_EQ(searchText->GetInsertionPoint(), 3);
        }
    }
    // Following again: the next rows come into view.
    AppendAndPoll(NumberedLines(5, "more "));
    LetTheListSettle();
    EXPECT_TRUE(WaitUntil([&] { return ShowsRow(204); }, 3000));
    EXPECT_EQ(FollowText(), "205 rows, following");
}

TEST_F(KeysAndMenusTest, AboutNamesTheVersion) {
    Open(0);
    wxTEST_DIALOG(Command(ID_MENU_ABOUT),
                  ExpectScriptMessage("Logfile monitor: follows a log file and lets a script "
                                      "colour its lines. Written by the logmon developers.\n\n"
                                      "Version " LOGMON_TEST_VERSION));
}
