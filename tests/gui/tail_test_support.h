// What the tests of following, reload/stop and the idle notice share: a script that records the
// lines it is handed, idle passes and notice ticks sent straight to one window, the toolkit's
// own event loop run for a while, and the program's main loop run with its exception reporting.
#pragma once

#include "gui_test_support.h"

#include "app/app.h"
#include "ui/main_window.h"
#include "ui/status_fields.h"
#include "ui/window_ids.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

// A script whose handleLine keeps every line in `seen` and every first argument in `rows`.
// `extra` is appended: more functions, or statements run at load.
inline std::string RecordingScript(const std::string& extra = "") {
    return "var seen = [], rows = [];\n"
           "function handleLine(row, text) { rows.push(row); seen.push(text); }\n"
           "function getColumns() { return []; }\n" +
           extra;
}

// The lines handed to the recording script so far, as JSON.
inline std::string Seen(MainWindow* window) {
    return EvalInWindow(window, "JSON.stringify(seen)");
}

// Idle passes sent to the window alone, so that each call is exactly that many passes.
inline void SendIdlePasses(MainWindow* window, int passes = 1) {
    for (int i = 0; i < passes; ++i) {
        wxIdleEvent idle;
        window->ProcessWindowEvent(idle);
    }
}

// A menu or tool command, as the menu or the tool bar sends it.
inline void SendCommand(MainWindow* window, int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    window->ProcessWindowEvent(command);
}

// Appends to the followed file and lets the window read it in one idle pass.
inline void AppendAndPoll(MainWindow* window, const std::string& path, const std::string& bytes) {
    AppendFile(path, bytes);
    SendIdlePasses(window);
}

// One tick of the idle-notice timer, delivered as the timer delivers it.
inline void SendIdleTick(MainWindow* window) {
    wxTimerEvent tick(*window->GetIdleTimer());
    window->ProcessWindowEvent(tick);
}

inline std::string StatusText(MainWindow* window, int field) {
    return window->GetStatusFields().Text(StatusField(field)).utf8_string();
}

// What the header says is followed.
inline std::string MonitoredText(const MainWindow* window) {
    return FindControl<wxStaticText>(window, ID_MONITORED_FILE_LABEL)->GetLabel().utf8_string();
}

inline long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Runs the toolkit's event loop for `ms`: only the program's own timers bring idle passes.
inline void RunEventLoopFor(int ms) {
    class ExitTimer : public wxTimer {
    public:
        explicit ExitTimer(wxEventLoopBase& loop) : m_loop(loop) {}
        void Notify() override { m_loop.Exit(); }

    private:
        wxEventLoopBase& m_loop;
    };
    wxEventLoop loop;
    ExitTimer exitTimer(loop);
    exitTimer.StartOnce(ms);
    loop.Run();
}

// Runs the program's main loop, which reports exceptions that escape handlers and then goes on,
// until `done` holds or `timeoutMs` passed. Gives `done()`.
inline bool RunProgramLoopUntil(std::function<bool()> done, int timeoutMs = 5000) {
    class StopTimer : public wxTimer {
    public:
        StopTimer(std::function<bool()> done, int timeoutMs)
            : m_done(std::move(done)),
              m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}
        void Notify() override {
            if (m_done() || std::chrono::steady_clock::now() > m_deadline)
                wxTheApp->ExitMainLoop();
        }

    private:
        std::function<bool()> m_done;
        std::chrono::steady_clock::time_point m_deadline;
    };
    StopTimer stopper(done, timeoutMs);
    stopper.Start(20);
    static_cast<R11UzerApp*>(wxTheApp)->R11UzerApp::OnRun();
    return done();
}

// Expects a "Message" box with this text and, before answering it, runs `whileOpen` in its place,
// as events arrive while a real box waits for its OK.
class ExpectScriptMessageWhileOpen
    : public wxExpectModalBase<wxMessageDialog, ExpectScriptMessageWhileOpen> {
public:
    ExpectScriptMessageWhileOpen(const wxString& text, std::function<void()> whileOpen)
        : m_text(text), m_whileOpen(std::move(whileOpen)) {
        m_description = "message box \"Message\": \"" + text + "\"";
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetCaption().utf8_string(), "Message");
        EXPECT_EQ(dialog->GetMessage().utf8_string(), m_text.utf8_string());
        m_whileOpen();
        return wxID_OK;
    }

private:
    wxString m_text;
    std::function<void()> m_whileOpen;
};
