#include "app/app.h"

#include "core/command_line.h"

wxIMPLEMENT_APP_NO_MAIN(R11UzerApp);

int main(int argc, char** argv) {
    // Read before the toolkit starts: help, the version and usage errors need no display, and
    // the paths are taken as the bytes they are, before anything converts them.
    std::vector<std::string> arguments(argv, argv + argc);
    const CommandLine line = ParseCommandLine(arguments);
    if (line.action != CommandLine::Action::Run)
        return ReportCommandLine(line);
    SetProgramArguments(std::move(arguments));
    PrepareToolkit();
    const int status = wxEntry(argc, argv);
    return OpenedNoWindowOnPurpose() ? 0 : status;
}
