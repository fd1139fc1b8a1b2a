// Report lists whose rows live in the program rather than in the control.
//
// A list with stored items measures every item's text when it is inserted, which makes a log of
// a million lines take minutes; a virtual list asks for the text and colours of the rows it
// shows, so rows cost only what the program keeps for them.
#pragma once

#include <wx/listctrl.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A row's own text and background colours, packed; an unset colour shows the list's default.
struct RowColours {
    static constexpr uint32_t kSet = 0x1000000;
    uint32_t text = 0;       // kSet | 0xRRGGBB, or 0
    uint32_t background = 0; // kSet | 0xRRGGBB, or 0

    static uint32_t Pack(const wxColour& colour);
    static wxColour Unpack(uint32_t packed); // wxNullColour when unset
};

// Where a RowListCtrl reads its rows from.
class RowModel {
public:
    virtual ~RowModel() = default;
    virtual wxString CellText(long row, long column) const = 0;
    virtual RowColours Colours(long row) const = 0;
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

private:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;
    bool IsShowingLastRow() const;
    void OnIdle(wxIdleEvent& event);

    const RowModel* m_model = nullptr;
    mutable wxItemAttr m_attr;
    // Rows arrive in bursts between two passes of the event loop, and only events can scroll the
    // list, so whether it follows the end is decided once per burst and acted on when idle.
    bool m_followChecked = false;
    bool m_followPending = false;
};

// The rows behind a list: appended at the end, read by index. A vector moves all its rows to grow,
// which for a log of millions of rows stalls the window for a third of a second; here rows live in
// blocks of a fixed size and never move once stored. clear() keeps the blocks for the rows that
// come next, as a vector keeps its capacity; swapping with an empty store gives the memory back.
template <typename Row> class RowStore {
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Row& operator[](size_t index) { return m_blocks[index / kBlockRows][index % kBlockRows]; }
    const Row& operator[](size_t index) const {
        return m_blocks[index / kBlockRows][index % kBlockRows];
    }
    Row& back() { return (*this)[m_size - 1]; }
    const Row& back() const { return (*this)[m_size - 1]; }

    void push_back(Row&& row) {
        const size_t block = m_size / kBlockRows;
        if (block == m_blocks.size()) {
            m_blocks.emplace_back();
            // Reserved whole, so that the block itself never moves its rows either.
            m_blocks.back().reserve(kBlockRows);
        }
        m_blocks[block].push_back(std::move(row));
        ++m_size;
    }
    void clear() {
        for (std::vector<Row>& block : m_blocks)
            block.clear();
        m_size = 0;
    }
    void swap(RowStore& other) noexcept {
        m_blocks.swap(other.m_blocks);
        std::swap(m_size, other.m_size);
    }

private:
    static constexpr size_t kBlockRows = 4096;
    std::vector<std::vector<Row>> m_blocks;
    size_t m_size = 0;
};
