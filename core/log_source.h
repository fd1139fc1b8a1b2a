// A log source: something that lines of a log come from (a followed file, a compressed file of
// history), behind one small interface, so that the set of sources and the window above it know
// no concrete kind. Adding a kind of source is a new class and a line in a factory.
#pragma once

#include "core/log_follower.h"
#include "core/source_name.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Who a source is, for the rows, the script and the list of sources. Fixed for the source's
// life.
struct SourceIdentity {
    // The file's path as text, as it was named or found.
    std::string path;
    // A short name that tells the sources apart: the file name, or the shortest run of its last
    // path components that no other source shares.
    std::string name;
    // The place of the source in the order the sources were found, from 0.
    size_t index = 0;
};

// A row that a source puts among its lines: where its content started again or broke.
struct SourceDivider {
    enum class Kind {
        Restart, // the file started again (truncated, rewritten, replaced, reopened): `restart`
        NewFile, // a file that a pattern matched later: it is read from its start
        Broken,  // the data broke here (a corrupt or cut compressed file): `text` says where
        Lost,    // entries were removed before they were read (a journal's files vacuumed):
                 // `text` says what was lost
    };
    Kind kind = Kind::Restart;
    FileRestart restart{FileRestart::Why::Truncated, 0};
    std::string text;
};

// What a source is doing now.
enum class SourceState {
    Starting,    // not opened yet
    Following,   // open and read as it grows
    Waiting,     // the file cannot be opened (now): `reason` says why; polls try again
    StreamEnded, // a stream's writer closed it
    HistoryRead, // read whole once (compressed history): nothing more comes until a Reload
    Stopped,     // Stop: nothing is read until a Reload
};

struct SourceStatus {
    SourceState state = SourceState::Starting;
    // Waiting: the system's words for why ("No such file or directory"); empty otherwise.
    std::string reason;
    // Lines and bytes (each line with its line feed) read since the source was opened or last
    // reloaded.
    uint64_t lines = 0;
    uint64_t bytes = 0;
    // The last divider the source put among its lines since then.
    std::optional<SourceDivider> lastDivider;
};

// What a line of a journal entry carries besides its text: the entry's fields. A file's lines
// carry none (their source's identity is all there is to say about them).
struct LineFields {
    std::string host;       // _HOSTNAME
    std::string unit;       // _SYSTEMD_UNIT
    std::string identifier; // SYSLOG_IDENTIFIER, else _COMM
    std::optional<int64_t> pid;
    std::optional<int> priority; // 0 (emergency) to 7 (debug)
    int64_t timeMs = 0;          // since the epoch
    // Every field that is text (valid UTF-8 without NUL bytes), name and value, in the entry's
    // order; the others are left out and counted.
    std::vector<std::pair<std::string, std::string>> fields;
    size_t binaryFields = 0;
};

// Where a source hands what it reads, in order, each line once and complete.
class SourceSink {
public:
    virtual ~SourceSink() = default;
    // The view is valid only during the call.
    virtual void OnLine(std::string_view line) = 0;
    // A line with the fields of its entry (a journal's): a sink that has no use for them takes
    // the line alone.
    virtual void OnEntry(std::string_view line, const LineFields& /*fields*/) { OnLine(line); }
    // A divider, at its place among the lines.
    virtual void OnDivider(const SourceDivider& divider) = 0;
    // A divider is coming: told as soon as it is found, before the lines ahead of it are
    // delivered (for a notice that should not wait for them).
    virtual void OnDividerFound(const SourceDivider& /*divider*/) {}
    // A block was read and its lines are about to be handed over (a load's progress).
    virtual void OnBlockRead(const PollResult& /*soFar*/) {}
    // A block read was delivered whole: a read-ahead may read the next one (see LineSink).
    virtual void OnBlockDelivered() {}
};

// One source of lines. Everything but ReadAheadNow is called from one thread, the poller's.
//
// A source is "loading" from its Open or Reload until a Read has delivered everything it held
// then (a file's whole content, or nothing where it starts at its end): the set merges the loads
// of several sources by time, and delivers what comes later as it comes.
class LogSource {
public:
    using Clock = std::chrono::steady_clock;

    explicit LogSource(SourceIdentity identity) : m_identity(std::move(identity)) {}
    virtual ~LogSource() = default;
    LogSource(const LogSource&) = delete;
    LogSource& operator=(const LogSource&) = delete;

    const SourceIdentity& Identity() const { return m_identity; }

    // Opens the source. False when it cannot be opened now (Status says why); Reads try again
    // where that makes sense.
    virtual bool Open() = 0;
    // Reads what is new and delivers complete lines to the sink until there is nothing more,
    // the deadline, or about `byteBudget` bytes of lines were delivered (at least one line).
    virtual PollResult Read(Clock::time_point deadline, size_t byteBudget, SourceSink& sink) = 0;
    // True during a Read once what it was delivering is no longer wanted (a Stop or Reload from
    // inside the sink).
    virtual bool IsReadAbandoned() const { return false; }
    // From any thread, when the watched path changed: reads ahead what came, for the next Read.
    // True when the poller should be woken.
    virtual bool ReadAheadNow() { return false; }
    // Forgets what was read: the next Open reads the source again from its start.
    virtual void Reload() = 0;
    // Nothing is delivered after it, also from inside a Read, until a Reload.
    virtual void Stop() = 0;
    virtual bool IsLoading() const = 0;
    // A stream is read once, as it comes: it cannot be read again.
    virtual bool IsStream() const { return false; }
    // Read once and never followed (history): a set leaves such a source out when it appears
    // after the first read.
    virtual bool IsHistory() const { return false; }
    // The path whose changes should wake a read (a change notification watches it); empty for
    // none.
    virtual std::string WatchedPath() const { return {}; }
    // A source that has a change notification of its own (the journal's descriptor) calls
    // `onChange` from its own thread whenever something came, from its next Open on, until it
    // is destroyed or given another; true when it does so (no path is watched for it then).
    virtual bool NotifyChanges(std::function<void()> /*onChange*/) { return false; }
    // Gives back memory kept for later reads (at the end of a load).
    virtual void ReleaseKeptBlocks() {}
    // Lines cut to their first part for their length, and the bytes left out of them, since the
    // source was made.
    virtual uint64_t CutLines() const { return 0; }
    virtual uint64_t DroppedBytes() const { return 0; }

    SourceStatus Status() const;

protected:
    // The state and its reason, as the kind of source knows it.
    virtual SourceState State(std::string& reason) const = 0;
    // Lines and bytes (each line with its line feed) delivered since the Open or Reload: those
    // Deliver counted, unless the kind of source counts them itself as it delivers.
    virtual uint64_t LinesDelivered() const { return m_lines; }
    virtual uint64_t BytesDelivered() const { return m_bytes; }
    // Every line and divider goes through these (or the source's own count of lines), which
    // count them for the status.
    void Deliver(SourceSink& sink, std::string_view line) {
        ++m_lines;
        m_bytes += line.size() + 1;
        sink.OnLine(line);
    }
    void Deliver(SourceSink& sink, std::string_view line, const LineFields& fields) {
        ++m_lines;
        m_bytes += line.size() + 1;
        sink.OnEntry(line, fields);
    }
    void Deliver(SourceSink& sink, const SourceDivider& divider) {
        m_lastDivider = divider;
        sink.OnDivider(divider);
    }
    // At an Open or Reload: the status counts from here.
    void ResetCounts() {
        m_lines = 0;
        m_bytes = 0;
        m_lastDivider.reset();
    }

private:
    SourceIdentity m_identity;
    uint64_t m_lines = 0;
    uint64_t m_bytes = 0;
    std::optional<SourceDivider> m_lastDivider;
};

// What to make a source of.
struct SourceRequest {
    std::string path;
    // Where a followed file begins (history is always read whole).
    StartPosition start = StartPosition::FileStart;
    // How far a followed file may be read ahead of delivery: a set of many files shares one
    // bound between them.
    size_t readAheadBytes = LogFollower::kReadAheadBytes;
    // The most one read of a followed file takes.
    size_t blockBytes = LogFollower::kBlockSize;
    // A journal in place of a file; `path` is then what names it.
    std::optional<JournalSelection> journal = std::nullopt;
};

// Makes the source for a path: the one place that knows the concrete kinds.
class SourceFactory {
public:
    virtual ~SourceFactory() = default;
    virtual std::unique_ptr<LogSource> MakeSource(const SourceRequest& request,
                                                  SourceIdentity identity) = 0;
};
