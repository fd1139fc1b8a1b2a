// Paths as bytes: how they are shown, and where the default script is found.
#include "core/paths.h"

#include "temp_dir.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

TEST(PathForDisplayTest, Utf8AsItIsAndAnythingElseWithReplacementCharacters) {
    // The tests run in the C locale, which decodes nothing beyond ASCII.
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    struct Case {
        std::string path;
        std::string shown;
    } cases[] = {
        {"/var/log/syslog", "/var/log/syslog"},
        {"/tmp/\xc3\xa9.log", "/tmp/\xc3\xa9.log"},
        {"/tmp/caf\xe9.log", "/tmp/caf\xef\xbf\xbd.log"},
        {"/tmp/\xff\xfe", "/tmp/\xef\xbf\xbd\xef\xbf\xbd"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathForDisplay(c.path), c.shown);
    }
}

class LocalePathTest : public TempDirTest {};

TEST_F(LocalePathTest, ALocaleOfAnotherCharacterSetDecodesWhatItCan) {
    // A Latin-1 locale of the test's own, made from the system's character maps (Debian's
    // package "locales").
    const std::string make =
        "localedef -i POSIX -f ISO-8859-1 '" + PathIn("latin1") + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0 && access(PathIn("latin1/LC_CTYPE").c_str(), R_OK) != 0)
        GTEST_SKIP() << "localedef could not make a Latin-1 locale (package \"locales\")";
    setenv("LOCPATH", Dir().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_CTYPE, "latin1"), nullptr);
    EXPECT_EQ(PathForDisplay("/tmp/caf\xe9.log"), "/tmp/caf\xc3\xa9.log");
    // UTF-8 stays UTF-8 also there: most names are.
    EXPECT_EQ(PathForDisplay("/tmp/\xc3\xa9.log"), "/tmp/\xc3\xa9.log");
    std::setlocale(LC_CTYPE, "C");
    unsetenv("LOCPATH");
}

class DefaultScriptTest : public TempDirTest {};

TEST_F(DefaultScriptTest, BesideTheProgramThenBesideItsFolderThenTheInstalledOne) {
    const std::vector<std::string> candidates = DefaultScriptCandidates("/opt/lm/bin/logmon");
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], "/opt/lm/bin/share/logmon/default.js");
    EXPECT_EQ(candidates[1], "/opt/lm/share/logmon/default.js");
    EXPECT_EQ(candidates[2], std::string(LOGMON_TEST_DATA_DIR) + "/logmon/default.js");
    EXPECT_EQ(DefaultScriptCandidates("/logmon")[1], "/share/logmon/default.js");
    EXPECT_EQ(DefaultScriptCandidates("").size(), 1u);

    // An installed layout under a moved prefix: found relative to the program.
    mkdir(PathIn("bin").c_str(), 0700);
    mkdir(PathIn("share").c_str(), 0700);
    mkdir(PathIn("share/logmon").c_str(), 0700);
    const std::string program = PathIn("bin/logmon");
    EXPECT_NE(FindDefaultScript(program), PathIn("share/logmon/default.js"));
    std::FILE* file = std::fopen(PathIn("share/logmon/default.js").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(FindDefaultScript(program), PathIn("share/logmon/default.js"));
    // A folder of that name is no script.
    mkdir(PathIn("bin/share").c_str(), 0700);
    mkdir(PathIn("bin/share/logmon").c_str(), 0700);
    mkdir(PathIn("bin/share/logmon/default.js").c_str(), 0700);
    EXPECT_EQ(FindDefaultScript(program), PathIn("share/logmon/default.js"));
}

TEST(ExecutablePathTest, NamesThisTestProgram) {
    const std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("logmon_unit_tests"), std::string::npos) << path;
}
