#include "core/rows.h"

#include "core/freed_memory.h"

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
    const size_t size = fullText & ~kSharesLabel;
    return std::string_view(SharesLabel() ? bytes : bytes + labelSize, size);
}

LogRowView Rows::LogRowAt(size_t row) const {
    const StoredLogRow& stored = m_logRows[row];
    return {stored.Label(), stored.FullText(), stored.colours};
}

int Rows::AppendSidenoteRow(SidenoteRow row) {
    const int index = int(m_sidenoteRows.size());
    m_sidenoteRows.push_back(std::move(row));
    if (m_observer)
        m_observer->OnSidenoteRowCountChanged(m_sidenoteRows.size());
    return index;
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

void Rows::SetSidenoteCells(size_t row, std::vector<std::string> cells) {
    std::vector<std::string>& stored = m_sidenoteRows[row].cells;
    if (stored.size() < cells.size())
        stored.resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        stored[i] = std::move(cells[i]);
    if (m_observer)
        m_observer->OnSidenoteRowChanged(row);
}

void Rows::Clear(Storage storage) {
    if (storage == Storage::Release) {
        RowStore<StoredLogRow>().swap(m_logRows);
        m_logText.Clear(TextArena::Storage::Release);
        RowStore<SidenoteRow>().swap(m_sidenoteRows);
        ReturnFreedMemory();
    } else {
        m_logRows.clear();
        m_logText.Clear(TextArena::Storage::Keep);
        m_sidenoteRows.clear();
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
}

void Rows::ClearSidenotes() {
    m_sidenoteRows.clear();
    if (m_observer)
        m_observer->OnSidenoteRowCountChanged(0);
}
