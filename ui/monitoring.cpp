// Following the logs: idle passes start monitoring and poll the set of sources, whose lines go
// to the script; "Reload log", "Stop tailing file"; the idle-notice timer; fitting the columns.
#include "ui/main_window.h"

#include "core/file_pattern.h"
#include "core/file_sources.h"
#include "core/freed_memory.h"
#include "core/journal_source.h"
#include "script/script_host.h"
#include "ui/header_strip.h"
#include "ui/row_views.h"
#include "ui/search_page.h"
#include "ui/status_fields.h"
#include "ui/tree_view.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/wupdlock.h>

#include <cstring>
#include <stdexcept>

namespace {

constexpr int kWakeIntervalMs = 100;
// Up to this many sources are each looked at on every pass, as a file followed alone always was:
// a few stats a pass. Beyond, a source is read when its change notification says so.
constexpr size_t kSourcesReadEveryPoll = 16;
// The divider where the file started again: black on amber.
constexpr RowColours kRestartRowColours{RowColours::kSet | 0x000000, RowColours::kSet | 0xffc85a};
// How long one read pass may deliver before the event loop gets its turn: a backlog of a million
// lines then still leaves the window answering input within a tenth of a second (a pass may
// overrun its budget by a few slow lines), and is delivered over several passes.
constexpr auto kPassBudget = std::chrono::milliseconds(50);

// The wake-up timer only keeps idle passes coming: its tick asks for one itself rather than count
// on the toolkit port to follow every timer tick with an idle pass.
class WakeUpTimer : public wxTimer {
public:
    explicit WakeUpTimer(wxEvtHandler* owner) : wxTimer(owner, ID_WAKE_TIMER) {}
    void Notify() override { wxWakeUpIdle(); }
};

} // namespace

void MainWindow::OnIdle(wxIdleEvent& event) {
    if (m_ignoreFirstIdle) {
        m_ignoreFirstIdle = false;
        return;
    }
    // A script error box opened by this pass runs its own event loop; delivery resumes with the
    // next line once it is closed.
    wxRecursionGuard readPass(m_readPassGuard);
    if (readPass.IsInside())
        return;

    ContinueFilter(event);
    CountKeptRowsIfDue();
    if (!IsInitializing()) {
        if (!FollowPass())
            event.RequestMore();
        FitIfPending();
        ShowFollowState();
        return;
    }
    bool loaded;
    {
        // Released also when the start throws, so that the tree is never left frozen.
        wxWindowUpdateLocker frozenTree(m_treeView->Tree());
        m_statusFields->ShowState(MonitoringState::Initializing);
        m_viewNotebook->Hide();
        m_messageNotebook->Hide();
        if (!m_started)
            StartMonitoring();
        loaded = ReadAppendedData();
        FitIfPending();
    }
    // A long load stays initializing over the passes it takes.
    if (!loaded) {
        event.RequestMore();
        return;
    }
    ShowViews();
    GiveBackUnusedMemory();
    ShowMonitoringState();
    m_statusFields->ClearPhase();
    m_statusFields->Show(kReadSizeField, wxString());
    ShowFollowState();
    // The quiet spell of the idle notice counts from the end of the load.
    if (m_script->HasGetIdleSidenote())
        RestartIdleNotice();
}

void MainWindow::ShowViews() {
    wxWindow* focus = wxWindow::FindFocus();
    // The keyboard was in one of the views when they were hidden, and is nowhere now.
    const bool focusLost = !focus || focus == this || !focus->IsShownOnScreen();
    m_viewNotebook->Show();
    m_messageNotebook->Show();
    // A sizer leaves a hidden window out: the pane was given its width while the notebook was
    // hidden, and the notebook would keep the width it had before, reaching past the sash over
    // the list's scroll bar and the overview strip.
    m_viewNotebook->GetParent()->Layout();
    if (focusLost)
        m_logView->List()->SetFocus();
}

void MainWindow::StartMonitoring() {
    m_started = true;
    if (!m_wakeTimer)
        m_wakeTimer = std::make_unique<WakeUpTimer>(this);
    m_wakeTimer->Start(kWakeIntervalMs, wxTIMER_CONTINUOUS);
    if (!m_idleTimer)
        m_idleTimer = std::make_unique<wxTimer>(this, ID_IDLE_TIMER);
    if (m_script->HasGetIdleSidenote()) {
        m_idleNotice.Restart();
        m_idleTimer->Start(m_idleNotice.NextTickMs(), wxTIMER_CONTINUOUS);
    }
    if (!m_sources) {
        // The sources' change notifications read every change at once on their threads, before
        // a copy-truncate rotation can destroy it; the window wakes to deliver it.
        SourceSetOptions options;
        options.wake = [] { wxWakeUpIdle(); };
        options.readEveryPollUpTo = kSourcesReadEveryPoll;
        if (const std::string page = ActionPagePath(); page.front() == '/')
            options.excluded.push_back({page, "the page of \"Action 1\" that this program writes"});
        m_sourceFactory = std::make_unique<LogSourceFactory>();
        m_sources = std::make_unique<SourceSet>(m_sourceNames, *m_sourceFactory, options);
        m_script->ForgetSources();
        m_sources->Start();
    }
    for (size_t i = 0; i < m_sources->SourceCount(); ++i)
        NameSource(m_sources->Source(i).Identity());
    ShowSources();
    m_statusFields->ClearNotice();
    // The path asked for, also when it cannot be opened: the status bar then says why.
    m_header->ShowMonitoring(HeaderPath(), m_scriptPath);
    if (m_script->IsOff())
        ShowScriptOffNotice();
    // A file named alone that cannot be opened is an error; among several, its status says why
    // and the others go on.
    const LogSource* waiting = WaitingSource();
    if (waiting && m_sourceNames.size() == 1 && m_sourceNames[0].journal) {
        // A journal waits for its folder or its files, and is read when they come.
        m_statusFields->ShowNotice(wxString::FromUTF8(DescribedPath(waiting->Identity().path) +
                                                      ": " + waiting->Status().reason));
    } else if (waiting && m_sourceNames.size() == 1 && !m_sourceNames[0].IsPattern()) {
        m_statusFields->ShowNotice(
            CannotOpenText(waiting->Identity().path, wxString::FromUTF8(waiting->Status().reason)));
        throw std::runtime_error("could not open that file");
    }
    m_treeView->AddMessagesItem();
}

bool MainWindow::FollowPass() {
    const size_t linesBefore = m_linesDelivered;
    const bool caughtUp = ReadAppendedData();
    if (m_burstGiveBack.AfterPass(m_linesDelivered - linesBefore, caughtUp,
                                  BurstGiveBack::Clock::now()))
        GiveBackUnusedMemory();
    return caughtUp;
}

void MainWindow::GiveBackUnusedMemory() {
    // What the reads and the script's strings took.
    m_script->GiveBackUnusedMemory();
    m_sources->ReleaseKeptBlocks();
    m_rows.GiveBackUnusedMemory();
    ReturnFreedMemory();
    m_burstGiveBack.ForgetLines();
    ++m_memoryGiveBacks;
}

bool MainWindow::ReadAppendedData() {
    // The rows of lines without a timestamp take the time they were read.
    m_histogram.SetContext(TimestampContext::Now());
    PollResult poll;
    m_passBlocks = 0;
    {
        // The lines of a pass go to the script in one batch.
        ScriptHost::LineBatch batch(*m_script, [this] { return !m_sources->IsPollAbandoned(); });
        poll = m_sources->Poll(SourceSet::Clock::now() + kPassBudget, *this);
    }
    ShowReadProgress(poll, false);
    return poll.caughtUp;
}

void MainWindow::OnBlockRead(const LogSource&, const PollResult& sourceSoFar) {
    // A pattern's file found later loads alone: the window is not loading for it.
    PollResult soFar = sourceSoFar;
    soFar.loading = soFar.loading && IsInitializing();
    soFar.blocksRead = ++m_passBlocks;
    if (soFar.loading)
        ++m_loadBlocks;
    m_histogram.SetContext(TimestampContext::Now());
    ShowReadProgress(soFar, true);
}

void MainWindow::ShowReadProgress(const PollResult& poll, bool readGoesOn) {
    // A restart is told of by OnDividerFound, when it is found.
    const LogSource* waiting = poll.openError ? WaitingSource() : nullptr;
    if (poll.openError)
        m_statusFields->ShowNotice(
            CannotOpenText(waiting ? DescribedPath(waiting->Identity().path) : HeaderPath(),
                           ErrorText(poll.openError)) +
            _("; trying again"));
    else if (poll.endOfStream)
        m_statusFields->ShowNotice(_("End of stream: the writer closed it"));
    else if (poll.onlyNulBytes)
        m_statusFields->ShowNotice(
            wxString::Format(_("The stream gives only NUL bytes: read at %u MiB a second until "
                               "text comes"),
                             unsigned(LogFollower::kNulStreamBytesPerSecond >> 20)));
    else if (poll.linesCut > 0)
        ShowCutLinesNotice();
    else if (poll.loading && poll.readAttempted)
        m_statusFields->ShowPhase(_("Loading file contents"));
    m_statusFields->ShowReadSize(poll, m_loadBlocks, readGoesOn);
}

void MainWindow::ShowCutLinesNotice() {
    uint64_t cut = 0;
    uint64_t dropped = 0;
    for (size_t i = 0; i < m_sources->SourceCount(); ++i) {
        cut += m_sources->Source(i).CutLines();
        dropped += m_sources->Source(i).DroppedBytes();
    }
    m_statusFields->ShowNotice(wxString::Format(
        _("A line longer than %u MiB was cut to its first part (%llu so far, %llu bytes left "
          "out)"),
        unsigned(LineAssembler::kMaxLineBytes >> 20), (unsigned long long)cut,
        (unsigned long long)dropped));
}

const LogSource* MainWindow::WaitingSource() const {
    if (!m_sources)
        return nullptr;
    for (const SetSourceStatus& status : m_sources->Statuses())
        if (status.status.state == SourceState::Waiting)
            return status.source;
    return nullptr;
}

const JournalSelection* MainWindow::JournalOf(const std::string& path) const {
    for (const SourceName& name : m_sourceNames)
        if (name.journal && name.text == path)
            return &*name.journal;
    return nullptr;
}

std::string MainWindow::DescribedPath(const std::string& path) const {
    const JournalSelection* journal = JournalOf(path);
    if (!journal)
        return path;
    std::string text = journal->folder.empty() ? "the local journal" : "journal " + path;
    for (const std::string& match : journal->matches)
        text += " " + match;
    return text;
}

std::string MainWindow::HeaderPath() const {
    std::string path;
    for (const SourceName& name : m_sourceNames)
        path += (path.empty() ? "" : "  ") + DescribedPath(name.text);
    if (!m_sources || m_sources->SourceCount() <= 1)
        return path;
    // The names as given, cut where they would run into the script's name.
    constexpr size_t kMostShown = 40;
    if (path.size() > kMostShown)
        path = path.substr(0, kMostShown - 3) + "...";
    return std::to_string(m_sources->SourceCount()) + " sources: " + path;
}

void MainWindow::OnSourceAdded(const LogSource& source) {
    NameSource(source.Identity());
    ShowSources();
}

void MainWindow::NameSource(const SourceIdentity& identity) {
    if (m_sourceNamesByIndex.size() <= identity.index)
        m_sourceNamesByIndex.resize(identity.index + 1);
    m_sourceNamesByIndex[identity.index] = identity.name;
}

void MainWindow::ShowSources() {
    const size_t count = m_sources ? m_sources->SourceCount() : 0;
    if (count <= 1 && !m_logView->ShowsSources())
        return;
    m_logView->ShowSources(&m_sourceNamesByIndex);
    m_header->ShowMonitoring(HeaderPath(), m_scriptPath);
    if (!IsInitializing() && !IsTailingStopped())
        ShowMonitoringState();
}

void MainWindow::ShowMonitoringState() {
    const size_t count = m_sources ? m_sources->SourceCount() : 0;
    if (count > 1)
        m_statusFields->Show(kStateField, MonitoringSourcesText(count));
    else
        m_statusFields->ShowState(MonitoringState::Monitoring);
}

namespace {

const char* StateWords(SourceState state) {
    switch (state) {
    case SourceState::Starting:
        return "starting";
    case SourceState::Following:
        return "following";
    case SourceState::Waiting:
        return "waiting for the file";
    case SourceState::StreamEnded:
        return "stream ended";
    case SourceState::HistoryRead:
        return "history read";
    case SourceState::Stopped:
        return "stopped";
    }
    return "";
}

} // namespace

wxString MainWindow::SourcesText() const {
    if (!m_sources)
        return _("No source is followed yet.");
    wxString text;
    for (const SetSourceStatus& entry : m_sources->Statuses()) {
        const SourceIdentity& identity = entry.source->Identity();
        // A journal waits for its folder or its files, which the reason names.
        const bool journalWaits =
            entry.status.state == SourceState::Waiting && JournalOf(identity.path);
        text += wxString::Format("%zu. %s (%s): %s", identity.index + 1,
                                 wxString::FromUTF8(identity.name),
                                 ShownPath(DescribedPath(identity.path)),
                                 journalWaits ? "waiting" : StateWords(entry.status.state));
        if (!entry.status.reason.empty())
            text += ": " + wxString::FromUTF8(entry.status.reason);
        text += wxString::Format(_("; %llu lines, %llu bytes read"),
                                 (unsigned long long)entry.status.lines,
                                 (unsigned long long)entry.status.bytes);
        if (entry.status.lastDivider)
            text += _("; last divider: ") + DividerText(*entry.source, *entry.status.lastDivider);
        if (!entry.notWatchedReason.empty())
            text += "; " + wxString::FromUTF8(entry.notWatchedReason);
        text += "\n";
    }
    const SourceSetNotices notices = m_sources->Notices();
    for (const SourceSetNotices::Pattern& pattern : notices.patterns) {
        text += pattern.files == 0
                    ? wxString::Format(_("%s: no file matches yet; waiting for one\n"),
                                       ShownPath(pattern.pattern))
                    : wxString::Format(_("%s: %zu files followed\n"), ShownPath(pattern.pattern),
                                       pattern.files);
        for (const PassedOverPath& passed : pattern.passedOver)
            text += wxString::Format(_("  passed over %s: %s\n"), ShownPath(passed.path),
                                     wxString::FromUTF8(passed.reason));
        if (!pattern.limitMessage.empty())
            text += "  " + wxString::FromUTF8(pattern.limitMessage) + "\n";
        if (!pattern.notWatchedReason.empty())
            text += "  " + wxString::FromUTF8(pattern.notWatchedReason) + "\n";
    }
    if (!notices.sourceLimitMessage.empty())
        text += wxString::FromUTF8(notices.sourceLimitMessage) + "\n";
    return text;
}

void MainWindow::OnShowSources(wxCommandEvent&) {
    ShowMessageBox(SourcesText(), _("Sources"), wxOK | wxICON_INFORMATION);
}

wxString MainWindow::CannotOpenText(const std::string& path, const wxString& reason) const {
    return wxString::Format(_("Cannot open %s: %s"), ShownPath(path), reason);
}

wxString MainWindow::RestartText(const LogSource& source, const FileRestart& restart) const {
    wxString text;
    switch (restart.why) {
    case FileRestart::Why::Truncated:
        text = _("File truncated: reading it again from its start; lines written just before "
                 "it may be lost");
        break;
    case FileRestart::Why::Rewritten:
        text = _("File emptied and written again: reading it again from its start; lines "
                 "written just before may be lost");
        break;
    case FileRestart::Why::Replaced:
        text = _("File replaced (rotated): reading the new file from its start");
        break;
    case FileRestart::Why::Reopened:
        text = wxString::Format(_("Opened %s: reading it from its start"),
                                ShownPath(source.Identity().path));
        break;
    case FileRestart::Why::Deleted:
        text = wxString::Format(_("%s was deleted; waiting for it to come back"),
                                ShownPath(source.Identity().path));
        break;
    }
    if (restart.lostBytes == 0)
        return text;
    text += wxString::Format(_("; at least %llu bytes not read yet were lost"),
                             (unsigned long long)restart.lostBytes);
    // In lines as long as the source's lines so far.
    const SourceStatus status = source.Status();
    if (status.lines > 0 && status.bytes > 0)
        text += wxString::Format(
            _(", some %llu lines"),
            (unsigned long long)((restart.lostBytes * status.lines + status.bytes / 2) /
                                 status.bytes));
    return text;
}

wxString MainWindow::DividerText(const LogSource& source, const SourceDivider& divider) const {
    switch (divider.kind) {
    case SourceDivider::Kind::Restart:
        break;
    case SourceDivider::Kind::NewFile:
        return wxString::Format(_("New file %s: reading it from its start"),
                                ShownPath(source.Identity().path));
    case SourceDivider::Kind::Broken:
    case SourceDivider::Kind::Lost:
        return wxString::Format(_("%s: %s"), ShownPath(DescribedPath(source.Identity().path)),
                                wxString::FromUTF8(divider.text));
    }
    // Among several sources a restart names its file, where its text does not.
    const wxString text = RestartText(source, divider.restart);
    const bool named = divider.restart.why == FileRestart::Why::Reopened ||
                       divider.restart.why == FileRestart::Why::Deleted;
    if (m_sources && m_sources->SourceCount() > 1 && !named)
        return ShownPath(source.Identity().path) + ": " + text;
    return text;
}

void MainWindow::OnDividerFound(const LogSource& source, const SourceDivider& divider) {
    if (divider.kind != SourceDivider::Kind::Restart) {
        m_statusFields->ShowNotice(DividerText(source, divider));
        return;
    }
    // A plain truncation of one file keeps the status bar's usual words; anything more, or
    // another fate of the file, says it.
    const FileRestart& restart = divider.restart;
    const bool plain = restart.lostBytes == 0 && restart.why == FileRestart::Why::Truncated;
    m_statusFields->ShowNotice(plain && m_sources->SourceCount() == 1
                                   ? _("Warning file truncated, resetting file handle")
                                   : DividerText(source, divider));
}

void MainWindow::OnDivider(const LogSource& source, const SourceDivider& divider) {
    // A divider among the rows, at the place where the source started again, after the rows of
    // the lines before; the script never sees it.
    m_script->FlushLines();
    const int row =
        m_rows.AppendLogRow(LogRow{("--- " + DividerText(source, divider) + " ---").utf8_string(),
                                   std::nullopt, kRestartRowColours});
    m_logView->SetRowSource(size_t(row), uint32_t(source.Identity().index));
}

void MainWindow::OnReloadLog(wxCommandEvent&) {
    ReloadLog();
}

void MainWindow::ReloadLog() {
    if (m_sources && m_sources->OnlyStreams()) {
        m_statusFields->ShowNotice(_("A stream cannot be read again: Reload does nothing"));
        return;
    }
    // Nothing more of the read before, also from inside a line: every source is read again from
    // its start, merged by time, into the emptied lists; a stream among them goes on where it is.
    if (m_sources)
        m_sources->Reload();
    RestartMonitoring("reload");
}

void MainWindow::OpenLog(const std::string& path) {
    // A set of the one file, made when monitoring starts.
    m_sourceNames = {SourceName{path, StartPosition::FileStart}};
    m_sources.reset();
    m_sourceNamesByIndex.clear();
    m_logView->ShowSources(nullptr);
    RestartMonitoring("open");
}

void MainWindow::RestartMonitoring(const char* resetReason) {
    m_started = false;
    if (m_wakeTimer)
        m_wakeTimer->Stop();
    if (m_idleTimer)
        m_idleTimer->Stop();

    m_treeView->Clear();
    // The file is read again at once: its rows take the memory of these. The search results
    // named rows and tree items that are gone; the re-read file may not hold them at the same
    // places (the idle notice's rows are not in it).
    EmptyRowLists(Rows::Storage::Keep);
    m_searchPage->ClearTreeResults();
    // The rows start again: so may what the script counted about them.
    m_script->HandleReset(resetReason);
    ResetViews();
}

void MainWindow::OnStopTailing(wxCommandEvent&) {
    // Also in the middle of a load: what was read and not delivered is dropped, and the views
    // hidden for the load come back.
    if (m_sources)
        m_sources->Stop();
    ShowViews();
    m_statusFields->ClearPhase();
    m_statusFields->ShowState(MonitoringState::Stopped);
    ShowFollowState();
}

void MainWindow::ShowFollowState() {
    FollowState state = FollowState::Stopped;
    if (!IsTailingStopped())
        state = m_logView->List()->IsFollowingEnd() ? FollowState::Following : FollowState::Paused;
    m_statusFields->ShowFollowState(m_logView->ShownRowCount(), m_rows.KeptLogRowCount(),
                                    m_rows.FirstLogRow(), m_logView->IsFiltered(), state);
}

void MainWindow::OnIdleTimer(wxTimerEvent&) {
    // An error box of this tick keeps the event loop running; a tick arriving there is skipped.
    wxRecursionGuard tick(m_idleTickGuard);
    if (tick.IsInside())
        return;
    // A load being delivered is no quiet spell: the wait starts again when it ends.
    if (IsInitializing()) {
        RestartIdleNotice();
        return;
    }
    // A side note came during the wait: it ends a full wait after that note.
    if (const int left = m_idleNotice.WaitLeftMs(IdleNotice::Clock::now())) {
        m_idleTimer->Start(left, wxTIMER_CONTINUOUS);
        return;
    }
    // Stopped while the script runs, so that a side note it brings can restart the wait.
    m_idleTimer->Stop();
    m_idleNotice.Tick(m_rows, *this);
    if (m_script->HasGetIdleSidenote() && !m_idleTimer->IsRunning())
        m_idleTimer->Start(m_idleNotice.NextTickMs(), wxTIMER_CONTINUOUS);
}

void MainWindow::FitIfPending() {
    if (m_fitColumnsPending)
        FitColumns();
    else if (m_logView->WidthChangedSinceFit() || m_sidenoteView->WidthChangedSinceFit())
        FitColumnWidths();
}

void MainWindow::FitColumns() {
    m_splitter->SetSashPosition(GetClientSize().GetWidth() / 2, true);
    m_logView->FitColumn();
    m_sidenoteView->FitColumns();
    m_fitColumnsPending = false;
}

void MainWindow::FitColumnWidths() {
    m_logView->FitColumn();
    m_sidenoteView->FitColumnWidths();
}
