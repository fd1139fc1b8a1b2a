#include "core/rows.h"

#include "core/freed_memory.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

// A label of 510 characters keeps the default background; one of 511 gets the long-row background.
RowColours DefaultLogRowColours(std::string_view label) {
    RowColours colours;
    colours.text = kDefaultLogTextColour;
    // The list shows one character less than the read-back keeps.
    if (Utf8Prefix(label, kLabelReadBackChars - 1).size() < label.size())
        colours.background = kLongRowBackground;
    return colours;
}

int Rows::AppendLogRow(const LogRow& row) {
    return AppendLogRow(
        row.label, row.fullText ? std::optional<std::string_view>(*row.fullText) : std::nullopt,
        row.colours);
}

int Rows::AppendLogRow(std::string_view label, std::optional<std::string_view> fullText,
                       RowColours colours, size_t labelCharsAtMost) {
    static_assert(sizeof(StoredLogRow) == 24, "a million rows should cost 24 MB beyond their text");
    BeforeLogRow(m_logRows.size());
    label = label.substr(0, StoredLogRow::kMaxTextBytes);
    MeasureLabel(label, labelCharsAtMost);
    StoredLogRow stored{nullptr, uint32_t(label.size()), StoredLogRow::kNoFullText, colours};
    if (!fullText) {
        stored.bytes = m_logText.Store(label);
    } else {
        const std::string_view full = fullText->substr(0, StoredLogRow::kMaxTextBytes);
        stored.fullText = uint32_t(full.size());
        // A label cut from the front of the line is not stored again.
        if (full.substr(0, label.size()) == label) {
            stored.fullText |= StoredLogRow::kSharesLabel;
            stored.bytes = m_logText.Store(full);
        } else {
            stored.bytes = m_logText.Store(label, full);
        }
    }
    const int index = int(m_logRows.size());
    m_logRows.push_back(std::move(stored));
    if (m_observer)
        m_observer->OnLogRowCountChanged(m_logRows.size());
    return index;
}

std::optional<std::string_view> Rows::StoredLogRow::FullText() const {
    if (!HasFullText())
        return std::nullopt;
    // The flag is masked off to leave the size. Unshared full text starts where the label ends, so
    // this depends on labelSize still matching the stored bytes.
    const size_t size = fullText & ~kSharesLabel;
    return std::string_view(SharesLabel() ? bytes : bytes + labelSize, size);
}

LogRowView Rows::LogRowAt(size_t row) const {
    const StoredLogRow& stored = m_logRows[row];
    return {stored.Label(), stored.FullText(), stored.colours};
}

namespace {

// The most bytes the texts of one side-note row can take: where a cell ends is stored in 32 bits.
constexpr size_t kMaxCellTextBytes = UINT32_MAX;

// The texts of `cells`, the first of them from `replacing` as far as it has cells, each cut where
// the row's texts together would pass what it can hold.
template <typename Cells>
std::vector<std::string_view> CellTexts(const Cells& cells,
                                        const std::vector<std::string>& replacing = {}) {
    std::vector<std::string_view> texts(cells.size());
    size_t total = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i] = std::string_view(i < replacing.size() ? replacing[i] : cells[i])
                       .substr(0, kMaxCellTextBytes - total);
        total += texts[i].size();
    }
    return texts;
}

size_t LaidOutBytes(const std::vector<std::string_view>& texts) {
    size_t bytes = texts.size() * sizeof(uint32_t);
    for (std::string_view text : texts)
        bytes += text.size();
    return bytes;
}

// Writes the cells at `at` as SidenoteCells reads them.
void LayOutCells(const std::vector<std::string_view>& texts, char* at) {
    char* text = at + texts.size() * sizeof(uint32_t);
    uint32_t end = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        std::memcpy(text + end, texts[i].data(), texts[i].size());
        end += uint32_t(texts[i].size());
        std::memcpy(at + i * sizeof(uint32_t), &end, sizeof end);
    }
}

} // namespace

int Rows::AppendSidenoteRow(const SidenoteRow& row) {
    static_assert(sizeof(StoredSidenoteRow) == 24,
                  "a side note should cost 24 bytes beyond its text");
    const std::vector<std::string_view> texts = CellTexts(row.cells);
    char* bytes = m_sidenoteText.Allocate(LaidOutBytes(texts));
    LayOutCells(texts, bytes);
    return AppendStoredSidenoteRow({bytes, uint32_t(texts.size()), row.logRow, row.colours});
}

int Rows::AppendStoredSidenoteRow(const StoredSidenoteRow& stored) {
    const int index = int(m_sidenoteRows.size());
    m_sidenoteRows.push_back(StoredSidenoteRow(stored));
    if (m_observer)
        m_observer->OnSidenoteRowCountChanged(m_sidenoteRows.size());
    return index;
}

int Rows::AppendSidenoteRow(const SidenoteRowView& row) {
    const size_t bytes = row.cells.StoredBytes();
    char* stored = m_sidenoteText.Allocate(bytes);
    if (bytes)
        std::memcpy(stored, row.cells.Bytes(), bytes);
    return AppendStoredSidenoteRow({stored, uint32_t(row.cells.size()), row.logRow, row.colours});
}

SidenoteRowView Rows::SidenoteRowAt(size_t row) const {
    const StoredSidenoteRow& stored = m_sidenoteRows[row];
    return {SidenoteCells(stored.bytes, stored.cellCount), stored.colours, stored.logRow};
}

std::string_view Rows::LogRowLabel(size_t row) const {
    return Utf8Prefix(m_logRows[row].Label(), kLabelReadBackChars);
}

std::string_view Rows::LogRowCopyText(size_t row) const {
    const StoredLogRow& stored = m_logRows[row];
    return stored.FullText().value_or(stored.Label());
}

void Rows::SetLogRowLabel(size_t row, std::string label) {
    StoredLogRow& stored = m_logRows[row];
    label.resize(std::min(label.size(), StoredLogRow::kMaxTextBytes));
    // The idle notice counts up in its row ten times a second: a label no longer than the one
    // before takes its place, so that a long quiet spell does not fill the store.
    if (label.size() <= stored.labelSize && !stored.HasFullText()) {
        std::copy(label.begin(), label.end(), stored.bytes);
    } else {
        const std::optional<std::string_view> fullText = stored.FullText();
        stored.bytes = m_logText.Store(label, fullText.value_or(std::string_view()));
        if (fullText)
            stored.fullText = uint32_t(fullText->size());
    }
    stored.labelSize = uint32_t(label.size());
    MeasureLabel(label, SIZE_MAX);
    if (m_observer)
        m_observer->OnLogRowChanged(row);
}

void Rows::MeasureLabel(std::string_view label, size_t charsAtMost) {
    // A label has no more characters than bytes: most need no counting, and once one reads back
    // as long as any can, none does.
    if (std::min(label.size(), charsAtMost) > m_longestLabelChars &&
        m_longestLabelChars < kLabelReadBackChars)
        m_longestLabelChars =
            std::max(m_longestLabelChars, Utf8Length(Utf8Prefix(label, kLabelReadBackChars)));
}

void Rows::SetSidenoteCells(size_t row, const std::vector<std::string>& cells) {
    StoredSidenoteRow& stored = m_sidenoteRows[row];
    const SidenoteCells before(stored.bytes, stored.cellCount);
    // New cells replace the first ones; a row with fewer cells gets more.
    const std::vector<std::string_view> texts =
        cells.size() >= before.size() ? CellTexts(cells) : CellTexts(before, cells);
    // Laid out apart first: the texts kept may be moved within the bytes they are in. The idle
    // notice changes its cells ten times a second: cells that fit where the row's were take
    // their place, so that a long quiet spell does not fill the store.
    std::string laidOut(LaidOutBytes(texts), '\0');
    LayOutCells(texts, laidOut.data());
    if (laidOut.size() > before.StoredBytes())
        stored.bytes = m_sidenoteText.Allocate(laidOut.size());
    // A row of no cells may have no bytes at all.
    if (!laidOut.empty())
        std::memcpy(stored.bytes, laidOut.data(), laidOut.size());
    stored.cellCount = uint32_t(texts.size());
    if (m_observer)
        m_observer->OnSidenoteRowChanged(row);
}

void Rows::Clear(Storage storage) {
    m_blocks.clear();
    // The memory of dropped rows was given back: nothing of theirs is kept for reuse.
    if (FirstLogRow() > 0 || FirstSidenoteRow() > 0)
        storage = Storage::Release;
    if (storage == Storage::Release) {
        RowStore<StoredLogRow>().swap(m_logRows);
        m_logText.Clear(TextArena::Storage::Release);
        RowStore<StoredSidenoteRow>().swap(m_sidenoteRows);
        m_sidenoteText.Clear(TextArena::Storage::Release);
        ReturnFreedMemory();
    } else {
        m_logRows.clear();
        m_logText.Clear(TextArena::Storage::Keep);
        m_sidenoteRows.clear();
        m_sidenoteText.Clear(TextArena::Storage::Keep);
    }
    m_longestLabelChars = 0;
    if (m_observer) {
        m_observer->OnLogRowsEmptied();
        m_observer->OnSidenoteRowCountChanged(0);
    }
}

void Rows::GiveBackUnusedMemory() {
    m_logRows.GiveBackUnused();
    m_logText.GiveBackUnused();
    m_sidenoteRows.GiveBackUnused();
    m_sidenoteText.GiveBackUnused();
}

void Rows::ClearSidenotes() {
    const bool dropped = FirstSidenoteRow() > 0;
    m_sidenoteRows.clear();
    m_sidenoteText.Clear(dropped ? TextArena::Storage::Release : TextArena::Storage::Keep);
    // The blocks' side notes start again from the first.
    for (BlockStart& block : m_blocks)
        block.sidenoteRow = block.sidenoteTextPosition = 0;
    if (m_observer)
        m_observer->OnSidenoteRowCountChanged(0);
}

size_t DefaultRowBudgetBytes() {
    constexpr size_t kMostBytes = size_t(1) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0)
        return kMostBytes;
    return std::min(kMostBytes, size_t(pages) * size_t(pageBytes) / 4);
}

void Rows::SetBudget(const RowBudget& budget) {
    m_budget = budget;
    m_rowLimit = budget.rows ? budget.rows : SIZE_MAX;
    // Blocks of a sixty-fourth of the rows kept at most, so that the eighth dropped at once is
    // close to an eighth.
    m_blockShift = kLargestBlockShift;
    while (m_blockShift > 0 && budget.rows && (size_t(1) << m_blockShift) > budget.rows / 64)
        --m_blockShift;
}

size_t Rows::BytesFrom(const BlockStart& from) const {
    return (LogRowCount() - from.logRow) * sizeof(StoredLogRow) +
           (m_logText.Position() - from.logTextPosition) +
           (SidenoteRowCount() - from.sidenoteRow) * sizeof(StoredSidenoteRow) +
           (m_sidenoteText.Position() - from.sidenoteTextPosition);
}

size_t Rows::KeptBytes() const {
    return m_blocks.empty() ? 0 : BytesFrom(m_blocks.front());
}

void Rows::StartBlock(size_t index) {
    if (index - FirstLogRow() >= m_rowLimit || (m_budget.bytes && KeptBytes() > m_budget.bytes))
        DropOldestBlocks(index);
    m_blocks.push_back(
        {index, m_logText.Position(), SidenoteRowCount(), m_sidenoteText.Position()});
}

void Rows::DropOldestBlocks(size_t index) {
    // With an eighth of the budget free: the rows kept with the one at `index`, and their bytes.
    const size_t rowsWanted = m_rowLimit - m_rowLimit / 8;
    const size_t bytesWanted = m_budget.bytes ? m_budget.bytes - m_budget.bytes / 8 : SIZE_MAX;
    for (const BlockStart& block : m_blocks)
        if (index + 1 - block.logRow <= rowsWanted && BytesFrom(block) <= bytesWanted) {
            DropBefore(block);
            return;
        }
    // Even the newest block is too much: every row before this one goes, and the rows from it on
    // are a block of their own.
    const BlockStart here{index, m_logText.Position(), SidenoteRowCount(),
                          m_sidenoteText.Position()};
    DropBefore(here);
    if (m_blocks.empty() && (index & (BlockRows() - 1)) != 0)
        m_blocks.push_back(here);
}

void Rows::DropBefore(const BlockStart& block) {
    const size_t firstLogRow = block.logRow;
    // The side notes of the dropped rows go with them: those from the oldest on that link to one.
    size_t firstSidenote = FirstSidenoteRow();
    while (firstSidenote < SidenoteRowCount() &&
           (long long)m_sidenoteRows[firstSidenote].logRow < (long long)firstLogRow)
        ++firstSidenote;
    m_logRows.DropFront(firstLogRow);
    m_logText.GiveBackBefore(block.logTextPosition);
    m_sidenoteRows.DropFront(firstSidenote);
    // A side note kept from before the block (one linking to a later row) keeps the texts after it.
    if (block.sidenoteRow <= firstSidenote)
        m_sidenoteText.GiveBackBefore(block.sidenoteTextPosition);
    while (!m_blocks.empty() && m_blocks.front().logRow < firstLogRow)
        m_blocks.pop_front();
    if (m_observer)
        m_observer->OnOldestRowsDropped(firstLogRow, firstSidenote);
}
