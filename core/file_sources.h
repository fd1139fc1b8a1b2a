// The sources of lines that files give: a followed file (LogFollower behind the source
// interface) and a compressed file of history, read whole once; and the factory that tells which
// a path is.
#pragma once

#include "core/compressed_file.h"
#include "core/line_assembler.h"
#include "core/log_follower.h"
#include "core/log_source.h"

#include <memory>
#include <string>

// A file (or standard input, a FIFO) followed as LogFollower follows it: every promise of the
// follower holds (truncation and rotation with their dividers, late writes to a file rotated
// away, streams, Stop and Reload, the read-ahead from the change notification's thread).
class FileSource : public LogSource, private LineSink {
public:
    FileSource(SourceIdentity identity, StartPosition start,
               size_t readAheadBytes = LogFollower::kReadAheadBytes,
               size_t blockBytes = LogFollower::kBlockSize);

    bool Open() override;
    PollResult Read(Clock::time_point deadline, size_t byteBudget, SourceSink& sink) override;
    bool IsReadAbandoned() const override { return m_follower.IsPollAbandoned(); }
    bool ReadAheadNow() override { return m_follower.ReadAheadNow(); }
    void Reload() override;
    void Stop() override;
    bool IsLoading() const override { return m_follower.IsLoading(); }
    bool IsStream() const override { return m_follower.IsStream(); }
    std::string WatchedPath() const override;
    void ReleaseKeptBlocks() override { m_follower.ReleaseKeptBlocks(); }
    uint64_t CutLines() const override { return m_follower.CutLines(); }
    uint64_t DroppedBytes() const override { return m_follower.DroppedBytes(); }

    const LogFollower& Follower() const { return m_follower; }

protected:
    SourceState State(std::string& reason) const override;
    // The follower counts its lines as it delivers them, for its byte budget.
    uint64_t LinesDelivered() const override { return m_follower.DeliveredLines(); }
    uint64_t BytesDelivered() const override { return m_follower.DeliveredBytes(); }

private:
    // The follower's sink: hands on to the sink of the Read under way.
    void OnLine(std::string_view line) override { m_sink->OnLine(line); }
    void OnBlockRead(const PollResult& soFar) override { m_sink->OnBlockRead(soFar); }
    void OnBlockDelivered() override { m_sink->OnBlockDelivered(); }
    void OnRestartFound(const FileRestart& restart) override;
    void OnRestart(const FileRestart& restart) override;

    LogFollower m_follower;
    SourceSink* m_sink = nullptr;
    bool m_stopped = false;
    bool m_streamEnded = false;
};

// A compressed file of rotated history (app.log.2.gz): decompressed and delivered whole on the
// first Read after an Open or a Reload, and never looked at again until the next Reload. A file
// that breaks (corrupt, or cut short) gives what could be read, then a divider saying where it
// broke.
class CompressedHistorySource : public LogSource {
public:
    static constexpr size_t kBlockBytes = size_t(256) << 10;

    explicit CompressedHistorySource(SourceIdentity identity);

    bool Open() override;
    PollResult Read(Clock::time_point deadline, size_t byteBudget, SourceSink& sink) override;
    bool IsReadAbandoned() const override { return m_abandoned; }
    void Reload() override;
    void Stop() override;
    bool IsLoading() const override { return m_loading; }
    bool IsHistory() const override { return true; }

protected:
    SourceState State(std::string& reason) const override;

private:
    // Delivers lines of the block from where it stands; false at the deadline or once the bytes
    // delivered reach `budgetEnd`.
    bool DeliverBlock(Clock::time_point deadline, uint64_t budgetEnd, SourceSink& sink);
    void Finish(SourceSink& sink);

    CompressedFileReader m_reader;
    LineAssembler m_assembler;
    std::unique_ptr<char[]> m_block;
    size_t m_blockSize = 0;
    size_t m_blockDelivered = 0;
    bool m_opened = false;
    bool m_loading = true;
    bool m_stopped = false;
    bool m_inRead = false;
    bool m_abandoned = false;
    int m_openError = 0;
};

// Files as sources: a compressed file (told by its first bytes, whatever its name) is history,
// anything else is followed.
class FileSourceFactory : public SourceFactory {
public:
    std::unique_ptr<LogSource> MakeSource(const SourceRequest& request,
                                          SourceIdentity identity) override;
};
