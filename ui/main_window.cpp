#include "ui/main_window.h"

#include "core/file_watch.h"
#include "core/row_counts.h"
#include "script/script_host.h"
#include "ui/filter_bar.h"
#include "ui/header_strip.h"
#include "ui/histogram_strip.h"
#include "ui/overview_strip.h"
#include "ui/row_views.h"
#include "ui/script_page.h"
#include "ui/search_page.h"
#include "ui/status_fields.h"
#include "ui/tree_view.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/timer.h>

// Set as the constructor's body starts, before the controls are created, and null again once that
// window is destroyed.
MainWindow* g_mainWindow = nullptr;

wxIMPLEMENT_CLASS(MainWindow, wxFrame);

namespace {

// The view need not end in a null character, so its length goes along. A name the colour database
// lacks gives a colour that is not OK, hence no value.
std::optional<Rgb> LookUpColourName(std::string_view name) {
    const wxColour colour = wxTheColourDatabase->Find(wxString::FromUTF8(name.data(), name.size()));
    if (!colour.IsOk())
        return std::nullopt;
    return Rgb{colour.Red(), colour.Green(), colour.Blue()};
}

// A notebook sizes its pages only as the toolkit allocates them: its pages, hidden ones too, and
// the notebooks within them get the size they will have.
void LayOutNotebookPages(wxWindow* window) {
    if (auto* notebook = dynamic_cast<wxNotebook*>(window)) {
        const wxSize pageSize =
            notebook->GetClientSize() - notebook->CalcSizeFromPage(wxSize(0, 0));
        for (size_t page = 0; page < notebook->GetPageCount(); ++page)
            notebook->GetPage(page)->SetSize(pageSize);
    }
    for (wxWindow* child : window->GetChildren())
        LayOutNotebookPages(child);
}

} // namespace

MainWindow::MainWindow(const std::string& tailPath, StartPosition start,
                       const std::string& scriptPath)
    : MainWindow(std::vector<SourceName>{SourceName{tailPath, start}}, scriptPath) {}

MainWindow::MainWindow(std::vector<SourceName> names, const std::string& scriptPath)
    : m_sourceNames(std::move(names)), m_scriptPath(scriptPath), m_colourCache(LookUpColourName),
      m_script(std::make_unique<ScriptHost>(static_cast<ScriptServices&>(*this), m_errorSink)) {
    g_mainWindow = this;
    m_rows.SetObserver(this);
    if (!Create(nullptr, ID_MAIN_WINDOW, _("Logfile monitor"), wxDefaultPosition, wxSize(1024, 768),
                wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
                    wxCLOSE_BOX))
        throw std::runtime_error("could not create the main window");
    Maximize(true);
}

MainWindow::~MainWindow() {
    // m_rows is a member and outlives this body; without an observer it cannot call back into a
    // window that is being destroyed.
    m_rows.SetObserver(nullptr);
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

bool MainWindow::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                        const wxPoint& pos, const wxSize& size, long style) {
    // The frame has to exist before controls can become its children. A false here makes the
    // constructor throw.
    if (!wxFrame::Create(parent, id, caption, pos, size, style, "frame"))
        return false;
    CreateControls();
    SetIcon(GetIconResource("IDR_ICO_MAIN"));
    Centre(wxBOTH);
    return true;
}

void MainWindow::LayOutBeforeShowing() {
    // The toolkit's first allocation of the widgets uses the sizes the window gave them last.
    // Left at their creation sizes, they do not fit what they hold (pages of 20 x 20 pixels that
    // squeeze their buttons, a right pane too narrow for its notebook's tabs when the sash sits at
    // half a display the window does not fill), and GTK complains of negative sizes on standard
    // error. The sash goes to half the window's width, as the first fit puts it too (and again
    // after a maximise); the frame lays out its panes, and then every notebook its pages.
    m_splitter->SetSashPosition(GetClientSize().GetWidth() / 2, true);
    SendSizeEvent();
    LayOutNotebookPages(this);
}

void MainWindow::InitScriptEngine() {
    m_scriptPage->ReadScriptFile();
    LoadScript();
    ResetViews();
}

void MainWindow::LoadScript() {
    // Read before Load, which can change it. The notice goes only when a script that was off is on
    // again; a load that leaves it off keeps the notice.
    const bool wasOff = m_script->IsOff();
    m_script->Load(m_scriptPage->TextUtf8());
    if (wasOff && !m_script->IsOff())
        m_statusFields->ClearNotice();
}

void MainWindow::OnScriptSwitchedOff() {
    ShowScriptOffNotice();
}

void MainWindow::ShowScriptOffNotice() {
    // Short enough for the field: the box has said the rest.
    m_statusFields->ShowNotice(
        wxString::Format(_("Script off: %s; lines come plain until it is reloaded"),
                         wxString::FromUTF8(m_script->OffReason())));
}

void MainWindow::RestartIdleNotice() {
    m_idleNotice.Restart();
    // The timer exists once monitoring has started.
    if (!m_idleTimer)
        return;
    // Stopped first, so that the timer stays off when the script now loaded has no idle side note.
    m_idleTimer->Stop();
    if (m_script->HasGetIdleSidenote())
        m_idleTimer->Start(m_idleNotice.NextTickMs(), wxTIMER_CONTINUOUS);
}

bool MainWindow::IsIdleWaitRunning() const {
    // The timer runs as the notice set it for its wait, a full one or the rest of one after a
    // side note; one set otherwise times no wait of the notice's.
    return m_idleNotice.IsWaiting() && m_idleTimer && m_idleTimer->IsRunning() &&
           m_idleTimer->GetInterval() == m_idleNotice.NextTickMs() &&
           m_script->HasGetIdleSidenote();
}

int MainWindow::AddLogRow(const LogRowView& row, size_t labelCharsAtMost) {
    const int index = m_rows.AppendLogRow(row.label, row.fullText, row.colours, labelCharsAtMost);
    m_logView->SetRowSource(size_t(index), m_script->SourceInHand());
    return index;
}

// Rows count from 0, so the row count is the index of the next one: with three rows stored, 3.
int MainWindow::NextLogRow() const {
    return int(m_rows.LogRowCount());
}

void MainWindow::AddSidenoteRow(const SidenoteRowView& row) {
    m_rows.AppendSidenoteRow(row);
    // A full wait under way goes on; its tick sees this note and waits the rest.
    if (IsIdleWaitRunning())
        m_idleNotice.NoteActivityInWait(IdleNotice::Clock::now());
    else
        RestartIdleNotice();
}

// Text that gives no colour yields 0 and no error.
uint32_t MainWindow::ParseColour(std::string_view colourText) {
    const std::optional<Rgb> rgb = m_colourCache.Parse(colourText);
    return rgb ? RowColours::PackRgb(*rgb) : 0;
}

void MainWindow::OnLogRowCountChanged(size_t) {
    if (m_countKeptRows)
        CountKeptRowsIfDue();
    else
        CountNewRows(m_rows, m_rowLevels, m_overview, m_histogram);
    m_logView->SyncRowCount();
    m_searchPage->AddNewRows();
}

void MainWindow::OnLogRowsEmptied() {
    // The one place that learns of it: the views and the idle notice forget what they kept of
    // the rows.
    m_logView->ForgetRows();
    m_searchPage->ForgetRows();
    m_idleNotice.ForgetRows();
    m_overview.Clear();
    m_overviewStrip->Invalidate();
    m_histogram.Clear();
    m_histogramStrip->Invalidate();
}

void MainWindow::OnOldestRowsDropped(size_t firstLogRow, size_t) {
    // What counts rows by their index starts again from the first row kept.
    m_overview.Restart(firstLogRow);
    m_histogram.Restart(firstLogRow);
    m_countKeptRows = true;
    CountKeptRowsIfDue();
    m_logView->DropOldestRows();
    m_sidenoteView->DropOldestRows();
    m_searchPage->DropOldestRows();
    ShowFollowState();
}

void MainWindow::CountKeptRowsIfDue() {
    constexpr auto kLeastInterval = std::chrono::milliseconds(250);
    const auto now = std::chrono::steady_clock::now();
    if (!m_countKeptRows || now < m_nextKeptRowsCount)
        return;
    m_countKeptRows = false;
    m_nextKeptRowsCount = now + kLeastInterval;
    CountNewRows(m_rows, m_rowLevels, m_overview, m_histogram);
    m_overviewStrip->Invalidate();
    m_histogramStrip->Invalidate();
}

void MainWindow::OnSidenoteRowCountChanged(size_t) {
    m_sidenoteView->SyncRowCount();
}

void MainWindow::OnLogRowChanged(size_t row) {
    m_logView->RefreshRow(row);
    m_searchPage->RefreshRow(row);
    // The search and the filter may have found or dropped it.
    m_overviewStrip->Invalidate();
}

void MainWindow::OnSidenoteRowChanged(size_t row) {
    m_sidenoteView->RefreshRow(row);
}

void MainWindow::OnLine(const LogSource& source, std::string_view line) {
    ++m_linesDelivered;
    m_script->HandleLine(NextLogRow(), line, &source.Identity());
}

void MainWindow::OnEntry(const LogSource& source, std::string_view line, const LineFields& fields) {
    m_script->HandleLine(NextLogRow(), line, &source.Identity(), &fields);
}

RowColours MainWindow::NoticeColours() {
    RowColours colours = kDefaultNoticeColours;
    // Position 0 is the text colour and position 1 the background. With an empty first entry and a
    // second one given, the default text colour stays and only the background changes; entries
    // after the second are ignored.
    uint32_t* targets[] = {&colours.text, &colours.background};
    const std::vector<std::optional<std::string>> texts = m_script->IdleColors();
    for (size_t i = 0; i < texts.size() && i < 2; ++i)
        if (texts[i])
            *targets[i] = ParseColour(*texts[i]);
    return colours;
}

std::optional<std::vector<std::string>> MainWindow::NoticeCells() {
    return m_script->IdleSidenote();
}

void MainWindow::ResetViews() {
    AddFixedColumns(m_logView->List(), {{wxTRANSLATE("Message"), 900}});
    // The source column, lost with the others when the list was emptied.
    if (m_logView->ShowsSources())
        m_logView->ShowSources(&m_sourceNamesByIndex);
    if (m_script->HasGetColumns() && m_sidenoteView->List()->GetColumnCount() == 0)
        m_sidenoteView->AddScriptColumns(m_script->Columns());
    m_fitColumnsPending = true;
    m_hiddenLists->AddColumns();
    AddFixedColumns(m_searchPage->ResultList(),
                    {{wxTRANSLATE("Thread"), 0}, {wxTRANSLATE("Results"), 500}});
    AddFixedColumns(m_searchPage->TreeResultList(),
                    {{wxTRANSLATE("Thread"), 0}, {wxTRANSLATE("Results"), 500}});
}
