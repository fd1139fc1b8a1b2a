#include "ui/search_page.h"

#include "core/rows.h"
#include "core/text_search.h"
#include "ui/filter_bar.h"
#include "ui/list_rows.h"
#include "ui/tree_view.h"

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

wxString SearchPage::Model::CellText(long row, long column) const {
    // Column 0 ("Thread", zero wide) holds "?", column 1 ("Results") the matching text.
    if (column == 0)
        return "?";
    return column == 1 ? wxString::FromUTF8(m_rows[size_t(row)].text) : wxString();
}

SearchPage::SearchPage(const SearchControls& controls)
    : m_controls(controls), m_resultModel(m_results), m_treeResultModel(m_treeResults) {
    m_controls.resultList->SetModel(&m_resultModel);
    m_controls.treeResultList->SetModel(&m_treeResultModel);
}

SearchPage::~SearchPage() {
    m_controls.resultList->SetModel(nullptr);
    m_controls.treeResultList->SetModel(nullptr);
}

void SearchPage::Search(const Rows& rows, const TreeView& tree) {
    m_results.clear();
    m_treeResults.clear();
    m_controls.resultList->SyncRowCount(0);
    m_controls.treeResultList->SyncRowCount(0);

    const TextMatcher matcher(m_controls.searchText->GetValue().utf8_string(),
                              MatchOptions{m_controls.caseInsensitiveCheck->GetValue(),
                                           m_controls.regexCheck->GetValue()});
    ShowMatcherValidity(m_controls.searchText, matcher);
    m_searchedRows = 0;
    SearchRows(rows, matcher);
    m_following.reset();
    if (matcher.IsValid())
        m_following = matcher;
    for (const auto& [text, item] : tree.Find(matcher))
        m_treeResults.push_back({text.utf8_string(), 0, item});

    m_controls.resultList->SyncRowCount(long(m_results.size()));
    m_controls.treeResultList->SyncRowCount(long(m_treeResults.size()));
}

void SearchPage::AddNewRows(const Rows& rows) {
    if (!m_following)
        return;
    // Emptied by a reload or "Clear log": the rows that come next are searched from the first.
    if (rows.LogRowCount() < m_searchedRows)
        m_searchedRows = 0;
    SearchRows(rows, *m_following);
    m_controls.resultList->SyncRowCount(long(m_results.size()));
}

void SearchPage::SearchRows(const Rows& rows, const TextMatcher& matcher) {
    std::vector<uint32_t> found;
    FindMatchingRows(rows, matcher, m_searchedRows, rows.LogRowCount(), found);
    m_searchedRows = rows.LogRowCount();
    for (uint32_t row : found)
        m_results.push_back({std::string(rows.LogRowLabel(row)), int(row), wxTreeItemId()});
}

std::vector<int> SearchPage::SelectedResultRows() const {
    std::vector<int> rows;
    for (long result : SelectedRows(*m_controls.resultList))
        rows.push_back(m_results[size_t(result)].logRow);
    return rows;
}

std::vector<wxTreeItemId> SearchPage::SelectedTreeResults() const {
    std::vector<wxTreeItemId> items;
    for (long result : SelectedRows(*m_controls.treeResultList))
        items.push_back(m_treeResults[size_t(result)].treeItem);
    return items;
}

void SearchPage::ShowResultsFor(bool treePage) {
    m_controls.resultList->Show(false);
    m_controls.treeResultList->Show(false);
    (treePage ? m_controls.treeResultList : m_controls.resultList)->Show(true);
    m_controls.panel->Refresh();
    m_controls.resultSizer->Layout();
}

void SearchPage::FocusSearchText() {
    m_controls.searchText->SetFocus();
    m_controls.searchText->SelectAll();
}

void SearchPage::ClearResults() {
    m_results.clear();
    m_searchedRows = 0;
    m_controls.resultList->ClearAll();
    m_controls.resultList->SyncRowCount(0);
}

void SearchPage::ClearTreeResults() {
    m_treeResults.clear();
    m_controls.treeResultList->ClearAll();
    m_controls.treeResultList->SyncRowCount(0);
}
