#include "ui/row_list.h"

#include "ui/list_rows.h"

#include <wx/event.h>

#include <algorithm>

#include <vector>

wxColour UnpackColour(uint32_t packed) {
    if (!(packed & RowColours::kSet))
        return wxNullColour;
    return wxColour((packed >> 16) & 0xff, (packed >> 8) & 0xff, packed & 0xff);
}

RowListCtrl::RowListCtrl(wxWindow* parent, wxWindowID id, const wxSize& size, long style)
    : wxListCtrl(parent, id, wxDefaultPosition, size, style | wxLC_REPORT | wxLC_VIRTUAL) {
    Bind(wxEVT_IDLE, &RowListCtrl::OnIdle, this);
}

void RowListCtrl::SyncRowCount(long count) {
    const long shown = GetItemCount();
    if (shown == count)
        return;
    if (count > shown && !m_followChecked) {
        m_followPending = IsShowingLastRow();
        m_followChecked = true;
    }
    ChangeItemCount(count);
}

void RowListCtrl::RefreshKeptRow(RowFilter& filter, const Rows& rows, size_t row) {
    if (filter.Recheck(rows, row)) {
        // A row that comes or goes shifts the items below it, so the whole list is redrawn.
        SyncRowCount(long(filter.Kept().size()));
        Refresh();
        return;
    }
    const long item = filter.IndexOf(row);
    if (HasRow(*this, item))
        RefreshItem(item);
}

void RowListCtrl::ReplaceRowCount(long count) {
    m_followPending = false;
    m_followChecked = true;
    if (GetItemCount() != count)
        ChangeItemCount(count);
}

void RowListCtrl::DropFirstRows(long dropped) {
    dropped = std::min(dropped, long(GetItemCount()));
    if (dropped <= 0)
        return;
    const long count = GetItemCount() - dropped;
    const bool following = IsFollowingEnd();
    const long top = std::max(GetTopItem() - dropped, 0L);
    const long current = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    const std::vector<long> selected = SelectedRows(*this);
    // The selection stays what it was, on other items: no handler hears of it.
    wxEventBlocker blocker(this, wxEVT_LIST_ITEM_SELECTED);
    blocker.Block(wxEVT_LIST_ITEM_DESELECTED);
    blocker.Block(wxEVT_LIST_ITEM_FOCUSED);
    SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    ReplaceRowCount(count);
    // A list that followed the end goes on following it over the rows still to come.
    m_followPending = following;
    for (long item : selected)
        SetRowState(*this, item - dropped, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    SetRowState(*this, current - dropped, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    if (count > 0) {
        // Showing the last row and then the top one puts that one at the top.
        EnsureVisible(count - 1);
        if (!following)
            EnsureVisible(top);
    }
    Refresh();
}

void RowListCtrl::ChangeItemCount(long count) {
    const long before = GetItemCount();
    SetItemCount(count);
    // An added row can only come selected from a selection kept as the rows not selected.
    if (count <= before || !GetItemState(before, wxLIST_STATE_SELECTED))
        return;
    std::vector<long> selected;
    for (long item = -1;
         (item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1 && item < before;)
        selected.push_back(item);
    // Deselecting every row empties the toolkit's store (for three rows or more; a smaller list
    // comes here again when it grows), and the rows selected one by one are kept as themselves.
    // The selection stays what it was: no handler hears of it.
    wxEventBlocker blocker(this, wxEVT_LIST_ITEM_SELECTED);
    blocker.Block(wxEVT_LIST_ITEM_DESELECTED);
    SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    for (long item : selected)
        SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

bool RowListCtrl::IsShowingLastRow() const {
    const long count = GetItemCount();
    return count == 0 || GetTopItem() + GetCountPerPage() >= count;
}

void RowListCtrl::OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (m_followPending && GetItemCount() > 0)
        EnsureVisible(GetItemCount() - 1);
    m_followPending = false;
    m_followChecked = false;
}

wxString RowListCtrl::OnGetItemText(long item, long column) const {
    return m_model ? m_model->CellText(item, column) : wxString();
}

int RowListCtrl::OnGetItemColumnImage(long item, long column) const {
    return m_model ? m_model->CellImage(item, column) : -1;
}

wxItemAttr* RowListCtrl::OnGetItemAttr(long item) const {
    if (!m_model)
        return nullptr;
    const RowColours colours = m_model->Colours(item);
    if (!colours.text && !colours.background)
        return nullptr;
    // The list copies what it needs before asking for the next row, so one attribute serves all.
    m_attr.SetTextColour(UnpackColour(colours.text));
    m_attr.SetBackgroundColour(UnpackColour(colours.background));
    return &m_attr;
}
