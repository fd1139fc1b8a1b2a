#include "core/journal_source.h"

#include "core/line_assembler.h"
#include "core/threads.h"
#include "core/utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace {

// What journalctl shows of a short field in a line's head (the host, the program, its pid):
// printable UTF-8 below this many bytes; anything else is left out of the head.
constexpr size_t kShownFieldBound = 300;
// The largest time journalctl formats (the end of the year 9999), in microseconds.
constexpr uint64_t kLatestFormattableUsec = 253402214400000000ULL - 1;
constexpr int kEntriesPerDeadlineCheck = 64;

std::string_view AsView(const void* data, size_t length) {
    return std::string_view(static_cast<const char*>(data), length);
}

// The code point at `at` of well-formed UTF-8, moving `at` past it.
uint32_t NextCodePoint(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return uint32_t(uint8_t(text[i])); };
    const uint32_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    uint32_t code = lead & (0x7f >> length);
    for (int i = 1; i < length; ++i)
        code = code << 6 | (byte(at + size_t(i)) & 0x3f);
    at += size_t(length);
    return code;
}

// journalctl's printable text: well-formed UTF-8 without control characters but tab and line
// feed.
bool IsPrintable(std::string_view text) {
    if (!IsValidUtf8(text))
        return false;
    for (size_t at = 0; at < text.size();) {
        const uint32_t code = NextCodePoint(text, at);
        if ((code < 0x20 && code != '\t' && code != '\n') || (code >= 0x7f && code <= 0x9f))
            return false;
    }
    return true;
}

bool IsShown(std::string_view field) {
    return !field.empty() && field.size() < kShownFieldBound && IsPrintable(field);
}

bool IsText(std::string_view value) {
    return value.find('\0') == std::string_view::npos && IsValidUtf8(value);
}

// A message as a file's line is: NUL bytes and carriage returns dropped, invalid UTF-8 repaired.
void CleanMessage(std::string_view raw, std::string& out, std::string& scratch) {
    std::string_view text = raw;
    if (text.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos) {
        scratch.clear();
        for (const char c : raw)
            if (c != '\0' && c != '\r')
                scratch += c;
        text = scratch;
    }
    out.clear();
    if (IsValidUtf8(text))
        out.append(text);
    else
        AppendValidUtf8(text, out);
}

// Appends `message` as journalctl prints it: tabs as eight spaces, terminal colour sequences
// (ESC [ digits and semicolons m) left out, each line after the first indented by `indent`.
void AppendMessage(std::string_view message, size_t indent, std::string& out) {
    for (size_t i = 0; i < message.size();) {
        const char c = message[i];
        if (c == '\t') {
            out.append(8, ' ');
            ++i;
        } else if (c == '\n') {
            ++i;
            // A line feed that ends the message begins no line.
            if (i < message.size()) {
                out += '\n';
                out.append(indent, ' ');
            }
        } else if (c == '\x1b' && i + 1 < message.size() && message[i + 1] == '[') {
            size_t end = i + 2;
            while (end < message.size() &&
                   (std::isdigit(static_cast<unsigned char>(message[end])) || message[end] == ';'))
                ++end;
            if (end < message.size() && message[end] == 'm') {
                i = end + 1;
            } else {
                // Not a colour: the two bytes stay, and what follows them is read as text.
                out.append(message.substr(i, 2));
                i += 2;
            }
        } else {
            out += c;
            ++i;
        }
    }
}

void AppendTimestamp(uint64_t usec, std::string& out) {
    const time_t seconds = time_t(usec / 1000000);
    tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    const size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    out.append(text, length);
}

std::optional<uint64_t> ParseNumber(std::string_view text) {
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

std::string CursorOfCurrent(sd_journal* journal) {
    char* cursor = nullptr;
    if (sd_journal_get_cursor(journal, &cursor) < 0 || !cursor)
        return {};
    std::string text(cursor);
    std::free(cursor);
    return text;
}

} // namespace

bool ParseJournalCursor(const std::string& cursor, std::string& writer, uint64_t& sequence) {
    bool hasWriter = false;
    bool hasSequence = false;
    for (size_t at = 0; at < cursor.size();) {
        size_t end = cursor.find(';', at);
        if (end == std::string::npos)
            end = cursor.size();
        const std::string_view part(cursor.data() + at, end - at);
        if (part.substr(0, 2) == "s=") {
            writer = std::string(part.substr(2));
            hasWriter = true;
        } else if (part.substr(0, 2) == "i=") {
            char* parsedEnd = nullptr;
            const std::string digits(part.substr(2));
            sequence = std::strtoull(digits.c_str(), &parsedEnd, 16);
            hasSequence = !digits.empty() && *parsedEnd == '\0';
        }
        at = end + 1;
    }
    return hasWriter && hasSequence;
}

JournalSource::JournalSource(SourceIdentity identity, JournalSelection selection,
                             StartPosition start)
    : LogSource(std::move(identity)), m_selection(std::move(selection)), m_start(start) {}

JournalSource::~JournalSource() {
    CloseJournal();
}

bool JournalSource::NotifyChanges(std::function<void()> onChange) {
    StopNotifier();
    m_onChange = std::move(onChange);
    if (m_journal && m_onChange)
        StartNotifier();
    return bool(m_onChange);
}

bool JournalSource::Open() {
    ResetCounts();
    m_stopped = false;
    m_abandoned = false;
    m_loading = true;
    m_readError.clear();
    const bool fromStart = m_fromStart || m_start == StartPosition::FileStart;
    m_fromStart = false;
    if (!m_journal && !OpenJournal()) {
        // Opened later, it is read from its start: all it holds came since.
        m_fromStart = true;
        m_loading = false;
        return false;
    }
    const std::lock_guard<std::mutex> lock(m_journalMutex);
    m_fromStart = fromStart;
    Place();
    return true;
}

bool JournalSource::OpenJournal() {
    m_openError = 0;
    sd_journal* journal = nullptr;
    int result;
    if (m_selection.folder.empty()) {
        result = sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY);
    } else {
        // The library takes a folder it may not read for an empty journal: the reason is told.
        DIR* folder = opendir(m_selection.folder.c_str());
        if (!folder) {
            m_openError = errno;
            return false;
        }
        closedir(folder);
        result = sd_journal_open_directory(&journal, m_selection.folder.c_str(), 0);
    }
    if (result < 0) {
        m_openError = -result;
        return false;
    }
    // Whole fields, however long: a message is cut where a file's line would be.
    sd_journal_set_data_threshold(journal, 0);
    for (const std::string& match : m_selection.matches) {
        result = sd_journal_add_match(journal, match.data(), match.size());
        if (result < 0) {
            sd_journal_close(journal);
            m_openError = -result;
            return false;
        }
    }
    // Sets up the journal's own watch of its folders, without which new files go unseen.
    sd_journal_get_fd(journal);
    m_journal = journal;
    m_waitingForFiles = !HasJournalFiles();
    if (m_onChange)
        StartNotifier();
    return true;
}

void JournalSource::CloseJournal() {
    StopNotifier();
    if (m_journal)
        sd_journal_close(m_journal);
    m_journal = nullptr;
}

void JournalSource::Place() {
    m_cursor.clear();
    m_lossWriter.clear();
    m_filesChanged = false;
    if (!m_fromStart) {
        sd_journal_seek_tail(m_journal);
        // On the last entry, so that the next one read is the first that comes.
        if (sd_journal_previous(m_journal) > 0) {
            m_cursor = CursorOfCurrent(m_journal);
            return;
        }
    }
    // An empty journal is read from its start as entries come.
    sd_journal_seek_head(m_journal);
    m_fromStart = false;
}

void JournalSource::Reload() {
    m_fromStart = true;
    m_stopped = false;
    if (m_inRead)
        m_abandoned = true;
}

void JournalSource::Stop() {
    m_stopped = true;
    if (m_inRead)
        m_abandoned = true;
}

bool JournalSource::ProcessChanges() {
    const int result = sd_journal_process(m_journal);
    if (result == SD_JOURNAL_INVALIDATE)
        m_filesChanged = true;
    return result == SD_JOURNAL_APPEND || result == SD_JOURNAL_INVALIDATE;
}

bool JournalSource::HasJournalFiles() const {
    if (m_selection.folder.empty())
        return true;
    // The folder's own files, and those of its folders (journald keeps one per machine).
    const auto holdsJournal = [](const std::string& path, bool lookInFolders, auto& self) {
        DIR* folder = opendir(path.c_str());
        if (!folder)
            return false;
        bool found = false;
        while (const dirent* entry = readdir(folder)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const auto endsWith = [&](std::string_view end) {
                return name.size() > end.size() && name.substr(name.size() - end.size()) == end;
            };
            if (endsWith(".journal") || endsWith(".journal~"))
                found = true;
            else if (lookInFolders && entry->d_type == DT_DIR)
                found = self(path + "/" + std::string(name), false, self);
            if (found)
                break;
        }
        closedir(folder);
        return found;
    };
    return holdsJournal(m_selection.folder, true, holdsJournal);
}

PollResult JournalSource::Read(Clock::time_point deadline, size_t byteBudget, SourceSink& sink) {
    PollResult result;
    result.loading = m_loading;
    if (m_stopped)
        return result;
    result.readAttempted = true;
    result.blocksRead = 1;
    if (!m_journal) {
        if (!OpenJournal()) {
            result.openError = m_openError;
            return result;
        }
        const std::lock_guard<std::mutex> lock(m_journalMutex);
        Place();
    }
    const std::lock_guard<std::mutex> lock(m_journalMutex);
    if (!m_notifier.joinable())
        ProcessChanges();
    if (m_waitingForFiles || m_filesChanged)
        m_waitingForFiles = !HasJournalFiles();
    m_inRead = true;
    const uint64_t cutBefore = m_cutLines;
    size_t bytes = 0;
    for (int entries = 0;; ++entries) {
        if (entries > 0 && (bytes >= byteBudget || (entries % kEntriesPerDeadlineCheck == 0 &&
                                                    Clock::now() >= deadline))) {
            result.caughtUp = false;
            break;
        }
        const int next = NextEntry();
        if (m_abandoned)
            break;
        if (next == 0) {
            m_loading = false;
            break;
        }
        if (next < 0) {
            // A damaged file: what the library could read was read; told once, until it reads
            // well again.
            const std::string error =
                std::string("the journal could not be read on: ") + std::strerror(-next);
            if (error != m_readError) {
                m_readError = error;
                Deliver(sink, SourceDivider{SourceDivider::Kind::Broken, {}, error});
            }
            m_loading = false;
            break;
        }
        m_readError.clear();
        bytes += DeliverEntry(sink);
        if (m_abandoned)
            break;
    }
    if (!m_abandoned && bytes > 0)
        m_cursor = CursorOfCurrent(m_journal);
    m_inRead = false;
    if (m_abandoned)
        result.caughtUp = false;
    result.lastBlockBytes = bytes;
    result.lastBlockWasShort = result.caughtUp;
    result.linesCut = m_cutLines - cutBefore;
    return result;
}

int JournalSource::NextEntry() {
    if (m_filesChanged.exchange(false) && !m_cursor.empty()) {
        const int placed = CheckPlace();
        if (placed != 2)
            return placed;
    }
    return sd_journal_next(m_journal);
}

int JournalSource::CheckPlace() {
    sd_journal_seek_cursor(m_journal, m_cursor.c_str());
    const int next = sd_journal_next(m_journal);
    if (next > 0 && sd_journal_test_cursor(m_journal, m_cursor.c_str()) > 0)
        return 2; // still there: the next entry is the one after it
    // Gone with its file: the first entry after its place is the next to read. Whether entries
    // of its writer went unread shows at that writer's next entry.
    uint64_t sequence = 0;
    if (ParseJournalCursor(m_cursor, m_lossWriter, sequence)) {
        m_lossSequence = sequence;
        m_lossScanLeft = kLossScanEntries;
    } else {
        m_lossWriter.clear();
    }
    return next;
}

void JournalSource::CheckLoss(SourceSink& sink) {
    std::string writer;
    uint64_t sequence = 0;
    if (!ParseJournalCursor(CursorOfCurrent(m_journal), writer, sequence)) {
        m_lossWriter.clear();
        return;
    }
    if (writer != m_lossWriter) {
        if (--m_lossScanLeft <= 0)
            m_lossWriter.clear();
        return;
    }
    m_lossWriter.clear();
    if (sequence <= m_lossSequence + 1)
        return;
    const uint64_t lost = sequence - m_lossSequence - 1;
    std::string text = std::to_string(lost) + (lost == 1 ? " entry" : " entries") +
                       " of the journal removed (rotated away and vacuumed) before "
                       "they were read";
    if (!m_selection.matches.empty())
        text += "; not all of them need have matched";
    Deliver(sink, SourceDivider{SourceDivider::Kind::Lost, {}, std::move(text)});
}

size_t JournalSource::DeliverEntry(SourceSink& sink) {
    if (!m_lossWriter.empty())
        CheckLoss(sink);
    LineFields& fields = m_fields;
    // The fields' strings are kept from entry to entry, which mostly have the same fields.
    size_t used = 0;
    fields.binaryFields = 0;
    // Where the fields journalctl reads are among the text fields; the last of a name wins,
    // as in journalctl.
    enum Known { Host, Identifier, Comm, Pid, SyslogPid, Priority, SourceTime, Unit, kKnown };
    int known[kKnown];
    std::fill(std::begin(known), std::end(known), -1);
    bool hasMessage = false;
    const void* data = nullptr;
    size_t length = 0;
    sd_journal_restart_data(m_journal);
    while (sd_journal_enumerate_available_data(m_journal, &data, &length) > 0) {
        const std::string_view field = AsView(data, length);
        const size_t equals = field.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = field.substr(0, equals);
        const std::string_view value = field.substr(equals + 1);
        if (name == "MESSAGE") {
            // The data is the library's only until the next field.
            m_rawMessage.assign(value);
            hasMessage = true;
        }
        if (!IsText(value)) {
            ++fields.binaryFields;
            continue;
        }
        static constexpr std::pair<std::string_view, Known> kNames[] = {
            {"_HOSTNAME", Host},
            {"SYSLOG_IDENTIFIER", Identifier},
            {"_COMM", Comm},
            {"_PID", Pid},
            {"SYSLOG_PID", SyslogPid},
            {"PRIORITY", Priority},
            {"_SOURCE_REALTIME_TIMESTAMP", SourceTime},
            {"_SYSTEMD_UNIT", Unit}};
        for (const auto& [knownName, which] : kNames)
            if (name == knownName)
                known[which] = int(used);
        if (used < fields.fields.size()) {
            fields.fields[used].first.assign(name);
            fields.fields[used].second.assign(value);
        } else {
            fields.fields.emplace_back(name, value);
        }
        ++used;
    }
    fields.fields.resize(used);
    // journalctl shows no entry without a message (metadata such as a core dump's own).
    if (!hasMessage)
        return 0;
    const auto valueOf = [&](Known which) -> std::string_view {
        return known[which] < 0 ? std::string_view() : fields.fields[size_t(known[which])].second;
    };
    const auto shown = [&](Known first, Known second) {
        return IsShown(valueOf(first))    ? valueOf(first)
               : IsShown(valueOf(second)) ? valueOf(second)
                                          : "";
    };

    uint64_t usec = 0;
    const std::optional<uint64_t> sourceTime = ParseNumber(valueOf(SourceTime));
    if (sourceTime && *sourceTime > 0 && *sourceTime <= kLatestFormattableUsec)
        usec = *sourceTime;
    else
        sd_journal_get_realtime_usec(m_journal, &usec);
    fields.timeMs = int64_t(usec / 1000);
    fields.host = std::string(IsShown(valueOf(Host)) ? valueOf(Host) : "");
    fields.unit = std::string(valueOf(Unit));
    const std::string_view identifier = shown(Identifier, Comm);
    fields.identifier = std::string(identifier);
    const std::string_view pid = shown(Pid, SyslogPid);
    const std::optional<uint64_t> pidNumber = ParseNumber(pid);
    fields.pid = pidNumber ? std::optional<int64_t>(int64_t(*pidNumber)) : std::nullopt;
    const std::string_view priority = valueOf(Priority);
    fields.priority = priority.size() == 1 && priority[0] >= '0' && priority[0] <= '7'
                          ? std::optional<int>(priority[0] - '0')
                          : std::nullopt;

    // journalctl's head: time, host, program, [pid], and the message after ": ".
    m_line.clear();
    AppendTimestamp(usec, m_line);
    if (!fields.host.empty())
        m_line += ' ' + fields.host;
    size_t indent = m_line.size();
    if (!identifier.empty()) {
        m_line += ' ';
        m_line += identifier;
        indent = m_line.size();
    } else {
        // journalctl does not count this word in the continuation lines' indent.
        m_line += " unknown";
    }
    if (!pid.empty()) {
        m_line += '[';
        m_line += pid;
        m_line += ']';
        indent += pid.size() + 2;
    }
    m_line += ": ";
    indent += 2;
    CleanMessage(m_rawMessage, m_message, m_scratch);
    AppendMessage(m_message, indent, m_line);
    if (m_line.size() > LineAssembler::kMaxLineBytes) {
        size_t cut = LineAssembler::kMaxLineBytes;
        while (cut > 0 && (uint8_t(m_line[cut]) & 0xc0) == 0x80)
            --cut;
        ++m_cutLines;
        m_droppedBytes += m_line.size() - cut;
        m_line.resize(cut);
    }
    Deliver(sink, m_line, fields);
    return m_line.size() + 1;
}

SourceState JournalSource::State(std::string& reason) const {
    if (m_stopped)
        return SourceState::Stopped;
    if (!m_journal) {
        if (m_openError == 0)
            return SourceState::Starting;
        reason = std::strerror(m_openError);
        return SourceState::Waiting;
    }
    if (m_waitingForFiles) {
        reason = "no journal files in the folder yet";
        return SourceState::Waiting;
    }
    return SourceState::Following;
}

void JournalSource::StartNotifier() {
    if (m_notifier.joinable() || !m_journal)
        return;
    m_stopEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_stopEvent < 0)
        return; // read at every poll instead
    try {
        const SignalsBlockedForNewThreads signalsBlocked;
        m_notifier = std::thread(&JournalSource::RunNotifier, this);
    } catch (const std::system_error&) {
        close(m_stopEvent);
        m_stopEvent = -1;
    }
}

void JournalSource::StopNotifier() {
    if (m_notifier.joinable()) {
        const uint64_t one = 1;
        while (write(m_stopEvent, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_notifier.join();
    }
    if (m_stopEvent >= 0)
        close(m_stopEvent);
    m_stopEvent = -1;
}

void JournalSource::RunNotifier() {
    int descriptor;
    {
        const std::lock_guard<std::mutex> lock(m_journalMutex);
        descriptor = sd_journal_get_fd(m_journal);
    }
    pollfd descriptors[2] = {{m_stopEvent, POLLIN, 0}, {descriptor, POLLIN, 0}};
    for (;;) {
        int timeoutMs = -1;
        {
            const std::lock_guard<std::mutex> lock(m_journalMutex);
            descriptors[1].events = short(std::max(sd_journal_get_events(m_journal), 0));
            // Where the folder's file system tells of no changes, the library asks to be
            // looked at after a while.
            uint64_t timeoutUsec = uint64_t(-1);
            if (sd_journal_get_timeout(m_journal, &timeoutUsec) >= 0 &&
                timeoutUsec != uint64_t(-1)) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const uint64_t nowUsec =
                    uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
                timeoutMs = timeoutUsec > nowUsec ? int((timeoutUsec - nowUsec + 999) / 1000) : 0;
            }
        }
        if (poll(descriptors, descriptor >= 0 ? 2 : 1, timeoutMs) < 0 && errno != EINTR)
            return;
        if (descriptors[0].revents != 0)
            return;
        bool news;
        {
            const std::lock_guard<std::mutex> lock(m_journalMutex);
            news = ProcessChanges();
        }
        if (news)
            m_onChange();
    }
}

std::unique_ptr<LogSource> LogSourceFactory::MakeSource(const SourceRequest& request,
                                                        SourceIdentity identity) {
    if (request.journal)
        return std::make_unique<JournalSource>(std::move(identity), *request.journal,
                                               request.start);
    return FileSourceFactory::MakeSource(request, std::move(identity));
}
