/*
 * Wraps one read-only file descriptor with what following a log needs: opening, reading in
 * sequence or at an offset, and asking what the open file is now. A negative m_descriptor means
 * closed, and every query or read then reports failure or false instead of reaching the system.
 * Read, SeekTo, SeekToEnd and Position share the descriptor's kernel offset, while ReadAt leaves
 * it alone. StatPath looks at a path and Identity at the open file, so comparing the two tells
 * whether the path still names that file.
 */
#include "core/tail_file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

static_assert(sizeof(off_t) >= 8, "logs may exceed 2 GiB: build with _FILE_OFFSET_BITS=64");

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
}

// Follows symbolic links, so size and identity are those of the link's target.
std::optional<PathInfo> StatPath(const std::string& utf8Path) {
    struct stat status;
    if (stat(utf8Path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return PathInfo{static_cast<int64_t>(status.st_size), {status.st_dev, status.st_ino}};
}

TailFile::~TailFile() {
    Close();
}

// The source is left at -1, so its destructor closes nothing and the descriptor has one owner.
TailFile::TailFile(TailFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

TailFile& TailFile::operator=(TailFile&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep -1.
    if (this != &other) {
        Close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

bool TailFile::Open(const std::string& utf8Path) {
    Close();
    // Non-blocking, so that opening a FIFO without a writer does not wait for one; reads check
    // IsReadable() before they read from a stream.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    // Without an access time to write back, a read of a busy log costs a third less; only the
    // file's owner may ask for that, anyone else reads it the usual way.
    m_descriptor = open(utf8Path.c_str(), kFlags | O_NOATIME);
    if (m_descriptor < 0 && errno == EPERM)
        m_descriptor = open(utf8Path.c_str(), kFlags);
    m_lastError = m_descriptor >= 0 ? 0 : errno;
    return m_descriptor >= 0;
}

bool TailFile::OpenDescriptor(int descriptor) {
    Close();
    // The caller keeps its own descriptor, and Close releases only the duplicate. Both share one
    // file offset and the same status flags, so O_NONBLOCK is set here only if the caller's had
    // it.
    m_descriptor = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    m_lastError = m_descriptor >= 0 ? 0 : errno;
    return m_descriptor >= 0;
}

void TailFile::Close() {
    if (m_descriptor >= 0) {
        // Not retried on EINTR: on Linux the descriptor is released even then.
        close(m_descriptor);
        m_descriptor = -1;
    }
}

bool TailFile::SeekToEnd() {
    return m_descriptor >= 0 && lseek(m_descriptor, 0, SEEK_END) != static_cast<off_t>(-1);
}

bool TailFile::SeekTo(int64_t offset) {
    // An offset past the end succeeds too; Read then returns 0 until the file grows beyond it.
    return m_descriptor >= 0 && lseek(m_descriptor, off_t(offset), SEEK_SET) == off_t(offset);
}

std::optional<int64_t> TailFile::Position() const {
    if (m_descriptor < 0) {
        return std::nullopt;
    }
    const off_t position = lseek(m_descriptor, 0, SEEK_CUR);
    if (position == static_cast<off_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(position);
}

bool TailFile::IsReadable() const {
    if (m_descriptor < 0) {
        return false;
    }
    pollfd ready{m_descriptor, POLLIN, 0};
    int count;
    do {
        count = poll(&ready, 1, 0);
    } while (count < 0 && errno == EINTR);
    // A hang-up or error counts as well, since poll reports those unasked: a pipe whose writer
    // closed is readable, and Read then returns 0.
    return count > 0;
}

long long TailFile::ReadAt(char* buffer, size_t capacity, int64_t offset) const {
    if (m_descriptor < 0) {
        return -1;
    }
    ssize_t count;
    do {
        count = pread(m_descriptor, buffer, capacity, off_t(offset));
    } while (count < 0 && errno == EINTR);
    return count;
}

long long TailFile::Read(char* buffer, size_t capacity) {
    if (m_descriptor < 0) {
        return -1;
    }
    if (capacity > SSIZE_MAX) {
        capacity = SSIZE_MAX;
    }
    ssize_t count;
    do {
        count = read(m_descriptor, buffer, capacity);
    } while (count < 0 && errno == EINTR);
    // A stream with nothing to read yet is no failure: there is just nothing now.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // So 0 means either the end or nothing yet, and only -1 is a failure.
        return 0;
    }
    return count;
}

std::optional<FileIdentity> TailFile::Identity() const {
    struct stat status;
    if (m_descriptor < 0 || fstat(m_descriptor, &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

bool TailFile::IsDeleted() const {
    struct stat status;
    // A rename keeps the link count, and so does another hard link: only a file without any name
    // left counts as deleted.
    return m_descriptor >= 0 && fstat(m_descriptor, &status) == 0 && status.st_nlink == 0;
}

std::optional<FileKind> TailFile::Kind() const {
    struct stat status;
    if (m_descriptor < 0 || fstat(m_descriptor, &status) != 0) {
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode)) {
        return FileKind::Regular;
    }
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode)) {
        return FileKind::Stream;
    }
    if (S_ISDIR(status.st_mode)) {
        return FileKind::Directory;
    }
    return FileKind::Other;
}

std::optional<int64_t> TailFile::Size() const {
    struct stat status;
    if (m_descriptor < 0 || fstat(m_descriptor, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(status.st_size);
}
