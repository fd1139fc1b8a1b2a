// The page "Custom search": the search text and its option, and the two result lists (log rows,
// tree items), of which the one for the current view page shows.
#pragma once

#include "ui/row_list.h"

#include <wx/treebase.h>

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
    // those of the search before.
    void Search(const Rows& rows, const TreeView& tree);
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

    SearchControls m_controls;
    std::vector<SearchResultRow> m_results;
    std::vector<SearchResultRow> m_treeResults;
    Model m_resultModel;
    Model m_treeResultModel;
};
