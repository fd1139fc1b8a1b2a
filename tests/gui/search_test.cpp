// The page "Custom search" and "Action 1".
#include "view_test_support.h"

#include "../file_size_limit.h"

#include "script/script_host.h"
#include "ui/search_page.h"
#include "ui/status_fields.h"
#include "ui/tree_view.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SearchTest : public ViewTest {
protected:
    wxTextCtrl* SearchText() const { return Find<wxTextCtrl>(ID_SEARCH_TEXT); }
    void SearchFor(const std::string& text, bool caseInsensitive = false) {
        SearchText()->SetValue(wxString::FromUTF8(text));
        Find<wxCheckBox>(ID_CASE_INSENSITIVE_CHECK)->SetValue(caseInsensitive);
        wxButton* button = Find<wxButton>(ID_SEARCH_BUTTON);
        wxCommandEvent click(wxEVT_BUTTON, ID_SEARCH_BUTTON);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    const std::vector<TreeSearchResult>& TreeResults() const {
        return m_window->GetSearchPage().TreeResults();
    }
    RowListCtrl* ResultList() const { return m_window->GetSearchPage().ResultList(); }
    RowListCtrl* TreeResultList() const { return m_window->GetSearchPage().TreeResultList(); }
    std::vector<int> ResultRows() const {
        const std::vector<uint32_t>& found = m_window->GetSearchPage().ResultRows();
        return std::vector<int>(found.begin(), found.end());
    }
    std::vector<std::string> Shown(RowListCtrl* list) const {
        std::vector<std::string> shown;
        for (int row = 0; row < list->GetItemCount(); ++row)
            shown.push_back(list->GetItemText(row, 0).utf8_string() + "|" +
                            list->GetItemText(row, 1).utf8_string());
        return shown;
    }
    void SelectResult(RowListCtrl* list, long row) {
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
};

} // namespace

TEST_F(SearchTest, CaseOptionAndTheEmptyText) {
    Open();
    const std::vector<std::string> labels = {"ERROR one", "error two", "an Error three", "nothing"};
    for (const std::string& label : labels)
        Eval("log('" + label + "')");
    struct Case {
        const char* text;
        bool caseInsensitive;
        std::vector<int> rows;
    } cases[] = {
        {"ERROR", false, {0}},      {"ERROR", true, {0, 1, 2}}, {"error", false, {1}},
        {"eRRoR", true, {0, 1, 2}}, {"missing", true, {}},      {"", false, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.caseInsensitive ? " ignoring case" : ""));
        SearchFor(c.text, c.caseInsensitive);
        EXPECT_EQ(ResultRows(), c.rows);
        EXPECT_EQ(ResultList()->GetItemCount(), int(c.rows.size()));
        // Each result shows the label of its row.
        std::vector<std::string> shown;
        for (int row : c.rows)
            shown.push_back("?|" + labels[size_t(row)]);
        EXPECT_EQ(Shown(ResultList()), shown);
    }
    // Enter in the search field searches as the button does.
    SearchText()->SetValue("two");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, ID_SEARCH_TEXT);
    enter.SetEventObject(SearchText());
    SearchText()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(Shown(ResultList()), std::vector<std::string>{"?|error two"});
}

// A label matches on its first 511 characters only, counted as characters, not bytes.
TEST_F(SearchTest, LongLabelsMatchOnTheirFirst511Characters) {
    Open();
    Eval("log('é'.repeat(508) + 'XYZ' + 'b'.repeat(89));"
         "log('é'.repeat(509) + 'XYZ' + 'b'.repeat(88));");
    SearchFor("XYZ");
    EXPECT_EQ(ResultRows(), std::vector<int>{0});
    EXPECT_EQ(ResultList()->GetItemText(0, 1), wxString(L'é', 508) + "XYZ");
}

TEST_F(SearchTest, RowsWithoutFullTextAreSearchedToo) {
    Open();
    Eval("log('before')");
    // The idle notice's row, which has a label only.
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetIdleTimer() != nullptr; }));
    wxTimerEvent tick(*m_window->GetIdleTimer());
    m_window->ProcessWindowEvent(tick);
    ASSERT_EQ(m_window->GetRows().LogRowCount(), 2u);
    ASSERT_FALSE(m_window->GetRows().LogRowAt(1).fullText);
    SearchFor("messages");
    EXPECT_EQ(ResultRows(), std::vector<int>{1});
}

TEST_F(SearchTest, SelectingResultsSelectsTheirLogRowsOnly) {
    Open();
    LogRows(100);
    SelectLogRows({3, 4});
    SearchFor("row 5");
    ASSERT_EQ(ResultRows(), (std::vector<int>{5, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59}));

    SelectResult(ResultList(), 0);
    EXPECT_EQ(SelectedLogRows(), std::vector<long>{5});
    SelectResult(ResultList(), 10);
    EXPECT_EQ(SelectedLogRows(), (std::vector<long>{5, 59}));
    // The view is left at the last one.
    const long top = LogList()->GetTopItem();
    EXPECT_LE(top, 59);
    EXPECT_GT(top + LogList()->GetCountPerPage(), 59);

    // "Reload log" takes the results with the rows they named: none is left to point at a row
    // that the re-read file holds at another place.
    Command(ID_TOOL_RELOAD_LOG);
    ASSERT_EQ(LogList()->GetItemCount(), 0);
    EXPECT_EQ(ResultList()->GetItemCount(), 0);
}

// "Clear log" takes the results with their rows. A search that follows the log finds the rows that
// come after it, from the one the script's handleReset logs on, showing their labels; one whose
// text was changed since finds none of them.
TEST_F(SearchTest, AfterClearLogOnlyTheRowsThatComeAreFound) {
    Open("function handleReset(reason) { log('row 1 after ' + reason); }\n");
    LogRows(12);
    SearchFor("row 1");
    ASSERT_EQ(ResultRows(), (std::vector<int>{1, 10, 11}));
    Command(ID_TOOL_CLEAR_LOG);
    EXPECT_EQ(ResultRows(), std::vector<int>{0});
    EXPECT_EQ(Shown(ResultList()), std::vector<std::string>{"?|row 1 after clear"});
    Eval("log('other'); log('row 1 again');");
    EXPECT_EQ(ResultRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Shown(ResultList()),
              (std::vector<std::string>{"?|row 1 after clear", "?|row 1 again"}));

    SearchText()->AppendText("x");
    Command(ID_TOOL_CLEAR_LOG);
    Eval("log('row 1 once more');");
    EXPECT_TRUE(ResultRows().empty());
    EXPECT_EQ(ResultList()->GetItemCount(), 0);
}

TEST_F(SearchTest, TreeItemsBelowTheTopLevelAreSearchedDepthFirst) {
    Open();
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetTreeView().MessagesItem().IsOk(); }));
    wxTreeCtrl* tree = m_window->GetTreeView().Tree();
    const wxTreeItemId messages = m_window->GetTreeView().MessagesItem();
    const wxTreeItemId alpha = tree->AppendItem(messages, "alpha error");
    const wxTreeItemId beta = tree->AppendItem(messages, "beta");
    const wxTreeItemId gamma = tree->AppendItem(beta, "gamma ERROR");
    tree->AppendItem(beta, "delta");

    SearchFor("error", true);
    ASSERT_EQ(TreeResults().size(), 2u);
    EXPECT_EQ(TreeResults()[0].item, gamma);
    EXPECT_EQ(TreeResults()[1].item, alpha);
    EXPECT_EQ(Shown(TreeResultList()),
              (std::vector<std::string>{"?|gamma ERROR", "?|alpha error"}));
    EXPECT_EQ(TreeResultList()->GetItemCount(), 2);

    // The top level ("messages") is never a result.
    SearchFor("mess");
    EXPECT_TRUE(TreeResults().empty());
    EXPECT_EQ(TreeResultList()->GetItemCount(), 0);

    // Selecting a tree result selects its item alone.
    SearchFor("a", false);
    tree->SelectItem(beta);
    for (size_t i = 0; i < TreeResults().size(); ++i)
        if (TreeResults()[i].item == alpha)
            SelectResult(TreeResultList(), long(i));
    wxArrayTreeItemIds selection;
    ASSERT_EQ(tree->GetSelections(selection), 1u);
    EXPECT_EQ(wxTreeItemId(selection[0]), alpha);
}

namespace {

// "Action 1" with the cache folder and PATH of the test's own: a recording hook `i.bat` when
// the test puts one there.
class CustomFunctionTest : public SearchTest {
protected:
    void SetUp() override {
        mkdir(m_dir.File("bin").c_str(), 0755);
        m_cache.emplace("XDG_CACHE_HOME", m_dir.File("cache"));
        m_path.emplace("PATH", m_dir.File("bin"));
    }
    void TearDown() override {
        SearchTest::TearDown();
        m_path.reset();
        m_cache.reset();
    }
    void OpenWithCustomFunction() {
        Open("var calls = [];\n"
             "var page = '<html><body>first page</body></html>';\n"
             "function getCustomFunc1(count, row) {\n"
             "    calls.push(count + ':' + row);\n"
             "    if (page === 'throw') throw new Error('no page');\n"
             "    return page;\n"
             "}\n");
    }
    void InstallHook() { WriteRecordingProgram(m_dir.File("bin/i.bat"), HookRecord()); }
    std::string HookRecord() const { return m_dir.File("hook-arguments"); }
    std::string PagePath() const { return m_dir.File("cache/logmon/temp.html"); }
    std::string PageUrlArgument() const { return "[file://" + PagePath() + "]\n"; }
    wxHtmlWindow* HtmlWindow() const { return Find<wxHtmlWindow>(ID_HTML_WINDOW); }
    std::string HtmlText() const { return HtmlWindow()->ToText().utf8_string(); }

    // The page folder under `cache` belongs to another user: Action 1 refuses it, and writes,
    // shows and hands over nothing.
    void SeesThePageFolderOfAnotherUser(const std::string& cache);

    std::optional<ScopedEnv> m_cache;
    std::optional<ScopedEnv> m_path;
};

} // namespace

TEST_F(CustomFunctionTest, PassesRowCountAndFirstSelectedRow) {
    OpenWithCustomFunction();
    LogRows(12);
    Command(ID_MENU_CUSTOM_FUNCTION);
    SelectLogRows({5, 9});
    Command(ID_MENU_CUSTOM_FUNCTION);
    EXPECT_EQ(Eval("calls.join(' ')"), "12:-1 12:5");
}

TEST_F(CustomFunctionTest, WritesThePageShowsItAndHandsItToTheHook) {
    InstallHook();
    OpenWithCustomFunction();
    Command(ID_MENU_CUSTOM_FUNCTION);
    EXPECT_EQ(ReadFile(PagePath()), "<html><body>first page</body></html>");
    EXPECT_EQ(std::filesystem::status(m_dir.File("cache/logmon")).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_NE(HtmlText().find("first page"), std::string::npos) << HtmlText();
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(HookRecord()) == PageUrlArgument(); }))
        << ReadFile(HookRecord());
    // The page is brought to the front.
    wxNotebook* views = Find<wxNotebook>(ID_VIEW_NOTEBOOK);
    EXPECT_EQ(views->GetCurrentPage(), HtmlWindow());
    views->SetSelection(0);

    // A second page replaces the first whole, as UTF-8 without a byte order mark.
    Eval("page = '<p>zwei ü</p>'");
    Command(ID_MENU_CUSTOM_FUNCTION);
    EXPECT_EQ(ReadFile(PagePath()), "<p>zwei ü</p>");
    // Shown as the UTF-8 it was written in, although the page declares no charset.
    EXPECT_NE(HtmlText().find("zwei ü"), std::string::npos) << HtmlText();
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(HookRecord()) == PageUrlArgument() + PageUrlArgument();
    })) << ReadFile(HookRecord());
}

TEST_F(CustomFunctionTest, WithoutTheFunctionTheStatusBarSaysSo) {
    InstallHook();
    Open();
    Command(ID_MENU_CUSTOM_FUNCTION);
    EXPECT_EQ(m_window->GetStatusFields().Text(kPhaseField),
              "Action 1: the script has no getCustomFunc1()");
    EXPECT_EQ(Find<wxNotebook>(ID_VIEW_NOTEBOOK)->GetSelection(), 0) << "no page to show";
    EXPECT_FALSE(std::filesystem::exists(PagePath()));
    RunIdlePasses(5);
    EXPECT_FALSE(std::filesystem::exists(HookRecord()));
}

TEST_F(CustomFunctionTest, AResultThatIsNoStringChangesNothing) {
    InstallHook();
    OpenWithCustomFunction();
    for (const char* result : {"42", "undefined", "null", "['<p>x</p>']"}) {
        SCOPED_TRACE(result);
        Eval(std::string("page = ") + result);
        Command(ID_MENU_CUSTOM_FUNCTION);
        EXPECT_FALSE(std::filesystem::exists(PagePath()));
        EXPECT_TRUE(HtmlWindow()->GetOpenedPage().empty());
    }
    EXPECT_EQ(Eval("calls.length"), "4");
    // Only the call with a page starts the hook.
    Eval("page = '<p>now</p>'");
    Command(ID_MENU_CUSTOM_FUNCTION);
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(HookRecord()).empty(); }));
    RunIdlePasses(5);
    EXPECT_EQ(ReadFile(HookRecord()), PageUrlArgument());
}

TEST_F(CustomFunctionTest, AThrowingFunctionIsReportedAndWritesNothing) {
    InstallHook();
    OpenWithCustomFunction();
    Eval("page = 'throw'");
    wxTEST_DIALOG(Command(ID_MENU_CUSTOM_FUNCTION), ExpectScriptMessage("Error: no page"));
    EXPECT_FALSE(std::filesystem::exists(PagePath()));
    RunIdlePasses(5);
    EXPECT_FALSE(std::filesystem::exists(HookRecord()));
}

TEST_F(CustomFunctionTest, WithoutAHookThePageIsStillWrittenAndShown) {
    OpenWithCustomFunction();
    Command(ID_MENU_CUSTOM_FUNCTION);
    EXPECT_EQ(ReadFile(PagePath()), "<html><body>first page</body></html>");
    EXPECT_NE(HtmlText().find("first page"), std::string::npos);
}

// A link planted under the page's name is replaced, never written through.
TEST_F(CustomFunctionTest, APlantedLinkIsReplacedNotFollowed) {
    std::filesystem::create_directories(m_dir.File("cache/logmon"));
    WriteFile(m_dir.File("victim"), "precious");
    std::filesystem::create_symlink(m_dir.File("victim"), PagePath());
    OpenWithCustomFunction();
    Command(ID_MENU_CUSTOM_FUNCTION);
    EXPECT_EQ(ReadFile(m_dir.File("victim")), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(PagePath()));
    EXPECT_EQ(ReadFile(PagePath()), "<html><body>first page</body></html>");
}

namespace {

std::string FolderRefusedText(const std::string& folder, const std::string& why) {
    return "Did not write the page of \"Action 1\" into \"" + folder + "\": " + why + ".";
}

// Whether the hook left its record within a while: it runs apart from the window.
bool HookRanWithin(const std::string& record, int timeoutMs) {
    return WaitUntil([&] { return std::filesystem::exists(record); }, timeoutMs);
}

} // namespace

// The page is handed to another program by its path, so a folder that someone else could change
// gets no page: the box names the folder, and nothing is written, shown or handed over.
TEST_F(CustomFunctionTest, APageFolderThatIsNotPrivateIsRefused) {
    const std::string notAFolder =
        "it is not a folder but a link or another kind of file, and the page is only written "
        "into a real folder";
    const std::string elsewhere = m_dir.File("elsewhere");
    const std::string folder = m_dir.File("cache/logmon");
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string why;
    } cases[] = {
        {"a link to a private folder",
         [&] { std::filesystem::create_directory_symlink(elsewhere, folder); }, notAFolder},
        {"a folder others may write to",
         [&] {
             std::filesystem::create_directory(folder);
             std::filesystem::permissions(folder, std::filesystem::perms::all);
         },
         "other users may write to the folder and so replace the page (chmod go-w makes it "
         "private)"},
        {"a file", [&] { WriteFile(folder, "not a folder"); }, notAFolder},
    };
    InstallHook();
    OpenWithCustomFunction();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_dir.File("cache"));
        std::filesystem::create_directories(m_dir.File("cache"));
        std::filesystem::create_directories(elsewhere);
        std::filesystem::permissions(elsewhere, std::filesystem::perms::owner_all);
        c.plant();
        wxTEST_DIALOG(Command(ID_MENU_CUSTOM_FUNCTION),
                      ExpectMessageBox("Error", FolderRefusedText(folder, c.why)));
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        EXPECT_FALSE(std::filesystem::exists(folder + "/temp.html"));
        EXPECT_EQ(HtmlText(), "");
        EXPECT_FALSE(HookRanWithin(HookRecord(), 300));
    }
}

namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kOthersCacheVariable = "LOGMON_TEST_OTHERS_CACHE";
const std::string kOwnedByAnother =
    "the folder belongs to another user, who could read or replace the page";

// The program as a whole sees the folder as another user does: this test program runs the test
// `name` again as nobody, through setpriv, on the same display, with the page folder's cache
// named by kOthersCacheVariable; its output is in `output`. True when that test ran and passed.
bool PassesAsNobody(const std::string& name, const std::string& cache, std::string& output) {
    const std::string command = std::string(kOthersCacheVariable) + "='" + cache +
                                "' /usr/bin/setpriv --reuid=" + std::to_string(kNobody) +
                                " --regid=" + std::to_string(kNobody) + " --clear-groups /proc/" +
                                std::to_string(getpid()) + "/exe --gtest_filter=" + name + " 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return false;
    char buffer[4096];
    for (size_t count; (count = fread(buffer, 1, sizeof buffer, child)) > 0;)
        output.append(buffer, count);
    const int status = pclose(child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           output.find("[  PASSED  ] 1 test.") != std::string::npos;
}

// A folder named as the page's folder that belongs to another user, where one is installed.
std::optional<std::string> OthersCacheWithAPageFolder() {
    for (const char* cache : {"/usr/share", "/usr/local/share", "/var/cache", "/var/lib"}) {
        struct stat status;
        const std::string folder = std::string(cache) + "/logmon";
        if (lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
            status.st_uid != geteuid())
            return std::string(cache);
    }
    return std::nullopt;
}

void CustomFunctionTest::SeesThePageFolderOfAnotherUser(const std::string& cache) {
    m_cache.reset();
    m_cache.emplace("XDG_CACHE_HOME", cache);
    InstallHook();
    OpenWithCustomFunction();
    const std::string folder = cache + "/logmon";
    wxTEST_DIALOG(Command(ID_MENU_CUSTOM_FUNCTION),
                  ExpectMessageBox("Error", FolderRefusedText(folder, kOwnedByAnother)));
    EXPECT_FALSE(std::filesystem::exists(folder + "/temp.html"));
    EXPECT_EQ(HtmlText(), "");
    EXPECT_FALSE(HookRanWithin(HookRecord(), 300));
}

} // namespace

// A page folder of another user is refused: as root, a folder given to nobody, and, in this
// test run again as nobody, a folder of root's; as another user, a folder of someone else's
// where one is installed.
TEST_F(CustomFunctionTest, APageFolderOfAnotherUserIsRefused) {
    // The run as nobody.
    if (const char* othersCache = std::getenv(kOthersCacheVariable))
        return SeesThePageFolderOfAnotherUser(othersCache);
    const std::string cache = m_dir.File("cache");
    if (geteuid() == 0) {
        const std::string folder = cache + "/logmon";
        std::filesystem::create_directories(folder);
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
        InstallHook();
        OpenWithCustomFunction();
        wxTEST_DIALOG(Command(ID_MENU_CUSTOM_FUNCTION),
                      ExpectMessageBox("Error", FolderRefusedText(folder, kOwnedByAnother)));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        EXPECT_FALSE(HookRanWithin(HookRecord(), 300));

        // Root's own folder, to nobody; the folders above it are open to reading.
        ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
        for (const std::string& above : {m_dir.Path(), cache})
            ASSERT_EQ(chmod(above.c_str(), 0755), 0);
        std::string output;
        EXPECT_TRUE(
            PassesAsNobody("CustomFunctionTest.APageFolderOfAnotherUserIsRefused", cache, output))
            << output;
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        return;
    }
    const std::optional<std::string> others = OthersCacheWithAPageFolder();
    if (!others)
        GTEST_SKIP() << "no page folder of another user is installed";
    SeesThePageFolderOfAnotherUser(*others);
}

// The page shown is the one written, never read back from its path; a page that could not be
// written is neither shown nor handed to the hook, and what is at its path is not opened: here a
// FIFO, on which a read would wait for ever.
TEST_F(CustomFunctionTest, APageThatCannotBeWrittenIsNeitherShownNorHandedOver) {
    std::filesystem::create_directories(m_dir.File("cache/logmon"));
    ASSERT_EQ(mkfifo(PagePath().c_str(), 0600), 0);
    InstallHook();
    OpenWithCustomFunction();
    Eval("page = '<p>' + 'x'.repeat(100000) + '</p>'");
    {
        ScopedFileSizeLimit limit(4096);
        wxTEST_DIALOG(Command(ID_MENU_CUSTOM_FUNCTION),
                      ExpectMessageBox("Error", "Could not write the page \"" + PagePath() +
                                                    "\": File too large."));
    }
    EXPECT_EQ(std::filesystem::status(PagePath()).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(HtmlText(), "");
    EXPECT_FALSE(HookRanWithin(HookRecord(), 300));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.File("cache/logmon")),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
}

// The hook is handed a URL that names the page, whatever characters the folders have.
TEST_F(CustomFunctionTest, TheHookGetsThePagesUrlPercentEncoded) {
    m_cache.reset();
    m_cache.emplace("XDG_CACHE_HOME", m_dir.File("we ird#x%41"));
    InstallHook();
    OpenWithCustomFunction();
    Command(ID_MENU_CUSTOM_FUNCTION);
    EXPECT_EQ(ReadFile(m_dir.File("we ird#x%41/logmon/temp.html")),
              "<html><body>first page</body></html>");
    const std::string url = "[file://" + m_dir.File("we%20ird%23x%2541/logmon/temp.html") + "]\n";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(HookRecord()) == url; })) << ReadFile(HookRecord());
}

TEST_F(CustomFunctionTest, APageOverItsCapIsRefusedWithABoxAndChangesNothing) {
    InstallHook();
    OpenWithCustomFunction();
    Command(ID_MENU_CUSTOM_FUNCTION);
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(HookRecord()).empty(); }));
    Eval("page = 'x'.repeat(" + std::to_string(ScriptHost::kMaxPageBytes + 1) + ")");
    wxTEST_DIALOG(Command(ID_MENU_CUSTOM_FUNCTION),
                  ExpectScriptMessage("The page of getCustomFunc1 is not shown: it is larger than "
                                      "2 MB, the most a page may have."));
    EXPECT_EQ(ReadFile(PagePath()), "<html><body>first page</body></html>");
    EXPECT_NE(HtmlText().find("first page"), std::string::npos);
    RunIdlePasses(5);
    EXPECT_EQ(ReadFile(HookRecord()), PageUrlArgument()) << "the hook is not started again";
}
