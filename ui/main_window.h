// The one window of logmon.
//
// The frame owns the parts of the program and routes every event to the part it concerns: the
// set of sources (core/source_set.h) reads every log named, the script host (script/script_host.h)
// runs the user's script, the rows (core/rows.h) hold what the script logged, the idle notice
// (core/idle_notice.h) says when nothing came, and the panels in ui/ show all of it. Its handlers
// are short forwarders; each part keeps its own state.
#pragma once

#include "core/colour_spec.h"
#include "core/freed_memory.h"
#include "core/idle_notice.h"
#include "core/row_overview.h"
#include "core/row_seek.h"
#include "core/rows.h"
#include "core/source_set.h"
#include "core/start_position.h"
#include "core/text_search.h"
#include "core/time_histogram.h"
#include "script/script_services.h"
#include "ui/message_box.h"
#include "ui/window_ids.h"

#include <wx/frame.h>
#include <wx/recguard.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class FilterBar;
class HeaderStrip;
class HiddenLists;
class HistogramStrip;
class LogView;
class OverviewStrip;
class ScriptHost;
class ScriptPage;
class SearchPage;
class SidenoteView;
class StatusFields;
class TreeView;
class wxHtmlWindow;
class wxListEvent;
class wxNotebook;
class wxBookCtrlEvent;
class wxSplitterWindow;
class wxTimer;
class wxTimerEvent;

class MainWindow;
// The one window; set by its constructor.
extern MainWindow* g_mainWindow;

class MainWindow : public wxFrame,
                   private ScriptServices,
                   private RowsObserver,
                   private SourceSetSink,
                   private IdleNoticeScript {
    wxDECLARE_CLASS(MainWindow);
    wxDECLARE_EVENT_TABLE();

public:
    // The paths are bytes, as the system names the files. `names`: the files and patterns to
    // follow, each with where it begins when it is first opened.
    MainWindow(std::vector<SourceName> names, const std::string& scriptPath);
    // One file.
    MainWindow(const std::string& tailPath, StartPosition start, const std::string& scriptPath);
    ~MainWindow() override;

    static wxBitmap GetBitmapResource(const wxString& name);
    static wxIcon GetIconResource(const wxString& name);

    // Lays out the window's panes and pages at the size it has, with the sash at half its width,
    // before it is first shown: see MainWindow::LayOutBeforeShowing.
    void LayOutBeforeShowing();

    // The parts, for the application, the tests and the benchmark.
    // Where "Action 1" writes its page: never followed, whatever pattern matches it.
    static std::string ActionPagePath();
    // The names followed, and their sources once monitoring started (null before).
    const std::vector<SourceName>& GetSourceNames() const { return m_sourceNames; }
    const SourceSet* GetSources() const { return m_sources.get(); }
    const Rows& GetRows() const { return m_rows; }
    // How many log rows are kept: from the next row added on.
    void SetRowBudget(const RowBudget& budget) { m_rows.SetBudget(budget); }
    const IdleNotice& GetNotice() const { return m_idleNotice; }
    // How often the memory of a load or of a burst while following was given back.
    unsigned MemoryGiveBacks() const { return m_memoryGiveBacks; }
    ScriptHost& GetScript() { return *m_script; }
    LogView& GetLogView() { return *m_logView; }
    SidenoteView& GetSidenoteView() { return *m_sidenoteView; }
    SearchPage& GetSearchPage() { return *m_searchPage; }
    ScriptPage& GetScriptPage() { return *m_scriptPage; }
    TreeView& GetTreeView() { return *m_treeView; }
    StatusFields& GetStatusFields() { return *m_statusFields; }
    FilterBar& GetFilterBar() { return *m_filterBar; }
    OverviewStrip& GetOverviewStrip() { return *m_overviewStrip; }
    HistogramStrip& GetHistogramStrip() { return *m_histogramStrip; }
    wxSplitterWindow* GetSplitter() const { return m_splitter; }
    // Made when monitoring first starts; null before.
    wxTimer* GetWakeTimer() const { return m_wakeTimer.get(); }
    wxTimer* GetIdleTimer() const { return m_idleTimer.get(); }

    // True once StartMonitoring ran (and until a reload).
    bool IsStarted() const { return m_started; }
    // From construction or a reload until the followed file has been read to its end.
    bool IsInitializing() const { return !m_sources || m_sources->IsLoading(); }
    // The columns are fitted to the window at the next idle pass.
    bool IsColumnFitPending() const { return m_fitColumnsPending; }
    void FitIfPending();

    // The commands, as their handlers run them.
    void ResetViews();
    void CopySelectedLines();
    void Search();
    void ClearLog();
    bool IsTreePageCurrent() const;
    // A side note is activity: the idle notice waits its full time again (when the script has
    // one).
    void RestartIdleNotice();
    // The idle timer runs the wait of a notice of the script's: a full one, or the rest of one.
    bool IsIdleWaitRunning() const;
    // Reads the followed file again from its start ("Reload log", F5); a stream only says it
    // cannot.
    void ReloadLog();
    // Follows another file from its start, as a reload of it ("Open log...").
    void OpenLog(const std::string& path);
    // Runs another script file, read into the editor, and reads the log again through it
    // ("Open script...").
    void OpenScript(const std::string& path);
    // Shows the page "Custom search" with its search text selected for typing (Ctrl+F).
    void FocusSearchField();
    // Selects the log row with this index alone and brings it into view (Ctrl+G); an index
    // beyond the rows goes to the nearest one.
    void GoToRow(long row);
    // Shows the last log row, so that the list follows new rows again (End).
    void FollowEnd();
    // Shows only the log rows whose label matches `utf8Text` (with `invert`, those that do not);
    // an empty text shows every row. The filter field shows the text and options. Returns what is
    // wrong with an expression that does not compile (the list then stays as it was), else "".
    std::string SetFilter(const std::string& utf8Text, const FilterOptions& options) override;
    // The keyboard goes to the filter field (Ctrl+L).
    void FocusFilterField();
    // Empties the filter field, so that every row shows again (Esc in the list or the field).
    void ClearFilter();

    // What the keys that move to the next or previous row of a kind look for: the rows the script
    // coloured as errors or as warnings (core/row_level.h), those the search text matches, and
    // those the filter keeps.
    enum class SeekTarget { Error, Warning, SearchMatch, FilterMatch };
    // Moves to the nearest such row below (Down) or above (Up) the current row, among the rows
    // shown; it becomes the current row, selected alone and in view. Without a current or
    // selected row, Down finds the first and Up the last. Where there is none, nothing moves and
    // the status bar says so ("No error below row 12"): the keys stop at the ends.
    void SeekRow(SeekTarget target, SeekDirection direction);

private:
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();
    void InitScriptEngine();

    // Window events.
    void OnCloseWindow(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMenuExit(wxCommandEvent& event);

    // Following the sources.
    void OnIdle(wxIdleEvent& event);
    void StartMonitoring();
    // A pass while following, which gives back the memory of a burst once it finds the
    // follower idle after it; false while it has more to deliver.
    bool FollowPass();
    // What the end of a load, or a burst while following, took and no longer holds is free now.
    void GiveBackUnusedMemory();
    // False when the pass ran out of time with data left: the next pass goes on from there.
    bool ReadAppendedData();
    // The phase and read-size fields for what a poll did so far.
    // `readGoesOn`: told of a block in the middle of a poll, not at its end.
    void ShowReadProgress(const PollResult& poll, bool readGoesOn);
    wxString CannotOpenText(const std::string& path, const wxString& reason) const;
    // The notice of lines cut for their length, with what was cut over all the sources.
    void ShowCutLinesNotice();
    // A source that cannot be opened now, for a poll that says one could not: the first
    // waiting, or null.
    const LogSource* WaitingSource() const;
    // The path the header shows: the one name, or the names side by side.
    std::string HeaderPath() const;
    // A source's path as the header and the list of sources show it: a journal says it is one,
    // with its matches.
    std::string DescribedPath(const std::string& path) const;
    // The journal a source's path names; null for a file.
    const JournalSelection* JournalOf(const std::string& path) const;
    // The notebooks a load hides.
    void ShowViews();
    void FitColumns();
    void FitColumnWidths();
    void OnReloadLog(wxCommandEvent& event);
    // The next idle pass starts monitoring again with empty lists.
    // `resetReason` is what the script's handleReset hears: "reload" or "open".
    void RestartMonitoring(const char* resetReason);
    // The status field of the row count, and whether the log list follows new rows. New rows, a
    // scroll, End and a filter all change it, and an idle pass follows each of them: every pass
    // outside a load shows it, and so does the end of a load, so the commands need not.
    void ShowFollowState();
    // Empties the two row lists, the hidden lists and the rows behind them.
    void EmptyRowLists(Rows::Storage storage);
    void OnStopTailing(wxCommandEvent& event);
    // "Stop tailing file" was chosen, and the sources were not read again since (a reload or
    // another file does that).
    bool IsTailingStopped() const { return m_sources && m_sources->IsStopped(); }
    void OnIdleTimer(wxTimerEvent& event);

    // The script editor.
    void OnLoadScript(wxCommandEvent& event);
    void OnSaveScript(wxCommandEvent& event);
    void OnReloadScript(wxCommandEvent& event);
    void LoadScript();
    // Status field 1 while the script is switched off: that it is, and why.
    void ShowScriptOffNotice();

    // Views and row commands.
    void OnViewPageChanged(wxBookCtrlEvent& event);
    void OnFocusObjectSelected(wxCommandEvent& event);
    void OnSearch(wxCommandEvent& event);
    void OnSearchResultSelected(wxListEvent& event);
    void OnTreeResultSelected(wxListEvent& event);
    void OnCustomFunction(wxCommandEvent& event);
    void OnCopySelectedLines(wxCommandEvent& event);
    void OnClearLog(wxCommandEvent& event);
    void OnClearMessages(wxCommandEvent& event);
    void OnSidenoteSelected(wxListEvent& event);
    // Enter or a double click on a log row: its whole text in a box of its own.
    void OnLogRowActivated(wxListEvent& event);
    void OnCollapseAll(wxCommandEvent& event);
    void OnOpenLogInEditor(wxCommandEvent& event);
    void OnOpenScriptInEditor(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

    // The menu commands without a tool.
    void OnOpenLog(wxCommandEvent& event);
    void OnOpenScript(wxCommandEvent& event);
    void OnFind(wxCommandEvent& event);
    void OnGoToRow(wxCommandEvent& event);
    void OnFollowEnd(wxCommandEvent& event);
    void OnFocusFilter(wxCommandEvent& event);
    void OnSeekRow(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    // Keys in the log list: Esc clears the filter, a letter that is the key of a menu command runs
    // that command, and no other letter or digit starts the list's search for a row that begins
    // with it.
    void OnLogListChar(wxKeyEvent& event);
    // The menu commands whose key, or one of whose extra keys, is a letter (with Shift or
    // without), looked up once when the menus are made.
    void MapLetterCommands(const wxMenuBar& menuBar);
    // The command of this letter key; wxID_NONE when it has none.
    int CommandOfLetter(const wxKeyEvent& key) const;
    // Esc in the filter field clears the filter.
    void OnFilterFieldKey(wxKeyEvent& event);
    // What SeekRow looks for, as a test of a row, and the words that name it; none, with the
    // status bar saying why, when there is nothing to look for.
    struct SeekTest {
        std::function<bool(size_t row)> matches;
        wxString what;
    };
    std::optional<SeekTest> SeekTestOf(SeekTarget target);

    // The log filter: applied as its field and options change, over idle passes of a few
    // milliseconds each for a large log, so that typing never waits for it.
    void OnFilterChanged(wxCommandEvent& event);
    std::string ApplyFilterField();
    void ContinueFilter(wxIdleEvent& event);
    // What a jump does with the rows selected before it.
    enum class JumpSelection {
        Alone,            // deselects them ("Go to row")
        Beside,           // keeps them (each of several search results)
        InPlaceOfLastJump // deselects the row of the jump before only (a side note)
    };
    // The jump to a log row, from a side note, a search result or "Go to row": brings the row
    // into view and selects it. A row the filter hides clears the filter first, so that the
    // jump shows the row among its neighbours.
    void JumpToRow(long row, JumpSelection selection);
    // Brings the page of the log list to the front.
    void ShowLogPage();
    // The search text or its options changed: the search before no longer adds new rows.
    void OnSearchChanged(wxCommandEvent& event);
    // ScriptServices: what the script's `log` and `sidenote` reach.
    int AddLogRow(const LogRowView& row, size_t labelCharsAtMost) override;
    int NextLogRow() const override;
    void AddSidenoteRow(const SidenoteRowView& row) override;
    uint32_t ParseColour(std::string_view colourText) override;
    void OnScriptSwitchedOff() override;
    // RowsObserver: the lists follow the rows.
    void OnLogRowCountChanged(size_t count) override;
    void OnLogRowsEmptied() override;
    void OnOldestRowsDropped(size_t firstLogRow, size_t firstSidenoteRow) override;
    // After a drop the overview and the histogram count the rows kept again, a few times a
    // second at most: a load or a writer past the bound drops rows every eighth of the budget,
    // and counting them all again each time cost a quarter of a row's way to the list.
    void CountKeptRowsIfDue();
    void OnSidenoteRowCountChanged(size_t count) override;
    void OnLogRowChanged(size_t row) override;
    void OnSidenoteRowChanged(size_t row) override;
    // SourceSetSink: each line of a source goes to handleLine with the index of the next log row.
    void OnLine(const LogSource& source, std::string_view line) override;
    // A journal's line: its entry's fields go with it.
    void OnEntry(const LogSource& source, std::string_view line, const LineFields& fields) override;
    // A block's progress shows before its lines run the script, and so while a box it opens waits.
    void OnBlockRead(const LogSource& source, const PollResult& soFar) override;
    // Where a source started again or broke, or a new file of a pattern: the status says why
    // when it is found, a divider row marks its place when delivery reaches it.
    void OnDividerFound(const LogSource& source, const SourceDivider& divider) override;
    void OnDivider(const LogSource& source, const SourceDivider& divider) override;
    // A pattern's new file: it is named in the log view, and counted in the header.
    void OnSourceAdded(const LogSource& source) override;
    // The name the log view's source column gives the rows of a source.
    void NameSource(const SourceIdentity& identity);
    // Where several sources are followed (or were, since the window opened them): the log view's
    // source column, the header's and the status bar's count of them.
    void ShowSources();
    // "Monitoring log..", with the number of sources where there are several.
    void ShowMonitoringState();
    // "Sources...": each source with its state, counts and last divider; the patterns' notices.
    void OnShowSources(wxCommandEvent& event);
    wxString SourcesText() const;
    wxString DividerText(const LogSource& source, const SourceDivider& divider) const;
    wxString RestartText(const LogSource& source, const FileRestart& restart) const;
    // IdleNoticeScript: the notice's colours and cells from the script.
    RowColours NoticeColours() override;
    std::optional<std::vector<std::string>> NoticeCells() override;

    std::vector<SourceName> m_sourceNames;
    // Made from the names when monitoring starts; made again for another file ("Open log...").
    std::unique_ptr<SourceFactory> m_sourceFactory;
    std::unique_ptr<SourceSet> m_sources;
    // Each source's name, by its index, for the log view's source column.
    std::vector<std::string> m_sourceNamesByIndex;
    // Blocks read during the loads since the window opened, for the status bar.
    unsigned m_loadBlocks = 0;
    // Lines handed to the script since the window opened, and when a burst of them while
    // following gives its memory back.
    size_t m_linesDelivered = 0;
    BurstGiveBack m_burstGiveBack;
    unsigned m_memoryGiveBacks = 0;
    // Blocks read in this pass, over all the sources: the read size is shown for the pass's
    // first, not for each source's first (a repaint each, a hundred a pass for as many files).
    unsigned m_passBlocks = 0;
    // The script file's path (bytes); the script page reads and saves through this reference.
    std::string m_scriptPath;
    Rows m_rows;
    // Where the errors and warnings are along the log, for the overview strip.
    RowOverview m_overview;
    // The rows over time, for the histogram strip.
    LogHistogram m_histogram;
    // The levels of the rows' colours, for both.
    RowLevelMemo m_rowLevels;
    // Set from a drop until the rows kept are counted again, and when that may be next.
    bool m_countKeptRows = false;
    std::chrono::steady_clock::time_point m_nextKeptRowsCount;
    IdleNotice m_idleNotice;
    ColourCache m_colourCache;
    MessageBoxErrorSink m_errorSink;
    std::unique_ptr<ScriptHost> m_script;

    // The commands of the letter keys (see MapLetterCommands): 'A' to 'Z', then with Shift.
    std::array<int, 52> m_letterCommands{};

    // Monitoring state.
    bool m_started = false;
    // The first idle pass after showing does nothing.
    bool m_ignoreFirstIdle = true;
    bool m_fitColumnsPending = false;
    // Keeps idle passes coming; the sources' change notifications wake one as soon as a file
    // changes.
    std::unique_ptr<wxTimer> m_wakeTimer;
    std::unique_ptr<wxTimer> m_idleTimer;
    // A message box shown from a read pass or a notice tick runs a nested event loop; these keep
    // idle passes and ticks arriving there from starting another one.
    wxRecursionGuardFlag m_readPassGuard = 0;
    wxRecursionGuardFlag m_idleTickGuard = 0;

    // The panels; their controls are owned by their parent windows.
    std::unique_ptr<HeaderStrip> m_header;
    std::unique_ptr<LogView> m_logView;
    std::unique_ptr<SidenoteView> m_sidenoteView;
    std::unique_ptr<ScriptPage> m_scriptPage;
    std::unique_ptr<TreeView> m_treeView;
    std::unique_ptr<SearchPage> m_searchPage;
    std::unique_ptr<FilterBar> m_filterBar;
    std::unique_ptr<StatusFields> m_statusFields;
    OverviewStrip* m_overviewStrip = nullptr;
    HistogramStrip* m_histogramStrip = nullptr;
    std::unique_ptr<HiddenLists> m_hiddenLists;
    wxSplitterWindow* m_splitter = nullptr;
    wxNotebook* m_viewNotebook = nullptr;
    wxNotebook* m_messageNotebook = nullptr;
    wxHtmlWindow* m_htmlWindow = nullptr;
};
