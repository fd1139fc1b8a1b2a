// The window with a script that runs out of memory: the call is stopped with a box, the rows and
// the editor's text stay, and a script that keeps the memory is switched off until it is loaded
// again, its lines coming as plain rows meanwhile.
#include "script_test_support.h"
#include "tail_test_support.h"

#include "script/script_engine.h"
#include "script/script_host.h"
#include "ui/row_views.h"

#include <wx/textctrl.h>

namespace {

std::string OutOfMemory() {
    return "Script stopped: it used more than " + std::to_string(ScriptHeapLimitBytes() >> 20) +
           " MB of memory.";
}

// Logs each line in red; the line "keep" fills the heap with what a global holds, the line
// "hog" with what is dropped again.
const char kGreedyScript[] =
    "var kept = [];\n"
    "function handleLine(row, text) {\n"
    "    if (text === 'keep') for (;;) kept.push(new Array(1e6).fill(1));\n"
    "    if (text === 'hog') { var dropped = []; for (;;) dropped.push(new Array(1e6).fill(1)); }\n"
    "    log(text, 'red');\n"
    "}\n"
    "function getColumns() { return []; }\n";

constexpr uint32_t kRed = RowColours::kSet | 0xff0000;

class ScriptMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(LogPath(), "");
        WriteFile(m_dir.File("greedy.js"), kGreedyScript);
        m_window = OpenMainWindow(LogPath(), m_dir.File("greedy.js"));
        SendIdlePasses(m_window, 2);
    }
    void TearDown() override { CloseMainWindow(m_window); }

    void AppendAndPoll(const std::string& bytes) {
        AppendFile(LogPath(), bytes);
        SendIdlePasses(m_window);
    }
    std::string LogPath() const { return m_dir.File("app.log"); }
    std::string EditorText() const {
        return FindControl<wxTextCtrl>(m_window, ID_SCRIPT_TEXT)->GetValue().utf8_string();
    }
    // Each row as label and whether the script coloured it.
    std::vector<std::pair<std::string, bool>> RowsShown() const {
        std::vector<std::pair<std::string, bool>> rows;
        const Rows& all = m_window->GetRows();
        for (size_t i = 0; i < all.LogRowCount(); ++i)
            rows.emplace_back(all.LogRowAt(i).label, all.LogRowAt(i).colours.text == kRed);
        return rows;
    }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

using RowList = std::vector<std::pair<std::string, bool>>;

} // namespace

TEST_F(ScriptMemoryTest, ACallThatRunsOutOfMemoryIsStoppedAndTheScriptGoesOn) {
    AppendAndPoll("first\n");
    ExpectMessages({OutOfMemory()}, [&] { AppendAndPoll("hog\nafter\n"); });
    EXPECT_FALSE(m_window->GetScript().IsOff());
    EXPECT_EQ(RowsShown(), (RowList{{"first", true}, {"after", true}}));
    EXPECT_EQ(m_window->GetLogView().List()->GetItemCount(), 2);
    EXPECT_EQ(StatusText(m_window, kPhaseField), "");
}

TEST_F(ScriptMemoryTest, AScriptThatKeepsTheMemoryIsOffUntilItIsLoadedAgain) {
    AppendAndPoll("first\n");
    ExpectMessages({OutOfMemory()}, [&] { AppendAndPoll("keep\nafter\n"); });
    ASSERT_TRUE(m_window->IsShown());
    ASSERT_TRUE(m_window->GetScript().IsOff());
    // From the line whose call ran out, every line is a plain row.
    ExpectMessages({}, [&] { AppendAndPoll("later\n"); });
    EXPECT_EQ(RowsShown(),
              (RowList{{"first", true}, {"keep", false}, {"after", false}, {"later", false}}));
    EXPECT_EQ(m_window->GetLogView().List()->GetItemCount(), 4);
    EXPECT_EQ(StatusText(m_window, kPhaseField),
              "Script off: " + m_window->GetScript().OffReason() +
                  "; lines come plain until it is reloaded");
    EXPECT_EQ(EditorText(), kGreedyScript);

    // Reloading the log keeps the notice: the script is still off.
    SendCommand(m_window, ID_TOOL_RELOAD_LOG);
    ASSERT_TRUE(WaitUntil([&] {
        SendIdlePasses(m_window);
        return !m_window->IsInitializing();
    }));
    EXPECT_EQ(RowsShown(),
              (RowList{{"first", false}, {"keep", false}, {"after", false}, {"later", false}}));
    EXPECT_NE(StatusText(m_window, kPhaseField).find("Script off: it keeps"), std::string::npos);

    ClickButton(m_window, ID_RELOAD_SCRIPT_BUTTON);
    EXPECT_FALSE(m_window->GetScript().IsOff());
    EXPECT_EQ(StatusText(m_window, kPhaseField), "");
    AppendAndPoll("again\n");
    EXPECT_EQ(RowsShown().back(), (std::pair<std::string, bool>{"again", true}));
}

TEST_F(ScriptMemoryTest, ATopLevelThatKeepsTheMemoryLeavesTheRowsAndTheEditorText) {
    AppendAndPoll("first\n");
    const std::string greedyTop = std::string(kGreedyScript) + "handleLine(0, 'keep');\n";
    FindControl<wxTextCtrl>(m_window, ID_SCRIPT_TEXT)->SetValue(greedyTop);
    ExpectMessages({OutOfMemory()}, [&] { ClickButton(m_window, ID_RELOAD_SCRIPT_BUTTON); });
    EXPECT_TRUE(m_window->GetScript().IsOff());
    EXPECT_EQ(EditorText(), greedyTop);
    AppendAndPoll("after\n");
    EXPECT_EQ(RowsShown(), (RowList{{"first", true}, {"after", false}}));
    EXPECT_NE(StatusText(m_window, kPhaseField).find("Script off: it keeps"), std::string::npos);
}
