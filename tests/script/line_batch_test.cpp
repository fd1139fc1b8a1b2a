// Lines handed to the script in batches, as a read pass hands them: every line must come to the
// script exactly as it would in a call of its own.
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
    // Hands the lines to a fresh host running `script`, in batches or one call each; what the
    // script saw, the rows and the reports, as one text.
    std::string Run(const std::string& script, const std::vector<std::string>& lines, bool batched,
                    const std::function<bool()>& goesOn = {}) {
        m_services = FakeServices();
        Open(script);
        {
            std::optional<ScriptHost::LineBatch> batch;
            if (batched)
                batch.emplace(Host(), goesOn);
            for (const std::string& line : lines)
                Host().HandleLine(m_services.NextLogRow(), line);
        }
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
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(14));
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
