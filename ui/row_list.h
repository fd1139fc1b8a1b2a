// Report lists whose rows live in the program rather than in the control.
//
// A list with stored items measures every item's text when it is inserted, which makes a log of
// a million lines take minutes; a virtual list asks for the text and colours of the rows it
// shows, so rows cost only what the program keeps for them.
#pragma once

#include "core/rows.h"
#include "core/text_search.h"

#include <wx/listctrl.h>

#include <cstdint>

// The toolkit's colour of a packed row colour; wxNullColour when unset.
wxColour UnpackColour(uint32_t packed);

// Where a RowListCtrl reads its rows from.
class RowModel {
public:
    virtual ~RowModel() = default;
    virtual wxString CellText(long row, long column) const = 0;
    virtual RowColours Colours(long row) const = 0;
    // The image drawn before a cell's text, by its index in the list's small image list; -1 for
    // none.
    virtual int CellImage(long /*row*/, long /*column*/) const { return -1; }
};

class RowListCtrl : public wxListCtrl {
public:
    // `style` is a report style; the list is always virtual.
    RowListCtrl(wxWindow* parent, wxWindowID id, const wxSize& size, long style);

    void SetModel(const RowModel* model) { m_model = model; }
    // Makes the list show `count` rows of its model, after rows were added or removed there.
    // A list that was showing its last row keeps showing the last row, as a log view should;
    // one scrolled up to older rows stays where the user put it.
    void SyncRowCount(long count);
    // Makes the list show `count` rows that replace those it showed (a new filter): whether it
    // followed the old rows says nothing about the new ones, so none of them is scrolled to.
    void ReplaceRowCount(long count);
    // The first `dropped` rows of the model are gone, and the others moved up as many items: the
    // rows selected and the current row stay so, and the view stays at the end when it followed
    // it, else at the row it showed at its top (the first row left when that one went).
    void DropFirstRows(long dropped);
    // The list shows its last row, or is about to scroll to it for rows just added: it follows
    // new rows.
    bool IsFollowingEnd() const { return m_followPending || IsShowingLastRow(); }
    // A row of `rows` changed in place, in a list of the rows `filter` keeps: the row may have
    // come into the list or gone from it, or shows other text now.
    void RefreshKeptRow(RowFilter& filter, const Rows& rows, size_t row);

private:
    // Every count change goes through here. The toolkit keeps a selection of more than half of
    // the rows as the rows *not* selected, so that rows added to the count would come selected:
    // a selection made under a filter would take in every row the filter hid once it is cleared,
    // and rows arriving after a large selection would join it. The rows selected before stay the
    // selection; the rows added are not selected.
    void ChangeItemCount(long count);
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;
    // The toolkit's list on GTK is the generic one, which asks for a virtual row's colours only
    // for the whole row (it never calls OnGetItemColumnAttr), and for an image per cell.
    int OnGetItemColumnImage(long item, long column) const override;
    bool IsShowingLastRow() const;
    void OnIdle(wxIdleEvent& event);

    const RowModel* m_model = nullptr;
    mutable wxItemAttr m_attr;
    // Rows arrive in bursts between two passes of the event loop, and only events can scroll the
    // list, so whether it follows the end is decided once per burst and acted on when idle.
    bool m_followChecked = false;
    bool m_followPending = false;
};
