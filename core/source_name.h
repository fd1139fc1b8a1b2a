// One name of the command line, as the set of sources follows it.
#pragma once

#include "core/start_position.h"

#include <optional>
#include <string>
#include <vector>

// A journal to read in place of a file: the local system's, or the journal files in a folder,
// narrowed by matches.
struct JournalSelection {
    // Empty for the local system journal.
    std::string folder;
    // FIELD=VALUE, with the journal's own rules: matches of one field are alternatives, matches
    // of different fields must all hold.
    std::vector<std::string> matches;
};

// A file ("-" for standard input), a glob pattern, or a journal.
struct SourceName {
    std::string text;
    // Where each file it names begins when it is first opened; a file a pattern finds after the
    // first read is always read from its start, and a Reload reads every file from its start.
    StartPosition start = StartPosition::FileStart;
    // A journal, which `text` names (its folder, or "journal" for the local one): never a
    // pattern.
    std::optional<JournalSelection> journal = std::nullopt;

    bool IsPattern() const;
};
