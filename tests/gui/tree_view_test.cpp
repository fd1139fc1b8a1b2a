// The tree view's part: which result list the search page shows, copying from the tree, the
// tree step of a side-note jump, "Collapse all" and the focus-object choice.
#include "view_test_support.h"

#include "ui/search_page.h"
#include "ui/tree_view.h"

#include <wx/choice.h>
#include <wx/html/htmlwin.h>
#include <wx/notebook.h>

namespace {

// The fixture drives the tree view through the window itself: tree items are added to the live
// control, the focus choice is changed by a hand-made event, and the two result lists are read by
// their own shown flags.
class TreeViewTest : public ViewTest {
protected:
    // Tests that need page changes to take effect start here: a page change before monitoring has
    // started leaves the result lists alone.
    void OpenStarted() {
        Open();
        ASSERT_TRUE(WaitUntil([&] { return m_window->IsStarted(); }));
    }
    // messages > [alpha > [alpha one], beta], every item expanded.
    void BuildTree() {
        wxTreeCtrl* tree = Tree();
        m_alpha = tree->AppendItem(MessagesItem(), "alpha");
        m_alphaOne = tree->AppendItem(m_alpha, "alpha one");
        m_beta = tree->AppendItem(MessagesItem(), "beta");
        tree->ExpandAll();
    }
    // The ids come in the order of the tree and not in the order of selecting, so expected lists
    // are written from top to bottom.
    std::vector<wxTreeItemId> TreeSelection() const {
        wxArrayTreeItemIds items;
        Tree()->GetSelections(items);
        return std::vector<wxTreeItemId>(items.begin(), items.end());
    }
    wxTreeCtrl* Tree() const { return m_window->GetTreeView().Tree(); }
    wxTreeItemId MessagesItem() const { return m_window->GetTreeView().MessagesItem(); }
    wxChoice* FocusChoice() const { return Find<wxChoice>(ID_FOCUS_CHOICE); }
    wxNotebook* ViewNotebook() const { return Find<wxNotebook>(ID_VIEW_NOTEBOOK); }
    RowListCtrl* ResultList() const { return m_window->GetSearchPage().ResultList(); }
    RowListCtrl* TreeResultList() const { return m_window->GetSearchPage().TreeResultList(); }
    // In wxWidgets, SetSelection on a choice sends no event, so the one a user's pick would raise
    // is built here and sent up from the control.
    void ChooseFocus(int entry) {
        FocusChoice()->SetSelection(entry);
        wxCommandEvent event(wxEVT_CHOICE, ID_FOCUS_CHOICE);
        event.SetEventObject(FocusChoice());
        event.SetInt(entry);
        FocusChoice()->GetEventHandler()->ProcessEvent(event);
    }
    // IsShown reads the control's own flag, so the answer holds even while the page around the
    // lists is not the current one.
    bool ShowsLogResults() const { return ResultList()->IsShown() && !TreeResultList()->IsShown(); }
    // The opposite of what every page of the program asks for, to see a page change undo it.
    void ShowTreeResults() {
        ResultList()->Show(false);
        TreeResultList()->Show(true);
    }

    wxTreeItemId m_alpha, m_alphaOne, m_beta;
};

} // namespace

TEST_F(TreeViewTest, NoPageOfTheProgramIsTheTreePage) {
    OpenStarted();
    // Every entry differs from the page before it, starting from page 0, because selecting the
    // current page again would send no page change.
    for (int page : {1, 2, 0, 2, 1}) {
        SCOPED_TRACE(page);
        ShowTreeResults();
        ViewNotebook()->SetSelection(size_t(page));
        EXPECT_FALSE(m_window->IsTreePageCurrent());
        EXPECT_TRUE(ShowsLogResults());
    }
}

TEST_F(TreeViewTest, PageChangeBeforeMonitoringChangesNothing) {
    WriteFile(m_dir.File("app.log"), "");
    WriteFile(m_dir.File("view.js"), std::string("function handleLine() {}\n") + kViewColumns);
    // The window is opened directly because Open goes on to run idle passes, and this test needs
    // the state before monitoring starts.
    m_window = OpenMainWindow(m_dir.File("app.log"), m_dir.File("view.js"));
    ASSERT_FALSE(m_window->IsStarted());
    ShowTreeResults();
    ViewNotebook()->SetSelection(1);
    EXPECT_FALSE(ResultList()->IsShown());
    EXPECT_TRUE(TreeResultList()->IsShown());
}

// The program has no page named "Treeview"; naming one so shows what a tree page would change.
TEST_F(TreeViewTest, ATreePageShowsTreeResultsAndCopiesTreeItems) {
    OpenStarted();
    BuildTree();
    // The window knows a tree page by the name of the page's window, so renaming page 2 is enough;
    // its title stays "Tab".
    Find<wxHtmlWindow>(ID_HTML_WINDOW)->SetName("Treeview");
    ViewNotebook()->SetSelection(2);
    EXPECT_TRUE(m_window->IsTreePageCurrent());
    EXPECT_TRUE(TreeResultList()->IsShown());
    EXPECT_FALSE(ResultList()->IsShown());

    LogRows(2);
    // Rows and tree items are selected together, so the copied text shows which of the two the
    // current page chose.
    SelectLogRows({0, 1});
    Tree()->SelectItem(m_alphaOne);
    Tree()->SelectItem(m_beta);
    m_window->CopySelectedLines();
    EXPECT_EQ(ClipboardText(), "alpha one\r\nbeta\r\n");

    ViewNotebook()->SetSelection(0);
    EXPECT_TRUE(ShowsLogResults());
    // The tree selection still stands here; only the page has changed, and the same call now
    // copies the rows.
    m_window->CopySelectedLines();
    EXPECT_EQ(ClipboardText(), "row 0\r\nrow 1\r\n");
}

TEST_F(TreeViewTest, SidenoteJumpCollapsesTheTreeAndSelectsItsItem) {
    OpenStarted();
    BuildTree();
    Tree()->SelectItem(m_beta);
    Eval("log('row'); sidenote(0, ['unlinked']); sidenote(0, ['linked']);");
    // Index 1 is the second side note; index 0 stays without a link, to show what a jump does on
    // its own.
    m_window->GetTreeView().LinkSidenote(1, m_alphaOne);

    // Setting the state makes the list report a selection, which starts the jump. Even without a
    // linked item the tree folds, and the selection stays on beta.
    SidenoteList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(Tree()->IsExpanded(MessagesItem()));
    EXPECT_FALSE(Tree()->IsExpanded(m_alpha));
    EXPECT_EQ(TreeSelection(), std::vector<wxTreeItemId>{m_beta});

    // The first note is deselected so that only the linked one is selected. Its item is then added
    // to the selection, beside beta.
    SidenoteList()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    SidenoteList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(TreeSelection(), (std::vector<wxTreeItemId>{m_alphaOne, m_beta}));
}

TEST_F(TreeViewTest, CollapseAllFoldsEveryItem) {
    OpenStarted();
    BuildTree();
    Command(ID_TOOL_COLLAPSE_ALL);
    // Only these two items have children, so they are the ones that can be folded.
    for (const wxTreeItemId& item : {MessagesItem(), m_alpha})
        EXPECT_FALSE(Tree()->IsExpanded(item));
    EXPECT_EQ(Tree()->GetFirstVisibleItem(), MessagesItem());
}

TEST_F(TreeViewTest, FocusChoiceKeepsTheNameOfTheChosenObject) {
    OpenStarted();
    std::string server = "server 1";
    // The client data is an untyped pointer to a std::string, and the name is read from that
    // string: the label says "Server", the focus becomes "server 1".
    FocusChoice()->Append("Server", &server);
    FocusChoice()->Append("Nameless", static_cast<void*>(nullptr));
    struct Case {
        int entry;
        const char* focus;
    } cases[] = {
        {1, "server 1"},
        {0, ""},
        {1, "server 1"},
        {2, ""},
    };
    // Each empty result follows a "server 1", so a name left over from the choice before would be
    // noticed, both for the prompt at entry 0 and for the null pointer at entry 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ChooseFocus(c.entry);
        EXPECT_EQ(m_window->GetTreeView().FocusObject(), c.focus);
    }
}

TEST_F(TreeViewTest, FocusChoiceWithoutClientDataNamesNothing) {
    OpenStarted();
    // This entry is added with no client data at all, which is a different state of the control
    // from an entry holding a null pointer.
    FocusChoice()->Append("Plain");
    ChooseFocus(1);
    EXPECT_EQ(m_window->GetTreeView().FocusObject(), "");
}
