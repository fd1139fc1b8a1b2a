#include "app/app.h"

#include "core/placement.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

#include <wx/cmdline.h>
#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/imagxpm.h>
#include <wx/splitter.h>

#include <stdexcept>

namespace {

bool s_helpRequested = false;

const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "displays help on the command line parameters",
     wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, "s", "script", "javascript file that handles the parsing",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "t", "tail", "the file to tail", wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_OPTION_MANDATORY},
    wxCMD_LINE_DESC_END,
};

} // namespace

bool HelpWasRequested() {
    return s_helpRequested;
}

void PlaceAndShow(MainWindow& window) {
    int displayWidth = 0;
    int displayHeight = 0;
    wxDisplaySize(&displayWidth, &displayHeight);
    const WindowPlacement placement = PlaceMainWindow(displayWidth, displayHeight);
    window.SetSize(placement.width, placement.height);
    window.Move(placement.x, placement.y);
    // Still hidden, so it opens maximised with the golden-ratio size as its restored geometry.
    window.Maximize(true);
    window.GetSplitter()->SetSashPosition(placement.sash, true);
    window.Show(true);
}

bool R11UzerApp::OnInit() {
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);

    wxCmdLineParser parser(argc, argv);
    parser.SetDesc(kCommandLine);
    const int parsed = parser.Parse(true);
    if (parsed != 0) {
        s_helpRequested = parsed == -1;
        return false;
    }
    wxString tailPath;
    wxString scriptPath;
    parser.Found("tail", &tailPath);
    parser.Found("script", &scriptPath);

    PlaceAndShow(*new MainWindow(tailPath, scriptPath));
    return true;
}

int R11UzerApp::OnRun() {
    for (;;) {
        try {
            wxApp::OnRun();
            return 0;
        } catch (const std::runtime_error& error) {
            const std::string text = std::string(error.what()) +
                                     "\n\n[The program will continue to run, but you are advised "
                                     "to save your work.]";
            ShowMessageBox(wxString::FromUTF8(text), _("Runtime error"), wxOK | wxICON_EXCLAMATION);
        } catch (...) {
            ShowMessageBox(_("The program encountered an unknown exception. The program will try "
                             "to continue, but you (try to save your work and) restart."),
                           _("Unknown error"), wxOK | wxICON_ERROR);
            return 0;
        }
    }
}

int R11UzerApp::OnExit() {
    return wxApp::OnExit();
}

bool R11UzerApp::OnExceptionInMainLoop() {
    throw;
}
