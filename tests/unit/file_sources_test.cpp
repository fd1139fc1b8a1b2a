// The sources that files give: a followed file behind the source interface (its status, its
// dividers, a read bounded in bytes) and compressed history read whole once.
#include "../numbered_lines.h"
#include "core/file_sources.h"

#include "source_test_support.h"
#include "temp_dir.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Clock = LogSource::Clock;

Clock::time_point Soon() {
    return Clock::now() + std::chrono::seconds(2);
}

class FileSourcesTest : public TempDirTest {
protected:
    // Reads until the source has caught up (a few rounds at most in these tests).
    static void ReadAll(LogSource& source, SourceSink& sink, size_t budget = SIZE_MAX) {
        for (int round = 0; round < 100000; ++round)
            if (source.Read(Soon(), budget, sink).caughtUp)
                return;
        ADD_FAILURE() << "never caught up";
    }
    static SourceIdentity IdentityOf(const std::string& path) { return {path, "name", 0}; }
    void ReadBoundedInBytes(size_t blockBytes);
};

TEST_F(FileSourcesTest, AFollowedFileCountsItsLinesAndTellsItsDividers) {
    const std::string path = PathIn("app.log");
    WriteText(path, "one\ntwo\n");
    FileSource source(IdentityOf(path), StartPosition::FileStart);
    EXPECT_EQ(source.Status().state, SourceState::Starting);
    ASSERT_TRUE(source.Open());
    RecordingSourceSink sink;
    ReadAll(source, sink);
    EXPECT_FALSE(source.IsLoading());
    WriteText(path, "new\n"); // shorter: a truncation
    ReadAll(source, sink);
    EXPECT_EQ(sink.entries, (std::vector<std::string>{"one", "two", "--- restart 0", "new"}));
    const SourceStatus status = source.Status();
    EXPECT_EQ(status.state, SourceState::Following);
    EXPECT_EQ(status.lines, 3u);
    EXPECT_EQ(status.bytes, 12u);
    ASSERT_TRUE(status.lastDivider);
    EXPECT_EQ(status.lastDivider->restart.why, FileRestart::Why::Truncated);
    EXPECT_EQ(source.WatchedPath(), path);

    source.Stop();
    EXPECT_EQ(source.Status().state, SourceState::Stopped);
    // A Reload counts again from the start.
    source.Reload();
    ASSERT_TRUE(source.Open());
    RecordingSourceSink again;
    ReadAll(source, again);
    EXPECT_EQ(again.entries, (std::vector<std::string>{"new"}));
    EXPECT_EQ(source.Status().lines, 1u);
    EXPECT_FALSE(source.Status().lastDivider);
}

TEST_F(FileSourcesTest, AReadBoundedInBytesDeliversEveryLineOnceInOrder) {
    // In the follower's usual blocks, and in small ones (one of many files followed at once),
    // whose reads cut lines in many places.
    for (const size_t blockBytes : {LogFollower::kBlockSize, size_t(4096)})
        ReadBoundedInBytes(blockBytes);
}

void FileSourcesTest::ReadBoundedInBytes(size_t blockBytes) {
    SCOPED_TRACE(blockBytes);
    const std::string path = PathIn("app" + std::to_string(blockBytes) + ".log");
    const std::string text = NumberedLines("line ", 20000, 40);
    WriteText(path, text);
    FileSource source(IdentityOf(path), StartPosition::FileStart, 2 * blockBytes, blockBytes);
    ASSERT_TRUE(source.Open());
    RecordingSourceSink sink;
    size_t reads = 0;
    for (; reads < 100000; ++reads) {
        const size_t before = sink.entries.size();
        const bool caughtUp = source.Read(Soon(), 1000, sink).caughtUp;
        // 1,000 bytes are 24 lines of 41 bytes and the line that reaches past them.
        EXPECT_LE(sink.entries.size() - before, 25u);
        if (caughtUp)
            break;
    }
    EXPECT_GE(reads + 1, 20000u / 25);
    EXPECT_EQ(TextOf(sink.entries), text);
    // A budget smaller than a line still moves on by a line.
    AppendText(path, "a\nb\n");
    RecordingSourceSink small;
    source.Read(Soon(), 1, small);
    EXPECT_EQ(small.entries, (std::vector<std::string>{"a"}));
    ReadAll(source, small, 1);
    EXPECT_EQ(small.entries, (std::vector<std::string>{"a", "b"}));
}

TEST_F(FileSourcesTest, AMissingFileIsWaitedForWithItsReason) {
    const std::string path = PathIn("later.log");
    FileSource source(IdentityOf(path), StartPosition::FileStart);
    EXPECT_FALSE(source.Open());
    RecordingSourceSink sink;
    source.Read(Soon(), SIZE_MAX, sink);
    SourceStatus status = source.Status();
    EXPECT_EQ(status.state, SourceState::Waiting);
    EXPECT_EQ(status.reason, std::strerror(ENOENT));
    WriteText(path, "here\n");
    ReadAll(source, sink);
    EXPECT_EQ(sink.entries, (std::vector<std::string>{"--- restart 3", "here"}));
    EXPECT_EQ(source.Status().state, SourceState::Following);
}

TEST_F(FileSourcesTest, CompressedHistoryIsReadWholeOnceAndAgainOnReload) {
    const std::string path = PathIn("app.log.2.gz");
    // With a byte-order mark, which is no text, and a last line without its line feed.
    const std::string text = NumberedLines("old ", 50000, 60);
    WriteGzip(path, "\xEF\xBB\xBF" + text + "last");
    FileSourceFactory factory;
    std::unique_ptr<LogSource> source =
        factory.MakeSource({path, StartPosition::FileEnd}, IdentityOf(path));
    EXPECT_TRUE(source->IsHistory());
    ASSERT_TRUE(source->Open());
    EXPECT_TRUE(source->IsLoading());
    RecordingSourceSink sink;
    ReadAll(*source, sink, 100000);
    EXPECT_EQ(TextOf(sink.entries), text + "last\n");
    EXPECT_EQ(source->Status().state, SourceState::HistoryRead);
    EXPECT_EQ(source->Status().lines, 50001u);
    // Each line once, with its line feed; the mark is no line's.
    EXPECT_EQ(source->Status().bytes, text.size() + 5);

    // Changed afterwards, it is not read again until a Reload.
    WriteGzip(path, "rewritten\n");
    RecordingSourceSink later;
    ReadAll(*source, later);
    EXPECT_TRUE(later.entries.empty());
    source->Reload();
    ASSERT_TRUE(source->Open());
    ReadAll(*source, later);
    EXPECT_EQ(later.entries, (std::vector<std::string>{"rewritten"}));
}

TEST_F(FileSourcesTest, ACutCompressedFileGivesWhatCouldBeReadThenWhereItBroke) {
    const std::string path = PathIn("app.log.1.gz");
    const std::string text = NumberedLines("old ", 20000, 60);
    WriteGzip(path, text);
    const std::string whole = ReadFile(path);
    ASSERT_EQ(truncate(path.c_str(), off_t(whole.size() / 2)), 0);
    FileSourceFactory factory;
    std::unique_ptr<LogSource> source = factory.MakeSource({path}, IdentityOf(path));
    ASSERT_TRUE(source->Open());
    RecordingSourceSink sink;
    ReadAll(*source, sink);
    ASSERT_GE(sink.entries.size(), 2u);
    EXPECT_EQ(sink.entries.back(), "--- broken");
    ASSERT_EQ(sink.dividers.size(), 1u);
    EXPECT_NE(sink.dividers[0].text.find("cut short"), std::string::npos) << sink.dividers[0].text;
    // Every line before the break is one of the file's, in order, the last perhaps cut short.
    sink.entries.pop_back();
    const std::string partLast = sink.entries.back();
    sink.entries.pop_back();
    const std::string read = TextOf(sink.entries);
    EXPECT_EQ(text.compare(0, read.size(), read), 0);
    EXPECT_EQ(text.compare(read.size(), partLast.size(), partLast), 0);
    EXPECT_GT(read.size(), text.size() / 4);
    ASSERT_TRUE(source->Status().lastDivider);
    EXPECT_EQ(source->Status().lastDivider->kind, SourceDivider::Kind::Broken);
}

TEST_F(FileSourcesTest, AMissingCompressedFileSaysWhy) {
    CompressedHistorySource source(IdentityOf(PathIn("gone.gz")));
    EXPECT_FALSE(source.Open());
    EXPECT_FALSE(source.IsLoading());
    EXPECT_EQ(source.Status().state, SourceState::Waiting);
    EXPECT_EQ(source.Status().reason, std::strerror(ENOENT));
}

} // namespace
