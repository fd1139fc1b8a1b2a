// The page "Custom search": the search text and its option, and the two result lists (log rows,
// tree items), of which the one for the current view page shows.
#pragma once

#include "core/text_search.h"
#include "ui/row_list.h"

#include <wx/treebase.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Rows;
class TreeView;
class wxBoxSizer;
class wxCheckBox;
class wxPanel;
class wxTextCtrl;

// A result of the tree result list: the item, and its text as found, shown in column 1
// ("Results"; column 0 holds "?"). The log result list holds row indices instead and reads their
// labels from the rows as it paints them.
struct TreeSearchResult {
    std::string text; // UTF-8
    wxTreeItemId item;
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
    SearchPage(const SearchControls& controls, const Rows& rows);
    ~SearchPage();
    SearchPage(const SearchPage&) = delete;
    SearchPage& operator=(const SearchPage&) = delete;

    wxPanel* Panel() const { return m_controls.panel; }
    RowListCtrl* ResultList() const { return m_controls.resultList; }
    RowListCtrl* TreeResultList() const { return m_controls.treeResultList; }
    // The log rows found, ascending.
    const std::vector<uint32_t>& ResultRows() const;
    const std::vector<TreeSearchResult>& TreeResults() const { return m_treeResults; }

    // Finds the search text in the log rows' labels and the tree's items; the results replace
    // those of the search before. An expression that does not compile finds nothing and is
    // marked in the field.
    void Search(const TreeView& tree);
    // The log rows added since the search that match it join its results, until the search text
    // or its options change.
    void AddNewRows();
    void StopFollowing() { m_following = false; }
    // A log row changed in place: a result shows its new label, and it is one only while that
    // matches.
    void RefreshRow(size_t row);
    // The log rows of the selected log results, and the items of the selected tree results.
    std::vector<int> SelectedResultRows() const;
    std::vector<wxTreeItemId> SelectedTreeResults() const;
    // Shows the result list that belongs to the view page: tree results for the tree.
    void ShowResultsFor(bool treePage);
    // The log was emptied: so are the results, and a search that follows the log finds the rows
    // that come from the first on.
    void ForgetRows();
    // The oldest log rows were dropped: so are they from the results.
    void DropOldestRows();
    // The tree is gone: so are its results.
    void ClearTreeResults();
    // The keyboard goes to the search text, all of it selected, so that typing replaces it.
    void FocusSearchText();
    // The matcher of the search text and options as they stand, whether or not "Search" was
    // pressed since; none for an empty text. Marks the field when the expression is not valid.
    std::optional<TextMatcher> TypedMatcher() const;
    wxString SearchText() const;

private:
    TextMatcher TypedMatcherOf(const wxString& text) const;

    class LogResultModel : public RowModel {
    public:
        explicit LogResultModel(const SearchPage& page) : m_page(page) {}
        wxString CellText(long result, long column) const override;
        RowColours Colours(long) const override { return RowColours(); }

    private:
        const SearchPage& m_page;
    };
    class TreeResultModel : public RowModel {
    public:
        explicit TreeResultModel(const std::vector<TreeSearchResult>& results)
            : m_results(results) {}
        wxString CellText(long result, long column) const override;
        RowColours Colours(long) const override { return RowColours(); }

    private:
        const std::vector<TreeSearchResult>& m_results;
    };

    SearchControls m_controls;
    const Rows& m_rows;
    // The last search, with the log rows it found so far.
    std::optional<RowFilter> m_found;
    // Whether rows added to the log are searched as they come.
    bool m_following = false;
    std::vector<TreeSearchResult> m_treeResults;
    LogResultModel m_resultModel;
    TreeResultModel m_treeResultModel;
};
