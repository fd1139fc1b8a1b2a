// The two coloured lists and what they show: the log view and the side-note view, each a
// virtual list reading the rows it shows from the row store.
#pragma once

#include "core/rows.h"
#include "ui/row_list.h"

#include <optional>
#include <vector>

struct ScriptColumn;

class LogView {
public:
    LogView(RowListCtrl* list, const Rows& rows);
    ~LogView();
    LogView(const LogView&) = delete;
    LogView& operator=(const LogView&) = delete;

    RowListCtrl* List() const { return m_list; }
    void SyncRowCount();
    void RefreshRow(size_t row);

    // The one rule for bringing a log row into view: 20 rows below the top of the view, or only
    // made visible when it is among the last rows.
    void ScrollToRow(int row);
    std::vector<long> SelectedRows() const;
    void DeselectAll();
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
        explicit Model(const Rows& rows) : m_rows(rows) {}
        wxString CellText(long row, long column) const override;
        RowColours Colours(long row) const override;

    private:
        const Rows& m_rows;
    };

    // Measures the labels of the rows added since the last call.
    void MeasureNewLabels();

    RowListCtrl* m_list;
    const Rows& m_rows;
    Model m_model;
    int m_lastJumpRow = -1;
    int m_fittedWidth = -1;
    // The longest label read back so far, in characters, over the first m_measuredRows rows.
    size_t m_longestLabelChars = 0;
    size_t m_measuredRows = 0;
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
        wxString CellText(long row, long column) const override;
        RowColours Colours(long row) const override;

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
