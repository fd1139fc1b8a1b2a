#include "core/rows.h"

namespace {

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

} // namespace

std::string_view Utf8Prefix(std::string_view text, size_t maxChars) {
    if (text.size() <= maxChars)
        return text;
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsContinuationByte(text[i]) && chars++ == maxChars)
            return text.substr(0, i);
    return text;
}

RowColours DefaultLogRowColours(std::string_view label) {
    RowColours colours;
    colours.text = kDefaultLogTextColour;
    // The list shows one character less than the read-back keeps.
    if (Utf8Prefix(label, kLabelReadBackChars - 1).size() < label.size())
        colours.background = kLongRowBackground;
    return colours;
}

int Rows::AppendLogRow(LogRow row) {
    const int index = int(m_logRows.size());
    m_logRows.push_back(std::move(row));
    if (m_observer)
        m_observer->OnLogRowCountChanged(m_logRows.size());
    return index;
}

int Rows::AppendSidenoteRow(SidenoteRow row) {
    const int index = int(m_sidenoteRows.size());
    m_sidenoteRows.push_back(std::move(row));
    if (m_observer)
        m_observer->OnSidenoteRowCountChanged(m_sidenoteRows.size());
    return index;
}

std::string_view Rows::LogRowLabel(size_t row) const {
    return Utf8Prefix(m_logRows[row].label, kLabelReadBackChars);
}

std::string_view Rows::LogRowCopyText(size_t row) const {
    const LogRow& logRow = m_logRows[row];
    return logRow.fullText ? std::string_view(*logRow.fullText) : std::string_view(logRow.label);
}

void Rows::SetLogRowLabel(size_t row, std::string label) {
    m_logRows[row].label = std::move(label);
    if (m_observer)
        m_observer->OnLogRowChanged(row);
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
    if (storage == Storage::Release)
        RowStore<LogRow>().swap(m_logRows);
    else
        m_logRows.clear();
    m_sidenoteRows.clear();
    if (m_observer) {
        m_observer->OnLogRowCountChanged(0);
        m_observer->OnSidenoteRowCountChanged(0);
    }
}

void Rows::ClearSidenotes() {
    m_sidenoteRows.clear();
    if (m_observer)
        m_observer->OnSidenoteRowCountChanged(0);
}
