// A glob pattern of log files (/var/log/nginx/*.log, /srv/collect/*/messages): the files it
// matches now, and on each later look the files that are new since.
#pragma once

#include "core/tail_file.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A regular file that the pattern matches.
struct MatchedFile {
    std::string path;
    FileIdentity identity;
};

// A path that the pattern matches, or a folder on its way, that is not followed, and why: "a
// folder", "a FIFO", "a symbolic link that loops", "cannot list the folder: Permission denied"...
struct PassedOverPath {
    std::string path;
    std::string reason;
};

// What one look at the pattern found.
struct PatternScan {
    // The regular files matched now that no earlier look reported: the files a caller starts to
    // follow. Sorted by path.
    std::vector<MatchedFile> newFiles;
    // Every file followed now, those new and those found before, under the path each has now (a
    // file renamed to another matching name shows its new one). Sorted by path.
    std::vector<MatchedFile> files;
    // What the pattern matches and is not followed, as it stands now. Sorted by path.
    std::vector<PassedOverPath> passedOver;
    // Regular files matched but not followed because the bound on files was reached, and what
    // to tell the user then (empty within the bound).
    size_t filesOverLimit = 0;
    std::string limitMessage;
    // The folders in which a change can make the pattern match something new: those it listed,
    // and the folder where a name it looks for is missing. For change notifications (inotify) on
    // them; a caller that polls needs none.
    std::vector<std::string> folders;
};

// Matches a pattern, with `*`, `?` and `[...]` (as fnmatch(3), a leading dot matched only by a
// dot) in any of its path components, against the file system, one folder level per component:
// no look goes deeper than the pattern, so a symbolic link that loops is reported, never
// followed round. A relative pattern is taken from the working folder, and the paths found are
// relative too.
//
// A file is known by its device, inode and, where the file system keeps one, birth time: a file
// renamed to a name the pattern also matches (app.log -> app.log.1 in a rotation) is the same
// file, never new; a new file that takes the inode of one removed is new. A file that no longer
// matches is forgotten, so it is new again if it comes back.
//
// At most maxFiles files are followed (kDefaultMaxFiles unless given); the files beyond, in the
// order of their paths, are counted and named in the limit message, and become new when there
// is room. At most maxFolders folders (kDefaultMaxFolders unless given) are listed per look, so
// that a pattern such as /*/*/*/* cannot walk the whole disk on every look.
class FilePattern {
public:
    static constexpr size_t kDefaultMaxFiles = 1000;
    static constexpr size_t kDefaultMaxFolders = 10000;

    explicit FilePattern(std::string pattern, size_t maxFiles = kDefaultMaxFiles,
                         size_t maxFolders = kDefaultMaxFolders);

    const std::string& Pattern() const { return m_pattern; }
    // The text holds a wildcard (`*`, `?` or `[`, not escaped by a backslash): a path without one
    // names a single file, which a caller may follow as a stream when it is a FIFO.
    static bool HasWildcards(std::string_view text);

    // Never matched: a file at this path (such as the program's own page file) is passed over
    // with `reason` whenever the pattern matches it. Looked at on each scan, so the file need
    // not exist yet.
    void Exclude(std::string path, std::string reason);

    // Looks at the file system now.
    PatternScan Scan();

private:
    struct Component {
        std::string text;
        bool wildcard;
    };
    // A file's identity as the pattern knows it: device and inode, and the birth time where the
    // file system keeps one (0 where not).
    struct FileKey {
        FileIdentity identity;
        int64_t bornSeconds;
        uint32_t bornNanoseconds;
        bool operator<(const FileKey& other) const;
    };
    struct Walk;

    void StepInto(const Component& component, bool last, Walk& walk) const;
    // Judges the paths the last component reached: fills the scan's files and passes over the
    // rest.
    void TakeCandidates(std::vector<std::string> candidates, Walk& walk, PatternScan& scan);

    std::string m_pattern;
    size_t m_maxFiles;
    size_t m_maxFolders;
    std::vector<Component> m_components;
    bool m_absolute;
    std::vector<PassedOverPath> m_excluded;
    // The files followed, with their paths at the last look.
    std::map<FileKey, std::string> m_known;
};
