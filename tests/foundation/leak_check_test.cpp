// The sanitizer build's leak check with the project's suppressions: the GL
// driver's own bytes, kept across its unloading, are not reported; a leak
// of our own still is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

TEST(LeakCheck, TheDriversBytesPassAndOurOwnLeakIsReported)
{
    const char* probe = getenv("VORLIX_LEAK_PROBE");
    ASSERT_TRUE(probe && *probe);
    std::string dir = MakeTempDir("leaks");
    // The options the test run sets (scripts/test.sh), else the suppressions
    // alone.
    const char* given = getenv("LSAN_OPTIONS");
    std::string lsan = given && *given ? given : "suppressions=" + SourceDir() + "/tests/lsan.supp";
    std::string options = "LSAN_OPTIONS=" + ShellQuote(lsan);

    std::string output;
    ChildResult clean = RunCommand(dir, options + " exec " + ShellQuote(probe), 120.0, &output);
    ASSERT_TRUE(clean.exited) << output;
    EXPECT_EQ(0, clean.exitCode) << output;
    EXPECT_EQ(std::string::npos, output.find("LeakSanitizer")) << output;

    ChildResult planted = RunCommand(dir, options + " exec " + ShellQuote(probe) + " plant", 120.0, &output);
    ASSERT_TRUE(planted.exited) << output;
    EXPECT_NE(0, planted.exitCode) << output;
    EXPECT_NE(std::string::npos, output.find("Direct leak of 24 byte(s) in 1 object(s)")) << output;
    EXPECT_NE(std::string::npos, output.find("PlantedLeak")) << output;
    EXPECT_NE(std::string::npos, output.find("SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s)."))
        << output;
}
