// What the virtual lists show: each model reads its rows from the window's row store when the
// list paints them.
#include "ui/main_window.h"

namespace {

class LogRowModel : public RowModel {
public:
    explicit LogRowModel(const MainWindow& window) : m_window(window) {}

    wxString CellText(long row, long column) const override {
        return column == 0 ? m_window.LogRowLabel(int(row)) : wxString();
    }
    RowColours Colours(long row) const override { return m_window.m_logRows[row].colours; }

private:
    const MainWindow& m_window;
};

class SidenoteRowModel : public RowModel {
public:
    explicit SidenoteRowModel(const RowStore<SidenoteRow>& rows) : m_rows(rows) {}

    // A row may have fewer cells than the list has columns, or more; extra cells do not show.
    wxString CellText(long row, long column) const override {
        const std::vector<std::string>& cells = m_rows[row].cells;
        if (column < 0 || size_t(column) >= cells.size())
            return wxString();
        return wxString::FromUTF8(cells[column]);
    }
    RowColours Colours(long row) const override { return m_rows[row].colours; }

private:
    const RowStore<SidenoteRow>& m_rows;
};

// Column 0 ("Thread", zero wide) holds "?", column 1 ("Results") the matching text.
class SearchResultModel : public RowModel {
public:
    explicit SearchResultModel(const std::vector<SearchResultRow>& rows) : m_rows(rows) {}

    wxString CellText(long row, long column) const override {
        if (column == 0)
            return "?";
        return column == 1 ? wxString::FromUTF8(m_rows[row].text) : wxString();
    }
    RowColours Colours(long) const override { return RowColours(); }

private:
    const std::vector<SearchResultRow>& m_rows;
};

} // namespace

void MainWindow::AttachRowModels() {
    m_logModel = std::make_unique<LogRowModel>(*this);
    m_sidenoteModel = std::make_unique<SidenoteRowModel>(m_sidenoteRows);
    m_searchResultModel = std::make_unique<SearchResultModel>(m_searchResults);
    m_treeSearchResultModel = std::make_unique<SearchResultModel>(m_treeSearchResults);
    m_logList->SetModel(m_logModel.get());
    m_sidenoteList->SetModel(m_sidenoteModel.get());
    m_searchResultList->SetModel(m_searchResultModel.get());
    m_treeSearchResultList->SetModel(m_treeSearchResultModel.get());
}
