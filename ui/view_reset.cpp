// The view reset: the lists are made without columns and get them here, after construction and
// after every command that empties them.
#include "script/script_host.h"
#include "ui/main_window.h"

#include <wx/intl.h>
#include <wx/listctrl.h>

#include <initializer_list>

namespace {

struct FixedColumn {
    const char* title;
    int width;
};

// For a script column that names no width: the width the toolkit gives a new column itself.
constexpr int kDefaultScriptColumnWidth = 80;

void AppendColumn(wxListCtrl* list, const wxString& title, int width) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
    column.SetText(title);
    column.SetWidth(width);
    list->InsertColumn(list->GetColumnCount(), column);
}

// A list that has columns already keeps them: no list ever gets its set twice.
void AddFixedColumns(wxListCtrl* list, std::initializer_list<FixedColumn> columns) {
    if (list->GetColumnCount() > 0)
        return;
    for (const FixedColumn& column : columns)
        AppendColumn(list, wxGetTranslation(column.title), column.width);
}

// One column description of getColumns: [title, width]. An entry of the wrong type is ignored,
// so that a description gives a column whatever else it holds.
void AppendScriptColumn(wxListCtrl* list, v8::Local<v8::Context> context,
                        const std::vector<v8::Local<v8::Value>>& description) {
    v8::Isolate* isolate = context->GetIsolate();
    wxString title;
    int width = kDefaultScriptColumnWidth;
    if (description.size() > 0 && description[0]->IsString())
        title = ToWxString(isolate, description[0]);
    if (description.size() > 1 && description[1]->IsNumber())
        width = description[1]->Int32Value(context).FromMaybe(kDefaultScriptColumnWidth);
    AppendColumn(list, title, width);
}

} // namespace

void MainWindow::ResetViews() {
    AddFixedColumns(m_logList, {{wxTRANSLATE("Message"), 900}});

    if (m_hasGetColumns && m_sidenoteList->GetColumnCount() == 0) {
        // New columns: the next fit picks again which of them takes up the room.
        m_stretchedSidenoteColumn = -1;
        ScriptScope scope(*this);
        std::vector<v8::Local<v8::Value>> descriptions;
        if (CallEntryPointForList(m_getColumnsFn, descriptions)) {
            std::vector<v8::Local<v8::Value>> description;
            for (v8::Local<v8::Value> element : descriptions)
                if (ReadList(scope.Context(), element, description))
                    AppendScriptColumn(m_sidenoteList, scope.Context(), description);
        }
    }
    m_fitColumnsPending = true;

    AddFixedColumns(m_outboundList, {{wxTRANSLATE("Timestamp"), 100},
                                     {wxTRANSLATE("MTID"), 50},
                                     {wxTRANSLATE("Thread"), 140},
                                     {wxTRANSLATE("Outbound"), 500}});
    AddFixedColumns(m_inboundList, {{wxTRANSLATE("Timestamp"), 100},
                                    {wxTRANSLATE("MTID"), 50},
                                    {wxTRANSLATE("Thread"), 140},
                                    {wxTRANSLATE("Inbound"), 500}});
    AddFixedColumns(m_replayerLogList, {{wxTRANSLATE("Timestamp"), 100},
                                        {wxTRANSLATE("MTID"), 50},
                                        {wxTRANSLATE("Replayer log"), 500}});
    AddFixedColumns(m_errorList, {{wxTRANSLATE("Timestamp"), 100},
                                  {wxTRANSLATE("Thread"), 140},
                                  {wxTRANSLATE("Error"), 500}});
    AddFixedColumns(m_searchResultList,
                    {{wxTRANSLATE("Thread"), 0}, {wxTRANSLATE("Results"), 500}});
    AddFixedColumns(m_treeSearchResultList,
                    {{wxTRANSLATE("Thread"), 0}, {wxTRANSLATE("Results"), 500}});
}
