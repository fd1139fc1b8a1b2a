// Loads as a user sees them: a window in a process of its own started on a log with a script a
// user would run, timed from outside by its CPU: from the process's start until it is idle with
// every row read and painted, and from F5 (Reload) until it is idle again; beside glogg started on
// the same file (until idle, the same clock) and lnav's headless load, in turn in the same run.
// Each window is then asked what its rows are, and fails the run unless they are the file's lines
// with the colours and side notes its script gives them.
#pragma once

#include "bench/idle_clock.h"

#include <string>
#include <vector>

class MainWindow;

// A script a window is started with. `notesWarnings`: it adds a side note for each warning as
// well as for each error.
struct UserScript {
    std::string name;
    std::string path;
    bool notesWarnings = false;
};

// A log read whole, and what its lines are: so many errors and warnings (the level word after
// the time stamp).
struct UserLoadFile {
    std::string name;
    std::string path;
    long lines = 0;
    long errors = 0;
    long warnings = 0;
    // Rounds of runs, each script and each peer once a round.
    int rounds = 3;
};
// Counts the level words of the file's lines.
UserLoadFile DescribeLoadFile(const std::string& name, const std::string& path, int rounds);

// What a window's rows are, by their colours' levels.
struct RowTally {
    long rows = -1;
    long errors = 0;
    long warnings = 0;
    long sidenotes = 0;
    long reloads = 0;
};

// One process: from its start until its first top-level window was mapped and until it was idle,
// its memory then, and (for a window) from F5 until idle again.
struct ProcessLoad {
    double mappedSeconds = 0;
    double startToIdleSeconds = 0;
    double reloadSeconds = 0;
    ResidentMemory memory;
};

struct ScriptLoads {
    UserScript script;
    std::vector<ProcessLoad> runs;
    RowTally tally;
};

struct FileLoads {
    UserLoadFile file;
    std::vector<ProcessLoad> glogg;
    std::vector<double> lnavSeconds;
    std::vector<ScriptLoads> scripts;
};

// `bench`: this program, which `--user-load FILE SCRIPT TALLY` makes a window as logmon does.
// `workDir`: where glogg's homes and the tallies go.
std::vector<FileLoads> TimeUserLoads(const std::string& bench, const std::string& workDir,
                                     const std::vector<UserLoadFile>& files,
                                     const std::vector<UserScript>& scripts);

// In the window's process: each SIGUSR1 writes the window's RowTally to `tallyPath` (written
// whole, then renamed into place). `reloads` is the window's count of "Reload log" commands.
void ServeRowTallies(MainWindow& window, const std::string& tallyPath, const long& reloads);

// Append -> handleLine delays (sorted, ms) of one script, single lines and inside a flood.
struct DelayFigures {
    std::string script;
    std::vector<double> singleMs;
    std::vector<double> floodMs;
    double floodLinesPerSecond = 0;
};

// `loads`: the main log first, the same lines with non-ASCII text second, any larger log after.
void PrintUserLoads(const std::vector<FileLoads>& loads, const std::vector<DelayFigures>& delays,
                    const std::string& loadAtStart, const std::string& loadAtEnd);
