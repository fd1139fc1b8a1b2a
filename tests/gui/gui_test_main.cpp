// Runs the GUI tests from inside the main loop of a test application, as the program's own
// application would run its window: the toolkit is fully initialised and events are real.
#include "gui_test_support.h"

#include "app/app.h"

#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/imagxpm.h>
#include <wx/log.h>

#include <cstdlib>

namespace {

// A failed toolkit assertion fails the running test.
void ReportAssertAsTestFailure(const wxString& file, int line, const wxString& func,
                               const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " "
        << msg.utf8_string();
}

// The program's own application, so that its exception reporting is the one under test; the
// window and the command line are left to the tests.
class GuiTestApp : public R11UzerApp {
public:
    bool OnInit() override {
        wxSetAssertHandler(ReportAssertAsTestFailure);
        // The toolkit's own error reports (a file that cannot be opened) go to standard error
        // instead of a log window that would wait for a click.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxImage::AddHandler(new wxXPMHandler);
        wxImage::AddHandler(new wxPNGHandler);
        SetExitOnFrameDelete(false);
        CallAfter([this] {
            m_status = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }
    int OnRun() override {
        wxApp::OnRun();
        return m_status;
    }
    int OnExit() override { return m_status; }

private:
    int m_status = 1;
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(GuiTestApp);

int main(int argc, char** argv) {
    // A small heap for the engine, so that a script that runs out of memory does so in a second;
    // set before the engine first starts, which is when it reads its limit.
    setenv("LOGMON_SCRIPT_HEAP_MB", "256", 0);
    testing::InitGoogleTest(&argc, argv);
    return wxEntry(argc, argv);
}
