// The idle notice: after two seconds without a side note, a row in each list says for how long
// nothing came, rewritten every 100 ms until the next side note.
#include "ui/main_window.h"

#include "script/script_host.h"

#include <string>
#include <vector>

int g_idleElapsedMs = 0;

namespace {

constexpr int kNewNoticeIntervalMs = 2000;
constexpr int kUpdateIntervalMs = 100;
constexpr uint32_t kDefaultTextColour = RowColours::kSet | 0x000000;
constexpr uint32_t kDefaultBackground = RowColours::kSet | 0x80FFFF;

std::string NoticeText(int elapsedMs) {
    return wxString::Format("No messages for %f seconds..", elapsedMs / 1000.0).utf8_string();
}

void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

void MainWindow::OnIdleTimer(wxTimerEvent&) {
    // An error box of this tick keeps the event loop running; a tick arriving there is skipped.
    wxRecursionGuard tick(m_idleTickGuard);
    if (tick.IsInside())
        return;
    const bool newNotice = m_idleTimer->GetInterval() == kNewNoticeIntervalMs;
    // Stopped while the script runs, so that a side note it brings can restart the wait.
    m_idleTimer->Stop();

    const std::string previousText = NoticeText(g_idleElapsedMs);
    g_idleElapsedMs = newNotice ? kNewNoticeIntervalMs : g_idleElapsedMs + kUpdateIntervalMs;
    const std::string text = NoticeText(g_idleElapsedMs);
    const RowColours colours = IdleNoticeColours();

    if (newNotice) {
        LogRow row;
        row.label = text;
        row.colours = colours;
        m_noticeLogRow = AppendLogRow(std::move(row));
        m_noticeSidenoteRow = -1;
    } else if (m_noticeLogRow >= 0 && size_t(m_noticeLogRow) < m_logRows.size() &&
               m_logRows[size_t(m_noticeLogRow)].label == previousText) {
        // Rows logged since the notice began stay as they are; a notice row emptied away by
        // "Clear log" is not looked for again.
        m_logRows[size_t(m_noticeLogRow)].label = text;
        m_logList->RefreshItem(m_noticeLogRow);
    } else {
        m_noticeLogRow = -1;
    }

    std::vector<std::string> cells;
    if (IdleNoticeCells(text, cells) && m_noticeLogRow >= 0)
        ShowIdleNoticeCells(newNotice, std::move(cells), colours);

    if (m_hasGetIdleSidenote && !m_idleTimer->IsRunning())
        m_idleTimer->Start(kUpdateIntervalMs, wxTIMER_CONTINUOUS);
}

RowColours MainWindow::IdleNoticeColours() {
    RowColours colours{kDefaultTextColour, kDefaultBackground};
    if (!m_hasGetIdleColors)
        return colours;
    ScriptScope scope(*this);
    std::vector<v8::Local<v8::Value>> elements;
    if (!CallEntryPointForList(m_getIdleColorsFn, elements))
        return colours;
    uint32_t* targets[] = {&colours.text, &colours.background};
    for (size_t i = 0; i < elements.size() && i < 2; ++i) {
        std::string colourText;
        if (elements[i]->IsString() && ToUtf8(scope.Isolate(), elements[i], colourText))
            *targets[i] = ParseColour(colourText);
    }
    return colours;
}

bool MainWindow::IdleNoticeCells(const std::string& text, std::vector<std::string>& cells) {
    cells.clear();
    if (!m_hasGetIdleSidenote)
        return false;
    ScriptScope scope(*this);
    std::vector<v8::Local<v8::Value>> elements;
    if (!CallEntryPointForList(m_getIdleSidenoteFn, elements))
        return false;
    for (const v8::Local<v8::Value>& element : elements) {
        std::string cell;
        if (element->IsString())
            ToUtf8(scope.Isolate(), element, cell);
        ReplaceAll(cell, "@@message@@", text);
        cells.push_back(std::move(cell));
    }
    return true;
}

void MainWindow::ShowIdleNoticeCells(bool newNotice, std::vector<std::string> cells,
                                     RowColours colours) {
    if (newNotice) {
        // Without cells there is no row: the counter and the links keep to the rows there are.
        if (cells.empty())
            return;
        SidenoteRow row;
        row.cells = std::move(cells);
        row.colours = colours;
        row.logRow = m_noticeLogRow;
        m_noticeSidenoteRow = AppendSidenoteRow(std::move(row));
        return;
    }
    if (m_noticeSidenoteRow < 0 || size_t(m_noticeSidenoteRow) >= m_sidenoteRows.size())
        return;
    SidenoteRow& row = m_sidenoteRows[size_t(m_noticeSidenoteRow)];
    if (row.cells.size() < cells.size())
        row.cells.resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        row.cells[i] = std::move(cells[i]);
    m_sidenoteList->RefreshItem(m_noticeSidenoteRow);
}
