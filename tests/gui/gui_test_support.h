// What the GUI tests share: a test application whose tests run inside its main loop, message
// box expectations that fail the running test, temporary folders, and windows made the way the
// program makes them.
#pragma once

#include "core/log_follower.h"
#include "core/start_position.h"

#include <gtest/gtest.h>

// Unmet or unexpected message boxes fail the current test instead of asserting.
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
class GtestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS GtestModalHook
#include <wx/testing.h>

#include <wx/window.h>

#include <functional>
#include <string>

class MainWindow;

class GtestModalHook : public wxTestingModalHook {
public:
    GtestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func) {}

protected:
    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.utf8_string(); }
};

// Expects a message box with this caption and text, and answers it with OK.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
public:
    ExpectMessageBox(const wxString& caption, const wxString& text)
        : m_caption(caption), m_text(text) {
        m_description = "message box \"" + caption + "\": \"" + text + "\"";
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    wxString m_caption;
    wxString m_text;
};

// Expects a file dialog and chooses `path` in it (an existing file), or cancels it when `path` is
// empty. The toolkit's own expectation sets the path and answers at once, but the GTK dialog
// selects a file only once it has read the file's folder, which takes some turns of the event
// loop.
class ChooseFile : public wxExpectModalBase<wxFileDialog, ChooseFile> {
public:
    explicit ChooseFile(const std::string& path) : m_path(path) {
        m_description = "a file dialog, answered with \"" + wxString::FromUTF8(path) + "\"";
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override;

private:
    std::string m_path;
};

// The "Message" box that script problems are reported in.
ExpectMessageBox ExpectScriptMessage(const wxString& text);

// A folder that exists for the life of the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void WriteFile(const std::string& path, const std::string& bytes);
void AppendFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Lets the toolkit handle what is pending, then runs `passes` idle passes of every window.
void RunIdlePasses(int passes = 1);
// Handles events until `done` holds or `timeoutMs` passed; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Presses a key as the user does, through the toolkit's input, with `window` raised and the
// keyboard in `focus`.
void PressKey(wxWindow* window, wxWindow* focus, int key, int modifiers = wxMOD_NONE);

// Makes and shows a main window the way the program does, on a followed file and a script. Most
// tests follow what they append, as --tail does, from the file's end.
// The follower of the window's one file once monitoring started; null before.
const LogFollower* FollowerOf(const MainWindow& window);
// The window's one file is open.
bool IsFileOpen(const MainWindow& window);
// The file the window follows (its first name).
std::string FollowedPath(const MainWindow& window);

MainWindow* OpenMainWindow(const std::string& tailPath, const std::string& scriptPath,
                           StartPosition start = StartPosition::FileEnd);
// Closes a window the way the close box does and lets the toolkit delete it.
void CloseMainWindow(MainWindow*& window);

// The window's control with this identifier, as the type it was made as; null when the window
// has none of that type.
template <typename Control> Control* FindControl(const wxWindow* window, int id) {
    return dynamic_cast<Control*>(wxWindow::FindWindowById(id, window));
}

// Runs `code` in the window's script context and gives the string form of its completion value,
// or "exception: ..." when it threw.
std::string EvalInWindow(MainWindow* window, const std::string& code);
