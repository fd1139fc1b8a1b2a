#include "core/file_watch.h"

#include "inotify_descriptors.h"
#include "temp_dir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How long a test waits for a call before it fails. Calls come within milliseconds; the margin
// is for a loaded machine.
constexpr auto kTimeout = 10s;
// A spell without calls after which what is still to come of a change is taken to have come.
constexpr auto kQuietSpell = 300ms;

// The calls of a watch, counted, for the test's thread to wait on. Each call can be made to take
// a while, so that the watch's thread is found inside it.
class Calls {
public:
    explicit Calls(std::chrono::milliseconds duration = 0ms) : m_duration(duration) {}

    std::function<void()> Callback() {
        return [this] { Call(); };
    }
    void Call() {
        m_inCall.store(true);
        std::this_thread::sleep_for(m_duration);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_count;
        }
        m_inCall.store(false);
        m_changed.notify_all();
    }
    int Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }
    bool InCall() const { return m_inCall.load(); }
    // True when the count goes beyond `count` within kTimeout.
    bool WaitBeyond(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kTimeout, [&] { return m_count > count; });
    }
    // Waits until no call has come for kQuietSpell (kTimeout at most).
    void WaitForQuiet() {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto end = std::chrono::steady_clock::now() + kTimeout;
        while (std::chrono::steady_clock::now() < end) {
            const int seen = m_count;
            if (!m_changed.wait_for(lock, kQuietSpell, [&] { return m_count != seen; }))
                return;
        }
    }

private:
    const std::chrono::milliseconds m_duration;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    std::atomic<bool> m_inCall{false};
};

::testing::AssertionResult CallAfter(Calls& calls, const std::function<void()>& change) {
    const int before = calls.Count();
    change();
    if (calls.WaitBeyond(before))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no call within " << kTimeout.count() << " s";
}

bool WaitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + kTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Runs `work` on a thread of its own; true when it ends within kTimeout. A hang then fails the
// test instead of stopping the run (the thread is left behind with what its work holds).
bool EndsInTime(std::function<void()> work) {
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> future = ended->get_future();
    std::thread([ended, work = std::move(work)] {
        work();
        ended->set_value();
    }).detach();
    return future.wait_for(kTimeout) == std::future_status::ready;
}

void WriteFile(const std::string& path, const std::string& text, int flags = O_TRUNC) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    ASSERT_GE(file, 0) << path;
    EXPECT_EQ(write(file, text.data(), text.size()), ssize_t(text.size()));
    close(file);
}

void Append(const std::string& path, const std::string& text = "one more line\n") {
    WriteFile(path, text, O_APPEND);
}

void Rename(const std::string& from, const std::string& to) {
    ASSERT_EQ(rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

// Appends a line every 200 µs on a thread of its own while it lives.
class SteadyAppender {
public:
    explicit SteadyAppender(const std::string& path)
        : m_thread([this, path] {
              while (!m_stop.load()) {
                  Append(path);
                  std::this_thread::sleep_for(200us);
              }
          }) {}
    ~SteadyAppender() {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// inotify_add_watch, failing with `error` for the paths that `fails` picks, as the system does
// when its watches are used up (ENOSPC) or a path may not be read. Safe on any thread while
// `fails` is.
WatchAdder FailingFor(std::function<bool(const std::string&)> fails, int error) {
    return [fails = std::move(fails), error](int inotify, const char* path, uint32_t mask) {
        if (fails(path)) {
            errno = error;
            return -1;
        }
        return inotify_add_watch(inotify, path, mask);
    };
}

using FileWatchTest = TempDirTest;
using FolderWatchTest = TempDirTest;

// A change to the followed file, and whether a file is under the path after it.
struct FileChange {
    const char* name;
    void (*change)(const std::string& path);
    bool pathNamesFile;
};

void PrintTo(const FileChange& change, std::ostream* out) {
    *out << change.name;
}

class FileChangeTest : public TempDirTest, public ::testing::WithParamInterface<FileChange> {};

// Each change is reported; afterwards the file under the path (a new one, created when the change
// left none) is watched in turn.
TEST_P(FileChangeTest, IsReportedAndTheFileUnderThePathIsWatchedAfter) {
    const std::string path = PathIn("app.log");
    WriteFile(path, "first line\nsecond line\n");
    Calls calls;
    FileWatch watch(calls.Callback());
    ASSERT_TRUE(watch.Watch(path));

    EXPECT_TRUE(CallAfter(calls, [&] { GetParam().change(path); }));
    if (!GetParam().pathNamesFile) {
        EXPECT_TRUE(CallAfter(calls, [&] { WriteFile(path, "a new file\n"); }));
    }
    calls.WaitForQuiet();
    EXPECT_TRUE(CallAfter(calls, [&] { Append(path); }));
    EXPECT_TRUE(watch.IsWatching());
}

INSTANTIATE_TEST_SUITE_P(
    FileWatch, FileChangeTest,
    ::testing::Values(
        FileChange{"Append", [](const std::string& path) { Append(path); }, true},
        FileChange{"Truncate",
                   [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); }, true},
        // As a copy-truncate rotation or an editor's save does.
        FileChange{"EmptyAndWriteAgain",
                   [](const std::string& path) { WriteFile(path, "written again\n"); }, true},
        FileChange{"RenameAway", [](const std::string& path) { Rename(path, path + ".1"); }, false},
        FileChange{"Remove", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); },
                   false},
        FileChange{"ReplaceByRenameOver",
                   [](const std::string& path) {
                       WriteFile(path + ".new", "the replacement\n");
                       Rename(path + ".new", path);
                   },
                   true}),
    [](const ::testing::TestParamInfo<FileChange>& change) { return change.param.name; });

TEST_F(FileWatchTest, PathWithoutAFileIsWatchedForTheFileToAppear) {
    const std::string path = PathIn("later.log");
    Calls calls;
    FileWatch watch(calls.Callback());
    ASSERT_TRUE(watch.Watch(path));

    EXPECT_TRUE(CallAfter(calls, [&] { WriteFile(path, ""); }));
    calls.WaitForQuiet();
    EXPECT_TRUE(CallAfter(calls, [&] { Append(path); }));
}

// A poke is a call as for a change, with nothing changed; after Stop it is nothing.
TEST_F(FileWatchTest, APokeIsCalledBackLikeAChange) {
    const std::string path = PathIn("app.log");
    WriteFile(path, "");
    Calls calls;
    FileWatch watch(calls.Callback(), 0ms);
    watch.Poke(); // nothing watched yet: no call
    ASSERT_TRUE(watch.Watch(path));
    calls.WaitForQuiet();
    EXPECT_EQ(calls.Count(), 0);
    EXPECT_TRUE(CallAfter(calls, [&] { watch.Poke(); }));
    calls.WaitForQuiet();
    EXPECT_TRUE(CallAfter(calls, [&] { watch.Poke(); })) << "every poke";
    watch.Stop();
    const int stopped = calls.Count();
    watch.Poke();
    std::this_thread::sleep_for(kQuietSpell);
    EXPECT_EQ(calls.Count(), stopped);
}

TEST_F(FileWatchTest, PathWithoutAFolderWatchesTheWorkingFolder) {
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(Dir().c_str()), 0);
    {
        Calls calls;
        FileWatch watch(calls.Callback());
        EXPECT_TRUE(watch.Watch("here.log"));
        EXPECT_TRUE(CallAfter(calls, [&] { WriteFile(PathIn("here.log"), ""); }));
        calls.WaitForQuiet();
        EXPECT_TRUE(CallAfter(calls, [&] { Append(PathIn("here.log")); }));
    }
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
}

// Over rotations by rename, the new file under the path and the file rotated away just before
// (which late writers still append to) are reported; older files are let go, so that the watches
// do not add up.
TEST_F(FileWatchTest, RotationsWatchTheNewFileAndTheOneRotatedAway) {
    const std::string path = PathIn("app.log");
    WriteFile(path, "generation 0\n");
    Calls calls;
    FileWatch watch(calls.Callback());
    ASSERT_TRUE(watch.Watch(path));
    EXPECT_EQ(InotifyWatches(), 2); // the folder and the file

    for (int generation = 1; generation <= 5; ++generation) {
        SCOPED_TRACE("rotation " + std::to_string(generation));
        const std::string rotated = path + "." + std::to_string(generation);
        ASSERT_TRUE(CallAfter(calls, [&] { Rename(path, rotated); }));
        ASSERT_TRUE(CallAfter(calls, [&] { WriteFile(path, "new generation\n"); }));
        calls.WaitForQuiet();
        ASSERT_TRUE(CallAfter(calls, [&] { Append(path); }));
        ASSERT_TRUE(CallAfter(calls, [&] { Append(rotated, "a late write\n"); }));
        // The folder, the file under the path and the one rotated away.
        EXPECT_EQ(InotifyWatches(), 3);
    }
}

TEST_F(FileWatchTest, OtherNamesInTheFolderAreNotReported) {
    const std::string path = PathIn("app.log");
    WriteFile(path, "");
    Calls calls;
    FileWatch watch(calls.Callback());
    ASSERT_TRUE(watch.Watch(path));

    // Names that begin as the watched name does, or that it begins with.
    for (const char* name : {"other.log", "app.log.1", "app.lo", "app.log~"}) {
        const std::string other = PathIn(name);
        WriteFile(other, "created\n");
        Append(other);
        Rename(other, other + ".moved");
        Rename(other + ".moved", other);
        ASSERT_EQ(unlink(other.c_str()), 0);
    }
    calls.WaitForQuiet();
    EXPECT_EQ(calls.Count(), 0);
    // The watch itself still works.
    EXPECT_TRUE(CallAfter(calls, [&] { Append(path); }));
}

TEST_F(FileWatchTest, WatchReplacesTheEarlierWatch) {
    const std::string first = PathIn("first.log");
    const std::string second = PathIn("second.log");
    WriteFile(first, "");
    WriteFile(second, "");
    Calls calls;
    FileWatch watch(calls.Callback());
    ASSERT_TRUE(watch.Watch(first));
    ASSERT_TRUE(watch.Watch(second));

    Append(first);
    calls.WaitForQuiet();
    EXPECT_EQ(calls.Count(), 0);
    EXPECT_TRUE(CallAfter(calls, [&] { Append(second); }));
}

// Stop waits for the call under way, and no call comes after it while the file goes on changing;
// a later Watch starts again.
TEST_F(FileWatchTest, StopEndsTheCalls) {
    const std::string path = PathIn("busy.log");
    WriteFile(path, "");
    auto calls = std::make_shared<Calls>(20ms);
    auto watch = std::make_shared<FileWatch>([calls] { calls->Call(); });
    ASSERT_TRUE(watch->Watch(path));
    SteadyAppender appender(path);
    ASSERT_TRUE(WaitUntil([&] { return calls->InCall(); }));

    ASSERT_TRUE(EndsInTime([watch] { watch->Stop(); }));
    EXPECT_FALSE(calls->InCall());
    EXPECT_FALSE(watch->IsWatching());
    const int atStop = calls->Count();
    // Another watch on the same file shows that the changes go on.
    Calls witness;
    FileWatch witnessWatch(witness.Callback());
    ASSERT_TRUE(witnessWatch.Watch(path));
    EXPECT_TRUE(witness.WaitBeyond(5));
    EXPECT_EQ(calls->Count(), atStop);

    ASSERT_TRUE(watch->Watch(path));
    EXPECT_TRUE(calls->WaitBeyond(atStop));
    EXPECT_TRUE(EndsInTime([watch] { watch->Stop(); }));
}

// Many more files than the system would give inotify instances for one each: the group holds one,
// each watch hears of its own file's changes alone, and the last Stop gives the instance back.
TEST_F(FileWatchTest, AGroupWatchesManyFilesOnOneInstance) {
    const size_t instancesBefore = InotifyDescriptors().size();
    constexpr int kFiles = 300;
    FileWatchGroup group(0ms);
    std::vector<std::unique_ptr<Calls>> calls;
    std::vector<std::unique_ptr<FileWatch>> watches;
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = PathIn(std::to_string(i) + ".log");
        WriteFile(path, "");
        calls.push_back(std::make_unique<Calls>());
        watches.push_back(std::make_unique<FileWatch>(calls.back()->Callback(), group));
        ASSERT_TRUE(watches.back()->Watch(path)) << i << ": " << watches.back()->LastError();
    }
    EXPECT_EQ(InotifyDescriptors().size(), instancesBefore + 1);
    // A file made in the folder shared with watches before its own may be told of as it comes.
    calls.back()->WaitForQuiet();
    std::vector<int> before;
    for (const auto& call : calls)
        before.push_back(call->Count());
    for (int i = 0; i < kFiles; i += 2)
        Append(PathIn(std::to_string(i) + ".log"));
    for (int i = 0; i < kFiles; i += 2)
        EXPECT_TRUE(calls[i]->WaitBeyond(before[i])) << i;
    calls[0]->WaitForQuiet();
    for (int i = 1; i < kFiles; i += 2)
        EXPECT_EQ(calls[i]->Count(), before[i]) << i;
    for (auto& watch : watches)
        watch->Stop();
    EXPECT_EQ(InotifyDescriptors().size(), instancesBefore);
}

// Watches of one group in one folder share its watch descriptor: one that stops, or whose file is
// rotated, leaves the other's watch of the folder (and the new file under its path) working.
TEST_F(FileWatchTest, WatchesOfAGroupInOneFolderKeepEachOthersWatches) {
    const std::string kept = PathIn("kept.log");
    const std::string other = PathIn("other.log");
    const struct {
        const char* name;
        std::function<void(FileWatch&)> doToOther;
    } cases[] = {
        {"other stopped", [](FileWatch& watch) { watch.Stop(); }},
        {"other rotated",
         [&](FileWatch&) {
             Rename(other, other + ".1");
             WriteFile(other, "new\n");
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        WriteFile(kept, "");
        WriteFile(other, "");
        FileWatchGroup group(0ms);
        Calls keptCalls;
        Calls otherCalls;
        FileWatch keptWatch(keptCalls.Callback(), group);
        FileWatch otherWatch(otherCalls.Callback(), group);
        ASSERT_TRUE(keptWatch.Watch(kept));
        ASSERT_TRUE(otherWatch.Watch(other));
        test.doToOther(otherWatch);
        otherCalls.WaitForQuiet();
        // The kept path's file replaced: seen through the folder, then its new file watched.
        EXPECT_TRUE(CallAfter(keptCalls, [&] {
            Rename(kept, kept + ".1");
            WriteFile(kept, "");
        }));
        keptCalls.WaitForQuiet();
        EXPECT_TRUE(CallAfter(keptCalls, [&] { Append(kept); }));
        EXPECT_TRUE(keptWatch.IsWatching());
        if (otherWatch.IsWatching()) {
            EXPECT_TRUE(CallAfter(otherCalls, [&] { Append(other); }));
        }
    }
}

// Destroyed inside a long call while the file changes all the time, so that events are always
// waiting: the destructor returns once the call under way has.
TEST_F(FileWatchTest, DestructionWithEventsWaitingDoesNotHang) {
    const std::string path = PathIn("busy.log");
    WriteFile(path, "");
    auto calls = std::make_shared<Calls>(50ms);
    auto watch = std::make_shared<FileWatch>([calls] { calls->Call(); });
    ASSERT_TRUE(watch->Watch(path));
    SteadyAppender appender(path);
    ASSERT_TRUE(WaitUntil([&] { return calls->InCall(); }));

    EXPECT_TRUE(EndsInTime([doomed = std::move(watch)]() mutable { doomed.reset(); }));
}

TEST_F(FileWatchTest, RefusesPathsThatCannotBeWatched) {
    WriteFile(PathIn("plain"), "");
    ASSERT_EQ(mkdir(PathIn("folder").c_str(), 0755), 0);
    const struct {
        const char* why;
        std::string path;
    } cases[] = {
        {"no such folder", PathIn("missing/app.log")},
        {"the folder is a file", PathIn("plain/app.log")},
        {"no file name", PathIn("folder/")},
        {"empty", ""},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.why);
        Calls calls;
        FileWatch watch(calls.Callback());
        EXPECT_FALSE(watch.Watch(refused.path));
        EXPECT_FALSE(watch.IsWatching());
    }
    // A refused Watch leaves nothing behind.
    EXPECT_EQ(InotifyWatches(), 0);
}

// With the file descriptors nearly used up, Watch gives false and keeps none of them; with enough,
// it works and Stop gives them back. Run in a child process, whose limit is its own.
TEST_F(FileWatchTest, OutOfFileDescriptorsRefusesAndLeaksNone) {
    const std::string path = PathIn("app.log");
    WriteFile(path, "");
    const struct {
        int freeDescriptors;
        bool watches;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}};
    for (const auto& limit : cases) {
        SCOPED_TRACE(std::to_string(limit.freeDescriptors) + " descriptors free");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The lowest free descriptor, and a limit that leaves that many free above it.
            const int lowest = dup(0);
            close(lowest);
            const rlimit limited{rlim_t(lowest + limit.freeDescriptors),
                                 rlim_t(lowest + limit.freeDescriptors)};
            if (setrlimit(RLIMIT_NOFILE, &limited) != 0)
                _exit(10);
            Calls calls;
            FileWatch watch(calls.Callback());
            if (watch.Watch(path) != limit.watches)
                _exit(11);
            watch.Stop();
            const int next = limit.freeDescriptors > 0 ? dup(0) : lowest;
            _exit(next == lowest ? 0 : 12);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 10) << "setrlimit failed";
        EXPECT_NE(WEXITSTATUS(status), 11) << "Watch gave " << !limit.watches;
        EXPECT_NE(WEXITSTATUS(status), 12) << "a descriptor was left open";
    }
}

// Once the folder is gone a new file under the path would go unnoticed: the watch says so, and
// reports the change.
TEST_F(FileWatchTest, FolderGoneEndsTheWatching) {
    const struct {
        const char* how;
        void (*remove)(const std::string& folder);
    } cases[] = {
        {"removed",
         [](const std::string& folder) {
             ASSERT_EQ(unlink((folder + "/app.log").c_str()), 0);
             ASSERT_EQ(rmdir(folder.c_str()), 0);
         }},
        {"moved", [](const std::string& folder) { Rename(folder, folder + ".moved"); }},
    };
    for (const auto& gone : cases) {
        SCOPED_TRACE(gone.how);
        const std::string folder = PathIn(std::string("logs-") + gone.how);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        WriteFile(folder + "/app.log", "");
        Calls calls;
        FileWatch watch(calls.Callback());
        ASSERT_TRUE(watch.Watch(folder + "/app.log"));
        ASSERT_TRUE(watch.IsWatching());

        EXPECT_TRUE(CallAfter(calls, [&] { gone.remove(folder); }));
        EXPECT_TRUE(WaitUntil([&] { return !watch.IsWatching(); }));
    }
}

// Where a watch cannot be added, Watch says why and keeps nothing; a file that is not there yet
// is waited for. The error is that of the call that failed, never errno after one that did not.
TEST_F(FileWatchTest, AWatchThatCannotBeAddedSaysWhy) {
    const std::string path = PathIn("app.log");
    WriteFile(path, "");
    const std::string folder = Dir();
    const auto isFolder = [folder](const std::string& p) { return p == folder; };
    const auto isFile = [path](const std::string& p) { return p == path; };
    const struct {
        const char* what;
        WatchAdder addWatch;
        bool watches;
        int error;
    } cases[] = {
        {"the folder's watch: watches used up", FailingFor(isFolder, ENOSPC), false, ENOSPC},
        {"the file's watch: watches used up", FailingFor(isFile, ENOSPC), false, ENOSPC},
        {"the file's watch: may not be read", FailingFor(isFile, EACCES), false, EACCES},
        {"no file under the path yet", FailingFor(isFile, ENOENT), true, 0},
        {"every watch added, errno left set",
         [](int inotify, const char* p, uint32_t mask) {
             const int watch = inotify_add_watch(inotify, p, mask);
             errno = ENOSPC;
             return watch;
         },
         true, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Calls calls;
        FileWatch watch(calls.Callback(), FileWatch::kMinCallInterval, test.addWatch);
        EXPECT_EQ(watch.Watch(path), test.watches);
        EXPECT_EQ(watch.LastError(), test.error);
        EXPECT_EQ(watch.IsWatching(), test.watches);
        if (!test.watches) {
            EXPECT_EQ(InotifyWatches(), 0);
        }
    }
}

// The watches run out while the file is followed: the file a rotation brings cannot be watched,
// and the watch says it no longer watches.
TEST_F(FileWatchTest, WatchesUsedUpAtARotationEndTheWatching) {
    const std::string path = PathIn("app.log");
    WriteFile(path, "");
    auto full = std::make_shared<std::atomic<bool>>(false);
    Calls calls;
    FileWatch watch(calls.Callback(), FileWatch::kMinCallInterval,
                    FailingFor([full](const std::string&) { return full->load(); }, ENOSPC));
    ASSERT_TRUE(watch.Watch(path));
    full->store(true);
    Rename(path, path + ".1");
    WriteFile(path, "the new file\n");
    EXPECT_TRUE(WaitUntil([&] { return !watch.IsWatching(); }));
}

// Names coming and going in a watched folder are reported; writes to its files are not.
TEST_F(FolderWatchTest, NamesComingAndGoingAreReportedAndWritesAreNot) {
    const std::string folder = PathIn("logs");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(PathIn("outside").c_str(), 0755), 0);
    WriteFile(folder + "/app.log", "");
    WriteFile(PathIn("outside/moved.log"), "");
    Calls calls;
    FolderWatch watch(calls.Callback());
    const FolderWatch::Outcome outcome = watch.WatchFolders({folder});
    EXPECT_EQ(outcome.added, 1u);
    EXPECT_TRUE(outcome.failed.empty());

    for (int i = 0; i < 5; ++i)
        Append(folder + "/app.log");
    calls.WaitForQuiet();
    EXPECT_EQ(calls.Count(), 0);
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a file created", [&] { WriteFile(folder + "/new.log", ""); }},
        {"a folder created", [&] { ASSERT_EQ(mkdir((folder + "/host").c_str(), 0755), 0); }},
        {"a file renamed", [&] { Rename(folder + "/app.log", folder + "/app.log.1"); }},
        {"a file moved in", [&] { Rename(PathIn("outside/moved.log"), folder + "/moved.log"); }},
        {"a file moved out", [&] { Rename(folder + "/moved.log", PathIn("outside/back.log")); }},
        {"a file removed", [&] { ASSERT_EQ(unlink((folder + "/new.log").c_str()), 0); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        calls.WaitForQuiet();
        EXPECT_TRUE(CallAfter(calls, change.change));
    }
}

// WatchFolders watches the folders given and no others, counts those it began to watch, says
// which it could not watch and why, and watches a folder made again under its path anew.
TEST_F(FolderWatchTest, WatchFoldersReplacesTheFoldersWatched) {
    const std::string one = PathIn("one");
    const std::string two = PathIn("two");
    for (const std::string& folder : {one, two})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    auto full = std::make_shared<std::atomic<bool>>(false);
    Calls calls;
    FolderWatch watch(
        calls.Callback(),
        FailingFor([full, two](const std::string& p) { return *full && p == two; }, ENOSPC));
    EXPECT_EQ(watch.WatchFolders({one}).added, 1u);
    EXPECT_EQ(watch.WatchFolders({one, two}).added, 1u);
    EXPECT_EQ(watch.WatchFolders({two}).added, 0u);
    WriteFile(one + "/left.log", "");
    calls.WaitForQuiet();
    EXPECT_EQ(calls.Count(), 0) << "a folder left out is not reported";
    EXPECT_TRUE(CallAfter(calls, [&] { WriteFile(two + "/a.log", ""); }));

    // Removed and made again: reported, and watched as the new folder.
    EXPECT_TRUE(CallAfter(calls, [&] {
        ASSERT_EQ(unlink((two + "/a.log").c_str()), 0);
        ASSERT_EQ(rmdir(two.c_str()), 0);
    }));
    ASSERT_EQ(mkdir(two.c_str(), 0755), 0);
    calls.WaitForQuiet();
    EXPECT_EQ(watch.WatchFolders({two}).added, 1u);
    EXPECT_TRUE(CallAfter(calls, [&] { WriteFile(two + "/b.log", ""); }));

    // Watches used up: the folder is said not to be watched, the others are.
    full->store(true);
    const FolderWatch::Outcome outcome = watch.WatchFolders({one, two});
    EXPECT_EQ(outcome.added, 1u);
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_EQ(outcome.failed[0].first, two);
    EXPECT_EQ(outcome.failed[0].second, ENOSPC);
    calls.WaitForQuiet();
    EXPECT_TRUE(CallAfter(calls, [&] { WriteFile(one + "/c.log", ""); }));
    full->store(false);
    EXPECT_EQ(watch.WatchFolders({one, two}).added, 1u);
    calls.WaitForQuiet();
    EXPECT_TRUE(CallAfter(calls, [&] { WriteFile(two + "/c.log", ""); }));

    // Stopped: nothing is reported; a later WatchFolders starts again.
    watch.Stop();
    WriteFile(two + "/d.log", "");
    calls.WaitForQuiet();
    const int stopped = calls.Count();
    EXPECT_EQ(watch.WatchFolders({two}).added, 1u);
    EXPECT_EQ(calls.Count(), stopped);
    EXPECT_TRUE(CallAfter(calls, [&] { WriteFile(two + "/e.log", ""); }));
}

} // namespace
