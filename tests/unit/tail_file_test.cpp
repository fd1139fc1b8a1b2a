/*
 * Checks a file reader meant for growing logs: bytes come back in order, Read gives 0 at the end
 * and -1 on failure, and a rotated log can be told from its successor. The fixture writes real
 * files into the test's own folder with WriteFile, and the tests open them with TailFile and read
 * them back, often through ReadToEnd. Appending with WriteFile while the reader is open stands for
 * a log that grows. StatPath is asked about a path and Identity about the open file, so comparing
 * the two shows whether both mean the same file.
 */
#include "core/tail_file.h"

#include "temp_dir.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class TailFileTest : public TempDirTest {
protected:
    // Writes (or appends) `bytes` to the file `name` in the test's folder and returns its path.
    std::string WriteFile(const std::string& name, const std::string& bytes, bool append = false) {
        std::string path = PathIn(name);
        FILE* file = std::fopen(path.c_str(), append ? "ab" : "wb");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns a string; hence also the null check below.
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
            // Closing flushes the buffered bytes, so a reader that already has the file open sees
            // them once this method returns.
            std::fclose(file);
        }
        return path;
    }

    static std::string ReadToEnd(TailFile& file) {
        std::string content;
        char buffer[4096];
        long long count;
        while ((count = file.Read(buffer, sizeof buffer)) > 0) {
            content.append(buffer, static_cast<size_t>(count));
        }
        // The loop also stops on -1; only 0 means that the end was reached and the content is
        // complete.
        EXPECT_EQ(count, 0);
        return content;
    }
};

TEST_F(TailFileTest, ReadsContentThenEndOfFile) {
    std::string path = WriteFile("log", "hello\nworld\n");
    TailFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(ReadToEnd(file), "hello\nworld\n");
    // Reading again at the end gives 0 once more, not an error.
    char buffer[16];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
}

TEST_F(TailFileTest, ReadsLargeFileInChunks) {
    std::string content(1200000, 'x');
    // Every 1000th byte is a letter that depends on its place, so the chunks differ: the one at
    // 500000 starts with 'g' (500 % 26 = 6), the one at 1000000 with 'm' (1000 % 26 = 12). A chunk
    // lost, repeated or out of order would show.
    for (size_t i = 0; i < content.size(); i += 1000) {
        content[i] = static_cast<char>('a' + i / 1000 % 26);
    }
    TailFile file;
    ASSERT_TRUE(file.Open(WriteFile("big", content)));
    std::vector<char> buffer(500000);
    std::vector<long long> counts;
    std::string read;
    long long count;
    do {
        count = file.Read(buffer.data(), buffer.size());
        counts.push_back(count);
        if (count > 0) {
            read.append(buffer.data(), static_cast<size_t>(count));
        }
    } while (count > 0);
    // 1200000 bytes through a buffer of 500000: two full reads, the remaining 200000, then 0 for
    // the end.
    EXPECT_EQ(counts, (std::vector<long long>{500000, 500000, 200000, 0}));
    EXPECT_EQ(read, content);
}

TEST_F(TailFileTest, SeekToEndReadsOnlyAppendedBytes) {
    std::string path = WriteFile("log", "old line\n");
    TailFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.SeekToEnd());
    // Must come after SeekToEnd, which would otherwise skip these bytes too.
    WriteFile("log", "new line\n", true);
    EXPECT_EQ(ReadToEnd(file), "new line\n");
}

TEST_F(TailFileTest, OpenFailsForMissingPath) {
    TailFile file;
    EXPECT_FALSE(file.Open(PathIn("missing")));
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(TailFileTest, FailedOpenClosesTheEarlierFile) {
    TailFile file;
    ASSERT_TRUE(file.Open(WriteFile("log", "x")));
    EXPECT_FALSE(file.Open(PathIn("missing")));
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(TailFileTest, OpensReadOnly) {
    std::string readable = WriteFile("readable", "data");
    ASSERT_EQ(chmod(readable.c_str(), 0444), 0);
    TailFile file;
    EXPECT_TRUE(file.Open(readable));
    EXPECT_EQ(ReadToEnd(file), "data");

    // Root may read whatever the mode bits say, so only others can see a write-only file fail.
    if (geteuid() != 0) {
        std::string writeOnly = WriteFile("write-only", "data");
        ASSERT_EQ(chmod(writeOnly.c_str(), 0222), 0);
        EXPECT_FALSE(file.Open(writeOnly));
    }
}

TEST_F(TailFileTest, IdentityTellsRotatedFileApart) {
    std::string path = WriteFile("log", "before rotation\n");
    TailFile file;
    ASSERT_TRUE(file.Open(path));
    std::optional<FileIdentity> opened = file.Identity();
    ASSERT_TRUE(opened);
    std::optional<PathInfo> beforeRotation = StatPath(path);
    ASSERT_TRUE(beforeRotation);
    EXPECT_EQ(beforeRotation->identity, *opened);

    // A rename keeps the file's inode, and since the old file lives on as log.1, the new one
    // written at the path cannot be given the same inode.
    ASSERT_EQ(std::rename(path.c_str(), PathIn("log.1").c_str()), 0);
    WriteFile("log", "after\n");

    std::optional<PathInfo> afterRotation = StatPath(path);
    ASSERT_TRUE(afterRotation);
    EXPECT_NE(afterRotation->identity, *opened);
    EXPECT_EQ(afterRotation->size, 6);
    std::optional<PathInfo> rotated = StatPath(PathIn("log.1"));
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->identity, *opened);
}

TEST_F(TailFileTest, SizesBeyondTwoGibibytes) {
    constexpr int64_t threeGibibytes = 3221225472;
    std::string path = WriteFile("sparse", "");
    int descriptor = open(path.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    // Extending by ftruncate leaves a hole, so the file has the size without 3 GiB being written.
    // The size is above 2147483647, the largest a signed 32-bit number holds.
    ASSERT_EQ(ftruncate(descriptor, threeGibibytes), 0);
    close(descriptor);

    std::optional<PathInfo> info = StatPath(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, threeGibibytes);
    TailFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.Size(), threeGibibytes);
    // Without this, ReadToEnd would first return the 3 GiB of zeros in the hole.
    ASSERT_TRUE(file.SeekToEnd());
    WriteFile("sparse", "end", true);
    EXPECT_EQ(ReadToEnd(file), "end");
}

TEST_F(TailFileTest, ClosedFileReportsNothing) {
    TailFile file;
    ASSERT_TRUE(file.Open(WriteFile("log", "x")));
    file.Close();
    char buffer[8];
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(buffer, sizeof buffer), -1);
    EXPECT_FALSE(file.SeekToEnd());
    EXPECT_FALSE(file.Identity());
    EXPECT_FALSE(file.Size());
}

TEST_F(TailFileTest, ReadFailureIsMinusOne) {
    // A folder opens read-only but cannot be read.
    TailFile file;
    ASSERT_TRUE(file.Open(Dir()));
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), -1);
}

TEST_F(TailFileTest, MoveTransfersTheDescriptor) {
    TailFile original;
    ASSERT_TRUE(original.Open(WriteFile("log", "moved")));
    TailFile moved(std::move(original));
    EXPECT_FALSE(original.IsOpen());
    EXPECT_EQ(ReadToEnd(moved), "moved");

    TailFile assigned;
    ASSERT_TRUE(assigned.Open(WriteFile("other", "other")));
    // The target already has another file open; the identity check below shows that it now holds
    // "log" instead.
    assigned = std::move(moved);
    EXPECT_FALSE(moved.IsOpen());
    std::optional<PathInfo> log = StatPath(PathIn("log"));
    ASSERT_TRUE(log);
    EXPECT_EQ(assigned.Identity(), log->identity);
}

TEST(StatPathTest, MissingPathIsNullopt) {
    EXPECT_FALSE(StatPath("/nonexistent/logmon/path"));
}

} // namespace
