// Following the log: idle passes start monitoring and poll the follower, whose lines go to the
// script; "Reload log", "Stop tailing file"; the idle-notice timer; fitting the columns.
#include "ui/main_window.h"

#include "core/file_watch.h"
#include "core/freed_memory.h"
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
    if (!IsInitializing()) {
        if (!ReadAppendedData())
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
    // What the load's reads and strings took is free now.
    m_script->GiveBackUnusedMemory();
    m_follower.ReleaseKeptBlocks();
    m_rows.GiveBackUnusedMemory();
    ReturnFreedMemory();
    m_statusFields->ShowState(MonitoringState::Monitoring);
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
    m_tailingStopped = false;
    if (!m_wakeTimer)
        m_wakeTimer = std::make_unique<WakeUpTimer>(this);
    m_wakeTimer->Start(kWakeIntervalMs, wxTIMER_CONTINUOUS);
    if (!m_idleTimer)
        m_idleTimer = std::make_unique<wxTimer>(this, ID_IDLE_TIMER);
    if (m_script->HasGetIdleSidenote()) {
        m_idleNotice.Restart();
        m_idleTimer->Start(m_idleNotice.NextTickMs(), wxTIMER_CONTINUOUS);
    }
    if (!m_fileWatch) {
        // Every change is read at once on the watch's thread, before a copy-truncate rotation can
        // destroy it; the window wakes to deliver it.
        m_fileWatch = std::make_unique<FileWatch>(
            [this] {
                if (m_follower.ReadAheadNow())
                    wxWakeUpIdle();
            },
            std::chrono::milliseconds(0));
    }
    if (m_follower.Path() != LogFollower::kStandardInput)
        m_fileWatch->Watch(m_follower.Path());
    m_statusFields->ClearNotice();
    // The path asked for, also when it cannot be opened: the status bar then says why.
    m_header->ShowMonitoring(m_follower.Path(), m_scriptPath);
    if (m_script->IsOff())
        ShowScriptOffNotice();
    if (!m_follower.Start()) {
        m_statusFields->ShowNotice(CannotOpenText(m_follower.LastError()));
        throw std::runtime_error("could not open that file");
    }
    m_treeView->AddMessagesItem();
}

bool MainWindow::ReadAppendedData() {
    // The rows of lines without a timestamp take the time they were read.
    m_histogram.SetContext(TimestampContext::Now());
    PollResult poll;
    {
        // The lines of a pass go to the script in one batch.
        ScriptHost::LineBatch batch(*m_script, [this] { return !m_follower.IsPollAbandoned(); });
        poll = m_follower.Poll(LogFollower::Clock::now() + kPassBudget, *this);
    }
    ShowReadProgress(poll, false);
    return poll.caughtUp;
}

void MainWindow::OnBlockRead(const PollResult& soFar) {
    m_histogram.SetContext(TimestampContext::Now());
    ShowReadProgress(soFar, true);
}

void MainWindow::OnBlockDelivered() {
    // During a load the watch's thread reads the next block while this one delivers the lines
    // read before: the file's copying then costs the delivery nothing.
    if (m_fileWatch && m_follower.IsLoading())
        m_fileWatch->Poke();
}

void MainWindow::ShowReadProgress(const PollResult& poll, bool readGoesOn) {
    // A restart is told of by OnRestart, when delivery reaches its place.
    if (poll.openError)
        m_statusFields->ShowNotice(CannotOpenText(poll.openError) + _("; trying again"));
    else if (poll.endOfStream)
        m_statusFields->ShowNotice(_("End of stream: the writer closed it"));
    else if (poll.linesCut > 0)
        m_statusFields->ShowNotice(wxString::Format(
            _("A line longer than %u MiB was cut to its first part (%llu so far, %llu bytes left "
              "out)"),
            unsigned(LineAssembler::kMaxLineBytes >> 20), (unsigned long long)m_follower.CutLines(),
            (unsigned long long)m_follower.DroppedBytes()));
    else if (poll.loading && poll.readAttempted)
        m_statusFields->ShowPhase(_("Loading file contents"));
    m_statusFields->ShowReadSize(poll, m_follower.BlockCounter(), readGoesOn);
}

wxString MainWindow::CannotOpenText(int error) const {
    return wxString::Format(_("Cannot open %s: %s"), ShownPath(m_follower.Path()),
                            ErrorText(error));
}

wxString MainWindow::RestartText(const FileRestart& restart) const {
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
                                ShownPath(m_follower.Path()));
        break;
    }
    if (restart.lostBytes > 0)
        text += wxString::Format(_("; at least %llu bytes not read yet were lost"),
                                 (unsigned long long)restart.lostBytes);
    return text;
}

void MainWindow::OnRestartFound(const FileRestart& restart) {
    // A plain truncation or rotation keeps the status bar's usual words; anything more says it.
    const bool plain = restart.lostBytes == 0 && (restart.why == FileRestart::Why::Truncated ||
                                                  restart.why == FileRestart::Why::Replaced);
    m_statusFields->ShowNotice(plain ? _("Warning file truncated, resetting file handle")
                                     : RestartText(restart));
}

void MainWindow::OnRestart(const FileRestart& restart) {
    // A divider among the rows, at the place where the file started again, after the rows of
    // the lines before; the script never sees it.
    m_script->FlushLines();
    m_rows.AppendLogRow(LogRow{("--- " + RestartText(restart) + " ---").utf8_string(), std::nullopt,
                               kRestartRowColours});
}

void MainWindow::OnReloadLog(wxCommandEvent&) {
    ReloadLog();
}

void MainWindow::ReloadLog() {
    if (m_follower.IsStream()) {
        m_statusFields->ShowNotice(_("A stream cannot be read again: Reload does nothing"));
        return;
    }
    // Once an open has succeeded, every later one reads the file from its start.
    m_follower.Reload();
    RestartMonitoring("reload");
}

void MainWindow::OpenLog(const std::string& path) {
    m_follower.Follow(path);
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
    m_follower.Stop();
    if (m_fileWatch)
        m_fileWatch->Stop();
    m_tailingStopped = true;
    ShowViews();
    m_statusFields->ClearPhase();
    m_statusFields->ShowState(MonitoringState::Stopped);
    ShowFollowState();
}

void MainWindow::ShowFollowState() {
    FollowState state = FollowState::Stopped;
    if (!m_tailingStopped)
        state = m_logView->List()->IsFollowingEnd() ? FollowState::Following : FollowState::Paused;
    m_statusFields->ShowFollowState(m_logView->ShownRowCount(), m_rows.LogRowCount(),
                                    m_logView->IsFiltered(), state);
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
