#include "core/file_watch.h"

#include "core/threads.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace {

// On the file: what it was written, truncated (a change of size is a modification), closed
// after writing, its attributes or links changed, or itself moved or removed.
constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
// On the folder: a name coming or going. The folder itself going is reported too.
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

void CloseIfOpen(int& descriptor) {
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
}

WatchAdder OrInotifyAddWatch(WatchAdder addWatch) {
    if (addWatch)
        return addWatch;
    return [](int inotify, const char* path, uint32_t mask) {
        return inotify_add_watch(inotify, path, mask);
    };
}

// Hands each event waiting on the inotify descriptor to `onEvent`, until none is left.
template <typename OnEvent> void ReadEachEvent(int inotify, OnEvent&& onEvent) {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = read(inotify, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return; // EAGAIN: every waiting event was read
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            onEvent(*event);
        }
    }
}

void Signal(int eventDescriptor) {
    const uint64_t one = 1;
    while (write(eventDescriptor, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

} // namespace

NotificationThread::NotificationThread(std::function<bool()> readEvents,
                                       std::function<void()> onChange,
                                       std::chrono::milliseconds minCallInterval)
    : m_readEvents(std::move(readEvents)), m_onChange(std::move(onChange)),
      m_minCallInterval(minCallInterval) {}

NotificationThread::~NotificationThread() {
    Stop();
}

int NotificationThread::Open() {
    Stop();
    int error = 0;
    // errno is read right after the call that failed, never after one that succeeded.
    const auto opened = [&error](int descriptor) {
        if (descriptor < 0 && error == 0)
            error = errno;
        return descriptor;
    };
    m_inotify = opened(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    m_stopEvent = opened(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    m_pokeEvent = opened(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (error != 0)
        Close();
    return error;
}

int NotificationThread::Start(std::function<void()> onEnd) {
    // Set before the thread starts, which may end at once.
    m_running.store(true, std::memory_order_release);
    try {
        const SignalsBlockedForNewThreads signalsBlocked;
        m_thread = std::thread([this, onEnd = std::move(onEnd)] { Run(onEnd); });
        return 0;
    } catch (const std::system_error& error) {
        m_running.store(false, std::memory_order_release);
        return error.code().value();
    }
}

void NotificationThread::Stop() {
    if (m_thread.joinable()) {
        Signal(m_stopEvent);
        m_thread.join();
    }
    m_running.store(false, std::memory_order_release);
    Close();
}

void NotificationThread::Poke() {
    if (m_thread.joinable())
        Signal(m_pokeEvent);
}

void NotificationThread::Close() {
    CloseIfOpen(m_inotify);
    CloseIfOpen(m_stopEvent);
    CloseIfOpen(m_pokeEvent);
}

void NotificationThread::Run(const std::function<void()>& onEnd) {
    using Clock = std::chrono::steady_clock;
    pollfd descriptors[3] = {
        {m_stopEvent, POLLIN, 0}, {m_inotify, POLLIN, 0}, {m_pokeEvent, POLLIN, 0}};
    Clock::time_point lastCall = Clock::now() - m_minCallInterval;
    bool pending = false;
    for (;;) {
        int timeoutMs = -1;
        if (pending) {
            const auto wait = lastCall + m_minCallInterval - Clock::now();
            timeoutMs =
                std::max<int>(0, int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        }
        // While a call waits for its turn, events are left in the kernel's queue, which folds a
        // run of writes into one event: a writer at full speed then costs a read per call, not
        // a read per write.
        descriptors[1].events = pending ? 0 : POLLIN;
        if (poll(descriptors, 3, timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            m_running.store(false, std::memory_order_release);
            if (onEnd)
                onEnd();
            return;
        }
        if (descriptors[0].revents != 0)
            return;
        if ((descriptors[1].revents & POLLIN) && m_readEvents())
            pending = true;
        if (descriptors[2].revents & POLLIN) {
            uint64_t pokes;
            while (read(m_pokeEvent, &pokes, sizeof pokes) < 0 && errno == EINTR) {
            }
            pending = true;
        }
        const Clock::time_point now = Clock::now();
        if (pending && now >= lastCall + m_minCallInterval) {
            // Whatever came while the call waited is part of it.
            if (m_minCallInterval.count() > 0)
                m_readEvents();
            pending = false;
            lastCall = now;
            m_onChange();
        }
    }
}

FileWatchGroup::FileWatchGroup(std::chrono::milliseconds minCallInterval, WatchAdder addWatch)
    : m_addWatch(OrInotifyAddWatch(std::move(addWatch))),
      m_thread([this] { return ReadEvents(); }, [this] { CallChanged(); }, minCallInterval) {}

FileWatchGroup::~FileWatchGroup() {
    m_thread.Stop();
}

int FileWatchGroup::EnsureRunning() {
    if (m_thread.IsRunning())
        return 0;
    // Never started, or its wait failed: what the members had watched went with the instance.
    m_thread.Stop();
    m_users.clear();
    for (FileWatch* member : m_members) {
        member->m_folderWatch = member->m_fileWatch = member->m_previousFileWatch = -1;
        member->m_watching.store(false, std::memory_order_release);
    }
    int error = m_thread.Open();
    if (error == 0)
        error = m_thread.Start({});
    if (error != 0)
        m_thread.Stop();
    return error;
}

int FileWatchGroup::Add(FileWatch& watch, const std::string& path, uint32_t mask) {
    const int descriptor = m_addWatch(m_thread.Inotify(), path.c_str(), mask);
    const int error = errno;
    if (descriptor >= 0)
        m_users[descriptor].push_back(&watch);
    errno = error;
    return descriptor;
}

void FileWatchGroup::Release(FileWatch& watch, int descriptor) {
    const auto users = m_users.find(descriptor);
    if (users == m_users.end())
        return; // gone from inotify already (IN_IGNORED)
    const auto use = std::find(users->second.begin(), users->second.end(), &watch);
    if (use == users->second.end())
        return;
    users->second.erase(use);
    if (users->second.empty()) {
        m_users.erase(users);
        inotify_rm_watch(m_thread.Inotify(), descriptor);
    }
}

void FileWatchGroup::Join(FileWatch& watch) {
    m_members.push_back(&watch);
    watch.m_joined = true;
}

void FileWatchGroup::Leave(FileWatch& watch) {
    m_members.erase(std::remove(m_members.begin(), m_members.end(), &watch), m_members.end());
    watch.m_joined = false;
}

void FileWatchGroup::StopIfIdle() {
    {
        const Lock lock(m_mutex);
        if (!m_members.empty())
            return;
    }
    // Its thread may be waiting for the lock, which is free now.
    m_thread.Stop();
}

bool FileWatchGroup::ReadEvents() {
    const Lock lock(m_mutex);
    std::vector<FileWatch*> users;
    ReadEachEvent(m_thread.Inotify(), [&](const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: anything may have happened to any member.
            for (FileWatch* member : m_members)
                member->OnEvent(event.mask, -1, nullptr);
            return;
        }
        const auto found = m_users.find(event.wd);
        if (found == m_users.end())
            return;
        // A copy: a member may let go of the descriptor as it is told.
        users = found->second;
        std::sort(users.begin(), users.end());
        users.erase(std::unique(users.begin(), users.end()), users.end());
        for (FileWatch* user : users)
            user->OnEvent(event.mask, event.wd, event.len > 0 ? event.name : nullptr);
        // The kernel has let go of the descriptor, and may give its number to a new watch.
        if (event.mask & IN_IGNORED)
            m_users.erase(event.wd);
    });
    bool changed = false;
    for (FileWatch* member : m_members) {
        if (member->TakeEvents()) {
            member->m_callPending = true;
            changed = true;
        }
    }
    return changed;
}

void FileWatchGroup::CallChanged() {
    const Lock lock(m_mutex);
    for (FileWatch* member : m_members) {
        const bool poked = member->m_poked.exchange(false, std::memory_order_acq_rel);
        if (member->m_callPending || poked) {
            member->m_callPending = false;
            member->m_onChange();
        }
    }
}

FileWatch::FileWatch(std::function<void()> onChange, std::chrono::milliseconds minCallInterval,
                     WatchAdder addWatch)
    : m_ownGroup(std::make_unique<FileWatchGroup>(minCallInterval, std::move(addWatch))),
      m_group(*m_ownGroup), m_onChange(std::move(onChange)) {}

FileWatch::FileWatch(std::function<void()> onChange, FileWatchGroup& group)
    : m_group(group), m_onChange(std::move(onChange)) {}

FileWatch::~FileWatch() {
    Stop();
}

bool FileWatch::Watch(const std::string& utf8Path) {
    Stop();
    const size_t slash = utf8Path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : utf8Path.substr(0, slash);
    m_name = slash == std::string::npos ? utf8Path : utf8Path.substr(slash + 1);
    m_path = utf8Path;
    m_lastError = 0;
    if (m_name.empty())
        return false;

    FileWatchGroup::Lock lock(m_group.m_mutex);
    m_lastError = m_group.EnsureRunning();
    if (m_lastError == 0) {
        m_group.Join(*this);
        m_folderWatch = m_group.Add(*this, folder, kFolderEvents | IN_ONLYDIR);
        if (m_folderWatch < 0)
            m_lastError = errno;
    }
    if (m_lastError == 0) {
        m_fileWatch = m_group.Add(*this, m_path, kFileEvents);
        // A file that does not exist yet is waited for through the folder.
        if (m_fileWatch < 0 && errno != ENOENT)
            m_lastError = errno;
    }
    if (m_lastError == 0) {
        m_watching.store(true, std::memory_order_release);
        return true;
    }
    lock.unlock();
    Stop();
    return false;
}

void FileWatch::Stop() {
    m_watching.store(false, std::memory_order_release);
    if (!m_joined)
        return;
    {
        const FileWatchGroup::Lock lock(m_group.m_mutex);
        ReleaseWatches();
        m_group.Leave(*this);
        m_eventChanged = m_eventRefresh = m_callPending = false;
        m_poked.store(false, std::memory_order_relaxed);
    }
    m_group.StopIfIdle();
}

void FileWatch::Poke() {
    if (!m_joined)
        return;
    m_poked.store(true, std::memory_order_release);
    m_group.m_thread.Poke();
}

void FileWatch::ReleaseWatches() {
    for (int* watch : {&m_folderWatch, &m_fileWatch, &m_previousFileWatch}) {
        if (*watch >= 0)
            m_group.Release(*this, *watch);
        *watch = -1;
    }
}

void FileWatch::OnEvent(uint32_t mask, int descriptor, const char* name) {
    if (descriptor < 0) {
        m_eventChanged = m_eventRefresh = true;
    } else if (descriptor == m_folderWatch) {
        if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
            // A folder moved away is still watched where it went: of no use now.
            if (mask & IN_MOVE_SELF)
                m_group.Release(*this, m_folderWatch);
            m_folderWatch = -1;
            m_watching.store(false, std::memory_order_release);
            m_eventChanged = m_eventRefresh = true;
        } else if (name != nullptr && m_name == name) {
            m_eventChanged = m_eventRefresh = true;
        }
    } else if (descriptor == m_fileWatch) {
        m_eventChanged = true;
        if (mask & IN_IGNORED)
            m_fileWatch = -1;
        if (mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED))
            m_eventRefresh = true;
    } else if (descriptor == m_previousFileWatch) {
        if (mask & IN_IGNORED)
            m_previousFileWatch = -1;
        else
            m_eventChanged = true;
    }
}

bool FileWatch::TakeEvents() {
    if (m_eventRefresh)
        RefreshFileWatch();
    const bool changed = m_eventChanged;
    m_eventChanged = m_eventRefresh = false;
    return changed;
}

void FileWatch::RefreshFileWatch() {
    const int watch = m_group.Add(*this, m_path, kFileEvents);
    if (watch < 0 && errno != ENOENT) {
        // A file there that cannot be watched: its changes would go unnoticed.
        m_watching.store(false, std::memory_order_release);
    }
    if (watch >= 0 && watch == m_fileWatch) {
        m_group.Release(*this, watch); // held already
        return;
    }
    if (watch >= 0 && watch == m_previousFileWatch) {
        // The file named before is back under the path.
        m_group.Release(*this, watch);
        m_previousFileWatch = m_fileWatch;
        m_fileWatch = watch;
        return;
    }
    // The path names another file now, or none: the file it named stays watched for late writes,
    // in place of the one before it.
    if (m_fileWatch >= 0) {
        if (m_previousFileWatch >= 0)
            m_group.Release(*this, m_previousFileWatch);
        m_previousFileWatch = m_fileWatch;
    }
    m_fileWatch = watch >= 0 ? watch : -1;
}

FolderWatch::FolderWatch(std::function<void()> onChange, WatchAdder addWatch)
    : m_addWatch(OrInotifyAddWatch(std::move(addWatch))),
      m_thread([this] { return ReadEvents(); }, std::move(onChange), kMinCallInterval) {}

FolderWatch::~FolderWatch() {
    Stop();
}

FolderWatch::Outcome FolderWatch::WatchFolders(const std::vector<std::string>& folders) {
    Outcome outcome;
    if (!m_thread.IsRunning()) {
        // The first call, or its thread ended: nothing is watched.
        Stop();
        int error = m_thread.Open();
        if (error == 0)
            error = m_thread.Start({});
        if (error != 0) {
            m_thread.Stop();
            for (const std::string& folder : folders)
                outcome.failed.emplace_back(folder, error);
            return outcome;
        }
    }
    std::vector<std::pair<std::string, int>> watches;
    std::set<int> watched;
    for (const std::string& folder : folders) {
        // Adding a watch on a folder watched already gives its descriptor again.
        const int watch =
            m_addWatch(m_thread.Inotify(), folder.c_str(), kFolderEvents | IN_ONLYDIR);
        if (watch < 0) {
            outcome.failed.emplace_back(folder, errno);
            continue;
        }
        watches.emplace_back(folder, watch);
        watched.insert(watch);
    }
    std::set<int> before;
    for (const auto& [folder, watch] : m_watches)
        before.insert(watch);
    for (const int watch : watched)
        outcome.added += before.count(watch) == 0;
    for (const int watch : before)
        if (watched.count(watch) == 0)
            inotify_rm_watch(m_thread.Inotify(), watch);
    m_watches = std::move(watches);
    return outcome;
}

void FolderWatch::Stop() {
    m_thread.Stop();
    m_watches.clear();
}

bool FolderWatch::ReadEvents() {
    bool changed = false;
    // A watch removed (by WatchFolders, or after its folder went, which was told) is no news.
    ReadEachEvent(m_thread.Inotify(), [&](const inotify_event& event) {
        changed = changed || event.mask != IN_IGNORED;
    });
    return changed;
}
