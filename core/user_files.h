#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// The program's per-user cache folder: $XDG_CACHE_HOME/logmon when that is an absolute path,
// otherwise $HOME/.cache/logmon (the password database's home when HOME is unset); "" when no home
// folder is known. Does not create it.
std::string UserCacheDir();

// Creates each missing folder above `path` with mode 0700 (narrowed by the umask), like mkdir -p
// without the last component. True when every one of them is a folder afterwards.
bool CreateParentDirs(const std::string& path);

// What reading a whole file found.
struct FileRead {
    enum class Status { Read, Missing, Failed };
    Status status = Status::Failed;
    std::string bytes;
    int error = 0; // the errno of a failed read
};
FileRead ReadWholeFile(const std::string& path);

// Replaces the entry `name` of the open folder `folder` with a new file holding `bytes`, with the
// permission bits `mode`: the bytes go to a new file of a name of its own, made with O_EXCL, and
// are on disk before rename() puts it in the place of `name`. Whatever was at `name` (a file, a
// link, a FIFO) is replaced, never opened, so a failed write leaves it whole and nothing planted
// there is written through or waited on. False, with errno set and no temporary file left
// behind, on any failure.
bool ReplaceFileIn(int folder, const std::string& name, std::string_view bytes, mode_t mode);

// Saves `bytes` as the file at `path` through ReplaceFileIn. A link at `path` is followed to the
// file it names, which is what reading the path read; the new file keeps the permission bits of
// the one it replaces (0644 for a new one). False, with errno set, on any failure.
bool SaveFileReplacing(const std::string& path, std::string_view bytes);

// The file URL of an absolute path (RFC 8089): every byte but the unreserved characters of RFC
// 3986 and '/' is percent-encoded, so a '#', '?', '%' or space in a folder's name stays part of
// the path.
std::string FileUrl(const std::string& absolutePath);

// Looks `name` up in the folders of $PATH as execvp() would (an empty entry is the current
// folder; without PATH, the system's default path): the absolute path of the first regular file
// the process may execute, or "". A name containing '/' is not looked up and gives "".
std::string FindExecutableOnPath(const std::string& name);
