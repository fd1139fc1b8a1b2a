// The view reset: the fixed column sets, the side-note columns the script asks for, and how the
// commands that empty the lists get their columns back.
#include "script_test_support.h"

#include "ui/main_window.h"
#include "ui/row_views.h"
#include "ui/search_page.h"

#include <wx/listctrl.h>
#include <wx/textctrl.h>

namespace {

using ColumnList = std::vector<std::pair<std::string, int>>;

// A script whose getColumns returns the value of the expression `columns`.
std::string ScriptWithColumns(const std::string& columns) {
    return "function handleLine(row, text) {}\n"
           "function getColumns() { return " +
           columns + "; }\n";
}

class ViewResetTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(m_dir.File("app.log"), ""); }
    void TearDown() override { CloseMainWindow(m_window); }

    void Open(const std::string& script, const std::vector<std::string>& messages = {}) {
        WriteFile(m_dir.File("script.js"), script);
        ExpectMessages(messages, [&] {
            m_window = OpenMainWindow(m_dir.File("app.log"), m_dir.File("script.js"));
        });
    }

    // Every list and the columns it is to have, the side-note list those of `sidenote`.
    std::vector<std::pair<wxListCtrl*, ColumnList>> ExpectedColumns(const ColumnList& sidenote) {
        const ColumnList resultColumns = {{"Thread", 0}, {"Results", 500}};
        return {
            {m_window->GetLogView().List(), {{"Message", 900}}},
            {m_window->GetSidenoteView().List(), sidenote},
            {List(ID_OUTBOUND_LIST),
             {{"Timestamp", 100}, {"MTID", 50}, {"Thread", 140}, {"Outbound", 500}}},
            {List(ID_INBOUND_LIST),
             {{"Timestamp", 100}, {"MTID", 50}, {"Thread", 140}, {"Inbound", 500}}},
            {List(ID_REPLAYER_LOG_LIST), {{"Timestamp", 100}, {"MTID", 50}, {"Replayer log", 500}}},
            {List(ID_ERROR_LIST), {{"Timestamp", 100}, {"Thread", 140}, {"Error", 500}}},
            {m_window->GetSearchPage().ResultList(), resultColumns},
            {m_window->GetSearchPage().TreeResultList(), resultColumns},
        };
    }

    wxListCtrl* List(int id) const { return FindControl<wxListCtrl>(m_window, id); }

    void ExpectAllColumns(const ColumnList& sidenote) {
        for (const auto& [list, columns] : ExpectedColumns(sidenote)) {
            ASSERT_NE(list, nullptr);
            SCOPED_TRACE(list->GetId());
            EXPECT_EQ(Columns(list), columns);
        }
    }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

const ColumnList kTwoColumns = {{"Time", 120}, {"Text", 300}};
const char kTwoColumnsScript[] = "[['Time', 120], ['Text', 300]]";

} // namespace

TEST_F(ViewResetTest, StartUpGivesEveryListItsColumns) {
    Open(ScriptWithColumns(kTwoColumnsScript));
    ExpectAllColumns(kTwoColumns);
    EXPECT_TRUE(m_window->IsColumnFitPending());
}

TEST_F(ViewResetTest, SidenoteColumnsFollowTheShapeOfGetColumns) {
    struct Case {
        const char* what;
        std::string script;
        ColumnList columns;
        std::vector<std::string> messages;
    } cases[] = {
        {"empty array", ScriptWithColumns("[]"), {}, {}},
        {"two descriptions", ScriptWithColumns(kTwoColumnsScript), kTwoColumns, {}},
        {"title not a string", ScriptWithColumns("[[7, 40]]"), {{"", 40}}, {}},
        {"width not a number", ScriptWithColumns("[['A', '40']]"), {{"A", 80}}, {}},
        {"no width", ScriptWithColumns("[['A']]"), {{"A", 80}}, {}},
        {"extra entries", ScriptWithColumns("[['A', 10, 'B', 20]]"), {{"A", 10}}, {}},
        {"empty description", ScriptWithColumns("[[]]"), {{"", 80}}, {}},
        {"description not an array", ScriptWithColumns("['A', ['B', 20]]"), {{"B", 20}}, {}},
        {"non-ASCII title, fractional width",
         ScriptWithColumns("[['\xc3\xa9t\xc3\xa9', 33.9]]"),
         {{"\xc3\xa9t\xc3\xa9", 33}},
         {}},
        {"widths beyond what a screen shows",
         ScriptWithColumns("[['A', 2147483647], ['B', -5], ['C', -2147483648], ['D', 10001]]"),
         {{"A", 10000}, {"B", 0}, {"C", 0}, {"D", 10000}},
         {}},
        {"not an array", ScriptWithColumns("'Time'"), {}, {}},
        {"array-like object", ScriptWithColumns("{ length: 1, 0: ['A', 10] }"), {}, {}},
        {"getColumns throws",
         "function handleLine(row, text) {}\n"
         "function getColumns() { throw new Error('no columns'); }\n",
         {},
         {"Error: no columns"}},
        {"no getColumns",
         "function handleLine(row, text) {}\n",
         {},
         {"Could not find the getColumns() function in script!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.script, c.messages);
        ExpectAllColumns(c.columns);
        CloseMainWindow(m_window);
    }
}

TEST_F(ViewResetTest, ListsThatKeptTheirColumnsGetNoSecondSet) {
    Open(ScriptWithColumns(kTwoColumnsScript));
    m_window->ResetViews();
    ExpectAllColumns(kTwoColumns);
    EXPECT_TRUE(m_window->IsColumnFitPending());

    // Fitted, the columns keep their fitted widths through a reset, which asks for a fit again.
    m_window->FitIfPending();
    ASSERT_FALSE(m_window->IsColumnFitPending());
    std::vector<ColumnList> fitted;
    for (const auto& [list, columns] : ExpectedColumns(kTwoColumns))
        fitted.push_back(Columns(list));
    m_window->ResetViews();
    EXPECT_TRUE(m_window->IsColumnFitPending());
    size_t i = 0;
    for (const auto& [list, columns] : ExpectedColumns(kTwoColumns)) {
        SCOPED_TRACE(list->GetId());
        EXPECT_EQ(Columns(list), fitted[i++]);
    }
}

// The fit adds up the widths of the columns it does not stretch: the largest widths a script may
// give stay far from overflowing the sum.
TEST_F(ViewResetTest, TheLargestColumnWidthsAreFittedAsWidthsOfTheirOwn) {
    Open(ScriptWithColumns("[['A', 300], ['B', 2147483647], ['C', 2147483647]]"));
    m_window->FitIfPending();
    wxListCtrl* list = m_window->GetSidenoteView().List();
    ASSERT_EQ(m_window->GetSidenoteView().StretchedColumn(), 1);
    const int width = list->GetClientSize().GetWidth();
    const int room = width - 300 - 10000 - 30;
    EXPECT_EQ(
        Columns(list),
        (ColumnList{{"A", 300}, {"B", std::max(room, std::min(200, width / 3))}, {"C", 10000}}));
}

// The column that takes up the room keeps a readable width however little room the others
// leave: the list scrolls sideways instead.
TEST_F(ViewResetTest, TheStretchedColumnKeepsAReadableWidthInANarrowWindow) {
    Open(ScriptWithColumns("[['Time', 175], ['Level', 50], ['Message', 500]]"));
    wxListCtrl* list = m_window->GetSidenoteView().List();
    for (const int frameWidth : {1200, 700, 500}) {
        SCOPED_TRACE(frameWidth);
        m_window->SetSize(frameWidth, 500);
        RunIdlePasses(3);
        m_window->FitIfPending();
        ASSERT_EQ(m_window->GetSidenoteView().StretchedColumn(), 2);
        const int width = list->GetClientSize().GetWidth();
        const int spare = width - 175 - 50 - 30;
        EXPECT_EQ(list->GetColumnWidth(2), std::max(spare, std::min(200, width / 3)))
            << "list " << width << " px wide";
        EXPECT_GE(list->GetColumnWidth(2), std::min(200, width / 3));
    }
}

TEST_F(ViewResetTest, CommandsThatEmptyListsGiveBackTheirColumnsOnce) {
    // getColumns answers with the titles of the script run last, so the side-note columns show
    // that they come fresh from the script at every reset, and only then.
    Open("var title = 'First';\n" + ScriptWithColumns("[[title, 120]]"));
    FindControl<wxTextCtrl>(m_window, ID_SCRIPT_TEXT)->SetValue("title = 'Second';\n");
    ClickButton(m_window, ID_RELOAD_SCRIPT_BUTTON);
    ExpectAllColumns({{"First", 120}});

    const std::pair<const char*, int> commands[] = {
        {"Clear messages", ID_TOOL_CLEAR_MESSAGES},
        {"Reload log", ID_TOOL_RELOAD_LOG},
        {"Clear log (tool)", ID_TOOL_CLEAR_LOG},
        {"Clear log (menu)", ID_MENU_CLEAR_LOG},
    };
    for (const auto& [what, id] : commands) {
        SCOPED_TRACE(what);
        for (int time = 0; time < 2; ++time) {
            SendCommand(m_window, id);
            ExpectAllColumns({{"Second", 120}});
        }
    }
}
