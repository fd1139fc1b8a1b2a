/*
 * Provides the log sources that read from files: one follows a file or stream that may grow, the
 * other reads a compressed file once to its end. FileSourceFactory picks between them by the
 * file's first bytes. Both are driven by Open, then repeated Read calls with a deadline and a byte
 * budget, and hand lines and dividers to the sink given to that Read. FileSource leaves the
 * reading to its LogFollower, while CompressedHistorySource passes decompressed blocks through a
 * line assembler and keeps its place in a block between calls.
 */
#include "core/file_sources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string ErrorText(int error) {
    return std::strerror(error);
}

} // namespace

FileSource::FileSource(SourceIdentity identity, StartPosition start, size_t readAheadBytes,
                       size_t blockBytes)
    : LogSource(std::move(identity)),
      m_follower(Identity().path, start, readAheadBytes, blockBytes) {}

bool FileSource::Open() {
    ResetCounts();
    m_stopped = false;
    m_streamEnded = false;
    return m_follower.Start();
}

// The follower calls back into this object during Poll, and m_sink is where those callbacks
// deliver. It is set only for that time, so OnRestartFound and OnRestart must not be called
// outside a Read.
PollResult FileSource::Read(Clock::time_point deadline, size_t byteBudget, SourceSink& sink) {
    m_sink = &sink;
    const PollResult result = m_follower.Poll(deadline, *this, byteBudget);
    m_sink = nullptr;
    // A stream that a writer opens again goes on.
    if (result.blocksRead > 0)
        m_streamEnded = false;
    // Comes after the reset above, so a poll that both reads blocks and meets the end leaves the
    // stream marked as ended.
    if (result.endOfStream)
        m_streamEnded = true;
    return result;
}

void FileSource::Reload() {
    m_follower.Reload();
    m_stopped = false;
    m_streamEnded = false;
}

void FileSource::Stop() {
    m_follower.Stop();
    m_stopped = true;
}

// Empty for standard input, which has no path to watch.
std::string FileSource::WatchedPath() const {
    return m_follower.Path() == LogFollower::kStandardInput ? std::string() : m_follower.Path();
}

// An open file is asked about first: m_stopped stays true after Stop, and would otherwise hide
// that the follower has opened the file again. The reason is filled in only for Waiting.
SourceState FileSource::State(std::string& reason) const {
    if (m_follower.IsOpen())
        return m_streamEnded ? SourceState::StreamEnded : SourceState::Following;
    // A stopped follower opens the file again once it shrinks (see LogFollower::Stop).
    if (m_stopped)
        return SourceState::Stopped;
    if (m_follower.LastError() != 0) {
        reason = ErrorText(m_follower.LastError());
        return SourceState::Waiting;
    }
    return SourceState::Starting;
}

void FileSource::OnRestartFound(const FileRestart& restart) {
    m_sink->OnDividerFound(SourceDivider{SourceDivider::Kind::Restart, restart, {}});
}

void FileSource::OnRestart(const FileRestart& restart) {
    Deliver(*m_sink, SourceDivider{SourceDivider::Kind::Restart, restart, {}});
}

CompressedHistorySource::CompressedHistorySource(SourceIdentity identity)
    : LogSource(std::move(identity)) {}

// A failed open clears m_loading, so that Read returns at once, and keeps the error for State to
// report as Waiting.
bool CompressedHistorySource::Open() {
    ResetCounts();
    m_stopped = false;
    m_loading = true;
    m_blockSize = m_blockDelivered = 0;
    m_assembler.Reset();
    m_assembler.ExpectByteOrderMark();
    m_opened = m_reader.Open(Identity().path);
    m_openError = m_opened ? 0 : m_reader.OpenError();
    if (!m_opened)
        m_loading = false;
    return m_opened;
}

PollResult CompressedHistorySource::Read(Clock::time_point deadline, size_t byteBudget,
                                         SourceSink& sink) {
    PollResult result;
    result.loading = m_loading;
    if (!m_loading)
        return result;
    result.readAttempted = true;
    // Allocated at the first Read that needs it and freed in Finish, so a source that is not being
    // read holds no block.
    if (!m_block)
        m_block = std::make_unique<char[]>(kBlockBytes);
    m_inRead = true;
    // A budget of 0 counts as 1. With 1000 bytes delivered, a budget of 500 ends at 1500; a sum
    // that would overflow is held at UINT64_MAX.
    const uint64_t budget = std::max<size_t>(byteBudget, 1);
    const uint64_t delivered = BytesDelivered();
    const uint64_t budgetEnd = budget >= UINT64_MAX - delivered ? UINT64_MAX : delivered + budget;
    const uint64_t cutBefore = m_assembler.CutLines();
    for (;;) {
        // A block left half delivered by an earlier Read is finished before more is decompressed.
        if (m_blockDelivered == m_blockSize) {
            // 0 means the end of the data or the place where it broke; Finish tells the two apart.
            m_blockSize = m_reader.Read(m_block.get(), kBlockBytes);
            m_blockDelivered = 0;
            if (m_blockSize == 0) {
                Finish(sink);
                break;
            }
            ++result.blocksRead;
            result.lastBlockBytes = m_blockSize;
            sink.OnBlockRead(result);
        }
        if (!DeliverBlock(deadline, budgetEnd, sink) || m_abandoned) {
            result.caughtUp = false;
            break;
        }
        sink.OnBlockDelivered();
    }
    // The assembler's count runs on across calls, so the difference is this call's share.
    result.linesCut = m_assembler.CutLines() - cutBefore;
    m_inRead = false;
    if (m_abandoned) {
        m_abandoned = false;
        result.caughtUp = !m_loading;
    }
    return result;
}

// Gives lines to the sink until the block, the budget or the time runs out, and returns true only
// when the whole block was used with none of them stopping it. The limits are checked after a line
// is delivered, so even a spent budget lets one line through and a Read makes progress.
bool CompressedHistorySource::DeliverBlock(Clock::time_point deadline, uint64_t budgetEnd,
                                           SourceSink& sink) {
    int untilCheck = 16;
    bool goOn = true;
    const char* begin = m_block.get() + m_blockDelivered;
    m_blockDelivered +=
        m_assembler.FeedWhile(begin, m_blockSize - m_blockDelivered, [&](std::string_view line) {
            Deliver(sink, line);
            if (m_abandoned || BytesDelivered() >= budgetEnd)
                return goOn = false;
            // The budget is checked at each line, the clock only at every sixteenth, to spare a
            // clock call per line.
            if (--untilCheck > 0)
                return true;
            untilCheck = 16;
            return goOn = LogSource::Clock::now() < deadline;
        });
    return goOn && m_blockDelivered == m_blockSize;
}

// The pending text goes out before the divider, so that a break is shown after everything that was
// read. The error must be read before the reader is replaced, which drops it.
void CompressedHistorySource::Finish(SourceSink& sink) {
    m_loading = false;
    // The last line of a file without a final line feed is a line all the same.
    if (!m_assembler.Pending().empty()) {
        // Converted into a string of its own before the Reset clears the assembler.
        const std::string line = ToValidUtf8(m_assembler.Pending());
        m_assembler.Reset();
        Deliver(sink, line);
    }
    if (m_reader.Error())
        Deliver(sink, SourceDivider{SourceDivider::Kind::Broken,
                                    {FileRestart::Why::Truncated, 0},
                                    m_reader.Error()->Text()});
    m_reader = CompressedFileReader();
    m_block.reset();
}

void CompressedHistorySource::Reload() {
    // The block stays: a Reload from inside a Read leaves a line of it in hand.
    m_reader = CompressedFileReader();
    m_blockSize = m_blockDelivered = 0;
    m_loading = true;
    m_stopped = false;
    if (m_inRead)
        m_abandoned = true;
}

// Called from inside a Read, by way of the sink, it sets m_abandoned, which makes the delivery end
// after the line in hand. The block is not freed, as that line may still point into it.
void CompressedHistorySource::Stop() {
    m_reader = CompressedFileReader();
    m_blockSize = m_blockDelivered = 0;
    m_loading = false;
    m_stopped = true;
    if (m_inRead)
        m_abandoned = true;
}

// Stopped comes before an open error. Once opened, the source is Following while data remains and
// HistoryRead after Finish.
SourceState CompressedHistorySource::State(std::string& reason) const {
    if (m_stopped)
        return SourceState::Stopped;
    if (m_openError != 0) {
        reason = ErrorText(m_openError);
        return SourceState::Waiting;
    }
    if (!m_opened)
        return SourceState::Starting;
    return m_loading ? SourceState::Following : SourceState::HistoryRead;
}

// The content decides, not the name: plain text in app.log.gz gets a FileSource. So does a file
// that cannot be read now, which can then report Waiting, and standard input, which is not probed.
std::unique_ptr<LogSource> FileSourceFactory::MakeSource(const SourceRequest& request,
                                                         SourceIdentity identity) {
    const std::optional<Compression> compression = request.path == LogFollower::kStandardInput
                                                       ? std::nullopt
                                                       : CompressionOfFile(request.path);
    if (compression && *compression != Compression::None)
        return std::make_unique<CompressedHistorySource>(std::move(identity));
    return std::make_unique<FileSource>(std::move(identity), request.start, request.readAheadBytes,
                                        request.blockBytes);
}
