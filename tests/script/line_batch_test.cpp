// Lines handed to the script in batches, as a read pass hands them: every line must come to the
// script exactly as it would in a call of its own.
#include "../time_scale.h"
#include "core/log_source.h"
#include "fake_services.h"
#include "script/script_context.h"
#include "script/script_engine.h"
#include "script/script_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kStopped[] = "Script stopped: a call ran longer than 5 seconds.";

// What a script may do with a line: log none, one or two rows for it, throw after logging, leave
// a promise job that logs a row too, and look at its receiver (strict mode keeps it as given).
// It also replaces Function.prototype.call, which the batches must not depend on.
const char kBusyScript[] = R"js(
var seen = [];
Function.prototype.call = function () { throw new Error('call replaced'); };
function handleLine(row, text) {
    'use strict';
    seen.push(row + ':' + text + (this === globalThis ? '' : ':not global'));
    for (var i = 0; i < text.length % 3; ++i)
        log(text + '#' + i);
    if (text.indexOf('throw') === 0)
        throw new Error('no ' + text);
    if (text.indexOf('job') === 0)
        Promise.resolve().then(function () { log('after ' + text); });
}
function getColumns() { return []; }
)js";

class LineBatchTest : public ScriptTest {
protected:
    // A fresh host running `script`, to which `handle` hands lines, in a batch that ends when it
    // returns, or one call each.
    void Deliver(const std::string& script, bool batched, const std::function<void()>& handle,
                 const std::function<bool()>& goesOn = {}) {
        m_services = FakeServices();
        Open(script);
        std::optional<ScriptHost::LineBatch> batch;
        if (batched)
            batch.emplace(Host(), goesOn);
        handle();
    }

    // Hands the lines to a fresh host running `script`, in batches or one call each; what the
    // script saw, the rows and the reports, as one text.
    std::string Run(const std::string& script, const std::vector<std::string>& lines, bool batched,
                    const std::function<bool()>& goesOn = {}) {
        Deliver(
            script, batched,
            [&] {
                for (const std::string& line : lines)
                    Host().HandleLine(m_services.NextLogRow(), line);
            },
            goesOn);
        std::string outcome = "seen " + Eval("seen.join(' ')") + "\nrows";
        for (const LogRow& row : m_services.logRows)
            outcome += " " + row.label;
        outcome += "\nreports";
        for (const std::string& message : m_errors.Take())
            outcome += " [" + message + "]";
        return outcome;
    }
};

} // namespace

TEST_F(LineBatchTest, EveryLineOfABatchComesAsInACallOfItsOwn) {
    // Forty lines: batches end at different places among them, and one ends on a throw.
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
        const char* kinds[] = {"a", "bb", "ccc", "throw", "job", "throw!"};
        lines.push_back(kinds[i % 6] + std::to_string(i));
    }
    const std::string oneByOne = Run(kBusyScript, lines, false);
    EXPECT_NE(oneByOne.find("seen 0:a0 2:bb1"), std::string::npos) << oneByOne;
    EXPECT_NE(oneByOne.find("[Error: no throw15]"), std::string::npos) << oneByOne;
    EXPECT_NE(oneByOne.find("after job"), std::string::npos) << oneByOne;
    EXPECT_EQ(oneByOne.find("not global"), std::string::npos) << oneByOne;
    EXPECT_EQ(Run(kBusyScript, lines, true), oneByOne);
}

TEST_F(LineBatchTest, LinesOfNonAsciiAndLongLinesKeepTheirBytes) {
    const std::string script = "var seen = [];\n"
                               "function handleLine(row, text) { seen.push(text.length); "
                               "log(text); log([text, text]); }\n"
                               "function getColumns() { return []; }\n";
    const std::vector<std::string> lines = {
        "caf\xc3\xa9", "", std::string(70000, 'x') + "\xe2\x82\xac", "\xf0\x9f\x93\x9c end"};
    EXPECT_EQ(Run(script, lines, true), Run(script, lines, false));
    ASSERT_EQ(m_services.logRows.size(), 8u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(m_services.logRows[2 * i].label, lines[i]);
        EXPECT_EQ(m_services.logRows[2 * i + 1].fullText, lines[i]);
    }
}

// The third argument: one object for each source, the same for all its lines, in a batch and
// in calls of their own, with lines of the sources interleaved and a long line (a call of its
// own) among them. A line without a source gets undefined.
TEST_F(LineBatchTest, EachLineHasItsSourceAndEverySourceOneObject) {
    const std::string script = R"js(
var seen = [], objects = [];
function handleLine(row, text, source) {
    if (source === undefined) { seen.push(text + '@none'); return; }
    if (objects.indexOf(source) < 0) objects.push(source);
    seen.push(text.length > 20 ? 'long' : text);
    seen.push('@' + source.index + ':' + source.name + ':' + source.path + ':' +
              objects.indexOf(source));
}
function getColumns() { return []; }
)js";
    const SourceIdentity access{"/var/log/nginx/access.log", "access.log", 0};
    const SourceIdentity error{"/var/log/nginx/error.log", "error.log", 1};
    const SourceIdentity other{"/srv/a/caf\xe9.log", "a/caf\xe9.log", 2};
    const std::vector<std::pair<std::string, const SourceIdentity*>> lines = {
        {"a1", &access}, {"e1", &error},     {"a2", &access}, {std::string(70000, 'x'), &error},
        {"o1", &other},  {"plain", nullptr}, {"e2", &error},
    };
    const std::string expected =
        "a1 @0:access.log:/var/log/nginx/access.log:0 e1 @1:error.log:/var/log/nginx/error.log:1 "
        "a2 @0:access.log:/var/log/nginx/access.log:0 long "
        "@1:error.log:/var/log/nginx/error.log:1 o1 @2:a/caf\xef\xbf\xbd.log:/srv/a/"
        "caf\xef\xbf\xbd.log:2 plain@none e2 @1:error.log:/var/log/nginx/error.log:1";
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "one by one");
        Deliver(script, batched, [&] {
            for (const auto& [line, source] : lines)
                Host().HandleLine(m_services.NextLogRow(), line, source);
        });
        EXPECT_EQ(Eval("seen.join(' ')"), expected);
        EXPECT_EQ(Eval("objects.length"), "3");
    }
}

// A journal's line has an object of its own, with its source's identity and its entry's fields,
// among lines of a file that share theirs, in a batch and one by one.
TEST_F(LineBatchTest, AJournalEntrysFieldsComeInAnObjectOfItsOwn) {
    const std::string script = R"js(
var seen = [];
function handleLine(row, text, source) {
    log(text);
    if (source.fields === undefined) {
        seen.push(text + "@" + source.name);
        return;
    }
    seen.push(text + "@" + [source.path, source.name, source.index, source.host, source.unit,
        source.identifier, source.pid, source.priority, source.time, source.binaryFields,
        JSON.stringify(source.fields)].join("|"));
}
function getColumns() { return []; }
)js";
    const SourceIdentity file{"/var/log/app.log", "app.log", 0};
    const SourceIdentity journal{"/srv/remote", "remote", 1};
    LineFields entry;
    entry.host = "web1";
    entry.unit = "nginx.service";
    entry.identifier = "nginx";
    entry.pid = 123;
    entry.priority = 3;
    entry.timeMs = 1798957840123;
    entry.binaryFields = 2;
    // The last field of a name is the one the script sees.
    entry.fields = {{"MESSAGE", "first"}, {"_HOSTNAME", "web1"}, {"MESSAGE", "ünï"}};
    LineFields bare;
    const std::string expected =
        "a@app.log j1@/srv/remote|remote|1|web1|nginx.service|nginx|123|3|1798957840123|2|"
        "{\"_HOSTNAME\":\"web1\",\"MESSAGE\":\"\xc3\xbcn\xc3\xaf\"} "
        "b@app.log j2@/srv/remote|remote|1||||||0|0|{}";
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "one by one");
        Deliver(script, batched, [&] {
            Host().HandleLine(m_services.NextLogRow(), "a", &file);
            Host().HandleLine(m_services.NextLogRow(), "j1", &journal, &entry);
            Host().HandleLine(m_services.NextLogRow(), "b", &file);
            Host().HandleLine(m_services.NextLogRow(), "j2", &journal, &bare);
        });
        EXPECT_EQ(Eval("seen.join(' ')"), expected);
        EXPECT_EQ(m_services.logRows.size(), 4u);
    }
}

// A script loaded again gets fresh objects: what the script before wrote into them is gone.
// Another set of sources, whose indexes start again, gets its own.
TEST_F(LineBatchTest, SourceObjectsAreMadeAgainForANewScriptAndNewSources) {
    const std::string script = "var names = [];\n"
                               "function handleLine(row, text, source) {\n"
                               "  names.push(source.name + (source.marked ? '*' : ''));\n"
                               "  source.marked = true;\n"
                               "}\n"
                               "function getColumns() { return []; }\n";
    const SourceIdentity first{"/logs/a.log", "a.log", 0};
    Open(script);
    Host().HandleLine(0, "one", &first);
    Host().HandleLine(0, "two", &first);
    EXPECT_EQ(Eval("names.join(' ')"), "a.log a.log*");
    Host().Load(script);
    Host().HandleLine(0, "three", &first);
    EXPECT_EQ(Eval("names.join(' ')"), "a.log");
    Host().ForgetSources();
    const SourceIdentity opened{"/logs/b.log", "b.log", 0};
    Host().HandleLine(0, "four", &opened);
    EXPECT_EQ(Eval("names.join(' ')"), "a.log b.log");
}

TEST_F(LineBatchTest, LinesAfterABoxThatEndedDeliveryAreNotHandled) {
    int asked = 0;
    const std::string outcome =
        Run(kBusyScript, {"a0", "throw1", "bb2", "ccc3"}, true, [&asked] { return ++asked > 1; });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(outcome, "seen 0:a0 2:throw1\nrows a0#0 a0#1\nreports [Error: no throw1]");
}

TEST_F(LineBatchTest, EachLineOfABatchHasTheWholeTimeLimit) {
    // Four lines of 1.4 s are more than the limit together, not each; the loop is stopped, and
    // the line after it still handled.
    const std::string script = "var seen = [];\n"
                               "function handleLine(row, text) {\n"
                               "    var end = Date.now() + (text === 'slow' ? 1400 : 0);\n"
                               "    while (text === 'loop' || Date.now() < end) {}\n"
                               "    seen.push(text); log(text);\n"
                               "}\n"
                               "function getColumns() { return []; }\n";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(script, {"slow", "slow", "slow", "slow", "loop", "after"}, true),
              "seen slow slow slow slow after\nrows slow slow slow slow after\nreports [" +
                  std::string(kStopped) + "]");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(14 * kTimeScale));
}

TEST_F(LineBatchTest, TheEngineGivesBackWhatALoadsGarbageTookOnceAskedTo) {
    Open("function handleLine(row, text) { var s = text; for (var i = 0; i < 20; ++i) s += i; }\n"
         "function getColumns() { return []; }\n");
    const auto heapBytes = [] {
        v8::HeapStatistics heap;
        ScriptIsolate()->GetHeapStatistics(&heap);
        return heap.total_heap_size();
    };
    Host().GiveBackUnusedMemory();
    const size_t before = heapBytes();
    {
        ScriptHost::LineBatch batch(Host(), {});
        const std::string line(2000, 'x');
        for (int i = 0; i < 20000; ++i)
            Host().HandleLine(0, line);
    }
    const size_t grown = heapBytes();
    ASSERT_GT(grown, before) << "the lines' garbage took room";
    Host().GiveBackUnusedMemory();
    EXPECT_LT(heapBytes(), grown);
    EXPECT_EQ(m_errors.Take(), std::vector<std::string>{});
}
