// What the host puts on the script's global object besides log and sidenote: the md5 function
// and the line property.
#include "script_test_support.h"

#include "ui/main_window.h"

#include <wx/textctrl.h>

namespace {

// handleLine answers the previous value of line and keeps the new line in it.
const char kLineKeeper[] = "function handleLine(row, text) {\n"
                           "    const previous = line;\n"
                           "    line = text;\n"
                           "    return previous;\n"
                           "}\n"
                           "function getColumns() { return []; }\n";

class ScriptUtilsTest : public ::testing::Test {
protected:
    // Both files must exist before the window opens. The empty log keeps handleLine from running
    // on its own, so line is still the empty string when a test begins.
    void SetUp() override {
        WriteFile(m_dir.File("app.log"), "");
        WriteFile(m_dir.File("script.js"), kLineKeeper);
        m_window = OpenMainWindow(m_dir.File("app.log"), m_dir.File("script.js"));
    }
    void TearDown() override { CloseMainWindow(m_window); }

    std::string Eval(const std::string& code) { return EvalInWindow(m_window, code); }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

} // namespace

// The four types are joined into one string to be checked in a single evaluation. The last one
// shows that line reads as a string before anything is assigned to it.
TEST_F(ScriptUtilsTest, HostFunctionsAreOnTheGlobalObject) {
    EXPECT_EQ(Eval("[typeof log, typeof sidenote, typeof md5, typeof line].join(' ')"),
              "function function function string");
}

TEST_F(ScriptUtilsTest, Md5DigestsTheUtf8OfTheStringForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"typeof md5()", "undefined"},
        {"md5('')", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5('abc')", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5(5)", "e4da3b7fbbce2345d7772b0674a318d5"},
        {"md5(undefined) === md5('undefined')", "true"},
        {"md5({ toString() { return 'abc'; } })", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5('abc', 'more') === md5('abc')", "true"},
        // Two UTF-8 bytes, and four for a character outside the basic plane.
        {"md5('\\u00e9')", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
        {"md5('\\ud83d\\ude00')", "2a02eac39d716a70ecf37579185927b6"},
        // Only what precedes U+0000 is digested.
        {"md5('ab\\u0000cd')", "187ef4436122d1cc2f40dc2b92f0eba0"},
        {"try { md5({ toString() { throw new Error('no text'); } }); 'digested' }"
         " catch (e) { e.message }",
         "no text"},
    };
    for (const auto& [expression, expected] : cases) {
        SCOPED_TRACE(expression);
        EXPECT_EQ(Eval(expression), expected);
    }
}

// Each call returns what the one before stored: the first gives "", the second "first". After the
// reload the third still gives "second", so the value outlives the script that set it.
TEST_F(ScriptUtilsTest, LineKeepsItsValueAcrossCallsAndReloads) {
    EXPECT_EQ(Eval("typeof line + ':' + line"), "string:");
    EXPECT_EQ(CallHandleLine(m_window, 0, "first"), "");
    EXPECT_EQ(CallHandleLine(m_window, 1, "second"), "first");
    // The reload runs the script again, and it does not assign line at its top level, so a value
    // lost here could only be lost by the host.
    ClickButton(m_window, ID_RELOAD_SCRIPT_BUTTON);
    EXPECT_EQ(CallHandleLine(m_window, 2, "third"), "second");
    EXPECT_EQ(Eval("line"), "third");
}

// Conversion happens at the assignment, not at the read: 5 comes back as the string "5". When
// toString throws, the exception reaches the script and the earlier value stays.
TEST_F(ScriptUtilsTest, LineStoresTheStringFormOfWhatIsAssigned) {
    // The cases share one window, so line carries over from one to the next. The case that checks
    // for an unchanged value therefore assigns 'kept' itself before the failing assignment.
    const std::pair<const char*, const char*> cases[] = {
        {"line = 5; typeof line + ':' + line", "string:5"},
        {"line = null; line", "null"},
        {"line = undefined; typeof line + ':' + line", "string:undefined"},
        {"line = { toString() { return 'object'; } }; line", "object"},
        {"line = 'kept'; try { line = { toString() { throw new Error('no text'); } }; }"
         " catch (e) {} line",
         "kept"},
        {"try { line = { toString() { throw new Error('no text'); } }; 'stored' }"
         " catch (e) { e.message }",
         "no text"},
    };
    for (const auto& [code, expected] : cases) {
        // Names the script code in a failure message, since the cases share one EXPECT_EQ.
        SCOPED_TRACE(code);
        EXPECT_EQ(Eval(code), expected);
    }
}
