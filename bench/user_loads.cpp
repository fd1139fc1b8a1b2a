#include "bench/user_loads.h"

#include "bench/key_prober.h"
#include "core/row_level.h"
#include "ui/main_window.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr double kLoadTimeoutSeconds = 120;

// The moment the first top-level window is mapped after it starts watching: with no window
// manager on the benchmark's display, a top-level window is a child of the root.
class MapWatcher {
public:
    MapWatcher() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            Fail("cannot open the display to watch windows being mapped");
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
    }
    ~MapWatcher() { XCloseDisplay(m_display); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    void Poll() {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect &&
                m_mappedAt == Clock::time_point())
                m_mappedAt = Clock::now();
        }
    }
    Clock::time_point MappedAt() const { return m_mappedAt; }

private:
    Display* m_display = nullptr;
    Clock::time_point m_mappedAt;
};

// Starts `argv` and times it until idle, with the moment its window was mapped.
ProcessLoad TimeStart(ChildProcess*& process, const std::vector<std::string>& argv,
                      const std::string& errorPath) {
    MapWatcher watcher;
    const Clock::time_point start = Clock::now();
    process = new ChildProcess(argv, errorPath);
    const Clock::time_point idle =
        WaitUntilIdle(process->Pid(), kLoadTimeoutSeconds, [&] { watcher.Poll(); });
    ProcessLoad load;
    load.startToIdleSeconds = Seconds(idle - start);
    if (watcher.MappedAt() == Clock::time_point())
        Fail(argv.front() + " mapped no window");
    load.mappedSeconds = Seconds(watcher.MappedAt() - start);
    load.memory = ResidentMemoryOf(process->Pid());
    return load;
}

RowTally ReadTally(const std::string& path) {
    RowTally tally;
    std::ifstream(path) >> tally.rows >> tally.errors >> tally.warnings >> tally.sidenotes >>
        tally.reloads;
    return tally;
}

// Asks the window for its tally and waits for it.
RowTally AskTally(pid_t pid, const std::string& path) {
    std::filesystem::remove(path);
    kill(pid, SIGUSR1);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(path)) {
        if (Clock::now() > deadline)
            Fail("the window gave no tally of its rows");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ReadTally(path);
}

void CheckTally(const UserLoadFile& file, const UserScript& script, const RowTally& tally) {
    const long notes = file.errors + (script.notesWarnings ? file.warnings : 0);
    if (tally.rows == file.lines && tally.errors == file.errors &&
        tally.warnings == file.warnings && tally.sidenotes == notes && tally.reloads == 1)
        return;
    Fail(script.name + " on " + file.name + ": " + std::to_string(tally.rows) + " rows, " +
         std::to_string(tally.errors) + " errors, " + std::to_string(tally.warnings) +
         " warnings, " + std::to_string(tally.sidenotes) + " side notes after " +
         std::to_string(tally.reloads) + " reloads, where the file has " +
         std::to_string(file.lines) + " lines, " + std::to_string(file.errors) + " errors, " +
         std::to_string(file.warnings) + " warnings, and " + std::to_string(notes) +
         " side notes and one reload were due");
}

// A window on the file through the script: started, reloaded by F5, its rows checked.
ProcessLoad LoadInWindow(const std::string& bench, const std::string& workDir,
                         const UserLoadFile& file, ScriptLoads& loads) {
    const std::string tallyPath = workDir + "/tally";
    ChildProcess* window = nullptr;
    ProcessLoad load =
        TimeStart(window, {bench, "--user-load", file.path, loads.script.path, tallyPath},
                  workDir + "/window.err");
    const std::unique_ptr<ChildProcess> owned(window);
    const Clock::time_point pressed = Clock::now();
    KeyProber::PressOnce(XK_F5);
    load.reloadSeconds = Seconds(WaitUntilIdle(window->Pid(), kLoadTimeoutSeconds) - pressed);
    loads.tally = AskTally(window->Pid(), tallyPath);
    CheckTally(file, loads.script, loads.tally);
    window->Stop();
    return load;
}

// glogg in a HOME of its own, so that it restores no earlier session and asks nothing; -m keeps
// it from handing the file to another glogg, -n from loading a session.
ProcessLoad LoadInGlogg(const std::string& workDir, const UserLoadFile& file) {
    std::string home = workDir + "/glogg-XXXXXX";
    // mkdtemp's folder is private (0700), as Qt wants XDG_RUNTIME_DIR to be.
    if (!mkdtemp(home.data()))
        Fail("no folder for glogg's HOME");
    ChildProcess* glogg = nullptr;
    const ProcessLoad load =
        TimeStart(glogg,
                  {"/usr/bin/env", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                   "XDG_RUNTIME_DIR=" + home, "glogg", "-m", "-n", file.path},
                  "/dev/null");
    delete glogg;
    std::filesystem::remove_all(home);
    return load;
}

} // namespace

UserLoadFile DescribeLoadFile(const std::string& name, const std::string& path, int rounds) {
    UserLoadFile file{name, path, 0, 0, 0, rounds};
    std::ifstream in(path);
    // "2026-12-21 08:15:02.123 ERROR [billing] ...": the level word follows the time stamp.
    constexpr size_t kLevelAt = 24;
    for (std::string line; std::getline(in, line); ++file.lines) {
        if (line.compare(kLevelAt, 6, "ERROR ") == 0)
            ++file.errors;
        else if (line.compare(kLevelAt, 5, "WARN ") == 0)
            ++file.warnings;
    }
    return file;
}

std::vector<FileLoads> TimeUserLoads(const std::string& bench, const std::string& workDir,
                                     const std::vector<UserLoadFile>& files,
                                     const std::vector<UserScript>& scripts) {
    std::vector<FileLoads> all;
    const bool withGlogg = IsInstalled("glogg"), withLnav = IsInstalled("lnav");
    for (const UserLoadFile& file : files) {
        FileLoads loads{file, {}, {}, {}};
        for (const UserScript& script : scripts)
            loads.scripts.push_back({script, {}, {}});
        // In turn, so that the machine's load changes every program alike.
        for (int round = 0; round < file.rounds; ++round) {
            if (withGlogg)
                loads.glogg.push_back(LoadInGlogg(workDir, file));
            if (withLnav)
                loads.lnavSeconds.push_back(BestOf(
                    1, "lnav -n -c ';SELECT count(*) FROM all_logs' " + file.path + " | tail -n 1",
                    file.lines));
            for (ScriptLoads& script : loads.scripts)
                script.runs.push_back(LoadInWindow(bench, workDir, file, script));
        }
        all.push_back(std::move(loads));
    }
    return all;
}

namespace {

int s_tallyPipe[2] = {-1, -1};

void OnTallyAsked(int) {
    const char ask = 't';
    // Nothing to do when the pipe is full: a tally is already asked for.
    [[maybe_unused]] const ssize_t written = write(s_tallyPipe[1], &ask, 1);
}

void WriteTally(MainWindow& window, const std::string& path, long reloads) {
    const Rows& rows = window.GetRows();
    RowTally tally;
    tally.rows = long(rows.LogRowCount());
    for (size_t row = 0; row < rows.LogRowCount(); ++row) {
        const RowLevel level = LevelOfColours(rows.LogRowColours(row));
        tally.errors += level == RowLevel::Error;
        tally.warnings += level == RowLevel::Warning;
    }
    tally.sidenotes = long(rows.SidenoteRowCount());
    tally.reloads = reloads;
    const std::string partial = path + ".partial";
    std::ofstream(partial) << tally.rows << ' ' << tally.errors << ' ' << tally.warnings << ' '
                           << tally.sidenotes << ' ' << tally.reloads << '\n';
    std::filesystem::rename(partial, path);
}

} // namespace

void ServeRowTallies(MainWindow& window, const std::string& tallyPath, const long& reloads) {
    if (pipe(s_tallyPipe) != 0)
        Fail("no pipe for the tallies");
    std::signal(SIGUSR1, OnTallyAsked);
    // Blocked in read until asked: no wake-up of its own while the window is measured.
    std::thread([&window, tallyPath, &reloads] {
        for (;;) {
            char ask = 0;
            const ssize_t got = read(s_tallyPipe[0], &ask, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
            window.CallAfter(
                [&window, tallyPath, &reloads] { WriteTally(window, tallyPath, reloads); });
        }
    }).detach();
}
