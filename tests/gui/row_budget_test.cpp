// The window under a row budget: what it shows once the oldest rows were dropped (the rows kept,
// their numbers as the script had them, the side notes kept, status field 3), "Go to row" before
// the first row kept, and the selection, the filter, the search and the overview across a drop.
#include "view_test_support.h"

#include "ui/overview_strip.h"
#include "ui/search_page.h"
#include "ui/status_fields.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace {

// The script: every line a row, the rows whose line starts with "ERROR" on red; a side note for
// every tenth row; and a count of the lines whose row argument or log() value was not the number
// of lines before it.
constexpr char kBudgetScript[] = R"js(
var lines = 0, mismatches = 0;
function handleLine(row, text) {
    var error = text.indexOf('ERROR') == 0;
    var index = error ? log(text, 'white', '#b00000') : log(text);
    if (row !== lines || index !== lines)
        ++mismatches;
    ++lines;
    if (index % 10 == 0)
        sidenote(index, [String(index)]);
}
)js";

std::string Line(size_t number) {
    return (number % 64 == 5 ? "ERROR line " : "line ") + std::to_string(number);
}
// The first error row from `row` on.
long FirstErrorFrom(long row) {
    return row + (5 - row % 64 + 64) % 64;
}

class RowBudgetTest : public ViewTest {
protected:
    void OpenKeeping(size_t rows) {
        Open(kBudgetScript);
        m_window->SetRowBudget({rows, 0});
    }
    // Appends the lines numbered [from, to) and waits for their rows.
    void AppendLines(size_t from, size_t to) {
        std::string text;
        for (size_t number = from; number < to; ++number)
            text += Line(number) + "\n";
        AppendFile(m_dir.File("app.log"), text);
        ASSERT_TRUE(WaitUntil([&] { return Rows().LogRowCount() == to; }, 10000))
            << Rows().LogRowCount() << " rows";
        RunIdlePasses(2);
    }
    const ::Rows& Rows() const { return m_window->GetRows(); }
    LogView& View() const { return m_window->GetLogView(); }
    std::string Status(StatusField field) const {
        return m_window->GetStatusFields().Text(field).utf8_string();
    }
    std::string ItemText(wxListCtrl* list, long item) const {
        return list->GetItemText(item, 0).utf8_string();
    }
    void SearchFor(const std::string& text) {
        Find<wxTextCtrl>(ID_SEARCH_TEXT)->SetValue(wxString::FromUTF8(text));
        wxButton* button = Find<wxButton>(ID_SEARCH_BUTTON);
        wxCommandEvent click(wxEVT_BUTTON, ID_SEARCH_BUTTON);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
};

} // namespace

TEST_F(RowBudgetTest, TheListShowsTheRowsKeptWithTheNumbersTheScriptHad) {
    OpenKeeping(100);
    AppendLines(0, 1000);
    const size_t first = Rows().FirstLogRow();
    const size_t kept = Rows().KeptLogRowCount();
    ASSERT_GT(first, 0u);
    ASSERT_LE(kept, 100u);
    // handleLine's row and log()'s value counted every row from the first.
    EXPECT_EQ(Eval("mismatches + ' of ' + lines"), "0 of 1000");
    // The list begins with the first row kept and ends with the last.
    ASSERT_EQ(LogList()->GetItemCount(), long(kept));
    EXPECT_EQ(ItemText(LogList(), 0), Line(first));
    EXPECT_EQ(ItemText(LogList(), long(kept) - 1), Line(999));
    EXPECT_EQ(View().RowOfItem(0), long(first));
    EXPECT_EQ(View().ItemOfRow(long(first) - 1), -1);
    EXPECT_EQ(Status(kFollowField), std::to_string(kept) + " rows (" + std::to_string(first) +
                                        " oldest dropped), following");

    // The side notes of the dropped rows went with them; one kept selects its row.
    const size_t firstNoted = (first + 9) / 10 * 10;
    ASSERT_EQ(SidenoteList()->GetItemCount(), long((1000 - firstNoted + 9) / 10));
    EXPECT_EQ(SidenoteList()->GetItemText(0, 0).Trim().utf8_string(), std::to_string(firstNoted));
    SidenoteList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(View().SelectedRows(), std::vector<long>{long(firstNoted + 10)});

    // Clear log: the numbers start again from 0.
    Command(ID_TOOL_CLEAR_LOG);
    RunIdlePasses(2);
    EXPECT_EQ(Rows().FirstLogRow(), 0u);
    EXPECT_EQ(Status(kFollowField).find("dropped"), std::string::npos) << Status(kFollowField);
}

TEST_F(RowBudgetTest, GoToRowBeforeTheFirstKeptGoesToItAndSaysSo) {
    OpenKeeping(100);
    AppendLines(0, 1000);
    const long first = long(Rows().FirstLogRow());
    ASSERT_GT(first, 5);
    struct Case {
        long row;
        long selected;
        std::string answer;
    } cases[] = {
        {5, first,
         "Row 6 was dropped with the oldest rows: row " + std::to_string(first + 1) +
             " is the first kept"},
        {first - 1, first,
         "Row " + std::to_string(first) + " was dropped with the oldest rows: row " +
             std::to_string(first + 1) + " is the first kept"},
        {first + 3, first + 3, ""},
        {5000, 999, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        m_window->GetStatusFields().ClearAnswer();
        m_window->GoToRow(c.row);
        EXPECT_EQ(View().SelectedRows(), std::vector<long>{c.selected});
        EXPECT_EQ(Status(kPhaseField), c.answer);
    }
}

// What the user selected and set up stays on the same rows when the oldest rows go beneath it.
TEST_F(RowBudgetTest, SelectionFilterSearchAndOverviewStayOnTheirRowsAcrossADrop) {
    OpenKeeping(800);
    AppendLines(0, 700);
    ASSERT_EQ(Rows().FirstLogRow(), 0u);
    // Scrolled up, with rows 600 and 650 selected, a search for "ERROR" done.
    View().Select(600);
    View().Select(650);
    LogList()->EnsureVisible(699);
    LogList()->EnsureVisible(590);
    SearchFor("ERROR");
    RunIdlePasses(2);
    ASSERT_EQ(View().RowOfItem(LogList()->GetTopItem()), 590);
    AppendLines(700, 900);
    const long first = long(Rows().FirstLogRow());
    ASSERT_GT(first, 0);
    ASSERT_LT(first, 590);
    EXPECT_EQ(View().SelectedRows(), (std::vector<long>{600, 650}));
    EXPECT_EQ(View().RowOfItem(LogList()->GetTopItem()), 590);
    EXPECT_EQ(Status(kFollowField), std::to_string(Rows().KeptLogRowCount()) + " rows (" +
                                        std::to_string(first) +
                                        " oldest dropped), paused (End follows)");
    // The search's results are the errors kept, with those that came since.
    const std::vector<uint32_t>& found = m_window->GetSearchPage().ResultRows();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), uint32_t(FirstErrorFrom(first)));
    EXPECT_EQ(found.back(), 837u);
    EXPECT_EQ(m_window->GetSearchPage().ResultList()->GetItemCount(), long(found.size()));
    // The overview strip stands for the rows kept: its top is the first of them.
    // (counted again within a quarter of a second of the drop).
    const OverviewStrip& strip = m_window->GetOverviewStrip();
    ASSERT_TRUE(WaitUntil([&] { return strip.RowAt(0, OverviewStrip::Column::Matches) != -1; }));
    const long top = strip.RowAt(0, OverviewStrip::Column::Matches);
    EXPECT_GE(top, first);
    EXPECT_LE(top, FirstErrorFrom(first));

    // A filter set now shows the matching rows kept alone, and goes on across the next drop.
    m_window->SetFilter("ERROR", FilterOptions());
    ASSERT_TRUE(WaitUntil([&] { return View().IsFilterDone(); }));
    AppendLines(900, 1700);
    const long firstNow = long(Rows().FirstLogRow());
    ASSERT_GT(firstNow, first);
    const std::vector<uint32_t>* kept = View().KeptRows();
    ASSERT_TRUE(kept && !kept->empty());
    EXPECT_EQ(long(kept->front()), FirstErrorFrom(firstNow));
    EXPECT_EQ(kept->back(), 1669u);
    EXPECT_EQ(LogList()->GetItemCount(), long(kept->size()));
    EXPECT_EQ(ItemText(LogList(), 0), Line(kept->front()));
}
