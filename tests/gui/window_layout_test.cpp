// The window as it stands after start-up: its controls, menus, tool bars and placement.
#include "gui_test_support.h"

#include "../script/script_calls.h"

#include "core/placement.h"
#include "ui/main_window.h"
#include "ui/row_views.h"
#include "ui/search_page.h"
#include "ui/status_fields.h"
#include "ui/tree_view.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

namespace {

// Opens a real main window on an empty log and a quiet script, and compares what the window then
// holds with fixed tables of identifiers, labels, sizes and keys. The fixture's tests share one
// path: the files are written, the window is opened, idle passes run, the body looks controls up
// by identifier, and TearDown closes the window. The WindowLifetimeTest and WindowClosingTest
// cases open their own windows instead, since they look at the moments before monitoring starts or
// end the window themselves. Those tests follow the global g_mainWindow, which turns null once the
// window is gone.
class WindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(m_dir.File("app.log"), "");
        WriteFile(m_dir.File("quiet.js"), kQuietScript);
        m_window = OpenMainWindow(m_dir.File("app.log"), m_dir.File("quiet.js"));
        RunIdlePasses();
    }
    // googletest runs this even when a failed ASSERT left the body early, and before the fixture's
    // members are destroyed, so the window is closed while m_dir still exists.
    void TearDown() override { CloseMainWindow(m_window); }

    // Searches the window and its descendants, and gives null when nothing has the identifier. A
    // plain Find(id) picks this overload, because the template's type cannot be deduced from the
    // argument; Find<Type>(id) picks the other.
    wxWindow* Find(int id) const { return wxWindow::FindWindowById(id, m_window); }
    template <typename Control> Control* Find(int id) const {
        return FindControl<Control>(m_window, id);
    }

    TempDir m_dir;
    // A plain pointer, valid from SetUp until TearDown hands it to CloseMainWindow; the fixture
    // never deletes it.
    MainWindow* m_window = nullptr;
};

// Collects the tab texts in page order, so that one comparison with a vector checks the titles,
// their order and the number of pages together.
std::vector<std::string> PageTitles(wxNotebook* notebook) {
    std::vector<std::string> titles;
    for (size_t i = 0; i < notebook->GetPageCount(); ++i)
        titles.push_back(notebook->GetPageText(i).utf8_string());
    return titles;
}

} // namespace

TEST_F(WindowLayoutTest, FrameIsTheOneMainWindow) {
    EXPECT_EQ(m_window->GetTitle(), "Logfile monitor");
    // wxWidgets returns the class name as wide characters here, hence the wide literal.
    EXPECT_STREQ(m_window->GetClassInfo()->GetClassName(), L"MainWindow");
    EXPECT_EQ(m_window->GetId(), ID_MAIN_WINDOW);
    EXPECT_EQ(m_window->GetName(), "frame");
    EXPECT_EQ(g_mainWindow, m_window);
    // The frame's own layout makes its only other child fill the client area.
    std::vector<wxWindow*> others;
    // The bars are children of the frame as well, so they are taken out before counting. What is
    // left must be exactly one window, or the frame would no longer stretch it over the client
    // area.
    for (wxWindow* child : m_window->GetChildren())
        if (child != m_window->GetToolBar() && child != m_window->GetStatusBar() &&
            child != m_window->GetMenuBar())
            others.push_back(child);
    // Fatal on purpose: the next line indexes the vector.
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0], Find<wxPanel>(ID_MAIN_PANEL));
    EXPECT_EQ(m_window->GetIcons().GetIconCount(), 1u);
}

TEST_F(WindowLayoutTest, ControlsCarryTheirIdentifiers) {
    // Each identifier names a control of the kind the window is made of.
    const std::pair<int, wxWindow*> controls[] = {
        {ID_MAIN_PANEL, Find<wxPanel>(ID_MAIN_PANEL)},
        {ID_MONITORED_FILE_LABEL, Find<wxStaticText>(ID_MONITORED_FILE_LABEL)},
        {ID_ACTIVE_SCRIPT_LABEL, Find<wxStaticText>(ID_ACTIVE_SCRIPT_LABEL)},
        {ID_MATCH_SL_LOG_CHECK, Find<wxCheckBox>(ID_MATCH_SL_LOG_CHECK)},
        {ID_SERVER_TEXT, Find<wxTextCtrl>(ID_SERVER_TEXT)},
        {ID_USER_TEXT, Find<wxTextCtrl>(ID_USER_TEXT)},
        {ID_PASSWORD_TEXT, Find<wxTextCtrl>(ID_PASSWORD_TEXT)},
        {ID_MATCH_SQL_CHECK, Find<wxCheckBox>(ID_MATCH_SQL_CHECK)},
        {ID_SPLITTER, Find<wxSplitterWindow>(ID_SPLITTER)},
        {ID_VIEW_NOTEBOOK, Find<wxNotebook>(ID_VIEW_NOTEBOOK)},
        {ID_LOG_LIST, Find<RowListCtrl>(ID_LOG_LIST)},
        {ID_SCRIPT_TEXT, Find<wxTextCtrl>(ID_SCRIPT_TEXT)},
        {ID_TREE, Find<wxTreeCtrl>(ID_TREE)},
        {ID_OUTBOUND_LIST, Find<wxListCtrl>(ID_OUTBOUND_LIST)},
        {ID_INBOUND_LIST, Find<wxListCtrl>(ID_INBOUND_LIST)},
        {ID_REPLAYER_LOG_LIST, Find<wxListCtrl>(ID_REPLAYER_LOG_LIST)},
        {ID_HTML_WINDOW, Find<wxHtmlWindow>(ID_HTML_WINDOW)},
        {ID_MESSAGE_NOTEBOOK, Find<wxNotebook>(ID_MESSAGE_NOTEBOOK)},
        {ID_SIDENOTE_LIST, Find<RowListCtrl>(ID_SIDENOTE_LIST)},
        {ID_ERROR_LIST, Find<wxListCtrl>(ID_ERROR_LIST)},
        {ID_SEARCH_PANEL, Find<wxPanel>(ID_SEARCH_PANEL)},
        {ID_SEARCH_TEXT, Find<wxTextCtrl>(ID_SEARCH_TEXT)},
        {ID_CASE_INSENSITIVE_CHECK, Find<wxCheckBox>(ID_CASE_INSENSITIVE_CHECK)},
        {ID_SEARCH_BUTTON, Find<wxButton>(ID_SEARCH_BUTTON)},
        {ID_SEARCH_RESULT_LIST, Find<RowListCtrl>(ID_SEARCH_RESULT_LIST)},
        {ID_TREE_SEARCH_RESULT_LIST, Find<RowListCtrl>(ID_TREE_SEARCH_RESULT_LIST)},
        {ID_STATUS_BAR, Find<wxStatusBar>(ID_STATUS_BAR)},
        {ID_FOCUS_CHOICE, Find<wxChoice>(ID_FOCUS_CHOICE)},
        {ID_FRAME_TOOLBAR, m_window->GetToolBar()},
    };
    // Each control is looked up twice, by kind and by bare identifier, and both must give the same
    // object. The null check has to come first and be fatal, since two failed lookups would
    // compare equal.
    for (const auto& [id, control] : controls) {
        SCOPED_TRACE(id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(Find(id), control);
    }
    // The parts work on those controls.
    EXPECT_EQ(m_window->GetLogView().List(), Find(ID_LOG_LIST));
    EXPECT_EQ(m_window->GetSidenoteView().List(), Find(ID_SIDENOTE_LIST));
    EXPECT_EQ(m_window->GetSearchPage().ResultList(), Find(ID_SEARCH_RESULT_LIST));
    EXPECT_EQ(m_window->GetSearchPage().TreeResultList(), Find(ID_TREE_SEARCH_RESULT_LIST));
    EXPECT_EQ(m_window->GetTreeView().Tree(), Find(ID_TREE));
    EXPECT_EQ(m_window->GetSplitter(), Find(ID_SPLITTER));
    EXPECT_EQ(m_window->GetStatusBar(), Find(ID_STATUS_BAR));
    // For these only the existence is checked, not the kind. A test that needs one as a particular
    // type casts it itself.
    for (int id : {ID_HEADER_PANEL, ID_LEFT_PANE, ID_SCRIPT_PANEL, ID_SCRIPT_BUTTON_STRIP,
                   ID_SPARE_PANEL, ID_HIDDEN_LIST_PANEL, ID_MESSAGES_PANEL, ID_MESSAGES_TOOLBAR,
                   ID_INNER_NOTEBOOK, ID_COMBINED_PANEL, ID_SEARCH_TOOLBAR, ID_LOAD_SCRIPT_BUTTON,
                   ID_SAVE_SCRIPT_BUTTON, ID_RELOAD_SCRIPT_BUTTON}) {
        SCOPED_TRACE(id);
        EXPECT_NE(Find(id), nullptr);
    }
    EXPECT_EQ(Find<RowListCtrl>(ID_LOG_LIST)->GetName(), "Colorview");
    EXPECT_EQ(Find<wxTreeCtrl>(ID_TREE)->GetName(), "Treeview");
    EXPECT_EQ(Find<wxSplitterWindow>(ID_SPLITTER)->GetName(), "splitter");
    EXPECT_EQ(Find<wxTextCtrl>(ID_SEARCH_TEXT)->GetName(), "text");
}

TEST_F(WindowLayoutTest, NotebooksStartOnTheirFirstPages) {
    EXPECT_EQ(PageTitles(Find<wxNotebook>(ID_VIEW_NOTEBOOK)),
              (std::vector<std::string>{"Colorview", "Script", "Tab"}));
    EXPECT_EQ(PageTitles(Find<wxNotebook>(ID_MESSAGE_NOTEBOOK)),
              (std::vector<std::string>{"Messages", "Custom search"}));
    // The cast gives null both when the identifier is missing and when the control is of another
    // kind, so the assertion below covers the two cases.
    auto* inner = dynamic_cast<wxNotebook*>(Find(ID_INNER_NOTEBOOK));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(PageTitles(inner), (std::vector<std::string>{"Combined"}));
    for (wxNotebook* notebook :
         {Find<wxNotebook>(ID_VIEW_NOTEBOOK), Find<wxNotebook>(ID_MESSAGE_NOTEBOOK), inner})
        EXPECT_EQ(notebook->GetSelection(), 0);
    // The page "Colorview" holds the log list and the overview strip beside it.
    EXPECT_EQ(Find<wxNotebook>(ID_VIEW_NOTEBOOK)->GetPage(0), Find<wxPanel>(ID_LOG_PAGE));
    EXPECT_EQ(Find<RowListCtrl>(ID_LOG_LIST)->GetParent(), Find<wxPanel>(ID_LOG_PAGE));
    EXPECT_EQ(Find(ID_OVERVIEW_STRIP)->GetParent(), Find<wxPanel>(ID_LOG_PAGE));
    // Page 2 is "Tab": the HTML window is the page itself, with no panel between it and the
    // notebook. The search panel is likewise directly page 1, "Custom search", of the other
    // notebook.
    EXPECT_EQ(Find<wxNotebook>(ID_VIEW_NOTEBOOK)->GetPage(2), Find<wxHtmlWindow>(ID_HTML_WINDOW));
    EXPECT_EQ(Find<wxNotebook>(ID_MESSAGE_NOTEBOOK)->GetPage(1), Find<wxPanel>(ID_SEARCH_PANEL));
    EXPECT_EQ(Find<wxSplitterWindow>(ID_SPLITTER)->GetWindow2(),
              Find<wxNotebook>(ID_MESSAGE_NOTEBOOK));
    // A vertical split means a vertical sash, so the panes stand side by side and window 2, the
    // message notebook, is the right one.
    EXPECT_EQ(Find<wxSplitterWindow>(ID_SPLITTER)->GetSplitMode(), wxSPLIT_VERTICAL);
}

TEST_F(WindowLayoutTest, HiddenAndDisabledControls) {
    wxWindow* hidden[] = {Find<wxCheckBox>(ID_MATCH_SL_LOG_CHECK),
                          Find<wxTextCtrl>(ID_SERVER_TEXT),
                          Find<wxTextCtrl>(ID_USER_TEXT),
                          Find<wxTextCtrl>(ID_PASSWORD_TEXT),
                          Find<wxCheckBox>(ID_MATCH_SQL_CHECK),
                          Find<wxTreeCtrl>(ID_TREE),
                          Find(ID_SPARE_PANEL),
                          Find(ID_HIDDEN_LIST_PANEL),
                          Find<wxListCtrl>(ID_ERROR_LIST),
                          Find(ID_SEARCH_TOOLBAR),
                          Find<wxChoice>(ID_FOCUS_CHOICE),
                          Find<RowListCtrl>(ID_TREE_SEARCH_RESULT_LIST)};
    for (wxWindow* control : hidden) {
        SCOPED_TRACE(control->GetId());
        // IsShown tells the control's own flag and ignores its parents. A control in this list
        // must therefore be hidden itself; sitting on a hidden panel or an unselected page would
        // not be enough.
        EXPECT_FALSE(control->IsShown());
    }
    wxWindow* disabled[] = {Find<wxTextCtrl>(ID_SERVER_TEXT), Find<wxTextCtrl>(ID_USER_TEXT),
                            Find<wxTextCtrl>(ID_PASSWORD_TEXT), Find(ID_HIDDEN_LIST_PANEL),
                            Find<wxChoice>(ID_FOCUS_CHOICE)};
    for (wxWindow* control : disabled) {
        SCOPED_TRACE(control->GetId());
        // IsThisEnabled likewise looks at the control alone, whereas IsEnabled would also be false
        // for a control that merely has a disabled parent.
        EXPECT_FALSE(control->IsThisEnabled());
    }
    wxWindow* shown[] = {
        Find<RowListCtrl>(ID_LOG_LIST),           Find<RowListCtrl>(ID_SIDENOTE_LIST),
        Find<wxTextCtrl>(ID_SEARCH_TEXT),         Find<wxButton>(ID_SEARCH_BUTTON),
        Find<RowListCtrl>(ID_SEARCH_RESULT_LIST), Find<wxStaticText>(ID_MONITORED_FILE_LABEL)};
    for (wxWindow* control : shown) {
        SCOPED_TRACE(control->GetId());
        EXPECT_TRUE(control->IsShown());
    }
    EXPECT_TRUE(Find<wxTextCtrl>(ID_PASSWORD_TEXT)->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(Find<wxChoice>(ID_FOCUS_CHOICE)->GetStringSelection(), "*** select focus object ***");
    // The prompt is the only entry, so the choice offers nothing to pick.
    EXPECT_EQ(Find<wxChoice>(ID_FOCUS_CHOICE)->GetCount(), 1u);
}

TEST_F(WindowLayoutTest, TextsFontsAndColours) {
    EXPECT_EQ(Find(ID_HEADER_PANEL)->GetBackgroundColour(), wxColour(255, 255, 255));
    EXPECT_EQ(Find<RowListCtrl>(ID_LOG_LIST)->GetBackgroundColour(), wxColour(0, 0, 0));
    EXPECT_EQ(Find<wxTextCtrl>(ID_SCRIPT_TEXT)->GetForegroundColour(), wxColour(255, 255, 0));
    EXPECT_EQ(Find<wxTextCtrl>(ID_SCRIPT_TEXT)->GetBackgroundColour(), wxColour(0, 64, 128));
    EXPECT_EQ(Find<wxStaticText>(ID_MONITORED_FILE_LABEL)->GetFont().GetWeight(),
              wxFONTWEIGHT_BOLD);
    // The casts bring the different control types to one pointer type, which the braced list needs
    // to have a single element type.
    for (wxWindow* control :
         {(wxWindow*)Find<RowListCtrl>(ID_LOG_LIST), (wxWindow*)Find<RowListCtrl>(ID_SIDENOTE_LIST),
          (wxWindow*)Find<wxTextCtrl>(ID_SCRIPT_TEXT),
          (wxWindow*)Find<wxStaticText>(ID_MONITORED_FILE_LABEL)}) {
        SCOPED_TRACE(control->GetId());
        EXPECT_EQ(control->GetFont().GetPointSize(), 8);
        EXPECT_TRUE(control->GetFont().IsFixedWidth());
    }
    // GetLabel keeps the ampersand that marks the mnemonic, so the expected texts contain it too.
    EXPECT_EQ(dynamic_cast<wxButton*>(Find(ID_LOAD_SCRIPT_BUTTON))->GetLabel(), "&Load from file");
    EXPECT_EQ(dynamic_cast<wxButton*>(Find(ID_SAVE_SCRIPT_BUTTON))->GetLabel(), "&Save to file");
    EXPECT_EQ(dynamic_cast<wxButton*>(Find(ID_RELOAD_SCRIPT_BUTTON))->GetLabel(),
              "&Reload above script");
    EXPECT_EQ(Find<wxButton>(ID_SEARCH_BUTTON)->GetLabel(), "Search");
    EXPECT_EQ(Find<wxCheckBox>(ID_CASE_INSENSITIVE_CHECK)->GetLabel(), "Case insensitive");
    EXPECT_FALSE(Find<wxCheckBox>(ID_CASE_INSENSITIVE_CHECK)->GetValue());
    // Without this style a Tab key would move the focus on instead of reaching the text;
    // TabInTheEditorInsertsATab types one to see the effect.
    EXPECT_TRUE(Find<wxTextCtrl>(ID_SCRIPT_TEXT)->HasFlag(wxTE_PROCESS_TAB));
    // A text control sends its Enter event only when it has this style.
    EXPECT_TRUE(Find<wxTextCtrl>(ID_SEARCH_TEXT)->HasFlag(wxTE_PROCESS_ENTER));
    // Copying works on several selected rows at once.
    EXPECT_FALSE(Find<RowListCtrl>(ID_LOG_LIST)->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_TRUE(Find<RowListCtrl>(ID_LOG_LIST)->HasFlag(wxLC_REPORT));
}

TEST_F(WindowLayoutTest, MenusAndTheirAccelerators) {
    wxMenuBar* menuBar = m_window->GetMenuBar();
    ASSERT_NE(menuBar, nullptr);
    ASSERT_EQ(menuBar->GetMenuCount(), 3u);
    EXPECT_EQ(menuBar->GetMenuLabel(0), "&File");
    EXPECT_EQ(menuBar->GetMenuLabel(1), "&Action");
    EXPECT_EQ(menuBar->GetMenuLabel(2), "&Help");
    // One expected command: the index of its menu, its identifier, its label without the
    // accelerator, and the accelerator's modifiers and key. A key of 0 means that the command must
    // have no accelerator; flags of 0 with a key mean the bare key, as for F5 or E.
    struct Item {
        int menu;
        int id;
        const char* text;
        int flags;
        int key;
    } items[] = {
        {0, ID_MENU_OPEN_LOG, "&Open log...", wxACCEL_CTRL, 'O'},
        {0, ID_MENU_OPEN_SCRIPT, "Open &script...", 0, 0},
        // The tools' commands, for the keyboard.
        {0, ID_TOOL_OPEN_LOG, "Open current log in gvim", 0, 0},
        {0, ID_TOOL_OPEN_SCRIPT, "Open current script in gvim", 0, 0},
        {0, ID_MENU_EXIT, "E&xit", wxACCEL_ALT, WXK_F4},
        {1, ID_MENU_CLEAR_LOG, "Clear log", wxACCEL_ALT, 'C'},
        {1, ID_MENU_COPY, "&Copy selected lines", wxACCEL_CTRL, 'C'},
        {1, ID_MENU_SELECT_ALL, "Select &all rows", wxACCEL_CTRL, 'A'},
        {1, ID_MENU_CUSTOM_FUNCTION, "Action 1", wxACCEL_ALT, '1'},
        {1, ID_TOOL_RELOAD_LOG, "&Reload log", 0, WXK_F5},
        {1, ID_TOOL_STOP_TAILING, "S&top tailing file", 0, 0},
        {1, ID_MENU_SOURCES, "Sources...", 0, 0},
        {1, ID_MENU_FIND, "&Find...", wxACCEL_CTRL, 'F'},
        {1, ID_MENU_FILTER, "F&ilter rows...", wxACCEL_CTRL, 'L'},
        {1, ID_MENU_GO_TO_ROW, "&Go to row...", wxACCEL_CTRL, 'G'},
        {1, ID_MENU_FOLLOW_END, "Go to last row and &follow", 0, WXK_END},
        {1, ID_MENU_NEXT_ERROR, "Next &error", 0, 'E'},
        {1, ID_MENU_PREVIOUS_ERROR, "Previous error", wxACCEL_SHIFT, 'E'},
        {1, ID_MENU_NEXT_WARNING, "Next &warning", 0, 'W'},
        {1, ID_MENU_PREVIOUS_WARNING, "Previous warning", wxACCEL_SHIFT, 'W'},
        {1, ID_MENU_NEXT_SEARCH_MATCH, "Next search &match", 0, WXK_F3},
        {1, ID_MENU_PREVIOUS_SEARCH_MATCH, "Previous search match", wxACCEL_SHIFT, WXK_F3},
        {1, ID_MENU_NEXT_FILTER_MATCH, "&Next filter match", wxACCEL_CTRL, WXK_F3},
        {1, ID_MENU_PREVIOUS_FILTER_MATCH, "Previous filter match", wxACCEL_CTRL | wxACCEL_SHIFT,
         WXK_F3},
        {2, ID_MENU_ABOUT, "&About", 0, 0},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.text);
        // The search starts at the expected menu rather than at the menu bar, so a command that
        // moved to another menu is reported as missing.
        wxMenuItem* menuItem = menuBar->GetMenu(item.menu)->FindItem(item.id);
        ASSERT_NE(menuItem, nullptr);
        // The full label may carry the accelerator after a tab: "E&xit\tAlt+F4" is cut to "E&xit".
        // A label without a tab is left whole.
        EXPECT_EQ(menuItem->GetItemLabel().BeforeFirst('\t'), item.text);
        EXPECT_EQ(menuItem->GetKind(), wxITEM_NORMAL);
        // GetAccel makes a new entry that the caller must delete, or gives null when there is
        // none; the unique_ptr takes it over.
        std::unique_ptr<wxAcceleratorEntry> accel(menuItem->GetAccel());
        if (!item.key) {
            EXPECT_EQ(accel, nullptr);
            continue;
        }
        ASSERT_NE(accel, nullptr);
        EXPECT_EQ(accel->GetFlags(), item.flags);
        EXPECT_EQ(accel->GetKeyCode(), item.key);
    }
    // Exit has Ctrl+Q beside Alt+F4.
    const auto& extra = menuBar->GetMenu(0)->FindItem(ID_MENU_EXIT)->GetExtraAccels();
    // Extra accelerators are kept apart from the one in the label, so the table's check through
    // GetAccel does not see them. The count is fatal because the entry is indexed next.
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(extra[0].GetKeyCode(), 'Q');
    // With the separators between the groups.
    EXPECT_EQ(menuBar->GetMenu(0)->GetMenuItemCount(), 7u);
    // The table lists 19 commands for this menu, which leaves 3 entries for separators; in the
    // File menu 5 commands out of 7 entries leave 2. A new command therefore needs a row in the
    // table and a higher count here.
    EXPECT_EQ(menuBar->GetMenu(1)->GetMenuItemCount(), 22u);
    // n and N, as in lnav, beside F3 and Shift+F3.
    for (const auto& [id, flags] : {std::pair{ID_MENU_NEXT_SEARCH_MATCH, wxACCEL_NORMAL},
                                    std::pair{ID_MENU_PREVIOUS_SEARCH_MATCH, wxACCEL_SHIFT}}) {
        const auto& keys = menuBar->GetMenu(1)->FindItem(id)->GetExtraAccels();
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].GetFlags(), flags);
        EXPECT_EQ(keys[0].GetKeyCode(), 'N');
    }
}

TEST_F(WindowLayoutTest, ToolBarsInOrder) {
    wxToolBar* toolBar = m_window->GetToolBar();
    ASSERT_NE(toolBar, nullptr);
    EXPECT_TRUE(toolBar->HasFlag(wxTB_VERTICAL));
    // A tool's place in this table is its expected position in the bar. The entry without a text
    // is the focus choice, a control embedded in the bar: it is hidden, yet it still counts as a
    // tool and takes position 6.
    const std::pair<int, const char*> tools[] = {
        {ID_TOOL_COLLAPSE_ALL, "Collapse all"},
        {ID_TOOL_COPY, "Copy selected lines"},
        {ID_TOOL_CLEAR_LOG, "Clear log"},
        {ID_TOOL_RELOAD_LOG, "Reload log"},
        {ID_TOOL_STOP_TAILING, "Stop tailing file"},
        {ID_TOOL_OPEN_LOG, "Open current log in gvim"},
        {ID_FOCUS_CHOICE, nullptr},
        {ID_TOOL_OPEN_SCRIPT, "Open current script in gvim"},
    };
    // Must hold before the loop, which asks the bar for a tool at every index of the table.
    ASSERT_EQ(toolBar->GetToolsCount(), std::size(tools));
    for (size_t i = 0; i < std::size(tools); ++i) {
        SCOPED_TRACE(i);
        const wxToolBarToolBase* tool = toolBar->GetToolByPos(int(i));
        EXPECT_EQ(tool->GetId(), tools[i].first);
        // The embedded control has no label, help or bitmap to compare, so only its nature is
        // checked.
        if (!tools[i].second) {
            EXPECT_TRUE(tool->IsControl());
            continue;
        }
        EXPECT_EQ(tool->GetLabel(), tools[i].second);
        EXPECT_EQ(tool->GetShortHelp(), tools[i].second);
        EXPECT_TRUE(tool->GetNormalBitmap().IsOk());
    }
    // Position 5 opens the log and has no long help, while position 7, which opens the script,
    // repeats its label there.
    EXPECT_EQ(toolBar->GetToolByPos(5)->GetLongHelp(), "");
    // The two editor tools look different.
    const wxImage logImage = toolBar->GetToolByPos(5)->GetNormalBitmap().ConvertToImage();
    const wxImage scriptImage = toolBar->GetToolByPos(7)->GetNormalBitmap().ConvertToImage();
    // Equal sizes are required first, so that a difference found below lies in the pixels and not
    // merely in the length of the data.
    ASSERT_EQ(logImage.GetSize(), scriptImage.GetSize());
    // Compares the raw pixels, three bytes each for red, green and blue: 16 by 16 pixels would
    // give 768 bytes. The length is passed explicitly because a zero byte, as in black, would
    // otherwise end the string.
    EXPECT_NE(std::string((const char*)logImage.GetData(),
                          size_t(logImage.GetWidth() * logImage.GetHeight() * 3)),
              std::string((const char*)scriptImage.GetData(),
                          size_t(scriptImage.GetWidth() * scriptImage.GetHeight() * 3)));
    EXPECT_EQ(toolBar->GetToolByPos(7)->GetLongHelp(), "Open current script in gvim");
    // The tool bars on the pages hold a single tool each. The one for the search results is
    // hidden, as HiddenAndDisabledControls checks, but it is still built in full.
    for (auto [bar, id, label] :
         {std::tuple{ID_MESSAGES_TOOLBAR, ID_TOOL_CLEAR_MESSAGES, "Clear messages"},
          std::tuple{ID_SEARCH_TOOLBAR, ID_TOOL_CLEAR_RESULTS, "Clear results"}}) {
        auto* pageBar = dynamic_cast<wxToolBar*>(Find(bar));
        ASSERT_NE(pageBar, nullptr);
        ASSERT_EQ(pageBar->GetToolsCount(), 1u);
        EXPECT_EQ(pageBar->GetToolByPos(0)->GetId(), id);
        EXPECT_EQ(pageBar->GetToolByPos(0)->GetLabel(), label);
    }
    EXPECT_EQ(Find<wxStatusBar>(ID_STATUS_BAR)->GetFieldsCount(), 4);
    wxRect fields[4];
    for (int i = 0; i < 4; ++i)
        Find<wxStatusBar>(ID_STATUS_BAR)->GetFieldRect(i, fields[i]);
    // Field 1 is compared with each of the other three and must be strictly wider; their widths
    // relative to one another are left open.
    for (int i : {0, 2, 3})
        EXPECT_GT(fields[1].width, fields[i].width) << "the notices' field the widest";
}

TEST_F(WindowLayoutTest, CompiledInImages) {
    // Name, width and height in pixels. The sizes differ from image to image, so each has its own
    // row.
    const std::tuple<const char*, int, int> images[] = {
        {"delete.xpm", 16, 15},     {"icon_collapse_all.xpm", 22, 22}, {"copy.xpm", 16, 15},
        {"redo.xpm", 16, 15},       {"action_stop.xpm", 16, 16},       {"vim.xpm", 16, 16},
        {"vim_script.xpm", 16, 16},
    };
    for (const auto& [name, width, height] : images) {
        SCOPED_TRACE(name);
        const wxBitmap bitmap = MainWindow::GetBitmapResource(name);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetWidth(), width);
        EXPECT_EQ(bitmap.GetHeight(), height);
    }
    // Names are matched with regard to case: "delete.xpm" is found above, "Delete.xpm" is not. An
    // unknown name gives an invalid bitmap, which callers can tell by IsOk.
    EXPECT_FALSE(MainWindow::GetBitmapResource("Delete.xpm").IsOk());
    EXPECT_FALSE(MainWindow::GetBitmapResource("unknown.xpm").IsOk());
    const wxIcon icon = MainWindow::GetIconResource("IDR_ICO_MAIN");
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 128);
    EXPECT_EQ(icon.GetHeight(), 128);
    EXPECT_FALSE(MainWindow::GetIconResource("other").IsOk());
}

namespace {

// Works out the expected placement with the program's own PlaceMainWindow from the size of the
// display in use, so the tests that compare against it do not depend on one screen size.
WindowPlacement PlacementOnThisDisplay() {
    int width = 0;
    int height = 0;
    wxDisplaySize(&width, &height);
    return PlaceMainWindow(width, height);
}

} // namespace

TEST_F(WindowLayoutTest, PlacedMaximisedWithTheGoldenRatioSizeAsItsRestoredOne) {
    const WindowPlacement placement = PlacementOnThisDisplay();
    EXPECT_TRUE(m_window->IsMaximized());
    EXPECT_TRUE(m_window->IsShown());
    // The division is in whole pixels: a client area 1025 wide puts the sash at 512. This has to
    // be read while the window is still maximised, as the client size changes below.
    EXPECT_EQ(m_window->GetSplitter()->GetSashPosition(), m_window->GetClientSize().x / 2);
    // The restored geometry is the golden-ratio size at the centre.
    m_window->Maximize(false);
    // A window manager may carry out the change of size later, so the test waits for it instead of
    // reading the size at once. On failure the size reached is printed.
    EXPECT_TRUE(WaitUntil(
        [&] { return m_window->GetSize() == wxSize(placement.width, placement.height); }, 3000))
        << m_window->GetSize().x << "x" << m_window->GetSize().y;
}

TEST_F(WindowLayoutTest, StatusFieldsShowTheirTextsWholeAtTheFirstSizeAndLongerOnesInATooltip) {
    // Without a window manager the window keeps its restored size: the default one.
    ASSERT_EQ(m_window->GetSize().x, PlacementOnThisDisplay().width);
    StatusFields& fields = m_window->GetStatusFields();
    wxStatusBar* bar = m_window->GetStatusBar();
    // A text for one field; `whole` says whether it must fit without an ellipsis. Fields appear
    // several times, each text replacing the one before.
    struct Case {
        StatusField field;
        const char* text;
        bool whole;
    } cases[] = {
        {kStateField, "Stopped monitoring.", true},
        {kStateField, "Initializing", true},
        {kPhaseField, "Cannot open /var/log/syslog: No such file or directory; trying again", true},
        {kPhaseField, "Action 1: the script has no getCustomFunc1()", true},
        {kReadSizeField, "reading block # 00002 of 500000 bytes", true},
        {kFollowField, "4925 of 5000 rows, paused (End follows)", true},
        {kFollowField, "120 rows, stopped", true},
        // Cut, with an ellipsis: the field's tooltip shows the whole text.
        {kPhaseField,
         "Cannot open /var/log/a-rather-long-folder-name/with/several/levels/service.log: No such "
         "file or directory; trying again",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Painted at once: an idle pass would show the window's own texts again.
        fields.Show(c.field, c.text);
        // Refresh only marks the bar as needing a repaint and Update carries it out now. The bar
        // decides while painting whether a text is cut, so IsEllipsized would give a stale answer
        // without both calls.
        bar->Refresh();
        bar->Update();
        EXPECT_EQ(bar->GetField(c.field).IsEllipsized(), !c.whole);
    }
    EXPECT_TRUE(bar->HasFlag(wxSTB_SHOW_TIPS)) << "a cut text is shown whole in a tooltip";
}

TEST_F(WindowLayoutTest, TabInTheEditorInsertsATab) {
    // Page 1 is "Script". It has to be in front before its editor can take the focus.
    Find<wxNotebook>(ID_VIEW_NOTEBOOK)->SetSelection(1);
    Find<wxTextCtrl>(ID_SCRIPT_TEXT)->SetValue("");
    Find<wxTextCtrl>(ID_SCRIPT_TEXT)->SetFocus();
    // Lets the page change and the focus settle, since simulated keys go to whatever window has
    // the focus when they arrive.
    RunIdlePasses(3);
    wxUIActionSimulator simulator;
    simulator.Char('a');
    // If Tab moved the focus instead, the b would land in another control and the editor would
    // stay at "a"; the comparison with "a\tb" catches that, and the focus is checked once more at
    // the end.
    simulator.Char(WXK_TAB);
    simulator.Char('b');
    EXPECT_TRUE(
        WaitUntil([&] { return Find<wxTextCtrl>(ID_SCRIPT_TEXT)->GetValue() == "a\tb"; }, 3000))
        << Find<wxTextCtrl>(ID_SCRIPT_TEXT)->GetValue().utf8_string();
    EXPECT_EQ(wxWindow::FindFocus(), Find<wxTextCtrl>(ID_SCRIPT_TEXT));
}

TEST(WindowLifetimeTest, PathLabelsReadStaticTextUntilMonitoringStarts) {
    TempDir dir;
    WriteFile(dir.File("app.log"), "");
    WriteFile(dir.File("quiet.js"), kQuietScript);
    MainWindow* window = OpenMainWindow(dir.File("app.log"), dir.File("quiet.js"));
    // Read straight after opening, with no idle passes between: once monitoring has started, the
    // labels show the paths.
    EXPECT_EQ(FindControl<wxStaticText>(window, ID_MONITORED_FILE_LABEL)->GetLabel(),
              "Static text");
    EXPECT_EQ(FindControl<wxStaticText>(window, ID_ACTIVE_SCRIPT_LABEL)->GetLabel(), "Static text");
    EXPECT_TRUE(WaitUntil([&] { return window->IsStarted(); }));
    EXPECT_EQ(FindControl<wxStaticText>(window, ID_MONITORED_FILE_LABEL)->GetLabel().utf8_string(),
              dir.File("app.log"));
    EXPECT_EQ(FindControl<wxStaticText>(window, ID_ACTIVE_SCRIPT_LABEL)->GetLabel().utf8_string(),
              dir.File("quiet.js"));
    CloseMainWindow(window);
}

TEST(WindowLifetimeTest, PathsThatAreNotUtf8AreFollowedAndShownWithReplacementCharacters) {
    TempDir dir;
    // Latin-1 names: bytes that are no UTF-8.
    const std::string log = dir.File("caf\xe9.log");
    // The hexadecimal escape ends at the dot, which is no hex digit. A letter from a to f straight
    // after it would be taken as part of the escape.
    const std::string script = dir.File("s\xe9.js");
    WriteFile(log, "");
    WriteFile(script, kQuietScript);
    MainWindow* window = OpenMainWindow(log, script);
    // Waits for both conditions, as a window that has started may still be initializing.
    EXPECT_TRUE(WaitUntil([&] { return window->IsStarted() && !window->IsInitializing(); }));
    // The path being followed keeps its original bytes; only the labels below are altered for
    // display.
    EXPECT_EQ(FollowedPath(*window), log);
    EXPECT_TRUE(IsFileOpen(*window));
    // The three bytes EF BF BD are U+FFFD in UTF-8, so the single byte E9 must become exactly one
    // replacement character.
    EXPECT_EQ(FindControl<wxStaticText>(window, ID_MONITORED_FILE_LABEL)->GetLabel().utf8_string(),
              dir.File("caf\xef\xbf\xbd.log"));
    EXPECT_EQ(FindControl<wxStaticText>(window, ID_ACTIVE_SCRIPT_LABEL)->GetLabel().utf8_string(),
              dir.File("s\xef\xbf\xbd.js"));
    CloseMainWindow(window);
}

TEST(WindowLifetimeTest, ClosingBeforeMonitoringStartedDestroysTheWindow) {
    TempDir dir;
    WriteFile(dir.File("app.log"), "");
    WriteFile(dir.File("quiet.js"), kQuietScript);
    MainWindow* window = OpenMainWindow(dir.File("app.log"), dir.File("quiet.js"));
    // No idle pass may come before this line. The checks make sure that the window is really
    // closed in the state the test is about, with no wake timer yet.
    EXPECT_FALSE(window->IsStarted());
    EXPECT_EQ(window->GetWakeTimer(), nullptr);
    window->Close(false);
    // Closing a frame only schedules its deletion, which wxWidgets carries out during idle
    // processing; without these passes the window would still exist.
    RunIdlePasses(2);
    EXPECT_EQ(g_mainWindow, nullptr);
}

namespace {

// Ends a window the way a user would, and says whether the window was destroyed.
class WindowClosingTest : public ::testing::TestWithParam<const char*> {};

} // namespace

// Runs once for each way listed in the instantiation below, each time with a new window and
// directory. A way that asked the user first would leave the window open, and the wait at the end
// would fail.
TEST_P(WindowClosingTest, EndsTheWindowWithoutAsking) {
    TempDir dir;
    WriteFile(dir.File("app.log"), "");
    WriteFile(dir.File("quiet.js"), kQuietScript);
    MainWindow* window = OpenMainWindow(dir.File("app.log"), dir.File("quiet.js"));
    RunIdlePasses(3);
    const std::string way = GetParam();
    if (way == "menu") {
        // Sends the command straight to the window, as the menu would, without going through the
        // keyboard or the menu bar.
        wxCommandEvent exit(wxEVT_MENU, ID_MENU_EXIT);
        window->ProcessWindowEvent(exit);
    } else if (way == "accelerator" || way == "Ctrl+Q") {
        // Simulated keys go to the active window, so the frame is raised and the log list given
        // the focus, followed by idle passes for both to take effect.
        window->Raise();
        FindControl<RowListCtrl>(window, ID_LOG_LIST)->SetFocus();
        RunIdlePasses(2);
        if (way == "accelerator")
            wxUIActionSimulator().Char(WXK_F4, wxMOD_ALT);
        else
            wxUIActionSimulator().Char('Q', wxMOD_CONTROL);
    } else {
        // False leaves the window free to refuse, as with a real close box, so a question or a
        // veto would show as a failure.
        window->Close(false); // the close box
    }
    EXPECT_TRUE(WaitUntil([] { return g_mainWindow == nullptr; }, 3000)) << way;
}

INSTANTIATE_TEST_SUITE_P(EveryWay, WindowClosingTest,
                         ::testing::Values("menu", "accelerator", "Ctrl+Q", "close box"),
                         [](const auto& testCase) {
                             // googletest accepts no spaces or plus signs in the names of
                             // parameterised tests. Other characters than letters and digits are
                             // dropped, so "Ctrl+Q" becomes "CtrlQ" and "close box" becomes
                             // "closebox"; the results must stay distinct.
                             std::string name = testCase.param;
                             // remove_if only moves the kept characters to the front and returns
                             // their new end; erase then cuts off the rest.
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char c) { return !std::isalnum(c); }),
                                        name.end());
                             return name;
                         });

TEST_F(WindowLayoutTest, ResizingTheFrameAsksForTheColumnsToBeFitted) {
    RunIdlePasses(3);
    // Opening the window may itself have asked for a fit. That request is worked off first, so
    // that a pending one seen later can only come from the events sent here.
    m_window->FitIfPending();
    ASSERT_FALSE(m_window->IsColumnFitPending());
    wxSizeEvent fromChild(wxSize(10, 10));
    fromChild.SetEventObject(Find<RowListCtrl>(ID_LOG_LIST));
    // The event is handled within this call and the flag read right after it. A size event that
    // names the list as its source must not ask for a fit; only the frame's own does, as the
    // second event shows.
    m_window->ProcessWindowEvent(fromChild);
    EXPECT_FALSE(m_window->IsColumnFitPending());
    wxSizeEvent fromFrame(wxSize(900, 600));
    fromFrame.SetEventObject(m_window);
    m_window->ProcessWindowEvent(fromFrame);
    EXPECT_TRUE(m_window->IsColumnFitPending());
}
