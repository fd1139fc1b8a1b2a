// The set of sources: real files and patterns in a temporary folder, polled as the window polls
// them, every line and divider recorded with its source's name.
#include "../numbered_lines.h"
#include "core/file_sources.h"
#include "core/source_set.h"

#include "source_test_support.h"
#include "temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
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

    FileSourceFactory m_factory;
};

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

    // Renamed to another name the pattern matches: the same file, not read again.
    ASSERT_EQ(rename(PathIn("b.log").c_str(), PathIn("c.log").c_str()), 0);
    PollAll(*set, sink);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PollAll(*set, sink);
    EXPECT_EQ(set->SourceCount(), 2u);
    EXPECT_EQ(sink.added, Entries{"b.log"});
    EXPECT_EQ(sink.entries.size(), 3u);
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

// Open descriptors of the process.
size_t OpenDescriptors() {
    size_t count = 0;
    DIR* folder = opendir("/proc/self/fd");
    while (readdir(folder) != nullptr)
        ++count;
    closedir(folder);
    return count - 3; // ".", ".." and the folder's own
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
    // Room for the first source's watch (an inotify and two event descriptors) and file, and
    // a few files more.
    limit.rlim_cur = OpenDescriptors() + 8;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    auto set = MakeSet(names);
    RecordingSetSink sink;
    PollAll(*set, sink);
    const std::vector<SetSourceStatus> whenShort = set->Statuses();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(whenShort[0].notWatchedReason, "");
    EXPECT_EQ(whenShort[0].status.state, SourceState::Following);
    size_t notWatched = 0;
    size_t waiting = 0;
    for (const SetSourceStatus& status : whenShort) {
        if (!status.notWatchedReason.empty()) {
            ++notWatched;
            EXPECT_NE(status.notWatchedReason.find("used up"), std::string::npos)
                << status.notWatchedReason;
        }
        if (status.status.state == SourceState::Waiting) {
            ++waiting;
            EXPECT_EQ(status.status.reason, std::strerror(EMFILE));
        }
    }
    EXPECT_GE(notWatched, 3u);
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

} // namespace
