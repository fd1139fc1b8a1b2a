#include "core/log_follower.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

// Reading the clock costs a few percent of a line's delivery; every so many lines is enough.
constexpr int kLinesPerDeadlineCheck = 16;
// How many of the bytes last read are compared again on every poll: enough that a file emptied
// and written again with other lines is told apart from one that only grew.
constexpr size_t kLastBytesChecked = 64;
constexpr size_t kSpareBlocks = 4;
// How long delivery goes on between two looks at the file.
constexpr auto kDeliverySlice = std::chrono::milliseconds(2);

} // namespace

LogFollower::LogFollower(std::string utf8Path, size_t readAheadBytes)
    : m_path(std::move(utf8Path)), m_readAheadBytes(std::max(readAheadBytes, 2 * kBlockSize)) {}

bool LogFollower::OpenPath() {
    TailFile file;
    const bool opened =
        m_path == kStandardInput ? file.OpenDescriptor(STDIN_FILENO) : file.Open(m_path);
    if (!opened) {
        m_lastError = file.LastError();
        return false;
    }
    const std::optional<FileKind> kind = file.Kind();
    if (!kind || *kind == FileKind::Directory || *kind == FileKind::Other) {
        m_lastError = kind == FileKind::Directory ? EISDIR : ENODEV;
        return false;
    }
    m_file = std::move(file);
    // Standard input is read as it comes, also when it was redirected from a file.
    m_isStream = *kind == FileKind::Stream || m_path == kStandardInput;
    m_lastError = 0;
    m_readOffset = 0;
    m_lastBytes.clear();
    m_atEndOfStream = false;
    return true;
}

bool LogFollower::Start() {
    m_stopped = false;
    DropReadAhead();
    m_lastFileSize = -1;
    if (!OpenPath())
        return false;
    // Only the first open skips what the file already holds; a stream has nothing to skip.
    if (m_seekToEndOnFirstOpen && !m_isStream && m_file.SeekToEnd()) {
        m_readOffset = m_file.Position().value_or(0);
        // The bytes before the end, so that a rewrite is noticed from the first poll on.
        m_lastBytes = BytesBeforeReadOffset(
                          size_t(std::min<int64_t>(m_readOffset, int64_t(kLastBytesChecked))))
                          .value_or(std::string());
    }
    m_seekToEndOnFirstOpen = false;
    return true;
}

void LogFollower::Reload() {
    m_file.Close();
    m_rotatedFile.Close();
    // A line read only in part is read again whole.
    ForgetWhatWasRead();
    m_loading = true;
    m_stopped = false;
}

void LogFollower::Stop() {
    m_file.Close();
    m_rotatedFile.Close();
    ForgetWhatWasRead();
    m_loading = false;
    m_stopped = true;
}

void LogFollower::ForgetWhatWasRead() {
    // During a poll the lines being delivered point into the read-ahead: the poll drops it when
    // the line in hand is done.
    if (m_inPoll) {
        m_abandonPoll = true;
        return;
    }
    DropWhatWasRead();
}

PollResult LogFollower::Poll(Clock::time_point deadline, LineSink& sink) {
    PollResult result;
    result.loading = m_loading;
    const uint64_t cutBefore = CutLines();
    m_inPoll = true;
    // Delivery goes in short slices with a look at the file between them, so that a truncation
    // or a rotation that comes while a long backlog is delivered finds its bytes already read.
    for (;;) {
        m_deadline = deadline;
        const bool readToEnd = ReadRound(result, sink);
        m_deadline = std::min(deadline, Clock::now() + kDeliverySlice);
        const bool deliveredAll = Deliver(sink);
        if (m_abandonPoll)
            break;
        result.caughtUp = deliveredAll && readToEnd;
        if (result.caughtUp || Clock::now() >= deadline)
            break;
    }
    result.linesCut = CutLines() - cutBefore;
    m_inPoll = false;
    if (m_abandonPoll) {
        // Stopped or reloaded by a command that ran while a line was being delivered (from the
        // event loop of a box the script opened): what was left is dropped now.
        m_abandonPoll = false;
        DropWhatWasRead();
        result.caughtUp = !m_loading;
        return result;
    }
    if (result.caughtUp)
        m_loading = false;
    return result;
}

bool LogFollower::ReadRound(PollResult& result, LineSink& sink) {
    if (!m_file.IsOpen())
        TryToReopen(result, sink);
    else if (!m_isStream)
        CheckFile(result, sink);
    const size_t firstOfFile = m_readAhead.size();
    const bool readToEnd = m_file.IsOpen() ? ReadAhead(result, sink) : true;
    if (m_rotatedFile.IsOpen()) {
        // The writer wrote to the old file before it opened the new one: what the old file holds
        // now, read after the new one, came first, and is delivered first.
        const size_t firstOfRotated = m_readAhead.size();
        ReadRotatedFile(result, sink);
        std::rotate(m_readAhead.begin() + long(firstOfFile),
                    m_readAhead.begin() + long(firstOfRotated), m_readAhead.end());
    }
    return readToEnd;
}

void LogFollower::TryToReopen(PollResult& result, LineSink& sink) {
    if (m_isStream && m_path == kStandardInput)
        return; // closed for good
    const std::optional<PathInfo> path = StatPath(m_path);
    if (m_stopped) {
        // Stopped, the follower reads again only once the file shrinks.
        if (!path)
            return;
        const bool shrank = m_lastFileSize != -1 && path->size < m_lastFileSize;
        m_lastFileSize = path->size;
        if (!shrank || !OpenPath())
            return;
        m_stopped = false;
        m_seekToEndOnFirstOpen = false;
        RestartFile({FileRestart::Why::Truncated, 0}, result, sink);
        return;
    }
    // Missing, not readable yet, or a start that failed: every poll tries again.
    if (!OpenPath()) {
        result.openError = m_lastError;
        return;
    }
    m_seekToEndOnFirstOpen = false;
    if (path)
        m_lastFileSize = path->size;
    QueueRestart({FileRestart::Why::Reopened, 0}, sink);
}

void LogFollower::CheckFile(PollResult& result, LineSink& sink) {
    const std::optional<PathInfo> path = StatPath(m_path);
    // The name is gone for now (moved away, not created again yet): the open file is read on.
    if (!path)
        return;
    // Rotation by rename: the path names a new file while the writer may still have appended to
    // the old one, which is read to its end first so that none of its lines is lost. Until the
    // new file can be opened the old one is read on.
    const std::optional<FileIdentity> followed = m_file.Identity();
    if (followed && *followed != path->identity) {
        if (!ReadAhead(result, sink))
            return;
        TailFile previous = std::move(m_file);
        if (!OpenPath()) {
            m_file = std::move(previous);
            result.openError = m_lastError;
            return;
        }
        // A file rotated away earlier and still read on ends here.
        CloseRotatedFile();
        m_rotatedFile = std::move(previous);
        m_rotatedFileQuietSince = Clock::now();
        m_lastFileSize = path->size;
        QueueRestart({FileRestart::Why::Replaced, 0}, sink);
        result.reset = true;
        return;
    }
    // Sizes are compared whole: a log past 2 GiB is still the same log.
    const bool shrank =
        (m_lastFileSize != -1 && path->size < m_lastFileSize) || path->size < m_readOffset;
    const uint64_t unread =
        m_lastFileSize > m_readOffset ? uint64_t(m_lastFileSize - m_readOffset) : 0;
    if (shrank)
        RestartFile({FileRestart::Why::Truncated, unread}, result, sink);
    else if (BytesLastReadChanged())
        RestartFile({FileRestart::Why::Rewritten, unread}, result, sink);
    m_lastFileSize = path->size;
}

bool LogFollower::BytesLastReadChanged() {
    return !m_lastBytes.empty() && BytesBeforeReadOffset(m_lastBytes.size()) != m_lastBytes;
}

std::optional<std::string> LogFollower::BytesBeforeReadOffset(size_t length) const {
    char bytes[kLastBytesChecked];
    if (length > sizeof bytes ||
        m_file.ReadAt(bytes, length, m_readOffset - int64_t(length)) != (long long)length)
        return std::nullopt;
    return std::string(bytes, length);
}

void LogFollower::RestartFile(const FileRestart& restart, PollResult& result, LineSink& sink) {
    m_file.SeekTo(0);
    m_readOffset = 0;
    m_lastBytes.clear();
    QueueRestart(restart, sink);
    result.reset = true;
}

void LogFollower::QueueRestart(const FileRestart& restart, LineSink& sink) {
    m_readAhead.push_back(Chunk{nullptr, 0, 0, restart});
    sink.OnRestartFound(restart);
}

bool LogFollower::ReadAhead(PollResult& result, LineSink& sink) {
    return ReadInto(m_file, false, result, sink);
}

void LogFollower::ReadRotatedFile(PollResult& result, LineSink& sink) {
    const size_t before = m_bufferedBytes;
    ReadInto(m_rotatedFile, true, result, sink);
    const auto now = Clock::now();
    if (m_bufferedBytes != before)
        m_rotatedFileQuietSince = now;
    else if (now - m_rotatedFileQuietSince >= kRotatedFileGrace)
        CloseRotatedFile();
}

void LogFollower::CloseRotatedFile() {
    if (!m_rotatedFile.IsOpen())
        return;
    m_rotatedFile.Close();
    Chunk end;
    end.fromRotatedFile = true;
    m_readAhead.push_back(std::move(end));
}

bool LogFollower::ReadInto(TailFile& file, bool rotatedFile, PollResult& result, LineSink& sink) {
    size_t streamBudget = kStreamBytesPerPoll;
    for (;;) {
        if (Clock::now() >= m_deadline)
            return false;
        if (m_bufferedBytes + kBlockSize > m_readAheadBytes)
            return false;
        if (m_isStream && (streamBudget == 0 || !file.IsReadable()))
            return true;
        // A file is read a block at a time; a stream, which gives what it has (a pipe at most
        // 64 KiB), fills its last block first.
        if (!m_isStream || m_readAhead.empty() || !m_readAhead.back().bytes ||
            m_readAhead.back().size == kBlockSize) {
            m_readAhead.push_back(Chunk{TakeBlock(), 0, 0, {}, rotatedFile});
        }
        Chunk& chunk = m_readAhead.back();
        const size_t room =
            m_isStream ? std::min(kBlockSize - chunk.size, streamBudget) : kBlockSize - chunk.size;
        if (!rotatedFile)
            result.readAttempted = true;
        const long long count = file.Read(chunk.bytes.get() + chunk.size, room);
        if (count <= 0 && chunk.size == 0) {
            // Nothing came: the block goes back for the next read.
            ReturnBlock(std::move(chunk.bytes));
            m_readAhead.pop_back();
        }
        if (count < 0)
            return true;
        if (count > 0) {
            if (!rotatedFile) {
                RememberLastBytes(m_readAhead.back().bytes.get() + m_readAhead.back().size,
                                  size_t(count));
                m_readOffset += count;
            }
            m_readAhead.back().size += size_t(count);
            m_bufferedBytes += size_t(count);
        }
        // What a poll tells of its reads is about the followed file; late writes to the file
        // rotated away are just read.
        if (rotatedFile) {
            if (size_t(count) != room)
                return true;
            continue;
        }
        // A later look at the file within the same poll that finds nothing new is no read to
        // tell of: the size shown stays that of the last block that brought bytes.
        if (count == 0 && result.blocksRead > 0 && !m_isStream)
            return true;
        if (m_loading)
            ++m_blockCounter;
        ++result.blocksRead;
        result.lastBlockBytes = size_t(count);
        result.lastBlockWasShort = size_t(count) != kBlockSize;
        sink.OnBlockRead(result);
        if (m_isStream) {
            if (count == 0) {
                result.endOfStream = !m_atEndOfStream;
                m_atEndOfStream = true;
                return true;
            }
            m_atEndOfStream = false;
            streamBudget -= size_t(count);
            continue;
        }
        if (size_t(count) != room)
            return true;
    }
}

bool LogFollower::Deliver(LineSink& sink) {
    while (!m_readAhead.empty()) {
        Chunk& chunk = m_readAhead.front();
        if (!chunk.bytes && chunk.fromRotatedFile) {
            // The file rotated away was quiet long enough: its partial line is all there is.
            m_readAhead.pop_front();
            FlushPartialLine(m_rotatedPendingLine, sink);
            if (m_abandonPoll)
                return false;
            continue;
        }
        if (!chunk.bytes) {
            const FileRestart restart = chunk.restart;
            m_readAhead.pop_front();
            if (restart.why == FileRestart::Why::Replaced) {
                // The old file may still be written to: its partial line waits for the rest.
                FlushPartialLine(m_rotatedPendingLine, sink);
                std::swap(m_pendingLine, m_rotatedPendingLine);
            } else {
                FlushPartialLine(m_pendingLine, sink);
            }
            sink.OnRestart(restart);
            if (m_abandonPoll)
                return false;
            continue;
        }
        LineAssembler& assembler = chunk.fromRotatedFile ? m_rotatedPendingLine : m_pendingLine;
        const size_t taken = DeliverUntilDeadline(chunk.bytes.get() + chunk.delivered,
                                                  chunk.size - chunk.delivered, assembler, sink);
        chunk.delivered += taken;
        m_bufferedBytes -= taken;
        if (m_abandonPoll || chunk.delivered < chunk.size)
            return false;
        // A stream's last block stays for the reads that fill it.
        if (m_isStream && m_readAhead.size() == 1 && chunk.size < kBlockSize)
            return true;
        ReturnBlock(std::move(chunk.bytes));
        m_readAhead.pop_front();
    }
    return true;
}

size_t LogFollower::DeliverUntilDeadline(const char* bytes, size_t length, LineAssembler& assembler,
                                         LineSink& sink) {
    int untilCheck = kLinesPerDeadlineCheck;
    return assembler.FeedWhile(bytes, length, [&](std::string_view line) {
        sink.OnLine(line);
        if (m_abandonPoll)
            return false;
        if (--untilCheck > 0)
            return true;
        untilCheck = kLinesPerDeadlineCheck;
        return Clock::now() < m_deadline;
    });
}

void LogFollower::FlushPartialLine(LineAssembler& assembler, LineSink& sink) {
    if (assembler.Pending().empty())
        return;
    // The old content's last line had no line feed: it is delivered as it was, never joined to
    // the first line of the new content.
    const std::string line = ToValidUtf8(assembler.Pending());
    assembler.Reset();
    sink.OnLine(line);
}

void LogFollower::DropReadAhead() {
    for (Chunk& chunk : m_readAhead)
        ReturnBlock(std::move(chunk.bytes));
    m_readAhead.clear();
    m_bufferedBytes = 0;
}

void LogFollower::DropWhatWasRead() {
    DropReadAhead();
    m_pendingLine.Reset();
    m_rotatedPendingLine.Reset();
}

void LogFollower::ReturnBlock(std::unique_ptr<char[]> block) {
    if (block && m_spareBlocks.size() < kSpareBlocks)
        m_spareBlocks.push_back(std::move(block));
}

std::unique_ptr<char[]> LogFollower::TakeBlock() {
    if (m_spareBlocks.empty())
        return std::unique_ptr<char[]>(new char[kBlockSize]);
    std::unique_ptr<char[]> block = std::move(m_spareBlocks.back());
    m_spareBlocks.pop_back();
    return block;
}

void LogFollower::RememberLastBytes(const char* bytes, size_t length) {
    if (length >= kLastBytesChecked) {
        m_lastBytes.assign(bytes + length - kLastBytesChecked, kLastBytesChecked);
        return;
    }
    m_lastBytes.append(bytes, length);
    if (m_lastBytes.size() > kLastBytesChecked)
        m_lastBytes.erase(0, m_lastBytes.size() - kLastBytesChecked);
}
