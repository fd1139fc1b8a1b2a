// Glob patterns of log files over a temporary folder tree: what a first look finds, what later
// looks find new, and what they pass over.
#include "core/file_pattern.h"

#include "temp_dir.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Paths = std::vector<std::string>;

// The order of the scan is kept, so comparing the result with a list checks the sorting as well as
// the names.
Paths PathsOf(const std::vector<MatchedFile>& files) {
    Paths paths;
    for (const MatchedFile& file : files)
        paths.push_back(file.path);
    return paths;
}

// "path: reason" of each path passed over.
Paths PassedOver(const PatternScan& scan) {
    Paths passed;
    for (const PassedOverPath& path : scan.passedOver)
        passed.push_back(path.path + ": " + path.reason);
    return passed;
}

// Names given to the helpers are relative to the folder of the test. A pattern remembers the files
// it has found from one Scan to the next, so a test that needs a fresh first look makes another
// FilePattern.
class FilePatternTest : public TempDirTest {
protected:
    // Makes the file, and the folders on its way.
    void Touch(const std::string& name, const std::string& text = "line\n") {
        // "logs/b.log" has its last slash at 4, which gives "logs". "app.log" has none, which
        // gives an empty name, and MakeFolders then makes nothing.
        MakeFolders(name.substr(0, name.rfind('/') == std::string::npos ? 0 : name.rfind('/')));
        FILE* file = std::fopen(PathIn(name).c_str(), "w");
        ASSERT_NE(file, nullptr) << name;
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
    void MakeFolders(const std::string& name) {
        std::string path = Dir();
        size_t start = 0;
        // For "collect/web1" the first round finds the slash at 7 and makes collect. The second
        // starts at 8, finds no slash, takes the size 12 as the end and makes collect/web1; start
        // is then 13 and the loop ends.
        while (start < name.size()) {
            const size_t slash = std::min(name.find('/', start), name.size());
            path += "/" + name.substr(start, slash - start);
            // For a folder that is there already mkdir fails, which does not matter here: files
            // that share a folder each come through this for it.
            mkdir(path.c_str(), 0755);
            start = slash + 1;
        }
    }
    // The target is stored as given, without PathIn: a relative one is resolved from the folder
    // that holds the link, and it need not exist.
    void Link(const std::string& target, const std::string& name) {
        ASSERT_EQ(symlink(target.c_str(), PathIn(name).c_str()), 0) << name;
    }
    void Rename(const std::string& from, const std::string& to) {
        ASSERT_EQ(std::rename(PathIn(from).c_str(), PathIn(to).c_str()), 0);
    }
    // The paths in the folder of each test.
    Paths In(const Paths& names) const {
        Paths paths;
        for (const std::string& name : names)
            paths.push_back(PathIn(name));
        return paths;
    }
};

TEST(FilePatternWildcardsTest, AreStarQuestionMarkAndBracketUnlessEscaped) {
    // After C++ has read the literals, "a\\*b" is a backslash and a star, so the star is escaped.
    // "a\\\\*b" has two backslashes: the first escapes the second, and the star is a wildcard
    // again.
    const struct {
        const char* text;
        bool wildcards;
    } cases[] = {
        {"/var/log/syslog", false}, {"/var/log/*.log", true},       {"app.log.?", true},
        {"app[0-9].log", true},     {"/srv/*/messages", true},      {"a\\*b", false},
        {"a\\\\*b", true},          {"app.log-20270102.gz", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilePattern::HasWildcards(c.text), c.wildcards) << c.text;
}

TEST_F(FilePatternTest, AFirstLookFindsTheMatchesSortedAndLaterLooksOnlyNewOnes) {
    // Made out of order, so that sorted results cannot come from the order of creation. The star
    // does not match the leading dot of .hidden.log.
    for (const char* name : {"logs/b.log", "logs/a.log", "logs/c.txt", "logs/.hidden.log"})
        Touch(name);
    FilePattern pattern(PathIn("logs/*.log"));
    const PatternScan first = pattern.Scan();
    EXPECT_EQ(PathsOf(first.newFiles), In({"logs/a.log", "logs/b.log"}));
    EXPECT_EQ(PathsOf(first.files), In({"logs/a.log", "logs/b.log"}));
    EXPECT_EQ(first.folders, In({"logs"}));
    // Names that do not match are not reported: c.txt and .hidden.log are absent here too.
    EXPECT_EQ(PassedOver(first), Paths{});
    EXPECT_EQ(first.limitMessage, "");

    EXPECT_EQ(PathsOf(pattern.Scan().newFiles), Paths{}) << "nothing is new twice";
    Touch("logs/0.log");
    const PatternScan later = pattern.Scan();
    EXPECT_EQ(PathsOf(later.newFiles), In({"logs/0.log"}));
    EXPECT_EQ(PathsOf(later.files), In({"logs/0.log", "logs/a.log", "logs/b.log"}));
}

TEST_F(FilePatternTest, WildcardsMatchInAnyComponent) {
    for (const char* name : {"collect/web1/messages", "collect/web2/messages", "collect/web2/auth",
                             "collect/db10/messages", "collect/web3/app.log", "collect/notes"})
        Touch(name);
    // In the brackets, [13] takes web1 and web3 but not web2, and [!w] takes names that do not
    // begin with w. The file collect/notes matches the star where a folder is needed; it gives no
    // files and, as the check in the loop shows, no report either.
    const struct {
        const char* pattern;
        Paths files;
    } cases[] = {
        {"collect/*/messages",
         {"collect/db10/messages", "collect/web1/messages", "collect/web2/messages"}},
        {"collect/web?/messages", {"collect/web1/messages", "collect/web2/messages"}},
        {"collect/web[13]/*", {"collect/web1/messages", "collect/web3/app.log"}},
        {"collect/[!w]*/*", {"collect/db10/messages"}},
        {"*/web2/*", {"collect/web2/auth", "collect/web2/messages"}},
        {"collect/web1/messages", {"collect/web1/messages"}},
        {"collect/*/missing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        FilePattern pattern(PathIn(c.pattern));
        const PatternScan scan = pattern.Scan();
        EXPECT_EQ(PathsOf(scan.newFiles), In(c.files));
        EXPECT_EQ(PassedOver(scan), Paths{});
    }
}

TEST_F(FilePatternTest, ANewFolderThatMatchesBringsItsFiles) {
    FilePattern pattern(PathIn("collect/*/messages"));
    // Nothing yet, not even the first folder: the look says where to wait for it.
    PatternScan scan = pattern.Scan();
    EXPECT_EQ(PathsOf(scan.files), Paths{});
    // With collect missing, the folder to wait in is the deepest one that exists on the way.
    EXPECT_EQ(scan.folders, Paths{Dir()});
    MakeFolders("collect/web1");
    scan = pattern.Scan();
    EXPECT_EQ(PathsOf(scan.newFiles), Paths{});
    EXPECT_EQ(scan.folders, In({"collect", "collect/web1"}));
    Touch("collect/web1/messages");
    // The folder web2 and its file both appear between two looks, so one look has to find the
    // folder and go on into it.
    Touch("collect/web2/messages");
    EXPECT_EQ(PathsOf(pattern.Scan().newFiles),
              In({"collect/web1/messages", "collect/web2/messages"}));
}

TEST_F(FilePatternTest, AFileRenamedToAnotherMatchingNameIsTheSameFile) {
    Touch("app.log", "old\n");
    FilePattern pattern(PathIn("app.log*"));
    const PatternScan first = pattern.Scan();
    ASSERT_EQ(PathsOf(first.newFiles), In({"app.log"}));
    // A rotation: the file moves to app.log.1 and a new app.log starts.
    Rename("app.log", "app.log.1");
    Touch("app.log", "new\n");
    const PatternScan rotated = pattern.Scan();
    EXPECT_EQ(PathsOf(rotated.newFiles), In({"app.log"}));
    ASSERT_EQ(PathsOf(rotated.files), In({"app.log", "app.log.1"}));
    // The files are sorted by path, so files[1] is app.log.1: the identity went with the file, not
    // with its name.
    EXPECT_EQ(rotated.files[1].identity, first.newFiles[0].identity);
    // The old file still exists under its new name, so the new app.log cannot have been given its
    // inode.
    EXPECT_NE(rotated.files[0].identity, first.newFiles[0].identity);
    // Renamed again, and away from the pattern and back: known while it matches, new once it
    // has been out of it.
    Rename("app.log.1", "app.log.2");
    EXPECT_EQ(PathsOf(pattern.Scan().newFiles), Paths{});
    Rename("app.log.2", "elsewhere");
    // This look is needed for the next check: it is the one that finds the file gone and forgets
    // it. Without it the two renames would cancel out, and the file would still be known.
    EXPECT_EQ(PathsOf(pattern.Scan().files), In({"app.log"}));
    Rename("elsewhere", "app.log.2");
    EXPECT_EQ(PathsOf(pattern.Scan().newFiles), In({"app.log.2"}));
}

TEST_F(FilePatternTest, ANewFileIsNewEvenInTheInodeOfARemovedOne) {
    FilePattern pattern(PathIn("*.log"));
    // Whether an inode is given out again is up to the file system, so several rounds make it
    // likely to happen at least once. An identity of device and inode number alone could then take
    // the new file for the removed one.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "file" + std::to_string(round) + ".log";
        Touch(name);
        EXPECT_EQ(PathsOf(pattern.Scan().newFiles), In({name}));
        // Removed and another created before the next look: the file system may well give the
        // new one the same inode.
        ASSERT_EQ(unlink(PathIn(name).c_str()), 0);
    }
}

TEST_F(FilePatternTest, WhatIsNoRegularFileIsPassedOverWithTheReason) {
    Touch("real.txt");
    Touch("a.log");
    MakeFolders("folder.log");
    ASSERT_EQ(mkfifo(PathIn("pipe.log").c_str(), 0600), 0);
    Link("loop.log", "loop.log");
    Link("nowhere", "gone.log");
    // The target does not match *.log itself, so the link is the one way to it. The target of
    // same.log below does match and sorts first, which makes that link a second path to a file
    // already found.
    Link("real.txt", "link.log");
    Link("a.log", "same.log");
    FilePattern pattern(PathIn("*.log"));
    const PatternScan scan = pattern.Scan();
    // A link to a file is followed under the link's name.
    EXPECT_EQ(PathsOf(scan.newFiles), In({"a.log", "link.log"}));
    EXPECT_EQ(PassedOver(scan), (Paths{
                                    PathIn("folder.log") + ": a folder",
                                    PathIn("gone.log") + ": a symbolic link to nothing",
                                    PathIn("loop.log") + ": a symbolic link that loops",
                                    PathIn("pipe.log") + ": a FIFO",
                                    PathIn("same.log") + ": the same file as " + PathIn("a.log"),
                                }));
    EXPECT_EQ(PassedOver(pattern.Scan()), PassedOver(scan)) << "the state, on every look";
}

TEST_F(FilePatternTest, LinksThatLoopOnTheWayEndTheLookWithAReport) {
    Touch("collect/web1/messages");
    // A link to the folder it is in, and one to itself.
    Link(".", "collect/again");
    Link("self", "collect/self");
    FilePattern pattern(PathIn("collect/*/*/messages"));
    const PatternScan scan = pattern.Scan();
    // collect/again/web1/messages is collect/web1/messages one level down: the pattern's depth
    // is kept, and no look goes round the loop.
    EXPECT_EQ(PathsOf(scan.newFiles), In({"collect/again/web1/messages"}));
    // The one link self is reported twice, because it is reached both in collect and through
    // again, which leads back to collect.
    EXPECT_EQ(PassedOver(scan),
              (Paths{PathIn("collect/again/self") + ": a symbolic link that loops",
                     PathIn("collect/self") + ": a symbolic link that loops"}));
}

TEST_F(FilePatternTest, AFolderThatCannotBeListedIsReportedAndTheOthersGoOn) {
    Touch("collect/web1/messages");
    Touch("collect/web2/messages");
    // The child may run as another user, who has to be able to enter the folder of the test.
    ASSERT_EQ(chmod(Dir().c_str(), 0755), 0);
    ASSERT_EQ(chmod(PathIn("collect/web1").c_str(), 0), 0);
    // Permissions do not hold for root: the look runs as nobody, in a child process, and writes
    // what it found to a pipe.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ends[0]);
        // The group is changed first: once setuid has given up root, setgid would be refused.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        FilePattern pattern(PathIn("collect/*/*"));
        const PatternScan scan = pattern.Scan();
        std::string report;
        for (const std::string& line : PathsOf(scan.newFiles))
            report += line + "\n";
        for (const std::string& line : PassedOver(scan))
            report += line + "\n";
        const ssize_t written = write(ends[1], report.data(), report.size());
        // _exit ends the child without running destructors or the rest of the test run, which
        // belong to the parent. Status 2 means the user could not be changed, 3 that the report
        // was not written whole.
        _exit(written == ssize_t(report.size()) ? 0 : 3);
    }
    // While the parent held its own writing end open, the read below would never come to the end
    // of the pipe.
    close(ends[1]);
    std::string report;
    char buffer[4096];
    // The pipe is read to its end before waitpid, so a child with a long report is not stuck on a
    // full pipe while the parent waits for it.
    for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(count));
    close(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Given back before the next ASSERT, which may leave the test, so that the folder can be
    // entered and emptied again.
    chmod(PathIn("collect/web1").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(report, PathIn("collect/web2/messages") + "\n" + PathIn("collect/web1") +
                          ": cannot list the folder: Permission denied\n");
}

TEST_F(FilePatternTest, BeyondTheBoundFilesWaitForRoomAndTheLookSaysSo) {
    for (const char* name : {"e.log", "d.log", "c.log", "b.log", "a.log"})
        Touch(name);
    FilePattern pattern(PathIn("*.log"), 3);
    const PatternScan first = pattern.Scan();
    EXPECT_EQ(PathsOf(first.newFiles), In({"a.log", "b.log", "c.log"}));
    EXPECT_EQ(first.filesOverLimit, 2u);
    EXPECT_EQ(first.limitMessage, "The pattern " + PathIn("*.log") +
                                      " matches more than 3 files: 2 of them are not followed");
    // A file that sorts first does not push out one followed already.
    Touch("0.log");
    // Six files match now, and the three followed keep their places.
    EXPECT_EQ(PathsOf(pattern.Scan().newFiles), Paths{});
    ASSERT_EQ(unlink(PathIn("b.log").c_str()), 0);
    const PatternScan later = pattern.Scan();
    // Removing b.log leaves room for one. Of 0.log, d.log and e.log, which wait, the first in
    // order gets it, and the other two are still over the limit.
    EXPECT_EQ(PathsOf(later.newFiles), In({"0.log"}));
    EXPECT_EQ(later.filesOverLimit, 2u);
    EXPECT_EQ(PathsOf(FilePattern(PathIn("*.log")).Scan().newFiles).size(), 5u)
        << "the default bound is far above";
    EXPECT_EQ(FilePattern::kDefaultMaxFiles, 1000u);
}

TEST_F(FilePatternTest, ALookListsAtMostTheBoundOfFoldersAndSaysSo) {
    for (const char* name : {"a/1/x.log", "b/1/x.log", "c/1/x.log"})
        Touch(name);
    const std::string text = PathIn("*/*/*.log");
    // The folder of the test, then a and b: c and the folders below a and b are not listed.
    FilePattern pattern(text, FilePattern::kDefaultMaxFiles, 3);
    const PatternScan scan = pattern.Scan();
    EXPECT_EQ(PathsOf(scan.newFiles), Paths{});
    EXPECT_EQ(PassedOver(scan),
              Paths{text + ": it would list more than 3 folders: the rest are not looked at"});
    // Seven is just enough: the folder of the test, then a, b and c, then the folder 1 in each of
    // them.
    FilePattern roomier(text, FilePattern::kDefaultMaxFiles, 7);
    EXPECT_EQ(PathsOf(roomier.Scan().newFiles), In({"a/1/x.log", "b/1/x.log", "c/1/x.log"}));
    EXPECT_EQ(FilePattern::kDefaultMaxFolders, 10000u);
}

TEST_F(FilePatternTest, AnExcludedFileIsPassedOverWithItsReason) {
    Touch("logs/app.log");
    Touch("logs/page.html");
    FilePattern pattern(PathIn("logs/*"));
    // Excluded through another path to the same file.
    pattern.Exclude(PathIn("logs/../logs/page.html"), "the program's own page file");
    const PatternScan scan = pattern.Scan();
    EXPECT_EQ(PathsOf(scan.newFiles), In({"logs/app.log"}));
    EXPECT_EQ(PassedOver(scan), Paths{PathIn("logs/page.html") + ": the program's own page file"});
}

TEST_F(FilePatternTest, ARelativePatternGivesRelativePaths) {
    Touch("logs/a.log");
    // With a null buffer, getcwd allocates the path itself, hence the free below.
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(Dir().c_str()), 0);
    FilePattern pattern("logs/*.log");
    const PatternScan scan = pattern.Scan();
    // No .log file lies directly in this folder; what counts is the folder named for a pattern
    // without a slash.
    FilePattern folderPattern("*.log");
    const PatternScan folderScan = folderPattern.Scan();
    // The working folder belongs to the whole process, so it is put back before the results are
    // checked. EXPECT rather than ASSERT lets the path be freed even if this fails.
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(PathsOf(scan.newFiles), Paths{"logs/a.log"});
    EXPECT_EQ(scan.folders, Paths{"logs"});
    EXPECT_EQ(folderScan.folders, Paths{"."});
}

} // namespace
