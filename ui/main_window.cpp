#include "ui/main_window.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/intl.h>

MainWindow* g_mainWindow = nullptr;

wxIMPLEMENT_CLASS(MainWindow, wxFrame);

static std::optional<Rgb> LookUpColourName(std::string_view name) {
    const wxColour colour = wxTheColourDatabase->Find(wxString::FromUTF8(name.data(), name.size()));
    if (!colour.IsOk())
        return std::nullopt;
    return Rgb{colour.Red(), colour.Green(), colour.Blue()};
}

MainWindow::MainWindow(const wxString& tailPath, const wxString& scriptPath)
    : m_tailPath(tailPath.utf8_string()), m_scriptPath(scriptPath.utf8_string()),
      m_colourCache(LookUpColourName) {
    g_mainWindow = this;
    Create(nullptr, ID_MAIN_WINDOW, _("Logfile monitor"), wxDefaultPosition, wxSize(1024, 768),
           wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
               wxCLOSE_BOX);
    Maximize(true);
}

MainWindow::~MainWindow() {
    m_tailHandle.Close();
    // The window owns its timers; deleting one stops it.
    delete m_wakeTimer;
    delete m_idleTimer;
    // The virtual lists may still ask for rows while they are destroyed with the frame.
    for (RowListCtrl* list :
         {m_logList, m_sidenoteList, m_searchResultList, m_treeSearchResultList})
        if (list)
            list->SetModel(nullptr);
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

bool MainWindow::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                        const wxPoint& pos, const wxSize& size, long style) {
    wxFrame::Create(parent, id, caption, pos, size, style, "frame");
    CreateControls();
    SetIcon(GetIconResource("IDR_ICO_MAIN"));
    Centre(wxBOTH);
    return true;
}
