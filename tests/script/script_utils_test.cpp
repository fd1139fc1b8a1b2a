// What the host puts on the script's global object: `log` and `sidenote`, which hand rows to the
// services, the md5 function and the line property.
#include "fake_services.h"
#include "script/script_context.h"
#include "script/script_utils.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace {

// handleLine answers the previous value of line and keeps the new line in it.
const char kLineKeeper[] = "function handleLine(row, text) {\n"
                           "    const previous = line;\n"
                           "    line = text;\n"
                           "    return previous;\n"
                           "}\n"
                           "function getColumns() { return []; }\n";

class ScriptUtilsTest : public ScriptTest {
protected:
    void SetUp() override { Open(kLineKeeper); }
};

constexpr uint32_t kSet = RowColours::kSet;

} // namespace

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

TEST_F(ScriptUtilsTest, LineKeepsItsValueAcrossCallsAndReloads) {
    EXPECT_EQ(Eval("typeof line + ':' + line"), "string:");
    EXPECT_EQ(HandleLine(0, "first"), "");
    EXPECT_EQ(HandleLine(1, "second"), "first");
    Reload(kLineKeeper);
    EXPECT_EQ(HandleLine(2, "third"), "second");
    EXPECT_EQ(Eval("line"), "third");
}

TEST_F(ScriptUtilsTest, LineStoresTheStringFormOfWhatIsAssigned) {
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
        SCOPED_TRACE(code);
        EXPECT_EQ(Eval(code), expected);
    }
}

// The row each call hands over: a string is label and copy text at once (no full text of its
// own), a list gives both; colours are the packed results of the services' parsing.
TEST_F(ScriptUtilsTest, LogHandsEachRowToTheServicesAndAnswersItsIndex) {
    struct Case {
        const char* call;
        std::string label;
        std::optional<std::string> fullText;
        RowColours colours;
    } cases[] = {
        {"log('plain')", "plain", std::nullopt, {kDefaultLogTextColour, 0}},
        {"log(['shown', 'copied'])", "shown", "copied", {kDefaultLogTextColour, 0}},
        {"log(['only'])", "only", "", {kDefaultLogTextColour, 0}},
        {"log([7, 'full'])", "", "full", {kDefaultLogTextColour, 0}},
        {"log(42)", "", "", {kDefaultLogTextColour, 0}},
        {"log('a', 'RGB(300, -5, 10)')", "a", std::nullopt, {kSet | 0xff000a, 0}},
        // A text colour that is no colour leaves the default white.
        {"log('a', 'no such colour')", "a", std::nullopt, {kDefaultLogTextColour, 0}},
        {"log('a', 12)", "a", std::nullopt, {kDefaultLogTextColour, 0}},
        {"log('a', undefined, 'blue')",
         "a",
         std::nullopt,
         {kDefaultLogTextColour, kSet | 0x0000ff}},
        {"log('a', 'white', 'bogus')", "a", std::nullopt, {kDefaultLogTextColour, 0}},
        {"log('x'.repeat(511), 'yellow')",
         std::string(511, 'x'),
         std::nullopt,
         {kSet | 0xffff00, kLongRowBackground}},
        {"log('x'.repeat(511), 'white', '#010203')",
         std::string(511, 'x'),
         std::nullopt,
         {kDefaultLogTextColour, kSet | 0x010203}},
        {"log('Grüße ✓ 𝄞')", "Grüße ✓ 𝄞", std::nullopt, {kDefaultLogTextColour, 0}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Eval(c.call), std::to_string(i));
        ASSERT_EQ(m_services.logRows.size(), i + 1);
        const LogRow& row = m_services.logRows.back();
        EXPECT_EQ(row.label, c.label);
        EXPECT_EQ(row.fullText, c.fullText);
        EXPECT_EQ(row.colours.text, c.colours.text);
        EXPECT_EQ(row.colours.background, c.colours.background);
    }
    // No argument, or a colour whose string form throws, hands over no row.
    EXPECT_EQ(Eval("String(log())"), "undefined");
    EXPECT_EQ(Eval("log('a', {toString: function() { throw 'bad colour'; }})"),
              "exception: bad colour");
    EXPECT_EQ(Eval("try { log('a', 'red', {toString() { throw 1; }}); } catch (e) { 'caught' }"),
              "caught");
    EXPECT_EQ(m_services.logRows.size(), std::size(cases));
}

TEST_F(ScriptUtilsTest, SidenoteHandsItsCellsColoursAndLinkToTheServices) {
    struct Case {
        const char* call;
        std::vector<std::string> cells;
        int link;
        RowColours colours;
    } cases[] = {
        {"sidenote(7, ['first', 5, 'third'])",
         {"first ", "***default*** ", "third "},
         7,
         {0, kDefaultSidenoteBackground}},
        {"sidenote(3.9, ['x'])", {"x "}, 3, {0, kDefaultSidenoteBackground}},
        {"sidenote(-2.5, ['x'])", {"x "}, -2, {0, kDefaultSidenoteBackground}},
        {"sidenote(1, ['x'], 'red', '#000080')", {"x "}, 1, {kSet | 0xff0000, kSet | 0x000080}},
        {"sidenote(1, ['x'], 5, 6)", {"x "}, 1, {0, kDefaultSidenoteBackground}},
        {"sidenote(1, ['x'], 'bogus', 'bogus')", {"x "}, 1, {0, 0}},
        {"sidenote(2, ['x', 'b', 'c', 'd'])",
         {"x ", "b ", "c ", "d "},
         2,
         {0, kDefaultSidenoteBackground}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Eval(std::string("String(") + c.call + ")"), "undefined");
        ASSERT_EQ(m_services.sidenoteRows.size(), i + 1);
        const SidenoteRow& row = m_services.sidenoteRows.back();
        EXPECT_EQ(row.cells, c.cells);
        EXPECT_EQ(row.logRow, c.link);
        EXPECT_EQ(row.colours.text, c.colours.text);
        EXPECT_EQ(row.colours.background, c.colours.background);
    }
    // Wrong arguments hand over nothing.
    for (const char* call : {"sidenote()", "sidenote(1)", "sidenote('3', ['x'])",
                             "sidenote(1, 'x')", "sidenote(1, {0: 'x', length: 1})",
                             "sidenote(1, [])", "sidenote(1, [], 'red', 'blue')"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Eval(std::string("String(") + call + ")"), "undefined");
    }
    EXPECT_EQ(m_services.sidenoteRows.size(), std::size(cases));
    EXPECT_TRUE(m_services.logRows.empty());
}

// Colour strings are recognised again however their hashes fall: the engine seeds its hashes
// afresh in each process, so strings whose hashes agree in their last ten bits stand for colours
// that meet in any one process.
TEST_F(ScriptUtilsTest, TheColourMemoKeepsColoursWhoseHashesMeet) {
    v8::Isolate* isolate = Context().Isolate();
    v8::HandleScope handles(isolate);
    constexpr size_t kBuckets = 1024;
    std::array<std::vector<v8::Local<v8::String>>, kBuckets> byHash;
    for (unsigned i = 0; i < 20 * kBuckets; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%06x", i);
        const v8::Local<v8::String> text = ToV8String(isolate, hex);
        byHash[unsigned(text->GetIdentityHash()) % kBuckets].push_back(text);
    }
    const std::vector<v8::Local<v8::String>>& meeting =
        *std::max_element(byHash.begin(), byHash.end(),
                          [](const auto& a, const auto& b) { return a.size() < b.size(); });
    ASSERT_GE(meeting.size(), 8u);

    ColourMemo memo;
    for (uint32_t i = 0; i < 8; ++i)
        memo.Remember(isolate, meeting[i], i + 1);
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t colour = 0;
        EXPECT_TRUE(memo.Find(meeting[i], colour)) << i;
        EXPECT_EQ(colour, i + 1);
    }
    // A string of the same text is another string, and is read.
    uint32_t colour = 0;
    EXPECT_FALSE(memo.Find(ToV8String(isolate, "#000000"), colour));

    // A text longer than any colour is not kept.
    const v8::Local<v8::String> longText =
        ToV8String(isolate, std::string(ColourMemo::kLongestText + 1, 'a'));
    memo.Remember(isolate, longText, 9);
    EXPECT_FALSE(memo.Find(longText, colour));

    // Full, the memo starts afresh and goes on remembering.
    for (size_t i = 0; i <= ColourMemo::kCapacity; ++i)
        memo.Remember(isolate, byHash[i % kBuckets].back(), 7);
    EXPECT_TRUE(memo.Find(byHash[ColourMemo::kCapacity % kBuckets].back(), colour));
    EXPECT_FALSE(memo.Find(meeting[0], colour));
}

// A side note of a long line keeps its cells in memory of their own size: the space after a
// cell used to be appended to a string already full, which doubled what it held.
TEST_F(ScriptUtilsTest, SidenoteCellsHoldNoMoreMemoryThanTheirText) {
    // Short, long, and beyond what goes through the shared buffer.
    for (const int length : {3, 10000, 400000}) {
        SCOPED_TRACE(length);
        Eval("sidenote(0, ['\u00e9'.repeat(" + std::to_string(length) + ")])");
        ASSERT_FALSE(m_services.sidenoteRows.empty());
        const std::string& cell = m_services.sidenoteRows.back().cells.at(0);
        std::string expected;
        for (int i = 0; i < length; ++i)
            expected += "\xc3\xa9";
        EXPECT_EQ(cell, expected + " ");
        EXPECT_LE(cell.capacity(), std::max<size_t>(cell.size(), 15) + 16);
    }
}

TEST_F(ScriptUtilsTest, ConsoleWritesOneLineToStandardErrorPerCall) {
    Open(kQuietScript);
    struct Case {
        const char* call;
        const char* written;
    } cases[] = {
        {"console.log('hello', 42, {a: 1})", "script: hello 42 [object Object]\n"},
        {"console.warn('careful')", "script: careful\n"},
        {"console.error()", "script:\n"},
        {"console.log('é')", "script: \xc3\xa9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ::testing::internal::CaptureStderr();
        const std::string result = Eval(c.call);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.written) << result;
    }
    // A toString that throws reaches the script, and nothing is written.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Eval("try { console.log({toString: function () { throw 'no'; }}); 'written' }"
                   "catch (e) { 'caught ' + e }"),
              "caught no");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // A message longer than 64 KiB is cut.
    ::testing::internal::CaptureStderr();
    Eval("console.log('x'.repeat(100000))");
    EXPECT_EQ(::testing::internal::GetCapturedStderr().size(), (size_t(64) << 10) + 1);
}

// log() of the line handleLine was given takes the line's bytes; any other string, also an
// earlier line kept in a variable, is its own text.
TEST_F(ScriptUtilsTest, LogOfTheHandledLineOrOfAnyOtherStringAddsThatText) {
    Open("var kept;\n"
         "function handleLine(row, text) {\n"
         "  log(text);\n"
         "  if (kept) log(kept);\n"
         "  kept = text;\n"
         "  log([text.toUpperCase(), text]);\n"
         "}\n"
         "function getColumns() { return []; }\n");
    HandleLine(0, "Gr\xc3\xbc\xc3\x9f"
                  "e \xe2\x9c\x93");
    HandleLine(3, "zwei");
    Eval("log(kept)");
    std::vector<std::pair<std::string, std::optional<std::string>>> rows;
    for (const LogRow& row : m_services.logRows)
        rows.emplace_back(row.label, row.fullText);
    const std::string first = "Gr\xc3\xbc\xc3\x9f"
                              "e \xe2\x9c\x93";
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                        {first, std::nullopt},
                        {"GR\xc3\x9cSSE \xe2\x9c\x93", first},
                        {"zwei", std::nullopt},
                        {first, std::nullopt},
                        {"ZWEI", "zwei"},
                        {"zwei", std::nullopt},
                    }));
}

// Script code that a `log` runs (a getter of its array, a colour's toString) may call `log`
// itself: the outer row keeps its own texts.
TEST_F(ScriptUtilsTest, ALogInsideALogLeavesTheOuterRowsTexts) {
    Eval("var texts = ['outer label'];\n"
         "Object.defineProperty(texts, 1, { get() { log('inner one'); return 'outer full'; } });\n"
         "log(texts, { toString() { log(['inner two', 'inner full']); return 'red'; } });");
    std::vector<std::pair<std::string, std::optional<std::string>>> rows;
    for (const LogRow& row : m_services.logRows)
        rows.emplace_back(row.label, row.fullText);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                        {"inner one", std::nullopt},
                        {"inner two", "inner full"},
                        {"outer label", "outer full"},
                    }));
}
