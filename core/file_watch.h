// Change notification for the followed file (Linux inotify): a thread of its own that calls back
// soon after the file changes, so that the caller reads it at once instead of on its next timer
// tick.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

// Calls onChange, on the watch's own thread, soon after the watched path's file is written,
// truncated, renamed or removed, or a file is created or moved into its folder under its name. A
// burst of changes gives one call for each batch of events the thread reads, and no two calls
// come closer than the interval given (kMinCallInterval unless given): the first change after a
// quiet spell is reported at once, the rest of a burst within that interval. With no interval,
// every batch is reported as soon as it is read.
//
// The file is watched itself and through its folder: a path that names no file yet is watched
// for the file to appear, and when the path comes to name another file (a rotation by rename, a
// file renamed over it) the new file is watched from then on. The file the path named before
// stays watched until the next such change, so that late writes to a log rotated away are
// reported as well. A symbolic link is watched through to its target; its target's folder is not
// watched.
//
// onChange must be safe to call from another thread, must not throw and must not call Watch or
// Stop. Watch and Stop are meant for one thread (the caller's); neither waits for anything but
// the end of a call that is under way.
class FileWatch {
public:
    static constexpr std::chrono::milliseconds kMinCallInterval{2};

    explicit FileWatch(std::function<void()> onChange,
                       std::chrono::milliseconds minCallInterval = kMinCallInterval);
    // Stops the watch and joins its thread.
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

    // True from a successful Watch until Stop, or until the folder is removed, moved or unmounted:
    // from then on a new file under the path would go unnoticed (a file still watched goes on
    // being reported).
    bool IsWatching() const { return m_watching.load(std::memory_order_acquire); }

private:
    void Run();
    // Reads every event waiting; true when one concerns the path.
    bool ReadEvents();
    // Points the file watch at the file the path names now.
    void RefreshFileWatch();
    void CloseDescriptors();

    std::function<void()> m_onChange;
    std::chrono::milliseconds m_minCallInterval;
    std::string m_path;
    std::string m_name;
    int m_inotify = -1;
    int m_stopEvent = -1;
    int m_pokeEvent = -1;
    // Watch descriptors; -1 for none. The previous file is the one the path named before the
    // current one.
    int m_folderWatch = -1;
    int m_fileWatch = -1;
    int m_previousFileWatch = -1;
    std::atomic<bool> m_watching{false};
    int m_lastError = 0;
    std::thread m_thread;
};
