// The one window of logmon and all the state of the program.
//
// MainWindow owns its controls, the followed file, the timers, the script context with the
// script's entry points, and the rows behind the lists. Its member functions live in the folder
// of their subsystem: ui/ (layout, events, view reset), tail/ (following the file, reload and
// stop, the idle notice), script/ (the script host, md5 and line, the editor buttons) and
// views/ (rows, tree, search, row commands).
//
// State is public so that the GUI tests can read it; only the window's own member functions
// change it.
#pragma once

#include "core/colour_spec.h"
#include "core/line_assembler.h"
#include "core/tail_file.h"
#include "ui/row_list.h"

#include <v8.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/recguard.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxHtmlWindow;
class wxListCtrl;
class wxListEvent;
class wxNotebook;

class wxPanel;
class wxSplitterWindow;
class wxStaticText;
class wxStatusBar;
class wxTextCtrl;

class MainWindow;
// The one window; set by its constructor. The script's native functions reach it through this.
extern MainWindow* g_mainWindow;
// Milliseconds shown by the current idle notice: 2000 when it starts, 100 more per update tick.
extern int g_idleElapsedMs;

// Window and command identifiers.
enum {
    ID_MAIN_WINDOW = 10000,
    ID_TOOL_OPEN_SCRIPT = 10001,
    ID_TREE = 10002,
    ID_OUTBOUND_LIST = 10003,
    ID_SPLITTER = 10004,
    ID_FRAME_TOOLBAR = 10005,
    ID_TOOL_COLLAPSE_ALL = 10006,
    ID_FOCUS_CHOICE = 10007,
    ID_STATUS_BAR = 10008,
    ID_MENU_EXIT = 10010,
    ID_VIEW_NOTEBOOK = 10011,
    ID_LEFT_PANE = 10012,
    ID_TOOL_COPY = 10013,
    ID_MENU_ABOUT = 10017,
    ID_ERROR_LIST = 10018,
    ID_SEARCH_TOOLBAR = 10019,
    ID_MESSAGES_PANEL = 10020,
    ID_SEARCH_PANEL = 10021,
    ID_TOOL_CLEAR_MESSAGES = 10022,
    ID_TOOL_RELOAD_LOG = 10023,
    ID_TOOL_CLEAR_LOG = 10024,
    ID_MESSAGE_NOTEBOOK = 10025,
    ID_MESSAGES_TOOLBAR = 10026,
    ID_INBOUND_LIST = 10027,
    ID_TOOL_CLEAR_RESULTS = 10028,
    ID_SEARCH_RESULT_LIST = 10029,
    ID_TOOL_OPEN_LOG = 10030,
    ID_SEARCH_TEXT = 10031,
    ID_SEARCH_BUTTON = 10032,
    ID_LOG_LIST = 10033,
    ID_TOOL_STOP_TAILING = 10034,
    ID_TREE_SEARCH_RESULT_LIST = 10035,
    ID_CASE_INSENSITIVE_CHECK = 10036,
    ID_REPLAYER_LOG_LIST = 10037,
    ID_INNER_NOTEBOOK = 10038,
    ID_COMBINED_PANEL = 10039,
    ID_HIDDEN_LIST_PANEL = 10040,
    ID_SIDENOTE_LIST = 10041,
    ID_HEADER_PANEL = 10042,
    ID_MONITORED_FILE_LABEL = 10043,
    ID_MENU_CLEAR_LOG = 10044,
    ID_SPARE_PANEL = 10045,
    ID_ACTIVE_SCRIPT_LABEL = 10046,
    ID_SCRIPT_TEXT = 10047,
    ID_SCRIPT_PANEL = 10048,
    ID_SERVER_TEXT = 10049,
    ID_USER_TEXT = 10050,
    ID_PASSWORD_TEXT = 10051,
    ID_RELOAD_SCRIPT_BUTTON = 10052,
    ID_SCRIPT_BUTTON_STRIP = 10053,
    ID_MATCH_SL_LOG_CHECK = 10054,
    ID_MATCH_SQL_CHECK = 10055,
    ID_LOAD_SCRIPT_BUTTON = 10056,
    ID_SAVE_SCRIPT_BUTTON = 10057,
    ID_MENU_COPY = 10058,
    ID_MAIN_PANEL = 10059,
    ID_MENU_CUSTOM_FUNCTION = 10060,
    ID_HTML_WINDOW = 10061,

    ID_WAKE_TIMER = 1001,
    ID_IDLE_TIMER = 1002,
};

// A row of the log list. Its full text lives and dies with the row; a row without one (an idle
// notice) copies as its label.
struct LogRow {
    std::string label;    // UTF-8
    std::string fullText; // UTF-8; meaningful only when hasFullText
    bool hasFullText = false;
    RowColours colours;
};

// A row of the side-note list and the log row it refers to.
struct SidenoteRow {
    std::vector<std::string> cells; // UTF-8, one per column
    RowColours colours;
    int logRow = 0;
};

// A row of a search result list: the text shown in column 1 ("Results"; column 0 holds "?").
struct SearchResultRow {
    std::string text;      // UTF-8
    int logRow = 0;        // for m_searchResultList
    wxTreeItemId treeItem; // for m_treeSearchResultList
};

class MainWindow : public wxFrame {
    wxDECLARE_CLASS(MainWindow);
    wxDECLARE_EVENT_TABLE();

public:
    MainWindow(const wxString& tailPath, const wxString& scriptPath);
    ~MainWindow() override;

    // ui/main_window.cpp ---------------------------------------------------------------------
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);
    // ui/controls.cpp
    void CreateControls();
    static wxBitmap GetBitmapResource(const wxString& name);
    static wxIcon GetIconResource(const wxString& name);

    // ui/window_events.cpp
    void OnCloseWindow(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMenuExit(wxCommandEvent& event);

    // ui/view_reset.cpp
    void ResetViews();

    // tail/file_tailer.cpp -------------------------------------------------------------------
    void OnIdle(wxIdleEvent& event);
    void StartMonitoring();
    // False when the pass ran out of time with data left: the next pass goes on from there.
    bool ReadAppendedData();
    // Reads blocks through the open file until a short one, or until m_passDeadline; false when
    // stopped by the deadline.
    bool ReadToEnd();
    // Status field 2: the size of the last read.
    void ShowReadSize(unsigned bytes);
    void CheckTruncation();
    void DeliverLine(std::string_view line);
    void FitColumns();
    // The column part of FitColumns, also run when a list's width changed since its last fit:
    // GTK lays out notebook pages after the frame's size event has been handled.
    void FitColumnWidths();
    void FitIfPending();
    // tail/monitoring_control.cpp
    void OnReloadLog(wxCommandEvent& event);
    void OnStopTailing(wxCommandEvent& event);
    // tail/idle_notice.cpp
    void OnIdleTimer(wxTimerEvent& event);
    // The notice's colours: black on (128, 255, 255) unless getIdleColors says otherwise.
    RowColours IdleNoticeColours();
    // The cells getIdleSidenote gives, "@@message@@" replaced by the notice text; false when it
    // gave no list.
    bool IdleNoticeCells(const std::string& text, std::vector<std::string>& cells);
    void ShowIdleNoticeCells(bool newNotice, std::vector<std::string> cells, RowColours colours);

    // script/script_host.cpp -----------------------------------------------------------------
    void InitScriptEngine();
    void ReadScriptFile();
    void LoadScript();
    // Calls a script function with the global object as receiver. The caller holds a
    // ScriptScope (script/script_host.h) and reads the result inside it. A thrown exception
    // (or a call stopped for running too long) is reported and gives an empty result.
    v8::MaybeLocal<v8::Value> CallEntryPoint(const v8::Global<v8::Value>& function, int argc,
                                             v8::Local<v8::Value> argv[]);
    // Calls a script function without arguments and reads its result as a list (an array with
    // a numeric length); false, with no elements, when it threw or gave no list. The caller
    // holds a ScriptScope, inside which the elements are read.
    bool CallEntryPointForList(const v8::Global<v8::Value>& function,
                               std::vector<v8::Local<v8::Value>>& elements);
    void ReportScriptException(const v8::TryCatch& tryCatch, const wxString& format = "%s");
    // script/script_editor.cpp
    void OnLoadScript(wxCommandEvent& event);
    void OnSaveScript(wxCommandEvent& event);
    void OnReloadScript(wxCommandEvent& event);

    // views/row_models.cpp -------------------------------------------------------------------
    // Makes the models behind the virtual lists and attaches them.
    void AttachRowModels();
    // views/log_rows.cpp
    // The one way rows are added, by `log`, `sidenote` and the idle notice: appends the row,
    // shows it in its list and gives its index.
    int AppendLogRow(LogRow row);
    int AppendSidenoteRow(SidenoteRow row);
    // A side note is activity: the idle notice waits two more seconds (when the script has one).
    void RestartIdleNotice();
    // The packed colour of a colour string, 0 (the list's default) for one that is no colour.
    uint32_t ParseColour(std::string_view colourText);
    static void JsLog(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void JsSidenote(const v8::FunctionCallbackInfo<v8::Value>& info);
    void ScrollToLogRow(int row);
    // A log row's label as every read-back sees it: at most its first 511 characters.
    wxString LogRowLabel(int row) const;
    // views/tree_view.cpp
    bool IsTreePageCurrent() const;
    void OnViewPageChanged(wxNotebookEvent& event);
    void FollowSidenoteInTree(int sidenoteRow);
    void OnFocusObjectSelected(wxCommandEvent& event);
    // views/search.cpp
    void OnSearch(wxCommandEvent& event);
    void Search();
    void OnSearchResultSelected(wxListEvent& event);
    void OnTreeResultSelected(wxListEvent& event);
    void OnCustomFunction(wxCommandEvent& event);
    // views/row_commands.cpp
    void OnCopySelectedLines(wxCommandEvent& event);
    void CopySelectedLines();
    void OnClearLog(wxCommandEvent& event);
    void ClearLog();
    void OnClearMessages(wxCommandEvent& event);
    void OnSidenoteSelected(wxListEvent& event);
    void OnCollapseAll(wxCommandEvent& event);
    void OnOpenLogInEditor(wxCommandEvent& event);
    void OnOpenScriptInEditor(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

    // Paths (UTF-8) -------------------------------------------------------------------------
    std::string m_tailPath;
    std::string m_scriptPath;

    // Tailer ---------------------------------------------------------------------------------
    TailFile m_tailHandle;
    int64_t m_lastFileSize = -1; // size at the previous poll; -1: not known yet
    LineAssembler m_pendingLine; // the line being assembled
    int m_rowCount = 0;          // rows in m_logList, index of the next log row
    bool m_started = false;
    bool m_initializing = true;
    wxTimer* m_wakeTimer = nullptr;
    wxTimer* m_idleTimer = nullptr;
    bool m_fitColumnsPending = false;
    // A read pass hands over to the event loop at its deadline; the rest of the block it was
    // delivering waits here for the next pass.
    std::chrono::steady_clock::time_point m_passDeadline;
    std::string m_undeliveredBytes;
    // The lists' client widths when their columns were last fitted, and the side-note column
    // that takes up the room (-1: to be picked at the next fit).
    int m_fittedLogListWidth = -1;
    int m_fittedSidenoteListWidth = -1;
    int m_stretchedSidenoteColumn = -1;
    // One window lives per process in the program, so these hold for the whole run there; they
    // are the window's so that every window a test makes starts the same way.
    bool m_ignoreFirstIdle = true;      // the first idle pass after showing does nothing
    bool m_seekToEndOnFirstOpen = true; // text present at the first open is not delivered
    unsigned m_blockCounter = 0;        // blocks read by initial-load passes; never reset
    // A message box shown from a read pass or a notice tick runs a nested event loop; these keep
    // idle passes and ticks arriving there from starting another one.
    wxRecursionGuardFlag m_readPassGuard = 0;
    wxRecursionGuardFlag m_idleTickGuard = 0;
    // The rows of the idle notice being shown; -1: it has none in that list.
    int m_noticeLogRow = -1;
    int m_noticeSidenoteRow = -1;

    // Script engine --------------------------------------------------------------------------
    v8::Global<v8::ObjectTemplate> m_globalTemplate;
    v8::Global<v8::Context> m_context;
    bool m_hasHandleLine = false;
    v8::Global<v8::Value> m_handleLineFn;
    bool m_hasGetColumns = false;
    v8::Global<v8::Value> m_getColumnsFn;
    bool m_hasGetIdleColors = false;
    v8::Global<v8::Value> m_getIdleColorsFn;
    bool m_hasGetIdleSidenote = false;
    v8::Global<v8::Value> m_getIdleSidenoteFn;
    bool m_hasGetCustomFunc1 = false;
    v8::Global<v8::Value> m_getCustomFunc1Fn;

    // Controls (owned by their parent windows) -----------------------------------------------
    wxPanel* m_mainPanel = nullptr;
    wxStaticText* m_monitoredFileLabel = nullptr;
    wxStaticText* m_activeScriptLabel = nullptr;
    wxCheckBox* m_matchSlLogCheck = nullptr;
    wxTextCtrl* m_serverText = nullptr;
    wxTextCtrl* m_userText = nullptr;
    wxTextCtrl* m_passwordText = nullptr;
    wxCheckBox* m_matchSqlCheck = nullptr;
    wxSplitterWindow* m_splitter = nullptr;
    wxNotebook* m_viewNotebook = nullptr;
    RowListCtrl* m_logList = nullptr;
    wxTextCtrl* m_scriptText = nullptr;
    wxTreeCtrl* m_treeCtrl = nullptr;
    wxListCtrl* m_outboundList = nullptr;
    wxListCtrl* m_inboundList = nullptr;
    wxListCtrl* m_replayerLogList = nullptr;
    wxHtmlWindow* m_htmlWindow = nullptr;
    wxNotebook* m_messageNotebook = nullptr;
    RowListCtrl* m_sidenoteList = nullptr;
    wxListCtrl* m_errorList = nullptr;
    wxPanel* m_searchPanel = nullptr;
    wxBoxSizer* m_searchSizer = nullptr;
    wxTextCtrl* m_searchText = nullptr;
    wxCheckBox* m_caseInsensitiveCheck = nullptr;
    wxButton* m_searchButton = nullptr;
    RowListCtrl* m_searchResultList = nullptr;
    RowListCtrl* m_treeSearchResultList = nullptr;
    wxStatusBar* m_statusBar = nullptr;
    wxChoice* m_focusChoice = nullptr;

    // Views ----------------------------------------------------------------------------------
    RowStore<LogRow> m_logRows; // the rows of m_logList; m_rowCount == size
    RowStore<SidenoteRow> m_sidenoteRows;
    int m_sidenoteRowCount = 0; // rows in m_sidenoteList == m_sidenoteRows.size()
    std::vector<SearchResultRow> m_searchResults;
    int m_resultCount = 0;
    std::vector<SearchResultRow> m_treeSearchResults;
    int m_treeResultCount = 0;
    wxTreeItemId m_messagesItem;
    std::map<int, wxTreeItemId> m_sidenoteTreeItem;
    std::string m_focusObject;
    int m_lastJumpRow = -1; // the log row the previous side-note jump selected
    ColourCache m_colourCache;

    // Models behind the virtual lists.
    std::unique_ptr<RowModel> m_logModel;
    std::unique_ptr<RowModel> m_sidenoteModel;
    std::unique_ptr<RowModel> m_searchResultModel;
    std::unique_ptr<RowModel> m_treeSearchResultModel;
};
