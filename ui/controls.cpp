// The window's control tree: menus, header strip, splitter with the two notebooks, tool bars and
// status bar.
#include "res/images.h"
#include "ui/filter_bar.h"
#include "ui/header_strip.h"
#include "ui/histogram_strip.h"
#include "ui/main_window.h"
#include "ui/overview_strip.h"
#include "ui/row_views.h"
#include "ui/script_page.h"
#include "ui/search_page.h"
#include "ui/status_fields.h"
#include "ui/tree_view.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/fontenum.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

namespace {

// With wxTAB_TRAVERSAL the Tab key moves the focus between a panel's children. The empty spare
// panel and the "Messages" page pass styles of their own instead.
constexpr long kPanelStyle = wxTAB_TRAVERSAL | wxNO_BORDER;
const wxColour kHeaderTextColour(0, 0, 0);

// The fixed-width face of this machine for a face the window was designed with but the machine
// lacks: the first of the usual Linux ones that is installed, else whatever "Monospace" means.
wxString FixedWidthFace(const wxString& preferred) {
    // The preferred face is tried first, so a machine that has it keeps the designed look. With
    // "Consolas" missing and, of the others, only "Liberation Mono" installed, the first two tests
    // fail and the third returns it.
    for (const wxString& face :
         {preferred, wxString("DejaVu Sans Mono"), wxString("Liberation Mono"),
          wxString("Noto Sans Mono"), wxString("Nimbus Mono PS")})
        if (wxFontEnumerator::IsValidFacename(face))
            return face;
    // Returned untested: this is the system's alias for a fixed-width font rather than the name of
    // an installed face, so it serves as the last resort.
    return "Monospace";
}

// The face goes through FixedWidthFace, so callers may name one that is not installed. The family
// is only a hint to the toolkit for when it cannot match the face. The size is 8 points for all
// fonts made here.
wxFont MakeFont(const wxString& face, wxFontWeight weight) {
    return wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false, FixedWidthFace(face));
}

// Also the font of the script editor, so a change here reaches more than the header strip.
wxFont CaptionFont() {
    return MakeFont("Consolas", wxFONTWEIGHT_NORMAL);
}
// The same face and size as CaptionFont; only the weight sets a value apart from the caption
// before it.
wxFont ValueFont() {
    return MakeFont("Consolas", wxFONTWEIGHT_BOLD);
}
// Where neither "Consolas" nor "Courier New" is installed, both end at the same substitute, and
// lists and captions share one face.
wxFont ListFont() {
    return MakeFont("Courier New", wxFONTWEIGHT_NORMAL);
}

// A text of the header strip, black on its white in every theme, added to its sizer.
wxStaticText* AddHeaderText(wxWindow* header, wxWindowID id, const wxString& text,
                            const wxFont& font, int proportion, int border) {
    // The header owns the label as its child window, so the returned pointer must not be deleted.
    auto* label = new wxStaticText(header, id, text, wxDefaultPosition, wxDefaultSize, 0);
    label->SetFont(font);
    label->SetForegroundColour(kHeaderTextColour);
    // The header must have its sizer before the first call: GetSizer() returns null until SetSizer
    // was called. A proportion of 0 keeps the text at its own width, 1 lets it take a share of the
    // spare width.
    header->GetSizer()->Add(label, proportion, wxALIGN_CENTER_VERTICAL | wxALL, border);
    return label;
}

// Makes the box unchecked but places it nowhere: the caller adds it to a sizer, and hides it if it
// is not to be seen.
wxCheckBox* MakeCheckBox(wxWindow* parent, wxWindowID id, const wxString& label) {
    auto* check = new wxCheckBox(parent, id, label, wxDefaultPosition, wxDefaultSize, 0);
    check->SetValue(false);
    return check;
}

// A sizer gives no room to a hidden window, so the field leaves no gap where it is added. Being
// disabled as well, it cannot take the keyboard focus.
wxTextCtrl* MakeHiddenField(wxWindow* parent, wxWindowID id, long style) {
    auto* field = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, style);
    field->Show(false);
    field->Enable(false);
    return field;
}

// The list itself is not hidden here: the caller hides it, or puts it into a hidden panel. It has
// no columns yet either.
wxListCtrl* MakeHiddenList(wxWindow* parent, wxWindowID id, const wxSize& size) {
    auto* list = new wxListCtrl(parent, id, wxDefaultPosition, size, wxLC_REPORT);
    list->SetFont(ListFont());
    return list;
}

// The label doubles as the tooltip, while longHelp is the text for the status bar. The null bitmap
// leaves the greyed picture of a disabled tool to the toolkit. The caller has to call Realize()
// once its last tool is added.
void AddTool(wxToolBar* toolBar, int id, const wxString& label, const wxString& image,
             const wxString& longHelp = wxString()) {
    toolBar->AddTool(id, label, MainWindow::GetBitmapResource(image), wxNullBitmap, wxITEM_NORMAL,
                     label, longHelp);
}

} // namespace

// Needs no window, which is why AddTool can call it from outside the class. Names are passed on
// unchanged, in the form the tool bars use, such as "delete.xpm".
wxBitmap MainWindow::GetBitmapResource(const wxString& name) {
    return ToolImage(name);
}

// Only the one name below is known; for any other the caller gets an icon whose IsOk() is false.
wxIcon MainWindow::GetIconResource(const wxString& name) {
    // Linux executables carry no icon resources; the icon is compiled into the program.
    if (name == "IDR_ICO_MAIN")
        return AppIcon();
    return wxNullIcon;
}

// Widgets come first, each after its parent, and the objects that work on them last, because those
// are handed finished widgets. The toolkit destroys child windows with their parents, so the plain
// pointers here are never deleted; the unique_ptr members own only the helper objects. Code that
// uses those members must not run before the end of this method.
void MainWindow::CreateControls() {
    auto* menuBar = new wxMenuBar(0);
    auto* fileMenu = new wxMenu;
    // The part after the tab is the shortcut: the toolkit shows it beside the entry and reacts to
    // it. The '&' marks the letter that picks the entry in the open menu.
    fileMenu->Append(ID_MENU_OPEN_LOG, _("&Open log...\tCTRL+O"));
    fileMenu->Append(ID_MENU_OPEN_SCRIPT, _("Open &script..."));
    fileMenu->AppendSeparator();
    // The tools' own commands, so that the keyboard reaches them too.
    fileMenu->Append(ID_TOOL_OPEN_LOG, _("Open current log in gvim"));
    fileMenu->Append(ID_TOOL_OPEN_SCRIPT, _("Open current script in gvim"));
    fileMenu->AppendSeparator();
    wxMenuItem* exitItem =
        fileMenu->Append(ID_MENU_EXIT, _("E&xit\tALT+F4"), wxString(), wxITEM_NORMAL);
    // A label can hold only one shortcut, here Alt+F4. Ctrl+Q is added as a second one with the
    // same id, so both keys send the same command.
    exitItem->AddExtraAccel(wxAcceleratorEntry(wxACCEL_CTRL, 'Q', ID_MENU_EXIT));
    menuBar->Append(fileMenu, _("&File"));
    auto* actionMenu = new wxMenu;
    actionMenu->Append(ID_MENU_CLEAR_LOG, _("Clear log\tALT+C"), wxString(), wxITEM_NORMAL);
    actionMenu->Append(ID_MENU_COPY, _("&Copy selected lines\tCTRL+C"), wxString(), wxITEM_NORMAL);
    actionMenu->Append(ID_MENU_SELECT_ALL, _("Select &all rows\tCTRL+A"));
    actionMenu->Append(ID_MENU_CUSTOM_FUNCTION, _("Action 1\tALT+1"), wxString(), wxITEM_NORMAL);
    actionMenu->AppendSeparator();
    // This entry and the next use the ids of the frame's tool bar buttons, so one handler serves
    // the menu, the shortcut and the button.
    actionMenu->Append(ID_TOOL_RELOAD_LOG, _("&Reload log\tF5"));
    actionMenu->Append(ID_TOOL_STOP_TAILING, _("S&top tailing file"));
    actionMenu->Append(ID_MENU_SOURCES, _("Sources..."));
    actionMenu->AppendSeparator();
    actionMenu->Append(ID_MENU_FIND, _("&Find...\tCTRL+F"));
    actionMenu->Append(ID_MENU_FILTER, _("F&ilter rows...\tCTRL+L"));
    actionMenu->Append(ID_MENU_GO_TO_ROW, _("&Go to row...\tCTRL+G"));
    actionMenu->Append(ID_MENU_FOLLOW_END, _("Go to last row and &follow\tEND"));
    actionMenu->AppendSeparator();
    // Plain letters, as log viewers use them: a text field keeps them, as it keeps End, and the log
    // list takes them from its search for a row by its first letter.
    actionMenu->Append(ID_MENU_NEXT_ERROR, _("Next &error\tE"));
    actionMenu->Append(ID_MENU_PREVIOUS_ERROR, _("Previous error\tSHIFT+E"));
    actionMenu->Append(ID_MENU_NEXT_WARNING, _("Next &warning\tW"));
    actionMenu->Append(ID_MENU_PREVIOUS_WARNING, _("Previous warning\tSHIFT+W"));
    // Two keys for one command again: F3 from the label and a plain N as the extra one. The entry
    // below pairs them in the same way with Shift.
    actionMenu->Append(ID_MENU_NEXT_SEARCH_MATCH, _("Next search &match\tF3"))
        ->AddExtraAccel(wxAcceleratorEntry(wxACCEL_NORMAL, 'N', ID_MENU_NEXT_SEARCH_MATCH));
    actionMenu->Append(ID_MENU_PREVIOUS_SEARCH_MATCH, _("Previous search match\tSHIFT+F3"))
        ->AddExtraAccel(wxAcceleratorEntry(wxACCEL_SHIFT, 'N', ID_MENU_PREVIOUS_SEARCH_MATCH));
    actionMenu->Append(ID_MENU_NEXT_FILTER_MATCH, _("&Next filter match\tCTRL+F3"));
    actionMenu->Append(ID_MENU_PREVIOUS_FILTER_MATCH, _("Previous filter match\tCTRL+SHIFT+F3"));
    menuBar->Append(actionMenu, _("&Action"));
    auto* helpMenu = new wxMenu;
    helpMenu->Append(ID_MENU_ABOUT, _("&About"), wxString(), wxITEM_NORMAL);
    menuBar->Append(helpMenu, _("&Help"));
    SetMenuBar(menuBar);
    // Comes after the last entry is appended, so that the bar it receives already holds the letter
    // shortcuts: E, W and N, and the same with Shift.
    MapLetterCommands(*menuBar);

    // Apart from its menu, tool and status bars the frame has just this one child, and a frame
    // stretches a single child over its whole client area. A second direct child would end that,
    // so new controls belong inside this panel.
    auto* mainPanel =
        new wxPanel(this, ID_MAIN_PANEL, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    // Stacks the header strip, which keeps its height (proportion 0), over the body, which takes
    // all the rest (proportion 1).
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    mainPanel->SetSizer(mainSizer);

    // Header strip.
    auto* header =
        new wxPanel(mainPanel, ID_HEADER_PANEL, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    // The strip is white in every theme, so its texts are black in every theme: a dark theme's
    // light text would vanish on it.
    header->SetBackgroundColour(wxColour(255, 255, 255));
    // Set before the first text is made, since AddHeaderText adds each text to the header's sizer.
    auto* headerSizer = new wxBoxSizer(wxHORIZONTAL);
    header->SetSizer(headerSizer);
    mainSizer->Add(header, 0, wxEXPAND | wxALL, 0);

    AddHeaderText(header, wxID_STATIC, _("Monitoring file:"), CaptionFont(), 0, 10);
    // The text is a placeholder; the label goes to HeaderStrip at the end. Both value labels have
    // proportion 1 and the captions 0, so the two values share the width the captions leave.
    auto* monitoredFileLabel =
        AddHeaderText(header, ID_MONITORED_FILE_LABEL, _("Static text"), ValueFont(), 1, 10);
    AddHeaderText(header, wxID_STATIC, _("Active script:"), CaptionFont(), 0, 5);
    auto* activeScriptLabel =
        AddHeaderText(header, ID_ACTIVE_SCRIPT_LABEL, _("Static text"), ValueFont(), 1, 5);

    // Hidden at once, so it takes no room in the strip. No helper object receives it: other code
    // can reach it only through its id or its parent.
    auto* matchSlLogCheck = MakeCheckBox(header, ID_MATCH_SL_LOG_CHECK, _("Match sl_log"));
    matchSlLogCheck->Show(false);
    headerSizer->Add(matchSlLogCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Fields for a connection the window does not make; StartMonitoring empties them.
    auto* serverText = MakeHiddenField(header, ID_SERVER_TEXT, 0);
    headerSizer->Add(serverText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* userText = MakeHiddenField(header, ID_USER_TEXT, 0);
    headerSizer->Add(userText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // wxTE_PASSWORD makes the field show placeholder characters instead of what it holds.
    auto* passwordText = MakeHiddenField(header, ID_PASSWORD_TEXT, wxTE_PASSWORD);
    headerSizer->Add(passwordText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* matchSqlCheck = MakeCheckBox(header, ID_MATCH_SQL_CHECK, _("Match SQL statements"));
    matchSqlCheck->Show(false);
    headerSizer->Add(matchSqlCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Body: the splitter between the view notebook and the message notebook.
    auto* bodySizer = new wxBoxSizer(wxHORIZONTAL);
    mainSizer->Add(bodySizer, 1, wxEXPAND | wxALL, 5);
    m_splitter = new wxSplitterWindow(mainPanel, ID_SPLITTER, wxDefaultPosition, wxSize(100, 100),
                                      wxSP_3D | wxNO_BORDER);
    // With a minimum of 0 the user may drag the sash right to an edge, which closes the pane
    // there, so code must not count on both panes being visible.
    m_splitter->SetMinimumPaneSize(0);
    // A resize of the window shares the change between the panes: the sash stays at the middle,
    // as the fit that follows a resize puts it, rather than leave the right pane too narrow for
    // its tabs and check boxes (when a maximised window is restored) until that fit.
    m_splitter->SetSashGravity(0.5);

    // A child of the splitter, as SplitVertically demands of both panes; the message notebook is
    // the other one.
    auto* leftPane =
        new wxPanel(m_splitter, ID_LEFT_PANE, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    auto* leftSizer = new wxBoxSizer(wxVERTICAL);
    leftPane->SetSizer(leftSizer);
    // The log filter, above the view notebook: the text on a row of its own, so that it keeps
    // its width in a narrow pane, and its options below it, as on the search page.
    auto* filterRow = new wxBoxSizer(wxHORIZONTAL);
    leftSizer->Add(filterRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    auto* filterCaption =
        new wxStaticText(leftPane, wxID_STATIC, _("Filter:"), wxDefaultPosition, wxDefaultSize, 0);
    filterRow->Add(filterCaption, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    auto* filterText =
        new wxTextCtrl(leftPane, ID_FILTER_TEXT, wxString(), wxDefaultPosition, wxDefaultSize, 0);
    filterText->SetHint(_("show only the rows that contain this text (Ctrl+L)"));
    filterRow->Add(filterText, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    // Key events do not climb to parent windows as command events do, so the frame would not see
    // them: the handler has to be bound to the field itself.
    filterText->Bind(wxEVT_KEY_DOWN, &MainWindow::OnFilterFieldKey, this);
    auto* filterOptionRow = new wxBoxSizer(wxHORIZONTAL);
    leftSizer->Add(filterOptionRow, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 5);
    // All three options start off: the filter begins as plain, case-sensitive text whose matching
    // rows are the ones shown.
    auto* filterCaseCheck = MakeCheckBox(leftPane, ID_FILTER_CASE_CHECK, _("Case insensitive"));
    auto* filterRegexCheck = MakeCheckBox(leftPane, ID_FILTER_REGEX_CHECK, _("Regular expression"));
    auto* filterInvertCheck = MakeCheckBox(leftPane, ID_FILTER_INVERT_CHECK, _("Invert"));
    filterInvertCheck->SetToolTip(_("Hide the matching rows and show the others"));
    for (wxCheckBox* check : {filterCaseCheck, filterRegexCheck, filterInvertCheck})
        filterOptionRow->Add(check, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    // The rows over time, between the filter and the views: a click goes to a bar's first row.
    m_histogramStrip = new HistogramStrip(leftPane, ID_HISTOGRAM_STRIP, m_histogram,
                                          [this](long row) { GoToRow(row); });
    // Proportion 0 keeps the strip at its own height, and the notebook below gets what is left.
    // The order of the calls on leftSizer is the order on screen: text, options, strip, notebook.
    leftSizer->Add(m_histogramStrip, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    m_viewNotebook =
        new wxNotebook(leftPane, ID_VIEW_NOTEBOOK, wxDefaultPosition, wxDefaultSize, 0);

    // Page "Colorview": the log list, and the overview strip beside its scroll bar (made below,
    // once the views it reads exist).
    auto* logPage =
        new wxPanel(m_viewNotebook, ID_LOG_PAGE, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    // Horizontal, so that the overview strip, added as the last step of the layout, lands to the
    // right of the list.
    auto* logPageSizer = new wxBoxSizer(wxHORIZONTAL);
    logPage->SetSizer(logPageSizer);
    auto* logList = new RowListCtrl(logPage, ID_LOG_LIST, wxSize(100, 100), wxLC_REPORT);
    logList->SetName("Colorview");
    logList->SetBackgroundColour(wxColour(0, 0, 0));
    logList->SetFont(ListFont());
    // The list's best width is its column's (900 pixels): as the page's least width it would
    // make the notebook wider than its pane and cut off the scroll bar and the strip.
    logList->SetMinSize(wxSize(100, 100));
    logPageSizer->Add(logList, 1, wxEXPAND);
    // Adding a first page can already make it the current one. OnViewPageChanged uses
    // m_searchPage, which does not exist until the end of this method, so its test of m_started
    // has to stay in front of that use.
    m_viewNotebook->AddPage(logPage, _("Colorview"), false, -1);
    // Bound to the list because key events do not reach the frame by themselves. A handler bound
    // this way runs before the list's own handling of the key.
    logList->Bind(wxEVT_CHAR, &MainWindow::OnLogListChar, this);

    // Page "Script".
    auto* scriptPage =
        new wxPanel(m_viewNotebook, ID_SCRIPT_PANEL, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    // Holds five things one below the other: editor, buttons, tree, spare panel and list panel.
    // The last three are hidden and take no room, so the editor gets all the height above the
    // buttons.
    auto* scriptSizer = new wxBoxSizer(wxVERTICAL);
    scriptPage->SetSizer(scriptSizer);
    // wxTE_PROCESS_TAB lets Tab type a tab into the script instead of moving the focus to the next
    // control.
    auto* scriptText =
        new wxTextCtrl(scriptPage, ID_SCRIPT_TEXT, wxString(), wxDefaultPosition, wxDefaultSize,
                       wxTE_MULTILINE | wxTE_PROCESS_TAB | wxNO_BORDER);
    // Text and background are both set, so that a theme's own colour for one of them cannot clash
    // with the other.
    scriptText->SetForegroundColour(wxColour(255, 255, 0));
    scriptText->SetBackgroundColour(wxColour(0, 64, 128));
    scriptText->SetFont(CaptionFont());
    scriptSizer->Add(scriptText, 1, wxEXPAND | wxALL, 0);

    auto* buttonStrip = new wxPanel(scriptPage, ID_SCRIPT_BUTTON_STRIP, wxDefaultPosition,
                                    wxDefaultSize, kPanelStyle);
    auto* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    buttonStrip->SetSizer(buttonSizer);
    scriptSizer->Add(buttonStrip, 0, wxEXPAND | wxALL, 0);
    // The pairs must all deduce to the same type, so a further button needs an id of the same type
    // as these. Their order is the order from left to right.
    for (auto [id, label] : {std::pair{ID_LOAD_SCRIPT_BUTTON, _("&Load from file")},
                             std::pair{ID_SAVE_SCRIPT_BUTTON, _("&Save to file")},
                             std::pair{ID_RELOAD_SCRIPT_BUTTON, _("&Reload above script")}}) {
        auto* button = new wxButton(buttonStrip, id, label, wxDefaultPosition, wxDefaultSize, 0);
        buttonSizer->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    }

    // wxTR_HIDE_ROOT keeps the root item out of sight, so its children look like the top level,
    // and wxTR_LINES_AT_ROOT draws lines and buttons for them too. wxTR_MULTIPLE lets several
    // items be selected at once.
    auto* treeCtrl = new wxTreeCtrl(scriptPage, ID_TREE, wxDefaultPosition, wxSize(100, 100),
                                    wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS |
                                        wxTR_MULTIPLE | wxTR_ROW_LINES | wxTR_HIDE_ROOT);
    treeCtrl->SetName("Treeview");
    treeCtrl->SetFont(ListFont());
    // Tree and editor both have proportion 1: shown together they would share the height equally.
    treeCtrl->Show(false);
    scriptSizer->Add(treeCtrl, 1, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* sparePanel = new wxPanel(scriptPage, ID_SPARE_PANEL, wxDefaultPosition, wxDefaultSize,
                                   wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    sparePanel->Show(false);
    scriptSizer->Add(sparePanel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* listPanel = new wxPanel(scriptPage, ID_HIDDEN_LIST_PANEL, wxDefaultPosition,
                                  wxDefaultSize, kPanelStyle);
    auto* listPanelSizer = new wxBoxSizer(wxVERTICAL);
    listPanel->SetSizer(listPanelSizer);
    // Hiding and disabling the panel covers the three lists inside it, which are not hidden one by
    // one. Showing the panel would therefore show them all.
    listPanel->Show(false);
    listPanel->Enable(false);
    scriptSizer->Add(listPanel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 0);
    auto* outboundList = MakeHiddenList(listPanel, ID_OUTBOUND_LIST, wxDefaultSize);
    listPanelSizer->Add(outboundList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    auto* inboundList = MakeHiddenList(listPanel, ID_INBOUND_LIST, wxSize(100, 100));
    listPanelSizer->Add(inboundList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    auto* replayerLogList = MakeHiddenList(listPanel, ID_REPLAYER_LOG_LIST, wxSize(100, 100));
    listPanelSizer->Add(replayerLogList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    m_viewNotebook->AddPage(scriptPage, _("Script"), false, -1);

    // Page "Tab".
    m_htmlWindow =
        new wxHtmlWindow(m_viewNotebook, ID_HTML_WINDOW, wxDefaultPosition, wxSize(200, 150),
                         wxHW_SCROLLBAR_AUTO | wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL);
    // The HTML window is itself the page, with no panel around it. OnCustomFunction relies on
    // that: it looks the page up with FindPage(m_htmlWindow), which knows only direct pages.
    m_viewNotebook->AddPage(m_htmlWindow, _("Tab"), false, -1);
    leftSizer->Add(m_viewNotebook, 1, wxEXPAND | wxALL, 5);

    // Right pane.
    m_messageNotebook =
        new wxNotebook(m_splitter, ID_MESSAGE_NOTEBOOK, wxDefaultPosition, wxDefaultSize, 0);

    // Page "Messages".
    auto* messagesPage = new wxPanel(m_messageNotebook, ID_MESSAGES_PANEL, wxDefaultPosition,
                                     wxDefaultSize, wxTAB_TRAVERSAL);
    auto* messagesSizer = new wxBoxSizer(wxVERTICAL);
    messagesPage->SetSizer(messagesSizer);
    auto* messagesToolBar = new wxToolBar(messagesPage, ID_MESSAGES_TOOLBAR, wxDefaultPosition,
                                          wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
    AddTool(messagesToolBar, ID_TOOL_CLEAR_MESSAGES, _("Clear messages"), "delete.xpm");
    // Tools added before this call are laid out by it; one added later would need another call. A
    // click reaches the frame although the bar sits deep in the notebook, since command events
    // climb from parent to parent.
    messagesToolBar->Realize();
    messagesSizer->Add(messagesToolBar, 0, wxEXPAND | wxALL, 5);
    auto* innerSizer = new wxBoxSizer(wxVERTICAL);
    messagesSizer->Add(innerSizer, 1, wxEXPAND | wxALL, 0);
    auto* innerNotebook =
        new wxNotebook(messagesPage, ID_INNER_NOTEBOOK, wxDefaultPosition, wxDefaultSize, 0);
    auto* combinedPage = new wxPanel(innerNotebook, ID_COMBINED_PANEL, wxDefaultPosition,
                                     wxDefaultSize, kPanelStyle);
    auto* combinedSizer = new wxBoxSizer(wxVERTICAL);
    combinedPage->SetSizer(combinedSizer);
    auto* sidenoteList =
        new RowListCtrl(combinedPage, ID_SIDENOTE_LIST, wxSize(100, 100), wxLC_REPORT);
    sidenoteList->SetFont(ListFont());
    combinedSizer->Add(sidenoteList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    innerNotebook->AddPage(combinedPage, _("Combined"), false, -1);
    innerSizer->Add(innerNotebook, 1, wxEXPAND | wxALL, 5);
    auto* errorList = MakeHiddenList(messagesPage, ID_ERROR_LIST, wxSize(100, 120));
    // Needed here because this list sits directly on a visible page: unlike the other three it has
    // no hidden panel around it.
    errorList->Show(false);
    innerSizer->Add(errorList, 0, wxEXPAND | wxALL, 5);
    m_messageNotebook->AddPage(messagesPage, _("Messages"), false, -1);

    // Page "Custom search".
    auto* searchPanel = new wxPanel(m_messageNotebook, ID_SEARCH_PANEL, wxDefaultPosition,
                                    wxDefaultSize, kPanelStyle);
    auto* searchPageSizer = new wxBoxSizer(wxVERTICAL);
    searchPanel->SetSizer(searchPageSizer);
    auto* searchToolBar = new wxToolBar(searchPanel, ID_SEARCH_TOOLBAR, wxDefaultPosition,
                                        wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
    AddTool(searchToolBar, ID_TOOL_CLEAR_RESULTS, _("Clear results"), "delete.xpm");
    searchToolBar->Realize();
    // The bar is complete but hidden, so the search row is the first thing on the page.
    searchToolBar->Show(false);
    searchPageSizer->Add(searchToolBar, 0, wxEXPAND | wxALL, 5);
    // Kept apart from the page's outer sizer because SearchPage receives it, together with the
    // panel and both result lists.
    auto* searchSizer = new wxBoxSizer(wxVERTICAL);
    searchPageSizer->Add(searchSizer, 1, wxEXPAND | wxALL, 0);

    auto* searchRow = new wxBoxSizer(wxHORIZONTAL);
    searchSizer->Add(searchRow, 0, wxEXPAND | wxALL, 0);
    auto* searchCaption = new wxStaticText(searchPanel, wxID_STATIC, _("Search text:"),
                                           wxDefaultPosition, wxDefaultSize, 0);
    searchRow->Add(searchCaption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // wxTE_PROCESS_ENTER makes Enter send a text-enter event from this field; without it the
    // toolkit would treat the key as ordinary dialog navigation.
    auto* searchText = new wxTextCtrl(searchPanel, ID_SEARCH_TEXT, wxString(), wxDefaultPosition,
                                      wxDefaultSize, wxTE_PROCESS_ENTER);
    searchRow->Add(searchText, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* optionRow = new wxBoxSizer(wxHORIZONTAL);
    searchSizer->Add(optionRow, 0, wxALIGN_RIGHT | wxALL, 0);
    auto* caseInsensitiveCheck =
        MakeCheckBox(searchPanel, ID_CASE_INSENSITIVE_CHECK, _("Case insensitive"));
    optionRow->Add(caseInsensitiveCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* regexCheck = MakeCheckBox(searchPanel, ID_REGEX_CHECK, _("Regular expression"));
    optionRow->Add(regexCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* searchButton = new wxButton(searchPanel, ID_SEARCH_BUTTON, _("Search"), wxDefaultPosition,
                                      wxDefaultSize, 0);
    optionRow->Add(searchButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Created without columns, like the other lists here; ResetViews is what supplies them.
    auto* searchResultList =
        new RowListCtrl(searchPanel, ID_SEARCH_RESULT_LIST, wxDefaultSize, wxLC_REPORT);
    searchResultList->SetFont(ListFont());
    searchSizer->Add(searchResultList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    auto* treeSearchResultList =
        new RowListCtrl(searchPanel, ID_TREE_SEARCH_RESULT_LIST, wxDefaultSize, wxLC_REPORT);
    treeSearchResultList->SetFont(ListFont());
    // Just one of the two result lists is visible at the start, the one for log rows. Both have
    // proportion 1 in the same sizer, so the visible one fills the space by itself.
    treeSearchResultList->Show(false);
    searchSizer->Add(treeSearchResultList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    m_messageNotebook->AddPage(searchPanel, _("Custom search"), false, -1);

    // A sash position of 0 does not mean the left edge: it asks the toolkit for the middle, so the
    // panes start at equal widths.
    m_splitter->SplitVertically(leftPane, m_messageNotebook, 0);
    bodySizer->Add(m_splitter, 1, wxEXPAND | wxALL, 5);

    // The status bar: StatusFields sets its fields.
    auto* statusBar = new wxStatusBar(this, ID_STATUS_BAR, wxSTB_DEFAULT_STYLE | wxNO_BORDER);
    SetStatusBar(statusBar);

    // Frame tool bar along the left edge.
    wxToolBar* toolBar = CreateToolBar(wxTB_FLAT | wxTB_VERTICAL, ID_FRAME_TOOLBAR, "toolbar");
    // The bar is vertical, so tools appear from top to bottom in the order they are added.
    AddTool(toolBar, ID_TOOL_COLLAPSE_ALL, _("Collapse all"), "icon_collapse_all.xpm");
    AddTool(toolBar, ID_TOOL_COPY, _("Copy selected lines"), "copy.xpm");
    AddTool(toolBar, ID_TOOL_CLEAR_LOG, _("Clear log"), "delete.xpm");
    AddTool(toolBar, ID_TOOL_RELOAD_LOG, _("Reload log"), "redo.xpm");
    AddTool(toolBar, ID_TOOL_STOP_TAILING, _("Stop tailing file"), "action_stop.xpm");
    AddTool(toolBar, ID_TOOL_OPEN_LOG, _("Open current log in gvim"), "vim.xpm");
    // Its parent must be the tool bar, or AddControl could not take it. The width is fixed at 250
    // pixels; -1 leaves the height to the toolkit.
    auto* focusChoice = new wxChoice(toolBar, ID_FOCUS_CHOICE, wxDefaultPosition, wxSize(250, -1));
    focusChoice->Append(_("*** select focus object ***"));
    // Selects by text, so the entry must already be in the list and the two strings must be
    // identical, also in a translation.
    focusChoice->SetStringSelection(_("*** select focus object ***"));
    focusChoice->Show(false);
    focusChoice->Enable(false);
    toolBar->AddControl(focusChoice);
    AddTool(toolBar, ID_TOOL_OPEN_SCRIPT, _("Open current script in gvim"), "vim_script.xpm",
            _("Open current script in gvim"));
    // Comes after the last tool and the choice, which it lays out together.
    toolBar->Realize();
    SetToolBar(toolBar);

    // From here on the widgets are handed to the objects that work on them. The three text fields
    // have one type, so a swapped order would compile and fill the wrong field.
    m_header = std::make_unique<HeaderStrip>(monitoredFileLabel, activeScriptLabel, serverText,
                                             userText, passwordText);
    // All four lists have the same type: only their order tells them apart, and the compiler
    // cannot notice a mix-up.
    m_hiddenLists =
        std::make_unique<HiddenLists>(outboundList, inboundList, replayerLogList, errorList);
    // The log view, the side-note view and the search page all get the same m_rows, so they refer
    // to one set of rows; EmptyRowLists empties the lists before it clears those rows.
    m_logView = std::make_unique<LogView>(logList, m_rows);
    m_sidenoteView = std::make_unique<SidenoteView>(sidenoteList, m_rows);
    m_scriptPage = std::make_unique<ScriptPage>(scriptText, m_scriptPath);
    // Gets the choice as well as the tree, which is why OnFocusObjectSelected can simply pass the
    // event on to it.
    m_treeView = std::make_unique<TreeView>(treeCtrl, focusChoice);
    // The members are filled by position. The two check boxes share a type, as do the two lists:
    // case comes before regex, the log results before the tree results.
    m_searchPage = std::make_unique<SearchPage>(
        SearchControls{searchPanel, searchSizer, searchText, caseInsensitiveCheck, regexCheck,
                       searchResultList, treeSearchResultList},
        m_rows);
    // Filled by position too, with three check boxes in the order case, regular expression,
    // invert.
    m_filterBar = std::make_unique<FilterBar>(
        FilterControls{filterText, filterCaseCheck, filterRegexCheck, filterInvertCheck});
    m_statusFields = std::make_unique<StatusFields>(statusBar);
    // Made this late because *m_logView and *m_searchPage must already point to objects when they
    // are passed on. A click calls GoToRow with the row, as in the histogram strip.
    m_overviewStrip = new OverviewStrip(logPage, ID_OVERVIEW_STRIP, m_rows, m_overview, *m_logView,
                                        *m_searchPage, [this](long row) { GoToRow(row); });
    // Added after the list, hence to its right. Proportion 0 keeps the strip's own width while
    // wxEXPAND gives it the full height.
    logPageSizer->Add(m_overviewStrip, 0, wxEXPAND);
    // Stays last, so that the views, the search page and the status fields all exist when the
    // script engine is set up.
    InitScriptEngine();
}
