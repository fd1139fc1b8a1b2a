// Following a log file: real files in a temporary folder, polled by a LogFollower that hands its
// lines to a sink recording them.
#include "../numbered_lines.h"
#include "../time_scale.h"
#include "core/log_follower.h"

#include "temp_dir.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = LogFollower::Clock;
using Lines = std::vector<std::string>;

// What the follower told of a block it read, and how many lines had come before it.
struct BlockReport {
    PollResult soFar;
    size_t linesBefore;
};

// Keeps every line it is handed and every block report. A sink with a cost spends that long on
// each line, as a slow handleLine does, so that a backlog takes more than one poll.
class RecordingSink : public LineSink {
public:
    explicit RecordingSink(std::chrono::microseconds costPerLine = {}) : m_cost(costPerLine) {}

    void OnBlockRead(const PollResult& soFar) override { blocks.push_back({soFar, lines.size()}); }
    void OnRestart(const FileRestart& restart) override {
        restarts.push_back({restart, lines.size()});
    }

    void OnLine(std::string_view line) override {
        lines.emplace_back(line);
        if (m_cost.count() == 0)
            return;
        const Clock::time_point until = Clock::now() + m_cost;
        while (Clock::now() < until) {
        }
    }

    Lines lines;
    std::vector<BlockReport> blocks;
    // Each place the file started again, with the number of lines delivered before it.
    std::vector<std::pair<FileRestart, size_t>> restarts;

private:
    std::chrono::microseconds m_cost;
};

// Long enough for any poll of these tests to read everything there is.
constexpr auto kAmpleTime = std::chrono::seconds(60);
// A poll of the slow sink below delivers at most about a hundred lines: a backlog of 300 lines
// takes at least three polls.
constexpr auto kBriefPoll = std::chrono::milliseconds(50);
constexpr auto kSlowLine = std::chrono::microseconds(500);

PollResult PollFully(LogFollower& follower, LineSink& sink) {
    return follower.Poll(Clock::now() + kAmpleTime, sink);
}

PollResult PollBriefly(LogFollower& follower, LineSink& sink) {
    return follower.Poll(Clock::now() + kBriefPoll, sink);
}

// The lines of NumberedLines as a sink receives them, and then `more`.
Lines NumberedLineList(const std::string& prefix, int count, size_t width = 0,
                       const Lines& more = {}) {
    Lines lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(NumberedLine(prefix, i, width));
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// What one poll of PollUntilCaughtUp did, and how many lines the sink held after it.
struct PollRecord {
    PollResult result;
    size_t linesAfter;
};

// Polls briefly until a poll catches up; `afterPoll` runs after each poll that did not, with its
// number (from 1) and result. Gives every poll's record.
std::vector<PollRecord>
PollUntilCaughtUp(LogFollower& follower, RecordingSink& sink,
                  const std::function<void(int, const PollResult&)>& afterPoll = nullptr) {
    std::vector<PollRecord> records;
    for (int poll = 1; poll <= 100; ++poll) {
        const PollResult result = PollBriefly(follower, sink);
        records.push_back({result, sink.lines.size()});
        if (result.caughtUp)
            return records;
        if (afterPoll)
            afterPoll(poll, result);
    }
    ADD_FAILURE() << "still reading after 100 polls";
    return records;
}

class LogFollowerTest : public TempDirTest {
protected:
    std::string LogPath() const { return PathIn("app.log"); }

    void WriteLog(const std::string& bytes) { Write(LogPath(), bytes, "wb"); }
    void AppendLog(const std::string& bytes) { Write(LogPath(), bytes, "ab"); }

    // Starts following a log holding `logText`, as the window starts: the open and a first poll,
    // which goes to the end of the file and ends the load.
    void Follow(const std::string& logText = "") {
        WriteLog(logText);
        m_follower = std::make_unique<LogFollower>(LogPath(), StartPosition::FileEnd);
        ASSERT_TRUE(m_follower->Start());
        ASSERT_TRUE(PollFully(*m_follower, m_sink).caughtUp);
        ASSERT_EQ(m_sink.lines, Lines{});
        ASSERT_FALSE(m_follower->IsLoading());
    }
    PollResult AppendAndPoll(const std::string& bytes) {
        AppendLog(bytes);
        return PollFully(*m_follower, m_sink);
    }
    void ReloadAndStart() {
        m_follower->Reload();
        ASSERT_TRUE(m_follower->Start());
    }
    // The two ways a load of what the file holds begins.
    enum class LoadStart { FirstOpenAtFileStart, Reload };
    static const char* Name(LoadStart start) {
        return start == LoadStart::Reload ? "a reload" : "a first open at the file's start";
    }
    // A follower of the log, started on a load of the whole file.
    std::unique_ptr<LogFollower> StartLoad(LoadStart start,
                                           size_t blockSize = LogFollower::kBlockSize) {
        auto follower = std::make_unique<LogFollower>(
            LogPath(),
            start == LoadStart::Reload ? StartPosition::FileEnd : StartPosition::FileStart,
            LogFollower::kReadAheadBytes, blockSize);
        EXPECT_TRUE(follower->Start());
        if (start == LoadStart::Reload) {
            follower->Reload();
            EXPECT_TRUE(follower->Start());
        }
        EXPECT_TRUE(follower->IsLoading());
        return follower;
    }

    std::unique_ptr<LogFollower> m_follower;
    RecordingSink m_sink;

private:
    static void Write(const std::string& path, const std::string& bytes, const char* mode) {
        FILE* file = std::fopen(path.c_str(), mode);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
};

TEST_F(LogFollowerTest, FirstOpenGoesToTheEndOfTheFile) {
    WriteLog("there before the start\n");
    LogFollower follower(LogPath(), StartPosition::FileEnd);
    EXPECT_EQ(follower.Path(), LogPath());
    EXPECT_FALSE(follower.IsOpen());
    EXPECT_TRUE(follower.IsLoading());
    EXPECT_EQ(follower.BlockCounter(), 0u);
    EXPECT_EQ(follower.LastFileSize(), -1);

    ASSERT_TRUE(follower.Start());
    EXPECT_TRUE(follower.IsOpen());
    RecordingSink sink;
    const PollResult load = PollFully(follower, sink);
    EXPECT_TRUE(load.loading);
    EXPECT_TRUE(load.caughtUp);
    EXPECT_FALSE(load.reset);
    // The one read of the load found nothing: the file was opened at its end.
    EXPECT_TRUE(load.readAttempted);
    EXPECT_EQ(load.blocksRead, 1u);
    EXPECT_EQ(load.lastBlockBytes, 0u);
    EXPECT_TRUE(load.lastBlockWasShort);
    EXPECT_EQ(follower.BlockCounter(), 1u);
    EXPECT_EQ(follower.LastFileSize(), 23);
    EXPECT_FALSE(follower.IsLoading());
    EXPECT_EQ(sink.lines, Lines{});

    const PollResult quiet = PollFully(follower, sink);
    EXPECT_FALSE(quiet.loading);
    EXPECT_EQ(quiet.lastBlockBytes, 0u);

    AppendLog("after the start\n");
    const PollResult appended = PollFully(follower, sink);
    EXPECT_FALSE(appended.loading);
    EXPECT_EQ(appended.blocksRead, 1u);
    EXPECT_EQ(appended.lastBlockBytes, 16u);
    EXPECT_EQ(sink.lines, Lines{"after the start"});
    EXPECT_EQ(follower.BlockCounter(), 1u) << "blocks are counted only while loading";
}

TEST_F(LogFollowerTest, FirstOpenAtTheFileStartReadsTheFileWholeAsALoadThenFollows) {
    WriteLog("there before the start\nand a partial li");
    LogFollower follower(LogPath(), StartPosition::FileStart);
    EXPECT_TRUE(follower.IsLoading());
    ASSERT_TRUE(follower.Start());
    RecordingSink sink;
    const PollResult load = PollFully(follower, sink);
    EXPECT_TRUE(load.loading);
    EXPECT_TRUE(load.caughtUp);
    EXPECT_FALSE(load.reset) << "the first open is no restart";
    EXPECT_EQ(load.lastBlockBytes, 39u);
    EXPECT_EQ(follower.BlockCounter(), 1u);
    EXPECT_FALSE(follower.IsLoading());
    EXPECT_EQ(sink.lines, Lines{"there before the start"});
    EXPECT_TRUE(sink.restarts.empty());

    AppendLog("ne\nafter the start\n");
    const PollResult appended = PollFully(follower, sink);
    EXPECT_FALSE(appended.loading);
    EXPECT_EQ(sink.lines,
              (Lines{"there before the start", "and a partial line", "after the start"}));
}

TEST_F(LogFollowerTest, ALineCutBetweenPollsIsDeliveredWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> appends; // each followed by a poll
        Lines lines;
    } cases[] = {
        {"a partial line waits for its line feed", {"x", "", "y\n"}, {"xy"}},
        {"a character split between two polls", {"\xe2\x82", "\xac\n"}, {"\xe2\x82\xac"}},
        {"CR LF split between two polls", {"a\r", "\nb\r\n"}, {"a", "b"}},
        {"two lines and a start in one poll", {"one\ntwo\nth", "ree\n"}, {"one", "two", "three"}},
    };
    Follow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.lines.clear();
        for (size_t i = 0; i < c.appends.size(); ++i) {
            AppendAndPoll(c.appends[i]);
            if (i + 1 < c.appends.size()) {
                EXPECT_LT(m_sink.lines.size(), c.lines.size()) << "a line came before its end";
            }
        }
        EXPECT_EQ(m_sink.lines, c.lines);
    }
}

TEST_F(LogFollowerTest, BacklogIsReadInFullBlocksWithinOnePoll) {
    // 10000 lines of 120 bytes: 1,200,000 bytes, with lines across the block boundaries.
    std::string backlog;
    Lines expected;
    for (int i = 0; i < 10000; ++i) {
        char line[121];
        std::snprintf(line, sizeof line, "%05d %0113d\n", i, i);
        backlog += line;
        expected.emplace_back(line, 119);
    }
    ASSERT_EQ(backlog.size(), 1200000u);
    Follow();
    m_sink.blocks.clear();
    const PollResult result = AppendAndPoll(backlog);
    EXPECT_TRUE(result.caughtUp);
    EXPECT_EQ(result.blocksRead, 3u);
    EXPECT_EQ(result.lastBlockBytes, 200000u);
    EXPECT_TRUE(result.lastBlockWasShort);
    EXPECT_EQ(m_sink.lines.size(), 10000u);
    EXPECT_TRUE(m_sink.lines == expected);

    // The whole backlog is read ahead, each block told of as it is read, before any of its lines
    // is delivered.
    struct Block {
        unsigned blocksRead;
        size_t bytes;
        bool isShort;
        size_t linesBefore;
    } blocks[] = {{1, 500000, false, 0}, {2, 500000, false, 0}, {3, 200000, true, 0}};
    ASSERT_EQ(m_sink.blocks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("block " + std::to_string(i + 1));
        const BlockReport& report = m_sink.blocks[i];
        EXPECT_FALSE(report.soFar.loading);
        EXPECT_FALSE(report.soFar.reset);
        EXPECT_TRUE(report.soFar.readAttempted);
        EXPECT_EQ(report.soFar.blocksRead, blocks[i].blocksRead);
        EXPECT_EQ(report.soFar.lastBlockBytes, blocks[i].bytes);
        EXPECT_EQ(report.soFar.lastBlockWasShort, blocks[i].isShort);
        EXPECT_EQ(report.linesBefore, blocks[i].linesBefore);
    }
}

// The blocks a load kept for later reads are given back at its end; reading goes on as before.
TEST_F(LogFollowerTest, BlocksKeptForLaterReadsAreGivenBackAndReadingGoesOn) {
    const auto backlog = [](int first) {
        std::string text;
        for (int i = first; i < first + 10000; ++i)
            text += "line " + std::to_string(i) + std::string(100, '.') + "\n";
        return text;
    };
    Follow();
    AppendAndPoll(backlog(0));
    EXPECT_GT(m_follower->KeptBlockCount(), 0u);
    m_follower->ReleaseKeptBlocks();
    EXPECT_EQ(m_follower->KeptBlockCount(), 0u);
    const PollResult result = AppendAndPoll(backlog(10000));
    EXPECT_TRUE(result.caughtUp);
    ASSERT_EQ(m_sink.lines.size(), 20000u);
    for (int i : {0, 9999, 10000, 19999})
        EXPECT_EQ(m_sink.lines[size_t(i)], "line " + std::to_string(i) + std::string(100, '.'));
}

TEST_F(LogFollowerTest, TruncatedFileIsReadAgainFromItsStart) {
    struct Case {
        const char* name;
        const char* beforeTruncation;
        const char* afterTruncation;
        Lines atTruncation;
        Lines lines;
    } cases[] = {
        {"to nothing", "one\ntwo\n", "z\n", {}, {"z"}},
        // The old content's partial line is delivered as it was at the truncation, never joined
        // to the new content's first line.
        {"keeping a partial line", "one\npar", "tial\n", {"par"}, {"tial"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.lines.clear();
        m_sink.restarts.clear();
        Follow();
        EXPECT_FALSE(AppendAndPoll(c.beforeTruncation).reset);
        m_sink.lines.clear();
        WriteLog("");
        const PollResult truncated = PollFully(*m_follower, m_sink);
        EXPECT_TRUE(truncated.reset);
        EXPECT_TRUE(m_follower->IsOpen());
        EXPECT_EQ(m_follower->LastFileSize(), 0);
        EXPECT_EQ(m_sink.lines, c.atTruncation);
        ASSERT_EQ(m_sink.restarts.size(), 1u);
        EXPECT_EQ(m_sink.restarts[0].first.why, FileRestart::Why::Truncated);
        EXPECT_EQ(m_sink.restarts[0].first.lostBytes, 0u) << "everything was read";
        EXPECT_EQ(m_sink.restarts[0].second, c.atTruncation.size());
        m_sink.lines.clear();
        EXPECT_FALSE(AppendAndPoll(c.afterTruncation).reset);
        EXPECT_EQ(m_sink.lines, c.lines);
    }
}

TEST_F(LogFollowerTest, RotationByRenameLosesNoLine) {
    struct Case {
        const char* name;
        std::string newFile;
        Lines lines;
    } cases[] = {
        {"new file smaller", "new 1\n", {"old 1", "old 2", "old 3", "new 1"}},
        // No smaller size gives this one away; only that the path names another file.
        {"new file already larger",
         "new 1 " + std::string(100, 'n') + "\nnew 2\n",
         {"old 1", "old 2", "old 3", "new 1 " + std::string(100, 'n'), "new 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.lines.clear();
        Follow();
        AppendAndPoll("old 1\n");
        // Written after the last poll, before and after the rename, through the writer's
        // own descriptor of the old file.
        FILE* writer = std::fopen(LogPath().c_str(), "a");
        ASSERT_NE(writer, nullptr);
        std::fputs("old 2\n", writer);
        std::fflush(writer);
        ASSERT_EQ(std::rename(LogPath().c_str(), PathIn("app.log.1").c_str()), 0);
        std::fputs("old 3\n", writer);
        std::fclose(writer);
        WriteLog(c.newFile);
        m_sink.blocks.clear();
        m_sink.restarts.clear();
        const PollResult rotated = PollFully(*m_follower, m_sink);
        EXPECT_TRUE(rotated.reset);
        EXPECT_EQ(m_sink.lines, c.lines);
        // The rest of the old file is read before the reset, the new file after it.
        ASSERT_EQ(m_sink.blocks.size(), 2u);
        EXPECT_FALSE(m_sink.blocks[0].soFar.reset);
        EXPECT_EQ(m_sink.blocks[0].soFar.lastBlockBytes, 12u);
        EXPECT_TRUE(m_sink.blocks[1].soFar.reset);
        EXPECT_EQ(m_sink.blocks[1].soFar.lastBlockBytes, c.newFile.size());
        // The switch is told of between the old file's last line and the new file's first.
        ASSERT_EQ(m_sink.restarts.size(), 1u);
        EXPECT_EQ(m_sink.restarts[0].first.why, FileRestart::Why::Replaced);
        EXPECT_EQ(m_sink.restarts[0].second, 3u);
        // Following goes on in the new file.
        m_sink.lines.clear();
        EXPECT_FALSE(AppendAndPoll("new 3\n").reset);
        EXPECT_EQ(m_sink.lines, Lines{"new 3"});
        ASSERT_EQ(std::remove(PathIn("app.log.1").c_str()), 0);
    }
}

// Each fate of the followed file is told as what it is, at its place among the lines: a file
// deleted (read to its end, then waited for without a word per poll) and one that comes back, a
// file renamed away (nothing is told until a new file takes its name), a file renamed over it,
// a truncation, a rewrite.
TEST_F(LogFollowerTest, EachFateOfTheFileIsToldApart) {
    using Why = FileRestart::Why;
    struct Step {
        std::function<void()> change;
        std::vector<Why> whys; // every restart told so far
        Lines lines;           // every line so far
        bool open;
    };
    // The last lines, one of them partial, are written just before the file is deleted.
    const auto writeAndRemove = [this] {
        AppendLog("old 2\nold 3");
        ASSERT_EQ(unlink(LogPath().c_str()), 0);
    };
    const auto moveAway = [this] {
        ASSERT_EQ(std::rename(LogPath().c_str(), PathIn("app.log.1").c_str()), 0);
    };
    const auto write = [this](const std::string& bytes) {
        return [this, bytes] { WriteLog(bytes); };
    };
    const auto nothing = [] {};
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"deleted, then back",
         {{writeAndRemove, {Why::Deleted}, {"old 1", "old 2", "old 3"}, false},
          {nothing, {Why::Deleted}, {"old 1", "old 2", "old 3"}, false},
          {write("new 1\n"),
           {Why::Deleted, Why::Reopened},
           {"old 1", "old 2", "old 3", "new 1"},
           true}}},
        {"renamed away, then a new file",
         {{moveAway, {}, {"old 1"}, true},
          {write("new 1\n"), {Why::Replaced}, {"old 1", "new 1"}, true}}},
        {"another file renamed over it",
         {{[this] {
               FILE* next = std::fopen(PathIn("next").c_str(), "wb");
               ASSERT_NE(next, nullptr);
               std::fputs("new 1\n", next);
               std::fclose(next);
               ASSERT_EQ(std::rename(PathIn("next").c_str(), LogPath().c_str()), 0);
           },
           {Why::Replaced},
           {"old 1", "new 1"},
           true}}},
        {"truncated", {{write("z\n"), {Why::Truncated}, {"old 1", "z"}, true}}},
        {"emptied and written again as long",
         {{write("new 1\n"), {Why::Rewritten}, {"old 1", "new 1"}, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.lines.clear();
        m_sink.restarts.clear();
        Follow();
        AppendAndPoll("old 1\n");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = c.steps[i];
            step.change();
            const PollResult poll = PollFully(*m_follower, m_sink);
            EXPECT_EQ(poll.openError, 0) << "a deleted file's path is expected to be missing";
            std::vector<Why> whys;
            for (const auto& restart : m_sink.restarts)
                whys.push_back(restart.first.why);
            EXPECT_EQ(whys, step.whys);
            EXPECT_EQ(m_sink.lines, step.lines);
            EXPECT_EQ(m_follower->IsOpen(), step.open);
            if (!step.open) {
                EXPECT_EQ(m_follower->LastError(), ENOENT);
            }
        }
        // Following goes on in whatever the path names now.
        EXPECT_EQ(AppendAndPoll("last\n").openError, 0);
        EXPECT_EQ(m_sink.lines.back(), "last");
        unlink(PathIn("app.log.1").c_str());
    }
}

TEST_F(LogFollowerTest, GrowingPastTwoGibibytesIsNoTruncation) {
    // A line, then a hole up to just below 2 GiB: sparse, so it costs no disk.
    constexpr off_t kBelowTwoGibibytes = (off_t(1) << 31) - 10;
    WriteLog("first line\n");
    ASSERT_EQ(truncate(LogPath().c_str(), kBelowTwoGibibytes), 0);
    LogFollower follower(LogPath(), StartPosition::FileEnd);
    ASSERT_TRUE(follower.Start());
    RecordingSink sink;
    PollFully(follower, sink);
    PollFully(follower, sink);
    ASSERT_EQ(follower.LastFileSize(), kBelowTwoGibibytes);

    AppendLog("past two gibibytes\n");
    const PollResult grown = PollFully(follower, sink);
    EXPECT_EQ(follower.LastFileSize(), kBelowTwoGibibytes + 19);
    EXPECT_FALSE(grown.reset);
    // Taken for truncated, the file would be read again from "first line".
    EXPECT_EQ(sink.lines, Lines{"past two gibibytes"});
}

// Makes a file that this process may read but cannot open for writing: read-only by its mode,
// or for root, which writes whatever the mode says, append-only. Undone on destruction.
class UnwritableFile {
public:
    explicit UnwritableFile(const std::string& path) : m_path(path) {
        if (geteuid() == 0)
            m_appendOnly = SetAppendOnly(true);
        else
            chmod(path.c_str(), 0444);
    }
    ~UnwritableFile() {
        if (m_appendOnly)
            SetAppendOnly(false);
        chmod(m_path.c_str(), 0644);
    }
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    bool OpensForWriting() const {
        const int descriptor = open(m_path.c_str(), O_RDWR);
        if (descriptor >= 0)
            close(descriptor);
        return descriptor >= 0;
    }
    // Lets the test's own writer append: an append-only file takes appends as it is.
    void AllowAppending() {
        if (!m_appendOnly)
            chmod(m_path.c_str(), 0644);
    }

private:
    bool SetAppendOnly(bool on) {
        const int descriptor = open(m_path.c_str(), O_RDONLY);
        int flags = 0;
        bool done = descriptor >= 0 && ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = done && ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        if (descriptor >= 0)
            close(descriptor);
        return done;
    }

    std::string m_path;
    bool m_appendOnly = false;
};

TEST_F(LogFollowerTest, LogThatMayNotBeWrittenIsFollowed) {
    WriteLog("");
    UnwritableFile unwritable(LogPath());
    if (unwritable.OpensForWriting())
        GTEST_SKIP() << "this file system lets the test open the file for writing anyway";
    LogFollower follower(LogPath(), StartPosition::FileEnd);
    ASSERT_TRUE(follower.Start());
    EXPECT_TRUE(follower.IsOpen());
    RecordingSink sink;
    PollFully(follower, sink);
    unwritable.AllowAppending();
    AppendLog("readable\n");
    PollFully(follower, sink);
    EXPECT_EQ(sink.lines, Lines{"readable"});
}

TEST_F(LogFollowerTest, FileThatCannotBeOpenedIsOpenedByALaterPollFromItsStart) {
    LogFollower follower(LogPath(), StartPosition::FileEnd);
    EXPECT_FALSE(follower.Start());
    EXPECT_EQ(follower.LastError(), ENOENT);
    EXPECT_FALSE(follower.IsOpen());
    RecordingSink sink;
    const PollResult missing = PollFully(follower, sink);
    EXPECT_TRUE(missing.loading);
    EXPECT_TRUE(missing.caughtUp) << "there is nothing to wait for";
    EXPECT_EQ(missing.blocksRead, 0u);
    EXPECT_FALSE(missing.reset);
    EXPECT_EQ(missing.openError, ENOENT) << "every poll tries again and says why it failed";
    EXPECT_FALSE(follower.IsLoading());

    // Once the file is there, the next poll opens it and reads it from its start: all of it was
    // written after the start.
    WriteLog("first line\n");
    const PollResult opened = PollFully(follower, sink);
    EXPECT_EQ(opened.openError, 0);
    EXPECT_TRUE(follower.IsOpen());
    EXPECT_EQ(sink.lines, Lines{"first line"});
    ASSERT_EQ(sink.restarts.size(), 1u);
    EXPECT_EQ(sink.restarts[0].first.why, FileRestart::Why::Reopened);
    AppendLog("second line\n");
    PollFully(follower, sink);
    EXPECT_EQ(sink.lines, (Lines{"first line", "second line"}));
}

TEST_F(LogFollowerTest, ANewFileThatCannotBeOpenedYetIsFollowedOnceItCan) {
    // A rotation whose new file cannot be opened for a moment: the old file is read on, and every
    // poll tries the new one again, saying why it failed.
    struct Case {
        const char* name;
        int error;
        std::function<void()> block;
        std::function<void()> unblock;
    } cases[] = {
        {"not readable yet", EACCES,
         [&] {
             WriteLog("new 1\n");
             ASSERT_EQ(chmod(LogPath().c_str(), 0), 0);
         },
         [&] { ASSERT_EQ(chmod(LogPath().c_str(), 0644), 0); }},
        {"a folder for now", EISDIR, [&] { ASSERT_EQ(mkdir(LogPath().c_str(), 0755), 0); },
         [&] {
             ASSERT_EQ(rmdir(LogPath().c_str()), 0);
             WriteLog("new 1\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error == EACCES && geteuid() == 0) {
            std::puts("skipped \"not readable yet\": root opens files whatever their permissions");
            continue;
        }
        WriteLog("");
        LogFollower follower(LogPath(), StartPosition::FileEnd);
        ASSERT_TRUE(follower.Start());
        RecordingSink sink;
        AppendLog("old 1\n");
        PollFully(follower, sink);
        ASSERT_EQ(std::rename(LogPath().c_str(), PathIn("app.log.1").c_str()), 0);
        c.block();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(PollFully(follower, sink).openError, c.error);
        EXPECT_TRUE(follower.IsOpen()) << "the old file stays open";
        c.unblock();
        EXPECT_TRUE(PollFully(follower, sink).reset);
        EXPECT_EQ(sink.lines, (Lines{"old 1", "new 1"}));
        ASSERT_EQ(std::remove(PathIn("app.log.1").c_str()), 0);
    }
}

TEST_F(LogFollowerTest, ReloadAfterAFailedStartOpensWhereTheFirstOpenWouldHave) {
    struct Case {
        StartPosition start;
        Lines lines;
    } cases[] = {
        // The first open that succeeded skips what the file held.
        {StartPosition::FileEnd, {"appended"}},
        {StartPosition::FileStart, {"written before the file was found", "appended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start == StartPosition::FileEnd ? "at the end" : "at the start");
        // Missing when the follower starts (the case before made it).
        std::remove(LogPath().c_str());
        m_sink.lines.clear();
        m_follower = std::make_unique<LogFollower>(LogPath(), c.start);
        ASSERT_FALSE(m_follower->Start());
        WriteLog("written before the file was found\n");
        ReloadAndStart();
        EXPECT_TRUE(m_follower->IsOpen());
        EXPECT_TRUE(PollFully(*m_follower, m_sink).loading);
        AppendAndPoll("appended\n");
        EXPECT_EQ(m_sink.lines, c.lines);
    }
}

TEST_F(LogFollowerTest, ReloadReadsTheFileFromItsStartAndDropsThePartialLine) {
    Follow("one\ntwo\n");
    AppendAndPoll("three\npar");
    ASSERT_EQ(m_sink.lines, Lines{"three"});

    m_follower->Reload();
    EXPECT_FALSE(m_follower->IsOpen());
    EXPECT_TRUE(m_follower->IsLoading());
    ASSERT_TRUE(m_follower->Start());
    m_sink.lines.clear();
    const PollResult reloaded = PollFully(*m_follower, m_sink);
    EXPECT_TRUE(reloaded.loading);
    EXPECT_FALSE(reloaded.reset);
    EXPECT_FALSE(m_follower->IsLoading());
    // The partial "par" read before is dropped and read again whole with its line feed.
    EXPECT_EQ(m_sink.lines, (Lines{"one", "two", "three"}));

    AppendAndPoll("tial\n");
    EXPECT_EQ(m_sink.lines, (Lines{"one", "two", "three", "partial"}));
}

TEST_F(LogFollowerTest, TwoReloadsInARowReadTheFileOnce) {
    Follow("a\nb\n");
    m_follower->Reload();
    ReloadAndStart();
    PollFully(*m_follower, m_sink);
    PollFully(*m_follower, m_sink);
    EXPECT_EQ(m_sink.lines, (Lines{"a", "b"}));
}

TEST_F(LogFollowerTest, ReloadAfterStopReadsTheWholeFile) {
    Follow("a\n");
    AppendAndPoll("b\n");
    m_follower->Stop();
    m_sink.lines.clear();
    ReloadAndStart();
    PollFully(*m_follower, m_sink);
    EXPECT_EQ(m_sink.lines, (Lines{"a", "b"}));
    AppendAndPoll("c\n");
    EXPECT_EQ(m_sink.lines, (Lines{"a", "b", "c"}));
}

TEST_F(LogFollowerTest, FollowingAnotherFileReadsItWholeAndLeavesTheFirstOne) {
    const std::string other = PathIn("other.log");
    std::FILE* file = std::fopen(other.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("x\ny\n", file);
    std::fclose(file);
    struct Case {
        const char* name;
        bool firstStartFails;
    } cases[] = {{"after following the first file", false},
                 {"after the first file could not be opened", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.lines.clear();
        if (c.firstStartFails) {
            std::remove(LogPath().c_str());
            m_follower = std::make_unique<LogFollower>(LogPath(), StartPosition::FileEnd);
            ASSERT_FALSE(m_follower->Start());
        } else {
            Follow("old\n");
            AppendAndPoll("partial line of the first file");
        }
        m_follower->Follow(other);
        EXPECT_EQ(m_follower->Path(), other);
        EXPECT_FALSE(m_follower->IsOpen());
        EXPECT_TRUE(m_follower->IsLoading());
        ASSERT_TRUE(m_follower->Start());
        EXPECT_TRUE(PollFully(*m_follower, m_sink).loading);
        // Also a file that is opened for the first time: the whole of it, as a reload reads.
        EXPECT_EQ(m_sink.lines, (Lines{"x", "y"}));
        AppendLog("\nwritten to the first file\n");
        AppendAndPoll("");
        EXPECT_EQ(m_sink.lines, (Lines{"x", "y"}));
    }
}

TEST_F(LogFollowerTest, StoppedFollowerReadsOnlyAfterTheFileShrinks) {
    Follow();
    m_follower->Stop();
    EXPECT_FALSE(m_follower->IsOpen());

    AppendAndPoll("ignored\n");
    PollFully(*m_follower, m_sink);
    EXPECT_EQ(m_sink.lines, Lines{});
    EXPECT_FALSE(m_follower->IsOpen());

    WriteLog("");
    EXPECT_TRUE(PollFully(*m_follower, m_sink).reset);
    EXPECT_TRUE(m_follower->IsOpen());
    AppendAndPoll("after truncation\n");
    EXPECT_EQ(m_sink.lines, Lines{"after truncation"});

    // A second stop closes the file again; a third changes nothing.
    m_follower->Stop();
    m_follower->Stop();
    EXPECT_FALSE(m_follower->IsOpen());
    AppendAndPoll("ignored too\n");
    EXPECT_EQ(m_sink.lines, Lines{"after truncation"});
}

TEST_F(LogFollowerTest, BlocksAreCountedWhileLoadingOverTheFollowersLife) {
    // The load of Follow reads once, at the end of the file.
    Follow("first\nstop here\nlast\n");
    const unsigned blocksBefore = m_follower->BlockCounter();
    EXPECT_EQ(blocksBefore, 1u);

    ReloadAndStart();
    m_sink.blocks.clear();
    const PollResult small = PollFully(*m_follower, m_sink);
    ASSERT_EQ(m_sink.blocks.size(), 1u);
    EXPECT_TRUE(m_sink.blocks[0].soFar.loading);
    EXPECT_EQ(m_sink.blocks[0].soFar.lastBlockBytes, 21u);
    EXPECT_EQ(m_sink.blocks[0].linesBefore, 0u) << "told of before its lines";
    EXPECT_TRUE(small.loading);
    EXPECT_EQ(small.blocksRead, 1u);
    EXPECT_EQ(small.lastBlockBytes, 21u);
    EXPECT_EQ(m_follower->BlockCounter(), blocksBefore + 1);

    const PollResult appended = AppendAndPoll(std::string(1199999, 'x') + "\n");
    EXPECT_FALSE(appended.loading);
    EXPECT_EQ(appended.blocksRead, 3u);
    EXPECT_EQ(m_follower->BlockCounter(), blocksBefore + 1) << "a read after the load is counted";

    // 1,200,021 bytes: two full blocks and a short one.
    ReloadAndStart();
    const PollResult large = PollFully(*m_follower, m_sink);
    EXPECT_TRUE(large.loading);
    EXPECT_EQ(large.blocksRead, 3u);
    EXPECT_EQ(large.lastBlockBytes, 200021u);
    EXPECT_EQ(m_follower->BlockCounter(), blocksBefore + 4);
}

TEST_F(LogFollowerTest, ABacklogTooLongForOnePollGoesOnInTheNextPollsInOrder) {
    Follow();
    RecordingSink slow(kSlowLine);
    AppendLog(NumberedLines("old ", 300));
    size_t seenBefore = 0;
    const auto polls =
        PollUntilCaughtUp(*m_follower, slow, [&](int poll, const PollResult& result) {
            SCOPED_TRACE("poll " + std::to_string(poll));
            EXPECT_FALSE(result.loading);
            EXPECT_GT(slow.lines.size(), seenBefore) << "the poll delivered nothing";
            EXPECT_LT(slow.lines.size(), 301u) << "not caught up with everything delivered";
            seenBefore = slow.lines.size();
            // What arrives meanwhile waits for the rest of the backlog.
            if (poll == 1)
                AppendLog("appended meanwhile\n");
        });
    EXPECT_GT(polls.size(), 2u);
    EXPECT_EQ(slow.lines, NumberedLineList("old ", 300, 0, {"appended meanwhile"}));
}

TEST_F(LogFollowerTest, ALongReloadStartsAfreshAndStaysLoadingUntilItsLastPoll) {
    Follow();
    RecordingSink slow(kSlowLine);
    AppendLog(NumberedLines("line ", 300));
    // A reload in the middle of a backlog reads the file again from its start, and only that.
    ASSERT_FALSE(PollBriefly(*m_follower, slow).caughtUp);
    ASSERT_LT(slow.lines.size(), 300u);
    slow.lines.clear();
    ReloadAndStart();
    const auto polls =
        PollUntilCaughtUp(*m_follower, slow, [&](int poll, const PollResult& result) {
            SCOPED_TRACE("after poll " + std::to_string(poll));
            EXPECT_TRUE(result.loading);
            EXPECT_TRUE(m_follower->IsLoading());
        });
    EXPECT_GT(polls.size(), 2u);
    EXPECT_TRUE(polls.back().result.loading) << "the last poll of the load is part of it";
    EXPECT_EQ(slow.lines, NumberedLineList("line ", 300));
    EXPECT_FALSE(m_follower->IsLoading());
}

TEST_F(LogFollowerTest, RotationDuringALongBacklogReadsTheOldFileToItsEndFirst) {
    // 600,000 bytes: when the file is renamed, the first poll has not delivered all of the first
    // block, and the second block is still unread in the old file.
    constexpr size_t kWidth = 1999;
    Follow();
    RecordingSink slow(kSlowLine);
    AppendLog(NumberedLines("old ", 300, kWidth));
    const auto polls = PollUntilCaughtUp(*m_follower, slow, [&](int poll, const PollResult&) {
        if (poll != 1)
            return;
        ASSERT_LT(slow.lines.size(), 250u);
        ASSERT_EQ(std::rename(LogPath().c_str(), PathIn("app.log.1").c_str()), 0);
        WriteLog("new 0\n");
    });
    EXPECT_GT(polls.size(), 2u);
    EXPECT_TRUE(slow.lines == NumberedLineList("old ", 300, kWidth, {"new 0"}));
    EXPECT_EQ(slow.lines.size(), 301u);
    int resets = 0;
    for (const PollRecord& poll : polls)
        resets += poll.result.reset;
    EXPECT_EQ(resets, 1);
    // The old file's lines all came before the switch to the new file.
    ASSERT_EQ(slow.restarts.size(), 1u);
    EXPECT_EQ(slow.restarts[0].first.why, FileRestart::Why::Replaced);
    EXPECT_EQ(slow.restarts[0].second, 300u) << "the new file was read before the old one";
    AppendLog("new 1\n");
    PollFully(*m_follower, slow);
    ASSERT_GE(slow.lines.size(), 2u);
    EXPECT_EQ(Lines(slow.lines.end() - 2, slow.lines.end()), (Lines{"new 0", "new 1"}));
}

TEST_F(LogFollowerTest, TruncationDuringABacklogLosesNothingThatWasReadAhead) {
    constexpr size_t kWidth = 1999;
    Follow();
    RecordingSink slow(kSlowLine);
    AppendLog(NumberedLines("old ", 300, kWidth));
    PollUntilCaughtUp(*m_follower, slow, [&](int poll, const PollResult&) {
        if (poll != 1)
            return;
        ASSERT_LT(slow.lines.size(), 250u) << "the backlog should outlast the first poll";
        // copytruncate: the file is emptied while most of it is still to be delivered.
        WriteLog("new 0\n");
    });
    EXPECT_EQ(slow.lines, NumberedLineList("old ", 300, kWidth, {"new 0"}));
    ASSERT_EQ(slow.restarts.size(), 1u);
    EXPECT_EQ(slow.restarts[0].first.why, FileRestart::Why::Truncated);
    EXPECT_EQ(slow.restarts[0].first.lostBytes, 0u);
    EXPECT_EQ(slow.restarts[0].second, 300u);
}

TEST_F(LogFollowerTest, TruncationBeyondTheReadAheadCountsWhatWasLost) {
    // 2,400,000 bytes of lines against a read-ahead of two blocks: the truncation comes while
    // 1,400,000 bytes were still unread in the file.
    constexpr size_t kWidth = 1199;
    constexpr size_t kReadAhead = 2 * LogFollower::kBlockSize;
    WriteLog(NumberedLines("old ", 2000, kWidth));
    LogFollower follower(LogPath(), StartPosition::FileEnd, kReadAhead);
    ASSERT_TRUE(follower.Start());
    follower.Reload();
    ASSERT_TRUE(follower.Start());
    // The file is emptied and written again as the first line is delivered: the read-ahead is
    // full then, and the rest of the file unread.
    class TruncatingSink : public RecordingSink {
    public:
        explicit TruncatingSink(std::function<void()> truncate) : m_truncate(std::move(truncate)) {}
        void OnLine(std::string_view line) override {
            if (lines.empty()) {
                EXPECT_EQ(blocks.size(), 2u) << "reading stops at the read-ahead's bound";
                m_truncate();
            }
            RecordingSink::OnLine(line);
        }

    private:
        std::function<void()> m_truncate;
    } slow([this] { WriteLog("new 0\n"); });
    PollUntilCaughtUp(follower, slow);
    ASSERT_EQ(slow.restarts.size(), 1u);
    EXPECT_EQ(slow.restarts[0].first.why, FileRestart::Why::Truncated);
    EXPECT_EQ(slow.restarts[0].first.lostBytes, 2400000u - kReadAhead);
    // What was read is delivered, the last line cut by the bound as it was, then the new file.
    const size_t whole = kReadAhead / (kWidth + 1);
    ASSERT_EQ(slow.lines.size(), whole + 2);
    EXPECT_TRUE(Lines(slow.lines.begin(), slow.lines.begin() + long(whole)) ==
                NumberedLineList("old ", int(whole), kWidth));
    EXPECT_EQ(
        slow.lines[whole],
        NumberedLine("old ", int(whole), kWidth).substr(0, kReadAhead - whole * (kWidth + 1)));
    EXPECT_EQ(slow.lines.back(), "new 0");
}

// A load reads only a little ahead of its delivery: the memory of a whole read-ahead on top of
// the rows of the reload before gained it nothing. Following reads as far ahead as the bound.
TEST_F(LogFollowerTest, ALoadReadsLessFarAheadThanFollowing) {
    constexpr size_t kWidth = 1999;
    constexpr int kLines = 10000; // 20,000,000 bytes: more than a load's share, less than the bound
    // How many blocks had been read when a poll delivered its first line.
    class FirstLineSink : public RecordingSink {
    public:
        void OnLine(std::string_view line) override {
            if (blocksAtFirstLine < 0)
                blocksAtFirstLine = int(blocks.size());
            RecordingSink::OnLine(line);
        }
        int blocksAtFirstLine = -1;
    };
    // With the usual blocks, and with the small blocks of one of many files loaded at once,
    // which a load reads only a few of ahead.
    struct Case {
        size_t blockSize;
        int loadBlocksAhead;
    };
    for (const Case c : {Case{LogFollower::kBlockSize,
                              int(LogFollower::kLoadReadAheadBytes / LogFollower::kBlockSize)},
                         Case{size_t(64) << 10, int(LogFollower::kLoadBlocksAhead)}}) {
        for (const LoadStart start : {LoadStart::Reload, LoadStart::FirstOpenAtFileStart}) {
            SCOPED_TRACE(std::string(Name(start)) + ", blocks of " + std::to_string(c.blockSize));
            WriteLog(NumberedLines("old ", kLines, kWidth));
            const std::unique_ptr<LogFollower> follower = StartLoad(start, c.blockSize);
            FirstLineSink sink;
            // Polls with time enough for every read they start: only the bounds cut the reading
            // short, however slowly this runs (under a sanitizer).
            ASSERT_TRUE(PollFully(*follower, sink).caughtUp);
            EXPECT_EQ(sink.blocksAtFirstLine, c.loadBlocksAhead);
            ASSERT_EQ(sink.lines.size(), size_t(kLines));
            ASSERT_FALSE(follower->IsLoading());

            AppendLog(NumberedLines("new ", kLines, kWidth));
            sink = FirstLineSink();
            ASSERT_TRUE(PollFully(*follower, sink).caughtUp);
            // Every block of the new lines, the last one short.
            EXPECT_EQ(sink.blocksAtFirstLine,
                      int((kLines * (kWidth + 1) + c.blockSize - 1) / c.blockSize));
            EXPECT_EQ(sink.lines.size(), size_t(kLines));
        }
    }
}

TEST_F(LogFollowerTest, AFileEmptiedAndWrittenAgainBetweenPollsIsReadFromItsStart) {
    struct Case {
        const char* name;
        const char* rewritten;
        Lines lines;
    } cases[] = {
        {"to the same size", "new 1\nnew 2\n", {"new 1", "new 2"}},
        {"past its old size", "new 1\nnew 2\nnew 3\n", {"new 1", "new 2", "new 3"}},
        {"with a partial line", "new 1\nnew 2\nnew", {"new 1", "new 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.lines.clear();
        m_sink.restarts.clear();
        Follow();
        AppendAndPoll("old 1\nold 2\n");
        // copytruncate and a busy writer between two polls: no smaller size gives it away.
        WriteLog(c.rewritten);
        EXPECT_TRUE(PollFully(*m_follower, m_sink).reset);
        Lines expected{"old 1", "old 2"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(m_sink.lines, expected);
        ASSERT_EQ(m_sink.restarts.size(), 1u);
        EXPECT_EQ(m_sink.restarts[0].first.why, FileRestart::Why::Rewritten);
        EXPECT_EQ(m_sink.restarts[0].second, 2u);
        // A file that only grew is no rewrite.
        EXPECT_FALSE(AppendAndPoll("\nlater\n").reset);
        EXPECT_EQ(m_sink.restarts.size(), 1u);
    }
}

TEST_F(LogFollowerTest, StopInTheMiddleOfALoadDeliversNothingMore) {
    WriteLog(NumberedLines("line ", 300, 1999));
    for (const LoadStart start : {LoadStart::Reload, LoadStart::FirstOpenAtFileStart}) {
        SCOPED_TRACE(Name(start));
        m_follower = StartLoad(start);
        RecordingSink slow(kSlowLine);
        ASSERT_FALSE(PollBriefly(*m_follower, slow).caughtUp);
        const size_t delivered = slow.lines.size();
        ASSERT_GT(delivered, 0u);
        m_follower->Stop();
        EXPECT_FALSE(m_follower->IsLoading());
        EXPECT_EQ(m_follower->BufferedBytes(), 0u) << "what was read ahead is dropped";
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(PollBriefly(*m_follower, slow).caughtUp);
        EXPECT_EQ(slow.lines.size(), delivered);
        // Reload after Stop reads the file whole again.
        m_sink.lines.clear();
        ReloadAndStart();
        PollUntilCaughtUp(*m_follower, m_sink);
        EXPECT_EQ(m_sink.lines.size(), 300u);
    }
}

// Stops or reloads its follower from inside a line's delivery, as a command run from the event
// loop of a box the script opened does.
class InterruptingSink : public RecordingSink {
public:
    InterruptingSink(LogFollower& follower, bool reload) : m_follower(follower), m_reload(reload) {}
    void OnLine(std::string_view line) override {
        RecordingSink::OnLine(line);
        if (lines.size() == 2)
            m_reload ? m_follower.Reload() : m_follower.Stop();
    }

private:
    LogFollower& m_follower;
    bool m_reload;
};

TEST_F(LogFollowerTest, StopOrReloadDuringALineEndsThePollAfterThatLine) {
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "reload" : "stop");
        Follow();
        InterruptingSink sink(*m_follower, reload);
        const PollResult poll = [&] {
            AppendLog("one\ntwo\nthree\nfour\n");
            return PollFully(*m_follower, sink);
        }();
        EXPECT_EQ(sink.lines, (Lines{"one", "two"}));
        EXPECT_FALSE(poll.caughtUp && reload) << "a reload is not caught up";
        EXPECT_EQ(m_follower->BufferedBytes(), 0u);
        EXPECT_EQ(m_follower->IsLoading(), reload);
        if (reload) {
            ASSERT_TRUE(m_follower->Start());
            PollFully(*m_follower, sink);
            EXPECT_EQ(sink.lines, (Lines{"one", "two", "one", "two", "three", "four"}));
        } else {
            PollFully(*m_follower, sink);
            EXPECT_EQ(sink.lines.size(), 2u);
        }
    }
}

TEST_F(LogFollowerTest, SomethingThatCannotBeFollowedIsRefusedWithItsReason) {
    LogFollower folder(PathIn("."), StartPosition::FileEnd);
    EXPECT_FALSE(folder.Start());
    EXPECT_EQ(folder.LastError(), EISDIR);
    EXPECT_FALSE(folder.IsOpen());
    LogFollower missing(PathIn("missing.log"), StartPosition::FileEnd);
    EXPECT_FALSE(missing.Start());
    EXPECT_EQ(missing.LastError(), ENOENT);
}

TEST_F(LogFollowerTest, AFifoIsFollowedAsAStreamWithoutEverWaiting) {
    const std::string fifo = PathIn("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    LogFollower follower(fifo, StartPosition::FileEnd);
    // No writer yet: the open does not wait for one, and neither do polls.
    ASSERT_TRUE(follower.Start());
    EXPECT_TRUE(follower.IsStream());
    RecordingSink sink;
    const auto start = Clock::now();
    EXPECT_TRUE(PollFully(follower, sink).caughtUp);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2 * kTimeScale));
    EXPECT_EQ(sink.lines, Lines{});

    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string bytes = "first\nsecond\npart";
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    PollResult poll = PollFully(follower, sink);
    EXPECT_FALSE(poll.endOfStream);
    EXPECT_EQ(sink.lines, (Lines{"first", "second"}));
    ASSERT_EQ(write(writer, "ial\n", 4), 4);
    close(writer);
    poll = PollFully(follower, sink);
    EXPECT_EQ(sink.lines, (Lines{"first", "second", "partial"}));
    EXPECT_TRUE(poll.endOfStream || PollFully(follower, sink).endOfStream)
        << "the writer's close is told";
    EXPECT_FALSE(PollFully(follower, sink).endOfStream) << "told once";
}

TEST_F(LogFollowerTest, AByteOrderMarkIsNoTextOnlyAtTheStartOfAFile) {
    const std::string mark = "\xEF\xBB\xBF";
    const auto poll = [this] { PollFully(*m_follower, m_sink); };
    struct Case {
        const char* name;
        std::function<void()> write;
        Lines lines;
    } cases[] = {
        {"in the first bytes", [&] { AppendLog(mark + "one\n"); }, {"one"}},
        {"split over reads",
         [&] {
             AppendLog("\xEF\xBB");
             poll();
             AppendLog("\xBF"
                       "one\n");
         },
         {"one"}},
        {"read again by a reload",
         [&] {
             AppendLog(mark + "one\n");
             poll();
             m_sink.lines.clear();
             ReloadAndStart();
         },
         {"one"}},
        {"after a truncation",
         [&] {
             AppendLog("old\n");
             poll();
             WriteLog("");
             poll();
             AppendLog(mark + "new\n");
         },
         {"old", "new"}},
        {"in the file a rotation brings",
         [&] {
             AppendLog("old\n");
             poll();
             ASSERT_EQ(std::rename(LogPath().c_str(), PathIn("app.log.1").c_str()), 0);
             WriteLog(mark + "new\n");
         },
         {"old", "new"}},
        // Text, not a mark: kept, as U+FEFF or repaired.
        {"in the middle",
         [&] {
             AppendLog("one\n");
             poll();
             AppendLog(mark + "two\n");
         },
         {"one", mark + "two"}},
        {"the start of a mark only",
         [&] {
             AppendLog("\xEF\xBB"
                       "one\n");
         },
         {"\uFFFDone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.lines.clear();
        Follow();
        c.write();
        poll();
        EXPECT_EQ(m_sink.lines, c.lines);
        std::remove(PathIn("app.log.1").c_str());
    }
}

TEST_F(LogFollowerTest, AByteOrderMarkIsNoTextAtTheStartOfAStream) {
    const std::string fifo = PathIn("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    LogFollower follower(fifo, StartPosition::FileEnd);
    ASSERT_TRUE(follower.Start());
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    RecordingSink sink;
    const std::string first = "\xEF\xBB\xBF"
                              "first\n";
    ASSERT_EQ(write(writer, first.data(), first.size()), ssize_t(first.size()));
    PollFully(follower, sink);
    const std::string second = "\xEF\xBB\xBF"
                               "second\n";
    ASSERT_EQ(write(writer, second.data(), second.size()), ssize_t(second.size()));
    PollFully(follower, sink);
    close(writer);
    EXPECT_EQ(sink.lines, (Lines{"first", second.substr(0, second.size() - 1)}));
}

TEST_F(LogFollowerTest, StandardInputIsFollowedAsAStream) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);
    close(pipeEnds[0]);
    LogFollower follower(LogFollower::kStandardInput, StartPosition::FileEnd);
    const bool started = follower.Start();
    // The follower has its own copy: standard input goes back to what it was.
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    ASSERT_TRUE(started);
    EXPECT_TRUE(follower.IsStream());
    RecordingSink sink;
    ASSERT_EQ(write(pipeEnds[1], "from a pipe\n", 12), 12);
    EXPECT_FALSE(PollFully(follower, sink).endOfStream);
    EXPECT_EQ(sink.lines, Lines{"from a pipe"});
    close(pipeEnds[1]);
    EXPECT_TRUE(PollFully(follower, sink).endOfStream);
}

TEST_F(LogFollowerTest, AnEndlessDeviceIsReadAtMostABoundedAmountPerPoll) {
    LogFollower follower("/dev/zero", StartPosition::FileEnd);
    ASSERT_TRUE(follower.Start());
    EXPECT_TRUE(follower.IsStream());
    RecordingSink sink;
    for (int i = 0; i < 3; ++i) {
        const PollResult poll = PollFully(follower, sink);
        EXPECT_TRUE(poll.caughtUp) << "a poll ends at its share of the stream";
        size_t bytes = 0;
        for (const BlockReport& block : sink.blocks)
            bytes += block.soFar.lastBlockBytes;
        EXPECT_LE(bytes, LogFollower::kStreamBytesPerPoll);
        sink.blocks.clear();
        EXPECT_LE(follower.BufferedBytes(), LogFollower::kStreamBytesPerPoll);
    }
    EXPECT_EQ(sink.lines, Lines{}) << "NUL bytes are dropped and no line ends";
}

namespace {

size_t BytesOfBlocks(const RecordingSink& sink) {
    size_t bytes = 0;
    for (const BlockReport& block : sink.blocks)
        bytes += block.soFar.lastBlockBytes;
    return bytes;
}

} // namespace

// A device of only NUL bytes would take a core to read at every poll's share: once it has given
// nothing else for a while, polls say so and read it at a slow rate; it is still read.
TEST_F(LogFollowerTest, AStreamOfOnlyNulBytesIsToldAndReadSlowly) {
    LogFollower follower("/dev/zero", StartPosition::FileEnd);
    ASSERT_TRUE(follower.Start());
    RecordingSink sink;
    // Counted from the first poll, which reads until the run is long enough to tell.
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(PollFully(follower, sink).onlyNulBytes);
    EXPECT_LE(BytesOfBlocks(sink), LogFollower::kNulRunOfAStream + LogFollower::kBlockSize);
    sink.blocks.clear();
    int told = 0;
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const PollResult poll = PollFully(follower, sink);
        EXPECT_TRUE(poll.blocksRead == 0 || poll.onlyNulBytes);
        told += poll.onlyNulBytes;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GT(told, 0);
    EXPECT_GT(BytesOfBlocks(sink), 0u) << "the stream is still read";
    EXPECT_LE(BytesOfBlocks(sink), size_t(seconds * LogFollower::kNulStreamBytesPerSecond));
    EXPECT_EQ(sink.lines, Lines{});
}

// Once other bytes come after the NUL bytes, they are read and said no more.
TEST_F(LogFollowerTest, LinesAfterARunOfNulBytesArriveAndEndTheNotice) {
    const std::string fifo = PathIn("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    LogFollower follower(fifo, StartPosition::FileEnd);
    ASSERT_TRUE(follower.Start());
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    std::thread writing([writer] {
        const std::string zeros(64 << 10, '\0');
        for (size_t written = 0; written < LogFollower::kNulRunOfAStream * 5 / 4;
             written += zeros.size())
            if (write(writer, zeros.data(), zeros.size()) != ssize_t(zeros.size()))
                break;
        const std::string line = "after\n";
        EXPECT_EQ(write(writer, line.data(), line.size()), ssize_t(line.size()));
        close(writer);
    });
    RecordingSink sink;
    bool told = false;
    PollResult last;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(20);
    while (sink.lines.empty() && Clock::now() < giveUp) {
        last = PollFully(follower, sink);
        told = told || last.onlyNulBytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    writing.join();
    EXPECT_TRUE(told);
    EXPECT_EQ(sink.lines, Lines{"after"});
    EXPECT_FALSE(last.onlyNulBytes);
}

TEST_F(LogFollowerTest, LateWritesToTheFileRotatedAwayAreReadUntilItIsQuiet) {
    Follow();
    AppendAndPoll("old 1\n");
    // A daemon that reopens its log only a moment after the rotation.
    FILE* writer = std::fopen(LogPath().c_str(), "a");
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(std::rename(LogPath().c_str(), PathIn("app.log.1").c_str()), 0);
    WriteLog("new 1\n");
    EXPECT_TRUE(PollFully(*m_follower, m_sink).reset);
    EXPECT_EQ(m_sink.lines, (Lines{"old 1", "new 1"}));

    std::fputs("old 2, late\nold 3, part", writer);
    std::fflush(writer);
    AppendLog("new 2\n");
    EXPECT_FALSE(PollFully(*m_follower, m_sink).reset);
    EXPECT_EQ(m_sink.lines, (Lines{"old 1", "new 1", "old 2, late", "new 2"}))
        << "each file's lines are cut by themselves, never joined across the two";
    std::fputs("ial\n", writer);
    std::fflush(writer);
    PollFully(*m_follower, m_sink);
    EXPECT_EQ(m_sink.lines.back(), "old 3, partial");

    // Once the old file has been quiet for the grace period it is let go, its partial line
    // delivered as it was.
    std::fputs("old 4, unfinished", writer);
    std::fflush(writer);
    PollFully(*m_follower, m_sink);
    std::this_thread::sleep_for(LogFollower::kRotatedFileGrace + std::chrono::milliseconds(100));
    PollFully(*m_follower, m_sink);
    EXPECT_EQ(m_sink.lines.back(), "old 4, unfinished");
    std::fputs("\nold 5, too late\n", writer);
    std::fclose(writer);
    AppendLog("new 3\n");
    PollFully(*m_follower, m_sink);
    EXPECT_EQ(m_sink.lines.back(), "new 3");
    EXPECT_EQ(std::count(m_sink.lines.begin(), m_sink.lines.end(), "old 5, too late"), 0);
}

TEST_F(LogFollowerTest, ALineLongerThanTheCapIsDeliveredCutAndCounted) {
    Follow();
    const size_t cap = LineAssembler::kMaxLineBytes;
    std::string huge(cap + 1000, 'x');
    huge += "\nafter\n";
    AppendLog(huge);
    huge.clear();
    huge.shrink_to_fit();
    // Lengths only: copying a 64 MiB line into the record would double the test's memory.
    class LengthSink : public LineSink {
    public:
        void OnLine(std::string_view line) override { lengths.push_back(line.size()); }
        std::vector<size_t> lengths;
    } sink;
    uint64_t cut = 0;
    for (int i = 0; i < 100 && sink.lengths.size() < 2; ++i)
        cut += PollFully(*m_follower, sink).linesCut;
    EXPECT_EQ(sink.lengths, (std::vector<size_t>{cap, 5}));
    EXPECT_EQ(cut, 1u);
    EXPECT_EQ(m_follower->CutLines(), 1u);
    EXPECT_EQ(m_follower->DroppedBytes(), 1000u);
}

TEST_F(LogFollowerTest, WritesToTheRotatedFileFoundAfterTheNewFileIsReadComeFirst) {
    Follow();
    AppendAndPoll("old 1\n");
    FILE* writer = std::fopen(LogPath().c_str(), "a");
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(std::rename(LogPath().c_str(), PathIn("app.log.1").c_str()), 0);
    WriteLog("");
    // The switch to the new file, still empty.
    EXPECT_TRUE(PollFully(*m_follower, m_sink).reset);
    // The writer wrote its last line to the old file before it reopened and wrote to the new
    // one; both are found by the same look, and the old file's line belongs first.
    std::fputs("old 2\n", writer);
    std::fclose(writer);
    WriteLog("new 1\n");
    PollFully(*m_follower, m_sink);
    EXPECT_EQ(m_sink.lines, (Lines{"old 1", "old 2", "new 1"}));
}

TEST_F(LogFollowerTest, WhatIsReadOnANoticeSurvivesACopyTruncateBeforeThePoll) {
    Follow();
    AppendLog("old 0\nold 1\nold partial");
    // The change notification's read, on its own thread in the program.
    EXPECT_TRUE(m_follower->ReadAheadNow()) << "the poller is woken for what came";
    AppendLog(" line\n");
    EXPECT_FALSE(m_follower->ReadAheadNow()) << "woken once until it polls";
    EXPECT_EQ(m_follower->BufferedBytes(), 29u);
    // Copied away and emptied, then written again past the old size, before the poller looks.
    WriteLog("new 0 is longer than all the old lines together\n");
    const PollResult poll = PollFully(*m_follower, m_sink);
    EXPECT_TRUE(poll.reset);
    EXPECT_EQ(m_sink.lines, (Lines{"old 0", "old 1", "old partial line",
                                   "new 0 is longer than all the old lines together"}));
    ASSERT_EQ(m_sink.restarts.size(), 1u);
    EXPECT_EQ(m_sink.restarts[0].first.why, FileRestart::Why::Rewritten);
    EXPECT_EQ(m_sink.restarts[0].first.lostBytes, 0u) << "everything old was read in time";
    EXPECT_FALSE(m_follower->ReadAheadNow()) << "nothing new since the poll";
}

TEST_F(LogFollowerTest, AReadOnANoticeAfterARewriteDeliversNoPieceOfTheNewContent) {
    // A notice's read comes before its checks; here the file was already emptied and written
    // again past the read position, so that read gets the middle of a new line.
    Follow();
    AppendAndPoll("old 0\nold 1\n");
    WriteLog("new 0 is longer than before\nnew 1\n");
    m_follower->ReadAheadNow();
    PollFully(*m_follower, m_sink);
    EXPECT_EQ(m_sink.lines, (Lines{"old 0", "old 1", "new 0 is longer than before", "new 1"}));
    ASSERT_EQ(m_sink.restarts.size(), 1u);
    EXPECT_EQ(m_sink.restarts[0].first.why, FileRestart::Why::Rewritten);
    EXPECT_EQ(m_sink.restarts[0].first.lostBytes, 0u);
}

TEST_F(LogFollowerTest, NothingReadOnANoticeIsDeliveredAfterStop) {
    Follow();
    AppendLog("before stop\n");
    m_follower->ReadAheadNow();
    m_follower->Stop();
    AppendLog("after stop\n");
    m_follower->ReadAheadNow();
    EXPECT_EQ(m_follower->BufferedBytes(), 0u);
    PollFully(*m_follower, m_sink);
    EXPECT_EQ(m_sink.lines, Lines{});
}

TEST_F(LogFollowerTest, ReadingOnNoticesWhilePollingKeepsEveryLineOnceInOrder) {
    // A writer appends line by line and renames the log half-way, as a rotation does; another
    // thread reads on every chance it gets while this one polls and delivers.
    constexpr int kLines = 20000;
    Follow();
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        FILE* file = std::fopen(LogPath().c_str(), "a");
        for (int i = 0; i < kLines && file; ++i) {
            if (i == kLines / 2) {
                std::fclose(file);
                std::rename(LogPath().c_str(), PathIn("app.log.1").c_str());
                file = std::fopen(LogPath().c_str(), "a");
            }
            std::fputs((NumberedLine("line ", i) + "\n").c_str(), file);
            std::fflush(file);
        }
        if (file)
            std::fclose(file);
        writing = false;
    });
    std::thread notifier([&] {
        while (writing)
            m_follower->ReadAheadNow();
    });
    RecordingSink sink;
    const Clock::time_point giveUp = Clock::now() + kAmpleTime;
    while ((writing || !m_follower->Poll(Clock::now() + kBriefPoll, sink).caughtUp) &&
           Clock::now() < giveUp) {
        m_follower->Poll(Clock::now() + std::chrono::milliseconds(1), sink);
    }
    writer.join();
    notifier.join();
    PollFully(*m_follower, sink);
    EXPECT_TRUE(sink.lines == NumberedLineList("line ", kLines)) << sink.lines.size() << " lines";
    ASSERT_EQ(sink.restarts.size(), 1u);
    EXPECT_EQ(sink.restarts[0].first.why, FileRestart::Why::Replaced);
    EXPECT_EQ(sink.restarts[0].second, size_t(kLines / 2));
}

} // namespace
