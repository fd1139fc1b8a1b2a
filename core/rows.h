// The rows behind the log list and the side-note list: what the script's `log` and `sidenote` and
// the idle notice add, and what the views, search and copy read back.
#pragma once

#include "core/colour_spec.h"
#include "core/row_store.h"
#include "core/text_arena.h"
#include "core/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A row's own text and background colours, packed; an unset colour shows the list's default.
struct RowColours {
    static constexpr uint32_t kSet = 0x1000000;
    uint32_t text = 0;       // kSet | 0xRRGGBB, or 0
    uint32_t background = 0; // kSet | 0xRRGGBB, or 0

    static uint32_t PackRgb(const Rgb& rgb) {
        return kSet | uint32_t(rgb.red) << 16 | uint32_t(rgb.green) << 8 | rgb.blue;
    }
};

// A row of the log list as it is added. Without a full text of its own (a short label, or an idle
// notice) the row copies as its label.
struct LogRow {
    std::string label;                   // UTF-8
    std::optional<std::string> fullText; // UTF-8
    RowColours colours;
};

// A stored log row as it is read back: views of the store's own bytes, valid until the rows are
// emptied or the row's label is changed.
struct LogRowView {
    std::string_view label;
    std::optional<std::string_view> fullText;
    RowColours colours;
};

// A row of the side-note list as it is added, and the log row it refers to.
struct SidenoteRow {
    std::vector<std::string> cells; // UTF-8, one per column
    RowColours colours;
    int logRow = 0;
};

// The cells of a stored side-note row, as the store keeps them: where each cell's text ends,
// then the texts one after the other.
class SidenoteCells {
public:
    SidenoteCells(const char* bytes, uint32_t count) : m_bytes(bytes), m_count(count) {}
    size_t size() const { return m_count; }
    std::string_view operator[](size_t cell) const {
        const uint32_t begin = cell == 0 ? 0 : End(cell - 1);
        return {Texts() + begin, End(cell) - begin};
    }
    // The cells as the store lays them out, StoredBytes() of them.
    const char* Bytes() const { return m_bytes; }
    // The bytes the cells take in the store.
    size_t StoredBytes() const { return TextsOffset() + (m_count ? End(m_count - 1) : 0); }

private:
    size_t TextsOffset() const { return m_count * sizeof(uint32_t); }
    const char* Texts() const { return m_bytes + TextsOffset(); }
    uint32_t End(size_t cell) const {
        uint32_t end;
        std::memcpy(&end, m_bytes + cell * sizeof(uint32_t), sizeof end);
        return end;
    }

    const char* m_bytes;
    uint32_t m_count;
};

// Lays out the cells of one side-note row as the store keeps them, in a buffer kept from row to
// row: a row added from it costs the store one copy and no allocation per cell.
class SidenoteCellsBuilder {
public:
    // Begins a row of `cellCount` cells; their texts are written in turn.
    void Start(size_t cellCount) {
        m_count = cellCount;
        m_cell = 0;
        m_bytes.resize(cellCount * sizeof(uint32_t));
    }
    // Room for at most `bytes` of the next cell's text, which ends where EndCell says.
    char* Room(size_t bytes) {
        m_bytes.resize(m_bytes.size() + bytes);
        return m_bytes.data() + m_bytes.size() - bytes;
    }
    // The cell written into Room() took `written` of its bytes.
    void EndCell(size_t room, size_t written) {
        m_bytes.resize(m_bytes.size() - room + written);
        const uint32_t end = uint32_t(m_bytes.size() - m_count * sizeof(uint32_t));
        std::memcpy(m_bytes.data() + m_cell++ * sizeof(uint32_t), &end, sizeof end);
    }
    void AppendCell(std::string_view text) {
        text.copy(Room(text.size()), text.size());
        EndCell(text.size(), text.size());
    }
    // The cells written so far, until the next Start.
    SidenoteCells Cells() const { return SidenoteCells(m_bytes.data(), uint32_t(m_cell)); }
    // A buffer that grew past `bytes` for a long row is given back.
    void ReleaseAbove(size_t bytes) {
        if (m_bytes.capacity() > bytes)
            std::string().swap(m_bytes);
    }

private:
    std::string m_bytes;
    size_t m_count = 0;
    size_t m_cell = 0;
};

// A stored side-note row as it is read back: views of the store's own bytes, valid until the
// side notes are emptied or the row's cells are changed.
struct SidenoteRowView {
    SidenoteCells cells;
    RowColours colours;
    int logRow;
};

// A label is read back (shown, searched, copied as a label) as at most this many characters,
// so that every view of a row agrees on its text.
constexpr size_t kLabelReadBackChars = 511;
// A side-note cell is shown as at most as many characters as a label, because the list measures
// the text of every cell it paints; search and copy still see the whole cell.
constexpr size_t kShownCellChars = kLabelReadBackChars;
constexpr uint32_t kDefaultLogTextColour = RowColours::kSet | 0xffffff;
// A label the read-back cuts gets this background unless the script gives one.
constexpr uint32_t kLongRowBackground = RowColours::kSet | 0x3c3c3c;
constexpr uint32_t kDefaultSidenoteBackground = RowColours::kSet | 0xf5e3cb;

// The colours a log row has before the script gives its own: white text, and the long-row
// background for a label that the read-back cuts.
RowColours DefaultLogRowColours(std::string_view label);

// Told of every change to the rows, so that the lists showing them stay in step.
class RowsObserver {
public:
    virtual ~RowsObserver() = default;
    // Log rows were added at the end of the list.
    virtual void OnLogRowCountChanged(size_t count) = 0;
    // Every log row was removed (and every side note with them): what a list kept of the rows,
    // by their indices, belonged to rows that are gone, and the next row is row 0 again.
    virtual void OnLogRowsEmptied() = 0;
    // Side-note rows were added at the end of the list, or all of them removed.
    virtual void OnSidenoteRowCountChanged(size_t count) = 0;
    // The oldest rows were dropped for the budget: the log rows before `firstLogRow` and the
    // side notes before `firstSidenoteRow` are gone; the others keep their indices.
    virtual void OnOldestRowsDropped(size_t firstLogRow, size_t firstSidenoteRow) = 0;
    // One row's contents changed in place.
    virtual void OnLogRowChanged(size_t row) = 0;
    virtual void OnSidenoteRowChanged(size_t row) = 0;
};

// How many log rows are kept: at most `rows` of them (0: no bound), and as many as the rows,
// side notes and their texts fit in `bytes` of memory (0: no bound).
struct RowBudget {
    size_t rows = 0;
    size_t bytes = 0;
};
// The memory rows are kept in when no bound is given: the lesser of 1 GiB and a quarter of the
// machine's memory.
size_t DefaultRowBudgetBytes();

// The log rows and the side-note rows with their links. A row's index counts from the first row
// since the rows were last emptied; the number of log rows is the index the next log row takes.
// Rows are appended, changed in place by the idle notice, dropped from the oldest on to stay
// within the budget, or all removed. Not thread-safe.
//
// The budget drops whole blocks of the oldest log rows at once, with the side notes that link to
// them, so that a row costs nothing more for it and the memory of the dropped rows and their texts
// goes back to the system: a row's texts are stored after those of every row before it (a
// changed label after them all), so the texts before the first kept block's first text are of
// dropped rows alone. When the rows pass the budget, the oldest go until an eighth of it is free,
// so that what counts rows by index (the overview, the histogram, the filter) starts again from
// the first kept row only once for many rows.
class Rows {
public:
    // What emptying the log does with the memory of its rows.
    enum class Storage { Keep, Release };

    void SetObserver(RowsObserver* observer) { m_observer = observer; }

    int AppendLogRow(const LogRow& row);
    // `labelCharsAtMost`: no more characters in the label than this, where the caller knows (a
    // string's length in UTF-16 units), so that a label no longer than the longest need not be
    // counted.
    int AppendLogRow(std::string_view label, std::optional<std::string_view> fullText,
                     RowColours colours, size_t labelCharsAtMost = SIZE_MAX);
    int AppendSidenoteRow(const SidenoteRow& row);
    // The same from cells laid out as the store keeps them (see SidenoteCellsBuilder).
    int AppendSidenoteRow(const SidenoteRowView& row);

    // Takes effect from the next row added.
    void SetBudget(const RowBudget& budget);
    const RowBudget& Budget() const { return m_budget; }

    // The index the next log row takes: the rows kept, and before them the dropped ones.
    size_t LogRowCount() const { return m_logRows.size(); }
    // The oldest log row kept, which is also how many were dropped.
    size_t FirstLogRow() const { return m_logRows.first(); }
    size_t KeptLogRowCount() const { return LogRowCount() - FirstLogRow(); }
    // Likewise for the side notes.
    size_t SidenoteRowCount() const { return m_sidenoteRows.size(); }
    size_t FirstSidenoteRow() const { return m_sidenoteRows.first(); }
    // A row kept.
    bool HasLogRow(long long row) const {
        return row >= (long long)FirstLogRow() && size_t(row) < LogRowCount();
    }
    bool HasSidenoteRow(long long row) const {
        return row >= (long long)FirstSidenoteRow() && size_t(row) < SidenoteRowCount();
    }
    // The memory the budget counts for the rows kept: rows, side notes and their texts.
    size_t KeptBytes() const;
    LogRowView LogRowAt(size_t row) const;
    // A log row's colours alone, for what reads them for every row as it comes.
    RowColours LogRowColours(size_t row) const { return m_logRows[row].colours; }
    // A log row's whole label as stored, likewise.
    std::string_view LogRowStoredLabel(size_t row) const { return m_logRows[row].Label(); }
    SidenoteRowView SidenoteRowAt(size_t row) const;

    // A log row's label as every read-back sees it: at most its first kLabelReadBackChars
    // characters.
    std::string_view LogRowLabel(size_t row) const;
    // What copying the row gives: its full text, or its whole label when it has none.
    std::string_view LogRowCopyText(size_t row) const;
    // The most characters that a log row's label read back has had since the rows were last
    // emptied, its label set since included: what the label column must be wide enough for.
    // Counted as the label is stored, while its text is still in the cache.
    size_t LongestLabelChars() const { return m_longestLabelChars; }

    void SetLogRowLabel(size_t row, std::string label);
    // The cells replace the row's first cells; a row with fewer cells gets more.
    void SetSidenoteCells(size_t row, const std::vector<std::string>& cells);

    // Empties both lists: the side notes link to log rows that are gone.
    void Clear(Storage storage);
    // Gives back the memory the rows were given ahead of their use, or kept from rows emptied
    // before: for the end of a load.
    void GiveBackUnusedMemory();
    void ClearSidenotes();

private:
    // A log row in 24 bytes: its texts live in the arena, the label first and then the full text,
    // or the full text alone when it begins with the label (the label is then a view of it).
    struct StoredLogRow {
        static constexpr uint32_t kNoFullText = UINT32_MAX;
        // In `fullText`: the full text begins at the label's first byte.
        static constexpr uint32_t kSharesLabel = 0x80000000;
        // The longest text a row keeps (a script's strings are shorter still).
        static constexpr size_t kMaxTextBytes = kSharesLabel - 1;

        char* bytes;
        uint32_t labelSize;
        uint32_t fullText; // its size | kSharesLabel when it begins with the label, or kNoFullText
        RowColours colours;

        bool HasFullText() const { return fullText != kNoFullText; }
        bool SharesLabel() const { return HasFullText() && (fullText & kSharesLabel); }
        std::string_view Label() const { return {bytes, labelSize}; }
        std::optional<std::string_view> FullText() const;
    };
    // A side-note row in 24 bytes: its cells live in an arena of their own, laid out as
    // SidenoteCells reads them.
    struct StoredSidenoteRow {
        char* bytes;
        uint32_t cellCount;
        int logRow;
        RowColours colours;
    };
    int AppendStoredSidenoteRow(const StoredSidenoteRow& stored);
    void MeasureLabel(std::string_view label, size_t charsAtMost);

    // Where a block of log rows began: what the budget drops at once, and how the memory of
    // those before a block is found.
    struct BlockStart {
        size_t logRow;
        size_t logTextPosition;
        size_t sidenoteRow;
        size_t sidenoteTextPosition;
    };
    size_t BlockRows() const { return size_t(1) << m_blockShift; }
    // Called before the row at `index` is stored.
    void BeforeLogRow(size_t index) {
        if ((index & (BlockRows() - 1)) == 0)
            StartBlock(index);
        else if (index - FirstLogRow() >= m_rowLimit)
            DropOldestBlocks(index);
    }
    void StartBlock(size_t index);
    // Drops the oldest blocks until the rows from `index` on fit with room to spare.
    void DropOldestBlocks(size_t index);
    bool OverBudget(const BlockStart& from, size_t index) const;
    void DropBefore(const BlockStart& block);
    // The bytes of the rows from `from` on.
    size_t BytesFrom(const BlockStart& from) const;

    RowStore<StoredLogRow> m_logRows;
    TextArena m_logText;
    RowStore<StoredSidenoteRow> m_sidenoteRows;
    // Side notes come with a few of the lines: one step of memory ahead of their cells keeps up.
    TextArena m_sidenoteText{1};
    RowsObserver* m_observer = nullptr;
    size_t m_longestLabelChars = 0;

    RowBudget m_budget;
    // The most rows the budget keeps, SIZE_MAX for no bound.
    size_t m_rowLimit = SIZE_MAX;
    unsigned m_blockShift = kLargestBlockShift;
    static constexpr unsigned kLargestBlockShift = 16;
    // The blocks of the rows kept, oldest first.
    std::deque<BlockStart> m_blocks;
};
