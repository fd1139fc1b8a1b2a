// The window's control tree: menus, header strip, splitter with the two notebooks, tool bars and
// status bar.
#include "res/images.h"
#include "ui/main_window.h"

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

namespace {

constexpr long kPanelStyle = wxTAB_TRAVERSAL | wxNO_BORDER;

// The fixed-width face of this machine for a face the window was designed with but the machine
// lacks: the first of the usual Linux ones that is installed, else whatever "Monospace" means.
wxString FixedWidthFace(const wxString& preferred) {
    for (const wxString& face :
         {preferred, wxString("DejaVu Sans Mono"), wxString("Liberation Mono"),
          wxString("Noto Sans Mono"), wxString("Nimbus Mono PS")})
        if (wxFontEnumerator::IsValidFacename(face))
            return face;
    return "Monospace";
}

wxFont MakeFont(const wxString& face, wxFontWeight weight) {
    return wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false, FixedWidthFace(face));
}

wxFont CaptionFont() {
    return MakeFont("Consolas", wxFONTWEIGHT_NORMAL);
}
wxFont ValueFont() {
    return MakeFont("Consolas", wxFONTWEIGHT_BOLD);
}
wxFont ListFont() {
    return MakeFont("Courier New", wxFONTWEIGHT_NORMAL);
}

wxCheckBox* MakeCheckBox(wxWindow* parent, wxWindowID id, const wxString& label) {
    auto* check = new wxCheckBox(parent, id, label, wxDefaultPosition, wxDefaultSize, 0);
    check->SetValue(false);
    return check;
}

wxTextCtrl* MakeHiddenField(wxWindow* parent, wxWindowID id, long style) {
    auto* field = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, style);
    field->Show(false);
    field->Enable(false);
    return field;
}

wxListCtrl* MakeHiddenList(wxWindow* parent, wxWindowID id, const wxSize& size) {
    auto* list = new wxListCtrl(parent, id, wxDefaultPosition, size, wxLC_REPORT);
    list->SetFont(ListFont());
    return list;
}

void AddTool(wxToolBar* toolBar, int id, const wxString& label, const wxString& image,
             const wxString& longHelp = wxString()) {
    toolBar->AddTool(id, label, MainWindow::GetBitmapResource(image), wxNullBitmap, wxITEM_NORMAL,
                     label, longHelp);
}

} // namespace

wxBitmap MainWindow::GetBitmapResource(const wxString& name) {
    return ToolImage(name);
}

wxIcon MainWindow::GetIconResource(const wxString& name) {
    // Linux executables carry no icon resources; the icon is compiled into the program.
    if (name == "IDR_ICO_MAIN")
        return AppIcon();
    return wxNullIcon;
}

void MainWindow::CreateControls() {
    auto* menuBar = new wxMenuBar(0);
    auto* fileMenu = new wxMenu;
    fileMenu->Append(ID_MENU_EXIT, _("E&xit\tALT+F4"), wxString(), wxITEM_NORMAL);
    menuBar->Append(fileMenu, _("&File"));
    auto* actionMenu = new wxMenu;
    actionMenu->Append(ID_MENU_CLEAR_LOG, _("Clear log\tALT+C"), wxString(), wxITEM_NORMAL);
    actionMenu->Append(ID_MENU_COPY, _("&Copy selected lines\tCTRL+C"), wxString(), wxITEM_NORMAL);
    actionMenu->Append(ID_MENU_CUSTOM_FUNCTION, _("Action 1\tALT+1"), wxString(), wxITEM_NORMAL);
    menuBar->Append(actionMenu, _("&Action"));
    auto* helpMenu = new wxMenu;
    helpMenu->Append(ID_MENU_ABOUT, _("&About"), wxString(), wxITEM_NORMAL);
    menuBar->Append(helpMenu, _("&Help"));
    SetMenuBar(menuBar);

    m_mainPanel = new wxPanel(this, ID_MAIN_PANEL, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    m_mainPanel->SetSizer(mainSizer);

    // Header strip.
    auto* header =
        new wxPanel(m_mainPanel, ID_HEADER_PANEL, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    header->SetBackgroundColour(wxColour(255, 255, 255));
    auto* headerSizer = new wxBoxSizer(wxHORIZONTAL);
    header->SetSizer(headerSizer);
    mainSizer->Add(header, 0, wxEXPAND | wxALL, 0);

    auto* fileCaption = new wxStaticText(header, wxID_STATIC, _("Monitoring file:"),
                                         wxDefaultPosition, wxDefaultSize, 0);
    fileCaption->SetFont(CaptionFont());
    fileCaption->SetForegroundColour(wxColour(0, 0, 0));
    headerSizer->Add(fileCaption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    m_monitoredFileLabel = new wxStaticText(header, ID_MONITORED_FILE_LABEL, _("Static text"),
                                            wxDefaultPosition, wxDefaultSize, 0);
    m_monitoredFileLabel->SetFont(ValueFont());
    headerSizer->Add(m_monitoredFileLabel, 1, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    auto* scriptCaption = new wxStaticText(header, wxID_STATIC, _("Active script:"),
                                           wxDefaultPosition, wxDefaultSize, 0);
    scriptCaption->SetFont(CaptionFont());
    scriptCaption->SetForegroundColour(wxColour(0, 0, 0));
    headerSizer->Add(scriptCaption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_activeScriptLabel = new wxStaticText(header, ID_ACTIVE_SCRIPT_LABEL, _("Static text"),
                                           wxDefaultPosition, wxDefaultSize, 0);
    m_activeScriptLabel->SetFont(ValueFont());
    headerSizer->Add(m_activeScriptLabel, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_matchSlLogCheck = MakeCheckBox(header, ID_MATCH_SL_LOG_CHECK, _("Match sl_log"));
    m_matchSlLogCheck->Show(false);
    headerSizer->Add(m_matchSlLogCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Fields for a connection the window does not make; StartMonitoring empties them.
    m_serverText = MakeHiddenField(header, ID_SERVER_TEXT, 0);
    headerSizer->Add(m_serverText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_userText = MakeHiddenField(header, ID_USER_TEXT, 0);
    headerSizer->Add(m_userText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_passwordText = MakeHiddenField(header, ID_PASSWORD_TEXT, wxTE_PASSWORD);
    headerSizer->Add(m_passwordText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_matchSqlCheck = MakeCheckBox(header, ID_MATCH_SQL_CHECK, _("Match SQL statements"));
    m_matchSqlCheck->Show(false);
    headerSizer->Add(m_matchSqlCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Body: the splitter between the view notebook and the message notebook.
    auto* bodySizer = new wxBoxSizer(wxHORIZONTAL);
    mainSizer->Add(bodySizer, 1, wxEXPAND | wxALL, 5);
    m_splitter = new wxSplitterWindow(m_mainPanel, ID_SPLITTER, wxDefaultPosition, wxSize(100, 100),
                                      wxSP_3D | wxNO_BORDER);
    m_splitter->SetMinimumPaneSize(0);

    auto* leftPane =
        new wxPanel(m_splitter, ID_LEFT_PANE, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    auto* leftSizer = new wxBoxSizer(wxVERTICAL);
    leftPane->SetSizer(leftSizer);
    m_viewNotebook =
        new wxNotebook(leftPane, ID_VIEW_NOTEBOOK, wxDefaultPosition, wxDefaultSize, 0);

    // Page "Colorview".
    m_logList = new RowListCtrl(m_viewNotebook, ID_LOG_LIST, wxSize(100, 100), wxLC_REPORT);
    m_logList->SetName("Colorview");
    m_logList->SetBackgroundColour(wxColour(0, 0, 0));
    m_logList->SetFont(ListFont());
    m_viewNotebook->AddPage(m_logList, _("Colorview"), false, -1);

    // Page "Script".
    auto* scriptPage =
        new wxPanel(m_viewNotebook, ID_SCRIPT_PANEL, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    auto* scriptSizer = new wxBoxSizer(wxVERTICAL);
    scriptPage->SetSizer(scriptSizer);
    m_scriptText = new wxTextCtrl(scriptPage, ID_SCRIPT_TEXT, wxString(), wxDefaultPosition,
                                  wxDefaultSize, wxTE_MULTILINE | wxTE_PROCESS_TAB | wxNO_BORDER);
    m_scriptText->SetForegroundColour(wxColour(255, 255, 0));
    m_scriptText->SetBackgroundColour(wxColour(0, 64, 128));
    m_scriptText->SetFont(CaptionFont());
    scriptSizer->Add(m_scriptText, 1, wxEXPAND | wxALL, 0);

    auto* buttonStrip = new wxPanel(scriptPage, ID_SCRIPT_BUTTON_STRIP, wxDefaultPosition,
                                    wxDefaultSize, kPanelStyle);
    auto* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    buttonStrip->SetSizer(buttonSizer);
    scriptSizer->Add(buttonStrip, 0, wxEXPAND | wxALL, 0);
    for (auto [id, label] : {std::pair{ID_LOAD_SCRIPT_BUTTON, _("&Load from file")},
                             std::pair{ID_SAVE_SCRIPT_BUTTON, _("&Save to file")},
                             std::pair{ID_RELOAD_SCRIPT_BUTTON, _("&Reload above script")}}) {
        auto* button = new wxButton(buttonStrip, id, label, wxDefaultPosition, wxDefaultSize, 0);
        buttonSizer->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    }

    m_treeCtrl = new wxTreeCtrl(scriptPage, ID_TREE, wxDefaultPosition, wxSize(100, 100),
                                wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS |
                                    wxTR_MULTIPLE | wxTR_ROW_LINES | wxTR_HIDE_ROOT);
    m_treeCtrl->SetName("Treeview");
    m_treeCtrl->SetFont(ListFont());
    m_treeCtrl->Show(false);
    scriptSizer->Add(m_treeCtrl, 1, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* sparePanel = new wxPanel(scriptPage, ID_SPARE_PANEL, wxDefaultPosition, wxDefaultSize,
                                   wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    sparePanel->Show(false);
    scriptSizer->Add(sparePanel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* listPanel = new wxPanel(scriptPage, ID_HIDDEN_LIST_PANEL, wxDefaultPosition,
                                  wxDefaultSize, kPanelStyle);
    auto* listPanelSizer = new wxBoxSizer(wxVERTICAL);
    listPanel->SetSizer(listPanelSizer);
    listPanel->Show(false);
    listPanel->Enable(false);
    scriptSizer->Add(listPanel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 0);
    m_outboundList = MakeHiddenList(listPanel, ID_OUTBOUND_LIST, wxDefaultSize);
    listPanelSizer->Add(m_outboundList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    m_inboundList = MakeHiddenList(listPanel, ID_INBOUND_LIST, wxSize(100, 100));
    listPanelSizer->Add(m_inboundList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    m_replayerLogList = MakeHiddenList(listPanel, ID_REPLAYER_LOG_LIST, wxSize(100, 100));
    listPanelSizer->Add(m_replayerLogList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    m_viewNotebook->AddPage(scriptPage, _("Script"), false, -1);

    // Page "Tab".
    m_htmlWindow =
        new wxHtmlWindow(m_viewNotebook, ID_HTML_WINDOW, wxDefaultPosition, wxSize(200, 150),
                         wxHW_SCROLLBAR_AUTO | wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL);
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
    m_sidenoteList = new RowListCtrl(combinedPage, ID_SIDENOTE_LIST, wxSize(100, 100), wxLC_REPORT);
    m_sidenoteList->SetFont(ListFont());
    combinedSizer->Add(m_sidenoteList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    innerNotebook->AddPage(combinedPage, _("Combined"), false, -1);
    innerSizer->Add(innerNotebook, 1, wxEXPAND | wxALL, 5);
    m_errorList = MakeHiddenList(messagesPage, ID_ERROR_LIST, wxSize(100, 120));
    m_errorList->Show(false);
    innerSizer->Add(m_errorList, 0, wxEXPAND | wxALL, 5);
    m_messageNotebook->AddPage(messagesPage, _("Messages"), false, -1);

    // Page "Custom search".
    m_searchPanel = new wxPanel(m_messageNotebook, ID_SEARCH_PANEL, wxDefaultPosition,
                                wxDefaultSize, kPanelStyle);
    auto* searchPageSizer = new wxBoxSizer(wxVERTICAL);
    m_searchPanel->SetSizer(searchPageSizer);
    auto* searchToolBar = new wxToolBar(m_searchPanel, ID_SEARCH_TOOLBAR, wxDefaultPosition,
                                        wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
    AddTool(searchToolBar, ID_TOOL_CLEAR_RESULTS, _("Clear results"), "delete.xpm");
    searchToolBar->Realize();
    searchToolBar->Show(false);
    searchPageSizer->Add(searchToolBar, 0, wxEXPAND | wxALL, 5);
    m_searchSizer = new wxBoxSizer(wxVERTICAL);
    searchPageSizer->Add(m_searchSizer, 1, wxEXPAND | wxALL, 0);

    auto* searchRow = new wxBoxSizer(wxHORIZONTAL);
    m_searchSizer->Add(searchRow, 0, wxEXPAND | wxALL, 0);
    auto* searchCaption = new wxStaticText(m_searchPanel, wxID_STATIC, _("Search text:"),
                                           wxDefaultPosition, wxDefaultSize, 0);
    searchRow->Add(searchCaption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_searchText = new wxTextCtrl(m_searchPanel, ID_SEARCH_TEXT, wxString(), wxDefaultPosition,
                                  wxDefaultSize, wxTE_PROCESS_ENTER);
    searchRow->Add(m_searchText, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* optionRow = new wxBoxSizer(wxHORIZONTAL);
    m_searchSizer->Add(optionRow, 0, wxALIGN_RIGHT | wxALL, 0);
    m_caseInsensitiveCheck =
        MakeCheckBox(m_searchPanel, ID_CASE_INSENSITIVE_CHECK, _("Case insensitive"));
    optionRow->Add(m_caseInsensitiveCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_searchButton = new wxButton(m_searchPanel, ID_SEARCH_BUTTON, _("Search"), wxDefaultPosition,
                                  wxDefaultSize, 0);
    optionRow->Add(m_searchButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_searchResultList =
        new RowListCtrl(m_searchPanel, ID_SEARCH_RESULT_LIST, wxDefaultSize, wxLC_REPORT);
    m_searchResultList->SetFont(ListFont());
    m_searchSizer->Add(m_searchResultList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    m_treeSearchResultList =
        new RowListCtrl(m_searchPanel, ID_TREE_SEARCH_RESULT_LIST, wxDefaultSize, wxLC_REPORT);
    m_treeSearchResultList->SetFont(ListFont());
    m_treeSearchResultList->Show(false);
    m_searchSizer->Add(m_treeSearchResultList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    m_messageNotebook->AddPage(m_searchPanel, _("Custom search"), false, -1);

    m_splitter->SplitVertically(leftPane, m_messageNotebook, 0);
    bodySizer->Add(m_splitter, 1, wxEXPAND | wxALL, 5);

    // Status bar with three equal fields.
    m_statusBar = new wxStatusBar(this, ID_STATUS_BAR, wxSTB_SIZEGRIP | wxNO_BORDER);
    m_statusBar->SetFieldsCount(3);
    SetStatusBar(m_statusBar);

    // Frame tool bar along the left edge.
    wxToolBar* toolBar = CreateToolBar(wxTB_FLAT | wxTB_VERTICAL, ID_FRAME_TOOLBAR, "toolbar");
    AddTool(toolBar, ID_TOOL_COLLAPSE_ALL, _("Collapse all"), "icon_collapse_all.xpm");
    AddTool(toolBar, ID_TOOL_COPY, _("Copy selected lines"), "copy.xpm");
    AddTool(toolBar, ID_TOOL_CLEAR_LOG, _("Clear log"), "delete.xpm");
    AddTool(toolBar, ID_TOOL_RELOAD_LOG, _("Reload log"), "redo.xpm");
    AddTool(toolBar, ID_TOOL_STOP_TAILING, _("Stop tailing file"), "action_stop.xpm");
    AddTool(toolBar, ID_TOOL_OPEN_LOG, _("Open current log in gvim"), "vim.xpm");
    m_focusChoice = new wxChoice(toolBar, ID_FOCUS_CHOICE, wxDefaultPosition, wxSize(250, -1));
    m_focusChoice->Append(_("*** select focus object ***"));
    m_focusChoice->SetStringSelection(_("*** select focus object ***"));
    m_focusChoice->Show(false);
    m_focusChoice->Enable(false);
    toolBar->AddControl(m_focusChoice);
    AddTool(toolBar, ID_TOOL_OPEN_SCRIPT, _("Open current script in gvim"), "vim.xpm",
            _("Open current script in gvim"));
    toolBar->Realize();
    SetToolBar(toolBar);

    AttachRowModels();
    InitScriptEngine();
}
