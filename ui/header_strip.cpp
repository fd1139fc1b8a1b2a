/*
 * Fills the strip's labels and gives lists their fixed columns. The column tables hold
 * untranslated titles, and AddFixedColumns translates each one as it adds the column. It skips a
 * list that has columns, so calling HiddenLists::AddColumns again changes nothing until ClearAll
 * has removed them.
 */
#include "ui/header_strip.h"

#include "core/paths.h"
#include "ui/row_views.h"

#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

wxString ShownPath(const std::string& path) {
    return wxString::FromUTF8(PathForDisplay(path));
}

void HeaderStrip::ShowMonitoring(const std::string& tailPath, const std::string& scriptPath) {
    // "-" names standard input.
    m_monitoredFileLabel->SetLabel(tailPath == "-" ? _("standard input") : ShownPath(tailPath));
    m_activeScriptLabel->SetLabel(ShownPath(scriptPath));
    for (wxTextCtrl* field : {m_serverText, m_userText, m_passwordText})
        field->SetValue(wxString());
}

// ClearAll on a wxListCtrl drops the columns too, where DeleteAllItems would keep them and
// AddFixedColumns would then return early.
void HiddenLists::ClearAll() {
    for (wxListCtrl* list : {m_outbound, m_inbound, m_replayerLog, m_error})
        list->ClearAll();
}

void HiddenLists::AddColumns() {
    // wxTRANSLATE only marks a literal for the message catalogue and leaves it as it is. The
    // lookup happens in AddFixedColumns, so a title without the mark would not be picked up for
    // translation.
    AddFixedColumns(m_outbound, {{wxTRANSLATE("Timestamp"), 100},
                                 {wxTRANSLATE("MTID"), 50},
                                 {wxTRANSLATE("Thread"), 140},
                                 {wxTRANSLATE("Outbound"), 500}});
    AddFixedColumns(m_inbound, {{wxTRANSLATE("Timestamp"), 100},
                                {wxTRANSLATE("MTID"), 50},
                                {wxTRANSLATE("Thread"), 140},
                                {wxTRANSLATE("Inbound"), 500}});
    AddFixedColumns(m_replayerLog, {{wxTRANSLATE("Timestamp"), 100},
                                    {wxTRANSLATE("MTID"), 50},
                                    {wxTRANSLATE("Replayer log"), 500}});
    AddFixedColumns(m_error, {{wxTRANSLATE("Timestamp"), 100},
                              {wxTRANSLATE("Thread"), 140},
                              {wxTRANSLATE("Error"), 500}});
}

void AddFixedColumns(wxListCtrl* list, std::initializer_list<FixedColumn> columns) {
    if (list->GetColumnCount() > 0)
        return;
    for (const FixedColumn& column : columns)
        AppendColumn(list, wxGetTranslation(column.title), column.width);
}
