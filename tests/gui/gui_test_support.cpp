/*
 * Drives real windows, dialogs, keys and temporary files for the GUI tests on the thread of the
 * running main loop. Waiting must therefore keep events flowing: WaitUntil polls its condition
 * between calls of RunIdlePasses, and choosing a file, pressing a key and closing a window rest on
 * those passes to take effect. The window queries read the first source only, and give null or
 * false while there is none.
 */
#include "gui_test_support.h"

#include "core/file_sources.h"

#include "../script/script_calls.h"

#include "app/app.h"
#include "script/script_host.h"
#include "ui/main_window.h"

#include <wx/app.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// A mismatch is recorded without leaving the function, so the box is still answered and the test
// runs on.
int ExpectMessageBox::OnInvoked(wxMessageDialog* dialog) const {
    EXPECT_EQ(dialog->GetCaption().utf8_string(), m_caption.utf8_string());
    EXPECT_EQ(dialog->GetMessage().utf8_string(), m_text.utf8_string());
    return wxID_OK;
}

int ChooseFile::OnInvoked(wxFileDialog* dialog) const {
    if (m_path.empty())
        return wxID_CANCEL;
    const wxString path = wxString::FromUTF8(m_path);
    dialog->SetPath(path);
    // A timeout records a failure but still answers OK, so the caller is not left waiting in the
    // dialog.
    EXPECT_TRUE(WaitUntil([&] { return dialog->GetPath() == path; }, 5000))
        << "the dialog did not select " << m_path;
    return wxID_OK;
}

ExpectMessageBox ExpectScriptMessage(const wxString& text) {
    return ExpectMessageBox("Message", text);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "logmon-test-XXXXXX").string();
    // mkdtemp creates the folder and writes its name over the six X's in place, so the pattern
    // must be a writable buffer and afterwards holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(m_path, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void AppendFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void RunIdlePasses(int passes) {
    for (int i = 0; i < passes; ++i) {
        wxYield();
        wxTheApp->ProcessIdle();
    }
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // The condition is tested before the deadline, so even a timeout of 0 tests it at least
        // once.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        RunIdlePasses();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PressKey(wxWindow* window, wxWindow* focus, int key, int modifiers) {
    window->Raise();
    focus->SetFocus();
    // The simulated key goes to whatever holds the keyboard, so the raise and focus change are
    // handled first.
    RunIdlePasses(2);
    wxUIActionSimulator().Char(key, modifiers);
    RunIdlePasses(2);
}

const LogFollower* FollowerOf(const MainWindow& window) {
    const SourceSet* sources = window.GetSources();
    if (!sources || sources->SourceCount() == 0)
        return nullptr;
    const auto* file = dynamic_cast<const FileSource*>(&sources->Source(0));
    return file ? &file->Follower() : nullptr;
}

bool IsFileOpen(const MainWindow& window) {
    const LogFollower* follower = FollowerOf(window);
    return follower && follower->IsOpen();
}

std::string FollowedPath(const MainWindow& window) {
    // Needs at least one source name, as front() on an empty list is undefined.
    return window.GetSourceNames().front().text;
}

MainWindow* OpenMainWindow(const std::string& tailPath, const std::string& scriptPath,
                           StartPosition start) {
    auto* window = new MainWindow(tailPath, start, scriptPath);
    PlaceAndShow(*window);
    return window;
}

void CloseMainWindow(MainWindow*& window) {
    // The caller's pointer is nulled below, so a test may close its window itself and TearDown's
    // second call does nothing.
    if (!window)
        return;
    window->Close(true);
    window = nullptr;
    // The frame is deleted when the application next becomes idle.
    RunIdlePasses(2);
}

std::string EvalInWindow(MainWindow* window, const std::string& code) {
    return EvalInContext(window->GetScript().Context(), code);
}
