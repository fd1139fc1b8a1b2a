// The script's `log` and `sidenote`: what each argument makes of the row, as the lists show it
// and as copying gives it back.
#include "view_test_support.h"

#include "ui/full_text_dialog.h"

#include <wx/timer.h>
#include <wx/uiaction.h>

namespace {

// Gives a set colour as upper-case #RRGGBB and an unset one as "default", so a row without a
// colour of its own can be told from one coloured like its surroundings.
std::string Colour(const wxColour& colour) {
    return colour.IsOk() ? colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() : "default";
}

// The helpers ask the list controls for text and colours, while the tests also look at GetRows().
// Comparing the two catches a row that is stored but not shown, or shown differently from what is
// stored.
class LogRowsTest : public ViewTest {
protected:
    std::string Shown(long row) { return LogList()->GetItemText(row, 0).utf8_string(); }
    std::string TextColour(long row) { return Colour(LogList()->GetItemTextColour(row)); }
    std::string Background(long row) { return Colour(LogList()->GetItemBackgroundColour(row)); }
    // Goes through the window's own copy command and the clipboard. "(no text)" marks a clipboard
    // without text, which differs from a row whose copied text is empty.
    std::string Copied(long row) {
        // A state of 0 under the selected mask deselects the row. Without this, rows picked by
        // earlier calls would be copied along with this one.
        for (long selected : SelectedLogRows())
            LogList()->SetItemState(selected, 0, wxLIST_STATE_SELECTED);
        SelectLogRows({row});
        m_window->CopySelectedLines();
        return ClipboardText().value_or("(no text)");
    }
    // Script cells come back with a space added at the end, which is why the expected texts below
    // read "first " and not "first".
    std::string Cell(long row, long column) {
        return SidenoteList()->GetItemText(row, column).utf8_string();
    }
    std::string SidenoteBackground(long row) {
        return Colour(SidenoteList()->GetItemBackgroundColour(row));
    }
    std::string SidenoteText(long row) { return Colour(SidenoteList()->GetItemTextColour(row)); }
};

} // namespace

// A string serves as both label and full text. An array gives its first element as label and its
// second as full text, and an element that is missing or no string becomes empty: ['only'] shows
// "only" but copies nothing. Other values, even an array-like object, still add a row, with both
// texts empty.
TEST_F(LogRowsTest, FirstArgumentGivesLabelAndFullText) {
    Open();
    struct Case {
        const char* call;
        std::string shown;
        std::string copied;
    } cases[] = {
        {"log('plain')", "plain", "plain"},
        {"log(['shown', 'copied'])", "shown", "copied"},
        {"log(['only'])", "only", ""},
        {"log(['a', 'b', 'c'])", "a", "b"},
        {"log([7, 'full'])", "", "full"},
        {"log(['label', 8])", "label", ""},
        {"log(42)", "", ""},
        {"log([])", "", ""},
        {"log({0: 'x', 1: 'y', length: 2})", "", ""},
        {"log('Grüße ✓ 𝄞')", "Grüße ✓ 𝄞", "Grüße ✓ 𝄞"},
    };
    // The cases share one window, so case i must land in row i. A case that added no row, or two,
    // would shift all the later ones.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].call);
        // Every call adds a row and gives its index.
        EXPECT_EQ(Eval(cases[i].call), std::to_string(i));
        EXPECT_EQ(m_window->GetRows().LogRowCount(), i + 1);
        EXPECT_EQ(LogList()->GetItemCount(), int(i + 1));
        EXPECT_EQ(Shown(long(i)), cases[i].shown);
        // The line end is there even for an empty text: log(42) copies as "\r\n" alone.
        EXPECT_EQ(Copied(long(i)), cases[i].copied + "\r\n");
    }
}

// Unlike log(42), which adds an empty row, a call without arguments adds none. It uses up no index
// either, so the next row is still 0.
TEST_F(LogRowsTest, NoArgumentsAddNoRow) {
    Open();
    EXPECT_EQ(Eval("String(log())"), "undefined");
    EXPECT_EQ(m_window->GetRows().LogRowCount(), 0u);
    EXPECT_EQ(LogList()->GetItemCount(), 0);
    EXPECT_EQ(Eval("log('next')"), "0");
}

// Colour parts are clamped, so RGB(300, -5, 10) becomes 255, 0, 10, or #FF000A, and #f80 doubles
// its digits to #FF8800. The grey #3C3C3C marks labels of 511 characters or more: 300 times 'é' is
// 600 bytes but stays unmarked. The label counts, not the full text. A valid background replaces
// the grey, and an invalid one leaves it.
TEST_F(LogRowsTest, ColourArgumentsAndTheLongRowBackground) {
    Open();
    struct Case {
        const char* call;
        const char* text;
        const char* background;
    } cases[] = {
        {"log('a')", "#FFFFFF", "default"},
        {"log('a', 'RGB(300, -5, 10)')", "#FF000A", "default"},
        {"log('a', 'rgb(1,2,3)')", "#010203", "default"},
        {"log('a', '#00ff00')", "#00FF00", "default"},
        {"log('a', 'red')", "#FF0000", "default"},
        // A text colour that is no colour leaves the white of a row without one: the list's
        // own text colour would be black on black.
        {"log('a', 'no such colour')", "#FFFFFF", "default"},
        {"log('a', '#00ff0')", "#FFFFFF", "default"},
        {"log('a', 12)", "#FFFFFF", "default"},
        {"log('a', undefined, 'blue')", "#FFFFFF", "#0000FF"},
        {"log('a', '#f80', 'crimson')", "#FF8800", "#DC143C"},
        {"log('a', 'white', '#102030')", "#FFFFFF", "#102030"},
        {"log('a', 'white', 'bogus')", "#FFFFFF", "default"},
        // 510 and 511 characters; the rule counts characters, not bytes.
        {"log('x'.repeat(510))", "#FFFFFF", "default"},
        {"log('x'.repeat(511), 'yellow')", "#FFFF00", "#3C3C3C"},
        {"log('é'.repeat(300))", "#FFFFFF", "default"},
        {"log('é'.repeat(511))", "#FFFFFF", "#3C3C3C"},
        {"log(['x'.repeat(600), 'short'])", "#FFFFFF", "#3C3C3C"},
        {"log('x'.repeat(511), 'white', '#010203')", "#FFFFFF", "#010203"},
        {"log('x'.repeat(511), 'white', 'bogus')", "#FFFFFF", "#3C3C3C"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].call);
        ASSERT_EQ(Eval(cases[i].call), std::to_string(i));
        EXPECT_EQ(TextColour(long(i)), cases[i].text);
        EXPECT_EQ(Background(long(i)), cases[i].background);
    }
}

TEST_F(LogRowsTest, LongLabelsShowTheirFirst511Characters) {
    Open();
    Eval("log('é'.repeat(600))");
    const std::string_view label = m_window->GetRows().LogRowLabel(0);
    // The label is UTF-8, where 511 times 'é' takes 1022 bytes, so it is converted before its
    // length is taken.
    EXPECT_EQ(wxString::FromUTF8(label.data(), label.size()).length(), 511u);
    EXPECT_EQ(LogList()->GetItemText(0, 0), wxString(L'é', 511));
}

TEST_F(LogRowsTest, TheLabelColumnIsAsWideAsTheLongestLabelShown) {
    Open();
    RunIdlePasses(2);
    // The width fitted to the empty list is the floor that the short label must not change.
    const int fitted = LogList()->GetColumnWidth(0);
    const int listWidth = LogList()->GetClientSize().GetWidth();
    ASSERT_GT(fitted, 0);
    Eval("log('short')");
    EXPECT_EQ(LogList()->GetColumnWidth(0), fitted) << "a short label leaves the fitted width";
    // Two-byte characters count once; the read-back keeps 511 of them.
    Eval("log('x'.repeat(300)); log('é'.repeat(400)); log('y'.repeat(5000))");
    // The longest label has 5000 characters but only 511 are shown, so the column should be about
    // 511 average characters wide. The 100 pixels allow for margins; measuring the uncut label
    // would go far beyond them.
    const int charWidth = LogList()->GetCharWidth();
    EXPECT_GE(LogList()->GetColumnWidth(0), 511 * charWidth);
    EXPECT_LT(LogList()->GetColumnWidth(0), 511 * charWidth + 100);
    EXPECT_GT(LogList()->GetColumnWidth(0), listWidth) << "the list scrolls sideways";
    // A resize fits again without losing the width, and clearing the log gives it back.
    m_window->FitIfPending();
    EXPECT_GE(LogList()->GetColumnWidth(0), 511 * charWidth);
    Command(ID_TOOL_CLEAR_LOG);
    // The narrower fit is checked after idle passes, not straight after the command.
    RunIdlePasses(2);
    EXPECT_LT(LogList()->GetColumnWidth(0), 511 * charWidth);
}

// The list measures the text of every cell it paints, so a cell is shown cut like a label; the
// row keeps the whole cell.
TEST_F(LogRowsTest, LongSidenoteCellsShowTheirFirst511Characters) {
    Open();
    // One cell far over the limit, one exactly at it and one below. With the added space the
    // second has 512 characters, so the cut takes just that space; "short " keeps its own.
    Eval("sidenote(0, ['é'.repeat(10000), 'x'.repeat(511), 'short'])");
    EXPECT_EQ(SidenoteList()->GetItemText(0, 0), wxString(L'é', 511));
    EXPECT_EQ(SidenoteList()->GetItemText(0, 1), wxString('x', 511));
    EXPECT_EQ(Cell(0, 2), "short ");
    const SidenoteCells cells = m_window->GetRows().SidenoteRowAt(0).cells;
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(wxString::FromUTF8(cells[0].data(), cells[0].size()).length(), 10001u)
        << "with the space the script adds";
}

// Enter on the current row, as a user presses it, opens its whole text.
TEST_F(LogRowsTest, EnterOnARowShowsItsWholeText) {
    Open();
    // The text is 11 + 3000 + 4 = 3015 characters, well past the 511 a list shows, so a dialog
    // filled from the list's cut text would fail. It is pasted into a single-quoted script string
    // below and so must hold no quote or backslash.
    const std::string full = "2026-12-21 " + std::string(3000, 'z') + " end";
    Eval("log('first'); log(['shown', '" + full + "']); log('third')");
    RunIdlePasses(2);
    LogList()->SetFocus();
    // The row needs the focused state as well as the selected one, since the key acts on the
    // current row. Item 1 counts from zero, so the dialog's title says row 2.
    LogList()->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    RunIdlePasses();
    class ExpectFullText : public wxExpectModalBase<FullTextDialog, ExpectFullText> {
    public:
        explicit ExpectFullText(wxString* seen) : m_seen(seen) {}

    protected:
        // Keeps the title and text for the check after the dialog is gone, through a pointer
        // because this method is const. Returning an id ends the dialog without a user.
        int OnInvoked(FullTextDialog* dialog) const override {
            *m_seen = dialog->GetTitle() + "|" + dialog->Text();
            return wxID_OK;
        }

    private:
        wxString* m_seen;
    };
    wxString seen;
    // The simulated key is handled only when events are processed, so the wait belongs inside the
    // block, while the expected dialog is still registered. Outside it the dialog could open with
    // nothing to answer it.
    wxTEST_DIALOG(
        {
            wxUIActionSimulator().Char(WXK_RETURN);
            WaitUntil([&] { return !seen.empty(); }, 3000);
        },
        ExpectFullText(&seen));
    // The second row: number 2, as "Go to row" takes it.
    EXPECT_EQ(seen.utf8_string(), "Log row 2|" + full);
}

// Both colours are converted before the row is added, so a throw from either leaves the log
// untouched. In the second call 'red' has already been converted when the background throws, and
// still no row appears. The next log call gets index 0.
TEST_F(LogRowsTest, ThrowingColourConversionReachesTheScriptAndAddsNoRow) {
    Open();
    EXPECT_EQ(Eval("log('a', {toString: function() { throw 'bad colour'; }})"),
              "exception: bad colour");
    EXPECT_EQ(Eval("try { log('a', 'red', {toString: function() { throw 1; }}); 'none' }"
                   "catch (e) { 'caught ' + e }"),
              "caught 1");
    EXPECT_EQ(m_window->GetRows().LogRowCount(), 0u);
    EXPECT_EQ(Eval("log('after')"), "0");
}

TEST_F(LogRowsTest, SidenoteCellsColoursAndLink) {
    Open();
    LogRows(10);
    EXPECT_EQ(Eval("String(sidenote(7, ['first', 5, 'third']))"), "undefined");
    ASSERT_EQ(SidenoteList()->GetItemCount(), 1);
    EXPECT_EQ(Cell(0, 0), "first ");
    // An element that is no string shows as a placeholder instead of shifting the later cells:
    // 'third' stays in column 2.
    EXPECT_EQ(Cell(0, 1), "***default*** ");
    EXPECT_EQ(Cell(0, 2), "third ");
    EXPECT_EQ(SidenoteBackground(0), "#F5E3CB");
    EXPECT_EQ(SidenoteText(0), "default");
    EXPECT_EQ(m_window->GetRows().SidenoteRowAt(0).logRow, 7);

    // The link is cut toward zero: 3.9 gives 3, and -2.5 gives -2 where rounding down would give
    // -3. Colours that are no strings, such as 5 and 6, leave the defaults, but a string that
    // names no colour takes away even the default background.
    struct Case {
        const char* call;
        int link;
        const char* text;
        const char* background;
    } cases[] = {
        {"sidenote(3.9, ['x'])", 3, "default", "#F5E3CB"},
        {"sidenote(-2.5, ['x'])", -2, "default", "#F5E3CB"},
        {"sidenote(1, ['x'], 'red')", 1, "#FF0000", "#F5E3CB"},
        {"sidenote(1, ['x'], 'red', '#000080')", 1, "#FF0000", "#000080"},
        {"sidenote(1, ['x'], 5, 6)", 1, "default", "#F5E3CB"},
        {"sidenote(1, ['x'], 'bogus', 'bogus')", 1, "default", "default"},
        // Cells beyond the columns are kept but do not show.
        {"sidenote(2, ['x', 'b', 'c', 'd'])", 2, "default", "#F5E3CB"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].call);
        // Row 0 is the note added above, so case i sits in row i + 1.
        const long row = long(i) + 1;
        EXPECT_EQ(Eval(cases[i].call), "undefined");
        ASSERT_EQ(SidenoteList()->GetItemCount(), row + 1);
        EXPECT_EQ(m_window->GetRows().SidenoteRowCount(), size_t(row + 1));
        EXPECT_EQ(Cell(row, 0), "x ");
        EXPECT_EQ(m_window->GetRows().SidenoteRowAt(size_t(row)).logRow, cases[i].link);
        EXPECT_EQ(SidenoteText(row), cases[i].text);
        EXPECT_EQ(SidenoteBackground(row), cases[i].background);
    }
    // Row 7 is the last case, with four cells. Its third still shows in the last column, so the
    // extra 'd' has not pushed anything aside.
    EXPECT_EQ(Cell(7, 2), "c ");
}

// The row must be a real number, not '3', and the cells a real array with at least one element.
// Valid colours do not rescue an empty array.
TEST_F(LogRowsTest, SidenoteWithWrongArgumentsAddsNothing) {
    Open();
    const char* calls[] = {
        "sidenote()",
        "sidenote(1)",
        "sidenote('3', ['x'])",
        "sidenote(1, 'x')",
        "sidenote(1, {0: 'x', length: 1})",
        "sidenote(1, [])",
        "sidenote(1, [], 'red', 'blue')",
    };
    // One good row comes first, so the loop can tell a refused call from one that overwrote or
    // recoloured an existing note.
    Eval("sidenote(0, ['kept'])");
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Eval(std::string("String(") + call + ")"), "undefined");
        EXPECT_EQ(m_window->GetRows().SidenoteRowCount(), 1u);
        EXPECT_EQ(SidenoteList()->GetItemCount(), 1);
        EXPECT_EQ(Cell(0, 0), "kept ");
        EXPECT_EQ(SidenoteBackground(0), "#F5E3CB");
    }
    Eval("sidenote(4, ['next'])");
    EXPECT_EQ(Cell(1, 0), "next ");
    EXPECT_EQ(m_window->GetRows().SidenoteRowAt(1).logRow, 4);
}

// A side note is activity: the idle notice waits its two seconds again; a log row is not.
TEST_F(LogRowsTest, SidenoteRestartsTheIdleNoticeWait) {
    Open("function getIdleSidenote() { return ['idle']; }\n");
    // The timer may not exist yet when Open returns, so it is waited for before it is
    // dereferenced.
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetIdleTimer() != nullptr; }));
    wxTimer& timer = *m_window->GetIdleTimer();
    // A deliberately different interval makes a restart visible: it stays at 100 after the log row
    // and becomes 2000 only when the side note starts the timer anew.
    timer.Start(100);
    Eval("log('row')");
    EXPECT_EQ(timer.GetInterval(), 100);
    Eval("sidenote(0, ['note'])");
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.GetInterval(), 2000);
    // The timer repeats rather than firing once.
    EXPECT_FALSE(timer.IsOneShot());
}

TEST_F(LogRowsTest, SidenoteStopsTheIdleNoticeOfAScriptWithout) {
    Open();
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetIdleTimer() != nullptr; }));
    // Started by hand so that there is a running timer to stop. With no getIdleSidenote in the
    // script, the side note must stop it and not start the two-second wait again.
    m_window->GetIdleTimer()->Start(100);
    Eval("sidenote(0, ['note'])");
    EXPECT_FALSE(m_window->GetIdleTimer()->IsRunning());
}
