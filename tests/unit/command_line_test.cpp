// The command line: the forms of each option, the file named alone, what ends the program before
// a window opens, and paths kept as the bytes they were given as.
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

// Puts a program name first, since ParseCommandLine takes the list with it, so a case holds only
// what comes after the name. The list is taken by value: the insert changes a copy, and the case's
// own list can still be printed or used again.
CommandLine Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "logmon");
    return ParseCommandLine(args);
}

// No log gives an empty string, so a line without one can be compared like the others; front() on
// an empty vector would be undefined behaviour.
std::string FirstLog(const CommandLine& line) {
    return line.logs.empty() ? std::string() : line.logs.front().text;
}

} // namespace

// The two flags vary apart from each other, so both are checked: "a.log --script s.js" is bare but
// has its own script, while "--open-dialog --tail a.log" is not bare and still uses the default
// script.
TEST(ArgumentParsingTest, FilesAndScriptsInEveryForm) {
    // A file named alone is read from its start; --tail starts at the end. "" stands for no
    // file named.
    constexpr StartPosition kWhole = StartPosition::FileStart;
    constexpr StartPosition kEnd = StartPosition::FileEnd;
    struct Case {
        std::vector<std::string> args;
        std::string tail;
        std::string script;
        // True when the file was named without --tail or -t; "-" and names after "--" count too.
        bool bare;
        bool defaultScript;
        StartPosition start;
    } cases[] = {
        {{"--tail", "a.log"}, "a.log", "", false, false, kEnd},
        {{"-t", "a.log", "-s", "s.js"}, "a.log", "s.js", false, false, kEnd},
        {{"--tail=a.log", "--script=s.js"}, "a.log", "s.js", false, false, kEnd},
        {{"-ta.log", "-ss.js"}, "a.log", "s.js", false, false, kEnd},
        {{"a.log"}, "a.log", "", true, true, kWhole},
        {{"a.log", "--script", "s.js"}, "a.log", "s.js", true, false, kWhole},
        {{"--script", "s.js", "a.log"}, "a.log", "s.js", true, false, kWhole},
        {{"-"}, "-", "", true, true, kWhole},
        {{"--tail", "-"}, "-", "", false, false, kEnd},
        // After "--" a name that begins with a dash is a file.
        {{"--", "-odd.log"}, "-odd.log", "", true, true, kWhole},
        {{"--tail", "--odd.log"}, "--odd.log", "", false, false, kEnd},
        // The desktop entry's lines: with a file and without one.
        {{"--open-dialog", "a.log"}, "a.log", "", true, true, kWhole},
        {{"--open-dialog"}, "", "", false, true, kWhole},
        {{"--open-dialog", "--tail", "a.log"}, "a.log", "", false, true, kEnd},
        {{"--open-dialog", "-s", "s.js"}, "", "s.js", false, false, kWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine line = Parse(c.args);
        // ASSERT leaves the whole test at the first line that does not parse, and the parser's own
        // message goes with the failure.
        ASSERT_EQ(line.action, Action::Run) << line.error;
        EXPECT_EQ(FirstLog(line), c.tail);
        EXPECT_EQ(line.scriptPath, c.script);
        EXPECT_EQ(line.tailPathIsBare, c.bare);
        EXPECT_EQ(line.UsesDefaultScript(), c.defaultScript);
        // Two of the --open-dialog cases name no file, so there is no front() to look at and their
        // start value is not compared.
        if (!line.logs.empty()) {
            EXPECT_EQ(line.logs.front().start, c.start);
        }
    }
}

// The logs keep the order of the command line, however each was named, and each has a start of its
// own: in "--tail a.log b.log" the first begins at its end and the second at its start.
TEST(ArgumentParsingTest, SeveralFilesAndPatternsEachWithWhereItBegins) {
    struct Case {
        std::vector<std::string> args;
        // Each log as path, then "<" for its start or ">" for its end.
        std::vector<std::string> logs;
        // One name standing alone is enough: the case that mixes --tail a.log with b.log expects
        // true, the one where each name follows --tail or -t expects false.
        bool bare;
    };
    const Case cases[] = {
        {{"a.log", "b.log", "c.log"}, {"a.log<", "b.log<", "c.log<"}, true},
        {{"--tail", "a.log", "-tb.log", "--tail=/var/log/nginx/*.log"},
         {"a.log>", "b.log>", "/var/log/nginx/*.log>"},
         false},
        {{"--tail", "a.log", "b.log", "/srv/collect/*/messages"},
         {"a.log>", "b.log<", "/srv/collect/*/messages<"},
         true},
        {{"-s", "x.js", "-", "--", "-t"}, {"-<", "-t<"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args{"logmon"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandLine line = ParseCommandLine(args);
        ASSERT_EQ(line.action, Action::Run) << line.error;
        std::vector<std::string> logs;
        // Path and start are folded into one string, "a.log>" for a.log from its end, so that a
        // single comparison checks the number, the order and the starts of the logs.
        for (const SourceName& log : line.logs)
            logs.push_back(log.text + (log.start == StartPosition::FileStart ? "<" : ">"));
        EXPECT_EQ(logs, c.logs);
        EXPECT_EQ(line.tailPathIsBare, c.bare);
    }
}

TEST(ArgumentParsingTest, JournalsWithTheirMatches) {
    struct Case {
        std::vector<std::string> args;
        // Each log as "text kind", files read from their start and journals from their end.
        std::vector<std::string> logs;
        // In the order given. A match may come before the journal it narrows, as
        // _SYSTEMD_UNIT=nginx.service does here, so matches can be handed to the journals only
        // once all arguments are known.
        std::vector<std::string> matches;
    };
    // The kind comes from the journal member and its folder, not from the text: the local journal
    // and a folder called "journal" have the same text, and only the folder tells "journal local>"
    // from "journal folder>".
    const auto shown = [](const SourceName& log) {
        const char* kind = !log.journal ? "file" : log.journal->folder.empty() ? "local" : "folder";
        return log.text + " " + kind + (log.start == StartPosition::FileStart ? "<" : ">");
    };
    // Only the first '=' of "--journal-match=PRIORITY=3" parts the option from its value; the
    // match keeps its own and stays "PRIORITY=3".
    const Case cases[] = {
        {{"--journal"}, {"journal local>"}, {}},
        {{"--journal-dir", "/srv/remote", "--journal-dir=/srv/other"},
         {"/srv/remote folder>", "/srv/other folder>"},
         {}},
        // A folder named like the local journal is a folder.
        {{"--journal-dir", "journal"}, {"journal folder>"}, {}},
        {{"--journal-match", "_SYSTEMD_UNIT=nginx.service", "--journal",
          "--journal-match=PRIORITY=3", "a.log"},
         {"journal local>", "a.log file<"},
         {"_SYSTEMD_UNIT=nginx.service", "PRIORITY=3"}},
        // The value is the journal's: an empty one, and '=' in it, are its to judge.
        {{"--journal", "--journal-match", "MESSAGE=a=b", "--journal-match", "_HOSTNAME="},
         {"journal local>"},
         {"MESSAGE=a=b", "_HOSTNAME="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine line = Parse(c.args);
        ASSERT_EQ(line.action, Action::Run) << line.error;
        std::vector<std::string> logs;
        for (const SourceName& log : line.logs) {
            logs.push_back(shown(log));
            // Every journal named has every match.
            if (log.journal) {
                // A plain file beside the journals, such as a.log, has no journal member and so
                // nothing to hold matches; the list on the line itself is checked below for every
                // case.
                EXPECT_EQ(log.journal->matches, c.matches);
            }
            EXPECT_FALSE(log.IsPattern());
        }
        EXPECT_EQ(logs, c.logs);
        EXPECT_EQ(line.journalMatches, c.matches);
        // A journal is shown through the default script, as a file named alone is.
        EXPECT_TRUE(line.UsesDefaultScript());
    }
    // A script named with -s replaces the default one for a journal as well.
    EXPECT_FALSE(Parse({"--journal", "-s", "x.js"}).UsesDefaultScript());
    // A folder with a pattern's characters is a folder.
    EXPECT_FALSE(Parse({"--journal-dir", "/srv/log[1]"}).logs.front().IsPattern());
}

TEST(ArgumentParsingTest, PathsStayTheBytesTheyWereGivenAs) {
    // Latin-1 "é" (not UTF-8) and UTF-8 "é", as a file system may hold either.
    const std::string latin1 = "caf\xe9.log";
    // In the Latin-1 name the byte E9 is followed by '.', which is not valid UTF-8, so a parser
    // that decoded or repaired its arguments would change the name and fail the comparison.
    const std::string utf8 = "\xc3\xa9.js";
    EXPECT_EQ(FirstLog(Parse({latin1})), latin1);
    // The value is tried both joined to its option with '=' and as an argument of its own, since
    // the two are cut out of the arguments differently.
    EXPECT_EQ(FirstLog(Parse({"--tail=" + latin1, "-s", utf8})), latin1);
    EXPECT_EQ(Parse({"--tail=" + latin1, "-s", utf8}).scriptPath, utf8);
}

// An unknown option is an error by itself, yet "--bogus -h" asks for help. The parser therefore
// cannot give its answer at the first error: a later --help or --version still counts, up to a
// "--".
TEST(ArgumentParsingTest, HelpAndVersionWinOverEverythingElse) {
    struct Case {
        std::vector<std::string> args;
        Action action;
    } cases[] = {
        {{"--help"}, Action::Help},
        {{"-h"}, Action::Help},
        {{"--help", "--tail", "x.log"}, Action::Help},
        {{"--bogus", "-h"}, Action::Help},
        {{"--version"}, Action::Version},
        {{"a.log", "b.log", "--version"}, Action::Version},
        // After "--" they are file names.
        {{"--", "--help"}, Action::Run},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(Parse(c.args).action, c.action);
    }
}

// Shared by all refused values of --keep-rows, a missing or empty one included, where other
// options say that they require a value. The limit is the largest signed 32-bit number.
constexpr char kKeepRowsError[] =
    "Option '--keep-rows' requires a number of rows (0: no bound), at most 2147483647.";

// --keep-rows in its forms, and the budget of memory without it.
TEST(ArgumentParsingTest, KeepRowsBoundsTheRowsElseTheMemoryDoes) {
    struct Case {
        std::vector<std::string> args;
        // Expected bounds, where 0 means none. A row count switches the memory bound off, so
        // "--keep-rows=250" gives 250 rows and 0 bytes; "--keep-rows=0" leaves both at 0, which
        // bounds nothing.
        size_t rows;
        size_t bytes;
    } cases[] = {
        {{"a.log"}, 0, DefaultRowBudgetBytes()},
        {{"a.log", "--keep-rows", "1000000"}, 1000000, 0},
        {{"--keep-rows=250", "a.log"}, 250, 0},
        {{"a.log", "--keep-rows=0"}, 0, 0},
        {{"a.log", "--keep-rows", "2147483647"}, 2147483647, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine line = Parse(c.args);
        ASSERT_EQ(line.action, Action::Run) << line.error;
        EXPECT_EQ(FirstLog(line), "a.log");
        EXPECT_EQ(line.Budget().rows, c.rows);
        EXPECT_EQ(line.Budget().bytes, c.bytes);
    }
    // The default: the lesser of 1 GiB and a quarter of the memory, which is never nothing.
    EXPECT_LE(DefaultRowBudgetBytes(), size_t(1) << 30);
    // More than 16 MiB: with a quarter of the memory as the budget, this holds on a machine with
    // over 64 MiB.
    EXPECT_GT(DefaultRowBudgetBytes(), size_t(16) << 20);
}

// Messages use the long name even when the short one was typed: "a.log -s" complains about
// '--script'. An unknown option is quoted whole, value included, and "--tailx=a.log" shows that a
// known name followed by more letters is not taken for it.
TEST(ArgumentParsingTest, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        // The full message, compared exactly, so a change of wording has to be made here too. For
        // --keep-rows, 2147483648 is one past the limit, and the 23-digit number does not fit 64
        // bits either: it must be refused, not wrapped into range.
        const char* error;
    } cases[] = {
        {{}, "No file to follow: name one, alone or with --tail."},
        {{"--script", "x.js"}, "No file to follow: name one, alone or with --tail."},
        {{"--tail"}, "Option '--tail' requires a value."},
        {{"a.log", "-s"}, "Option '--script' requires a value."},
        {{"--tail="}, "Option '--tail' requires a value."},
        {{"--bogus", "--tail", "x.log"}, "Unknown option '--bogus'."},
        {{"--tailx=a.log"}, "Unknown option '--tailx=a.log'."},
        {{"--journal-dir"}, "Option '--journal-dir' requires a value."},
        {{"--journal-match", "PRIORITY=3", "a.log"},
         "Option '--journal-match' narrows a journal: name one with --journal or --journal-dir."},
        {{"--journal", "--journal-match", "priority=3"},
         "Option '--journal-match' takes FIELD=VALUE, the field in capitals, digits and '_': not "
         "'priority=3'."},
        {{"--journal", "--journal-match", "PRIORITY"},
         "Option '--journal-match' takes FIELD=VALUE, the field in capitals, digits and '_': not "
         "'PRIORITY'."},
        {{"--journal", "--journal-match", "1X=a"},
         "Option '--journal-match' takes FIELD=VALUE, the field in capitals, digits and '_': not "
         "'1X=a'."},
        {{"--journals"}, "Unknown option '--journals'."},
        {{"a.log", "--keep-rows"}, kKeepRowsError},
        {{"a.log", "--keep-rows="}, kKeepRowsError},
        {{"a.log", "--keep-rows", "many"}, kKeepRowsError},
        {{"a.log", "--keep-rows=-5"}, kKeepRowsError},
        {{"a.log", "--keep-rows=1e6"}, kKeepRowsError},
        {{"a.log", "--keep-rows", "2147483648"}, kKeepRowsError},
        {{"a.log", "--keep-rows", "99999999999999999999999"}, kKeepRowsError},
        {{"a.log", "--keep-rowsx=5"}, "Unknown option '--keep-rowsx=5'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine line = Parse(c.args);
        EXPECT_EQ(line.action, Action::Error);
        EXPECT_EQ(line.error, c.error);
    }
}

TEST(ArgumentParsingTest, UsageTextNamesEveryOptionAndTheVersionIsTheBuilds) {
    const std::string usage = UsageText("logmon");
    // Only pieces are looked for, so the text around them may change. "--journal " ends in a space
    // because "--journal-dir" would otherwise satisfy it.
    for (const char* text :
         {"Usage: logmon ", "--help", "--version", "--script", "--tail", "--open-dialog",
          "the file to tail", "from its end", "read from its start", "default script", "--journal ",
          "--journal-dir=DIR", "--journal-match=FIELD=VALUE", "--keep-rows=N", "1 GiB"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
    EXPECT_EQ(usage.back(), '\n');
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(kProgramVersion, LOGMON_TEST_VERSION);
}
