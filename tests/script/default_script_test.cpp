// The default script (res/default.js) as the program runs it: each format's level found where the
// format puts it, the row coloured so that its colours say that level, and the side note's
// cells what the format gave.
#include "core/log_source.h"
#include "core/row_level.h"
#include "core/user_files.h"
#include "fake_services.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

// Plain covers everything below a warning: the cases expect it for info, notice and debugging
// lines as well as for text in which no level is found.
constexpr RowLevel kPlain = RowLevel::None;
constexpr RowLevel kWarning = RowLevel::Warning;
constexpr RowLevel kError = RowLevel::Error;

// A plain case gives only its line and its level, since no side note is expected for it. An empty
// time or source is still compared: it means that the cell must be empty. Times given as a count
// since 1970 are expected as UTC text: 1798957840123 milliseconds, 1798957840123456 microseconds
// and 1798957840.123 seconds all become 2027-01-03T06:30:40.123Z.
struct FormatCase {
    // The row's label is compared with this text unchanged, so a line with colour codes or line
    // feeds cannot be a case here; those have tests of their own below.
    const char* line;
    // A syslog priority is eight times the facility plus the severity, and only the severity
    // counts here: <34> is 4 * 8 + 2, critical and so an error; <164> is 20 * 8 + 4, a warning;
    // <165> is 20 * 8 + 5, a notice and so plain.
    RowLevel level;
    // The side note's cells of a warning or an error (the message's start only).
    const char* time = "";
    // Compared in full. Depending on the format it is a program, a logger, a client's address, a
    // place in the source code or a process number.
    const char* source = "";
    // Compared as a prefix, so a case need not repeat a long message. An empty one would accept
    // any message.
    const char* messageStart = "";
};

// Lines as programs write them: syslog (with a priority, RFC 5424, without one), the journal's
// short and short-iso text, access logs, nginx and Apache error logs, JSON lines, logfmt, Python,
// Java, Go, glog, Rust, and lines that only look like errors (a package name, a path, a level
// word in a message, nginx's error_page, this machine's dpkg.log).
const FormatCase kCases[] = {
    {"<11>Jan  3 06:30:40 web1 sshd[812]: error: kex_exchange_identification: Connection closed by "
     "remote host",
     kError, "Jan  3 06:30:40", "sshd", "error: kex_exchange_identification: Conn"},
    {"<14>Jan  3 06:30:40 web1 app: error: only the priority counts", kPlain},
    {"<12>Jan  3 06:30:40 web1 kernel: ACPI Warning: SystemIO range conflicts", kWarning,
     "Jan  3 06:30:40", "kernel", "ACPI Warning: SystemIO range conflicts"},
    {"<165>1 2003-10-11T22:14:15.003Z mymachine.example.com evntslog - ID47 [exampleSDID@32473 "
     "iut=\"3\" eventSource=\"Application\" eventID=\"1011\"] An application event log entry...",
     kPlain},
    {"<34>1 2003-10-11T22:14:15.003Z mymachine.example.com su - ID47 - 'su root' failed for "
     "lonvick on /dev/pts/8",
     kError, "2003-10-11T22:14:15.003Z", "su", "'su root' failed for lonvick on /dev/pts"},
    {"<164>1 2003-10-11T22:14:15.003Z host app 12 - [meta x=\"a \\\"]\\\" b\"] disk almost full",
     kWarning, "2003-10-11T22:14:15.003Z", "app", "disk almost full"},
    // Cut before its message: a side note of its own, not the one of the line before.
    {"<11>1 2027-01-03T06:30:40Z web1", kError, "", "", "2027-01-03T06:30:40Z web1"},
    {"1 2027-01-03T06:30:40.003Z web1 app 123 - - error: disk full", kError,
     "2027-01-03T06:30:40.003Z", "app", "error: disk full"},
    {"1 2027-01-03T06:30:40.003Z web1 app 123 - - all good, no error", kPlain},
    {"Jan 03 06:30:40 web1 sshd[812]: error: PAM: Authentication failure for root from 203.0.113.9",
     kError, "Jan 03 06:30:40", "sshd", "error: PAM: Authentication failure for r"},
    {"Jan  3 06:30:40 web1 postfix/smtp[2231]: warning: hostname mail.example.com does not resolve "
     "to address 198.51.100.7",
     kWarning, "Jan  3 06:30:40", "postfix/smtp", "warning: hostname mail.example.com does "},
    {"Jan 03 06:30:40 web1 systemd[1]: Started nginx.service - A high performance web server and a "
     "reverse proxy server.",
     kPlain},
    {"Jan 03 06:30:40 web1 dpkg[123]: status installed libgpg-error0:amd64 1.46-1", kPlain},
    {"Jan 03 06:30:40 web1 dbus-daemon[701]: [system] Activating via systemd: service "
     "name='org.freedesktop.nm_dispatcher'",
     kPlain},
    {"2027-01-03T06:30:40+0000 web1 sshd[812]: error: maximum authentication attempts exceeded for "
     "root from 203.0.113.9 port 52144 ssh2 [preauth]",
     kError, "2027-01-03T06:30:40+0000", "sshd", "error: maximum authentication attempts e"},
    {"2027-01-03T06:30:40+0000 web1 NetworkManager[612]: <warn>  [1798957840.1234] dhcp4 (eth0): "
     "request timed out",
     kWarning, "2027-01-03T06:30:40+0000", "NetworkManager",
     "<warn>  [1798957840.1234] dhcp4 (eth0): "},
    {"2027-01-03T06:30:40+0000 web1 NetworkManager[612]: <info>  [1798957840.1234] dhcp4 (eth0): "
     "state changed new lease",
     kPlain},
    {"2027-01-03T06:30:40+0000 web1 CRON[4242]: (root) CMD (command -v debian-sa1 > /dev/null && "
     "debian-sa1 1 1)",
     kPlain},
    {"2027-01-03T06:30:40.123456+00:00 web1 kernel: [ERROR] nvme0: I/O timeout", kError,
     "2027-01-03T06:30:40.123456+00:00", "kernel", "[ERROR] nvme0: I/O timeout"},
    {"203.0.113.9 - - [03/Jan/2027:06:30:40 +0000] \"GET /api/errors HTTP/1.1\" 200 512 \"-\" "
     "\"curl/8.0\"",
     kPlain},
    {"203.0.113.9 - - [03/Jan/2027:06:30:40 +0000] \"POST /api/checkout HTTP/1.1\" 503 0 "
     "\"https://shop.example.com/cart\" \"Mozilla/5.0 (X11; Linux x86_64)\"",
     kError, "03/Jan/2027:06:30:40 +0000", "203.0.113.9", "\"POST /api/checkout HTTP/1.1\" 503"},
    {"203.0.113.9 - - [03/Jan/2027:06:30:40 +0000] \"GET /q=\\\"x\\\" HTTP/1.1\" 404 153 \"-\" "
     "\"curl/8.0\"",
     kWarning, "03/Jan/2027:06:30:40 +0000", "203.0.113.9", "\"GET /q=\\\"x\\\" HTTP/1.1\" 404"},
    {"192.0.2.1 - frank [10/Oct/2000:13:55:36 -0700] \"GET /apache_pb.gif HTTP/1.0\" 200 2326",
     kPlain},
    {"www.example.com:443 192.0.2.1 - - [03/Jan/2027:06:30:40 +0000] \"GET / HTTP/1.1\" 500 612 "
     "\"-\" \"curl/8.0\"",
     kError, "03/Jan/2027:06:30:40 +0000", "www.example.com:443", "\"GET / HTTP/1.1\" 500"},
    {"2001:db8::1 - - [03/Jan/2027:06:30:40 +0000] \"GET /admin HTTP/2.0\" 403 0 \"-\" "
     "\"curl/8.0\"",
     kWarning, "03/Jan/2027:06:30:40 +0000", "2001:db8::1", "\"GET /admin HTTP/2.0\" 403"},
    {"2027/01/03 06:30:40 [error] 123#0: *1 open() \"/usr/share/nginx/html/favicon.ico\" failed "
     "(2: No such file or directory), client: 203.0.113.9, server: localhost, request: \"GET "
     "/favicon.ico HTTP/1.1\", host: \"localhost\"",
     kError, "2027/01/03 06:30:40", "", "[error] 123#0: *1 open() \"/usr/share/ngi"},
    {"2027/01/03 06:30:40 [warn] 123#0: conflicting server name \"example.com\" on 0.0.0.0:80, "
     "ignored",
     kWarning, "2027/01/03 06:30:40", "", "[warn] 123#0: conflicting server name \"e"},
    {"2027/01/03 06:30:40 [notice] 123#0: signal process started", kPlain},
    {"2027/01/03 06:30:40 [emerg] 123#0: unknown directive \"error_pag\" in "
     "/etc/nginx/nginx.conf:12",
     kError, "2027/01/03 06:30:40", "", "[emerg] 123#0: unknown directive \"error_"},
    {"2027/01/03 06:30:40 http: TLS handshake error from 203.0.113.9:52144: EOF", kPlain},
    {"[Sun Jan 03 06:30:40.123456 2027] [core:error] [pid 1234:tid 5678] [client "
     "203.0.113.9:52144] AH00126: Invalid URI in request GET /../../etc/passwd HTTP/1.1",
     kError, "Sun Jan 03 06:30:40.123456 2027", "core", "AH00126: Invalid URI in request GET /../"},
    {"[Sun Jan 03 06:30:40.123456 2027] [mpm_event:notice] [pid 1234:tid 5678] AH00489: "
     "Apache/2.4.57 (Debian) configured -- resuming normal operations",
     kPlain},
    {"[Sun Jan 03 06:30:40 2027] [error] [client 192.0.2.1] client denied by server configuration: "
     "/export/home/live/ap/htdocs/test",
     kError, "Sun Jan 03 06:30:40 2027", "", "client denied by server configuration: /"},
    {"[Sun Jan 03 06:30:40.123456 2027] [ssl:warn] [pid 1234:tid 5678] AH01909: "
     "www.example.com:443:0 server certificate does NOT include an ID which matches the server "
     "name",
     kWarning, "Sun Jan 03 06:30:40.123456 2027", "ssl",
     "AH01909: www.example.com:443:0 server ce"},
    {"[2027-01-03 06:30:40] production.ERROR: Call to undefined method App\\User::foo() "
     "{\"exception\":\"[object] (Error(code: 0))\"} []",
     kError, "2027-01-03 06:30:40", "production", "Call to undefined method App\\User::foo()"},
    {"[2027-01-03 06:30:40,123] WARNING in app: slow request /checkout", kWarning,
     "2027-01-03 06:30:40,123", "", "in app: slow request /checkout"},
    {"{\"level\":50,\"time\":1798957840123,\"pid\":4242,\"hostname\":\"web1\",\"msg\":\"request "
     "failed\"}",
     kError, "2027-01-03T06:30:40.123Z", "", "request failed"},
    {"{\"level\":40,\"time\":1798957840123,\"pid\":4242,\"hostname\":\"web1\",\"msg\":\"slow\"}",
     kWarning, "2027-01-03T06:30:40.123Z", "", "slow"},
    {"{\"level\":30,\"time\":1798957840123,\"pid\":4242,\"hostname\":\"web1\",\"msg\":\"error "
     "handled\"}",
     kPlain},
    {"{\"name\":\"myapp\",\"hostname\":\"web1\",\"pid\":4242,\"level\":60,\"msg\":\"fatal "
     "crash\",\"time\":\"2027-01-03T06:30:40.123Z\",\"v\":0}",
     kError, "2027-01-03T06:30:40.123Z", "myapp", "fatal crash"},
    {"{\"time\":\"2027-01-03T06:30:40Z\",\"level\":\"ERROR\",\"logger\":\"db\",\"message\":"
     "\"connection refused\"}",
     kError, "2027-01-03T06:30:40Z", "db", "connection refused"},
    {"{\"severity\":\"WARNING\",\"message\":\"disk 91% "
     "full\",\"timestamp\":\"2027-01-03T06:30:40Z\"}",
     kWarning, "2027-01-03T06:30:40Z", "", "disk 91% full"},
    {"{\"__CURSOR\":\"s=0a1b;i=1c2d\",\"__REALTIME_TIMESTAMP\":\"1798957840123456\",\"PRIORITY\":"
     "\"3\",\"SYSLOG_IDENTIFIER\":\"sshd\",\"MESSAGE\":\"error: maximum authentication attempts "
     "exceeded\"}",
     kError, "2027-01-03T06:30:40.123Z", "sshd", "error: maximum authentication attempts e"},
    {"{\"__CURSOR\":\"s=0a1b;i=1c2d\",\"__REALTIME_TIMESTAMP\":\"1798957840123456\",\"PRIORITY\":"
     "\"6\",\"SYSLOG_IDENTIFIER\":\"sshd\",\"MESSAGE\":\"error: looks bad but is info\"}",
     kPlain},
    {"{\"level\":\"info\",\"msg\":\"retry\",\"err\":{\"level\":\"error\"}}", kPlain},
    {"{\"msg\":\"\\\"level\\\":\\\"error\\\"\",\"level\":\"info\"}", kPlain},
    {"{\"level\":\"error\",\"ts\":1798957840.123,\"caller\":\"app/main.go:42\",\"msg\":\"request "
     "failed\",\"error\":\"EOF\"}",
     kError, "2027-01-03T06:30:40.123Z", "app/main.go:42", "request failed"},
    {"{\"time\":\"2027-01-03T06:30:40.123Z\",\"level\":\"WARN\",\"msg\":\"slow\"}", kWarning,
     "2027-01-03T06:30:40.123Z", "", "slow"},
    {"time=2027-01-03T06:30:40.123Z level=ERROR msg=\"connection refused\" addr=10.0.0.5:5432",
     kError, "2027-01-03T06:30:40.123Z", "", "connection refused"},
    {"time=\"2027-01-03T06:30:40Z\" level=warning msg=\"disk almost full\" path=/var", kWarning,
     "2027-01-03T06:30:40Z", "", "disk almost full"},
    {"level=info msg=\"error count reset\"", kPlain},
    {"msg=\"level=error\" level=info", kPlain},
    {"t=2027-01-03T06:30:40+0000 lvl=warn msg=\"slow query\" logger=sqlstore", kWarning,
     "2027-01-03T06:30:40+0000", "sqlstore", "slow query"},
    {"t=2027-01-03T06:30:40+0000 lvl=eror msg=\"failed\" logger=sqlstore", kError,
     "2027-01-03T06:30:40+0000", "sqlstore", "failed"},
    {"2027-01-03 06:30:40,123 - myapp.db - ERROR - connection refused", kError,
     "2027-01-03 06:30:40,123", "myapp.db", "connection refused"},
    {"2027-01-03 06:30:40,123 - myapp.db - INFO - error count 0", kPlain},
    {"ERROR:root:connection refused", kError, "", "root", "connection refused"},
    {"WARNING:urllib3.connectionpool:Retrying (Retry(total=2, connect=None, read=None, "
     "redirect=None, status=None)) after connection broken",
     kWarning, "", "urllib3.connectionpool", "Retrying (Retry(total=2, connect=None, r"},
    {"INFO:root:error count 0", kPlain},
    {"2027-01-03 06:30:40.123 ERROR [main] c.e.App - payment failed", kError,
     "2027-01-03 06:30:40.123", "c.e.App", "payment failed"},
    {"06:30:40.123 [main] WARN  c.e.App - slow query", kWarning, "06:30:40.123", "c.e.App",
     "slow query"},
    {"2027-01-03T06:30:40.123+01:00 ERROR 4242 --- [           main] o.s.boot.SpringApplication    "
     "           : Application run failed",
     kError, "2027-01-03T06:30:40.123+01:00", "o.s.boot.SpringApplication",
     "Application run failed"},
    {"2027-01-03 06:30:40,123 WARN  [pool-1-thread-1] c.e.Cache: eviction", kWarning,
     "2027-01-03 06:30:40,123", "c.e.Cache", "eviction"},
    {"2027-01-03 06:30:40.123 INFO [main] c.e.App - error rate back to 0.1%", kPlain},
    {"2027-01-03T06:30:40.123Z\tERROR\tapp/main.go:42\trequest failed\t{\"error\": \"EOF\"}",
     kError, "2027-01-03T06:30:40.123Z", "app/main.go:42", "request failed\t{\"error\": \"EOF\"}"},
    {"ERRO[0012] request failed                                error=EOF", kError, "0012", "",
     "request failed                          "},
    {"WARN[0012] disk almost full", kWarning, "0012", "", "disk almost full"},
    {"E0103 06:30:40.123456    1234 reflector.go:138] k8s.io/client-go: Failed to watch *v1.Pod",
     kError, "0103 06:30:40.123456", "reflector.go:138",
     "k8s.io/client-go: Failed to watch *v1.Po"},
    {"W0103 06:30:40.123456    1234 reflector.go:138] slow", kWarning, "0103 06:30:40.123456",
     "reflector.go:138", "slow"},
    {"F0103 06:30:40.123456    1234 main.go:12] cannot start", kError, "0103 06:30:40.123456",
     "main.go:12", "cannot start"},
    {"I0103 06:30:40.123456    1234 main.go:12] error budget ok", kPlain},
    {"2027-01-03T06:30:40.123456Z ERROR my_app::db: connection refused", kError,
     "2027-01-03T06:30:40.123456Z", "my_app::db", "connection refused"},
    {"2027-01-03T06:30:40.123456Z  WARN my_app: slow", kWarning, "2027-01-03T06:30:40.123456Z",
     "my_app", "slow"},
    {"2027-01-03T06:30:40.123456Z  INFO my_app: error count 0", kPlain},
    {"2027-01-03 06:30:40.123 UTC [4242] ERROR:  relation \"users\" does not exist at character 15",
     kError, "2027-01-03 06:30:40.123", "4242", "relation \"users\" does not exist at chara"},
    {"2026-05-09 07:29:12 install libgpg-error-dev:amd64 <none> 1.46-1", kPlain},
    {"2026-05-09 07:29:12 status half-installed libgpg-error-dev:amd64 1.46-1", kPlain},
    {"update-alternatives 2025-06-24 14:36:53: link group pager updated to point to /usr/bin/less",
     kPlain},
    {"Unpacking liberror-perl (0.17029-2) ...", kPlain},
    {"        error_page 500 502 503 504 /50x.html;", kPlain},
    {"error_page 404 /404.html;", kPlain},
    {"some free text with an error in it", kPlain},
    {"Error handling improved", kPlain},
    {"error: could not lock config file .git/config: File exists", kError, "", "",
     "could not lock config file .git/config: "},
};

// Reads the script from the source tree, so the tests run the very file the program is given. The
// status is checked with EXPECT because the ASSERT form returns without a value, which a function
// returning a string does not allow.
std::string DefaultScript() {
    const FileRead read = ReadWholeFile(std::string(LOGMON_TEST_SOURCE_DIR) + "/res/default.js");
    EXPECT_EQ(read.status, FileRead::Status::Read);
    return read.bytes;
}

// The words are also what the script writes in the Level cell of a side note, so they cannot be
// changed for the sake of failure messages alone. Callers wrap one side of a comparison in
// std::string; two plain pointers would be compared by address.
const char* NameOf(RowLevel level) {
    return level == kError ? "error" : level == kWarning ? "warning" : "plain";
}

// Gives each test a host that has just loaded the default script, and a way to read a row's level
// back from its colours.
class DefaultScriptTest : public ScriptTest {
protected:
    // Open also compares the errors reported while loading with its list of expected messages, so
    // a script that fails to load shows here before any line is handled.
    void SetUp() override { Open(DefaultScript()); }

    // The level of the row the line gave, by its colours.
    RowLevel RowLevelOf(const std::string& line) {
        // The count before the call serves twice: as the number of the row to come, and to check
        // that the line gave exactly one row. With 3 rows there, the line is handled as row 3 and
        // the count must become 4.
        const size_t rows = m_services.logRows.size();
        HandleLine(int(rows), line);
        EXPECT_EQ(m_services.logRows.size(), rows + 1);
        // A stored row has its colours but no level, so the level is worked out from the colours,
        // which is also all that a user sees of it.
        return LevelOfColours(m_services.logRows.back().colours);
    }
};

// The time of `calls` calls of handleLine with each of `lines`, in seconds.
double TimeOf(ScriptHost& host, const std::vector<std::string>& lines, int calls) {
    // The steady clock is never set back or forward, so a change of the system's time cannot
    // distort the measurement.
    const auto start = std::chrono::steady_clock::now();
    // Calls the host directly, because the fixture's HandleLine would add its check of the
    // reported errors to the time. The row number starts again at 0 for each line.
    for (const std::string& line : lines)
        for (int i = 0; i < calls; ++i)
            host.HandleLine(i, line);
    // The sum over all lines, not a mean: three lines with 50 calls each give the time of 150
    // calls.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The order matters as much as the names: the tests below take cell 0 of a side note as the time,
// 1 as the level, 2 as the source and 3 as the message.
TEST_F(DefaultScriptTest, TheColumnsAreWhatTheFormatsGive) {
    EXPECT_EQ(Described(Host().Columns()), "Time/175 Level/60 Source/80 Message/400");
}

// All cases go through one host in turn, so something the script keeps from one line and wrongly
// uses for the next shows up too. A case's place in the table can therefore matter, as for the
// line cut before its message, which follows one with a complete side note.
TEST_F(DefaultScriptTest, EachFormatsLevelColoursTheRowAndErrorsAndWarningsGetSideNotes) {
    for (const FormatCase& c : kCases) {
        SCOPED_TRACE(c.line);
        // Taken before the line is handled, so that the checks below can tell a new side note from
        // those of earlier cases.
        const size_t notes = m_services.sidenoteRows.size();
        // Names are compared rather than the values so that a failure reads as words. For access
        // logs the status decides: 403 and 404 are expected as warnings, 500 and 503 as errors,
        // 200 as plain, even when the requested path contains the word errors.
        EXPECT_EQ(NameOf(RowLevelOf(c.line)), std::string(NameOf(c.level)));
        EXPECT_EQ(m_services.logRows.back().label, c.line);
        if (c.level == kPlain) {
            // Stricter than the level alone: a plain row must have precisely the default text
            // colour and a background of 0, not just colours that say neither warning nor error.
            EXPECT_EQ(m_services.logRows.back().colours.text, kDefaultLogTextColour);
            EXPECT_EQ(m_services.logRows.back().colours.background, 0u);
            EXPECT_EQ(m_services.sidenoteRows.size(), notes);
            // There is no new note to look at; the last one in the list, if there is one, belongs
            // to an earlier case.
            continue;
        }
        // ASSERT, because the lines below read the last note: without a new one they would compare
        // an earlier case's note, or read from an empty list. A failure here ends the whole test,
        // so the cases after it are not run.
        ASSERT_EQ(m_services.sidenoteRows.size(), notes + 1);
        const SidenoteRow& note = m_services.sidenoteRows.back();
        // Ties the note to the row that the same line gave, which is the last one: with 5 rows
        // logged, the note must name row 4.
        EXPECT_EQ(note.logRow, int(m_services.logRows.size() - 1));
        // One cell for each column. It must hold before the cells are read by index.
        ASSERT_EQ(note.cells.size(), 4u);
        // The host stores each cell with a space after it.
        EXPECT_EQ(note.cells[0], c.time + std::string(" "));
        // The cell has one of the script's own words, not the word in the line: [emerg], F0103,
        // ERRO and a status of 503 all give "error".
        EXPECT_EQ(note.cells[1], NameOf(c.level) + std::string(" "));
        EXPECT_EQ(note.cells[2], c.source + std::string(" "));
        // Cutting the cell to the length of the expected start leaves out both the rest of the
        // message and the added space. A cell shorter than the expected start stays shorter and so
        // fails.
        EXPECT_EQ(note.cells[3].substr(0, std::string(c.messageStart).size()), c.messageStart);
        // The side note is the row's level too, on its own lighter background.
        EXPECT_EQ(LevelOfColours(note.colours), c.level);
    }
}

// A journal's entries: the priority is the level, whatever the words of the message say; an
// entry without one is read as a line of its text; a message of several lines shows its first.
TEST_F(DefaultScriptTest, JournalEntriesTakeTheirLevelFromTheirPriority) {
    // One source serves all entries of this test, handed to the host by address together with each
    // entry's fields.
    const SourceIdentity journal{"/srv/remote", "remote", 0};
    // The start of an entry as the journal's short-iso text has it. Its length also sets the
    // indent of the later lines of a long message further down.
    const std::string head = "2027-01-03T06:30:40+0000 web1 nginx[123]: ";
    struct Case {
        // Without a value, the entry has no priority and the script has only the text to go by.
        std::optional<int> priority;
        std::string message;
        RowLevel level;
    };
    // Priorities 0, 2 and 3 must give an error, 4 a warning, and 5 to 7 a plain row. The messages
    // at 5 and 6 speak of errors, so a script that read the words first would fail on them. The
    // last two have no priority, and there the words do decide.
    const Case cases[] = {
        {0, "emergency", kError},
        {2, "critical", kError},
        {3, "upstream timed out", kError},
        {4, "slow answer", kWarning},
        {5, "error: only a notice", kPlain},
        {6, "[error] words say nothing", kPlain},
        {7, "debugging", kPlain},
        {std::nullopt, "error: no priority given", kError},
        {std::nullopt, "all good", kPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LineFields fields;
        fields.identifier = "nginx";
        // Copied as it is, so a missing priority stays missing instead of becoming 0, which would
        // mean an emergency.
        fields.priority = c.priority;
        const size_t notes = m_services.sidenoteRows.size();
        // The fixture's HandleLine takes only a row and a text, so the host is called directly in
        // order to hand over the source and the fields.
        Host().HandleLine(m_services.NextLogRow(), head + c.message, &journal, &fields);
        EXPECT_EQ(NameOf(LevelOfColours(m_services.logRows.back().colours)),
                  std::string(NameOf(c.level)));
        // A message of one line leaves the label equal to the whole text; the entry of several
        // lines below is where the two differ.
        EXPECT_EQ(m_services.logRows.back().label, head + c.message);
        // This count also covers entries without a priority: "error: no priority given" must add a
        // note, "all good" must not.
        EXPECT_EQ(m_services.sidenoteRows.size(), notes + (c.level == kPlain ? 0 : 1));
        // The cells are compared only for warnings and errors that came with a priority. A plain
        // entry adds no note, so the last one would be that of another case.
        if (c.level == kPlain || !c.priority)
            continue;
        const SidenoteRow& note = m_services.sidenoteRows.back();
        ASSERT_EQ(note.cells.size(), 4u);
        // The time is kept as the text writes it, with its +0000; it is not turned into the form
        // ending in Z that counted times get.
        EXPECT_EQ(note.cells[0], "2027-01-03T06:30:40+0000 ");
        EXPECT_EQ(note.cells[2], "nginx ");
        // The whole cell is compared here, not just its start, so nothing of the message may be
        // lost or added except the closing space.
        EXPECT_EQ(note.cells[3], c.message + " ");
    }

    LineFields error;
    error.identifier = "app";
    error.priority = 3;
    // As many blanks as the head has characters, 42 here, so that the later lines stand under the
    // message's first one.
    const std::string indent(head.size(), ' ');
    const std::string entry = head + "Traceback (most recent call last):\n" + indent +
                              "  File \"app.py\", line 3\n" + indent + "ValueError: bad";
    Host().HandleLine(m_services.NextLogRow(), entry, &journal, &error);
    // The label ends before the first line feed, so the row shows a single line.
    EXPECT_EQ(m_services.logRows.back().label, head + "Traceback (most recent call last):");
    // The full text keeps the line feeds and the indents, so the rest of the traceback is not lost
    // although the label leaves it out.
    EXPECT_EQ(m_services.logRows.back().fullText, entry);
    EXPECT_EQ(LevelOfColours(m_services.logRows.back().colours), kError);
    // Like the label, the message cell stops at the first line feed; the space after it is the one
    // the host adds.
    EXPECT_EQ(m_services.sidenoteRows.back().cells[3], "Traceback (most recent call last): ");
}

// Terminal colour codes stand between the parts of the line, so the level can be found only if the
// script sees the text without them.
TEST_F(DefaultScriptTest, ColourCodesLeaveTheLabelAndTheLineStaysWholeInTheCopy) {
    // The codes enclose the time, the level, the module and even the colon after it. Matched as it
    // stands, this line would not have the shape of the uncoloured Rust lines in the table.
    const std::string line =
        "\x1b[2m2027-01-03T06:30:40.123456Z\x1b[0m \x1b[31mERROR\x1b[0m \x1b[2mmy_app::db\x1b[0m"
        "\x1b[2m:\x1b[0m connection refused";
    EXPECT_EQ(RowLevelOf(line), kError);
    // Only the codes are gone: the spaces and the colon between the parts remain, one of each as
    // in the uncoloured form.
    EXPECT_EQ(m_services.logRows.back().label,
              "2027-01-03T06:30:40.123456Z ERROR my_app::db: connection refused");
    // The full text still has every code, so a copy of the row gives back the line as the program
    // wrote it.
    EXPECT_EQ(m_services.logRows.back().fullText, line);
}

// Two promises are checked: odd or very long lines stay plain without upsetting the script, and
// the time for a long line stays near that of simply logging it.
TEST_F(DefaultScriptTest, BinaryAndLongLinesArePlainAndCostNoMoreThanLoggingThem) {
    // The length is given because the text has zero bytes, at the first of which a plain C string
    // would end. The literal is split after \x7f because the E of ELF is a hexadecimal digit and
    // would be read as part of the escape.
    const std::string binary("\x7f"
                             "ELF\x02\x01\x01\0\0\0\xff\xfe<3>\x1b[\x9b{\"level\":50",
                             24);
    // The level INFO stands near the start, and the word error comes only after 100000 other
    // characters; it must not turn the row into an error.
    const std::string longInfo =
        "2027-01-03 06:30:40.123 INFO [main] c.e.App - " + std::string(100000, 'x') + " error";
    std::string wordsOfErrors;
    // The piece has 32 characters, so the loop ends after 3125 of them, at exactly 100000. The
    // words of errors are everywhere, but not in a place where a known format has its level.
    while (wordsOfErrors.size() < 100000)
        wordsOfErrors += "failed with error ERROR [error] ";
    // A JSON line whose level stands beyond the head the script looks at.
    const std::string longJson =
        "{\"msg\":\"" + std::string(100000, 'x') + "\",\"level\":\"error\"}";
    // A status of 500 would make this an error if the script read that far. The path puts it some
    // 100000 characters into the line, so plain is the expected answer.
    const std::string longAccess = "203.0.113.9 - - [03/Jan/2027:06:30:40 +0000] \"GET /" +
                                   std::string(100000, 'a') + " HTTP/1.1\" 500 0";
    for (const std::string& line : {binary, longInfo, wordsOfErrors, longJson, longAccess}) {
        // The first 60 characters are enough to tell which line failed; the whole would put 100000
        // into the test's output.
        SCOPED_TRACE(line.substr(0, 60));
        EXPECT_EQ(RowLevelOf(line), kPlain);
    }
    // A long line costs what logging it costs: the script looks only at its head. The best of
    // rounds taken in turn with a script that only logs, on a host of its own.
    FakeServices logServices;
    // It logs to services of its own, so its rows do not mix with those of the default script. It
    // is declared after them and so destroyed before them.
    ScriptHost logOnly(logServices, m_errors);
    // The least a script can do with a line: one call of log, with no search for a level and no
    // side note. Its time is the yardstick for the default script.
    logOnly.Load("function getColumns() { return []; }\n"
                 "function handleLine(row, text) { log(text); }\n");
    // Each is at least 100000 characters long, so work that grows with the length of the line,
    // such as a search through all of it, would show in the time.
    const std::vector<std::string> lines = {wordsOfErrors, longJson, longAccess};
    // Far more seconds than a round can take, so the first round replaces both.
    double defaultSeconds = 1e9, logSeconds = 1e9;
    // The two scripts take turns, so a spell of load on the machine is likely to touch both. The
    // smallest of seven times is kept, because other work can only make a round slower, never
    // faster.
    for (int round = 0; round < 7; ++round) {
        defaultSeconds = std::min(defaultSeconds, TimeOf(Host(), lines, 50));
        logSeconds = std::min(logSeconds, TimeOf(logOnly, lines, 50));
    }
    // The limit is relative, so it does not depend on how fast the machine is: if logging takes
    // 0.010 s, the default script must stay under 0.020 s. Both times are printed when it does
    // not.
    EXPECT_LT(defaultSeconds, 2 * logSeconds) << defaultSeconds << " s against " << logSeconds;
}
