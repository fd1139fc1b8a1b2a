// The script tests' main: the engine gets a small heap, so that a script that runs out of memory
// does so in a second. It is set before any test runs, as the engine reads its limit once, when
// it first starts; a limit given from outside is kept.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("LOGMON_SCRIPT_HEAP_MB", "256", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
