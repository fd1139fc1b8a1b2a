// Writes realistic log lines: for the live demo (bursts and quiet spells, so that the idle
// notice shows), and as fast as possible for benchmarks.
//
//   log_writer demo FILE             append forever: bursts of lines, pauses of a few seconds;
//                                    other lines on every run, and every level in the first
//                                    burst
//   log_writer fill FILE COUNT       write COUNT lines (about 120 bytes each) and stop
//   log_writer fill-utf8 FILE COUNT  the same, with a person's name and a place in every line:
//                                    accented Latin, Greek, Cyrillic (mostly two bytes a
//                                    character), CJK, Hangul and an arrow (three)
//   log_writer fill-long FILE COUNT BYTES
//                                    write COUNT lines of BYTES bytes each (its line feed
//                                    included, at least 256): a line of `fill` with a long
//                                    payload of fields
//   log_writer fill-mixed FILE COUNT write COUNT lines of the formats people have, in turn: syslog
//                                    (with a priority, RFC 5424), the journal's short and
//                                    short-iso text, an access log, nginx's and Apache's error
//                                    logs, JSON (pino), logfmt (Go's slog), Python, log4j, glog,
//                                    Rust tracing; as many warnings and errors as `fill`
//   log_writer flood FILE SECONDS    append as fast as possible for SECONDS, print lines/second
//   log_writer history FILE COUNT    write COUNT lines of the demo as it would have written them
//                                    from 2027-01-02 09:00:00 on, in bursts and quiet spells,
//                                    with an incident of errors and warnings at the end: the
//                                    same lines on every run, for the README's screenshot
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Event {
    const char* level;
    const char* service;
    const char* text;
};

const Event kEvents[] = {
    {"INFO", "http", "GET /api/orders/%d 200 %dms"},
    {"INFO", "http", "POST /api/checkout 201 %dms user=%d"},
    {"DEBUG", "db", "query orders by customer took %d.%dms rows=%d"},
    {"INFO", "auth", "session started for user %d from 10.0.%d.%d"},
    {"DEBUG", "cache", "hit ratio %d%% over the last %d requests"},
    {"WARN", "db", "slow query on table payments: %dms (threshold 500ms) id=%d"},
    {"INFO", "billing", "invoice %d sent, amount %d.%d EUR"},
    {"WARN", "http", "GET /api/search 429 too many requests client=%d retry=%ds"},
    {"ERROR", "billing", "payment declined for order %d: card expired (code %d)"},
    {"ERROR", "db", "connection pool exhausted, waited %dms, active=%d"},
    {"INFO", "scheduler", "job nightly-report finished in %ds, %d records"},
    {"DEBUG", "auth", "token refresh for user %d, expires in %ds"},
};

const char* const kLevels[] = {"INFO", "DEBUG", "WARN", "ERROR"};

class LineMaker {
public:
    // The benchmarks' lines are the same on every run; the demo seeds from the clock.
    explicit LineMaker(unsigned seed = 12345) : m_random(seed) {}

    // An event of the given level, or of any level when none is given.
    const Event& NextEvent(const char* level = nullptr) {
        return kEvents[level ? IndexOfLevel(level) : AnyIndex()];
    }
    // The event's message, with numbers of its own.
    std::string Message(const Event& event) {
        char message[160];
        snprintf(message, sizeof message, event.text, Number(), Number() % 100, Number() % 1000);
        return message;
    }

    // A line of the given level, or of any level when none is given, stamped with the time `at`
    // (now when none is given).
    std::string Next(const char* level = nullptr,
                     std::chrono::system_clock::time_point at = std::chrono::system_clock::now()) {
        const Event& event = NextEvent(level);
        const std::string message = Message(event);
        const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
        const int millis = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() %
            1000);
        std::tm local{};
        localtime_r(&seconds, &local);
        char stamp[40];
        strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        char line[320];
        snprintf(line, sizeof line, "%s.%03d %-5s [%s] %s\n", stamp, millis, event.level,
                 event.service, message.c_str());
        return line;
    }

    std::mt19937& Random() { return m_random; }

private:
    static constexpr size_t kEventCount = sizeof kEvents / sizeof kEvents[0];

    size_t AnyIndex() {
        // Mostly INFO and DEBUG, now and then a warning or an error, as real services do.
        const int roll = int(m_random() % 100);
        size_t index = m_random() % kEventCount;
        if (roll < 90)
            while (kEvents[index].level[0] == 'E' || kEvents[index].level[0] == 'W')
                index = m_random() % kEventCount;
        return index;
    }
    size_t IndexOfLevel(const char* level) {
        for (;;) {
            const size_t index = m_random() % kEventCount;
            if (strcmp(kEvents[index].level, level) == 0)
                return index;
        }
    }
    int Number() { return int(m_random() % 2000); }
    std::mt19937 m_random;
};

// Lines of about 120 bytes: the demo's lines with a request id appended.
std::string PaddedLine(LineMaker& maker, unsigned long serial) {
    std::string line = maker.Next();
    line.pop_back();
    char suffix[64];
    snprintf(suffix, sizeof suffix, " request=%08lx", serial);
    line += suffix;
    if (line.size() < 119)
        line.append(119 - line.size(), '.');
    line += '\n';
    return line;
}

// Who and where, in the scripts people's names and places are written in: every line of
// fill-utf8 has one of each, so that the lines mix two- and three-byte sequences.
const char* const kNames[] = {"José Müller",    "Zoë Ångström", "Łukasz Żółć",    "Renée Faßbender",
                              "Antonín Dvořák", "Σοφία Παππά",  "Дмитрий Козлов", "Ngô Bảo Châu"};
const char* const kPlaces[] = {"東京支店", "北京仓库",  "서울 지점", "Αθήνα",
                               "Москва",   "São Paulo", "Zürich",    "大阪"};

// A line of 120 bytes, as long as most of PaddedLine's, with a name, an arrow and a place before
// the request id; the message is cut where they would make it longer.
std::string Utf8PaddedLine(LineMaker& maker, unsigned long serial) {
    constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
    constexpr size_t kPlaceCount = sizeof kPlaces / sizeof kPlaces[0];
    char suffix[160];
    const size_t suffixBytes = size_t(snprintf(suffix, sizeof suffix, " by %s → %s request=%08lx",
                                               kNames[serial % kNameCount],
                                               kPlaces[serial / kNameCount % kPlaceCount], serial));
    std::string line = maker.Next();
    line.pop_back();
    // The message is ASCII: it can be cut at any byte.
    line.resize(std::min(line.size(), 119 - suffixBytes));
    line += suffix;
    line.append(119 - line.size(), '.');
    line += '\n';
    return line;
}

// Fields such as a service dumps with a request: "k017=3f9a21c0;" over and over, each line
// taking its payload from another place in them.
class LongPayload {
public:
    explicit LongPayload(size_t longest) {
        std::mt19937 random(6789);
        while (m_fields.size() < 2 * longest + kFieldBytes) {
            char field[32];
            snprintf(field, sizeof field, "k%03u=%08x;", unsigned(random() % 1000),
                     unsigned(random()));
            m_fields += field;
        }
    }
    // `bytes` bytes of fields, starting at a field chosen by `serial`.
    std::string_view Take(unsigned long serial, size_t bytes) const {
        const size_t fieldCount = (m_fields.size() - bytes) / kFieldBytes;
        return std::string_view(m_fields).substr(serial * 7919 % fieldCount * kFieldBytes, bytes);
    }

private:
    static constexpr size_t kFieldBytes = 14; // "k017=3f9a21c0;"
    std::string m_fields;
};

int Demo(const char* path) {
    LineMaker maker(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    std::mt19937& random = maker.Random();
    // The first burst shows every level once, in an order of its own, among its other lines: a
    // demo shows all its colours and side notes within its first seconds.
    std::vector<const char*> firstLevels(std::begin(kLevels), std::end(kLevels));
    std::shuffle(firstLevels.begin(), firstLevels.end(), random);
    for (;;) {
        FILE* out = fopen(path, "a");
        if (!out)
            return 1;
        const int burst = 3 + int(random() % 25);
        for (int i = 0; i < burst || !firstLevels.empty(); ++i) {
            const char* level = nullptr;
            if (!firstLevels.empty() && random() % 2 == 0) {
                level = firstLevels.back();
                firstLevels.pop_back();
            }
            fputs(maker.Next(level).c_str(), out);
            fflush(out);
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 180));
        }
        fclose(out);
        // Quiet spells of up to six seconds let the idle notice show.
        std::this_thread::sleep_for(std::chrono::milliseconds(500 + random() % 5500));
    }
}

// The demo's bursts and quiet spells, written at once with the times they would have had, from a
// fixed start. In the last tenth of the lines an incident makes every third line an error or a
// warning: the end of the log, which a window shows first, has some of each.
int History(const char* path, unsigned long count) {
    FILE* out = fopen(path, "w");
    if (!out)
        return 1;
    LineMaker maker;
    std::mt19937& random = maker.Random();
    std::tm start{};
    start.tm_year = 2027 - 1900;
    start.tm_mon = 0;
    start.tm_mday = 2;
    start.tm_hour = 9;
    start.tm_isdst = -1;
    auto at = std::chrono::system_clock::from_time_t(std::mktime(&start));
    for (unsigned long line = 0; line < count;) {
        const int burst = 3 + int(random() % 25);
        for (int i = 0; i < burst && line < count; ++i, ++line) {
            const bool incident = line * 10 >= count * 9;
            const char* level = nullptr;
            if (incident && random() % 3 == 0)
                level = random() % 2 == 0 ? "ERROR" : "WARN";
            fputs(maker.Next(level, at).c_str(), out);
            at += std::chrono::milliseconds(20 + random() % 180);
        }
        at += std::chrono::milliseconds(500 + random() % 5500);
    }
    return fclose(out) == 0 ? 0 : 1;
}

// Writes `count` lines that `makeLine(maker, serial)` gives.
template <typename MakeLine> int Fill(const char* path, unsigned long count, MakeLine makeLine) {
    FILE* out = fopen(path, "w");
    if (!out)
        return 1;
    LineMaker maker;
    for (unsigned long i = 0; i < count; ++i) {
        const std::string line = makeLine(maker, i);
        fwrite(line.data(), 1, line.size(), out);
    }
    return fclose(out) == 0 ? 0 : 1;
}

int FillLong(const char* path, unsigned long count, size_t bytes) {
    // Room for the longest line of `fill`, its " payload=" and the line feed.
    if (bytes < 256)
        return 2;
    const LongPayload payload(bytes);
    return Fill(path, count, [&payload, bytes](LineMaker& maker, unsigned long serial) {
        std::string line = PaddedLine(maker, serial);
        line.pop_back();
        line += " payload=";
        line.append(payload.Take(serial, bytes - 1 - line.size()));
        line += '\n';
        return line;
    });
}

// The level of an event as each format writes it: in syslog's severities, as a word that leads a
// journal message, as an HTTP status, nginx's and Apache's words, pino's numbers.
struct LevelForms {
    int severity;
    const char* leading;
    int status;
    const char* server;
    int pino;
    const char* python;
    char glog;
};

LevelForms FormsOf(const char* level) {
    switch (level[0]) {
    case 'E':
        return {3, "error: ", 503, "error", 50, "ERROR", 'E'};
    case 'W':
        return {4, "warning: ", 404, "warn", 40, "WARNING", 'W'};
    case 'D':
        return {7, "", 200, "info", 20, "DEBUG", 'I'};
    default:
        return {6, "", 200, "notice", 30, "INFO", 'I'};
    }
}

// One line of the format `serial` picks, at a time that advances a millisecond a line.
std::string MixedLine(LineMaker& maker, unsigned long serial) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const Event& event = maker.NextEvent();
    const std::string message = maker.Message(event);
    const char* text = message.c_str();
    const LevelForms forms = FormsOf(event.level);
    const long long epochMs = 1798957840000LL + (long long)serial;
    const std::time_t seconds = std::time_t(epochMs / 1000);
    const int millis = int(epochMs % 1000);
    std::tm t{};
    gmtime_r(&seconds, &t);
    char iso[40];
    snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    char clock[16];
    snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    const int pid = 1000 + int(serial % 7) * 113;
    char line[512];
    switch (serial % 13) {
    case 0:
        snprintf(line, sizeof line, "<%d>%s %2d %s web1 %s[%d]: %s\n", 8 + forms.severity,
                 kMonths[t.tm_mon], t.tm_mday, clock, event.service, pid, text);
        break;
    case 1:
        snprintf(line, sizeof line, "<%d>1 %s.%03dZ web1.example.com %s %d - - %s\n",
                 16 + forms.severity, iso, millis, event.service, pid, text);
        break;
    case 2:
        snprintf(line, sizeof line, "%s %02d %s web1 %s[%d]: %s%s\n", kMonths[t.tm_mon], t.tm_mday,
                 clock, event.service, pid, forms.leading, text);
        break;
    case 3:
        snprintf(line, sizeof line, "%s+0000 web1 %s[%d]: %s%s\n", iso, event.service, pid,
                 forms.leading, text);
        break;
    case 4:
        snprintf(line, sizeof line,
                 "10.0.%d.%d - - [%02d/%s/%04d:%s +0000] \"GET /api/%s/%lu HTTP/1.1\" %d %d "
                 "\"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"\n",
                 int(serial % 250), int(serial / 250 % 250), t.tm_mday, kMonths[t.tm_mon],
                 t.tm_year + 1900, clock, event.service, serial, forms.status,
                 200 + int(serial % 5000));
        break;
    case 5:
        snprintf(line, sizeof line, "%04d/%02d/%02d %s [%s] %d#0: *%lu %s\n", t.tm_year + 1900,
                 t.tm_mon + 1, t.tm_mday, clock, forms.server, pid, serial, text);
        break;
    case 6:
        snprintf(line, sizeof line,
                 "[%s %s %02d %s.%03d000 %04d] [%s:%s] [pid %d:tid %d] AH00%03d: %s\n",
                 kDays[t.tm_wday], kMonths[t.tm_mon], t.tm_mday, clock, millis, t.tm_year + 1900,
                 event.service, forms.server, pid, pid + 7, int(serial % 1000), text);
        break;
    case 7:
        snprintf(line, sizeof line,
                 "{\"level\":%d,\"time\":%lld,\"pid\":%d,\"hostname\":\"web1\",\"name\":\"%s\","
                 "\"msg\":\"%s\"}\n",
                 forms.pino, epochMs, pid, event.service, text);
        break;
    case 8:
        snprintf(line, sizeof line, "time=%s.%03dZ level=%s msg=\"%s\" service=%s\n", iso, millis,
                 event.level, text, event.service);
        break;
    case 9:
        snprintf(line, sizeof line, "%04d-%02d-%02d %s,%03d - %s - %s - %s\n", t.tm_year + 1900,
                 t.tm_mon + 1, t.tm_mday, clock, millis, event.service, forms.python, text);
        break;
    case 10:
        snprintf(line, sizeof line, "%c%02d%02d %s.%03d000 %7d %s.go:%d] %s\n", forms.glog,
                 t.tm_mon + 1, t.tm_mday, clock, millis, pid, event.service, 10 + int(serial % 90),
                 text);
        break;
    case 11:
        snprintf(line, sizeof line, "%s.%03d000Z %5s %s::handler: %s\n", iso, millis, event.level,
                 event.service, text);
        break;
    default:
        return PaddedLine(maker, serial);
    }
    return line;
}

int Flood(const char* path, double seconds) {
    FILE* out = fopen(path, "a");
    if (!out)
        return 1;
    LineMaker maker;
    const auto start = std::chrono::steady_clock::now();
    unsigned long lines = 0;
    std::string block;
    for (;;) {
        block.clear();
        for (int i = 0; i < 1000; ++i)
            block += PaddedLine(maker, lines++);
        fwrite(block.data(), 1, block.size(), out);
        fflush(out);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds) {
            printf("%lu lines in %.3f s: %.0f lines/s\n", lines, elapsed, lines / elapsed);
            break;
        }
    }
    return fclose(out) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "demo") == 0)
        return Demo(argv[2]);
    if (argc == 4 && strcmp(argv[1], "fill") == 0)
        return Fill(argv[2], strtoul(argv[3], nullptr, 10), PaddedLine);
    if (argc == 4 && strcmp(argv[1], "fill-utf8") == 0)
        return Fill(argv[2], strtoul(argv[3], nullptr, 10), Utf8PaddedLine);
    if (argc == 4 && strcmp(argv[1], "fill-mixed") == 0)
        return Fill(argv[2], strtoul(argv[3], nullptr, 10), MixedLine);
    if (argc == 5 && strcmp(argv[1], "fill-long") == 0)
        return FillLong(argv[2], strtoul(argv[3], nullptr, 10), strtoul(argv[4], nullptr, 10));
    if (argc == 4 && strcmp(argv[1], "flood") == 0)
        return Flood(argv[2], atof(argv[3]));
    if (argc == 4 && strcmp(argv[1], "history") == 0)
        return History(argv[2], strtoul(argv[3], nullptr, 10));
    fprintf(stderr, "usage: log_writer demo FILE | fill FILE COUNT | fill-utf8 FILE COUNT |\n"
                    "                  fill-mixed FILE COUNT | fill-long FILE COUNT BYTES |\n"
                    "                  flood FILE SECONDS | history FILE COUNT\n");
    return 2;
}
