#include "core/private_folder.h"

#include "core/user_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSameFile(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The path without slashes at its end: with one there, a look at the path would follow a link to
// a folder.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

PrivateFolder::PrivateFolder(const std::string& folderPath)
    : m_path(WithoutTrailingSlashes(folderPath)) {
    const std::string& path = m_path;
    if (path.empty() || !CreateParentDirs(path) ||
        (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)) {
        Refuse(Problem::CannotCreate, path.empty() ? ENOENT : errno);
        return;
    }
    struct stat seen;
    if (lstat(path.c_str(), &seen) != 0) {
        Refuse(Problem::CannotOpen, errno);
        return;
    }
    if (!S_ISDIR(seen.st_mode)) {
        Refuse(Problem::NotAFolder);
        return;
    }
    if (seen.st_uid != geteuid()) {
        Refuse(Problem::OwnedByAnother);
        return;
    }
    if ((seen.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Refuse(Problem::WritableByOthers);
        return;
    }
    // O_NOFOLLOW and the identity check catch a folder swapped for another after the look above;
    // O_NONBLOCK keeps a FIFO swapped in from blocking the open.
    m_descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;
    if (m_descriptor < 0 || fstat(m_descriptor, &opened) != 0) {
        Refuse(Problem::CannotOpen, errno);
        return;
    }
    if (!IsSameFile(seen, opened))
        Refuse(Problem::NotAFolder);
}

PrivateFolder::~PrivateFolder() {
    if (m_descriptor >= 0)
        close(m_descriptor);
}

void PrivateFolder::Refuse(Problem problem, int error) {
    if (m_descriptor >= 0)
        close(m_descriptor);
    m_descriptor = -1;
    m_problem = problem;
    m_error = error;
}

bool PrivateFolder::ReplaceFile(const std::string& name, std::string_view bytes) const {
    if (!IsOpen()) {
        errno = EBADF;
        return false;
    }
    return ReplaceFileIn(m_descriptor, name, bytes, 0644);
}
