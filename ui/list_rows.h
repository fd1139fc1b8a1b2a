// Row-level calls on the lists that the views share.
#pragma once

#include <wx/listctrl.h>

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

inline std::vector<long> SelectedRows(const wxListCtrl& list) {
    std::vector<long> rows;
    for (long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = list.GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    return rows;
}
