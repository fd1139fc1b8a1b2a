// The journal as a source: journal files that the tests write themselves, through
// systemd-journal-remote reading the journal's export format (no running journald is needed),
// read as the set reads a source, and compared with what journalctl shows of the same files.
#include "core/journal_source.h"
#include "core/line_assembler.h"
#include "core/source_set.h"

#include "../journal_export.h"
#include "source_test_support.h"
#include "temp_dir.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = LogSource::Clock;

// The shell's own status for a command it cannot find is non-zero too, so a missing journalctl and
// a failing one both count as absent.
bool HasJournalctl() {
    return std::system("journalctl --version >/dev/null 2>&1") == 0;
}

// Gathers the command's standard output alone. A pipe that cannot be opened and a command that
// prints nothing both give an empty string, and the exit status is dropped, so callers have to
// judge by the text.
std::string CommandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[65536];
    // A short read is appended by its count, so NUL bytes survive; a count of zero, at the end of
    // the output or on an error, ends the loop.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

// Each entry as its text, each divider as "--- ...", and each entry's fields.
class JournalSink : public RecordingSourceSink {
public:
    // Hands the text to OnLine, which records it as for a plain line, and then keeps the fields. A
    // divider adds to entries but not to fields, so the two share an index only up to the first
    // divider.
    void OnEntry(std::string_view line, const LineFields& lineFields) override {
        OnLine(line);
        fields.push_back(lineFields);
    }
    std::vector<LineFields> fields;
};

// The test's temporary folder serves as the journal folder: WriteJournal fills it and Source()
// reads it.
class JournalSourceTest : public TempDirTest {
protected:
    // The base makes the folder first. A skip raised here keeps the test's body from running, so
    // the tests need no check of their own for the collector.
    void SetUp() override {
        TempDirTest::SetUp();
        if (JournalRemote().empty())
            GTEST_SKIP() << "systemd-journal-remote is not installed (scripts/install-deps "
                            "installs it)";
    }

    // The source comes back unopened: a test calls Open itself, and can register for notifications
    // before that. The folder is both the source's name and the place it reads from.
    std::unique_ptr<JournalSource> Source(std::vector<std::string> matches = {},
                                          StartPosition start = StartPosition::FileStart) {
        return std::make_unique<JournalSource>(SourceIdentity{Dir(), "journal", 0},
                                               JournalSelection{Dir(), std::move(matches)}, start);
    }

    // Reads until the source has nothing more.
    static void ReadAll(JournalSource& source, JournalSink& sink) {
        // One Read may stop at its deadline with entries left, so it is repeated until a call
        // reports caughtUp. The count of rounds turns a source that keeps saying "more" into a
        // failure instead of a hang.
        for (int i = 0; i < 1000; ++i)
            if (source.Read(Clock::now() + std::chrono::seconds(5), SIZE_MAX, sink).caughtUp)
                return;
        ADD_FAILURE() << "the source never caught up";
    }

    // Takes off the prefix of time, host and program by cutting after the first ": ". The colons
    // in "12:00:40" have no space after them and do not match. A divider without ": " stays whole,
    // so it can be compared in the same list.
    static std::vector<std::string> Messages(const JournalSink& sink) {
        std::vector<std::string> messages;
        for (const std::string& entry : sink.entries) {
            const size_t colon = entry.find(": ");
            messages.push_back(colon == std::string::npos ? entry : entry.substr(colon + 2));
        }
        return messages;
    }
};

// Sets the time zone for the test's duration (journalctl, run from it, takes the same).
class ZoneForTest {
public:
    // Changes the whole process's zone, which commands started through popen inherit, until the
    // object goes out of scope.
    explicit ZoneForTest(const char* zone) {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // The C library keeps the zone it has already worked out; tzset makes it read TZ again.
        tzset();
    }
    ~ZoneForTest() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all, which differs from a TZ set to an empty string: the first
    // is restored by unsetenv, the second by setenv.
    std::optional<std::string> m_old;
};

// The source's text is checked against journalctl's own output for the same folder, then a few
// lines against literal text, so that a failure shows which side moved.
TEST_F(JournalSourceTest, EntriesInOrderAreTheLinesJournalctlShows) {
    if (!HasJournalctl())
        GTEST_SKIP() << "journalctl is not installed";
    // A zone of half hours, so that the offset is the entry's own and not UTC's.
    const ZoneForTest zone("Asia/Kolkata");
    // Each entry varies one thing that shapes a line: where the program's name or pid comes from,
    // a host that is absent, line feeds inside and at the end, colour sequences, letters beyond
    // ASCII, a source time that differs from the journal's, and no message at all. The number
    // given first is the entry's second after the base time.
    const std::vector<ExportEntry> entries = {
        Logged(0, "web1", "plain message"),
        Entry(1, {{"_HOSTNAME", "web1"}, {"_COMM", "cron"}, {"MESSAGE", "the command's name"}}),
        Entry(2, {{"_HOSTNAME", "web1"}, {"MESSAGE", "no program named"}}),
        Entry(3, {{"_HOSTNAME", "web1"},
                  {"SYSLOG_IDENTIFIER", "sshd"},
                  {"SYSLOG_PID", "812"},
                  {"MESSAGE", "the pid the program gave"}}),
        Entry(4, {{"SYSLOG_IDENTIFIER", "kernel"}, {"MESSAGE", "no host"}}),
        Logged(5, "web1", "first line\nsecond line\n\nfourth line"),
        Logged(6, "web1", "a line feed at its end\n"),
        Logged(7, "web1", "a\ttab and \x1b[31mcolour\x1b[0m, \x1b[1;32mbold\x1b[m"),
        Logged(8, "wéb1", "ünïcödé ✓"),
        Entry(9, {{"_HOSTNAME", "web1"},
                  {"SYSLOG_IDENTIFIER", "app"},
                  {"_SOURCE_REALTIME_TIMESTAMP", std::to_string(kBaseUsec - 3600000000ULL)},
                  {"MESSAGE", "the time the program gave, an hour before"}}),
        Entry(10, {{"_HOSTNAME", "web1"}, {"SYSLOG_IDENTIFIER", "app"}, {"CODE_LINE", "1"}}),
        Logged(11, "web1", "the last"),
    };
    WriteJournal(PathIn("x.journal"), entries);

    const auto source = Source();
    JournalSink sink;
    ASSERT_TRUE(source->Open());
    ReadAll(*source, sink);

    std::string ours;
    for (const std::string& entry : sink.entries)
        ours += entry + "\n";
    // The option -q keeps journalctl's hints out of the output, and short-iso is the format the
    // source's lines follow. The command runs while the zone object is alive, so both sides write
    // +0530.
    const std::string theirs =
        CommandOutput("journalctl -q --no-pager -o short-iso --directory '" + Dir() + "'");
    EXPECT_EQ(ours, theirs);
    ASSERT_EQ(sink.entries.size(), 11u) << "the entry without a message is left out, as there";
    EXPECT_EQ(sink.entries[0], "2027-01-03T12:00:40+0530 web1 app[42]: plain message");
    // Each line after the first under the first's message, as journalctl indents them.
    const std::string indent(39, ' ');
    // The 39 columns are the prefix: 24 for the time, a space, 4 for "web1", a space, 8 for
    // "app[42]:" and a space. The empty third line is indented as well, so it ends in spaces.
    EXPECT_EQ(sink.entries[5], "2027-01-03T12:00:45+0530 web1 app[42]: first line\n" + indent +
                                   "second line\n" + indent + "\n" + indent + "fourth line");
    EXPECT_EQ(source->Status().lines, 11u);
    EXPECT_EQ(source->Status().state, SourceState::Following);
}

// Two entries: one with the well-known fields filled and two values that are not text, one with
// hardly any, to show what is left empty and what is filled in from elsewhere.
TEST_F(JournalSourceTest, FieldsGoWithEachEntry) {
    WriteJournal(PathIn("x.journal"),
                 {Entry(0, {{"_HOSTNAME", "web1"},
                            {"_SYSTEMD_UNIT", "nginx.service"},
                            {"SYSLOG_IDENTIFIER", "nginx"},
                            {"_COMM", "nginx-worker"},
                            {"_PID", "123"},
                            {"PRIORITY", "3"},
                            {"BLOB", std::string("\x01\x00\x02", 3)},
                            {"NOT_UTF8", "\xff\xfe"},
                            {"MESSAGE", "upstream timed out"}}),
                  Entry(1, {{"_COMM", "cron"}, {"PRIORITY", "x"}, {"MESSAGE", "plain"}})});
    const auto source = Source();
    JournalSink sink;
    ASSERT_TRUE(source->Open());
    ReadAll(*source, sink);
    ASSERT_EQ(sink.fields.size(), 2u);

    const LineFields& first = sink.fields[0];
    EXPECT_EQ(first.host, "web1");
    EXPECT_EQ(first.unit, "nginx.service");
    EXPECT_EQ(first.identifier, "nginx");
    EXPECT_EQ(first.pid, 123);
    EXPECT_EQ(first.priority, 3);
    EXPECT_EQ(first.timeMs, int64_t(kBaseUsec / 1000));
    // BLOB holds control bytes and a NUL, NOT_UTF8 bytes that are no UTF-8. They are counted here
    // and, as checked below, left out of the list of fields.
    EXPECT_EQ(first.binaryFields, 2u);
    // Gives nullopt for a name that is not listed, so an absent field is told from one with an
    // empty value.
    const auto value = [](const LineFields& fields, const std::string& name) {
        for (const auto& field : fields.fields)
            if (field.first == name)
                return std::optional<std::string>(field.second);
        return std::optional<std::string>();
    };
    EXPECT_EQ(value(first, "MESSAGE"), "upstream timed out");
    // SYSLOG_IDENTIFIER wins as the identifier, yet the command's name is still kept as a field of
    // its own.
    EXPECT_EQ(value(first, "_COMM"), "nginx-worker");
    EXPECT_EQ(value(first, "BLOB"), std::nullopt);
    EXPECT_EQ(value(first, "NOT_UTF8"), std::nullopt);

    // Without a program's name the command's stands in; a priority that is not 0-7 is none.
    const LineFields& second = sink.fields[1];
    EXPECT_EQ(second.identifier, "cron");
    EXPECT_EQ(second.host, "");
    EXPECT_EQ(second.pid, std::nullopt);
    EXPECT_EQ(second.priority, std::nullopt);
    // The second entry was written one second after the base, which is 1000 in milliseconds.
    EXPECT_EQ(second.timeMs, int64_t(kBaseUsec / 1000) + 1000);
}

TEST_F(JournalSourceTest, MatchesFollowTheJournalsRules) {
    // The last argument of Logged sets the priority; the entries without it must not match
    // PRIORITY=3, as the case with two fields relies on.
    WriteJournal(PathIn("x.journal"),
                 {Logged(0, "web1", "web1 info"), Logged(1, "web2", "web2 error", "3"),
                  Logged(2, "db1", "db1 info"), Logged(3, "web1", "web1 error", "3")});
    struct Case {
        std::vector<std::string> matches;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {{}, {"web1 info", "web2 error", "db1 info", "web1 error"}},
        {{"_HOSTNAME=web1"}, {"web1 info", "web1 error"}},
        // One field's matches are alternatives.
        {{"_HOSTNAME=web1", "_HOSTNAME=web2"}, {"web1 info", "web2 error", "web1 error"}},
        // Different fields' must all hold.
        {{"_HOSTNAME=web1", "PRIORITY=3"}, {"web1 error"}},
        {{"_HOSTNAME=nowhere"}, {}},
    };
    // A new source for each case, so that no place or match is carried over from the one before.
    for (const Case& c : cases) {
        const auto source = Source(c.matches);
        JournalSink sink;
        ASSERT_TRUE(source->Open());
        ReadAll(*source, sink);
        EXPECT_EQ(Messages(sink), c.messages) << ::testing::PrintToString(c.matches);
    }
}

// Goes through a source's life on one file: opened at the end, following, reloaded, then stopped.
TEST_F(JournalSourceTest, StartsAtTheEndAndReloadReadsFromTheStart) {
    const std::string file = PathIn("x.journal");
    WriteJournal(file, {Logged(0, "web1", "one"), Logged(1, "web1", "two")});
    const auto source = Source({}, StartPosition::FileEnd);
    JournalSink sink;
    ASSERT_TRUE(source->Open());
    // Loading lasts until a read has caught up, even where starting at the end leaves no entry to
    // deliver.
    EXPECT_TRUE(source->IsLoading());
    ReadAll(*source, sink);
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_FALSE(source->IsLoading());

    // Writing to the same file again adds to it, as the reload below shows by finding "one", "two"
    // and "three".
    WriteJournal(file, {Logged(2, "web1", "three")});
    ReadAll(*source, sink);
    EXPECT_EQ(Messages(sink), (std::vector<std::string>{"three"}));

    // Reload is followed by Open before reading goes on. It overrides the FileEnd the source was
    // made with, and the count of lines starts again from zero.
    source->Reload();
    ASSERT_TRUE(source->Open());
    EXPECT_TRUE(source->IsLoading());
    EXPECT_EQ(source->Status().lines, 0u);
    JournalSink reloaded;
    ReadAll(*source, reloaded);
    EXPECT_EQ(Messages(reloaded), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_FALSE(source->IsLoading());

    // Stopped, nothing is read until the next Reload.
    source->Stop();
    // The entry is written after Stop, so it would be delivered if the source were still
    // following. ReadAll also needs a stopped source to report caughtUp, or it would fail after
    // its rounds.
    WriteJournal(file, {Logged(3, "web1", "four")});
    JournalSink stopped;
    ReadAll(*source, stopped);
    EXPECT_TRUE(stopped.entries.empty());
    EXPECT_EQ(source->Status().state, SourceState::Stopped);
}

// The entries already read now sit in a file of another name, so a place kept by file name would
// read them twice or miss the new ones.
TEST_F(JournalSourceTest, KeepsItsPlaceAcrossARotation) {
    const std::string file = PathIn("x.journal");
    WriteJournal(file, {Logged(0, "web1", "one"), Logged(1, "web1", "two")});
    const auto source = Source();
    JournalSink sink;
    ASSERT_TRUE(source->Open());
    ReadAll(*source, sink);

    // As a collector rotates: the file archived under a name of its own, a new one in its place.
    ASSERT_EQ(rename(file.c_str(), PathIn("x@0123-0001-0002.journal").c_str()), 0);
    WriteJournal(file, {Logged(2, "web1", "three"), Logged(3, "web1", "four")});
    ReadAll(*source, sink);
    EXPECT_EQ(Messages(sink), (std::vector<std::string>{"one", "two", "three", "four"}));

    // A journal file from another writer appears while the source is open and is picked up without
    // a new Open.
    WriteJournal(PathIn("other.journal"), {Logged(4, "web2", "five")});
    ReadAll(*source, sink);
    EXPECT_EQ(Messages(sink).back(), "five");
    // Together with the last message, the total shows that nothing was repeated: four entries from
    // before and this one.
    EXPECT_EQ(sink.entries.size(), 5u);
}

// The archive is removed after one of its entries was read. The source must report how many went
// with it, and go on with the first entry of the file that is left.
TEST_F(JournalSourceTest, EntriesVacuumedBeforeTheyWereReadAreALoss) {
    // Enough entries of distinct fields that the collector rotates its file on its own: the
    // entries after the rotation go on with the same writer's numbers in a new file.
    std::vector<ExportEntry> entries;
    // Ten fields for each entry, with values that do not repeat within a field: entry 3 has F0=30
    // up to F9=39. Distinct values cannot share storage, which makes the file grow.
    for (uint64_t i = 0; i < 20000; ++i) {
        ExportEntry entry = Logged(i, "web1", "entry " + std::to_string(i));
        for (int k = 0; k < 10; ++k)
            entry.fields.emplace_back("F" + std::to_string(k),
                                      std::to_string(i * 10 + uint64_t(k)));
        entries.push_back(std::move(entry));
    }
    WriteJournal(PathIn("x.journal"), entries);
    // An '@' in the name tells an archived file from the active x.journal.
    std::string archived;
    for (const std::string& name : ListDir(Dir()))
        if (name.find('@') != std::string::npos)
            archived = PathIn(name);
    ASSERT_FALSE(archived.empty()) << "the collector did not rotate its file";
    // With -o cat each entry prints its message alone, and these messages are one line long, so
    // the count of lines is the count of entries.
    const std::string counted =
        CommandOutput("journalctl -q --no-pager -o cat --file '" + archived + "' | wc -l");
    const size_t inArchive = std::stoul(counted);
    // One entry is read before the file goes, so at least one more is needed for anything to be
    // lost.
    ASSERT_GT(inArchive, 1u);

    const auto source = Source();
    JournalSink sink;
    ASSERT_TRUE(source->Open());
    // One entry read of the archived file, which then goes (vacuumed).
    source->Read(Clock::now() + std::chrono::seconds(5), 1, sink);
    // The limit of 1 passed to Read ended it after one entry, with the rest of the archive still
    // unread.
    ASSERT_EQ(Messages(sink), (std::vector<std::string>{"entry 0"}));
    ASSERT_EQ(unlink(archived.c_str()), 0);
    ReadAll(*source, sink);

    ASSERT_GE(sink.entries.size(), 3u);
    // The loss is the archive's entries less the one read. If the archive held 12000, the divider
    // says 11999, and the next message is "entry 12000", as numbering starts at 0.
    EXPECT_EQ(sink.entries[1], "--- lost " + std::to_string(inArchive - 1) +
                                   " entries of the journal removed (rotated away and vacuumed) "
                                   "before they were read");
    EXPECT_EQ(Messages(sink)[2], "entry " + std::to_string(inArchive));
    EXPECT_EQ(Messages(sink).back(), "entry 19999");
    // The one entry read, the divider, and what the archive did not hold: 2 + 8000 for an archive
    // of 12000.
    EXPECT_EQ(sink.entries.size(), 2 + 20000 - inArchive);
    // An assertion, because the next line dereferences the optional.
    ASSERT_TRUE(source->Status().lastDivider);
    EXPECT_EQ(source->Status().lastDivider->kind, SourceDivider::Kind::Lost);
}

// An empty folder is no error: Open succeeds, and the source waits for a first file to appear.
TEST_F(JournalSourceTest, AFolderWithoutJournalFilesIsWaitedFor) {
    const auto source = Source();
    std::mutex mutex;
    std::condition_variable told;
    bool changed = false;
    // Registered before Open, so that a change right after opening is not missed. The flag is set
    // under the mutex because the callback may come from another thread than the test's.
    ASSERT_TRUE(source->NotifyChanges([&] {
        const std::lock_guard<std::mutex> lock(mutex);
        changed = true;
        told.notify_all();
    }));
    ASSERT_TRUE(source->Open());
    JournalSink sink;
    ReadAll(*source, sink);
    const SourceStatus waiting = source->Status();
    EXPECT_EQ(waiting.state, SourceState::Waiting);
    EXPECT_EQ(waiting.reason, "no journal files in the folder yet");

    WriteJournal(PathIn("remote-web1.journal"), {Logged(0, "web1", "the first")});
    {
        // The journal's own notification tells of the new file.
        std::unique_lock<std::mutex> lock(mutex);
        // The wait gives up the lock so that the callback can take it. The predicate returns at
        // once if the flag was set before the wait began, and a notification that does not come
        // fails after ten seconds.
        EXPECT_TRUE(told.wait_for(lock, std::chrono::seconds(10), [&] { return changed; }));
    }
    ReadAll(*source, sink);
    EXPECT_EQ(Messages(sink), (std::vector<std::string>{"the first"}));
    EXPECT_EQ(source->Status().state, SourceState::Following);
}

// Three unusable files lie beside two good ones, whose entries alternate in time so that reading
// has to go back and forth between them.
TEST_F(JournalSourceTest, DamagedAndHalfWrittenFilesNeverStopTheGoodOnes) {
    WriteJournal(PathIn("good.journal"),
                 {Logged(0, "web1", "good one"), Logged(2, "web1", "good two")});
    WriteJournal(PathIn("whole.journal"), {Logged(1, "web2", "whole"), Logged(3, "web2", "later")});
    // A copy cut short, as a file being written may be seen, and one of noise.
    const std::string whole = ReadFile(PathIn("whole.journal"));
    // The first third of a valid file: its beginning is real journal data, but what it refers to
    // further on is gone.
    WriteText(PathIn("cut.journal"), whole.substr(0, whole.size() / 3));
    // After the fixed first eight bytes the noise is computed from the index, so that each run
    // writes the same file.
    std::string noise = "LPKSHHRH";
    for (int i = 0; i < 100000; ++i)
        noise += char(i * 7919 % 251);
    WriteText(PathIn("noise.journal"), noise);
    WriteText(PathIn("empty.journal"), "");

    const auto source = Source();
    JournalSink sink;
    ASSERT_TRUE(source->Open());
    ReadAll(*source, sink);
    const std::vector<std::string> messages = Messages(sink);
    // Each message is counted rather than looked up, as the cut file is a copy of part of
    // whole.journal and its entries must not come twice. The order is not checked here.
    for (const char* expected : {"good one", "good two", "whole", "later"})
        EXPECT_EQ(std::count(messages.begin(), messages.end(), expected), 1) << expected;
    EXPECT_EQ(source->Status().state, SourceState::Following);
}

TEST_F(JournalSourceTest, AFolderThatMayNotBeReadSaysSo) {
    const std::string folder = PathIn("closed");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteJournal(folder + "/x.journal", {Logged(0, "web1", "secret")});
    // Returns one bool instead of using EXPECT, since it may run in a forked child, whose recorded
    // failures would not reach the parent. The source is made inside, after the permissions or the
    // user have changed.
    const auto check = [&] {
        JournalSource source(SourceIdentity{folder, "closed", 0}, JournalSelection{folder, {}},
                             StartPosition::FileStart);
        const bool opened = source.Open();
        JournalSink sink;
        const PollResult read = source.Read(Clock::now() + std::chrono::seconds(1), SIZE_MAX, sink);
        const SourceStatus status = source.Status();
        return !opened && read.openError == EACCES && sink.entries.empty() &&
               status.state == SourceState::Waiting && status.reason == "Permission denied";
    };
    // Without root, taking away the owner's own permissions is enough, and the check runs in this
    // process.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(folder.c_str(), 0), 0);
        EXPECT_TRUE(check());
        return;
    }
    // Root reads every folder: the check runs as nobody, in a child.
    const pid_t child = fork();
    // The folder has mode 0700 and belongs to root, so the child is shut out once it has given up
    // root.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process no longer has the right to change it.
        // Exit code 2 tells this failure from a failed check, which gives 1.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        // Leaves by _exit, so that the child runs no destructors or exit handlers of the test
        // program and does not flush buffers it copied from the parent.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to look at, so this comes before reading it.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(JournalSourceTest, MessagesAreCleanedAsAFilesLinesAre) {
    const std::string tenMegabytes(10 << 20, 'x');
    // The length of 17 is given because the literal holds NULs: 3 + 1 + 5 + 1 + 7. Without it the
    // string would end after "NUL".
    WriteJournal(PathIn("x.journal"),
                 {Logged(0, "web1", std::string("NUL\0bytes\0dropped", 17)),
                  Logged(1, "web1", "invalid \xff\xfe UTF-8 and \xe2\x82 a cut one"),
                  Logged(2, "web1", "carriage\r\nreturn"), Logged(3, "web1", tenMegabytes),
                  // journalctl shows "[20B blob data]" for control characters: here they stay.
                  Logged(4, "web1", "bell \x07, \x1b[2Jclear")});
    const auto source = Source();
    JournalSink sink;
    ASSERT_TRUE(source->Open());
    ReadAll(*source, sink);
    const std::vector<std::string> messages = Messages(sink);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[4], "bell \x07, \x1b[2Jclear");
    EXPECT_EQ(messages[0], "NULbytesdropped");
    // The bytes ff and fe each become a replacement character, while e2 82, the start of a
    // three-byte sequence, becomes a single one.
    EXPECT_EQ(messages[1], "invalid \xef\xbf\xbd\xef\xbf\xbd UTF-8 and \xef\xbf\xbd a cut one");
    // The length of the prefix up to the message. Going back 14 columns, the length of "web1
    // app[42]: ", leaves out the time, so the check does not depend on the machine's zone. The
    // carriage return before the line feed is gone.
    const size_t indent = sink.entries[2].find(": ") + 2;
    EXPECT_EQ(sink.entries[2].substr(indent - 14),
              "web1 app[42]: carriage\n" + std::string(indent, ' ') + "return");
    EXPECT_EQ(messages[3], tenMegabytes);
    EXPECT_EQ(source->CutLines(), 0u);
    // The messages that are not text are left out of the fields, and counted.
    EXPECT_EQ(sink.fields[0].binaryFields, 1u);
    EXPECT_EQ(sink.fields[1].binaryFields, 1u);
    EXPECT_EQ(sink.fields[3].binaryFields, 0u);
}

// The bound holds for the whole line, prefix included, so the prefix takes its share of the room
// from the message.
TEST_F(JournalSourceTest, AMessageBeyondALinesBoundIsCutAsALongLineIs) {
    const size_t bound = LineAssembler::kMaxLineBytes;
    WriteJournal(PathIn("x.journal"), {Logged(0, "web1", std::string(bound + 1000, 'y')),
                                       Logged(1, "web1", "after it")});
    const auto source = Source();
    JournalSink sink;
    ASSERT_TRUE(source->Open());
    // A single Read rather than ReadAll, because linesCut is checked on the result of this call.
    // It must deliver both entries within its deadline.
    const PollResult read = source->Read(Clock::now() + std::chrono::seconds(30), SIZE_MAX, sink);
    ASSERT_EQ(sink.entries.size(), 2u);
    const size_t head = sink.entries[1].find(": ") + 2;
    EXPECT_EQ(sink.entries[0].size(), bound);
    // From the end of the prefix on there is nothing but the message's own bytes: no mark is put
    // where the line was cut.
    EXPECT_EQ(sink.entries[0].find_first_not_of('y', head), std::string::npos);
    EXPECT_EQ(Messages(sink)[1], "after it");
    EXPECT_EQ(read.linesCut, 1u);
    EXPECT_EQ(source->CutLines(), 1u);
    // The message is 1000 bytes over the bound and the prefix pushes out as many again as it is
    // long: with a prefix of 39 bytes, 1039 are dropped.
    EXPECT_EQ(source->DroppedBytes(), head + 1000);
}

// Through the set, beside a file: the first read merged by time, an entry by its time to the
// millisecond (its text gives the second), and each entry's fields with it however long the
// merge held it.
TEST_F(JournalSourceTest, MergedWithAFileByTimeWithItsFields) {
    // Falls in the same second as the first entry, so their texts show the same time. The file's
    // line at .5 belongs between them, which a merge by the text's time could not tell.
    ExportEntry inTheSecond = Logged(0, "web1", "journal at .7");
    inTheSecond.usec += 700000;
    WriteJournal(PathIn("x.journal"), {Logged(0, "web1", "journal first"), inTheSecond,
                                       Logged(2, "web1", "journal third")});
    const std::string file = PathIn("app.log");
    WriteText(file, "2027-01-03T06:30:40.500Z file at .5\n2027-01-03T06:30:41Z file second\n"
                    "2027-01-03T06:30:43Z file fourth\n");

    // Marks which callback delivered a line and takes off the time, so the expected list shows
    // order and origin.
    class Sink : public SourceSetSink {
    public:
        void OnLine(const LogSource&, std::string_view line) override {
            entries.push_back("line " + std::string(line.substr(line.find(' ') + 1)));
        }
        // The host is taken from the fields and not from the text, so a wrong pairing of entry and
        // fields would show in the list.
        void OnEntry(const LogSource&, std::string_view line, const LineFields& fields) override {
            entries.push_back("entry " + fields.host + " " +
                              std::string(line.substr(line.find(": ") + 2)));
        }
        void OnDivider(const LogSource&, const SourceDivider&) override {}
        std::vector<std::string> entries;
    } sink;
    const ZoneForTest zone("UTC");
    LogSourceFactory factory;
    SourceSetOptions options;
    // Without watching, the test's own calls to Poll are what moves the set on.
    options.watchChanges = false;
    // A fixed moment in milliseconds, an hour after the first entry, so that the result does not
    // hang on the machine's clock.
    options.timestamps = TimestampContext::At(int64_t(kBaseUsec / 1000) + 3600000, 0);
    SourceSet set({SourceName{file, StartPosition::FileStart},
                   SourceName{Dir(), StartPosition::FileStart, JournalSelection{Dir(), {}}}},
                  factory, options);
    set.Start();
    // Six are expected, three from each source. The loop goes on while the set is loading or some
    // are missing, and after 100 polls leaves it to the comparison to show what did not come.
    for (int i = 0; i < 100 && (set.IsLoading() || sink.entries.size() < 6); ++i)
        set.Poll(Clock::now() + std::chrono::seconds(1), sink);
    // In seconds past 06:30 the order is 40.0, 40.5, 40.7, 41, 42 and 43, taking turns between
    // journal and file.
    EXPECT_EQ(sink.entries,
              (std::vector<std::string>{"entry web1 journal first", "line file at .5",
                                        "entry web1 journal at .7", "line file second",
                                        "entry web1 journal third", "line file fourth"}));
}

} // namespace
