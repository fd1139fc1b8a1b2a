#include "core/user_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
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

bool IsDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string CurrentDir() {
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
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

// The new content is complete on disk before rename() makes it visible under the real name.
bool FillTemporaryFile(int descriptor, std::string_view bytes) {
    return WriteAll(descriptor, bytes) && fchmod(descriptor, 0644) == 0 && fsync(descriptor) == 0;
}

std::string SearchPath() {
    const char* path = std::getenv("PATH");
    if (path) {
        return path;
    }
    size_t length = confstr(_CS_PATH, nullptr, 0);
    if (length == 0) {
        return "/bin:/usr/bin";
    }
    std::string defaultPath(length, '\0');
    confstr(_CS_PATH, defaultPath.data(), length);
    defaultPath.resize(length - 1);
    return defaultPath;
}

bool IsExecutableFile(const std::string& path) {
    struct stat status;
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

bool EnsurePrivateDir(const std::string& dir) {
    if (dir.empty()) {
        return false;
    }
    // Each prefix ending before a '/', then the whole path, like mkdir -p.
    for (size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        std::string parent = dir.substr(0, slash);
        if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return IsDirectory(dir);
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        return false;
    }
    std::string temporary = JoinPath(folder, "." + name + ".XXXXXX");
    // mkostemp creates the file with O_EXCL and mode 0600, so nothing planted there is reused.
    int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    bool filled = FillTemporaryFile(descriptor, bytes);
    bool closed = close(descriptor) == 0;
    if (filled && closed && rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    unlink(temporary.c_str());
    return false;
}

std::string FindExecutableOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) {
        return "";
    }
    std::string searchPath = SearchPath();
    size_t start = 0;
    while (true) {
        size_t colon = searchPath.find(':', start);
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
        start = colon + 1;
    }
}
