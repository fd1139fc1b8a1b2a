// A journal in the window: the header and the list of sources say what it is, its entries come
// with their fields to the script from its end, whole on Reload and as they are written, and a
// folder still without journal files says so and is read once they come.
#include "../journal_export.h"
#include "gui_test_support.h"
#include "tail_test_support.h"

#include "ui/main_window.h"
#include "ui/row_views.h"
#include "ui/window_ids.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Each entry's host before its text, and its priority after it.
const char kEntryScript[] = R"js(
function handleLine(row, text, source) {
    log(source.fields === undefined ? "file: " + text
        : source.host + " | " + text.split("\n")[0] + " | " + source.priority);
}
function getColumns() { return []; }
)js";

// Reads rows back through the list control rather than the row store, so the tests see what a user
// would. Each test makes its folder first, then calls Open once; m_window stays null until then.
class JournalWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so
        // CloseMainWindow then gets the null pointer m_window started with.
        if (JournalRemote().empty())
            GTEST_SKIP() << "systemd-journal-remote is not installed (scripts/install-deps "
                            "installs it)";
    }
    void TearDown() override { CloseMainWindow(m_window); }

    // The folder goes in twice, as the source's name and inside its JournalSelection. With
    // FileEnd, entries already written stay out of the list until a reload. Without matches no
    // entry is filtered out.
    void Open(const std::string& folder, std::vector<std::string> matches = {}) {
        // The window is given only the script's path, so the file has to be on disk before the
        // window is constructed.
        WriteFile(m_dir.File("entries.js"), kEntryScript);
        m_window = new MainWindow({SourceName{folder, StartPosition::FileEnd,
                                              JournalSelection{folder, std::move(matches)}}},
                                  m_dir.File("entries.js"));
        PlaceAndShow(*m_window);
        SendIdlePasses(m_window, 2);
    }
    std::vector<std::string> Shown() const {
        RowListCtrl* list = m_window->GetLogView().List();
        std::vector<std::string> shown;
        for (long item = 0; item < list->GetItemCount(); ++item)
            shown.push_back(list->GetItemText(item, 0).utf8_string());
        return shown;
    }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

} // namespace

TEST_F(JournalWindowTest, FromItsEndWholeOnReloadAndLiveWithEachEntrysFields) {
    const std::string folder = m_dir.File("remote");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string file = folder + "/remote-web1.journal";
    // Of these three entries the db1 one fails the _HOSTNAME=web1 match, so a reload must give two
    // rows. The third has a line break in its text, to show that one entry stays one row.
    WriteJournal(file, {Logged(0, "web1", "one", "3"), Logged(1, "db1", "not matched"),
                        Logged(2, "web1", "two\nits second line", "4")});
    Open(folder, {"_HOSTNAME=web1"});
    EXPECT_EQ(MonitoredText(m_window), "journal " + folder + " _HOSTNAME=web1");
    EXPECT_TRUE(Shown().empty()) << "a journal starts at its end";

    SendCommand(m_window, ID_TOOL_RELOAD_LOG);
    SendIdlePasses(m_window, 3);
    const std::string head = "2027-01-03T";
    std::vector<std::string> shown = Shown();
    // Stops the test here, because both elements are indexed below.
    ASSERT_EQ(shown.size(), 2u);
    // "web1 | " is 7 characters and the date with its T is 11, so 18 characters are compared and
    // the time of day is left out.
    EXPECT_EQ(shown[0].substr(0, 18), "web1 | " + head);
    EXPECT_NE(shown[0].find(" web1 app[42]: one | 3"), std::string::npos) << shown[0];
    // The script logs the text up to its first line break, so "its second line" must not come
    // between "two" and the priority.
    EXPECT_NE(shown[1].find(" web1 app[42]: two | 4"), std::string::npos) << shown[1];

    // Written while followed: told by the journal's own notification.
    WriteJournal(file, {Logged(3, "web1", "three", "6")});
    EXPECT_TRUE(WaitUntil([&] { return Shown().size() == 3; }));
    EXPECT_NE(Shown().back().find(" web1 app[42]: three | 6"), std::string::npos);

    // The byte count depends on how the journal stores its entries, so it is taken from the live
    // status just before the dialog shows it. The "3 lines" are matching entries: four were
    // written, db1 is left out, and the two-line text counts once.
    const std::string bytes = std::to_string(m_window->GetSources()->Statuses()[0].status.bytes);
    wxTEST_DIALOG(
        SendCommand(m_window, ID_MENU_SOURCES),
        ExpectMessageBox("Sources", wxString::FromUTF8("1. remote (journal " + folder +
                                                       " _HOSTNAME=web1): following; 3 lines, " +
                                                       bytes + " bytes read\n")));
}

TEST_F(JournalWindowTest, AFolderWithoutJournalFilesSaysSoAndIsReadWhenTheyCome) {
    const std::string folder = m_dir.File("empty");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    Open(folder);
    EXPECT_EQ(StatusText(m_window, 1),
              "journal " + folder + ": no journal files in the folder yet");
    wxTEST_DIALOG(
        SendCommand(m_window, ID_MENU_SOURCES),
        ExpectMessageBox("Sources", wxString::FromUTF8("1. empty (journal " + folder +
                                                       "): waiting: no journal files in the folder "
                                                       "yet; 0 lines, 0 bytes read\n")));
    // The source was opened at its end, yet this entry must show: a file that comes after the
    // start is read from its first entry.
    WriteJournal(folder + "/remote-web1.journal", {Logged(0, "web1", "the first")});
    EXPECT_TRUE(WaitUntil([&] { return Shown().size() == 1; }));
    ASSERT_EQ(Shown().size(), 1u);
    // Logged gets no priority here, and the row is expected to end in 6.
    EXPECT_NE(Shown()[0].find(" web1 app[42]: the first | 6"), std::string::npos) << Shown()[0];
}
