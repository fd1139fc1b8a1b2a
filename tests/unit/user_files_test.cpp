#include "core/user_files.h"

#include "temp_dir.h"

#include <algorithm>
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
        if (m_old) {
            setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

mode_t PermissionBits(const std::string& path) {
    struct stat status;
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

bool IsRegularFile(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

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
        ScopedEnv xdg("XDG_CACHE_HOME", cacheDirCase.xdgCacheHome);
        EXPECT_EQ(UserCacheDir(), cacheDirCase.expected);
    }
}

class EnsurePrivateDirTest : public TempDirTest {};

TEST_F(EnsurePrivateDirTest, CreatesNestedFoldersPrivately) {
    // The umask could only narrow 0700; clear it so the check sees exactly what was asked for.
    mode_t oldMask = umask(0);
    std::string nested = PathIn("a/b/c");
    bool created = EnsurePrivateDir(nested);
    umask(oldMask);
    ASSERT_TRUE(created);
    EXPECT_EQ(PermissionBits(PathIn("a")), 0700u);
    EXPECT_EQ(PermissionBits(PathIn("a/b")), 0700u);
    EXPECT_EQ(PermissionBits(nested), 0700u);
}

TEST_F(EnsurePrivateDirTest, AcceptsAnExistingFolderAsItIs) {
    std::string existing = PathIn("existing");
    ASSERT_EQ(mkdir(existing.c_str(), 0755), 0);
    ASSERT_EQ(chmod(existing.c_str(), 0755), 0);
    EXPECT_TRUE(EnsurePrivateDir(existing));
    EXPECT_TRUE(EnsurePrivateDir(existing + "/"));
    EXPECT_EQ(PermissionBits(existing), 0755u);
}

TEST_F(EnsurePrivateDirTest, FailsWhereAFileIsInTheWay) {
    std::string file = PathIn("file");
    std::ofstream(file) << "x";
    EXPECT_FALSE(EnsurePrivateDir(file));
    EXPECT_FALSE(EnsurePrivateDir(file + "/below"));
    EXPECT_FALSE(EnsurePrivateDir(""));
}

class WriteFileReplacingTest : public TempDirTest {};

TEST_F(WriteFileReplacingTest, ReplacesASymlinkInsteadOfFollowingIt) {
    std::string target = PathIn("target");
    std::ofstream(target) << "precious";
    std::string path = PathIn("cache");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);

    ASSERT_TRUE(WriteFileReplacing(path, "written"));
    EXPECT_TRUE(IsRegularFile(path));
    EXPECT_EQ(ReadFile(path), "written");
    EXPECT_EQ(ReadFile(target), "precious");
}

TEST_F(WriteFileReplacingTest, RewritesTheWholeContentAndLeavesNoTemporaryFiles) {
    std::string path = PathIn("file");
    ASSERT_TRUE(WriteFileReplacing(path, std::string(10000, 'L')));
    EXPECT_EQ(ReadFile(path), std::string(10000, 'L'));
    ASSERT_TRUE(WriteFileReplacing(path, "short"));
    EXPECT_EQ(ReadFile(path), "short");
    ASSERT_TRUE(WriteFileReplacing(path, ""));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(PermissionBits(path), 0644u);
    EXPECT_EQ(ListDir(Dir()), std::vector<std::string>{"file"});
}

TEST_F(WriteFileReplacingTest, FailsWithoutLeavingATemporaryFile) {
    std::string folder = PathIn("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/inside") << "x";
    // rename() cannot put a file over a non-empty folder.
    EXPECT_FALSE(WriteFileReplacing(folder, "bytes"));
    EXPECT_EQ(ListDir(Dir()), std::vector<std::string>{"folder"});
    EXPECT_FALSE(WriteFileReplacing(PathIn("missing/file"), "bytes"));
    EXPECT_EQ(ListDir(Dir()), std::vector<std::string>{"folder"});
}

class FindExecutableOnPathTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(mkdir(PathIn("first").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(PathIn("second").c_str(), 0700), 0);
    }

    void MakeFile(const std::string& relativePath, mode_t mode) {
        std::string path = PathIn(relativePath);
        std::ofstream(path) << "#!/bin/sh\n";
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
};

TEST_F(FindExecutableOnPathTest, FindsTheFirstExecutableFile) {
    MakeFile("first/tool", 0644);
    MakeFile("second/tool", 0755);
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
    ScopedEnv path("PATH", Dir().c_str());
    EXPECT_EQ(FindExecutableOnPath("second/tool"), "");
    EXPECT_EQ(FindExecutableOnPath(PathIn("second/tool")), "");
}

TEST_F(FindExecutableOnPathTest, EmptyEntryMeansTheCurrentFolder) {
    MakeFile("second/tool", 0755);
    ScopedEnv path("PATH", (PathIn("first") + "::/bin").c_str());
    char* oldDir = getcwd(nullptr, 0);
    ASSERT_NE(oldDir, nullptr);
    ASSERT_EQ(chdir(PathIn("second").c_str()), 0);
    std::string found = FindExecutableOnPath("tool");
    EXPECT_EQ(chdir(oldDir), 0);
    std::free(oldDir);
    EXPECT_EQ(found, PathIn("second/tool"));
}

} // namespace
