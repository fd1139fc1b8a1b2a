// The script editor's buttons: "&Load from file", "&Save to file" and "&Reload above script",
// and how the script file is read into the editor.
#include "script_test_support.h"

#include "ui/main_window.h"

#include <wx/textctrl.h>

#include <filesystem>

namespace {

// Counts the runs of its top level; handleLine answers which text defined it.
const char kCountingScript[] = "var runs = (typeof runs === 'number' ? runs : 0) + 1;\n"
                               "function handleLine(row, text) { return 'from the file'; }\n"
                               "function getColumns() { return []; }\n";

class ScriptEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(m_dir.File("app.log"), "");
        WriteFile(ScriptPath(), kCountingScript);
        m_window = OpenMainWindow(m_dir.File("app.log"), ScriptPath());
    }
    void TearDown() override { CloseMainWindow(m_window); }

    std::string ScriptPath() const { return m_dir.File("script.js"); }
    wxTextCtrl* Editor() const { return FindControl<wxTextCtrl>(m_window, ID_SCRIPT_TEXT); }
    std::string EditorText() const { return Editor()->GetValue().utf8_string(); }
    void SetEditorText(const std::string& text) { Editor()->SetValue(wxString::FromUTF8(text)); }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

} // namespace

TEST_F(ScriptEditorTest, LoadDecodesTheFileIntoLinesEndedByLf) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"LF", "a\nb\n", "a\nb\n"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR", "a\rb\r", "a\nb\n"},
        {"last line without an end", "a\nb", "a\nb\n"},
        {"empty lines", "\n\na\n", "\n\na\n"},
        {"empty file", "", ""},
        {"UTF-8 without a mark", "\xc3\xa9\xe2\x82\xac\n", "\xc3\xa9\xe2\x82\xac\n"},
        {"UTF-8 with a mark",
         "\xef\xbb\xbf"
         "a\r\n",
         "a\n"},
        {"UTF-16 LE with a mark",
         std::string("\xff\xfe"
                     "h\0\xe9\0\r\0\n\0",
                     10),
         "h\xc3\xa9\n"},
        {"UTF-16 BE with a mark", std::string("\xfe\xff\0h\0\xe9\0\n", 8), "h\xc3\xa9\n"},
        {"neither marked nor UTF-8", "caf\xe9\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEditorText("unsaved edit\n");
        WriteFile(ScriptPath(), c.bytes);
        ClickButton(m_window, ID_LOAD_SCRIPT_BUTTON);
        EXPECT_EQ(EditorText(), c.text);
    }
}

TEST_F(ScriptEditorTest, SaveThenLoadGivesTheTextBack) {
    struct Case {
        const char* what;
        std::string text;
        std::string loaded; // a last line gets its LF
    } cases[] = {
        {"lines", "function f() {}\n\nvar x;\n", "function f() {}\n\nvar x;\n"},
        {"last line without an end", "a\nb", "a\nb\n"},
        {"non-ASCII", "var s = '\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80';\n",
         "var s = '\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80';\n"},
        {"empty editor", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEditorText(c.text);
        ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON);
        EXPECT_EQ(ReadFile(ScriptPath()), c.text);
        SetEditorText("unsaved edit\n");
        ClickButton(m_window, ID_LOAD_SCRIPT_BUTTON);
        EXPECT_EQ(EditorText(), c.loaded);
    }
}

TEST_F(ScriptEditorTest, SaveWritesLfAndNoByteOrderMarkWhateverTheFileHeld) {
    CloseMainWindow(m_window);
    WriteFile(ScriptPath(), "\xef\xbb\xbf"
                            "function handleLine(row, text) {}\r\n"
                            "function getColumns() { return []; }\r\n");
    m_window = OpenMainWindow(m_dir.File("app.log"), ScriptPath());
    ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON);
    EXPECT_EQ(ReadFile(ScriptPath()), kQuietScript);
}

TEST_F(ScriptEditorTest, SaveAndLoadCompileNothing) {
    SetEditorText("function handleLine(row, text) { return 'from the editor'; }\n");
    ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON);
    EXPECT_EQ(CallHandleLine(m_window, 0, "x"), "from the file");
    ClickButton(m_window, ID_LOAD_SCRIPT_BUTTON);
    EXPECT_EQ(CallHandleLine(m_window, 1, "x"), "from the file");
    EXPECT_EQ(EvalInWindow(m_window, "runs"), "1");
}

TEST_F(ScriptEditorTest, ReloadRunsTheEditorTextNotTheFile) {
    SetEditorText(std::string(kCountingScript) +
                  "function handleLine(row, text) { return 'from the editor'; }\n");
    ClickButton(m_window, ID_RELOAD_SCRIPT_BUTTON);
    EXPECT_EQ(CallHandleLine(m_window, 0, "x"), "from the editor");
    EXPECT_EQ(ReadFile(ScriptPath()), kCountingScript);
    // The same text again: its top level runs again in the same context.
    ClickButton(m_window, ID_RELOAD_SCRIPT_BUTTON);
    EXPECT_EQ(EvalInWindow(m_window, "runs"), "3");
}

TEST_F(ScriptEditorTest, LoadAfterTheFileWasDeletedEmptiesTheEditorOnly) {
    std::filesystem::remove(ScriptPath());
    ClickButton(m_window, ID_LOAD_SCRIPT_BUTTON);
    EXPECT_EQ(EditorText(), "");
    EXPECT_EQ(CallHandleLine(m_window, 0, "x"), "from the file");
    // The empty text defines nothing, so the context's earlier definitions are still found.
    ClickButton(m_window, ID_RELOAD_SCRIPT_BUTTON);
    EXPECT_EQ(CallHandleLine(m_window, 1, "x"), "from the file");
}

TEST_F(ScriptEditorTest, SaveToAPathThatCannotBeWrittenChangesNothing) {
    std::filesystem::remove(ScriptPath());
    std::filesystem::create_directory(ScriptPath());
    const std::string text = EditorText();
    ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON);
    EXPECT_TRUE(std::filesystem::is_directory(ScriptPath()));
    EXPECT_EQ(EditorText(), text);
}
