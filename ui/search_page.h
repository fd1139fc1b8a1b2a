// The page "Custom search": the search text and its option, and the two result lists (log rows,
// tree items), of which the one for the current view page shows.
#pragma once

#include "core/text_search.h"
#include "ui/row_list.h"

#include <wx/treebase.h>

#include <optional>
#include <string>
#include <vector>

class Rows;
class TreeView;
class wxBoxSizer;
class wxCheckBox;
class wxPanel;
class wxTextCtrl;

// A row of a search result list: the text shown in column 1 ("Results"; column 0 holds "?").
struct SearchResultRow {
    std::string text;      // UTF-8
    int logRow = 0;        // for the log result list
    wxTreeItemId treeItem; // for the tree result list
};

struct SearchControls {
    wxPanel* panel;
    wxBoxSizer* resultSizer;
    wxTextCtrl* searchText;
    wxCheckBox* caseInsensitiveCheck;
    wxCheckBox* regexCheck;
    RowListCtrl* resultList;
    RowListCtrl* treeResultList;
};

class SearchPage {
public:
    explicit SearchPage(const SearchControls& controls);
    ~SearchPage();
    SearchPage(const SearchPage&) = delete;
    SearchPage& operator=(const SearchPage&) = delete;

    wxPanel* Panel() const { return m_controls.panel; }
    RowListCtrl* ResultList() const { return m_controls.resultList; }
    RowListCtrl* TreeResultList() const { return m_controls.treeResultList; }
    const std::vector<SearchResultRow>& Results() const { return m_results; }
    const std::vector<SearchResultRow>& TreeResults() const { return m_treeResults; }

    // Finds the search text in the log rows' labels and the tree's items; the results replace
    // those of the search before. An expression that does not compile finds nothing and is
    // marked in the field.
    void Search(const Rows& rows, const TreeView& tree);
    // The log rows added since the search that match it join its results, until the search text
    // or its options change.
    void AddNewRows(const Rows& rows);
    void StopFollowing() { m_following.reset(); }
    // The log rows of the selected log results, and the items of the selected tree results.
    std::vector<int> SelectedResultRows() const;
    std::vector<wxTreeItemId> SelectedTreeResults() const;
    // Shows the result list that belongs to the view page: tree results for the tree.
    void ShowResultsFor(bool treePage);
    // The log is gone: so are its results (and, with the list's items, its columns).
    void ClearResults();
    // The tree is gone: so are its results.
    void ClearTreeResults();
    // The keyboard goes to the search text, all of it selected, so that typing replaces it.
    void FocusSearchText();

private:
    class Model : public RowModel {
    public:
        explicit Model(const std::vector<SearchResultRow>& rows) : m_rows(rows) {}
        wxString CellText(long row, long column) const override;
        RowColours Colours(long) const override { return RowColours(); }

    private:
        const std::vector<SearchResultRow>& m_rows;
    };

    // Appends the log rows from m_searchedRows on that match.
    void SearchRows(const Rows& rows, const TextMatcher& matcher);

    SearchControls m_controls;
    // The matcher of the search whose results grow with the log, if any.
    std::optional<TextMatcher> m_following;
    size_t m_searchedRows = 0;
    std::vector<SearchResultRow> m_results;
    std::vector<SearchResultRow> m_treeResults;
    Model m_resultModel;
    Model m_treeResultModel;
};
