/*
 * Locates the user's cache folder and executables, makes parent folders, and reads and replaces
 * whole files with POSIX calls. Saving goes from SaveFileReplacing, which resolves links and picks
 * the permission bits, to ReplaceFileIn, which fills a temporary file in the same folder and
 * renames it over the target. An executable is found by splitting the search path and testing one
 * absolute candidate after another. Nothing is kept between calls, so the environment and the
 * current folder are read afresh each time.
 */
#include "core/user_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// An empty folder gives `name` alone rather than "/name", which would point at the root.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    // A std::string must not be built from a null pointer, so an unset variable reads the same as
    // an empty one.
    return value ? value : "";
}

std::string HomeDir() {
    std::string home = EnvironmentValue("HOME");
    if (!home.empty()) {
        return home;
    }
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

std::string CurrentDir() {
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "";
        }
        // ERANGE means the path did not fit, so the buffer grows from 256 to 512, 1024 and so on;
        // other errors end the search.
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        // write() may take fewer bytes than offered, so the loop goes on with the rest. On EINTR
        // nothing was written and the same bytes are offered again.
        ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string SearchPath() {
    const char* path = std::getenv("PATH");
    // A PATH that is set but empty is returned as it is and later counts as one empty entry; only
    // an unset one falls through to the system default.
    if (path) {
        return path;
    }
    size_t length = confstr(_CS_PATH, nullptr, 0);
    if (length == 0) {
        return "/bin:/usr/bin";
    }
    std::string defaultPath(length, '\0');
    confstr(_CS_PATH, defaultPath.data(), length);
    // The length confstr() gives includes the terminating NUL, which must not become part of the
    // last folder's name.
    defaultPath.resize(length - 1);
    return defaultPath;
}

bool IsExecutableFile(const std::string& path) {
    struct stat status;
    // Folders usually carry execute bits too, hence the test for a regular file. AT_EACCESS checks
    // the effective user and group, as running the file does.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string MakeAbsolute(const std::string& folder) {
    if (!folder.empty() && folder.front() == '/') {
        return folder;
    }
    std::string current = CurrentDir();
    if (current.empty()) {
        return "";
    }
    return folder.empty() ? current : JoinPath(current, folder);
}

// Creates a file of a new name in `folder`, exclusively and readable by the owner alone, and gives
// its descriptor (-1 with errno set on failure) and name.
int CreateTemporaryFile(int folder, std::string& name) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    // The array's size of 63 counts its terminating NUL, so the last letter is at index 61.
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".logmon-";
        for (int i = 0; i < 10; ++i)
            name += kLetters[letter(random)];
        const int descriptor = openat(folder, name.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try. After 100 of those, errno is still
        // EEXIST for the caller.
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

bool IsUnreservedInUrl(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

} // namespace

std::string UserCacheDir() {
    std::string cacheHome = EnvironmentValue("XDG_CACHE_HOME");
    if (!cacheHome.empty() && cacheHome.front() == '/') {
        return JoinPath(cacheHome, "logmon");
    }
    std::string home = HomeDir();
    if (home.empty()) {
        return "";
    }
    return JoinPath(JoinPath(home, ".cache"), "logmon");
}

// The search for '/' starts at index 1 so that the root is not made itself: "/a/b/c" makes "/a"
// and "/a/b".
bool CreateParentDirs(const std::string& path) {
    // Each prefix ending before a '/', like mkdir -p.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat status;
        // mkdir() reports EEXIST for a plain file as well, so what stands there is checked. stat()
        // follows links, so a link to a folder passes.
        if (stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

FileRead ReadWholeFile(const std::string& path) {
    FileRead read;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        read.error = errno;
        read.status = errno == ENOENT ? FileRead::Status::Missing : FileRead::Status::Failed;
        return read;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            read.error = errno;
            break;
        }
        // End of file is the one way to Status::Read; leaving the loop on an error keeps the
        // initial Failed, and the bytes gathered so far are dropped below.
        if (count == 0) {
            read.status = FileRead::Status::Read;
            break;
        }
        read.bytes.append(buffer, size_t(count));
    }
    close(descriptor);
    if (read.status != FileRead::Status::Read)
        read.bytes.clear();
    return read;
}

bool ReplaceFileIn(int folder, const std::string& name, std::string_view bytes, mode_t mode) {
    if (name.empty() || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    std::string temporary;
    // The file stays at 0600 while it is filled. fchmod() then sets `mode` exactly, whereas a mode
    // given to openat() would be narrowed by the umask.
    const int descriptor = CreateTemporaryFile(folder, temporary);
    if (descriptor < 0)
        return false;
    // The new content is complete on disk before the rename makes it visible under the real name.
    const bool filled =
        WriteAll(descriptor, bytes) && fchmod(descriptor, mode) == 0 && fsync(descriptor) == 0;
    // A successful call leaves errno as it was, so it keeps telling the first failure.
    const bool closed = close(descriptor) == 0;
    const bool replaced =
        filled && closed && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
    if (!replaced) {
        // unlinkat() may overwrite errno, which still has to tell why the replacement failed.
        const int error = errno;
        unlinkat(folder, temporary.c_str(), 0);
        errno = error;
    }
    return replaced;
}

bool SaveFileReplacing(const std::string& path, std::string_view bytes) {
    std::string target = path;
    // realpath() allocates its result, which is freed here. It fails when nothing exists at the
    // path yet, and the path is then used as given.
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    mode_t mode = 0644;
    struct stat status;
    if (stat(target.c_str(), &status) == 0)
        mode = status.st_mode & 0777;
    const size_t slash = target.rfind('/');
    // The slash stays with the folder, so "/name" opens "/" and not an empty path.
    const std::string folderPath = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool saved = ReplaceFileIn(folder, name, bytes, mode);
    const int error = errno;
    close(folder);
    errno = error;
    return saved;
}

std::string FileUrl(const std::string& absolutePath) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char byte : absolutePath) {
        // A plain char may be negative, which would index outside the digits. As unsigned, 0xE9
        // splits into 14 and 9 and gives "%E9".
        const auto value = static_cast<unsigned char>(byte);
        if (IsUnreservedInUrl(value) || value == '/') {
            url += byte;
        } else {
            url += '%';
            url += kHexDigits[value >> 4];
            url += kHexDigits[value & 0xF];
        }
    }
    return url;
}

std::string FindExecutableOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) {
        return "";
    }
    std::string searchPath = SearchPath();
    size_t start = 0;
    while (true) {
        size_t colon = searchPath.find(':', start);
        // Without a further colon the count is larger than what is left, and substr() stops at the
        // end of the string.
        std::string folder = searchPath.substr(start, colon - start);
        std::string absoluteFolder = MakeAbsolute(folder);
        if (!absoluteFolder.empty()) {
            std::string candidate = JoinPath(absoluteFolder, name);
            if (IsExecutableFile(candidate)) {
                return candidate;
            }
        }
        if (colon == std::string::npos) {
            return "";
        }
        // After a trailing colon `start` equals the size, which substr() allows: it yields one
        // last empty entry, the current folder.
        start = colon + 1;
    }
}
