// The application: command line, the main window, and the last line of error reporting for
// exceptions that escape an event handler.
#pragma once

#include <wx/app.h>

#include <string>
#include <vector>

struct CommandLine;

class R11UzerApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    bool OnExceptionInMainLoop() override;
};

class MainWindow;

// Settles what the toolkit is to do before it starts (before wxEntry, or in the wxApp's
// constructor): the window draws with cairo alone, so GTK is told not to look for OpenGL when it
// opens the display, which costs a start-up some 30 ms of CPU (loading the GL driver, asking the
// X server about GLX). A GDK_GL the user set is kept.
void PrepareToolkit();

// Sizes, centres, maximises and shows a new main window on the current display.
void PlaceAndShow(MainWindow& window);

// The program's arguments as the system handed them over, the program's name first: bytes,
// whatever the locale says. main sets them before the toolkit starts; OnInit reads its command
// line from them.
void SetProgramArguments(std::vector<std::string> arguments);

// Prints what a command line that opens no window asks for: the usage text or the version on
// standard output, a usage error and the usage text on standard error. Gives the program's exit
// status: 0, or 2 for a usage error.
int ReportCommandLine(const CommandLine& line);

// True when the program ended without a window because that was asked for (help, or the file
// dialog of the start was cancelled): its exit status is then 0.
bool OpenedNoWindowOnPurpose();
