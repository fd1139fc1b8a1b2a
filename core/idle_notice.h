// The idle notice: after a quiet wait with no side note, a row in each list says for how long
// nothing came, rewritten on every later tick until the next side note.
#pragma once

#include "core/rows.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What the script gives a notice. Either call may run script code, which may add rows.
class IdleNoticeScript {
public:
    virtual ~IdleNoticeScript() = default;
    virtual RowColours NoticeColours() = 0;
    // The cells of the notice's side-note row, each "@@message@@" still in it; nullopt when the
    // script gives no list.
    virtual std::optional<std::vector<std::string>> NoticeCells() = 0;
};

// The colours of a notice whose script gives none: black on (128, 255, 255).
constexpr RowColours kDefaultNoticeColours{RowColours::kSet | 0x000000,
                                           RowColours::kSet | 0x80ffff};

// Which tick comes next and the rows of the notice being shown. The caller owns the timer: it
// waits NextTickMs() before each Tick.
class IdleNotice {
public:
    static constexpr int kWaitMs = 2000;
    static constexpr int kUpdateMs = 100;

    using Clock = std::chrono::steady_clock;

    // Activity: the next tick, a full wait away, begins a new notice.
    void Restart() {
        m_phase = Phase::Waiting;
        m_tickMs = kWaitMs;
        m_activityInWait = false;
    }
    // What the caller's timer is to be set to now: a full wait, the rest of one, or an update.
    int NextTickMs() const { return m_tickMs; }
    bool IsWaiting() const { return m_phase == Phase::Waiting; }
    // Activity during a wait whose timer goes on: stopping and starting a timer for every side
    // note would cost more than the note. The tick asks WaitLeftMs instead.
    void NoteActivityInWait(Clock::time_point now) {
        m_lastActivity = now;
        m_activityInWait = true;
    }
    // At a tick: how much longer the wait has to run so that it ends a full wait after the
    // activity noted in it, which NextTickMs then gives for the timer; 0 when the wait is over.
    int WaitLeftMs(Clock::time_point now);

    // Begins a notice after a wait, or brings the one shown up to date. Rows logged since the
    // notice began stay as they are; a notice row emptied away is not looked for again.
    void Tick(Rows& rows, IdleNoticeScript& script);
    // The rows are gone: the notice has none.
    void ForgetRows();

    // Milliseconds the notice shown says: kWaitMs when it starts, kUpdateMs more per tick.
    int ElapsedMs() const { return m_elapsedMs; }

private:
    void ShowCells(Rows& rows, bool newNotice, std::vector<std::string> cells, RowColours colours);

    // A wait for the quiet spell (its timer set to a full wait or to the rest of one), or a
    // notice shown and updated on every tick.
    enum class Phase { Waiting, Showing };
    Phase m_phase = Phase::Waiting;
    int m_tickMs = kWaitMs;
    bool m_activityInWait = false;
    Clock::time_point m_lastActivity;
    int m_elapsedMs = 0;
    // The notice's rows; -1: it has none in that list.
    int m_logRow = -1;
    int m_sidenoteRow = -1;
};

// "No messages for 2.000000 seconds.."
std::string IdleNoticeText(int elapsedMs);
