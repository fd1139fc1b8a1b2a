// The idle notice: its rows, their colours and cells from the script, and its ticks.
#include "../sidenote_texts.h"
#include "script_test_support.h"
#include "tail_test_support.h"

#include "script/script_engine.h"
#include "ui/row_views.h"
#include "ui/search_page.h"

#include <wx/textctrl.h>

#include <thread>

namespace {

// getIdleColors and getIdleSidenote give whatever `colours` and `cells` hold, or call them when
// they are functions; the calls are counted.
const char kNoticeScript[] =
    "var colours, cells = ['idle'], colourCalls = 0, cellCalls = 0;\n"
    "function answer(value) { return value instanceof Function ? value() : value; }\n"
    "function getIdleColors() { ++colourCalls; return answer(colours); }\n"
    "function getIdleSidenote() { ++cellCalls; return answer(cells); }\n";

constexpr uint32_t kBlack = RowColours::kSet | 0x000000;
constexpr uint32_t kNoticeBackground = RowColours::kSet | 0x80ffff;

class IdleNoticeTest : public ::testing::Test {
protected:
    void TearDown() override { CloseMainWindow(m_window); }

    // Opens the window and starts following; the idle timer runs as monitoring leaves it.
    void OpenRunning(const std::string& script) {
        WriteFile(m_dir.File("app.log"), "");
        WriteFile(m_dir.File("notice.js"), RecordingScript(script));
        m_window = OpenMainWindow(m_dir.File("app.log"), m_dir.File("notice.js"));
        SendIdlePasses(m_window, 2);
    }
    // The same for tests that send the ticks themselves.
    void Open() {
        OpenRunning(kNoticeScript);
        m_window->GetIdleTimer()->Stop();
    }

    // One tick as the timer gives it after a quiet wait (new notice) or while a notice shows;
    // the timer is stopped again so that no real tick comes between the test's own.
    void NewNoticeTick() {
        WaitForNewNotice();
        SendIdleTick(m_window);
        m_window->GetIdleTimer()->Stop();
    }
    // The notice as a side note leaves it, with the timer stopped.
    void WaitForNewNotice() {
        m_window->RestartIdleNotice();
        m_window->GetIdleTimer()->Stop();
    }
    void UpdateTicks(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            SendIdleTick(m_window);
            m_window->GetIdleTimer()->Stop();
        }
    }

    const Rows& WindowRows() const { return m_window->GetRows(); }
    // The row counts always tell the rows in the lists.
    void ExpectCountersMatchLists() {
        EXPECT_EQ(long(WindowRows().LogRowCount()), m_window->GetLogView().List()->GetItemCount());
        EXPECT_EQ(long(WindowRows().SidenoteRowCount()),
                  m_window->GetSidenoteView().List()->GetItemCount());
    }

    LogRowView LastLogRow() const { return WindowRows().LogRowAt(WindowRows().LogRowCount() - 1); }
    SidenoteRowView LastSidenoteRow() const {
        return WindowRows().SidenoteRowAt(WindowRows().SidenoteRowCount() - 1);
    }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

std::string Notice(const char* seconds) {
    return std::string("No messages for ") + seconds + " seconds..";
}

} // namespace

TEST_F(IdleNoticeTest, QuietTwoSecondsBringOneNoticeThatCountsItsTicks) {
    OpenRunning(std::string(kNoticeScript) + "cells = ['idle', '@@message@@'];\n");
    ASSERT_TRUE(m_window->GetIdleTimer()->IsRunning());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([this] { return WindowRows().LogRowCount() > 0; }, 4000));
    const auto waited = std::chrono::steady_clock::now() - started;
    m_window->GetIdleTimer()->Stop();
    EXPECT_GE(waited, std::chrono::milliseconds(1900));

    ASSERT_EQ(WindowRows().LogRowCount(), 1u);
    EXPECT_EQ(LastLogRow().label, Notice("2.000000"));
    EXPECT_EQ(LastLogRow().colours.text, kBlack);
    EXPECT_EQ(LastLogRow().colours.background, kNoticeBackground);
    ASSERT_EQ(WindowRows().SidenoteRowCount(), 1u);
    EXPECT_EQ(CellStrings(LastSidenoteRow()),
              (std::vector<std::string>{"idle", Notice("2.000000")}));
    EXPECT_EQ(LastSidenoteRow().logRow, 0);
    EXPECT_EQ(LastSidenoteRow().colours.background, kNoticeBackground);
    EXPECT_EQ(m_window->GetIdleTimer()->GetInterval(), 100);

    UpdateTicks(20);
    EXPECT_EQ(m_window->GetNotice().ElapsedMs(), 4000);
    EXPECT_EQ(WindowRows().LogRowAt(0).label, Notice("4.000000"));
    EXPECT_EQ(WindowRows().SidenoteRowAt(0).cells[1], Notice("4.000000"));
    EXPECT_EQ(EvalInWindow(m_window, "colourCalls"), "21") << "called on every tick";
    ExpectCountersMatchLists();

    // A side note ends the quiet spell; the next quiet spell has a notice of its own.
    EvalInWindow(m_window, "sidenote(0, ['news'])");
    EXPECT_EQ(m_window->GetIdleTimer()->GetInterval(), 2000);
    m_window->GetIdleTimer()->Stop();
    SendIdleTick(m_window);
    m_window->GetIdleTimer()->Stop();
    EXPECT_EQ(WindowRows().LogRowAt(0).label, Notice("4.000000"));
    ASSERT_EQ(WindowRows().LogRowCount(), 2u);
    EXPECT_EQ(LastLogRow().label, Notice("2.000000"));
    ASSERT_EQ(WindowRows().SidenoteRowCount(), 3u);
    EXPECT_EQ(LastSidenoteRow().logRow, 1);
    ExpectCountersMatchLists();
}

// The wait's timer goes on through the side notes that come in it: the notice still comes only
// a full wait after the last of them, on the timer's own ticks.
TEST_F(IdleNoticeTest, ASideNoteInTheWaitPutsTheNoticeAFullWaitAfterIt) {
    OpenRunning(kNoticeScript);
    ASSERT_TRUE(m_window->GetIdleTimer()->IsRunning());
    EXPECT_FALSE(WaitUntil([this] { return WindowRows().LogRowCount() > 0; }, 1000));
    EvalInWindow(m_window, "sidenote(0, ['news'])");
    const auto noted = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([this] { return WindowRows().LogRowCount() > 0; }, 4000));
    const auto waited = std::chrono::steady_clock::now() - noted;
    m_window->GetIdleTimer()->Stop();
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_EQ(LastLogRow().label, Notice("2.000000"));
    EXPECT_EQ(EvalInWindow(m_window, "cellCalls"), "1");
}

// The tick that ends a wait with a side note in it sets the timer to the rest of the wait; the
// side notes of that rest are noted as those of the full wait are, without a timer restart.
TEST_F(IdleNoticeTest, SideNotesInTheRestOfAWaitLeaveItsTimerAlone) {
    OpenRunning(kNoticeScript);
    EvalInWindow(m_window, "sidenote(0, ['news'])");
    wxTimer& timer = *m_window->GetIdleTimer();
    ASSERT_EQ(timer.GetInterval(), 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SendIdleTick(m_window);
    const int rest = timer.GetInterval();
    ASSERT_TRUE(timer.IsRunning());
    ASSERT_LE(rest, 1700);
    ASSERT_GT(rest, 1000) << "the tick came soon after the note";
    EXPECT_EQ(WindowRows().LogRowCount(), 0u);
    EvalInWindow(m_window, "sidenote(0, ['more news'])");
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.GetInterval(), rest);
    // The tick at the end of that rest waits again, for the rest after the second note.
    SendIdleTick(m_window);
    EXPECT_EQ(WindowRows().LogRowCount(), 0u);
    EXPECT_GT(timer.GetInterval(), 1000);
    timer.Stop();
}

TEST_F(IdleNoticeTest, WithoutGetIdleSidenoteTheTimerNeverRuns) {
    OpenRunning("var colourCalls = 0;\n"
                "function getIdleColors() { ++colourCalls; return ['red']; }\n");
    ASSERT_NE(m_window->GetIdleTimer(), nullptr);
    EXPECT_FALSE(m_window->GetIdleTimer()->IsRunning());
    EXPECT_EQ(EvalInWindow(m_window, "colourCalls"), "0");
    EXPECT_EQ(WindowRows().LogRowCount(), 0u);
}

TEST_F(IdleNoticeTest, ColoursFromGetIdleColors) {
    struct Case {
        const char* colours; // script expression
        uint32_t text;
        uint32_t background;
    } cases[] = {
        {"undefined", kBlack, kNoticeBackground},
        {"'red'", kBlack, kNoticeBackground},
        {"['red']", RowColours::kSet | 0xff0000, kNoticeBackground},
        {"[5, '#00ff00']", kBlack, RowColours::kSet | 0x00ff00},
        {"['no such colour', 'RGB(1, 2, 3)']", 0, RowColours::kSet | 0x010203},
        {"['blue', 'white', 'red']", RowColours::kSet | 0x0000ff, RowColours::kSet | 0xffffff},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        EvalInWindow(m_window, std::string("colours = ") + c.colours);
        NewNoticeTick();
        EXPECT_EQ(LastLogRow().colours.text, c.text);
        EXPECT_EQ(LastLogRow().colours.background, c.background);
        EXPECT_EQ(LastSidenoteRow().colours.text, c.text);
        EXPECT_EQ(LastSidenoteRow().colours.background, c.background);
    }
    ExpectCountersMatchLists();
}

TEST_F(IdleNoticeTest, ThrowingGetIdleColorsIsReportedOnceAndLeavesTheDefaultColours) {
    Open();
    EvalInWindow(m_window, "colours = function () { throw 'no colours'; }");
    wxTEST_DIALOG(NewNoticeTick(), ExpectScriptMessage("no colours"));
    EXPECT_EQ(LastLogRow().label, Notice("2.000000"));
    EXPECT_EQ(LastLogRow().colours.text, kBlack);
    EXPECT_EQ(LastLogRow().colours.background, kNoticeBackground);
    // It is not called again, on later ticks or for a later notice, until the script is loaded
    // again.
    ExpectMessages({}, [&] {
        UpdateTicks(3);
        NewNoticeTick();
    });
    EXPECT_EQ(WindowRows().LogRowAt(0).label, Notice("2.300000"));
    EXPECT_EQ(LastLogRow().label, Notice("2.000000"));
    EXPECT_EQ(LastLogRow().colours.background, kNoticeBackground);
    EXPECT_EQ(EvalInWindow(m_window, "colourCalls"), "1");
    EXPECT_EQ(EvalInWindow(m_window, "cellCalls"), "5") << "the side note goes on";
}

TEST_F(IdleNoticeTest, CellsFromGetIdleSidenote) {
    struct Case {
        const char* cells; // script expression
        bool hasRow;
        std::vector<std::string> expected;
    } cases[] = {
        {"['first', '<@@message@@> and <@@message@@>']",
         true,
         {"first", "<" + Notice("2.000000") + "> and <" + Notice("2.000000") + ">"}},
        {"[7, 'second']", true, {"", "second"}},
        // No row without cells, so that the counter keeps to the rows in the list.
        {"[]", false, {}},
        {"'no list'", false, {}},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        EvalInWindow(m_window, std::string("cells = ") + c.cells);
        const size_t sidenotesBefore = WindowRows().SidenoteRowCount();
        NewNoticeTick();
        EXPECT_EQ(LastLogRow().label, Notice("2.000000")) << "the log row comes anyway";
        ASSERT_EQ(WindowRows().SidenoteRowCount(), sidenotesBefore + (c.hasRow ? 1 : 0));
        if (c.hasRow) {
            EXPECT_EQ(CellStrings(LastSidenoteRow()), c.expected);
            EXPECT_EQ(LastSidenoteRow().logRow, int(WindowRows().LogRowCount()) - 1);
        }
        ExpectCountersMatchLists();
    }
}

TEST_F(IdleNoticeTest, AFailingGetIdleSidenoteIsReportedOnceAndTheNoticeGoesOnWithoutIt) {
    struct Case {
        const char* cells; // script expression
        std::string message;
    } cases[] = {
        {"function () { throw 'no cells'; }", "no cells"},
        {"function deeper() { return deeper() + 1; }",
         "RangeError: Maximum call stack size exceeded"},
        {"function () { var a = []; for (;;) a.push(new Array(1e6).fill(1)); }",
         "Script stopped: it used more than " + std::to_string(ScriptHeapLimitBytes() >> 20) +
             " MB of memory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        Open();
        EvalInWindow(m_window, std::string("cells = ") + c.cells);
        wxTEST_DIALOG(NewNoticeTick(), ExpectScriptMessage(wxString::FromUTF8(c.message)));
        EXPECT_EQ(WindowRows().LogRowCount(), 1u);
        EXPECT_EQ(WindowRows().SidenoteRowCount(), 0u);
        ExpectMessages({}, [&] {
            UpdateTicks(3);
            NewNoticeTick();
        });
        EXPECT_EQ(WindowRows().LogRowAt(0).label, Notice("2.300000"));
        EXPECT_EQ(WindowRows().LogRowCount(), 2u);
        EXPECT_EQ(WindowRows().SidenoteRowCount(), 0u);
        EXPECT_EQ(EvalInWindow(m_window, "cellCalls"), "1");
        ExpectCountersMatchLists();
        CloseMainWindow(m_window);
    }
}

TEST_F(IdleNoticeTest, UpdatesRewriteTheNoticeRowsNotTheLastRows) {
    Open();
    EvalInWindow(m_window, "cells = ['idle @@message@@']");
    NewNoticeTick();
    // Rows logged during the quiet spell, without a side note, keep their texts.
    EvalInWindow(m_window, "log('logged meanwhile')");
    UpdateTicks(1);
    ASSERT_EQ(WindowRows().LogRowCount(), 2u);
    EXPECT_EQ(WindowRows().LogRowAt(0).label, Notice("2.100000"));
    EXPECT_EQ(WindowRows().LogRowAt(1).label, "logged meanwhile");
    ASSERT_EQ(WindowRows().SidenoteRowCount(), 1u);
    EXPECT_EQ(WindowRows().SidenoteRowAt(0).cells[0], "idle " + Notice("2.100000"));
    EXPECT_EQ(WindowRows().SidenoteRowAt(0).colours.background, kNoticeBackground);
}

TEST_F(IdleNoticeTest, TicksArrivingWhileItsBoxIsOpenAreSkipped) {
    Open();
    EvalInWindow(m_window, "colours = function () { throw 'no colours'; }");
    std::string colourCallsWhileOpen;
    WaitForNewNotice();
    wxTEST_DIALOG(SendIdleTick(m_window), ExpectScriptMessageWhileOpen("no colours", [&] {
                      // The box's event loop goes on delivering ticks.
                      SendIdleTick(m_window);
                      SendIdleTick(m_window);
                      colourCallsWhileOpen = EvalInWindow(m_window, "colourCalls");
                      // A side note that comes meanwhile starts a new wait.
                      EvalInWindow(m_window, "sidenote(0, ['news'])");
                  }));
    EXPECT_EQ(colourCallsWhileOpen, "1");
    EXPECT_EQ(WindowRows().LogRowCount(), 1u);
    EXPECT_TRUE(m_window->GetIdleTimer()->IsRunning());
    EXPECT_EQ(m_window->GetIdleTimer()->GetInterval(), 2000);
}

TEST_F(IdleNoticeTest, ALoadBeingDeliveredIsNoQuietSpell) {
    // A handleLine slow enough that a reload of 3000 lines takes several passes.
    OpenRunning(std::string(kNoticeScript) +
                "var slowHandle = handleLine;\n"
                "handleLine = function (row, text) {\n"
                "    var until = Date.now() + 0.2; while (Date.now() < until) {}\n"
                "    slowHandle(row, text);\n"
                "};\n");
    std::string backlog;
    for (int i = 0; i < 3000; ++i)
        backlog += "line " + std::to_string(i) + "\n";
    WriteFile(m_dir.File("app.log"), backlog);
    wxCommandEvent reload(wxEVT_MENU, ID_TOOL_RELOAD_LOG);
    m_window->ProcessWindowEvent(reload);
    SendIdlePasses(m_window);
    ASSERT_TRUE(m_window->IsInitializing());
    // A tick that comes during the load adds no notice and starts the wait again.
    SendIdleTick(m_window);
    EXPECT_EQ(EvalInWindow(m_window, "cellCalls"), "0");
    EXPECT_EQ(m_window->GetIdleTimer()->GetInterval(), IdleNotice::kWaitMs);
    ASSERT_TRUE(WaitUntil([this] { return !m_window->IsInitializing(); }, 20000));
    m_window->GetIdleTimer()->Stop();
    EXPECT_EQ(WindowRows().LogRowCount(), 0u) << "the recording script logs no rows";
    // The wait counts from the end of the load: the next tick begins a notice.
    SendIdleTick(m_window);
    EXPECT_EQ(EvalInWindow(m_window, "cellCalls"), "1");
    EXPECT_EQ(LastLogRow().label, Notice("2.000000"));
}

TEST_F(IdleNoticeTest, UnderAFilterTheNoticeRowIsShownOrHiddenAsItsTextChanges) {
    Open();
    EvalInWindow(m_window, "log('a row of the log')");
    LogView& view = m_window->GetLogView();
    EXPECT_EQ(m_window->SetFilter("2.0", FilterOptions()), "");
    NewNoticeTick();
    ASSERT_EQ(WindowRows().LogRowAt(1).label, Notice("2.000000"));
    EXPECT_TRUE(view.IsRowShown(1));
    EXPECT_EQ(view.List()->GetItemCount(), 1);
    // Counting up, the notice no longer matches: hidden, as a new row that did not match would be.
    UpdateTicks(1);
    EXPECT_FALSE(view.IsRowShown(1));
    EXPECT_EQ(view.List()->GetItemCount(), 0);
    // Under a filter that keeps it, it stays, with its new text.
    EXPECT_EQ(m_window->SetFilter("no messages", FilterOptions{{true, false}, false}), "");
    UpdateTicks(1);
    ASSERT_EQ(view.List()->GetItemCount(), 1);
    EXPECT_EQ(view.List()->GetItemText(0, 0).utf8_string(), Notice("2.200000"));
    UpdateTicks(8);
    ASSERT_EQ(WindowRows().LogRowAt(1).label, Notice("3.000000"));
    EXPECT_EQ(m_window->SetFilter("3.0|a row", FilterOptions{{false, true}, false}), "");
    EXPECT_EQ(view.List()->GetItemCount(), 2);
}

TEST_F(IdleNoticeTest, TheNoticeRowIsASearchResultWhileItsTextMatches) {
    Open();
    EvalInWindow(m_window, "log('a row of the log')");
    NewNoticeTick();
    SearchPage& search = m_window->GetSearchPage();
    auto* searchText = FindControl<wxTextCtrl>(m_window, ID_SEARCH_TEXT);
    searchText->ChangeValue("messages");
    m_window->Search();
    ASSERT_EQ(search.ResultRows(), std::vector<uint32_t>{1});
    // The result shows the notice's text as it counts up.
    UpdateTicks(1);
    EXPECT_EQ(search.ResultList()->GetItemText(0, 1).utf8_string(), Notice("2.100000"));
    // Counting up, the notice no longer matches the search: it is no result, as a new row that
    // did not match would be none.
    searchText->ChangeValue("2.1");
    m_window->Search();
    ASSERT_EQ(search.ResultRows(), std::vector<uint32_t>{1});
    UpdateTicks(1);
    EXPECT_TRUE(search.ResultRows().empty());
    EXPECT_EQ(search.ResultList()->GetItemCount(), 0);
}
