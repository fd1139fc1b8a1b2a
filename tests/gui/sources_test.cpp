// Several sources in one window: each row's source in a column of its own, the header's and the
// status bar's count of them, a pattern's new file, and the list of sources with their states.
#include "gui_test_support.h"
#include "tail_test_support.h"

#include "ui/main_window.h"
#include "ui/row_views.h"
#include "ui/window_ids.h"

#include <wx/stattext.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kLoggingScript[] = "function handleLine(row, text) { log(text); }\n"
                              "function getColumns() { return []; }\n";

class SourcesTest : public ::testing::Test {
protected:
    void TearDown() override { CloseMainWindow(m_window); }

    void Open(std::vector<SourceName> names) {
        WriteFile(m_dir.File("log.js"), kLoggingScript);
        m_window = new MainWindow(std::move(names), m_dir.File("log.js"));
        PlaceAndShow(*m_window);
        SendIdlePasses(m_window, 2);
    }
    // The rows as the list shows them: "source|text" where there is a source column.
    std::vector<std::string> Shown() const {
        RowListCtrl* list = m_window->GetLogView().List();
        std::vector<std::string> shown;
        for (long item = 0; item < list->GetItemCount(); ++item) {
            std::string row = list->GetItemText(item, 0).utf8_string();
            if (list->GetColumnCount() == 2)
                row += "|" + list->GetItemText(item, 1).utf8_string();
            shown.push_back(row);
        }
        return shown;
    }
    std::string Header() const {
        return FindControl<wxStaticText>(m_window, ID_MONITORED_FILE_LABEL)
            ->GetLabel()
            .utf8_string();
    }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

} // namespace

TEST_F(SourcesTest, EachRowNamesItsSourceAndANewFileOfAPatternComesWithItsDivider) {
    WriteFile(m_dir.File("a.log"), "2026-01-01T10:00:00 a one\n2026-01-01T10:00:02 a two\n");
    WriteFile(m_dir.File("b.log"), "2026-01-01T10:00:01 b one\n");
    std::filesystem::create_directory(m_dir.File("svc"));
    const std::string pattern = m_dir.File("svc/*.log");
    Open({{m_dir.File("a.log")}, {m_dir.File("b.log")}, {pattern}});
    // Merged by time, each with its source's name.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a.log|2026-01-01T10:00:00 a one",
                                                 "b.log|2026-01-01T10:00:01 b one",
                                                 "a.log|2026-01-01T10:00:02 a two"}));
    EXPECT_EQ(m_window->GetLogView().List()->GetColumnCount(), 2);
    EXPECT_EQ(Header().rfind("2 sources: ", 0), 0u) << Header();
    EXPECT_EQ(StatusText(m_window, 0), "2 sources..");

    // A new file of the pattern: its divider row and its lines carry its name.
    AppendFile(m_dir.File("b.log"), "b later\n");
    SendIdlePasses(m_window, 2);
    WriteFile(m_dir.File("svc/new.log"), "fresh\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SendIdlePasses(m_window, 3);
    const std::vector<std::string> shown = Shown();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[3], "b.log|b later");
    EXPECT_EQ(shown[4], "new.log|--- New file " + m_dir.File("svc/new.log") +
                            ": reading it from its start ---");
    EXPECT_EQ(shown[5], "new.log|fresh");
    EXPECT_EQ(Header().rfind("3 sources: ", 0), 0u) << Header();
    EXPECT_EQ(StatusText(m_window, 0), "3 sources..");

    // The list of the sources, each with its state, counts and last divider.
    const std::string expected =
        "1. a.log (" + m_dir.File("a.log") + "): following; 2 lines, 52 bytes read\n" +
        "2. b.log (" + m_dir.File("b.log") + "): following; 2 lines, 34 bytes read\n" +
        "3. new.log (" + m_dir.File("svc/new.log") +
        "): following; 1 lines, 6 bytes read; last divider: New file " + m_dir.File("svc/new.log") +
        ": reading it from its start\n" + pattern + ": 1 files followed\n";
    wxTEST_DIALOG(SendCommand(m_window, ID_MENU_SOURCES),
                  ExpectMessageBox("Sources", wxString::FromUTF8(expected)));

    // Reload: the column stays, every source read again.
    SendCommand(m_window, ID_TOOL_RELOAD_LOG);
    SendIdlePasses(m_window, 3);
    EXPECT_EQ(m_window->GetLogView().List()->GetColumnCount(), 2);
    EXPECT_EQ(Shown().size(), 6u - 1) << "no divider for the files found at the reload";
}

TEST_F(SourcesTest, AFileAloneHasNoSourceColumnAndAPatternWaitsForItsFirstFile) {
    WriteFile(m_dir.File("a.log"), "one\n");
    const std::string pattern = m_dir.File("none/*.log");
    Open({{m_dir.File("a.log")}, {pattern}});
    EXPECT_EQ(Shown(), std::vector<std::string>{"one"});
    EXPECT_EQ(StatusText(m_window, 0), "Monitoring log..");
    const std::string expected = "1. a.log (" + m_dir.File("a.log") +
                                 "): following; 1 lines, 4 bytes read\n" + pattern +
                                 ": no file matches yet; waiting for one\n";
    wxTEST_DIALOG(SendCommand(m_window, ID_MENU_SOURCES),
                  ExpectMessageBox("Sources", wxString::FromUTF8(expected)));
}
