// The script host in the window: the script file it loads at start-up, and the "Message" boxes
// its problems are shown in, in the order they happen.
#include "script_test_support.h"

#include "script/script_host.h"
#include "ui/main_window.h"

namespace {

// Boxes are compared by text and order, so the tables below list this one before the getColumns
// one wherever both entry points are absent.
const char kNoHandleLine[] = "Could not find the handleLine() function in script!";
const char kNoGetColumns[] = "Could not find the getColumns() function in script!";

class ScriptHostTest : public ::testing::Test {
protected:
    // The log starts empty, so no line of it calls handleLine while the window opens and the boxes
    // seen come from loading the script alone.
    void SetUp() override { WriteFile(m_dir.File("app.log"), ""); }
    void TearDown() override { CloseMainWindow(m_window); }

    // The window is opened inside the lambda because the boxes come up during start-up, when the
    // expectations must already be in place. The lambda captures by reference, so m_window is set
    // once this returns.
    void OpenOn(const std::string& scriptPath, const std::vector<std::string>& messages) {
        ExpectMessages(messages,
                       [&] { m_window = OpenMainWindow(m_dir.File("app.log"), scriptPath); });
    }

    // The names of the entry points the window's host found.
    std::string FoundEntryPoints() const {
        ScriptHost& host = m_window->GetScript();
        // The order here is the order of the names in the result, which the expected strings in
        // the test must follow.
        const std::pair<const char*, bool> flags[] = {
            {"handleLine", host.HasHandleLine()},
            {"getColumns", host.HasGetColumns()},
            {"getIdleColors", host.HasGetIdleColors()},
            {"getIdleSidenote", host.HasGetIdleSidenote()},
            {"getCustomFunc1", host.HasGetCustomFunc1()},
        };
        std::string names;
        // The first name goes in bare and later ones with a leading space: handleLine and
        // getColumns give "handleLine getColumns", and no entry point at all gives "".
        for (const auto& [name, found] : flags)
            if (found)
                names += names.empty() ? name : std::string(" ") + name;
        return names;
    }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

} // namespace

TEST_F(ScriptHostTest, EachLoadProblemHasItsBoxesInOrder) {
    enum class Source { File, MissingFile, NoPath };
    // The script text is used by Source::File only; the other two sources never write a file, and
    // their expected boxes equal those of an empty script.
    struct Case {
        const char* what;
        Source source;
        std::string script;
        std::vector<std::string> messages;
        std::string found;
        // What calling the host's handleLine entry gives, whether found or not.
        std::string handleLineCall;
    } cases[] = {
        {"good script",
         Source::File,
         "function handleLine(row, text) { return 'handled ' + row; }\n"
         "function getColumns() { return []; }\n",
         {},
         "handleLine getColumns",
         "handled 0"},
        {"compile error on the first load",
         Source::File,
         "function handleLine(row, text) {\n",
         {"Compile exception: SyntaxError: Unexpected end of input", kNoHandleLine, kNoGetColumns},
         "",
         "(no result)"},
        {"empty script file", Source::File, "", {kNoHandleLine, kNoGetColumns}, "", "(no result)"},
        {"missing script file",
         Source::MissingFile,
         "",
         {kNoHandleLine, kNoGetColumns},
         "",
         "(no result)"},
        {"no --script", Source::NoPath, "", {kNoHandleLine, kNoGetColumns}, "", "(no result)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.source) {
        case Source::File:
            // Every File case rewrites the same script.js, so it has to be written before the
            // window opens and loads it.
            WriteFile(m_dir.File("script.js"), c.script);
            OpenOn(m_dir.File("script.js"), c.messages);
            break;
        case Source::MissingFile:
            OpenOn(m_dir.File("missing.js"), c.messages);
            break;
        case Source::NoPath:
            OpenOn("", c.messages);
            break;
        }
        ASSERT_NE(m_window, nullptr);
        EXPECT_EQ(FoundEntryPoints(), c.found);
        std::string call;
        // The empty list means that calling an absent entry must give "(no result)" without a
        // further box. Row 0 is what makes the good script answer "handled 0".
        ExpectMessages({}, [&] { call = CallHandleLineEntry(m_window, 0, "x"); });
        EXPECT_EQ(call, c.handleLineCall);
        // Each case needs a window of its own, and the next OpenOn overwrites the pointer, so this
        // window is closed first.
        CloseMainWindow(m_window);
    }
}
