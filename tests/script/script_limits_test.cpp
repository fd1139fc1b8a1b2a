// Scripts that work against the host: running out of memory, loops of slow native calls, script
// code where the host reads a result, lists of huge length, pages too large to show, and idle
// functions that fail on every tick.
#include "../time_scale.h"
#include "fake_services.h"

#include "core/process_memory.h"
#include "script/script_context.h"
#include "script/script_engine.h"

#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>

namespace {

const char kStopped[] = "Script stopped: a call ran longer than 5 seconds.";

std::string OutOfMemory() {
    return "Script stopped: it used more than " + std::to_string(ScriptHeapLimitBytes() >> 20) +
           " MB of memory.";
}

// Allocates until the heap is full; what it allocates is garbage once it is stopped.
const char kHog[] = "function hog() { var a = []; for (;;) a.push(new Array(1e6).fill(1)); }\n";

// Both mandatory entry points; handleLine answers with its row.
const char kAnsweringScript[] = "function handleLine(row, text) { return 'handled ' + row; }\n"
                                "function getColumns() { return []; }\n";

size_t HeapInUse() {
    v8::HeapStatistics heap;
    ScriptIsolate()->GetHeapStatistics(&heap);
    return heap.used_heap_size();
}

double SecondsOf(const std::function<void()>& code) {
    const auto start = std::chrono::steady_clock::now();
    code();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ScriptLimitsTest : public ScriptTest {};

// A case's `what` as a test name: "md5 of a long text" gives Md5OfALongText.
template <typename Case> std::string NameOfCase(const ::testing::TestParamInfo<Case>& param) {
    std::string name;
    bool wordStart = true;
    for (const char* at = param.param.what; *at; ++at) {
        const bool alphanumeric = std::isalnum(static_cast<unsigned char>(*at));
        if (alphanumeric)
            name += wordStart ? char(std::toupper(static_cast<unsigned char>(*at))) : *at;
        wordStart = !alphanumeric;
    }
    return name;
}

} // namespace

TEST_F(ScriptLimitsTest, ACallThatRunsOutOfMemoryIsStoppedAndTheScriptGoesOn) {
    // Each entry point hogs while `hogging` is set; the top level hogs when the script says so.
    const std::string script = std::string(kHog) +
                               "var hogging = false;\n"
                               "function handleLine(row, text) {\n"
                               "    if (hogging) hog();\n"
                               "    if (text === 'throw') throw { toString() { hog(); } };\n"
                               "    return 'handled ' + row;\n"
                               "}\n"
                               "function getColumns() { if (hogging) hog(); return [['A', 9]]; }\n"
                               "function getCustomFunc1() { if (hogging) hog(); return 'page'; }\n";
    struct Case {
        const char* what;
        std::function<std::string(ScriptHost&)> call;
        std::string stopped;
        std::string answer; // when it does not hog
    } cases[] = {
        {"handleLine", [](ScriptHost& host) { return CallHandleLine(host, 0, "x"); }, "(no result)",
         "handled 0"},
        {"getColumns", [](ScriptHost& host) { return Described(host.Columns()); }, "(none)", "A/9"},
        {"getCustomFunc1",
         [](ScriptHost& host) { return host.CustomFunc1(1, 0).value_or("(none)"); }, "(none)",
         "page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(script);
        Eval("hogging = true");
        EXPECT_EQ(c.call(Host()), c.stopped);
        EXPECT_EQ(m_errors.Take(), std::vector<std::string>{OutOfMemory()});
        Eval("hogging = false");
        EXPECT_EQ(c.call(Host()), c.answer);
        EXPECT_FALSE(Host().IsOff());
        EXPECT_LT(HeapInUse(), ScriptHeapLimitBytes() / 4) << "the stopped call's garbage is gone";
    }
    // The text of an exception is script code too.
    Open(script);
    EXPECT_EQ(HandleLine(0, "throw", {OutOfMemory()}), "(no result)");
    EXPECT_EQ(HandleLine(1, "x"), "handled 1");
    // At the top level, the declarations before the stop are found.
    Open(script + "hog();\n", {OutOfMemory()});
    EXPECT_EQ(FoundEntryPoints(), "handleLine getColumns getCustomFunc1");
    EXPECT_EQ(HandleLine(0, "x"), "handled 0");
    EXPECT_TRUE(m_services.logRows.empty());
}

TEST_F(ScriptLimitsTest, AScriptThatKeepsItsMemoryIsSwitchedOffAndItsLinesComeAsPlainRows) {
    const char kKeep[] = "var kept = [];\n"
                         "function keep() { for (;;) kept.push(new Array(1e6).fill(1)); }\n";
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> loadMessages;
        // The lines handed over, the first of them while the script is still on.
        std::vector<std::string> lines;
        // Handed over in one batch, as a read pass does, rather than a call each.
        bool batched = false;
    } cases[] = {
        {"at the top level",
         std::string(kKeep) + kAnsweringScript + "keep();\n",
         {OutOfMemory()},
         {"after"}},
        {"in handleLine",
         std::string(kKeep) +
             "function handleLine(row, text) { if (text === 'keep') keep(); log(text, 'red'); }\n"
             "function getColumns() { return []; }\n",
         {},
         {"first", "keep", "after"}},
        {"in handleLine, in a batch",
         std::string(kKeep) +
             "function handleLine(row, text) { if (text === 'keep') keep(); log(text, 'red'); }\n"
             "function getColumns() { return []; }\n",
         {},
         {"first", "keep", "after", "after that"},
         true},
        // The line in hand has its row already: it is not shown a second time as a plain row.
        {"in handleLine after its log, in a batch",
         std::string(kKeep) + "function handleLine(row, text) {\n"
                              "    log(text, 'red');\n"
                              "    if (text === logged) keep();\n"
                              "}\n"
                              "var logged = 'logged, then kept';\n"
                              "function getColumns() { return []; }\n",
         {},
         {"first", "logged, then kept", "after", "after that"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_services = FakeServices();
        Open(c.script, c.loadMessages);
        {
            std::optional<ScriptHost::LineBatch> batch;
            if (c.batched)
                batch.emplace(Host(), [] { return true; });
            for (const std::string& line : c.lines)
                Host().HandleLine(int(m_services.logRows.size()), line);
        }
        if (c.loadMessages.empty()) {
            EXPECT_EQ(m_errors.Take(), std::vector<std::string>{OutOfMemory()});
        }
        ASSERT_TRUE(Host().IsOff());
        EXPECT_EQ(m_services.switchedOff, 1);
        EXPECT_TRUE(std::regex_match(
            Host().OffReason(), std::regex("it keeps [0-9]+ of " +
                                           std::to_string(ScriptHeapLimitBytes() >> 20) + " MB")))
            << Host().OffReason();
        EXPECT_EQ(FoundEntryPoints(), "");
        EXPECT_LT(HeapInUse(), ScriptHeapLimitBytes() / 4) << "the kept memory is given back";

        // Every line from the one that switched the script off is a plain row; none is lost.
        ASSERT_EQ(m_services.logRows.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const LogRow& row = m_services.logRows[i];
            EXPECT_EQ(row.label, c.lines[i]);
            const bool plain = c.lines[i] != "first" && c.lines[i] != "logged, then kept";
            EXPECT_EQ(row.colours.text,
                      plain ? kDefaultLogTextColour : RowColours::kSet | 0xff0000);
            EXPECT_EQ(row.colours.background, 0u);
            EXPECT_EQ(row.fullText, std::nullopt);
        }

        // Loading it again starts it afresh: the kept list is gone with the old context.
        Reload(kAnsweringScript);
        EXPECT_FALSE(Host().IsOff());
        EXPECT_EQ(Host().OffReason(), "");
        EXPECT_EQ(HandleLine(7, "x"), "handled 7");
        EXPECT_EQ(Eval("typeof kept"), "undefined");
        EXPECT_EQ(m_services.logRows.size(), c.lines.size());
    }
}

namespace {

// A WebAssembly module of one memory of one page, "mem", and grow(pages), which grows it by so
// many pages and gives the size before in pages (-1 where it cannot).
const char kWasmModule[] =
    "var wasmBytes = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 6, 1, 96, 1, 127, 1, 127,\n"
    "    3, 2, 1, 0, 5, 3, 1, 0, 1, 7, 14, 2, 3, 109, 101, 109, 2, 0, 4, 103, 114, 111, 119, 0,\n"
    "    0, 10, 8, 1, 6, 0, 32, 0, 64, 0, 11]);\n"
    "function newMemory() {\n"
    "    return new WebAssembly.Instance(new WebAssembly.Module(wasmBytes)).exports;\n"
    "}\n";

// Memory written to, so that it is resident.
const char kFill[] = "function filled(buffer) { new Uint8Array(buffer).fill(1); return buffer; }\n";

size_t ResidentBytes() {
    return ReadProcessMemory().residentBytes;
}

// The peak resident size since the last ResetPeakResident, read from /proc.
size_t PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string field;
    size_t kib = 0;
    while (status >> field)
        if (field == "VmHWM:" && status >> kib)
            break;
    return kib << 10;
}
void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

// Array buffers and WebAssembly memories live outside the engine's heap: together they are held
// to its limit, and a script that keeps them is switched off as one that keeps its heap is.
TEST_F(ScriptLimitsTest, ArrayBuffersAndWebAssemblyMemoriesCountTowardTheLimit) {
    const size_t limitMiB = ScriptHeapLimitBytes() >> 20;
    struct Case {
        const char* what;
        // keep() fills the global `kept` without end.
        std::string keep;
    } cases[] = {
        {"array buffers",
         "function keep() { for (;;) kept.push(filled(new ArrayBuffer(16 << 20))); }\n"},
        {"array buffers whose refusal is caught",
         "function keep() {\n"
         "    for (;;) try { kept.push(filled(new ArrayBuffer(16 << 20))); } catch (e) {}\n"
         "}\n"},
        // Each memory grows until it may grow no more, then another one starts.
        {"WebAssembly memories",
         "function keep() {\n"
         "    for (var memory = newMemory();;) {\n"
         "        kept.push(memory);\n"
         "        for (var pages; (pages = memory.grow(256)) >= 0;)\n"
         "            new Uint8Array(memory.mem.buffer, pages << 16).fill(1);\n"
         "        memory = newMemory();\n"
         "    }\n"
         "}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_services = FakeServices();
        const size_t residentBefore = ResidentBytes();
        ResetPeakResident();
        Open(std::string(kWasmModule) + kFill + c.keep +
             "var kept = [];\n"
             "function handleLine(row, text) { if (text === 'keep') keep(); log(text, 'red'); }\n"
             "function getColumns() { return []; }\n");
        const double seconds = SecondsOf([&] {
            ScriptHost::LineBatch batch(Host(), [] { return true; });
            for (const char* line : {"first", "keep", "after"})
                Host().HandleLine(int(m_services.logRows.size()), line);
        });
        EXPECT_EQ(m_errors.Take(), std::vector<std::string>{OutOfMemory()});
        EXPECT_LT(seconds, 4.0) << "stopped for its memory, not for its time";
        // Stopped soon after the limit: a WebAssembly memory filled at full speed went half as far
        // again past it while the watchdog looked five times a second.
        EXPECT_LT(PeakResidentBytes() - residentBefore,
                  ScriptHeapLimitBytes() * 13 / 10 * kResidentScale);
        ASSERT_TRUE(Host().IsOff());
        EXPECT_EQ(m_services.switchedOff, 1);
        // What it held outside the heap counts in what it keeps.
        std::smatch kept;
        const std::string reason = Host().OffReason();
        ASSERT_TRUE(std::regex_match(
            reason, kept, std::regex("it keeps ([0-9]+) of " + std::to_string(limitMiB) + " MB")))
            << reason;
        EXPECT_GE(std::stoul(kept[1]), limitMiB / 2);
        EXPECT_LT(ResidentBytes(), residentBefore + ScriptHeapLimitBytes() / 4)
            << "the memory is given back";
        EXPECT_LT(ScriptExternalBytes(ScriptIsolate()), ScriptHeapLimitBytes() / 8);

        // The lines from the one that switched it off are plain rows, and the host goes on.
        ASSERT_EQ(m_services.logRows.size(), 3u);
        EXPECT_EQ(m_services.logRows[0].colours.text, RowColours::kSet | 0xff0000);
        EXPECT_EQ(m_services.logRows[1].colours.text, kDefaultLogTextColour);
        EXPECT_EQ(m_services.logRows[2].colours.text, kDefaultLogTextColour);
        Reload(kAnsweringScript);
        EXPECT_EQ(HandleLine(3, "x"), "handled 3");
    }
}

// A call that piles up array buffers it drops is stopped at the limit, and the script goes on.
TEST_F(ScriptLimitsTest, ACallThatPilesUpArrayBuffersItDropsIsStoppedAndTheScriptGoesOn) {
    Open(std::string(kAnsweringScript) + "function getCustomFunc1() {\n"
                                         "    var piled = [];\n"
                                         "    for (;;) piled.push(new ArrayBuffer(16 << 20));\n"
                                         "}\n");
    EXPECT_EQ(Host().CustomFunc1(0, 0), std::nullopt);
    EXPECT_EQ(m_errors.Take(), std::vector<std::string>{OutOfMemory()});
    EXPECT_FALSE(Host().IsOff());
    EXPECT_EQ(HandleLine(0, "x"), "handled 0");
}

namespace {

struct StopCase {
    const char* what;
    std::string script;
    // Runs the entry point the script makes endless and gives what it came to.
    std::function<std::string(ScriptHost&)> call;
    std::string answer;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.what;
}

// Each case runs until the watchdog stops it; they run in parallel, one test each.
class WatchedCallTest : public ScriptLimitsTest, public ::testing::WithParamInterface<StopCase> {};

// handleLine runs `loop` for the line "loop" and answers "ok" otherwise.
std::string LoopingHandleLine(const std::string& loop) {
    return "var big = 'x'.repeat(1e7);\n"
           "function handleLine(row, text) { if (text === 'loop') { " +
           loop +
           " } return 'ok'; }\n"
           "function getColumns() { return []; }\n";
}

std::string CallLoop(ScriptHost& host) {
    return CallHandleLine(host, 0, "loop");
}

} // namespace

TEST_P(WatchedCallTest, IsStoppedWithinTheLimit) {
    const StopCase& c = GetParam();
    std::string answer;
    // Loading the script is part of it: the script's code may run away there.
    const double seconds = SecondsOf([&] {
        m_host = std::make_unique<ScriptHost>(m_services, m_errors);
        m_host->Load(c.script);
        answer = c.call(Host());
    });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(m_errors.Take(), std::vector<std::string>{kStopped});
    EXPECT_GE(seconds, 5.0);
    // A fraction of a second after the limit on a quiet machine; the margin is for a busy one
    // running every test at once. Unstopped, these ran for 20 s and more, or for good.
    EXPECT_LT(seconds, 8.0 * kTimeScale);
    // The termination was taken back.
    EXPECT_EQ(Eval("1 + 1"), "2");
}

INSTANTIATE_TEST_SUITE_P(
    SlowCallsInALoop, WatchedCallTest,
    ::testing::Values(
        StopCase{"search through a long text", LoopingHandleLine("for (;;) big.lastIndexOf('y');"),
                 CallLoop, "(no result)"},
        StopCase{"md5 of a long text", LoopingHandleLine("for (;;) md5(big);"), CallLoop,
                 "(no result)"},
        // A long colour, a new text each time, makes each call slow without piling up rows.
        StopCase{"log with a long colour",
                 LoopingHandleLine("for (var i = 0;; ++i) log('x', big + i);"), CallLoop,
                 "(no result)"},
        StopCase{"sidenote with a long colour",
                 LoopingHandleLine("for (var i = 0;; ++i) sidenote(0, ['x'], big + i);"), CallLoop,
                 "(no result)"}),
    NameOfCase<StopCase>);

INSTANTIATE_TEST_SUITE_P(
    ScriptCodeInResults, WatchedCallTest,
    ::testing::Values(
        // The entry points looked up after it are found all the same.
        StopCase{"getter on an entry point read at load",
                 std::string(kAnsweringScript) +
                     "Object.defineProperty(globalThis, 'getIdleColors',\n"
                     "                      { get() { for (;;) {} } });\n"
                     "function getIdleSidenote() { return ['idle']; }\n",
                 [](ScriptHost& host) {
                     return host.IdleSidenote().value_or(std::vector<std::string>{"(none)"})[0];
                 },
                 "idle"},
        StopCase{"getter on an element of the columns",
                 std::string(kAnsweringScript) +
                     "getColumns = function () {\n"
                     "    var list = [['A', 1]];\n"
                     "    Object.defineProperty(list, 0, { get() { for (;;) {} } });\n"
                     "    return list;\n"
                     "};\n",
                 [](ScriptHost& host) { return Described(host.Columns()); }, "(none)"},
        StopCase{"getter on an element of a column",
                 std::string(kAnsweringScript) +
                     "getColumns = function () {\n"
                     "    var column = ['A'];\n"
                     "    Object.defineProperty(column, 1, { get() { for (;;) {} } });\n"
                     "    return [column];\n"
                     "};\n",
                 [](ScriptHost& host) { return Described(host.Columns()); }, "(none)"},
        StopCase{"getter on an element of the idle colours",
                 std::string(kAnsweringScript) +
                     "function getIdleColors() {\n"
                     "    var list = ['red'];\n"
                     "    Object.defineProperty(list, 1, { get() { for (;;) {} } });\n"
                     "    return list;\n"
                     "}\n",
                 [](ScriptHost& host) { return std::to_string(host.IdleColors().size()); }, "0"},
        StopCase{"getter on the prototype behind a hole in the idle cells",
                 std::string(kAnsweringScript) +
                     "Object.defineProperty(Array.prototype, 1, { get() { for (;;) {} } });\n"
                     "function getIdleSidenote() { return ['a', , 'c']; }\n",
                 [](ScriptHost& host) { return host.IdleSidenote() ? "cells" : "(none)"; },
                 "(none)"}),
    NameOfCase<StopCase>);

TEST_F(ScriptLimitsTest, AListReadsAtMostItsCapAndAHugeLengthCostsNothing) {
    struct Case {
        const char* what;
        std::string body; // of the function that gives the list
        std::function<std::string(ScriptHost&)> read;
        std::string expected;
    } cases[] = {
        {"columns of length 3e8", "var list = [['A', 10]]; list.length = 3e8; return list;",
         [](ScriptHost& host) { return Described(host.Columns()); }, "A/10"},
        {"columns of length 2^31 - 1",
         "var list = [['A', 10]]; list.length = 2147483647; return list;",
         [](ScriptHost& host) { return Described(host.Columns()); }, "A/10"},
        {"columns of the largest length",
         "var list = [['A', 10]]; list.length = 4294967295; return list;",
         [](ScriptHost& host) { return Described(host.Columns()); }, "A/10"},
        {"a column of length 3e8", "var column = ['A', 10]; column.length = 3e8; return [column];",
         [](ScriptHost& host) { return Described(host.Columns()); }, "A/10"},
        {"300 columns",
         "var list = []; for (var i = 0; i < 300; ++i) list.push(['c' + i, i]); return list;",
         [](ScriptHost& host) {
             const std::optional<std::vector<ScriptColumn>> columns = host.Columns();
             return std::to_string(columns->size()) + " " + columns->back().title;
         },
         "256 c255"},
        {"idle colours of length 3e8", "var list = ['red']; list.length = 3e8; return list;",
         [](ScriptHost& host) { return std::to_string(host.IdleColors().size()); }, "2"},
        {"idle cells of length 3e8", "var list = ['x']; list.length = 3e8; return list;",
         [](ScriptHost& host) {
             const std::optional<std::vector<std::string>> cells = host.IdleSidenote();
             return std::to_string(cells->size()) + " " + cells->front();
         },
         "256 x"},
        {"side-note cells of length 3e8", "var list = ['x']; list.length = 3e8; sidenote(0, list);",
         [&](ScriptHost& host) {
             CallHandleLine(host, 0, "x");
             return std::to_string(m_services.sidenoteRows.back().cells.size());
         },
         "256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string function = "function () { " + c.body + " }";
        Open("var handleLine = " + function + ", getColumns = " + function +
             ", getIdleColors = " + function + ", getIdleSidenote = " + function + ";\n");
        std::string result;
        EXPECT_LT(SecondsOf([&] { result = c.read(Host()); }), 0.5 * kTimeScale);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(m_errors.Take(), std::vector<std::string>{});
    }
}

TEST_F(ScriptLimitsTest, AThrowingElementIsReportedAndGivesNoList) {
    struct Case {
        const char* what;
        const char* function;
        std::function<std::string(ScriptHost&)> read;
    } cases[] = {
        {"columns", "getColumns", [](ScriptHost& host) { return Described(host.Columns()); }},
        {"idle cells", "getIdleSidenote",
         [](ScriptHost& host) { return host.IdleSidenote() ? "cells" : "(none)"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(std::string(kAnsweringScript) + c.function +
             " = function () {\n"
             "    var list = [['A', 1]];\n"
             "    Object.defineProperty(list, 0, { get() { throw new Error('no element'); } });\n"
             "    return list;\n"
             "};\n");
        EXPECT_EQ(c.read(Host()), "(none)");
        EXPECT_EQ(m_errors.Take(), std::vector<std::string>{"Error: no element"});
    }
    // In a side note it adds no row, and the exception reaches the script.
    Open(std::string(kAnsweringScript));
    EXPECT_EQ(Eval("var cells = ['a'];\n"
                   "Object.defineProperty(cells, 0, { get() { throw new Error('no cell'); } });\n"
                   "try { sidenote(0, cells); 'added' } catch (e) { e.message }"),
              "no cell");
    EXPECT_TRUE(m_services.sidenoteRows.empty());
}

// A loop of log or sidenote with a long text runs out of rows within its call, long before the
// seconds until it is stopped would fill the machine's memory with them.
TEST_F(ScriptLimitsTest, OneCallAddsAtMostItsShareOfRowBytes) {
    const std::string limit = "RangeError: one call may add at most " +
                              std::to_string(kRowBytesPerCall >> 20) + " MB of rows";
    const std::pair<const char*, const char*> loops[] = {
        {"log", "for (;;) log(big);"},
        {"sidenote", "for (;;) sidenote(0, [big]);"},
    };
    for (const auto& [what, loop] : loops) {
        SCOPED_TRACE(what);
        Open("var big = 'x'.repeat(1 << 20);\n"
             "function handleLine(row, text) { " +
             std::string(loop) +
             " }\n"
             "function getColumns() { return []; }\n");
        m_services.logRows.clear();
        m_services.sidenoteRows.clear();
        const auto start = std::chrono::steady_clock::now();
        CallHandleLine(Host(), 0, "go");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3 * kTimeScale));
        EXPECT_EQ(m_errors.Take(), std::vector<std::string>{limit});
        EXPECT_LE(m_services.logRows.size() + m_services.sidenoteRows.size(),
                  kRowBytesPerCall >> 20);
        // The next call has its share again.
        EXPECT_EQ(Eval("log('after'); 'ok'"), "ok");
    }
    // Each line of a batch has a call's share: two lines of 150 MB each are not stopped.
    Open("var big = 'x'.repeat(1 << 20);\n"
         "function handleLine(row, text) { for (var i = 0; i < 150; ++i) log(big); }\n"
         "function getColumns() { return []; }\n");
    m_services.logRows.clear();
    {
        ScriptHost::LineBatch batch(Host(), {});
        Host().HandleLine(0, "first");
        Host().HandleLine(150, "second");
    }
    EXPECT_EQ(m_errors.Take(), std::vector<std::string>{});
    EXPECT_EQ(m_services.logRows.size(), 300u);
}

TEST_F(ScriptLimitsTest, APageOverItsCapIsRefusedWithABox) {
    constexpr size_t kCap = ScriptHost::kMaxPageBytes;
    const std::string cap = std::to_string(kCap);
    const std::string refused =
        "The page of getCustomFunc1 is not shown: it is larger than 2 MB, the most a page may "
        "have.";
    struct Case {
        std::string page;
        std::optional<size_t> bytes;
        std::vector<std::string> messages;
    } cases[] = {
        {"'x'.repeat(" + cap + ")", kCap, {}},
        {"'x'.repeat(" + cap + " + 1)", std::nullopt, {refused}},
        // The cap counts bytes of UTF-8, two for each of these.
        {"'\\u00e9'.repeat(" + cap + " / 2)", kCap, {}},
        {"'\\u00e9'.repeat(" + cap + " / 2 + 1)", std::nullopt, {refused}},
        // Far too large is refused as fast.
        {"'x'.repeat(2e8)", std::nullopt, {refused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Open(std::string(kAnsweringScript) + "function getCustomFunc1() { return " + c.page +
             "; }\n");
        const std::optional<std::string> page = Host().CustomFunc1(0, 0);
        EXPECT_EQ(page ? std::optional<size_t>(page->size()) : std::nullopt, c.bytes);
        EXPECT_EQ(m_errors.Take(), c.messages);
    }
}

namespace {

struct IdleFailure {
    const char* what;
    const char* body; // of both idle functions
    // Made when the test runs: the memory message names the engine's limit.
    std::function<std::string()> message;
};

void PrintTo(const IdleFailure& failure, std::ostream* out) {
    *out << failure.what;
}

class FailingIdleFunctionTest : public ScriptLimitsTest,
                                public ::testing::WithParamInterface<IdleFailure> {};

} // namespace

TEST_P(FailingIdleFunctionTest, IsReportedOnceAndNotCalledAgainUntilTheScriptIsLoaded) {
    const IdleFailure& failure = GetParam();
    const std::string message = failure.message();
    Open(std::string(kHog) + kAnsweringScript +
         "var calls = 0;\n"
         "function fail() { " +
         failure.body +
         " }\n"
         "function getIdleColors() { ++calls; fail(); }\n"
         "function getIdleSidenote() { ++calls; fail(); }\n");
    EXPECT_TRUE(Host().IdleColors().empty());
    EXPECT_EQ(Host().IdleSidenote(), std::nullopt);
    EXPECT_EQ(m_errors.Take(), (std::vector<std::string>{message, message}));
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_TRUE(Host().IdleColors().empty());
        EXPECT_EQ(Host().IdleSidenote(), std::nullopt);
    }
    EXPECT_EQ(m_errors.Take(), std::vector<std::string>{});
    EXPECT_EQ(Eval("calls"), "2");
    // Still there, for the notice that goes on without them.
    EXPECT_TRUE(Host().HasGetIdleColors());
    EXPECT_TRUE(Host().HasGetIdleSidenote());

    Reload("function fail() {}\n"
           "getIdleColors = function () { ++calls; return ['red']; };\n"
           "getIdleSidenote = function () { ++calls; return ['idle']; };\n");
    EXPECT_EQ(Host().IdleColors(), (std::vector<std::optional<std::string>>{"red"}));
    EXPECT_EQ(Host().IdleSidenote(), (std::vector<std::string>{"idle"}));
    EXPECT_EQ(Eval("calls"), "4");
}

INSTANTIATE_TEST_SUITE_P(
    Idle, FailingIdleFunctionTest,
    ::testing::Values(IdleFailure{"throws", "throw new Error('no notice');",
                                  [] { return "Error: no notice"; }},
                      IdleFailure{"recurses without end", "function f() { return f() + 1; } f();",
                                  [] { return "RangeError: Maximum call stack size exceeded"; }},
                      IdleFailure{"never returns", "for (;;) {}", [] { return kStopped; }},
                      IdleFailure{"runs out of memory", "hog();", OutOfMemory}),
    NameOfCase<IdleFailure>);
