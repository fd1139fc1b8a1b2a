#include "core/log_follower.h"

#include <utility>

namespace {

// Reading the clock costs a few percent of a line's delivery; every so many lines is enough.
constexpr int kLinesPerDeadlineCheck = 16;

} // namespace

LogFollower::LogFollower(std::string utf8Path)
    : m_path(std::move(utf8Path)), m_buffer(new char[kBlockSize]) {}

bool LogFollower::Start() {
    // A reload reads the file again from its start.
    m_undeliveredBytes.clear();
    m_lastFileSize = -1;
    if (!m_file.Open(m_path))
        return false;
    // Only the first open skips what the file already holds.
    if (m_seekToEndOnFirstOpen) {
        // A file that cannot seek (a pipe) is read from where it stands.
        m_file.SeekToEnd();
        m_seekToEndOnFirstOpen = false;
    }
    return true;
}

void LogFollower::Reload() {
    m_file.Close();
    // A line read only in part is read again whole.
    m_pendingLine.Reset();
    m_loading = true;
}

void LogFollower::Stop() {
    m_file.Close();
}

PollResult LogFollower::Poll(Clock::time_point deadline, LineSink& sink) {
    m_deadline = deadline;
    PollResult result;
    result.loading = m_loading;
    CheckTruncation(result, sink);
    result.caughtUp = ReadToEnd(result, sink);
    if (result.caughtUp)
        m_loading = false;
    return result;
}

void LogFollower::CheckTruncation(PollResult& result, LineSink& sink) {
    const std::optional<PathInfo> path = StatPath(m_path);
    if (!path)
        return;
    // Sizes are compared whole: a log past 2 GiB is still the same log.
    const bool shrank = m_lastFileSize != -1 && path->size < m_lastFileSize;
    // Rotation by rename: the path names a new file while the writer may still have appended to
    // the old one, which is read to its end first so that none of its lines is lost.
    const std::optional<FileIdentity> followed = m_file.Identity();
    const bool replaced = followed && *followed != path->identity;
    // A poll out of time leaves the rotation to a later one, which reads on in the old file.
    if (replaced && !ReadToEnd(result, sink))
        return;
    if (shrank || replaced) {
        result.reset = true;
        // A failed open leaves no file open; reads then fail until a later open succeeds.
        m_file.Open(m_path);
    }
    m_lastFileSize = path->size;
}

bool LogFollower::ReadToEnd(PollResult& result, LineSink& sink) {
    if (!m_undeliveredBytes.empty()) {
        const std::string rest = std::move(m_undeliveredBytes);
        m_undeliveredBytes.clear();
        const size_t taken = DeliverUntilDeadline(rest.data(), rest.size(), sink);
        if (taken < rest.size()) {
            m_undeliveredBytes.assign(rest, taken);
            return false;
        }
    }
    char* const buffer = m_buffer.get();
    long long count;
    do {
        if (Clock::now() >= m_deadline)
            return false;
        result.readAttempted = true;
        count = m_file.Read(buffer, kBlockSize);
        if (count < 0)
            return true;
        if (m_loading)
            ++m_blockCounter;
        ++result.blocksRead;
        result.lastBlockBytes = size_t(count);
        result.lastBlockWasShort = size_t(count) != kBlockSize;
        sink.OnBlockRead(result);
        const size_t taken = DeliverUntilDeadline(buffer, size_t(count), sink);
        if (taken < size_t(count)) {
            m_undeliveredBytes.assign(buffer + taken, size_t(count) - taken);
            return false;
        }
    } while (size_t(count) == kBlockSize);
    return true;
}

size_t LogFollower::DeliverUntilDeadline(const char* bytes, size_t length, LineSink& sink) {
    int untilCheck = kLinesPerDeadlineCheck;
    return m_pendingLine.FeedWhile(bytes, length, [&](std::string_view line) {
        sink.OnLine(line);
        if (--untilCheck > 0)
            return true;
        untilCheck = kLinesPerDeadlineCheck;
        return Clock::now() < m_deadline;
    });
}
