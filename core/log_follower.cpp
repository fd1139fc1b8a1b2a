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
// A read shorter than a block's this part keeps a copy of just what it read and gives its block
// back: a slow script behind a steady writer would otherwise hold a whole block for every few
// lines.
constexpr size_t kShortReadPart = 4;
// How long delivery goes on between two looks at the file.
constexpr auto kDeliverySlice = std::chrono::milliseconds(2);
// How long a read for a change notification may hold the file: the poller waits for it.
constexpr auto kNotifiedReadSlice = std::chrono::milliseconds(2);

} // namespace

LogFollower::LogFollower(std::string utf8Path, StartPosition start, size_t readAheadBytes,
                         size_t blockSize)
    : m_path(std::move(utf8Path)), m_blockSize(std::max<size_t>(blockSize, 4096)),
      m_readAheadBytes(std::max(readAheadBytes, 2 * m_blockSize)),
      m_seekToEndOnFirstOpen(start == StartPosition::FileEnd) {}

bool LogFollower::IsOpen() const {
    const Lock lock(m_readMutex);
    return m_file.IsOpen();
}

bool LogFollower::IsStream() const {
    const Lock lock(m_readMutex);
    return m_isStream;
}

int64_t LogFollower::LastFileSize() const {
    const Lock lock(m_readMutex);
    return m_lastFileSize;
}

int LogFollower::LastError() const {
    const Lock lock(m_readMutex);
    return m_lastError;
}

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
    m_deleted = false;
    m_nulRun = 0;
    return true;
}

bool LogFollower::Start() {
    m_deliveredLines = 0;
    m_deliveredBytes = 0;
    const Lock lock(m_readMutex);
    m_stopped = false;
    DropChunks(m_incoming);
    m_report = ReadReport();
    DropChunks(m_readAhead);
    m_lastFileSize = -1;
    if (!OpenPath())
        return false;
    // Only the first open skips what the file already holds; a stream has nothing to skip.
    if (m_seekToEndOnFirstOpen && !m_isStream && m_file.SeekToEnd()) {
        m_readOffset = m_file.Position().value_or(0);
        // The bytes before the end, so that a rewrite is noticed from the first poll on.
        m_lastBytes =
            BytesBefore(m_readOffset,
                        size_t(std::min<int64_t>(m_readOffset, int64_t(kLastBytesChecked))))
                .value_or(std::string());
    }
    m_seekToEndOnFirstOpen = false;
    return true;
}

void LogFollower::Reload() {
    {
        const Lock lock(m_readMutex);
        CloseFiles();
    }
    // A line read only in part is read again whole.
    ForgetWhatWasRead();
    m_loading = true;
    m_readsForLoad.store(true, std::memory_order_relaxed);
}

void LogFollower::Follow(std::string path) {
    {
        const Lock lock(m_readMutex);
        m_path = std::move(path);
        // A file opened for the first time is read whole, as after a reload.
        m_seekToEndOnFirstOpen = false;
        m_isStream = false;
        m_lastFileSize = -1;
    }
    Reload();
}

void LogFollower::Stop() {
    {
        const Lock lock(m_readMutex);
        CloseFiles();
        m_stopped = true;
    }
    ForgetWhatWasRead();
    m_loading = false;
    m_readsForLoad.store(false, std::memory_order_relaxed);
}

void LogFollower::CloseFiles() {
    m_file.Close();
    m_rotatedFile.Close();
    m_stopped = false;
    m_deleted = false;
    // What was read and not taken yet is no longer wanted; nothing reads again before a Start
    // or a poll.
    DropChunks(m_incoming);
    m_report = ReadReport();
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
    return Poll(deadline, sink, SIZE_MAX);
}

PollResult LogFollower::Poll(Clock::time_point deadline, LineSink& sink, size_t byteBudget) {
    const uint64_t budget = std::max<size_t>(byteBudget, 1);
    m_deliveryEnd =
        budget >= UINT64_MAX - m_deliveredBytes ? UINT64_MAX : m_deliveredBytes + budget;
    PollResult result;
    result.loading = m_loading;
    const uint64_t cutBefore = CutLines();
    m_inPoll = true;
    // Delivery goes in short slices with a look at the file between them, so that a truncation
    // or a rotation that comes while a long backlog is delivered finds its bytes already read.
    // A poll that goes on with what the last one read ahead, moments after its look at the file,
    // delivers that first: a merge of several files takes a little of each file at a time.
    bool lookAtFile = m_readAhead.empty() || Clock::now() - m_lastRound >= kDeliverySlice;
    for (;; lookAtFile = true) {
        bool readToEnd = false;
        if (lookAtFile) {
            const Lock lock(m_readMutex);
            readToEnd = ReadRound(deadline, Reader::Poll);
            m_lastRound = Clock::now();
        }
        TakeWhatWasRead(result, sink);
        if (m_abandonPoll)
            break;
        m_deliveryDeadline = std::min(deadline, Clock::now() + kDeliverySlice);
        const bool deliveredAll = Deliver(sink);
        if (m_abandonPoll)
            break;
        result.caughtUp = deliveredAll && readToEnd;
        if (result.caughtUp || BudgetSpent() || Clock::now() >= deadline)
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
    if (result.caughtUp && m_loading) {
        m_loading = false;
        m_readsForLoad.store(false, std::memory_order_relaxed);
    }
    return result;
}

bool LogFollower::ReadAheadNow() {
    const Lock lock(m_readMutex);
    // A file not open is the poller's to try again; a stream is read by polls alone. While a
    // writer appends, a read that brings more of the same content is all a notice needs: the
    // looks at the file's name and size come when a read finds nothing (a truncation leaves
    // nothing beyond the read position), and at every poll. A notice comes for every few writes
    // of a fast writer, and the fewer system calls it takes, the nearer to the file's end its
    // reads stay: what a copy-truncate destroys is what was not read yet.
    if (m_file.IsOpen() && !m_isStream) {
        const Clock::time_point deadline = Clock::now() + kNotifiedReadSlice;
        if (!ReadBeforeChecking(deadline))
            ReadRound(deadline, Reader::Other);
    }
    const bool somethingCame = !m_file.IsOpen() || !m_incoming.empty() || m_report.openError != 0;
    if (!somethingCame || m_pollerWoken)
        return false;
    m_pollerWoken = true;
    return true;
}

bool LogFollower::ReadBeforeChecking(Clock::time_point deadline) {
    // At the start of a file there is nothing to check what is read against; with a file
    // rotated away still read, the round puts its late lines in front of the new file's.
    if (m_lastBytes.empty() || m_rotatedFile.IsOpen())
        return false;
    const std::string continued = m_lastBytes;
    const int64_t continuedAt = m_readOffset;
    const size_t firstRead = m_incoming.size();
    const bool readToEnd = ReadAhead(deadline);
    if (m_incoming.size() == firstRead)
        return false;
    // Still there, the bytes this read continued tell that it read the same content; gone (the
    // file is shorter now), they tell that it was truncated after this read, which the check
    // of the round finds. Changed, the file was written again, and (a look comes within
    // microseconds of every change) before this read: what it read is a piece of the new
    // content, dropped here and read with the rest of it from its start when the round finds
    // the rewrite.
    switch (CompareBytesBefore(continuedAt, continued)) {
    case LastBytes::Unchanged:
        return readToEnd;
    case LastBytes::Gone:
        return false;
    case LastBytes::Changed:
        break;
    }
    DropChunksFrom(m_incoming, firstRead);
    m_readOffset = continuedAt;
    m_lastBytes = continued;
    return false;
}

bool LogFollower::ReadRound(Clock::time_point deadline, Reader reader) {
    if (!m_file.IsOpen())
        TryToReopen();
    else if (!m_isStream)
        CheckFile(deadline);
    const size_t firstOfFile = m_incoming.size();
    const bool leftToOthers = reader == Reader::Poll && !m_isStream &&
                              m_readsForLoad.load(std::memory_order_relaxed) &&
                              BufferedBytes() >= 2 * m_blockSize;
    const bool readToEnd = !m_file.IsOpen() || (!leftToOthers && ReadAhead(deadline));
    if (m_rotatedFile.IsOpen()) {
        // The writer wrote to the old file before it opened the new one: what the old file holds
        // now, read after the new one, came first, and is delivered first.
        const size_t firstOfRotated = m_incoming.size();
        ReadRotatedFile(deadline);
        std::rotate(m_incoming.begin() + long(firstOfFile),
                    m_incoming.begin() + long(firstOfRotated), m_incoming.end());
    }
    return readToEnd;
}

void LogFollower::TryToReopen() {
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
        RestartFile({FileRestart::Why::Truncated, 0});
        return;
    }
    // Missing, not readable yet, or a start that failed: every poll tries again. A deleted
    // file's path is expected to be missing for a while: that was told once.
    if (!OpenPath()) {
        if (!m_deleted || m_lastError != ENOENT)
            m_report.openError = m_lastError;
        return;
    }
    m_seekToEndOnFirstOpen = false;
    if (path)
        m_lastFileSize = path->size;
    QueueRestart({FileRestart::Why::Reopened, 0});
}

void LogFollower::CheckFile(Clock::time_point deadline) {
    const std::optional<PathInfo> path = StatPath(m_path);
    if (!path) {
        CheckDeleted(deadline);
        return;
    }
    // Rotation by rename: the path names a new file while the writer may still have appended to
    // the old one, which is read to its end first so that none of its lines is lost. Until the
    // new file can be opened the old one is read on.
    const std::optional<FileIdentity> followed = m_file.Identity();
    if (followed && *followed != path->identity) {
        if (!ReadAhead(deadline))
            return;
        TailFile previous = std::move(m_file);
        if (!OpenPath()) {
            m_file = std::move(previous);
            m_report.openError = m_lastError;
            return;
        }
        // A file rotated away earlier and still read on ends here.
        CloseRotatedFile();
        m_rotatedFile = std::move(previous);
        m_rotatedFileQuietSince = Clock::now();
        m_lastFileSize = path->size;
        QueueRestart({FileRestart::Why::Replaced, 0});
        return;
    }
    const int64_t previousSize = m_lastFileSize;
    // Sizes are compared whole: a log past 2 GiB is still the same log.
    const bool shrank =
        (m_lastFileSize != -1 && path->size < m_lastFileSize) || path->size < m_readOffset;
    const LastBytes lastBytes =
        shrank ? LastBytes::Gone : CompareBytesBefore(m_readOffset, m_lastBytes);
    m_lastFileSize = path->size;
    switch (lastBytes) {
    case LastBytes::Unchanged:
        return;
    case LastBytes::Gone: {
        // The file holds less than was read: it was truncated, maybe only after its size was
        // looked at, so that size may be the old content's and is not kept. What either look
        // saw beyond the read position was never read.
        const int64_t seen = std::max(previousSize, path->size);
        if (!shrank)
            m_lastFileSize = -1;
        RestartFile({FileRestart::Why::Truncated, UnreadUpTo(seen)});
        return;
    }
    case LastBytes::Changed:
        // The new content from its start is read now; of the old one, what its last known size
        // held beyond the read position was never read.
        RestartFile({FileRestart::Why::Rewritten, UnreadUpTo(previousSize)});
        return;
    }
}

void LogFollower::CheckDeleted(Clock::time_point deadline) {
    // Moved away and not created again yet (a rotation by rename under way), the open file is
    // read on; deleted, it is read to its end, where a writer that still has it open may go on
    // writing for nobody to see.
    if (!m_file.IsDeleted() || !ReadAhead(deadline))
        return;
    m_file.Close();
    m_deleted = true;
    m_lastError = ENOENT;
    m_lastFileSize = -1;
    QueueRestart({FileRestart::Why::Deleted, 0});
}

uint64_t LogFollower::UnreadUpTo(int64_t size) const {
    return size > m_readOffset ? uint64_t(size - m_readOffset) : 0;
}

LogFollower::LastBytes LogFollower::CompareBytesBefore(int64_t offset,
                                                       const std::string& expected) const {
    if (expected.empty())
        return LastBytes::Unchanged;
    const std::optional<std::string> now = BytesBefore(offset, expected.size());
    if (!now)
        return LastBytes::Gone;
    return *now == expected ? LastBytes::Unchanged : LastBytes::Changed;
}

std::optional<std::string> LogFollower::BytesBefore(int64_t offset, size_t length) const {
    char bytes[kLastBytesChecked];
    if (length > sizeof bytes ||
        m_file.ReadAt(bytes, length, offset - int64_t(length)) != (long long)length)
        return std::nullopt;
    return std::string(bytes, length);
}

void LogFollower::RestartFile(const FileRestart& restart) {
    m_file.SeekTo(0);
    m_readOffset = 0;
    m_lastBytes.clear();
    QueueRestart(restart);
}

void LogFollower::QueueRestart(const FileRestart& restart) {
    Chunk chunk;
    chunk.kind = Chunk::Kind::Restart;
    chunk.restart = restart;
    m_incoming.push_back(std::move(chunk));
}

bool LogFollower::ReadAhead(Clock::time_point deadline) {
    return ReadInto(m_file, false, deadline);
}

void LogFollower::ReadRotatedFile(Clock::time_point deadline) {
    const size_t before = m_incoming.size();
    ReadInto(m_rotatedFile, true, deadline);
    const auto now = Clock::now();
    if (m_incoming.size() != before)
        m_rotatedFileQuietSince = now;
    else if (now - m_rotatedFileQuietSince >= kRotatedFileGrace)
        CloseRotatedFile();
}

void LogFollower::CloseRotatedFile() {
    if (!m_rotatedFile.IsOpen())
        return;
    m_rotatedFile.Close();
    Chunk end;
    end.kind = Chunk::Kind::RotatedFileEnd;
    m_incoming.push_back(std::move(end));
}

size_t LogFollower::StreamBudget() {
    const Clock::time_point now = Clock::now();
    const Clock::time_point last = std::exchange(m_lastStreamRound, now);
    if (m_nulRun < kNulRunOfAStream)
        return kStreamBytesPerPoll;
    const double seconds = std::chrono::duration<double>(now - last).count();
    return size_t(std::min(double(kStreamBytesPerPoll), seconds * kNulStreamBytesPerSecond));
}

void LogFollower::NoteStreamBytes(const char* bytes, size_t count) {
    // The NUL bytes the read ended with: they go on the run when nothing else came.
    size_t trailing = 0;
    while (trailing < count && bytes[count - 1 - trailing] == 0)
        ++trailing;
    m_nulRun = trailing == count ? m_nulRun + count : trailing;
}

bool LogFollower::ReadInto(TailFile& file, bool rotatedFile, Clock::time_point deadline) {
    size_t streamBudget = m_isStream ? StreamBudget() : 0;
    // The first read comes whatever the time, so that a look at the file can tell that it was
    // read to its end.
    for (bool first = true;; first = false) {
        if (!first && Clock::now() >= deadline)
            return false;
        if (m_bufferedBytes.load(std::memory_order_relaxed) + m_blockSize > ReadAheadLimit())
            return false;
        if (m_isStream && (streamBudget == 0 || !file.IsReadable()))
            return true;
        const size_t room = m_isStream ? std::min(m_blockSize, streamBudget) : m_blockSize;
        if (!rotatedFile)
            m_report.readAttempted = true;
        std::unique_ptr<char[]> block = TakeBlock();
        const long long count = file.Read(block.get(), room);
        if (count <= 0)
            KeepSpareBlock(std::move(block));
        if (count < 0)
            return true;
        if (count == 0) {
            if (!rotatedFile) {
                m_report.emptyRead = true;
                // A stream that reads empty when it is readable was closed by its writer.
                if (m_isStream && !m_atEndOfStream)
                    m_report.endOfStream = true;
                m_atEndOfStream = m_isStream;
            }
            return true;
        }
        const bool startsFile = !rotatedFile && m_readOffset == 0;
        if (!rotatedFile) {
            RememberLastBytes(block.get(), size_t(count));
            m_readOffset += count;
            m_atEndOfStream = false;
        }
        if (m_isStream)
            NoteStreamBytes(block.get(), size_t(count));
        QueueBytes(std::move(block), size_t(count), rotatedFile, startsFile);
        // A file is read until a read comes back short; a stream, which gives what it has (a
        // pipe at most 64 KiB), until it has nothing waiting or the poll's share is read.
        if (m_isStream) {
            streamBudget -= size_t(count);
            const bool wasOnlyNulBytes = m_report.onlyNulBytes;
            m_report.onlyNulBytes = m_nulRun >= kNulRunOfAStream;
            // Once the run is long enough, the stream is read at its slow rate.
            if (m_report.onlyNulBytes && !wasOnlyNulBytes)
                return true;
            continue;
        }
        if (size_t(count) != room)
            return true;
    }
}

size_t LogFollower::ReadAheadLimit() const {
    // A stream is read as it comes, never loaded again.
    return m_readsForLoad.load(std::memory_order_relaxed) && !m_isStream
               ? std::min({m_readAheadBytes, kLoadReadAheadBytes, kLoadBlocksAhead * m_blockSize})
               : m_readAheadBytes;
}

void LogFollower::QueueBytes(std::unique_ptr<char[]> block, size_t size, bool rotatedFile,
                             bool startsFile) {
    Chunk chunk;
    chunk.size = size;
    chunk.fromRotatedFile = rotatedFile;
    chunk.startsFile = startsFile;
    // Judged once as it is read, by whichever thread reads it, so that delivering need not look at
    // most lines again.
    chunk.plain = FindPlainLines(block.get(), size);
    if (size < m_blockSize / kShortReadPart) {
        chunk.bytes.reset(new char[size]);
        std::memcpy(chunk.bytes.get(), block.get(), size);
        KeepSpareBlock(std::move(block));
    } else {
        chunk.bytes = std::move(block);
        chunk.fullCapacity = true;
    }
    m_incoming.push_back(std::move(chunk));
    m_bufferedBytes.fetch_add(size, std::memory_order_relaxed);
}

void LogFollower::KeepSpareBlock(std::unique_ptr<char[]> block) {
    if (m_spareBlocks.size() < kSpareBlocks)
        m_spareBlocks.push_back(std::move(block));
}

void LogFollower::ReleaseKeptBlocks() {
    m_deliveredBlocks.clear();
    std::vector<std::unique_ptr<char[]>> spare;
    const Lock lock(m_readMutex);
    spare.swap(m_spareBlocks);
}

size_t LogFollower::KeptBlockCount() const {
    const Lock lock(m_readMutex);
    return m_spareBlocks.size() + m_deliveredBlocks.size();
}

std::unique_ptr<char[]> LogFollower::TakeBlock() {
    if (m_spareBlocks.empty())
        return std::unique_ptr<char[]>(new char[m_blockSize]);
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

void LogFollower::TakeWhatWasRead(PollResult& result, LineSink& sink) {
    std::deque<Chunk> taken;
    ReadReport report;
    {
        const Lock lock(m_readMutex);
        taken.swap(m_incoming);
        report = std::exchange(m_report, ReadReport());
        m_pollerWoken = false;
        for (std::unique_ptr<char[]>& block : m_deliveredBlocks)
            KeepSpareBlock(std::move(block));
        m_deliveredBlocks.clear();
    }
    if (report.readAttempted)
        result.readAttempted = true;
    if (report.openError)
        result.openError = report.openError;
    if (report.endOfStream)
        result.endOfStream = true;
    if (report.onlyNulBytes)
        result.onlyNulBytes = true;
    // The sink hears of each block before any of its lines, and of each restart as soon as it is
    // taken; a command it runs meanwhile (Stop, Reload) drops the rest at the end of the poll.
    for (Chunk& chunk : taken) {
        if (chunk.kind == Chunk::Kind::Restart) {
            if (chunk.restart.why != FileRestart::Why::Reopened &&
                chunk.restart.why != FileRestart::Why::Deleted)
                result.reset = true;
            sink.OnRestartFound(chunk.restart);
        } else if (chunk.kind == Chunk::Kind::Bytes && !chunk.fromRotatedFile) {
            CountBlock(chunk.size, result, sink);
        }
        m_readAhead.push_back(std::move(chunk));
    }
    // A look at the file that found nothing new counts as a read only when it is the poll's
    // first: the size shown stays that of the last block that brought bytes.
    if (report.emptyRead && result.blocksRead == 0)
        CountBlock(0, result, sink);
}

void LogFollower::CountBlock(size_t bytes, PollResult& result, LineSink& sink) {
    if (m_loading)
        ++m_blockCounter;
    ++result.blocksRead;
    result.lastBlockBytes = bytes;
    result.lastBlockWasShort = bytes != m_blockSize;
    sink.OnBlockRead(result);
}

bool LogFollower::Deliver(LineSink& sink) {
    while (!m_readAhead.empty()) {
        if (BudgetSpent())
            return false;
        Chunk& chunk = m_readAhead.front();
        switch (chunk.kind) {
        case Chunk::Kind::RotatedFileEnd:
            // The file rotated away was quiet long enough: its partial line is all there is.
            m_readAhead.pop_front();
            FlushPartialLine(m_rotatedPendingLine, sink);
            break;
        case Chunk::Kind::Restart: {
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
            break;
        }
        case Chunk::Kind::Bytes: {
            LineAssembler& assembler = chunk.fromRotatedFile ? m_rotatedPendingLine : m_pendingLine;
            if (chunk.startsFile && chunk.delivered == 0)
                assembler.ExpectByteOrderMark();
            const size_t taken = DeliverUntilDeadline(chunk, assembler, sink);
            chunk.delivered += taken;
            m_bufferedBytes.fetch_sub(taken, std::memory_order_relaxed);
            if (chunk.delivered < chunk.size)
                return false;
            FinishChunk(chunk);
            m_readAhead.pop_front();
            sink.OnBlockDelivered();
            break;
        }
        }
        if (m_abandonPoll)
            return false;
    }
    return true;
}

void LogFollower::FinishChunk(Chunk& chunk) {
    if (chunk.fullCapacity && m_deliveredBlocks.size() < kSpareBlocks)
        m_deliveredBlocks.push_back(std::move(chunk.bytes));
}

size_t LogFollower::DeliverUntilDeadline(const Chunk& chunk, LineAssembler& assembler,
                                         LineSink& sink) {
    int untilCheck = kLinesPerDeadlineCheck;
    const char* const bytes = chunk.bytes.get();
    return assembler.FeedWhile(
        bytes + chunk.delivered, chunk.size - chunk.delivered,
        [&](std::string_view line) {
            Hand(sink, line);
            if (m_abandonPoll || BudgetSpent())
                return false;
            if (--untilCheck > 0)
                return true;
            untilCheck = kLinesPerDeadlineCheck;
            return Clock::now() < m_deliveryDeadline;
        },
        bytes, &chunk.plain);
}

void LogFollower::FlushPartialLine(LineAssembler& assembler, LineSink& sink) {
    if (assembler.Pending().empty())
        return;
    // The old content's last line had no line feed: it is delivered as it was, never joined to
    // the first line of the new content.
    const std::string line = ToValidUtf8(assembler.Pending());
    assembler.Reset();
    Hand(sink, line);
}

void LogFollower::Hand(LineSink& sink, std::string_view line) {
    ++m_deliveredLines;
    m_deliveredBytes += line.size() + 1;
    sink.OnLine(line);
}

void LogFollower::DropChunks(std::deque<Chunk>& chunks) {
    DropChunksFrom(chunks, 0);
}

void LogFollower::DropChunksFrom(std::deque<Chunk>& chunks, size_t first) {
    for (size_t i = first; i < chunks.size(); ++i) {
        if (chunks[i].kind == Chunk::Kind::Bytes)
            m_bufferedBytes.fetch_sub(chunks[i].size - chunks[i].delivered,
                                      std::memory_order_relaxed);
    }
    chunks.erase(chunks.begin() + long(first), chunks.end());
}

void LogFollower::DropWhatWasRead() {
    DropChunks(m_readAhead);
    m_pendingLine.Reset();
    m_rotatedPendingLine.Reset();
}
