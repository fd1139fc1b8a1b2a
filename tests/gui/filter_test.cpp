// The log filter: what it shows in each of its modes, rows that arrive while it is active, what
// clearing it restores, the commands that name rows through it, an invalid expression, and the
// search whose results grow with the log.
#include "view_test_support.h"

#include "ui/filter_bar.h"
#include "ui/search_page.h"
#include "ui/status_fields.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <chrono>

namespace {

constexpr char kLabels[] = "log('ERROR one'); log('error two'); log('an Error three');"
                           "log('nothing'); log('warn 42');";

class FilterTest : public ViewTest {
protected:
    LogView& View() const { return m_window->GetLogView(); }
    wxTextCtrl* FilterText() const { return Find<wxTextCtrl>(ID_FILTER_TEXT); }
    std::string Filter(const std::string& text, bool caseInsensitive = false, bool regex = false,
                       bool invert = false) {
        return m_window->SetFilter(text, FilterOptions{{caseInsensitive, regex}, invert});
    }
    // The rows the list shows, read back through the list as it paints them.
    std::vector<std::string> ShownLabels() const {
        std::vector<std::string> labels;
        for (long item = 0; item < LogList()->GetItemCount(); ++item)
            labels.push_back(LogList()->GetItemText(item, 0).utf8_string());
        return labels;
    }
    std::vector<long> ShownRows() const {
        std::vector<long> rows;
        for (long item = 0; item < LogList()->GetItemCount(); ++item)
            rows.push_back(View().RowOfItem(item));
        return rows;
    }
    std::string RowCountField() const {
        return m_window->GetStatusFields().Text(kFollowField).utf8_string();
    }
    void SelectItems(std::initializer_list<long> items) {
        for (long item : items)
            LogList()->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
};

} // namespace

TEST_F(FilterTest, EachModeShowsOnlyTheRowsItKeeps) {
    Open();
    Eval(kLabels);
    struct Case {
        const char* text;
        bool caseInsensitive, regex, invert;
        std::vector<long> rows;
    } cases[] = {
        {"ERROR", false, false, false, {0}},
        {"error", true, false, false, {0, 1, 2}},
        {"^(an )?[Ee]rr", false, true, false, {1, 2}},
        {"WARN \\d+$", true, true, false, {4}},
        {"err.r", false, false, false, {}}, // a dot is a dot in plain text
        {"ERROR", false, false, true, {1, 2, 3, 4}},
        {"error", true, false, true, {3, 4}},
        {"o", false, true, true, {4}},
    };
    const char* labels[] = {"ERROR one", "error two", "an Error three", "nothing", "warn 42"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.caseInsensitive ? " ci" : "") +
                     (c.regex ? " regex" : "") + (c.invert ? " invert" : ""));
        EXPECT_EQ(Filter(c.text, c.caseInsensitive, c.regex, c.invert), "");
        RunIdlePasses();
        EXPECT_EQ(ShownRows(), c.rows);
        std::vector<std::string> expected;
        for (long row : c.rows)
            expected.push_back(labels[row]);
        EXPECT_EQ(ShownLabels(), expected);
        EXPECT_EQ(RowCountField().rfind(std::to_string(c.rows.size()) + " of 5 rows", 0), 0u)
            << RowCountField();
    }
    // Typing into the field and ticking an option apply the filter as well.
    Filter("");
    FilterText()->SetValue("ERROR");
    EXPECT_EQ(ShownRows(), (std::vector<long>{0}));
    auto* caseCheck = Find<wxCheckBox>(ID_FILTER_CASE_CHECK);
    caseCheck->SetValue(true);
    wxCommandEvent tick(wxEVT_CHECKBOX, ID_FILTER_CASE_CHECK);
    tick.SetEventObject(caseCheck);
    caseCheck->GetEventHandler()->ProcessEvent(tick);
    EXPECT_EQ(ShownRows(), (std::vector<long>{0, 1, 2}));
}

TEST_F(FilterTest, NewRowsAreFilteredAndClearingShowsEveryRowAgain) {
    Open();
    LogRows(100);
    Filter("row 1");
    // row 1, row 10..19
    EXPECT_EQ(LogList()->GetItemCount(), 11);
    // `log` still answers with the row's own index; a row that matches shows, one that does not
    // is kept hidden.
    EXPECT_EQ(Eval("log('row 1 late')"), "100");
    EXPECT_EQ(Eval("log('other')"), "101");
    RunIdlePasses();
    EXPECT_EQ(ShownRows().back(), 100);
    EXPECT_EQ(LogList()->GetItemCount(), 12);
    EXPECT_EQ(RowCountField().rfind("12 of 102 rows", 0), 0u) << RowCountField();

    // The selection is kept by rows across the change, and the selected row comes into view:
    // item 1 is row 10.
    SelectItems({1});
    Filter("");
    RunIdlePasses();
    EXPECT_EQ(LogList()->GetItemCount(), 102);
    EXPECT_EQ(ShownLabels()[101], "other");
    EXPECT_EQ(SelectedLogRows(), (std::vector<long>{10}));
    EXPECT_EQ(RowCountField().rfind("102 rows", 0), 0u) << RowCountField();
    const long top = LogList()->GetTopItem();
    EXPECT_LE(top, 10);
    EXPECT_GT(top + LogList()->GetCountPerPage(), 10);

    // Without a selection, a view that followed the end stays at the end.
    View().DeselectAll();
    Filter("row 9");
    Filter("");
    RunIdlePasses();
    EXPECT_GT(LogList()->GetTopItem() + LogList()->GetCountPerPage(), 101);

    // "Clear log" under a filter: the filter stays and the next rows are filtered.
    Filter("keep");
    Command(ID_MENU_CLEAR_LOG);
    Eval("log('keep a'); log('drop b'); log('keep c');");
    RunIdlePasses();
    EXPECT_EQ(ShownRows(), (std::vector<long>{0, 2}));
}

TEST_F(FilterTest, AFilterAppliedInSlicesEndsAsTheLatestTextAsks) {
    Open();
    LogRows(20000);
    LogView& view = View();
    view.SetFilter(LabelFilter{TextMatcher("row 1", MatchOptions()), false});
    // A deadline already past still does one slice of rows, not all of them.
    EXPECT_FALSE(view.ContinueFilter(std::chrono::steady_clock::now()));
    EXPECT_LT(view.ShownRowCount(), 11111u);
    // A newer filter replaces it; rows logged meanwhile wait for it and are filtered with it.
    view.SetFilter(
        LabelFilter{TextMatcher("row 19999|row 2000$", MatchOptions{false, true}), false});
    Eval("log('row 2000'); log('row 3');");
    EXPECT_TRUE(view.ContinueFilter(std::chrono::steady_clock::now() + std::chrono::hours(1)));
    EXPECT_EQ(ShownRows(), (std::vector<long>{2000, 19999, 20000}));
}

// "Clear log" while a filter is still at work: the rows selected before are gone, and the new
// rows at their indices are not selected when the filter is done.
TEST_F(FilterTest, AFilterAtWorkOverClearLogSelectsNoRowOfTheLogBefore) {
    Open();
    LogRows(20);
    SelectItems({4, 12});
    View().SetFilter(LabelFilter{TextMatcher("row", MatchOptions()), false});
    ASSERT_FALSE(View().IsFilterDone());
    Command(ID_MENU_CLEAR_LOG);
    LogRows(20);
    EXPECT_TRUE(View().ContinueFilter(std::chrono::steady_clock::now() + std::chrono::hours(1)));
    EXPECT_EQ(LogList()->GetItemCount(), 20);
    EXPECT_TRUE(View().SelectedRows().empty());
}

TEST_F(FilterTest, CopyJumpsAndAction1NameTheRowsShown) {
    ScopedEnv cache("XDG_CACHE_HOME", m_dir.File("cache"));
    Open("var calls = [];\n"
         "function getCustomFunc1(count, row) { calls.push(count + ':' + row); return '<p/>'; }\n");
    LogRows(60);
    Eval("sidenote(25, ['shown']); sidenote(7, ['hidden']);");
    Filter("5");
    RunIdlePasses();
    // row 5, 15, 25, 35, 45, 50..59
    ASSERT_EQ(ShownRows().size(), 15u);
    SelectItems({1, 3});
    Command(ID_MENU_COPY);
    EXPECT_EQ(ClipboardText(), "row 15\r\nrow 35\r\n");
    EXPECT_EQ(View().SelectedRows(), (std::vector<long>{15, 35}));
    Command(ID_MENU_CUSTOM_FUNCTION);
    EXPECT_EQ(Eval("calls.join(',')"), "60:15");

    // A side note of a shown row selects that row under the filter.
    View().DeselectAll();
    SidenoteList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(View().SelectedRows(), (std::vector<long>{25}));
    EXPECT_EQ(SelectedLogRows(), (std::vector<long>{2}));
    EXPECT_TRUE(View().IsFiltered());
    // One of a hidden row clears the filter's text and shows the row among its neighbours.
    SidenoteList()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    SidenoteList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(View().IsFiltered());
    EXPECT_EQ(FilterText()->GetValue(), "");
    EXPECT_EQ(SelectedLogRows(), (std::vector<long>{7}));

    // "Go to row" to a hidden row does the same.
    Filter("row 4");
    m_window->GoToRow(30);
    EXPECT_FALSE(View().IsFiltered());
    EXPECT_EQ(SelectedLogRows(), (std::vector<long>{30}));
}

// A script sets the filter as the user would, and sees an expression's problem.
TEST_F(FilterTest, AScriptSetsTheFilterThroughFilter) {
    Open();
    Eval(kLabels);
    EXPECT_EQ(Eval("filter('error', {caseInsensitive: true, invert: true})"), "true");
    EXPECT_EQ(ShownRows(), (std::vector<long>{3, 4}));
    EXPECT_EQ(FilterText()->GetValue(), "error");
    EXPECT_TRUE(Find<wxCheckBox>(ID_FILTER_CASE_CHECK)->GetValue());
    EXPECT_TRUE(Find<wxCheckBox>(ID_FILTER_INVERT_CHECK)->GetValue());
    EXPECT_NE(Eval("filter('(', {regex: true})"), "true") << "RE2's reason";
    EXPECT_EQ(ShownRows(), (std::vector<long>{3, 4})) << "the list stays as it was";
    EXPECT_EQ(Eval("filter('')"), "true");
    EXPECT_EQ(ShownRows(), (std::vector<long>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Eval("filter('x', {get regex() { throw 'no'; }})"), "exception: no");
}

TEST_F(FilterTest, AnInvalidExpressionIsMarkedAndLeavesTheListAsItWas) {
    Open();
    Eval(kLabels);
    const wxColour usual = FilterText()->GetBackgroundColour();
    EXPECT_EQ(Filter("^warn", false, true), "");
    EXPECT_EQ(ShownRows(), (std::vector<long>{4}));
    // Typed one key at a time: every text on the way is invalid, none opens a box.
    for (const char* text : {"(", "(w", "(wa", "[a-"}) {
        SCOPED_TRACE(text);
        FilterText()->SetValue(text);
        EXPECT_NE(FilterText()->GetBackgroundColour(), usual);
        ASSERT_NE(FilterText()->GetToolTip(), nullptr);
        EXPECT_FALSE(FilterText()->GetToolTip()->GetTip().empty());
        EXPECT_EQ(ShownRows(), (std::vector<long>{4}));
    }
    EXPECT_NE(Filter("(", false, true), "");
    EXPECT_EQ(Filter("(wa|no)", false, true), "");
    EXPECT_EQ(FilterText()->GetBackgroundColour(), usual);
    EXPECT_EQ(FilterText()->GetToolTip(), nullptr);
    EXPECT_EQ(ShownRows(), (std::vector<long>{3, 4}));
}

namespace {

class LiveSearchTest : public FilterTest {
protected:
    std::vector<int> ResultRows() const {
        const std::vector<uint32_t>& found = m_window->GetSearchPage().ResultRows();
        return std::vector<int>(found.begin(), found.end());
    }
    RowListCtrl* ResultList() const { return m_window->GetSearchPage().ResultList(); }
    void SearchFor(const std::string& text, bool regex) {
        Find<wxTextCtrl>(ID_SEARCH_TEXT)->SetValue(wxString::FromUTF8(text));
        Find<wxCheckBox>(ID_REGEX_CHECK)->SetValue(regex);
        m_window->Search();
    }
};

} // namespace

TEST_F(LiveSearchTest, ResultsGrowWithTheLogUntilTheSearchChanges) {
    Open();
    Eval(kLabels);
    SearchFor("^(ERROR|warn) ", true);
    EXPECT_EQ(ResultRows(), (std::vector<int>{0, 4}));
    Eval("log('warn later'); log('quiet'); log('ERROR later');");
    EXPECT_EQ(ResultRows(), (std::vector<int>{0, 4, 5, 7}));
    EXPECT_EQ(ResultList()->GetItemCount(), 4);
    // A filter on the log changes nothing of the results: they name rows.
    Filter("quiet");
    EXPECT_EQ(ResultRows(), (std::vector<int>{0, 4, 5, 7}));
    // Selecting a result of a hidden row shows it.
    ResultList()->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(View().IsFiltered());
    EXPECT_EQ(SelectedLogRows(), (std::vector<long>{7}));

    // Editing the search text ends the growth; the results stay.
    Find<wxTextCtrl>(ID_SEARCH_TEXT)->AppendText("x");
    Eval("log('ERROR after the edit');");
    EXPECT_EQ(ResultRows(), (std::vector<int>{0, 4, 5, 7}));
    // So does an option.
    SearchFor("later", false);
    EXPECT_EQ(ResultRows(), (std::vector<int>{5, 7}));
    auto* caseCheck = Find<wxCheckBox>(ID_CASE_INSENSITIVE_CHECK);
    wxCommandEvent tick(wxEVT_CHECKBOX, ID_CASE_INSENSITIVE_CHECK);
    tick.SetEventObject(caseCheck);
    caseCheck->GetEventHandler()->ProcessEvent(tick);
    Eval("log('later still');");
    EXPECT_EQ(ResultRows(), (std::vector<int>{5, 7}));
}

// Over many rows, which are matched on several threads, the results come in the order of their
// rows and keep growing with the log.
TEST_F(LiveSearchTest, ResultsOfALargeLogAreInRowOrder) {
    Open();
    LogRows(30000);
    SearchFor("^row [0-9]*7$", true);
    std::vector<int> expected;
    for (int row = 0; row < 30000; ++row)
        if (row % 10 == 7)
            expected.push_back(row);
    ASSERT_EQ(ResultRows(), expected);
    EXPECT_EQ(ResultList()->GetItemText(1, 1), "row 17");
    EXPECT_EQ(ResultList()->GetItemText(ResultList()->GetItemCount() - 1, 1), "row 29997");
    Eval("for (var i = 30000; i < 30100; ++i) log('row ' + i);");
    for (int row = 30000; row < 30100; ++row)
        if (row % 10 == 7)
            expected.push_back(row);
    EXPECT_EQ(ResultRows(), expected);
    EXPECT_EQ(ResultList()->GetItemCount(), long(expected.size()));
}

TEST_F(LiveSearchTest, AnInvalidExpressionFindsNothingAndIsMarked) {
    Open();
    Eval(kLabels);
    wxTextCtrl* field = Find<wxTextCtrl>(ID_SEARCH_TEXT);
    const wxColour usual = field->GetBackgroundColour();
    SearchFor("ERROR(", true);
    EXPECT_TRUE(ResultRows().empty());
    EXPECT_NE(field->GetBackgroundColour(), usual);
    ASSERT_NE(field->GetToolTip(), nullptr);
    Eval("log('ERROR( later');");
    EXPECT_TRUE(ResultRows().empty());
    // The same text as plain text is found.
    SearchFor("ERROR(", false);
    EXPECT_EQ(ResultRows(), (std::vector<int>{5}));
    EXPECT_EQ(field->GetBackgroundColour(), usual);
}
