#include "core/source_set.h"

#include "core/file_watch.h"
#include "core/rotated_set.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>

namespace {

// The key of a line before its source's first timestamp: it comes before every timed line.
constexpr int64_t kBeforeAnyTime = INT64_MIN;
// Sources with change notification are read when it says something changed, and all of them
// this often besides (a file rotated away is closed after a quiet spell only a poll sees).
constexpr auto kSweepInterval = std::chrono::seconds(1);

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Why a change notification could not be had, from the errno value of the call that failed.
std::string NotWatchedCause(int error) {
    switch (error) {
    case ENOSPC:
        return "inotify's watches are used up (fs.inotify.max_user_watches)";
    case EMFILE:
        return "inotify's instances (fs.inotify.max_user_instances) or the open files this "
               "program may have are used up";
    case ENFILE:
        return "the system's open files are used up";
    default:
        return std::strerror(error);
    }
}

std::string NotWatchedText(int error) {
    const char* const polled = "; read at every poll instead";
    if (error == 0)
        return std::string("no change notification for this path") + polled;
    return "no change notification: " + NotWatchedCause(error) + polled;
}

// A pattern's folders that could not be watched: the first, how many more, and why.
std::string FoldersNotWatchedText(const std::vector<std::pair<std::string, int>>& failed,
                                  std::chrono::milliseconds scanInterval) {
    std::string text = "no change notification for the folder " + failed.front().first;
    if (failed.size() > 1)
        text += " and " + std::to_string(failed.size() - 1) + " more";
    char every[32];
    std::snprintf(every, sizeof every, "%g s", double(scanInterval.count()) / 1000);
    return text + ": " + NotWatchedCause(failed.front().second) +
           "; new files are looked for every " + every + " instead";
}

// A line or divider held for the merge: 16 bytes, so that a window's items take few cache lines.
struct HeldItem {
    // The merge's order of the line (MergeOrder): its time, or that of the line before it, with
    // its source's rank.
    uint64_t order;
    // A line's place in Entry::heldText, or a divider's in Entry::heldDividers.
    uint32_t offset;
    // Of the line; kDividerLength for a divider; with kFieldsFlag for a line with fields (the
    // next of Entry::heldFields).
    uint32_t length;
};
constexpr uint32_t kDividerLength = UINT32_MAX;
// Lines are far shorter than this (LineAssembler::kMaxLineBytes).
constexpr uint32_t kFieldsFlag = uint32_t(1) << 31;

// The merge's order of a line: its time, then its source's rank, in one number, so that the
// heap compares once and without a branch to mispredict. Times are from 1971 to 2999 (below
// 2^45 ms); the lines before a source's first time come first; ranks beyond 65,535 (far more
// sources than the bound allows) would share one.
uint64_t MergeOrder(int64_t key, size_t rank) {
    const uint64_t time = key == kBeforeAnyTime ? 0 : uint64_t(key) + 1;
    return time << 16 | std::min<size_t>(rank, 0xffff);
}

} // namespace

struct SourceSet::Entry {
    // Set by the change notification's thread, taken by the poller. Before the source, whose
    // own notification may set it until the source is gone.
    std::unique_ptr<std::atomic<bool>> changed = std::make_unique<std::atomic<bool>>(true);
    std::unique_ptr<LogSource> source;
    bool notifiesItself = false;
    // After the source, so that it is stopped (its thread joined) before the source goes.
    std::unique_ptr<FileWatch> watch;
    std::string notWatchedReason;
    bool fromPattern = false;
    // The sources' order, for equal times.
    size_t rank = 0;
    std::optional<SourceDivider> newFileDivider;
    // The merge's window of held lines.
    std::string heldText;
    std::vector<HeldItem> held;
    std::vector<SourceDivider> heldDividers;
    std::vector<LineFields> heldFields;
    size_t nextHeld = 0;
    size_t nextHeldFields = 0;
    // The order of the last line held: that of its time, or of the line before it.
    uint64_t lastOrder = 0;
    TimestampShape shape;

    bool HoldsLines() const { return nextHeld < held.size(); }
    uint64_t NextOrder() const { return held[nextHeld].order; }
    void StartMerge() {
        DropHeld(false);
        lastOrder = MergeOrder(kBeforeAnyTime, rank);
        shape.Forget();
    }
    void DropHeld(bool giveBackMemory) {
        heldText.clear();
        held.clear();
        heldDividers.clear();
        heldFields.clear();
        nextHeld = 0;
        nextHeldFields = 0;
        if (giveBackMemory) {
            heldText.shrink_to_fit();
            held.shrink_to_fit();
            heldDividers.shrink_to_fit();
            heldFields.shrink_to_fit();
        }
    }
};

struct SourceSet::PatternEntry {
    size_t nameIndex = 0;
    std::unique_ptr<FilePattern> pattern;
    PatternScan lastScan;
    // Files it found after the first read and passed over, with why.
    std::vector<PassedOverPath> passedOver;
    // Why a folder it looks in is not watched; empty while every one is.
    std::string notWatchedReason;
};

// What one source's read hands on: to the set's sink, or into the merge's window.
class SourceSet::EntrySink : public SourceSink {
public:
    EntrySink(SourceSet& set, Entry& entry, SourceSetSink& sink, bool hold)
        : m_set(set), m_entry(entry), m_sink(sink), m_hold(hold) {}

    void OnLine(std::string_view line) override {
        if (!m_hold) {
            m_sink.OnLine(*m_entry.source, line);
            return;
        }
        OrderByText(line);
        Hold(line, 0);
    }
    void OnEntry(std::string_view line, const LineFields& fields) override {
        if (!m_hold) {
            m_sink.OnEntry(*m_entry.source, line, fields);
            return;
        }
        // An entry knows its time to the millisecond, where its text gives the second.
        m_entry.lastOrder = MergeOrder(fields.timeMs, m_entry.rank);
        Hold(line, kFieldsFlag);
        m_entry.heldFields.push_back(fields);
    }
    void OnDivider(const SourceDivider& divider) override {
        if (!m_hold) {
            m_sink.OnDivider(*m_entry.source, divider);
            return;
        }
        m_entry.held.push_back(
            {m_entry.lastOrder, uint32_t(m_entry.heldDividers.size()), kDividerLength});
        m_entry.heldDividers.push_back(divider);
    }
    void OnDividerFound(const SourceDivider& divider) override {
        m_sink.OnDividerFound(*m_entry.source, divider);
    }
    void OnBlockRead(const PollResult& soFar) override {
        m_sink.OnBlockRead(*m_entry.source, soFar);
    }
    void OnBlockDelivered() override {
        // During a load the notification's thread reads the next block while this one is
        // delivered.
        if (m_entry.watch && m_entry.source->IsLoading())
            m_entry.watch->Poke();
    }

private:
    // The order of a line by the timestamp it begins with; without one, that of the line
    // before.
    void OrderByText(std::string_view line) {
        // Most lines share their minute with the line before: their time is read off its shape.
        int64_t time;
        if (m_entry.shape.TimeOf(line, &time)) {
            m_entry.lastOrder = MergeOrder(time, m_entry.rank);
        } else if (const std::optional<LeadingTimestamp> found =
                       FindLeadingTimestamp(line, m_set.m_timestamps)) {
            m_entry.lastOrder = MergeOrder(found->ms, m_entry.rank);
            m_entry.shape.Keep(line, *found);
        }
    }
    // Holds the line at the last order; `flag`: kFieldsFlag for a line with fields, else 0.
    void Hold(std::string_view line, uint32_t flag) {
        // Its fields stored one by one: an item made on the stack and copied whole waits for
        // its stores to land.
        HeldItem& item = m_entry.held.emplace_back();
        item.order = m_entry.lastOrder;
        item.offset = uint32_t(m_entry.heldText.size());
        item.length = uint32_t(line.size()) | flag;
        m_entry.heldText.append(line);
    }

    SourceSet& m_set;
    Entry& m_entry;
    SourceSetSink& m_sink;
    bool m_hold;
};

// A source holding lines, in the merge's heap: the order of its next line kept beside it, so
// that the heap's comparisons read no entry.
struct SourceSet::HeapItem {
    uint64_t order;
    size_t entry;
    bool Before(const HeapItem& other) const { return order < other.order; }
};

namespace {

// Moves the heap's top down to its place, the heap otherwise in order.
template <typename Item> void SiftDown(std::vector<Item>& heap) {
    const size_t count = heap.size();
    const Item item = heap[0];
    size_t at = 0;
    for (;;) {
        size_t child = 2 * at + 1;
        if (child >= count)
            break;
        if (child + 1 < count)
            child += heap[child + 1].Before(heap[child]);
        if (!heap[child].Before(item))
            break;
        heap[at] = heap[child];
        at = child;
    }
    heap[at] = item;
}

template <typename Item> void SiftUp(std::vector<Item>& heap) {
    size_t at = heap.size() - 1;
    const Item item = heap[at];
    while (at > 0 && item.Before(heap[(at - 1) / 2])) {
        heap[at] = heap[(at - 1) / 2];
        at = (at - 1) / 2;
    }
    heap[at] = item;
}

} // namespace

bool SourceName::IsPattern() const {
    return !journal && FilePattern::HasWildcards(text);
}

std::string ShortestDistinguishingSuffix(const std::string& path,
                                         const std::vector<std::string>& others) {
    // Whether `other` ends with the last `length` bytes of the path, at a component's start.
    const auto endsWith = [&path](const std::string& other, size_t length) {
        if (other == path || other.size() < length)
            return false;
        if (other.compare(other.size() - length, length, path, path.size() - length, length) != 0)
            return false;
        return other.size() == length || other[other.size() - length - 1] == '/';
    };
    size_t start = path.size();
    while (start > 0) {
        const size_t slash = path.rfind('/', start - 1);
        start = slash == std::string::npos ? 0 : slash + 1;
        const size_t length = path.size() - start;
        if (length > 0 && std::none_of(others.begin(), others.end(),
                                       [&](const std::string& o) { return endsWith(o, length); }))
            return path.substr(start);
        if (slash == std::string::npos || slash == 0)
            break;
        start = slash;
    }
    return path;
}

SourceSet::SourceSet(std::vector<SourceName> names, SourceFactory& factory,
                     SourceSetOptions options)
    : m_names(std::move(names)), m_factory(factory), m_options(std::move(options)),
      m_fileWatches(
          std::make_unique<FileWatchGroup>(std::chrono::milliseconds(0), m_options.addWatch)) {}

SourceSet::~SourceSet() {
    // The notifications' threads call into the sources and the set: they end first.
    m_folderWatch.reset();
    for (Entry& entry : m_entries)
        entry.watch.reset();
}

void SourceSet::Start() {
    m_started = true;
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (!m_names[i].IsPattern())
            continue;
        PatternEntry entry;
        entry.nameIndex = i;
        m_patterns.push_back(std::move(entry));
    }
    FindSources(false);
    OpenAll();
}

void SourceSet::FindSources(bool reload) {
    // Each name's paths in order: a pattern's files oldest first, as their rotation says.
    std::vector<std::pair<std::string, StartPosition>> found;
    size_t patternIndex = 0;
    for (const SourceName& name : m_names) {
        const StartPosition start = reload ? StartPosition::FileStart : name.start;
        if (!name.IsPattern()) {
            found.emplace_back(name.text, start);
            continue;
        }
        PatternEntry& pattern = m_patterns[patternIndex++];
        // Afresh, so that a Reload finds every file the pattern matches now as new.
        pattern.pattern = std::make_unique<FilePattern>(name.text, m_options.maxSources);
        for (const PassedOverPath& excluded : m_options.excluded)
            pattern.pattern->Exclude(excluded.path, excluded.reason);
        pattern.lastScan = pattern.pattern->Scan();
        pattern.passedOver.clear();
        std::vector<std::string> paths;
        for (const MatchedFile& file : pattern.lastScan.files)
            paths.push_back(file.path);
        for (std::string& path : OrderRotatedSet(std::move(paths)))
            found.emplace_back(std::move(path), start);
    }
    // Sources from patterns that match their files no longer go; a named file stays whatever
    // becomes of it.
    std::set<std::string> foundPaths;
    for (const auto& path : found)
        foundPaths.insert(path.first);
    const std::vector<std::string> foundPathList(foundPaths.begin(), foundPaths.end());
    if (reload) {
        const auto gone = [&](const Entry& entry) {
            return entry.fromPattern && foundPaths.count(entry.source->Identity().path) == 0;
        };
        // Their notifications end before anything moves.
        for (Entry& entry : m_entries)
            if (gone(entry))
                entry.watch.reset();
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), gone), m_entries.end());
    }
    m_leftOutBySourceBound = 0;
    m_firstLeftOut.clear();
    std::map<std::string, size_t> rankOfPath;
    std::set<std::string> named;
    for (const SourceName& name : m_names)
        if (!name.IsPattern())
            named.insert(name.text);
    for (const auto& [path, start] : found) {
        if (rankOfPath.count(path) != 0)
            continue;
        rankOfPath.emplace(path, rankOfPath.size());
        const bool known = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
            return e.source->Identity().path == path;
        });
        if (known)
            continue;
        Entry* entry = AddSource(path, start, found.size(), foundPathList);
        if (entry)
            entry->fromPattern = named.count(path) == 0;
    }
    for (Entry& entry : m_entries) {
        const auto rank = rankOfPath.find(entry.source->Identity().path);
        entry.rank = rank == rankOfPath.end() ? SIZE_MAX : rank->second;
    }
    // What came into the folders before their watch began is looked for after the first read.
    if (WatchPatternFolders())
        m_foldersChanged.store(true, std::memory_order_relaxed);
}

SourceSet::Entry* SourceSet::AddSource(const std::string& path, StartPosition start,
                                       size_t expectedSources,
                                       const std::vector<std::string>& foundWith) {
    if (m_entries.size() >= m_options.maxSources) {
        if (m_leftOutBySourceBound++ == 0)
            m_firstLeftOut = path;
        return nullptr;
    }
    // Told apart from the sources there are and those found with it.
    std::vector<std::string> others = foundWith;
    for (const Entry& entry : m_entries)
        others.push_back(entry.source->Identity().path);
    SourceIdentity identity{path, ShortestDistinguishingSuffix(path, others), m_nextIndex};
    SourceRequest request;
    request.path = path;
    request.start = start;
    for (const SourceName& name : m_names)
        if (name.journal && name.text == path)
            request.journal = name.journal;
    const size_t share = expectedSources <= 1 ? LogFollower::kReadAheadBytes
                                              : kSharedReadAheadBytes / expectedSources;
    request.readAheadBytes = std::clamp(share, kLeastReadAheadBytes, LogFollower::kReadAheadBytes);
    // Blocks small enough that the loads of all the files, each a few blocks ahead, share
    // kSharedLoadBytes.
    const size_t loadShare = expectedSources <= 1 ? LogFollower::kLoadReadAheadBytes
                                                  : kSharedLoadBytes / expectedSources;
    request.blockBytes = std::clamp(loadShare / LogFollower::kLoadBlocksAhead, kLeastBlockBytes,
                                    LogFollower::kBlockSize);
    Entry entry;
    entry.source = m_factory.MakeSource(request, std::move(identity));
    if (!entry.source)
        return nullptr;
    ++m_nextIndex;
    m_entries.push_back(std::move(entry));
    return &m_entries.back();
}

void SourceSet::OpenAll() {
    m_loading = true;
    m_timestamps = m_options.timestamps ? *m_options.timestamps : TimestampContext::Now();
    m_toFill.clear();
    m_heap.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        entry.StartMerge();
        if (!IsWatched(entry))
            Watch(entry);
        // A stream goes on where it is: it cannot be read again.
        if (!entry.source->IsStream() || entry.source->Status().state == SourceState::Starting)
            entry.source->Open();
        m_toFill.push_back(i);
    }
    m_lastLook = Clock::now();
}

bool SourceSet::IsWatched(const Entry& entry) {
    return entry.notifiesItself || (entry.watch && entry.watch->IsWatching());
}

void SourceSet::Watch(Entry& entry) {
    if (!m_options.watchChanges)
        return;
    std::atomic<bool>* changed = entry.changed.get();
    const std::function<void()> wake = m_options.wake;
    entry.notifiesItself = entry.source->NotifyChanges([changed, wake] {
        changed->store(true, std::memory_order_relaxed);
        if (wake)
            wake();
    });
    const std::string path = entry.source->WatchedPath();
    if (entry.notifiesItself || path.empty())
        return;
    LogSource* source = entry.source.get();
    auto watch = std::make_unique<FileWatch>(
        [source, changed, wake] {
            changed->store(true, std::memory_order_relaxed);
            if (source->ReadAheadNow() && wake)
                wake();
        },
        *m_fileWatches);
    if (watch->Watch(path)) {
        entry.watch = std::move(watch);
        entry.notWatchedReason.clear();
        // What came before the watch began is read at the next poll.
        entry.changed->store(true, std::memory_order_relaxed);
    } else {
        entry.notWatchedReason = NotWatchedText(watch->LastError());
    }
}

PollResult SourceSet::Poll(Clock::time_point deadline, SourceSetSink& sink) {
    PollResult total;
    total.loading = m_loading;
    if (!m_started)
        return total;
    m_inPoll = true;
    if (m_loading) {
        total.caughtUp = Merge(deadline, sink, total);
        if (total.caughtUp && !m_abandoned) {
            m_loading = false;
            for (Entry& entry : m_entries)
                entry.DropHeld(true);
        }
    }
    // The poll that ends a load ends there, as a follower's does: what came since is read by
    // the next.
    if (!m_loading && !m_abandoned && !total.loading) {
        const Clock::time_point now = Clock::now();
        if (!m_stopped && (IsFolderChangeDue(now) || IsLookDue(now)))
            LookAtPatterns(sink);
        if (!m_abandoned)
            total.caughtUp = FollowLive(deadline, sink, total);
    }
    FinishPoll();
    if (m_loading)
        total.caughtUp = false;
    return total;
}

void SourceSet::FinishPoll() {
    m_inPoll = false;
    if (!m_abandoned)
        return;
    m_abandoned = false;
    for (Entry& entry : m_entries)
        entry.DropHeld(true);
    m_toFill.clear();
    m_heap.clear();
    if (m_reloadPending) {
        m_reloadPending = false;
        FindSources(true);
        OpenAll();
    }
}

bool SourceSet::Merge(Clock::time_point deadline, SourceSetSink& sink, PollResult& total) {
    const size_t window = MergeWindowBytes();
    for (;;) {
        // The last source with lines left is read straight through.
        if (m_heap.empty() && m_toFill.size() == 1) {
            Entry& entry = m_entries[m_toFill.front()];
            Read(entry, deadline, SIZE_MAX, false, sink, total);
            if (m_abandoned || entry.source->IsLoading())
                return false;
            m_toFill.clear();
            return true;
        }
        for (size_t k = 0; k < m_toFill.size();) {
            Entry& entry = m_entries[m_toFill[k]];
            // Room for the window once, not grown a doubling at a time.
            entry.heldText.reserve(window + window / 8);
            Read(entry, deadline, window, true, sink, total);
            if (m_abandoned)
                return false;
            if (entry.HoldsLines()) {
                m_heap.push_back({entry.NextOrder(), m_toFill[k]});
                SiftUp(m_heap);
            } else if (entry.source->IsLoading()) {
                return false; // the deadline came first
            }
            m_toFill[k] = m_toFill.back();
            m_toFill.pop_back();
        }
        if (m_heap.empty())
            return true;
        // The first source drains in place, up to the next line of the second (the top's
        // smaller child).
        HeapItem& top = m_heap.front();
        Entry& entry = m_entries[top.entry];
        const HeapItem* bound = nullptr;
        if (m_heap.size() > 1)
            bound = m_heap.size() > 2 && m_heap[2].Before(m_heap[1]) ? &m_heap[2] : &m_heap[1];
        const bool inTime = Drain(entry, bound, deadline, sink);
        if (m_abandoned)
            return false;
        if (entry.HoldsLines()) {
            top.order = entry.NextOrder();
        } else {
            entry.DropHeld(false);
            if (entry.source->IsLoading())
                m_toFill.push_back(top.entry);
            top = m_heap.back();
            m_heap.pop_back();
        }
        if (!m_heap.empty())
            SiftDown(m_heap);
        if (!inTime)
            return false;
    }
}

bool SourceSet::Drain(Entry& entry, const HeapItem* bound, Clock::time_point deadline,
                      SourceSetSink& sink) {
    const uint64_t boundOrder = bound ? bound->order : UINT64_MAX;
    // The sink only reads the window: nothing is held while it is drained.
    const HeldItem* const items = entry.held.data();
    const size_t end = entry.held.size();
    // The first line goes whatever the bound: the heap put this source first.
    do {
        const HeldItem item = items[entry.nextHeld++];
        if (item.length < kFieldsFlag)
            sink.OnLine(*entry.source,
                        std::string_view(entry.heldText.data() + item.offset, item.length));
        else if (item.length == kDividerLength)
            sink.OnDivider(*entry.source, entry.heldDividers[item.offset]);
        else
            sink.OnEntry(
                *entry.source,
                std::string_view(entry.heldText.data() + item.offset, item.length & ~kFieldsFlag),
                entry.heldFields[entry.nextHeldFields++]);
        if (m_abandoned)
            return false;
        // Counted over the drains of a poll, which are a line or two each where the sources'
        // times interleave.
        if (--m_linesUntilDeadlineCheck == 0) {
            m_linesUntilDeadlineCheck = kLinesPerDeadlineCheck;
            if (Clock::now() >= deadline)
                return false;
        }
    } while (entry.nextHeld < end && items[entry.nextHeld].order <= boundOrder);
    return true;
}

bool SourceSet::FollowLive(Clock::time_point deadline, SourceSetSink& sink, PollResult& total) {
    const size_t count = m_entries.size();
    if (count == 0)
        return true;
    const Clock::time_point now = Clock::now();
    const bool sweep = now >= m_nextSweep || count <= m_options.readEveryPollUpTo;
    if (sweep)
        m_nextSweep = now + kSweepInterval;
    // Sources watched for changes are read when one came (or at a sweep); the others always.
    std::vector<bool>& toRead = m_toRead;
    toRead.assign(count, false);
    for (size_t i = 0; i < count; ++i) {
        const bool changed = m_entries[i].changed->exchange(false, std::memory_order_relaxed);
        toRead[i] = sweep || changed || !IsWatched(m_entries[i]);
    }
    for (bool allCaughtUp = false; !allCaughtUp;) {
        allCaughtUp = true;
        for (size_t k = 0; k < count; ++k) {
            const size_t i = (m_nextLive + k) % count;
            // A change that came while the others were read is read in this round too.
            if (!toRead[i] && m_entries[i].changed->exchange(false, std::memory_order_relaxed))
                toRead[i] = true;
            if (!toRead[i])
                continue;
            const PollResult read =
                Read(m_entries[i], deadline, kLiveSliceBytes, false, sink, total);
            if (m_abandoned)
                return false;
            if (read.caughtUp)
                toRead[i] = false;
            else
                allCaughtUp = false;
            if (Clock::now() >= deadline) {
                // The next poll begins with the source after this one, and reads the rest.
                m_nextLive = (i + 1) % count;
                for (size_t j = 0; j < count; ++j)
                    if (toRead[j])
                        m_entries[j].changed->store(true, std::memory_order_relaxed);
                return allCaughtUp && k + 1 == count;
            }
        }
    }
    return true;
}

PollResult SourceSet::Read(Entry& entry, Clock::time_point deadline, size_t budget, bool hold,
                           SourceSetSink& sink, PollResult& total) {
    EntrySink entrySink(*this, entry, sink, hold);
    const PollResult read = entry.source->Read(deadline, budget, entrySink);
    total.readAttempted = total.readAttempted || read.readAttempted;
    // A look that found nothing counts as a read only when it is the poll's first: the size
    // shown stays that of the last block that brought bytes (as a follower's poll counts it).
    const bool foundNothing = read.blocksRead == 1 && read.lastBlockBytes == 0;
    if (read.blocksRead > 0 && !(foundNothing && total.blocksRead > 0)) {
        total.blocksRead += read.blocksRead;
        total.lastBlockBytes = read.lastBlockBytes;
        total.lastBlockWasShort = read.lastBlockWasShort;
    }
    total.reset = total.reset || read.reset;
    if (total.openError == 0)
        total.openError = read.openError;
    total.endOfStream = total.endOfStream || read.endOfStream;
    total.onlyNulBytes = total.onlyNulBytes || read.onlyNulBytes;
    total.linesCut += read.linesCut;
    return read;
}

void SourceSet::LookAtPatterns(SourceSetSink& sink) {
    const Clock::time_point begun = Clock::now();
    // A folder that comes to be watched is looked at again at once: what came into it before its
    // watch began went untold (a host's folder made, then its file at once). Each round goes a
    // folder deeper at most.
    constexpr int kMostRounds = 8;
    for (int round = 0; round < kMostRounds; ++round) {
        for (PatternEntry& pattern : m_patterns) {
            FollowNewFiles(pattern, sink);
            if (m_abandoned)
                return;
        }
        if (!WatchPatternFolders())
            break;
    }
    // Watching is tried again where it failed (watches or descriptors may have come free, a
    // rotation's new file could not be watched, a folder came back).
    for (Entry& entry : m_entries)
        if (WantsWatch(entry))
            Watch(entry);
    m_lastLook = Clock::now();
    m_lastLookTook = m_lastLook - begun;
}

void SourceSet::FollowNewFiles(PatternEntry& pattern, SourceSetSink& sink) {
    pattern.lastScan = pattern.pattern->Scan();
    std::vector<std::string> paths;
    for (const MatchedFile& file : pattern.lastScan.newFiles)
        paths.push_back(file.path);
    for (const std::string& path : OrderRotatedSet(std::move(paths))) {
        if (FollowsPath(path))
            continue; // that source's follower reads it (a rotation by rename)
        std::string reason = WhyNotNew(path);
        if (reason.empty()) {
            Entry* entry = AddSource(path, StartPosition::FileStart, m_entries.size() + 1, {});
            if (!entry)
                continue;
            if (entry->source->IsHistory()) {
                m_entries.pop_back();
                --m_nextIndex;
                reason = "a compressed file that appeared after the first read: history "
                         "whose lines were read before";
            } else {
                AddFound(*entry, sink);
                if (m_abandoned)
                    return;
                continue;
            }
        }
        pattern.passedOver.push_back({path, std::move(reason)});
    }
}

bool SourceSet::WatchPatternFolders() {
    for (PatternEntry& pattern : m_patterns)
        pattern.notWatchedReason.clear();
    if (m_patterns.empty() || !m_options.watchChanges)
        return false;
    if (!m_folderWatch) {
        const std::function<void()> wake = m_options.wake;
        m_folderWatch = std::make_unique<FolderWatch>(
            [this, wake] {
                m_foldersChanged.store(true, std::memory_order_relaxed);
                if (wake)
                    wake();
            },
            m_options.addWatch);
    }
    std::set<std::string> folders;
    for (const PatternEntry& pattern : m_patterns)
        folders.insert(pattern.lastScan.folders.begin(), pattern.lastScan.folders.end());
    const FolderWatch::Outcome outcome =
        m_folderWatch->WatchFolders(std::vector<std::string>(folders.begin(), folders.end()));
    std::map<std::string, int> failed;
    for (const auto& [folder, error] : outcome.failed) {
        // Gone since the look: the patterns are looked at again.
        if (error == ENOENT || error == ENOTDIR)
            m_foldersChanged.store(true, std::memory_order_relaxed);
        else
            failed.emplace(folder, error);
    }
    for (PatternEntry& pattern : m_patterns) {
        std::vector<std::pair<std::string, int>> its;
        for (const std::string& folder : pattern.lastScan.folders)
            if (const auto found = failed.find(folder); found != failed.end())
                its.push_back(*found);
        if (!its.empty())
            pattern.notWatchedReason = FoldersNotWatchedText(its, m_options.scanInterval);
    }
    return outcome.added > 0;
}

bool SourceSet::WantsWatch(const Entry& entry) {
    return !IsWatched(entry) && (entry.watch || !entry.notWatchedReason.empty());
}

bool SourceSet::IsFolderChangeDue(Clock::time_point now) {
    // A stream of names coming and going (a folder of 1,000 files takes some 2 ms a look) takes
    // at most about a tenth of the poller's time.
    constexpr int kPollsTimeForEachLook = 10;
    if (!m_foldersChanged.load(std::memory_order_relaxed) ||
        now < m_lastLook + (kPollsTimeForEachLook - 1) * m_lastLookTook)
        return false;
    m_foldersChanged.store(false, std::memory_order_relaxed);
    return true;
}

bool SourceSet::IsLookDue(Clock::time_point now) const {
    if (now < m_lastLook + m_options.scanInterval)
        return false;
    if (now >= m_lastLook + m_options.safetyScanInterval)
        return true;
    const bool sourcesWatched = std::none_of(m_entries.begin(), m_entries.end(), WantsWatch);
    const bool foldersWatched =
        m_patterns.empty() ||
        (m_folderWatch &&
         std::none_of(m_patterns.begin(), m_patterns.end(), [](const PatternEntry& pattern) {
             return !pattern.notWatchedReason.empty();
         }));
    return !(m_options.watchChanges && sourcesWatched && foldersWatched);
}

void SourceSet::AddFound(Entry& entry, SourceSetSink& sink) {
    entry.fromPattern = true;
    // After the sources there were (a Reload ranks every source afresh).
    entry.rank = m_entries.size();
    Watch(entry);
    entry.source->Open();
    entry.newFileDivider = SourceDivider{SourceDivider::Kind::NewFile,
                                         {FileRestart::Why::Reopened, 0},
                                         entry.source->Identity().path};
    sink.OnSourceAdded(*entry.source);
    if (!m_abandoned)
        sink.OnDivider(*entry.source, *entry.newFileDivider);
}

bool SourceSet::FollowsPath(const std::string& path) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& entry) { return entry.source->Identity().path == path; });
}

std::string SourceSet::WhyNotNew(const std::string& path) const {
    const RotationPlace place = PlaceInRotation(path);
    if (place.kind == RotationPlace::Kind::Live)
        return {};
    // A rotated member of a followed live file's set: a copy (copytruncate) or the file itself
    // renamed, whose lines were read under the live file's name.
    const std::string folder = FolderOf(path);
    for (const Entry& entry : m_entries) {
        const std::string& followed = entry.source->Identity().path;
        if (FolderOf(followed) != folder)
            continue;
        const RotationPlace live = PlaceInRotation(followed);
        if (live.kind == RotationPlace::Kind::Live && live.base == place.base)
            return "rotated from " + followed + ", whose lines were read there";
    }
    return {};
}

void SourceSet::Reload() {
    for (Entry& entry : m_entries)
        if (!entry.source->IsStream())
            entry.source->Reload();
    m_stopped = false;
    if (m_inPoll) {
        m_abandoned = true;
        m_reloadPending = true;
        return;
    }
    for (Entry& entry : m_entries)
        entry.DropHeld(true);
    FindSources(true);
    OpenAll();
}

void SourceSet::Stop() {
    for (Entry& entry : m_entries) {
        if (entry.watch)
            entry.watch->Stop();
        entry.source->Stop();
    }
    // The patterns are not looked at either until a Reload.
    if (m_folderWatch)
        m_folderWatch->Stop();
    m_foldersChanged.store(false, std::memory_order_relaxed);
    m_stopped = true;
    m_loading = false;
    if (m_inPoll) {
        m_abandoned = true;
        return;
    }
    for (Entry& entry : m_entries)
        entry.DropHeld(true);
    m_toFill.clear();
    m_heap.clear();
}

size_t SourceSet::SourceCount() const {
    return m_entries.size();
}

const LogSource& SourceSet::Source(size_t i) const {
    return *m_entries[i].source;
}

bool SourceSet::OnlyStreams() const {
    return !m_entries.empty() &&
           std::all_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& entry) { return entry.source->IsStream(); });
}

void SourceSet::ReleaseKeptBlocks() {
    for (Entry& entry : m_entries)
        entry.source->ReleaseKeptBlocks();
}

std::vector<SetSourceStatus> SourceSet::Statuses() const {
    std::vector<SetSourceStatus> statuses;
    for (const Entry& entry : m_entries) {
        SetSourceStatus status{entry.source.get(), entry.source->Status(), entry.notWatchedReason};
        if (!status.status.lastDivider)
            status.status.lastDivider = entry.newFileDivider;
        statuses.push_back(std::move(status));
    }
    return statuses;
}

SourceSetNotices SourceSet::Notices() const {
    SourceSetNotices notices;
    for (const PatternEntry& pattern : m_patterns) {
        SourceSetNotices::Pattern shown;
        shown.pattern = m_names[pattern.nameIndex].text;
        shown.files =
            size_t(std::count_if(pattern.lastScan.files.begin(), pattern.lastScan.files.end(),
                                 [&](const MatchedFile& file) { return FollowsPath(file.path); }));
        shown.passedOver = pattern.lastScan.passedOver;
        shown.passedOver.insert(shown.passedOver.end(), pattern.passedOver.begin(),
                                pattern.passedOver.end());
        shown.limitMessage = pattern.lastScan.limitMessage;
        shown.notWatchedReason = pattern.notWatchedReason;
        notices.patterns.push_back(std::move(shown));
    }
    if (m_leftOutBySourceBound > 0)
        notices.sourceLimitMessage =
            "At most " + std::to_string(m_options.maxSources) +
            " sources are followed: " + std::to_string(m_leftOutBySourceBound) + " more file" +
            (m_leftOutBySourceBound == 1 ? " is" : "s are") +
            " left out (the first: " + m_firstLeftOut + ")";
    return notices;
}

size_t SourceSet::MergeWindowBytes() const {
    return std::clamp(kMergeMemoryBytes / std::max<size_t>(m_entries.size(), 1),
                      kLeastMergeWindowBytes, kMostMergeWindowBytes);
}
