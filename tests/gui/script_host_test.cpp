// The script host: loading the script into the one context, finding its entry points, calling
// them, reporting what goes wrong, and stopping calls that run away.
#include "script_test_support.h"

#include "script/script_host.h"
#include "ui/main_window.h"

#include <wx/textctrl.h>

#include <chrono>
#include <memory>

namespace {

const char kStopped[] = "Script stopped: a call ran longer than 5 seconds.";
const char kNoHandleLine[] = "Could not find the handleLine() function in script!";
const char kNoGetColumns[] = "Could not find the getColumns() function in script!";
const char kStackOverflow[] = "RangeError: Maximum call stack size exceeded";

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(m_dir.File("app.log"), ""); }
    void TearDown() override { CloseMainWindow(m_window); }

    std::string ScriptPath() const { return m_dir.File("script.js"); }

    // Opens the window on a script file holding `script`.
    void Open(const std::string& script, const std::vector<std::string>& messages = {}) {
        WriteFile(ScriptPath(), script);
        OpenOn(ScriptPath(), messages);
    }
    void OpenOn(const std::string& scriptPath, const std::vector<std::string>& messages) {
        ExpectMessages(messages,
                       [&] { m_window = OpenMainWindow(m_dir.File("app.log"), scriptPath); });
    }

    // Puts `text` into the script editor and presses "&Reload above script".
    void Reload(const std::string& text, const std::vector<std::string>& messages = {}) {
        m_window->m_scriptText->SetValue(wxString::FromUTF8(text));
        ExpectMessages(messages, [&] { ClickButton(m_window, ID_RELOAD_SCRIPT_BUTTON); });
    }

    std::string HandleLine(int row, const std::string& text,
                           const std::vector<std::string>& messages = {}) {
        std::string result;
        ExpectMessages(messages, [&] { result = CallHandleLine(m_window, row, text); });
        return result;
    }

    // The names of the entry points whose flags are set.
    std::string FoundEntryPoints() const {
        const std::pair<const char*, bool> flags[] = {
            {"handleLine", m_window->m_hasHandleLine},
            {"getColumns", m_window->m_hasGetColumns},
            {"getIdleColors", m_window->m_hasGetIdleColors},
            {"getIdleSidenote", m_window->m_hasGetIdleSidenote},
            {"getCustomFunc1", m_window->m_hasGetCustomFunc1},
        };
        std::string names;
        for (const auto& [name, found] : flags)
            if (found)
                names += names.empty() ? name : std::string(" ") + name;
        return names;
    }

    // What the handleLine reference holds: the string form of its value, or "(empty)".
    std::string HandleLineReference() const {
        ScriptScope scope(*m_window);
        if (m_window->m_handleLineFn.IsEmpty())
            return "(empty)";
        return ToWxString(scope.Isolate(), m_window->m_handleLineFn.Get(scope.Isolate()))
            .utf8_string();
    }

    TempDir m_dir;
    MainWindow* m_window = nullptr;
};

// A script whose handleLine answers "first"; the optional entry points are left out.
const char kFirstScript[] = "function handleLine(row, text) { return 'first'; }\n"
                            "function getColumns() { return []; }\n";

} // namespace

TEST_F(ScriptHostTest, EachLoadProblemHasItsBoxesInOrder) {
    enum class Source { File, MissingFile, NoPath };
    struct Case {
        const char* what;
        Source source;
        std::string script;
        std::vector<std::string> messages;
        std::string found;
        std::string handleLineReference;
    } cases[] = {
        {"good script",
         Source::File,
         kQuietScript,
         {},
         "handleLine getColumns",
         "function handleLine(row, text) {}"},
        {"all five entry points",
         Source::File,
         std::string(kQuietScript) + "function getIdleColors() {}\n"
                                     "function getIdleSidenote() {}\n"
                                     "function getCustomFunc1() {}\n",
         {},
         "handleLine getColumns getIdleColors getIdleSidenote getCustomFunc1",
         "function handleLine(row, text) {}"},
        {"compile error on the first load",
         Source::File,
         "function handleLine(row, text) {\n",
         {"Compile exception: SyntaxError: Unexpected end of input", kNoHandleLine, kNoGetColumns},
         "",
         "undefined"},
        {"top level throws after the declarations",
         Source::File,
         std::string(kQuietScript) + "throw new Error('boom');\n",
         {"Runtime js exc: Error: boom"},
         "handleLine getColumns",
         "function handleLine(row, text) {}"},
        {"thrown value without a string form",
         Source::File,
         std::string(kQuietScript) + "throw { toString() { throw 1; } };\n",
         {"Runtime js exc: "},
         "handleLine getColumns",
         "function handleLine(row, text) {}"},
        {"top level recurses without end",
         Source::File,
         std::string(kQuietScript) + "function f() { return f() + 1; }\nf();\n",
         {std::string("Runtime js exc: ") + kStackOverflow},
         "handleLine getColumns",
         "function handleLine(row, text) {}"},
        {"handleLine is a number",
         Source::File,
         "var handleLine = 5;\nfunction getColumns() { return []; }\n",
         {kNoHandleLine},
         "getColumns",
         "5"},
        {"reading handleLine throws",
         Source::File,
         "Object.defineProperty(globalThis, 'handleLine', { get() { throw 1; } });\n"
         "function getColumns() { return []; }\n",
         {kNoHandleLine},
         "getColumns",
         "(empty)"},
        {"empty script", Source::File, "", {kNoHandleLine, kNoGetColumns}, "", "undefined"},
        {"missing script file",
         Source::MissingFile,
         "",
         {kNoHandleLine, kNoGetColumns},
         "",
         "undefined"},
        {"no --script", Source::NoPath, "", {kNoHandleLine, kNoGetColumns}, "", "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.source) {
        case Source::File:
            Open(c.script, c.messages);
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
        EXPECT_EQ(HandleLineReference(), c.handleLineReference);
        CloseMainWindow(m_window);
    }
}

TEST_F(ScriptHostTest, HandleLineGetsTheRowAndTheTextWithTheGlobalObjectAsReceiver) {
    Open("function handleLine(row, text) {\n"
         "    return [this === globalThis, typeof row, row, typeof text, text].join('|');\n"
         "}\n"
         "function getColumns() { return []; }\n");
    EXPECT_EQ(HandleLine(7, "h\xc3\xa9llo \xe2\x9c\x93"),
              "true|number|7|string|h\xc3\xa9llo \xe2\x9c\x93");
}

TEST_F(ScriptHostTest, AFailedCallIsReportedAndTheNextCallWorks) {
    Open("function handleLine(row, text) {\n"
         "    if (text === 'error') throw new Error('bad line');\n"
         "    if (text === 'text') throw 'just text';\n"
         "    if (text === 'no text') throw { toString() { throw 2; } };\n"
         "    if (text === 'recurse') { function f() { return f() + 1; } return f(); }\n"
         "    return 'ok ' + row;\n"
         "}\n"
         "function getColumns() { return []; }\n");
    const std::pair<const char*, const char*> failures[] = {
        {"error", "Error: bad line"},
        {"text", "just text"},
        {"no text", ""},
        {"recurse", kStackOverflow},
    };
    int row = 0;
    for (const auto& [line, message] : failures) {
        SCOPED_TRACE(line);
        EXPECT_EQ(HandleLine(row++, line, {message}), "(no result)");
        EXPECT_EQ(FoundEntryPoints(), "handleLine getColumns");
        EXPECT_EQ(HandleLine(row, "fine"), "ok " + std::to_string(row));
        ++row;
    }
}

TEST_F(ScriptHostTest, ScriptsGetMoreStackThanTheEngineGivesByDefault) {
    const char kMaxDepth[] =
        "(function () {\n"
        "    function down(n) { try { return down(n + 1); } catch (e) { return n; } }\n"
        "    return down(0);\n"
        "})()";
    Open(kQuietScript);
    const int windowDepth = std::stoi(EvalInWindow(m_window, kMaxDepth));

    // The same recursion in an isolate that keeps the engine's own stack limit.
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(
        v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator.get();
    v8::Isolate* plain = v8::Isolate::New(params);
    int plainDepth = 0;
    {
        v8::Isolate::Scope isolateScope(plain);
        v8::HandleScope handles(plain);
        v8::Local<v8::Context> context = v8::Context::New(plain);
        v8::Context::Scope contextScope(context);
        v8::Local<v8::Value> depth = v8::Script::Compile(context, ToV8String(plain, kMaxDepth))
                                         .ToLocalChecked()
                                         ->Run(context)
                                         .ToLocalChecked();
        plainDepth = depth->Int32Value(context).FromJust();
    }
    plain->Dispose();

    // The window gives four times the default room; a function that the engine compiles
    // further while it recurses gets smaller frames, which may double a depth in either isolate.
    EXPECT_GT(plainDepth, 1000);
    EXPECT_GT(windowDepth, plainDepth * 3 / 2);
}

TEST_F(ScriptHostTest, NonAsciiStringLiteralsReachTheEngineUnchanged) {
    Open(std::string(kQuietScript) + "var text = '\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80';\n");
    EXPECT_EQ(EvalInWindow(m_window, "text === '\\u00e9\\u20ac\\ud83d\\ude00'"), "true");
}

TEST_F(ScriptHostTest, ReloadKeepsWhatTheNewTextDoesNotDefine) {
    Open(std::string(kFirstScript) + "function getIdleColors() { return ['red']; }\n"
                                     "var kept = 'from the first load';\n");
    Reload("function handleLine(row, text) { return 'second'; }\n");
    EXPECT_EQ(FoundEntryPoints(), "handleLine getColumns getIdleColors");
    EXPECT_EQ(HandleLine(0, "x"), "second");
    EXPECT_EQ(EvalInWindow(m_window, "kept"), "from the first load");
    ScriptScope scope(*m_window);
    v8::Local<v8::Value> colours;
    ASSERT_TRUE(
        m_window->CallEntryPoint(m_window->m_getIdleColorsFn, 0, nullptr).ToLocal(&colours));
    EXPECT_EQ(ToWxString(scope.Isolate(), colours), "red");
}

TEST_F(ScriptHostTest, AReloadThatDoesNotCompileKeepsTheEarlierEntryPoints) {
    Open(kFirstScript);
    Reload("function handleLine(row, text) { return 'second'; }\n(\n",
           {"Compile exception: SyntaxError: Unexpected end of input"});
    EXPECT_EQ(FoundEntryPoints(), "handleLine getColumns");
    EXPECT_EQ(HandleLine(0, "x"), "first");
}

TEST_F(ScriptHostTest, AnEndlessCallIsStoppedAndTheWindowGoesOn) {
    struct Case {
        const char* what;
        const char* loop;
    } cases[] = {
        {"an endless handleLine", "while (true) {}"},
        // Reporting the exception runs its toString(), script code that is watched too.
        {"an exception whose text never ends",
         "throw { toString: function () { while (true) {} } };"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(std::string("function handleLine(row, text) {\n"
                         "    if (text === 'loop') { ") +
             c.loop +
             " }\n"
             "    return 'ok';\n"
             "}\n"
             "function getColumns() { return []; }\n");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(HandleLine(0, "loop", {kStopped}), "(no result)");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::seconds(5));
        EXPECT_LT(took, std::chrono::seconds(7));
        // The termination was taken back: the engine runs the next call and any other code.
        EXPECT_EQ(HandleLine(1, "fine"), "ok");
        EXPECT_EQ(EvalInWindow(m_window, "1 + 1"), "2");
        CloseMainWindow(m_window);
    }
}

TEST_F(ScriptHostTest, AnEndlessTopLevelIsStoppedAndItsDeclarationsAreFound) {
    Open(kFirstScript);
    Reload("function handleLine(row, text) { return 'second'; }\nwhile (true) {}\n", {kStopped});
    EXPECT_EQ(FoundEntryPoints(), "handleLine getColumns");
    EXPECT_EQ(HandleLine(0, "x"), "second");
}

TEST_F(ScriptHostTest, CallsWithinTheLimitAreNeverStopped) {
    // Each call stays under the limit, the two together do not: the limit is per call.
    Open("function handleLine(row, text) {\n"
         "    const end = Date.now() + 3000;\n"
         "    while (Date.now() < end) {}\n"
         "    return 'done ' + row;\n"
         "}\n"
         "function getColumns() { return []; }\n");
    EXPECT_EQ(HandleLine(0, "slow"), "done 0");
    EXPECT_EQ(HandleLine(1, "slow"), "done 1");
}
