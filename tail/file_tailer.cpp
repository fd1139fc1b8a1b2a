// Following the log file: idle passes open it, read what was appended, cut it into lines and hand
// each line to the script's handleLine.
#include "ui/main_window.h"

#include "script/script_host.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

constexpr size_t kBlockSize = 500000;
constexpr int kWakeIntervalMs = 100;
constexpr int kIdleNoticeWaitMs = 2000;
constexpr auto kReadSizeRefresh = std::chrono::milliseconds(200);
// How long one read pass may deliver before the event loop gets its turn: a backlog of a million
// lines then still leaves the window answering input, and is delivered over several passes.
constexpr auto kPassBudget = std::chrono::milliseconds(100);
// Reading the clock costs a few percent of a line's delivery; every so many lines is enough.
constexpr int kLinesPerDeadlineCheck = 16;

enum StatusField { kStateField = 0, kPhaseField = 1, kReadSizeField = 2 };

// The wake-up timer only keeps idle passes coming: its tick asks for one itself rather than count
// on the toolkit port to follow every timer tick with an idle pass.
class WakeTimer : public wxTimer {
public:
    explicit WakeTimer(wxEvtHandler* owner) : wxTimer(owner, ID_WAKE_TIMER) {}
    void Notify() override { wxWakeUpIdle(); }
};

// The status bar repaints a field at once whenever it is set. A read sets its texts for every
// block and every poll, mostly to what they already say.
void ShowStatus(wxStatusBar* statusBar, const wxString& text, int field) {
    if (statusBar->GetStatusText(field) != text)
        statusBar->SetStatusText(text, field);
}

// One buffer serves every read: passes never overlap.
char* ReadBuffer() {
    static const std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    return buffer.get();
}

// Repainting the size field for every block of a long read costs as much as handing the block's
// lines to the script; a few times a second is as often as anyone can read it, also over the
// passes that a long read takes. The last block of a read is always shown.
bool ReadSizeDue(bool lastBlockOfRead) {
    static auto s_nextShown = std::chrono::steady_clock::time_point();
    const auto now = std::chrono::steady_clock::now();
    if (!lastBlockOfRead && now < s_nextShown)
        return false;
    s_nextShown = now + kReadSizeRefresh;
    return true;
}

// Cuts `bytes` into lines and delivers them until the pass's deadline; gives the bytes taken.
size_t DeliverUntilDeadline(MainWindow& window, const char* bytes, size_t length) {
    int untilCheck = kLinesPerDeadlineCheck;
    return window.m_pendingLine.FeedWhile(bytes, length, [&](std::string_view line) {
        window.DeliverLine(line);
        if (--untilCheck > 0)
            return true;
        untilCheck = kLinesPerDeadlineCheck;
        return std::chrono::steady_clock::now() < window.m_passDeadline;
    });
}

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

    if (m_initializing) {
        bool loaded;
        {
            // Released also when the start throws, so that the tree is never left frozen.
            wxWindowUpdateLocker frozenTree(m_treeCtrl);
            ShowStatus(m_statusBar, _("Initializing"), kStateField);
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
        m_viewNotebook->Show();
        m_messageNotebook->Show();
        m_statusBar->SetStatusText(_("Monitoring log.."), kStateField);
        m_statusBar->SetStatusText(wxString(), kPhaseField);
        m_statusBar->SetStatusText(wxString(), kReadSizeField);
    } else {
        if (!ReadAppendedData())
            event.RequestMore();
        FitIfPending();
    }
    m_initializing = false;
}

void MainWindow::FitIfPending() {
    if (m_fitColumnsPending)
        FitColumns();
    else if (m_logList->GetClientSize().GetWidth() != m_fittedLogListWidth ||
             m_sidenoteList->GetClientSize().GetWidth() != m_fittedSidenoteListWidth)
        FitColumnWidths();
}

void MainWindow::StartMonitoring() {
    m_started = true;
    // A reload reads the file again from its start.
    m_undeliveredBytes.clear();
    if (!m_wakeTimer)
        m_wakeTimer = new WakeTimer(this);
    m_wakeTimer->Start(kWakeIntervalMs, wxTIMER_CONTINUOUS);
    if (!m_idleTimer)
        m_idleTimer = new wxTimer(this, ID_IDLE_TIMER);
    if (m_hasGetIdleSidenote)
        m_idleTimer->Start(kIdleNoticeWaitMs, wxTIMER_CONTINUOUS);

    m_lastFileSize = -1;
    if (!m_tailHandle.Open(m_tailPath))
        throw std::runtime_error("could not open that file");
    // Only the first open skips what the file already holds; a reload reads it whole.
    if (m_seekToEndOnFirstOpen) {
        m_tailHandle.SeekToEnd();
        m_seekToEndOnFirstOpen = false;
    }

    // The tree hides its root, so "messages" is a child of a root made for it.
    wxTreeItemId root = m_treeCtrl->GetRootItem();
    if (!root.IsOk())
        root = m_treeCtrl->AddRoot(wxString());
    m_messagesItem = m_treeCtrl->AppendItem(root, "messages");

    m_monitoredFileLabel->SetLabel(wxString::FromUTF8(m_tailPath));
    m_activeScriptLabel->SetLabel(wxString::FromUTF8(m_scriptPath));
    m_serverText->SetValue(wxString());
    m_userText->SetValue(wxString());
    m_passwordText->SetValue(wxString());
}

bool MainWindow::ReadAppendedData() {
    m_passDeadline = std::chrono::steady_clock::now() + kPassBudget;
    CheckTruncation();
    return ReadToEnd();
}

bool MainWindow::ReadToEnd() {
    if (!m_undeliveredBytes.empty()) {
        const std::string rest = std::move(m_undeliveredBytes);
        m_undeliveredBytes.clear();
        const size_t taken = DeliverUntilDeadline(*this, rest.data(), rest.size());
        if (taken < rest.size()) {
            m_undeliveredBytes.assign(rest, taken);
            return false;
        }
    }
    char* buffer = ReadBuffer();
    long long count;
    do {
        if (std::chrono::steady_clock::now() >= m_passDeadline)
            return false;
        if (m_initializing)
            ShowStatus(m_statusBar, _("Loading file contents"), kPhaseField);
        count = m_tailHandle.Read(buffer, kBlockSize);
        if (count < 0)
            return true;
        if (m_initializing)
            ++m_blockCounter;
        if (ReadSizeDue(size_t(count) != kBlockSize))
            ShowReadSize(unsigned(count));
        const size_t taken = DeliverUntilDeadline(*this, buffer, size_t(count));
        if (taken < size_t(count)) {
            m_undeliveredBytes.assign(buffer + taken, size_t(count) - taken);
            return false;
        }
    } while (size_t(count) == kBlockSize);
    return true;
}

void MainWindow::ShowReadSize(unsigned bytes) {
    if (m_initializing)
        ShowStatus(m_statusBar,
                   wxString::Format(_("reading block # %05u of %03u bytes"), m_blockCounter, bytes),
                   kReadSizeField);
    else
        ShowStatus(m_statusBar, wxString::Format(_("reading block of %03u bytes"), bytes),
                   kReadSizeField);
}

void MainWindow::CheckTruncation() {
    const std::optional<PathInfo> path = StatPath(m_tailPath);
    if (!path)
        return;
    // Sizes are compared whole: a log past 2 GiB is still the same log.
    const bool shrank = m_lastFileSize != -1 && path->size < m_lastFileSize;
    // Rotation by rename: the path names a new file while the writer may still have appended to
    // the old one, which is read to its end first so that none of its lines is lost.
    const std::optional<FileIdentity> followed = m_tailHandle.Identity();
    const bool replaced = followed && *followed != path->identity;
    // A pass out of time leaves the rotation to a later one, which reads on in the old file.
    if (replaced && !ReadToEnd())
        return;
    if (shrank || replaced) {
        m_statusBar->SetStatusText(_("Warning file truncated, resetting file handle"), kPhaseField);
        // A failed open leaves no file open; reads then fail until a later open succeeds.
        m_tailHandle.Open(m_tailPath);
    }
    m_lastFileSize = path->size;
}

void MainWindow::DeliverLine(std::string_view line) {
    if (!m_hasHandleLine)
        return;
    ScriptScope scope(*this);
    v8::Isolate* isolate = scope.Isolate();
    v8::Local<v8::Value> args[] = {v8::Number::New(isolate, m_rowCount), ToV8String(isolate, line)};
    CallEntryPoint(m_handleLineFn, 2, args);
}

void MainWindow::FitColumns() {
    const wxSize client = GetClientSize();
    m_splitter->SetSashPosition(client.GetWidth() / 2, true);
    // The first of the widest columns the script asked for takes up the room the others leave.
    // It keeps that part until the columns are made anew: picked again from the fitted widths,
    // a column squeezed by a narrow window would hand the room to another one.
    if (m_stretchedSidenoteColumn < 0) {
        int widestWidth = 0;
        for (int column = 0; column < m_sidenoteList->GetColumnCount(); ++column) {
            const int width = m_sidenoteList->GetColumnWidth(column);
            if (column == 0 || width > widestWidth) {
                m_stretchedSidenoteColumn = column;
                widestWidth = width;
            }
        }
    }
    FitColumnWidths();
    m_fitColumnsPending = false;
}

void MainWindow::FitColumnWidths() {
    m_fittedLogListWidth = m_logList->GetClientSize().GetWidth();
    m_fittedSidenoteListWidth = m_sidenoteList->GetClientSize().GetWidth();

    // The toolkit asserts on a column that is not there, where the list would ignore the call.
    if (m_logList->GetColumnCount() > 0)
        m_logList->SetColumnWidth(0, std::max(m_fittedLogListWidth - 30, 0));

    const int columns = m_sidenoteList->GetColumnCount();
    if (m_stretchedSidenoteColumn < 0 || m_stretchedSidenoteColumn >= columns)
        return;
    int others = 0;
    for (int column = 0; column < columns; ++column)
        if (column != m_stretchedSidenoteColumn)
            others += m_sidenoteList->GetColumnWidth(column);
    m_sidenoteList->SetColumnWidth(m_stretchedSidenoteColumn,
                                   std::max(m_fittedSidenoteListWidth - others - 30, 0));
}
