// The strip above the lists: the monitored file and the active script, with the hidden fields of
// a connection the window does not make; and the hidden lists of the script page and the
// messages page, which only ever get their columns.
#pragma once

#include <wx/string.h>

#include <initializer_list>
#include <string>

class wxListCtrl;
class wxStaticText;
class wxTextCtrl;

// A path (bytes) as the window shows it: see PathForDisplay (core/paths.h).
wxString ShownPath(const std::string& path);

class HeaderStrip {
public:
    HeaderStrip(wxStaticText* monitoredFileLabel, wxStaticText* activeScriptLabel,
                wxTextCtrl* serverText, wxTextCtrl* userText, wxTextCtrl* passwordText)
        : m_monitoredFileLabel(monitoredFileLabel), m_activeScriptLabel(activeScriptLabel),
          m_serverText(serverText), m_userText(userText), m_passwordText(passwordText) {}

    // Monitoring starts: the paths (bytes) are shown and the connection fields emptied.
    void ShowMonitoring(const std::string& tailPath, const std::string& scriptPath);

private:
    wxStaticText* m_monitoredFileLabel;
    wxStaticText* m_activeScriptLabel;
    wxTextCtrl* m_serverText;
    wxTextCtrl* m_userText;
    wxTextCtrl* m_passwordText;
};

class HiddenLists {
public:
    HiddenLists(wxListCtrl* outbound, wxListCtrl* inbound, wxListCtrl* replayerLog,
                wxListCtrl* error)
        : m_outbound(outbound), m_inbound(inbound), m_replayerLog(replayerLog), m_error(error) {}

    // Items and columns; AddColumns gives the columns back.
    void ClearAll();
    void AddColumns();

private:
    wxListCtrl* m_outbound;
    wxListCtrl* m_inbound;
    wxListCtrl* m_replayerLog;
    wxListCtrl* m_error;
};

struct FixedColumn {
    const char* title; // untranslated
    int width;
};
// Gives a list without columns these; a list that has columns already keeps them, so that no
// list ever gets its set twice.
void AddFixedColumns(wxListCtrl* list, std::initializer_list<FixedColumn> columns);
