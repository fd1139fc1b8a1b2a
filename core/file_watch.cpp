#include "core/file_watch.h"

#include "core/threads.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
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

} // namespace

FileWatch::FileWatch(std::function<void()> onChange, std::chrono::milliseconds minCallInterval)
    : m_onChange(std::move(onChange)), m_minCallInterval(minCallInterval) {}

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
    if (m_name.empty())
        return false;

    m_lastError = 0;
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        m_lastError = errno;
    m_stopEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_pokeEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_lastError == 0 && (m_stopEvent < 0 || m_pokeEvent < 0))
        m_lastError = errno;
    if (m_inotify >= 0 && m_stopEvent >= 0 && m_pokeEvent >= 0) {
        m_folderWatch = inotify_add_watch(m_inotify, folder.c_str(), kFolderEvents | IN_ONLYDIR);
        if (m_folderWatch >= 0)
            m_fileWatch = inotify_add_watch(m_inotify, m_path.c_str(), kFileEvents);
        m_lastError = errno;
        // A file that does not exist yet is waited for through the folder.
        if (m_folderWatch >= 0 && (m_fileWatch >= 0 || errno == ENOENT)) {
            m_lastError = 0;
            // Set before the thread starts, which may find the folder gone at once.
            m_watching.store(true, std::memory_order_release);
            try {
                const SignalsBlockedForNewThreads signalsBlocked;
                m_thread = std::thread(&FileWatch::Run, this);
                return true;
            } catch (const std::system_error& error) {
                m_lastError = error.code().value();
                m_watching.store(false, std::memory_order_release);
            }
        }
    }
    CloseDescriptors();
    return false;
}

void FileWatch::Stop() {
    m_watching.store(false, std::memory_order_release);
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        while (write(m_stopEvent, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    CloseDescriptors();
}

void FileWatch::Poke() {
    if (!m_thread.joinable())
        return;
    const uint64_t one = 1;
    while (write(m_pokeEvent, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void FileWatch::CloseDescriptors() {
    CloseIfOpen(m_inotify);
    CloseIfOpen(m_stopEvent);
    CloseIfOpen(m_pokeEvent);
    m_folderWatch = -1;
    m_fileWatch = -1;
    m_previousFileWatch = -1;
}

void FileWatch::Run() {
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
            m_watching.store(false, std::memory_order_release);
            return;
        }
        if (descriptors[0].revents != 0)
            return;
        if ((descriptors[1].revents & POLLIN) && ReadEvents())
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
                ReadEvents();
            pending = false;
            lastCall = now;
            m_onChange();
        }
    }
}

bool FileWatch::ReadEvents() {
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    bool refresh = false;
    for (;;) {
        const ssize_t length = read(m_inotify, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break; // EAGAIN: every waiting event was read
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: anything may have happened.
                changed = refresh = true;
            } else if (event->wd < 0) {
                continue;
            } else if (event->wd == m_folderWatch) {
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                    // A folder moved away is still watched where it went: of no use now.
                    if (event->mask & IN_MOVE_SELF)
                        inotify_rm_watch(m_inotify, m_folderWatch);
                    m_folderWatch = -1;
                    m_watching.store(false, std::memory_order_release);
                    changed = refresh = true;
                } else if (event->len > 0 && m_name == event->name) {
                    changed = refresh = true;
                }
            } else if (event->wd == m_fileWatch) {
                changed = true;
                if (event->mask & IN_IGNORED)
                    m_fileWatch = -1;
                if (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED))
                    refresh = true;
            } else if (event->wd == m_previousFileWatch) {
                if (event->mask & IN_IGNORED)
                    m_previousFileWatch = -1;
                else
                    changed = true;
            }
        }
    }
    if (refresh)
        RefreshFileWatch();
    return changed;
}

void FileWatch::RefreshFileWatch() {
    const int watch = inotify_add_watch(m_inotify, m_path.c_str(), kFileEvents);
    if (watch < 0 && errno != ENOENT) {
        // A file there that cannot be watched: its changes would go unnoticed.
        m_watching.store(false, std::memory_order_release);
    }
    if (watch >= 0 && watch == m_fileWatch)
        return;
    if (watch >= 0 && watch == m_previousFileWatch) {
        // The file named before is back under the path.
        m_previousFileWatch = m_fileWatch;
        m_fileWatch = watch;
        return;
    }
    // The path names another file now, or none: the file it named stays watched for late writes,
    // in place of the one before it.
    if (m_fileWatch >= 0) {
        if (m_previousFileWatch >= 0)
            inotify_rm_watch(m_inotify, m_previousFileWatch);
        m_previousFileWatch = m_fileWatch;
    }
    m_fileWatch = watch >= 0 ? watch : -1;
}
