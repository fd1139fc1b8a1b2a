// The script editor's buttons: "&Load from file", "&Save to file" and "&Reload above script",
// and how the script file is read into the editor.
#include "script_test_support.h"

#include "../file_size_limit.h"
#include "../text_file_cases.h"

#include "ui/main_window.h"

#include <wx/textctrl.h>

#include <filesystem>

namespace {

// Counts the runs of its top level; handleLine answers which text defined it.
const char kCountingScript[] = "var runs = (typeof runs === 'number' ? runs : 0) + 1;\n"
                               "function handleLine(row, text) { return 'from the file'; }\n"
                               "function getColumns() { return []; }\n";

// A Latin-1 script: bytes that are valid in many encodings, none of which the program may guess.
const char kLatin1Script[] = "function handleLine(row, text) { return 'caf\xe9'; }\n"
                             "function getColumns() { return []; }\n";

std::string UnreadableFileText(const std::string& path, const std::string& why) {
    return "Could not read the script file \"" + path + "\": " + why +
           ".\n\nThe editor keeps the text it had, and \"Save to file\" will not write that text "
           "over the file.";
}

std::string UndecodableFileText(const std::string& path) {
    return UnreadableFileText(path, "it is not text in an encoding that logmon understands "
                                    "(UTF-8, with or without a byte-order mark, or UTF-16 with "
                                    "a byte-order mark)");
}

std::string SaveRefusedText(const std::string& path) {
    return "Did not save the script to \"" + path +
           "\": reading that file failed, so the editor does not hold its text, and saving "
           "would replace the script with other text.\n\nLoad the file once it can be read, or "
           "change the text in the editor first.";
}

std::string SaveFailedText(const std::string& path, const std::string& why) {
    return "Could not save the script to \"" + path + "\": " + why +
           ".\n\nThe file was left as it was.";
}

ExpectMessageBox ExpectFileProblem(const std::string& text) {
    return ExpectMessageBox("Error", wxString::FromUTF8(text));
}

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
    for (const DecodedTextCase& c : DecodedTextCases()) {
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

// A script in an encoding the program does not read is reported, and Save does not put the empty
// editor over it.
TEST_F(ScriptEditorTest, AnUndecodableScriptAtStartUpIsReportedAndNotSavedOver) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"Latin-1", kLatin1Script},
        {"UTF-16 LE without a mark", std::string("v\0a\0r\0 \0x\0;\0\n\0", 14)},
    };
    CloseMainWindow(m_window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(ScriptPath(), c.bytes);
        wxTEST_DIALOG(m_window = OpenMainWindow(m_dir.File("app.log"), ScriptPath()),
                      ExpectFileProblem(UndecodableFileText(ScriptPath())),
                      ExpectScriptMessage("Could not find the handleLine() function in script!"),
                      ExpectScriptMessage("Could not find the getColumns() function in script!"));
        EXPECT_EQ(EditorText(), "");
        wxTEST_DIALOG(ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON),
                      ExpectFileProblem(SaveRefusedText(ScriptPath())));
        EXPECT_EQ(ReadFile(ScriptPath()), c.bytes);
        CloseMainWindow(m_window);
    }
}

// The refusal lasts while the editor holds what it held when the read failed: here the unsaved
// edit a failed Load leaves in place. A successful Load or a change of the text lifts it.
TEST_F(ScriptEditorTest, SaveRefusalLastsUntilALoadSucceedsOrTheTextChanges) {
    SetEditorText("unsaved edit\n");
    WriteFile(ScriptPath(), kLatin1Script);
    wxTEST_DIALOG(ClickButton(m_window, ID_LOAD_SCRIPT_BUTTON),
                  ExpectFileProblem(UndecodableFileText(ScriptPath())));
    EXPECT_EQ(EditorText(), "unsaved edit\n");
    for (int click = 0; click < 2; ++click)
        wxTEST_DIALOG(ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON),
                      ExpectFileProblem(SaveRefusedText(ScriptPath())));
    EXPECT_EQ(ReadFile(ScriptPath()), kLatin1Script);

    // The file, converted, loads; saving works again.
    WriteFile(ScriptPath(), "var fixed;\n");
    ClickButton(m_window, ID_LOAD_SCRIPT_BUTTON);
    EXPECT_EQ(EditorText(), "var fixed;\n");
    SetEditorText("var fixed = 1;\n");
    ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON);
    EXPECT_EQ(ReadFile(ScriptPath()), "var fixed = 1;\n");

    // A text of the user's own, typed after the failed read, is saved on purpose.
    WriteFile(ScriptPath(), kLatin1Script);
    wxTEST_DIALOG(ClickButton(m_window, ID_LOAD_SCRIPT_BUTTON),
                  ExpectFileProblem(UndecodableFileText(ScriptPath())));
    SetEditorText("var replacement;\n");
    ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON);
    EXPECT_EQ(ReadFile(ScriptPath()), "var replacement;\n");
}

TEST_F(ScriptEditorTest, AScriptPathThatCannotBeReadIsReportedAndNotSavedOver) {
    std::filesystem::remove(ScriptPath());
    std::filesystem::create_directory(ScriptPath());
    SetEditorText("unsaved edit\n");
    wxTEST_DIALOG(ClickButton(m_window, ID_LOAD_SCRIPT_BUTTON),
                  ExpectFileProblem(UnreadableFileText(ScriptPath(), "Is a directory")));
    EXPECT_EQ(EditorText(), "unsaved edit\n");
    wxTEST_DIALOG(ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON),
                  ExpectFileProblem(SaveRefusedText(ScriptPath())));
    EXPECT_TRUE(std::filesystem::is_directory(ScriptPath()));
}

// A save replaces the file whole or not at all: a write that fails half-way leaves the script
// as it was.
TEST_F(ScriptEditorTest, ASaveThatFailsIsReportedAndLeavesTheFileAsItWas) {
    std::string longText;
    for (int line = 0; line < 1000; ++line)
        longText += "var x" + std::to_string(line) + ";\n";
    SetEditorText(longText);
    {
        ScopedFileSizeLimit limit(4096);
        wxTEST_DIALOG(ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON),
                      ExpectFileProblem(SaveFailedText(ScriptPath(), "File too large")));
    }
    EXPECT_EQ(ReadFile(ScriptPath()), kCountingScript);

    // A folder in the way of the file.
    std::filesystem::remove(ScriptPath());
    std::filesystem::create_directory(ScriptPath());
    wxTEST_DIALOG(ClickButton(m_window, ID_SAVE_SCRIPT_BUTTON),
                  ExpectFileProblem(SaveFailedText(ScriptPath(), "Is a directory")));
    EXPECT_TRUE(std::filesystem::is_directory(ScriptPath()));
    EXPECT_EQ(EditorText(), longText);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()),
                            std::filesystem::directory_iterator()),
              2)
        << "no temporary file is left beside app.log and script.js";
}
