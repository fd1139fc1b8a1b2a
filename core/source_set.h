// Every log the command line names, as one set of sources: files, files followed from their end
// (--tail), and glob patterns whose new files are picked up as they appear; their lines in one
// ordered delivery, the first read and every Reload merged by time.
//
// How the window uses it (and nothing more):
// - At start it builds the set from the command line's names (SourceName: a path or a pattern,
//   and where a file named so begins), with a FileSourceFactory, the page file it writes as an
//   excluded path, and a wake callback that asks for an idle pass (wxWakeUpIdle): the set's
//   change notifications call it from their threads when something came. It calls Start once.
// - Each idle pass calls Poll with the pass's deadline, passing itself as the SourceSetSink: it
//   receives each line with its source (OnLine), each divider with its source (OnDivider: a
//   file started again, a new file of a pattern, a compressed file that broke), a notice as soon
//   as a divider is found (OnDividerFound), a load's progress (OnBlockRead) and each source found
//   after the first read (OnSourceAdded), before its first line. IsPollAbandoned tells the
//   script's line batch when a Stop or Reload from inside a line made the rest unwanted.
//   IsLoading is the window's "initializing"; ReleaseKeptBlocks goes at the end of a load.
// - "Reload log" calls Reload, "Stop tailing file" calls Stop: both at once for every source,
//   also from inside the sink.
// - The header, the status bar and the list of sources ask SourceCount, Source(i) (its identity:
//   path, name, index) and Statuses() (each source's state, counts, last divider, and why it is
//   not watched for changes where it is not), and Notices() (patterns waiting for a first file,
//   paths passed over with their reasons, the source bound).
// The set never names a concrete kind of source: a new kind is a class and a factory line.
#pragma once

#include "core/file_pattern.h"
#include "core/file_watch.h"
#include "core/log_source.h"
#include "core/source_name.h"
#include "core/start_position.h"
#include "core/timestamp.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the set hands the lines of all its sources, each with its source. The source outlives
// the call; its identity never changes.
class SourceSetSink {
public:
    virtual ~SourceSetSink() = default;
    virtual void OnLine(const LogSource& source, std::string_view line) = 0;
    // A line with its entry's fields (see SourceSink::OnEntry).
    virtual void OnEntry(const LogSource& source, std::string_view line,
                         const LineFields& /*fields*/) {
        OnLine(source, line);
    }
    virtual void OnDivider(const LogSource& source, const SourceDivider& divider) = 0;
    virtual void OnDividerFound(const LogSource& /*source*/, const SourceDivider& /*divider*/) {}
    virtual void OnBlockRead(const LogSource& /*source*/, const PollResult& /*soFar*/) {}
    // A source found after the first read: its divider (SourceDivider::Kind::NewFile) and its
    // lines follow.
    virtual void OnSourceAdded(const LogSource& /*source*/) {}
};

// A source's status as the set knows it.
struct SetSourceStatus {
    const LogSource* source = nullptr;
    SourceStatus status;
    // Why no change notification watches it (inotify's watches or instances used up, no
    // descriptors left): it is then read on every poll, and watching is tried again every
    // scanInterval. Empty when watched or when there is nothing to watch.
    std::string notWatchedReason;
};

// What the set has to tell besides its sources.
struct SourceSetNotices {
    // A pattern and what it matches now.
    struct Pattern {
        std::string pattern;
        // Files followed through it; 0: it is waited for ("no file matches yet").
        size_t files = 0;
        // What it matches and is not followed, and why (a folder, a FIFO, a link that loops,
        // the page file, a compressed file that appeared after the first read, a rotated file
        // whose lines were read under the live file's name).
        std::vector<PassedOverPath> passedOver;
        // The pattern's own bound on files or folders, when reached.
        std::string limitMessage;
        // Why a folder it looks in is not watched for new names (inotify's watches used up, a
        // folder that may not be read): its new files are then looked for every scanInterval.
        // Empty while every one is watched.
        std::string notWatchedReason;
    };
    std::vector<Pattern> patterns;
    // The bound on sources was reached: what was left out, in one sentence; empty within it.
    std::string sourceLimitMessage;
};

struct SourceSetOptions {
    // At most this many sources, over all the names.
    size_t maxSources = 1000;
    // A pattern's new files are found as they appear, through change notification on every
    // folder the pattern looks in (and on folders that come later, such as a new host's folder
    // of 'DIR/*/messages'). Where a folder or a source cannot be watched, or changes are not
    // watched at all, the patterns are looked at again this often instead, and watching is
    // tried again as often.
    std::chrono::milliseconds scanInterval{500};
    // While everything is watched, the patterns are looked at again this often all the same: a
    // safety net for a change that notification does not tell (a folder on a network file
    // system that another machine writes to).
    std::chrono::milliseconds safetyScanInterval{5000};
    // Change notification (inotify) for each source's file, which reads what comes at once on
    // its own thread; without it every poll looks at every file.
    bool watchChanges = true;
    // While there are at most this many sources, each is read at every poll whatever its change
    // notification said: a look at a file that did not change costs a stat, and a poll then never
    // waits for a notification's thread to see what was just written (a file followed alone).
    size_t readEveryPollUpTo = 0;
    // Called from a notification's thread when a poll should come soon. May be empty.
    std::function<void()> wake;
    // How inotify watches are added (inotify_add_watch unless given): a test's stand-in fails
    // as a system whose watches are used up does.
    WatchAdder addWatch;
    // Paths never followed, with the reason given for passing over them (the page file).
    std::vector<PassedOverPath> excluded;
    // Reading the times of the lines merged: the moment and zone they are read in (for lines
    // without a year or zone). The machine's clock and zone at each merge when not given.
    std::optional<TimestampContext> timestamps;
};

// The sources of the names, and the one ordered delivery of their lines.
//
// Delivery keeps, for each source, every promise of the source itself: each line once, complete,
// in its order, a divider wherever its content started again or broke. Across sources:
// - The first read (Start) and every Reload are merged by time: each line is placed by the
//   timestamp at its start (FindLeadingTimestamp); a line without one goes right after the line
//   before it in its own source (continuation lines, stack traces), and the lines of a source
//   before its first timestamp come first; equal times keep the sources' order (the names'
//   order, a pattern's files oldest first by their rotation: app.log.2.gz, app.log.1, app.log).
//   So a source without any timestamp comes whole, in its order, and rotated history without
//   timestamps comes oldest file first. Memory stays bounded: a window of each source's pending
//   lines (MergeWindowBytes), besides each source's own read-ahead.
// - After that, lines come in the order they arrive, source by source at each poll, each source
//   read a slice at a time so that a burst in one does not hold the others back. A source its
//   change notification watches is read when it tells of a change (and every second besides);
//   one without is read at every poll.
// A pattern is looked at again after the first read whenever a name comes or goes in a folder it
// looks in (and every scanInterval where that cannot be watched; see SourceSetOptions): each new
// regular file is a new source read from its start, after a divider naming it. A file renamed to
// another name the pattern matches is the same file (FilePattern knows files by identity); a new
// file at the path of a source is that source's (its follower reads it as a rotation); a compressed
// file, or one named as a rotated member of a followed file's set (app.log.1 beside a followed
// app.log: copytruncate's copy, a rename), that appears later is history whose lines were read
// already, and is passed over with its reason. Reload looks at every pattern afresh and reads
// every source again from its start, compressed history too: sources whose files the patterns no
// longer match go, new ones come, every other source keeps its identity.
//
// Everything is called from one thread, the poller's; the wake callback comes from others.
class SourceSet {
public:
    using Clock = LogSource::Clock;
    // The read-ahead shared by the followed files (a file followed alone has the follower's
    // usual bound): each gets its part, at least kLeastReadAheadBytes and at most the usual
    // bound.
    static constexpr size_t kSharedReadAheadBytes = size_t(32) << 20;
    static constexpr size_t kLeastReadAheadBytes = size_t(128) << 10;
    // A load reads each file LogFollower::kLoadBlocksAhead blocks ahead at most: the files'
    // blocks are sized to share this (the follower's usual block at most, kLeastBlockBytes at
    // least: 128 KiB a file ahead beyond 64 files), besides the merge's windows
    // (kMergeMemoryBytes). Memory touched for the first time costs more than reading the file.
    static constexpr size_t kSharedLoadBytes = size_t(8) << 20;
    static constexpr size_t kLeastBlockBytes = size_t(32) << 10;
    // The merge's windows share this, each source's between the two bounds below.
    static constexpr size_t kMergeMemoryBytes = size_t(1) << 20;
    static constexpr size_t kLeastMergeWindowBytes = size_t(8) << 10;
    static constexpr size_t kMostMergeWindowBytes = size_t(64) << 10;
    // What one source may deliver in a row while following, before the next one's turn.
    static constexpr size_t kLiveSliceBytes = size_t(256) << 10;

    SourceSet(std::vector<SourceName> names, SourceFactory& factory, SourceSetOptions options = {});
    ~SourceSet();
    SourceSet(const SourceSet&) = delete;
    SourceSet& operator=(const SourceSet&) = delete;

    // Finds the sources of the names and opens them; the first read follows at the next polls.
    void Start();
    // Delivers what is ready until everything is delivered or the deadline. The result sums the
    // sources' polls (caughtUp: every source caught up and nothing held back).
    PollResult Poll(Clock::time_point deadline, SourceSetSink& sink);
    bool IsPollAbandoned() const { return m_abandoned; }
    // From Start or a Reload until the merged first read is delivered.
    bool IsLoading() const { return m_loading; }
    // Every source again from its start (streams go on as they are), merged by time.
    void Reload();
    // Nothing more from any source until a Reload; the patterns are not looked at either. Polls
    // go on: a stopped file that shrinks is read again, as LogFollower::Stop says.
    void Stop();
    // From a Stop until the next Reload.
    bool IsStopped() const { return m_stopped; }
    // Every source is a stream: nothing could be read again.
    bool OnlyStreams() const;
    void ReleaseKeptBlocks();

    size_t SourceCount() const;
    const LogSource& Source(size_t i) const;
    std::vector<SetSourceStatus> Statuses() const;
    SourceSetNotices Notices() const;
    size_t MergeWindowBytes() const;

private:
    struct Entry;
    struct PatternEntry;
    class EntrySink;
    struct HeapItem;

    // The sources of every name, ordered for the merge; on a Reload, over the sources there are.
    void FindSources(bool reload);
    // A source for a path, unless the bound is reached; `expectedSources` share the read-ahead;
    // its name tells it apart from the sources there are and the paths `foundWith` it.
    Entry* AddSource(const std::string& path, StartPosition start, size_t expectedSources,
                     const std::vector<std::string>& foundWith);
    // Opens every source (a stream already open goes on) and begins the merged read.
    void OpenAll();
    void Watch(Entry& entry);
    static bool IsWatched(const Entry& entry);
    void LookAtPatterns(SourceSetSink& sink);
    // Follows the pattern's new files, and notes those it passes over.
    void FollowNewFiles(PatternEntry& pattern, SourceSetSink& sink);
    // Points the folder watch at the folders the patterns look in now, and notes in each
    // pattern the folders it could not watch. True when a folder came to be watched.
    bool WatchPatternFolders();
    // Whether the patterns are to be looked at again (and watching tried again where it failed)
    // without a folder telling of a change: every scanInterval while something is not watched,
    // every safetyScanInterval while everything is.
    bool IsLookDue(Clock::time_point now) const;
    // Whether a folder told of a change that is to be looked at now; takes the news.
    bool IsFolderChangeDue(Clock::time_point now);
    // A source that should be watched and is not.
    static bool WantsWatch(const Entry& entry);
    // A source found after the first read: watched, opened, told of, its divider first.
    void AddFound(Entry& entry, SourceSetSink& sink);
    bool FollowsPath(const std::string& path) const;
    // Why a file a pattern finds after the first read is not followed; empty when it is.
    std::string WhyNotNew(const std::string& path) const;

    // The merged first read; true when it is all delivered.
    bool Merge(Clock::time_point deadline, SourceSetSink& sink, PollResult& total);
    // Delivers held lines of `entry` while they come before `bound`'s next (all without one).
    bool Drain(Entry& entry, const HeapItem* bound, Clock::time_point deadline,
               SourceSetSink& sink);
    bool FollowLive(Clock::time_point deadline, SourceSetSink& sink, PollResult& total);
    // One source's read, into the merge's window (`hold`) or straight to the sink; its result
    // is added to `total`.
    PollResult Read(Entry& entry, Clock::time_point deadline, size_t budget, bool hold,
                    SourceSetSink& sink, PollResult& total);
    void FinishPoll();

    std::vector<SourceName> m_names;
    SourceFactory& m_factory;
    SourceSetOptions m_options;
    // One inotify instance and thread for the sources' files (the system allows few instances).
    // Before the entries, whose watches leave it as they go.
    std::unique_ptr<FileWatchGroup> m_fileWatches;
    std::vector<Entry> m_entries;
    std::vector<PatternEntry> m_patterns;
    size_t m_nextIndex = 0;
    size_t m_leftOutBySourceBound = 0;
    std::string m_firstLeftOut;
    TimestampContext m_timestamps;
    bool m_started = false;
    bool m_loading = false;
    bool m_stopped = false;
    bool m_inPoll = false;
    bool m_abandoned = false;
    bool m_reloadPending = false;
    // The merge: sources whose held lines ran out and that are still loading, and the heap of
    // those holding lines, by their next line's time.
    std::vector<size_t> m_toFill;
    std::vector<HeapItem> m_heap;
    static constexpr int kLinesPerDeadlineCheck = 64;
    int m_linesUntilDeadlineCheck = kLinesPerDeadlineCheck;
    size_t m_nextLive = 0;
    Clock::time_point m_lastLook;
    Clock::duration m_lastLookTook{};
    // Which sources a poll reads while following: kept, so that a poll allocates nothing.
    std::vector<bool> m_toRead;
    Clock::time_point m_nextSweep;
    // Set by the folder watch's thread when a name came or went in a pattern's folder.
    std::atomic<bool> m_foldersChanged{false};
    std::unique_ptr<FolderWatch> m_folderWatch;
};

// The shortest run of last path components of `path` that none of `others` ends with: its
// file name, unless another path has the same.
std::string ShortestDistinguishingSuffix(const std::string& path,
                                         const std::vector<std::string>& others);
