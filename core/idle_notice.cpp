/*
 * Turns timer ticks into a notice row in each list and keeps its text current. At a tick,
 * WaitLeftMs tells whether activity has stretched the wait; once it gives 0, Tick begins or
 * updates the log row, then hands the script's cells to ShowCells for the side-note row. Both row
 * indices last from tick to tick, with -1 ending updates to that row until a new notice.
 */
#include "core/idle_notice.h"

#include <cstdio>
#include <utility>

namespace {

void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    // The search goes on after the inserted value, so a value containing the placeholder cannot
    // loop forever.
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

std::string IdleNoticeText(int elapsedMs) {
    char text[64];
    std::snprintf(text, sizeof text, "No messages for %f seconds..", elapsedMs / 1000.0);
    return text;
}

int IdleNotice::WaitLeftMs(Clock::time_point now) {
    if (!IsWaiting() || !m_activityInWait)
        return 0;
    m_activityInWait = false;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastActivity).count();
    if (waited >= kWaitMs)
        return 0;
    // Activity 1500 ms into a wait, seen at the 2000 ms tick: waited is 500, so 1500 ms are left.
    m_tickMs = int(kWaitMs - waited);
    return m_tickMs;
}

void IdleNotice::Tick(Rows& rows, IdleNoticeScript& script) {
    const bool newNotice = IsWaiting();
    // From here a side note, also one the script adds during this tick, restarts the wait.
    m_phase = Phase::Showing;
    m_tickMs = kUpdateMs;

    // Built before m_elapsedMs moves on: the old label is how the row is recognised below.
    const std::string previousText = IdleNoticeText(m_elapsedMs);
    m_elapsedMs = newNotice ? kWaitMs : m_elapsedMs + kUpdateMs;
    const std::string text = IdleNoticeText(m_elapsedMs);
    const RowColours colours = script.NoticeColours();

    if (newNotice) {
        m_logRow = rows.AppendLogRow(LogRow{text, std::nullopt, colours});
        m_sidenoteRow = -1;
    } else if (rows.HasLogRow(m_logRow) && rows.LogRowAt(size_t(m_logRow)).label == previousText) {
        rows.SetLogRowLabel(size_t(m_logRow), text);
    } else {
        // The index is gone or holds another label; dropping it also ends the side-note updates.
        m_logRow = -1;
    }

    std::optional<std::vector<std::string>> cells = script.NoticeCells();
    if (!cells || m_logRow < 0)
        return;
    for (std::string& cell : *cells)
        ReplaceAll(cell, "@@message@@", text);
    ShowCells(rows, newNotice, std::move(*cells), colours);
}

void IdleNotice::ShowCells(Rows& rows, bool newNotice, std::vector<std::string> cells,
                           RowColours colours) {
    if (newNotice) {
        // Without cells there is no row: the links keep to the rows there are.
        if (!cells.empty())
            m_sidenoteRow =
                rows.AppendSidenoteRow(SidenoteRow{std::move(cells), colours, m_logRow});
        return;
    }
    if (rows.HasSidenoteRow(m_sidenoteRow))
        rows.SetSidenoteCells(size_t(m_sidenoteRow), std::move(cells));
}

void IdleNotice::ForgetRows() {
    m_logRow = -1;
    m_sidenoteRow = -1;
}
