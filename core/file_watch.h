// Change notification (Linux inotify): for the followed file, and for the folders that a pattern
// of files looks in. Each watch has a thread of its own that calls back soon after a change, so
// that the caller reads at once instead of on its next timer tick.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Adds an inotify watch as inotify_add_watch(2) does: the watch descriptor, or -1 with errno
// set. A test puts in one that fails as a system whose watches are used up does (ENOSPC). It is
// called from the caller's thread and from the watch's own, so it must be safe on both.
using WatchAdder = std::function<int(int inotify, const char* path, uint32_t mask)>;

// The thread of a watch and its descriptors: inotify's, an event that stops the thread and one
// that pokes it. It waits for inotify's events, has the watch read them, and calls back when
// they concern it: the first change after a quiet spell at once, the rest of a burst within the
// interval given (every batch as soon as it is read, with no interval).
class NotificationThread {
public:
    NotificationThread(std::function<bool()> readEvents, std::function<void()> onChange,
                       std::chrono::milliseconds minCallInterval);
    ~NotificationThread();
    NotificationThread(const NotificationThread&) = delete;
    NotificationThread& operator=(const NotificationThread&) = delete;

    // Opens the descriptors: 0, or the errno value of the first that could not be opened (none
    // is left open then).
    int Open();
    // Starts the thread on the open descriptors; `onEnd` is called on it when it ends for a
    // reason of its own (its wait failed). 0, or the errno value why the thread did not start.
    int Start(std::function<void()> onEnd);
    // Ends the thread (after the call under way) and closes the descriptors.
    void Stop();
    // Has onChange called soon, as for a change, while the thread runs.
    void Poke();
    int Inotify() const { return m_inotify; }
    // From Start until Stop, or until the thread ended for a reason of its own.
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

private:
    void Run(const std::function<void()>& onEnd);
    void Close();

    std::function<bool()> m_readEvents;
    std::function<void()> m_onChange;
    std::chrono::milliseconds m_minCallInterval;
    int m_inotify = -1;
    int m_stopEvent = -1;
    int m_pokeEvent = -1;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

class FileWatch;

// One inotify instance and one thread for many FileWatch: the system allows each user a few
// instances only (fs.inotify.max_user_instances, often 128), and a thread a file would not go far
// either. Each watch of the group is called back for its own file's changes alone, on the group's
// thread, one call at a time. The thread runs while the group has a watch. The group must outlive
// its watches.
class FileWatchGroup {
public:
    explicit FileWatchGroup(std::chrono::milliseconds minCallInterval, WatchAdder addWatch = {});
    ~FileWatchGroup();
    FileWatchGroup(const FileWatchGroup&) = delete;
    FileWatchGroup& operator=(const FileWatchGroup&) = delete;

private:
    friend class FileWatch;
    using Lock = std::unique_lock<std::mutex>;

    // With m_mutex held. Starts the thread unless it runs: 0, or the errno value why not.
    int EnsureRunning();
    // Adds a watch for `watch` (one reference to its descriptor), or -1 with errno set.
    int Add(FileWatch& watch, const std::string& path, uint32_t mask);
    // Drops one reference of `watch` to the descriptor; the last removes it from inotify.
    void Release(FileWatch& watch, int descriptor);
    void Join(FileWatch& watch);
    void Leave(FileWatch& watch);
    // Without m_mutex held: ends the thread and closes the instance once no watch is left, so
    // that a group with nothing to watch holds no descriptors.
    void StopIfIdle();
    bool ReadEvents();
    void CallChanged();
    void OnThreadEnd();

    WatchAdder m_addWatch;
    std::mutex m_mutex;
    std::vector<FileWatch*> m_members;
    // The references to each watch descriptor, one a use by a member.
    std::map<int, std::vector<FileWatch*>> m_users;
    // Last, so that its thread ends before the rest goes.
    NotificationThread m_thread;
};

// Calls onChange, on the watch's thread, soon after the watched path's file is written,
// truncated, renamed or removed, or a file is created or moved into its folder under its name. A
// burst of changes gives one call for each batch of events the thread reads, and no two calls
// come closer than the interval given (kMinCallInterval unless given): the first change after a
// quiet spell is reported at once, the rest of a burst within that interval. With no interval,
// every batch is reported as soon as it is read. A watch made with a group shares the group's
// instance, thread and interval; one made without has a group of its own.
//
// The file is watched itself and through its folder: a path that names no file yet is watched
// for the file to appear, and when the path comes to name another file (a rotation by rename, a
// file renamed over it) the new file is watched from then on. The file the path named before
// stays watched until the next such change, so that late writes to a log rotated away are
// reported as well. A symbolic link is watched through to its target; its target's folder is not
// watched.
//
// onChange must be safe to call from another thread, must not throw and must not call Watch or
// Stop (of any watch of its group). Watch and Stop are meant for one thread (the caller's);
// neither waits for anything but the end of a call that is under way.
class FileWatch {
public:
    static constexpr std::chrono::milliseconds kMinCallInterval{2};

    explicit FileWatch(std::function<void()> onChange,
                       std::chrono::milliseconds minCallInterval = kMinCallInterval,
                       WatchAdder addWatch = {});
    FileWatch(std::function<void()> onChange, FileWatchGroup& group);
    // Stops the watch.
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watches `utf8Path` in place of anything watched before. False, with nothing watched, where
    // notification is not available: the folder does not exist or cannot be watched, the path
    // ends in a slash, the file is there but may not be read, or the system refuses (inotify's
    // limits on instances or watches, no file descriptors left); the caller's own timer then has
    // to cover.
    bool Watch(const std::string& utf8Path);
    // Why the last Watch failed (an errno value: ENOSPC when inotify's watches are used up,
    // EMFILE when its instances or the process's descriptors are, ENOENT for a missing folder);
    // 0 after a successful one, and when the path could not be watched for no system reason.
    int LastError() const { return m_lastError; }
    // Ends the watch: no call of onChange is under way or comes after it returns.
    void Stop();
    // Has onChange called soon, as for a change, while something is watched: for a caller that
    // wants reading done on the watch's thread while it is busy with what was read before.
    void Poke();

    // True from a successful Watch until Stop, or until the folder is removed, moved or
    // unmounted, or a file that comes under the path cannot be watched (inotify's watches used
    // up): from then on a change could go unnoticed (a file still watched goes on being
    // reported), and the caller reads without waiting for a call, and may Watch again.
    bool IsWatching() const {
        return m_watching.load(std::memory_order_acquire) && m_group.m_thread.IsRunning();
    }

private:
    friend class FileWatchGroup;

    // On the group's thread, with its lock held: notes what an event of one of this watch's
    // descriptors says.
    void OnEvent(uint32_t mask, int descriptor, const char* name);
    // After the events read: true when one concerned the path.
    bool TakeEvents();
    // Points the file watch at the file the path names now.
    void RefreshFileWatch();
    void ReleaseWatches();

    std::unique_ptr<FileWatchGroup> m_ownGroup;
    FileWatchGroup& m_group;
    std::function<void()> m_onChange;
    std::string m_path;
    std::string m_name;
    // Watch descriptors; -1 for none. The previous file is the one the path named before the
    // current one.
    int m_folderWatch = -1;
    int m_fileWatch = -1;
    int m_previousFileWatch = -1;
    // Read events not acted on yet, and a change not called back yet: the group's thread's.
    bool m_eventChanged = false;
    bool m_eventRefresh = false;
    bool m_callPending = false;
    // In the group's list of members (the caller's thread's).
    bool m_joined = false;
    std::atomic<bool> m_poked{false};
    std::atomic<bool> m_watching{false};
    int m_lastError = 0;
};

// Calls onChange, on the watch's own thread, soon after a name comes or goes in one of the
// watched folders (a file or folder created, moved in or out, or removed) or a watched folder
// itself is removed or moved: for a caller that looks at a pattern's folders again for new
// files. Writes to the files in them are not reported. No two calls come closer than
// kMinCallInterval, so that a burst of new names is looked at once or twice, not once a name.
//
// onChange must be safe to call from another thread and must not throw. WatchFolders and Stop
// are meant for one thread (the caller's).
class FolderWatch {
public:
    static constexpr std::chrono::milliseconds kMinCallInterval{10};

    explicit FolderWatch(std::function<void()> onChange, WatchAdder addWatch = {});
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // What one WatchFolders did.
    struct Outcome {
        // Folders watched now that were not watched before: what changed in them before the call
        // went unnoticed, so the caller looks at them again.
        size_t added = 0;
        // The folders that could not be watched, each with its errno value: ENOSPC when
        // inotify's watches are used up, EMFILE when its instances or the process's descriptors
        // are, EACCES for a folder that may not be read, ENOENT for one gone since it was found.
        std::vector<std::pair<std::string, int>> failed;
    };
    // Watches these folders and no others from now on; the first call, and the first after a
    // Stop, starts the watch. A folder watched before is watched again, so that a folder removed
    // and made again under its path is watched as the new one.
    Outcome WatchFolders(const std::vector<std::string>& folders);
    // Ends the watch: no call of onChange is under way or comes after it returns.
    void Stop();

private:
    bool ReadEvents();

    WatchAdder m_addWatch;
    // The folders watched, with their watch descriptors.
    std::vector<std::pair<std::string, int>> m_watches;
    NotificationThread m_thread;
};
