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

// What an open descriptor refers to, as far as following it goes: a regular file can be read
// again, checked for truncation and replaced; a stream (a pipe, a FIFO, a terminal, a character
// device) is read once, as it comes.
enum class FileKind { Regular, Stream, Directory, Other };

// The followed file: at most one open read-only descriptor, closed on destruction. Movable, not
// copyable. Not thread-safe. Opens never block: a FIFO without a writer opens at once.
class TailFile {
public:
    TailFile() = default;
    ~TailFile();
    TailFile(TailFile&& other) noexcept;
    TailFile& operator=(TailFile&& other) noexcept;
    TailFile(const TailFile&) = delete;
    TailFile& operator=(const TailFile&) = delete;

    // Closes any earlier descriptor first. False when the file cannot be opened for reading;
    // LastError() then gives the system's reason (an errno value).
    bool Open(const std::string& utf8Path);
    // Takes a copy of a descriptor the process already has (standard input).
    bool OpenDescriptor(int descriptor);
    bool IsOpen() const { return m_descriptor >= 0; }
    void Close();
    int LastError() const { return m_lastError; }

    // Moves to the end of the file; false when no file is open or the seek fails.
    bool SeekToEnd();
    bool SeekTo(int64_t offset);
    // The read position; nullopt when no file is open or it cannot seek.
    std::optional<int64_t> Position() const;
    // True when a read would not wait: data, end of file or an error is there.
    bool IsReadable() const;

    // Reads up to `capacity` bytes at the current position. Returns the number of bytes read (0 at
    // end of file), or -1 when no file is open or the read fails.
    long long Read(char* buffer, size_t capacity);

    // Reads up to `capacity` bytes at `offset`, leaving the read position alone; -1 on failure.
    long long ReadAt(char* buffer, size_t capacity, int64_t offset) const;

    std::optional<FileIdentity> Identity() const;
    // True when no name links to the open file any more: it was deleted (a file renamed away
    // still has its new name).
    bool IsDeleted() const;
    std::optional<int64_t> Size() const;
    std::optional<FileKind> Kind() const;

private:
    int m_descriptor = -1;
    int m_lastError = 0;
};
