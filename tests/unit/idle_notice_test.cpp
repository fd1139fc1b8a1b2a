// The idle notice's ticks on real rows, with a script that gives fixed colours and cells.
#include "../sidenote_texts.h"
#include "core/idle_notice.h"

#include "core/rows.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::string>;

// Gives `colours` and `cells`, counting the calls; `whileAskedForCells` runs inside NoticeCells,
// as script code does.
class FakeNoticeScript : public IdleNoticeScript {
public:
    // The call is counted before the answer is given, so `colourCalls` tells how often ticks
    // asked. The colours are read at that moment, so a test changes what the next tick gets by
    // assigning the member.
    RowColours NoticeColours() override {
        ++colourCalls;
        return colours;
    }
    // The hook runs after the call is counted and before `cells` is read. It therefore acts in the
    // middle of a tick, where it can change the rows or the wait, and whatever it leaves in
    // `cells` is what the tick receives.
    std::optional<Cells> NoticeCells() override {
        ++cellCalls;
        // Calling an empty std::function throws std::bad_function_call, and the hook is empty
        // unless a test sets it.
        if (whileAskedForCells)
            whileAskedForCells();
        return cells;
    }

    RowColours colours = kDefaultNoticeColours;
    std::optional<Cells> cells = Cells{"idle"};
    std::function<void()> whileAskedForCells;
    int colourCalls = 0;
    int cellCalls = 0;
};

// Both parts carry kSet beside the colour value; a part that is plain 0, as in the half-set pairs
// of the colour test at the end, goes without it.
constexpr RowColours kRedOnWhite{RowColours::kSet | 0xff0000, RowColours::kSet | 0xffffff};

// Takes the seconds as text, so that the expected wording is spelled out by the test instead of
// coming from the formatting under test.
std::string Notice(const char* seconds) {
    return std::string("No messages for ") + seconds + " seconds..";
}

LogRow PlainLogRow(const std::string& label) {
    return LogRow{label, std::nullopt, RowColours{}};
}

// GoogleTest builds the fixture anew for each test, so a test starts without rows, with a notice
// that has not ticked and with call counts of zero. Cases looped over inside one test share these
// objects, which is why such loops call Restart or make local ones.
class IdleNoticeTickTest : public ::testing::Test {
protected:
    void Tick() { m_notice.Tick(m_rows, m_script); }
    void Ticks(int ticks) {
        for (int i = 0; i < ticks; ++i)
            Tick();
    }

    IdleNotice m_notice;
    Rows m_rows;
    FakeNoticeScript m_script;
};

// The argument is in milliseconds and the text in seconds: 12345 gives 12.345000. The last three
// decimals are zeros because the input has no finer part.
TEST(IdleNoticeTextTest, SaysTheSecondsWithSixDecimals) {
    struct Case {
        int elapsedMs;
        const char* seconds;
    } cases[] = {{2000, "2.000000"}, {2100, "2.100000"}, {0, "0.000000"}, {12345, "12.345000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        EXPECT_EQ(IdleNoticeText(c.elapsedMs), Notice(c.seconds));
    }
}

TEST_F(IdleNoticeTickTest, AWaitBringsOneNoticeThatCountsItsTicks) {
    m_script.cells = Cells{"idle", "@@message@@"};
    m_script.colours = kRedOnWhite;
    EXPECT_EQ(m_notice.NextTickMs(), 2000) << "the first tick comes after a full wait";
    Tick();

    ASSERT_EQ(m_rows.LogRowCount(), 1u);
    const LogRowView logRow = m_rows.LogRowAt(0);
    EXPECT_EQ(logRow.label, Notice("2.000000"));
    EXPECT_FALSE(logRow.fullText.has_value());
    EXPECT_EQ(logRow.colours.text, kRedOnWhite.text);
    EXPECT_EQ(logRow.colours.background, kRedOnWhite.background);
    ASSERT_EQ(m_rows.SidenoteRowCount(), 1u);
    EXPECT_EQ(CellStrings(m_rows.SidenoteRowAt(0)), (Cells{"idle", Notice("2.000000")}));
    EXPECT_EQ(m_rows.SidenoteRowAt(0).logRow, 0);
    EXPECT_EQ(m_rows.SidenoteRowAt(0).colours.text, kRedOnWhite.text);
    EXPECT_EQ(m_rows.SidenoteRowAt(0).colours.background, kRedOnWhite.background);
    EXPECT_EQ(m_notice.ElapsedMs(), 2000);
    EXPECT_EQ(m_notice.NextTickMs(), 100);

    Ticks(20);
    EXPECT_EQ(m_notice.ElapsedMs(), 4000);
    EXPECT_EQ(m_notice.NextTickMs(), 100);
    ASSERT_EQ(m_rows.LogRowCount(), 1u);
    ASSERT_EQ(m_rows.SidenoteRowCount(), 1u);
    EXPECT_EQ(m_rows.LogRowAt(0).label, Notice("4.000000"));
    EXPECT_EQ(CellStrings(m_rows.SidenoteRowAt(0)), (Cells{"idle", Notice("4.000000")}));
    EXPECT_EQ(m_script.colourCalls, 21) << "asked on every tick";
    EXPECT_EQ(m_script.cellCalls, 21) << "asked on every tick";

    // Activity ends the quiet spell; the next one has a notice of its own.
    m_notice.Restart();
    EXPECT_EQ(m_notice.NextTickMs(), 2000);
    Tick();
    EXPECT_EQ(m_notice.ElapsedMs(), 2000);
    EXPECT_EQ(m_rows.LogRowAt(0).label, Notice("4.000000"));
    ASSERT_EQ(m_rows.LogRowCount(), 2u);
    EXPECT_EQ(m_rows.LogRowAt(1).label, Notice("2.000000"));
    ASSERT_EQ(m_rows.SidenoteRowCount(), 2u);
    EXPECT_EQ(m_rows.SidenoteRowAt(0).cells[1], Notice("4.000000"));
    EXPECT_EQ(m_rows.SidenoteRowAt(1).cells[1], Notice("2.000000"));
    EXPECT_EQ(m_rows.SidenoteRowAt(1).logRow, 1);
}

TEST_F(IdleNoticeTickTest, CellsOfTheSidenoteRow) {
    struct Case {
        const char* name;
        std::optional<Cells> cells;
        // The row's cells after the tick that begins the notice and after the next one; no row
        // when empty.
        Cells shown;
        Cells updated;
    } cases[] = {
        {"every placeholder replaced",
         Cells{"first", "<@@message@@> and <@@message@@>"},
         {"first", "<" + Notice("2.000000") + "> and <" + Notice("2.000000") + ">"},
         {"first", "<" + Notice("2.100000") + "> and <" + Notice("2.100000") + ">"}},
        {"placeholders side by side",
         Cells{"@@message@@@@message@@"},
         {Notice("2.000000") + Notice("2.000000")},
         {Notice("2.100000") + Notice("2.100000")}},
        {"cells without a placeholder", Cells{"", "second"}, {"", "second"}, {"", "second"}},
        // No row without cells: the links keep to the rows there are.
        {"an empty list", Cells{}, {}, {}},
        {"no list", std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool hasRow = !c.shown.empty();
        m_script.cells = c.cells;
        const size_t sidenotesBefore = m_rows.SidenoteRowCount();
        m_notice.Restart();
        Tick();
        ASSERT_GT(m_rows.LogRowCount(), 0u);
        const size_t logRow = m_rows.LogRowCount() - 1;
        EXPECT_EQ(m_rows.LogRowAt(logRow).label, Notice("2.000000")) << "the log row comes anyway";
        ASSERT_EQ(m_rows.SidenoteRowCount(), sidenotesBefore + (hasRow ? 1 : 0));
        if (hasRow) {
            EXPECT_EQ(CellStrings(m_rows.SidenoteRowAt(sidenotesBefore)), c.shown);
            EXPECT_EQ(m_rows.SidenoteRowAt(sidenotesBefore).logRow, int(logRow));
        }

        // A notice without a row of its own leaves the rows of earlier notices alone, even when
        // the script gives cells later.
        std::vector<Cells> earlierCells;
        for (size_t row = 0; row < sidenotesBefore; ++row)
            earlierCells.push_back(CellStrings(m_rows.SidenoteRowAt(row)));
        if (!hasRow)
            m_script.cells = Cells{"later @@message@@"};
        Tick();
        EXPECT_EQ(m_rows.LogRowAt(logRow).label, Notice("2.100000"));
        ASSERT_EQ(m_rows.SidenoteRowCount(), sidenotesBefore + (hasRow ? 1 : 0));
        if (hasRow) {
            EXPECT_EQ(CellStrings(m_rows.SidenoteRowAt(sidenotesBefore)), c.updated);
        }
        for (size_t row = 0; row < sidenotesBefore; ++row)
            EXPECT_EQ(CellStrings(m_rows.SidenoteRowAt(row)), earlierCells[row]) << "row " << row;
    }
}

TEST_F(IdleNoticeTickTest, UpdatesRewriteTheNoticeRowsNotTheLastRows) {
    m_script.cells = Cells{"idle @@message@@"};
    Tick();
    // Rows added during the quiet spell keep their texts.
    m_rows.AppendLogRow(PlainLogRow("logged meanwhile"));
    m_rows.AppendSidenoteRow(SidenoteRow{{"noted meanwhile"}, RowColours{}, 1});
    Tick();
    ASSERT_EQ(m_rows.LogRowCount(), 2u);
    EXPECT_EQ(m_rows.LogRowAt(0).label, Notice("2.100000"));
    EXPECT_EQ(m_rows.LogRowAt(1).label, "logged meanwhile");
    ASSERT_EQ(m_rows.SidenoteRowCount(), 2u);
    EXPECT_EQ(CellStrings(m_rows.SidenoteRowAt(0)), Cells{"idle " + Notice("2.100000")});
    EXPECT_EQ(m_rows.SidenoteRowAt(0).colours.background, kDefaultNoticeColours.background);
    EXPECT_EQ(CellStrings(m_rows.SidenoteRowAt(1)), Cells{"noted meanwhile"});
}

TEST_F(IdleNoticeTickTest, ANoticeRowEmptiedAwayIsNotLookedForAgain) {
    struct Case {
        const char* name;
        // Logged at the notice's place after the rows were emptied, before the next tick.
        std::optional<std::string> loggedAfterEmptying;
    } cases[] = {
        {"nothing logged", std::nullopt},
        {"another row at the notice's place", "logged after emptying"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdleNotice notice;
        Rows rows;
        FakeNoticeScript script;
        script.cells = Cells{"@@message@@"};
        notice.Tick(rows, script);
        rows.Clear(Rows::Storage::Keep);
        if (c.loggedAfterEmptying)
            rows.AppendLogRow(PlainLogRow(*c.loggedAfterEmptying));
        notice.Tick(rows, script);
        EXPECT_EQ(notice.ElapsedMs(), 2100);
        ASSERT_EQ(rows.LogRowCount(), c.loggedAfterEmptying ? 1u : 0u) << "no notice row is added";
        EXPECT_EQ(rows.SidenoteRowCount(), 0u);
        if (c.loggedAfterEmptying) {
            EXPECT_EQ(rows.LogRowAt(0).label, *c.loggedAfterEmptying);
        }

        // Even a row that reads as the notice did, at its old place, is left alone from now on.
        rows.Clear(Rows::Storage::Keep);
        rows.AppendLogRow(PlainLogRow(Notice("2.100000")));
        rows.AppendSidenoteRow(SidenoteRow{{Notice("2.100000")}, RowColours{}, 0});
        notice.Tick(rows, script);
        EXPECT_EQ(rows.LogRowAt(0).label, Notice("2.100000"));
        EXPECT_EQ(CellStrings(rows.SidenoteRowAt(0)), Cells{Notice("2.100000")});
        EXPECT_EQ(rows.LogRowCount(), 1u);
        EXPECT_EQ(rows.SidenoteRowCount(), 1u);
    }
}

TEST_F(IdleNoticeTickTest, ForgottenRowsAreNotRewritten) {
    m_script.cells = Cells{"@@message@@"};
    Tick();
    // The rows go and come back as they were, at the same places: they are no notice any more.
    m_notice.ForgetRows();
    m_rows.Clear(Rows::Storage::Keep);
    m_rows.AppendLogRow(PlainLogRow(Notice("2.000000")));
    m_rows.AppendSidenoteRow(SidenoteRow{{Notice("2.000000")}, RowColours{}, 0});
    Tick();
    EXPECT_EQ(m_rows.LogRowAt(0).label, Notice("2.000000"));
    EXPECT_EQ(CellStrings(m_rows.SidenoteRowAt(0)), Cells{Notice("2.000000")});
    EXPECT_EQ(m_rows.LogRowCount(), 1u);
    EXPECT_EQ(m_rows.SidenoteRowCount(), 1u);

    // A new notice after the next wait has rows of its own again.
    m_notice.Restart();
    Tick();
    ASSERT_EQ(m_rows.LogRowCount(), 2u);
    Tick();
    EXPECT_EQ(m_rows.LogRowAt(1).label, Notice("2.100000"));
    ASSERT_EQ(m_rows.SidenoteRowCount(), 2u);
    EXPECT_EQ(CellStrings(m_rows.SidenoteRowAt(1)), Cells{Notice("2.100000")});
}

TEST_F(IdleNoticeTickTest, ScriptCodeRunDuringATick) {
    struct Case {
        const char* name;
        bool logs;     // the script logs a row while asked for the cells
        bool restarts; // the script adds a side note, which restarts the wait
    } cases[] = {
        {"logging a row", true, false},
        {"adding a side note", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdleNotice notice;
        Rows rows;
        FakeNoticeScript script;
        script.cells = Cells{"@@message@@"};
        script.whileAskedForCells = [&] {
            if (c.logs)
                rows.AppendLogRow(PlainLogRow("logged by the script"));
            if (c.restarts)
                notice.Restart();
        };
        notice.Tick(rows, script);
        // The side-note row refers to the notice's log row, not to the last one.
        ASSERT_EQ(rows.SidenoteRowCount(), 1u);
        EXPECT_EQ(rows.SidenoteRowAt(0).logRow, 0);
        EXPECT_EQ(rows.LogRowAt(0).label, Notice("2.000000"));
        EXPECT_EQ(notice.NextTickMs(), c.restarts ? 2000 : 100);

        script.whileAskedForCells = nullptr;
        notice.Tick(rows, script);
        if (c.restarts) {
            // The wait was restarted: this tick began a new notice.
            ASSERT_EQ(rows.LogRowCount(), 2u);
            EXPECT_EQ(rows.LogRowAt(0).label, Notice("2.000000"));
            EXPECT_EQ(rows.LogRowAt(1).label, Notice("2.000000"));
            ASSERT_EQ(rows.SidenoteRowCount(), 2u);
            EXPECT_EQ(rows.SidenoteRowAt(1).logRow, 1);
        } else {
            EXPECT_EQ(rows.LogRowAt(0).label, Notice("2.100000"));
            EXPECT_EQ(rows.LogRowAt(1).label, "logged by the script");
            EXPECT_EQ(CellStrings(rows.SidenoteRowAt(0)), Cells{Notice("2.100000")});
        }
    }
}

TEST_F(IdleNoticeTickTest, ANewNoticeTakesTheScriptsColoursForBothRows) {
    const RowColours cases[] = {
        kDefaultNoticeColours,
        kRedOnWhite,
        {RowColours::kSet | 0x0000ff, 0},
        {0, RowColours::kSet | 0x010203},
    };
    for (const RowColours& colours : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << colours.text << " on " << colours.background);
        m_script.colours = colours;
        m_notice.Restart();
        Tick();
        const LogRowView logRow = m_rows.LogRowAt(m_rows.LogRowCount() - 1);
        const SidenoteRowView sidenoteRow = m_rows.SidenoteRowAt(m_rows.SidenoteRowCount() - 1);
        EXPECT_EQ(logRow.colours.text, colours.text);
        EXPECT_EQ(logRow.colours.background, colours.background);
        EXPECT_EQ(sidenoteRow.colours.text, colours.text);
        EXPECT_EQ(sidenoteRow.colours.background, colours.background);
    }
}

} // namespace

// A side note during a running wait leaves the timer alone: the tick that ends the wait learns
// how much longer to wait so that the notice comes a full wait after the last note.
TEST(IdleNoticeWaitTest, ActivityInTheWaitMovesItsEndToAFullWaitAfterTheLastOne) {
    using std::chrono::milliseconds;
    const IdleNotice::Clock::time_point start;
    struct Case {
        const char* name;
        std::vector<int> activityMs; // when side notes came, from the wait's start
        bool restartAfter;           // the wait was restarted in full after them
        int tickMs;                  // when the tick came
        int waitLeftMs;
    } cases[] = {
        {"no activity", {}, false, 2000, 0},
        {"one note", {500}, false, 2000, 500},
        {"the last of several counts", {100, 900, 1700}, false, 2000, 1700},
        {"a note a full wait before the tick", {0}, false, 2000, 0},
        {"a late tick after a note", {500}, false, 3000, 0},
        {"a full restart after the notes", {500, 1500}, true, 2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdleNotice notice;
        for (int at : c.activityMs)
            notice.NoteActivityInWait(start + milliseconds(at));
        if (c.restartAfter)
            notice.Restart();
        EXPECT_EQ(notice.WaitLeftMs(start + milliseconds(c.tickMs)), c.waitLeftMs);
        // The timer is set to that rest, or runs on at a full wait until the tick begins the
        // notice.
        EXPECT_EQ(notice.NextTickMs(), c.waitLeftMs > 0 ? c.waitLeftMs : 2000);
        // Asked again at the end of that rest, the wait is over.
        EXPECT_EQ(notice.WaitLeftMs(start + milliseconds(c.tickMs + c.waitLeftMs)), 0);
    }

    // A notice being shown is no wait: its ticks come as they do.
    IdleNotice notice;
    Rows rows;
    FakeNoticeScript script;
    notice.Tick(rows, script);
    notice.NoteActivityInWait(start);
    EXPECT_EQ(notice.WaitLeftMs(start + milliseconds(100)), 0);
}
