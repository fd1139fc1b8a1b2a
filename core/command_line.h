// The command line of logmon, read from the arguments as the system handed them over: a path is
// the bytes it was given as, whatever the locale says, so that every file the user can name can
// be followed.
#pragma once

#include "core/rows.h"
#include "core/source_name.h"

#include <optional>
#include <string>
#include <vector>

// The program's version, as the build names it.
extern const char* const kProgramVersion;

struct CommandLine {
    enum class Action {
        Run,     // open the window
        Help,    // print the usage text and end
        Version, // print the version and end
        Error,   // print `error` and the usage text and end with a failure
    };
    Action action = Action::Run;
    // The files ("-": standard input) and quoted glob patterns to follow, in the order given,
    // each with where its files begin: named alone, a file is read from its start; with --tail,
    // only from what is appended after the start. Empty with --open-dialog alone.
    // A journal (--journal, --journal-dir) is among them, from its end: its `text` is its folder,
    // or kLocalJournal for the local system journal, and it has every --journal-match.
    std::vector<SourceName> logs;
    static constexpr const char* kLocalJournal = "journal";
    // --journal-match FIELD=VALUE, in the order given.
    std::vector<std::string> journalMatches;
    // A file was named alone, without --tail: the default script stands in for a missing
    // --script.
    bool tailPathIsBare = false;
    // The script file; empty when none was named.
    std::string scriptPath;
    // --open-dialog, what the desktop entry says: without a file to follow, one is asked for in
    // a file dialog, and the default script stands in for a missing --script.
    bool askForFile = false;
    // --keep-rows N: the most log rows kept (0: no bound); without it, a budget of memory.
    std::optional<size_t> keepRows;
    // For Action::Error: what is wrong, as one line.
    std::string error;

    // The default script stands in for the script: no script was named, and the file came alone,
    // a journal was named or the line says --open-dialog.
    bool UsesDefaultScript() const;
    bool NamesJournal() const;
    // How many log rows the window keeps: --keep-rows, else DefaultRowBudgetBytes() of memory.
    RowBudget Budget() const;
};

// `args` are the program's arguments, the program's name first. "-h"/"--help" and "--version"
// win over everything else on the line.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text, ending in a line end.
std::string UsageText(const std::string& programName);
