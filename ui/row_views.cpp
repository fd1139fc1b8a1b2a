#include "ui/row_views.h"

#include "script/script_host.h"
#include "ui/list_rows.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imaglist.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

namespace {

// For a script column that names no width: the width the toolkit gives a new column itself.
constexpr int kDefaultScriptColumnWidth = 80;
// The widths a script may give its columns, wider than any screen: the fit adds the widths up,
// and a width near the largest int would overflow the sum.
constexpr int kMaxScriptColumnWidth = 10000;
// What the fitted columns leave free of the list's width.
constexpr int kFitMargin = 30;
// What the list leaves between a cell's image and its text.
constexpr int kSquareMargin = 5;
// The least width of the side-note column that takes up the room, unless the list is narrower
// than three times that.
constexpr int kMinStretchedWidth = 200;
// Where a log row brought into view stands: this many rows below the top of the view, where
// the view is tall enough to show as many rows below it as well.
constexpr long kRowsAboveTarget = 20;
// The rows that follow it, which say what became of it.
constexpr long kContextRowsBelow = 5;

} // namespace

void AppendColumn(wxListCtrl* list, const wxString& title, int width) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
    column.SetText(title);
    column.SetWidth(width);
    list->InsertColumn(list->GetColumnCount(), column);
}

wxString LogView::Model::CellText(long item, long column) const {
    const long row = m_view.RowOfItem(item);
    const long labelColumn = m_view.LabelColumn();
    if (labelColumn == 1 && column == 0) {
        const uint32_t source = m_view.SourceOfRow(size_t(row));
        if (source == kNoSource || source >= m_view.m_sourceNames->size())
            return wxString();
        return wxString::FromUTF8((*m_view.m_sourceNames)[source]);
    }
    if (column != labelColumn)
        return wxString();
    const std::string_view label = m_view.m_rows.LogRowLabel(size_t(row));
    return wxString::FromUTF8(label.data(), label.size());
}

int LogView::Model::CellImage(long item, long column) const {
    if (m_view.LabelColumn() != 1 || column != 0)
        return -1;
    const uint32_t source = m_view.SourceOfRow(size_t(m_view.RowOfItem(item)));
    return source == kNoSource ? -1 : int(source % kSourceColourCount);
}

RowColours LogView::Model::Colours(long item) const {
    return m_view.m_rows.LogRowColours(size_t(m_view.RowOfItem(item)));
}

void LogView::ShowSources(const std::vector<std::string>* names) {
    m_sourceNames = names;
    if (!names || m_list->GetColumnCount() != 1)
        return;
    if (!m_list->GetImageList(wxIMAGE_LIST_SMALL))
        MakeSourceSquares();
    // As wide as the longest name, up to 24 characters, after the square.
    int width = m_list->GetTextExtent(_("Source")).GetWidth();
    for (const std::string& name : *names)
        width = std::max(width, m_list->GetTextExtent(wxString::FromUTF8(name)).GetWidth());
    width = std::min(width, 24 * m_list->GetTextExtent("m").GetWidth());
    int squareWidth = 0;
    int squareHeight = 0;
    m_list->GetImageList(wxIMAGE_LIST_SMALL)->GetSize(0, squareWidth, squareHeight);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
    column.SetText(_("Source"));
    column.SetWidth(squareWidth + kSquareMargin + width + kFitMargin / 2);
    m_list->InsertColumn(0, column);
}

void LogView::MakeSourceSquares() {
    const int side = std::max(6, m_list->GetCharHeight() - 4);
    auto squares = std::make_unique<wxImageList>(side, side, false, int(kSourceColourCount));
    // Set pixel by pixel: a drawn rectangle's edges would be blended into the rim.
    const auto fill = [](wxImage& image, const wxRect& rect, uint32_t rgb) {
        image.SetRGB(rect, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
    };
    for (uint32_t colour : kSourceColours) {
        wxImage square(side, side);
        fill(square, wxRect(0, 0, side, side), kSourceRimColour);
        fill(square, wxRect(1, 1, side - 2, side - 2), colour);
        squares->Add(wxBitmap(square));
    }
    m_list->AssignImageList(squares.release(), wxIMAGE_LIST_SMALL);
}

void LogView::SetRowSource(size_t row, uint32_t source) {
    if (row < m_sourceRowsEnd)
        return;
    if (row == m_sourceRowsEnd && !m_sourceRuns.empty() && m_sourceRuns.back().source == source) {
        m_sourceRowsEnd = row + 1;
        return;
    }
    // The rows between that were never told of (the idle notice's) have no source.
    if (row > m_sourceRowsEnd)
        m_sourceRuns.push_back({uint32_t(m_sourceRowsEnd), kNoSource});
    m_sourceRuns.push_back({uint32_t(row), source});
    m_sourceRowsEnd = row + 1;
}

uint32_t LogView::SourceOfRow(size_t row) const {
    if (row >= m_sourceRowsEnd)
        return kNoSource;
    const auto after =
        std::upper_bound(m_sourceRuns.begin(), m_sourceRuns.end(), row,
                         [](size_t at, const SourceRun& run) { return at < run.firstRow; });
    return std::prev(after)->source;
}

LogView::LogView(RowListCtrl* list, const Rows& rows) : m_list(list), m_rows(rows), m_model(*this) {
    m_list->SetModel(&m_model);
}

LogView::~LogView() {
    // The list may still ask for rows while it is destroyed with the frame.
    m_list->SetModel(nullptr);
}

void LogView::SyncRowCount() {
    // New rows wait for a filter that is still at work on the old ones.
    if (m_filter && !m_viewToRestore)
        m_filter->MatchTo(m_rows, m_rows.LogRowCount());
    // The list only stores the count, so this costs the same for every row.
    m_list->SyncRowCount(long(ShownRowCount()));
    WidenForLongestLabel();
}

void LogView::ForgetRows() {
    if (m_filter)
        m_filter->Restart();
    m_longestLabelChars = 0;
    m_sourceRuns.clear();
    m_sourceRowsEnd = 0;
    m_lastJumpRow = -1;
    // A filter still at work restores the view's place, not rows of the log before.
    if (m_viewToRestore) {
        m_viewToRestore->selectedRows.clear();
        m_viewToRestore->topRow = -1;
    }
    SyncRowCount();
}

void LogView::DropOldestRows() {
    const size_t first = m_rows.FirstLogRow();
    if (m_filter)
        m_filter->DropBefore(first);
    // The runs of sources wholly before the first row kept go with their rows.
    const auto firstKept =
        std::upper_bound(m_sourceRuns.begin(), m_sourceRuns.end(), first,
                         [](size_t at, const SourceRun& run) { return at < run.firstRow; });
    if (firstKept != m_sourceRuns.begin())
        m_sourceRuns.erase(m_sourceRuns.begin(), std::prev(firstKept));
    if (m_lastJumpRow < long(first))
        m_lastJumpRow = -1;
    if (m_viewToRestore) {
        std::vector<long>& selected = m_viewToRestore->selectedRows;
        selected.erase(selected.begin(),
                       std::lower_bound(selected.begin(), selected.end(), long(first)));
        m_viewToRestore->topRow = std::max(m_viewToRestore->topRow, long(first));
    }
    // The list showed the rows kept before and the dropped ones before them.
    m_list->DropFirstRows(m_list->GetItemCount() - long(ShownRowCount()));
}

size_t LogView::ShownRowCount() const {
    return m_filter ? m_filter->Kept().size() : m_rows.KeptLogRowCount();
}

long LogView::RowOfItem(long item) const {
    if (!m_filter)
        return item >= 0 && size_t(item) < m_rows.KeptLogRowCount()
                   ? item + long(m_rows.FirstLogRow())
                   : -1;
    const std::vector<uint32_t>& kept = m_filter->Kept();
    return item >= 0 && size_t(item) < kept.size() ? long(kept[size_t(item)]) : -1;
}

long LogView::ItemOfRow(long row) const {
    if (!m_filter)
        return m_rows.HasLogRow(row) ? row - long(m_rows.FirstLogRow()) : -1;
    return row >= 0 ? m_filter->IndexOf(size_t(row)) : -1;
}

long LogView::NearestShownRow(long row) const {
    const long shown = long(ShownRowCount());
    if (shown == 0 || row < 0)
        return shown == 0 ? -1 : RowOfItem(0);
    if (!m_filter)
        return std::clamp(row, long(m_rows.FirstLogRow()), long(m_rows.LogRowCount()) - 1);
    const long after = long(m_filter->FirstKeptFrom(size_t(row)));
    if (after == 0)
        return RowOfItem(0);
    if (after == shown)
        return RowOfItem(shown - 1);
    const long before = RowOfItem(after - 1);
    return row - before <= RowOfItem(after) - row ? before : RowOfItem(after);
}

std::pair<long, long> LogView::RowsInView() const {
    const long shown = long(ShownRowCount());
    if (shown == 0)
        return {-1, -1};
    const long top = std::clamp(m_list->GetTopItem(), 0L, shown - 1);
    const long bottom =
        std::clamp(top + std::max(m_list->GetCountPerPage(), 1) - 1, top, shown - 1);
    return {RowOfItem(top), RowOfItem(bottom)};
}

void LogView::SetFilter(std::optional<LabelFilter> filter) {
    // What the user looked at, read through the filter before; an unfinished one left its
    // own view to restore, which still is what the user had.
    ViewToRestore view = m_viewToRestore
                             ? *m_viewToRestore
                             : ViewToRestore{SelectedRows(), RowOfItem(m_list->GetTopItem()),
                                             m_list->IsFollowingEnd()};
    DeselectAll();
    m_filter.reset();
    if (filter)
        m_filter.emplace(std::move(*filter));
    m_viewToRestore = std::move(view);
    m_list->ReplaceRowCount(long(ShownRowCount()));
    if (!m_filter) {
        RestoreView(*m_viewToRestore);
        m_viewToRestore.reset();
    }
}

bool LogView::ContinueFilter(std::chrono::steady_clock::time_point deadline) {
    if (!m_viewToRestore)
        return true;
    const bool done = m_filter->MatchUntil(m_rows, deadline);
    m_list->ReplaceRowCount(long(ShownRowCount()));
    if (!done)
        return false;
    RestoreView(*m_viewToRestore);
    m_viewToRestore.reset();
    return true;
}

void LogView::RestoreView(const ViewToRestore& view) {
    for (long row : view.selectedRows)
        SetRowState(*m_list, ItemOfRow(row), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    const long count = long(ShownRowCount());
    if (count == 0)
        return;
    // The toolkit extends a selection (Shift and a click or a key) from its current row, which
    // the new rows have taken away, and from the row it started at, which may be beyond them:
    // the row brought into view becomes the current one.
    SetRowState(*m_list, ItemToShowAfterChange(view), wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
}

long LogView::ItemToShowAfterChange(const ViewToRestore& view) {
    const long count = long(ShownRowCount());
    // The first selected row that is shown: the filter found it, and clearing the filter shows
    // it among its neighbours. Else the end for a view that followed it, else the first shown
    // row from the old top on.
    for (long row : view.selectedRows)
        if (const long item = ItemOfRow(row); item != -1) {
            ScrollToItem(item);
            return item;
        }
    if (view.following) {
        ScrollToEnd();
        return count - 1;
    }
    long item = count - 1;
    if (m_filter) {
        const size_t next = m_filter->FirstKeptFrom(size_t(std::max(view.topRow, 0L)));
        item = next < m_filter->Kept().size() ? long(next) : item;
    } else if (view.topRow >= 0) {
        item = ItemOfRow(NearestShownRow(view.topRow));
    }
    ShowAtTop(item);
    return item;
}

void LogView::WidenForLongestLabel() {
    const size_t longest = m_rows.LongestLabelChars();
    if (longest <= m_longestLabelChars)
        return;
    m_longestLabelChars = longest;
    if (m_list->GetColumnCount() > LabelColumn() &&
        LabelColumnWidth() > m_list->GetColumnWidth(LabelColumn()))
        m_list->SetColumnWidth(LabelColumn(), LabelColumnWidth());
}

int LogView::LabelColumnWidth() const {
    // The list's font is fixed-width: a label's width is its length in characters.
    const int labelsWidth = int(m_longestLabelChars) * m_list->GetCharWidth() + kFitMargin;
    const int sourceWidth = LabelColumn() == 1 ? m_list->GetColumnWidth(0) : 0;
    return std::max(m_fittedWidth - kFitMargin - sourceWidth, labelsWidth);
}

void LogView::RefreshRow(size_t row) {
    if (m_filter)
        m_list->RefreshKeptRow(*m_filter, m_rows, row);
    else if (HasRow(*m_list, long(row)))
        m_list->RefreshItem(long(row));
}

void LogView::ScrollToRow(int row) {
    const long item = ItemOfRow(row);
    if (item >= 0)
        ScrollToItem(item);
}

void LogView::ScrollToItem(long item) {
    const long count = long(ShownRowCount());
    if (count == 0)
        return;
    // The rows the view shows in full.
    const long page = std::max(m_list->GetCountPerPage(), 1);
    const long below = std::min(kContextRowsBelow, (page - 1) / 2);
    const long above = std::clamp(page - 1 - below, 0L, kRowsAboveTarget);
    const long top = std::max(item - above, 0L);
    // A target among the last rows is shown with the last page.
    ShowAtTop(top < count - page ? top : count - 1);
}

void LogView::ShowAtTop(long item) {
    m_list->EnsureVisible(long(ShownRowCount()) - 1);
    m_list->EnsureVisible(item);
}

void LogView::ScrollToEnd() {
    if (ShownRowCount() > 0)
        m_list->EnsureVisible(long(ShownRowCount()) - 1);
}

std::vector<long> LogView::SelectedRows() const {
    std::vector<long> rows = ::SelectedRows(*m_list);
    for (long& row : rows)
        row = RowOfItem(row);
    return rows;
}

long LogView::FirstSelectedRow() const {
    return RowOfItem(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

long LogView::CurrentItem() const {
    const long current = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    return current != -1 ? current
                         : m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void LogView::DeselectAll() {
    // One call for the whole list, whatever the number of rows selected; the current row is no
    // longer current either.
    m_list->SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void LogView::SelectAll() {
    m_list->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void LogView::Select(int row) {
    // The row becomes the list's current row as well, as a click makes it, so that the next plain
    // click replaces the selection instead of adding to it.
    SetRowState(*m_list, ItemOfRow(row), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void LogView::SelectJumpTarget(int row) {
    if (m_lastJumpRow != -1)
        SetRowState(*m_list, ItemOfRow(m_lastJumpRow), 0,
                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    Select(row);
    m_lastJumpRow = row;
}

void LogView::FitColumn() {
    m_fittedWidth = m_list->GetClientSize().GetWidth();
    // The toolkit asserts on a column that is not there, where the list would ignore the call.
    if (m_list->GetColumnCount() > LabelColumn())
        m_list->SetColumnWidth(LabelColumn(), std::max(LabelColumnWidth(), 0));
}

bool LogView::WidthChangedSinceFit() const {
    return m_list->GetClientSize().GetWidth() != m_fittedWidth;
}

wxString SidenoteView::Model::CellText(long item, long column) const {
    // A row may have fewer cells than the list has columns, or more; extra cells do not show.
    const SidenoteCells cells =
        m_rows.SidenoteRowAt(m_rows.FirstSidenoteRow() + size_t(item)).cells;
    if (column < 0 || size_t(column) >= cells.size())
        return wxString();
    const std::string_view shown = Utf8Prefix(cells[size_t(column)], kShownCellChars);
    return wxString::FromUTF8(shown.data(), shown.size());
}

RowColours SidenoteView::Model::Colours(long item) const {
    return m_rows.SidenoteRowAt(m_rows.FirstSidenoteRow() + size_t(item)).colours;
}

SidenoteView::SidenoteView(RowListCtrl* list, const Rows& rows)
    : m_list(list), m_rows(rows), m_model(rows) {
    m_list->SetModel(&m_model);
}

SidenoteView::~SidenoteView() {
    m_list->SetModel(nullptr);
}

void SidenoteView::SyncRowCount() {
    m_list->SyncRowCount(long(m_rows.SidenoteRowCount() - m_rows.FirstSidenoteRow()));
}

void SidenoteView::RefreshRow(size_t row) {
    const long item = long(row) - long(m_rows.FirstSidenoteRow());
    if (HasRow(*m_list, item))
        m_list->RefreshItem(item);
}

void SidenoteView::DropOldestRows() {
    m_list->DropFirstRows(m_list->GetItemCount() -
                          long(m_rows.SidenoteRowCount() - m_rows.FirstSidenoteRow()));
}

std::vector<long> SidenoteView::SelectedRows() const {
    std::vector<long> rows = ::SelectedRows(*m_list);
    for (long& row : rows)
        row += long(m_rows.FirstSidenoteRow());
    return rows;
}

void SidenoteView::AddScriptColumns(const std::optional<std::vector<ScriptColumn>>& columns) {
    m_stretchedColumn = -1;
    if (!columns)
        return;
    for (const ScriptColumn& column : *columns)
        AppendColumn(
            m_list, wxString::FromUTF8(column.title),
            std::clamp(column.width.value_or(kDefaultScriptColumnWidth), 0, kMaxScriptColumnWidth));
}

void SidenoteView::FitColumns() {
    if (m_stretchedColumn < 0) {
        int widestWidth = 0;
        for (int column = 0; column < m_list->GetColumnCount(); ++column) {
            const int width = m_list->GetColumnWidth(column);
            if (column == 0 || width > widestWidth) {
                m_stretchedColumn = column;
                widestWidth = width;
            }
        }
    }
    FitColumnWidths();
}

void SidenoteView::FitColumnWidths() {
    m_fittedWidth = m_list->GetClientSize().GetWidth();
    const int columns = m_list->GetColumnCount();
    if (m_stretchedColumn < 0 || m_stretchedColumn >= columns)
        return;
    // Wide enough for any number of columns of the widest width.
    int64_t others = 0;
    for (int column = 0; column < columns; ++column)
        if (column != m_stretchedColumn)
            others += m_list->GetColumnWidth(column);
    // Never squeezed below a width that shows a few words: where the room is short, the list
    // scrolls sideways instead.
    const int64_t minimum = std::min<int64_t>(kMinStretchedWidth, m_fittedWidth / 3);
    m_list->SetColumnWidth(m_stretchedColumn,
                           int(std::max<int64_t>(m_fittedWidth - others - kFitMargin, minimum)));
}

bool SidenoteView::WidthChangedSinceFit() const {
    return m_list->GetClientSize().GetWidth() != m_fittedWidth;
}
