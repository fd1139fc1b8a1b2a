// The application: command line, the main window, and the last line of error reporting for
// exceptions that escape an event handler.
#pragma once

#include <wx/app.h>

class R11UzerApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    bool OnExceptionInMainLoop() override;
};

class MainWindow;

// Sizes, centres, maximises and shows a new main window on the current display.
void PlaceAndShow(MainWindow& window);

// True when the command line asked for help: the program then ends with status 0 although no
// window was opened.
bool HelpWasRequested();
