// The set of sources: real files and patterns in a temporary folder, polled as the window polls
// them, every line and divider recorded with its source's name.
#include "../numbered_lines.h"
#include "core/file_sources.h"
#include "core/source_set.h"

#include "inotify_descriptors.h"
#include "source_test_support.h"
#include "temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = SourceSet::Clock;
using Entries = std::vector<std::string>;

// 2027-01-03 12:00:00 UTC, read in UTC.
const TimestampContext kReadAt = TimestampContext::At(1798977600000, 0);

// Each line as "name|line", each divider as "name|--- ...".
class RecordingSetSink : public SourceSetSink {
public:
    void OnLine(const LogSource& source, std::string_view line) override {
        entries.push_back(source.Identity().name + "|" + std::string(line));
        if (onLine)
            onLine();
    }
    void OnDivider(const LogSource& source, const SourceDivider& divider) override {
        entries.push_back(source.Identity().name + "|" + DividerEntry(divider));
    }
    void OnSourceAdded(const LogSource& source) override {
        added.push_back(source.Identity().name);
    }
    // The lines of one source, without its name.
    Entries Of(const std::string& name) const {
        Entries lines;
        for (const std::string& entry : entries)
            if (entry.compare(0, name.size() + 1, name + "|") == 0)
                lines.push_back(entry.substr(name.size() + 1));
        return lines;
    }
    Entries entries;
    Entries added;
    std::function<void()> onLine;
};

class SourceSetTest : public TempDirTest {
protected:
    SourceSetOptions Options() const {
        SourceSetOptions options;
        options.scanInterval = std::chrono::milliseconds(0);
        options.timestamps = kReadAt;
        return options;
    }
    std::unique_ptr<SourceSet> MakeSet(std::vector<SourceName> names, SourceSetOptions options) {
        auto set = std::make_unique<SourceSet>(std::move(names), m_factory, std::move(options));
        set->Start();
        return set;
    }
    std::unique_ptr<SourceSet> MakeSet(std::vector<SourceName> names) {
        return MakeSet(std::move(names), Options());
    }
    // Polls until a poll has caught up.
    static void PollAll(SourceSet& set, SourceSetSink& sink) {
        for (int round = 0; round < 10000; ++round)
            if (set.Poll(Clock::now() + std::chrono::seconds(1), sink).caughtUp)
                return;
        ADD_FAILURE() << "never caught up";
    }
    // Polls until the sink holds `count` entries (a change notification may come a moment
    // after the write), then once more to show that nothing else comes.
    static void PollUntil(SourceSet& set, RecordingSetSink& sink, size_t count) {
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
        while (sink.entries.size() < count && Clock::now() < giveUp) {
            PollAll(set, sink);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        PollAll(set, sink);
        EXPECT_EQ(sink.entries.size(), count);
    }
    // Polls until `condition` holds (a pattern's folders are told of a change on a thread of
    // their own), at most 5 s.
    static ::testing::AssertionResult PollUntilTrue(SourceSet& set, SourceSetSink& sink,
                                                    const std::function<bool()>& condition) {
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (Clock::now() > giveUp)
                return ::testing::AssertionFailure() << "not within 5 s";
            PollAll(set, sink);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ::testing::AssertionSuccess();
    }
    // Whether the pattern of the set passes over `path`.
    static bool PassesOver(const SourceSet& set, size_t pattern, const std::string& path) {
        const std::vector<PassedOverPath> passed = set.Notices().patterns.at(pattern).passedOver;
        return std::any_of(passed.begin(), passed.end(),
                           [&](const PassedOverPath& p) { return p.path == path; });
    }

    FileSourceFactory m_factory;
};

// Whether `entries` holds `entry`.
bool Holds(const Entries& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

TEST(ShortestDistinguishingSuffixTest, IsTheFileNameUnlessAnotherPathEndsTheSame) {
    const std::vector<std::string> paths = {"/var/log/a/x.log", "/var/log/b/x.log", "/srv/y.log",
                                            "/x/b/x.log", "rel.log"};
    const std::vector<std::string> expected = {"a/x.log", "log/b/x.log", "y.log", "x/b/x.log",
                                               "rel.log"};
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(ShortestDistinguishingSuffix(paths[i], paths), expected[i]) << paths[i];
    // A name that is the end of a longer one (ax.log) is no clash.
    EXPECT_EQ(ShortestDistinguishingSuffix("/a/x.log", {"/a/x.log", "/b/ax.log"}), "x.log");
}

TEST_F(SourceSetTest, SourcesOfTheSameFileNameAreToldApartByTheirFolders) {
    for (const char* folder : {"web", "api"}) {
        ASSERT_EQ(mkdir(PathIn(folder).c_str(), 0700), 0);
        WriteText(PathIn(folder) + "/access.log", "");
    }
    WriteText(PathIn("error.log"), "");
    auto set = MakeSet({{PathIn("*/access.log")}, {PathIn("error.log")}});
    ASSERT_EQ(set->SourceCount(), 3u);
    Entries names;
    for (size_t i = 0; i < set->SourceCount(); ++i)
        names.push_back(set->Source(i).Identity().name);
    EXPECT_EQ(names, (Entries{"api/access.log", "web/access.log", "error.log"}));
}

TEST_F(SourceSetTest, TwoFilesAppendedInTurnArriveInArrivalOrder) {
    WriteText(PathIn("a.log"), "");
    WriteText(PathIn("b.log"), "");
    auto set = MakeSet({{PathIn("a.log")}, {PathIn("b.log")}});
    RecordingSetSink sink;
    PollAll(*set, sink);
    ASSERT_EQ(set->SourceCount(), 2u);
    EXPECT_EQ(set->Source(0).Identity().name, "a.log");
    EXPECT_EQ(set->Source(1).Identity().index, 1u);
    EXPECT_FALSE(set->IsLoading());
    Entries expected;
    for (int turn = 0; turn < 6; ++turn) {
        const std::string name = turn % 2 == 0 ? "b.log" : "a.log";
        const std::string line =
            "2027-01-03T0" + std::to_string(9 - turn) + ":00:00Z turn " + std::to_string(turn);
        AppendText(PathIn(name), line + "\n");
        expected.push_back(name + "|" + line);
        PollUntil(*set, sink, expected.size());
    }
    // Live lines keep their arrival order, whatever their times say.
    EXPECT_EQ(sink.entries, expected);
    for (const SetSourceStatus& status : set->Statuses()) {
        EXPECT_EQ(status.status.state, SourceState::Following);
        EXPECT_EQ(status.status.lines, 3u);
        EXPECT_EQ(status.notWatchedReason, "");
    }
}

TEST_F(SourceSetTest, ABurstInOneFileDoesNotHoldTheOtherBack) {
    WriteText(PathIn("a.log"), "");
    WriteText(PathIn("b.log"), "");
    auto set = MakeSet({{PathIn("a.log")}, {PathIn("b.log")}});
    RecordingSetSink sink;
    PollAll(*set, sink);
    AppendText(PathIn("a.log"), NumberedLines("a ", 100000, 100));
    AppendText(PathIn("b.log"), "b alone\n");
    // Both notifications have come.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PollUntil(*set, sink, 100001);
    const auto at = std::find(sink.entries.begin(), sink.entries.end(), "b.log|b alone");
    ASSERT_NE(at, sink.entries.end());
    // Within the first slices of a's burst, not after all of it.
    EXPECT_LT(at - sink.entries.begin(), 10000);
    EXPECT_EQ(TextOf(sink.Of("a.log")), NumberedLines("a ", 100000, 100));
}

TEST_F(SourceSetTest, APatternPicksUpANewFileFromItsStartAndIgnoresARenamedOne) {
    WriteText(PathIn("a.log"), "a first\n");
    auto set = MakeSet({{PathIn("*.log"), StartPosition::FileEnd}});
    RecordingSetSink sink;
    PollAll(*set, sink);
    EXPECT_TRUE(sink.entries.empty()); // --tail: from the end
    WriteText(PathIn("b.log"), "b one\nb two\n");
    PollUntil(*set, sink, 3);
    EXPECT_EQ(sink.entries,
              (Entries{"b.log|--- new file " + PathIn("b.log"), "b.log|b one", "b.log|b two"}));
    EXPECT_EQ(sink.added, Entries{"b.log"});
    ASSERT_EQ(set->SourceCount(), 2u);
    EXPECT_EQ(set->Source(1).Identity().index, 1u);
    ASSERT_TRUE(set->Statuses()[1].status.lastDivider);
    EXPECT_EQ(set->Statuses()[1].status.lastDivider->kind, SourceDivider::Kind::NewFile);

    // Renamed to another name the pattern matches: the same file, not read again. The look
    // that finds a new file made after the rename has seen the rename too.
    ASSERT_EQ(rename(PathIn("b.log").c_str(), PathIn("c.log").c_str()), 0);
    WriteText(PathIn("d.log"), "d one\n");
    PollUntil(*set, sink, 5);
    EXPECT_EQ(set->SourceCount(), 3u);
    EXPECT_EQ(sink.added, (Entries{"b.log", "d.log"}));
    EXPECT_EQ(sink.Of("b.log").size(), 3u);
}

TEST_F(SourceSetTest, ARotationByRenameUnderAPatternLosesNothingAndReadsNothingTwice) {
    const std::string live = PathIn("app.log");
    WriteText(live, NumberedLines("line ", 100));
    auto set = MakeSet({{PathIn("app.log*")}});
    RecordingSetSink sink;
    PollAll(*set, sink);
    AppendText(live, "line 100\n");
    PollUntil(*set, sink, 101);
    // logrotate's create mode: renamed, a new file made, the writer's last lines to the old one.
    ASSERT_EQ(rename(live.c_str(), PathIn("app.log.1").c_str()), 0);
    WriteText(live, "line 102\n");
    AppendText(PathIn("app.log.1"), "line 101\n");
    AppendText(live, "line 103\n");
    PollUntil(*set, sink, 105);
    // Then delaycompress's next round: the rotated file compressed, the copy removed.
    WriteGzip(PathIn("app.log.2.gz"), ReadFile(PathIn("app.log.1")));
    ASSERT_EQ(unlink(PathIn("app.log.1").c_str()), 0);
    AppendText(live, "line 104\n");
    PollUntil(*set, sink, 106);
    EXPECT_TRUE(
        PollUntilTrue(*set, sink, [&] { return PassesOver(*set, 0, PathIn("app.log.2.gz")); }));
    PollAll(*set, sink);
    EXPECT_EQ(sink.entries.size(), 106u);

    EXPECT_EQ(set->SourceCount(), 1u);
    EXPECT_TRUE(sink.added.empty());
    Entries lines = sink.Of("app.log");
    // Replaced: the new file is read from its start.
    const auto divider = std::find(lines.begin(), lines.end(), "--- restart 2");
    ASSERT_NE(divider, lines.end());
    EXPECT_GE(divider - lines.begin(), 101);
    lines.erase(divider);
    Entries expected;
    for (int i = 0; i <= 104; ++i)
        expected.push_back(NumberedLine("line ", i));
    // Line 101, written late to the file rotated away, may come before or after the new file's
    // first lines: each line once is what counts.
    std::sort(lines.begin() + 101, lines.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a.substr(5)) < std::stoi(b.substr(5));
    });
    EXPECT_EQ(lines, expected);
    const SourceSetNotices notices = set->Notices();
    ASSERT_EQ(notices.patterns.size(), 1u);
    EXPECT_EQ(notices.patterns[0].files, 1u);
    ASSERT_EQ(notices.patterns[0].passedOver.size(), 1u);
    EXPECT_EQ(notices.patterns[0].passedOver[0].path, PathIn("app.log.2.gz"));
}

TEST_F(SourceSetTest, ACopyTruncateCopyIsNotReadAgain) {
    const std::string live = PathIn("app.log");
    WriteText(live, NumberedLines("line ", 10));
    auto set = MakeSet({{PathIn("app.log*")}});
    RecordingSetSink sink;
    PollAll(*set, sink);
    WriteText(PathIn("app.log.1"), ReadFile(live));
    ASSERT_EQ(truncate(live.c_str(), 0), 0);
    AppendText(live, "after\n");
    PollUntil(*set, sink, 12);
    EXPECT_EQ(set->SourceCount(), 1u);
    EXPECT_EQ(sink.entries[10], "app.log|--- restart 0");
    EXPECT_EQ(sink.entries[11], "app.log|after");
    EXPECT_TRUE(
        PollUntilTrue(*set, sink, [&] { return PassesOver(*set, 0, PathIn("app.log.1")); }));
    EXPECT_EQ(sink.entries.size(), 12u);
    const SourceSetNotices notices = set->Notices();
    ASSERT_EQ(notices.patterns[0].passedOver.size(), 1u);
    EXPECT_NE(notices.patterns[0].passedOver[0].reason.find("rotated from " + live),
              std::string::npos);
}

TEST_F(SourceSetTest, CompressedHistoryIsReadOnceAndAgainOnReload) {
    WriteGzip(PathIn("app.log.1.gz"), "2027-01-03T10:00:00Z old 1\n2027-01-03T10:00:01Z old 2\n");
    WriteText(PathIn("app.log"), "2027-01-03T11:00:00Z new 1\n");
    auto set = MakeSet({{PathIn("app.log*")}});
    RecordingSetSink sink;
    PollAll(*set, sink);
    const Entries first = {"app.log.1.gz|2027-01-03T10:00:00Z old 1",
                           "app.log.1.gz|2027-01-03T10:00:01Z old 2",
                           "app.log|2027-01-03T11:00:00Z new 1"};
    EXPECT_EQ(sink.entries, first);
    EXPECT_EQ(set->Statuses()[0].status.state, SourceState::HistoryRead);
    AppendText(PathIn("app.log"), "2027-01-03T11:00:01Z new 2\n");
    PollUntil(*set, sink, 4);
    // A compressed file that appears later is passed over; a Reload reads it with the rest.
    WriteGzip(PathIn("app.log.2.gz"), "2027-01-03T09:00:00Z older\n");
    EXPECT_TRUE(
        PollUntilTrue(*set, sink, [&] { return PassesOver(*set, 0, PathIn("app.log.2.gz")); }));
    PollAll(*set, sink);
    EXPECT_EQ(sink.entries.size(), 4u);
    EXPECT_EQ(set->SourceCount(), 2u);

    set->Reload();
    EXPECT_TRUE(set->IsLoading());
    RecordingSetSink again;
    PollAll(*set, again);
    EXPECT_EQ(again.entries, (Entries{"app.log.2.gz|2027-01-03T09:00:00Z older", first[0], first[1],
                                      first[2], "app.log|2027-01-03T11:00:01Z new 2"}));
    ASSERT_EQ(set->SourceCount(), 3u);
    // The sources there were keep their identity; the new one comes after them.
    EXPECT_EQ(set->Source(0).Identity().path, PathIn("app.log.1.gz"));
    EXPECT_EQ(set->Source(2).Identity().index, 2u);
    PollAll(*set, again);
    EXPECT_EQ(again.entries.size(), 5u);
}

// The merged first read: each case names its files' lines (file names a.log, b.log... in
// that order on the command line) and the order expected, as "file|line".
struct MergeCase {
    const char* what;
    std::vector<Entries> files;
    Entries expected;
};

TEST_F(SourceSetTest, TheFirstReadIsMergedByTime) {
    const std::vector<MergeCase> cases = {
        {"interleaved",
         {{"2027-01-03T10:00:01Z a1", "2027-01-03T10:00:03Z a2"},
          {"2027-01-03T10:00:02Z b1", "2027-01-03T10:00:04Z b2"}},
         {"a|2027-01-03T10:00:01Z a1", "b|2027-01-03T10:00:02Z b1", "a|2027-01-03T10:00:03Z a2",
          "b|2027-01-03T10:00:04Z b2"}},
        {"equal times keep the files' order",
         {{"2027-01-03T10:00:00Z a1", "2027-01-03T10:00:00Z a2"},
          {"2027-01-03T10:00:00Z b1"},
          {"2027-01-03T10:00:00Z c1"}},
         {"a|2027-01-03T10:00:00Z a1", "a|2027-01-03T10:00:00Z a2", "b|2027-01-03T10:00:00Z b1",
          "c|2027-01-03T10:00:00Z c1"}},
        {"equal times keep the files' order, also the later file's first",
         {{"2027-01-03T10:00:05Z a1"}, {"2027-01-03T10:00:01Z b1", "2027-01-03T10:00:05Z b2"}},
         {"b|2027-01-03T10:00:01Z b1", "a|2027-01-03T10:00:05Z a1", "b|2027-01-03T10:00:05Z b2"}},
        {"lines without a timestamp stay with the line before them",
         {{"2027-01-03T10:00:01Z a1 failed", "java.lang.Error: x", "  at A.b(A.java:1)",
           "2027-01-03T10:00:04Z a2"},
          {"2027-01-03T10:00:02Z b1", "  b1's second line", "2027-01-03T10:00:03Z b2"}},
         {"a|2027-01-03T10:00:01Z a1 failed", "a|java.lang.Error: x", "a|  at A.b(A.java:1)",
          "b|2027-01-03T10:00:02Z b1", "b|  b1's second line", "b|2027-01-03T10:00:03Z b2",
          "a|2027-01-03T10:00:04Z a2"}},
        {"a file without timestamps comes whole, in its order",
         {{"2027-01-03T10:00:01Z a1", "2027-01-03T10:00:02Z a2"},
          {"plain 1", "plain 2", "plain 3"}},
         {"b|plain 1", "b|plain 2", "b|plain 3", "a|2027-01-03T10:00:01Z a1",
          "a|2027-01-03T10:00:02Z a2"}},
        {"files without timestamps come one after another",
         {{"x 1", "x 2"}, {"y 1", "y 2"}},
         {"a|x 1", "a|x 2", "b|y 1", "b|y 2"}},
        {"time zones of ISO 8601",
         {{"2027-01-03T10:00:00+02:00 a1 (08:00Z)", "2027-01-03T09:30:00+01:00 a2 (08:30Z)"},
          {"2027-01-03T08:15:00Z b1", "2027-01-03T03:45:00-05:00 b2 (08:45Z)"}},
         {"a|2027-01-03T10:00:00+02:00 a1 (08:00Z)", "b|2027-01-03T08:15:00Z b1",
          "a|2027-01-03T09:30:00+01:00 a2 (08:30Z)", "b|2027-01-03T03:45:00-05:00 b2 (08:45Z)"}},
        {"syslog without a year: December is last year's in early January",
         {{"Jan  1 00:00:05 host app: a1", "Jan  3 11:00:00 host app: a2"},
          {"Dec 31 23:59:59 host app: b1", "2027-01-02T00:00:00Z b2"}},
         {"b|Dec 31 23:59:59 host app: b1", "a|Jan  1 00:00:05 host app: a1",
          "b|2027-01-02T00:00:00Z b2", "a|Jan  3 11:00:00 host app: a2"}},
        {"formats mixed: access log, nginx error log, JSON",
         {{"10.0.0.1 - - [03/Jan/2027:10:00:02 +0000] \"GET / HTTP/1.1\" 200 5"},
          {"2027/01/03 10:00:01 [error] 12#0: boom"},
          {"{\"ts\":1798970403,\"msg\":\"j\"}"}},
         {"b|2027/01/03 10:00:01 [error] 12#0: boom",
          "a|10.0.0.1 - - [03/Jan/2027:10:00:02 +0000] \"GET / HTTP/1.1\" 200 5",
          "c|{\"ts\":1798970403,\"msg\":\"j\"}"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const MergeCase& test = cases[i];
        const std::string folder = PathIn("case" + std::to_string(i));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::vector<SourceName> names;
        for (size_t f = 0; f < test.files.size(); ++f) {
            const std::string path = folder + "/" + char('a' + f);
            WriteText(path, TextOf(test.files[f]));
            names.push_back({path});
        }
        auto set = MakeSet(names);
        RecordingSetSink sink;
        PollAll(*set, sink);
        EXPECT_EQ(sink.entries, test.expected) << test.what;
    }
}

TEST_F(SourceSetTest, RotatedHistoryWithoutTimestampsComesOldestFirst) {
    WriteGzip(PathIn("app.log.2.gz"), "oldest\n");
    WriteText(PathIn("app.log.1"), "older\n");
    WriteText(PathIn("app.log"), "newest\n");
    auto set = MakeSet({{PathIn("app.log*")}});
    RecordingSetSink sink;
    PollAll(*set, sink);
    EXPECT_EQ(sink.entries, (Entries{"app.log.2.gz|oldest", "app.log.1|older", "app.log|newest"}));
}

TEST_F(SourceSetTest, AMergeBeyondItsWindowsKeepsEveryLineOnceInTimeOrder) {
    // Three files of interleaved times, each far larger than a window of held lines, one with
    // continuation lines.
    const int count = 30000;
    std::vector<std::string> texts(3);
    Entries expected;
    for (int i = 0; i < count; ++i) {
        for (int f = 0; f < 3; ++f) {
            const int64_t ms = 1798970400000 + int64_t(i) * 3 + f;
            char line[100];
            std::snprintf(line, sizeof line, "2027-01-03T10:%02d:%02d.%03dZ file %d line %d",
                          int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000), f, i);
            texts[size_t(f)] += std::string(line) + " " + std::string(80, 'x') + "\n";
            expected.push_back(std::string(1, char('a' + f)) + "|" + line + " " +
                               std::string(80, 'x'));
            if (f == 1) {
                texts[1] += "  continued\n";
                expected.push_back("b|  continued");
            }
        }
    }
    std::vector<SourceName> names;
    for (int f = 0; f < 3; ++f) {
        WriteText(PathIn(std::string(1, char('a' + f))), texts[size_t(f)]);
        names.push_back({PathIn(std::string(1, char('a' + f)))});
    }
    auto set = MakeSet(names);
    ASSERT_LT(set->MergeWindowBytes() * 2, texts[0].size());
    RecordingSetSink sink;
    // In many short polls, as a window's idle passes deliver a load.
    int polls = 0;
    while (!set->Poll(Clock::now() + std::chrono::microseconds(300), sink).caughtUp &&
           polls < 1000000)
        ++polls;
    EXPECT_GT(polls, 1);
    ASSERT_EQ(sink.entries.size(), expected.size());
    const auto differ = std::mismatch(sink.entries.begin(), sink.entries.end(), expected.begin());
    EXPECT_TRUE(differ.first == sink.entries.end())
        << "line " << differ.first - sink.entries.begin() << ": " << *differ.first << " where "
        << *differ.second << " was expected";
}

TEST_F(SourceSetTest, StopAndReloadFromInsideALineActAtOnceOnEverySource) {
    WriteText(PathIn("a"), "2027-01-03T10:00:01Z a1\n2027-01-03T10:00:03Z a2\n");
    WriteText(PathIn("b"), "2027-01-03T10:00:02Z b1\n2027-01-03T10:00:04Z b2\n");
    auto set = MakeSet({{PathIn("a")}, {PathIn("b")}});
    RecordingSetSink sink;
    // A Reload after the second line: the read starts again, and comes whole once.
    sink.onLine = [&] {
        if (sink.entries.size() == 2) {
            set->Reload();
            EXPECT_TRUE(set->IsPollAbandoned());
        }
    };
    PollAll(*set, sink);
    const Entries merged = {"a|2027-01-03T10:00:01Z a1", "b|2027-01-03T10:00:02Z b1",
                            "a|2027-01-03T10:00:03Z a2", "b|2027-01-03T10:00:04Z b2"};
    Entries expected = {merged[0], merged[1]};
    expected.insert(expected.end(), merged.begin(), merged.end());
    EXPECT_EQ(sink.entries, expected);

    // A Stop after the first line of the next read: nothing more from either.
    set->Reload();
    RecordingSetSink stopped;
    stopped.onLine = [&] { set->Stop(); };
    PollAll(*set, stopped);
    AppendText(PathIn("a"), "2027-01-03T10:00:05Z a3\n");
    AppendText(PathIn("b"), "2027-01-03T10:00:06Z b3\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PollAll(*set, stopped);
    EXPECT_EQ(stopped.entries, Entries{merged[0]});
    for (const SetSourceStatus& status : set->Statuses())
        EXPECT_EQ(status.status.state, SourceState::Stopped);
}

TEST_F(SourceSetTest, APatternSaysWhatItWaitsForAndWhatItPassesOver) {
    ASSERT_EQ(mkdir(PathIn("logs").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(PathIn("logs/folder.log").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(PathIn("logs/pipe.log").c_str(), 0600), 0);
    SourceSetOptions options = Options();
    options.excluded.push_back({PathIn("logs/page.log"), "the page file this program writes"});
    WriteText(PathIn("logs/page.log"), "page\n");
    auto set = MakeSet({{PathIn("logs/*.log")}, {PathIn("none/*.log")}}, options);
    RecordingSetSink sink;
    PollAll(*set, sink);
    EXPECT_EQ(set->SourceCount(), 0u);
    SourceSetNotices notices = set->Notices();
    ASSERT_EQ(notices.patterns.size(), 2u);
    EXPECT_EQ(notices.patterns[0].files, 0u);
    std::map<std::string, std::string> reasons;
    for (const PassedOverPath& passed : notices.patterns[0].passedOver)
        reasons[passed.path] = passed.reason;
    EXPECT_EQ(reasons[PathIn("logs/folder.log")], "a folder");
    EXPECT_EQ(reasons[PathIn("logs/pipe.log")], "a FIFO");
    EXPECT_EQ(reasons[PathIn("logs/page.log")], "the page file this program writes");
    // The folder of the second pattern appears later, with a file.
    ASSERT_EQ(mkdir(PathIn("none").c_str(), 0700), 0);
    WriteText(PathIn("none/x.log"), "x\n");
    PollUntil(*set, sink, 2);
    EXPECT_EQ(sink.entries, (Entries{"x.log|--- new file " + PathIn("none/x.log"), "x.log|x"}));
    EXPECT_EQ(set->Notices().patterns[1].files, 1u);
}

TEST_F(SourceSetTest, AtMostAThousandSourcesAndTheRestSaidSo) {
    // Each source holds its file open.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 1100 && limit.rlim_max >= 1100) {
        limit.rlim_cur = 1100;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    if (limit.rlim_cur < 1100)
        GTEST_SKIP() << "the process may not open 1,100 files";
    for (const char* folder : {"one", "two"}) {
        ASSERT_EQ(mkdir(PathIn(folder).c_str(), 0700), 0);
        for (int i = 0; i < 600; ++i)
            WriteText(PathIn(folder) + "/" + std::to_string(i) + ".log", "line\n");
    }
    SourceSetOptions options = Options();
    options.watchChanges = false;
    auto set = MakeSet({{PathIn("one/*.log")}, {PathIn("two/*.log")}}, options);
    RecordingSetSink sink;
    PollAll(*set, sink);
    EXPECT_EQ(set->SourceCount(), 1000u);
    EXPECT_EQ(sink.entries.size(), 1000u);
    const std::string message = set->Notices().sourceLimitMessage;
    EXPECT_NE(message.find("At most 1000 sources are followed: 200 more files are left out"),
              std::string::npos)
        << message;
    // A file that comes later finds no room either.
    WriteText(PathIn("two/late.log"), "late\n");
    PollAll(*set, sink);
    EXPECT_EQ(set->SourceCount(), 1000u);
    EXPECT_EQ(sink.entries.size(), 1000u);
}

// More sources than the usual limit of inotify instances (128) would allow one each: the set
// holds one for them all, every source is watched, and what each file is given comes once.
TEST_F(SourceSetTest, ManySourcesAreWatchedThroughOneInotifyInstance) {
    constexpr int kFiles = 300;
    const size_t instancesBefore = InotifyDescriptors().size();
    std::vector<SourceName> names;
    for (int i = 0; i < kFiles; ++i) {
        WriteText(PathIn(std::to_string(i) + ".log"), "first\n");
        names.push_back({PathIn(std::to_string(i) + ".log")});
    }
    SourceSetOptions options = Options();
    std::atomic<int> wakes{0};
    options.wake = [&wakes] { ++wakes; };
    auto set = MakeSet(names, options);
    RecordingSetSink sink;
    PollAll(*set, sink);
    EXPECT_EQ(InotifyDescriptors().size(), instancesBefore + 1);
    for (const SetSourceStatus& status : set->Statuses())
        EXPECT_EQ(status.notWatchedReason, "") << status.source->Identity().path;

    for (int i = 0; i < kFiles; ++i)
        AppendText(PathIn(std::to_string(i) + ".log"), "second\n");
    PollUntil(*set, sink, 2 * kFiles);
    EXPECT_GT(wakes.load(), 0);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(sink.Of(std::to_string(i) + ".log"), (Entries{"first", "second"})) << i;
    set.reset();
    EXPECT_EQ(InotifyDescriptors().size(), instancesBefore);
}

TEST_F(SourceSetTest, RunningOutOfWatchesAndDescriptorsIsToldAndReadingGoesOn) {
    const int files = 6;
    std::vector<SourceName> names;
    for (int i = 0; i < files; ++i) {
        WriteText(PathIn(std::to_string(i) + ".log"), "first\n");
        names.push_back({PathIn(std::to_string(i) + ".log")});
    }
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    // Room for two files, not for the sources' notification (an inotify and two event
    // descriptors), which is tried first. The limit bounds the descriptors' numbers: it is
    // counted from the lowest free one.
    const int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    limit.rlim_cur = rlim_t(lowest) + 2;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    auto set = MakeSet(names);
    RecordingSetSink sink;
    PollAll(*set, sink);
    const std::vector<SetSourceStatus> whenShort = set->Statuses();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(whenShort[0].status.state, SourceState::Following);
    size_t waiting = 0;
    for (const SetSourceStatus& status : whenShort) {
        EXPECT_NE(status.notWatchedReason.find("used up"), std::string::npos)
            << status.notWatchedReason;
        if (status.status.state == SourceState::Waiting) {
            ++waiting;
            EXPECT_EQ(status.status.reason, std::strerror(EMFILE));
        }
    }
    EXPECT_GE(waiting, 1u);
    // With descriptors again, every file is read (those that could not be opened from their
    // start) and watched.
    for (int i = 0; i < files; ++i)
        AppendText(PathIn(std::to_string(i) + ".log"), "second\n");
    // The first line again, with a divider where a file opened late, then the second of each.
    PollUntil(*set, sink, (files - waiting) * 2 + waiting * 3);
    for (int i = 0; i < files; ++i) {
        const Entries lines = sink.Of(std::to_string(i) + ".log");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "second") << i;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "first"), 1) << i;
    }
    for (const SetSourceStatus& status : set->Statuses()) {
        EXPECT_EQ(status.status.state, SourceState::Following);
        EXPECT_EQ(status.notWatchedReason, "");
    }
}

// Looks at the patterns once an hour at most: what comes is found by the change notification of
// the folders the patterns look in, folders that appear later among them.
TEST_F(SourceSetTest, APatternFindsNewFilesAndFoldersAsTheyAppear) {
    SourceSetOptions options = Options();
    options.scanInterval = options.safetyScanInterval = std::chrono::hours(1);
    ASSERT_EQ(mkdir(PathIn("collect").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(PathIn("collect/web1").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(PathIn("staging").c_str(), 0700), 0);
    WriteText(PathIn("collect/web1/messages"), "web1 first\n");
    auto set = MakeSet({{PathIn("collect/*/messages")}, {PathIn("later/logs/*.log")}}, options);
    RecordingSetSink sink;
    PollAll(*set, sink);
    EXPECT_EQ(sink.entries, Entries{"messages|web1 first"});

    const auto makeFolder = [this](const std::string& name) {
        ASSERT_EQ(mkdir(PathIn(name).c_str(), 0700), 0);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        std::string source; // its name
        std::string line;
    } steps[] = {
        {"a host's folder, then its file at once",
         [&] {
             makeFolder("collect/web2");
             WriteText(PathIn("collect/web2/messages"), "web2 first\n");
         },
         "web2/messages", "web2 first"},
        {"a host's folder, its file after a poll",
         [&] {
             makeFolder("collect/web3");
             PollAll(*set, sink);
             std::this_thread::sleep_for(std::chrono::milliseconds(30));
             PollAll(*set, sink);
             WriteText(PathIn("collect/web3/messages"), "web3 first\n");
         },
         "web3/messages", "web3 first"},
        {"a folder moved in with its file",
         [&] {
             makeFolder("staging/web4");
             WriteText(PathIn("staging/web4/messages"), "web4 first\n");
             ASSERT_EQ(rename(PathIn("staging/web4").c_str(), PathIn("collect/web4").c_str()), 0);
         },
         "web4/messages", "web4 first"},
        {"the folders of a pattern made two levels at once",
         [&] {
             makeFolder("later");
             makeFolder("later/logs");
             WriteText(PathIn("later/logs/x.log"), "x first\n");
         },
         "x.log", "x first"},
        {"a file moved into a folder found later",
         [&] {
             WriteText(PathIn("staging/y.log"), "y first\n");
             ASSERT_EQ(rename(PathIn("staging/y.log").c_str(), PathIn("later/logs/y.log").c_str()),
                       0);
         },
         "y.log", "y first"},
    };
    size_t sources = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(
            PollUntilTrue(*set, sink, [&] { return Holds(sink.Of(step.source), step.line); }));
        EXPECT_EQ(set->SourceCount(), ++sources);
        EXPECT_EQ(sink.Of(step.source),
                  (Entries{"--- new file " + set->Source(sources - 1).Identity().path, step.line}));
    }
    for (const SourceSetNotices::Pattern& pattern : set->Notices().patterns)
        EXPECT_EQ(pattern.notWatchedReason, "") << pattern.pattern;

    // Stopped, the patterns are not looked at; a Reload finds what came meanwhile.
    set->Stop();
    makeFolder("collect/web5");
    WriteText(PathIn("collect/web5/messages"), "web5 first\n");
    for (int i = 0; i < 10; ++i) {
        PollAll(*set, sink);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(set->SourceCount(), sources);
    set->Reload();
    RecordingSetSink again;
    PollAll(*set, again);
    EXPECT_EQ(set->SourceCount(), sources + 1);
    EXPECT_TRUE(Holds(again.Of("web5/messages"), "web5 first"));
    // And the folders are watched again.
    makeFolder("collect/web6");
    WriteText(PathIn("collect/web6/messages"), "web6 first\n");
    EXPECT_TRUE(
        PollUntilTrue(*set, again, [&] { return Holds(again.Of("web6/messages"), "web6 first"); }));
}

// A stand-in for inotify_add_watch whose watches run out on demand: while `full` is set, a new
// watch fails with ENOSPC, as on a system whose fs.inotify.max_user_watches is reached, and a
// path watched already keeps its watch, as the kernel's own count lets it.
struct UsedUpWatches {
    std::shared_ptr<std::atomic<bool>> full = std::make_shared<std::atomic<bool>>(false);
    WatchAdder Adder() const {
        return [full = full](int inotify, const char* path, uint32_t mask) {
            if (!full->load())
                return inotify_add_watch(inotify, path, mask);
            const int added = inotify_add_watch(inotify, path, mask | IN_MASK_CREATE);
            if (added < 0 && errno == EEXIST)
                return inotify_add_watch(inotify, path, mask);
            if (added >= 0)
                inotify_rm_watch(inotify, added);
            errno = ENOSPC;
            return -1;
        };
    }
};

// Watches used up from the start, and again at a rotation: each source and pattern says so, a
// source without a watch is read at every poll, the pattern's new files are looked for every
// scanInterval, and once watches are to be had again everything is watched. Every line once.
TEST_F(SourceSetTest, WatchesUsedUpAreToldAndReadingGoesOnUntilTheyComeBack) {
    ASSERT_EQ(mkdir(PathIn("logs").c_str(), 0700), 0);
    WriteText(PathIn("a.log"), "a 0\n");
    WriteText(PathIn("logs/c.log"), "c 0\n");
    UsedUpWatches watches;
    watches.full->store(true);
    SourceSetOptions options = Options();
    options.scanInterval = std::chrono::milliseconds(20);
    options.safetyScanInterval = std::chrono::hours(1);
    options.addWatch = watches.Adder();
    auto set = MakeSet({{PathIn("a.log")}, {PathIn("logs/*.log")}}, options);
    RecordingSetSink sink;
    PollAll(*set, sink);
    Entries aLines = {"a 0"};
    // The sources that have no watch say why, the others say nothing; so does the pattern.
    const auto expectUsedUp = [&](const char* when, size_t unwatchedSources, bool folder) {
        SCOPED_TRACE(when);
        const std::vector<SetSourceStatus> statuses = set->Statuses();
        for (size_t i = 0; i < statuses.size(); ++i) {
            const std::string& reason = statuses[i].notWatchedReason;
            if (i < unwatchedSources)
                EXPECT_NE(reason.find("no change notification: inotify's watches are used up "
                                      "(fs.inotify.max_user_watches); read at every poll"),
                          std::string::npos)
                    << i << ": " << reason;
            else
                EXPECT_EQ(reason, "") << i;
        }
        const std::string reason = set->Notices().patterns[0].notWatchedReason;
        if (folder)
            EXPECT_EQ(reason, "no change notification for the folder " + PathIn("logs") +
                                  ": inotify's watches are used up (fs.inotify.max_user_watches)"
                                  "; new files are looked for every 0.02 s instead");
        else
            EXPECT_EQ(reason, "");
    };
    // Each line appended is had by the next poll: no notification is waited for.
    const auto appendAndPollOnce = [&](const std::string& text) {
        for (int i = 0; i < 20; ++i) {
            const std::string line = text + " " + std::to_string(i);
            AppendText(PathIn("a.log"), line + "\n");
            aLines.push_back(line);
            set->Poll(Clock::now() + std::chrono::seconds(1), sink);
            ASSERT_EQ(sink.Of("a.log").back(), line);
        }
    };
    const auto expectWatchedAgain = [&](const char* when) {
        SCOPED_TRACE(when);
        watches.full->store(false);
        EXPECT_TRUE(PollUntilTrue(*set, sink, [&] {
            const std::vector<SetSourceStatus> statuses = set->Statuses();
            return set->Notices().patterns[0].notWatchedReason.empty() &&
                   std::all_of(statuses.begin(), statuses.end(),
                               [](const SetSourceStatus& s) { return s.notWatchedReason.empty(); });
        }));
    };

    expectUsedUp("from the start", 2, true);
    appendAndPollOnce("unwatched");
    // A new file is found by the looks every scanInterval.
    WriteText(PathIn("logs/d.log"), "d 0\n");
    EXPECT_TRUE(PollUntilTrue(*set, sink, [&] { return Holds(sink.Of("d.log"), "d 0"); }));
    expectUsedUp("with the new file", 3, true);
    expectWatchedAgain("given back");
    // Watched: a line comes through the notification, a new file through the folder's.
    AppendText(PathIn("a.log"), "a watched\n");
    aLines.push_back("a watched");
    WriteText(PathIn("logs/e.log"), "e 0\n");
    EXPECT_TRUE(PollUntilTrue(*set, sink, [&] {
        return sink.Of("a.log").size() == aLines.size() && Holds(sink.Of("e.log"), "e 0");
    }));

    // Used up again, a rotation brings a file that cannot be watched.
    watches.full->store(true);
    ASSERT_EQ(rename(PathIn("a.log").c_str(), PathIn("a.log.1").c_str()), 0);
    WriteText(PathIn("a.log"), "a new 0\n");
    EXPECT_TRUE(
        PollUntilTrue(*set, sink, [&] { return !set->Statuses()[0].notWatchedReason.empty(); }));
    aLines.push_back("--- restart 2");
    aLines.push_back("a new 0");
    PollAll(*set, sink);
    expectUsedUp("at a rotation", 1, false);
    appendAndPollOnce("rotated");
    expectWatchedAgain("given back again");
    AppendText(PathIn("a.log"), "a last\n");
    aLines.push_back("a last");
    PollUntil(*set, sink, sink.entries.size() + 1);

    EXPECT_EQ(sink.Of("a.log"), aLines);
    EXPECT_EQ(sink.Of("c.log"), Entries{"c 0"});
    EXPECT_EQ(sink.Of("d.log"), (Entries{"--- new file " + PathIn("logs/d.log"), "d 0"}));
    EXPECT_EQ(sink.Of("e.log"), (Entries{"--- new file " + PathIn("logs/e.log"), "e 0"}));
}

// "Reload log" with a FIFO among files: the files are read again from their start, the stream
// goes on where it was, and no line comes twice.
TEST_F(SourceSetTest, AReloadReadsTheFilesAgainAndLetsAStreamGoOn) {
    const std::string fifo = PathIn("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteText(PathIn("a.log"), "2027-01-03T10:00:01Z a1\n2027-01-03T10:00:03Z a2\n");
    WriteText(PathIn("b.log"), "2027-01-03T10:00:02Z b1\n");
    auto set = MakeSet({{PathIn("a.log")}, {fifo, StartPosition::FileEnd}, {PathIn("b.log")}});
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const auto writeStream = [writer](const std::string& text) {
        ASSERT_EQ(write(writer, text.data(), text.size()), ssize_t(text.size()));
    };
    writeStream("s1\ns2\n");
    RecordingSetSink sink;
    PollUntil(*set, sink, 5);
    EXPECT_EQ(sink.Of("pipe"), (Entries{"s1", "s2"}));
    EXPECT_FALSE(set->OnlyStreams());
    // Written before the Reload and not read yet, then after it.
    writeStream("s3\n");
    set->Reload();
    writeStream("s4\n");
    RecordingSetSink again;
    PollUntil(*set, again, 5);
    EXPECT_EQ(again.Of("a.log"), (Entries{"2027-01-03T10:00:01Z a1", "2027-01-03T10:00:03Z a2"}));
    EXPECT_EQ(again.Of("b.log"), (Entries{"2027-01-03T10:00:02Z b1"}));
    EXPECT_EQ(again.Of("pipe"), (Entries{"s3", "s4"}));
    // The files' lines merged by time again, the stream's among them as they came.
    Entries files;
    for (const std::string& entry : again.entries)
        if (entry.rfind("pipe|", 0) != 0)
            files.push_back(entry);
    EXPECT_EQ(files, (Entries{"a.log|2027-01-03T10:00:01Z a1", "b.log|2027-01-03T10:00:02Z b1",
                              "a.log|2027-01-03T10:00:03Z a2"}));
    // Everything goes on after it: each source once.
    writeStream("s5\n");
    AppendText(PathIn("b.log"), "b2\n");
    PollUntil(*set, again, 7);
    EXPECT_EQ(again.Of("pipe").back(), "s5");
    EXPECT_EQ(again.Of("b.log").back(), "b2");
    for (const SetSourceStatus& status : set->Statuses())
        EXPECT_EQ(status.status.state, SourceState::Following) << status.source->Identity().path;
    close(writer);
}

} // namespace
