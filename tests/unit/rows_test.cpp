// The rows behind the two lists: what a label reads back as, what a row copies as, the colours
// a row starts with, emptying, and what the lists are told.
#include "../sidenote_texts.h"
#include "core/rows.h"

#include "core/process_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string Repeat(const std::string& text, size_t times) {
    std::string repeated;
    for (size_t i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

LogRow Row(std::string label, std::optional<std::string> fullText = std::nullopt) {
    return LogRow{std::move(label), std::move(fullText), RowColours()};
}

// Every notification, as "log count 3", "sidenote row 0", "log emptied", ...; with each count the
// rows' own count at that moment, so that a list told of a row can read it.
class RecordingObserver : public RowsObserver {
public:
    explicit RecordingObserver(const Rows& rows) : m_rows(rows) {}
    std::vector<std::string> calls;

    void OnLogRowCountChanged(size_t count) override {
        calls.push_back("log count " + std::to_string(count) + "/" +
                        std::to_string(m_rows.LogRowCount()));
    }
    void OnLogRowsEmptied() override {
        calls.push_back("log emptied/" + std::to_string(m_rows.LogRowCount()));
    }
    void OnSidenoteRowCountChanged(size_t count) override {
        calls.push_back("sidenote count " + std::to_string(count) + "/" +
                        std::to_string(m_rows.SidenoteRowCount()));
    }
    void OnOldestRowsDropped(size_t firstLogRow, size_t firstSidenoteRow) override {
        calls.push_back("dropped before " + std::to_string(firstLogRow) + "/" +
                        std::to_string(firstSidenoteRow));
    }
    void OnLogRowChanged(size_t row) override {
        calls.push_back("log row " + std::to_string(row) + " " +
                        std::string(m_rows.LogRowLabel(row)));
    }
    void OnSidenoteRowChanged(size_t row) override {
        calls.push_back("sidenote row " + std::to_string(row) + " " +
                        std::string(m_rows.SidenoteRowAt(row).cells[0]));
    }

private:
    const Rows& m_rows;
};

} // namespace

TEST(RowsTest, ALabelReadsBackAsItsFirst511Characters) {
    const std::string e = "\xc3\xa9";            // two bytes
    const std::string clef = "\xf0\x9d\x84\x9e"; // four bytes
    struct Case {
        const char* what;
        std::string label;
        std::string readBack;
    } cases[] = {
        {"empty", "", ""},
        {"short", "plain", "plain"},
        {"511 ASCII", std::string(511, 'x'), std::string(511, 'x')},
        {"512 ASCII", std::string(512, 'x'), std::string(511, 'x')},
        {"600 two-byte characters", Repeat(e, 600), Repeat(e, 511)},
        {"511 two-byte characters", Repeat(e, 511), Repeat(e, 511)},
        {"four-byte characters", Repeat(clef, 520), Repeat(clef, 511)},
        {"mixed, cut after a four-byte character", std::string(510, 'a') + clef + e,
         std::string(510, 'a') + clef},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows;
        rows.AppendLogRow(Row(c.label));
        EXPECT_EQ(rows.LogRowLabel(0), c.readBack);
        EXPECT_EQ(Utf8Prefix(c.label, kLabelReadBackChars), c.readBack);
    }
}

TEST(RowsTest, TheLongestLabelIsCountedInCharactersReadBack) {
    const std::string e = "\xc3\xa9";
    Rows rows;
    EXPECT_EQ(rows.LongestLabelChars(), 0u);
    rows.AppendLogRow(Row(Repeat(e, 40)));
    EXPECT_EQ(rows.LongestLabelChars(), 40u) << "characters, not bytes";
    rows.AppendLogRow(Row(std::string(60, 'x')));
    rows.AppendLogRow(Row(Repeat(e, 50)));
    EXPECT_EQ(rows.LongestLabelChars(), 60u) << "more bytes, fewer characters";
    rows.SetLogRowLabel(0, Repeat(e, 70));
    EXPECT_EQ(rows.LongestLabelChars(), 70u) << "a label set later counts";
    rows.AppendLogRow(Row(Repeat(e, 600)));
    EXPECT_EQ(rows.LongestLabelChars(), kLabelReadBackChars) << "as long as a label reads back";
    rows.Clear(Rows::Storage::Keep);
    EXPECT_EQ(rows.LongestLabelChars(), 0u);
    rows.AppendLogRow(Row("abc"));
    EXPECT_EQ(rows.LongestLabelChars(), 3u);
}

TEST(RowsTest, ARowCopiesAsItsFullTextOrElseItsWholeLabel) {
    Rows rows;
    rows.AppendLogRow(Row("shown", "full text"));
    rows.AppendLogRow(Row("only", ""));
    rows.AppendLogRow(Row(std::string(600, 'x')));
    rows.AppendLogRow(Row(Repeat("\xc3\xa9", 600)));
    rows.AppendLogRow(Row("No messages for 2.000000 seconds.."));
    EXPECT_EQ(rows.LogRowCopyText(0), "full text");
    EXPECT_EQ(rows.LogRowCopyText(1), "");
    EXPECT_EQ(rows.LogRowCopyText(2), std::string(600, 'x'));
    EXPECT_EQ(rows.LogRowCopyText(3), Repeat("\xc3\xa9", 600));
    EXPECT_EQ(rows.LogRowCopyText(4), "No messages for 2.000000 seconds..");
}

// A label the list cannot show whole gets the long-row background; the rule counts characters.
TEST(RowsTest, DefaultColoursAreWhiteTextAndTheLongRowBackground) {
    const std::string e = "\xc3\xa9";
    struct Case {
        const char* what;
        std::string label;
        uint32_t background;
    } cases[] = {
        {"empty", "", 0},
        {"510 characters", std::string(510, 'x'), 0},
        {"511 characters", std::string(511, 'x'), kLongRowBackground},
        {"300 two-byte characters (600 bytes)", Repeat(e, 300), 0},
        {"510 two-byte characters", Repeat(e, 510), 0},
        {"511 two-byte characters", Repeat(e, 511), kLongRowBackground},
        {"600 characters", std::string(600, 'x'), kLongRowBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RowColours colours = DefaultLogRowColours(c.label);
        EXPECT_EQ(colours.text, RowColours::kSet | 0xffffffu);
        EXPECT_EQ(colours.background, c.background);
    }
    EXPECT_EQ(kLongRowBackground, RowColours::kSet | 0x3c3c3cu);
    EXPECT_EQ(RowColours::PackRgb(Rgb{0x12, 0x34, 0x56}), RowColours::kSet | 0x123456u);
}

TEST(RowsTest, RowsTakeTheNextIndexAndKeepTheirContents) {
    Rows rows;
    EXPECT_EQ(rows.AppendLogRow(Row("zero")), 0);
    EXPECT_EQ(rows.AppendLogRow(Row("one", "full")), 1);
    EXPECT_EQ(rows.AppendSidenoteRow(SidenoteRow{{"a ", "b "}, RowColours(), 1}), 0);
    EXPECT_EQ(rows.LogRowCount(), 2u);
    EXPECT_EQ(rows.SidenoteRowCount(), 1u);
    EXPECT_EQ(rows.LogRowAt(1).label, "one");
    EXPECT_EQ(rows.LogRowAt(1).fullText, "full");
    EXPECT_EQ(rows.SidenoteRowAt(0).logRow, 1);
    for (long long row : {-1LL, 2LL, 1LL << 40})
        EXPECT_FALSE(rows.HasLogRow(row)) << row;
    EXPECT_TRUE(rows.HasLogRow(1));
    EXPECT_TRUE(rows.HasSidenoteRow(0));
    EXPECT_FALSE(rows.HasSidenoteRow(1));

    // New cells replace the first ones; a row with fewer cells gets more.
    rows.SetSidenoteCells(0, {"A "});
    EXPECT_EQ(CellStrings(rows.SidenoteRowAt(0)), (std::vector<std::string>{"A ", "b "}));
    rows.SetSidenoteCells(0, {"1 ", "2 ", "3 "});
    EXPECT_EQ(CellStrings(rows.SidenoteRowAt(0)), (std::vector<std::string>{"1 ", "2 ", "3 "}));
    rows.SetLogRowLabel(0, "renamed");
    EXPECT_EQ(rows.LogRowLabel(0), "renamed");
    EXPECT_EQ(rows.LogRowAt(0).fullText, std::nullopt);
}

// A row's label and full text are kept side by side, or once when the label begins the full
// text; a new label goes in the old one's place only when nothing follows it there.
TEST(RowsTest, LabelsAndFullTextsReadBackAsGivenAlsoAfterTheLabelChanges) {
    const std::string big(2 * PreparedRegion::kStepBytes, 'b');
    struct Case {
        const char* what;
        std::string label;
        std::optional<std::string> fullText;
        std::string newLabel;
    } cases[] = {
        {"label alone, shorter label", "idle 2.000000", std::nullopt, "idle 2.1"},
        {"label alone, longer label", "idle", std::nullopt, "idle 10.000000 seconds"},
        {"label before its own full text, shorter label", "lbl", "other full text", "L"},
        {"label before its own full text, longer label", "lbl", "other full text", "label!"},
        {"label that begins the full text, shorter label", "2026-12-21", "2026-12-21 ok", "x"},
        {"label that begins the full text, longer label", "2026", "2026-12-21 ok", "longer one"},
        {"empty label and full text", "", "", "now"},
        {"full text larger than the arena's step", "b", big, "c"},
    };
    Rows rows;
    for (const Case& c : cases)
        rows.AppendLogRow(Row(c.label, c.fullText));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(rows.LogRowAt(i).label, cases[i].label);
        EXPECT_EQ(rows.LogRowAt(i).fullText, cases[i].fullText);
        rows.SetLogRowLabel(i, cases[i].newLabel);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].what) + ", after the change");
        EXPECT_EQ(rows.LogRowAt(i).label, cases[i].newLabel);
        EXPECT_EQ(rows.LogRowAt(i).fullText, cases[i].fullText);
        EXPECT_EQ(rows.LogRowCopyText(i), cases[i].fullText.value_or(cases[i].newLabel));
    }
}

// The bytes of the log's texts that a run of rows takes, from the first byte of the first row to
// the last byte of the last: texts lie one after the other with no room between them, so this is
// what the rows' texts cost.
size_t TextSpan(const Rows& rows) {
    const char* first = nullptr;
    const char* end = nullptr;
    for (size_t i = 0; i < rows.LogRowCount(); ++i) {
        const LogRowView row = rows.LogRowAt(i);
        for (std::optional<std::string_view> text : {std::optional(row.label), row.fullText}) {
            if (!text)
                continue;
            if (!first || text->data() < first)
                first = text->data();
            end = std::max(end, text->data() + text->size());
        }
    }
    return size_t(end - first);
}

// A row holds each text once: a plain line (its label alone) and a line whose label is its own
// head (the label is then a view of the full text) cost the line's bytes, not twice as many; a
// label of other words is kept beside its full text.
TEST(RowsTest, EachRowKeepsItsTextOnce) {
    constexpr size_t kRows = 1000;
    const std::string line =
        "2027-01-03T10:30:40.003Z web1 nginx[812]: upstream timed out while reading the header";
    const std::string head = line.substr(0, 24);
    struct Case {
        const char* what;
        std::string label;
        std::optional<std::string> fullText;
        size_t bytesPerRow;
    } cases[] = {
        {"a plain line", line, std::nullopt, line.size()},
        {"a label that is the line's head", head, line, line.size()},
        {"a label that is the whole line", line, line, line.size()},
        {"a label of other words", "timed out", line, line.size() + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows;
        for (size_t i = 0; i < kRows; ++i)
            rows.AppendLogRow(Row(c.label, c.fullText));
        EXPECT_EQ(TextSpan(rows), kRows * c.bytesPerRow);
        EXPECT_EQ(rows.LogRowAt(kRows - 1).label, c.label);
        EXPECT_EQ(rows.LogRowCopyText(kRows - 1), c.fullText.value_or(c.label));
    }
}

// A side-note row's cells lie in one piece beside those of the rows around it: new cells go in
// the old ones' place when they fit there (the idle notice changes its cells ten times a
// second), elsewhere when they do not, and either way leave the other rows' cells as they were.
TEST(RowsTest, SidenoteCellsReadBackAsGivenAlsoAfterTheyChange) {
    using Cells = std::vector<std::string>;
    const std::string big(2 * PreparedRegion::kStepBytes, 'b');
    struct Case {
        const char* what;
        Cells cells;
        Cells newCells;
        Cells expected;
        bool inPlace;
    } cases[] = {
        {"as long", {"idle 2.0 "}, {"idle 2.1 "}, {"idle 2.1 "}, true},
        {"shorter, fewer cells", {"abc ", "def "}, {"x "}, {"x ", "def "}, true},
        {"longer", {"a "}, {"longer text "}, {"longer text "}, false},
        {"fewer cells, a longer first",
         {"a ", "b ", "c "},
         {"aaaa "},
         {"aaaa ", "b ", "c "},
         false},
        {"more cells", {"a "}, {"1 ", "2 ", "3 "}, {"1 ", "2 ", "3 "}, false},
        {"empty cells", {"", ""}, {"", ""}, {"", ""}, true},
        {"a NUL byte", {std::string("a\0b ", 4)}, {"x "}, {"x "}, true},
        {"larger than the arena's step", {"b "}, {big}, {big}, false},
    };
    Rows rows;
    for (const Case& c : cases)
        rows.AppendSidenoteRow(SidenoteRow{c.cells, RowColours(), 0});
    // The same cells laid out by one builder for every row, as the script's sidenote does.
    Rows built;
    SidenoteCellsBuilder builder;
    for (size_t i = 0; i < std::size(cases); ++i) {
        builder.Start(cases[i].cells.size());
        for (const std::string& cell : cases[i].cells)
            builder.AppendCell(cell);
        built.AppendSidenoteRow(SidenoteRowView{builder.Cells(), RowColours(), int(i)});
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(CellStrings(rows.SidenoteRowAt(i)), cases[i].cells);
        EXPECT_EQ(CellStrings(built.SidenoteRowAt(i)), cases[i].cells);
        EXPECT_EQ(built.SidenoteRowAt(i).logRow, int(i));
        const char* before = rows.SidenoteRowAt(i).cells[0].data();
        rows.SetSidenoteCells(i, cases[i].newCells);
        EXPECT_EQ(rows.SidenoteRowAt(i).cells[0].data() == before, cases[i].inPlace);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].what) + ", after every change");
        EXPECT_EQ(CellStrings(rows.SidenoteRowAt(i)), cases[i].expected);
    }

    // A row of no cells reads back as none, and takes cells later.
    const size_t empty = size_t(rows.AppendSidenoteRow(SidenoteRow{{}, RowColours(), 0}));
    EXPECT_EQ(rows.SidenoteRowAt(empty).cells.size(), 0u);
    rows.SetSidenoteCells(empty, {});
    EXPECT_EQ(rows.SidenoteRowAt(empty).cells.size(), 0u);
    rows.SetSidenoteCells(empty, {"now "});
    EXPECT_EQ(CellStrings(rows.SidenoteRowAt(empty)), Cells{"now "});
}

TEST(RowsTest, ClearingEmptiesBothListsAndIndicesStartAgain) {
    for (Rows::Storage storage : {Rows::Storage::Keep, Rows::Storage::Release}) {
        SCOPED_TRACE(storage == Rows::Storage::Keep ? "keep" : "release");
        Rows rows;
        for (int i = 0; i < 5000; ++i)
            rows.AppendLogRow(Row("row " + std::to_string(i)));
        rows.AppendSidenoteRow(SidenoteRow{{"note "}, RowColours(), 4999});
        rows.Clear(storage);
        EXPECT_EQ(rows.LogRowCount(), 0u);
        EXPECT_EQ(rows.SidenoteRowCount(), 0u);
        EXPECT_FALSE(rows.HasLogRow(0));
        EXPECT_EQ(rows.AppendLogRow(Row("again")), 0);
        EXPECT_EQ(rows.LogRowLabel(0), "again");
        EXPECT_EQ(rows.AppendSidenoteRow(SidenoteRow{{"new "}, RowColours(), 0}), 0);
    }

    // Clearing only the side notes leaves the log.
    Rows rows;
    rows.AppendLogRow(Row("kept"));
    rows.AppendSidenoteRow(SidenoteRow{{"gone "}, RowColours(), 0});
    rows.ClearSidenotes();
    EXPECT_EQ(rows.SidenoteRowCount(), 0u);
    ASSERT_EQ(rows.LogRowCount(), 1u);
    EXPECT_EQ(rows.LogRowLabel(0), "kept");
    EXPECT_EQ(rows.AppendSidenoteRow(SidenoteRow{{"fresh "}, RowColours(), 0}), 0);
}

// "Reload log" keeps the memory for the rows that come next; "Clear log" gives a large log's
// memory back.
TEST(RowsTest, ClearingKeepsOrReleasesTheMemoryOfTheRows) {
    // Short labels and cells: the rows' own memory is most of what is measured.
    constexpr int kRows = 200000;
    constexpr int kSidenotes = 100000;
    for (Rows::Storage storage : {Rows::Storage::Keep, Rows::Storage::Release}) {
        const bool keep = storage == Rows::Storage::Keep;
        SCOPED_TRACE(keep ? "keep" : "release");
        const size_t empty = ReadProcessMemory().residentBytes;
        if (empty == 0)
            GTEST_SKIP() << "the system does not tell the resident memory";
        Rows rows;
        for (int i = 0; i < kRows; ++i)
            rows.AppendLogRow(Row("r" + std::to_string(i)));
        for (int i = 0; i < kSidenotes; ++i)
            rows.AppendSidenoteRow(SidenoteRow{{"n "}, RowColours(), i});
        const char* first = rows.LogRowAt(0).label.data();
        const size_t filled = ReadProcessMemory().residentBytes;
        ASSERT_GT(filled, empty);
        rows.Clear(storage);
        const size_t after = ReadProcessMemory().residentBytes;
        const size_t held = after > empty ? after - empty : 0;
        if (keep) {
            // The rows and their texts keep their memory.
            EXPECT_GT(held, (filled - empty) / 3);
            // The next row goes where the first one was.
            rows.AppendLogRow(Row("next"));
            EXPECT_EQ(rows.LogRowAt(0).label.data(), first);
        } else {
            // All but a tenth of what the rows took is given back, the side notes' included.
            EXPECT_LT(held, (filled - empty) / 10);
        }
    }
}

TEST(RowsTest, TheObserverIsToldOfEveryChangeAfterItIsMade) {
    Rows rows;
    RecordingObserver observer(rows);
    rows.SetObserver(&observer);
    rows.AppendLogRow(Row("zero"));
    rows.AppendLogRow(Row("one"));
    rows.AppendSidenoteRow(SidenoteRow{{"note "}, RowColours(), 1});
    rows.SetLogRowLabel(1, "ONE");
    rows.SetSidenoteCells(0, {"NOTE "});
    rows.ClearSidenotes();
    rows.AppendSidenoteRow(SidenoteRow{{"again "}, RowColours(), 0});
    rows.Clear(Rows::Storage::Keep);
    rows.AppendLogRow(Row("after"));
    rows.Clear(Rows::Storage::Release);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{
                                  "log count 1/1",
                                  "log count 2/2",
                                  "sidenote count 1/1",
                                  "log row 1 ONE",
                                  "sidenote row 0 NOTE ",
                                  "sidenote count 0/0",
                                  "sidenote count 1/1",
                                  "log emptied/0",
                                  "sidenote count 0/0",
                                  "log count 1/1",
                                  "log emptied/0",
                                  "sidenote count 0/0",
                              }));

    // Without an observer the rows change all the same.
    rows.SetObserver(nullptr);
    rows.AppendLogRow(Row("unobserved"));
    EXPECT_EQ(rows.LogRowCount(), 1u);
    EXPECT_EQ(observer.calls.size(), 12u);
}
