/*
 * Exercises the file helpers against a real file system and a real environment: finding the cache
 * folder, reading and replacing files, building file URLs and looking up programs on PATH.
 * Fixtures derived from TempDirTest supply the folder the file tests work in, and listing that
 * folder after a save reveals leftovers. Environment variables are process-wide, so tests change
 * them only through a scoped object that puts the old value back.
 */
#include "core/user_files.h"

#include "../file_size_limit.h"
#include "temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets or unsets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // A null value unsets the variable, while an empty string sets it to empty. The old value is
    // copied before the change because getenv points into the environment, which setenv may
    // overwrite.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty m_old means the variable did not exist, so it is removed again rather than left
        // set to an empty string.
        if (m_old) {
            setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    // A copy would restore the variable a second time, possibly after a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

struct CacheDirCase {
    const char* name;
    const char* xdgCacheHome;
    const char* expected;
};

TEST(UserCacheDirTest, PrefersAnAbsoluteXdgCacheHome) {
    const CacheDirCase cases[] = {
        {"Set", "/xdg/cache", "/xdg/cache/logmon"},
        {"SetWithTrailingSlash", "/xdg/cache/", "/xdg/cache/logmon"},
        {"Unset", nullptr, "/home/someone/.cache/logmon"},
        {"Empty", "", "/home/someone/.cache/logmon"},
        {"Relative", "relative/cache", "/home/someone/.cache/logmon"},
    };
    ScopedEnv home("HOME", "/home/someone");
    for (const CacheDirCase& cacheDirCase : cases) {
        SCOPED_TRACE(cacheDirCase.name);
        // Lives for one pass of the loop, so each case starts from the original variable, while
        // HOME stays fixed for all of them.
        ScopedEnv xdg("XDG_CACHE_HOME", cacheDirCase.xdgCacheHome);
        EXPECT_EQ(UserCacheDir(), cacheDirCase.expected);
    }
}

class ReadWholeFileTest : public TempDirTest {};

TEST_F(ReadWholeFileTest, ReadsEveryByteOrTellsWhyNot) {
    // The length 5 keeps the NUL and what follows it. With the 200000 letters added, a reader that
    // stops at a NUL, translates line ends or reads just one small block would fail.
    const std::string bytes = std::string("a\0\xff\r\n", 5) + std::string(200000, 'x');
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(PathIn("file"), std::ios::binary) << bytes;
    const FileRead read = ReadWholeFile(PathIn("file"));
    EXPECT_EQ(read.status, FileRead::Status::Read);
    EXPECT_EQ(read.bytes, bytes);

    const FileRead missing = ReadWholeFile(PathIn("missing"));
    EXPECT_EQ(missing.status, FileRead::Status::Missing);
    EXPECT_EQ(missing.error, ENOENT);

    // A folder exists but has no bytes to read, so it must be told apart from a missing file.
    const FileRead folder = ReadWholeFile(Dir());
    EXPECT_EQ(folder.status, FileRead::Status::Failed);
    EXPECT_EQ(folder.error, EISDIR);
    EXPECT_EQ(folder.bytes, "");
}

class SaveFileReplacingTest : public TempDirTest {};

TEST_F(SaveFileReplacingTest, RewritesTheWholeContentAndLeavesNoTemporaryFiles) {
    std::string path = PathIn("file");
    ASSERT_TRUE(SaveFileReplacing(path, std::string(10000, 'L')));
    EXPECT_EQ(ReadFile(path), std::string(10000, 'L'));
    EXPECT_EQ(PermissionBits(path), 0644u);
    // The contents shrink from 10000 bytes to 5 to 0, so any tail left from the longer text would
    // show.
    ASSERT_TRUE(SaveFileReplacing(path, "short"));
    EXPECT_EQ(ReadFile(path), "short");
    ASSERT_TRUE(SaveFileReplacing(path, ""));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(ListDir(Dir()), std::vector<std::string>{"file"});
}

TEST_F(SaveFileReplacingTest, KeepsTheModeOfTheFileItReplaces) {
    for (mode_t mode : {0600u, 0755u, 0640u}) {
        SCOPED_TRACE(mode);
        std::string path = PathIn("script.js");
        // Reopening truncates the file but keeps its mode from the previous pass, hence the chmod
        // that follows. Each mode in the list leaves the owner write permission, which this open
        // relies on.
        std::ofstream(path) << "old";
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(SaveFileReplacing(path, "new"));
        EXPECT_EQ(ReadFile(path), "new");
        EXPECT_EQ(PermissionBits(path), mode);
    }
}

// The user's link to a script kept elsewhere stays a link; the file it names gets the text.
TEST_F(SaveFileReplacingTest, SavesThroughALinkIntoTheFileItNames) {
    ASSERT_EQ(mkdir(PathIn("elsewhere").c_str(), 0700), 0);
    std::string target = PathIn("elsewhere/script.js");
    std::ofstream(target) << "old";
    std::string link = PathIn("script.js");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    ASSERT_TRUE(SaveFileReplacing(link, "new"));
    // Had the save replaced the link itself, a regular file would now stand here.
    EXPECT_FALSE(IsRegularFile(link));
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ListDir(PathIn("elsewhere")), std::vector<std::string>{"script.js"});
}

TEST_F(SaveFileReplacingTest, AFailedWriteLeavesTheFileWholeAndNoTemporaryFile) {
    std::string path = PathIn("script.js");
    std::ofstream(path) << "the user's script";
    bool saved;
    int error;
    {
        // The limit starts after the original is written and ends with the block. 100000 bytes
        // cannot fit in 4096, so the write fails partway.
        ScopedFileSizeLimit limit(4096);
        saved = SaveFileReplacing(path, std::string(100000, 'x'));
        // errno is copied before the limit's destructor runs, since calls made there could change
        // it.
        error = errno;
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadFile(path), "the user's script");
    EXPECT_EQ(ListDir(Dir()), std::vector<std::string>{"script.js"});
}

TEST_F(SaveFileReplacingTest, FailsWithoutLeavingATemporaryFile) {
    std::string folder = PathIn("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/inside") << "x";
    // rename() cannot put a file over a non-empty folder.
    EXPECT_FALSE(SaveFileReplacing(folder, "bytes"));
    EXPECT_EQ(ListDir(Dir()), std::vector<std::string>{"folder"});
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"inside"});
    // Here the parent folder itself is absent; the listing below shows that the save does not
    // create it.
    EXPECT_FALSE(SaveFileReplacing(PathIn("missing/file"), "bytes"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ListDir(Dir()), std::vector<std::string>{"folder"});
}

// Encoding goes byte by byte with uppercase hex digits: é is the bytes C3 A9 and becomes %C3%A9.
// The percent sign is encoded too, so 100% becomes 100%25.
TEST(FileUrlTest, PercentEncodesAllButUnreservedCharactersAndSlashes) {
    struct Case {
        const char* path;
        const char* url;
    } cases[] = {
        {"/home/u/.cache/logmon/temp.html", "file:///home/u/.cache/logmon/temp.html"},
        {"/tmp/we ird#x/temp.html", "file:///tmp/we%20ird%23x/temp.html"},
        {"/a?b=c&d;e/100%", "file:///a%3Fb%3Dc%26d%3Be/100%25"},
        {"/-._~AZaz09/+!$'()*,:@[]", "file:///-._~AZaz09/%2B%21%24%27%28%29%2A%2C%3A%40%5B%5D"},
        {"/caf\xc3\xa9/\x7f\x01", "file:///caf%C3%A9/%7F%01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileUrl(c.path), c.url);
    }
}

class FindExecutableOnPathTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(mkdir(PathIn("first").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(PathIn("second").c_str(), 0700), 0);
    }

    // A newly created file gets no execute bits from ofstream, so the mode is set explicitly. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void MakeFile(const std::string& relativePath, mode_t mode) {
        std::string path = PathIn(relativePath);
        std::ofstream(path) << "#!/bin/sh\n";
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
};

TEST_F(FindExecutableOnPathTest, FindsTheFirstExecutableFile) {
    MakeFile("first/tool", 0644);
    MakeFile("second/tool", 0755);
    // Execute bits on a folder mean it may be searched, so permission alone does not make a
    // program; the lookup has to pass over it to the second entry.
    ASSERT_EQ(mkdir(PathIn("first/folder-tool").c_str(), 0755), 0);
    MakeFile("second/folder-tool", 0755);
    ScopedEnv path("PATH", (PathIn("first") + ":" + PathIn("second") + ":/bin:/usr/bin").c_str());

    EXPECT_EQ(FindExecutableOnPath("tool"), PathIn("second/tool"));
    EXPECT_EQ(FindExecutableOnPath("folder-tool"), PathIn("second/folder-tool"));
    EXPECT_EQ(FindExecutableOnPath("logmon-no-such-program"), "");
    EXPECT_EQ(FindExecutableOnPath(""), "");
}

TEST_F(FindExecutableOnPathTest, DoesNotLookUpNamesWithASlash) {
    MakeFile("second/tool", 0755);
    // PATH is the parent folder, so joining it with second/tool would name a real executable. The
    // empty result therefore comes from the slash, not from a missing file.
    ScopedEnv path("PATH", Dir().c_str());
    EXPECT_EQ(FindExecutableOnPath("second/tool"), "");
    EXPECT_EQ(FindExecutableOnPath(PathIn("second/tool")), "");
}

TEST_F(FindExecutableOnPathTest, EmptyEntryMeansTheCurrentFolder) {
    MakeFile("second/tool", 0755);
    // The two colons enclose the empty entry. The first folder holds no tool, so the search gets
    // as far as that entry.
    ScopedEnv path("PATH", (PathIn("first") + "::/bin").c_str());
    char* oldDir = getcwd(nullptr, 0);
    ASSERT_NE(oldDir, nullptr);
    ASSERT_EQ(chdir(PathIn("second").c_str()), 0);
    std::string found = FindExecutableOnPath("tool");
    // The old folder is restored before the result is checked, so a mismatch cannot leave later
    // tests running elsewhere. The expected path is the full one, not a bare or relative name.
    EXPECT_EQ(chdir(oldDir), 0);
    std::free(oldDir);
    EXPECT_EQ(found, PathIn("second/tool"));
}

} // namespace
