// The status bar's four fields: the monitoring state, the reading phase or a warning, the size of
// the last read, and the log list's row count with whether it follows new rows.
#pragma once

#include <wx/string.h>

#include <chrono>
#include <cstddef>

class wxStatusBar;
struct PollResult;

enum StatusField { kStateField = 0, kPhaseField = 1, kReadSizeField = 2, kFollowField = 3 };
constexpr int kStatusFieldCount = 4;

// What the state field says.
enum class MonitoringState {
    Initializing, // "Initializing": a load reads the file
    Monitoring,   // "Monitoring log.."
    Stopped,      // "Stopped monitoring."
};

// What happens to the rows that come, as the row-count field tells it.
enum class FollowState {
    Following, // the log list shows its last row and follows new rows
    Paused,    // the list is scrolled up to older rows and stays there; End follows again
    Stopped,   // "Stop tailing file": nothing is followed until monitoring starts again
};

// The state field's words while several sources are followed: as short as "Monitoring log..",
// so that the field's width stays that of its usual words.
wxString MonitoringSourcesText(size_t sources);

// The state, read-size and row-count fields are as wide as their longest usual texts; the field of
// notices takes the rest of the bar, so that at the window's first size it shows a reason with a
// path whole ("Cannot open /var/log/syslog: No such file or directory; trying again"). A text
// longer than its field ends in an ellipsis and is shown whole in the field's tooltip.
class StatusFields {
public:
    // Sets the bar's fields and their widths: the bar has its font already.
    explicit StatusFields(wxStatusBar* statusBar);

    // The status bar repaints a field at once whenever it is set, and a read sets its texts for
    // every poll, mostly to what they already say: a field is set only when its text changes.
    void Show(StatusField field, const wxString& text);
    wxString Text(StatusField field) const;
    void ShowState(MonitoringState state);

    // Field 1 holds either the reading phase ("Loading file contents"), which comes and goes with
    // each load, or a notice (a truncation, a loss, a file that cannot be opened), which stays
    // until the next notice or until it is cleared: a phase never covers a notice.
    void ShowPhase(const wxString& text);
    void ClearPhase();
    void ShowNotice(const wxString& text);
    void ClearNotice();
    // A command's answer that no longer holds once the command succeeds ("No error below row
    // 12"): a notice, cleared by ClearAnswer while the field still shows it.
    void ShowAnswer(const wxString& text);
    void ClearAnswer();
    // Field 2 after a read: "reading block # 00003 of 500000 bytes" while the file loads,
    // "reading block of 120 bytes" afterwards. A few times a second at most, except for the first
    // block of a poll and, at the end of a poll (`readGoesOn` false), a last block that came
    // short, which are always shown.
    void ShowReadSize(const PollResult& poll, unsigned blockCounter, bool readGoesOn);
    // Field 3: "120 rows, following", "120 rows, paused (End follows)" or "120 rows, stopped";
    // while a filter is active, "12 of 120 rows, following" with the rows it shows. `rows` are
    // the rows kept; once the oldest were dropped, "120 rows (5000 oldest dropped), following".
    void ShowFollowState(size_t shownRows, size_t rows, size_t droppedRows, bool filtered,
                         FollowState state);

private:
    void SetFieldWidths();

    wxStatusBar* m_statusBar;
    std::chrono::steady_clock::time_point m_nextReadSizeShown;
    bool m_holdingNotice = false;
    bool m_showsDroppedRows = false;
    wxString m_answer;
};
