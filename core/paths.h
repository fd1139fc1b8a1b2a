// Paths are bytes: the system opens a file by the bytes of its name, which need not be text in
// any encoding. These are the ways logmon turns such a path into text to show, and finds the
// files that come with the program itself.
#pragma once

#include <string>
#include <vector>

// The path as UTF-8 text to show: as it is when it is UTF-8; otherwise decoded with the character
// set of the locale (LC_CTYPE) where that is another one and takes every byte; otherwise with
// each byte that makes no character replaced by U+FFFD.
std::string PathForDisplay(const std::string& path);

// The running program's own file, through /proc/self/exe; "" when the system does not say.
std::string ExecutablePath();

// The default script, the one that shows a file named alone: share/logmon/default.js beside the
// program (the build tree), in share/logmon beside the program's folder (an installed program,
// wherever its prefix was moved), then in the data folder the build installs to. The first of
// these that is a regular file; "" when none is.
std::vector<std::string> DefaultScriptCandidates(const std::string& executablePath);
std::string FindDefaultScript(const std::string& executablePath);
