// Row-level calls on the lists that the views share.
#pragma once

#include <wx/listctrl.h>

#include <algorithm>
#include <vector>

// A link may name a row that its list never had or no longer has (a side note linked to log row
// 7 of a three-row log, a search result after "Clear log"). The toolkit treats such a row as a
// programming error; for the program a call on it does nothing.
inline bool HasRow(const wxListCtrl& list, long row) {
    return row >= 0 && row < list.GetItemCount();
}

inline void SetRowState(wxListCtrl& list, long row, long state, long stateMask) {
    if (HasRow(list, row))
        list.SetItemState(row, state, stateMask);
}

// The selected rows, ascending. The toolkit finds the next selected row by trying each row after
// the one before: the search stops at the last selected row instead of going on to the end of a
// million rows, which took a new filter milliseconds twice over.
inline std::vector<long> SelectedRows(const wxListCtrl& list) {
    const size_t selected = size_t(std::max(list.GetSelectedItemCount(), 0));
    std::vector<long> rows;
    rows.reserve(selected);
    for (long row = -1; rows.size() < selected;) {
        row = list.GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (row == -1)
            break;
        rows.push_back(row);
    }
    return rows;
}
