/*
 * Starts the program's window and deals with what escapes its event handlers. OnInit parses the
 * arguments stored before the toolkit started, then prints a report, asks for a log, or builds,
 * places and shows the main window. When OnInit returns false, wxEntry gives an error status, so a
 * shared flag records the cases where no window was wanted and main turns those into 0. While the
 * window is up, OnExceptionInMainLoop and OnRun work as a pair: one rethrows, the other catches.
 */
#include "app/app.h"

#include "core/command_line.h"
#include "core/paths.h"
#include "core/placement.h"
#include "ui/file_dialogs.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/imagxpm.h>
#include <wx/splitter.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

std::vector<std::string> s_arguments;
bool s_noWindowOnPurpose = false;

// The part after the last slash: in /usr/bin/logmon that slash is at index 8, so the name starts
// at 9. The first argument is read only after the check that there is one.
std::string ProgramName() {
    if (s_arguments.empty() || s_arguments[0].empty())
        return "logmon";
    const size_t slash = s_arguments[0].rfind('/');
    return slash == std::string::npos ? s_arguments[0] : s_arguments[0].substr(slash + 1);
}

// The script the window starts with: the one named, or the default script where it stands in.
std::string StartScript(const CommandLine& line) {
    if (!line.UsesDefaultScript())
        return line.scriptPath;
    const std::string script = FindDefaultScript(ExecutablePath());
    if (script.empty()) {
        std::fprintf(stderr, "logmon: the default script was not found; looked for:\n");
        for (const std::string& candidate : DefaultScriptCandidates(ExecutablePath()))
            std::fprintf(stderr, "  %s\n", candidate.c_str());
    }
    // Empty when no candidate exists: the window is then still created, with an empty script path.
    return script;
}

} // namespace

void PrepareToolkit() {
    setenv("GDK_GL", "disable", 0);
}

void SetProgramArguments(std::vector<std::string> arguments) {
    s_arguments = std::move(arguments);
}

int ReportCommandLine(const CommandLine& line) {
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(UsageText(ProgramName()).c_str(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("logmon %s\n", kProgramVersion);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s\n%s", line.error.c_str(), UsageText(ProgramName()).c_str());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    return 0;
}

bool OpenedNoWindowOnPurpose() {
    return s_noWindowOnPurpose;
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
    window.LayOutBeforeShowing();
    window.Show(true);
}

bool R11UzerApp::OnInit() {
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);

    s_noWindowOnPurpose = false;
    CommandLine line = ParseCommandLine(s_arguments);
    if (line.action != CommandLine::Action::Run) {
        // Only status 0 counts as wanted; a usage error gives 2, leaves the flag false and lets
        // the error status through.
        s_noWindowOnPurpose = ReportCommandLine(line) == 0;
        return false;
    }
    if (line.logs.empty()) {
        // Started from the desktop without a file: the user picks one, read from its start, or
        // ends the program.
        const std::string path = AskForLogPath(nullptr);
        if (path.empty()) {
            s_noWindowOnPurpose = true;
            return false;
        }
        line.logs.push_back({path, StartPosition::FileStart});
    }
    // Not deleted here: wxWidgets destroys a top-level window itself once it is closed.
    MainWindow* window = new MainWindow(std::move(line.logs), StartScript(line));
    window->SetRowBudget(line.Budget());
    PlaceAndShow(*window);
    return true;
}

int R11UzerApp::OnRun() {
    for (;;) {
        try {
            // After a std::runtime_error the loop comes round and this starts a new main loop; a
            // return without an exception is the normal end.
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
    // wxWidgets calls this inside its own catch block, so the bare throw has an exception to pass
    // on to the handlers in OnRun. Returning true would keep the main loop running and show no
    // message.
    throw;
}
