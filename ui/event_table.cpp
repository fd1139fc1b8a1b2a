// Every event the program reacts to, routed to its handler. The wake-up timer has no route: its
// ticks only keep idle events coming.
#include "ui/main_window.h"

#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/timer.h>

// clang-format off
wxBEGIN_EVENT_TABLE(MainWindow, wxFrame)
    EVT_CLOSE(MainWindow::OnCloseWindow)
    EVT_SIZE(MainWindow::OnSize)
    EVT_IDLE(MainWindow::OnIdle)
    EVT_MENU(ID_MENU_EXIT, MainWindow::OnMenuExit)
    EVT_MENU(ID_MENU_CLEAR_LOG, MainWindow::OnClearLog)
    EVT_MENU(ID_MENU_COPY, MainWindow::OnCopySelectedLines)
    EVT_MENU(ID_MENU_CUSTOM_FUNCTION, MainWindow::OnCustomFunction)
    EVT_MENU(ID_MENU_ABOUT, MainWindow::OnAbout)
    EVT_MENU(ID_MENU_OPEN_LOG, MainWindow::OnOpenLog)
    EVT_MENU(ID_MENU_OPEN_SCRIPT, MainWindow::OnOpenScript)
    EVT_MENU(ID_MENU_FIND, MainWindow::OnFind)
    EVT_MENU(ID_MENU_GO_TO_ROW, MainWindow::OnGoToRow)
    EVT_MENU(ID_MENU_FOLLOW_END, MainWindow::OnFollowEnd)
    EVT_MENU(ID_MENU_FILTER, MainWindow::OnFocusFilter)
    EVT_TEXT(ID_FILTER_TEXT, MainWindow::OnFilterChanged)
    EVT_CHECKBOX(ID_FILTER_CASE_CHECK, MainWindow::OnFilterChanged)
    EVT_CHECKBOX(ID_FILTER_REGEX_CHECK, MainWindow::OnFilterChanged)
    EVT_CHECKBOX(ID_FILTER_INVERT_CHECK, MainWindow::OnFilterChanged)
    EVT_TEXT(ID_SEARCH_TEXT, MainWindow::OnSearchChanged)
    EVT_CHECKBOX(ID_CASE_INSENSITIVE_CHECK, MainWindow::OnSearchChanged)
    EVT_CHECKBOX(ID_REGEX_CHECK, MainWindow::OnSearchChanged)
    EVT_NOTEBOOK_PAGE_CHANGED(ID_VIEW_NOTEBOOK, MainWindow::OnViewPageChanged)
    EVT_BUTTON(ID_LOAD_SCRIPT_BUTTON, MainWindow::OnLoadScript)
    EVT_BUTTON(ID_SAVE_SCRIPT_BUTTON, MainWindow::OnSaveScript)
    EVT_BUTTON(ID_RELOAD_SCRIPT_BUTTON, MainWindow::OnReloadScript)
    EVT_MENU(ID_TOOL_CLEAR_MESSAGES, MainWindow::OnClearMessages)
    EVT_LIST_ITEM_SELECTED(ID_SIDENOTE_LIST, MainWindow::OnSidenoteSelected)
    EVT_LIST_ITEM_ACTIVATED(ID_LOG_LIST, MainWindow::OnLogRowActivated)
    EVT_TEXT_ENTER(ID_SEARCH_TEXT, MainWindow::OnSearch)
    EVT_BUTTON(ID_SEARCH_BUTTON, MainWindow::OnSearch)
    EVT_LIST_ITEM_SELECTED(ID_SEARCH_RESULT_LIST, MainWindow::OnSearchResultSelected)
    EVT_LIST_ITEM_SELECTED(ID_TREE_SEARCH_RESULT_LIST, MainWindow::OnTreeResultSelected)
    EVT_MENU(ID_TOOL_COLLAPSE_ALL, MainWindow::OnCollapseAll)
    EVT_MENU(ID_TOOL_COPY, MainWindow::OnCopySelectedLines)
    EVT_MENU(ID_TOOL_CLEAR_LOG, MainWindow::OnClearLog)
    EVT_MENU(ID_TOOL_RELOAD_LOG, MainWindow::OnReloadLog)
    EVT_MENU(ID_TOOL_STOP_TAILING, MainWindow::OnStopTailing)
    EVT_MENU(ID_TOOL_OPEN_LOG, MainWindow::OnOpenLogInEditor)
    EVT_CHOICE(ID_FOCUS_CHOICE, MainWindow::OnFocusObjectSelected)
    EVT_MENU(ID_TOOL_OPEN_SCRIPT, MainWindow::OnOpenScriptInEditor)
    EVT_TIMER(ID_IDLE_TIMER, MainWindow::OnIdleTimer)
wxEND_EVENT_TABLE()
    // clang-format on
