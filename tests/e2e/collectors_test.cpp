// The engines that gather the logs of many machines onto one, run for real on loopback: each test
// starts its own collector on a free port, sends to it from several host names, follows what it
// writes with the real program, and stops the collector at the end, also when the test fails.
#include "../loopback_port.h"
#include "e2e_session.h"

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// The program `name` on PATH, or in the folder Debian puts it in off PATH; "" when missing.
std::string Installed(const std::string& name, const std::string& folder) {
    std::string found = Shell("command -v " + name + " 2>/dev/null");
    while (!found.empty() && found.back() == '\n')
        found.pop_back();
    if (found.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
        found = folder + "/" + name;
    return found;
}

// Waits until `done` holds, for up to `timeout`; whether it did.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The word of a line after its first `skip` words.
std::string Word(const std::string& line, int skip) {
    std::istringstream words(line);
    std::string word;
    for (int i = 0; i <= skip; ++i)
        words >> word;
    return word;
}

// Whether this process may give a command a host name of its own (a UTS namespace: root, or a
// container that allows it).
bool CanActAsAnotherHost() {
    int status = -1;
    Shell("unshare --uts true 2>/dev/null", &status);
    return status == 0;
}

// Runs the shell command `command` as if on the machine `host`: in a namespace whose host name is
// `host`, so that the programs it starts put that name into what they send.
int RunAsHost(const std::string& host, const std::string& command, std::string* output) {
    int status = -1;
    *output = Shell("unshare --uts sh -c 'hostname \"$0\" && " + command + "' " + host + " 2>&1",
                    &status);
    return status;
}

// A collector's process, started in the foreground and stopped as a service manager stops it
// (SIGTERM: it writes out what it holds), at the latest at the end of its scope.
class CollectorProcess {
public:
    explicit CollectorProcess(std::string dir) : m_dir(std::move(dir)) {
        std::filesystem::create_directories(m_dir);
    }
    ~CollectorProcess() { Stop(); }
    CollectorProcess(const CollectorProcess&) = delete;
    CollectorProcess& operator=(const CollectorProcess&) = delete;

    bool Spawn(const std::vector<std::string>& args) {
        Stop();
        m_pid = e2e::Spawn(args, ErrorPath());
        return m_pid > 0;
    }
    // Whether it still runs; reaps it when it has ended.
    bool Running() {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid > 0;
    }
    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    // Its own folder, for its configuration, its state and what it says on standard error.
    const std::string& Dir() const { return m_dir; }
    std::string Errors() const { return ReadFile(ErrorPath()); }

private:
    std::string ErrorPath() const { return m_dir + "/stderr.txt"; }

    std::string m_dir;
    pid_t m_pid = -1;
};

// rsyslogd in the foreground with a configuration of its own: TCP input (imtcp) on a loopback port,
// and every message written to LOGS/<the sender's HOSTNAME>/messages, the collector setup the
// README gives. It runs until Stop() or the end of its scope.
class Rsyslog {
public:
    Rsyslog(std::string binary, const std::string& dir, std::string logs)
        : m_binary(std::move(binary)), m_process(dir + "/rsyslog"), m_logs(std::move(logs)) {
        std::filesystem::create_directories(m_process.Dir() + "/work");
    }

    // Starts it and waits until it listens: on a port the system chooses the first time, on the
    // same port again after a Stop().
    bool Start() {
        const std::string& dir = m_process.Dir();
        const std::string portFile = dir + "/port";
        std::filesystem::remove(portFile);
        std::ofstream(dir + "/rsyslog.conf")
            << "global(workDirectory=\"" << dir << "/work\")\n"
            << "module(load=\"imtcp\")\n"
            << "template(name=\"perHost\" type=\"string\" string=\"" << m_logs
            << "/%HOSTNAME%/messages\")\n"
            << "ruleset(name=\"collect\") {\n"
            << "  action(type=\"omfile\" dynaFile=\"perHost\" template=\"RSYSLOG_FileFormat\")\n"
            << "}\n"
            << "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"" << m_port
            << "\" listenPortFileName=\"" << portFile << "\" ruleset=\"collect\")\n";
        if (!m_process.Spawn({m_binary, "-n", "-f", dir + "/rsyslog.conf", "-i", dir + "/pid"}))
            return false;
        // The port file is written only for a port the system chose.
        if (m_port == 0 && WaitUntil([&] { return !ReadFile(portFile).empty(); }))
            m_port = std::atoi(ReadFile(portFile).c_str());
        return m_port > 0 && WaitUntil([&] { return ListensOnLoopback(m_port); });
    }

    void Stop() { m_process.Stop(); }
    std::string Errors() const { return m_process.Errors(); }

    // Sends each line of `text` as one message over TCP from the machine `host`; whether logger
    // sent them all.
    ::testing::AssertionResult Send(const std::string& host, const std::string& text) {
        const std::string file = m_process.Dir() + "/send-" + host;
        std::ofstream(file) << text;
        std::string output;
        const int status = RunAsHost(host,
                                     "exec logger --tcp --server 127.0.0.1 --port " +
                                         std::to_string(m_port) + " -t app -f " + file,
                                     &output);
        if (status != 0)
            return ::testing::AssertionFailure() << "logger as " << host << ": " << output;
        return ::testing::AssertionSuccess();
    }

private:
    std::string m_binary;
    CollectorProcess m_process;
    std::string m_logs;
    int m_port = 0;
};

// The program following what a collector writes into a folder of its own, with a script that
// records each line's text and what it knows of the line's source.
class CollectorSession : public LogmonSession {
protected:
    void SetUp() override {
        LogmonSession::SetUp();
        m_logs = m_dir + "/collected";
        std::filesystem::create_directory(m_logs);
    }

    // The script records each line as `source.<field>|text`.
    void RecordLinesWith(const std::string& field) {
        std::ofstream(m_script) << kRecordingScript
                                << "function handleLine(row, text, source) {\n"
                                   "  seen.push(source."
                                << field
                                << " + '|' + text); log(text);\n"
                                   "}\n";
    }

    // Notes that the program is to show the entries `from` to `to` - 1 that `host` sent.
    void NoteShown(const std::string& host, int from, int to) {
        for (const std::string& message : Expected(from, to, host + " entry "))
            m_shown[host].push_back(message);
    }

    size_t ShownCount() const {
        size_t count = 0;
        for (const auto& [host, messages] : m_shown)
            count += messages.size();
        return count;
    }

    // Checks the script's lines from `first` on: every entry the program was to show of each
    // host, once and in the host's order, with the host's name in the text and in what the script
    // recorded of its source (`sourceOf(host)`), each text as the collector wrote it (the last
    // lines of `collected(host)`).
    void ExpectEveryEntryOnceWithItsHost(
        const Report& report, size_t first,
        const std::function<std::string(const std::string&)>& sourceOf,
        const std::function<std::vector<std::string>(const std::string&)>& collected) {
        std::map<std::string, std::vector<std::string>> bySource;
        for (size_t i = first; i < report.seen.size(); ++i) {
            const std::string& entry = report.seen[i];
            const size_t bar = entry.find('|');
            bySource[entry.substr(0, bar)].push_back(entry.substr(bar + 1));
        }
        for (const auto& [host, messages] : m_shown) {
            SCOPED_TRACE(host);
            const std::vector<std::string>& texts = bySource[sourceOf(host)];
            std::vector<std::string> shown;
            for (const std::string& text : texts) {
                EXPECT_EQ(Word(text, 1), host) << text;
                const size_t message = text.find(host + " entry ");
                shown.push_back(message == std::string::npos ? text : text.substr(message));
            }
            EXPECT_EQ(shown, messages);
            const std::vector<std::string> written = collected(host);
            ASSERT_GE(written.size(), texts.size());
            EXPECT_EQ(texts,
                      std::vector<std::string>(written.end() - long(texts.size()), written.end()))
                << "the texts are not what the collector wrote";
        }
        EXPECT_EQ(bySource.size(), m_shown.size()) << "no line from another source";
        EXPECT_EQ(report.seen.size() - first, ShownCount());
    }

    std::string m_logs;
    // The messages of each host that the program is to show, in order.
    std::map<std::string, std::vector<std::string>> m_shown;
};

class RsyslogSession : public CollectorSession {
protected:
    void SetUp() override {
        CollectorSession::SetUp();
        RecordLinesWith("path");
        const std::string binary = Installed("rsyslogd", "/usr/sbin");
        if (binary.empty())
            GTEST_SKIP() << "rsyslog is not installed (scripts/install-deps installs it)";
        if (!CanActAsAnotherHost())
            GTEST_SKIP() << "unshare --uts is refused here: logger cannot send as other hosts";
        m_rsyslog = std::make_unique<Rsyslog>(binary, m_dir, m_logs);
        ASSERT_TRUE(m_rsyslog->Start()) << m_rsyslog->Errors();
    }

    void TearDown() override {
        m_rsyslog.reset();
        CollectorSession::TearDown();
    }

    std::string MessagesOf(const std::string& host) const {
        return m_logs + "/" + host + "/messages";
    }

    // Sends the entries `from` to `to` - 1 of `host`, "<host> entry <n>", and waits until the
    // collector has written them; the program reads every file from its start.
    void SendEntries(const std::string& host, int from, int to) {
        ASSERT_TRUE(m_rsyslog->Send(host, Lines(from, to, host + " entry ")));
        NoteShown(host, from, to);
        EXPECT_TRUE(WaitUntil([&] {
            return LinesOf(ReadFile(MessagesOf(host))).size() >= size_t(to);
        })) << host
            << ": the collector wrote " << LinesOf(ReadFile(MessagesOf(host))).size() << " of "
            << to << " entries";
    }

    // Every entry sent once, from its host's file, as the collector wrote it there.
    void ExpectEveryEntryOnceWithItsHost() {
        CollectorSession::ExpectEveryEntryOnceWithItsHost(
            WaitForLines(ShownCount()), 0,
            [this](const std::string& host) { return MessagesOf(host); },
            [this](const std::string& host) { return LinesOf(ReadFile(MessagesOf(host))); });
    }

    std::unique_ptr<Rsyslog> m_rsyslog;
};

} // namespace

TEST_F(RsyslogSession, EveryHostsEntriesArriveOnceAsTheirFoldersAppear) {
    // The first host has sent before the program starts; the others' folders appear later.
    SendEntries("web1", 0, 100);
    Start({m_logs + "/*/messages", "--script", m_script});
    ASSERT_EQ(WaitForLines(100).seen.size(), 100u);
    SendEntries("web1", 100, 200);
    SendEntries("web2", 0, 150);
    SendEntries("db1", 0, 50);
    SendEntries("web2", 150, 300);
    SendEntries("db1", 50, 250);
    SendEntries("web1", 200, 300);
    ExpectEveryEntryOnceWithItsHost();
}

TEST_F(RsyslogSession, ACollectorStoppedAndStartedAgainLosesNothingItWrote) {
    Start({m_logs + "/*/messages", "--script", m_script});
    SendEntries("web1", 0, 200);
    SendEntries("web2", 0, 200);
    // Stopped in the middle, while the program may still be reading what it wrote last.
    m_rsyslog->Stop();
    ASSERT_TRUE(m_rsyslog->Start()) << m_rsyslog->Errors();
    SendEntries("web1", 200, 400);
    SendEntries("db1", 0, 100);
    SendEntries("web2", 200, 400);
    ExpectEveryEntryOnceWithItsHost();
}

namespace {

// The entries `from` to `to` - 1 of the machine `host` in the journal's export format, as
// systemd-journal-upload sends a machine's journal: "<host> entry <n>" from app[42], at info
// priority, a microsecond apart from now on.
std::string ExportEntries(const std::string& host, int from, int to) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long microseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    char bootId[33];
    std::snprintf(bootId, sizeof bootId, "%016zx%016zx", std::hash<std::string>{}(host),
                  std::hash<std::string>{}(host + "boot"));
    std::string text;
    for (int i = from; i < to; ++i)
        text += "__REALTIME_TIMESTAMP=" + std::to_string(microseconds + i) +
                "\n__MONOTONIC_TIMESTAMP=" + std::to_string(microseconds % 1000000000000 + i) +
                "\n_BOOT_ID=" + bootId + "\n_HOSTNAME=" + host +
                "\nSYSLOG_IDENTIFIER=app\n_PID=42\nPRIORITY=6\nMESSAGE=" + host + " entry " +
                std::to_string(i) + "\n\n";
    return text;
}

// systemd-journal-remote receiving over HTTP on a loopback port, writing what it receives into a
// folder of journal files (one per sending machine, its default for a folder), and
// systemd-journal-upload sending each machine's entries to it.
class JournalRemote {
public:
    JournalRemote(std::string remote, std::string upload, const std::string& dir,
                  std::string journals)
        : m_remote(std::move(remote)), m_upload(std::move(upload)),
          m_process(dir + "/journal-remote"), m_journals(std::move(journals)) {}

    // Starts it and waits until it listens: on a free port the first time (another when that
    // one was taken meanwhile), on the same port again after a Stop().
    bool Start() {
        const bool again = m_port != 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!again)
                m_port = FreeLoopbackPort();
            if (m_port == 0 ||
                !m_process.Spawn({m_remote, "--listen-http=127.0.0.1:" + std::to_string(m_port),
                                  "-o", m_journals + "/"}))
                return false;
            WaitUntil([&] { return ListensOnLoopback(m_port) || !m_process.Running(); });
            if (m_process.Running())
                return true;
        }
        return false;
    }

    void Stop() { m_process.Stop(); }
    std::string Errors() const { return m_process.Errors(); }

    // Uploads the entries `from` to `to` - 1 of the machine `host` (ExportEntries); whether the
    // collector took them all.
    ::testing::AssertionResult Upload(const std::string& host, int from, int to) {
        const std::string file = m_process.Dir() + "/" + host + ".export";
        std::ofstream(file) << ExportEntries(host, from, to);
        int status = -1;
        const std::string output = Shell(
            m_upload + " --url=http://127.0.0.1:" + std::to_string(m_port) + " " + file + " 2>&1",
            &status);
        if (status != 0)
            return ::testing::AssertionFailure() << "upload as " << host << ": " << output;
        return ::testing::AssertionSuccess();
    }

private:
    std::string m_remote;
    std::string m_upload;
    CollectorProcess m_process;
    std::string m_journals;
    int m_port = 0;
};

class JournalRemoteSession : public CollectorSession {
protected:
    void SetUp() override {
        CollectorSession::SetUp();
        RecordLinesWith("host");
        const std::string remote = Installed("systemd-journal-remote", "/usr/lib/systemd");
        const std::string upload = Installed("systemd-journal-upload", "/usr/lib/systemd");
        if (remote.empty() || upload.empty())
            GTEST_SKIP() << "systemd-journal-remote is not installed (scripts/install-deps "
                            "installs it)";
        m_collector = std::make_unique<JournalRemote>(remote, upload, m_dir, m_logs);
        ASSERT_TRUE(m_collector->Start()) << m_collector->Errors();
    }

    void TearDown() override {
        m_collector.reset();
        CollectorSession::TearDown();
    }

    // Uploads the entries `from` to `to` - 1 of `host`; with `shown`, the program is to show
    // them.
    void Upload(const std::string& host, int from, int to, bool shown = true) {
        ASSERT_TRUE(m_collector->Upload(host, from, to));
        if (shown)
            NoteShown(host, from, to);
    }

    // Every entry to be shown once from the script's line `first` on, with its host in
    // source.host, its text as journalctl prints the entry (short-iso) from the collected
    // journals.
    void ExpectEveryEntryOnceWithItsHost(size_t first) {
        CollectorSession::ExpectEveryEntryOnceWithItsHost(
            WaitForLines(first + ShownCount()), first, [](const std::string& host) { return host; },
            [this](const std::string& host) {
                return LinesOf(Shell("journalctl --directory " + m_logs +
                                     " -o short-iso --no-pager -q _HOSTNAME=" + host));
            });
    }

    std::unique_ptr<JournalRemote> m_collector;
};

} // namespace

TEST_F(JournalRemoteSession, EveryHostsEntriesArriveOnceWithTheirHostAndReloadReadsThemAll) {
    // Sent before the program starts, which follows the journals from their end.
    Upload("web1", 0, 50, false);
    Start({"--journal-dir", m_logs, "--script", m_script});
    Upload("web1", 50, 150);
    Upload("web2", 0, 100);
    Upload("db1", 0, 80);
    Upload("web2", 100, 200);
    Upload("web1", 150, 250);
    ExpectEveryEntryOnceWithItsHost(0);

    // Reload reads the journals from their start: every entry, the first ones too.
    const size_t followed = ShownCount();
    m_shown.clear();
    NoteShown("web1", 0, 250);
    NoteShown("web2", 0, 200);
    NoteShown("db1", 0, 80);
    Click(kToolX, kReloadToolY);
    ExpectEveryEntryOnceWithItsHost(followed);
}

TEST_F(JournalRemoteSession, ACollectorStoppedAndStartedAgainLosesNothingItWrote) {
    // Started before any machine has sent: the folder has no journal yet.
    Start({"--journal-dir", m_logs, "--script", m_script});
    Upload("web1", 0, 100);
    Upload("web2", 0, 100);
    m_collector->Stop();
    ASSERT_TRUE(m_collector->Start()) << m_collector->Errors();
    Upload("web1", 100, 200);
    Upload("db1", 0, 100);
    Upload("web2", 100, 200);
    ExpectEveryEntryOnceWithItsHost(0);
}
