// The tree view's part: which result list the search page shows, copying from the tree, the
// tree step of a side-note jump, "Collapse all" and the focus-object choice.
#include "view_test_support.h"

#include <wx/choice.h>
#include <wx/html/htmlwin.h>

namespace {

class TreeViewTest : public ViewTest {
protected:
    void OpenStarted() {
        Open();
        ASSERT_TRUE(WaitUntil([&] { return m_window->m_started; }));
    }
    // messages > [alpha > [alpha one], beta], every item expanded.
    void BuildTree() {
        wxTreeCtrl* tree = m_window->m_treeCtrl;
        m_alpha = tree->AppendItem(m_window->m_messagesItem, "alpha");
        m_alphaOne = tree->AppendItem(m_alpha, "alpha one");
        m_beta = tree->AppendItem(m_window->m_messagesItem, "beta");
        tree->ExpandAll();
    }
    std::vector<wxTreeItemId> TreeSelection() const {
        wxArrayTreeItemIds items;
        m_window->m_treeCtrl->GetSelections(items);
        return std::vector<wxTreeItemId>(items.begin(), items.end());
    }
    void ChooseFocus(int entry) {
        m_window->m_focusChoice->SetSelection(entry);
        wxCommandEvent event(wxEVT_CHOICE, ID_FOCUS_CHOICE);
        event.SetEventObject(m_window->m_focusChoice);
        event.SetInt(entry);
        m_window->m_focusChoice->GetEventHandler()->ProcessEvent(event);
    }
    bool ShowsLogResults() const {
        return m_window->m_searchResultList->IsShown() &&
               !m_window->m_treeSearchResultList->IsShown();
    }
    // The opposite of what every page of the program asks for, to see a page change undo it.
    void ShowTreeResults() {
        m_window->m_searchResultList->Show(false);
        m_window->m_treeSearchResultList->Show(true);
    }

    wxTreeItemId m_alpha, m_alphaOne, m_beta;
};

} // namespace

TEST_F(TreeViewTest, NoPageOfTheProgramIsTheTreePage) {
    OpenStarted();
    for (int page : {1, 2, 0, 2, 1}) {
        SCOPED_TRACE(page);
        ShowTreeResults();
        m_window->m_viewNotebook->SetSelection(size_t(page));
        EXPECT_FALSE(m_window->IsTreePageCurrent());
        EXPECT_TRUE(ShowsLogResults());
    }
}

TEST_F(TreeViewTest, PageChangeBeforeMonitoringChangesNothing) {
    WriteFile(m_dir.File("app.log"), "");
    WriteFile(m_dir.File("view.js"), std::string("function handleLine() {}\n") + kViewColumns);
    m_window = OpenMainWindow(m_dir.File("app.log"), m_dir.File("view.js"));
    ASSERT_FALSE(m_window->m_started);
    ShowTreeResults();
    m_window->m_viewNotebook->SetSelection(1);
    EXPECT_FALSE(m_window->m_searchResultList->IsShown());
    EXPECT_TRUE(m_window->m_treeSearchResultList->IsShown());
}

// The program has no page named "Treeview"; naming one so shows what a tree page would change.
TEST_F(TreeViewTest, ATreePageShowsTreeResultsAndCopiesTreeItems) {
    OpenStarted();
    BuildTree();
    m_window->m_htmlWindow->SetName("Treeview");
    m_window->m_viewNotebook->SetSelection(2);
    EXPECT_TRUE(m_window->IsTreePageCurrent());
    EXPECT_TRUE(m_window->m_treeSearchResultList->IsShown());
    EXPECT_FALSE(m_window->m_searchResultList->IsShown());

    LogRows(2);
    SelectLogRows({0, 1});
    m_window->m_treeCtrl->SelectItem(m_alphaOne);
    m_window->m_treeCtrl->SelectItem(m_beta);
    m_window->CopySelectedLines();
    EXPECT_EQ(ClipboardText(), "alpha one\r\nbeta\r\n");

    m_window->m_viewNotebook->SetSelection(0);
    EXPECT_TRUE(ShowsLogResults());
    m_window->CopySelectedLines();
    EXPECT_EQ(ClipboardText(), "row 0\r\nrow 1\r\n");
}

TEST_F(TreeViewTest, SidenoteJumpCollapsesTheTreeAndSelectsItsItem) {
    OpenStarted();
    BuildTree();
    m_window->m_treeCtrl->SelectItem(m_beta);
    Eval("log('row'); sidenote(0, ['unlinked']); sidenote(0, ['linked']);");
    m_window->m_sidenoteTreeItem[1] = m_alphaOne;

    m_window->m_sidenoteList->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(m_window->m_treeCtrl->IsExpanded(m_window->m_messagesItem));
    EXPECT_FALSE(m_window->m_treeCtrl->IsExpanded(m_alpha));
    EXPECT_EQ(TreeSelection(), std::vector<wxTreeItemId>{m_beta});

    m_window->m_sidenoteList->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    m_window->m_sidenoteList->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(TreeSelection(), (std::vector<wxTreeItemId>{m_alphaOne, m_beta}));
}

TEST_F(TreeViewTest, CollapseAllFoldsEveryItem) {
    OpenStarted();
    BuildTree();
    Command(ID_TOOL_COLLAPSE_ALL);
    for (const wxTreeItemId& item : {m_window->m_messagesItem, m_alpha})
        EXPECT_FALSE(m_window->m_treeCtrl->IsExpanded(item));
    EXPECT_EQ(m_window->m_treeCtrl->GetFirstVisibleItem(), m_window->m_messagesItem);
}

TEST_F(TreeViewTest, FocusChoiceKeepsTheNameOfTheChosenObject) {
    OpenStarted();
    std::string server = "server 1";
    m_window->m_focusChoice->Append("Server", &server);
    m_window->m_focusChoice->Append("Nameless", static_cast<void*>(nullptr));
    struct Case {
        int entry;
        const char* focus;
    } cases[] = {
        {1, "server 1"},
        {0, ""},
        {1, "server 1"},
        {2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ChooseFocus(c.entry);
        EXPECT_EQ(m_window->m_focusObject, c.focus);
    }
}

TEST_F(TreeViewTest, FocusChoiceWithoutClientDataNamesNothing) {
    OpenStarted();
    m_window->m_focusChoice->Append("Plain");
    ChooseFocus(1);
    EXPECT_EQ(m_window->m_focusObject, "");
}
