#include "core/tail_file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

static_assert(sizeof(off_t) >= 8, "logs may exceed 2 GiB: build with _FILE_OFFSET_BITS=64");

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
}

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

TailFile::TailFile(TailFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

TailFile& TailFile::operator=(TailFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

bool TailFile::Open(const std::string& utf8Path) {
    Close();
    m_descriptor = open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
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
    return count;
}

std::optional<FileIdentity> TailFile::Identity() const {
    struct stat status;
    if (m_descriptor < 0 || fstat(m_descriptor, &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<int64_t> TailFile::Size() const {
    struct stat status;
    if (m_descriptor < 0 || fstat(m_descriptor, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(status.st_size);
}
