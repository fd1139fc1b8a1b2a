// The script host: loading the script into its context, finding its entry points, calling them,
// reporting what goes wrong, and stopping calls that run away.
#include "../time_scale.h"
#include "fake_services.h"

#include "script/script_context.h"

#include <chrono>
#include <memory>

namespace {

// The reports are compared whole, so any change to the host's wording must be made here too. The
// batch tests and the limit tests hold their own copies of this one.
const char kStopped[] = "Script stopped: a call ran longer than 5 seconds.";
// When both mandatory functions are missing, this report comes before the one for getColumns().
const char kNoHandleLine[] = "Could not find the handleLine() function in script!";
const char kNoGetColumns[] = "Could not find the getColumns() function in script!";
// The engine's own wording. A failure at the top level is reported with "Runtime js exc: " in
// front of it, one inside a call with the bare text.
const char kStackOverflow[] = "RangeError: Maximum call stack size exceeded";

// A script whose handleLine answers "first"; the optional entry points are left out.
const char kFirstScript[] = "function handleLine(row, text) { return 'first'; }\n"
                            "function getColumns() { return []; }\n";

// Both mandatory entry points; handleLine answers with its row, so that a call shows which
// function the host holds.
const char kAnsweringScript[] = "function handleLine(row, text) { return 'handled ' + row; }\n"
                                "function getColumns() { return []; }\n";

class ScriptHostTest : public ScriptTest {};

} // namespace

// What is found depends on how far the script got. One that does not compile runs nothing, so both
// mandatory functions are reported missing after the compile error. One that throws at its top
// level has had its function declarations made before the first statement ran, so they are found
// and only the exception is reported.
TEST_F(ScriptHostTest, EachLoadProblemIsReportedInOrder) {
    struct Case {
        const char* what;
        std::string script;
        // The load's reports, in the order they must come.
        std::vector<std::string> messages;
        // Names joined by spaces in a fixed order that does not depend on the script; empty when
        // nothing was found.
        std::string found;
        // What calling the host's handleLine entry gives, whether found or not.
        std::string handleLineCall;
    } cases[] = {
        {"good script", kAnsweringScript, {}, "handleLine getColumns", "handled 0"},
        {"all five entry points",
         std::string(kAnsweringScript) + "function getIdleColors() {}\n"
                                         "function getIdleSidenote() {}\n"
                                         "function getCustomFunc1() {}\n",
         {},
         "handleLine getColumns getIdleColors getIdleSidenote getCustomFunc1",
         "handled 0"},
        {"compile error on the first load",
         "function handleLine(row, text) {\n",
         {"Compile exception: SyntaxError: Unexpected end of input", kNoHandleLine, kNoGetColumns},
         "",
         "(no result)"},
        {"top level throws after the declarations",
         std::string(kAnsweringScript) + "throw new Error('boom');\n",
         {"Runtime js exc: Error: boom"},
         "handleLine getColumns",
         "handled 0"},
        {"thrown value without a string form",
         std::string(kAnsweringScript) + "throw { toString() { throw 1; } };\n",
         {"Runtime js exc: "},
         "handleLine getColumns",
         "handled 0"},
        {"top level recurses without end",
         std::string(kAnsweringScript) + "function f() { return f() + 1; }\nf();\n",
         {std::string("Runtime js exc: ") + kStackOverflow},
         "handleLine getColumns",
         "handled 0"},
        {"handleLine is a number",
         "var handleLine = 5;\nfunction getColumns() { return []; }\n",
         {kNoHandleLine},
         "getColumns",
         "(no result)"},
        {"reading handleLine throws",
         "Object.defineProperty(globalThis, 'handleLine', { get() { throw 1; } });\n"
         "function getColumns() { return []; }\n",
         {kNoHandleLine},
         "getColumns",
         "(no result)"},
        {"empty script", "", {kNoHandleLine, kNoGetColumns}, "", "(no result)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs a context of its own: in a shared one, the functions of the case before
        // would still be there, and the broken or empty scripts would seem to define them.
        Open(c.script, c.messages);
        EXPECT_EQ(FoundEntryPoints(), c.found);
        // A handleLine that is no function is not called, and that is no problem to report.
        EXPECT_EQ(CallHandleLineEntry(Context(), 0, "x"), c.handleLineCall);
        EXPECT_EQ(m_errors.Take(), std::vector<std::string>{});
    }
}

TEST_F(ScriptHostTest, HandleLineGetsTheRowAndTheTextWithTheGlobalObjectAsReceiver) {
    // This function is not strict, so it would see the global object even if the call passed
    // undefined as its receiver. Only the strict version loaded below can tell the difference.
    Open("function handleLine(row, text) {\n"
         "    return [this === globalThis, typeof row, row, typeof text, text].join('|');\n"
         "}\n"
         "function getColumns() { return []; }\n");
    EXPECT_EQ(HandleLine(7, "h\xc3\xa9llo \xe2\x9c\x93"),
              "true|number|7|string|h\xc3\xa9llo \xe2\x9c\x93");
    // In strict code the receiver is exactly what the call passes.
    Reload("function handleLine(row, text) {\n"
           "    'use strict';\n"
           "    return [this === globalThis, arguments.length].join('|');\n"
           "}\n");
    // Exactly two arguments: a third one passed as undefined would make this 3. The reloaded text
    // has no getColumns, yet nothing is reported, because the one from the first load is still in
    // the context.
    EXPECT_EQ(HandleLine(0, "x"), "true|2");
}

TEST_F(ScriptHostTest, AFailedCallIsReportedAndTheNextCallWorks) {
    Open("function handleLine(row, text) {\n"
         "    if (text === 'error') throw new Error('bad line');\n"
         "    if (text === 'text') throw 'just text';\n"
         "    if (text === 'no text') throw { toString() { throw 2; } };\n"
         "    if (text === 'recurse') { function f() { return f() + 1; } return f(); }\n"
         "    if (text === 'long') throw '\u00e9'.repeat(5000);\n"
         "    return 'ok ' + row;\n"
         "}\n"
         "function getColumns() { return []; }\n");
    // Each line's text picks the way handleLine fails, and the second value is the whole report
    // expected. A null stands for the cut text built below. An exception whose toString() throws
    // is still reported, with an empty text.
    const std::pair<const char*, const char*> failures[] = {
        {"error", "Error: bad line"},
        {"text", "just text"},
        {"no text", ""},
        {"recurse", kStackOverflow},
        // Shown cut, never split inside a character.
        {"long", nullptr},
    };
    // Goes up with every call, so that an answer can't be mistaken for an earlier one: the first
    // failure gets row 0 and the good call after it answers "ok 1", the next pair uses 2 and 3.
    int row = 0;
    // The script throws 5000 characters of two bytes each; the report keeps 1000 of them, 2000
    // bytes, and adds an ellipsis of three bytes.
    std::string cutText;
    for (int i = 0; i < 1000; ++i)
        cutText += "\xc3\xa9";
    cutText += "\xe2\x80\xa6";
    for (const auto& [line, message] : failures) {
        SCOPED_TRACE(line);
        EXPECT_EQ(HandleLine(row++, line, {message ? message : cutText}), "(no result)");
        // A failed call must not cost the host the functions it holds.
        EXPECT_EQ(FoundEntryPoints(), "handleLine getColumns");
        EXPECT_EQ(HandleLine(row, "fine"), "ok " + std::to_string(row));
        ++row;
    }
}

TEST_F(ScriptHostTest, ScriptsGetMoreStackThanTheEngineGivesByDefault) {
    // Each level calls the next until the stack is full; the deepest level that can still catch
    // the overflow returns its own number, which the levels above pass on unchanged. The result is
    // the depth reached.
    const char kMaxDepth[] =
        "(function () {\n"
        "    function down(n) { try { return down(n + 1); } catch (e) { return n; } }\n"
        "    return down(0);\n"
        "})()";
    Open(kQuietScript);
    // If the script threw, Eval would give "exception: ..." and stoi would throw, which fails the
    // test.
    const int hostDepth = std::stoi(Eval(kMaxDepth));

    // The same recursion in an isolate that keeps the engine's own stack limit.
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(
        v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    // The isolate is given a bare pointer, so the allocator has to live until the isolate is
    // disposed of.
    params.array_buffer_allocator = allocator.get();
    v8::Isolate* plain = v8::Isolate::New(params);
    // Declared outside the block because handles die with their scope; only the plain number is
    // carried out.
    int plainDepth = 0;
    {
        // The isolate is entered before any handle is made in it, and left again at the end of the
        // block, which gives the thread back the isolate it had before.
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
    // Only after the block: an isolate must not be disposed of while it is still entered.
    plain->Dispose();

    // The host gives four times the default room; a function that the engine compiles further
    // while it recurses gets smaller frames, which may double a depth in either isolate.
    EXPECT_GT(plainDepth, 1000);
    // Half as much again leaves room for the doubling: if the plain isolate reaches 10000 with
    // large frames, it may reach 20000 with small ones, while the host's fourfold room still gives
    // about 40000, above the 30000 then asked for.
    EXPECT_GT(hostDepth, plainDepth * 3 / 2);
}

TEST_F(ScriptHostTest, NonAsciiStringLiteralsReachTheEngineUnchanged) {
    // Characters of two, three and four bytes in UTF-8. The comparison below is written in ASCII
    // escapes, so only the loaded script depends on how its bytes are decoded; the last character
    // must come out as a surrogate pair.
    Open(std::string(kQuietScript) + "var text = '\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80';\n");
    EXPECT_EQ(Eval("text === '\\u00e9\\u20ac\\ud83d\\ude00'"), "true");
}

TEST_F(ScriptHostTest, ReloadKeepsWhatTheNewTextDoesNotDefine) {
    Open(std::string(kFirstScript) + "function getIdleColors() { return ['red']; }\n"
                                     "var kept = 'from the first load';\n");
    // Expects no report although this text lacks getColumns: entry points are looked up in the
    // context, where the first load's functions remain.
    Reload("function handleLine(row, text) { return 'second'; }\n");
    EXPECT_EQ(FoundEntryPoints(), "handleLine getColumns getIdleColors");
    EXPECT_EQ(HandleLine(0, "x"), "second");
    EXPECT_EQ(Eval("kept"), "from the first load");
    EXPECT_EQ(Host().IdleColors(), (std::vector<std::optional<std::string>>{"red"}));
}

TEST_F(ScriptHostTest, AReloadThatDoesNotCompileKeepsTheEarlierEntryPoints) {
    Open(kFirstScript);
    // The first line is valid by itself, but a text that fails to compile is not run at all, so
    // its handleLine never replaces the old one. Nor are functions reported missing, since the
    // earlier ones are still held.
    Reload("function handleLine(row, text) { return 'second'; }\n(\n",
           {"Compile exception: SyntaxError: Unexpected end of input"});
    EXPECT_EQ(FoundEntryPoints(), "handleLine getColumns");
    EXPECT_EQ(HandleLine(0, "x"), "first");
}

TEST_F(ScriptHostTest, AnEndlessCallIsStoppedAndTheHostGoesOn) {
    // In the first case the call itself loops. In the second it throws at once, and the time is
    // spent on getting the exception's text; the report is then the stop, not the exception.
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
        // The lower bound is not scaled: a slow machine can only make the stop later, never
        // earlier than the limit.
        EXPECT_GE(took, std::chrono::seconds(5));
        EXPECT_LT(took, std::chrono::seconds(7 * kTimeScale));
        // The termination was taken back: the engine runs the next call and any other code.
        EXPECT_EQ(HandleLine(1, "fine"), "ok");
        EXPECT_EQ(Eval("1 + 1"), "2");
    }
}

TEST_F(ScriptHostTest, AnEndlessTopLevelIsStoppedAndItsDeclarationsAreFound) {
    Open(kFirstScript);
    // The declaration takes effect before the loop starts, so the new handleLine is in place when
    // the script is stopped, unlike after a compile error.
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
    // With one limit for both calls, this one would be stopped about two seconds in, as the first
    // has used three of the five.
    EXPECT_EQ(HandleLine(1, "slow"), "done 1");
}

namespace {

// The brackets tell an empty text, "[]", from no element at all, and "-" marks an element that
// gave no colour.
std::string Described(const std::vector<std::optional<std::string>>& texts) {
    std::string text;
    for (const std::optional<std::string>& element : texts)
        text += "[" + element.value_or("-") + "]";
    return text;
}

// No list gives "(none)" and an empty list gives "", so that the two can't be confused.
std::string Described(const std::optional<std::vector<std::string>>& cells) {
    if (!cells)
        return "(none)";
    std::string text;
    for (const std::string& cell : *cells)
        text += "[" + cell + "]";
    return text;
}

// A script with the two mandatory entry points whose `name` gives the value of `result`.
std::string ScriptGiving(const std::string& name, const std::string& result) {
    // The result is pasted in as an expression, which is why a case that throws wraps its throw in
    // a function called on the spot.
    return "function handleLine(row, text) {}\n"
           "function getColumns() { return []; }\n"
           "function " +
           name + "() { return " + result + "; }\n";
}

} // namespace

TEST_F(ScriptHostTest, ColumnsAreReadFromTheListGetColumnsGives) {
    // The cases fix how odd lists are read: a title that is no string becomes empty, a width that
    // is no number is absent, 33.9 is cut to 33, values after the second are ignored, and an
    // element that is no list is skipped. A result that is not a real array, even one with a
    // length, gives no columns.
    struct Case {
        const char* result;
        const char* columns;
        std::vector<std::string> messages;
    } cases[] = {
        {"[['Time', 120], ['Text', 300]]", "Time/120 Text/300", {}},
        {"[]", "", {}},
        {"[[7, 40]]", "/40", {}},
        {"[['A', '40']]", "A/-", {}},
        {"[['A']]", "A/-", {}},
        {"[['A', 10, 'B', 20]]", "A/10", {}},
        {"[[]]", "/-", {}},
        {"['A', ['B', 20]]", "B/20", {}},
        {"[['\xc3\xa9t\xc3\xa9', 33.9]]", "\xc3\xa9t\xc3\xa9/33", {}},
        {"'Time'", "(none)", {}},
        {"{ length: 1, 0: ['A', 10] }", "(none)", {}},
        {"(() => { throw new Error('no columns'); })()", "(none)", {"Error: no columns"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The script whose getColumns throws also loads without a report: loading looks the
        // function up, and only Columns() calls it.
        Open("function handleLine(row, text) {}\n"
             "function getColumns() { return " +
             std::string(c.result) + "; }\n");
        EXPECT_EQ(Described(Host().Columns()), c.columns);
        EXPECT_EQ(m_errors.Take(), c.messages);
    }
    // The missing function is reported once, by the load; asking for the columns afterwards adds
    // no second report.
    Open("function handleLine(row, text) {}\n", {kNoGetColumns});
    EXPECT_EQ(Described(Host().Columns()), "(none)");
    EXPECT_EQ(m_errors.Take(), std::vector<std::string>{});
}

TEST_F(ScriptHostTest, IdleColoursAndCellsAreReadFromTheirLists) {
    // The same list is read in two ways. Colours stop after two elements and cells do not; a
    // number is an absent colour but an empty cell; a result that is no list gives no colours, but
    // for the cells it gives no value at all.
    struct Case {
        const char* result;
        const char* colours;
        const char* cells;
        std::vector<std::string> messages;
    } cases[] = {
        {"['red', '#000080']", "[red][#000080]", "[red][#000080]", {}},
        {"['red']", "[red]", "[red]", {}},
        {"['a', 'b', 'c']", "[a][b]", "[a][b][c]", {}},
        {"[5, 'blue']", "[-][blue]", "[][blue]", {}},
        {"[]", "", "", {}},
        {"'red'", "", "(none)", {}},
        {"(() => { throw 'none here'; })()", "", "(none)", {"none here", "none here"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Open(ScriptGiving("getIdleColors", c.result) +
             "function getIdleSidenote() { return getIdleColors(); }\n");
        EXPECT_EQ(Described(Host().IdleColors()), c.colours);
        EXPECT_EQ(Described(Host().IdleSidenote()), c.cells);
        // The throwing case expects its message twice, once from each of the two calls above.
        EXPECT_EQ(m_errors.Take(), c.messages);
    }
    // A script without them gives neither, and calls nothing.
    Open(kQuietScript);
    EXPECT_EQ(Described(Host().IdleColors()), "");
    EXPECT_EQ(Described(Host().IdleSidenote()), "(none)");
    EXPECT_EQ(m_errors.Take(), std::vector<std::string>{});
}

TEST_F(ScriptHostTest, CustomFunctionGetsTheRowCountAndRowAndGivesItsPage) {
    // Only a string is a page. An empty string is still one, while a number, a list or undefined
    // gives no page and no report.
    struct Case {
        const char* result;
        std::optional<std::string> page;
        std::vector<std::string> messages;
    } cases[] = {
        {"'<p>' + count + ':' + row + '</p>'", "<p>12:-1</p>", {}},
        {"'\xc3\xbc'", "\xc3\xbc", {}},
        {"''", "", {}},
        {"42", std::nullopt, {}},
        {"['<p>x</p>']", std::nullopt, {}},
        {"undefined", std::nullopt, {}},
        {"(() => { throw new Error('no page'); })()", std::nullopt, {"Error: no page"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Open(std::string(kQuietScript) + "function getCustomFunc1(count, row) { return " +
             c.result + "; }\n");
        // The row of -1 has to reach the script unchanged, as "<p>12:-1</p>" shows.
        EXPECT_EQ(Host().CustomFunc1(12, -1), c.page);
        EXPECT_EQ(m_errors.Take(), c.messages);
    }
    Open(std::string(kQuietScript) + "function getCustomFunc1(count, row) {\n"
                                     "    return typeof count + count + typeof row + row;\n"
                                     "}\n");
    // The sum starts with a string, so the numbers are appended as text: "number", 3, "number", 7.
    // Arguments in the wrong order would give "number7number3".
    EXPECT_EQ(Host().CustomFunc1(3, 7), "number3number7");
    Open(kQuietScript);
    EXPECT_EQ(Host().CustomFunc1(3, 7), std::nullopt);
}
