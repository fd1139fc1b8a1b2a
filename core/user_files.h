#pragma once

#include <string>
#include <string_view>

// The program's per-user cache folder: $XDG_CACHE_HOME/logmon when that is an absolute path,
// otherwise $HOME/.cache/logmon (the password database's home when HOME is unset); "" when no home
// folder is known. Does not create it.
std::string UserCacheDir();

// Creates `dir` and any missing parents with mode 0700 (narrowed by the umask). True when `dir`
// is a directory afterwards; an existing directory keeps its mode.
bool EnsurePrivateDir(const std::string& dir);

// Replaces the file at `path` with `bytes` (mode 0644) by writing a new file in the same folder
// and renaming it over `path`, so a symbolic link planted at `path` is replaced rather than
// followed. False, with no temporary file left behind, on any failure.
bool WriteFileReplacing(const std::string& path, std::string_view bytes);

// Looks `name` up in the folders of $PATH as execvp() would (an empty entry is the current
// folder; without PATH, the system's default path): the absolute path of the first regular file
// the process may execute, or "". A name containing '/' is not looked up and gives "".
std::string FindExecutableOnPath(const std::string& name);
