// What the tests of the views share: a window on an empty log whose script defines the two
// mandatory entry points and whatever a test adds, rows made by calling the script's `log`, the
// clipboard's text, and environment variables set for one test.
#pragma once

#include "gui_test_support.h"

#include "ui/main_window.h"
#include "ui/row_views.h"

#include <wx/clipbrd.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

// The side-note columns every test script asks for.
inline const char kViewColumns[] = "function getColumns() {\n"
                                   "    return [['Time', 100], ['Level', 60], ['Text', 300]];\n"
                                   "}\n";

class ViewTest : public ::testing::Test {
protected:
    // Opens the window with a script of `functions` beside the mandatory entry points.
    void Open(const std::string& functions = "", const std::string& logName = "app.log",
              const std::string& scriptName = "view.js") {
        WriteFile(m_dir.File(logName), "");
        WriteFile(m_dir.File(scriptName),
                  std::string("function handleLine(row, text) {}\n") + kViewColumns + functions);
        m_window = OpenMainWindow(m_dir.File(logName), m_dir.File(scriptName));
        RunIdlePasses();
    }
    void TearDown() override { CloseMainWindow(m_window); }

    std::string Eval(const std::string& code) { return EvalInWindow(m_window, code); }
    // Adds `count` rows "row 0", "row 1", ... through the script.
    void LogRows(int count) {
        Eval("for (var i = 0; i < " + std::to_string(count) + "; ++i) log('row ' + i);");
    }
    RowListCtrl* LogList() const { return m_window->GetLogView().List(); }
    RowListCtrl* SidenoteList() const { return m_window->GetSidenoteView().List(); }
    void SelectLogRows(std::initializer_list<long> rows) {
        for (long row : rows)
            LogList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    std::vector<long> SelectedLogRows() const {
        std::vector<long> rows;
        for (long row = -1;
             (row = LogList()->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
            rows.push_back(row);
        return rows;
    }
    // The window's control with this identifier, as the type it was made as.
    template <typename Control> Control* Find(int id) const {
        Control* control = FindControl<Control>(m_window, id);
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }
    // Sends a menu or tool command to the window, as choosing it does.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_window);
        m_window->ProcessWindowEvent(event);
    }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

// The clipboard's text, or nothing when it holds none.
inline std::optional<std::string> ClipboardText() {
    wxClipboardLocker locker;
    if (!locker || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT))
        return std::nullopt;
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data))
        return std::nullopt;
    return data.GetText().utf8_string();
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// An executable shell script that appends each of its arguments, in brackets, to `record`.
inline void WriteRecordingProgram(const std::string& path, const std::string& record) {
    WriteFile(path,
              "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> '" + record + "'\n");
    chmod(path.c_str(), 0755);
}
