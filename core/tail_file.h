#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

// Which file a path or descriptor refers to; a rotated log keeps its identity under its new name.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

struct PathInfo {
    int64_t size;
    FileIdentity identity;
};

// stat() of the file at the path (links followed); nullopt when it fails.
std::optional<PathInfo> StatPath(const std::string& utf8Path);

// The followed file: at most one open read-only descriptor, closed on destruction. Movable, not
// copyable. Not thread-safe.
class TailFile {
public:
    TailFile() = default;
    ~TailFile();
    TailFile(TailFile&& other) noexcept;
    TailFile& operator=(TailFile&& other) noexcept;
    TailFile(const TailFile&) = delete;
    TailFile& operator=(const TailFile&) = delete;

    // Closes any earlier descriptor first. False when the file cannot be opened for reading.
    bool Open(const std::string& utf8Path);
    bool IsOpen() const { return m_descriptor >= 0; }
    void Close();

    // Moves to the end of the file; false when no file is open or the seek fails.
    bool SeekToEnd();

    // Reads up to `capacity` bytes at the current position. Returns the number of bytes read (0 at
    // end of file), or -1 when no file is open or the read fails.
    long long Read(char* buffer, size_t capacity);

    std::optional<FileIdentity> Identity() const;
    std::optional<int64_t> Size() const;

private:
    int m_descriptor = -1;
};
