// Moving through the log: the keys to the next or previous error, warning, search match and
// filter match, where a jump leaves its row in the view, and the selection the user makes, under
// a filter and across its change, with Ctrl+A and Esc. Keys and clicks go through the toolkit's
// own input, as the user's do.
#include "view_test_support.h"

#include "ui/search_page.h"
#include "ui/status_fields.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Rows of the log of OpenLog: "row 0" ... "row 4999"; every 64th from row 10 on is an error
// ("ERROR row 10", on the default script's red), every 50th from row 25 on a warning ("WARN row
// 25", amber text on the list's black); 78 errors in all.
constexpr int kRows = 5000;
bool IsErrorRow(long row) {
    return row % 64 == 10;
}
bool IsWarningRow(long row) {
    return row % 50 == 25 && !IsErrorRow(row);
}
std::string Label(long row) {
    const std::string number = std::to_string(row);
    return IsErrorRow(row)     ? "ERROR row " + number
           : IsWarningRow(row) ? "WARN row " + number
                               : "row " + number;
}

class NavigationTest : public ViewTest {
protected:
    void OpenLog() {
        Open();
        Eval("for (var i = 0; i < " + std::to_string(kRows) +
             "; ++i) {"
             "  if (i % 64 == 10) log('ERROR row ' + i, 'white', '#ffb4b4');"
             "  else if (i % 50 == 25) log('WARN row ' + i, '#ffd24a');"
             "  else log('row ' + i);"
             "}");
        RunIdlePasses(2);
    }
    LogView& View() const { return m_window->GetLogView(); }
    std::string Filter(const std::string& text) {
        return m_window->SetFilter(text, FilterOptions());
    }
    long Current() const {
        return LogList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    }
    long CurrentRow() const { return View().RowOfItem(Current()); }
    std::string Answer() const {
        return m_window->GetStatusFields().Text(kPhaseField).utf8_string();
    }
    // Presses a key as the user does, with the keyboard in `focus`.
    void PressKey(wxWindow* focus, int key, int modifiers = wxMOD_NONE) {
        ::PressKey(m_window, focus, key, modifiers);
    }
    // Clicks the item, with Shift held for `extend`.
    void ClickItem(long item, bool extend = false) {
        wxRect rect;
        ASSERT_TRUE(LogList()->GetItemRect(item, rect)) << item;
        wxUIActionSimulator simulator;
        simulator.MouseMove(
            LogList()->ClientToScreen(rect.GetPosition() + wxPoint(40, rect.height / 2)));
        RunIdlePasses(2);
        if (extend)
            simulator.KeyDown(WXK_SHIFT);
        simulator.MouseClick();
        if (extend)
            simulator.KeyUp(WXK_SHIFT);
        RunIdlePasses(2);
    }
    std::string CopiedRows() {
        Command(ID_MENU_COPY);
        return ClipboardText().value_or("(nothing)");
    }
    static std::string CopyTextOf(const std::vector<long>& rows) {
        std::string text;
        for (long row : rows)
            text += Label(row) + "\r\n";
        return text;
    }
    // The rows fully in view below `item`, up to `atMost`.
    long RowsInViewBelow(long item) const {
        return LogList()->GetTopItem() + LogList()->GetCountPerPage() - 1 - item;
    }
    wxTextCtrl* FilterText() const { return Find<wxTextCtrl>(ID_FILTER_TEXT); }
    wxTextCtrl* SearchText() const { return Find<wxTextCtrl>(ID_SEARCH_TEXT); }
};

std::vector<long> ErrorRowsOfItems(long first, long last) {
    std::vector<long> rows;
    for (long item = first; item <= last; ++item)
        rows.push_back(10 + 64 * item);
    return rows;
}

} // namespace

// The toolkit keeps a selection of more than half of the rows shown as the rows not selected;
// the filter's rows coming back must not turn that into every row.
TEST_F(NavigationTest, ARangeOfMostOfTheShownRowsStaysExactlyThatWhenTheFilterIsCleared) {
    OpenLog();
    struct Case {
        const char* way;
        std::function<void()> select;
        std::vector<long> rows;
    } cases[] = {
        {"a click at the top, then Shift+End",
         [&] {
             LogList()->EnsureVisible(0);
             RunIdlePasses(2);
             ClickItem(2);
             PressKey(LogList(), WXK_END, wxMOD_SHIFT);
         },
         ErrorRowsOfItems(2, 77)},
        {"a click, End, then Shift+Home",
         [&] {
             ClickItem(LogList()->GetTopItem() + 3);
             PressKey(LogList(), WXK_END);
             PressKey(LogList(), WXK_HOME, wxMOD_SHIFT);
         },
         ErrorRowsOfItems(0, 77)},
        {"a click at the top, then Shift and a click after scrolling",
         [&] {
             LogList()->EnsureVisible(0);
             RunIdlePasses(2);
             ClickItem(4);
             LogList()->EnsureVisible(77);
             RunIdlePasses(2);
             ClickItem(74, true);
         },
         ErrorRowsOfItems(4, 74)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        View().DeselectAll();
        Filter("ERROR");
        RunIdlePasses(2);
        ASSERT_EQ(LogList()->GetItemCount(), 78);
        c.select();
        ASSERT_GT(c.rows.size(), 39u);
        ASSERT_EQ(View().SelectedRows(), c.rows);
        EXPECT_EQ(CopiedRows(), CopyTextOf(c.rows));
        // Esc in the list clears the filter; the same rows stay selected, and only they.
        PressKey(LogList(), WXK_ESCAPE);
        ASSERT_FALSE(View().IsFiltered());
        ASSERT_EQ(LogList()->GetItemCount(), kRows);
        EXPECT_EQ(LogList()->GetSelectedItemCount(), int(c.rows.size()));
        EXPECT_EQ(View().SelectedRows(), c.rows);
        EXPECT_EQ(CopiedRows(), CopyTextOf(c.rows));
    }
}

// The same store, with every row shown: rows that arrive after a selection of most of the rows
// do not join it.
TEST_F(NavigationTest, RowsThatArriveDoNotJoinALargeSelection) {
    OpenLog();
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"a click and Shift+End",
         [&] {
             LogList()->EnsureVisible(0);
             RunIdlePasses(2);
             ClickItem(3);
             PressKey(LogList(), WXK_END, wxMOD_SHIFT);
         }},
        {"Ctrl+A", [&] { PressKey(LogList(), 'A', wxMOD_CONTROL); }},
    };
    for (const auto& [way, select] : ways) {
        SCOPED_TRACE(way);
        select();
        const std::vector<long> selected = View().SelectedRows();
        ASSERT_GT(selected.size(), m_window->GetRows().LogRowCount() / 2);
        Eval("log('late one'); log('late two');");
        RunIdlePasses(2);
        EXPECT_EQ(View().SelectedRows(), selected);
        EXPECT_EQ(LogList()->GetSelectedItemCount(), int(selected.size()));
    }
}

// The toolkit extends a selection from its current row: a jump made it a row far below the rows
// a filter then shows, and a click and Shift+Home must select from the row clicked.
TEST_F(NavigationTest, AfterAJumpAndAFilterShiftExtendsFromTheRowClicked) {
    OpenLog();
    m_window->GoToRow(4554);
    Filter("ERROR");
    RunIdlePasses(2);
    const long clicked = LogList()->GetTopItem() + 2;
    ClickItem(clicked);
    PressKey(LogList(), WXK_HOME, wxMOD_SHIFT);
    EXPECT_EQ(View().SelectedRows(), ErrorRowsOfItems(0, clicked));
    EXPECT_EQ(Current(), 0);
}

TEST_F(NavigationTest, CtrlASelectsEveryShownRowAndEscInTheFilterFieldClearsTheFilter) {
    OpenLog();
    Filter("ERROR");
    RunIdlePasses(2);
    PressKey(LogList(), 'A', wxMOD_CONTROL);
    EXPECT_EQ(View().SelectedRows(), ErrorRowsOfItems(0, 77));
    // In the filter field Ctrl+A is the text's own, and Esc clears the filter: every row shows
    // again, the shown rows selected as they were.
    PressKey(FilterText(), 'A', wxMOD_CONTROL);
    long from = -1, to = -1;
    FilterText()->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 5);
    PressKey(FilterText(), WXK_ESCAPE);
    EXPECT_EQ(FilterText()->GetValue(), "");
    EXPECT_FALSE(View().IsFiltered());
    EXPECT_EQ(View().SelectedRows(), ErrorRowsOfItems(0, 77));
    PressKey(LogList(), 'A', wxMOD_CONTROL);
    EXPECT_EQ(LogList()->GetSelectedItemCount(), kRows);
    EXPECT_EQ(View().SelectedRows().back(), kRows - 1);
}

// Each key moves to the nearest row of its kind from the current row, which it makes current
// and selects alone; at the end it stops and says so.
TEST_F(NavigationTest, ErrorAndWarningKeysMoveAmongTheColouredRowsAndStopAtTheEnds) {
    OpenLog();
    struct Step {
        int key;
        int modifiers;
        long row;           // selected and current after the key
        const char* answer; // what the status field says
    };
    const auto run = [&](const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(1, char(step.key)) + (step.modifiers ? " with Shift" : "") +
                         " to row " + std::to_string(step.row));
            PressKey(LogList(), step.key, step.modifiers);
            EXPECT_EQ(View().SelectedRows(), std::vector<long>{step.row});
            EXPECT_EQ(CurrentRow(), step.row);
            EXPECT_EQ(Answer(), step.answer);
        }
    };
    // Without a current row, the first error of the log and the last warning.
    View().DeselectAll();
    run({{'E', wxMOD_NONE, 10, ""},
         {'E', wxMOD_NONE, 74, ""},
         {'W', wxMOD_NONE, 75, ""},
         {'W', wxMOD_SHIFT, 25, ""},
         {'W', wxMOD_SHIFT, 25, "No warning above row 26"},
         {'E', wxMOD_SHIFT, 10, ""},
         {'E', wxMOD_SHIFT, 10, "No error above row 11"}});
    m_window->GoToRow(4990);
    run({{'E', wxMOD_NONE, 4990, "No error below row 4991"}, {'E', wxMOD_SHIFT, 4938, ""}});
    // Under a filter only the rows shown: of "row 1..." the errors are 1034, 1098, ... and
    // 138, 1162 ...; the first error shown below row 1000 is 1034.
    Filter("row 1");
    RunIdlePasses(2);
    m_window->GoToRow(1000);
    run({{'E', wxMOD_NONE, 1034, ""},
         {'E', wxMOD_NONE, 1098, ""},
         {'W', wxMOD_SHIFT, 1075, ""},
         {'E', wxMOD_SHIFT, 1034, ""},
         {'E', wxMOD_SHIFT, 138, ""}});
    EXPECT_TRUE(View().IsFiltered());
    // Nowhere among the rows shown.
    Filter("WARN");
    RunIdlePasses(2);
    View().DeselectAll();
    PressKey(LogList(), 'E', wxMOD_NONE);
    EXPECT_EQ(Answer(), "No error among the rows shown");
    EXPECT_TRUE(View().SelectedRows().empty());
}

// F3 finds what the page "Custom search" holds, with its options, whether "Search" was pressed
// or not; n and N do the same in the list. Ctrl+F3 finds the rows the filter shows, also after
// the filter field was emptied again.
TEST_F(NavigationTest, F3FindsTheSearchTextAndCtrlF3TheLastFilter) {
    OpenLog();
    m_window->GoToRow(2000);
    PressKey(LogList(), WXK_F3);
    EXPECT_EQ(Answer(), "No search text: type one on the page \"Custom search\" (Ctrl+F)");
    EXPECT_EQ(View().SelectedRows(), std::vector<long>{2000});
    SearchText()->ChangeValue("WARN ROW 2.2");
    struct Step {
        wxWindow* focus;
        int key;
        int modifiers;
        long row;
    };
    const auto run = [&](const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::to_string(step.key) + " to row " + std::to_string(step.row));
            PressKey(step.focus, step.key, step.modifiers);
            EXPECT_EQ(View().SelectedRows(), std::vector<long>{step.row});
            EXPECT_EQ(CurrentRow(), step.row);
        }
    };
    PressKey(LogList(), WXK_F3);
    EXPECT_EQ(Answer(), "No match of \"WARN ROW 2.2\" below row 2001");
    Find<wxCheckBox>(ID_CASE_INSENSITIVE_CHECK)->SetValue(true);
    Find<wxCheckBox>(ID_REGEX_CHECK)->SetValue(true);
    // WARN row 2025, 2125, 2225, ...; 2x2y with any x.
    // The search field itself keeps the keyboard.
    m_window->FocusSearchField();
    run({{LogList(), WXK_F3, wxMOD_NONE, 2025},
         {SearchText(), WXK_F3, wxMOD_NONE, 2125},
         {LogList(), 'n', wxMOD_NONE, 2225},
         {LogList(), 'N', wxMOD_SHIFT, 2125},
         {SearchText(), WXK_F3, wxMOD_SHIFT, 2025}});
    EXPECT_EQ(Answer(), "");
    SearchText()->ChangeValue("row (");
    PressKey(LogList(), WXK_F3);
    EXPECT_EQ(Answer().rfind("The search text is not a valid expression: ", 0), 0u) << Answer();

    PressKey(LogList(), WXK_F3, wxMOD_CONTROL);
    EXPECT_EQ(Answer(), "No filter text: type one into the field \"Filter:\" (Ctrl+L)");
    Filter("ERROR");
    RunIdlePasses(2);
    m_window->GoToRow(2000);
    PressKey(LogList(), WXK_ESCAPE);
    ASSERT_FALSE(View().IsFiltered());
    run({{LogList(), WXK_F3, wxMOD_CONTROL, 2058},
         {LogList(), WXK_F3, wxMOD_CONTROL, 2122},
         {LogList(), WXK_F3, wxMOD_CONTROL | wxMOD_SHIFT, 2058},
         {LogList(), WXK_F3, wxMOD_CONTROL | wxMOD_SHIFT, 1994}});
    EXPECT_FALSE(View().IsFiltered());
}

// A letter typed into a text field is the field's, not a key of the list; in the list a letter
// that is no command does nothing (the list's own search for a row by its first letters would
// read every row of a large log).
TEST_F(NavigationTest, LettersAreTypedInTextFieldsAndInTheListOnlyCommandsMove) {
    OpenLog();
    m_window->GoToRow(100);
    m_window->FocusSearchField();
    PressKey(SearchText(), 'e');
    wxUIActionSimulator().Char('w');
    RunIdlePasses(2);
    EXPECT_EQ(SearchText()->GetValue(), "ew");
    EXPECT_EQ(View().SelectedRows(), std::vector<long>{100});
    EXPECT_EQ(Answer(), "");
    for (const int key : {'r', '1', 'x'}) {
        SCOPED_TRACE(char(key));
        PressKey(LogList(), key);
        EXPECT_EQ(View().SelectedRows(), std::vector<long>{100});
        EXPECT_EQ(CurrentRow(), 100);
    }
}

// Every jump selects its row, makes it current and shows it some 20 rows below the top of the
// view with rows below it in full view, where the log has them.
TEST_F(NavigationTest, AJumpLeavesRowsBelowItsRowInView) {
    OpenLog();
    Eval("sidenote(3000, ['far']); sidenote(4998, ['near the end']); sidenote(2, ['at the top']);");
    RunIdlePasses(2);
    const long page = LogList()->GetCountPerPage();
    ASSERT_GE(page, 12) << "the view must show the rows";
    struct Case {
        const char* jump;
        std::function<void()> run;
        long row;
    } cases[] = {
        {"Go to row", [&] { m_window->GoToRow(1500); }, 1500},
        {"a side note",
         [&] { SidenoteList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); },
         3000},
        {"a search result",
         [&] {
             SearchText()->ChangeValue("row 2222");
             m_window->Search();
             m_window->GetSearchPage().ResultList()->SetItemState(0, wxLIST_STATE_SELECTED,
                                                                  wxLIST_STATE_SELECTED);
         },
         2222},
        {"the next error",
         [&] {
             m_window->GoToRow(3500);
             PressKey(LogList(), 'e');
         },
         3530},
        {"a side note near the end",
         [&] { SidenoteList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); },
         4998},
        {"a side note at the top",
         [&] { SidenoteList()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jump);
        for (long sidenote = 0; sidenote < 3; ++sidenote)
            SidenoteList()->SetItemState(sidenote, 0, wxLIST_STATE_SELECTED);
        View().DeselectAll();
        c.run();
        RunIdlePasses(2);
        EXPECT_EQ(View().SelectedRows(), std::vector<long>{c.row});
        EXPECT_EQ(CurrentRow(), c.row);
        const long top = LogList()->GetTopItem();
        ASSERT_LE(top, c.row);
        EXPECT_GE(RowsInViewBelow(c.row), std::min(5L, kRows - 1 - c.row));
        if (c.row < kRows - page) {
            EXPECT_LE(c.row - top, 20);
            EXPECT_GE(c.row - top, std::min({20L, page - 6, c.row})) << "too near the top";
        }
    }
}
