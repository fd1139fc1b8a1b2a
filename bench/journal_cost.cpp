/*
 * Prepares and times journal entries on their way through systemd's own programs: a folder of
 * made-up entries to be read whole, and single probes whose arrival at journalctl -f is noted.
 * Entries are written in the export format and piped to systemd-journal-remote, directly for the
 * folder and by way of systemd-journal-upload for the probes. A JournalProber is constructed, then
 * SendFirst gives journalctl something to follow, and Start sends the numbered probes. One thread
 * sends and another reads journalctl's output, each noting times in a table indexed by probe
 * number.
 */
#include "bench/journal_cost.h"

#include "bench/writers.h"
#include "core/user_files.h"
#include "tests/loopback_port.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

constexpr const char* kHosts[] = {"web1", "web2", "db1"};
constexpr int kHostCount = 3;

long long RealtimeMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One entry of machine `host` in the export format, at `microseconds` since the epoch.
void AppendEntry(std::string& out, int host, long long microseconds, int pid, int priority,
                 const char* message) {
    // The whole entry has to fit, because the append below takes the length snprintf reports: the
    // fields need some 260 bytes and the messages made here stay under 200.
    char entry[512];
    // host + 1 gives each machine a boot id of its own, ending in 1, 2 or 3. The empty line at the
    // end closes the entry.
    const int length = std::snprintf(
        entry, sizeof entry,
        "__REALTIME_TIMESTAMP=%lld\n__MONOTONIC_TIMESTAMP=%lld\n_BOOT_ID=%032x\n_HOSTNAME=%s\n"
        "_SYSTEMD_UNIT=billing.service\nSYSLOG_IDENTIFIER=billing\n_PID=%d\nPRIORITY=%d\n"
        "MESSAGE=%s\n\n",
        microseconds, microseconds % 1000000000000LL, host + 1, kHosts[host], pid, priority,
        message);
    out.append(entry, size_t(length));
}

std::string ProbeMessage(int probe) {
    return "[bench] probe " + std::to_string(probe) + ": one entry while all is quiet";
}

// The probe number of a text that holds a probe's message, else a number below -1.
long ProbeOf(const char* text) {
    // In "] probe 12: one entry" atol reads 12 and stops at the colon. The first entry counts as
    // probe -1, so a text without a probe needs a different value, -2.
    const char* at = std::strstr(text, "] probe ");
    return at ? std::atol(at + std::strlen("] probe ")) : -2;
}

} // namespace

// Empty unless both programs can be executed. The code below builds its command paths from this,
// so it needs a folder that is not empty.
std::string JournalRemoteFolder() {
    const std::string folder = "/usr/lib/systemd";
    for (const char* program : {"systemd-journal-remote", "systemd-journal-upload"})
        if (access((folder + "/" + program).c_str(), X_OK) != 0)
            return "";
    return folder;
}

// The seconds returned run from before the receiver starts until it has exited, and include making
// the entries.
double MakeJournalFolder(const std::string& folder, long entries) {
    std::filesystem::create_directories(folder);
    const auto start = Clock::now();
    const std::string command = JournalRemoteFolder() + "/systemd-journal-remote -o " + folder +
                                "/bench.journal - 2>/dev/null";
    FILE* remote = popen(command.c_str(), "we");
    if (!remote)
        Fail("could not start " + command);
    // A millisecond apart, ending now.
    const long long first = RealtimeMicroseconds() - entries * 1000LL;
    std::string block;
    char message[200];
    for (long i = 0; i < entries; ++i) {
        // Entries 32, 65, 98 and so on are errors, one in 33. As 33 is a multiple of the three
        // hosts, all of them fall to host 2, db1.
        const bool error = i % 33 == 32;
        std::snprintf(message, sizeof message,
                      error ? "payment declined for order %ld customer %ld: gateway timeout"
                            : "payment accepted for order %ld customer %ld amount 12.50 EUR "
                              "gateway=adyen",
                      1000000 + i, i % 9973);
        // For 1,000 entries the stamps run from one second before the start to one millisecond
        // before it, so none lies in the future.
        AppendEntry(block, int(i % kHostCount), first + i * 1000, 1000 + int(i % 50), error ? 3 : 6,
                    message);
        // Writes blocks of a little over 1 MiB; the second condition sends what is left along with
        // the last entry.
        if (block.size() > (1 << 20) || i + 1 == entries) {
            if (std::fwrite(block.data(), 1, block.size(), remote) != block.size())
                Fail("systemd-journal-remote took no more entries");
            block.clear();
        }
    }
    // pclose ends the program's input and waits for it to exit, so the time below covers storing
    // the entries as well as piping them.
    if (pclose(remote) != 0)
        Fail(command + " failed");
    return Seconds(Clock::now() - start);
}

JournalProber::JournalProber(const std::string& folder) : m_folder(folder) {
    std::filesystem::create_directories(folder);
    const int port = FreeLoopbackPort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    m_remote = std::make_unique<ChildProcess>(
        std::vector<std::string>{JournalRemoteFolder() + "/systemd-journal-remote",
                                 "--listen-http=" + address, "-o", folder + "/"},
        "/dev/null");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The uploader is started only once the port answers. The wait is given up after 10 seconds,
    // or at once when the receiver has exited.
    while (!ListensOnLoopback(port)) {
        if (Clock::now() > deadline || m_remote->HasExited())
            Fail("systemd-journal-remote does not listen on " + address);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string upload = JournalRemoteFolder() + "/systemd-journal-upload --url=http://" +
                               address + " - 2>/dev/null";
    // Its pipe is closed on exec: a process started later holding it open would keep the
    // uploader from ever seeing the end of its input.
    m_upload = popen(upload.c_str(), "we");
    if (!m_upload)
        Fail("could not start " + upload);
}

// The order matters. The sending thread writes to the upload pipe, so it is joined before pclose,
// which waits for the uploader while the receiver still runs. The reader blocks on journalctl's
// output until that process ends, so Stop comes before its join. The checks cover a prober on
// which SendFirst or Start was not called.
JournalProber::~JournalProber() {
    if (m_probes.joinable())
        m_probes.join();
    if (m_upload)
        pclose(m_upload);
    if (m_journalctl)
        m_journalctl->Stop();
    if (m_reader.joinable())
        m_reader.join();
    m_remote->Stop();
}

void JournalProber::Send(int probe) {
    std::string entry;
    // From one machine: journalctl -f follows the entries of one boot only, the newest.
    AppendEntry(entry, 0, RealtimeMicroseconds(), 4242, 6, ProbeMessage(probe).c_str());
    // Taken before the write, so the delay includes the pipe and the uploader. The first entry,
    // -1, has no slot; Start sizes the table.
    if (probe >= 0)
        m_sentAt[size_t(probe)] = Clock::now();
    // A pipe's stream is fully buffered: without the flush the entry would wait in this process.
    if (std::fwrite(entry.data(), 1, entry.size(), m_upload) != entry.size() ||
        std::fflush(m_upload) != 0)
        Fail("systemd-journal-upload took no more entries");
}

void JournalProber::SendFirst() {
    Send(-1);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // journalctl -f on journals without an entry yet finds no boot to follow, and ends.
    const std::string count =
        "journalctl --directory " + m_folder + " -q -o cat | grep -c '] probe -1:'; true";
    std::string counted;
    // The left side runs the count and the right side looks at what it printed. grep exits with 1
    // while it counts 0, and the closing true gives the command status 0 all the same.
    while (RunTimed(count, counted) >= 0 && counted != "1") {
        if (Clock::now() > deadline)
            Fail("systemd-journal-remote wrote no journal into " + m_folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_journalctl = std::make_unique<ChildProcess>(
        std::vector<std::string>{FindExecutableOnPath("journalctl"), "--directory", m_folder, "-f",
                                 "-o", "cat"},
        "/dev/null");
    // Needs m_journalctl to be set, as the thread reads that process's output from its first step.
    m_reader = std::thread([this] { ReadJournalctl(); });
    // Once the first entry is printed journalctl is up, so its start-up does not count towards the
    // first probe. This wait shares the deadline of the one above.
    while (!m_firstHad.load(std::memory_order_acquire)) {
        if (Clock::now() > deadline)
            Fail("journalctl -f never printed the first entry");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void JournalProber::Start(int probes) {
    // Both tables get their size before a numbered probe is sent. The reader already runs by then,
    // but touches its table only for probes from 0 on. A default time_point means that the probe
    // has not been seen.
    m_sentAt.assign(size_t(probes), Clock::time_point());
    m_journalctlAt.assign(size_t(probes), Clock::time_point());
    // Assigning over a thread that is still joinable ends the program, so a prober is started
    // once.
    m_probes = std::thread([this, probes] { Probe(probes); });
}

void JournalProber::Probe(int probes) {
    std::mt19937 random(std::random_device{}());
    for (int i = 0; i < probes; ++i) {
        // The + 1 lets the longest gap occur too: with limits of 5 and 8, the remainder of 4 adds
        // 0 to 3.
        std::this_thread::sleep_for(std::chrono::milliseconds(
            DelayProber::kGapMinMs +
            random() % (DelayProber::kGapMaxMs - DelayProber::kGapMinMs + 1)));
        Send(i);
        // Stored after Send has noted its time: a thread that reads i + 1 with acquire also sees
        // the first i + 1 send times.
        m_sent.store(i + 1, std::memory_order_release);
    }
}

bool JournalProber::JournalctlHadAll() const {
    for (const Clock::time_point& at : m_journalctlAt)
        if (at == Clock::time_point())
            return false;
    return true;
}

void JournalProber::ReadJournalctl() {
    std::string pending;
    char buffer[4096];
    ssize_t count;
    while ((count = read(m_journalctl->OutputDescriptor(), buffer, sizeof buffer)) > 0) {
        // One reading of the clock for all lines of this chunk, taken before they are parsed.
        const Clock::time_point now = Clock::now();
        pending.append(buffer, size_t(count));
        size_t end;
        // A read can end inside a line; that part stays in pending until its line feed arrives.
        while ((end = pending.find('\n')) != std::string::npos) {
            const long probe = ProbeOf(pending.substr(0, end).c_str());
            // For a numbered probe only the first sighting is kept, and only within the table; a
            // line without a probe gives -2 and is passed over.
            if (probe == -1)
                m_firstHad.store(true, std::memory_order_release);
            else if (probe >= 0 && size_t(probe) < m_journalctlAt.size() &&
                     m_journalctlAt[size_t(probe)] == Clock::time_point())
                m_journalctlAt[size_t(probe)] = now;
            pending.erase(0, end + 1);
        }
    }
}

void PrintJournal(const JournalFigures& f) {
    if (f.entries == 0) {
        std::printf("\nThe journal: skipped, systemd-journal-remote or journalctl is missing "
                    "(scripts/install-deps installs them)\n");
        return;
    }
    std::printf("\nThe journal: %ld entries of three machines in a folder that systemd-journal-"
                "remote wrote (%.1f s)\n",
                f.entries, f.makeSeconds);
    // 100,000 entries in 0.5 s print as 200 k entries/s.
    std::printf(
        "  journalctl --directory DIR -q -o short-iso | wc -l   %.3f s (%.0f k entries/s)\n",
        f.journalctlSeconds, f.entries / f.journalctlSeconds / 1000);
    std::printf("  Reload of --journal-dir DIR, a row each              %.3f s (%.0f k entries/s): "
                "%.2f x journalctl's time\n",
                f.reloadSeconds, f.entries / f.reloadSeconds / 1000,
                f.reloadSeconds / f.journalctlSeconds);
    std::printf(
        "  Reload, handleLine only counting                     %.3f s (%.0f k entries/s)\n",
        f.countingReloadSeconds, f.entries / f.countingReloadSeconds / 1000);
    std::printf("  target: the Reload at least as fast as journalctl's output: %s\n",
                f.reloadSeconds <= f.journalctlSeconds ? "met" : "NOT met");
    if (f.delaysMs.empty() || f.journalctlDelaysMs.empty())
        return;
    // Both lists must be in ascending order: Percentile expects that, and back() is printed as the
    // highest. Its second argument is in thousandths, so 500 is the median and 990 the 99th
    // percentile.
    std::printf("  delay from an entry's hand-over to systemd-journal-upload (to -remote on "
                "loopback) until handleLine / until journalctl -f printed it, %zu probes:\n"
                "    median %.2f ms / %.2f ms, 99th percentile %.2f ms / %.2f ms, most %.2f ms / "
                "%.2f ms\n",
                f.delaysMs.size(), Percentile(f.delaysMs, 500),
                Percentile(f.journalctlDelaysMs, 500), Percentile(f.delaysMs, 990),
                Percentile(f.journalctlDelaysMs, 990), f.delaysMs.back(),
                f.journalctlDelaysMs.back());
}
