/*
 * Finds the regular files that a glob pattern matches, one path component at a time, and remembers
 * them from one look to the next. The constructor splits the pattern once. Each Scan sends a fresh
 * Walk through StepInto, which swaps the reached paths for those one level deeper, then
 * TakeCandidates sorts the final paths into followed files and passed-over ones with a reason. A
 * scan changes only m_known, so which files count as new depends on the scan before it.
 */
#include "core/file_pattern.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <utility>

namespace {

constexpr const char* kLoopReason = "a symbolic link that loops";

// An empty folder stands for the working folder and keeps the name relative; "/" gets no second
// slash, so "/" and "var" give "/var".
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder as a path to open and to show: the working folder of a relative pattern is ".".
std::string FolderPath(const std::string& folder) {
    // opendir() fails on an empty path, hence the ".".
    return folder.empty() ? "." : folder;
}

// A component without wildcards names one entry: its escapes are taken away.
std::string Unescaped(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // The character after a backslash is taken as it is, so `a\*b` gives `a*b`; a backslash at
        // the very end has nothing to escape and stays.
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

std::string CannotLookReason(int error) {
    return std::string("cannot look at it: ") + std::strerror(error);
}

const char* NotRegularReason(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The names in a folder, sorted; the errno value when it cannot be listed.
std::optional<std::vector<std::string>> ListFolder(const std::string& folder, int& error) {
    // An empty folder gives an empty list, not nullopt: nullopt is only for a folder that could
    // not be opened.
    DIR* stream = opendir(folder.c_str());
    if (stream == nullptr) {
        error = errno;
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(stream)) {
        const std::string_view name = entry->d_name;
        // Without this, a component such as `.*` would match ".." and lead the walk upwards.
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(stream);
    // readdir() promises no order; sorting makes the walk visit folders in the same order each
    // time, so the bound on folders cuts at a predictable place.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Two keys are the same file only if device, inode and birth time all agree. Where no birth time
// is kept both sides hold 0, and device and inode alone decide.
bool FilePattern::FileKey::operator<(const FileKey& other) const {
    return std::tie(identity.device, identity.inode, bornSeconds, bornNanoseconds) <
           std::tie(other.identity.device, other.identity.inode, other.bornSeconds,
                    other.bornNanoseconds);
}

// One look's way through the components.
struct FilePattern::Walk {
    // The paths reached by the components so far: folders, and after the last component the
    // candidates.
    std::vector<std::string> reached;
    std::vector<PassedOverPath> passedOver;
    // A set, as several steps may name the same folder.
    std::set<std::string> folders;
    // Counted over all the steps of one look, not per component.
    size_t foldersListed = 0;
    bool foldersCapped = false;
};

// m_absolute looks at m_pattern because the parameter has been moved from by then; this relies on
// m_pattern being declared before it.
FilePattern::FilePattern(std::string pattern, size_t maxFiles, size_t maxFolders)
    : m_pattern(std::move(pattern)), m_maxFiles(maxFiles), m_maxFolders(maxFolders),
      m_absolute(!m_pattern.empty() && m_pattern.front() == '/') {
    size_t start = 0;
    while (start <= m_pattern.size()) {
        const size_t slash = std::min(m_pattern.find('/', start), m_pattern.size());
        std::string text = m_pattern.substr(start, slash - start);
        if (!text.empty()) {
            const bool wildcard = HasWildcards(text);
            // Only plain components lose their escapes, since they are used as real names;
            // fnmatch() reads the escapes of the others itself.
            m_components.push_back({wildcard ? std::move(text) : Unescaped(text), wildcard});
        }
        start = slash + 1;
    }
}

bool FilePattern::HasWildcards(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '*' || text[i] == '?' || text[i] == '[')
            return true;
    }
    return false;
}

void FilePattern::Exclude(std::string path, std::string reason) {
    m_excluded.push_back({std::move(path), std::move(reason)});
}

// A plain component is joined on without listing its folder, so it needs no read permission there
// and does not count towards m_maxFolders. Only wildcard components list.
void FilePattern::StepInto(const Component& component, bool last, Walk& walk) const {
    // Built apart from walk.reached, which the loop below is still reading.
    std::vector<std::string> reached;
    // A folder on the way is one that stat() can enter; a link that loops is said to, a file
    // where a folder is wanted matches nothing.
    // Gives the errno value of a stat() that failed, 0 when it did not.
    const auto enter = [&](const std::string& path) {
        struct stat status;
        if (stat(path.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode))
                reached.push_back(path);
            return 0;
        }
        const int error = errno;
        if (error == ELOOP)
            walk.passedOver.push_back({path, kLoopReason});
        else if (error != ENOENT && error != ENOTDIR)
            walk.passedOver.push_back({path, CannotLookReason(error)});
        return error;
    };
    for (const std::string& folder : walk.reached) {
        if (!component.wildcard) {
            const std::string path = Join(folder, component.text);
            // The folder where the name may appear (or, for the last one, be replaced).
            if (last)
                reached.push_back(path);
            if (last || enter(path) == ENOENT)
                walk.folders.insert(FolderPath(folder));
            continue;
        }
        if (walk.foldersListed == m_maxFolders) {
            // Said once, at the step that reached the bound; the steps after list nothing more.
            if (!walk.foldersCapped)
                walk.passedOver.push_back({m_pattern, "it would list more than " +
                                                          std::to_string(m_maxFolders) +
                                                          " folders: the rest are not looked at"});
            walk.foldersCapped = true;
            break;
        }
        ++walk.foldersListed;
        // Recorded before the listing, so a folder that cannot be listed is still among the scan's
        // folders.
        walk.folders.insert(FolderPath(folder));
        int error = 0;
        const std::optional<std::vector<std::string>> names = ListFolder(FolderPath(folder), error);
        if (!names) {
            // Gone since it was found is no news; anything else is.
            if (error != ENOENT)
                walk.passedOver.push_back(
                    {FolderPath(folder),
                     std::string("cannot list the folder: ") + std::strerror(error)});
            continue;
        }
        for (const std::string& name : *names) {
            // FNM_PERIOD keeps `*` from matching hidden names such as ".old.log".
            if (fnmatch(component.text.c_str(), name.c_str(), FNM_PERIOD) != 0)
                continue;
            const std::string path = Join(folder, name);
            if (last)
                reached.push_back(path);
            else
                enter(path);
        }
    }
    walk.reached = std::move(reached);
}

void FilePattern::TakeCandidates(std::vector<std::string> candidates, Walk& walk,
                                 PatternScan& scan) {
    // The order decides which path a file goes by and which new files get the remaining room.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    // Exclusions are compared by device and inode, so an excluded file is recognised through a
    // hard link or another spelling of its path. One that does not exist now is left out of this
    // look.
    std::vector<std::pair<FileIdentity, const PassedOverPath*>> excluded;
    for (const PassedOverPath& exclusion : m_excluded)
        if (const std::optional<PathInfo> info = StatPath(exclusion.path))
            excluded.emplace_back(info->identity, &exclusion);
    // The regular files in path order, each once.
    std::vector<std::pair<FileKey, std::string>> regular;
    std::map<FileKey, std::string> firstPathOf;
    for (std::string& path : candidates) {
        struct statx status;
        // statx() can give the birth time, which stat() cannot. With no flags it follows symbolic
        // links, so a link is judged by its target.
        if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
            // Kept before lstat() can overwrite errno. On ENOENT, lstat() tells a link whose
            // target is missing from a path that has simply vanished, which is not reported.
            const int error = errno;
            struct stat link;
            if (error == ELOOP)
                walk.passedOver.push_back({path, kLoopReason});
            else if (error != ENOENT)
                walk.passedOver.push_back({path, CannotLookReason(error)});
            else if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                walk.passedOver.push_back({path, "a symbolic link to nothing"});
            continue;
        }
        if (!S_ISREG(status.stx_mode)) {
            walk.passedOver.push_back({path, NotRegularReason(status.stx_mode)});
            continue;
        }
        // The mask says whether the file system supplied a birth time; the field is not to be used
        // otherwise.
        const bool born = (status.stx_mask & STATX_BTIME) != 0;
        const FileKey key{{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino},
                          born ? int64_t(status.stx_btime.tv_sec) : 0,
                          born ? status.stx_btime.tv_nsec : 0};
        const auto exclusion =
            std::find_if(excluded.begin(), excluded.end(),
                         [&](const auto& entry) { return entry.first == key.identity; });
        if (exclusion != excluded.end()) {
            walk.passedOver.push_back({path, exclusion->second->reason});
            continue;
        }
        // emplace() keeps the earlier entry: if a.log and b.log are hard links to one file, a.log
        // is kept and b.log is passed over.
        const auto [first, isFirst] = firstPathOf.emplace(key, path);
        if (!isFirst) {
            walk.passedOver.push_back({path, "the same file as " + first->second});
            continue;
        }
        regular.emplace_back(key, std::move(path));
    }
    // Files followed before stay followed; new ones take the room that is left, in path order.
    std::map<FileKey, std::string> followed;
    // Known files go first so that a new one cannot push them out: with room for 2, b.log and
    // c.log known and a.log new, a.log is counted over the limit although it sorts first.
    for (const auto& [key, path] : regular)
        if (m_known.count(key) != 0)
            followed.emplace(key, path);
    for (const auto& [key, path] : regular) {
        if (followed.count(key) != 0)
            continue;
        if (followed.size() >= m_maxFiles) {
            ++scan.filesOverLimit;
            continue;
        }
        followed.emplace(key, path);
        scan.newFiles.push_back({path, key.identity});
    }
    // Replacing the whole map forgets files that no longer match and takes over the new paths of
    // renamed ones.
    m_known = std::move(followed);
}

PatternScan FilePattern::Scan() {
    Walk walk;
    // The empty start makes Join give relative paths for a relative pattern.
    walk.reached.push_back(m_absolute ? "/" : "");
    for (size_t i = 0; i < m_components.size() && !walk.reached.empty(); ++i)
        StepInto(m_components[i], i + 1 == m_components.size(), walk);
    // A pattern of no components ("/" or "") names the folder itself.
    if (m_components.empty())
        walk.reached = {FolderPath(walk.reached.front())};
    PatternScan scan;
    TakeCandidates(std::move(walk.reached), walk, scan);
    // m_known is ordered by file key, hence the sort by path below.
    for (const auto& [key, path] : m_known)
        scan.files.push_back({path, key.identity});
    const auto byPath = [](const auto& a, const auto& b) { return a.path < b.path; };
    std::sort(scan.files.begin(), scan.files.end(), byPath);
    scan.passedOver = std::move(walk.passedOver);
    std::stable_sort(scan.passedOver.begin(), scan.passedOver.end(), byPath);
    if (scan.filesOverLimit != 0)
        scan.limitMessage =
            "The pattern " + m_pattern + " matches more than " + std::to_string(m_maxFiles) +
            " files: " + std::to_string(scan.filesOverLimit) + " of them are not followed";
    scan.folders.assign(walk.folders.begin(), walk.folders.end());
    return scan;
}
