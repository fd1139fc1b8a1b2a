// The two coloured lists and what they show: the log view and the side-note view, each a
// virtual list reading the rows it shows from the row store.
//
// The log view may be filtered: it then shows only the rows the filter keeps, and item i of its
// list is log row Kept()[i] of its RowFilter. Rows keep their indices (the script's, the side
// notes', the search results'); every turn from an item to a row or back goes through RowOfItem
// and ItemOfRow.
#pragma once

#include "core/rows.h"
#include "core/text_search.h"
#include "ui/row_list.h"

#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ScriptColumn;

class LogView {
public:
    LogView(RowListCtrl* list, const Rows& rows);
    ~LogView();
    LogView(const LogView&) = delete;
    LogView& operator=(const LogView&) = delete;

    RowListCtrl* List() const { return m_list; }
    // While several sources are followed, a narrow column before the text names each row's
    // source, after a small square of the source's colour: `names` by the sources' index (it
    // outlives the view's use); null shows no such column. Rows without a source (the idle
    // notice's) leave it empty.
    void ShowSources(const std::vector<std::string>* names);
    // The colours of the squares, a source's by its index; after the last they come round again.
    // Far from each other in hue, and from the rows' own colours: light on the list's black,
    // and with a dark rim that sets them off an error's red or a warning's yellow row.
    static constexpr uint32_t kSourceColours[] = {0x42a5f5, 0x66bb6a, 0xce93d8, 0xf48fb1,
                                                  0x4dd0e1, 0xeeeeee, 0xa1887f, 0x7986cb};
    static constexpr size_t kSourceColourCount = std::size(kSourceColours);
    static constexpr uint32_t kSourceRimColour = 0x202020;
    bool ShowsSources() const { return m_sourceNames != nullptr; }
    static constexpr uint32_t kNoSource = UINT32_MAX;
    // The source of a row just appended (rows are told of in the order they come; a row never
    // told of has none). Costs nothing per row while the source stays the same.
    void SetRowSource(size_t row, uint32_t source);
    void SyncRowCount();
    // The log was emptied: what the view kept of its rows (what the filter kept, the widest
    // label, the last jump, the rows of a filter's view to restore) named rows that are gone.
    void ForgetRows();
    // A row changed in place: shown anew, and under a filter kept or hidden anew.
    void RefreshRow(size_t row);
    // The oldest rows were dropped, those before the rows' FirstLogRow(): the list shows the rows
    // kept; the rows selected and the current row stay so where they were kept, and the view
    // stays at the end when it followed it, else at the row it showed at its top (the first
    // row kept when that one was dropped).
    void DropOldestRows();

    // The filter replaces the one before (none shows every row). It is applied over the next
    // calls of ContinueFilter; the rows selected before stay selected where they are shown, the
    // first of them is brought into view, else the view stays at the end when it followed it,
    // else near the row it showed at its top.
    void SetFilter(std::optional<LabelFilter> filter);
    bool IsFiltered() const { return m_filter.has_value(); }
    // False from SetFilter until the filter has seen every row.
    bool IsFilterDone() const { return !m_viewToRestore; }
    // Applies the filter to the rows it has not seen, until `deadline`; true when it has seen
    // them all (and always without a filter).
    bool ContinueFilter(std::chrono::steady_clock::time_point deadline);
    size_t ShownRowCount() const;

    // The rows the filter keeps, ascending; null without a filter.
    const std::vector<uint32_t>* KeptRows() const { return m_filter ? &m_filter->Kept() : nullptr; }
    // The shown row nearest to `row`: the row itself when it is shown, else the nearer of the
    // kept rows before and after it; -1 when no row is shown.
    long NearestShownRow(long row) const;
    // The first and the last row in view, or -1 and -1 when none is shown.
    std::pair<long, long> RowsInView() const;

    long RowOfItem(long item) const;
    // -1 for a row the filter hides or the log does not have.
    long ItemOfRow(long row) const;
    bool IsRowShown(long row) const { return ItemOfRow(row) != -1; }

    // The one rule for bringing a log row into view: 20 rows below the top of the view, with a
    // few rows below it still in full view (in a list too short for both, fewer above it), or
    // with the last rows when it is among them. A hidden row is not brought into view.
    void ScrollToRow(int row);
    // Shows the last row shown, so that the list follows new rows.
    void ScrollToEnd();
    std::vector<long> SelectedRows() const;
    // The first selected row, or -1.
    long FirstSelectedRow() const;
    // The list's current item (where the keyboard moves on from), else its first selected one;
    // -1 when it has neither.
    long CurrentItem() const;
    void DeselectAll();
    // Selects every row shown.
    void SelectAll();
    void Select(int row);
    // The side-note jump: selects the row and deselects the row of the previous jump, leaving
    // the rows the user selected as they are.
    void SelectJumpTarget(int row);
    int LastJumpRow() const { return m_lastJumpRow; }

    // The label column takes the list's width less a margin, or the width of the longest label
    // shown where that is more: the list then scrolls sideways to the end of every row.
    void FitColumn();
    bool WidthChangedSinceFit() const;
    int LabelColumnWidth() const;

private:
    class Model : public RowModel {
    public:
        explicit Model(const LogView& view) : m_view(view) {}
        wxString CellText(long item, long column) const override;
        RowColours Colours(long item) const override;
        // The source's square before its name: image i of the list is the colour i.
        int CellImage(long item, long column) const override;

    private:
        const LogView& m_view;
    };

    // What a new filter keeps of the view, by rows: put back once the filter has seen every row.
    struct ViewToRestore {
        std::vector<long> selectedRows;
        long topRow = -1;
        bool following = false;
    };

    // The list's small images: a square of each source colour, as tall as the text at most so
    // that rows keep their height.
    void MakeSourceSquares();
    // Widens the label column for a label longer than it was made for.
    void WidenForLongestLabel();
    void RestoreView(const ViewToRestore& view);
    // Brings into view what the user looked at before the rows shown changed; gives its item.
    long ItemToShowAfterChange(const ViewToRestore& view);
    void ScrollToItem(long item);
    // Shows the last row and then `item`, which puts `item` at the top of the view where the
    // rows after it fill it.
    void ShowAtTop(long item);

    RowListCtrl* m_list;
    const Rows& m_rows;
    Model m_model;
    // The filter and the rows it keeps, which the list shows.
    std::optional<RowFilter> m_filter;
    // Set from SetFilter until the filter has seen every row.
    std::optional<ViewToRestore> m_viewToRestore;
    int m_lastJumpRow = -1;
    int m_fittedWidth = -1;
    // The longest label read back that the label column was made wide enough for, in characters.
    size_t m_longestLabelChars = 0;
    // The rows' sources, as runs of rows of one source, each from its first row to the next
    // run's; m_sourceRowsEnd is the row after the last one told of. The names by source index.
    struct SourceRun {
        uint32_t firstRow;
        uint32_t source;
    };
    std::vector<SourceRun> m_sourceRuns;
    size_t m_sourceRowsEnd = 0;
    uint32_t SourceOfRow(size_t row) const;
    const std::vector<std::string>* m_sourceNames = nullptr;
    // The label's column: after the source column when there is one.
    long LabelColumn() const { return m_sourceNames && m_list->GetColumnCount() > 1 ? 1 : 0; }
};

class SidenoteView {
public:
    SidenoteView(RowListCtrl* list, const Rows& rows);
    ~SidenoteView();
    SidenoteView(const SidenoteView&) = delete;
    SidenoteView& operator=(const SidenoteView&) = delete;

    RowListCtrl* List() const { return m_list; }
    void SyncRowCount();
    void RefreshRow(size_t row);
    // The side notes before the rows' FirstSidenoteRow() were dropped: the rows selected stay so
    // where they were kept.
    void DropOldestRows();
    // The side-note rows selected, ascending.
    std::vector<long> SelectedRows() const;

    // The script's columns for a list that has none; the next fit picks again which of them
    // takes up the room.
    void AddScriptColumns(const std::optional<std::vector<ScriptColumn>>& columns);
    // The first of the widest columns takes up the room the others leave. It keeps that part
    // until the columns are made anew: picked again from the fitted widths, a column squeezed by
    // a narrow window would hand the room to another one.
    void FitColumns();
    // The column part of FitColumns, also run when the list's width changed since its last fit.
    void FitColumnWidths();
    bool WidthChangedSinceFit() const;
    int StretchedColumn() const { return m_stretchedColumn; }

private:
    class Model : public RowModel {
    public:
        explicit Model(const Rows& rows) : m_rows(rows) {}
        wxString CellText(long item, long column) const override;
        RowColours Colours(long item) const override;

    private:
        const Rows& m_rows;
    };

    RowListCtrl* m_list;
    const Rows& m_rows;
    Model m_model;
    int m_stretchedColumn = -1; // -1: to be picked at the next fit
    int m_fittedWidth = -1;
};

// Appends a column with this title and width.
void AppendColumn(wxListCtrl* list, const wxString& title, int width);
