/*
 * Searches the log rows and the tree for the typed text and shows the matches in two virtual
 * lists. Log matches are kept as row indices and their labels are read when a cell is asked for,
 * while tree matches keep their own text and tree item. Search replaces both sets; AddNewRows then
 * extends the log matches alone. A list asks its model by position, so its row count has to be
 * synced whenever the matches behind it change.
 */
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

namespace {

// Column 0 ("Thread", zero wide) holds "?", column 1 ("Results") the text found.
wxString ResultCell(long column, std::string_view utf8Text) {
    if (column == 0)
        return "?";
    // The length is passed along because a string_view need not end in a null.
    return column == 1 ? wxString::FromUTF8(utf8Text.data(), utf8Text.size()) : wxString();
}

} // namespace

wxString SearchPage::LogResultModel::CellText(long result, long column) const {
    return ResultCell(column, m_page.m_rows.LogRowLabel(m_page.ResultRows()[size_t(result)]));
}

wxString SearchPage::TreeResultModel::CellText(long result, long column) const {
    return ResultCell(column, m_results[size_t(result)].text);
}

SearchPage::SearchPage(const SearchControls& controls, const Rows& rows)
    : m_controls(controls), m_rows(rows), m_resultModel(*this), m_treeResultModel(m_treeResults) {
    m_controls.resultList->SetModel(&m_resultModel);
    m_controls.treeResultList->SetModel(&m_treeResultModel);
}

// The models are members of the page, so the lists must let go of them before they are destroyed.
SearchPage::~SearchPage() {
    m_controls.resultList->SetModel(nullptr);
    m_controls.treeResultList->SetModel(nullptr);
}

// The shared empty vector lets callers index and count without asking whether a search was made.
const std::vector<uint32_t>& SearchPage::ResultRows() const {
    static const std::vector<uint32_t> kNone;
    return m_found ? m_found->Kept() : kNone;
}

void SearchPage::Search(const TreeView& tree) {
    m_found.reset();
    m_treeResults.clear();
    m_controls.resultList->SyncRowCount(0);
    m_controls.treeResultList->SyncRowCount(0);

    const TextMatcher matcher = TypedMatcherOf(SearchText());
    // An expression that does not compile finds nothing, now or later.
    m_following = matcher.IsValid();
    if (m_following) {
        m_found.emplace(LabelFilter{matcher, false});
        m_found->MatchTo(m_rows, m_rows.LogRowCount());
    }
    for (const auto& [text, item] : tree.Find(matcher))
        m_treeResults.push_back({text.utf8_string(), item});

    m_controls.resultList->SyncRowCount(long(ResultRows().size()));
    m_controls.treeResultList->SyncRowCount(long(m_treeResults.size()));
}

void SearchPage::AddNewRows() {
    if (!m_following)
        return;
    // m_following is true only after Search has set m_found, so no check is needed here.
    m_found->MatchTo(m_rows, m_rows.LogRowCount());
    m_controls.resultList->SyncRowCount(long(ResultRows().size()));
}

void SearchPage::RefreshRow(size_t row) {
    if (m_found)
        m_controls.resultList->RefreshKeptRow(*m_found, m_rows, row);
}

// Turns list positions into log rows: with matches in rows 4, 9 and 17, selecting positions 0 and
// 2 gives 4 and 17.
std::vector<int> SearchPage::SelectedResultRows() const {
    std::vector<int> rows;
    for (long result : SelectedRows(*m_controls.resultList))
        rows.push_back(int(ResultRows()[size_t(result)]));
    return rows;
}

std::vector<wxTreeItemId> SearchPage::SelectedTreeResults() const {
    std::vector<wxTreeItemId> items;
    for (long result : SelectedRows(*m_controls.treeResultList))
        items.push_back(m_treeResults[size_t(result)].item);
    return items;
}

void SearchPage::ShowResultsFor(bool treePage) {
    m_controls.resultList->Show(false);
    m_controls.treeResultList->Show(false);
    (treePage ? m_controls.treeResultList : m_controls.resultList)->Show(true);
    m_controls.panel->Refresh();
    // Sizers pass over hidden windows but do not lay out again on Show, so the list now shown gets
    // its room here.
    m_controls.resultSizer->Layout();
}

wxString SearchPage::SearchText() const {
    return m_controls.searchText->GetValue();
}

TextMatcher SearchPage::TypedMatcherOf(const wxString& text) const {
    const TextMatcher matcher(text.utf8_string(),
                              MatchOptions{m_controls.caseInsensitiveCheck->GetValue(),
                                           m_controls.regexCheck->GetValue()});
    ShowMatcherValidity(m_controls.searchText, matcher);
    return matcher;
}

// Empty text gives nullopt, but an expression that does not compile still gives a matcher, so
// callers have to check IsValid().
std::optional<TextMatcher> SearchPage::TypedMatcher() const {
    const wxString text = SearchText();
    if (text.empty())
        return std::nullopt;
    return TypedMatcherOf(text);
}

void SearchPage::FocusSearchText() {
    m_controls.searchText->SetFocus();
    m_controls.searchText->SelectAll();
}

// The search itself stays, so AddNewRows goes on matching rows that come after the log was
// emptied.
void SearchPage::ForgetRows() {
    if (m_found)
        m_found->Restart();
    m_controls.resultList->SyncRowCount(0);
}

void SearchPage::DropOldestRows() {
    if (!m_found)
        return;
    m_found->DropBefore(m_rows.FirstLogRow());
    // The list still has its old count here, so the difference is the number of matches dropped:
    // 10 items with 7 matches left drops the first 3.
    m_controls.resultList->DropFirstRows(m_controls.resultList->GetItemCount() -
                                         long(ResultRows().size()));
}

void SearchPage::ClearTreeResults() {
    m_treeResults.clear();
    m_controls.treeResultList->ClearAll();
    m_controls.treeResultList->SyncRowCount(0);
}
