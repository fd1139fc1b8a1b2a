// The private folder for files handed to other programs: made private, refused when it is not
// the user's own alone, and written through its descriptor without following or opening what is
// planted in it.
#include "../time_scale.h"
#include "core/private_folder.h"

#include "temp_dir.h"

#include <chrono>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class PrivateFolderTest : public TempDirTest {
protected:
    // The umask narrows the mode given to mkdir, so chmod sets the exact bits afterwards; under a
    // umask of 022, 0777 would otherwise end up as 0755. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    void MakeFolder(const std::string& name, mode_t mode) {
        ASSERT_EQ(mkdir(PathIn(name).c_str(), 0700), 0);
        ASSERT_EQ(chmod(PathIn(name).c_str(), mode), 0);
    }
};

TEST_F(PrivateFolderTest, CreatesTheFolderAndTheOnesAbovePrivately) {
    // The umask could only narrow 0700; clear it so the check sees exactly what was asked for.
    mode_t oldMask = umask(0);
    PrivateFolder folder(PathIn("a/b/c"));
    // The umask belongs to the whole process, so it is put back as soon as the folders exist.
    umask(oldMask);
    EXPECT_TRUE(folder.IsOpen());
    EXPECT_EQ(folder.GetProblem(), PrivateFolder::Problem::None);
    EXPECT_EQ(PermissionBits(PathIn("a")), 0700u);
    EXPECT_EQ(PermissionBits(PathIn("a/b")), 0700u);
    EXPECT_EQ(PermissionBits(PathIn("a/b/c")), 0700u);
}

TEST_F(PrivateFolderTest, TakesAFolderOfItsOwnThatOnlyTheUserMayWriteToAsItIs) {
    // 0755 lets others read and 0500 denies writing even to the user, but none of the three gives
    // group or others a write bit, which is what decides.
    for (mode_t mode : {0700u, 0755u, 0500u}) {
        SCOPED_TRACE(mode);
        MakeFolder("existing", mode);
        EXPECT_TRUE(PrivateFolder(PathIn("existing")).IsOpen());
        EXPECT_EQ(PermissionBits(PathIn("existing")), mode);
        // The next round makes a folder of the same name, and mkdir fails on one that exists.
        ASSERT_EQ(rmdir(PathIn("existing").c_str()), 0);
    }
}

TEST_F(PrivateFolderTest, RefusesWhatIsNotAPrivateFolderAndChangesNothing) {
    MakeFolder("private", 0700);
    MakeFolder("open", 0777);
    std::ofstream(PathIn("file")) << "x";
    ASSERT_EQ(mkfifo(PathIn("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(PathIn("private").c_str(), PathIn("link-to-private").c_str()), 0);
    ASSERT_EQ(symlink(PathIn("open").c_str(), PathIn("link-to-open").c_str()), 0);
    using Problem = PrivateFolder::Problem;
    // A link is refused even when it leads to a private folder, and also with a trailing slash,
    // which normally makes path lookup follow it. "file" exists but is no folder, while
    // "file/below" cannot be made at all, hence the different problems.
    struct Case {
        std::string path;
        Problem problem;
    } cases[] = {
        {PathIn("open"), Problem::WritableByOthers},
        {PathIn("link-to-private"), Problem::NotAFolder},
        {PathIn("link-to-private/"), Problem::NotAFolder},
        {PathIn("link-to-open"), Problem::NotAFolder},
        {PathIn("file"), Problem::NotAFolder},
        {PathIn("fifo"), Problem::NotAFolder},
        {PathIn("file/below"), Problem::CannotCreate},
        {"", Problem::CannotCreate},
    };
    // Each mode lets someone else write: 0770 and 0720 the group, 0702 others, 01777 both. The
    // sticky bit in 01777 limits who may delete entries, but does not make the folder acceptable.
    for (mode_t mode : {0770u, 0720u, 0702u, 01777u}) {
        // The number is printed in decimal, so 0770 gives "mode-504".
        const std::string name = "mode-" + std::to_string(mode);
        MakeFolder(name, mode);
        SCOPED_TRACE(name);
        PrivateFolder folder(PathIn(name));
        EXPECT_FALSE(folder.IsOpen());
        EXPECT_EQ(folder.GetProblem(), Problem::WritableByOthers);
        EXPECT_FALSE(folder.ReplaceFile("temp.html", "page"));
        EXPECT_EQ(PermissionBits(PathIn(name)), mode) << "refused, not repaired";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PrivateFolder folder(c.path);
        EXPECT_FALSE(folder.IsOpen());
        EXPECT_EQ(folder.GetProblem(), c.problem);
        EXPECT_FALSE(folder.ReplaceFile("temp.html", "page"));
    }
    // The links lead to these two folders, so a write that followed one would have left temp.html
    // here.
    EXPECT_TRUE(ListDir(PathIn("private")).empty());
    EXPECT_TRUE(ListDir(PathIn("open")).empty());
    EXPECT_EQ(PermissionBits(PathIn("open")), 0777u);
}

constexpr uid_t kNobody = 65534;

// What PrivateFolder makes of `path` when the check runs as the user `uid`: in a child process
// that takes that user's identity for good, so that the test's own stays as it was.
PrivateFolder::Problem ProblemAs(uid_t uid, const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
            setresuid(uid, uid, uid) != 0 || geteuid() != uid)
            _exit(100);
        _exit(int(PrivateFolder(path).GetProblem()));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        ADD_FAILURE() << "the child process did not end by itself: " << status;
    else if (WEXITSTATUS(status) == 100)
        ADD_FAILURE() << "could not take the user's identity";
    return PrivateFolder::Problem(WEXITSTATUS(status));
}

// A folder of another user's that no other may write to, where the test can look at it.
std::optional<std::string> FolderOfAnotherUser() {
    for (const char* path : {"/", "/usr", "/etc", "/var"}) {
        struct stat status;
        if (lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid != geteuid() &&
            (status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
            return std::string(path);
    }
    return std::nullopt;
}

// The owner check, from both sides where the test runs as root: root's look at a folder it gave
// to nobody, and nobody's look at a folder of root's, in a child that has become nobody; as
// another user, that user's look at a folder of root's (or whoever owns the first one found).
TEST_F(PrivateFolderTest, RefusesAFolderOfAnotherUser) {
    if (geteuid() != 0) {
        const std::optional<std::string> theirs = FolderOfAnotherUser();
        if (!theirs)
            GTEST_SKIP() << "no folder of another user was found";
        const PrivateFolder folder(*theirs);
        EXPECT_FALSE(folder.IsOpen());
        EXPECT_EQ(folder.GetProblem(), PrivateFolder::Problem::OwnedByAnother);
        return;
    }
    // Nobody has to reach the folders to look at them.
    ASSERT_EQ(chmod(Dir().c_str(), 0755), 0);
    MakeFolder("nobodys", 0700);
    ASSERT_EQ(chown(PathIn("nobodys").c_str(), kNobody, kNobody), 0);
    MakeFolder("roots", 0700);
    MakeFolder("roots-open-to-all", 0755);
    MakeFolder("made-by-nobody", 0755);
    ASSERT_EQ(chown(PathIn("made-by-nobody").c_str(), kNobody, kNobody), 0);

    const PrivateFolder folder(PathIn("nobodys"));
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_EQ(folder.GetProblem(), PrivateFolder::Problem::OwnedByAnother);
    EXPECT_EQ(ProblemAs(kNobody, PathIn("roots")), PrivateFolder::Problem::OwnedByAnother);
    EXPECT_EQ(ProblemAs(kNobody, PathIn("roots-open-to-all")),
              PrivateFolder::Problem::OwnedByAnother);
    // The same user's own folder passes, and one it makes itself is its own.
    EXPECT_EQ(ProblemAs(kNobody, PathIn("nobodys")), PrivateFolder::Problem::None);
    EXPECT_EQ(ProblemAs(kNobody, PathIn("made-by-nobody/cache")), PrivateFolder::Problem::None);
    for (const char* name : {"nobodys", "roots", "roots-open-to-all"})
        EXPECT_TRUE(ListDir(PathIn(name)).empty()) << name;
}

// Whatever sits at the file's name is replaced, never opened: a link is not written through and
// a FIFO with no reader cannot hold the write up.
TEST_F(PrivateFolderTest, ReplacesWhatIsPlantedAtTheFilesName) {
    std::ofstream(PathIn("victim")) << "precious";
    PrivateFolder folder(PathIn("cache"));
    ASSERT_TRUE(folder.IsOpen());
    ASSERT_EQ(symlink(PathIn("victim").c_str(), PathIn("cache/link.html").c_str()), 0);
    ASSERT_EQ(mkfifo(PathIn("cache/fifo.html").c_str(), 0600), 0);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(folder.ReplaceFile("link.html", "first page"));
    ASSERT_TRUE(folder.ReplaceFile("fifo.html", "second page"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2 * kTimeScale));

    EXPECT_EQ(ReadFile(PathIn("victim")), "precious");
    EXPECT_TRUE(IsRegularFile(PathIn("cache/link.html")));
    EXPECT_EQ(ReadFile(PathIn("cache/link.html")), "first page");
    EXPECT_TRUE(IsRegularFile(PathIn("cache/fifo.html")));
    EXPECT_EQ(ReadFile(PathIn("cache/fifo.html")), "second page");
    EXPECT_EQ(PermissionBits(PathIn("cache/fifo.html")), 0644u);
    EXPECT_EQ(ListDir(PathIn("cache")).size(), 2u) << "no temporary file is left";
}

// Checked once, the folder is written through its descriptor: a folder renamed into its place
// afterwards gets nothing.
TEST_F(PrivateFolderTest, WritesIntoTheFolderItChecked) {
    PrivateFolder folder(PathIn("cache"));
    ASSERT_TRUE(folder.IsOpen());
    // A rename moves the directory itself, so an open descriptor still refers to it under its new
    // name, while the old path leads to the folder made next. Looking the path up again at each
    // write would put the page there.
    ASSERT_EQ(rename(PathIn("cache").c_str(), PathIn("moved").c_str()), 0);
    ASSERT_EQ(mkdir(PathIn("cache").c_str(), 0777), 0);

    ASSERT_TRUE(folder.ReplaceFile("temp.html", "page"));
    EXPECT_EQ(ReadFile(PathIn("moved/temp.html")), "page");
    EXPECT_TRUE(ListDir(PathIn("cache")).empty());
}

TEST_F(PrivateFolderTest, AFileThatCannotBeReplacedIsLeftAsItWas) {
    PrivateFolder folder(PathIn("cache"));
    ASSERT_TRUE(folder.IsOpen());
    ASSERT_EQ(mkdir(PathIn("cache/temp.html").c_str(), 0700), 0);
    // A file cannot be renamed over a directory, and having something inside keeps the directory
    // from being removed with a plain rmdir, so the replacement has to fail.
    std::ofstream(PathIn("cache/temp.html/inside")) << "x";
    EXPECT_FALSE(folder.ReplaceFile("temp.html", "page"));
    // The single name also shows that the failed attempt left no temporary file behind.
    EXPECT_EQ(ListDir(PathIn("cache")), std::vector<std::string>{"temp.html"});
    // A name leading into a subfolder, here one that does not exist, and an empty name must both
    // be reported as failures.
    EXPECT_FALSE(folder.ReplaceFile("sub/temp.html", "page"));
    EXPECT_FALSE(folder.ReplaceFile("", "page"));
}

} // namespace
