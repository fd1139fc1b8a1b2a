// The engines that gather the logs of many machines onto one, run for real on loopback: each test
// starts its own collector on a free port, sends to it from several host names, follows what it
// writes with the real program, and stops the collector at the end, also when the test fails.
#include "e2e_session.h"

#include <arpa/inet.h>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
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

// Whether something takes TCP connections on loopback at `port`.
bool Listens(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(socket);
    return connected;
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

// rsyslogd in the foreground with a configuration of its own: TCP input (imtcp) on a loopback port,
// and every message written to LOGS/<the sender's HOSTNAME>/messages, the collector setup the
// README gives. It runs until Stop() or the end of its scope.
class Rsyslog {
public:
    Rsyslog(std::string binary, const std::string& dir, std::string logs)
        : m_binary(std::move(binary)), m_dir(dir + "/rsyslog"), m_logs(std::move(logs)) {
        std::filesystem::create_directories(m_dir + "/work");
    }
    ~Rsyslog() { Stop(); }
    Rsyslog(const Rsyslog&) = delete;
    Rsyslog& operator=(const Rsyslog&) = delete;

    // Starts it and waits until it listens: on a port the system chooses the first time, on the
    // same port again after a Stop().
    bool Start() {
        const std::string portFile = m_dir + "/port";
        std::filesystem::remove(portFile);
        std::ofstream(m_dir + "/rsyslog.conf")
            << "global(workDirectory=\"" << m_dir << "/work\")\n"
            << "module(load=\"imtcp\")\n"
            << "template(name=\"perHost\" type=\"string\" string=\"" << m_logs
            << "/%HOSTNAME%/messages\")\n"
            << "ruleset(name=\"collect\") {\n"
            << "  action(type=\"omfile\" dynaFile=\"perHost\" template=\"RSYSLOG_FileFormat\")\n"
            << "}\n"
            << "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"" << m_port
            << "\" listenPortFileName=\"" << portFile << "\" ruleset=\"collect\")\n";
        m_pid = Spawn({m_binary, "-n", "-f", m_dir + "/rsyslog.conf", "-i", m_dir + "/pid"},
                      ErrorPath());
        if (m_pid <= 0)
            return false;
        // The port file is written only for a port the system chose.
        if (m_port == 0 && WaitUntil([&] { return !ReadFile(portFile).empty(); }))
            m_port = std::atoi(ReadFile(portFile).c_str());
        return m_port > 0 && WaitUntil([&] { return Listens(m_port); });
    }

    // Ends it as a service manager does (SIGTERM: it writes out what it holds) and waits for it.
    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    int Port() const { return m_port; }
    std::string Errors() const { return ReadFile(ErrorPath()); }

    // Sends each line of `text` as one message over TCP from the machine `host`; whether logger
    // sent them all.
    ::testing::AssertionResult Send(const std::string& host, const std::string& text) {
        const std::string file = m_dir + "/send-" + host;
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
    std::string ErrorPath() const { return m_dir + "/stderr.txt"; }

    std::string m_binary;
    std::string m_dir;
    std::string m_logs;
    pid_t m_pid = -1;
    int m_port = 0;
};

class CollectorSession : public LogmonSession {
protected:
    void SetUp() override {
        LogmonSession::SetUp();
        m_logs = m_dir + "/collected";
        std::filesystem::create_directory(m_logs);
        // Each line as the path of its source and its text.
        std::ofstream(m_script) << kRecordingScript
                                << "function handleLine(row, text, source) {\n"
                                   "  seen.push(source.path + '|' + text); log(text);\n"
                                   "}\n";
    }

    // The texts the script saw, by the path of their source.
    static std::map<std::string, std::vector<std::string>> BySource(const Report& report) {
        std::map<std::string, std::vector<std::string>> bySource;
        for (const std::string& entry : report.seen) {
            const size_t bar = entry.find('|');
            bySource[entry.substr(0, bar)].push_back(entry.substr(bar + 1));
        }
        return bySource;
    }

    std::string m_logs;
};

class RsyslogSession : public CollectorSession {
protected:
    void SetUp() override {
        CollectorSession::SetUp();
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
    // collector has written them.
    void SendEntries(const std::string& host, int from, int to) {
        ASSERT_TRUE(m_rsyslog->Send(host, Lines(from, to, host + " entry ")));
        m_sent[host] = to;
        EXPECT_TRUE(WaitUntil([&] {
            return LinesOf(ReadFile(MessagesOf(host))).size() >= size_t(to);
        })) << host
            << ": the collector wrote " << LinesOf(ReadFile(MessagesOf(host))).size() << " of "
            << to << " entries";
    }

    // Checks that the collector wrote every entry sent from each host once, in its host's file
    // with its host's name, and that the program showed every line of each file once, in order,
    // as coming from that file.
    void ExpectEveryEntryOnceWithItsHost() {
        size_t total = 0;
        for (const auto& [host, count] : m_sent)
            total += count;
        const Report report = WaitForLines(total);
        const auto bySource = BySource(report);
        for (const auto& [host, count] : m_sent) {
            SCOPED_TRACE(host);
            const std::vector<std::string> written = LinesOf(ReadFile(MessagesOf(host)));
            std::vector<std::string> messages;
            for (const std::string& line : written) {
                EXPECT_EQ(Word(line, 1), host) << line;
                messages.push_back(line.substr(line.find(host + " entry ")));
            }
            EXPECT_EQ(messages, Expected(0, count, host + " entry "));
            const auto seen = bySource.find(MessagesOf(host));
            ASSERT_NE(seen, bySource.end()) << "no line from " << MessagesOf(host);
            EXPECT_EQ(seen->second, written);
        }
        EXPECT_EQ(bySource.size(), m_sent.size()) << "no line from another source";
        EXPECT_EQ(report.seen.size(), total);
    }

    std::unique_ptr<Rsyslog> m_rsyslog;
    std::map<std::string, int> m_sent; // how many entries each host sent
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
