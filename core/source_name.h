// One name of the command line, as the set of sources follows it.
#pragma once

#include "core/start_position.h"

#include <string>

// A file ("-" for standard input) or a glob pattern.
struct SourceName {
    std::string text;
    // Where each file it names begins when it is first opened; a file a pattern finds after the
    // first read is always read from its start, and a Reload reads every file from its start.
    StartPosition start = StartPosition::FileStart;
};
